// MatrixProtocol: the protocol driver of the dot-matrix printers. It owns the two dot-matrix
// links, the link semaphore that brackets each of its operations, and the TX/RX thread that
// carries the caller's commands out; it sends commands through a few primitives (the operation
// bracket, the formatted send, the re-synchronising and the counted send, the direct query and
// the block transfer of the readings) and interprets every reply frame.
//
// Its operations are defined in several files: the driver object in matrix_protocol.cpp, the
// send primitives in matrix_send.cpp, the block transfer in matrix_block_transfer.cpp, the reply
// interpretation in matrix_reply_interpretation.cpp, the command set in matrix_command_set.cpp,
// the identification in matrix_identification.cpp, the poll in matrix_poll.cpp, the readings in
// matrix_readings.cpp, the Z reduction in matrix_reduction.cpp and the status and register reads
// in matrix_status_commands.cpp.
#pragma once
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>

#include "platform/sync.h"
#include "protocol/driver_host.h"
#include "protocol/matrix_capture.h"
#include "protocol/matrix_link.h"
#include "protocol/matrix_reply_fields.h"
#include "protocol/matrix_sale_state.h"
#include "protocol/protocol_driver.h"
#include "support/deadline.h"

class LineLock;
struct DeviceSnapshot;

// Process-wide: set while an identification or a re-reading of the printer data runs (a second
// caller waits 200 ms and gives up).
extern std::atomic<uint8_t> IdentifyRunning;
extern std::atomic<uint8_t> ReloadRunning;
// Set to 1 by the drawer-state and status-word queries: the next poll reads the status at once.
extern std::atomic<int32_t> StatusRefreshRequested;
// The poll's cycle counter and the time the poll keeps quiet about an unanswered mechanism read.
extern uint8_t PollCycle;
extern Deadline StatusQuietTimer;

constexpr int kMatrixWorkBufferSize = 10240;
constexpr int kMatrixWorkPathSize = 260;
constexpr int kMatrixCommandBufferSize = 1250;
constexpr int kMatrixCommandAreaSize = 132;
// The keep-alive poll is due this long after construction.
constexpr uint32_t kMatrixPollIdleMs = 120000;
// Every command keeps the poll away this long.
constexpr uint32_t kMatrixSendGuardMs = 3000;

class MatrixProtocol : public ProtocolDriver, public MatrixLinkHost, public MatrixCaptureHost {
 public:
  // Builds both links over the host's link selector, the semaphores and the TX/RX thread, and
  // returns once the thread runs; a failure shows its message and ends the process, as the
  // driver cannot work without them. An empty working path is "c:\DUVRA" on the local drive.
  MatrixProtocol(DriverHost* device, const char* workPath);
  ~MatrixProtocol() override;

  // ---- driver object (matrix_protocol.cpp)

  int32_t GetProtocolKind() override { return kMatrixProtocolKind; }
  // Makes a running block transfer on link B stop.
  uint32_t InterruptCapture() override;
  int32_t ResetLinkState() override { return 0; }
  void StopTxRxThread() override;
  CommandBase* LinkA() override { return linkA; }
  CommandBase* LinkB() override { return linkB; }

  // ---- MatrixLinkHost (matrix_protocol.cpp)

  void FeedReply(char* reply, int32_t* length) override;
  bool IsPrinterConnected() override;
  bool IsConnecting() override;
  bool PumpMessages() override;
  CommandBase* CurrentLink() override;
  void Trace(const char* prefix, const char* text) override;

  // The device's current link as a dot-matrix link (link B when it is none of the two).
  MatrixLink* Current();
  // Makes link current on the device (and in currentLink).
  void MakeCurrent(MatrixLink* link);

  // ---- send primitives (matrix_send.cpp)

  // The line's exchange lock (held by every exchange of the driver, so that the device thread's
  // poll leaves the line alone); null without a line.
  LineLock* ExchangeLock();
  // Opens a driver operation: 410 before the identification, 403 when the link semaphore is not
  // taken within ms, else 0 (the device thread is then held off until EndOperation).
  int32_t BeginOperation(uint32_t ms);
  // Closes it: schedules the poll, releases the device thread and the semaphore; returns result.
  int32_t EndOperation(int32_t result);
  // Formats one command and sends it on the current link: Send with no operation command,
  // SendExpect as the operation's printer command. The link's status code.
  int32_t Send(const char* format, ...);
  int32_t SendExpect(uint16_t command, const char* format, ...);
  int32_t SendFormatted(uint16_t command, const char* format, va_list args);
  // Sends a finished command text (never taken as a format) as the operation's command.
  int32_t SendText(uint16_t command, const char* text);
  // Sends the text and, while it fails, re-synchronises the printer on link A and sends it again,
  // three more times at most; 0, or 59 to 63, return at once.
  int32_t SendWithRetry(uint16_t command, const char* text);
  // Sends a document command without re-sending after a refusal and makes sure by the printer's
  // command count that it was executed once: sent again exactly once when the printer did not
  // execute it, never when only its reply was lost.
  int32_t SendChecked(uint16_t command, const char* text);
  // Writes the command on the current link, on this thread, and waits up to 5000 ms for one reply
  // frame (copied into out, outSize bytes); 1 when one came, 0 when not, -1 when the application
  // is ending. The frame is not interpreted.
  int32_t QueryDirect(const char* text, char* out, int outSize);
  // A reading into the file at path, with the reading-in-progress flag set and the reading mode
  // given; the code (0 done).
  int32_t ReadToFile(int32_t mode, const char* path, int32_t readingMode, uint16_t command, const char* text);
  // A reading through "\Leitura.txt" in the working path, then into the buffer; 408 when the
  // reading does not fit in it.
  int32_t ReadToBuffer(int32_t readingMode, char* buffer, int32_t size, uint16_t command, const char* text);

  // ---- reply interpretation (matrix_reply_interpretation.cpp)

  int32_t InterpretReply(char* reply, int32_t* length) override;
  // Fills the device's reply area and both links' results from the reply.
  void StoreMatrixReplyArea(const char* reply, int32_t length);
  // Records one exchange in the daily capture.
  int32_t CaptureExchange(int32_t command, const char* commandText, int32_t kind, const char* reply);
  // After a refusal (or a mechanism status to another command) with RFD generation on: the
  // fiscal-date register and the status, read with direct queries (not interpreted), captured.
  void CaptureRegistersAfterRefusal(uint16_t command, uint16_t second);

  // ---- MatrixCaptureHost (matrix_protocol.cpp)

  bool IsIdentified() const override { return identified != 0; }
  const char* ConsumerArea() const override { return commandArea; }
  const char* GrossSalesText() const override;

  // ---- identification (matrix_identification.cpp) and poll (matrix_poll.cpp)

  // Reads the printer's status, fiscal and mechanism data and from them its model, mechanism,
  // capacities and firmware version; restores the sale state kept in the files. True when the
  // printer was identified (the driver's operations are refused until then).
  bool Identify(int32_t flags) override;
  // One round of the device thread: the cheque-layout download, the keep-alive reads, the
  // re-reading of the printer data after link trouble.
  int32_t PollDevice() override;
  // One poll command on link A under the link semaphore: -1 when the threads are ending or the
  // semaphore was not had, else the link's status code.
  int32_t PollSend(const char* format, ...);
  // The printer data read again after a reconnection: mode below 0 registers 1 and 2, 0 registers
  // 1 to 7, 1 and more the whole register group with the sale state; 1 when every read succeeded.
  int32_t ReloadPrinterData(int32_t mode);
  // ReloadPrinterData(1) with the payment-method and non-fiscal capacities at 0 meanwhile; -1 when
  // the link semaphore was not had within 10000 ms.
  int32_t RefreshCapacities();
  // Sends the computer's local time to the printer (command 23).
  int32_t SetClockFromPc();
  // The local date and time into the device's texts behind LastReductionText.
  void SaveLocalTimeTexts();
  // The driver's account of the sale, with the files of the working path; made at its first use
  // (null while the driver has no device).
  MatrixSaleState* SaleState();

  // ---- the receipt path's shared steps (matrix_receipt_commands.cpp)

  // The sale account, or null while the driver has no device with a data block.
  MatrixSaleState* Sale();
  // Records 414 under the command number on the current link (nothing is sent); its result.
  int32_t NotOffered(uint16_t command);
  // tduvraconnect.txt with the consumer area and the family as they stand.
  void SaveConnectionState();
  // tvenda.txt whole, and one piece of the sale record into it.
  void SaveWholeSale();
  void WriteSalePiece(size_t offset, size_t length, uint32_t flags);
  void ClearConsumer();
  // A document command through the counted send; with keepText its text is kept in the
  // connection state while it is under way, and after it while its outcome is unknown.
  int32_t SendDocumentCommand(uint16_t command, const char* text, bool keepText);
  // An earlier document command of unknown outcome still on record: the printer data are read
  // again first, and the reconciliation books what the printer carried out. False when they could
  // not be read: the printer does not answer, and no other command goes out over that one.
  bool SettleUnknownCommand();
  // The failure (402) of a command not sent because the outcome of the one before is not known.
  int32_t UnsettledCommand(uint16_t command);
  int32_t ApplySubtotalAdjustment(bool surcharge, const char* value);
  // A linked voucher's text starts to be collected: tef.txt deleted, workBuffer emptied.
  void StartVoucherCapture();
  // The reversal voucher's opening or its reprint (matrix_voucher_commands.cpp).
  int32_t ReversalVoucher(bool reprint);

  // ---- read-back after an accepted command (matrix_read_back.cpp)

  // The plan of reads for the command that pending sent, by its pending (system) command number;
  // reply is the printer's acceptance.
  void ReadBackAfterAccepted(MatrixLink* pending, const char* reply);
  // One read of up to attempts sends; a failure sets linkTrouble unless ignored.
  bool ReadBack(const char* command, int attempts, bool ignoreFailure = false);
  // A read that failed (code: its send's result) goes to the system log; the records it would
  // have refreshed stay as they are.
  void NoteFailedRead(const char* command, int32_t code);
  // ESC ".2" group reg "}".
  bool ReadBackRegister(char group, char reg, int attempts, bool ignoreFailure = false);
  void CopyReceiptNumber();
  bool ReadCounters();
  bool ReadRateRegisters(bool withIss);
  bool ReadNonFiscalRegisters();
  void FullRead(uint16_t command);
  void ShowReplyState(const char* reply);
  void CloseReadBack(MatrixLink* pending);
  void ReadingCompletion(uint16_t command, const char* reply);
  void VoucherCompletion(MatrixLink* pending, const char* reply);

  // ---- command set (matrix_command_set.cpp, matrix_receipt_commands.cpp, matrix_readings.cpp,
  // matrix_reduction.cpp, matrix_status_commands.cpp)

  int32_t SendCommand(int32_t expectedKind, const char* format, ...) override;
  bool RefreshStatus() override;
  int32_t ReadStatus() override;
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
  int32_t ReadRegisters(const char* selection) override;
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
  int32_t ReadDateTime() override;
  int32_t ReadSerialNumber() override;
  int32_t ReadGrandTotal() override;

  // ---- fields

  // The device that hosts the driver; null in tests that run the driver alone.
  DriverHost* device;
  // A document command failed on the line: the next operation brings the poll forward.
  uint8_t linkTrouble = 0;
  // 0 until the identification succeeds; operations refuse to start while it is 0.
  uint8_t identified = 0;
  uint8_t driverReady = 0;
  // The driver reads the status on link A for itself: its replies are not the caller's result.
  uint8_t checkingOnLinkA = 0;
  uint8_t operationFlag = 0;
  char modeChar = 'N';
  uint8_t downloadCounter = 0;
  int32_t lastResult = 0;
  // The printer command number of the operation under way (0 none).
  uint16_t operationCommand = 0;
  // The document commands counted here and the count the printer last reported.
  uint16_t localCommandCount = 0;
  uint16_t printerCommandCount = 0;
  std::unique_ptr<uint8_t[]> workBuffer;
  uint16_t workBufferSize = kMatrixWorkBufferSize;
  MatrixLink* currentLink = nullptr;
  Deadline pollTimer{0, 0};
  Deadline downloadTimer{0, 0};
  Deadline replyTimer{0, 0};
  Deadline sendGuard{0, 0};
  char workPath[kMatrixWorkPathSize] = {};
  char commandArea[kMatrixCommandAreaSize] = {};
  MatrixLink* linkA = nullptr;
  MatrixLink* linkB = nullptr;
  // While 1 a status reply stores the printer's status character (position 124) in statusChar.
  uint8_t statusUpdate = 1;
  char statusChar = 0;
  // Set by the identification: the R-6400 family, and the firmware's code.
  uint8_t isModel6400 = 0;
  uint16_t firmwareCode = 0;
  // Positions 1, 3 and 4 of the last mechanism-status reply.
  char lastReplyKind = 0;
  char statusDigit1 = '0';
  char statusDigit2 = '0';
  // The poll's document-station gate: cleared by the poll while it reads the mechanism status
  // during an open document.
  uint8_t pollStatusFlag = 1;
  // The firmware's alternative code (R-6400 firmware 1.0 and 1.1 report their version there).
  uint16_t firmwareCodeAlt = 0;
  std::unique_ptr<MatrixSaleState> saleState;
  // 1 while a reading is transferred into a file or a buffer, and the reading's mode.
  uint8_t readingTransferActive = 0;
  int32_t readingMode = 0;
  // The daily capture of the exchanges.
  MatrixCapture capture{*this};
  // The fields that the status, register, programming and transaction replies fill.
  MatrixReplyFields replyFields{statusChar, isModel6400, firmwareCode, statusUpdate,
                                modeChar,   identified,  driverReady};
  // The last item sold carried an ISS tax code; the receipt holds an ISS item.
  uint8_t lastItemIss = 0;
  uint8_t receiptHasIss = 0;
  // The lines of PrintNonFiscalText are collected in workBuffer (a linked voucher's text).
  uint8_t textCapture = 0;

 private:
  // Identification steps (matrix_identification.cpp).
  bool IdentifyReads();
  bool SendUntilAccepted(const char* text, uint32_t ms);
  bool LineReady();
  void ForgetSaleState();
  bool StoreModel(DeviceSnapshot& block);
  void StoreCapacities(DeviceSnapshot& block);
  void BuildPaymentRecords();
  void SaveSaleStateFiles();
  // Poll steps (matrix_poll.cpp).
  const char* StatusCommand() const;
  bool LineWithoutDsr();
  int32_t PollSendStatusWhenAsked();

  std::unique_ptr<platform::Semaphore> linkLock_;
  std::unique_ptr<platform::Semaphore> mailboxLock_;
};
