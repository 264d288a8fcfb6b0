// A scripted line for the MFD link and driver tests: the link selector with its transport
// replaced by a recorder that answers each written command with frames the test chooses.
#pragma once
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/link_selector.h"

namespace testlib {

inline constexpr const char* kIdle = "\x80\x80\x80\x80\x80";

// A final reply: sequence character, command number, kind, code, fiscal state 'A', no open
// document 'A', five idle status bytes, then the data.
inline std::string Reply(char sequence, const char* command, char kind, const char* code = "0000",
                         const char* data = "") {
  return std::string(1, sequence) + command + kind + code + "AA" + kIdle + data;
}
// A register reply: letter and four-digit selection.
inline std::string RegisterReply(char sequence, char letter, const char* mask) {
  return std::string(1, sequence) + "34" + letter + mask + "data";
}

// The link selector with its line replaced by a script: what the link writes is recorded and
// answered by the responder, whose frames the link then reads.
class ScriptedTransport : public LinkSelector {
 public:
  ScriptedTransport() : LinkSelector(nullptr, 0, "") {}

  using Responder = std::function<void(const std::string& written, ScriptedTransport& line)>;

  bool IsLineLost() override { return lineLost; }
  bool IsDsrReady() override { return dsr; }
  bool IsCtsReady() override { return true; }
  int32_t Write(const void* bytes, int32_t n) override {
    std::string text(static_cast<const char*>(bytes), static_cast<size_t>(n));
    {
      std::lock_guard<std::mutex> hold(lock_);
      written.push_back(text);
      if (observeWrite) observeWrite(text);
    }
    if (!writeSucceeds) return 0;
    if (responder) responder(text, *this);
    return 1;
  }
  int32_t ReadString(char* buffer, int32_t n) override {
    std::string frame;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!frames_.empty() && frames_.front().due <= Clock::now()) {
        frame = frames_.front().bytes;
        frames_.pop_front();
      }
    }
    if (frame.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return 0;
    }
    const int32_t count =
        static_cast<int32_t>(frame.size()) < n - 1 ? static_cast<int32_t>(frame.size()) : n - 1;
    std::memcpy(buffer, frame.data(), static_cast<size_t>(count));
    buffer[count] = '\0';
    return count;
  }

  void Queue(const std::string& frame, int delayMs = 0) {
    std::lock_guard<std::mutex> hold(lock_);
    frames_.push_back({frame, Clock::now() + std::chrono::milliseconds(delayMs)});
  }
  std::vector<std::string> Written() {
    std::lock_guard<std::mutex> hold(lock_);
    return written;
  }

  bool lineLost = false;
  bool dsr = true;
  bool writeSucceeds = true;
  Responder responder;
  std::function<void(const std::string&)> observeWrite;
  std::vector<std::string> written;

 private:
  using Clock = std::chrono::steady_clock;
  struct Timed {
    std::string bytes;
    Clock::time_point due;
  };
  std::mutex lock_;
  std::deque<Timed> frames_;
};

}  // namespace testlib
