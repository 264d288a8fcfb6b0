// The protocol driver interface: the 100 operations through which the device object drives a
// printer, implemented by the dot-matrix driver and the MFD driver. Operations that send a
// printer command return a 32-bit value whose low 16 bits are the result code (0 done, a printer
// code, or a library code of support/library_codes.h); the printer command number of each is
// noted beside it.
#pragma once
#include <cstdint>

class CaptureChannel;
class CommandBase;
class TaxRateTable;
class PaymentMethodTable;
class NonFiscalTotalizerTable;
class ManagementReportTable;
struct ChequeLayoutRecord;
struct ReductionRecord;

// Called by a memory capture at its start, after every block and at its end.
using CaptureCallback = void (*)(CaptureChannel* channel);

// Values of GetProtocolKind.
constexpr int32_t kMfdProtocolKind = 1;
constexpr int32_t kMatrixProtocolKind = 2;

class ProtocolDriver {
 public:
  virtual ~ProtocolDriver() = default;

  // Interprets one reply frame (writable and NUL-terminated; the dot-matrix driver may rewrite
  // it); *length may be changed. The drivers return 0.
  virtual int32_t InterpretReply(char* reply, int32_t* length) = 0;
  virtual int32_t ResetLinkState() = 0;
  // One poll round of the device thread.
  virtual int32_t PollDevice() = 0;
  // 1 when the port was lost; the interface answers 0.
  virtual int32_t CheckPortDisconnected();
  // Stops the driver's TX/RX thread, if it has one, and waits for it to end: the thread logs
  // through the device, so the device stops it before any of its own teardown. Once stopped,
  // the driver carries out no posted request.
  virtual void StopTxRxThread();
  virtual void EnterBusy();
  virtual void LeaveBusy();
  virtual uint32_t InterruptCapture();
  // Loads the printer's data; true when loaded.
  virtual bool Identify(int32_t flags) = 0;
  virtual int32_t ReadStatus() = 0;

  virtual int32_t OpenReceipt() = 0;  // 1
  virtual int32_t SellItem(const char* quantity, const char* code, const char* unitPrice, const char* unit,
                           const char* taxCode, const char* description, int32_t rounding) = 0;  // 2
  virtual int32_t ApplyItemSurcharge(const char* code, const char* value) = 0;                   // 3
  virtual int32_t ApplyItemDiscount(const char* code, const char* value) = 0;                    // 4
  virtual int32_t CancelSubtotalAdjustment(int32_t value) = 0;                                   // 68
  virtual int32_t CancelItemAdjustment(const char* item, int32_t value) = 0;                     // 69
  virtual int32_t CancelItem(const char* item) = 0;                                              // 5
  virtual int32_t RegisterPayment(int16_t method, const char* amount, const char* text) = 0;     // 6
  virtual int32_t EndDocument(const char* text, int32_t option) = 0;                             // 7
  virtual int32_t CancelDocument() = 0;                                                          // 8
  virtual int32_t Authenticate(const char* text, const char* extraText, int32_t timeoutMs) = 0;  // 9
  virtual int32_t PrintBarcode(int32_t kind, const char* code, int32_t width, int32_t height, int32_t margin,
                               int32_t legend, int32_t position, int32_t extra) = 0;  // 10
  virtual int32_t OpenDrawer() = 0;                                                   // 11
  virtual int32_t IdentifyConsumer(const char* id, const char* name, const char* address,
                                   int32_t flag) = 0;  // 12
  virtual int32_t ReversePayment(int16_t fromMethod, const char* amount, int16_t toMethod,
                                 const char* text) = 0;  // 13
  virtual int32_t FillCheque(const char* bank, const char* amount, const char* payee, const char* city,
                             const char* date, const char* currencySingular, const char* currencyPlural,
                             const char* text8, const char* text9, int32_t options, int32_t value11,
                             int32_t value12) = 0;                                              // 14
  virtual int32_t PrintXReading() = 0;                                                          // 15
  virtual int32_t ReadXReadingToBuffer(int32_t mode, char* buffer, int32_t size) = 0;           // 15
  virtual int32_t ReadXReadingToFile(const char* path, int32_t mode) = 0;                       // 15
  virtual int32_t PrintZReduction(const char* date, const char* time, int32_t summerChar) = 0;  // 16
  virtual int32_t PrintZReductionPlain() = 0;                                                   // 16
  virtual int32_t AbortCommand() = 0;
  virtual int32_t ReadFiscalMemoryToFile(const char* path, const char* start, const char* end, int32_t form,
                                         int32_t mode) = 0;                                        // 17, 18
  virtual int32_t PrintFiscalMemoryReading(const char* start, const char* end, int32_t form) = 0;  // 17, 18
  virtual int32_t ReadFiscalMemoryToBuffer(const char* start, const char* end, int32_t form, int32_t mode,
                                           char* buffer, int32_t size) = 0;              // 17, 18
  virtual int32_t PrintParameterReading() = 0;                                           // 19
  virtual int32_t ReadParametersToBuffer(int32_t mode, char* buffer, int32_t size) = 0;  // 19
  virtual int32_t ReadParametersToFile(const char* path, int32_t mode) = 0;              // 19
  virtual int32_t OpenNonFiscalVoucher(int32_t operation) = 0;                           // 20
  virtual int32_t RegisterNonFiscalOperation(const char* name, const char* amount) = 0;  // 21
  virtual int32_t ProgramGtEncoding(const char* characters) = 0;                         // 22
  virtual int32_t SetClock(const char* date, const char* time, int32_t summerFlag) = 0;  // 23
  virtual int32_t ReadMicr(int32_t kind, int32_t option, int32_t waitMs, uint8_t* resultRecord) = 0;  // 24
  virtual int32_t PrintNonFiscalText(const char* text) = 0;                                           // 25
  virtual int32_t PrintAdditionalReceipt() = 0;                                                       // 26
  virtual int32_t Reprint() = 0;                                                                      // 27
  virtual int32_t PrintSecondCopy() = 0;                                                              // 28
  virtual int32_t ProgramOperationParameters(int32_t extraDecimals, int32_t issDiscount,
                                             int32_t quantityDecimals, int32_t flag4,
                                             int32_t flag5) = 0;  // 29
  virtual int32_t ProgramHeaderFooterParameters(const char* text1, const char* text2, const char* text3,
                                                const char* text4, const char* text5) = 0;  // 30
  virtual int32_t ProgramUserNames(const char* companyName, const char* tradeName,
                                   const char* address) = 0;       // 31
  virtual int32_t ProgramTaxRates(const TaxRateTable* rates) = 0;  // 32
  virtual int32_t StoreUserIdentification(const char* id1, const char* id2, const char* id3,
                                          const char* shortText, int32_t flag, const char* field) = 0;  // 33
  virtual int32_t ReadRegisters(const char* selection) = 0;                                             // 34
  virtual int32_t SwitchDaylightSaving(int32_t flag) = 0;                                               // 35
  virtual int32_t ProgramPaymentMethods(const PaymentMethodTable* methods) = 0;                         // 36
  virtual int32_t ProgramNonFiscalOperations(const NonFiscalTotalizerTable* totalizers) = 0;            // 37
  virtual int32_t ProgramChequeLayout(const ChequeLayoutRecord* layout) = 0;                            // 38
  virtual int32_t ConnectExternalApplication(const char* application) = 0;                              // 39
  virtual int32_t DisconnectExternalApplication() = 0;                                                  // 40
  virtual int32_t ResetChequeLayoutTable(int32_t flag) = 0;                                             // 41
  virtual int32_t ProgramManagementReportTitles(const ManagementReportTable* reports) = 0;              // 42
  virtual int32_t OpenManagementReport(const char* title) = 0;                                          // 43
  virtual int32_t PrintDetailTape(const char* first, const char* last) = 0;  // 44, 45
  virtual int32_t ReadDetailTapeToBuffer(const char* first, const char* last, int32_t mode, char* buffer,
                                         int32_t size) = 0;  // 44, 45
  virtual int32_t ReadDetailTapeToFile(const char* path, const char* first, const char* last,
                                       int32_t mode) = 0;  // 44, 45
  virtual int32_t FeedPaper() = 0;                         // 46
  virtual int32_t CancelCheque() = 0;                      // 47
  virtual int32_t EjectCheque() = 0;                       // 47
  virtual int32_t OpenCreditDebitVoucher(int16_t method, const char* text, int32_t instalments) = 0;  // 50
  virtual int32_t ReprintCreditDebitVoucher() = 0;                                                    // 51
  virtual int32_t OpenReversalVoucher(const char* document) = 0;                                      // 52
  virtual int32_t ReprintReversalVoucher() = 0;                                                       // 53
  virtual int32_t ApplySubtotalSurcharge(const char* value) = 0;                                      // 54
  virtual int32_t ApplySubtotalDiscount(const char* value) = 0;                                       // 55
  virtual int32_t RegisterOperatorName(const char* name) = 0;                                         // 56
  virtual int32_t EnableNonTaxedTotalizers(int16_t icmsSubstitution, int16_t icmsExemption,
                                           int16_t icmsNonIncidence, int16_t issSubstitution,
                                           int16_t issExemption, int16_t issNonIncidence) = 0;  // 58
  virtual int32_t PrintUserLogo(const char* logo) = 0;                           // 59
  virtual int32_t StoreUserLogo() = 0;                                           // 60
  virtual int32_t DeleteUserLogo() = 0;                                          // 61
  virtual int32_t ActivateCutter(int32_t flag) = 0;                              // 62
  virtual int32_t TotalizeDocument() = 0;                                        // 64
  virtual int32_t ReadReductionRecords(ReductionRecord* result, const char* first, const char* last,
                                       int32_t mode) = 0;  // 65
  virtual int32_t ChangeBaudRate(int32_t value) = 0;       // 66
  virtual int32_t ChangePrinterSettings(int32_t value1, int32_t speed, int32_t value3, int32_t value4,
                                        int32_t value5, int32_t value6) = 0;  // 67
  virtual int32_t ReadDateTime() = 0;
  // The command writer: formats one command with the formatted-output engine and sends it.
  virtual int32_t SendCommand(int32_t expectedKind, const char* format, ...) = 0;
  virtual bool RefreshStatus() = 0;
  virtual int32_t ReadSerialNumber() = 0;
  virtual int32_t ReadGrandTotal() = 0;
  // kMfdProtocolKind or kMatrixProtocolKind.
  virtual int32_t GetProtocolKind() = 0;
  // The driver's two command contexts, which the device takes as its own: link A for the
  // housekeeping commands, link B for the caller's. The interface has none.
  virtual CommandBase* LinkA();
  virtual CommandBase* LinkB();

  // Memory captures (MFD printers); the interface starts none and answers false.
  virtual bool StartSbCapture(int32_t mode, char* fileName, CaptureCallback progress, CaptureCallback final);
  virtual bool StartMfCapture(int32_t mode, char* fileName, CaptureCallback progress, CaptureCallback final);
  virtual bool StartMfdCapture(int32_t mode, char* fileName, CaptureCallback progress, CaptureCallback final);
  virtual bool StartFmfdCapture(int32_t mode, char* fileName, CaptureCallback progress,
                                CaptureCallback final);
  virtual void StopSbCapture();
  virtual void StopMfCapture();
  virtual void StopMfdCapture();
  virtual void StopFmfdCapture();
  // Used and total bytes of the detail-tape memory; the interface answers 0.
  virtual uint32_t ReadMfdUsage();
  virtual uint32_t GetMfdCapacity();

 protected:
  ProtocolDriver() = default;
  ProtocolDriver(const ProtocolDriver&) = delete;
  ProtocolDriver& operator=(const ProtocolDriver&) = delete;
};
