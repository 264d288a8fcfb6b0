// UiDevice: the device object with its windows; the decisions of the status display and of the
// API's progress window, and the message pump of the library's wait loops.
#include "device/ui_device.h"

#include <cstdlib>
#include <cstring>

#include "device/notice_dialog.h"
#include "device/progress_window.h"
#include "link/device_thread.h"
#include "platform/window.h"
#include "protocol/mfd_protocol.h"
#include "settings/settings.h"
#include "support/format_engine.h"
#include "support/message_box.h"
#include "support/text_helpers.h"

// Decides what the status window, the progress window and the capture notice show, and carries it
// out. For a printer reply, StatusDisplayEntry finds the live object through TheUiDevice,
// ShowPrintStatus gathers the facts, DecidePrintStatus turns them into one action without touching
// a window, and the result is logged and then applied. ShowProgress takes a similar path for a
// progress window of its own, made when first needed. Both paths share the two window switches,
// the last logged line and savedForeground_, the window meant to get the foreground back on
// hiding. PumpUiMessages lets the windows handle their messages during waits.
std::atomic<UiDevice*> TheUiDevice{nullptr};

namespace {

constexpr char kAlarmTitle[] = "Verifique a impressora!";
constexpr char kAlarmDefault[] = "Papel / tampa ?";
constexpr char kPrintingTitle[] = "Impressora Fiscal Duvra";
constexpr char kCaptureTitle[] = "Capturando leitura...";
constexpr char kProgressFailure[] = "ERRO-NÃO CONSEGUI ABRIR CAIXA DE MENSAGEM - DIÁLOGO";
constexpr char kNoticeFailure[] = "ERRO - NÃO CONSEGUI ABRIR CAIXA DE MENSAGEM - CAPTURA";
constexpr char kFailureCaption[] = "AVISO";
constexpr char kFeatureName[] = "LIAISON/K";
constexpr char kDialogsStarted[] = "********** Caixas de dialogo iniciadas !!!";

// The printer codes and commands the status display tells apart.
constexpr uint16_t kCodeNoCover = 124;
constexpr uint16_t kCodePaperFirst = 125, kCodePaperLast = 127;
constexpr uint16_t kAlarmCodes[] = {206, 104, 105};
constexpr uint16_t kCommandAlwaysShown = 57;
constexpr uint16_t kPrintingCommands[] = {13, 15, 16, 17, 18, 19, 27, 28, 44, 45, 50, 51};
constexpr uint16_t kSecondCopyCommand = 28;
constexpr uint16_t kReprintCommands[] = {27, 51};
// Bit 11 of a reading's option word: the reading runs without the capture notice.
constexpr int32_t kCaptureWithoutNotice = 2048;

template <size_t N>
bool OneOf(uint16_t value, const uint16_t (&table)[N]) {
  for (uint16_t entry : table) {
    if (entry == value) return true;
  }
  return false;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Copies the text without its surrounding blanks, cut to fit size bytes.
void CopyTrimmed(char* target, int size, const char* text) {
  // Blanks are removed first and the cut comes after: with size 5, ABCDEF between blanks gives
  // ABCD, four characters and the terminator. Null or all-blank text gives an empty target.
  if (size < 1) return;
  target[0] = '\0';
  if (text == nullptr) return;
  while (IsBlank(*text)) ++text;
  size_t length = std::strlen(text);
  while (length > 0 && IsBlank(text[length - 1])) --length;
  if (length > static_cast<size_t>(size - 1)) length = static_cast<size_t>(size - 1);
  std::memcpy(target, text, length);
  target[length] = '\0';
}

bool Empty(const char* text) {
  return text == nullptr || text[0] == '\0';
}

bool MfdCaptureState(const DeviceFacade* device, int32_t* mode) {
  // Only the MFD protocol has this reading state. With another driver, or none, the cast yields
  // null, the answer is false and mode stays untouched, so the caller must set it beforehand.
  const auto* mfd = dynamic_cast<const MfdProtocol*>(device->driver.get());
  if (mfd == nullptr) return false;
  *mode = mfd->readingMode;
  return mfd->readingInProgress != 0;
}

UiDevice::CaptureStateProbe g_captureProbe = &MfdCaptureState;
bool g_failWindowsForTests = false;

}  // namespace

// ---- decisions

PrintStatusDecision DecidePrintStatus(const PrintStatusFacts& facts) {
  PrintStatusDecision decision;
  if (facts.switch1 == 0 && facts.switch2 == 0) {
    decision.switchesOff = true;
    return decision;
  }
  if (facts.noticeExists) {
    // A reply command of 0 takes a shown notice down before the capture state is looked at, so it
    // goes even while a reading is still marked as in progress.
    if (facts.replyCommand == 0 && facts.noticeShown) {
      decision.action = PrintStatusAction::kHideNotice;
      return decision;
    }
    // Option word 2049 contains bit 2048 and so brings up no notice, while 1024 does. Without the
    // notice the decision goes on to the status window.
    if (facts.captureInProgress && (facts.captureMode & kCaptureWithoutNotice) == 0) {
      decision.action = PrintStatusAction::kShowNotice;
      decision.visible = true;
      CopyTrimmed(decision.title, sizeof decision.title, facts.openDocumentKindText);
      if (decision.title[0] == '\0') CopySized(decision.title, sizeof decision.title, kCaptureTitle);
      CopySized(decision.message, sizeof decision.message, facts.printerErrorText);
      return decision;
    }
  }
  if (facts.replyLength == 0 || !facts.statusWindowExists) return decision;

  if (facts.statusFlag12 != 0 || OneOf(facts.printerCode, kAlarmCodes)) {
    decision.action = PrintStatusAction::kShowAlarm;
    // Alarms follow switch1 and progress follows switch2. With switch1 at 0 and switch2 at 1 an
    // alarm is still decided, but its window is filled in while hidden.
    decision.visible = facts.switch1 != 0;
    CopySized(decision.title, sizeof decision.title, kAlarmTitle);
    CopyTrimmed(decision.message, sizeof decision.message, facts.printerErrorText);
    if (decision.message[0] == '\0') CopySized(decision.message, sizeof decision.message, kAlarmDefault);
    return decision;
  }

  char kind[kOpenDocumentKindTextSize];
  CopyTrimmed(kind, sizeof kind, facts.openDocumentKindText);
  const bool nothingToTell = Empty(facts.printerErrorText) && Empty(facts.openDocumentKindText);
  // Without a percentage the window stays up only for command 57, or for a printing command whose
  // sign is not minus and that has some text. Command 13 with a text and no minus sign is shown;
  // command 14 with the same data hides the window.
  if (facts.progressPercent == kNoReplyData && facts.replyCommand != kCommandAlwaysShown &&
      (facts.replySign == '-' || nothingToTell || !OneOf(facts.replyCommand, kPrintingCommands))) {
    decision.action = PrintStatusAction::kHideStatus;
    return decision;
  }

  decision.action = PrintStatusAction::kShowProgress;
  decision.visible = facts.switch2 != 0;
  CopySized(decision.title, sizeof decision.title, kPrintingTitle);
  if (facts.progressPercent != kNoReplyData) {
    decision.percentage = static_cast<int16_t>(facts.progressPercent > 100 ? 100 : facts.progressPercent);
  }
  // With the kind Leitura X, command 27 gives "Reimprimindo Leitura X!", command 28 "Emitindo
  // Leitura X (2ª Via)" and command 13 "Emitindo Leitura X!", each with a line break before the
  // error text.
  char* message = decision.message;
  const int size = sizeof decision.message;
  if (kind[0] != '\0') {
    AppendSized(message, size, OneOf(facts.replyCommand, kReprintCommands) ? "Reimprimindo " : "Emitindo ");
    AppendSized(message, size, kind);
    AppendSized(message, size, facts.replyCommand == kSecondCopyCommand ? " (2ª Via)\n" : "!\n");
  }
  if (!Empty(facts.printerErrorText)) AppendSized(message, size, facts.printerErrorText);
  // The fallback must come before the paper and cover notes, which would make the message
  // non-empty. Code 126 with no texts gives Imprimindo, then FALTA PAPEL on the next line.
  if (message[0] == '\0') AppendSized(message, size, "Imprimindo");
  if (facts.printerCode >= kCodePaperFirst && facts.printerCode <= kCodePaperLast) {
    AppendSized(message, size, "\n - FALTA PAPEL");
  } else if (facts.printerCode == kCodeNoCover) {
    AppendSized(message, size, "\n - SEM TAMPA");
  }
  return decision;
}

ProgressDecision DecideProgress(int32_t switch1, int32_t switch2, bool show, const char* title,
                                const char* message, int16_t percentage) {
  ProgressDecision decision;
  if (switch1 == 0 && switch2 == 0) return decision;
  decision.act = true;
  decision.show = show;
  if (!show) return decision;
  decision.percentage = percentage;
  // Zero is a real percentage and sets the bar; a negative one takes the bar away. An empty title
  // or message leaves the text that the window already has.
  decision.setPercentage = percentage >= 0;
  decision.removeBar = percentage < 0;
  decision.setMessage = !Empty(message);
  decision.setTitle = !Empty(title);
  return decision;
}

void DescribePrintStatus(const PrintStatusDecision& decision, char* line, int lineSize) {
  if (lineSize < 1) return;
  // An empty line tells ShowPrintStatus that there is nothing to log, which is the case for
  // kNothing unless the switches are off.
  line[0] = '\0';
  const char* shown = decision.visible ? "mostrada" : "escondida";
  switch (decision.action) {
    case PrintStatusAction::kNothing:
      if (decision.switchesOff) CopySized(line, lineSize, "JANELAS desligadas: nada mostrado");
      break;
    case PrintStatusAction::kHideNotice:
      CopySized(line, lineSize, "JANELA de captura escondida");
      break;
    case PrintStatusAction::kShowNotice:
      FormatText(line, static_cast<size_t>(lineSize), "JANELA de captura mostrada: \"%s\" \"%s\"", decision.title,
                 decision.message);
      break;
    case PrintStatusAction::kHideStatus:
      CopySized(line, lineSize, "JANELA de status escondida");
      break;
    case PrintStatusAction::kShowAlarm:
      FormatText(line, static_cast<size_t>(lineSize), "JANELA de alarme %s: \"%s\" \"%s\"", shown, decision.title,
                 decision.message);
      break;
    case PrintStatusAction::kShowProgress:
      if (decision.percentage >= 0) {
        FormatText(line, static_cast<size_t>(lineSize), "JANELA de status %s: \"%s\" %d%% \"%s\"", shown,
                   decision.title, static_cast<int>(decision.percentage), decision.message);
      } else {
        FormatText(line, static_cast<size_t>(lineSize), "JANELA de status %s: \"%s\" \"%s\"", shown, decision.title,
                   decision.message);
      }
      break;
  }
}

// ---- the device object

void* UiDevice::AllocZeroed(std::size_t size) noexcept {
  // Asking for one byte when size is 0 keeps a null result for failed allocation alone. This
  // storage must go back through std::free, as operator delete does.
  return std::calloc(1, size != 0 ? size : 1);
}

// Being noexcept, it may return null: the new expression then skips the constructor and yields
// null, so creators have to test the pointer instead of expecting an exception.
void* UiDevice::operator new(std::size_t size) noexcept {
  return AllocZeroed(size);
}

void UiDevice::operator delete(void* storage) noexcept {
  std::free(storage);
}

void UiDevice::FailWindowCreationForTests(bool fail) {
  g_failWindowsForTests = fail;
}

void NoticeFailureCaption(char* caption, int size) {
  if (size < 1) return;
  CopySized(caption, size, kFailureCaption);
  AppendSized(caption, size, " DUVRA ");
  // The array is just large enough for the whole feature name with its terminator. The name is cut
  // at the slash, so LIAISON/K adds LIAISON and the caption reads AVISO DUVRA LIAISON.
  char word[sizeof kFeatureName];
  CopySized(word, sizeof word, kFeatureName);
  char* slash = std::strchr(word, '/');
  if (slash != nullptr) *slash = '\0';
  AppendSized(caption, size, word);
}

void UiDevice::SetCaptureStateProbe(CaptureStateProbe probe) {
  g_captureProbe = probe != nullptr ? probe : &MfdCaptureState;
}

UiDevice::UiDevice(void* dataBlock, int32_t blockSize, int32_t ignored, uint32_t options, int32_t transportMode,
                   uint8_t driveLetter, const char* workPath)
    : DeviceFacade(dataBlock, blockSize, ignored, options, transportMode, driveLetter, workPath) {
  savedForeground_ = platform::ForegroundWindow();
  platform::InitWindowControls();
  statusDisplay = &UiDevice::StatusDisplayEntry;
  OpenSpyLog(&spyLog);
  CreateWindows();
  // Published after the windows were created: until then StatusDisplayEntry and
  // InterruptCaptureEntry do not find this object and do nothing with it.
  TheUiDevice = this;
  TraceLink(&spyLog, "! ", kDialogsStarted, 0);
  if (Settings().logs.spyLogFlag > 0) CloseSpyLog(&spyLog);
}

UiDevice::~UiDevice() {
  // The device thread pumps these windows and calls through this object: it ends first.
  if (DeviceThread* thread = deviceThread.load()) thread->StopAndWait();
  statusDisplay = nullptr;
  if (notice_ != nullptr) notice_->abort = nullptr;
  statusWindow_.reset();
  progressWindow_.reset();
  notice_.reset();
  // The exchange clears the pointer only when it still names this object, so a newer device stays
  // registered. It overwrites its first argument on failure, hence the local copy.
  UiDevice* self = this;
  TheUiDevice.compare_exchange_strong(self, nullptr);
}

// The two windows are independent: a failure is reported in a message box, the pointer stays null
// and the device goes on without that window. DecidePrintStatus later learns of it through
// noticeExists and statusWindowExists.
void UiDevice::CreateWindows() {
  statusWindow_ = std::make_unique<ProgressWindow>();
  if (g_failWindowsForTests || !statusWindow_->Create()) {
    statusWindow_.reset();
    ShowMessageBox(0, kProgressFailure, kFailureCaption, platform::kMbOk);
  }
  notice_ = std::make_unique<NoticeDialog>();
  if (g_failWindowsForTests || !notice_->Create()) {
    notice_.reset();
    char caption[64];
    NoticeFailureCaption(caption, sizeof caption);
    ShowMessageBox(0, kNoticeFailure, caption, platform::kMbOk);
  }
}

PrintStatusFacts UiDevice::CurrentFacts(int32_t length) const {
  PrintStatusFacts facts;
  facts.switch1 = Settings().windows.windowSwitch1;
  facts.switch2 = Settings().windows.windowSwitch2;
  facts.noticeExists = notice_ != nullptr;
  facts.noticeShown = notice_ != nullptr && notice_->IsShown();
  int32_t mode = 0;
  facts.captureInProgress = g_captureProbe(this, &mode);
  facts.captureMode = mode;
  facts.statusWindowExists = statusWindow_ != nullptr;
  facts.replyLength = length;
  facts.replyCommand = statusArea.ReplyCommand;
  facts.replySign = statusArea.ReplySign;
  facts.printerCode = statusArea.PrinterCode;
  facts.statusFlag12 = statusArea.StatusFlags.flag12;
  facts.progressPercent = statusArea.ProgressPercent;
  facts.printerErrorText = statusArea.PrinterErrorText;
  facts.openDocumentKindText = statusArea.OpenDocumentKindText;
  return facts;
}

void UiDevice::StatusDisplayEntry(DeviceFacade* device, const char* reply, int32_t length) {
  UiDevice* ui = TheUiDevice.load();
  if (ui != nullptr && ui == device) ui->ShowPrintStatus(reply, length);
}

void UiDevice::InterruptCaptureEntry() {
  UiDevice* ui = TheUiDevice.load();
  if (ui != nullptr && ui->driver != nullptr) ui->driver->InterruptCapture();
}

void UiDevice::ShowPrintStatus(const char* reply, int32_t length) {
  // The reply text serves only this test; the facts come from statusArea. Length 0 rules out
  // alarm, progress and hiding of the status window, but the notice can still change.
  if (reply == nullptr || reply[0] == '\0') length = 0;
  if (length < 0) length = 0;
  PrintStatusDecision decision = DecidePrintStatus(CurrentFacts(length));
  char line[sizeof lastLogged_];
  DescribePrintStatus(decision, line, sizeof line);
  if (line[0] != '\0') LogDecision(line);
  ApplyDecision(decision);
}

void UiDevice::RememberForeground() {
  platform::WindowHandle foreground = platform::ForegroundWindow();
  if (foreground == 0) return;
  // The object's own windows are skipped, since returning the foreground to one of them on hiding
  // would not give it back to the user's program.
  if (statusWindow_ != nullptr && foreground == statusWindow_->Handle()) return;
  if (progressWindow_ != nullptr && foreground == progressWindow_->Handle()) return;
  if (notice_ != nullptr && foreground == notice_->Handle()) return;
  savedForeground_ = foreground;
}

// notice_ and status are used without null tests in the cases that DecidePrintStatus picks only
// when that window exists. In kShowNotice status is tested, because the notice can exist without
// the status window. A new action has to keep to this.
void UiDevice::ApplyDecision(const PrintStatusDecision& decision) {
  ProgressWindow* status = statusWindow_.get();
  switch (decision.action) {
    case PrintStatusAction::kNothing:
      return;
    case PrintStatusAction::kHideNotice:
      notice_->Hide(savedForeground_);
      platform::RestoreForeground(savedForeground_);
      return;
    case PrintStatusAction::kShowNotice:
      if (status != nullptr) status->Hide(savedForeground_);
      // Must run before Show, which may bring the notice to the foreground, and only while it is
      // not yet shown, so that the window remembered is the user's.
      if (!notice_->IsShown()) RememberForeground();
      notice_->SetTitle(decision.title);
      notice_->SetMessage(decision.message);
      notice_->abort = &UiDevice::InterruptCaptureEntry;
      notice_->Show();
      notice_->BringForward();
      if (notice_->TakeCancel() && notice_->abort != nullptr) notice_->abort();
      return;
    case PrintStatusAction::kHideStatus:
      status->Hide(savedForeground_);
      return;
    case PrintStatusAction::kShowAlarm:
    case PrintStatusAction::kShowProgress:
      status->SetTitle(decision.title);
      if (decision.percentage >= 0) {
        status->SetPercentage(decision.percentage);
      } else {
        status->RemoveBar();
      }
      status->SetMessage(kTextPlain, decision.message);
      if (decision.visible) {
        if (!status->IsVisible()) RememberForeground();
        status->Show();
        status->BringForward();
      } else {
        status->Hide(savedForeground_);
      }
      return;
  }
}

void UiDevice::ShowProgress(bool show, const char* title, const char* message, int16_t percentage) {
  ProgressDecision decision = DecideProgress(
      Settings().windows.windowSwitch1, Settings().windows.windowSwitch2, show, title, message, percentage);
  if (!decision.act) {
    LogDecision("JANELAS desligadas: progresso nao mostrado");
    return;
  }
  // Made at the first call that finds a switch on. After a failure the pointer is reset, so the
  // next call tries again and reports again.
  if (progressWindow_ == nullptr) {
    progressWindow_ = std::make_unique<ProgressWindow>();
    if (g_failWindowsForTests || !progressWindow_->Create()) {
      progressWindow_.reset();
      ShowMessageBox(0, kProgressFailure, kFailureCaption, platform::kMbOk);
      return;
    }
  }
  ProgressWindow& window = *progressWindow_;
  char line[sizeof lastLogged_];
  if (!decision.show) {
    LogDecision("JANELA de progresso escondida");
    window.Hide(savedForeground_);
    return;
  }
  if (decision.setPercentage) window.SetPercentage(decision.percentage);
  if (decision.removeBar) window.RemoveBar();
  if (decision.setMessage) window.SetMessage(kTextDrawn, message);
  if (decision.setTitle) window.SetTitle(title);
  if (!window.IsVisible()) RememberForeground();
  window.Show();
  // The values are read back from the window, because an empty title or message left its former
  // text in place and the log should tell what is shown.
  FormatText(line, sizeof line, "JANELA de progresso mostrada: \"%s\" %d%% \"%s\"", window.Title(),
             static_cast<int>(window.Percentage()), window.Message());
  LogDecision(line);
}

void UiDevice::LogDecision(const char* line) {
  // Only an immediate repeat is dropped: the lines A, A, B, A are traced as A, B, A. Repeated
  // status calls with an unchanged state therefore add nothing to the trace.
  if (std::strncmp(line, lastLogged_, sizeof lastLogged_) == 0) return;
  CopySized(lastLogged_, sizeof lastLogged_, line);
  // Line breaks of the messages are named, so that one decision stays on one line of the log.
  char traced[sizeof lastLogged_ * 2];
  traced[0] = '\0';
  char one[2] = {};
  for (const char* at = line; *at != '\0'; ++at) {
    if (*at == '\n') {
      AppendSized(traced, sizeof traced, "<LF>");
    } else if (*at == '\r') {
      AppendSized(traced, sizeof traced, "<CR>");
    } else {
      one[0] = *at;
      AppendSized(traced, sizeof traced, one);
    }
  }
  TraceLink(&spyLog, "! ", traced, 0);
}

void UiDevice::PumpUiMessages() {
  PumpUiMessages(0);
}

void UiDevice::PumpUiMessages(platform::WindowHandle window) {
  // A given window limits the first step to its messages; 0 takes those of the whole thread. The
  // object's own windows are pumped in both cases, and idleHook runs last, once per call.
  if (window != 0) {
    PumpWindowMessages(window);
  } else {
    platform::PumpThreadMessages();
  }
  if (notice_ != nullptr) notice_->Pump();
  if (statusWindow_ != nullptr) statusWindow_->Pump();
  if (progressWindow_ != nullptr) progressWindow_->Pump();
  if (idleHook != nullptr) idleHook();
}

bool UiDevice::PumpWindowMessages(platform::WindowHandle window) {
  return platform::PumpMessagesOf(window);
}
