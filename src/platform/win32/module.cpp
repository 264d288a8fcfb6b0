// Module service on Windows: GetModuleFileNameA on this library's module and on the program.
#include "platform/module.h"
#include "platform/module_source.h"

#include <windows.h>


#include "platform/win32/library_module.h"

namespace platform {
namespace {

HMODULE recordedModule = nullptr;

std::string ModuleFileName(HMODULE module) {
  // Long paths do not fit MAX_PATH: grow until the name is not cut.
  for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
    std::string buffer(size, '\0');
    DWORD length = GetModuleFileNameA(module, &buffer[0], size);
    if (length == 0) return std::string();
    if (length < size) {
      buffer.resize(length);
      return buffer;
    }
  }
  return std::string();
}


}  // namespace

void RecordLibraryModule(HMODULE module) {
  recordedModule = module;
}

HMODULE LibraryModule() {
  if (recordedModule != nullptr) return recordedModule;
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(&LibraryModule), &module))
    return nullptr;
  return module;
}

std::string LibraryPath() {
  HMODULE module = LibraryModule();
  return module != nullptr ? ModuleFileName(module) : std::string();
}

std::string SystemProgramPath() {
  return ModuleFileName(nullptr);
}

}  // namespace platform
