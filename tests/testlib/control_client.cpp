// Commands through an emulator's control directory.
#include "testlib/control_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

namespace testlib {
namespace {

// Numbers are never reused in a process: one emulator program serves every test of a run.
unsigned NextCommandNumber() {
  static std::atomic<unsigned> next{0};
  return ++next;
}

}  // namespace

std::vector<std::string> ControlClient::Command(const std::string& line) {
  const std::string number = std::to_string(NextCommandNumber());
  const std::string temporary = directory_ + "/c" + number + ".tmp";
  const std::string command = directory_ + "/c" + number + ".cmd";
  const std::string reply = directory_ + "/r" + number + ".txt";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (f == nullptr) {
    ADD_FAILURE() << "cannot write " << temporary;
    return {};
  }
  std::fputs((line + "\n").c_str(), f);
  std::fclose(f);
  // Under Wine on a loaded machine a rename into the directory that the emulator is reading can
  // fail for a while: it is tried again for five seconds, then the command is written under its
  // final name (the emulator leaves a command file alone until its line has its end).
  bool renamed = false;
  int lastError = 0;
  for (int attempt = 0; attempt < 500 && !renamed; ++attempt) {
    renamed = std::rename(temporary.c_str(), command.c_str()) == 0;
    if (!renamed) {
      lastError = errno;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (!renamed) {
    std::remove(temporary.c_str());
    FILE* direct = std::fopen(command.c_str(), "wb");
    if (direct == nullptr) {
      ADD_FAILURE() << "cannot rename " << temporary << " to " << command << " (errno " << lastError
                    << ") nor write it there";
      return {};
    }
    std::fputs((line + "\n").c_str(), direct);
    std::fclose(direct);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    if (FILE* r = std::fopen(reply.c_str(), "rb")) {
      std::string text;
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, r)) > 0) text.append(buffer, n);
      std::fclose(r);
      std::remove(reply.c_str());
      std::vector<std::string> lines;
      std::istringstream in(text);
      std::string l;
      while (std::getline(in, l)) lines.push_back(l);
      if (lines.empty() || lines[0] != "ok") {
        ADD_FAILURE() << "emulator refused '" << line << "': " << text;
        return {};
      }
      lines.erase(lines.begin());
      return lines;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "no answer from the emulator to '" << line << "'";
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace testlib
