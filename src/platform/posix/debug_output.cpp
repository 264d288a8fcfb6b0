// Debug output on POSIX: the standard error, only when VELTECF_DEBUG_OUTPUT is set.
#include "platform/debug_output.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace platform {

void DebugOutput(const char* text) {
  if (text == nullptr || std::getenv("VELTECF_DEBUG_OUTPUT") == nullptr) return;
  size_t left = std::strlen(text);
  while (left > 0) {
    ssize_t written = write(STDERR_FILENO, text, left);
    if (written <= 0) return;
    text += written;
    left -= static_cast<size_t>(written);
  }
}

}  // namespace platform
