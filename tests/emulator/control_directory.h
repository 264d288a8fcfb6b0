// The control directory that a test (native, or a Windows build under Wine through drive Z:)
// drives an emulator through: the test writes "c<n>.tmp" and renames it to "c<n>.cmd" (n >= 1,
// never used twice in one directory); the server takes the lowest-numbered command file, runs
// the one command line it holds, removes it, and writes "r<n>.txt" (through "r<n>.tmp"). A
// reply's first line is "ok" or "error <why>"; data lines follow. Each emulator derives its
// command set from this server.
#pragma once
#include <atomic>
#include <string>
#include <thread>

namespace emulator {

class ControlDirectoryServer {
 public:
  explicit ControlDirectoryServer(const std::string& directory) : directory_(directory) {}
  // A derived server calls Stop() in its own destructor: the serving thread runs its Execute.
  virtual ~ControlDirectoryServer() = default;
  ControlDirectoryServer(const ControlDirectoryServer&) = delete;
  ControlDirectoryServer& operator=(const ControlDirectoryServer&) = delete;

  bool Start();
  void Stop();
  bool QuitRequested() const { return quit_; }

  // Runs one command line; returns the reply text.
  virtual std::string Execute(const std::string& line) = 0;

 protected:
  void RequestQuit() { quit_ = true; }

 private:
  void Run();
  bool ServeOne();  // true when a command was served
  unsigned long NextCommand() const;

  std::string directory_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> quit_{false};
};

// A non-negative decimal number of a command's word.
bool ParseCount(const std::string& text, long* out);

}  // namespace emulator
