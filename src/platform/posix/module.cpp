// Module service on POSIX: this library's path from dladdr, the program's from /proc/self/exe,
// both given back as Windows paths when they lie under the file root.
#include "platform/module.h"
#include "platform/module_source.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>

#include "platform/files.h"

namespace platform {
namespace {


std::string RealPath(const std::string& path) {
  if (path.empty()) return path;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result(resolved);
  free(resolved);
  return result;
}

std::string ExecutablePath() {
  char buffer[PATH_MAX + 1];
  ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
  if (length <= 0) return std::string();
  return std::string(buffer, static_cast<size_t>(length));
}

// "<root>/drive_x/rest" becomes "X:\rest"; the root is tried as set and with its links resolved.
bool MapUnderRoot(const std::string& host, std::string root, std::string* windowsPath) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root.empty()) return false;
  const std::string prefix = root + "/drive_";
  if (host.size() < prefix.size() + 2 || host.compare(0, prefix.size(), prefix) != 0) return false;
  char letter = host[prefix.size()];
  char after = host[prefix.size() + 1];
  if (!std::isalpha(static_cast<unsigned char>(letter)) || after != '/') return false;
  std::string result(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
  result += ":\\";
  for (size_t i = prefix.size() + 2; i < host.size(); ++i) result += host[i] == '/' ? '\\' : host[i];
  *windowsPath = result;
  return true;
}

std::string WindowsStyle(const std::string& host) {
  std::string mapped;
  const std::string root = FileRoot();
  if (MapUnderRoot(host, root, &mapped) || MapUnderRoot(host, RealPath(root), &mapped)) return mapped;
  return host;
}

// Its address lies in this library's own code: unlike an exported function, a program linked
// with the library's code cannot stand in for it.
void AddressInThisModule() {}


}  // namespace

std::string LibraryPath() {
  Dl_info info;
  std::string host;
  if (dladdr(reinterpret_cast<void*>(&AddressInThisModule), &info) != 0 && info.dli_fname != nullptr)
    host = info.dli_fname;
  // Linked into a program, dladdr may give the name the program was started by.
  host = host.empty() ? ExecutablePath() : RealPath(host);
  return WindowsStyle(host);
}

std::string SystemProgramPath() {
  return WindowsStyle(ExecutablePath());
}

}  // namespace platform
