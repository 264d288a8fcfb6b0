// Current-directory service: reading and setting the process's current directory, so that a call
// into an outside library that changes it can be undone.
#pragma once
#include <string>

namespace platform {

// The process's current directory in the system's own form (a host path on POSIX, a Windows
// path on Win32); empty when the query fails.
std::string ProcessDirectory();
// Makes the directory (in ProcessDirectory's form) the current one; false when that fails.
bool SetProcessDirectory(const char* directory);

}  // namespace platform
