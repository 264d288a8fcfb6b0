// UI service on Windows: MessageBoxA, BlockInput, the foreground window and a PeekMessage pump.
#include "platform/ui.h"

#include <windows.h>

namespace platform {

// Thin calls that turn WindowHandle values back into HWNDs. A handle of 0 gives a message box no
// owner, is refused for the foreground, and lets the pump take messages for the whole calling
// thread.
bool MessageBoxesShown() {
  return true;
}

int ShowMessageBoxWindow(WindowHandle owner, const char* text, const char* caption, uint32_t type) {
  return MessageBoxA(reinterpret_cast<HWND>(owner), text != nullptr ? text : "", caption, type);
}

bool BlockDesktopInput(bool block) {
  return BlockInput(block ? TRUE : FALSE) != FALSE;
}

WindowHandle ForegroundWindow() {
  return reinterpret_cast<WindowHandle>(GetForegroundWindow());
}

bool SetForegroundWindowTo(WindowHandle window) {
  return window != 0 && SetForegroundWindow(reinterpret_cast<HWND>(window)) != FALSE;
}

void PumpWindowMessages(WindowHandle window) {
  MSG message;
  // Returns as soon as the queue is empty instead of waiting for a message.
  while (PeekMessageA(&message, reinterpret_cast<HWND>(window), 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

}  // namespace platform
