// The test's end of an emulator's control directory (the link peer's and the emulated
// printer's): a command is written as cN.tmp and renamed to cN.cmd, the answer comes back as
// rN.txt, "ok" then its data lines. Plain C files, so that a Windows test under Wine reaches a
// native emulator's directory through drive Z:.
#pragma once
#include <string>
#include <vector>

namespace testlib {

class ControlClient {
 public:
  explicit ControlClient(const std::string& directory) : directory_(directory) {}

  // Sends one command and waits up to 30 s for its answer; returns the data lines after "ok",
  // failing the test (and returning nothing) on a refusal or no answer.
  std::vector<std::string> Command(const std::string& line);

  const std::string& Directory() const { return directory_; }

 private:
  std::string directory_;
};

}  // namespace testlib
