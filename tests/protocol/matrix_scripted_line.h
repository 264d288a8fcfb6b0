// A scripted dot-matrix printer for the dot-matrix link and driver tests: the in-memory serial
// port as COM5 behind a link selector without a device, and a thread that plays the printer. It
// cuts what the library writes into commands (ESC up to the first '}') and answers each one
// only once its '}' came in, with the frames the test's responder gives (none: the reply is
// lost). Every byte written and every command are recorded.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/link_selector.h"
#include "platform/memory_serial_port.h"

namespace testlib {

class MatrixScriptedLine {
 public:
  static constexpr int kCom = 5;
  using Responder = std::function<std::vector<std::string>(const std::string& command)>;

  MatrixScriptedLine() : selector(nullptr, 0, "") {
    platform::InstallMemorySerialPort(kCom, &port);
    selector.portNumber = kCom;
    selector.speedSetting = 9600;
    selector.Open();
    port.TakeSent();
    thread_ = std::thread([this] { Loop(); });
  }
  ~MatrixScriptedLine() {
    running_ = false;
    thread_.join();
    selector.Close();
    platform::InstallMemorySerialPort(kCom, nullptr);
  }
  MatrixScriptedLine(const MatrixScriptedLine&) = delete;
  MatrixScriptedLine& operator=(const MatrixScriptedLine&) = delete;

  void SetResponder(Responder r) {
    std::lock_guard<std::mutex> hold(lock_);
    responder_ = std::move(r);
  }
  // Bytes that arrive from the printer at once, whatever was sent.
  void Feed(const std::string& bytes) { port.Feed(bytes); }
  // Every byte the library wrote, and the complete commands, in order.
  std::string Wire() {
    std::lock_guard<std::mutex> hold(lock_);
    return wire_;
  }
  std::vector<std::string> Commands() {
    std::lock_guard<std::mutex> hold(lock_);
    return commands_;
  }
  int Count(const std::string& command) {
    int n = 0;
    for (const std::string& c : Commands())
      if (c == command) ++n;
    return n;
  }

  platform::MemorySerialPort port;
  LinkSelector selector;

 private:
  void Loop() {
    std::string pending;
    while (running_) {
      std::string sent = port.TakeSent();
      if (sent.empty()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      std::vector<std::string> done;
      {
        std::lock_guard<std::mutex> hold(lock_);
        wire_ += sent;
      }
      pending += sent;
      for (;;) {
        const size_t start = pending.find('\x1B');
        if (start == std::string::npos) {
          pending.clear();
          break;
        }
        const size_t end = pending.find('}', start);
        if (end == std::string::npos) {
          pending.erase(0, start);
          break;
        }
        done.push_back(pending.substr(start, end - start + 1));
        pending.erase(0, end + 1);
      }
      for (const std::string& command : done) {
        Responder responder;
        {
          std::lock_guard<std::mutex> hold(lock_);
          commands_.push_back(command);
          responder = responder_;
        }
        if (!responder) continue;
        for (const std::string& frame : responder(command)) port.Feed(frame);
      }
    }
  }

  std::mutex lock_;
  Responder responder_;
  std::string wire_;
  std::vector<std::string> commands_;
  std::atomic<bool> running_{true};
  std::thread thread_;
};

}  // namespace testlib
