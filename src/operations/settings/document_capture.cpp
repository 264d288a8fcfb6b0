// Document capture: the reading asked of the device, into a file or on paper; while the
// library's windows are on, the progress and report dialogs follow the printer's replies through
// the device's reply and idle callbacks, and the report window shows the file at the end.
#include "operations/settings/document_capture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device/device_facade.h"
#include "frame/frame_device.h"
#include "frame/result_mapping.h"
#include "operations/documents/day_control.h"
#include "operations/documents/mfd_reports.h"
#include "operations/sale/fiscal_reports.h"
#include "operations/settings/capture_error_texts.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/shared_library.h"
#include "platform/window.h"
#include "records/records_lock.h"
#include "settings/settings.h"
#include "support/file_wrappers.h"
#include "support/library_codes.h"
#include "support/message_box.h"
#include "support/text_helpers.h"

namespace {

// Dialogs and controls of the library's resources.
constexpr int kProgressDialog = 101;
constexpr int kReportDialog = 104;
constexpr int kCaptureIcon = 102;
constexpr int kProgressTitleItem = 1005;
constexpr int kProgressTextItem = 1006;
constexpr int kProgressBlankItem = 1007;
constexpr int kReportStateItem = 1023;
constexpr int kReportFileItem = 1024;
constexpr int kReportTextItem = 1008;
constexpr int kCancelCommand = 2;
constexpr int kOkCommand = 1;  // Enter on the window, through the dialog manager

constexpr size_t kTextBufferSize = 655360;
constexpr uint32_t kTextPieceSize = 655344;
constexpr int32_t kReadingOptions = 2052;
constexpr uint16_t kPrintingReductionCode = 220;
constexpr uint16_t kTransmissionStartCode = 228;
constexpr int16_t kReadingAbortedCode = 134;
constexpr int32_t kMaxMode = 7;
constexpr uint32_t kStopBox = 16;

const char* const kCaptions[kMaxMode + 1] = {
    "Captura LEITURA X ",
    "Captura L M F (faixa CRZ simplif) ",
    "Captura L M F (faixa CRZ completa) ",
    "Captura L M F (faixa data simplif) ",
    "Captura L M F (faixa data completa) ",
    "Captura FITA DETALHE (faixa COO) ",
    "Captura FITA DETALHE (faixa data) ",
    "Captura PARÂMETROS ",
};

const char kInterruption[] = "\r\n\r\n\r\n** Leitura interrompida pelo operador **\n     ";
constexpr uint32_t kInterruptionLength = 52;
static_assert(sizeof kInterruption - 1 == kInterruptionLength, "the interruption text");

platform::WindowHandle progressWindow = 0;
platform::WindowHandle reportWindow = 0;

void ShowProgressText(const char* text) {
  CopyBounded(DocumentCaptureState().progressText, text, sizeof DocumentCaptureState().progressText - 1);
  platform::SetDialogItemText(progressWindow, kProgressTextItem, text);
}

void ShowStateText(const char* text) {
  CopyBounded(DocumentCaptureState().stateText, text, sizeof DocumentCaptureState().stateText - 1);
  platform::SetDialogItemText(reportWindow, kReportStateItem, text);
}

void AppendReport(const char* text, bool scroll) {
  platform::AppendDialogItemText(reportWindow, kReportTextItem, text, scroll);
}

// The Cancel button, the close command and Enter on either window: the operator ends the
// capture, and the printer command under way is marked as failed.
void OnDialogCommand(void*, int command) {
  if (command != kCancelCommand && command != kOkCommand) return;
  DocumentCaptureState().cancelled = 1;
  if (DeviceFacade* device = frame_device::Device()) device->SetError(kReadingAbortedCode, "");
}

// The messages of the window (none: of the thread); true when a quit message came, which stays
// posted for the program's own loop.
bool Pump(platform::WindowHandle window) {
  if (window == 0) {
    platform::PumpThreadMessages();
    return false;
  }
  return platform::PumpMessagesOf(window);
}

// Until the operator closes a window (or the program quits): true when it quit.
bool WaitForOperator() {
  while (DocumentCaptureState().cancelled == 0) {
    if (Pump(reportWindow) || Pump(progressWindow)) {
      DocumentCaptureState().cancelled = 1;
      return true;
    }
    platform::SleepMs(10);
  }
  return false;
}

const char* ErrorText(int32_t code) {
  if (code >= 0 && code < kCaptureErrorTextCount) return kCaptureErrorTexts[code];
  return "ERRO ECF";
}

int32_t DecimalOf(const char* text, int count) {
  int32_t value = 0;
  for (int k = 0; k < count; ++k) {
    if (text[k] < '0' || text[k] > '9') return -1;
    value = value * 10 + (text[k] - '0');
  }
  return value;
}

int16_t CaptureIntoFile(DeviceFacade& device, int32_t mode, const char* start, const char* end,
                        const char* file) {
  switch (mode) {
    case 0:
      return device.LeituraXSerial(file, kReadingOptions);
    case 1:
    case 3:
      return device.LeituraMemoriaFiscalSerial(file, start, end, 0, kReadingOptions);
    case 2:
    case 4:
      return device.LeituraMemoriaFiscalSerial(file, start, end, 1, kReadingOptions);
    case 5:
    case 6:
      return device.LeituraMfdSerial(file, start, end, kReadingOptions);
    default:
      return device.LeituraParametrosSerial(file, kReadingOptions);
  }
}

int32_t FromCode(int16_t code) {
  LastError = code;
  return code == 0 ? 1 : -27;
}

// A range date as the fiscal-memory reading by dates takes it: the export hands over
// dd/mm/yyyy, which the reading accepts as its eight digits (DDMMYYYY); other texts as given.
std::string ReadingDate(const char* text) {
  if (std::strlen(text) <= 8) return text;
  std::string digits;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c >= '0' && *c <= '9') digits += *c;
  }
  return digits.size() == 8 ? digits : std::string(text);
}

// The same reading on paper through the report operations (their checks, command records and
// document-type marks), with no call line of their own.
int32_t PrintedReading(DeviceFacade& device, int32_t mode, const char* start, const char* end) {
  MuteCallLog = 1;
  const char* simplified = "S";
  const char* complete = "C";
  int32_t value;
  switch (mode) {
    case 0:
      value = LeituraX();
      break;
    case 1:
    case 2:
      value = LeituraMemoriaFiscalReducaoMFD(start, end, mode == 1 ? simplified : complete);
      break;
    case 3:
    case 4:
      value = LeituraMemoriaFiscalDataMFD(ReadingDate(start).c_str(), ReadingDate(end).c_str(),
                                          mode == 3 ? simplified : complete);
      break;
    case 5:
    case 6:
      value = FromCode(device.LeituraMfd(start, end));
      break;
    case 7:
      value = ImprimeConfiguracoesImpressora();
      break;
    default:
      value = -2;
      break;
  }
  MuteCallLog = 0;
  if (value == 1) return 1;
  const char* text =
      LastError >= 1 && LastError <= 209 ? kCaptureErrorTexts[LastError] : "ECF DESCONECTADO OU DESLIGADO";
  ShowMessageBox(0, text, "ERRO", kStopBox);
  return value;
}

void ReplyHookEntry(DeviceFacade*, const char* reply, int32_t length) {
  OnCaptureReply(reply, length);
}

// A reading that left no file, or an empty one, brought no document: -27 with the file code.
int32_t ReceivedDocument(const char* file) {
  const int64_t size = platform::PathFileSize(file);
  if (size > 0) return 1;
  LastError = size < 0 ? kCodeFileNotCreated : kCodeFileReadFailure;
  return -27;
}

// The file into the report window in pieces, each followed by a pump; the state line says
// whether anything came.
void ShowFileInReport(const char* file, char* buffer) {
  platform::SetDialogItemText(reportWindow, kReportTextItem, "");
  int32_t h = FileOpenReadWrite(file);
  bool received = false;
  if (h != -1) {
    for (int32_t n; (n = FileRead(h, buffer, kTextPieceSize)) > 0;) {
      received = true;
      buffer[n] = '\0';
      AppendReport(buffer, false);
      Pump(reportWindow);
      Pump(0);
    }
    FileClose(h);
  }
  if (!received) {
    platform::FileDelete(file);
    ShowStateText("Documento não recebido !");
  } else {
    ShowStateText("Relatório recebido !");
  }
  platform::MoveDialogItemCaretHome(reportWindow, kReportTextItem);
}

}  // namespace

CaptureView& DocumentCaptureState() {
  static CaptureView view;
  return view;
}

void OnCaptureReply(const char* reply, int32_t length) {
  if (reply == nullptr || length < 1) return;
  DeviceFacade* device = frame_device::Device();
  uint16_t lastCode = 0;
  if (device != nullptr) {
    RecordsHold records;
    lastCode = device->statusArea.PrinterCode;
  }
  if (lastCode == kPrintingReductionCode) return;
  if (lastCode == kTransmissionStartCode) {
    DocumentCaptureState().lineCount = 0;
    return;
  }
  CaptureView& view = DocumentCaptureState();
  // The sequence character, the command number, the sign, then a code of four digits.
  if (length < 4) return;
  const bool coded = length >= 8;
  char text[128];
  switch (reply[3]) {
    case '!': {
      if (!coded || std::strncmp(reply + 4, "0217", 4) != 0) return;
      char percent[4] = {reply[length - 3], reply[length - 2], reply[length - 1], '\0'};
      if (percent[0] != '1') percent[0] = ' ';
      std::snprintf(text, sizeof text, "AGUARDE - Pesquisou ...%s%%", percent);
      if (view.showReport)
        ShowStateText(text);
      else
        ShowProgressText(text);
      return;
    }
    case '+':
      if (view.showReport) {
        ShowStateText(" ");
        AppendReport("\r\n", true);
      }
      return;
    case '-': {
      view.lineCount = 1;
      const char* error = ErrorText(coded ? DecimalOf(reply + 4, 4) : -1);
      if (view.showReport) {
        AppendReport("\r\n\r\n\r\n", true);
        AppendReport(error, true);
      } else {
        ShowProgressText(error);
      }
      return;
    }
    case '>':
      if (view.showReport) {
        ShowStateText("Recebendo Relatório...");
        // Only the bytes the length gives: the reply need not end with a NUL.
        const std::string piece = length > 5 ? std::string(reply + 5, static_cast<size_t>(length - 5)) : "";
        AppendReport(piece.c_str(), true);
      } else {
        for (int32_t k = 5; k < length; ++k)
          if (reply[k] == '\n') ++view.lineCount;
        std::snprintf(text, sizeof text, "Número de linhas recebidas: %7u",
                      static_cast<unsigned>(view.lineCount));
        ShowProgressText(text);
      }
      return;
    default:
      return;
  }
}

void PumpCaptureDialogs() {
  Pump(reportWindow);
  Pump(progressWindow);
  Pump(0);
}

int32_t CapturaDocumentos(int32_t mode, const char* start, const char* end, const char* file, int32_t show) {
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr || frame_device::RecordsValidWord() == 0) return 0;
  CaptureView& view = DocumentCaptureState();
  view.showReport = show != 0 ? 1 : 0;
  view.cancelled = 0;
  const char* range0 = start != nullptr ? start : "";
  const char* range1 = end != nullptr ? end : "";
  if (file == nullptr || file[0] == '\0') return PrintedReading(*device, mode, range0, range1);

  CreatePathDirectories(file);
  // Where there are no windows the capture runs as with the windows off: nobody could close a
  // report window.
  const WindowSwitches& switches = Settings().windows;
  const bool windows =
      (switches.windowSwitch1 != 0 || switches.windowSwitch2 != 0) && platform::WindowsAvailable();
  if (!windows) {
    if (mode < 0 || mode > kMaxMode) {
      LastError = -4;
      return -2;
    }
    const int32_t r = FromCode(CaptureIntoFile(*device, mode, range0, range1, file));
    return r == 1 ? ReceivedDocument(file) : r;
  }

  char* buffer = static_cast<char*>(std::malloc(kTextBufferSize));
  if (buffer == nullptr) {
    ShowMessageBox(0, "FALTA MEMORIA!!", "E R R O", kStopBox);
    return -1;
  }
  platform::SharedLibrary richEdit;
  if (!richEdit.Load("Riched32.dll")) {
    ShowMessageBox(0, "DLL Riched32 NAO ENCONTRADA!!!", "E R R O", kStopBox);
    std::free(buffer);
    return -1;
  }
  const ReplyHook previousReply = device->replyHook;
  const IdleHook previousIdle = device->idleHook;
  CopyBounded(view.caption, kCaptions[mode & 7], sizeof view.caption - 1);
  int32_t result = 0;
  progressWindow = platform::CreateResourceDialog(kProgressDialog, kCaptureIcon, &OnDialogCommand, nullptr);
  reportWindow = platform::CreateResourceDialog(kReportDialog, kCaptureIcon, &OnDialogCommand, nullptr);
  if (reportWindow != 0) {
    platform::SetDialogItemText(progressWindow, kProgressTitleItem, "Capturando Documentos do ECF...");
    platform::SetDialogItemText(progressWindow, kProgressTextItem, " ");
    platform::SetDialogItemText(progressWindow, kProgressBlankItem, " ");
    platform::SetWindowCaption(reportWindow, view.caption);
    platform::SetDialogItemText(reportWindow, kReportFileItem, file);
    ShowStateText("AGUARDE...");
    platform::SetWindowCaption(progressWindow, view.caption);
    if (view.showReport) {
      platform::ShowWindowHandle(progressWindow, false);
      platform::ShowWindowHandle(reportWindow, true);
      platform::UpdateWindowHandle(reportWindow);
    } else {
      platform::ShowWindowHandle(reportWindow, false);
      platform::EnableDialogItem(progressWindow, kCancelCommand, true);
      platform::SetFocusTo(platform::DialogItem(progressWindow, kCancelCommand));
      platform::ShowWindowHandle(progressWindow, true);
      platform::UpdateWindowHandle(progressWindow);
    }
    device->replyHook = &ReplyHookEntry;
    device->idleHook = &PumpCaptureDialogs;
    ShowStateText("AGUARDANDO RELATÓRIO...");

    int32_t r;
    if (mode < 0 || mode > kMaxMode) {
      LastError = -4;
      r = -2;
    } else {
      r = FromCode(CaptureIntoFile(*device, mode, range0, range1, file));
    }
    if (view.cancelled) {
      int32_t h = FileOpenAppend(file);
      if (h != -1) {
        FileWrite(h, kInterruption, kInterruptionLength);
        FileClose(h);
      }
    }
    if (r == 1 && !view.cancelled) {
      // Checked before the report window may delete an empty file.
      result = ReceivedDocument(file);
      if (view.showReport) {
        ShowFileInReport(file, buffer);
        // The program quitting ends the wait as the operator's cancel would.
        if (WaitForOperator()) result = -1;
      }
    } else if (r == 1) {
      result = -1;
    } else {
      if (view.lineCount > 0 && !view.cancelled) WaitForOperator();
      result = view.cancelled ? -1 : -27;
    }
  }
  platform::DestroyWindowHandle(progressWindow);
  platform::DestroyWindowHandle(reportWindow);
  progressWindow = 0;
  reportWindow = 0;
  std::free(buffer);
  richEdit.Unload();
  device->replyHook = previousReply;
  device->idleHook = previousIdle;
  return result;
}
