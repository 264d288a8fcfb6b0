// The window switches, the port and speed in use, the last document's type, the printer's clock,
// the basic-software download and the two data directories.
#include "operations/settings/connection_settings.h"

#include <cstdio>
#include <cstring>

#include "device/device_facade.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/connection_supervision.h"
#include "frame/device_snapshots.h"
#include "frame/frame_device.h"
#include "frame/result_mapping.h"
#include "link/link_selector.h"
#include "operations/operation_log.h"
#include "operations/sale/sale_document_core.h"
#include "operations/settings/setting_texts.h"
#include "platform/files.h"
#include "records/records_lock.h"
#include "settings/settings.h"
#include "support/library_codes.h"
#include "support/text_helpers.h"

namespace {

// Answers questions about the link, the last document and the configured directories, and carries
// out three actions: setting the window switches, setting the printer's clock and saving the
// basic-software image. Queries end in FinishQuery with an explicit result, while operations that
// reach the device store its code in LastError and end in FinishCommand, which takes no argument.
// The switches, the link query and the document type depend on RecordsValidWord and answer -27
// while it is 0. Text answers pass through PutFixed or PathAnswer, which share the
// g_nulTerminateOutputs setting.
constexpr int32_t kClockCommand = 23;
constexpr int32_t kSummerTimeOn = 86;
constexpr int32_t kBasicSoftwareDevice = 4;
constexpr int32_t kBasicSoftwareOptions = 0x400;
constexpr int32_t kBasicSoftwareWaitMs = 15000;
// Characters taken from the caller's target. The joined path in DownloadSB fits: at most 267
// characters of directory, 256 of name and the NUL make 524, within the 528 bytes of its buffer.
constexpr size_t kTargetMax = 256;
constexpr size_t kPathAnswerMax = 260;  // characters; the NUL makes 261

// Logged together with LastError = -4 and the result -2 when a required argument is null.
const char kArgumentMissing[] = "ERRO: CODIGO 4  =  ARGUMENTO NÃO PODE SER NULL";

// Codes of the last-document type by its low four bits.
const char* const kLastDocumentTypeCodes[16] = {
    "   ", "CNF", "CF ", "CNF", "LX ", "LRZ", "CCD", "LMF",
    "RG ", "CNF", "CF ", "CFC", "NFC", "LP ", "ECD", "   ",
};

// Indexed by the result of LinkSpeedIndex; entry 0 stands for an unknown rate and keeps the other
// positions equal to their index.
const char* const kSpeedTexts[6] = {"0", "9600", "19200", "38400", "57600", "115200"};

// A fixed-width answer: width characters, then a NUL by the setting.
void PutFixed(char* target, const char* text, size_t width) {
  // Copies exactly width bytes, so text must hold at least that many. The caller's buffer needs
  // width + 1 bytes while the setting is on; with it off nothing marks the end of the answer.
  std::memcpy(target, text, width);
  if (g_nulTerminateOutputs) target[width] = '\0';
}

// Common exit of queries that find the printer's data not loaded. It writes no output argument, so
// a caller that owes one fills it first, as TipoUltimoDocumento does with its blanks.
int32_t CommunicationError(const char* line) {
  LogTextLine(line);
  LastError = kCodePortError;
  return FinishQuery(-27);
}

// Works on a local copy, so the configured path itself is never trimmed.
int32_t PathAnswer(char* buffer, const char* directory, const char* callFormat) {
  char text[kPathAnswerMax + 1];
  CopyBounded(text, directory, kPathAnswerMax);
  // The text goes out with its length before the backslash is dropped, so a dropped backslash
  // leaves a NUL in its place.
  const size_t copied = TrimReportedPath(text);
  // For "C:\DATA\" the length is 8 although the text is now 7 characters: byte 7 goes out as NUL
  // even with the setting off, and byte 8 gets one only with it on. The longest path, 260
  // characters, puts that NUL at index 260, hence the 261 bytes a caller must provide.
  std::memcpy(buffer, text, copied);
  if (g_nulTerminateOutputs) buffer[copied] = '\0';
  LogCallLine(callFormat, text);
  return FinishQuery(1);
}

}  // namespace

// Matches the rate exactly instead of rounding to a near one. A further rate needs a case here, an
// entry in kSpeedTexts and a higher upper bound in RetornaPortaVelocidade.
int32_t LinkSpeedIndex() {
  DeviceFacade* device = frame_device::Device();
  const LinkSelector* link = device != nullptr ? device->DeviceLink() : nullptr;
  if (link == nullptr) return 0;
  switch (link->currentRate) {
    case 9600:
      return 1;
    case 19200:
      return 2;
    case 38400:
      return 3;
    case 57600:
      return 4;
    case 115200:
      return 5;
    default:
      return 0;
  }
}

int32_t LigaDesligaJanelas(const char* switch1, const char* switch2) {
  LogCallLine("função:  ECF_LigaDesligaJanelas(\"%c\", \"%c\")", FirstOrBlank(switch1),
              FirstOrBlank(switch2));
  // Arguments are checked before the printer's data, so a null one answers -2 even when the data
  // are not loaded.
  if (switch1 == nullptr || switch2 == nullptr) {
    LogTextLine(kArgumentMissing);
    LastError = -4;
    return FinishQuery(-2);
  }
  if (frame_device::RecordsValidWord() == 0)
    return CommunicationError("ERRO DE COMUNICAÇÃO - ECF_LigaDesligaJanelasF()");
  LastError = 0;
  // The low four bits turn a digit into its value: '1' is 0x31 and gives 1, '0' gives 0, and an
  // empty string gives 0 too. The document capture opens its windows when either switch is not 0.
  Settings().windows.windowSwitch1 = static_cast<uint8_t>(switch1[0]) & 15;
  Settings().windows.windowSwitch2 = static_cast<uint8_t>(switch2[0]) & 15;
  RefreshPrinterDateTime();
  return FinishQuery(1);
}

// Fills both outputs from the link first and only then looks at the printer's data, replacing them
// with "0" on failure. The widths follow the text: port 3 at 19200 answers "3" and "19200", and
// the longest speed takes six characters plus the optional NUL.
int32_t RetornaPortaVelocidade(char* port, char* speed) {
  DeviceFacade* device = frame_device::Device();
  int16_t number = device != nullptr ? device->LinkPortNumber() : -1;
  char portText[2] = "";
  // A negative number, also used when there is no device, leaves the text empty, and the empty
  // text then forces the speed to "0" whatever the link's rate is.
  if (number >= 0) portText[0] = static_cast<char>('0' + (number & 15));
  int32_t index = LinkSpeedIndex();
  const char* speedText = portText[0] != '\0' && index >= 1 && index <= 5 ? kSpeedTexts[index] : "0";
  PutFixed(port, portText, std::strlen(portText));
  PutFixed(speed, speedText, std::strlen(speedText));
  if (frame_device::RecordsValidWord() != 0) {
    LogCallLine("função:  ECF_RetornaPortaVelocidade(\"%c\",\"%.6s\")", FirstOrBlank(portText), speedText);
    return FinishQuery(1);
  }
  if (MuteCallLog != 1) LogTextLine("ERRO DE COMUNICAÇÃO - ECF_Porta_Velocidade()");
  LastError = kCodePortError;
  PutFixed(port, "0", 1);
  PutFixed(speed, "0", 1);
  return FinishQuery(-27);
}

int32_t TipoUltimoDocumento(char* code) {
  if (frame_device::RecordsValidWord() == 0) {
    PutFixed(code, "   ", 3);
    return CommunicationError("ERRO DE COMUNICAÇÃO - ECF_TipoUltimoDocumento()");
  }
  // The mask keeps the index within the 16 entries whatever the higher bits hold: 0x14 becomes 4,
  // "LX ".
  const char* text = kLastDocumentTypeCodes[FrameLastDocumentKind() & 15];
  PutFixed(code, text, 3);
  LogFormattedLine("função:  ECF_TipoUltimoDocumento(\"%.3s\")", text);
  return FinishQuery(1);
}

int32_t ProgramarRelogio(const char* date, const char* time, const char* flag) {
  LogCallLine("função:  ECF_ProgramarRelogio(\"%.10s\", \"%.10s\",\"%c\")", ShownText(date), ShownText(time),
              FirstOrBlank(flag));
  if (date == nullptr || time == nullptr) {
    LogTextLine(kArgumentMissing);
    LastError = -4;
    return FinishQuery(-2);
  }
  char slashed[16];
  // The date is converted before anything reaches the device, so a date that cannot be converted
  // is refused with -177 and the clock stays as it was.
  if (FormatSlashedDate(slashed, date) != 1) {
    LogTextLine("ERRO:  CODIGO 177  = DATA INVÁLIDA");
    LastError = -177;
    return FinishQuery(-2);
  }
  // The time is not checked here; its first ten characters go to the device as given.
  char timeText[11];
  CopyBounded(timeText, time, 10);
  int32_t summer;
  // An explicit flag wins over the printer's state: '1' gives 1 and '2' gives -1. A null or empty
  // flag falls through to the clock's present daylight-saving state.
  if (flag != nullptr && flag[0] != '\0') {
    summer = static_cast<uint8_t>(flag[0]) & 15;
    if (summer == 2) summer = -1;
  } else {
    DeviceFacade* device = frame_device::Device();
    // Held while the block is read and released at the end of this branch, before the clock
    // command is sent.
    RecordsHold records;
    summer = device != nullptr && device->block != nullptr && device->block->clock.daylightSaving == 1
                 ? kSummerTimeOn
                 : 0;
  }
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr) {
    LastError = kCodePortError;
    return FinishCommand();
  }
  CurrentCommand = kClockCommand;
  LastError = device->ProgramarRelogio(slashed, timeText, summer);
  return FinishCommand();
}

int32_t DownloadSB(const char* target) {
  LogFormattedLine("função:  ECF_DownloadSB(\"%.500s\")", ShownText(target));
  // These two refusals return their codes directly, without FinishQuery, and come before the
  // target is looked at.
  if (IsMatrixPrinter()) {
    LogTextLine("função:  ECF_DownloadSB(...) inválida no ECF MATRICIAL");
    LastError = kNotOffered;
    return -30;
  }
  if (RejectOnSimulator(0)) {
    LogTextLine("função:  ECF_DownloadSB(...) O SIMULADOR NÃO PERMITE ESTE RECURSO");
    LastError = kCodeFileNotCreated;  // the feature is refused on the simulator
    return -8;
  }
  if (target == nullptr || target[0] == '\0') return FinishQuery(-2);
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr) {
    LastError = kCodePortError;
    return FinishCommand();
  }
  // Reached only after every refusal above, so a rejected call does not close the open document.
  CloseOpenDocument();
  char name[kTargetMax + 1];
  CopyBounded(name, target, kTargetMax);
  char directory[kPathAnswerMax + 8] = "";
  char full[2 * kPathAnswerMax + 8];
  // A leading backslash or a colon in second place means the caller gave the location, and
  // directory then stays empty for the capture. The test for an empty name comes before name[1] is
  // read.
  if (name[0] == '\\' || (name[0] != '\0' && name[1] == ':')) {
    std::snprintf(full, sizeof full, "%s", name);
  } else {
    const char* data = Settings().paths.dataPath;
    size_t length = std::strlen(data);
    // Adds the separator only where it is lacking; the length test keeps data[length - 1] from
    // being read for an empty path.
    std::snprintf(directory, sizeof directory, "%s%s", data,
                  length > 0 && data[length - 1] == '\\' ? "" : "\\");
    // Built before the capture because that call overwrites directory. With the data path
    // "C:\ECF", the target "sb.bin" becomes "C:\ECF\sb.bin".
    std::snprintf(full, sizeof full, "%s%s", directory, name);
  }
  // The sibling library writes the image in the directory and leaves its file's name there.
  LastError = device->CapturarDispositivo(kBasicSoftwareDevice, kBasicSoftwareOptions, directory, 260,
                                          kBasicSoftwareWaitMs, 0, 0);
  // From here directory names the captured file, the source of the copy, and no longer a
  // directory.
  if (LastError == 0) {
    // A copy that did not reach the caller's file is no download.
    if (!platform::FileCopyTo(directory, full, false)) {
      LastError = kCodeFileNotCreated;
      return FinishQuery(-2);
    }
  } else {
    // Any nonzero capture code is replaced by the port error before FinishCommand runs.
    LastError = kCodePortError;
  }
  return FinishCommand();
}

// Needs no device and no loaded printer data: the answer comes from the settings alone.
int32_t RetornaPath(char* buffer) {
  return PathAnswer(buffer, Settings().paths.dataPath, "função:  ECF_RetornaPath(\"%s\")");
}

int32_t RetornaPathMFD(char* buffer) {
  return PathAnswer(buffer, Settings().paths.mfdDataPath, "função:  ECF_RetornaPathMFD(\"%s\")");
}
