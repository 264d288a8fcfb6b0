// MatrixLink: one command context of the dot-matrix driver. It writes each escape command
// (ESC '.' two digits, arguments, '}') raw through the link selector's active member, collects
// the '.' ... '}' reply frames and hands each to the driver's reply interpretation; the
// process-wide mailbox of the dot-matrix TX/RX thread that carries the caller's commands out.
#pragma once
#include <atomic>
#include <cstdint>

#include "protocol/command_base.h"
#include "protocol/txrx_mailbox.h"

class CharDevice;
class LinkSelector;

// What a dot-matrix link needs of the driver that owns it (the dot-matrix driver implements it
// over its host; tests may use a small host of their own). The TX/RX thread serves it: a posted
// request goes to TransactEscape on the current link, and is refused without a device.
class MatrixLinkHost : public TxRxClient {
 public:
  CommandBase* RequestLink(int32_t) override { return CurrentLink(); }
  // The exchange, with the line lock that the poster lent.
  void CarryOut(CommandBase* link, const char* text, int32_t length, uint16_t command) override;

  // Hands one reply frame (writable, NUL-terminated) to the reply interpretation.
  virtual void FeedReply(char* reply, int32_t* length) = 0;
  virtual bool IsPrinterConnected() = 0;
  // True while the connect procedure runs (commands go to a printer not yet marked connected).
  virtual bool IsConnecting() = 0;
  // Runs the window-message pump once; false when the application is ending.
  virtual bool PumpMessages() = 0;
  // The device's current command context; null when there is no device.
  virtual CommandBase* CurrentLink() = 0;
  // One spy-log line.
  virtual void Trace(const char* prefix, const char* text) = 0;

  // The block transfer's view of the device: no reply is awaited any longer (the reply command
  // is 0); the interruption message on the status display; the display emptied when it shows
  // a message.
  virtual void ClearReplyCommand() {}
  virtual void ShowInterruptMessage() {}
  virtual void ClearStatusMessage() {}
};

// Library codes of the dot-matrix links besides those of support/library_codes.h.
constexpr int16_t kMatrixSyntaxError = 23;     // "Erro de Sintaxe!"
constexpr int16_t kMatrixUnknownCommand = 29;  // "Comando desconhecido!"

// The escape command's framing bytes.
constexpr char kMatrixEscape = '\x1B';
constexpr char kMatrixCommandClose = '}';

// A reply may take this long to begin; a '-' refusal gives the next attempt this much.
constexpr uint32_t kMatrixRetryWaitMs = 10000;
constexpr uint32_t kMatrixFrameWaitMs = 1000;
// Refusals answered by writing the command again, unless the command counter is negative.
constexpr int kMatrixRewrites = 3;
constexpr int kMatrixReplyCopyMax = 2000;

// Block kinds of a reading, in the link's transferCode while a transfer runs (first block, later
// blocks), by the transfer's mode: 0 to a file, 1 to a buffer, other modes.
constexpr int16_t kTransferFirstBlock[3] = {228, 413, 409};
constexpr int16_t kTransferLaterBlock[3] = {401, 412, 407};

class MatrixLink : public CommandBase {
 public:
  MatrixLink(LinkSelector* transport, CommandDevice* device, MatrixLinkHost* host);
  ~MatrixLink() override = default;

  // Writes one command: its bytes up to the closing '}' (a '}' among them becomes a blank, in
  // the text too), then drops whatever waits on the input, then the '}' alone, so that no byte
  // that came before the printer executes the command is taken for its reply. False for a text
  // of one character or none, or when a write failed.
  bool WriteEscape(char* text);
  // One complete exchange under the pending command number n; the result is the status code.
  void TransactEscape(uint16_t n, const char* text) override;
  // Posts the command to the TX/RX thread and waits until it was carried out (at once on this
  // thread when a post is already waiting: a command written from inside the reply
  // interpretation); returns the link, whose status code the caller reads.
  MatrixLink* SendViaThread(uint16_t n, const char* text);
  void SetInterrupt(uint8_t flag) { interruptRequested = flag; }
  // Sends the reading command on this link and writes the data of its blocks into the file at
  // path (the block transfer); out receives the text of a refusal. The result: minus the
  // refusal's message code, 402 when interrupted, else the status code of the host's current
  // link (0 when all went well).
  int32_t TransferToFile(int32_t mode, uint16_t n, const char* text, const char* path, char* out,
                         int outSize);

  // The byte stream of the line (the link selector's active member); null without one.
  CharDevice* Line() const;
  bool IsLineLost() const;

  MatrixLinkHost* host;
  // Set to make a running block transfer stop; cleared at the start of each transfer.
  std::atomic<uint8_t> interruptRequested{0};
  // The kind of the block just received during a transfer; 0 outside transfers.
  std::atomic<int16_t> transferCode{0};

 private:
  // Clears the context for a new command of pending number n and text.
  void StartCommand(uint16_t n, const char* text);
  void RecordError(int16_t code);
  bool Pump();
};

// The mailbox of the dot-matrix TX/RX thread ("Thread TX RX Matricial"), served under the
// mailbox semaphore (WaitMatrixMailboxLock).
extern TxRxMailbox MatrixMailbox;
// 1 while a caller waits for the thread to carry its post out.
extern std::atomic<int32_t> MatrixPostWaiting;

// The thread's body (the argument is its mailbox).
void MatrixTxRxThread(void* mailbox);
// Starts the thread at the lowest priority and returns once it runs; false when the system
// refuses it.
bool StartMatrixTxRxThread();
// Asks the thread to leave its loop and waits for it to end.
void StopMatrixTxRxThread();
