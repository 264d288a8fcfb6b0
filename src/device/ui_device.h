// UiDevice: the device object the library builds, the device facade with the library's own
// windows (the printing-status window, the API's progress window, the capture notice) and the
// message pump of every wait loop. What the windows show is decided by pure functions, so that
// the same decisions are taken (and logged) where there are no windows.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "device/device_facade.h"
#include "platform/ui.h"

class ProgressWindow;
class NoticeDialog;

// ---- the decisions, above the windows

// Longest message that a decision builds (the window keeps fewer characters of it).
constexpr int kUiDecisionTextSize = 512;
constexpr int kUiDecisionTitleSize = 128;
// The percentage that removes the bar.
constexpr int16_t kNoPercentage = -1;

// What one status report makes the windows do.
enum class PrintStatusAction {
  kNothing,       // the window switches are off, or nothing to show
  kHideNotice,    // the capture ended: the notice dialog goes away
  kShowNotice,    // a reading is captured: the notice dialog with its title and message
  kHideStatus,    // the status window is hidden, nothing else
  kShowAlarm,     // the printer needs the operator: paper or cover
  kShowProgress,  // what the printer is printing, with its progress
};

// The records and switches a status report is decided from.
struct PrintStatusFacts {
  int32_t switch1 = 0;  // g_windowSwitch1: printer alarms
  int32_t switch2 = 0;  // g_windowSwitch2: printing progress
  bool noticeExists = false;
  bool noticeShown = false;
  bool captureInProgress = false;  // a reading comes back over the line
  int32_t captureMode = 0;         // the reading's option word (bit 11 keeps the notice away)
  bool statusWindowExists = false;
  int32_t replyLength = 0;  // of the reply the report follows (0 for an empty one)
  uint16_t replyCommand = 0;
  char replySign = 0;
  uint16_t printerCode = 0;
  uint8_t statusFlag12 = 0;
  uint16_t progressPercent = kNoReplyData;
  const char* printerErrorText = "";
  const char* openDocumentKindText = "";
};

struct PrintStatusDecision {
  PrintStatusAction action = PrintStatusAction::kNothing;
  bool switchesOff = false;  // nothing because both window switches are off
  bool visible = false;      // alarm and progress: shown and brought forward, else hidden
  int16_t percentage = kNoPercentage;  // progress: the bar's value, kNoPercentage removes it
  char title[kUiDecisionTitleSize] = {};
  char message[kUiDecisionTextSize] = {};
};

// What ShowPrintStatus does for the facts (no window is touched).
PrintStatusDecision DecidePrintStatus(const PrintStatusFacts& facts);

struct ProgressDecision {
  bool act = false;   // false: both window switches are off
  bool show = false;  // show, else hide
  bool setPercentage = false;
  bool removeBar = false;
  int16_t percentage = kNoPercentage;
  bool setMessage = false;  // a non-empty message, drawn
  bool setTitle = false;    // a non-empty title
};

// What ShowProgress does with its arguments under the switches.
ProgressDecision DecideProgress(int32_t switch1, int32_t switch2, bool show, const char* title,
                                const char* message, int16_t percentage);

// The caption of the notice dialog's failure box: "AVISO DUVRA " and the feature name's first word.
void NoticeFailureCaption(char* caption, int size);

// One line describing a decision, as the spy log receives it.
void DescribePrintStatus(const PrintStatusDecision& decision, char* line, int lineSize);

// ---- the device object

class UiDevice : public DeviceFacade {
 public:
  // Builds the facade, then the windows (created hidden; a window that cannot be created is
  // reported and left out), and registers the object as TheUiDevice.
  UiDevice(void* dataBlock, int32_t blockSize, int32_t ignored, uint32_t options, int32_t transportMode,
           uint8_t driveLetter, const char* workPath);
  ~UiDevice() override;

  // The device object is built in zero-filled storage; null when there is none (no exception).
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* storage) noexcept;

  // The API's progress window: shown with the title, message (drawn) and percentage (negative:
  // no bar), or hidden. Nothing while both window switches are off.
  void ShowProgress(bool show, const char* title, const char* message, int16_t percentage);
  // The status-display hook: what the printer is printing, its alarms and the capture notice,
  // decided from the records of the last reply.
  void ShowPrintStatus(const char* reply, int32_t length);

  // The pump of every wait loop: the thread's messages that belong to no window, then those of
  // the notice dialog and both progress windows, then the idle hook.
  void PumpUiMessages() override;
  // The same with the given window's messages first (0: as above).
  void PumpUiMessages(platform::WindowHandle window);
  // Takes and dispatches every waiting message of one window; true when a quit message came.
  static bool PumpWindowMessages(platform::WindowHandle window);

  // Storage of that size, zero-filled (null when there is none).
  static void* AllocZeroed(std::size_t size) noexcept;

  // ---- what the tests read

  ProgressWindow* StatusWindow() const { return statusWindow_.get(); }
  ProgressWindow* ProgressWindowIfAny() const { return progressWindow_.get(); }
  NoticeDialog* Notice() const { return notice_.get(); }
  // The facts ShowPrintStatus decides from (the records of the device and its driver).
  PrintStatusFacts CurrentFacts(int32_t length) const;

  // Where a reading captured over the line is kept: the MFD driver's reading flag and mode.
  // Tests of the capture notice set their own.
  using CaptureStateProbe = bool (*)(const DeviceFacade* device, int32_t* mode);
  static void SetCaptureStateProbe(CaptureStateProbe probe);
  // Tests: the windows fail to be created (as when the system refuses them).
  static void FailWindowCreationForTests(bool fail);

 private:
  static void StatusDisplayEntry(DeviceFacade* device, const char* reply, int32_t length);
  static void InterruptCaptureEntry();
  void ApplyDecision(const PrintStatusDecision& decision);
  // Keeps the foreground window unless it is one of the device's own.
  void RememberForeground();
  // Traces a decision unless it repeats the last one traced.
  void LogDecision(const char* line);
  void CreateWindows();

  std::unique_ptr<ProgressWindow> statusWindow_;
  std::unique_ptr<ProgressWindow> progressWindow_;
  std::unique_ptr<NoticeDialog> notice_;
  platform::WindowHandle savedForeground_ = 0;
  char lastLogged_[kUiDecisionTextSize + 64] = {};
};

// The UI device while one exists.
extern std::atomic<UiDevice*> TheUiDevice;
