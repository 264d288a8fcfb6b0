// The printer's cached records: byte layouts of what the drivers take from the printer's replies
// and the API layer answers from, the capacity record, and the device's cached-records area.
// The records are stored whole in the device's data block (and so in the Z-report data files):
// every position below is a stored format, checked at compile time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "records/command_context_record.h"
#include "support/packed_date_time.h"

constexpr int kAmountTextSize = 22;      // an amount text with its decimal separator, and its NUL
constexpr int kConditionTextSize = 256;  // a condition's error text: 255 characters and a NUL
constexpr int kCounterSlotSize = 7;      // a counter: its digits and a NUL

constexpr int kUserRecordCount = 12;
constexpr int kSaleItemCount = 999;
constexpr int kPaymentSlotCount = 21;
constexpr int kRateTotalCount = 31;  // rate totals the totals record has room for (ICMS and ISS)
constexpr int kTotalizerCount = 12;
constexpr int kNonFiscalAmountCount = 31;
constexpr int kDocumentPaymentRecordCount = 16;

#pragma pack(push, 1)

// A printer condition: the code as the printer reports it and the code's error text.
struct ConditionField {
  uint16_t code;
  char text[kConditionTextSize];
};

// Brand, model and fabrication number of the printer (register I), firmware (register J).
struct IdentificationRecord {
  char brand[21];
  char modelName[21];
  char printerType[8];
  // 1 to 9 characters on dot-matrix printers, 20 on MFD printers: the test for the family.
  char fabricationNumber[22];
  char firmwareVersion[30];
  ConditionField condition;
};

// Six single digits of the printer's serial-line settings (register U bit 4).
struct SerialSettingsRecord {
  uint16_t setting0;
  uint32_t setting1;
  uint16_t setting2;
  uint16_t setting3;
  uint16_t setting4;
  uint16_t setting5;
};

// One registration of the fiscal memory's list (register I bit 32).
struct FiscalMemoryEntry {
  uint16_t number;
  char text[43];
};

// One user of the fiscal memory (register G).
struct UserRecord {
  char identification[68];
  uint8_t flag;  // 0 when the printer sent 'N' or 'n' for it, else 1
  uint16_t userNumber;
  char text1[21];
  char amount[28];  // 18 digits with 2 decimals
  char text2[7];
  char text3[21];
};

// The fiscal memory's registrations.
struct FiscalMemoryRecord {
  // Register I bit 2, stored as the printer sends them.
  char characteristicsText[27];
  char characteristicsAmount[28];  // 18 digits with 2 decimals
  char characteristicsCode[7];
  char characteristicsMark[7];
  char characteristicsNote[42];
  uint16_t registrationCount;
  FiscalMemoryEntry registrations[10];
  uint16_t softwareVersionCount;
  char softwareVersions[10][30];  // basic-software versions (register J)
  uint16_t gtEncodingKeyCount;
  char gtEncodingKeys[12][32];  // register K
  // The number (1-based position) of the last non-empty user record; 0 when none.
  uint16_t userCount;
  UserRecord users[kUserRecordCount];
  ConditionField condition;

  // Sets userCount from the user records and clears the records after the last non-empty one.
  // A record is empty when its identification holds nothing but blanks and its number is 0.
  void UpdateUserCount();
};

// The detail-tape memory device (register S).
struct MfdRecord {
  char text1[47];  // the memory's serial number is its 16 characters from position 4
  char text2[127];
  uint32_t capacityBytes;  // the printer reports megabytes
  uint32_t usedBytes;
  ConditionField condition;

  // capacityBytes = megabytes x 1048576, at most 0xFFFFFFFF (a four-digit field of 4096 or more
  // does not fit in the stored 32 bits).
  void SetCapacityMegabytes(uint32_t megabytes);
  // The serial number (at most 16 characters and a NUL into serial, 17 bytes); empty when the
  // text ends before position 4.
  void SerialNumber(char* serial) const;
};

// The printer's clock (register I bit 8).
struct ClockRecord {
  // "dd/mm/yyyy hh:mm:ss" and a marker character ('V' or 'v' in daylight-saving time).
  char dateTime[21];
  uint8_t daylightSaving;  // 1 when the marker is 'V' or 'v'
  ConditionField condition;

  // Takes the text (at most 20 characters) and sets daylightSaving from its marker.
  void SetDateTime(const char* text);
  // The date and time of dateTime in packed form (the summer-time bit from daylightSaving);
  // fields that do not read as numbers give 0.
  PackedDateTime ToPackedDateTime() const;
};

// One item of the document under way (registers Q and T, the item accounting).
struct SaleItem {
  uint16_t number;
  char code[21];
  char quantity[11];  // 3 decimals
  char amount1[kAmountTextSize];
  char amount2[kAmountTextSize];
  char total[kAmountTextSize];
  uint8_t cancelled;  // 1 for an item read from register T or cancelled by command 5
};

// A payment slot of the document under way. nameSlot once held the address of the payment
// method's name: it holds the 1-based number of the payment-method table entry whose name it
// names, 0 for the empty text, and is never used as an address.
struct PaymentSlot {
  char amount[kAmountTextSize];
  uint32_t nameSlot;
};

// The five amounts of register L bit 1, in the order the printer sends them: the document's
// sales, the subtotal, the amount still to pay, the amount paid and the change.
enum SaleAmount : int {
  kSaleDocumentTotal = 0,
  kSaleSubtotal = 1,
  kSaleAmountDue = 2,
  kSaleAmountPaid = 3,
  kSaleChange = 4,
};

// The document under way and the last sale (register L, the item accounting).
struct SaleRecord {
  uint16_t documentState;  // letter minus 'A' (0 below 'A')
  uint16_t stateDigit;
  char stateText[7];  // 6 NUL bytes when stateDigit is 0
  // The first three are also the running sums of the sale; kSaleAmount names each.
  char sums[5][kAmountTextSize];
  uint16_t lastItemNumber;
  char lastItemCode[21];  // register L sends 26 characters there
  char lastItemQuantity[11];
  char lastItemTotal[kAmountTextSize];
  uint16_t counter1;
  char counter1Amount[kAmountTextSize];
  uint16_t counter2;
  char counter2Amount[kAmountTextSize];
  uint16_t counter3;
  uint16_t paymentDigit;
  uint16_t paymentMethodNumber;  // 1..21
  char paymentAmount[kAmountTextSize];
  // Names the method's entry as PaymentSlot::nameSlot does.
  uint32_t paymentMethodNameSlot;
  char paymentAmounts[5][kAmountTextSize];
  char lastItemAmount[kAmountTextSize];
  char lastItemRate[5];  // "%,2s" of five digits
  uint16_t documentDigit;
  uint16_t documentKind;    // letter minus 'A'
  uint16_t documentLetter;  // second letter minus 'A'
  PaymentSlot paymentSlots[kPaymentSlotCount];
  uint16_t itemCount;
  SaleItem items[kSaleItemCount];  // item n (from 1) at items[n - 1]

  // Item n (1..999), or null for any other number.
  SaleItem* Item(int32_t n);
  const SaleItem* Item(int32_t n) const;
  // Marks item n cancelled when it lies between 1 and itemCount; false (nothing marked) otherwise.
  bool MarkItemCancelled(int32_t n);
};

// A payment record as the facade's payment-record parsing makes it from a 33-character source.
// nameSlot names the payment-method table entry as PaymentSlot::nameSlot does.
struct PaymentRecord {
  char amount[kAmountTextSize];
  uint16_t method;
  uint32_t nameSlot;
  uint16_t firstCount;
  uint16_t secondCount;
  char fourChars[4];
  uint8_t unused1[3];
  uint16_t digit;
  uint8_t flag;
  uint16_t state;
  uint16_t letterValue;
  char sixChars[6];
  uint8_t unused2;
};

// Payments of the document under way (register M).
struct DocumentStateRecord {
  PaymentRecord defaultRecords[3];                     // register M selections 1, 2 and 4
  PaymentRecord records[kDocumentPaymentRecordCount];  // register M bit 32
  uint16_t recordCount;
  uint16_t counts[3];  // two-digit numbers of register L bit 8
};

// Printing characteristics and the document-station condition (register R).
struct PrintingRecord {
  char text[35];
  uint32_t number1;  // six digits, kept modulo 65536
  uint16_t number2;
  uint16_t number3;
  // Also the condition of every reply with status flag 12; cleared by a reply with flag 5 at 0.
  ConditionField condition;
  uint16_t number4;
  uint8_t flags[19];
  uint16_t numbers[4];
  uint8_t unused[28];
};

// Index of the cut-next-document flag in PrintingRecord::flags.
constexpr int kCutNextDocumentFlag = 14;

// Counters: 73 slots of digit text, slot k at 7 x k.
struct CountersRecord {
  char slots[73][kCounterSlotSize];

  // Slot k (0..72), or null.
  char* Slot(int32_t k);
  const char* Slot(int32_t k) const;
};

// Slots of CountersRecord (register A bit 4 fills 0 to 10).
constexpr int kCroSlot = 0;                 // restarts of operation, 3 digits
constexpr int kCrzSlot = 1;                 // Z reductions, 4 digits
constexpr int kGnfSlot = 2;                 // non-fiscal operations, 6 digits
constexpr int kManagementReportsSlot = 3;   // 6 digits
constexpr int kCcfSlot = 4;                 // fiscal receipts, 6 digits
constexpr int kDetailTapeSlot = 5;          // 6 digits
constexpr int kCooSlot = 6;                 // document order, 6 digits
constexpr int kCdcSlot = 7;                 // credit or debit vouchers, 4 digits
constexpr int kVouchersNotIssuedSlot = 8;   // 4 digits
constexpr int kCancelledNonFiscalSlot = 9;  // 4 digits
constexpr int kCancelledReceiptsSlot = 10;  // 4 digits
constexpr int kNonFiscalCounterSlot = 11;   // 31 slots, one per non-fiscal totaliser
constexpr int kManagementCounterSlot = 42;  // 31 slots, one per management report

// Totals, as amount texts.
struct TotalsRecord {
  char grandTotal[28];  // 18 digits
  char grossSales[kAmountTextSize];
  char issRateSum[kAmountTextSize];  // 16 digits
  char issTotal[kAmountTextSize];    // the sum plus ISS totalisers 1 to 11
  char icmsRateSum[kAmountTextSize];
  char icmsTotal[kAmountTextSize];
  char icmsRateTotals[kRateTotalCount][kAmountTextSize];
  // Surcharges, discounts, cancellations, F1 to F3, N1 to N3, I1 to I3.
  char icmsTotalizers[kTotalizerCount][kAmountTextSize];
  char issRateTotals[kRateTotalCount][kAmountTextSize];
  // Three adjustments, FS1 to FS3, NS1 to NS3, IS1 to IS3.
  char issTotalizers[kTotalizerCount][kAmountTextSize];
  char nonFiscalSum[kAmountTextSize];    // 16 digits
  char nonFiscalTotal[kAmountTextSize];  // the sum plus discounts and cancellations
  char nonFiscalDiscounts[kAmountTextSize];
  char nonFiscalSurcharges[kAmountTextSize];
  char nonFiscalCancellations[kAmountTextSize];
  char nonFiscalAmounts[kNonFiscalAmountCount][kAmountTextSize];
  char paymentAmounts[kPaymentSlotCount][kAmountTextSize];
  char change[kAmountTextSize];

  // The total of ICMS or ISS rate entry i, or null for an entry beyond the 31 the record holds
  // (the rate tables hold 40): such totals are not stored.
  char* IcmsRateTotal(int32_t i);
  char* IssRateTotal(int32_t i);
  // Empties the payment-method amounts from entry count on (a list shorter than the last).
  void ClearPaymentAmountsFrom(int32_t count);
};

// The capacity record: counts and capacities of the printer's tables, the parameter
// application's pending flags and the model letter (register N bit 4 on MFD printers).
struct CapacityRecord {
  uint16_t PaymentMethodCount;
  // Non-zero once the status records were loaded: the queries' records-valid guard.
  uint16_t PaymentMethodCapacity;
  uint16_t NonFiscalTotalizerCount;
  // Non-zero while on line: the document operations' guard.
  uint16_t NonFiscalTotalizerCapacity;
  uint16_t ManagementReportCount;
  uint16_t ManagementReportCapacity;
  uint16_t IcmsRateCount;
  uint16_t IcmsRateCapacity;
  uint16_t IssRateCount;
  uint16_t IssRateCapacity;
  uint8_t ProgrammingBlocked;
  uint8_t HeaderNotProgrammed;
  uint8_t GtEncodingNotProgrammed;
  uint8_t OperationParametersNotProgrammed;
  uint8_t spareFlag;    // the record's fifth flag; no reply sets it
  uint8_t ModelLetter;  // generation letter of the MFD model ('D', 'F', 'G' ...)
};

constexpr int kReplyTextSize = 2000;         // 1999 characters and a NUL
constexpr int kPrinterErrorTextSize = 2001;  // 2000 characters and a NUL
constexpr int kOpenDocumentKindTextSize = 64;
constexpr uint16_t kNoReplyData = 0xFFFF;

// The device's cached-records area: the reply area of the last reply (kept by the reply header
// check), the status flags, the capacity record and the other fields the replies fill. The
// device keeps one; its bytes are copied whole to the start of the data block, so its layout is
// a stored format too.
struct DeviceStatusArea {
  MfdStatusFlags StatusFlags;
  char ReplyText[kReplyTextSize];
  char ReplySign;                           // the kind character of the reply (offset 3)
  uint16_t ReplyCommand;                    // the command number of the reply
  char ReplyCommandName[kContextTextSize];  // the command's short name (library error replies)
  uint16_t PrinterCode;
  // Where ReplyData starts in ReplyText, or kNoReplyData for the empty text.
  uint16_t replyDataOffset;
  uint16_t FiscalState;
  uint16_t OpenDocumentKind;
  char OpenDocumentKindText[kOpenDocumentKindTextSize];
  CapacityRecord capacity;
  // Date and time of the last Z reduction ("dd/mm/yyyy hh:mm:ss"), register A bit 2.
  char LastReductionText[85];
  uint16_t ProgressPercent;  // while the printer reports work in progress, else 0xFFFF
  uint16_t ChequeReadError;  // code of a failed cheque reading (112 to 117)
  char ApplicationIdText[201];
  uint8_t ApplicationConnected;
  uint8_t deviceFlags[159];     // flags of the API layer and the drivers kept by the device
  int16_t parameterLoadResult;  // of the connect procedure: 0, 1 loaded, -1 failed
  char PrinterErrorText[kPrinterErrorTextSize];
  char MicrText[121];  // the last cheque-reader data
  // The local date ("dd/mm/yyyy") and time ("hh:mm:ss") the dot-matrix driver stamps on the
  // last document, and a spare byte: kept together in the driver's connection-state file.
  char lastDocumentDate[11];
  char lastDocumentTime[9];
  uint8_t lastDocumentSpare;
  uint8_t reserved[2198];

  // The data fields of the last reply: inside ReplyText, or the empty text.
  const char* ReplyData() const;
  void SetReplyData(uint16_t offset) { replyDataOffset = offset; }
};

#pragma pack(pop)

// Copies the code and at most 255 characters of the text (null: empty) into the condition.
void SetCondition(ConditionField* condition, uint16_t code, const char* text);

// A name slot for payment-method table entry index (0-based), and back: the entry's index, or
// -1 for a slot that names the empty text or no entry of the 21.
uint32_t PaymentNameSlot(int32_t index);
int32_t PaymentNameIndex(uint32_t slot);

// ---- Layout checks: sizes and positions are a stored format ----

static_assert(sizeof(ConditionField) == 258, "condition layout");

static_assert(sizeof(IdentificationRecord) == 360, "IdentificationRecord layout");
static_assert(offsetof(IdentificationRecord, modelName) == 21, "IdentificationRecord layout");
static_assert(offsetof(IdentificationRecord, printerType) == 42, "IdentificationRecord layout");
static_assert(offsetof(IdentificationRecord, fabricationNumber) == 50, "IdentificationRecord layout");
static_assert(offsetof(IdentificationRecord, firmwareVersion) == 72, "IdentificationRecord layout");
static_assert(offsetof(IdentificationRecord, condition) == 102, "IdentificationRecord layout");

static_assert(sizeof(SerialSettingsRecord) == 14, "SerialSettingsRecord layout");
static_assert(offsetof(SerialSettingsRecord, setting1) == 2, "SerialSettingsRecord layout");
static_assert(offsetof(SerialSettingsRecord, setting2) == 6, "SerialSettingsRecord layout");
static_assert(offsetof(SerialSettingsRecord, setting5) == 12, "SerialSettingsRecord layout");

static_assert(sizeof(FiscalMemoryEntry) == 45, "FiscalMemoryRecord layout");
static_assert(sizeof(UserRecord) == 148, "UserRecord layout");
static_assert(offsetof(UserRecord, flag) == 68, "UserRecord layout");
static_assert(offsetof(UserRecord, userNumber) == 69, "UserRecord layout");
static_assert(offsetof(UserRecord, text1) == 71, "UserRecord layout");
static_assert(offsetof(UserRecord, amount) == 92, "UserRecord layout");
static_assert(offsetof(UserRecord, text2) == 120, "UserRecord layout");
static_assert(offsetof(UserRecord, text3) == 127, "UserRecord layout");
static_assert(sizeof(FiscalMemoryRecord) == 3287, "FiscalMemoryRecord layout");
static_assert(offsetof(FiscalMemoryRecord, characteristicsAmount) == 27, "FiscalMemoryRecord layout");
static_assert(offsetof(FiscalMemoryRecord, characteristicsCode) == 55, "FiscalMemoryRecord layout");
static_assert(offsetof(FiscalMemoryRecord, characteristicsMark) == 62, "FiscalMemoryRecord layout");
static_assert(offsetof(FiscalMemoryRecord, characteristicsNote) == 69, "FiscalMemoryRecord layout");
static_assert(offsetof(FiscalMemoryRecord, registrationCount) == 111, "FiscalMemoryRecord layout");
static_assert(offsetof(FiscalMemoryRecord, softwareVersionCount) == 563, "FiscalMemoryRecord layout");
static_assert(offsetof(FiscalMemoryRecord, gtEncodingKeyCount) == 865, "FiscalMemoryRecord layout");
static_assert(offsetof(FiscalMemoryRecord, userCount) == 1251, "FiscalMemoryRecord layout");
static_assert(offsetof(FiscalMemoryRecord, users) == 1253, "FiscalMemoryRecord layout");
static_assert(offsetof(FiscalMemoryRecord, condition) == 3029, "FiscalMemoryRecord layout");

static_assert(sizeof(MfdRecord) == 440, "MfdRecord layout");
static_assert(offsetof(MfdRecord, text2) == 47, "MfdRecord layout");
static_assert(offsetof(MfdRecord, capacityBytes) == 174, "MfdRecord layout");
static_assert(offsetof(MfdRecord, usedBytes) == 178, "MfdRecord layout");
static_assert(offsetof(MfdRecord, condition) == 182, "MfdRecord layout");

static_assert(sizeof(ClockRecord) == 280, "ClockRecord layout");
static_assert(offsetof(ClockRecord, daylightSaving) == 21, "ClockRecord layout");
static_assert(offsetof(ClockRecord, condition) == 22, "ClockRecord layout");

static_assert(sizeof(SaleItem) == 101, "SaleItem layout");
static_assert(offsetof(SaleItem, code) == 2, "SaleItem layout");
static_assert(offsetof(SaleItem, quantity) == 23, "SaleItem layout");
static_assert(offsetof(SaleItem, amount1) == 34, "SaleItem layout");
static_assert(offsetof(SaleItem, amount2) == 56, "SaleItem layout");
static_assert(offsetof(SaleItem, total) == 78, "SaleItem layout");
static_assert(offsetof(SaleItem, cancelled) == 100, "SaleItem layout");
static_assert(sizeof(PaymentSlot) == 26, "PaymentSlot layout");
static_assert(offsetof(PaymentSlot, nameSlot) == 22, "PaymentSlot layout");
static_assert(sizeof(SaleRecord) == 101847, "SaleRecord layout");
static_assert(offsetof(SaleRecord, stateDigit) == 2, "SaleRecord layout");
static_assert(offsetof(SaleRecord, stateText) == 4, "SaleRecord layout");
static_assert(offsetof(SaleRecord, sums) == 11, "SaleRecord layout");
static_assert(offsetof(SaleRecord, lastItemNumber) == 121, "SaleRecord layout");
static_assert(offsetof(SaleRecord, lastItemCode) == 123, "SaleRecord layout");
static_assert(offsetof(SaleRecord, lastItemQuantity) == 144, "SaleRecord layout");
static_assert(offsetof(SaleRecord, lastItemTotal) == 155, "SaleRecord layout");
static_assert(offsetof(SaleRecord, counter1) == 177, "SaleRecord layout");
static_assert(offsetof(SaleRecord, counter1Amount) == 179, "SaleRecord layout");
static_assert(offsetof(SaleRecord, counter2) == 201, "SaleRecord layout");
static_assert(offsetof(SaleRecord, counter2Amount) == 203, "SaleRecord layout");
static_assert(offsetof(SaleRecord, counter3) == 225, "SaleRecord layout");
static_assert(offsetof(SaleRecord, paymentDigit) == 227, "SaleRecord layout");
static_assert(offsetof(SaleRecord, paymentMethodNumber) == 229, "SaleRecord layout");
static_assert(offsetof(SaleRecord, paymentAmount) == 231, "SaleRecord layout");
static_assert(offsetof(SaleRecord, paymentMethodNameSlot) == 253, "SaleRecord layout");
static_assert(offsetof(SaleRecord, paymentAmounts) == 257, "SaleRecord layout");
static_assert(offsetof(SaleRecord, lastItemAmount) == 367, "SaleRecord layout");
static_assert(offsetof(SaleRecord, lastItemRate) == 389, "SaleRecord layout");
static_assert(offsetof(SaleRecord, documentDigit) == 394, "SaleRecord layout");
static_assert(offsetof(SaleRecord, documentKind) == 396, "SaleRecord layout");
static_assert(offsetof(SaleRecord, documentLetter) == 398, "SaleRecord layout");
static_assert(offsetof(SaleRecord, paymentSlots) == 400, "SaleRecord layout");
static_assert(offsetof(SaleRecord, itemCount) == 946, "SaleRecord layout");
static_assert(offsetof(SaleRecord, items) == 948, "SaleRecord layout");

static_assert(sizeof(PaymentRecord) == 53, "PaymentRecord layout");
static_assert(offsetof(PaymentRecord, method) == 22, "PaymentRecord layout");
static_assert(offsetof(PaymentRecord, nameSlot) == 24, "PaymentRecord layout");
static_assert(offsetof(PaymentRecord, firstCount) == 28, "PaymentRecord layout");
static_assert(offsetof(PaymentRecord, secondCount) == 30, "PaymentRecord layout");
static_assert(offsetof(PaymentRecord, fourChars) == 32, "PaymentRecord layout");
static_assert(offsetof(PaymentRecord, digit) == 39, "PaymentRecord layout");
static_assert(offsetof(PaymentRecord, flag) == 41, "PaymentRecord layout");
static_assert(offsetof(PaymentRecord, state) == 42, "PaymentRecord layout");
static_assert(offsetof(PaymentRecord, letterValue) == 44, "PaymentRecord layout");
static_assert(offsetof(PaymentRecord, sixChars) == 46, "PaymentRecord layout");
static_assert(offsetof(PaymentRecord, unused2) == 52, "PaymentRecord layout");
static_assert(sizeof(DocumentStateRecord) == 1015, "DocumentStateRecord layout");
static_assert(offsetof(DocumentStateRecord, records) == 159, "DocumentStateRecord layout");
static_assert(offsetof(DocumentStateRecord, recordCount) == 1007, "DocumentStateRecord layout");
static_assert(offsetof(DocumentStateRecord, counts) == 1009, "DocumentStateRecord layout");

static_assert(sizeof(PrintingRecord) == 358, "PrintingRecord layout");
static_assert(offsetof(PrintingRecord, number1) == 35, "PrintingRecord layout");
static_assert(offsetof(PrintingRecord, number2) == 39, "PrintingRecord layout");
static_assert(offsetof(PrintingRecord, number3) == 41, "PrintingRecord layout");
static_assert(offsetof(PrintingRecord, condition) == 43, "PrintingRecord layout");
static_assert(offsetof(PrintingRecord, number4) == 301, "PrintingRecord layout");
static_assert(offsetof(PrintingRecord, flags) == 303, "PrintingRecord layout");
static_assert(offsetof(PrintingRecord, flags) + kCutNextDocumentFlag == 317, "PrintingRecord layout");
static_assert(offsetof(PrintingRecord, numbers) == 322, "PrintingRecord layout");

static_assert(sizeof(CountersRecord) == 511, "CountersRecord layout");

static_assert(sizeof(TotalsRecord) == 3306, "TotalsRecord layout");
static_assert(offsetof(TotalsRecord, grossSales) == 28, "TotalsRecord layout");
static_assert(offsetof(TotalsRecord, issRateSum) == 50, "TotalsRecord layout");
static_assert(offsetof(TotalsRecord, issTotal) == 72, "TotalsRecord layout");
static_assert(offsetof(TotalsRecord, icmsRateSum) == 94, "TotalsRecord layout");
static_assert(offsetof(TotalsRecord, icmsTotal) == 116, "TotalsRecord layout");
static_assert(offsetof(TotalsRecord, icmsRateTotals) == 138, "TotalsRecord layout");
static_assert(offsetof(TotalsRecord, icmsTotalizers) == 820, "TotalsRecord layout");
static_assert(offsetof(TotalsRecord, issRateTotals) == 1084, "TotalsRecord layout");
static_assert(offsetof(TotalsRecord, issTotalizers) == 1766, "TotalsRecord layout");
static_assert(offsetof(TotalsRecord, nonFiscalSum) == 2030, "TotalsRecord layout");
static_assert(offsetof(TotalsRecord, nonFiscalTotal) == 2052, "TotalsRecord layout");
static_assert(offsetof(TotalsRecord, nonFiscalDiscounts) == 2074, "TotalsRecord layout");
static_assert(offsetof(TotalsRecord, nonFiscalSurcharges) == 2096, "TotalsRecord layout");
static_assert(offsetof(TotalsRecord, nonFiscalCancellations) == 2118, "TotalsRecord layout");
static_assert(offsetof(TotalsRecord, nonFiscalAmounts) == 2140, "TotalsRecord layout");
static_assert(offsetof(TotalsRecord, paymentAmounts) == 2822, "TotalsRecord layout");
static_assert(offsetof(TotalsRecord, change) == 3284, "TotalsRecord layout");

static_assert(sizeof(CapacityRecord) == 26, "CapacityRecord layout");
static_assert(offsetof(CapacityRecord, ProgrammingBlocked) == 20, "CapacityRecord layout");
static_assert(offsetof(CapacityRecord, ModelLetter) == 25, "CapacityRecord layout");

static_assert(sizeof(DeviceStatusArea) == 7164, "DeviceStatusArea layout");
static_assert(offsetof(DeviceStatusArea, StatusFlags) == 0, "the area starts with the status flags");
static_assert(offsetof(DeviceStatusArea, ReplyText) == 14, "DeviceStatusArea layout");
static_assert(offsetof(DeviceStatusArea, ReplySign) == 2014, "DeviceStatusArea layout");
static_assert(offsetof(DeviceStatusArea, ReplyCommand) == 2015, "DeviceStatusArea layout");
static_assert(offsetof(DeviceStatusArea, ReplyCommandName) == 2017, "DeviceStatusArea layout");
static_assert(offsetof(DeviceStatusArea, PrinterCode) == 2273, "DeviceStatusArea layout");
static_assert(offsetof(DeviceStatusArea, replyDataOffset) == 2275, "DeviceStatusArea layout");
static_assert(offsetof(DeviceStatusArea, FiscalState) == 2277, "DeviceStatusArea layout");
static_assert(offsetof(DeviceStatusArea, OpenDocumentKind) == 2279, "DeviceStatusArea layout");
static_assert(offsetof(DeviceStatusArea, OpenDocumentKindText) == 2281, "DeviceStatusArea layout");
static_assert(offsetof(DeviceStatusArea, capacity) == 2345, "DeviceStatusArea layout");
static_assert(offsetof(DeviceStatusArea, LastReductionText) == 2371, "DeviceStatusArea layout");
static_assert(offsetof(DeviceStatusArea, ProgressPercent) == 2456, "DeviceStatusArea layout");
static_assert(offsetof(DeviceStatusArea, ChequeReadError) == 2458, "DeviceStatusArea layout");
static_assert(offsetof(DeviceStatusArea, ApplicationIdText) == 2460, "DeviceStatusArea layout");
static_assert(offsetof(DeviceStatusArea, ApplicationConnected) == 2661, "DeviceStatusArea layout");
static_assert(offsetof(DeviceStatusArea, deviceFlags) == 2662, "DeviceStatusArea layout");
static_assert(offsetof(DeviceStatusArea, parameterLoadResult) == 2821, "DeviceStatusArea layout");
static_assert(offsetof(DeviceStatusArea, PrinterErrorText) == 2823, "DeviceStatusArea layout");
static_assert(offsetof(DeviceStatusArea, MicrText) == 4824, "DeviceStatusArea layout");
static_assert(offsetof(DeviceStatusArea, lastDocumentDate) == 4945, "DeviceStatusArea layout");
static_assert(offsetof(DeviceStatusArea, lastDocumentTime) == 4956, "DeviceStatusArea layout");
static_assert(offsetof(DeviceStatusArea, reserved) == 4966, "DeviceStatusArea layout");
