// Loading a shared library (a DLL on Windows, a .so on POSIX) and resolving its entry points:
// how the library reaches its sibling library, and how tests load the built library.
#pragma once
#include <memory>
#include <string>

namespace platform {

class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Loads the library at the path (a Windows path; POSIX maps it like every file path, and a
  // path naming an existing host file is taken as it stands). False when it cannot be loaded;
  // LastError() then says why.
  bool Load(const char* path);
  // Loads a library by its plain name through the system's search, which never looks in the
  // process's current directory (on Windows the default safe folders of LoadLibraryEx; on POSIX
  // the loader's own search). A name with a folder in it is refused.
  bool LoadByName(const char* name);
  void Unload();
  bool IsLoaded() const { return handle_ != nullptr; }
  // Address of an exported entry point, or null.
  void* Resolve(const char* name) const;
  const std::string& LastError() const { return lastError_; }

 private:
  void* handle_ = nullptr;
  std::string lastError_;
};

}  // namespace platform
