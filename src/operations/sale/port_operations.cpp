// Opening and closing the printer connection from the calling program's side: the open runs the
// connect procedure again, the close stops the device thread and destroys the device object.
#include "operations/sale/port_operations.h"

#include "device/ui_device.h"
#include "frame/connection_supervision.h"
#include "frame/result_mapping.h"
#include "frame/settings.h"
#include "link/device_thread.h"
#include "support/api_log.h"

int32_t AbrePortaSerial() {
  return OpenConnection(0, 0, "");
}

int32_t FechaPortaSerial() {
  LastError = 0;
  WriteLogLine("função:  ECF_FechaPortaSerial()");
  UiDevice* device = TheDevice;
  if (device == nullptr) return kClosePortNoDevice;
  FinishQuery(1);
  // The device thread must stand by before the object goes: it reads the object's link.
  if (!StandbyThread(device)) return kClosePortThreadBusy;
  TheDevice = nullptr;
  delete device;
  TransportChoice = 0;
  return 1;
}
