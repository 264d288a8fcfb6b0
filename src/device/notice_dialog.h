// NoticeDialog: the modeless notice of resource 106 shown while a printer reading is captured,
// with its message line and a Cancel button that asks for the capture to be interrupted. Like
// the progress window it keeps its state where there are no windows.
#pragma once
#include <cstdint>

#include "platform/ui.h"

constexpr int kNoticeDialogId = 106;
constexpr int kNoticeMessageItem = 1005;
constexpr int kNoticeSecondItem = 1006;
constexpr int kNoticeCancelItem = 2;
constexpr int kNoticeIconId = 102;
constexpr int kNoticeMessageLength = 254;
constexpr int kNoticeTitleLength = 126;

using AbortCallback = void (*)();

class NoticeDialog {
 public:
  NoticeDialog() = default;
  ~NoticeDialog();
  NoticeDialog(const NoticeDialog&) = delete;
  NoticeDialog& operator=(const NoticeDialog&) = delete;

  // Creates the dialog hidden with both lines blank; false when this system has windows and it
  // could not be created.
  bool Create();
  void SetTitle(const char* text);
  void SetMessage(const char* text);
  void Show();
  // Blanks the texts, hides the dialog and gives the focus back.
  void Hide(platform::WindowHandle previousForeground);
  // Foreground, enabled, active, the focus on Cancel; the window that had the focus.
  platform::WindowHandle BringForward();
  // Pumps the dialog's messages, then returns and clears the Cancel flag.
  bool TakeCancel();
  // What the Cancel button and the close command do (also the tests' press).
  void PressCancel() { cancelled = true; }
  void Pump();

  AbortCallback abort = nullptr;

  platform::WindowHandle Handle() const { return dialog; }
  bool IsShown() const { return shown; }
  const char* Title() const { return title; }
  const char* Message() const { return message; }

 private:
  static void CommandEntry(void* context, int command);

  platform::WindowHandle dialog = 0;
  char message[kNoticeMessageLength + 1] = {};
  char title[kNoticeTitleLength + 1] = {};
  bool cancelled = false;
  bool shown = false;
  bool created = false;
};
