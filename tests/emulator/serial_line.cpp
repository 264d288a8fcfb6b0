// The printer's end of a pseudo-terminal line: the line thread, the cable and the line's logs.
#include "serial_line.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace emulator {

// Runs one thread that alternates between sending what is due and handing received bytes to the
// derived wire, while a mutex guards the flags and logs shared with callers. Each pass carries out
// a requested hang-up, calls Pump, polls and reads without the lock, then locks again to decode.
// Note wakes the callers waiting on the condition variable.
SerialLine::SerialLine(PtyPort* port) : port_(port) {}

SerialLine::~SerialLine() {
  Stop();
}

uint64_t SerialLine::NowMs() const {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

bool SerialLine::Start() {
  std::lock_guard<std::mutex> guard(lock_);
  // A closed port is accepted after a hang-up, because the thread idles until Reconnect opens a
  // new one.
  if (running_ || port_ == nullptr || (port_->MasterFd() < 0 && !hungUp_)) return false;
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void SerialLine::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!running_) return;
    running_ = false;
  }
  // Joined outside the lock: the thread needs it to see running_ turn false, so holding it here
  // would deadlock.
  if (thread_.joinable()) thread_.join();
}

void SerialLine::Note(const std::string& line) {
  log_.push_back(line);
  changed_.notify_all();
}

void SerialLine::HangUp() {
  std::unique_lock<std::mutex> g(lock_);
  if (hungUp_) return;
  // Saved now because Close clears the port's own copy, and Reconnect needs the path.
  linkPath_ = port_->LinkPath();
  hungUp_ = true;
  DropQueued();
  ForgetInput();
  if (!running_) {
    port_->Close();
    Note("hang-up");
    return;
  }
  // The line thread closes the port between two polls, so no poll runs on a closed descriptor.
  changed_.wait_for(g, std::chrono::milliseconds(1000), [&] { return port_->MasterFd() < 0; });
}

bool SerialLine::Reconnect(std::string* error) {
  std::lock_guard<std::mutex> g(lock_);
  if (!hungUp_) return true;
  if (!port_->Open(error)) return false;
  if (!linkPath_.empty() && !port_->LinkAt(linkPath_, error)) {
    // hungUp_ stays set, so a later Reconnect can try again.
    port_->Close();
    return false;
  }
  hungUp_ = false;
  Note("reconnect");
  return true;
}

std::vector<std::string> SerialLine::Commands() const {
  std::lock_guard<std::mutex> g(lock_);
  return commands_;
}

std::vector<std::string> SerialLine::Log() const {
  std::lock_guard<std::mutex> g(lock_);
  return log_;
}

void SerialLine::ClearLog() {
  std::lock_guard<std::mutex> g(lock_);
  commands_.clear();
  log_.clear();
  LogCleared();
}

size_t SerialLine::WaitCommands(size_t n, uint32_t ms) {
  std::unique_lock<std::mutex> g(lock_);
  changed_.wait_for(g, std::chrono::milliseconds(ms), [&] { return commands_.size() >= n; });
  return commands_.size();
}

bool SerialLine::WaitIdle(uint32_t ms) {
  std::unique_lock<std::mutex> g(lock_);
  return changed_.wait_for(g, std::chrono::milliseconds(ms), [&] { return Idle(); });
}

void SerialLine::Run() {
  uint8_t buffer[4096];
  for (;;) {
    int fd = -1;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!running_) return;
      if (hungUp_ && port_->MasterFd() >= 0) {
        port_->Close();
        Note("hang-up");
      }
      if (!pulled_ && !hungUp_) Pump(NowMs());
      // Copied under the lock; the poll below runs without it so that callers are not held up.
      fd = port_->MasterFd();
    }
    if (fd < 0) {
      usleep(5000);
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    // The 5 ms limit brings the loop back to Pump even when nothing arrives.
    poll(&p, 1, 5);
    long n = port_->ReadAvailable(buffer, sizeof buffer);
    if (n <= 0) {
      // A hung-up descriptor makes poll return at once; the pause keeps the loop from spinning.
      if (p.revents & (POLLHUP | POLLERR)) usleep(2000);
      continue;
    }
    std::lock_guard<std::mutex> guard(lock_);
    // Checked again, since either flag may have changed while the poll and read ran unlocked.
    if (pulled_ || hungUp_) continue;  // the cable is out: the bytes never reach the printer
    uint32_t baud = ListenSpeed();
    uint32_t line = port_->LineSpeed();
    if (baud != 0 && line != baud) {
      // At another speed the printer hears only noise: nothing is decoded or answered.
      if (noiseSpeed_ != line) Note("noise at " + std::to_string(line));
      noiseSpeed_ = line;
      ForgetInput();
      continue;
    }
    // Cleared by good input, so a later return to the same wrong speed is noted again.
    noiseSpeed_ = 0;
    Received(buffer, static_cast<size_t>(n), NowMs());
  }
}

}  // namespace emulator
