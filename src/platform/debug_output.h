// Debug output service: lines for a debugger watching the process, never part of any log.
#pragma once

namespace platform {

// Hands the text to the debugger (Win32: OutputDebugStringA). On POSIX the text goes to the
// standard error only while the environment variable VELTECF_DEBUG_OUTPUT is set.
void DebugOutput(const char* text);

}  // namespace platform
