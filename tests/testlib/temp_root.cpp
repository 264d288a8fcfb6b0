// Temporary file roots and whole-file helpers for the tests.
#include "testlib/temp_root.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "platform/files.h"

namespace testlib {

namespace {
// Two 32-bit draws give 16 hex digits after the 13-character prefix, so the 29 characters fit the
// buffer.
std::string UniqueName() {
  std::random_device rd;
  char name[64];
  std::snprintf(name, sizeof name, "veltecf-test-%08x%08x", rd(), rd());
  return name;
}
}  // namespace

TempRoot::TempRoot() {
  // Below the build tree's temporary folder when the test runner gives one, else the system's.
  std::filesystem::path base = std::filesystem::temp_directory_path();
  if (const char* dir = std::getenv("VELTECF_TEST_TMP")) base = dir;
  std::filesystem::path dir = base / UniqueName();
  std::filesystem::create_directories(dir);
  host_ = dir.string();
  // The old root is kept before the switch; nested roots must therefore end in reverse order.
  previousRoot_ = platform::FileRoot();
  platform::SetFileRoot(host_.c_str());
}

// Restores the root before deleting the folder, so the files service no longer points into it. The
// error_code overload keeps a failed removal from throwing out of the destructor.
TempRoot::~TempRoot() {
  platform::SetFileRoot(previousRoot_.c_str());
  std::error_code ec;
  std::filesystem::remove_all(host_, ec);
}

std::string TempRoot::Path(const std::string& relative) const {
  if (platform::FileRoot().empty()) {  // Win32: real paths below the temporary folder
    std::string p = host_;
    for (char& c : p)
      if (c == '/') c = '\\';
    return p + "\\" + relative;
  }
  return "C:\\" + relative;
}

// LinkComPort(3, target) makes dosdevices/com3. A second call for the same port throws, since
// create_symlink does not replace an existing link.
void TempRoot::LinkComPort(int port, const std::string& target) const {
  if (platform::FileRoot().empty()) return;
  std::filesystem::path devices = std::filesystem::path(host_) / "dosdevices";
  std::filesystem::create_directories(devices);
  std::filesystem::create_symlink(target, devices / ("com" + std::to_string(port)));
}

// An empty file and one that cannot be opened both give an empty string.
std::string ReadWholeFile(const std::string& windowsPath) {
  std::string host = platform::HostPath(windowsPath.c_str());
  std::FILE* f = std::fopen(host.c_str(), "rb");
  if (!f) return std::string();
  std::string bytes;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

bool WriteWholeFile(const std::string& windowsPath, const std::string& bytes) {
  std::string host = platform::HostPath(windowsPath.c_str());
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::FILE* f = std::fopen(host.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose runs first, so the file is closed even after a short write; it also flushes buffered
  // bytes, so its failure counts too.
  return std::fclose(f) == 0 && ok;
}

}  // namespace testlib
