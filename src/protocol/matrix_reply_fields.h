// The dot-matrix driver's state that the data-carrying replies (the status read, the register
// groups 27 and 29, the cheque layouts and the transaction pages) read and fill, and the small
// field readers they share. The driver fields that the command set also keeps are bound by
// reference; the fields only these replies fill live here.
#pragma once
#include <cstddef>
#include <cstdint>

class DriverHost;
class MatrixSaleState;

// The fixed replies are 128 characters: '.' at 0 ... '}' at 127.
constexpr int kMatrixLongReplySize = 128;
constexpr int kMatrixPaymentRecordSize = 33;
// paymentRecordsText: 13 records of room, the 13th always empty (it ends the list).
constexpr int kMatrixPaymentRecordRoom = 13;
constexpr int kMatrixPaymentRecordSlots = 12;
constexpr int kMatrixTaxTableEntries = 15;
constexpr int kMatrixRateEntrySize = 7;
// The voucher area of the sale state (60 bytes): lastVoucher (30 characters, its first two the
// second-copy '}' and reprint '{' markers, the method number at 6..7), one voucher mark per
// payment method 1..10, the count of vouchers issued.
constexpr size_t kLastVoucherAt = 0;
constexpr size_t kLastVoucherSize = 30;
constexpr size_t kVoucherMarksAt = 30;
constexpr size_t kVoucherMarkCount = 10;
constexpr size_t kVouchersIssuedAt = 40;

struct MatrixReplyFields {
  MatrixReplyFields(char& statusCharRef, uint8_t& isModel6400Ref, uint16_t& firmwareCodeRef,
                    const uint8_t& statusUpdateRef, char& modeCharRef, const uint8_t& identifiedRef,
                    const uint8_t& driverReadyRef)
      : statusChar(statusCharRef),
        isModel6400(isModel6400Ref),
        firmwareCode(firmwareCodeRef),
        statusUpdate(statusUpdateRef),
        modeChar(modeCharRef),
        identified(identifiedRef),
        driverReady(driverReadyRef) {}

  // ---- the driver's own fields, shared with the command set and the identification
  char& statusChar;
  uint8_t& isModel6400;
  uint16_t& firmwareCode;
  const uint8_t& statusUpdate;
  // 'S' -> 's' -> 'Y' -> 'N' across the replies '3', '4', '5' of one tax-rate read.
  char& modeChar;
  const uint8_t& identified;
  const uint8_t& driverReady;
  // The account of the sale (capture base, last receipt, pending amount, voucher area); null
  // while the driver has none: what the replies would put there is then left out.
  MatrixSaleState* sale = nullptr;
  // The family adapter's additional-receipt option; null: the host's (DriverHost), when it keeps
  // one.
  uint8_t* additionalReceipt = nullptr;
  // The computer's date as six digits DDMMYY and a NUL; null: the local clock.
  void (*localDate)(char* ddmmyy) = nullptr;

  // ---- filled by the replies
  uint8_t documentOpen = 0;      // the status read shows a document in progress
  uint8_t addressContinues = 0;  // programming reply '2' leaves the address for reply '3'
  char statusByte122 = 0;
  char statusByte125 = 0;
  char statusByte126 = 0;
  uint8_t transactionsSeen = 0;  // non-blank transaction entries seen since the page was asked for
  uint8_t transactionCode = 0;
  uint16_t issRateIndex = 0;
  uint16_t icmsRateIndex = 0;
  uint16_t cancelledReceipts = 0;
  char transactionCounters[5] = {};  // voucher copies due and printed, two digits each
  char statusCopy[kMatrixLongReplySize + 1] = {};
  char paymentRecordsText[kMatrixPaymentRecordRoom * kMatrixPaymentRecordSize] = {};
  char mechanismLetter = 0;
  uint8_t extendedStatus = 0;   // the printer lists its transactions (pages 'C'.. or 'W'..)
  uint8_t noMoreData = 0;       // a user reply of blanks: the fiscal memory has no more users
  uint8_t downloadBlocked = 0;  // the cheque-layout list has ended
  char lastItemNumber[4] = {};
  char taxTable[kMatrixTaxTableEntries][kMatrixRateEntrySize + 1] = {};

  // The voucher area's parts (empty texts while there is no sale state).
  char* LastVoucher();
  char* VoucherMarks();
  const char* LastReceiptNumber();
};

// ---- field readers over a reply copied into a 128-character frame

// The reply's first 128 characters in frame, NUL-padded behind a shorter reply (frame holds
// kMatrixLongReplySize + 1 bytes): a field then reads what the reply has of it.
void CopyMatrixFrame(char* frame, const char* reply);
// True when the reply reaches over all count characters from at (no NUL among them).
bool MatrixHas(const char* frame, int at, int count);
// The value of the decimal digits among count characters from at (others skipped).
int64_t MatrixDigitsValue(const char* frame, int at, int count);
// True when all count characters from at are c.
bool MatrixAllAre(const char* frame, int at, int count, char c);
// Copies at most count characters from at (ending at a NUL) into out and ends it with a NUL;
// out holds count + 1 bytes.
void MatrixFieldText(const char* frame, int at, int count, char* out);
// The amount of count digits from at into an amount text of size bytes (the device's format);
// a field the reply does not reach over whole leaves the text as it is.
void MatrixStoreAmount(DriverHost& host, const char* frame, int at, int count, char* out, int size);
// A value in cents into an amount text of size bytes (its absolute value; 18 digits at most).
void MatrixStoreCents(DriverHost& host, int64_t cents, char* out, int size);

// Takes a data-carrying reply into the records by its kind: the status read (28), register
// groups 27 and 29, a cheque layout (46) and the transaction pages (281..289); other kinds are
// left alone. The register-29 reply is converted from the printer's character codes in place.
void ReadMatrixDataReply(DriverHost& host, MatrixReplyFields& fields, int32_t kind, char* reply);
