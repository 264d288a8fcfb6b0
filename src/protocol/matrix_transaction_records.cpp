// The dot-matrix transaction pages and the payment records built from them or from the sale.
#include "protocol/matrix_transaction_records.h"

#include <cstdio>
#include <cstring>

#include "protocol/driver_host.h"
#include "protocol/matrix_fields.h"
#include "protocol/matrix_reply_classes.h"
#include "protocol/matrix_reply_fields.h"
#include "protocol/matrix_sale_state.h"
#include "records/device_snapshot.h"
#include "support/decimal_text.h"
#include "support/text_helpers.h"

namespace {

constexpr int kRecord = kMatrixPaymentRecordSize;
// An ordinary page holds its three entries at 3, 35 and 67; a 'c' page holds them at 15, 47 and
// 79.
constexpr int kEntrySize = 32;
constexpr int kEntriesPerPage = 3;
constexpr int kEntriesAt = 3;
constexpr int kCopyEntriesAt = 15;  // the 'c' page carries its copy counts at 9 and 13 first
constexpr int kLastVoucherMethod = 10;
// The first two characters of the last voucher are markers: the voucher commands put '}' in the
// first after a second copy and '{' in the second after a reprint.
constexpr char kSecondCopyMark = '}';
constexpr char kReprintMark = '{';

constexpr int32_t kKindCodePage = kMatrixReplyTransactionFirst;             // 'B'
constexpr int32_t kKindFirstCreditPage = kMatrixReplyTransactionFirst + 1;  // 'C', 'c'
constexpr int32_t kKindFirstOtherPage = kMatrixReplyTransactionFirst + 5;   // 'w'

// No range check: the caller keeps i within the buffer.
char* Slot(MatrixReplyFields& fields, int i) {
  return fields.paymentRecordsText + kRecord * i;
}

// Empty means all NUL. A record filled with '0' counts as used, which is why the list is cleared
// with NULs and never with digits.
bool SlotEmpty(MatrixReplyFields& fields, int i) {
  const char* s = Slot(fields, i);
  for (int k = 0; k < kRecord; ++k)
    if (s[k] != '\0') return false;
  return true;
}

// The first empty one of the 12 slots that the pages fill, or -1.
int FreeSlot(MatrixReplyFields& fields) {
  for (int i = 0; i < kMatrixPaymentRecordSlots; ++i)
    if (SlotEmpty(fields, i)) return i;
  return -1;
}

// Records held, counted up to the first empty one.
int RecordCount(MatrixReplyFields& fields) {
  // Stops at a gap, so records must lie next to each other from slot 0 on; filling the first free
  // slot and inserting at the front both keep that so.
  int n = 0;
  while (n < kMatrixPaymentRecordRoom && !SlotEmpty(fields, n)) ++n;
  return n;
}

// Compares the two method digits that open each record, so methods run from 1 and match the slot
// index plus one used elsewhere.
bool HasMethod(MatrixReplyFields& fields, int method) {
  const int n = RecordCount(fields);
  for (int i = 0; i < n; ++i)
    if (DigitsToWord(Slot(fields, i), 2) == method) return true;
  return false;
}

// Puts a record in front of the others; the 12th slot's record falls off the end.
void InsertFront(MatrixReplyFields& fields, const char* record) {
  // The areas overlap, hence memmove; eleven records move up by one and the front slot is then
  // overwritten.
  std::memmove(Slot(fields, 1), Slot(fields, 0), kRecord * (kMatrixPaymentRecordSlots - 1));
  std::memcpy(Slot(fields, 0), record, kRecord);
}

// The last voucher reads as two markers, four COO characters and then the method, so the method's
// digits are at 6..7.
uint16_t VoucherMethod(MatrixReplyFields& fields) {
  return DigitsToWord(fields.LastVoucher() + 6, 2);
}

// Copies without a terminator, so fixed fields can be laid side by side into a record already
// filled with '0'.
void Put(char* record, int at, const char* text, int count) {
  std::memcpy(record + at, text, static_cast<size_t>(count));
}

// The amount text as 13 digits (11 integer, 2 decimal) at 2..14.
void PutAmount(char* record, const char* amountText) {
  char digits[16];
  FormatFixedDecimal(digits, amountText, 13, 11, 2);
  const size_t n = std::strlen(digits);
  // Right-aligned over zeros: the digits 1250 end up as 0000000001250. A text longer than 13
  // characters is not copied and leaves the amount zero.
  std::memset(record + 2, '0', 13);
  if (n <= 13) std::memcpy(record + 2 + (13 - n), digits, n);
}

void PutReceiptNumber(MatrixReplyFields& fields, char* record) {
  const char* coo = fields.LastReceiptNumber();
  // A number shorter than four characters keeps the record's '0' behind it.
  for (int k = 0; k < 4 && coo[k] != '\0'; ++k) record[29 + k] = coo[k];
}

// An entry holds the COO at 0..3, the method at 4..5, the amount at 18..29 and a letter at 30. The
// record is built in a local text and copied whole, so no terminator runs into the next slot.
void BuildEntry(MatrixReplyFields& fields, const char* e, char* record) {
  char text[kRecord + 1];
  std::memset(text, '0', kRecord);
  text[kRecord] = '\0';
  Put(text, 0, e + 4, 2);
  // The printer gives 12 digits and the record wants 13; starting at 3 leaves the '0' at 2 as the
  // leading digit.
  Put(text, 3, e + 18, 12);
  text[22] = '1';
  // Goes by the lowest bit of the character: 'C' (0x43) is odd and stays 'C', 'D' (0x44) is even
  // and becomes 'D'.
  text[26] = (static_cast<uint8_t>(e[30]) & 1) != 0 ? 'C' : 'D';
  Put(text, 29, e, 4);
  const uint16_t method = DigitsToWord(text, 2);
  const char* voucher = fields.LastVoucher();
  // The copy counts and markers belong to the last voucher, so an entry paid by another method
  // keeps its zeros at 15..18, 23 and 24.
  if (method == VoucherMethod(fields) && method >= 1 && method <= kLastVoucherMethod) {
    Put(text, 15, fields.transactionCounters, 4);
    text[23] = voucher[0] == kSecondCopyMark ? '2' : '1';
    text[24] = voucher[1] == kReprintMark ? '1' : '0';
  }
  std::memcpy(record, text, kRecord);
}

bool EntryBlank(const char* e) {
  for (int k = 0; k < kEntrySize; ++k)
    if (e[k] != ' ') return false;
  return true;
}

// recordCount is what the parser returned and may not be used as an array bound directly;
// ParsedCount limits it.
void ParseInto(DriverHost& host, MatrixReplyFields& fields, DocumentStateRecord& state) {
  state.recordCount = static_cast<uint16_t>(
      host.ParsePaymentRecords(fields.paymentRecordsText, state.records, kDocumentPaymentRecordCount));
}

int ParsedCount(const DocumentStateRecord& state) {
  return state.recordCount < kDocumentPaymentRecordCount ? state.recordCount : kDocumentPaymentRecordCount;
}

// The first record with digit 0 wins; without one the previous default stays.
void DefaultWithDigitZero(DocumentStateRecord& state) {
  for (int i = 0; i < ParsedCount(state); ++i) {
    if (state.records[i].digit == 0) {
      state.defaultRecords[0] = state.records[i];
      return;
    }
  }
}

// Method 0 means no voucher is known, and the default is then left alone, as it is when no record
// has the method.
void DefaultOfVoucher(MatrixReplyFields& fields, DocumentStateRecord& state) {
  const uint16_t m = VoucherMethod(fields);
  if (m == 0) return;
  for (int i = 0; i < ParsedCount(state); ++i) {
    if (state.records[i].method == m) {
      state.defaultRecords[2] = state.records[i];
      return;
    }
  }
}

bool SlotAmountNonZero(const PaymentSlot& slot) {
  // Up to 19 digits of the amount text, as a 64-bit number.
  uint64_t value = 0;
  // Nineteen digits is the limit because 9999999999999999999 still fits 64 unsigned bits.
  // Separators are skipped without counting, so "0,00" gives zero.
  int digits = 0;
  for (const char* p = slot.amount; *p != '\0' && p < slot.amount + sizeof slot.amount && digits < 19; ++p) {
    if (*p >= '0' && *p <= '9') {
      value = value * 10 + static_cast<uint64_t>(*p - '0');
      ++digits;
    }
  }
  return value != 0;
}

// For printers without transaction pages: one record for each payment slot with an amount, then
// the same parsing and defaults as the other path. The parsing runs even when nothing was built,
// so the count follows the emptied list.
void BuildLocally(DriverHost& host, MatrixReplyFields& fields, DeviceSnapshot& block) {
  DocumentStateRecord& state = block.documentState;
  state.recordCount = 0;
  std::memset(fields.paymentRecordsText, 0, sizeof fields.paymentRecordsText);
  const SaleRecord& sale = block.sale;
  const char* marks = fields.VoucherMarks();
  if ((sale.documentState == 2 || sale.documentState == 3) &&
      (fields.statusChar == 'S' || fields.LastVoucher()[0] == '\0')) {
    int n = 0;
    // Slot i belongs to method i + 1. n moves on only for slots with an amount, so skipped slots
    // leave no gaps that would end RecordCount early.
    for (int i = 0; i < kLastVoucherMethod && n < kMatrixPaymentRecordSlots; ++i) {
      const PaymentSlot& slot = sale.paymentSlots[i];
      if (!SlotAmountNonZero(slot)) continue;
      // Zeroed and one longer than the amount text, so the copy ends in NUL even if the slot's
      // text fills its field.
      char amount[kAmountTextSize + 1] = {};
      std::memcpy(amount, slot.amount, sizeof slot.amount);
      char text[kRecord + 1];
      std::memset(text, '0', sizeof text);
      char number[4];
      std::snprintf(number, sizeof number, "%02d", i + 1);
      Put(text, 0, number, 2);
      PutAmount(text, amount);
      // Lays down 15..25 in one go: no copies due or printed, then "0001", then digit, flag and
      // the fixed '0'. The voucher mark then replaces the digit at 23.
      Put(text, 15, "00000001000", 11);
      text[23] = marks[i] != '\0' ? marks[i] : '0';
      // documentState is 2 or 3 here, which gives 'C' or 'D'.
      text[26] = static_cast<char>(sale.documentState + 'A');
      Put(text, 27, "00", 2);
      PutReceiptNumber(fields, text);
      std::memcpy(Slot(fields, n++), text, kRecord);
    }
  }
  ParseInto(host, fields, state);
  DefaultWithDigitZero(state);
  DefaultOfVoucher(fields, state);
}

void RequestPages(MatrixReplyFields& fields, const MatrixPageRequest& request) {
  static const char* const kPages6400[] = {"\x1B.28C}", "\x1B.28D}", "\x1B.28E}", "\x1B.28F}"};
  static const char* const kPagesOther[] = {"\x1B.28W}", "\x1B.28X}", "\x1B.28Y}", "\x1B.28Z}"};
  const char* const* pages = fields.isModel6400 == 1 ? kPages6400 : kPagesOther;
  // ReadMatrixTransaction counts into this field while the request runs, so it is cleared before
  // each page. Four pages of three entries are at most twelve, the number of slots.
  fields.transactionsSeen = 0;
  for (int page = 0; page < 4; ++page) {
    if (!request || !request(pages[page])) return;
    // A page with fewer than three entries was the last one.
    if (fields.transactionsSeen < kEntriesPerPage) return;
    fields.transactionsSeen = 0;
  }
}

// Adds the voucher remembered in default record 2 when the pages did not list its method.
// HasMethod keeps a payment from appearing twice.
void InsertVoucherOfDefault(MatrixReplyFields& fields, const PaymentRecord& voucher) {
  const int method = voucher.method;
  if (fields.isModel6400 != 0 || method < 1 || method > kLastVoucherMethod || HasMethod(fields, method))
    return;
  char text[kRecord + 1];
  std::memset(text, '0', kRecord);
  char number[4];
  std::snprintf(number, sizeof number, "%02d", method);
  Put(text, 0, number, 2);
  char amount[kAmountTextSize + 1] = {};
  std::memcpy(amount, voucher.amount, sizeof voucher.amount);
  PutAmount(text, amount);
  Put(text, 15, "01010001000", 11);
  text[23] = static_cast<char>(voucher.digit + '0');
  text[24] = voucher.flag == 1 ? '1' : '0';
  text[26] = static_cast<char>(voucher.letterValue + 'A');
  Put(text, 27, voucher.sixChars, 6);
  InsertFront(fields, text);
}

// Adds marked payments that are still missing. Inserting at the front reverses the order: marks
// for methods 2 and 5 leave 5 ahead of 2.
void InsertMarkedVouchers(MatrixReplyFields& fields, const SaleRecord& sale) {
  const char* marks = fields.VoucherMarks();
  for (int i = 0; i < kLastVoucherMethod; ++i) {
    // The low four bits treat NUL and '0' alike as unmarked, while the '1' that
    // OpenCreditDebitVoucher sets passes.
    if ((static_cast<uint8_t>(marks[i]) & 0x0F) == 0 || HasMethod(fields, i + 1)) continue;
    if (!SlotAmountNonZero(sale.paymentSlots[i])) continue;
    char text[kRecord + 1];
    std::memset(text, '0', kRecord);
    char number[4];
    std::snprintf(number, sizeof number, "%02d", i + 1);
    Put(text, 0, number, 2);
    char amount[kAmountTextSize + 1] = {};
    std::memcpy(amount, sale.paymentSlots[i].amount, sizeof sale.paymentSlots[i].amount);
    PutAmount(text, amount);
    Put(text, 15, "01010001000", 11);
    text[23] = '2';
    text[26] = static_cast<char>(sale.documentState + 'A');
    Put(text, 27, "00", 2);
    PutReceiptNumber(fields, text);
    InsertFront(fields, text);
  }
}

void DefaultOfOpenCopies(DocumentStateRecord& state) {
  for (int i = 0; i < ParsedCount(state); ++i) {
    PaymentRecord record = state.records[i];
    // More than one copy is due and the counts differ: 2 due and 1 printed makes default 0 a copy
    // of the record with the printed count at 2. The record in the list is not changed.
    if (record.firstCount >= 2 && record.firstCount != record.secondCount) {
      record.state = 1;
      record.digit = 0;
      record.flag = 0;
      record.secondCount = static_cast<uint16_t>(record.secondCount + 1);
      state.defaultRecords[0] = record;
      return;
    }
  }
  DefaultWithDigitZero(state);
}

void BuildFromPrinter(DriverHost& host, MatrixReplyFields& fields, DeviceSnapshot& block,
                      const MatrixPageRequest& request) {
  DocumentStateRecord& state = block.documentState;
  RequestPages(fields, request);
  // Taken before parsing, because DefaultOfVoucher may later replace default record 2.
  const PaymentRecord voucher = state.defaultRecords[2];
  InsertVoucherOfDefault(fields, voucher);
  InsertMarkedVouchers(fields, block.sale);
  // With no record in the list the earlier parsed records and defaults stay.
  if (RecordCount(fields) != 0) {
    ParseInto(host, fields, state);
    DefaultOfOpenCopies(state);
    DefaultOfVoucher(fields, state);
  }
  for (PaymentRecord* record : {&state.defaultRecords[2], &state.defaultRecords[0]}) {
    if (record->method >= 1 && record->method <= kLastVoucherMethod)
      record->nameSlot = PaymentNameSlot(record->method - 1);
  }
}

}  // namespace

int32_t MatrixReplyKindForCommand(int32_t kind, const char* commandText) {
  // The length test comes before the comparison at offset 2, where the text behind ESC and '.'
  // starts.
  if (kind == kMatrixReplyRegisters && commandText != nullptr && std::strlen(commandText) >= 5 &&
      std::strncmp(commandText + 2, "28C", 3) == 0)
    return kKindFirstCreditPage;
  return kind;
}

void ReadMatrixTransaction(DriverHost& host, MatrixReplyFields& fields, int32_t kind, const char* reply) {
  (void)host;
  if (reply == nullptr) return;
  char r[kMatrixLongReplySize + 1];
  CopyMatrixFrame(r, reply);
  if (kind == kKindCodePage) {
    // The cast to eight bits drops the upper half of the first character: '4' (0x34) and '1' give
    // 0x340 + 1 = 0x341, stored as 0x41.
    fields.transactionCode =
        static_cast<uint8_t>(static_cast<uint8_t>(r[26]) * 16 + (static_cast<uint8_t>(r[28]) & 0x0F));
    return;
  }
  if (kind < kMatrixReplyTransactionFirst || kind > kMatrixReplyTransactionLast) return;
  // The first page of a series empties the list; later pages add to it.
  if (kind == kKindFirstCreditPage || kind == kKindFirstOtherPage)
    std::memset(fields.paymentRecordsText, 0, sizeof fields.paymentRecordsText);
  if (FreeSlot(fields) < 0) return;
  int at = kEntriesAt;
  const char letter = r[2];
  if (letter == 'c') {
    at = kCopyEntriesAt;
    if (fields.LastVoucher()[0] != '\0') {
      // Two digits from 9 and two from 13 become the four that BuildEntry places at 15..18. A
      // first count of 00 is raised to 01.
      std::snprintf(fields.transactionCounters, sizeof fields.transactionCounters, "%.2s%.2s", r + 9, r + 13);
      if (fields.transactionCounters[0] == '0' && fields.transactionCounters[1] == '0')
        fields.transactionCounters[1] = '1';
    }
  } else if (letter == 'w') {
    CopySized(fields.transactionCounters, sizeof fields.transactionCounters, "0101");
  }
  const char* receipt = fields.LastReceiptNumber();
  for (int i = 0; i < kEntriesPerPage; ++i) {
    const char* e = r + at + kEntrySize * i;
    // An entry that would run past the reply buffer ends the page.
    if (at + kEntrySize * (i + 1) > kMatrixLongReplySize) break;
    if (EntryBlank(e)) continue;
    // Every entry first needs a free slot: a full list ends the page.
    const int slot = FreeSlot(fields);
    if (slot < 0) return;
    // Counted before the receipt is compared, because RequestPages uses the count to tell a full
    // page from the last one; skipping other documents' entries here would end the paging early.
    ++fields.transactionsSeen;
    if (std::strlen(receipt) >= 4 && std::strncmp(e, receipt, 4) == 0)
      BuildEntry(fields, e, Slot(fields, slot));
  }
}

bool BuildMatrixPaymentRecords(DriverHost& host, MatrixReplyFields& fields,
                               const MatrixPageRequest& request) {
  DeviceSnapshot* block = host.Snapshot();
  if (block == nullptr) return false;
  // Reset before any page is read, so counts from an earlier document cannot reach the new
  // records.
  CopySized(fields.transactionCounters, sizeof fields.transactionCounters, "0000");
  // Without a last receipt number the pages' entries would all be rejected; the COO cached with
  // the sale takes its place. The field is cleared first so that four characters end in NUL.
  if (fields.sale != nullptr && fields.sale->lastReceiptNumber[0] == '\0') {
    std::memset(fields.sale->lastReceiptNumber, 0, sizeof fields.sale->lastReceiptNumber);
    std::memcpy(fields.sale->lastReceiptNumber, block->sale.stateText, 4);
  }
  if (fields.extendedStatus == 0)
    BuildLocally(host, fields, *block);
  else
    BuildFromPrinter(host, fields, *block, request);
  return RecordCount(fields) != 0;
}
