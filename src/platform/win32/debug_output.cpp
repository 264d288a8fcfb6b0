// Debug output on Windows: OutputDebugStringA.
#include "platform/debug_output.h"

#include <windows.h>

namespace platform {

void DebugOutput(const char* text) {
  if (text != nullptr) OutputDebugStringA(text);
}

}  // namespace platform
