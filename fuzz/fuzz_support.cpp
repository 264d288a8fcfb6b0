// The fuzz targets' shared set-up: the process's file root and the input files.
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/clock.h"
#include "platform/files.h"
#include "testlib/temp_root.h"

namespace fuzz {

void Setup() {
  static testlib::TempRoot* root = [] {
    platform::SetTimeScale(1000);
    // In memory when the machine has it: the targets write and flush files at every input.
    if (std::getenv("VELTECF_TEST_TMP") == nullptr && std::getenv("TMPDIR") == nullptr &&
        std::filesystem::is_directory("/dev/shm"))
      setenv("VELTECF_TEST_TMP", "/dev/shm", 0);
    return new testlib::TempRoot();
  }();
  static bool cleanup = [] {
    // The root goes when the fuzzer ends normally (not after a crash: its files may then help).
    std::atexit([] { delete root; });
    return true;
  }();
  (void)cleanup;
}

void WriteInput(const std::string& windowsPath, const uint8_t* data, size_t size) {
  if (!testlib::WriteWholeFile(windowsPath, std::string(reinterpret_cast<const char*>(data), size))) {
    std::fprintf(stderr, "fuzz: cannot write %s\n", windowsPath.c_str());
    std::abort();
  }
}

void RemoveFile(const std::string& windowsPath) {
  std::remove(platform::HostPath(windowsPath.c_str()).c_str());
}

}  // namespace fuzz
