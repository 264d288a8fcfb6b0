// The dot-matrix status read and the cheque-layout replies into the cached records. Positions
// count from the reply's '.' at 0.
#include "protocol/matrix_status_replies.h"

#include <cstdio>
#include <cstring>

#include "protocol/driver_host.h"
#include "protocol/matrix_fields.h"
#include "protocol/matrix_reply_fields.h"
#include "protocol/matrix_sale_state.h"
#include "records/device_snapshot.h"
#include "support/base100.h"
#include "support/decimal_text.h"
#include "support/text_helpers.h"

namespace {

constexpr int kAmountDigits = 12;
// The amount fields are 12 characters wide: A fills 21..32 and P 33..44 without a gap, B fills
// 97..108 and C 109..120.
constexpr int kAmountAAt = 21;
constexpr int kAmountPAt = 33;
constexpr int kAmountBAt = 97;
constexpr int kAmountCAt = 109;
constexpr int kTitleAt = 10;
constexpr int kTitleLength = 8;
constexpr uint16_t kFiscalStateBlocked = 4;
constexpr uint16_t kFirmwareVariant = 16;

// Open-document kinds the status read infers.
constexpr uint16_t kKindReceipt = 2;
constexpr uint16_t kKindNonFiscal = 3;
constexpr uint16_t kKindXReading = 4;
constexpr uint16_t kKindReduction = 5;
constexpr uint16_t kKindVoucher = 6;
constexpr uint16_t kKindMemoryReading = 7;
constexpr uint16_t kKindReport = 8;
constexpr uint16_t kKindCancelled = 11;

// A test for "not all zeros", not for a valid number: a field holding anything besides '0' counts
// as non-zero.
bool NonZero(const char* r, int at) {
  return !MatrixAllAre(r, at, kAmountDigits, '0');
}

bool TitleIs(const char* r, const char* title) {
  return std::strncmp(r + kTitleAt, title, kTitleLength) == 0;
}

// Filled in ReadMatrixStatus before either inference runs; nz and sAt start on amount A and move
// to C together when A is all '0'.
struct StatusAmounts {
  bool nz;  // amount A non-zero, or (A all '0') amount C non-zero
  int sAt;  // where S, the amount compared with B, lies
  bool aAllZero;
};

// Needs documentOpen, statusChar and the amounts already set. Modes 1 to 3 come from the
// open-document branch, 4 and 5 from the letter at 9. With documentOpen as ReadMatrixStatus sets
// it, the two cannot both apply: 'C', or 'E' with a blank title, means not open.
uint16_t InferDocumentMode(MatrixReplyFields& fields, const char* r, const StatusAmounts& a,
                           const SaleRecord& sale) {
  uint16_t mode = 0;
  const bool sales = TitleIs(r, kStatusTitleSales);
  if ((a.nz || sales || (TitleIs(r, kStatusTitleNonFiscal) && fields.statusChar != 'S')) &&
      fields.documentOpen == 1) {
    // S equal to B means nothing has been deducted yet: 1500 against 1500 gives mode 1, or 2 when
    // S is non-zero and "10" stands at 18..19. This test comes before the zero test on B, so S and
    // B both zero also give 1, not 3.
    if (std::strncmp(r + a.sAt, r + kAmountBAt, kAmountDigits) == 0) {
      mode = (a.nz && r[18] == '1' && r[19] == '0') ? 2 : 1;
    } else if (MatrixAllAre(r, kAmountBAt, kAmountDigits, '0')) {
      mode = 3;
    } else {
      // B lies between zero and S, or differs otherwise: S 5000 with B 2000 gives 2 while the
      // cached change is zero, and 3 once change is recorded.
      mode = IsZeroAmountText(sale.sums[kSaleChange]) ? 2 : 3;
    }
  }
  if (r[9] == 'C') {
    if (TitleIs(r, kStatusTitleCancelled)) {
      mode = 5;
    } else if (a.nz) {
      mode = 4;
    } else if (sales) {
      mode = 5;
    }
  } else if (r[9] == 'E') {
    // 'E' with a blank title is not an open document, so mode is still 0 here unless the amount
    // makes it 4.
    if (MatrixAllAre(r, kTitleAt, kTitleLength, ' ') && a.nz) mode = 4;
  }
  return mode;
}

// The order decides. Non-zero amounts P and C outrank the titles, and the narrower title tests
// stand before the general ones: an X reading still open gives kKindReport, the same title
// otherwise kKindXReading.
uint16_t InferDocumentKind(MatrixReplyFields& fields, const char* r, uint16_t mode) {
  if (NonZero(r, kAmountPAt)) return kKindReceipt;
  if (NonZero(r, kAmountCAt)) return kKindNonFiscal;
  if (fields.documentOpen == 1 && TitleIs(r, kStatusTitleXReading)) return kKindReport;
  if (TitleIs(r, kStatusTitleNonFiscal)) return fields.statusChar == 'S' ? kKindVoucher : kKindNonFiscal;
  if (r[9] == 'P' && TitleIs(r, kStatusTitleReduction)) return kKindReport;
  if (TitleIs(r, kStatusTitleMemoryReading)) return kKindMemoryReading;
  if (TitleIs(r, kStatusTitleReduction)) return kKindReduction;
  if (TitleIs(r, kStatusTitleXReading)) return kKindXReading;
  if (TitleIs(r, kStatusTitleCancelled)) return kKindCancelled;
  // A sales title with mode 5 arises when the letter at 9 is 'C' and the amounts are zero, so it
  // is a cancelled document rather than a receipt.
  if (TitleIs(r, kStatusTitleSales)) return mode == 5 ? kKindCancelled : kKindReceipt;
  return 0;
}

// Clears the old text first, so a reply with an incomplete date or time does not leave a stale one
// behind.
void StoreClock(const char* r, ClockRecord& clock) {
  char date[7];
  MatrixFieldText(r, 46, 6, date);
  char time[7] = {};
  MatrixFieldText(r, 52, 4, time);
  std::memset(clock.dateTime, 0, sizeof clock.dateTime);
  if (std::strlen(date) == 6) DateTextWithSlashes(date, clock.dateTime);
  if (std::strlen(time) == 4) {
    // The reply carries four time digits; the added zeros supply the seconds, so 1435 becomes
    // 143500, which with its NUL fills the seven bytes exactly.
    std::strcat(time, "00");
    TimeTextWithColons(time, clock.dateTime + 11);
  }
  clock.daylightSaving = (r[56] == 's' || r[56] == 'S') ? 1 : 0;
}

// The account of the document under way, while no payment record says otherwise.
void StoreSale(DriverHost& host, MatrixReplyFields& fields, const char* r, uint16_t mode, uint16_t kind,
               DeviceSnapshot& block) {
  SaleRecord& sale = block.sale;
  sale.stateDigit = mode;
  // The COO is taken while a mode was inferred; with mode 0 the earlier number stays, and
  // BuildMatrixPaymentRecords falls back on it when no last receipt number is held.
  if (mode != 0) {
    std::memset(sale.stateText, 0, sizeof sale.stateText);
    std::memcpy(sale.stateText, block.counters.slots[kCooSlot], 4);
    sale.stateText[4] = '\0';
  }
  // A cancelled document is recorded as 2, the same value as a receipt; kinds other than receipt,
  // non-fiscal and cancelled become 0.
  sale.documentState = (kind == kKindReceipt || kind == kKindNonFiscal) ? kind
                       : kind == kKindCancelled                         ? 2
                                                                        : 0;
  MatrixStoreAmount(host, r, kind == kKindNonFiscal ? kAmountCAt : kAmountAAt, kAmountDigits,
                    sale.sums[kSaleSubtotal], kAmountTextSize);
  if (fields.sale != nullptr) {
    // The document total is the growth of gross sales since captureBaseAmount was taken, in cents:
    // 150000 now less a base of 145000 gives 5000.
    const int64_t gross = AmountTextCents(block.totals.grossSales);
    MatrixStoreCents(host, gross - DigitFieldCents(fields.sale->captureBaseAmount, 12),
                     sale.sums[kSaleDocumentTotal], kAmountTextSize);
    if (kind != kKindCancelled) MatrixFieldText(r, kAmountPAt, kAmountDigits, fields.sale->pendingAmountText);
  }
  // Once change has been recorded nothing is left to pay, so B is taken as the amount due only
  // while the change is zero.
  if (IsZeroAmountText(sale.sums[kSaleChange])) {
    MatrixStoreAmount(host, r, kAmountBAt, kAmountDigits, sale.sums[kSaleAmountDue], kAmountTextSize);
  } else {
    CopySized(sale.sums[kSaleAmountDue], kAmountTextSize, "0");
  }
  // Must follow the storing of the subtotal and of stateDigit, since both new values are tested
  // here: the driver's sale amounts are reset when the printer shows no sale under way.
  if (fields.isModel6400 == 0 && fields.driverReady == 0 && fields.identified == 1 &&
      IsZeroAmountText(sale.sums[kSaleSubtotal]) && sale.stateDigit == 0 && fields.sale != nullptr) {
    fields.sale->ResetSaleAmounts(0);
  }
}

}  // namespace

void ReadMatrixStatus(DriverHost& host, MatrixReplyFields& fields, const char* reply) {
  if (reply == nullptr) return;
  char r[kMatrixLongReplySize + 1];
  CopyMatrixFrame(r, reply);
  std::memcpy(fields.statusCopy, r, sizeof fields.statusCopy);

  fields.statusByte122 = r[122];
  // A blank or absent character keeps the previous statusChar, as does statusUpdate other than 1.
  // This stands before the inferences because they read statusChar.
  if (r[124] != ' ' && r[124] != '\0' && fields.statusUpdate == 1) fields.statusChar = r[124];
  fields.statusByte125 = r[125];
  fields.statusByte126 = r[126];
  MatrixFieldText(r, 6, 3, fields.lastItemNumber);

  DeviceSnapshot* block = host.Snapshot();
  DeviceStatusArea& area = host.StatusArea();
  if (block != nullptr) block->sale.lastItemNumber = DigitsToWord(r + 6, 3);

  area.StatusFlags.documentMode = 0;
  // 'P' counts as open whatever the title says, 'E' only with a title that is not blank. Both
  // inferences below depend on this value.
  fields.documentOpen =
      (r[9] == 'P' || (r[9] == 'E' && !MatrixAllAre(r, kTitleAt, kTitleLength, ' '))) ? 1 : 0;

  StatusAmounts amounts{NonZero(r, kAmountAAt), kAmountAAt, MatrixAllAre(r, kAmountAAt, kAmountDigits, '0')};
  // Non-fiscal documents carry their amount in C: A all '0' with C at 2500 gives nz true and S at
  // 109.
  if (amounts.aAllZero) {
    amounts.nz = NonZero(r, kAmountCAt);
    amounts.sAt = kAmountCAt;
  }
  // Stands in for the cached sale when there is no snapshot, so the mode can still be inferred;
  // nothing writes to it.
  static SaleRecord noSale;
  const uint16_t mode = InferDocumentMode(fields, r, amounts, block != nullptr ? block->sale : noSale);
  area.StatusFlags.documentMode = mode;

  // The first match wins: 'S' at 123 gives 3 even when 122 holds 'F' or 'S', and '@' at 45 counts
  // only when none of those letters is present.
  if (r[123] == 'S') {
    area.FiscalState = 3;
  } else if (r[122] == 'F') {
    area.FiscalState = 2;
  } else if (r[122] == 'S') {
    area.FiscalState = 1;
  } else if (r[45] == '@') {
    area.FiscalState = kFiscalStateBlocked;
  } else {
    area.FiscalState = 0;
  }

  if (block != nullptr) {
    StoreClock(r, block->clock);
    MatrixFieldText(r, 92, 3, block->parameterSet.ecfNumber);
  }

  // The title gives a first answer which the two tests below may replace: firmware variant 16 with
  // status 'S' is forced to a voucher, while an R-6400 voucher is dropped to 0 unless position 125
  // holds '0' or '3'.
  uint16_t kind = InferDocumentKind(fields, r, mode);
  if (fields.statusChar == 'S' && fields.isModel6400 == 0 && fields.firmwareCode == kFirmwareVariant)
    kind = kKindVoucher;
  if (kind == kKindVoucher && fields.isModel6400 == 1 && fields.statusChar == 'S' &&
      fields.statusByte125 != '0' && fields.statusByte125 != '3')
    kind = 0;
  // A closed document publishes 0 here although StoreSale still gets its kind: a cancelled one
  // with mode 5 leaves OpenDocumentKind 0 but documentState 2.
  area.OpenDocumentKind = ((mode >= 1 && mode <= 3) || fields.documentOpen == 1) ? kind : 0;

  // A printing voucher, or payment records already parsed, leave the cached sale as it is, so its
  // amounts are not overwritten by those of another document.
  if (block != nullptr && fields.statusChar != 'S' && block->documentState.recordCount == 0)
    StoreSale(host, fields, r, mode, kind, *block);
}

void ReadMatrixChequeLayout(DriverHost& host, MatrixReplyFields& fields, const char* reply) {
  if (reply == nullptr) return;
  char r[kMatrixLongReplySize + 1];
  CopyMatrixFrame(r, reply);
  // Layout numbers count from 1 and records from 0; the test on zero keeps 000 from turning into
  // index -1.
  int n = static_cast<int>(MatrixDigitsValue(r, 7, 3));
  if (n != 0) --n;
  ParameterBlock* parameters = host.Parameters();
  ChequeLayoutRecord* record = parameters != nullptr ? parameters->chequeLayouts.RecordAt(n) : nullptr;
  // Layouts 1 to 100 fill the table; a higher number (or an all-zero layout) ends the list.
  if (MatrixAllAre(r, 13, 20, '0') || record == nullptr) {
    fields.downloadBlocked = 1;
    return;
  }
  // From 13 on the fields come in groups of four characters: a line character, a half-line mark,
  // then a two-digit column. The group at 17 has its line at 17, its mark at 18 and its column at
  // 19..20.
  auto column = [&](int at) { return static_cast<int32_t>(MatrixDigitsValue(r, at, 2)); };
  auto half = [&](int at) { return static_cast<uint16_t>(r[at] == 'S' || r[at] == 's' ? 1 : 0); };
  // Offsets are chained: each line is worked out from the one before it, the first from 0, so the
  // assignments to v[1], v[3], v[5], v[7] and v[9] must stay in this order.
  auto line = [&](int at, int16_t previous) {
    return static_cast<int16_t>(
        ChequeOffsetFromLine(static_cast<uint8_t>(r[at]), half(at + 1), static_cast<uint16_t>(previous)));
  };
  auto position = [](int32_t x) {
    return static_cast<int16_t>(ChequeColumnToPosition(static_cast<uint16_t>(x)));
  };
  record->bank = static_cast<uint16_t>(MatrixDigitsValue(r, 10, 3));
  // v[k - 1] is value k; the packed record takes them whole (its values are not aligned).
  int16_t v[15];
  // Loaded before the new values go in because v[11] to v[13] are not set below and would
  // otherwise be written back uninitialized.
  std::memcpy(v, record->values, sizeof v);
  v[0] = position(column(15));
  v[1] = line(13, 0);
  v[2] = position(column(19));
  v[3] = line(17, v[1]);
  v[4] = position(column(23));
  v[5] = line(21, v[3]);
  v[6] = position(column(27));
  v[7] = line(25, v[5]);
  v[8] = position(column(31) + 30);
  v[9] = line(29, v[7]);
  // Value 11 sums the overlapping windows at 33..36 as the printer's layout reply is read.
  v[10] = position(column(31) + 30 + column(33) + column(34) + column(35) + 11);
  v[14] = 4;
  std::memcpy(record->values, v, sizeof v);
  record->rank = 5;
}
