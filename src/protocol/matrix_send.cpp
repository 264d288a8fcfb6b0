// The dot-matrix driver's send primitives: the operation bracket, the formatted send through the
// TX/RX thread, the re-synchronising and the counted sends, the direct query, and the readings
// into a file or a buffer.
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "link/line_lock.h"
#include "link/link_selector.h"
#include "platform/clock.h"
#include "protocol/matrix_protocol.h"
#include "protocol/reply_frame.h"
#include "records/cached_records.h"
#include "support/decimal_text.h"
#include "support/file_wrappers.h"
#include "support/format_engine.h"
#include "support/library_codes.h"
#include "support/process_helpers.h"
#include "support/system_log.h"
#include "support/text_helpers.h"

namespace {

// Carries command text to the printer and turns the outcome into a result code. An operation is
// meant to run between BeginOperation, which takes the link lock and interrupts the device thread,
// and EndOperation, which sets the timers and gives both back. Send, SendExpect and SendText end
// in SendFormatted, which moves localCommandCount, takes the exchange lock and hands the text to
// the current link. SendWithRetry and SendChecked build on these, borrow link A for recovery and
// put the caller's link back. QueryDirect and ReadToFile take the exchange lock themselves and go
// round SendFormatted, so they do not move the count.
constexpr char kStatusRead[] = "\x1B.28}";
constexpr char kResync[] = "\x1B.12}";
constexpr int kResyncWrites = 3;
constexpr int kRetries = 3;
constexpr uint32_t kResyncPauseMs = 1000;
constexpr uint32_t kQueryWaitMs = 5000;
constexpr uint32_t kPollSoonMs = 1000;
constexpr uint32_t kPollLaterMs = 3000;
constexpr char kReadingFileName[] = "\\Leitura.txt";
// A command waits this long for the line (an exchange of the device thread under way).
constexpr uint32_t kExchangeLockWaitMs = 120000;

// How a command changes the count of document commands the printer keeps.
enum class CountRule { kRestart, kAdd, kLeave };

// n is the two-digit number inside the command text, not the command argument of the send methods.
// Text too short to hold one gives n = 0 and so falls under kAdd; 28, the status read, is in
// neither list and leaves the count alone, which lets SendChecked read the status without
// disturbing its comparison.
CountRule RuleFor(uint16_t n) {
  if (n == 5 || n == 6 || (n >= 13 && n <= 19) || (n >= 30 && n <= 39) || n == 47 || n >= 51)
    return CountRule::kRestart;
  if (n <= 4 || (n >= 7 && n <= 12) || n == 20 || (n >= 24 && n <= 26) || n == 40 || n == 44 || n == 45 ||
      n == 48 || n == 50)
    return CountRule::kAdd;
  return CountRule::kLeave;
}

// Failures on the line after which the next operation brings the poll forward, and the document
// commands they count for.
bool IsLineFailure(int32_t s) {
  return s == kCodePortError || s == kCodeBlockReceived || s == kCodeNoReply || s == kCodeNotSent ||
         s == kCodeNotOffered;
}
bool IsDocumentCommand(uint16_t n) {
  return (n >= 2 && n <= 6) || n == 10 || n == 11 || n == 14;
}

// The printer's own errors that a re-synchronisation does not mend.
bool KeepsRefusal(int32_t r) {
  // SendWithRetry returns these codes after the first send instead of starting its retries.
  return r >= 59 && r <= 63;
}

}  // namespace

// ---- the operation bracket

LineLock* MatrixProtocol::ExchangeLock() {
  // Link B's transport comes first, the device's own link second. The result is null when neither
  // exists.
  LinkSelector* transport = linkB != nullptr ? linkB->transport : nullptr;
  if (transport == nullptr && device != nullptr) transport = device->DeviceLink();
  return transport != nullptr ? &transport->ExchangeLock() : nullptr;
}

// A nonzero result means the link lock is not held and the thread was not interrupted, so the
// caller must return it directly and not go through EndOperation.
int32_t MatrixProtocol::BeginOperation(uint32_t ms) {
  if (identified == 0) return kCodeCheckPrinter;
  // After a line failure on a document command the poll is made due at once, and the thread gives
  // up its time slice before this operation asks for the lock.
  if (linkTrouble == 1) {
    pollTimer.Start(0);
    platform::SleepMs(0);
  }
  if (!WaitMatrixLinkLock(ms)) return kCodeNotSent;
  if (device != nullptr) device->InterruptThread();
  lastResult = 0;
  return 0;
}

// Returns result unchanged, so a caller can end with "return EndOperation(r)". The link lock is
// released last, after the timers and fields are reset and the thread is enabled, so the next
// holder finds them settled.
int32_t MatrixProtocol::EndOperation(int32_t result) {
  const uint16_t kind = device != nullptr ? device->StatusArea().OpenDocumentKind : 0;
  const bool stationCondition = device != nullptr && device->StatusArea().StatusFlags.flag12 == 1;
  // A failure polls again after 1 s with a document open and after 3 s without. A success with no
  // document open polls after 1 s if flag12 is set, otherwise after 3 s. A success inside an open
  // document leaves the poll timer as it was.
  if (result != 0)
    pollTimer.Start(kind != 0 ? kPollSoonMs : kPollLaterMs);
  else if (kind == 0)
    pollTimer.Start(stationCondition ? kPollSoonMs : kPollLaterMs);
  downloadTimer.Start(kPollLaterMs);
  operationCommand = 0;
  lastResult = 0;
  operationFlag = 0;
  if (device != nullptr) device->EnableThread();
  ReleaseMatrixLinkLock();
  return result;
}

// ---- sending

int32_t MatrixProtocol::Send(const char* format, ...) {
  sendGuard.Start(kMatrixSendGuardMs);
  va_list args;
  va_start(args, format);
  const int32_t s = SendFormatted(0, format, args);
  va_end(args);
  return s;
}

int32_t MatrixProtocol::SendExpect(uint16_t command, const char* format, ...) {
  sendGuard.Start(kMatrixSendGuardMs);
  operationCommand = command;
  va_list args;
  va_start(args, format);
  const int32_t s = SendFormatted(command, format, args);
  va_end(args);
  return s;
}

int32_t MatrixProtocol::SendText(uint16_t command, const char* text) {
  // The text goes through "%s", so a percent sign in it is sent as it is and not taken for a
  // conversion.
  return SendExpect(command, "%s", text != nullptr ? text : "");
}

int32_t MatrixProtocol::SendFormatted(uint16_t command, const char* format, va_list args) {
  if (format == nullptr) return 0;
  char text[kMatrixCommandBufferSize];
  VFormatText(text, sizeof text, format, args);
  text[sizeof text - 1] = '\0';
  // The number sits after the escape character and the dot: "\x1B.28}" gives 28, and
  // "\x1B.200S..." gives 20.
  const uint16_t n = std::strlen(text) >= 4 ? DigitsToWord(text + 2, 2) : 0;
  // The count moves before the line is taken and before the outcome is known. A command that never
  // reached the printer therefore leaves localCommandCount ahead, and SendChecked relies on that
  // difference.
  switch (RuleFor(n)) {
    case CountRule::kRestart:
      localCommandCount = 1;
      break;
    case CountRule::kAdd:
      ++localCommandCount;
      break;
    case CountRule::kLeave:
      break;
  }
  lastResult = 0;
  MatrixLink* link = Current();
  // The exchange has the line to itself: the device thread's poll waits.
  LineLockHold line(ExchangeLock(), kExchangeLockWaitMs);
  if (!line.Held()) {
    WriteSystemLog("***** LINHA OCUPADA - comando nao enviado");
    if (device != nullptr) device->SetCommandError(link, kCodePortError, "");
    return kCodePortError;
  }
  link->SendViaThread(command, text);
  // The status is read while the exchange lock is still held, from whichever link is current after
  // the send.
  const int32_t s = Current()->statusCode;
  if (IsLineFailure(s) && IsDocumentCommand(n)) linkTrouble = 1;
  return s;
}

// Sends text up to four times: once, then up to kRetries more after re-synchronising on link A. On
// return the link that was current at the call is current again.
int32_t MatrixProtocol::SendWithRetry(uint16_t command, const char* text) {
  MatrixLink* remembered = Current();
  // The test looks at the command argument, not at the number in the text: Authenticate passes 9
  // with a ".50" text and still gets the re-synchronisation.
  if (statusChar == 'S' && command != 28 && command != 50) {
    for (int i = 0; i < kResyncWrites; ++i) {
      // A fresh writable copy for each write keeps the constant intact; sizeof includes the NUL.
      char resync[sizeof kResync];
      std::memcpy(resync, kResync, sizeof kResync);
      Current()->WriteEscape(resync);
    }
    statusUpdate = 0;
    const int32_t s = Send("%s", kStatusRead);
    statusUpdate = 1;
    // If the printer does not answer the status read, text is not sent at all and that error is
    // the result.
    if (s != 0) return s;
  }
  int32_t r = SendText(command, text);
  if (r == 0 || KeepsRefusal(r)) return r;
  for (int attempt = 0; attempt < kRetries && r != 0; ++attempt) {
    MakeCurrent(linkA);
    for (int i = 0; i < kResyncWrites; ++i) {
      char resync[sizeof kResync];
      std::memcpy(resync, kResync, sizeof kResync);
      linkA->WriteEscape(resync);
    }
    platform::SleepMs(kResyncPauseMs);
    statusUpdate = 0;
    // The result is ignored here, as the repeated send below decides whether another attempt
    // follows.
    Send("%s", kStatusRead);
    statusUpdate = 1;
    MakeCurrent(remembered);
    r = SendText(command, text);
  }
  return r;
}

// Sends text at most twice, repeating it only when the printer's count shows that the first was
// not executed, so that a lost reply does not make the printer act twice. The result is that of
// the last send of text, not of the status read.
int32_t MatrixProtocol::SendChecked(uint16_t command, const char* text) {
  MatrixLink* remembered = Current();
  const int32_t counter = remembered->commandCounter;
  // A refusal is not written again by the link: the printer's count decides.
  remembered->commandCounter = -1;
  // Both counts start equal, so a difference after the send comes from this command.
  localCommandCount = printerCommandCount;
  int32_t r = 0;
  for (int pass = 0;; ++pass) {
    MakeCurrent(remembered);
    checkingOnLinkA = 0;
    r = SendText(command, text);
    if (localCommandCount == printerCommandCount) break;
    MakeCurrent(linkA);
    checkingOnLinkA = 1;
    if (pass == 1) break;
    if (Send("%s", kStatusRead) != 0) break;
    if (localCommandCount == printerCommandCount) break;
    // With both counts at 7, an adding command makes the local one 8. If the printer still reports
    // 7 after the status read, 8 == 7 + 1 and the text is sent again; any other difference ends
    // the loop. The cast keeps the comparison right when the count wraps from 65535 to 0.
    const bool notExecuted = localCommandCount == static_cast<uint16_t>(printerCommandCount + 1);
    localCommandCount = printerCommandCount;
    if (!notExecuted) break;
  }
  MakeCurrent(remembered);
  remembered->commandCounter = counter;
  checkingOnLinkA = 0;
  return r;
}

// Writes on the link and reads the frame in the calling thread. Returns 1 with a reply, 0 when the
// line is busy, lost or silent, and -1 when PumpMessages asks to stop; out is emptied first, so it
// holds no old text after a failure.
int32_t MatrixProtocol::QueryDirect(const char* text, char* out, int outSize) {
  MatrixLink* link = Current();
  ReplyFrame frame(link->Line());
  if (out != nullptr && outSize > 0) out[0] = '\0';
  Deadline deadline{};
  deadline.Start(kQueryWaitMs);
  char command[kMatrixCommandBufferSize];
  CopyBounded(command, text != nullptr ? text : "", kMatrixCommandBufferSize - 1);
  LineLockHold line(ExchangeLock(), kExchangeLockWaitMs);
  if (!line.Held()) return 0;
  if (link->IsLineLost() || !link->WriteEscape(command)) return 0;
  for (;;) {
    if (deadline.Remaining() == 0) return 0;
    if (!PumpMessages()) return -1;
    if (frame.Receive(kMatrixFrameWaitMs)) break;
  }
  if (out != nullptr && outSize > 0) CopyBounded(out, frame.data, outSize - 1);
  if (link->transport != nullptr && link->transport->replyMonitor != nullptr)
    link->transport->replyMonitor(frame.data, frame.length);
  Trace("< ", frame.data);
  return 1;
}

// ---- readings

int32_t MatrixProtocol::ReadToFile(int32_t mode, const char* path, int32_t reading, uint16_t command,
                                   const char* text) {
  const int32_t savedMode = readingMode;
  readingTransferActive = 1;
  // The previous reading mode is put back at the end, so the caller's mode survives the transfer.
  readingMode = reading;
  char message[kReplyFrameSize + 1];
  message[0] = '\0';
  int32_t r;
  {
    LineLockHold line(ExchangeLock(), kExchangeLockWaitMs);
    if (line.Held()) {
      r = linkB->TransferToFile(mode, command, text, path, message, sizeof message);
    } else {
      WriteSystemLog("***** LINHA OCUPADA - comando nao enviado");
      if (device != nullptr) device->SetCommandError(linkB, kCodePortError, "");
      r = kCodePortError;
    }
  }
  if (r != 0) {
    // The method returns lastResult rather than r, so a value left there while the refusal is
    // interpreted is what the caller gets.
    lastResult = std::abs(r);
    // The printer's refusal is interpreted as the answer to link B's command.
    if (message[0] != '\0') {
      MatrixLink* previous = Current();
      MakeCurrent(linkB);
      int32_t length = static_cast<int32_t>(std::strlen(message));
      InterpretReply(message, &length);
      MakeCurrent(previous);
    }
  } else {
    lastResult = 0;
  }
  readingMode = savedMode;
  readingTransferActive = 0;
  return lastResult;
}

// Reads through a work file and then loads it. With size 0 or less, or no buffer, the file itself
// is the result and the method stops after writing it.
int32_t MatrixProtocol::ReadToBuffer(int32_t reading, char* buffer, int32_t size, uint16_t command,
                                     const char* text) {
  char path[kMatrixWorkPathSize + sizeof kReadingFileName];
  CopyBounded(path, workPath, kMatrixWorkPathSize - 1);
  AppendSized(path, sizeof path, kReadingFileName);
  const int32_t r = ReadToFile(size != 0 ? 1 : 0, path, reading, command, text);
  if (size <= 0 || buffer == nullptr) return r;
  // Cleared before r is checked, so a failed reading leaves zeros and not old data.
  std::memset(buffer, 0, static_cast<size_t>(size));
  if (r != 0) return r;
  const int32_t file = FileOpenRead(path);
  if (file == -1) {
    if (device != nullptr) device->SetCommandError(Current(), kCodeFileNotFound, "");
    return kCodeFileNotFound;
  }
  const uint32_t fileSize = FileSizeOf(path);
  // A file exactly as large as the buffer is refused too, which keeps at least one zero byte after
  // the text: a size of 100 takes up to 99 bytes.
  if (fileSize >= static_cast<uint32_t>(size)) {
    FileClose(file);
    if (device != nullptr) device->SetCommandError(Current(), kCodeOutOfMemory, "");
    return kCodeOutOfMemory;
  }
  const int32_t read = FileRead(file, buffer, fileSize);
  FileClose(file);
  if (read < 0 || static_cast<uint32_t>(read) != fileSize) return kCodeFileReadFailure;
  return 0;
}
