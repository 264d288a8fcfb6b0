// A pseudo-terminal whose master side is the emulated printer's end of the cable and whose slave
// is what the library opens as a COM port (through a symbolic link the port can be named by).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace emulator {

class PtyPort {
 public:
  PtyPort() = default;
  ~PtyPort();
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  // Creates the pair: the master non-blocking, the slave held open in raw mode so that nothing
  // is echoed or translated before the library sets the line, and so that the library's closing
  // and re-opening of the port never hangs the line up. False with a reason on failure.
  bool Open(std::string* error);
  // Makes linkPath a symbolic link to the slave (replacing a link already there), creating the
  // link's folder when it is missing.
  bool LinkAt(const std::string& linkPath, std::string* error);
  void Close();  // closes both sides and removes the link

  int MasterFd() const { return master_; }
  const std::string& SlavePath() const { return slavePath_; }
  const std::string& LinkPath() const { return linkPath_; }

  // Writes all bytes to the master (waiting while the line is full); false when the pty failed.
  bool Write(const uint8_t* bytes, size_t count);
  // Reads what is there now (up to capacity), 0 when nothing, -1 on failure.
  long ReadAvailable(uint8_t* buffer, size_t capacity);
  // The line speed that the library set on the slave, as the master side reads it (bits per
  // second); 0 when it cannot be read or is not a known rate.
  uint32_t LineSpeed() const;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
  std::string linkPath_;
};

}  // namespace emulator
