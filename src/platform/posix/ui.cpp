// UI service on POSIX: no windows. Message boxes answer as the silent mode does and the
// input lock, foreground window and message pump have nothing to act on.
#include "platform/ui.h"

namespace platform {

bool MessageBoxesShown() {
  return false;
}

int ShowMessageBoxWindow(WindowHandle /*owner*/, const char* /*text*/, const char* /*caption*/,
                         uint32_t type) {
  // The low three bits choose the buttons: any choice beyond a lone OK is answered Yes.
  return (type & 7u) != 0 ? kIdYes : kIdNo;
}

bool BlockDesktopInput(bool /*block*/) {
  return false;
}

WindowHandle ForegroundWindow() {
  return 0;
}

bool SetForegroundWindowTo(WindowHandle /*window*/) {
  return false;
}

void PumpWindowMessages(WindowHandle /*window*/) {}

}  // namespace platform
