// Profile service on Windows: the private-profile functions themselves.
#include "platform/profile.h"

#include <windows.h>

namespace platform {

uint32_t ProfileGetString(const char* section, const char* key, const char* defaultValue, char* buffer,
                          uint32_t size, const char* file) {
  if (buffer == nullptr || size == 0) return 0;
  if (size == 1) {
    // Room for the NUL alone. (Wine's list code writes one character before its own work
    // buffer when asked for a list in one character.)
    buffer[0] = '\0';
    return 0;
  }
  return GetPrivateProfileStringA(section, key, defaultValue, buffer, size, file);
}

int32_t ProfileGetInt(const char* section, const char* key, int32_t defaultValue, const char* file) {
  return static_cast<int32_t>(GetPrivateProfileIntA(section, key, defaultValue, file));
}

bool ProfileWriteString(const char* section, const char* key, const char* value, const char* file) {
  return WritePrivateProfileStringA(section, key, value, file) != FALSE;
}

}  // namespace platform
