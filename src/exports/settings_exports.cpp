// The setting exports whose bodies are their own: the window switches, which also answer without
// a device object and turn the silent mode on for a 9, and the basic-software download, which
// takes neither the gate nor the lock.
#include <cstdint>
#include <cstdio>

#include "exports/export_shape.h"
#include "frame/frame_device.h"
#include "operations/settings/connection_settings.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "veltecf_call.h"

namespace {

constexpr int32_t kSilentSwitch = 9;

char FirstOrBlank(const char* text) {
  return text != nullptr && text[0] != '\0' ? text[0] : ' ';
}

// Without a device object a switch is taken only when the low four bits of its character are
// not 0; the switches keep their low four bits.
void TakeSwitchWithoutDevice(int32_t& target, const char* text) {
  if (text != nullptr && (static_cast<uint8_t>(text[0]) & 15) != 0) target = static_cast<uint8_t>(text[0]);
  target &= 15;
}

// A 9 in either switch turns the silent mode on and is kept as 0; a call without one turns it off.
void SettleSilentMode() {
  WindowSwitches& windows = Settings().windows;
  windows.silentMode = 0;
  if (windows.windowSwitch1 == kSilentSwitch) {
    windows.silentMode = 1;
    windows.windowSwitch1 = 0;
  }
  if (windows.windowSwitch2 == kSilentSwitch) {
    windows.silentMode = 1;
    windows.windowSwitch2 = 0;
  }
}

}  // namespace

extern "C" int32_t VELTECF_CALL ECF_LigaDesligaJanelas(const char* switch1, const char* switch2) noexcept {
  bool entered = false;
  try {
    if (frame_device::Device() == nullptr) {
      TakeSwitchWithoutDevice(Settings().windows.windowSwitch1, switch1);
      TakeSwitchWithoutDevice(Settings().windows.windowSwitch2, switch2);
      char line[kLogLineSize];
      std::snprintf(line, sizeof line, "função:  ECF_LigaDesligaJanelas(\"%c\", \"%c\")",
                    FirstOrBlank(switch1), FirstOrBlank(switch2));
      WriteComLog(line);
      SettleSilentMode();
      WriteComLog("retorno: 1");
      return 1;
    }
    const ExportEntry& row = RowOf(ExportRow::kECF_LigaDesligaJanelas);
    const ExportArgument arguments[] = {TextArgument(switch1), TextArgument(switch2)};
    if (TakeExportGate(row) == 0) return ReturnExportNotExecuted(row, arguments, 2);
    entered = true;
    LastReturn = LigaDesligaJanelas(switch1, switch2);
    SettleSilentMode();
    entered = false;
    return LeaveApiCall(LastReturn);
  } catch (...) {
    return entered ? LeaveFailedExport() : 0;
  }
}

// No gate: it runs on the device object an earlier call made (without one the operation answers
// as the printer not answering). It holds the API lock alone, so that its exchange with the
// sibling library never runs beside another call's; 0 when the lock is not obtained.
extern "C" int32_t VELTECF_CALL ECF_DownloadSB(const char* target) noexcept {
  if (AcquireApiSemaphore() == 0) return 0;
  int32_t value = 0;
  try {
    value = DownloadSB(target);
  } catch (...) {
    value = 0;
  }
  ReleaseApiSemaphore();
  return value;
}
