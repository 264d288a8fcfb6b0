// Serial-port stream: the byte stream over one COM port of the port layer, with the system's
// fixed line settings (8N1), non-blocking reads and sends paced by the printer's CTS and DSR.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "support/byte_stream.h"

// 1 whenever the printer's DSR or the port was found missing; read and cleared by the API layer.
extern uint8_t DsrFailed;

// Handshake setting that asks for hardware handshake but leaves CTS untested before a send.
constexpr uint8_t kHandshakeNoCtsTest = 2;

class SerialPortStream : public CharDevice {
 public:
  SerialPortStream();
  // Closes the port.
  ~SerialPortStream() override;

  // Opens port index 0..15 at the speed (9600, 19200, 38400, 57600 and 115200 as the port
  // layer's speed indexes 5..9; any other value, a rate or an index 0..9, as it stands) with
  // 8N1, hardware handshake when the setting is non-zero, RTS and DTR asserted and both queues
  // purged. Returns the PortOpen result: 0, or negative with the stream left closed.
  int32_t Open(int32_t port, uint8_t keptByte, uint32_t speedSetting, uint8_t handshakeSetting,
               uint32_t keptWord);
  // Purges, drops RTS and DTR and closes the port; the PortClose result, or -1 when closed.
  int32_t Close();

  // Next received byte, or kNoChar after 20 polls without one (never blocks).
  uint16_t GetChar() override;
  // True when the stream is closed or the port was lost.
  bool IsLineLost() override;
  // Blocks up to ms until the port has input (false when closed, or the port cannot wait).
  bool WaitForInput(uint32_t ms) override;
  // Opens again with the kept port and settings at another speed.
  int32_t Reopen(uint32_t baud) override;
  // Sends the byte once CTS lets it and the output queue is empty, trying for 2000 ms, then once
  // more after 50 ms through a 1000 ms wait; a byte still not sent sets the write-failure bit
  // and calls the write-failure callback. Nothing is tried while the write-failure bit is set
  // from an earlier byte (beyond the first 2000 ms) or the output side is closed.
  void WriteChar(uint8_t byte) override;
  // Within a burst (BeginOutputBurst to Flush) each byte is checked as above when it is
  // written, but kept; Flush hands the kept bytes to the port in one write, and bytes that did
  // not go out then are sent again one at a time as above (their failure is handled there).
  // A read, Open and Close send a burst left open first.
  void BeginOutputBurst() override;
  void Flush() override;
  // CTS on (true without testing when CTS testing is off or the handshake setting is 2).
  bool IsCtsReady() override;
  // DSR on (true without testing when DSR testing is off).
  bool IsDsrReady() override;

  uint32_t keptWord = 0;   // a value of the opener, passed back unchanged on re-open
  // -1 while closed; the device thread asks whether the line is lost while a caller may open
  // or close the port.
  std::atomic<int32_t> portIndex{-1};
  uint8_t portNumber = 0;  // the port index given to the last open
  uint8_t keptByte = 0;    // a value of the opener, passed back unchanged on re-open
  uint8_t handshake = 0;   // non-zero: hardware handshake; kHandshakeNoCtsTest: CTS untested
  uint32_t speed = 0;      // the speed given to the last open, as given

 private:
  // Sends the kept bytes and ends the burst.
  void SendBurst();

  bool bursting_ = false;
  std::vector<uint8_t> burst_;
};
