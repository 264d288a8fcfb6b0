// Shared libraries on Windows: LoadLibraryA and GetProcAddress.
#include "platform/shared_library.h"

#include <windows.h>

#include <cstdio>

namespace platform {

SharedLibrary::~SharedLibrary() { Unload(); }

bool SharedLibrary::Load(const char* path) {
  Unload();
  if (path == nullptr || *path == '\0') {
    lastError_ = "no path";
    return false;
  }
  HMODULE module = LoadLibraryA(path);
  if (module == nullptr) {
    char text[64];
    std::snprintf(text, sizeof text, "LoadLibrary error %lu", GetLastError());
    lastError_ = text;
    return false;
  }
  handle_ = reinterpret_cast<void*>(module);
  lastError_.clear();
  return true;
}

void SharedLibrary::Unload() {
  if (handle_ != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(handle_));
  handle_ = nullptr;
}

void* SharedLibrary::Resolve(const char* name) const {
  if (handle_ == nullptr || name == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
}

}  // namespace platform
