// NoticeDialog: the capture notice's operations on the dialog of resource 106.
#include "device/notice_dialog.h"

#include <cstring>

#include "platform/window.h"
#include "support/text_helpers.h"

namespace {

// The dialog's close command (the system menu and Escape) has the Cancel button's id.
constexpr int kCloseCommand = 2;

}  // namespace

NoticeDialog::~NoticeDialog() {
  platform::DestroyWindowHandle(dialog);
}

bool NoticeDialog::Create() {
  cancelled = false;
  // Without windows the notice still counts as created, with no dialog made, so callers can go on
  // as usual.
  if (!platform::WindowsAvailable()) return created = true;
  // The dialog keeps this pointer as the context for CommandEntry, so the object must stay at its
  // address while the dialog exists.
  dialog = platform::CreateResourceDialog(kNoticeDialogId, kNoticeIconId, &NoticeDialog::CommandEntry, this);
  if (dialog == 0) return false;
  platform::SetDialogItemText(dialog, kNoticeMessageItem, "");
  platform::SetDialogItemText(dialog, kNoticeSecondItem, "");
  return created = true;
}

void NoticeDialog::CommandEntry(void* context, int command) {
  if (command == kNoticeCancelItem || command == kCloseCommand) static_cast<NoticeDialog*>(context)->PressCancel();
}

void NoticeDialog::SetTitle(const char* text) {
  CopySized(title, sizeof title, text);
  platform::SetWindowCaption(dialog, title);
  Pump();
}

void NoticeDialog::SetMessage(const char* text) {
  CopySized(message, sizeof message, text);
  platform::SetDialogItemText(dialog, kNoticeMessageItem, message);
  Pump();
}

void NoticeDialog::Show() {
  // Only the change from hidden to shown resets the flag; a repeated Show keeps a Cancel not yet
  // taken.
  if (!shown) cancelled = false;  // opening the dialog clears the Cancel flag
  shown = true;
  platform::ShowWindowHandle(dialog, true);
  platform::UpdateWindowHandle(dialog);
  Pump();
}

// Takes the window that BringForward returned, so that it regains the foreground once the dialog
// is hidden.
void NoticeDialog::Hide(platform::WindowHandle previousForeground) {
  message[0] = '\0';
  title[0] = '\0';
  platform::SetDialogItemText(dialog, kNoticeMessageItem, "");
  platform::SetDialogItemText(dialog, kNoticeSecondItem, "");
  platform::SetWindowCaption(dialog, "");
  platform::ShowWindowHandle(dialog, false);
  shown = false;
  platform::RestoreForeground(previousForeground);
  Pump();
}

platform::WindowHandle NoticeDialog::BringForward() {
  // Read before the dialog is raised, as afterwards the focus would be on the notice itself.
  platform::WindowHandle previous = platform::FocusedWindow();
  platform::BringWindowForward(dialog);
  platform::SetFocusTo(platform::DialogItem(dialog, kNoticeCancelItem));
  Pump();
  return previous;
}

bool NoticeDialog::TakeCancel() {
  // Handles waiting messages first, so a click still in the queue counts now. Reading clears the
  // flag, so one press is reported once.
  Pump();
  bool was = cancelled;
  cancelled = false;
  return was;
}

void NoticeDialog::Pump() {
  if (dialog != 0) platform::PumpMessagesOf(dialog);
}
