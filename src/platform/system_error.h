// System error service: the code of the calling thread's last failed system call and its text.
#pragma once
#include <string>

namespace platform {

// Win32: GetLastError. POSIX: errno.
int LastSystemError();
// The system's message for the code, without a trailing line break; empty when it has none.
std::string SystemErrorText(int code);

}  // namespace platform
