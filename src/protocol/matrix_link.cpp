// The dot-matrix link: writing an escape command, one exchange with its waits and its rewrites
// after a refusal, the hand-over to the TX/RX thread and the thread itself.
#include "protocol/matrix_link.h"

#include <cstring>

#include "link/line_lock.h"
#include "link/link_selector.h"
#include "platform/clock.h"
#include "protocol/reply_frame.h"
#include "support/decimal_text.h"
#include "support/library_codes.h"
#include "support/process_helpers.h"
#include "support/thread_state.h"

namespace {

const TxRxThreadLines kMatrixThreadLines = {
    "************* Iniciando entrada no Thread TX RX Matricial", "THREAD TxRx - saindo do Thread matricial ",
    "THREAD TxRx - txrx matricial ", "THREAD TxRx - sem txrx matricial",
    "THREAD TxRx - saiu do thread Matricial "};

const TxRxLock kMatrixMailboxLock = {&WaitMatrixMailboxLock, &ReleaseMatrixMailboxLock};

// The poster looks at the mailbox this often while the thread carries its post out.
constexpr uint32_t kPostPollMs = 2;
// The wait for the lock is cut into slices so that a stop of the device is noticed between them.
constexpr uint32_t kMailboxLockSliceMs = 50;
// Bytes that a line which never goes quiet may push in front of a command's '}'.
constexpr int kDrainLimit = 65536;

std::atomic<int32_t> threadEntered{0};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// ESC '.' digit digit.
bool IsEscapeCommand(const char* t) {
  // The tests stop at the first mismatch, so a text shorter than four characters is not read past
  // its NUL.
  return t[0] == kMatrixEscape && t[1] == '.' && IsDigit(t[2]) && IsDigit(t[3]);
}

}  // namespace

TxRxMailbox MatrixMailbox{kMatrixThreadLines, kMatrixMailboxLock};
// Is 1 from before the mailbox lock is taken until the post is settled; a send that arrives
// meanwhile, for instance out of Pump, is carried out directly instead of posted.
std::atomic<int32_t> MatrixPostWaiting{0};

// Borrow and Return are the thread's side of Lend and TakeBack in SendViaThread, where the posting
// thread still holds the line lock.
void MatrixLinkHost::CarryOut(CommandBase* link, const char* text, int32_t, uint16_t command) {
  LineLock* line = link->transport != nullptr ? &link->transport->ExchangeLock() : nullptr;
  if (line != nullptr) line->Borrow();
  link->TransactEscape(command, text);
  if (line != nullptr) line->Return();
}

MatrixLink::MatrixLink(LinkSelector* linkTransport, CommandDevice* owner, MatrixLinkHost* linkHost)
    : CommandBase(linkTransport, owner), host(linkHost) {
  expectedSequence = '*';
}

CharDevice* MatrixLink::Line() const {
  return transport != nullptr ? transport->ActiveMember() : nullptr;
}

bool MatrixLink::IsLineLost() const {
  return transport == nullptr || transport->IsLineLost();
}

// Without a device the error is kept in this object, and clearing awaitingReply also ends the wait
// loop of TransactEscape.
void MatrixLink::RecordError(int16_t code) {
  if (device != nullptr) {
    device->SetCommandError(this, code, "");
  } else {
    statusCode = static_cast<uint16_t>(code);
    errorRecorded = 1;
    awaitingReply = 0;
  }
}

bool MatrixLink::Pump() {
  return host == nullptr || host->PumpMessages();
}

bool MatrixLink::WriteEscape(char* t) {
  if (t == nullptr) return false;
  const size_t n = std::strlen(t);
  if (n <= 1) return false;
  if (host != nullptr) host->Trace("> ", t);
  // Works in the caller's buffer: a '}' inside the text would end the command early, so A}B} is
  // sent as A B}. A rewrite repeats the cleaned text.
  for (size_t i = 0; i + 1 < n; ++i)
    if (t[i] == kMatrixCommandClose) t[i] = ' ';
  CharDevice* line = Line();
  if (line == nullptr) return false;
  if (line->Write(t, static_cast<int32_t>(n - 1)) == 0) return false;
  // The last character is held back until old input is drained; the command is still incomplete
  // here, so its own reply cannot be among the dropped bytes.
  for (int dropped = 0; dropped < kDrainLimit && ThreadState.load() == 0; ++dropped)
    if (line->GetChar() == kNoChar) break;
  return line->Write(t + n - 1, 1) != 0;
}

void MatrixLink::StartCommand(uint16_t n, const char* text) {
  std::memset(commandText, 0, sizeof commandText);
  std::memset(replyText, 0, sizeof replyText);
  shortName[0] = '\0';
  statusText[0] = '\0';
  secondaryText[0] = '\0';
  replyWord = 0;
  secondaryCode = 0;
  statusCode = 0;
  sent = 0;
  errorRecorded = 0;
  pendingCommand = n;
  awaitingReply = 1;
  std::strncpy(commandText, text != nullptr ? text : "", kCommandTextMax);
  expectedSequence = static_cast<uint8_t>(commandText[0]);
  commandNumber = std::strlen(commandText) >= 4 ? DigitsToWord(commandText + 2, 2) : 0;
  // Points into commandText, at the NUL when the text has fewer than four characters; for ESC .28}
  // it is the closing '}'.
  fields = std::strlen(commandText) >= 4 ? commandText + 4 : commandText + std::strlen(commandText);
  replyFields = "";
  if (n > 0 && n < 71)
    TakeTableNames(n);
  else
    title = "";
}

void MatrixLink::TransactEscape(uint16_t n, const char* text) {
  // A negative commandCounter starts with ten rewrites already counted, so fewer remain before the
  // limit.
  int rewrites = commandCounter >= 0 ? 0 : 10;
  ReplyFrame frame(Line());
  StartCommand(n, text);
  if (transport == nullptr) return;

  // nextReplyTimeout holds for one command; the default is put back at once for the next.
  activeReplyTimeout = linkDeadline.Start(nextReplyTimeout);
  nextReplyTimeout = defaultReplyTimeout;
  expectReplyNow = expectReply;

  // The checks go from the text to the line to the printer, and only the last branch writes;
  // otherwise sent stays 0 and no reply is awaited. While connecting, a printer not yet connected
  // may be written to.
  if (!IsEscapeCommand(commandText)) {
    pendingCommand = 0;
    RecordError(kMatrixUnknownCommand);
  } else if (IsLineLost()) {
    RecordError(kCodePortError);
  } else if (host != nullptr && !host->IsPrinterConnected() && !host->IsConnecting()) {
    RecordError(kCodeCheckPrinter);
  } else {
    sent = WriteEscape(commandText) ? 1 : 0;
  }

  bool wait = true;
  if (!Pump()) {
    RecordError(kCodeApplicationEnding);
    wait = false;
  } else if (IsLineLost() || expectReplyNow == 0 || sent == 0) {
    wait = false;
  } else if (awaitingReply == 0) {
    return;
  }

  while (wait && awaitingReply != 0) {
    if (linkDeadline.Remaining() == 0) break;
    if (!Pump() || ThreadState.load() != 0) {
      RecordError(kCodeApplicationEnding);
      break;
    }
    if (!frame.Receive(kMatrixFrameWaitMs)) continue;
    std::memset(replyText, 0, sizeof replyText);
    std::strncpy(replyText, frame.data, kMatrixReplyCopyMax);
    replyFields = "";
    int32_t length = frame.length;
    if (host != nullptr) host->FeedReply(frame.data, &length);
    // Only a '-' in second place counts as a refusal. After other frames the loop goes on until
    // awaitingReply is 0 or the time is up.
    if (frame.data[1] != '-' || awaitingReply == 0) continue;
    if (frame.data[2] == 'P') break;  // the printer is busy printing: not written again
    if (++rewrites > kMatrixRewrites) {
      // With a negative commandCounter the command is given up without the no-reply error below.
      if (commandCounter < 0) awaitingReply = 0;
      break;
    }
    // Each rewrite gets a new waiting time in place of what was left of the old one.
    linkDeadline.Start(kMatrixRetryWaitMs);
    WriteEscape(commandText);
  }

  if (awaitingReply != 0) RecordError(sent != 0 ? kCodeNoReply : kCodeNotSent);
  expectReplyNow = 0;
}

MatrixLink* MatrixLink::SendViaThread(uint16_t n, const char* text) {
  if (text == nullptr) text = "";
  // A command that never runs must not return the previous command's result.
  statusCode = 0;
  statusText[0] = '\0';
  errorRecorded = 0;
  // A nested send would wait for a mailbox already in use, and the thread would wait for itself,
  // so both run the exchange here.
  if (MatrixPostWaiting.load() != 0 || TxRxMailbox::OnTxRxThread()) {
    TransactEscape(n, text);
    return this;
  }
  if (ThreadState.load() != 0 || MatrixMailbox.running.load() != 1) {
    RecordError(kCodePortError);
    return this;
  }

  MatrixPostWaiting = 1;
  while (!WaitMatrixMailboxLock(kMailboxLockSliceMs)) {
    if (ThreadState.load() != 0) {
      MatrixPostWaiting = 0;
      RecordError(kCodeApplicationEnding);
      return this;
    }
  }
  // Checked again because the thread or the device may have stopped during the wait for the lock.
  if (ThreadState.load() != 0 || MatrixMailbox.running.load() != 1) {
    ReleaseMatrixMailboxLock();
    MatrixPostWaiting = 0;
    RecordError(ThreadState.load() != 0 ? kCodeApplicationEnding : kCodePortError);
    return this;
  }
  // The thread carries the exchange out with the line lock this thread holds.
  LineLock* line = transport != nullptr ? &transport->ExchangeLock() : nullptr;
  if (line != nullptr) line->Lend();
  std::strncpy(MatrixMailbox.buffer, text, kMailboxTextMax);
  MatrixMailbox.buffer[kMailboxTextMax] = '\0';
  MatrixMailbox.length.store(static_cast<int32_t>(std::strlen(MatrixMailbox.buffer)));
  MatrixMailbox.command.store(n);
  // Stored last, so that text, length and command are complete once the post is visible.
  MatrixMailbox.state.store(kMailboxPosted);
  ReleaseMatrixMailboxLock();
  if (MatrixMailbox.kick != nullptr) MatrixMailbox.kick->Release();

  while (MatrixMailbox.running.load() == 1 && MatrixMailbox.state.load() == kMailboxPosted &&
         ThreadState.load() == 0) {
    MatrixMailbox.WaitWhilePosted(kPostPollMs);
    Pump();
  }
  const int32_t state = MatrixMailbox.state.load();
  if (state == kMailboxPosted) {
    // Not taken: the thread is gone, or the device stops.
    MatrixMailbox.state.store(kMailboxIdle);
    RecordError(ThreadState.load() != 0 ? kCodeApplicationEnding : kCodePortError);
  } else if (state == kMailboxRefused) {
    RecordError(kCodePortError);
  }
  if (line != nullptr) line->TakeBack();
  MatrixPostWaiting = 0;
  return this;
}

void MatrixTxRxThread(void* mailbox) {
  threadEntered = 1;
  TxRxMailbox::ThreadBody(mailbox);
}

// threadEntered is cleared before the start and set by the thread's first statement. The wait also
// ends when the thread stops running, so a thread that never enters its body gives false instead
// of a hang.
bool StartMatrixTxRxThread() {
  threadEntered = 0;
  if (!MatrixMailbox.Start(&MatrixTxRxThread)) return false;
  while (threadEntered.load() == 0 && MatrixMailbox.thread.IsRunning()) platform::SleepMs(1);
  return threadEntered.load() == 1;
}

void StopMatrixTxRxThread() {
  MatrixMailbox.Stop();
}
