// A protocol driver for the facade operations' tests: every printer operation that reaches it is
// recorded as one text, its name and its arguments ("SellItem(1|001|10,00|UN|T18,00|ITEM|0)";
// a null text as <null>, a table as its entries, "@A" added when the device sent it on link A),
// and answers with a result the test chooses.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "device/device_facade.h"
#include "protocol/command_base.h"
#include "protocol/protocol_driver.h"
#include "records/parameter_set.h"

namespace testlib {

// Each printer operation is a single forward to Note, which builds the text from pieces made by T,
// N and B, appends it to calls and returns result. Nothing is sent to a printer and no argument is
// checked, so a test sees exactly what the device object passed on. A new operation should go
// through Note too, or its calls will be missing from the list.
class RecordingDriver : public ProtocolDriver {
 public:
  // The device must already hold its link, since both command links are built on device->link
  // here. In kind(kind) the outer name is the field and the inner one the parameter.
  RecordingDriver(DeviceFacade* device, int32_t kind)
      : kind(kind), device_(device), linkA_(device->link.get(), device), linkB_(device->link.get(), device) {
  }

  // ---- what the tests set and read

  int32_t kind;           // GetProtocolKind
  // It is read at the moment of each call, so a test sets it before the operation. The bool
  // operations turn it into true for 0 and false for any other value; the Stop operations,
  // ReadMfdUsage and GetMfdCapacity do not pass it on.
  int32_t result = 0;     // what every recorded operation answers
  uint32_t capacity = 0;  // GetMfdCapacity
  uint32_t usage = 0;     // ReadMfdUsage
  // Written only when the caller hands ReadMicr a record, and independent of result: a test can
  // combine a result of 0 with a nonzero code here.
  uint16_t micrCode = 0;  // the result code ReadMicr leaves in the record
  // In the order the operations came, growing until Clear. There is no lock around it, so a test
  // reads it only while no other thread is calling the driver.
  std::vector<std::string> calls;

  // Forgets the recorded calls only; kind, result and the other chosen answers stay as the test
  // set them.
  void Clear() { calls.clear(); }

  // ---- the device object's own entries: not recorded

  int32_t InterpretReply(char*, int32_t*) override { return 0; }
  // Answers 0 whatever result holds, so a failing result chosen for an operation does not disturb
  // this entry. The same goes for PollDevice.
  int32_t ResetLinkState() override { return 0; }
  int32_t PollDevice() override { return 0; }
  // Accepts whatever number it is given and leaves kind unchanged.
  bool Identify(int32_t) override { return true; }
  // Reads the field on each call, so a test can change the kind after the driver was built.
  int32_t GetProtocolKind() override { return kind; }
  // The link stays a member of this driver, so the pointer is valid only as long as the driver
  // lives. Note compares against this same address to decide on the "@A" mark.
  CommandBase* LinkA() override { return &linkA_; }
  CommandBase* LinkB() override { return &linkB_; }
  // Unlike its neighbours this one is recorded, but as a bare "SendCommand()": the number, the
  // format text and the variable arguments are all left out.
  int32_t SendCommand(int32_t, const char*, ...) override { return Note("SendCommand", {}); }

  // ---- the printer operations

  int32_t ReadStatus() override { return Note("ReadStatus", {}); }
  // Success is a result of 0: with result = 5 the call is recorded and the answer is false.
  bool RefreshStatus() override { return Note("RefreshStatus", {}) == 0; }
  int32_t OpenReceipt() override { return Note("OpenReceipt", {}); }
  int32_t SellItem(const char* quantity, const char* code, const char* unitPrice, const char* unit,
                   const char* taxCode, const char* description, int32_t rounding) override {
    return Note("SellItem",
                {T(quantity), T(code), T(unitPrice), T(unit), T(taxCode), T(description), N(rounding)});
  }
  int32_t ApplyItemSurcharge(const char* code, const char* value) override {
    return Note("ApplyItemSurcharge", {T(code), T(value)});
  }
  int32_t ApplyItemDiscount(const char* code, const char* value) override {
    return Note("ApplyItemDiscount", {T(code), T(value)});
  }
  int32_t CancelSubtotalAdjustment(int32_t value) override {
    return Note("CancelSubtotalAdjustment", {N(value)});
  }
  int32_t CancelItemAdjustment(const char* item, int32_t value) override {
    return Note("CancelItemAdjustment", {T(item), N(value)});
  }
  int32_t CancelItem(const char* item) override { return Note("CancelItem", {T(item)}); }
  // The 16-bit method is widened with its sign, so -1 is recorded as "-1" and not as 65535.
  int32_t RegisterPayment(int16_t method, const char* amount, const char* text) override {
    return Note("RegisterPayment", {N(method), T(amount), T(text)});
  }
  int32_t EndDocument(const char* text, int32_t option) override {
    return Note("EndDocument", {T(text), N(option)});
  }
  int32_t CancelDocument() override { return Note("CancelDocument", {}); }
  int32_t Authenticate(const char* text, const char* extraText, int32_t timeoutMs) override {
    return Note("Authenticate", {T(text), T(extraText), N(timeoutMs)});
  }
  int32_t PrintBarcode(int32_t kind, const char* code, int32_t width, int32_t height, int32_t margin,
                       int32_t legend, int32_t position, int32_t extra) override {
    return Note("PrintBarcode",
                {N(kind), T(code), N(width), N(height), N(margin), N(legend), N(position), N(extra)});
  }
  int32_t OpenDrawer() override { return Note("OpenDrawer", {}); }
  int32_t IdentifyConsumer(const char* id, const char* name, const char* address, int32_t flag) override {
    return Note("IdentifyConsumer", {T(id), T(name), T(address), N(flag)});
  }
  int32_t ReversePayment(int16_t fromMethod, const char* amount, int16_t toMethod,
                         const char* text) override {
    return Note("ReversePayment", {N(fromMethod), T(amount), N(toMethod), T(text)});
  }
  int32_t FillCheque(const char* bank, const char* amount, const char* payee, const char* city,
                     const char* date, const char* currencySingular, const char* currencyPlural,
                     const char* text8, const char* text9, int32_t options, int32_t value11,
                     int32_t value12) override {
    // Twelve fields in parameter order. An absent text still takes its place as <null>, so the
    // position of the later fields does not shift.
    return Note("FillCheque", {T(bank), T(amount), T(payee), T(city), T(date), T(currencySingular),
                               T(currencyPlural), T(text8), T(text9), N(options), N(value11), N(value12)});
  }
  int32_t PrintXReading() override { return Note("PrintXReading", {}); }
  // The buffer is not written to, here and in the other ToBuffer operations: the caller finds its
  // old contents, and the record shows only whether a buffer was given, and its size.
  int32_t ReadXReadingToBuffer(int32_t mode, char* buffer, int32_t size) override {
    return Note("ReadXReadingToBuffer", {N(mode), B(buffer), N(size)});
  }
  int32_t ReadXReadingToFile(const char* path, int32_t mode) override {
    return Note("ReadXReadingToFile", {T(path), N(mode)});
  }
  // The summer character arrives as an integer and is recorded as its code: 'S' appears as 83, not
  // as the letter.
  int32_t PrintZReduction(const char* date, const char* time, int32_t summerChar) override {
    return Note("PrintZReduction", {T(date), T(time), N(summerChar)});
  }
  // Its own name in the record lets a test tell this path from PrintZReduction with null texts,
  // which gives "PrintZReduction(<null>|<null>|...)".
  int32_t PrintZReductionPlain() override { return Note("PrintZReductionPlain", {}); }
  int32_t AbortCommand() override { return Note("AbortCommand", {}); }
  int32_t ReadFiscalMemoryToFile(const char* path, const char* start, const char* end, int32_t form,
                                 int32_t mode) override {
    return Note("ReadFiscalMemoryToFile", {T(path), T(start), T(end), N(form), N(mode)});
  }
  int32_t PrintFiscalMemoryReading(const char* start, const char* end, int32_t form) override {
    return Note("PrintFiscalMemoryReading", {T(start), T(end), N(form)});
  }
  int32_t ReadFiscalMemoryToBuffer(const char* start, const char* end, int32_t form, int32_t mode,
                                   char* buffer, int32_t size) override {
    return Note("ReadFiscalMemoryToBuffer", {T(start), T(end), N(form), N(mode), B(buffer), N(size)});
  }
  int32_t PrintParameterReading() override { return Note("PrintParameterReading", {}); }
  int32_t ReadParametersToBuffer(int32_t mode, char* buffer, int32_t size) override {
    return Note("ReadParametersToBuffer", {N(mode), B(buffer), N(size)});
  }
  int32_t ReadParametersToFile(const char* path, int32_t mode) override {
    return Note("ReadParametersToFile", {T(path), N(mode)});
  }
  int32_t OpenNonFiscalVoucher(int32_t operation) override {
    return Note("OpenNonFiscalVoucher", {N(operation)});
  }
  int32_t RegisterNonFiscalOperation(const char* name, const char* amount) override {
    return Note("RegisterNonFiscalOperation", {T(name), T(amount)});
  }
  int32_t ProgramGtEncoding(const char* characters) override {
    return Note("ProgramGtEncoding", {T(characters)});
  }
  int32_t SetClock(const char* date, const char* time, int32_t summerFlag) override {
    return Note("SetClock", {T(date), T(time), N(summerFlag)});
  }
  int32_t ReadMicr(int32_t kind, int32_t option, int32_t waitMs, uint8_t* resultRecord) override {
    // A null record is allowed: the filling is skipped and the call is recorded with <null> in the
    // last place.
    if (resultRecord != nullptr) {
      // The caller's record must have room for 385 bytes. All of them are cleared first, so
      // nothing from an earlier read remains beside the code.
      std::memset(resultRecord, 0, 385);
      // Copied as bytes to offsets 128 and 129, in the machine's byte order, because the byte
      // pointer need not be aligned for a 16-bit write. On a little-endian machine a code of 5
      // gives byte 128 = 5 and byte 129 = 0.
      std::memcpy(resultRecord + 128, &micrCode, sizeof(micrCode));
    }
    return Note("ReadMicr", {N(kind), N(option), N(waitMs), B(resultRecord)});
  }
  int32_t PrintNonFiscalText(const char* text) override { return Note("PrintNonFiscalText", {T(text)}); }
  int32_t PrintAdditionalReceipt() override { return Note("PrintAdditionalReceipt", {}); }
  int32_t Reprint() override { return Note("Reprint", {}); }
  int32_t PrintSecondCopy() override { return Note("PrintSecondCopy", {}); }
  int32_t ProgramOperationParameters(int32_t value1, int32_t value2, int32_t value3, int32_t value4,
                                     int32_t value5) override {
    return Note("ProgramOperationParameters", {N(value1), N(value2), N(value3), N(value4), N(value5)});
  }
  int32_t ProgramHeaderFooterParameters(const char* text1, const char* text2, const char* text3,
                                        const char* text4, const char* text5) override {
    return Note("ProgramHeaderFooterParameters", {T(text1), T(text2), T(text3), T(text4), T(text5)});
  }
  int32_t ProgramUserNames(const char* companyName, const char* tradeName, const char* address) override {
    return Note("ProgramUserNames", {T(companyName), T(tradeName), T(address)});
  }
  int32_t ProgramTaxRates(const TaxRateTable* rates) override {
    std::string entries;
    // The null test stands first in the condition, so count is not read from a missing table. The
    // comma comes before every entry but the first: entries A and B give "A,B".
    for (int i = 0; rates != nullptr && i < rates->count; ++i)
      entries += (i ? "," : "") + std::string(rates->rates[i]);
    // A null table and an empty one stay distinct: "ProgramTaxRates(<null>)" against
    // "ProgramTaxRates()".
    return Note("ProgramTaxRates", {rates != nullptr ? entries : "<null>"});
  }
  int32_t StoreUserIdentification(const char* id1, const char* id2, const char* id3, const char* shortText,
                                  int32_t flag, const char* field) override {
    return Note("StoreUserIdentification", {T(id1), T(id2), T(id3), T(shortText), N(flag), T(field)});
  }
  int32_t ReadRegisters(const char* selection) override { return Note("ReadRegisters", {T(selection)}); }
  int32_t SwitchDaylightSaving(int32_t flag) override { return Note("SwitchDaylightSaving", {N(flag)}); }
  int32_t ProgramPaymentMethods(const PaymentMethodTable* methods) override {
    std::string entries;
    // Each entry is its name, a slash and its kind as a number: A of kind 1 and B of kind 0 give
    // "A/1,B/0".
    for (int i = 0; methods != nullptr && i < methods->count; ++i)
      entries += (i ? "," : "") + std::string(methods->entries[i].name) + "/" + N(methods->entries[i].kind);
    return Note("ProgramPaymentMethods", {methods != nullptr ? entries : "<null>"});
  }
  int32_t ProgramNonFiscalOperations(const NonFiscalTotalizerTable* totalizers) override {
    std::string entries;
    // The sign goes directly before the name, so '+' and X give "+X". It is made a string first,
    // because adding a char to the "," literal would move the pointer instead of joining texts.
    for (int i = 0; totalizers != nullptr && i < totalizers->count; ++i)
      entries += (i ? "," : "") + std::string(1, totalizers->entries[i].sign) + totalizers->entries[i].name;
    return Note("ProgramNonFiscalOperations", {totalizers != nullptr ? entries : "<null>"});
  }
  int32_t ProgramChequeLayout(const ChequeLayoutRecord* layout) override {
    std::string values;
    // The layout has no count here: 15 values are always read from a layout that is present.
    for (int i = 0; layout != nullptr && i < 15; ++i) values += (i ? "," : "") + N(layout->values[i]);
    // Two arguments are always noted, so a null layout gives "ProgramChequeLayout(<null>|)", with
    // the separator before an empty list of values.
    return Note("ProgramChequeLayout", {layout != nullptr ? N(layout->bank) : "<null>", values});
  }
  int32_t ConnectExternalApplication(const char* application) override {
    return Note("ConnectExternalApplication", {T(application)});
  }
  int32_t DisconnectExternalApplication() override { return Note("DisconnectExternalApplication", {}); }
  int32_t ResetChequeLayoutTable(int32_t flag) override { return Note("ResetChequeLayoutTable", {N(flag)}); }
  int32_t ProgramManagementReportTitles(const ManagementReportTable* reports) override {
    std::string entries;
    // Only the names are recorded; anything else an entry holds does not show in the text.
    for (int i = 0; reports != nullptr && i < reports->count; ++i)
      entries += (i ? "," : "") + std::string(reports->entries[i].name);
    return Note("ProgramManagementReportTitles", {reports != nullptr ? entries : "<null>"});
  }
  int32_t OpenManagementReport(const char* title) override {
    return Note("OpenManagementReport", {T(title)});
  }
  int32_t PrintDetailTape(const char* first, const char* last) override {
    return Note("PrintDetailTape", {T(first), T(last)});
  }
  int32_t ReadDetailTapeToBuffer(const char* first, const char* last, int32_t mode, char* buffer,
                                 int32_t size) override {
    return Note("ReadDetailTapeToBuffer", {T(first), T(last), N(mode), B(buffer), N(size)});
  }
  int32_t ReadDetailTapeToFile(const char* path, const char* first, const char* last, int32_t mode) override {
    return Note("ReadDetailTapeToFile", {T(path), T(first), T(last), N(mode)});
  }
  int32_t FeedPaper() override { return Note("FeedPaper", {}); }
  int32_t CancelCheque() override { return Note("CancelCheque", {}); }
  int32_t EjectCheque() override { return Note("EjectCheque", {}); }
  int32_t OpenCreditDebitVoucher(int16_t method, const char* text, int32_t instalments) override {
    return Note("OpenCreditDebitVoucher", {N(method), T(text), N(instalments)});
  }
  int32_t ReprintCreditDebitVoucher() override { return Note("ReprintCreditDebitVoucher", {}); }
  int32_t OpenReversalVoucher(const char* document) override {
    return Note("OpenReversalVoucher", {T(document)});
  }
  int32_t ReprintReversalVoucher() override { return Note("ReprintReversalVoucher", {}); }
  int32_t ApplySubtotalSurcharge(const char* value) override {
    return Note("ApplySubtotalSurcharge", {T(value)});
  }
  int32_t ApplySubtotalDiscount(const char* value) override {
    return Note("ApplySubtotalDiscount", {T(value)});
  }
  int32_t RegisterOperatorName(const char* name) override { return Note("RegisterOperatorName", {T(name)}); }
  int32_t EnableNonTaxedTotalizers(int16_t value1, int16_t value2, int16_t value3, int16_t value4,
                                   int16_t value5, int16_t value6) override {
    return Note("EnableNonTaxedTotalizers",
                {N(value1), N(value2), N(value3), N(value4), N(value5), N(value6)});
  }
  int32_t PrintUserLogo(const char* logo) override { return Note("PrintUserLogo", {T(logo)}); }
  int32_t StoreUserLogo() override { return Note("StoreUserLogo", {}); }
  int32_t DeleteUserLogo() override { return Note("DeleteUserLogo", {}); }
  int32_t ActivateCutter(int32_t flag) override { return Note("ActivateCutter", {N(flag)}); }
  int32_t TotalizeDocument() override { return Note("TotalizeDocument", {}); }
  // The result record is left as the caller passed it; only its presence is noted.
  int32_t ReadReductionRecords(ReductionRecord* result, const char* first, const char* last,
                               int32_t mode) override {
    return Note("ReadReductionRecords", {B(result), T(first), T(last), N(mode)});
  }
  int32_t ChangeBaudRate(int32_t value) override { return Note("ChangeBaudRate", {N(value)}); }
  int32_t ChangePrinterSettings(int32_t value1, int32_t speed, int32_t value3, int32_t value4, int32_t value5,
                                int32_t value6) override {
    return Note("ChangePrinterSettings", {N(value1), N(speed), N(value3), N(value4), N(value5), N(value6)});
  }
  int32_t ReadDateTime() override { return Note("ReadDateTime", {}); }
  int32_t ReadSerialNumber() override { return Note("ReadSerialNumber", {}); }
  int32_t ReadGrandTotal() override { return Note("ReadGrandTotal", {}); }
  // The cast keeps the bits, so a negative result comes out as a large number: -1 becomes
  // 4294967295.
  uint32_t InterruptCapture() override { return static_cast<uint32_t>(Note("InterruptCapture", {})); }
  // The two callbacks are neither recorded nor called, as in the other Start operations, so a test
  // gets no progress or end notice from a capture. The file name is only read, although the
  // parameter allows writing.
  bool StartSbCapture(int32_t mode, char* fileName, CaptureCallback, CaptureCallback) override {
    return Note("StartSbCapture", {N(mode), T(fileName)}) == 0;
  }
  bool StartMfCapture(int32_t mode, char* fileName, CaptureCallback, CaptureCallback) override {
    return Note("StartMfCapture", {N(mode), T(fileName)}) == 0;
  }
  bool StartMfdCapture(int32_t mode, char* fileName, CaptureCallback, CaptureCallback) override {
    return Note("StartMfdCapture", {N(mode), T(fileName)}) == 0;
  }
  bool StartFmfdCapture(int32_t mode, char* fileName, CaptureCallback, CaptureCallback) override {
    return Note("StartFmfdCapture", {N(mode), T(fileName)}) == 0;
  }
  // With no return value, the recorded text is all that a test can observe of a stop.
  void StopSbCapture() override { Note("StopSbCapture", {}); }
  void StopMfCapture() override { Note("StopMfCapture", {}); }
  void StopMfdCapture() override { Note("StopMfdCapture", {}); }
  void StopFmfdCapture() override { Note("StopFmfdCapture", {}); }
  // The comma operator records the call first and then yields usage; the value Note returns is
  // dropped.
  uint32_t ReadMfdUsage() override { return Note("ReadMfdUsage", {}), usage; }
  uint32_t GetMfdCapacity() override { return Note("GetMfdCapacity", {}), capacity; }

 private:
  // Null is replaced before a string is built, since constructing one from a null pointer is
  // undefined. An empty text stays empty and so differs from <null>. A "|" inside a text is not
  // escaped.
  static std::string T(const char* text) { return text != nullptr ? std::string(text) : "<null>"; }
  // The 64-bit parameter takes the 16-bit and 32-bit arguments of the operations without loss of
  // value or sign.
  static std::string N(int64_t value) { return std::to_string(value); }
  // The address is left out because it changes from run to run and would make the expected text
  // unpredictable.
  static std::string B(const void* buffer) { return buffer != nullptr ? "buffer" : "<null>"; }
  // CancelItemAdjustment with item "001" and value 2 becomes "CancelItemAdjustment(001|2)"; an
  // operation without arguments keeps its empty parentheses.
  int32_t Note(const char* name, std::initializer_list<std::string> arguments) {
    std::string call = std::string(name) + "(";
    bool first = true;
    for (const std::string& argument : arguments) {
      // The separator depends on position, not on content, so empty arguments still count: two
      // empty texts give "(|)".
      call += (first ? "" : "|") + argument;
      first = false;
    }
    call += ")";
    // The current link is examined at the time of the call, so the device must have switched
    // before calling. Any link other than A, B included, adds no mark.
    calls.push_back(device_->currentLink == &linkA_ ? call + "@A" : call);
    return result;
  }

  // Not owned. It must outlive the driver's last recorded call, because Note reads currentLink
  // through it each time.
  DeviceFacade* device_;
  // Both links are built from the same link and device, so Note tells them apart by address alone.
  CommandBase linkA_;
  CommandBase linkB_;
};

}  // namespace testlib
