// The MFD link: sequence characters, one exchange with its waits, the re-sending of register
// reads, the hand-over to the TX/RX thread and the thread itself.
#include "protocol/mfd_link.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "link/device_thread.h"
#include "link/link_selector.h"
#include "platform/clock.h"
#include "protocol/command_table.h"
#include "protocol/driver_host.h"
#include "protocol/mfd_reply_header.h"
#include "settings/settings.h"
#include "support/deadline.h"
#include "support/system_log.h"
#include "support/thread_state.h"

namespace {

const TxRxThreadLines kMfdThreadLines = {"************* Iniciando entrada no Thread TX RX STX",
                                         "THREAD TxRx - saindo do Thread STX", "THREAD TxRx - txrx STX",
                                         "THREAD TxRx - sem txrx STX", "THREAD TxRx - saiu do thread STX"};

}  // namespace

// Single request slot between SendViaThread, which fills and posts it, and the TX/RX thread run by
// MfdTxRxThread.
TxRxMailbox MfdMailbox{kMfdThreadLines};

namespace {

// A text line after a text line or a voucher opening waits this long for the previous reply.
constexpr uint32_t kPipelinedWaitMs = 10000;
// A previous text of 1 to 179 characters gets kPipelinedWaitMs; a longer one is waited for as long
// as its own reply deadline lasted.
constexpr int kPipelinedTextMax = 179;
constexpr uint32_t kNotSentDeadlineMs = 100;
constexpr uint32_t kLongWaitMs = 60000;
constexpr uint32_t kShortWaitMs = 25000;
// Every frame that PollReplies interprets restarts its local wait with this value, so the shorter
// waits above limit the silence before the first frame.
constexpr uint32_t kAfterFrameWaitMs = 120000;
// Budget of a whole Transact. It is looked at between exchanges and does not cut one short that is
// already under way.
constexpr uint32_t kTransactMs = 120000;
constexpr uint32_t kResendSelectionMs = 5000;
constexpr uint32_t kResendEmptyMs = 2000;
// A text of 128 characters or more is cut to 127 when it is repeated, which leaves room for the
// terminator in the 128-byte buffer.
constexpr int kResendLimit = 127;
constexpr int kReRequests = 2;
constexpr int kReplyBufferSize = 2000;
constexpr uint32_t kMailboxWaitMs = 30000;
// The longest wait for the next reply byte between two looks at the deadlines and the stop.
constexpr uint32_t kReplyLookMs = 1;
// Commands that leave the printer printing for a long time.
constexpr uint16_t kLongCommands[] = {kCommandFillCheque,          kCommandZReduction,
                                      kCommandMemoryByReduction,   kCommandMemoryByDate,
                                      kCommandDetailTapeByCounter, kCommandDetailTapeByDate};
// Commands that a link other than the caller's sends directly, not through the thread.
constexpr uint16_t kDirectCommands[] = {kCommandReadRegisters,         kCommandConnectApplication,
                                        kCommandDisconnectApplication, kCommandFeedPaper,
                                        kCommandCancelCheque,          kCommandCutter,
                                        kCommandChangeSpeed,           kCommandPrinterSettings};

// Exchanges under way on either link: a register read nested in the interpretation of another
// link's reply is inside the outer exchange, which alone ends it.
std::atomic<int32_t> exchangesUnderWay{0};

template <size_t N>
bool IsIn(const uint16_t (&list)[N], uint16_t n) {
  for (uint16_t v : list)
    if (v == n) return true;
  return false;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The two-digit command number in bytes 1 and 2; 0 when they are not digits.
uint16_t CommandDigits(const char* text) {
  // The tests run left to right, so an empty or one-character text is rejected before a byte
  // behind its terminator is read.
  if (text == nullptr || text[0] == '\0' || !IsDigit(text[1]) || !IsDigit(text[2])) return 0;
  // For "*34|C1" this gives 3 * 10 + 4 = 34.
  return static_cast<uint16_t>((text[1] - '0') * 10 + (text[2] - '0'));
}

bool IsAlpha(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char OtherCase(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return c;
}

void Log(const char* text) {
  WriteSystemLog(text);
}

}  // namespace

// Runs Transact under the line lock that SendViaThread has lent. Borrow and Return bracket the
// exchange, and a link without a transport has no lock to take.
void MfdLinkHost::CarryOut(CommandBase* link, const char* text, int32_t length, uint16_t) {
  LineLock* line = link->transport != nullptr ? &link->transport->ExchangeLock() : nullptr;
  if (line != nullptr) line->Borrow();
  link->Transact(text, length);
  if (line != nullptr) line->Return();
}

MfdLink::MfdLink(LinkSelector* linkTransport, CommandDevice* owner, MfdLinkHost* linkHost, int16_t first,
                 int16_t last)
    : CommandBase(linkTransport, owner), host(linkHost), firstSequence(first), lastSequence(last) {}

// After this the next NextSequenceChar yields the star, and the one after it firstSequence.
void MfdLink::ResetSequence() {
  nextSequence = kStarSequence;
  currentSequence = kNoSequence;
}

// Takes the waiting character as the current one and prepares its successor. With a range of 48 to
// 50 the calls after a reset give star, 48, 49, 50, 48: the star opens the series, and the wrap
// goes back to firstSequence.
void MfdLink::NextSequenceChar() {
  // A value outside the range, such as the one after a reset, restarts the series at the star.
  if (nextSequence < firstSequence || nextSequence > lastSequence) nextSequence = kStarSequence;
  currentSequence = static_cast<uint16_t>(nextSequence & 0xFF);
  if (nextSequence == lastSequence || nextSequence == kStarSequence)
    nextSequence = firstSequence;
  else
    nextSequence = static_cast<int16_t>(nextSequence + 1);
}

// With a device the error is handed to it; without one the link books the code itself and clears
// awaitingReply, so that WaitEnds no longer holds for a reply.
void MfdLink::RecordError(uint16_t code) {
  if (device != nullptr) {
    device->SetCommandError(this, static_cast<int16_t>(code), "");
  } else {
    statusCode = code;
    errorRecorded = 1;
    awaitingReply = 0;
  }
}

// A link without a transport counts as lost, so callers get the port error without a null test of
// their own.
bool MfdLink::IsLineLost() {
  return transport == nullptr || transport->IsLineLost();
}

// The record goes over as raw bytes; the members copied singly lie outside CommandContextRecord
// and would otherwise be missed.
void MfdLink::SaveContext(SavedContext* saved) const {
  std::memcpy(&saved->record, static_cast<const CommandContextRecord*>(this), sizeof(CommandContextRecord));
  saved->title = title;
  saved->replyFields = replyFields;
  saved->linkDeadline = linkDeadline;
  saved->activeReplyTimeout = activeReplyTimeout;
  saved->expectReplyNow = expectReplyNow;
  std::memcpy(saved->registerList, registerList, sizeof registerList);
}

void MfdLink::RestoreContext(const SavedContext& saved) {
  // The counter survives the restore: commands sent since the save stay counted although the rest
  // of the record goes back.
  const int32_t counter = commandCounter;
  std::memcpy(static_cast<CommandContextRecord*>(this), &saved.record, sizeof(CommandContextRecord));
  commandCounter = counter;
  title = saved.title;
  // Recomputed from this object's own buffer, so it cannot point into the saved copy.
  fields = commandText + kCommandHeadLength;
  // The reply fields point into the restored reply text, or at a text outside the record.
  const char* savedReply = saved.record.replyText;
  // An address inside the saved record is carried over by its offset: 7 bytes into the saved reply
  // text becomes replyText + 7.
  if (saved.replyFields >= savedReply && saved.replyFields < savedReply + sizeof saved.record.replyText)
    replyFields = replyText + (saved.replyFields - savedReply);
  else
    replyFields = saved.replyFields;
  linkDeadline = saved.linkDeadline;
  activeReplyTimeout = saved.activeReplyTimeout;
  expectReplyNow = saved.expectReplyNow;
  std::memcpy(registerList, saved.registerList, sizeof registerList);
}

// Adds the register named in a read reply as an upper-case letter and a number without leading
// zeros: "*34c0012" adds "C12". The frame must have at least four bytes, which PollReplies checks.
// StrikeReceived later compares this list with the request.
void MfdLink::AppendRegisterToken(const char* frame) {
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(frame[3])));
  if (!IsAlpha(letter)) return;
  const size_t used = std::strlen(registerList);
  // Once the list has reached its fill limit further registers are dropped; a register missing
  // here stays in the request and is asked for again.
  if (used >= static_cast<size_t>(kRegisterListFill)) return;
  // Q and T are listed once, whatever number follows them.
  if ((letter == 'Q' || letter == 'T') && std::strchr(registerList, letter) != nullptr) return;
  unsigned number = 0;
  // Looks at up to four characters after the letter, skips those that are not digits and stops at
  // the terminator.
  for (int i = 4; i < 8 && frame[i] != '\0'; ++i)
    if (IsDigit(frame[i])) number = number * 10 + static_cast<unsigned>(frame[i] - '0');
  std::snprintf(registerList + used, sizeof registerList - used, "%c%u", letter, number);
}

bool MfdLink::WaitEnds() {
  // A cancellation of a cheque filling or MICR reading waits for that operation's reply too.
  if (awaitingReply != 0) return false;
  // stationReplySeen is set by PollReplies when a cheque filling or MICR reply arrives, which
  // releases this hold.
  return !(pendingCommand == kCommandCancelReceipt && cancelOfStationOperation != 0 && stationReplySeen == 0);
}

// Recognises a second copy of a reply already matched on this link or its peer. It applies while a
// sent command is waiting, and length, sequence character and all bytes must agree.
bool MfdLink::IsRepeatedReply(const char* frame, int32_t n) const {
  if (n < 1 || awaitingReply == 0 || sent == 0) return false;
  const uint8_t sequence = static_cast<uint8_t>(frame[0]);
  const MfdLink* links[] = {this, peer};
  // A command waiting under this sequence character ('*' after '*') may be answered by it.
  for (const MfdLink* link : links)
    if (link != nullptr && link->awaitingReply != 0 && link->expectedSequence == sequence) return false;
  for (const MfdLink* link : links) {
    // A lastMatchedLength of 0 means nothing is remembered: n is at least 1 here, so it cannot
    // match.
    if (link != nullptr && link->lastMatchedLength == n && link->lastReplySequence == sequence &&
        std::memcmp(frame, link->lastMatchedReply, static_cast<size_t>(n)) == 0)
      return true;
  }
  return false;
}

// Remembers the frame for IsRepeatedReply when it answers the waiting command: same sequence
// character, same command number, and an accepted or refused mark in byte 3. The caller takes the
// note back if the interpretation did not consume the reply.
void MfdLink::NoteExpectedReply(const char* frame, int32_t n, bool* noted) {
  *noted = false;
  if (n < 4 || n > kReplyTextMax || (frame[3] != kReplyAccepted && frame[3] != kReplyRefused)) return;
  if (awaitingReply == 0 || sent == 0 || expectedSequence != static_cast<uint8_t>(frame[0]) ||
      pendingCommand != CommandDigits(frame))
    return;
  // Kept before the interpretation: a copy coming in during a read that the interpretation
  // nests on this link is known already.
  std::memcpy(lastMatchedReply, frame, static_cast<size_t>(n));
  lastMatchedReply[n] = '\0';
  lastMatchedLength = n;
  *noted = true;
}

// Reads and interprets frames until the wait ends, a deadline passes, the line is lost or the
// device stops. The loop is skipped when nothing was sent or no reply is expected; the closing
// part still turns a reply that is outstanding into an error code.
CommandBase* MfdLink::PollReplies(uint32_t ms) {
  if (transport != nullptr && !transport->IsLineLost() && expectReplyNow != 0 && sent != 0) {
    Deadline local{};
    // Two limits run side by side: this one is restarted by incoming frames, while linkDeadline
    // runs on from the moment the command was written.
    local.Start(ms);
    // Read once at entry. In the first poll of WriteAndWait, commandText still holds the previous
    // command, so this is that command's number.
    const uint16_t number = CommandDigits(commandText);
    char frame[kReplyBufferSize + 1];
    for (;;) {
      if (WaitEnds()) break;
      if (activeReplyTimeout != 0 && linkDeadline.Remaining() == 0) break;
      if (host != nullptr) host->PumpMessages();
      // A stop must end in an error even while a cancellation waits for the station's reply with
      // awaitingReply already 0; setting it to 1 makes the closing part record one.
      if (ThreadState.load() != 0) {
        awaitingReply = 1;
        break;
      }
      int32_t n = transport->ReadString(frame, kReplyBufferSize);
      while (n > 0) {
        frame[n] = '\0';
        if (IsRepeatedReply(frame, n)) {
          // Interpreted again, it would be booked twice and its follow-up reads would take the
          // waiting command's reply.
          if (host != nullptr) {
            char line[200];
            std::snprintf(line, sizeof line, "********** resposta repetida ignorada - RX: %.128s", frame);
            host->Trace("@ ", line);
          }
          // A skipped copy does not restart the local wait, so repeats alone cannot prolong it.
          n = transport->ReadString(frame, kReplyBufferSize);
          continue;
        }
        // Taken before the interpretation, which may clear the flag; it is put back below if the
        // frame answers a different command.
        const uint8_t kept = awaitingReply;
        const uint16_t r = CommandDigits(frame);
        if (r == kCommandReadRegisters && n > 3) AppendRegisterToken(frame);
        if (r == kCommandFillCheque || r == kCommandMicr) stationReplySeen = 1;
        bool noted = false;
        NoteExpectedReply(frame, n, &noted);
        if (host != nullptr) host->FeedReply(frame, &n);
        // Not taken after all (a header out of range): nothing is known to have been matched.
        if (noted && expectedSequence != kNoSequence) lastMatchedLength = 0;
        local.Start(kAfterFrameWaitMs);
        // A late authentication or cheque reply answers no other command.
        if ((r == kCommandAuthenticate || r == kCommandFillCheque) && pendingCommand != 0 &&
            pendingCommand != kCommandAuthenticate && pendingCommand != kCommandFillCheque)
          awaitingReply = kept;
        // Checked before the next read, so a frame that follows the awaited reply stays for a
        // later poll.
        if (WaitEnds()) break;
        n = transport->ReadString(frame, kReplyBufferSize);
      }
      if (WaitEnds()) break;
      if (local.Remaining() == 0 || transport->IsLineLost()) break;
      if (Settings().link.dsrTestEnabled == 1 && !transport->IsDsrReady()) {
        if (host != nullptr) host->Trace("@ ", "********** S   E   M      < D S R > !");
        break;
      }
      // A text line or voucher opening stops waiting early when the status flags or the last
      // printer code show one of these states; if its reply is still outstanding, the closing part
      // records the error.
      if (number == kCommandText || number == kCommandOpenCreditVoucher) {
        const uint16_t code = host != nullptr ? host->LastPrinterCode() : 0;
        if (statusFlags.flag5 != 0 || statusFlags.flag4 != 0 || code == 124 || code == 125 || code == 127)
          break;
      }
      // Nothing more has come: a line that can wait for the next byte is waited on.
      transport->WaitForInput(kReplyLookMs);
    }
  }
  // A missing CTS is traced and changes neither the status nor the wait.
  if (transport != nullptr && !transport->IsCtsReady() && host != nullptr)
    host->Trace("@ ", "********** S   E   M      < C  T  S > !");
  // The cause is chosen in this order: lost line, command sent but unanswered, command not sent.
  if (awaitingReply == 1) {
    if (IsLineLost())
      RecordError(kCodePortError);
    else if (sent != 0)
      RecordError(kCodeNoReply);
    else
      RecordError(kCodeNotSent);
  }
  // A later poll for the same command skips the loop, as its wait is over.
  expectReplyNow = 0;
  return this;
}

// One complete exchange: collect what the previous command still owes, reset the record, check and
// write the new text, then wait for its reply. The order matters, because the previous command's
// text and status are needed before the reset wipes them.
void MfdLink::WriteAndWait(const char* text, int32_t length) {
  (void)length;
  if (text == nullptr) text = "";
  ++exchangeDepth;
  ++exchangesUnderWay;
  uint32_t waitBefore = linkDeadline.duration;
  // Emptied per exchange, so StrikeReceived works on the registers that arrived during this call.
  registerList[0] = '\0';

  // Must be read before commandText is cleared below.
  const uint16_t previous = CommandDigits(commandText);
  const size_t previousLength = std::strlen(commandText);
  if ((previous == kCommandText || previous == kCommandOpenCreditVoucher) && previousLength >= 1 &&
      previousLength <= static_cast<size_t>(kPipelinedTextMax) && Settings().link.dsrTestEnabled == 0)
    waitBefore = kPipelinedWaitMs;
  // Returns quickly unless the previous command went out without waiting, since a finished poll
  // has cleared expectReplyNow.
  PollReplies(waitBefore);

  // The reply of a text line sent without waiting has now come (or not): a failure is kept for
  // the next command, which returns it instead of being sent.
  if (pipelinedText != 0 && statusCode != 0) pendingTextError = statusCode;
  pipelinedText = 0;
  cancelOfStationOperation = 0;
  stationReplySeen = 0;
  // Relies on the status of the previous command, so it has to come before statusCode is reset.
  if (CommandDigits(text) == kCommandCancelReceipt &&
      (previous == kCommandFillCheque || previous == kCommandMicr) && statusCode != 0)
    cancelOfStationOperation = 1;

  if (Settings().link.usbLink == 1 && transport != nullptr) transport->Open();

  std::memset(commandText, 0, sizeof commandText);
  std::memset(replyText, 0, sizeof replyText);
  shortName[0] = '\0';
  statusText[0] = '\0';
  secondaryText[0] = '\0';
  statusCode = 0;
  secondaryCode = 0;
  replyWord = 0;
  sent = 0;
  errorRecorded = 0;
  replyFields = "";

  std::strncpy(commandText, text, kCommandTextMax);
  // Replies are matched to this command by its first character.
  expectedSequence = static_cast<uint8_t>(commandText[0]);
  const uint16_t number = CommandDigits(commandText);
  pendingCommand = number;
  commandNumber = number;
  fields = commandText[0] != '\0' ? commandText + kCommandHeadLength : commandText;
  // Numbers 1 to 70 have table names; 0, given by CommandDigits for a malformed head, and 71 to 99
  // get an empty title.
  if (number > 0 && number < 71)
    TakeTableNames(number);
  else
    title = "";

  expectReplyNow = expectReply;
  awaitingReply = 1;
  ++commandCounter;
  sent = 0;

  // The first check that fails books its error and nothing is written; sent stays 0, and the poll
  // below then skips its loop.
  if (commandText[0] == '\0' || !IsDigit(commandText[1]) || !IsDigit(commandText[2])) {
    pendingCommand = 0;
    RecordError(kMfdUnknownCommand);
  } else if (pendingTextError != 0) {
    const uint16_t code = pendingTextError;
    // Cleared as it is reported, so one failed text line costs one following command and not every
    // later one.
    pendingTextError = 0;
    RecordError(code);
  } else if (IsLineLost()) {
    RecordError(kCodePortError);
  } else if (host != nullptr && !host->IsPrinterConnected() && !host->IsConnecting()) {
    // While the connection is being set up commands must pass, although the printer does not count
    // as connected yet.
    RecordError(kCodeCheckPrinter);
  } else {
    sent = transport->Write(text, static_cast<int32_t>(std::strlen(text))) != 0 ? 1 : 0;
  }

  // Started after the write, so the time spent writing does not shorten the reply time.
  activeReplyTimeout = linkDeadline.Start(sent != 0 ? nextReplyTimeout : kNotSentDeadlineMs);
  // A changed timeout holds for one command; Transact therefore sets it anew before each repeat.
  nextReplyTimeout = defaultReplyTimeout;

  if (sent != 0 && number == kCommandText &&
      (previous == kCommandText || previous == kCommandOpenCreditVoucher)) {
    // The text line returns without its reply; the first poll of the next WriteAndWait collects
    // it. Both counters are taken back here because the normal end of the exchange is skipped.
    pipelinedText = 1;
    --exchangeDepth;
    --exchangesUnderWay;
    return;
  }

  PollReplies(IsIn(kLongCommands, number) ? kLongWaitMs : kShortWaitMs);
  --exchangeDepth;
  // Zero means that no exchange is left on either link; a nested register read leaves the ending
  // to the outer one.
  const bool outermost = --exchangesUnderWay == 0;
  if (host != nullptr) {
    if (outermost) host->EndExchange();
    if (host->PortLost()) {
      char line[200];
      std::snprintf(line, sizeof line,
                    "********** Erro de comunicacao - porta serial reprogramada - TX: %.128s", commandText);
      host->Trace("@ ", line);
      return;
    }
    host->RestartKeepAlive(kKeepAliveMs);
  }
}

// Removes from the request every register that has arrived. With "C12D3" received, "C12D3E"
// becomes "-12-3E" and is then compacted to "E"; an empty result means nothing is missing.
void MfdLink::StrikeReceived(char* requested) const {
  const char* p = registerList;
  while (*p != '\0') {
    if (!IsAlpha(*p)) {
      ++p;
      continue;
    }
    const char letter = *p;
    const char* digits = p + 1;
    size_t digitCount = 0;
    while (IsDigit(digits[digitCount]) && digitCount < 15) ++digitCount;
    p = digits + digitCount;

    // The token itself (its letter followed by exactly its digits), else the letter alone.
    char* hit = nullptr;
    for (char* q = requested; *q != '\0'; ++q) {
      if (*q != letter || std::strncmp(q + 1, digits, digitCount) != 0) continue;
      // The number must end here too: a received C1 must not strike C12.
      if (IsDigit(q[1 + digitCount])) continue;
      hit = q;
      break;
    }
    // A request may name the letter with no number or a different one: a received "T0" strikes a
    // plain "T".
    if (hit == nullptr) hit = std::strchr(requested, letter);
    // Received letters are stored in upper case, so a request in lower case is found here.
    if (hit == nullptr) hit = std::strchr(requested, OtherCase(letter));
    if (hit != nullptr) *hit = '-';
  }

  // Keep each letter left together with its digits.
  char* out = requested;
  // Compacts in place, which works because out cannot overtake in. A struck mark goes together
  // with the digits behind it, as do separators.
  const char* in = requested;
  while (*in != '\0') {
    if (IsAlpha(*in)) {
      *out++ = *in++;
      while (IsDigit(*in)) *out++ = *in++;
    } else {
      ++in;
      while (IsDigit(*in)) ++in;
    }
  }
  *out = '\0';
}

// Sends a command and, for register reads (34), repairs losses: a failed read is repeated once,
// then registers still missing from a selection are requested by themselves. Other commands get a
// single exchange.
void MfdLink::Transact(const char* text, int32_t length) {
  if (text == nullptr) text = "";
  const int32_t textLength = static_cast<int32_t>(std::strlen(text));
  // A negative length, or one beyond the terminator, is replaced by the real text length.
  if (length < 0 || length > textLength) length = textLength;
  const int32_t n = length >= 128 ? kResendLimit : length;
  Deadline local{};
  local.Start(kTransactMs);
  char requested[kCommandTextMax + 1] = {};
  const bool isRead = length >= 3 && text[1] == '3' && text[2] == '4';
  // The selection starts after the four-character head: "+34|C12" has n = 7, so the three bytes
  // "C12" are copied.
  if (isRead && text[3] == '|' && n > 4) {
    std::memcpy(requested, text + 4, static_cast<size_t>(n - 4));
    requested[n - 4] = '\0';
  }
  // A read without a selection gets at most 5 seconds for its first attempt.
  if (isRead && requested[0] == '\0' && nextReplyTimeout > kResendSelectionMs)
    nextReplyTimeout = kResendSelectionMs;

  WriteAndWait(text, length);

  if (statusCode != 0 && isRead && local.Remaining() > 0) {
    const uint32_t limit = requested[0] != '\0' ? kResendSelectionMs : kResendEmptyMs;
    if (nextReplyTimeout > limit) nextReplyTimeout = limit;
    char again[kResendLimit + 1];
    std::memcpy(again, text, static_cast<size_t>(n));
    again[n] = '\0';
    // The repeat carries the star in place of the original sequence character, so its reply is
    // matched under the star.
    again[0] = '*';
    WriteAndWait(again, n);
    if (requested[0] == '\0') return;
  }
  if (requested[0] == '\0') return;

  // With two re-requests allowed, the passes with reRequests 0 and 1 send; the third strikes once
  // more and books the port error if something is still missing.
  for (int reRequests = 0;; ++reRequests) {
    StrikeReceived(requested);
    if (requested[0] == '\0') return;
    if (reRequests >= kReRequests) {
      RecordError(kCodePortError);
      return;
    }
    // With the budget used up, the status of the last exchange stands as the result.
    if (local.Remaining() == 0) return;
    if (nextReplyTimeout > kResendSelectionMs) nextReplyTimeout = kResendSelectionMs;
    char again[kCommandTextMax + 8];
    // The eight spare bytes hold the four-character head and the terminator even for the longest
    // selection.
    std::snprintf(again, sizeof again, "*34|%s", requested);
    WriteAndWait(again, static_cast<int32_t>(std::strlen(again)));
  }
}

// Posts the command to the TX/RX thread and waits for it while pumping messages, or runs Transact
// at once where the thread is not needed. Failures are recorded on this link, which is returned in
// each case.
MfdLink* MfdLink::SendViaThread(const char* text, int32_t length) {
  if (text == nullptr) text = "";
  const uint16_t number = CommandDigits(text);
  if (transport == nullptr || ThreadState.load() != 0) {
    RecordError(kCodePortError);
    return this;
  }

  CommandBase* current = host != nullptr ? host->CurrentLink() : this;
  CommandBase* second = host != nullptr ? host->SecondLink() : nullptr;
  const bool connected = host != nullptr && host->IsPrinterConnected();
  // The TX/RX thread itself must go direct: it would otherwise wait for a request that it alone
  // can carry out.
  if (TxRxMailbox::OnTxRxThread() || (current != second && (connected || IsIn(kDirectCommands, number)))) {
    Log("no STX - passando direto sem semaforo ");
    Transact(text, length);
    return this;
  }

  Deadline wait{};
  wait.Start(kMailboxWaitMs);
  if (host != nullptr) host->PumpMessages();
  for (;;) {
    if (ThreadState.load() != 0) {
      Log("no STX - saindo do Thread 1");
      RecordError(kCodePortError);
      return this;
    }
    bool taken = false;
    // A request still posted by another caller occupies the mailbox, so the semaphore is tried
    // once the slot is free.
    if (MfdMailbox.state.load() == kMailboxPosted)
      MfdMailbox.WaitWhilePosted(10);
    else
      taken = WaitThreadSemaphoreLogged(100);
    // The stop may have come during the wait; a semaphore already taken has to be given back
    // before leaving.
    if (ThreadState.load() != 0) {
      if (taken) {
        Log("no STX - saindo do Thread 2");
        ReleaseThreadSemaphore();
      }
      RecordError(kCodePortError);
      return this;
    }
    if (taken) break;
    if (wait.Remaining() == 0) {
      RecordError(kCodePortError);
      return this;
    }
    if (host != nullptr) host->PumpMessages();
  }

  Log("no STX OK ");
  // Connecting and disconnecting leave the thread of the host uninterrupted; for other commands
  // InterruptThread here is matched by EnableThread at the end.
  const bool suspend = number != kCommandConnectApplication && number != kCommandDisconnectApplication;
  if (suspend) {
    if (host != nullptr) host->InterruptThread();
  } else if (host != nullptr) {
    host->Trace("! ", number == kCommandConnectApplication ? "enviando comando de conexao"
                                                           : "enviando comando de desconexao");
  }

  // The TX/RX thread carries the exchange out with the line lock this thread holds.
  LineLock* line = &transport->ExchangeLock();
  // Lent before the request is posted, as the thread may start on it immediately; TakeBack below
  // follows the wait.
  line->Lend();
  std::strncpy(MfdMailbox.buffer, text, kMailboxTextMax);
  // strncpy writes no terminator when the text fills the buffer.
  MfdMailbox.buffer[kMailboxTextMax] = '\0';
  MfdMailbox.length.store(static_cast<int32_t>(std::strlen(MfdMailbox.buffer)));
  // Set last, after text and length, because this value is what tells the thread that the request
  // is complete.
  MfdMailbox.state.store(kMailboxPosted);
  // Released after posting, so the next caller to look finds the slot occupied and waits.
  ReleaseThreadSemaphore();
  if (MfdMailbox.kick != nullptr) MfdMailbox.kick->Release();

  // Waits in short slices, so that messages keep being pumped and an ended thread or a device stop
  // is noticed.
  while (MfdMailbox.running.load() == 1 && MfdMailbox.state.load() == kMailboxPosted &&
         ThreadState.load() == 0) {
    MfdMailbox.WaitWhilePosted(10);
    if (host != nullptr) host->PumpMessages();
    if (MfdMailbox.state.load() != kMailboxPosted) break;
    platform::SleepMs(0);
    if (host != nullptr) host->PumpMessages();
  }
  // The thread is gone (or the device stops) with the request still posted: nothing answered.
  if (MfdMailbox.state.load() == kMailboxPosted && MfdMailbox.running.load() != 1) {
    MfdMailbox.state.store(kMailboxIdle);
    RecordError(kCodePortError);
  }
  line->TakeBack();

  if (suspend && host != nullptr) host->EnableThread();
  return this;
}

// Plain function with the signature a thread start needs; the loop itself is the mailbox's
// ThreadBody.
void MfdTxRxThread(void* mailbox) {
  TxRxMailbox::ThreadBody(mailbox);
}

bool StartMfdTxRxThread() {
  return MfdMailbox.Start(&MfdTxRxThread);
}

void StopMfdTxRxThread() {
  MfdMailbox.Stop();
}
