// System error service on POSIX: errno and strerror.
#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace platform {

int LastSystemError() {
  return errno;
}

std::string SystemErrorText(int code) {
  if (code == 0) return std::string();
  const char* text = std::strerror(code);
  return text != nullptr ? std::string(text) : std::string();
}

}  // namespace platform
