// RemoteLinkBase: the base of the transports that reach the printer through a serving instance
// of the library (the clipboard and the shared files), each one a backend of the link selector.
// Every frame the framing layer would put on the line is collected here, turned into a printable
// text frame and handed over by the transport's send step; the serving instance's answers come
// back through the receive step and are delivered byte by byte, with an imitated ACK after each
// handed-over frame and the checksum after each ETX, so that the framing layer runs unchanged.
// The serving instance also reports the state of its port (DSR, CTS, port number, speed).
//
// Text frame: [ESC] '.' then, for an STX frame, STX, the body as "%.2X" pairs, ETX, '}'; for an
// ESC frame, the body's pairs and '}'. Texts to the serving instance carry the ESC, texts from it
// do not. The body is what lay between STX and ETX (or ESC '.' and '}') on the line; the
// checksum is not carried.
#pragma once
#include <cstdint>

#include "support/byte_stream.h"
#include "support/deadline.h"

class LinkSelector;

constexpr int kRemoteWorkPathSize = 260;  // 259 characters and the NUL
constexpr int32_t kRemoteBufferSize = 4200;
constexpr uint32_t kRemoteKeepAliveMs = 15000;
constexpr uint32_t kRemoteStatusPollMs = 500;

// The fixed frames: the status request, the cancel command, the start of a status reply.
extern const uint8_t kStatusRequestFrame[5];
extern const uint8_t kCancelFrame[5];

// Two hexadecimal digits (either case) to a byte; -1 when one is not a hexadecimal digit.
int32_t HexPairToByte(const char* text);
// The text frame of a line frame into output (size bytes, NUL-terminated). The length of the
// text; 0 for an empty frame; -3 when the frame does not begin with STX or ESC '.' ('.' when the
// ESC is left out); -4 when its ETX or '}' is missing (searched from the end). Pairs stop when
// the output is full.
int32_t EncodeRemoteFrame(bool withoutEsc, char* output, int32_t size, const uint8_t* frame, int32_t length);
// The reverse: STX, the bytes and ETX (or '.', the bytes and '}', as a dot-matrix reply was on
// the line). -3 when the leading ESC is missing (or present when it is to be left out), -2 when
// the output is full or a pair is not hexadecimal (an odd digit included), -4 when the closing
// character is missing.
int32_t DecodeRemoteFrame(bool withoutEsc, uint8_t* output, int32_t size, const char* text, int32_t length);

class RemoteLinkBase : public CharDevice {
 public:
  RemoteLinkBase() = default;
  ~RemoteLinkBase() override = default;

  // Opens the exchange with the serving instance; true when the line is usable.
  virtual bool Open() = 0;

  // The selector whose port number and speed a status of the serving instance sets, and whose
  // trace the transport writes (null: none).
  void BindSelector(LinkSelector* selector) { selector_ = selector; }

  // Keeps at most 259 characters of the path (null: empty) without a final '\' or '/'.
  void SetWorkPath(const char* path) override;
  // True until the transport has been opened.
  bool IsLineLost() override { return open == 0; }

  uint16_t GetChar() override;
  void WriteChar(uint8_t byte) override;
  bool IsCtsReady() override;
  bool IsDsrReady() override;
  // Asks for the status at once and waits up to 8000 ms for it; false on time-out or a stop.
  bool KeepAlive() override;

  // One byte into the collect buffer; true when a frame is complete there.
  bool CollectFrameByte(uint8_t byte);
  // Takes a status reply of the serving instance; false when the text is not one.
  bool ParseServerStatus(const char* text, int32_t length);
  bool HasUnreadData() const;
  // Sleeps 4 x n + 25 ms.
  static void RetryPause(int32_t attempt);

  uint8_t ctsFlag = 0;
  uint8_t dsrFlag = 0;
  uint8_t sentFrame = 0;  // a collected STX frame was handed over; its ACK is still to come
  uint8_t open = 0;
  uint8_t etxDelivered = 0;  // the next byte delivered is the checksum
  int32_t serverSpeed = 0;
  int32_t serverPort = -1;  // -1 until a status has arrived
  int32_t receivedLength = 0;
  int32_t collectCount = 0;
  int32_t readIndex = 0;
  uint32_t ownClipboardFormat = 0;
  uint8_t deliveredSum = 0;
  uint32_t statusReplies = 0;  // status replies taken since construction
  Deadline keepAlive{};
  Deadline statusPoll{};
  char workPath[kRemoteWorkPathSize] = {};
  uint8_t collectBuffer[kRemoteBufferSize] = {};
  uint8_t receiveBuffer[kRemoteBufferSize] = {};

 protected:
  // The transport's steps: hand one line frame over (the result of the transport's write, 1 or
  // more when handed over) and fill the output with the next decoded answer (its length; 0 or
  // below when none).
  virtual int32_t SendStep(const uint8_t* frame, int32_t length) = 0;
  virtual int32_t ReceiveStep(uint8_t* output, int32_t size) = 0;
  // Whether GetChar may run a receive step now (the shared files throttle their reads).
  virtual bool MayReceiveNow() { return true; }
  // Called before a complete frame is handed over (the shared files wait for the port number).
  virtual void BeforeHandOver() {}

  // Clears the counters, flags and both buffers, opens the line, forgets the port.
  void ResetForOpen();
  // Sends the status request through the send step.
  int32_t SendStatusRequest();
  // Deadlines after a received status reply, and after other data or a send.
  void RestartAfterStatus();
  void RestartAfterTraffic();
  // A status is due: the poll ran out while the port is unknown, or the keep-alive ran out.
  bool StatusDue() const;
  // Runs a receive step into the receive buffer; false when nothing came.
  bool FillReceiveBuffer();
  // Decodes a received text frame into the output; a status reply is consumed (0).
  int32_t TakeReceivedText(const char* text, int32_t length, uint8_t* output, int32_t size);
  // Runs receive steps until the port number is known, for at most ms (pause between steps).
  void WaitForPort(uint32_t ms, uint32_t pause, const char* traceText);
  void Trace(const char* prefix, const char* text);
  // The Win32-style report of a failed operation: the system's text of the last error.
  void ReportWin32Error(const char* operation);

 private:
  void HandOver(const uint8_t* frame, int32_t length);

  LinkSelector* selector_ = nullptr;
};
