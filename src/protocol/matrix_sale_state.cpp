// The dot-matrix driver's account of the sale and its files.
#include "protocol/matrix_sale_state.h"

#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "protocol/driver_host.h"
#include "protocol/matrix_fields.h"
#include "records/device_snapshot.h"
#include "support/file_wrappers.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

namespace {

// tduvraconnect.txt, field by field.
constexpr size_t kAtLastReduction = 0;    // 21: the start of LastReductionText
constexpr size_t kAtLastDocument = 21;    // 21: the last document's date and time, a spare byte
constexpr size_t kAtCaptureBase = 42;     // 14
constexpr size_t kAtLastCommand = 56;     // 128
constexpr size_t kAtLastReceipt = 184;    // 7
constexpr size_t kAtFirstCount = 191;     // u16: DocumentStateRecord position 1009
constexpr size_t kAtSecondCount = 193;    // u16: position 1011
constexpr size_t kAtThirdPayment = 195;   // 53: the payment record at position 106
constexpr size_t kAtFirstPayment = 248;   // 53: the payment record at position 0
constexpr size_t kAtPendingAmount = 301;  // 14
constexpr size_t kAtConsumer = 315;       // 132
constexpr size_t kAtVoucher = 447;        // 60
constexpr size_t kAtModelCheck = 507;     // 8: positions 4 to 11 of FiscalMemoryRecord
constexpr size_t kAtFamily = 515;         // '6' for the R-6400 family, else '4'
constexpr size_t kLastReductionPart = 21;
constexpr size_t kLastDocumentPart = 21;

// SaleRecord pieces that the item accounting writes.
constexpr size_t kSaleHeadBytes = 121;      // state, amounts: up to the last item
constexpr size_t kSaleLastItemEnd = 177;    // the last-item fields end here
constexpr size_t kSaleAdjustmentsAt = 257;  // the five subtotal-adjustment amounts
constexpr size_t kSaleAdjustmentsEnd = 367;
constexpr size_t kSaleLastAmountAt = 367;  // the last amount up to the kind words
constexpr size_t kSaleLastAmountEnd = 400;
constexpr int kCancelledSum = 4;  // paymentAmounts[4], position 345: cancelled items
constexpr int kAdjustedSum = 3;   // paymentAmounts[3], position 323: adjustments of the others

// Eighteen digits are the most a value may have: the largest, just under 10^18 cents, still fits
// an int64_t. Sixteen of them go to the integer part and two to the cents.
constexpr int kAmountDigits = 18;
// Payment methods are numbered from 1 here; 0 or a number above this one has no name to link.
constexpr uint16_t kLastPaymentMethodWithName = 10;

// Save and load share these offsets, so a field that is moved or resized shifts those after it.
// This check ties only the last offset to the file size; the offsets in between must be kept in
// step by hand.
static_assert(kAtFamily + 1 == kConnectionStateSize, "tduvraconnect.txt is 516 bytes");
static_assert(sizeof(DeviceStatusArea::lastDocumentDate) + sizeof(DeviceStatusArea::lastDocumentTime) + 1 ==
                  kLastDocumentPart,
              "the last document's texts are 21 bytes");
static_assert(offsetof(SaleRecord, paymentAmounts) + kCancelledSum * kAmountTextSize == 345,
              "SaleRecord layout");
static_assert(offsetof(SaleRecord, paymentAmounts) + kAdjustedSum * kAmountTextSize == 323,
              "SaleRecord layout");

// The index counts from 0 and is not checked here; callers compare it with the item count or
// kSaleItemCount first.
size_t ItemOffset(int32_t index) {
  return offsetof(SaleRecord, items) + sizeof(SaleItem) * static_cast<size_t>(index);
}

// Joins the two digit strings into one number of cents and fills missing fraction digits with
// zeros: "12" with "5" gives 1250, and "12" with "" gives 1200. Both strings must hold digits
// only, which AmountTextCents sees to.
int64_t DigitsCents(const char* integerDigits, const char* fractionDigits) {
  int64_t value = 0;
  int count = 0;
  for (const char* p = integerDigits; *p != '\0' && count < kAmountDigits - 2; ++p, ++count) {
    value = value * 10 + (*p - '0');
  }
  for (int k = 0; k < 2; ++k) value = value * 10 + (fractionDigits[k] != '\0' ? fractionDigits[k] - '0' : 0);
  return value;
}

// Restores a payment record from the connection-state file so that none of its fields can
// point outside the tables.
void SanitizeRestoredPayment(PaymentRecord* record) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(record);
  bytes[21] = 0;
  bytes[38] = 0;
  bytes[52] = 0;
  if (record->method > kLastPaymentMethodWithName) record->method = 0;
  if (record->state > 4) record->state = 0;
  record->flag &= 1;
  record->nameSlot = 0;
}

// Taking the array by reference lets the compiler supply its size, so the field and its bound
// cannot disagree. It does not accept a plain char pointer.
template <size_t N>
void CopyField(char (&field)[N], const char* text) {
  FormatText(field, N, "%s", text);
}

}  // namespace

// Sorts the digits before and after the first comma and passes over other characters, so
// "1.234,56" gives 123456. A second comma ends the reading, fraction digits after the second are
// dropped without rounding, and a minus sign is ignored. Null or empty text gives 0.
int64_t AmountTextCents(const char* text) {
  char integerDigits[kAmountDigits + 1] = {};
  char fractionDigits[3] = {};
  int integerCount = 0, fractionCount = 0;
  bool comma = false;
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
    if (*p == ',') {
      if (comma) break;
      comma = true;
    } else if (*p >= '0' && *p <= '9') {
      if (!comma && integerCount < kAmountDigits - 2) integerDigits[integerCount++] = *p;
      if (comma && fractionCount < 2) fractionDigits[fractionCount++] = *p;
    }
  }
  return DigitsCents(integerDigits, fractionDigits);
}

// The limit n counts characters, not digits: other characters are skipped but use up their place.
// Reading also stops at a NUL, so n may exceed the text's length. "000000012345" with n = 12 gives
// 12345, that is 123,45; null gives 0.
int64_t DigitFieldCents(const char* text, int32_t n) {
  int64_t value = 0;
  int count = 0;
  for (int32_t i = 0; text != nullptr && i < n && text[i] != '\0'; ++i) {
    if (text[i] >= '0' && text[i] <= '9' && count < kAmountDigits) {
      value = value * 10 + (text[i] - '0');
      ++count;
    }
  }
  return value;
}

MatrixSaleState::MatrixSaleState(DriverHost& host) : host_(host) {}

MatrixSaleState::~MatrixSaleState() {
  if (saleFile_ >= 0) FileClose(saleFile_);
}

void MatrixSaleState::SetWorkPath(const char* path) {
  CopySized(workPath_, sizeof(workPath_), path != nullptr ? path : "");
  if (workPath_[0] != '\0' && !IsDirectory(workPath_)) MakeDirectoryTree(workPath_);
}

// The separator is added only when the path does not already end in one. An empty working path
// would yield a name at the drive's root, so each caller leaves early in that case. With 259
// characters of path, a separator and the longest file name, the result still fits the callers'
// 300 bytes.
void MatrixSaleState::PathOf(const char* name, char* path, size_t size) const {
  size_t n = std::strlen(workPath_);
  const char* separator = (n > 0 && workPath_[n - 1] == '\\') ? "" : "\\";
  FormatText(path, size, "%s%s%s", workPath_, separator, name);
}

void MatrixSaleState::SaleFileIo(uint32_t flags, size_t offset, size_t length) {
  if (workPath_[0] == '\0') return;
  SaleRecord& sale = host_.Snapshot()->sale;
  // The three flags are handled in the order open, write, close, so one call can do all of them.
  // Opening while a handle is held does nothing, which lets callers repeat the flag.
  if ((flags & kSaleFileOpen) != 0 && saleFile_ < 0) {
    char path[300];
    PathOf(kSaleFileName, path, sizeof(path));
    if (!IsDirectory(workPath_)) MakeDirectoryTree(workPath_);
    // Pieces are written at the record's own offsets, so only a file of exactly the record's size
    // can be updated in place. Any other file is created anew.
    if (FileExists(path) && FileSizeOf(path) == sizeof(SaleRecord)) {
      saleFile_ = FileOpenReadWrite(path);
    } else {
      saleFile_ = FileCreate(path);
      // A new file has none of the record yet. A lone piece would leave the rest undefined or the
      // file too short to be loaded, so the first write is widened to the whole record.
      wholeRecordNext_ = true;
    }
  }
  if ((flags & kSaleFileWrite) != 0 && saleFile_ >= 0) {
    if (wholeRecordNext_ || length == 0 || offset >= sizeof(SaleRecord)) {
      // The whole record goes from the file's start, whatever the position was.
      if (FileSeek(saleFile_, 0, 0) == 0) FileWrite(saleFile_, &sale, sizeof(SaleRecord));
      wholeRecordNext_ = false;
    } else {
      // Keeps the piece inside the record: with 101847 bytes, an offset of 101800 and a length of
      // 100 write 47 bytes. The subtraction cannot wrap, because larger offsets took the branch
      // above.
      if (length > sizeof(SaleRecord) - offset) length = sizeof(SaleRecord) - offset;
      if (FileSeek(saleFile_, static_cast<int32_t>(offset), 0) == offset) {
        FileWrite(saleFile_, reinterpret_cast<const uint8_t*>(&sale) + offset, static_cast<uint32_t>(length));
      }
    }
  }
  if ((flags & kSaleFileClose) != 0 && saleFile_ >= 0) {
    FileClose(saleFile_);
    saleFile_ = -1;
    // The mark can be dropped even if nothing was written: the file then has the wrong size, so
    // the next open creates it again and sets the mark anew.
    wholeRecordNext_ = false;
  }
}

void MatrixSaleState::LinkPaymentNames() {
  SaleRecord& sale = host_.Snapshot()->sale;
  for (int32_t k = 0; k < kPaymentSlotCount; ++k) sale.paymentSlots[k].nameSlot = PaymentNameSlot(k);
  // The method number counts from 1 and the slots from 0, so method 3 takes the slot made for 2.
  // Numbers outside 1 to 10 store 0.
  uint16_t method = sale.paymentMethodNumber;
  sale.paymentMethodNameSlot =
      (method >= 1 && method <= kLastPaymentMethodWithName) ? PaymentNameSlot(method - 1) : 0;
}

void MatrixSaleState::LoadSaleState() {
  // Cleared before the first early return, so that a missing path or file leaves the model unknown
  // instead of keeping the answer of an earlier load.
  modelNumber = 0;
  char path[300];
  if (workPath_[0] == '\0') return;
  DeviceSnapshot& block = *host_.Snapshot();
  PathOf(kSaleFileName, path, sizeof(path));
  if (FileExists(path) && FileSizeOf(path) == sizeof(SaleRecord)) {
    int32_t h = FileOpenRead(path);
    if (h >= 0) {
      // Read beside the record: a file whose item count the record cannot hold is ignored.
      auto* loaded = new SaleRecord();
      if (FileRead(h, loaded, sizeof(SaleRecord)) == static_cast<int32_t>(sizeof(SaleRecord)) &&
          loaded->itemCount <= kSaleItemCount) {
        std::memcpy(&block.sale, loaded, sizeof(SaleRecord));
      }
      delete loaded;
      FileClose(h);
    }
  }
  // Runs whether or not a record was loaded, and after the copy, since the copy brings in the name
  // slots stored in the file.
  LinkPaymentNames();

  PathOf(kConnectionStateFileName, path, sizeof(path));
  int32_t h = FileExists(path) ? FileOpenRead(path) : -1;
  // Without this file the fields below keep their present values, while the sale record loaded
  // above stays in force. The two files are restored independently.
  if (h < 0) return;
  uint8_t state[kConnectionStateSize] = {};
  int32_t got = FileRead(h, state, sizeof(state));
  FileClose(h);
  if (got < 1) return;
  // A short file is restored all the same; the fields past its end read as cleared.
  DeviceStatusArea& area = host_.StatusArea();
  std::memcpy(area.LastReductionText, state + kAtLastReduction, kLastReductionPart);
  std::memcpy(area.lastDocumentDate, state + kAtLastDocument, sizeof(area.lastDocumentDate));
  std::memcpy(area.lastDocumentTime, state + kAtLastDocument + sizeof(area.lastDocumentDate),
              sizeof(area.lastDocumentTime));
  area.lastDocumentSpare = state[kAtLastDocument + kLastDocumentPart - 1];
  std::memcpy(captureBaseAmount, state + kAtCaptureBase, sizeof(captureBaseAmount));
  std::memcpy(lastCommandText, state + kAtLastCommand, sizeof(lastCommandText));
  std::memcpy(lastReceiptNumber, state + kAtLastReceipt, sizeof(lastReceiptNumber));
  DocumentStateRecord& document = block.documentState;
  // The counts lie at odd offsets, 191 and 193, so they are copied bytewise instead of being read
  // through a uint16_t pointer. They keep the machine's byte order in the file.
  std::memcpy(&document.counts[0], state + kAtFirstCount, sizeof(uint16_t));
  std::memcpy(&document.counts[1], state + kAtSecondCount, sizeof(uint16_t));
  std::memcpy(&document.defaultRecords[2], state + kAtThirdPayment, sizeof(PaymentRecord));
  std::memcpy(&document.defaultRecords[0], state + kAtFirstPayment, sizeof(PaymentRecord));
  // Must follow the copies, which overwrite the whole record. These two records are not covered by
  // LinkPaymentNames, so their name slots stay 0 after a load.
  SanitizeRestoredPayment(&document.defaultRecords[2]);
  SanitizeRestoredPayment(&document.defaultRecords[0]);
  std::memcpy(pendingAmountText, state + kAtPendingAmount, sizeof(pendingAmountText));
  std::memcpy(consumerArea, state + kAtConsumer, sizeof(consumerArea));
  std::memcpy(voucherArea, state + kAtVoucher, sizeof(voucherArea));
  std::memcpy(modelCheck, state + kAtModelCheck, sizeof(modelCheck));
  // The texts end inside their fields whatever the file held.
  captureBaseAmount[sizeof(captureBaseAmount) - 1] = '\0';
  lastCommandText[sizeof(lastCommandText) - 1] = '\0';
  lastReceiptNumber[sizeof(lastReceiptNumber) - 1] = '\0';
  pendingAmountText[sizeof(pendingAmountText) - 1] = '\0';
  area.lastDocumentDate[sizeof(area.lastDocumentDate) - 1] = '\0';
  area.lastDocumentTime[sizeof(area.lastDocumentTime) - 1] = '\0';
  area.LastReductionText[sizeof(area.LastReductionText) - 1] = '\0';
  char family = static_cast<char>(state[kAtFamily]);
  // Only modelNumber is set; isModel6400 is left as it was. A caller can thus compare what the
  // file said with the printer now connected.
  modelNumber = family == '6' ? 6400 : (family == '4' ? 4200 : 0);
}

void MatrixSaleState::SaveSaleState() {
  if (workPath_[0] == '\0') return;
  DeviceSnapshot& block = *host_.Snapshot();
  const DeviceStatusArea& area = host_.StatusArea();
  // Starts from zeros and is written in one piece, so the file has its full 516 bytes whatever the
  // fields hold.
  uint8_t state[kConnectionStateSize] = {};
  std::memcpy(state + kAtLastReduction, area.LastReductionText, kLastReductionPart);
  std::memcpy(state + kAtLastDocument, area.lastDocumentDate, sizeof(area.lastDocumentDate));
  std::memcpy(state + kAtLastDocument + sizeof(area.lastDocumentDate), area.lastDocumentTime,
              sizeof(area.lastDocumentTime));
  state[kAtLastDocument + kLastDocumentPart - 1] = area.lastDocumentSpare;
  std::memcpy(state + kAtCaptureBase, captureBaseAmount, sizeof(captureBaseAmount));
  std::memcpy(state + kAtLastCommand, lastCommandText, sizeof(lastCommandText));
  std::memcpy(state + kAtLastReceipt, lastReceiptNumber, sizeof(lastReceiptNumber));
  std::memcpy(state + kAtFirstCount, &block.documentState.counts[0], sizeof(uint16_t));
  std::memcpy(state + kAtSecondCount, &block.documentState.counts[1], sizeof(uint16_t));
  std::memcpy(state + kAtThirdPayment, &block.documentState.defaultRecords[2], sizeof(PaymentRecord));
  std::memcpy(state + kAtFirstPayment, &block.documentState.defaultRecords[0], sizeof(PaymentRecord));
  std::memcpy(state + kAtPendingAmount, pendingAmountText, sizeof(pendingAmountText));
  std::memcpy(state + kAtConsumer, consumerArea, sizeof(consumerArea));
  std::memcpy(state + kAtVoucher, voucherArea, sizeof(voucherArea));
  // Taken from the printer's present data, not from the modelCheck member, which keeps what the
  // last load found. The family character below likewise comes from isModel6400 and not from
  // modelNumber.
  std::memcpy(state + kAtModelCheck, block.fiscalMemory.characteristicsText + 4, sizeof(modelCheck));
  state[kAtFamily] = isModel6400 != 0 ? '6' : '4';
  char path[300];
  if (!IsDirectory(workPath_)) MakeDirectoryTree(workPath_);
  PathOf(kConnectionStateFileName, path, sizeof(path));
  int32_t h = FileCreate(path);
  if (h < 0) return;
  FileWrite(h, state, sizeof(state));
  FileClose(h);
}

void MatrixSaleState::ReadTefText(char* buffer, int32_t size) {
  if (buffer == nullptr || size < 1) return;
  // Ends the buffer before any further return, so a missing path or file reads as an empty text.
  // One byte of the size is kept for the final NUL, and a failed read also gives an empty text.
  buffer[0] = '\0';
  if (workPath_[0] == '\0') return;
  char path[300];
  PathOf(kTefTextFileName, path, sizeof(path));
  int32_t h = FileExists(path) ? FileOpenRead(path) : -1;
  if (h < 0) return;
  int32_t got = FileRead(h, buffer, static_cast<uint32_t>(size - 1));
  buffer[got > 0 ? got : 0] = '\0';
  FileClose(h);
}

void MatrixSaleState::DeleteTefText() {
  if (workPath_[0] == '\0') return;
  char path[300];
  PathOf(kTefTextFileName, path, sizeof(path));
  platform::FileDelete(path);
}

void MatrixSaleState::WriteTefText(const char* text) {
  if (workPath_[0] == '\0') return;
  char path[300];
  if (!IsDirectory(workPath_)) MakeDirectoryTree(workPath_);
  PathOf(kTefTextFileName, path, sizeof(path));
  int32_t h = FileCreate(path);
  if (h < 0) return;
  FileWriteText(h, text != nullptr ? text : "");
  FileClose(h);
}

// The sign is dropped, so a caller that cares which side is larger must compare before storing.
// The value is padded to 18 digits, 123456 becoming "000000000000123456", and the host turns that
// into an amount text. The target must have room for kAmountTextSize bytes.
void MatrixSaleState::StoreCents(char* text, int64_t cents) {
  char digits[kAmountDigits + 2];
  std::snprintf(digits, sizeof(digits), "%018lld", static_cast<long long>(cents < 0 ? -cents : cents));
  host_.FormatAmount18(digits, text, kAmountTextSize, kAmountDigits);
}

void MatrixSaleState::AddAmountText(char* a, const char* b) {
  StoreCents(a, AmountTextCents(a) + AmountTextCents(b));
}

// Both operands are read before the result is written, so a may be the same text as b or c;
// ApplyLastItemAdjustment relies on this.
void MatrixSaleState::AbsDifferenceText(char* a, const char* b, const char* c) {
  StoreCents(a, AmountTextCents(b) - AmountTextCents(c));
}

// The day's ISS items stay in the gross sales whatever the item just sold is, so an ICMS item
// sold after an ISS one leaves them out too; and an ISS item sold while the ISS register is not
// read with it is left out at the register's next read. Otherwise the Z snapshot's totals would
// not add up and the summaries of the day would be refused.
void MatrixSaleState::SetIcmsTotalFromGrossSales() {
  TotalsRecord& totals = host_.Snapshot()->totals;
  StoreCents(totals.icmsTotal, AmountTextCents(totals.grossSales) - AmountTextCents(totals.issTotal));
}

bool MatrixSaleState::AddSaleItem(const char* code, const char* quantity, const char* itemTotal, char) {
  SaleRecord& sale = host_.Snapshot()->sale;
  int32_t n = sale.itemCount;
  if (n < 0 || n >= kSaleItemCount) return false;
  SaleItem& item = sale.items[n];
  std::memset(&item, 0, sizeof(item));
  // Item numbers count from 1 while the array counts from 0: the first item has index 0 and number
  // 1.
  item.number = static_cast<uint16_t>(n + 1);
  FormatText(item.code, sizeof(item.code), "%.13s", code != nullptr ? code : "");
  CopyField(item.amount1, "0");
  CopyField(item.amount2, "0");
  FormatText(item.quantity, sizeof(item.quantity), "%.10s", quantity != nullptr ? quantity : "");
  // The 14 is an upper bound, since reading ends at the NUL. A twelve-digit field "000000001250"
  // is stored as the amount 12,50.
  StoreCents(item.total, DigitFieldCents(itemTotal, 14));

  // Clears bytes 121 to 176, so that nothing of the previous item remains behind a shorter text or
  // in a field not set below.
  std::memset(reinterpret_cast<uint8_t*>(&sale) + kSaleHeadBytes, 0, kSaleLastItemEnd - kSaleHeadBytes);
  sale.lastItemNumber = item.number;
  FormatText(sale.lastItemCode, sizeof(sale.lastItemCode), "%.13s", item.code);
  CopySized(sale.lastItemQuantity, sizeof(sale.lastItemQuantity), item.quantity);
  CopySized(sale.lastItemTotal, sizeof(sale.lastItemTotal), item.total);
  SetIcmsTotalFromGrossSales();
  ++sale.itemCount;
  // The item goes to the file before its count. If the program stops after this call, an existing
  // file still has the former count and a load disregards the new slot. A file just recreated gets
  // the whole record here, count included.
  SaleFileIo(kSaleFileOpen | kSaleFileWrite, ItemOffset(n), sizeof(SaleItem));
  SaleFileIo(kSaleFileWrite, 0, kSaleLastItemEnd);
  SaleFileIo(kSaleFileWrite | kSaleFileClose, offsetof(SaleRecord, itemCount), sizeof(sale.itemCount));
  return true;
}

void MatrixSaleState::ApplyLastItemAdjustment(const char* amount) {
  SaleRecord& sale = host_.Snapshot()->sale;
  // Opens the file for the writes that follow, the last of which closes it. Leaving the method in
  // between would keep the handle open.
  SaleFileIo(kSaleFileOpen | kSaleFileWrite, 0, kSaleHeadBytes);
  sale.counter2 = sale.itemCount;
  StoreCents(sale.counter2Amount, DigitFieldCents(amount, 12));
  if (sale.itemCount >= 1 && sale.itemCount <= kSaleItemCount) {
    int32_t last = sale.itemCount - 1;
    SaleItem& item = sale.items[last];
    // An item takes one adjustment: once amount2 is set, its total is not reduced again. An item
    // of 10,00 adjusted by "000000000150" becomes total 8,50 with amount2 1,50, so total plus
    // amount2 still gives the price before the adjustment.
    if (AmountTextCents(item.amount2) == 0) {
      AbsDifferenceText(item.total, item.total, sale.counter2Amount);
      CopySized(item.amount2, sizeof(item.amount2), sale.counter2Amount);
      SaleFileIo(kSaleFileWrite, ItemOffset(last), sizeof(SaleItem));
    }
  }
  // The sum is built again from the items instead of being added to, so it cannot count an
  // adjustment twice and leaves cancelled items out.
  int64_t adjustments = 0;
  for (int32_t i = 0; i < sale.itemCount && i < kSaleItemCount; ++i) {
    if (sale.items[i].cancelled == 0) adjustments += AmountTextCents(sale.items[i].amount2);
  }
  StoreCents(sale.paymentAmounts[kAdjustedSum], adjustments);
  // The file also gets the adjustment's count and amount, so that it stays a copy of the record.
  SaleFileIo(kSaleFileWrite, offsetof(SaleRecord, counter2),
             offsetof(SaleRecord, counter3) - offsetof(SaleRecord, counter2));
  SaleFileIo(kSaleFileWrite | kSaleFileClose,
             offsetof(SaleRecord, paymentAmounts) + kAdjustedSum * kAmountTextSize, kAmountTextSize);
}

void MatrixSaleState::CancelSaleItem(int32_t index) {
  SaleRecord& sale = host_.Snapshot()->sale;
  if (index < 0 || index >= kSaleItemCount || index >= sale.itemCount) return;
  SaleFileIo(kSaleFileOpen | kSaleFileWrite, 0, kSaleHeadBytes);
  // The record keeps the item's number, counted from 1, while the parameter is an index counted
  // from 0.
  sale.counter3 = static_cast<uint16_t>(index + 1);
  sale.items[index].cancelled = 1;
  SaleFileIo(kSaleFileWrite, ItemOffset(index), sizeof(SaleItem));
  int64_t cancelled = 0, adjusted = 0;
  for (int32_t i = 0; i < sale.itemCount && i < kSaleItemCount; ++i) {
    const SaleItem& item = sale.items[i];
    if (item.cancelled != 0) {
      // The total is already net of the adjustment, so amount2 is added back to get the item's
      // full price: 8,50 and 1,50 count as 10,00 cancelled. The adjustment leaves the other sum at
      // the same time. Both sums are recomputed, so cancelling an item twice changes nothing more.
      cancelled += AmountTextCents(item.total) + AmountTextCents(item.amount2);
    } else {
      adjusted += AmountTextCents(item.amount2);
    }
  }
  StoreCents(sale.paymentAmounts[kCancelledSum], cancelled);
  StoreCents(sale.paymentAmounts[kAdjustedSum], adjusted);
  SaleFileIo(kSaleFileWrite, offsetof(SaleRecord, counter3), sizeof(sale.counter3));
  // One write covers both sums: the span from 257 to 367 holds the five amounts of 22 bytes each.
  SaleFileIo(kSaleFileWrite | kSaleFileClose, kSaleAdjustmentsAt, kSaleAdjustmentsEnd - kSaleAdjustmentsAt);
}

// Books like AddSaleItem, but the totalizer's name stands in for the product code, the quantity
// stays empty and the ICMS total is not touched. A full record is refused before anything is
// changed.
bool MatrixSaleState::AddNonFiscalItem(int32_t totalizerIndex, const char* amount) {
  DeviceSnapshot& block = *host_.Snapshot();
  SaleRecord& sale = block.sale;
  int32_t n = sale.itemCount;
  if (n < 0 || n >= kSaleItemCount) return false;
  const NonFiscalTotalizerEntry& totalizer = block.parameterSet.nonFiscalTotalizers.At(totalizerIndex);
  SaleItem& item = sale.items[n];
  std::memset(&item, 0, sizeof(item));
  item.number = static_cast<uint16_t>(n + 1);
  FormatText(item.code, sizeof(item.code), "%.15s", totalizer.name);
  CopyField(item.amount1, "0");
  CopyField(item.amount2, "0");
  StoreCents(item.total, DigitFieldCents(amount, 12));

  std::memset(reinterpret_cast<uint8_t*>(&sale) + kSaleHeadBytes, 0, kSaleLastItemEnd - kSaleHeadBytes);
  sale.lastItemNumber = item.number;
  CopySized(sale.lastItemCode, sizeof(sale.lastItemCode), item.code);
  CopySized(sale.lastItemTotal, sizeof(sale.lastItemTotal), item.total);
  // This span is cleared before the amount, rate and kind are set; clearing it later would wipe
  // whichever of them fall inside it.
  std::memset(reinterpret_cast<uint8_t*>(&sale) + kSaleLastAmountAt, 0,
              kSaleLastAmountEnd - kSaleLastAmountAt);
  CopySized(sale.lastItemAmount, sizeof(sale.lastItemAmount), item.total);
  CopyField(sale.lastItemRate, "0,00");
  sale.documentKind = 3;
  sale.documentLetter = 2;
  ++sale.itemCount;
  SaleFileIo(kSaleFileOpen | kSaleFileWrite, ItemOffset(n), sizeof(SaleItem));
  SaleFileIo(kSaleFileWrite, 0, kSaleLastItemEnd);
  SaleFileIo(kSaleFileWrite, kSaleLastAmountAt, kSaleLastAmountEnd - kSaleLastAmountAt);
  SaleFileIo(kSaleFileWrite | kSaleFileClose, offsetof(SaleRecord, itemCount), sizeof(sale.itemCount));
  return true;
}

// Marks where the document begins: its total is later the gross sales less this base. A gross of
// 1.234,56 is kept as "000000123456", which DigitFieldCents reads back.
void MatrixSaleState::SetCaptureBaseFromGrossSales() {
  FormatFixedDecimal(captureBaseAmount, host_.Snapshot()->totals.grossSales, 14, 10, 2);
}

void MatrixSaleState::ResetSaleAmounts(uint8_t all) {
  // The host's reset comes first, so that the "0" texts set below are what remains in the record.
  host_.ResetPrinterData(all);
  DeviceSnapshot& block = *host_.Snapshot();
  SaleRecord& sale = block.sale;
  char* const amounts[] = {sale.sums[0],           sale.sums[1],           sale.sums[2],
                           sale.sums[3],           sale.sums[4],           sale.lastItemTotal,
                           sale.counter1Amount,    sale.counter2Amount,    sale.paymentAmount,
                           sale.paymentAmounts[0], sale.paymentAmounts[1], sale.paymentAmounts[2],
                           sale.paymentAmounts[3], sale.paymentAmounts[4], sale.lastItemAmount};
  for (char* amount : amounts) CopySized(amount, kAmountTextSize, "0");
  for (PaymentSlot& slot : sale.paymentSlots) {
    int32_t name = PaymentNameIndex(slot.nameSlot);
    // Only slots linked to a method with a non-empty name get a "0"; the others are left as they
    // are.
    if (name >= 0 && block.parameterSet.paymentMethods.At(name).name[0] != '\0') {
      CopySized(slot.amount, sizeof(slot.amount), "0");
    }
  }
  sale.lastItemQuantity[0] = '0';
  // Any value other than 1 keeps the voucher area and the document state, for a reset within their
  // lifetime.
  if (all == 1) {
    std::memset(voucherArea, 0, sizeof(voucherArea));
    host_.InitDocumentState();
  }
  SetCaptureBaseFromGrossSales();
}

void MatrixSaleState::ReconcileSaleState() {
  DeviceSnapshot& block = *host_.Snapshot();
  SaleRecord& sale = block.sale;
  LinkPaymentNames();
  int64_t gross = AmountTextCents(block.totals.grossSales);
  int64_t base = DigitFieldCents(captureBaseAmount, 12);
  // A base of zero with no pending amount means no document start is known, and a base above the
  // gross sales cannot belong to the present totals. Both are replaced by the current gross.
  // Otherwise a base of 500,00 against a gross of 120,00 would be stored, without its sign, as a
  // document total of 380,00.
  if ((DigitFieldCents(pendingAmountText, 12) == 0 && base == 0) || base > gross) {
    SetCaptureBaseFromGrossSales();
    base = DigitFieldCents(captureBaseAmount, 12);
  }
  StoreCents(sale.sums[kSaleDocumentTotal], gross - base);

  // The local account: every item with its adjustment, and the subtotal it comes to (the items
  // not cancelled, each net of its adjustment).
  int64_t itemsSum = 0, netSubtotal = 0;
  for (int32_t i = 0; i < sale.itemCount && i < kSaleItemCount; ++i) {
    const SaleItem& item = sale.items[i];
    int64_t total = AmountTextCents(item.total), adjustment = AmountTextCents(item.amount2);
    // An item of 9,00 with an adjustment of 1,00 adds 10,00 to itemsSum and 9,00 to netSubtotal.
    // Cancelled items stay in itemsSum because the gross sales it is compared with do not fall on
    // a cancellation.
    itemsSum += total + adjustment;
    if (item.cancelled == 0) netSubtotal += total;
  }
  int64_t documentTotal = AmountTextCents(sale.sums[kSaleDocumentTotal]);
  // The printer's subtotal, as the status read of the re-reading stored it.
  int64_t subtotal = AmountTextCents(sale.sums[kSaleSubtotal]);
  const char* command = lastCommandText;
  // ESC '.' and the two digits of the command: the four commands that book in the account. An
  // adjustment or a cancellation changes neither the gross sales nor the document's total, so
  // both are judged by the printer's subtotal: it is booked only when the subtotal shows exactly
  // that change from the account's, never on any other difference.
  if (command[0] == 0x1B && command[1] == '.' && std::strlen(command) >= 4) {
    char code[3] = {command[2], command[3], '\0'};
    // A sale is booked only if the printer's document total exceeds what is booked: with 15,00 in
    // the account and 20,00 at the printer, the item is missing. The length check guarantees that
    // the total's twelve digits, at 33 to 44, are present.
    if (std::strcmp(code, "01") == 0 && itemsSum < documentTotal && std::strlen(command) >= 45) {
      char itemCode[14], quantity[10], total[13];
      FormatText(itemCode, sizeof(itemCode), "%.13s", command + 4);
      // The seven quantity digits have three implied decimals: "0001500" becomes "0001,500".
      FormatText(quantity, sizeof(quantity), "%.4s,%.3s", command + 17, command + 21);
      FormatText(total, sizeof(total), "%.12s", command + 33);
      AddSaleItem(itemCode, quantity, total, 0);
    } else if (std::strcmp(code, "02") == 0) {
      // The amount's position in the command depends on the model family, so isModel6400 must be
      // set before reconciling.
      size_t at = isModel6400 != 0 ? 8 : 14;
      const int32_t last = sale.itemCount - 1;
      if (std::strlen(command) >= at + 12 && last >= 0 && last < kSaleItemCount &&
          sale.items[last].cancelled == 0 && AmountTextCents(sale.items[last].amount2) == 0) {
        char amount[13];
        FormatText(amount, sizeof(amount), "%.12s", command + at);
        const int64_t value = DigitFieldCents(amount, 12);
        // With a net subtotal of 10,00 and an adjustment of 1,00, only a printer subtotal of
        // exactly 9,00 proves that the command was carried out; at 10,00 it was not, and nothing
        // is booked.
        if (value > 0 && subtotal == netSubtotal - value) ApplyLastItemAdjustment(amount);
      }
    } else if (std::strcmp(code, "04") == 0) {
      int32_t index = sale.itemCount - 1;
      // A '}' stands for the last item; otherwise three digits give the item number, so "003"
      // selects index 2.
      if (command[4] != '}') index = ParseIntN(command + 4, 3) - 1;
      if (index >= 0 && index < sale.itemCount && index < kSaleItemCount &&
          sale.items[index].cancelled == 0 &&
          subtotal == netSubtotal - AmountTextCents(sale.items[index].total))
        CancelSaleItem(index);
    } else if (std::strcmp(code, "07") == 0 && itemsSum < subtotal && std::strlen(command) >= 18) {
      char amount[13];
      FormatText(amount, sizeof(amount), "%.12s", command + 6);
      AddNonFiscalItem(ParseIntN(command + 4, 2) - 1, amount);
    }
  }
  // The command's outcome is settled now: a later reconciliation must not book it again.
  std::memset(lastCommandText, 0, sizeof(lastCommandText));
  // Has an effect only if the file was left open earlier, since each booking closes it.
  SaleFileIo(kSaleFileClose);
  SetIcmsTotalFromGrossSales();
  // Saved last, so that the file holds the emptied command and any new base. If the old command
  // stayed on disk, a restart would load it and judge it again.
  SaveSaleState();
}
