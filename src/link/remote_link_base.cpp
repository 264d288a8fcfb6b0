// RemoteLinkBase: the text frames, the frame collector, the byte delivery with its imitated ACK
// and checksum, and the status of the serving instance.
#include "link/remote_link_base.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "link/framed_link.h"
#include "link/link_selector.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/system_error.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"
#include "support/thread_state.h"

// Turns line frames into printable text frames for a serving instance and plays the printer's side
// of the line protocol towards the framing layer. Outgoing bytes enter at WriteChar, gather in
// collectBuffer and leave through SendStep once a frame is complete. Answers enter through
// FillReceiveBuffer, which overwrites receiveBuffer, so its callers check HasUnreadData first, and
// leave one byte at a time through GetChar. Status replies are consumed on decoding and only
// update the flags, port and speed. The flags sentFrame and etxDelivered link the two directions:
// they make GetChar produce the ACK and the checksum.
const uint8_t kStatusRequestFrame[5] = {kStx, '*', '?', '?', kEtx};
const uint8_t kCancelFrame[5] = {kStx, '*', '|', 0x18, kEtx};

namespace {

constexpr uint8_t kCan = 0x18;
// One below kRemoteBufferSize, so the index written in collectBuffer stays inside it.
constexpr int32_t kCollectRestart = 4199;
constexpr uint32_t kKeepAliveWaitMs = 8000;
// After a cancel command is handed over it goes four more times, these many ms apart.
constexpr uint32_t kCancelRepeats[] = {2000, 1000, 500, 250};
const char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Index of the last byte equal to c in frame[from..length), or -1.
int32_t FindLast(const uint8_t* frame, int32_t from, int32_t length, uint8_t c) {
  // The search runs backwards so that a closer value inside the body does not cut the frame short;
  // what follows the last closer, such as the checksum, is left out.
  for (int32_t i = length - 1; i >= from; --i)
    if (frame[i] == c) return i;
  return -1;
}

bool IsStatusReply(const uint8_t* bytes, int32_t length) {
  return length >= 5 && bytes[0] == kStx && bytes[1] == '*' && bytes[2] == '-' && bytes[3] == '-' &&
         bytes[4] == '|';
}

}  // namespace

// The second character is read only when the first is a digit, so a string that ends at text[0] is
// not read past its NUL. Example: "2A" gives 2 * 16 + 10 = 42.
int32_t HexPairToByte(const char* text) {
  if (text == nullptr) return -1;
  int high = HexValue(text[0]);
  if (high < 0) return -1;
  int low = HexValue(text[1]);
  if (low < 0) return -1;
  return high * 16 + low;
}

int32_t EncodeRemoteFrame(bool withoutEsc, char* output, int32_t size, const uint8_t* frame, int32_t length) {
  if (output == nullptr || size < 1) return -2;
  // The output is an empty string on each later error return, since the text is copied in only
  // after the last check.
  output[0] = '\0';
  if (frame == nullptr || length <= 0) return 0;
  int32_t bodyStart, bodyEnd;
  uint8_t closer;
  if (frame[0] == kStx) {
    bodyStart = 1;
    bodyEnd = FindLast(frame, 1, length, kEtx);
    closer = kEtx;
  } else if ((!withoutEsc && length >= 2 && frame[0] == kEsc && frame[1] == kEscFrameOpen) ||
             (withoutEsc && frame[0] == kEscFrameOpen)) {
    bodyStart = withoutEsc ? 1 : 2;
    bodyEnd = FindLast(frame, bodyStart, length, kEscFrameClose);
    closer = kEscFrameClose;
  } else {
    return -3;
  }
  if (bodyEnd < 0) return -4;
  // The opening, the pairs while they fit, then the closing characters and the NUL.
  std::string text;
  if (!withoutEsc) text += static_cast<char>(kEsc);
  text += static_cast<char>(kEscFrameOpen);
  if (closer == kEtx) text += static_cast<char>(kStx);
  // An STX frame closes with ETX and '}', an ESC frame with '}' alone.
  const size_t closing = closer == kEtx ? 2 : 1;
  for (int32_t i = bodyStart; i < bodyEnd; ++i) {
    // Room is kept for the pair, the closing characters and the NUL, so a short output still gets
    // a closed frame with fewer pairs. The status request with its ESC takes 1 + 1 + 1 + 6 + 1 + 1
    // = 11 characters: at size 12 the third pair still fits, because 7 + 2 + 2 + 1 = 12.
    if (text.size() + 2 + closing + 1 > static_cast<size_t>(size)) break;
    text += kHexDigits[frame[i] >> 4];
    text += kHexDigits[frame[i] & 15];
  }
  if (closer == kEtx) text += static_cast<char>(kEtx);
  text += static_cast<char>(kEscFrameClose);
  // Reached when not even the frame without pairs fits: an STX frame with ESC needs 5 characters
  // and the NUL, so size 5 gives -2.
  if (text.size() + 1 > static_cast<size_t>(size)) return -2;
  std::memcpy(output, text.data(), text.size());
  output[text.size()] = '\0';
  return static_cast<int32_t>(text.size());
}

int32_t DecodeRemoteFrame(bool withoutEsc, uint8_t* output, int32_t size, const char* text, int32_t length) {
  if (output == nullptr || size < 1 || text == nullptr || length < 1) return -3;
  int32_t at = 0;
  const bool hasEsc = static_cast<uint8_t>(text[0]) == kEsc;
  // Equal values mean a mismatch: an ESC is there although it should be left out, or it is missing
  // although it is expected.
  if (hasEsc == withoutEsc) return -3;
  if (hasEsc) ++at;
  if (at >= length || text[at] != static_cast<char>(kEscFrameOpen)) return -3;
  ++at;
  const bool stxFrame = at < length && static_cast<uint8_t>(text[at]) == kStx;
  int32_t n = 0;
  output[n++] = stxFrame ? kStx : kEscFrameOpen;
  if (stxFrame) ++at;
  const uint8_t closer = stxFrame ? kEtx : kEscFrameClose;
  // The closer is looked for only where a pair would start. Neither ETX nor '}' is a hexadecimal
  // digit, so a pair cannot be taken for the closer.
  while (at < length && static_cast<uint8_t>(text[at]) != closer) {
    if (at + 1 >= length) return -2;
    int32_t byte = HexPairToByte(text + at);
    if (byte < 0) return -2;
    // Counts the byte and the closer that must still follow it.
    if (n + 2 > size) return -2;
    output[n++] = static_cast<uint8_t>(byte);
    at += 2;
  }
  if (at >= length) return -4;
  if (stxFrame && (at + 1 >= length || text[at + 1] != static_cast<char>(kEscFrameClose))) return -4;
  if (n + 1 > size) return -2;
  output[n++] = closer;
  return n;
}

void RemoteLinkBase::SetWorkPath(const char* path) {
  CopySized(workPath, sizeof workPath, path);
  const size_t n = std::strlen(workPath);
  if (n > 0 && (workPath[n - 1] == '\\' || workPath[n - 1] == '/')) workPath[n - 1] = '\0';
}

void RemoteLinkBase::Trace(const char* prefix, const char* text) {
  if (selector_ != nullptr && selector_->Trace() != nullptr) selector_->Trace()->TraceLine(prefix, text, 0);
}

void RemoteLinkBase::ReportWin32Error(const char* operation) {
  // The error code is fetched first, before the formatting and output calls below could change it.
  int code = platform::LastSystemError();
  std::string message = platform::SystemErrorText(code);
  char text[600];
  if (!message.empty()) {
    FormatText(text, sizeof text, "ERRO RETORNO FUNCAO: %s  cod=%d  msg: %s", operation, code,
               message.c_str());
  } else {
    FormatText(text, sizeof text, "ERROR - FORMAT MESSAGE funcao %s cod=%d", operation, code);
  }
  platform::DebugOutput(text);
  Trace("@ ", text);
}

void RemoteLinkBase::RetryPause(int32_t attempt) {
  platform::SleepMs(static_cast<uint32_t>(4 * attempt + 25));
}

void RemoteLinkBase::ResetForOpen() {
  ctsFlag = dsrFlag = sentFrame = etxDelivered = 0;
  deliveredSum = 0;
  serverSpeed = 0;
  serverPort = -1;
  receivedLength = collectCount = readIndex = 0;
  std::memset(collectBuffer, 0, sizeof collectBuffer);
  std::memset(receiveBuffer, 0, sizeof receiveBuffer);
  // From here IsLineLost answers false, although no status has arrived yet; serverPort at -1 is
  // what shows that.
  open = 1;
  keepAlive.Start(kRemoteKeepAliveMs);
  statusPoll.Start(kRemoteStatusPollMs);
}

int32_t RemoteLinkBase::SendStatusRequest() {
  return SendStep(kStatusRequestFrame, sizeof kStatusRequestFrame);
}

void RemoteLinkBase::RestartAfterStatus() {
  statusPoll.Start(kRemoteStatusPollMs);
  keepAlive.Start(kRemoteKeepAliveMs);
}

void RemoteLinkBase::RestartAfterTraffic() {
  if (serverPort >= 0) {
    // With the port known the short poll is no longer needed, so the next request waits for the
    // long interval; until then the 500 ms poll goes on.
    statusPoll.Start(kRemoteKeepAliveMs);
  } else {
    statusPoll.Start(kRemoteStatusPollMs);
  }
  keepAlive.Start(kRemoteKeepAliveMs);
}

bool RemoteLinkBase::StatusDue() const {
  return (statusPoll.Remaining() == 0 && serverPort < 0) || keepAlive.Remaining() == 0;
}

bool RemoteLinkBase::HasUnreadData() const {
  // A zero first byte marks the buffer as empty; GetChar sets it after the last byte and
  // FillReceiveBuffer when nothing came.
  return receiveBuffer[0] != 0 && readIndex >= 0 && readIndex < receivedLength &&
         readIndex < kRemoteBufferSize;
}

bool RemoteLinkBase::ParseServerStatus(const char* text, int32_t length) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  if (text == nullptr || !IsStatusReply(bytes, length)) return false;
  // STX '*' '-' '-' '|' flags '|' ... '|' port '|' speed '|' ETX: the flag is the first character
  // after the first '|', the port stands between the second and the third '|' after it.
  const char* end = text + length;
  const char* flags = text + 5;
  uint8_t flag = flags < end ? static_cast<uint8_t>(*flags) : 0;
  // The flag is a character whose low bits count: '1' (0x31) means DSR only, '2' (0x32) CTS only,
  // '3' both and '0' neither.
  dsrFlag = (flag & 1) != 0 ? 1 : 0;
  ctsFlag = (flag & 2) != 0 ? 1 : 0;
  // For the flags onward as "3|x|2|9600|", bars[1] and bars[2] enclose the port 2, and bars[2] and
  // bars[3] the speed 9600. With fewer bars the port or speed keeps its earlier value.
  const char* bars[4] = {};
  int found = 0;
  for (const char* p = flags; p < end && found < 4; ++p) {
    if (*p == '|') bars[found++] = p;
  }
  if (found >= 3) {
    serverPort = static_cast<int32_t>(std::strtol(std::string(bars[1] + 1, bars[2]).c_str(), nullptr, 10));
    if (found >= 4) {
      serverSpeed = static_cast<int32_t>(std::strtol(std::string(bars[2] + 1, bars[3]).c_str(), nullptr, 10));
    }
  }
  if (selector_ != nullptr) selector_->TakeServerPort(serverPort, serverSpeed);
  ++statusReplies;
  return true;
}

int32_t RemoteLinkBase::TakeReceivedText(const char* text, int32_t length, uint8_t* output, int32_t size) {
  int32_t n = DecodeRemoteFrame(true, output, size, text, length);
  // A refused frame is traced and restarts no deadline, so it does not put off the next status
  // request.
  if (n < 1) {
    char line[120];
    FormatText(line, sizeof line, "erro - quadro do servidor recusado (%d)", n);
    Trace("@ ", line);
    return n;
  }
  if (ParseServerStatus(reinterpret_cast<const char*>(output), n)) {
    RestartAfterStatus();
    // Zero makes FillReceiveBuffer treat the step as empty, so the status bytes never reach the
    // framing layer.
    return 0;
  }
  RestartAfterTraffic();
  return n;
}

void RemoteLinkBase::WaitForPort(uint32_t ms, uint32_t pause, const char* traceText) {
  Deadline wait{};
  wait.Start(ms);
  while (serverPort < 0 && wait.Remaining() > 0 && ThreadState.load() == 0) {
    if (traceText != nullptr) Trace("@ ", traceText);
    // Data that comes before the status is kept for the framing layer.
    if (!HasUnreadData()) FillReceiveBuffer();
    if (serverPort >= 0) break;
    platform::SleepMs(pause);
  }
}

uint16_t RemoteLinkBase::GetChar() {
  // The order matters: the checksum belongs to the frame just delivered and must follow its ETX
  // directly, before a pending ACK or a new receive step.
  if (etxDelivered != 0) {
    etxDelivered = 0;
    return deliveredSum;
  }
  if (sentFrame != 0) {
    sentFrame = 0;
    return kAck;
  }
  if (!HasUnreadData()) {
    if (!MayReceiveNow() || !FillReceiveBuffer()) return kNoChar;
  }
  uint8_t byte = receiveBuffer[readIndex++];
  // An STX frame gets its checksum after the ETX; an ESC frame ('.' ... '}') goes as it was.
  if (receiveBuffer[0] == kStx) {
    // The sum runs modulo 256 and includes STX and ETX: STX, 'A', ETX gives 0x02 + 0x41 + 0x03 =
    // 0x46.
    if (byte == kStx) {
      deliveredSum = kStx;
    } else if (byte == kEtx) {
      deliveredSum = static_cast<uint8_t>(deliveredSum + kEtx);
      etxDelivered = 1;
    } else {
      deliveredSum = static_cast<uint8_t>(deliveredSum + byte);
    }
  }
  // Cleared only after the test above, which needs the first byte to tell the frame kind even for
  // the last byte.
  if (readIndex >= receivedLength) receiveBuffer[0] = 0;
  return byte;
}

bool RemoteLinkBase::CollectFrameByte(uint8_t byte) {
  // While the imitated ACK is waiting to be read, bytes are dropped; this also swallows a checksum
  // written after the ETX.
  if (sentFrame != 0) return false;
  if (collectCount == 0) {
    // A lone CAN outside a frame becomes the whole cancel frame; inside a frame it is an ordinary
    // byte.
    if (byte == kCan) {
      std::memcpy(collectBuffer, kCancelFrame, sizeof kCancelFrame);
      collectCount = sizeof kCancelFrame;
      Trace("! ", "<ACK> <CAN> RECONHECIDO");
      return true;
    }
    if (byte == kStx || byte == kEsc) collectBuffer[collectCount++] = byte;
    return false;
  }
  const bool stxFrame = collectBuffer[0] == kStx;
  if (!stxFrame && collectCount == 1 && byte != kEscFrameOpen) {
    collectCount = 0;
    return false;
  }
  // A new STX drops what was collected and starts the frame again.
  if (stxFrame && byte == kStx) {
    collectBuffer[0] = kStx;
    collectCount = 1;
    return false;
  }
  collectBuffer[collectCount++] = byte;
  if (stxFrame && byte == kEtx) {
    // Set before the frame is handed over; HandOver takes it back on failure. An ESC frame gets no
    // imitated ACK.
    sentFrame = 1;
    return true;
  }
  if (!stxFrame && byte == kEscFrameClose) return true;
  // An overlong frame is dropped, and its remaining bytes are ignored until an STX or ESC starts a
  // new one.
  if (collectCount >= kCollectRestart) collectCount = 0;
  return false;
}

void RemoteLinkBase::HandOver(const uint8_t* frame, int32_t length) {
  BeforeHandOver();
  int32_t sent = SendStep(frame, length);
  // The ACK is imitated only for a frame that was really handed over: otherwise the framing
  // layer's wait runs out and its own attempts apply.
  if (sent < 1) sentFrame = 0;
}

void RemoteLinkBase::WriteChar(uint8_t byte) {
  if (!CollectFrameByte(byte)) return;
  // The content is compared, so a cancel that arrived as a complete STX frame is treated like a
  // lone CAN.
  const bool cancel = collectCount == static_cast<int32_t>(sizeof kCancelFrame) &&
                      std::memcmp(collectBuffer, kCancelFrame, sizeof kCancelFrame) == 0;
  uint8_t frame[kRemoteBufferSize];
  const int32_t length = collectCount;
  std::memcpy(frame, collectBuffer, static_cast<size_t>(length));
  HandOver(frame, length);
  if (cancel) {
    // The repeats hold the caller for 2000 + 1000 + 500 + 250 = 3750 ms on top of the sends, and
    // go straight to SendStep without BeforeHandOver.
    for (uint32_t pause : kCancelRepeats) {
      platform::SleepMs(pause);
      Trace("@ ", "Interrompendo - enviando abort");
      SendStep(frame, length);
    }
    // The cancel is not acknowledged by the framing layer: no imitated ACK for it.
    sentFrame = 0;
  }
  collectCount = 0;
  std::memset(collectBuffer, 0, sizeof collectBuffer);
}

bool RemoteLinkBase::FillReceiveBuffer() {
  receivedLength = ReceiveStep(receiveBuffer, kRemoteBufferSize);
  readIndex = 0;
  if (receivedLength < 1 || receiveBuffer[0] == 0) {
    receivedLength = 0;
    receiveBuffer[0] = 0;
    return false;
  }
  return true;
}

bool RemoteLinkBase::IsCtsReady() {
  if (!HasUnreadData()) FillReceiveBuffer();
  // The answer to this request is seen by a later receive step, so this call still returns false.
  if (ctsFlag == 0 && StatusDue()) SendStatusRequest();
  return ctsFlag != 0;
}

bool RemoteLinkBase::IsDsrReady() {
  if (!HasUnreadData()) FillReceiveBuffer();
  if (dsrFlag == 0 && StatusDue()) SendStatusRequest();
  return dsrFlag != 0;
}

bool RemoteLinkBase::KeepAlive() {
  statusPoll.Start(10);
  // StatusDue ignores the poll once the port is known, so the keep-alive deadline is shortened
  // too; a request then falls due after 10 ms in either case.
  keepAlive.Start(10);
  // Comparing the count catches a reply even when it repeats the same flags and port.
  const uint32_t before = statusReplies;
  Deadline wait{};
  wait.Start(kKeepAliveWaitMs);
  while (wait.Remaining() > 0 && ThreadState.load() == 0) {
    if (!HasUnreadData()) FillReceiveBuffer();
    if (statusReplies != before) return true;
    platform::SleepMs(10);
  }
  return false;
}
