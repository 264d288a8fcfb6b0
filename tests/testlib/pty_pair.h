// A pseudo-terminal for tests on POSIX: the test holds the master side and links the slave as
// a COM port under the file root ($ROOT/dosdevices/comn), where the serial service finds it.
// Not built on Windows (there the COM ports of the Wine prefix are mapped by the test script).
#pragma once
#ifndef _WIN32
#include <cstdint>
#include <string>

namespace testlib {

class PtyPair {
 public:
  PtyPair();  // opens a master; Ok() tells whether it worked
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool Ok() const { return master_ >= 0; }
  const std::string& SlavePath() const { return slave_; }
  // Makes COMn of the current file root (platform::FileRoot()) this pseudo-terminal.
  bool LinkAsCom(int comNumber) const;

  // Writes bytes to the slave's input.
  bool Write(const std::string& bytes);
  // Reads what the slave sent: waits up to timeoutMs for the first byte, then takes what
  // follows within 20 ms of quiet; stops at maxBytes.
  std::string Read(uint32_t timeoutMs = 1000, size_t maxBytes = 65536);
  // The slave's line speed as the master side reads it (tcgetattr), in bits per second;
  // 0 when it cannot be read or is not a known rate.
  uint32_t SlaveSpeed() const;
  // Closes the master: the slave hangs up.
  void CloseMaster();

 private:
  int master_ = -1;
  std::string slave_;
};

}  // namespace testlib
#endif
