// Opening and closing the printer connection from the calling program's side: the open runs the
// connect procedure again, the close stops the device thread and destroys the device object.
#include "operations/sale/port_operations.h"

#include <cstring>

#include "device/ui_device.h"
#include "frame/connection_supervision.h"
#include "frame/result_mapping.h"
#include "frame/the_device.h"
#include "link/device_thread.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/text_helpers.h"

int32_t AbrePortaSerial() {
  return OpenConnection(0, 0, "");
}

void BuildLiaisonKPath(const char* path, char* target) {
  target[0] = '\0';
  if (path == nullptr || path[0] == '\0') return;
  size_t used = 0;
  const size_t length = std::strlen(path);
  if (path[0] != '\\' && (length < 3 || path[2] != '\\')) target[used++] = '\\';
  CopyBounded(target + used, path, static_cast<int32_t>(kWorkPathTextSize - 1 - used));
}

int32_t AbreLiaisonK(int32_t flag, const char* path) {
  if (flag != 0 && (path == nullptr || path[0] == '\0')) return kOpenPathMissing;
  char workPath[kWorkPathTextSize];
  BuildLiaisonKPath(path, workPath);
  return OpenConnection(1, flag, workPath);
}

int32_t FechaPortaSerial() {
  LastError = 0;
  WriteLogLine("função:  ECF_FechaPortaSerial()");
  UiDevice* device = TheDevice;
  if (device == nullptr) return kClosePortNoDevice;
  FinishQuery(1);
  // The device thread must stand by before the object goes: it reads the object's link.
  if (!StandbyThread(device)) return kClosePortThreadBusy;
  // The driver's TX/RX thread is joined before the object's destruction starts.
  device->StopDriverThread();
  TheDevice = nullptr;
  delete device;
  Settings().link.transportChoice = 0;
  return 1;
}
