// The reply-owned driver fields and the field readers of the dot-matrix data replies.
#include "protocol/matrix_reply_fields.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "protocol/driver_host.h"
#include "protocol/matrix_programming_replies.h"
#include "protocol/matrix_register_replies.h"
#include "protocol/matrix_reply_classes.h"
#include "protocol/matrix_sale_state.h"
#include "protocol/matrix_status_replies.h"
#include "protocol/matrix_transaction_records.h"

namespace {

// What the voucher parts read as while the driver keeps no sale state.
char emptyVoucherArea[60] = {};

}  // namespace

// Without a sale the caller gets a shared scratch area, cleared on each call, so anything written
// through an earlier pointer is lost and the text reads as empty again.
char* MatrixReplyFields::LastVoucher() {
  if (sale == nullptr) {
    std::memset(emptyVoucherArea, 0, sizeof emptyVoucherArea);
    return emptyVoucherArea + kLastVoucherAt;
  }
  return sale->voucherArea + kLastVoucherAt;
}

// Clears the whole scratch area, not just the marks, so a LastVoucher pointer still held without a
// sale reads empty as well.
char* MatrixReplyFields::VoucherMarks() {
  if (sale == nullptr) {
    std::memset(emptyVoucherArea, 0, sizeof emptyVoucherArea);
    return emptyVoucherArea + kVoucherMarksAt;
  }
  return sale->voucherArea + kVoucherMarksAt;
}

const char* MatrixReplyFields::LastReceiptNumber() {
  return sale != nullptr ? sale->lastReceiptNumber : "";
}

// These stop the build if the parts outgrow the area or overlap: the ten marks from 30 end at 39,
// just below the issued count at 40.
static_assert(kVouchersIssuedAt < sizeof(MatrixSaleState::voucherArea), "the voucher area holds its parts");
static_assert(kVoucherMarksAt + kVoucherMarkCount <= kVouchersIssuedAt, "voucher area parts");

// The frame is cleared first, so a null reply leaves it all NUL and a full one still ends with a
// NUL at 128. Characters after the first 128 are dropped.
void CopyMatrixFrame(char* frame, const char* reply) {
  std::memset(frame, 0, kMatrixLongReplySize + 1);
  if (reply == nullptr) return;
  for (int i = 0; i < kMatrixLongReplySize && reply[i] != '\0'; ++i) frame[i] = reply[i];
}

// A field may end exactly at the frame's end: at 120 with count 8 passes the range test, count 9
// does not.
bool MatrixHas(const char* frame, int at, int count) {
  if (at < 0 || count < 0 || at + count > kMatrixLongReplySize) return false;
  for (int i = at; i < at + count; ++i)
    if (frame[i] == '\0') return false;
  return true;
}

// Separators do not break the number: "1.234" gives 1234. A field without digits gives 0, so a
// caller that must tell blank from zero has to test that separately. Up to 18 digits fit the
// result.
int64_t MatrixDigitsValue(const char* frame, int at, int count) {
  int64_t value = 0;
  for (int i = at; i < at + count && i < kMatrixLongReplySize; ++i) {
    if (frame[i] >= '0' && frame[i] <= '9') value = value * 10 + (frame[i] - '0');
  }
  return value;
}

// A position outside the frame fails the test, and so does the NUL padding of a short reply unless
// c is NUL itself.
bool MatrixAllAre(const char* frame, int at, int count, char c) {
  for (int i = at; i < at + count; ++i) {
    if (i < 0 || i >= kMatrixLongReplySize || frame[i] != c) return false;
  }
  return true;
}

void MatrixFieldText(const char* frame, int at, int count, char* out) {
  int n = 0;
  for (int i = at; n < count && i >= 0 && i < kMatrixLongReplySize && frame[i] != '\0'; ++i)
    out[n++] = frame[i];
  out[n] = '\0';
}

// The field must be present in full before out is touched, so a cut-off reply keeps the earlier
// amount instead of storing one with its last digits missing.
void MatrixStoreAmount(DriverHost& host, const char* frame, int at, int count, char* out, int size) {
  if (!MatrixHas(frame, at, count)) return;
  // Only the field's digits count: anything else in it is passed over.
  char digits[kMatrixLongReplySize + 1];
  int n = 0;
  for (int i = at; i < at + count && i >= 0 && i < kMatrixLongReplySize && frame[i] != '\0'; ++i) {
    if (frame[i] >= '0' && frame[i] <= '9') digits[n++] = frame[i];
  }
  digits[n] = '\0';
  // Passes the number of digits kept, not the field's width: "12,345" is handed over as "12345"
  // with a count of 5.
  host.FormatAmount18(digits, out, size, static_cast<int16_t>(n));
}

// The sign is dropped and the value capped at 18 digits, so the padded text is exactly as long as
// the count given to FormatAmount18. For example, -1250 becomes fourteen zeros followed by 1250.
void MatrixStoreCents(DriverHost& host, int64_t cents, char* out, int size) {
  constexpr int64_t kLimit = 999999999999999999LL;  // 18 digits
  if (cents < 0) cents = -cents;
  if (cents > kLimit) cents = kLimit;
  char digits[24];
  std::snprintf(digits, sizeof digits, "%018" PRId64, cents);
  host.FormatAmount18(digits, out, size, 18);
}

// Picks the reader by kind alone, so the caller must have classified the reply already. The nine
// transaction kinds share one reader, which is given the kind to tell the pages apart.
void ReadMatrixDataReply(DriverHost& host, MatrixReplyFields& fields, int32_t kind, char* reply) {
  switch (kind) {
    case kMatrixReplyStatus:
      ReadMatrixStatus(host, fields, reply);
      break;
    case kMatrixReplyRegisters:
      ReadMatrixRegister27(host, fields, reply);
      break;
    case kMatrixReplyProgramming:
      ReadMatrixProgramming(host, fields, reply);
      break;
    case kMatrixReplyChequeLayout:
      ReadMatrixChequeLayout(host, fields, reply);
      break;
    default:
      if (kind >= kMatrixReplyTransactionFirst && kind <= kMatrixReplyTransactionLast)
        ReadMatrixTransaction(host, fields, kind, reply);
      break;
  }
}
