// In-memory serial port for tests: the printer's CTS and DSR lines, a full output queue, a pulled
// cable and failing calls on demand, and a record of what its user set (line settings, queue
// sizes, time-outs, escapes, purges). Installed for a COM number, it is opened in its place.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial.h"

namespace platform {

// The operations of a port, to name the one whose calls are to fail.
enum class SerialCall {
  Open,
  GetState,
  SetState,
  GetTimeouts,
  SetTimeouts,
  SetupQueues,
  SetEventMask,
  Escape,
  Purge,
  ClearErrors,
  GetModemStatus,
  Write,
  Read,
};

// A port that lives in memory. Bytes written to it are kept as "sent"; bytes fed to it are
// what arrives. Reads return at once with what has arrived, whatever the time-outs. Like a
// real port it opens once at a time (a second open fails with kErrorAccessDenied). Thread-safe:
// a test may feed it or change its lines while the library uses it.
class MemorySerialPort {
 public:
  MemorySerialPort();
  // Uninstalls the port; a handle still open then fails every call with kErrorInvalidHandle.
  ~MemorySerialPort();
  MemorySerialPort(const MemorySerialPort&) = delete;
  MemorySerialPort& operator=(const MemorySerialPort&) = delete;

  // The printer's side. CTS and DSR start on.
  void SetCts(bool on);
  void SetDsr(bool on);
  void Feed(const std::string& bytes);
  std::string Sent() const;
  // The bytes sent so far, which are then forgotten.
  std::string TakeSent();
  // A full output queue: writes queue nothing and raise kCommErrorTxFull, and the output count
  // stays at the output queue size (at least 1).
  void SetOutputFull(bool full);
  // A pulled cable or unplugged adapter: open fails with kErrorFileNotFound and every call of an
  // open handle with kErrorAccessDenied, until it is plugged again.
  void SetCablePulled(bool pulled);
  // Error bits reported (once) by the next ClearErrors, as a line fault would raise them.
  void RaiseErrors(uint32_t commErrors);
  // The next `count` calls of `call` fail with `error`; a negative count fails them until
  // FailCalls is called again for the same call with count 0.
  void FailCalls(SerialCall call, uint32_t error, int count = 1);
  // The line settings and time-outs that the port holds before anyone changes them.
  void SetInitialState(const SerialDcb& dcb, const SerialTimeouts& timeouts);

  // What its user did.
  bool IsOpen() const;
  int OpenCount() const;
  SerialDcb State() const;
  int StateWrites() const;  // successful SetState calls
  SerialTimeouts Timeouts() const;
  uint32_t InputQueueSize() const;  // as set by SetupQueues; 0 before
  uint32_t OutputQueueSize() const;
  uint32_t EventMask() const;
  std::vector<uint32_t> Escapes() const;
  std::vector<uint32_t> Purges() const;
  bool Dtr() const;
  bool Rts() const;
  size_t PendingInput() const;
  // The calls that change the port, in order, as texts: "Open", "Close", "GetState",
  // "SetState", "GetTimeouts", "SetTimeouts", "SetupQueues 16384 16384", "SetEventMask 65",
  // "Escape 7", "Purge 4". Polls (ClearErrors, GetModemStatus, Read, Write) are not listed.
  std::vector<std::string> Calls() const;
  // Forgets the recorded calls, escapes and purges.
  void ClearRecords();

  struct Shared;

 private:
  friend std::unique_ptr<SerialPort> OpenInstalledMemorySerialPort(int, bool*, uint32_t*);
  std::unique_ptr<SerialPort> OpenHandle(uint32_t* error);

  std::shared_ptr<Shared> shared_;
};

// Puts the port in place of COMn for the next opens (null removes what was installed).
void InstallMemorySerialPort(int comNumber, MemorySerialPort* port);

// For the backends: when a port is installed for COMn, sets *installed and opens it (null with
// *error on failure); otherwise clears *installed and returns null.
std::unique_ptr<SerialPort> OpenInstalledMemorySerialPort(int comNumber, bool* installed, uint32_t* error);

}  // namespace platform
