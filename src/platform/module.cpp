// The module service's part shared by both systems: the test override of the program's path
// and the folders of the paths. The system files find the paths themselves.
#include "platform/module.h"

#include <mutex>

#include "platform/module_source.h"

namespace platform {
namespace {

std::mutex programPathLock;
std::string programPathForTests;

// Everything up to the last separator, kept.
std::string DirectoryOf(const std::string& path) {
  size_t last = path.find_last_of("\\/");
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

}  // namespace

std::string ProgramPath() {
  {
    std::lock_guard<std::mutex> guard(programPathLock);
    if (!programPathForTests.empty()) return programPathForTests;
  }
  return SystemProgramPath();
}

std::string LibraryDirectory() {
  return DirectoryOf(LibraryPath());
}

std::string ProgramDirectory() {
  return DirectoryOf(ProgramPath());
}

void SetProgramPathForTests(const char* path) {
  std::lock_guard<std::mutex> guard(programPathLock);
  programPathForTests = path != nullptr ? path : "";
}

}  // namespace platform
