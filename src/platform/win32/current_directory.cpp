// Current-directory service on Win32: GetCurrentDirectoryA and SetCurrentDirectoryA.
#include "platform/current_directory.h"

#include <windows.h>

namespace platform {

// Reads and changes the current directory of the whole process; a failed read or a name too long
// for the buffer gives an empty text.
std::string ProcessDirectory() {
  char buffer[MAX_PATH + 1];
  DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  return n != 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

bool SetProcessDirectory(const char* directory) {
  return directory != nullptr && *directory != '\0' && SetCurrentDirectoryA(directory) != 0;
}

}  // namespace platform
