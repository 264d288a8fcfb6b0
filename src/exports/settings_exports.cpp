// The setting exports whose bodies are their own: the window switches, which also answer without
// a device object and turn the silent mode on for a 9, the basic-software download, which takes
// no gate, and the document capture, which prepares its arguments before its operation.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "exports/export_shape.h"
#include "frame/frame_device.h"
#include "frame/result_mapping.h"
#include "operations/operation_log.h"
#include "operations/settings/connection_settings.h"
#include "operations/settings/document_capture.h"
#include "operations/settings/setting_texts.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/text_helpers.h"
#include "veltecf_call.h"

namespace {

constexpr int32_t kSilentSwitch = 9;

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

constexpr size_t kCapturePathMax = 260;
constexpr size_t kCaptureRangeMax = 20;

// A date of a range as DDMMYY (or seven characters) turned into dd/mm/yyyy; other texts as given.
void CaptureRangeDate(char* text, size_t size) {
  char given[kCaptureRangeMax + 1];
  CopyBounded(given, text, kCaptureRangeMax);
  const size_t length = std::strlen(given);
  if (length == 6)
    std::snprintf(text, size, "%2.2s/%2.2s/20%s", given, given + 2, given + 4);
  else if (length == 7)
    std::snprintf(text, size, "%2.2s/%2.2s/2%s", given, given + 2, given + 5);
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

extern "C" int32_t VELTECF_CALL ECF_CapturaDocumentos(const char* type, const char* start, const char* end,
                                                      const char* file, const char* show) noexcept {
  bool entered = false;
  try {
    const ExportEntry& row = RowOf(ExportRow::kECF_CapturaDocumentos);
    const ExportArgument arguments[] = {TextArgument(type), TextArgument(start), TextArgument(end),
                                        TextArgument(file), TextArgument(show)};
    if (TakeExportGate(row) == 0) return ReturnExportNotExecuted(row, arguments, 5);
    entered = true;
    if (IsMatrixPrinter()) {
      LogTextLine("CAPTURA NÃO DISPONÍVEL NO ECF MATRICIAL");
      entered = false;
      return LeaveApiCall(-30);
    }
    char dataPath[kCapturePathMax + 2] = {};
    MuteCallLog = 1;
    RetornaPath(dataPath);
    MuteCallLog = 0;
    LogFormattedLine("ECF_CapturaDocumentos(\"%c\",\"%s\",\"%s\",\"%s\",\"%s\")", FirstOrBlank(type),
                     ShownText(start), ShownText(end), ShownText(file), ShownText(show));
    int32_t value;
    if (file != nullptr && std::strlen(file) > kCapturePathMax) {
      LogTextLine("ERRO: NOME DO CAMINHO/ARQUIVO MUITO GRANDE");
      value = -2;
    } else if (type == nullptr || type[0] < '0' || type[0] > '7') {
      LogTextLine("ERRO: Tipo de documento inválido");
      value = -2;
    } else {
      char first[kCaptureRangeMax + 16];
      char last[kCaptureRangeMax + 16];
      CopyBounded(first, start != nullptr ? start : "", kCaptureRangeMax);
      CopyBounded(last, end != nullptr ? end : "", kCaptureRangeMax);
      if (type[0] == '3' || type[0] == '4' || type[0] == '6') {
        CaptureRangeDate(first, sizeof first);
        CaptureRangeDate(last, sizeof last);
      }
      char target[2 * kCapturePathMax + 4] = "";
      const char* path = nullptr;
      if (file != nullptr) {
        if (file[0] == '\\' || (file[0] != '\0' && file[1] == ':')) {
          std::snprintf(target, sizeof target, "%s", file);
        } else {
          const size_t length = std::strlen(dataPath);
          std::snprintf(target, sizeof target, "%s%s%s", dataPath,
                        length > 0 && dataPath[length - 1] != '\\' ? "\\" : "", file);
        }
        path = target;
      }
      const int32_t showFlag = show != nullptr ? static_cast<uint8_t>(show[0]) & 15 : 0;
      value = CapturaDocumentos(static_cast<uint8_t>(type[0]) & 15, first, last, path, showFlag) > 0 ? 1 : 0;
      if (value == 0) LogTextLine("ERRO NA CAPTURA DO DOCUMENTO - ECF_CapturaDocumentos()");
    }
    LastReturn = value;
    entered = false;
    return LeaveApiCall(value);
  } catch (...) {
    return entered ? LeaveFailedExport() : 0;
  }
}
