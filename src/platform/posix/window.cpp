// Window service on POSIX: no windows. Creation gives 0, operations have nothing to act on and
// the queries report no window; the UI device logs what it would show instead.
#include "platform/window.h"

namespace platform {

bool WindowsAvailable() {
  return false;
}

void InitWindowControls() {}

bool RegisterProgressClass(const char* /*className*/, int /*iconId*/) {
  return false;
}

WindowHandle CreateProgressClassWindow(const char* /*className*/, const char* /*caption*/, int /*width*/,
                                       int /*height*/, WindowPaintCallback /*paint*/, void* /*context*/) {
  return 0;
}

WindowHandle CreateStaticText(WindowHandle /*parent*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/) {
  return 0;
}

WindowHandle CreateProgressBar(WindowHandle /*parent*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/) {
  return 0;
}

void SetProgressPosition(WindowHandle /*bar*/, int /*position*/) {}

WindowHandle CreateResourceDialog(int /*dialogId*/, int /*iconId*/, DialogCommandCallback /*command*/,
                                  void* /*context*/) {
  return 0;
}

void DestroyWindowHandle(WindowHandle /*window*/) {}

int ScrollBarHeight() {
  return 17;
}

void CentreWindow(WindowHandle /*window*/, int /*width*/, int /*height*/) {}
void ShowWindowHandle(WindowHandle /*window*/, bool /*visible*/) {}
void UpdateWindowHandle(WindowHandle /*window*/) {}
void BringWindowForward(WindowHandle /*window*/) {}
bool RestoreForeground(WindowHandle window) {
  return window != 0;
}

WindowHandle FocusedWindow() {
  return 0;
}

void SetFocusTo(WindowHandle /*window*/) {}
void SetWindowCaption(WindowHandle /*window*/, const char* /*text*/) {}
void EnableDialogItem(WindowHandle /*dialog*/, int /*item*/, bool /*enabled*/) {}
void AppendDialogItemText(WindowHandle /*dialog*/, int /*item*/, const char* /*text*/, bool /*scroll*/) {}
void MoveDialogItemCaretHome(WindowHandle /*dialog*/, int /*item*/) {}
void PostQuit(int /*exitCode*/) {}
bool TakeQuit(int* /*exitCode*/) {
  return false;
}

WindowHandle DialogItem(WindowHandle /*dialog*/, int /*item*/) {
  return 0;
}

void SetDialogItemText(WindowHandle /*dialog*/, int /*item*/, const char* /*text*/) {}
void RedrawWindowNow(WindowHandle /*window*/) {}
void FillBackground(WindowHandle /*window*/, int32_t /*colour*/) {}

void SetTextColours(WindowHandle /*control*/, int32_t /*text*/, int32_t /*background*/) {}

void DrawWrappedWindowText(WindowHandle /*window*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/,
                           const char* /*face*/, int /*heightTenths*/, int /*styleBits*/,
                           bool /*opaque*/, int32_t /*textColour*/, int32_t /*backgroundColour*/,
                           int /*alignment*/, const char* /*text*/) {}

bool PumpMessagesOf(WindowHandle /*window*/) {
  return false;
}

void PumpThreadMessages() {}

bool IsWindowHandle(WindowHandle /*window*/) {
  return false;
}

bool IsWindowShown(WindowHandle /*window*/) {
  return false;
}

int WindowText(WindowHandle /*window*/, char* text, int size) {
  if (text != nullptr && size > 0) text[0] = '\0';
  return 0;
}

int DialogItemText(WindowHandle /*dialog*/, int /*item*/, char* text, int size) {
  if (text != nullptr && size > 0) text[0] = '\0';
  return 0;
}

int ProgressPosition(WindowHandle /*bar*/) {
  return 0;
}

bool WindowSize(WindowHandle /*window*/, int* /*width*/, int* /*height*/) {
  return false;
}

bool PressDialogButton(WindowHandle /*dialog*/, int /*item*/) {
  return false;
}

}  // namespace platform
