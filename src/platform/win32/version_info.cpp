// Version service on Windows: the version block read with the functions of version.dll, which
// is loaded when first needed (the library links nothing more than its core system DLLs).
#include <windows.h>

#include "platform/version_info.h"

#include <vector>

#include "platform/module.h"

namespace platform {
namespace {

using GetSizeFunction = DWORD(WINAPI*)(LPCSTR, LPDWORD);
using GetInfoFunction = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
using QueryFunction = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);

struct VersionFunctions {
  GetSizeFunction getSize = nullptr;
  GetInfoFunction getInfo = nullptr;
  QueryFunction query = nullptr;
};

const VersionFunctions& Functions() {
  static const VersionFunctions functions = [] {
    VersionFunctions f;
    HMODULE module = LoadLibraryA("version.dll");
    if (module != nullptr) {
      f.getSize = reinterpret_cast<GetSizeFunction>(
          reinterpret_cast<void*>(GetProcAddress(module, "GetFileVersionInfoSizeA")));
      f.getInfo = reinterpret_cast<GetInfoFunction>(
          reinterpret_cast<void*>(GetProcAddress(module, "GetFileVersionInfoA")));
      f.query = reinterpret_cast<QueryFunction>(reinterpret_cast<void*>(GetProcAddress(module, "VerQueryValueA")));
    }
    return f;
  }();
  return functions;
}

// One value of the string table; empty when the block does not hold it.
std::string QueryString(const VersionFunctions& f, const void* block, const char* name) {
  std::string key = std::string("\\StringFileInfo\\041604b0\\") + name;
  void* value = nullptr;
  UINT length = 0;
  if (!f.query(block, key.c_str(), &value, &length) || value == nullptr || length == 0) return std::string();
  return std::string(static_cast<const char*>(value));
}

}  // namespace

bool ReadProductVersion(const std::string& path, std::string* productName, std::string* productVersion) {
  productName->clear();
  productVersion->clear();
  const VersionFunctions& f = Functions();
  if (f.getSize == nullptr || f.getInfo == nullptr || f.query == nullptr) return false;
  std::string file = path.empty() ? LibraryPath() : path;
  DWORD ignored = 0;
  DWORD size = f.getSize(file.c_str(), &ignored);
  if (size == 0) return false;
  std::vector<char> block(size);
  if (!f.getInfo(file.c_str(), 0, size, block.data())) return false;
  *productName = QueryString(f, block.data(), "ProductName");
  *productVersion = QueryString(f, block.data(), "ProductVersion");
  return true;
}

}  // namespace platform
