// Register group 27 of the dot-matrix printer into the cached records. Positions count from the
// reply's '.' at 0; amounts are digit fields with two implied decimals.
#include "protocol/matrix_register_replies.h"

#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "protocol/driver_host.h"
#include "protocol/matrix_fields.h"
#include "protocol/matrix_reply_fields.h"
#include "protocol/matrix_sale_state.h"
#include "records/device_snapshot.h"
#include "support/text_helpers.h"

namespace {

// The register character follows the six leading positions, and the fields read below start at 7
// or later.
constexpr int kRegisterCharAt = 6;
constexpr int kAmountDigits = 12;
// One type letter, two index digits and twelve amount digits: 1 + 2 + 12.
constexpr int kRateEntrySize = 15;
constexpr int kRateEntriesPerRegister = 7;
// Twelve amount digits plus four positions before the next amount, so amounts start at 11, 27, 43
// and so on.
constexpr int kPaymentAmountSpacing = 16;
constexpr int kNonFiscalSpacing = 16;
constexpr int kNonFiscalPerRegister = 7;

// ICMS totalisers by index: 0 surcharges, 1 discounts, 2 cancellations; ISS adjustments 0..2.
constexpr int kIcmsSurcharges = 0;
constexpr int kIcmsDiscounts = 1;
constexpr int kIcmsCancellations = 2;
constexpr int kIcmsF1 = 3;
constexpr int kIcmsN1 = 6;
constexpr int kIcmsI1 = 9;
constexpr int kIssAdjustment0 = 0;
constexpr int kIssAdjustment1 = 1;
constexpr int kIssAdjustment2 = 2;

// Position of each model-check character in the fiscal-memory record, and the mark at 26.
constexpr int kModelCheckAt = 4;
constexpr int kModelCheckLength = 8;
constexpr int kFiscalMemoryMarkAt = 26;

// A counter is four digits, and a reply too short to hold them leaves the slot with its earlier
// value.
void CopyCounter(const char* frame, int at, char* slot) {
  if (MatrixHas(frame, at, 4)) MatrixFieldText(frame, at, 4, slot);
}

// A date callback in the fields takes precedence over the platform clock. The buffer needs at
// least seven bytes: six digits and the terminator.
void LocalDate(MatrixReplyFields& fields, char* ddmmyy) {
  if (fields.localDate != nullptr) {
    fields.localDate(ddmmyy);
    return;
  }
  const platform::LocalTime now = platform::Now();
  char text[16];
  // The double remainder keeps each part within 0 to 99 even when it is negative: -1 becomes -1,
  // then 99, then 99. The text is therefore exactly six digits, and the seven bytes copied below
  // include its terminator.
  std::snprintf(text, sizeof text, "%02d%02d%02d", (now.day % 100 + 100) % 100, (now.month % 100 + 100) % 100,
                (now.year % 100 + 100) % 100);
  std::memcpy(ddmmyy, text, 7);
}

// The sale's document amount: how far the gross sales moved since the document began.
void StoreDocumentAmount(DriverHost& host, MatrixReplyFields& fields, DeviceSnapshot& block) {
  if (fields.sale == nullptr) return;
  // Both sides are turned into cents before subtracting because they are held in different forms.
  // Gross sales of 15000 cents over a base of 12000 store a document amount of 3000.
  const int64_t gross = AmountTextCents(block.totals.grossSales);
  const int64_t base = DigitFieldCents(fields.sale->captureBaseAmount, 12);
  MatrixStoreCents(host, gross - base, block.sale.sums[kSaleDocumentTotal], kAmountTextSize);
}

// The count comes from the fields, not from the frame, because register 2 also calls this and has
// only the number remembered from register 1.
void StoreCancelledReceipts(MatrixReplyFields& fields, CountersRecord& counters) {
  std::snprintf(counters.slots[kCancelledReceiptsSlot], kCounterSlotSize, "%04u",
                static_cast<unsigned>(fields.cancelledReceipts));
}

// Register 1. The gross sales have to be stored before the document amount is worked out, since
// that calculation reads them back from the totals record.
void ReadCountersAndGrandTotal(DriverHost& host, MatrixReplyFields& fields, const char* r,
                               DeviceSnapshot& block) {
  DeviceStatusArea& area = host.StatusArea();
  if (MatrixHas(r, 7, 6)) {
    char printerDate[7];
    MatrixFieldText(r, 7, 6, printerDate);
    char today[8] = {};
    LocalDate(fields, today);
    // Flag 0: the printer's date is not the computer's, while position 122 of the status read was 'N'.
    area.StatusFlags.flag0 =
        (std::strncmp(today, printerDate, 6) != 0 && fields.statusByte122 == 'N') ? 1 : 0;
    // The date is kept whether or not it matches the computer's; a reply without it changes
    // neither this text nor the flag.
    DateTextWithSlashes(printerDate, area.lastDocumentDate);
  }

  CountersRecord& counters = block.counters;
  TotalsRecord& totals = block.totals;
  CopyCounter(r, 13, counters.slots[kCooSlot]);
  if (MatrixHas(r, 17, 1)) block.parameterSet.centsFlag = r[17] == 'C' ? 1 : 0;
  MatrixStoreAmount(host, r, 19, 17, totals.grandTotal, sizeof totals.grandTotal);
  CopyCounter(r, 40, counters.slots[kCrzSlot]);
  MatrixStoreAmount(host, r, 44, kAmountDigits, totals.grossSales, kAmountTextSize);
  if (MatrixHas(r, 60, 28)) {
    // Two amounts, at 60 and 76, enclose the four-digit receipt count at 72; the check for 28
    // positions covers all three. Amounts of 1000 and 250 cents are stored as one cancellation
    // total of 1250.
    const int64_t cancellations =
        MatrixDigitsValue(r, 60, kAmountDigits) + MatrixDigitsValue(r, 76, kAmountDigits);
    MatrixStoreCents(host, cancellations, totals.icmsTotalizers[kIcmsCancellations], kAmountTextSize);
    fields.cancelledReceipts = static_cast<uint16_t>(MatrixDigitsValue(r, 72, 4));
  }
  MatrixStoreAmount(host, r, 92, kAmountDigits, totals.icmsTotalizers[kIcmsDiscounts], kAmountTextSize);
  MatrixStoreAmount(host, r, 104, kAmountDigits, totals.icmsRateSum, kAmountTextSize);
  CopyCounter(r, 116, counters.slots[kGnfSlot]);
  CopyCounter(r, 120, counters.slots[kCcfSlot]);
  if (MatrixHas(r, 124, 1)) fields.mechanismLetter = r[124];

  // The document amount stays as it was only when the status character is 'S' and the state digit
  // is not 0; in all other cases it follows the new gross sales.
  if (fields.statusChar != 'S' || block.sale.stateDigit == 0) StoreDocumentAmount(host, fields, block);
  StoreCancelledReceipts(fields, counters);
}

void ReadIss(DriverHost& host, MatrixReplyFields& fields, const char* r, DeviceSnapshot& block) {
  TotalsRecord& totals = block.totals;
  // The values are read up front, but the sums built from them are stored only once the length
  // checks below confirm that the digits are there.
  const int64_t adjustment2 =
      MatrixDigitsValue(r, 11, kAmountDigits) + MatrixDigitsValue(r, 27, kAmountDigits);
  const int64_t adjustment1 = MatrixDigitsValue(r, 43, kAmountDigits);
  const int64_t total = MatrixDigitsValue(r, 55, kAmountDigits);
  if (MatrixHas(r, 11, 28))
    MatrixStoreCents(host, adjustment2, totals.issTotalizers[kIssAdjustment2], kAmountTextSize);
  MatrixStoreAmount(host, r, 43, kAmountDigits, totals.issTotalizers[kIssAdjustment1], kAmountTextSize);
  MatrixStoreAmount(host, r, 55, kAmountDigits, totals.issTotal, kAmountTextSize);
  // The 56 positions from 11 reach the end of the total at 66, so the sum needs all its parts. A
  // total of 10000 with adjustments of 1500 and 500 gives 8000.
  if (MatrixHas(r, 11, 56)) {
    // A total below its adjustments (a garbled reply) gives a sum of 0, never a negative one.
    const int64_t sum = total - adjustment2 - adjustment1;
    MatrixStoreCents(host, sum > 0 ? sum : 0, totals.issRateSum, kAmountTextSize);
  }
  if (fields.sale != nullptr) fields.sale->SetIcmsTotalFromGrossSales();
  StoreCancelledReceipts(fields, block.counters);
}

// One rate entry: a type letter, a two-digit index, a 12-digit amount at entry + 3.
void ReadRateEntry(DriverHost& host, MatrixReplyFields& fields, const char* r, int at, TotalsRecord& totals) {
  char* target = nullptr;
  if (!MatrixHas(r, at, kRateEntrySize)) return;
  // The slot comes from a running count for each letter, not from the entry's two-digit index.
  // Entries T, T, S, T fill ICMS slots 0 and 1, ISS slot 0, then ICMS slot 2. Another letter uses
  // up no slot.
  if (r[at] == 'T') {
    target = totals.IcmsRateTotal(fields.icmsRateIndex++);
  } else if (r[at] == 'S') {
    target = totals.IssRateTotal(fields.issRateIndex++);
  } else {
    return;
  }
  // Without a slot for the entry its amount is dropped, though the count has already moved on.
  if (target != nullptr) MatrixStoreAmount(host, r, at + 3, kAmountDigits, target, kAmountTextSize);
}

void ReadTaxedTotalsPart1(DriverHost& host, MatrixReplyFields& fields, const char* r, DeviceSnapshot& block) {
  // Eight characters at 12 to 19 and the single mark at 20 are taken together or not at all.
  if (MatrixHas(r, 12, kModelCheckLength + 1)) {
    char model[kModelCheckLength + 1];
    MatrixFieldText(r, 12, kModelCheckLength, model);
    char* check = block.fiscalMemory.characteristicsText;
    std::memcpy(check + kModelCheckAt, model, kModelCheckLength + 1);
    std::memcpy(block.identification.fabricationNumber, model, kModelCheckLength + 1);
    check[kFiscalMemoryMarkAt] = r[20];
  }
  TotalsRecord& totals = block.totals;
  MatrixStoreAmount(host, r, 21, kAmountDigits, totals.icmsTotalizers[kIcmsI1], kAmountTextSize);
  MatrixStoreAmount(host, r, 33, kAmountDigits, totals.icmsTotalizers[kIcmsN1], kAmountTextSize);
  MatrixStoreAmount(host, r, 45, kAmountDigits, totals.icmsTotalizers[kIcmsF1], kAmountTextSize);
  // Register 3 starts the rate list again; registers 4 and 5 continue these counts, so the three
  // must be read in that order for amounts to land in their slots.
  fields.issRateIndex = 0;
  fields.icmsRateIndex = 0;
  ReadRateEntry(host, fields, r, 93, totals);
}

void ReadPaymentAmounts(DriverHost& host, const char* r, int first, int count, TotalsRecord& totals) {
  for (int i = 0; i < count; ++i) {
    MatrixStoreAmount(host, r, 11 + kPaymentAmountSpacing * i, kAmountDigits,
                      totals.paymentAmounts[first + i], kAmountTextSize);
  }
}

// Each entry is a four-digit counter followed directly by its amount: the first at 7 and 11, the
// second at 23 and 27. Both go to the same index, counted from the given first one.
void ReadNonFiscal(DriverHost& host, const char* r, int first, DeviceSnapshot& block) {
  for (int j = 0; j < kNonFiscalPerRegister; ++j) {
    const int n = first + j;
    CopyCounter(r, 7 + kNonFiscalSpacing * j, block.counters.slots[kNonFiscalCounterSlot + n]);
    MatrixStoreAmount(host, r, 11 + kNonFiscalSpacing * j, kAmountDigits, block.totals.nonFiscalAmounts[n],
                      kAmountTextSize);
  }
}

}  // namespace

// The register character picks the layout, and the rest of the work is done on a local copy of the
// frame. With no snapshot or no reply, nothing changes.
void ReadMatrixRegister27(DriverHost& host, MatrixReplyFields& fields, const char* reply) {
  DeviceSnapshot* block = host.Snapshot();
  if (block == nullptr || reply == nullptr) return;
  char r[kMatrixLongReplySize + 1];
  CopyMatrixFrame(r, reply);
  TotalsRecord& totals = block->totals;
  switch (r[kRegisterCharAt]) {
    case '1':
      ReadCountersAndGrandTotal(host, fields, r, *block);
      break;
    case '2':
      ReadIss(host, fields, r, *block);
      break;
    case '3':
      ReadTaxedTotalsPart1(host, fields, r, *block);
      break;
    // Seven entries start at 7, 22 and so on up to 97, the last ending at 111.
    case '4':
    case '5':
      for (int i = 0; i < kRateEntriesPerRegister; ++i)
        ReadRateEntry(host, fields, r, 7 + kRateEntrySize * i, totals);
      break;
    case '6':
      ReadPaymentAmounts(host, r, 0, 7, totals);
      break;
    // The last three payment amounts, indexes 7 to 9, share this register with the first two
    // non-fiscal entries, which is why register 8 starts at index 2.
    case '7':
      ReadPaymentAmounts(host, r, 7, 3, totals);
      CopyCounter(r, 87, block->counters.slots[kNonFiscalCounterSlot]);
      MatrixStoreAmount(host, r, 91, kAmountDigits, totals.nonFiscalAmounts[0], kAmountTextSize);
      CopyCounter(r, 103, block->counters.slots[kNonFiscalCounterSlot + 1]);
      MatrixStoreAmount(host, r, 107, kAmountDigits, totals.nonFiscalAmounts[1], kAmountTextSize);
      break;
    case '8':
      ReadNonFiscal(host, r, 2, *block);
      break;
    case '9':
      ReadNonFiscal(host, r, 9, *block);
      break;
    case 'A':
      ReadNonFiscal(host, r, 16, *block);
      break;
    case 'B':
      ReadNonFiscal(host, r, 23, *block);
      break;
    case 'F':
      MatrixStoreAmount(host, r, 11, kAmountDigits, totals.icmsTotalizers[kIcmsSurcharges], kAmountTextSize);
      MatrixStoreAmount(host, r, 43, kAmountDigits, totals.issTotalizers[kIssAdjustment0], kAmountTextSize);
      break;
    case 'G':
      // The firmware code packs the characters at 27 and 29 into one byte and skips the one
      // between. With '3' and '5', 0x33 times 16 is 0x330, adding 5 gives 0x335, and the cut to
      // eight bits leaves 0x35.
      CopyCounter(r, 15, block->counters.slots[kCroSlot]);
      if (MatrixHas(r, 27, 3))
        fields.firmwareCode = static_cast<uint16_t>(
            static_cast<uint8_t>(static_cast<uint8_t>(r[27]) * 16 + (static_cast<uint8_t>(r[29]) & 0x0F)));
      break;
    default:
      // 'C', 'D', 'E' and any other register change nothing.
      break;
  }
}
