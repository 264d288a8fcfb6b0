// MfdLink: one command context of the MFD driver, which numbers each command with its sequence
// character, writes it through the link selector, waits for the reply and hands every reply frame
// to the driver; the process-wide mailbox of the MFD TX/RX thread that sends the commands.
#pragma once
#include <atomic>
#include <cstdint>

#include "protocol/command_base.h"
#include "protocol/txrx_mailbox.h"
#include "support/library_codes.h"

class LinkSelector;

// What an MFD link needs of the driver that owns it (the MFD driver implements it over its
// host; tests use a small host of their own). The TX/RX thread serves it: a request of some
// length goes to Transact on the current link.
class MfdLinkHost : public TxRxClient {
 public:
  CommandBase* RequestLink(int32_t length) override { return length != 0 ? CurrentLink() : nullptr; }
  // Runs on the TX/RX thread with the line lock that the posting caller lent it.
  void CarryOut(CommandBase* link, const char* text, int32_t length, uint16_t) override;

  // Hands one reply frame (writable, NUL-terminated) to the reply interpretation.
  virtual void FeedReply(char* reply, int32_t* length) = 0;
  // True when the port was lost (the driver's port check, which takes the printer off line).
  virtual bool PortLost() = 0;
  virtual void RestartKeepAlive(uint32_t ms) = 0;
  virtual bool IsPrinterConnected() = 0;
  // True while the connect procedure runs (commands are then sent to a printer not yet marked
  // connected).
  virtual bool IsConnecting() = 0;
  // Suspends and resumes the device thread around one exchange.
  virtual void InterruptThread() = 0;
  virtual void EnableThread() = 0;
  // The device's current command context and its second one (the caller's commands).
  virtual CommandBase* CurrentLink() = 0;
  virtual CommandBase* SecondLink() = 0;
  // The command number and the code of the last reply seen.
  virtual uint16_t LastReplyCommand() = 0;
  virtual uint16_t LastPrinterCode() = 0;
  // An exchange ended: no command awaits its reply any longer (the last reply command is 0).
  virtual void EndExchange() = 0;
  virtual void PumpMessages() = 0;
  // One spy-log line.
  virtual void Trace(const char* prefix, const char* text) = 0;
};

constexpr int kRegisterListSize = 160;
// The register list takes tokens while it is shorter than this.
constexpr int kRegisterListFill = 150;

// Link codes of a failed exchange (the text comes from the error-text lookup).
constexpr uint16_t kMfdUnknownCommand = 29;
// (and the library codes kCodePortError, kCodeNoReply, kCodeNotSent, kCodeCheckPrinter)
// The printer reports itself busy: a register read is sent again.
constexpr uint16_t kMfdBusy = 193;

constexpr int16_t kLinkAFirstSequence = 48;
constexpr int16_t kLinkALastSequence = 127;
constexpr int16_t kLinkBFirstSequence = 128;
constexpr int16_t kLinkBLastSequence = 255;
// The sequence character of a link's first command after a reset, and of commands 39 and 40.
constexpr int16_t kStarSequence = '*';
constexpr uint16_t kNoSequence = 0xFFFF;

class MfdLink : public CommandBase {
 public:
  // Over the device's transport; sequence characters firstSequence..lastSequence.
  MfdLink(LinkSelector* transport, CommandDevice* device, MfdLinkHost* host, int16_t firstSequence,
          int16_t lastSequence);
  ~MfdLink() override = default;

  // One command with the re-sending rules of the register read (command 34); the result is the
  // status code.
  void Transact(const char* text, int32_t length) override;
  void TransactEscape(uint16_t, const char*) override {}
  // Reads and hands on reply frames until the pending command is answered or the wait ends.
  CommandBase* PollReplies(uint32_t ms) override;

  // Takes the sequence character of the command being built into currentSequence and
  // advances nextSequence through the link's range ('*' after a reset).
  void NextSequenceChar();
  // One exchange: write the text and wait for its reply.
  void WriteAndWait(const char* text, int32_t length);
  // The command writer's entry: the exchange on the TX/RX thread (or directly, for link A and
  // the direct commands); the caller reads the status code.
  MfdLink* SendViaThread(const char* text, int32_t length);
  // Back to '*' for the next command.
  void ResetSequence();
  // True when the next command would carry '*' (after construction or a reset).
  bool NextIsStar() const { return nextSequence < firstSequence || nextSequence > lastSequence; }

  // What a nested exchange on this link (a register read run from inside the interpretation of
  // this link's own reply) would overwrite; the nested read saves it before and restores it
  // after, so that the outer command keeps its own outcome.
  struct SavedContext {
    CommandContextRecord record;
    const char* title;
    const char* replyFields;
    Deadline linkDeadline;
    uint32_t activeReplyTimeout;
    uint8_t expectReplyNow;
    char registerList[kRegisterListSize];
  };
  void SaveContext(SavedContext* saved) const;
  void RestoreContext(const SavedContext& saved);
  // True while an exchange of this link is under way (its reply is being waited for or
  // interpreted).
  bool InExchange() const { return exchangeDepth > 0; }

  MfdLinkHost* host;
  int16_t nextSequence = kStarSequence;
  uint16_t currentSequence = kNoSequence;
  uint16_t lastReplySequence = 0;  // written by the reply matching
  int16_t firstSequence;
  int16_t lastSequence;
  // Registers received for a command 34: letter and number tokens ("A0I1E15").
  char registerList[kRegisterListSize] = {};
  // Nesting depth of WriteAndWait on this link.
  int32_t exchangeDepth = 0;
  // The last command was a text line (25) sent without waiting for its reply.
  uint8_t pipelinedText = 0;
  // A refused or unanswered pipelined text line: its code, returned by the next command.
  uint16_t pendingTextError = 0;
  // A cancellation (08) sent while a cheque filling or MICR reading was under way: its wait
  // goes on after the matched reply until that operation's reply comes in.
  uint8_t cancelOfStationOperation = 0;
  uint8_t stationReplySeen = 0;
  // The last reply frame matched to this link's command, as it came from the line (its
  // sequence character is lastReplySequence). The printer answers a repeated frame again, and
  // the line can deliver a frame twice: that same frame coming in while another command waits
  // is not handed on.
  char lastMatchedReply[kReplyTextMax + 1] = {};
  int32_t lastMatchedLength = 0;
  // The driver's other link over the same line (null when alone): a copy of its last matched
  // reply read here, during a read nested in that reply's interpretation, is recognised too.
  MfdLink* peer = nullptr;

 private:
  // True when the frame can only be a second copy of a reply already matched: the same bytes as
  // the last matched reply of this link or its peer, while this link waits for a command and
  // neither link waits for a reply under the frame's sequence character.
  bool IsRepeatedReply(const char* frame, int32_t n) const;
  // Keeps the frame as the last matched reply when it is the final reply the waiting command
  // expects (its sequence character and number); MatchPendingReply makes it so.
  void NoteExpectedReply(const char* frame, int32_t n, bool* noted);
  void RecordError(uint16_t code);
  void AppendRegisterToken(const char* frame);
  // Compares the register list with what was asked; what remains of requested (compacted).
  void StrikeReceived(char* requested) const;
  bool IsLineLost();
  bool WaitEnds();
};

// The mailbox of the MFD TX/RX thread ("Thread TX RX STX"): one request at a time.
extern TxRxMailbox MfdMailbox;

// The body of the TX/RX thread (the argument is its mailbox).
void MfdTxRxThread(void* mailbox);
// Starts the thread at the lowest priority; false when the system refuses it.
bool StartMfdTxRxThread();
// Asks the thread to leave its loop and waits for it to end.
void StopMfdTxRxThread();
