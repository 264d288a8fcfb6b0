// Shared libraries on POSIX: dlopen and dlsym.
#include "platform/shared_library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/files.h"

namespace platform {

// Owns at most one dlopen handle: both loads release the old one before checking their argument,
// so even a refused load leaves nothing loaded.
SharedLibrary::~SharedLibrary() { Unload(); }

bool SharedLibrary::Load(const char* path) {
  Unload();
  if (path == nullptr || *path == '\0') {
    lastError_ = "no path";
    return false;
  }
  struct stat st;
  // A path that stat finds is passed on unchanged; any other goes through HostPath first.
  std::string host = (stat(path, &st) == 0) ? std::string(path) : HostPath(path);
  handle_ = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    // Reading dlerror clears its message, so it is called once and the result kept.
    const char* why = dlerror();
    lastError_ = why ? why : "dlopen failed";
    return false;
  }
  lastError_.clear();
  return true;
}

bool SharedLibrary::LoadByName(const char* name) {
  Unload();
  if (name == nullptr || *name == '\0' || std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr) {
    lastError_ = "not a plain name";
    return false;
  }
  // Without a '/' dlopen searches the loader's paths only, never the current directory.
  handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    lastError_ = why ? why : "dlopen failed";
    return false;
  }
  lastError_.clear();
  return true;
}

void SharedLibrary::Unload() {
  if (handle_ != nullptr) dlclose(handle_);
  // Keeps a second Unload, such as the destructor's, from closing the handle again.
  handle_ = nullptr;
}

// A pointer from here must not be used after Unload or another load.
void* SharedLibrary::Resolve(const char* name) const {
  if (handle_ == nullptr || name == nullptr) return nullptr;
  return dlsym(handle_, name);
}

}  // namespace platform
