// What the cached printer records do beyond holding bytes: bounded access to their lists and
// the fields derived from what they hold.
#include "records/cached_records.h"

#include <cstring>

#include "support/decimal_text.h"

namespace {

// Text and numbers from the printer's replies are put into fixed-size records here, and secondary
// fields such as the user count, the capacity in bytes and the daylight-saving flag are derived
// from them. Text fields are zeroed before they are filled, which keeps them NUL-terminated and
// leaves no bytes of a longer earlier value in the stored record. Lookups answer an out-of-range
// number with null, 0 or -1, so callers must test the result.
bool IsBlankText(const char* text, size_t size) {
  for (size_t i = 0; i < size && text[i] != '\0'; ++i) {
    if (text[i] != ' ') return false;
  }
  return true;
}

// The decimal value of n characters at text + position, 0 past the end of the text.
uint32_t FieldValue(const char* text, size_t size, size_t position, int n) {
  // A NUL before position means the text ended earlier, so bytes behind it are not read as digits:
  // "12/05" gives 0 for the hour at 11.
  if (position >= size || std::memchr(text, '\0', position) != nullptr) return 0;
  const size_t room = size - position;
  return DigitsToNumber(text + position, n < static_cast<int>(room) ? n : static_cast<int>(room));
}

}  // namespace

void SetCondition(ConditionField* condition, uint16_t code, const char* text) {
  condition->code = code;
  std::memset(condition->text, 0, sizeof condition->text);
  if (text != nullptr) std::strncpy(condition->text, text, sizeof condition->text - 1);
}

uint32_t PaymentNameSlot(int32_t index) {
  // Entry 0 becomes slot 1 and entry 20 slot 21, which keeps 0 free for the empty text.
  return index >= 0 && index < kPaymentSlotCount ? static_cast<uint32_t>(index) + 1 : 0;
}

int32_t PaymentNameIndex(uint32_t slot) {
  return slot >= 1 && slot <= static_cast<uint32_t>(kPaymentSlotCount) ? static_cast<int32_t>(slot) - 1 : -1;
}

void FiscalMemoryRecord::UpdateUserCount() {
  int32_t last = 0;
  for (int32_t i = 0; i < kUserRecordCount; ++i) {
    const UserRecord& user = users[i];
    if (user.userNumber != 0 || !IsBlankText(user.identification, sizeof user.identification)) {
      // Gaps are counted: with only records 1 and 4 filled, userCount is 4 and the empty 2 and 3
      // stay in place.
      last = i + 1;
    }
  }
  userCount = static_cast<uint16_t>(last);
  std::memset(&users[last], 0, sizeof(UserRecord) * static_cast<size_t>(kUserRecordCount - last));
}

void MfdRecord::SetCapacityMegabytes(uint32_t megabytes) {
  constexpr uint32_t kBytesPerMegabyte = 1048576;
  // 4096 x 1048576 is exactly 2^32 and would wrap to 0; 4095 still fits, as 4293918720.
  capacityBytes = megabytes >= 4096 ? 0xFFFFFFFFu : megabytes * kBytesPerMegabyte;
}

void MfdRecord::SerialNumber(char* serial) const {
  constexpr size_t kSerialPosition = 4;
  constexpr size_t kSerialLength = 16;
  std::memset(serial, 0, kSerialLength + 1);
  if (std::memchr(text1, '\0', kSerialPosition) != nullptr) return;
  for (size_t i = 0; i < kSerialLength && text1[kSerialPosition + i] != '\0'; ++i) {
    serial[i] = text1[kSerialPosition + i];
  }
}

void ClockRecord::SetDateTime(const char* text) {
  // "dd/mm/yyyy hh:mm:ss" is 19 characters; the marker follows it.
  constexpr size_t kMarkerPosition = 19;
  std::memset(dateTime, 0, sizeof dateTime);
  if (text != nullptr) std::strncpy(dateTime, text, sizeof dateTime - 1);
  const char marker = std::strlen(dateTime) > kMarkerPosition ? dateTime[kMarkerPosition] : '\0';
  daylightSaving = (marker == 'V' || marker == 'v') ? 1 : 0;
}

PackedDateTime ClockRecord::ToPackedDateTime() const {
  const size_t size = sizeof dateTime;
  PackedDateTime result{};
  const uint32_t year = FieldValue(dateTime, size, 6, 4);
  result.date.day = static_cast<uint8_t>(FieldValue(dateTime, size, 0, 2));
  result.date.month = static_cast<uint8_t>(FieldValue(dateTime, size, 3, 2));
  // The year is kept in one byte as an offset from 2000, so 2024 becomes 24; years outside 2000 to
  // 2255 become 0, the same as 2000.
  result.date.year = static_cast<uint8_t>(year >= 2000 && year < 2256 ? year - 2000 : 0);
  result.hour = static_cast<uint8_t>(FieldValue(dateTime, size, 11, 2));
  result.minute = static_cast<uint8_t>(FieldValue(dateTime, size, 14, 2));
  result.second = static_cast<uint8_t>(FieldValue(dateTime, size, 17, 2));
  // The flag shares the byte with the seconds, so it has to be masked out before second is used as
  // a number.
  if (daylightSaving != 0) result.second |= kDaylightSavingFlag;
  return result;
}

SaleItem* SaleRecord::Item(int32_t n) {
  return n >= 1 && n <= kSaleItemCount ? &items[n - 1] : nullptr;
}

const SaleItem* SaleRecord::Item(int32_t n) const {
  return n >= 1 && n <= kSaleItemCount ? &items[n - 1] : nullptr;
}

bool SaleRecord::MarkItemCancelled(int32_t n) {
  if (n < 1 || n > itemCount) return false;
  SaleItem* item = Item(n);
  // itemCount is a 16-bit field that can hold more than 999, so the array bound is checked
  // separately.
  if (item == nullptr) return false;
  item->cancelled = 1;
  return true;
}

char* CountersRecord::Slot(int32_t k) {
  return k >= 0 && k < 73 ? slots[k] : nullptr;
}

const char* CountersRecord::Slot(int32_t k) const {
  return k >= 0 && k < 73 ? slots[k] : nullptr;
}

char* TotalsRecord::IcmsRateTotal(int32_t i) {
  return i >= 0 && i < kRateTotalCount ? icmsRateTotals[i] : nullptr;
}

char* TotalsRecord::IssRateTotal(int32_t i) {
  return i >= 0 && i < kRateTotalCount ? issRateTotals[i] : nullptr;
}

void TotalsRecord::ClearPaymentAmountsFrom(int32_t count) {
  // A negative count empties all 21 entries, 5 empties entries 5 to 20, and 21 or more empties
  // none.
  if (count < 0) count = 0;
  for (int32_t i = count; i < kPaymentSlotCount; ++i) {
    std::memset(paymentAmounts[i], 0, kAmountTextSize);
  }
}

const char* DeviceStatusArea::ReplyData() const {
  // kNoReplyData (65535) is caught by this bound too. Otherwise the pointer leads into ReplyText
  // itself, so its text changes when that buffer is rewritten.
  if (replyDataOffset >= kReplyTextSize) return "";
  return ReplyText + replyDataOffset;
}
