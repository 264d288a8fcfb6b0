// The register replies of the MFD printers (command 34): each register's fields, taken apart by
// letter and selection mask into the device's cached records and the parameter set.
#pragma once
#include <cstdint>

#include "protocol/mfd_reply_header.h"
#include "protocol/printer_error_log.h"
#include "records/device_snapshot.h"

class CommandBase;

// What the register parser needs of the device beyond the records it writes.
class MfdRecordHost {
 public:
  virtual ~MfdRecordHost() = default;
  // The first length digits as an amount text of 2 decimals (the device's amount formatting).
  virtual void FormatAmount(const char* digits, char* output, int outputSize, int16_t length) = 0;
  // The device's error text of a code.
  virtual const char* ErrorText(int16_t code) = 0;
  // The device's code page, into which printer texts ("ISO-8859-1") are converted.
  virtual const char* CodePage() = 0;
  // The device's parsing of 33-character payment records; the number parsed.
  virtual int16_t ParsePaymentRecords(const char* source, PaymentRecord* records, int16_t maximum) = 0;
};

// Where the register replies go: the data block's records, the device's own cached-records area
// (capacity record, last reduction, application identification), the parameters proper and
// the driver's fields.
struct MfdRegisterTarget {
  DeviceSnapshot* block;
  DeviceStatusArea* area;
  ParameterBlock* parameters;
  int16_t* loggedCodes;     // the driver's 10 logged codes
  uint32_t* usedSizeParts;  // the two parts of the detail-tape memory's used size
  uint32_t* mfdUsedBytes;   // their sum, as the driver keeps it
};

// Longest register data taken from one reply.
constexpr int kRegisterDataMax = 2000;

// Takes one register reply apart: its letter, its selection mask (a bit set or a value, as the
// register says) and the data after the mask, of which at most length bytes are read (a NUL
// ends them earlier); fields past the end read as empty.
void ParseMfdRegister(const MfdRegisterTarget& target, MfdRecordHost& host, char letter, uint16_t mask,
                      const char* data, int32_t length);

// A base-100 sum written as a 16-digit amount text through the host's amount formatting.
void StoreBase100Amount16(MfdRecordHost& host, const uint8_t* value, char* output, int outputSize);

// ---- The reply interpretation over its host (the MFD driver adapts itself and its device to it;
// tests use a host of their own).

class MfdInterpreterHost : public MfdRecordHost, public ReplyHeaderHost {
 public:
  // The device's current command context, and the driver's two links.
  virtual CommandBase* CurrentLink() = 0;
  virtual void SetCurrentLink(CommandBase* link) = 0;
  virtual CommandBase* LinkA() = 0;
  virtual CommandBase* LinkB() = 0;
  // Where the link records the sequence character of a reply it takes (null: not kept).
  virtual uint16_t* LastReplySequence(CommandBase* link) = 0;
  // Link B's sequence character of the command under way (kNoSequence when none), which the
  // item accounting clears so that one sale is booked once.
  virtual uint16_t* LinkBSequence() = 0;
  // The register read of a selection (nested replies pass through the interpretation); 0 when
  // every register came.
  virtual int32_t ReadRegisters(const char* selection) = 0;
  // Asks for the register read of the selection at the start of the next exported call.
  virtual void DeferRegisterRead(const char* selection) = 0;
  virtual void ResetPrinterData(uint8_t all) = 0;
  virtual void InitDocumentState() = 0;
  virtual void AddToAmountText(char* text, int textSize, const uint8_t* addend) = 0;
  virtual void CallUserHook(const char* reply, int32_t length) = 0;
  virtual void StatusDisplay(const char* reply, int32_t length) = 0;
  virtual void ReplyMonitor(const char* reply, int32_t length) = 0;
  virtual void TraceReply(const char* reply) = 0;
  // A memory capture block (first byte GS).
  virtual void CaptureBlock(const char* reply, int32_t length) = 0;
  // The pending additional receipt and family report of an MFD device.
  virtual void AfterReply() = 0;
  // Code 187: the reconnection runs later, from the device thread's poll.
  virtual void RequestReconnect() = 0;
  // The printer now listens at the speed: the link is re-opened there (and the settings read
  // back) once the command's exchange is over, on the caller's thread or at the device thread's
  // next poll, never from inside the exchange.
  virtual void ChangeSpeed(uint32_t speed) = 0;
  // One row of the logo written raw to the line, then the pause after it.
  virtual void SendLogoRow(const uint8_t* row, int count) = 0;
  virtual void WritePrinterErrorLog(uint16_t code, int slot) = 0;
  // The current link's reply deadline started again with its time-out plus extraMs.
  virtual void ExtendReplyDeadline(uint32_t extraMs) = 0;
  virtual void SetReplyTimeout(uint32_t ms) = 0;
  // The current link's wait ended with the code as its outcome (a document-station notice).
  virtual void EndWait(CommandBase* link, uint16_t code) = 0;
  // The pending-report check of the device (the document mode is 1 or 2).
  virtual void SetFamilyReportCheck() = 0;
};

// The driver state that the interpretation reads and writes.
struct MfdInterpreterState {
  MfdReplyState* replyState;
  MfdRegisterTarget target;
  int8_t* recordsLoaded;
  uint8_t* errorLoggingGuard;
  const uint8_t* logoBlock;  // kLogoBlockSize bytes, or null
  uint8_t mfdDevice;         // the device's MFD flag
};

// Register selections of the follow-up reads.
constexpr const char kErrorLogSelection[] = "A4I17S1J2G64";
constexpr const char kItemAdjustSelection[] = "A1D3E3L7";
constexpr const char kVoucherSelection[] = "A6L12MM1M2M4";

// Interprets one reply frame into the records (the steps of the MFD reply interpretation).
void InterpretMfdReply(MfdInterpreterState& state, MfdInterpreterHost& host, char* reply, int32_t* length);
// The follow-up of a '+' reply to command: the local booking or the register read; the read
// result (0 when nothing was read). The waiting context keeps its outcome across the reads.
int32_t MfdFollowUp(MfdInterpreterState& state, MfdInterpreterHost& host, uint16_t command,
                    CommandBase* waiting);
// True when the printer's '+' reply to the command is followed by a register read or the item
// accounting: the command changes what the records hold, so a lost reply leaves them stale.
bool MfdCommandChangesRecords(uint16_t command);
// Books the sale (2) or non-fiscal operation (21) that link B sent; the read result.
int32_t MfdAccountItem(MfdInterpreterState& state, MfdInterpreterHost& host, uint16_t command,
                       const char* fields, CommandBase* waiting);
// Commands 66 and 67: the speed in the reply data, when it is one the link offers; true when the
// host was told of it.
bool MfdApplySpeedChange(MfdInterpreterHost& host, const char* replyData);

// One printer error log line for the code and slot (0..9), kept in the driver's error log.
void WriteMfdPrinterErrorLog(PrinterErrorLog& log, const DeviceSnapshot& block, const char* userCnpj,
                             int16_t code, int32_t slot);
