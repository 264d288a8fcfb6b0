// MfdProtocol: the protocol driver of the MFD printers. It owns the two MFD links, writes every
// numbered command (SendCommand), reads the printer's registers, identifies the printer, runs
// the readings on paper, into a buffer or into a file, and interprets every reply into the
// device's records.
//
// Its operations are defined in several files: the driver object and the command writer in
// mfd_protocol.cpp, the command set in mfd_command_set.cpp, the reply interpretation in
// mfd_reply_interpretation.cpp, the register replies in mfd_register_replies.cpp and the memory
// captures in mfd_capture_operations.cpp.
#pragma once
#include <atomic>
#include <cstdint>

#include "protocol/command_table.h"
#include "protocol/driver_host.h"
#include "protocol/mfd_link.h"
#include "protocol/mfd_memory_capture.h"
#include "protocol/mfd_reply_header.h"
#include "protocol/printer_error_log.h"
#include "protocol/protocol_driver.h"
#include "support/file_stream.h"
#include "support/library_codes.h"

class LineLock;
class MfdProtocol;

// The one MFD driver while it exists.
extern MfdProtocol* CurrentMfdDriver;

constexpr int kLogoBlockSize = 6278;
constexpr int kLogoRowsOffset = 512;
constexpr int kLogoRowBytes = 30;
constexpr int kLogoRowCapacity = 192;
constexpr int kLogoWidthOffset = 6272;
constexpr int kLogoRowCountOffset = 6274;
constexpr uint32_t kNoMfdUsage = 0xFFFFFFFFu;
constexpr int kMfdCommandBufferSize = 1250;
constexpr int kReadingCommandMax = 280;
// The pause after the line is re-opened at a new speed, for the printer to follow.
constexpr uint32_t kSpeedChangePauseMs = 500;

// Mode bits of a reading.
constexpr int32_t kReadingRtf = 0x01;
constexpr int32_t kReadingOverLine = 0x04;
constexpr int32_t kReadingToFile = 0x08;
constexpr int32_t kReadingAppend = 0x10;
constexpr int32_t kReadingCp860 = 0x80;

// Identification flag bit: the short first load.
constexpr int32_t kIdentifyShortLoad = 8;

class MfdProtocol : public ProtocolDriver, public MfdLinkHost {
 public:
  // Builds both links over the host's transport and starts the TX/RX thread; a failure shows its
  // message and ends the process, as the driver cannot work without them.
  MfdProtocol(DriverHost* device, int32_t ignored);
  ~MfdProtocol() override;

  // ---- driver object, register reads and identification (mfd_protocol.cpp)

  int32_t ResetLinkState() override;
  int32_t PollDevice() override;
  int32_t CheckPortDisconnected() override;
  void StopTxRxThread() override;
  void EnterBusy() override { ++busyCount; }
  void LeaveBusy() override { --busyCount; }
  bool Identify(int32_t flags) override;
  int32_t ReadStatus() override;
  int32_t ReadRegisters(const char* selection) override;  // 34
  int32_t ReadDateTime() override;
  // Formats the command (sequence character, two digits, the fields after "|") into a
  // kMfdCommandBufferSize buffer and sends it on the current link; its status code. The
  // expected kind is not used by the MFD printers.
  int32_t SendCommand(int32_t expectedKind, const char* format, ...) override;
  bool RefreshStatus() override;
  int32_t ReadSerialNumber() override;
  int32_t ReadGrandTotal() override;
  int32_t GetProtocolKind() override { return kMfdProtocolKind; }
  CommandBase* LinkA() override { return linkA; }
  CommandBase* LinkB() override { return linkB; }
  uint32_t ReadMfdUsage() override;
  uint32_t GetMfdCapacity() override;

  // The lock of the line both links talk over (null without a line).
  LineLock* ExchangeLock();
  // The register read with link A current (directly on the caller's thread).
  int32_t ReadRegistersOnLinkA(const char* selection);
  // One reading: mode bits as kReading*; a file name, or a buffer and its size, or neither
  // (on paper). The current link's status code.
  int32_t RunReading(const char* commandText, int32_t mode, const char* fileName, char* buffer,
                     uint32_t size);
  // The reading commands built for RunReading: X reading (15), parameter reading (19), the
  // fiscal-memory reading by reduction counters (17) or dates (18) with 'C' or 'S', and the
  // detail tape by document counters (44) or dates (45). The date forms are chosen when
  // either bound is longer than 6 characters; a null bound is sent empty.
  int32_t RunXReading(int32_t mode, const char* fileName, char* buffer, uint32_t size);
  int32_t RunParameterReading(int32_t mode, const char* fileName, char* buffer, uint32_t size);
  int32_t RunFiscalMemoryReading(const char* start, const char* end, char formLetter, int32_t mode,
                                 const char* fileName, char* buffer, uint32_t size);
  int32_t RunDetailTapeReading(const char* first, const char* last, int32_t mode, const char* fileName,
                               char* buffer, uint32_t size);
  // The modes of the three forms of a reading.
  static int32_t BufferReadingMode(int32_t mode) { return (mode & ~kReadingToFile) | kReadingOverLine; }
  static int32_t FileReadingMode(int32_t mode) { return mode | kReadingOverLine | kReadingToFile; }

  // The stale-data rule after a refused fiscal command: a non-zero result (for command 08
  // positive and none of 23, 58, 96) marks the loaded data stale and zeroes the capacity words.
  // Returns the result.
  int32_t ApplyStaleRule(int32_t result);
  int32_t ApplyStaleRuleForCancel(int32_t result);
  // After a reset, link B's first command (numbered '*') is a register read, sent on link B.
  void OpenLinkB();
  // Records code for command in the current link without sending; returns the code.
  int32_t RecordWithoutSending(PrinterCommand command, uint16_t code);
  MfdLink* CurrentLink() override;
  uint8_t ModelLetter() const;
  // Zeroes the four capacity words (the API layer then treats the data as not loaded).
  void ZeroCapacities();

  // ---- command set (mfd_command_set.cpp)

  int32_t OpenReceipt() override;
  int32_t SellItem(const char* quantity, const char* code, const char* unitPrice, const char* unit,
                   const char* taxCode, const char* description, int32_t rounding) override;
  int32_t ApplyItemSurcharge(const char* code, const char* value) override;
  int32_t ApplyItemDiscount(const char* code, const char* value) override;
  int32_t CancelSubtotalAdjustment(int32_t value) override;
  int32_t CancelItemAdjustment(const char* item, int32_t value) override;
  int32_t CancelItem(const char* item) override;
  int32_t RegisterPayment(int16_t method, const char* amount, const char* text) override;
  int32_t EndDocument(const char* text, int32_t option) override;
  int32_t CancelDocument() override;
  int32_t Authenticate(const char* text, const char* extraText, int32_t timeoutMs) override;
  int32_t PrintBarcode(int32_t kind, const char* code, int32_t width, int32_t height, int32_t margin,
                       int32_t legend, int32_t position, int32_t extra) override;
  int32_t OpenDrawer() override;
  int32_t IdentifyConsumer(const char* id, const char* name, const char* address, int32_t flag) override;
  int32_t ReversePayment(int16_t fromMethod, const char* amount, int16_t toMethod, const char* text) override;
  int32_t FillCheque(const char* bank, const char* amount, const char* payee, const char* city,
                     const char* date, const char* currencySingular, const char* currencyPlural,
                     const char* text8, const char* text9, int32_t options, int32_t value11,
                     int32_t value12) override;
  int32_t PrintXReading() override;
  int32_t ReadXReadingToBuffer(int32_t mode, char* buffer, int32_t size) override;
  int32_t ReadXReadingToFile(const char* path, int32_t mode) override;
  int32_t PrintZReduction(const char* date, const char* time, int32_t summerChar) override;
  int32_t PrintZReductionPlain() override;
  int32_t AbortCommand() override;
  int32_t ReadFiscalMemoryToFile(const char* path, const char* start, const char* end, int32_t form,
                                 int32_t mode) override;
  int32_t PrintFiscalMemoryReading(const char* start, const char* end, int32_t form) override;
  int32_t ReadFiscalMemoryToBuffer(const char* start, const char* end, int32_t form, int32_t mode,
                                   char* buffer, int32_t size) override;
  int32_t PrintParameterReading() override;
  int32_t ReadParametersToBuffer(int32_t mode, char* buffer, int32_t size) override;
  int32_t ReadParametersToFile(const char* path, int32_t mode) override;
  int32_t OpenNonFiscalVoucher(int32_t operation) override;
  int32_t RegisterNonFiscalOperation(const char* name, const char* amount) override;
  int32_t ProgramGtEncoding(const char* characters) override;
  int32_t SetClock(const char* date, const char* time, int32_t summerFlag) override;
  int32_t ReadMicr(int32_t kind, int32_t option, int32_t waitMs, uint8_t* resultRecord) override;
  int32_t PrintNonFiscalText(const char* text) override;
  int32_t PrintAdditionalReceipt() override;
  int32_t Reprint() override;
  int32_t PrintSecondCopy() override;
  int32_t ProgramOperationParameters(int32_t extraDecimals, int32_t issDiscount, int32_t quantityDecimals,
                                     int32_t flag4, int32_t flag5) override;
  int32_t ProgramHeaderFooterParameters(const char* text1, const char* text2, const char* text3,
                                        const char* text4, const char* text5) override;
  int32_t ProgramUserNames(const char* companyName, const char* tradeName, const char* address) override;
  int32_t ProgramTaxRates(const TaxRateTable* rates) override;
  int32_t StoreUserIdentification(const char* id1, const char* id2, const char* id3, const char* shortText,
                                  int32_t flag, const char* field) override;
  int32_t SwitchDaylightSaving(int32_t flag) override;
  int32_t ProgramPaymentMethods(const PaymentMethodTable* methods) override;
  int32_t ProgramNonFiscalOperations(const NonFiscalTotalizerTable* totalizers) override;
  int32_t ProgramChequeLayout(const ChequeLayoutRecord* layout) override;
  int32_t ConnectExternalApplication(const char* application) override;
  int32_t DisconnectExternalApplication() override;
  int32_t ResetChequeLayoutTable(int32_t flag) override;
  int32_t ProgramManagementReportTitles(const ManagementReportTable* reports) override;
  int32_t OpenManagementReport(const char* title) override;
  int32_t PrintDetailTape(const char* first, const char* last) override;
  int32_t ReadDetailTapeToBuffer(const char* first, const char* last, int32_t mode, char* buffer,
                                 int32_t size) override;
  int32_t ReadDetailTapeToFile(const char* path, const char* first, const char* last, int32_t mode) override;
  int32_t FeedPaper() override;
  int32_t CancelCheque() override;
  int32_t EjectCheque() override;
  int32_t OpenCreditDebitVoucher(int16_t method, const char* text, int32_t instalments) override;
  int32_t ReprintCreditDebitVoucher() override;
  int32_t OpenReversalVoucher(const char* document) override;
  int32_t ReprintReversalVoucher() override;
  int32_t ApplySubtotalSurcharge(const char* value) override;
  int32_t ApplySubtotalDiscount(const char* value) override;
  int32_t RegisterOperatorName(const char* name) override;
  int32_t EnableNonTaxedTotalizers(int16_t icmsSubstitution, int16_t icmsExemption, int16_t icmsNonIncidence,
                                   int16_t issSubstitution, int16_t issExemption,
                                   int16_t issNonIncidence) override;
  int32_t PrintUserLogo(const char* logo) override;
  int32_t StoreUserLogo() override;
  int32_t DeleteUserLogo() override;
  int32_t ActivateCutter(int32_t flag) override;
  int32_t TotalizeDocument() override;
  int32_t ReadReductionRecords(ReductionRecord* result, const char* first, const char* last,
                               int32_t mode) override;
  int32_t ChangeBaudRate(int32_t value) override;
  int32_t ChangePrinterSettings(int32_t value1, int32_t speed, int32_t value3, int32_t value4, int32_t value5,
                                int32_t value6) override;

  // ---- reply interpretation (mfd_reply_interpretation.cpp)

  // Interprets one reply frame into the device's records; returns 0.
  int32_t InterpretReply(char* reply, int32_t* length) override;
  // The follow-up of a '+' reply to command: the local booking or the register read; the read
  // result (0 when nothing was read).
  int32_t FollowUpAccepted(uint16_t command, const char* reply, int32_t length);
  // Books the item of the sell (2) or non-fiscal operation (21) command that link B sent; the
  // read result.
  int32_t AccountItem(uint16_t command);
  // A speed change that a reply reported: the link re-opened at the new speed, the pause for
  // the printer to follow, then the command's settings read back there. Run after the exchange
  // (by the commands that change the speed and by the device thread's poll); the read result,
  // 0 when nothing was pending or read.
  int32_t CompleteSpeedChange();

  // ---- memory captures (mfd_capture_operations.cpp)

  // Ends the printer's transfer: ACK and CAN straight to the line (when DSR is ready), then the
  // current link's deadline started with 2000 ms; its value.
  uint32_t InterruptCapture() override;
  // Start a capture into the named file, or into the default work file below the device's
  // working path (or the local drive's "Duvra") and the printer's serial text: a null name takes
  // it, an empty name buffer (of 260 bytes at least) receives it. True when the capture runs.
  bool StartSbCapture(int32_t mode, char* fileName, CaptureCallback progress, CaptureCallback final) override;
  bool StartMfCapture(int32_t mode, char* fileName, CaptureCallback progress, CaptureCallback final) override;
  bool StartMfdCapture(int32_t mode, char* fileName, CaptureCallback progress, CaptureCallback final) override;
  bool StartFmfdCapture(int32_t mode, char* fileName, CaptureCallback progress, CaptureCallback final) override;
  void StopSbCapture() override { sbChannel.Finish(kCaptureStopped); }
  void StopMfCapture() override { mfChannel.Finish(kCaptureStopped); }
  void StopMfdCapture() override { binChannel.Finish(kCaptureStopped); }
  void StopFmfdCapture() override { fmfdChannel.Finish(kCaptureStopped); }
  // The device thread's part: the next request of every running capture.
  void PollCaptures();

  // ---- MfdLinkHost (mfd_protocol.cpp)

  void FeedReply(char* reply, int32_t* length) override;
  bool PortLost() override { return CheckPortDisconnected() != 0; }
  void RestartKeepAlive(uint32_t ms) override;
  bool IsPrinterConnected() override;
  bool IsConnecting() override;
  void InterruptThread() override;
  void EnableThread() override;
  CommandBase* SecondLink() override { return linkB; }
  uint16_t LastReplyCommand() override;
  uint16_t LastPrinterCode() override;
  void EndExchange() override;
  void PumpMessages() override;
  void Trace(const char* prefix, const char* text) override;

  // ---- fields

  // The device that hosts the driver; null in tests that run the driver alone.
  DriverHost* device;
  // ErrorRow, LastBlockChar, the reading buffer (readingBuffer, readingCapacity and
  // readingLength) and the reading file, as the reply header check keeps them.
  MfdReplyState replyState;
  FileStream readingFile;
  uint8_t LogoBlock[kLogoBlockSize] = {};
  MfdLink* linkA = nullptr;
  MfdLink* linkB = nullptr;
  // The codes already written to the printer error log, per source slot.
  PrinterErrorLog errorLog;
  int32_t busyCount = 0;
  // The memory captures; destroyed (the reverse order) detail tape first, fiscal memory last.
  CaptureChannel mfChannel;
  CaptureChannel sbChannel;
  CaptureChannel fmfdChannel;
  CaptureChannel binChannel;
  uint32_t usedSizeParts[2] = {};
  uint32_t MfdUsedBytes = kNoMfdUsage;
  int8_t RecordsLoaded = 0;
  // The speed and the command of a reply that changed the line speed, until the change is
  // completed (0: none).
  std::atomic<uint32_t> pendingSpeed{0};
  std::atomic<uint16_t> pendingSpeedCommand{0};
  // A reading comes back over the line, and its mode (read by the reply interpretation).
  uint8_t readingInProgress = 0;
  int32_t readingMode = 0;
  // Set while the error logging reads registers, so that the nested replies log nothing.
  uint8_t errorLoggingGuard = 0;
};
