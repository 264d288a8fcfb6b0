// System error service on Win32: GetLastError and FormatMessageA.
#include "platform/system_error.h"

#include <windows.h>

namespace platform {

// Pairs the calling thread's last error code with its system text; read the code before other API
// calls can replace it.
int LastSystemError() {
  return static_cast<int>(GetLastError());
}

std::string SystemErrorText(int code) {
  char text[512];
  // Inserts are ignored because no arguments are passed for them.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(code), 0, text, sizeof(text), nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) --n;
  return std::string(text, n);
}

}  // namespace platform
