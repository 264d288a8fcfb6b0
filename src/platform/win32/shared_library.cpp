// Shared libraries on Windows: LoadLibraryA and GetProcAddress.
#include "platform/shared_library.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace platform {

// Keeps at most one module handle at a time: both loaders drop the current library before trying
// the next, Resolve looks names up in it, and destruction frees it, so resolved addresses must not
// be used after that.
SharedLibrary::~SharedLibrary() { Unload(); }

bool SharedLibrary::Load(const char* path) {
  // Unloading comes before the path check, so even a refused path leaves the object empty.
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

bool SharedLibrary::LoadByName(const char* name) {
  Unload();
  if (name == nullptr || *name == '\0' || std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr) {
    lastError_ = "not a plain name";
    return false;
  }
  // The application's folder, System32 and the folders added by the program: never the current
  // directory.
  constexpr DWORD kSearchDefaultDirs = 0x00001000;  // LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
  HMODULE module = LoadLibraryExA(name, nullptr, kSearchDefaultDirs);
  if (module == nullptr) {
    char text[64];
    std::snprintf(text, sizeof text, "LoadLibraryEx error %lu", GetLastError());
    lastError_ = text;
    return false;
  }
  handle_ = reinterpret_cast<void*>(module);
  lastError_.clear();
  return true;
}

void SharedLibrary::Unload() {
  // Gives back the one reference the successful load took; clearing the handle afterwards makes a
  // second call harmless.
  if (handle_ != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(handle_));
  handle_ = nullptr;
}

void* SharedLibrary::Resolve(const char* name) const {
  // Without a library the lookup ends here and lastError_ stays as the last load left it.
  if (handle_ == nullptr || name == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
}

}  // namespace platform
