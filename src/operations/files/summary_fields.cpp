// Field texts of the last-reduction answers and the summary files.
#include "operations/files/summary_fields.h"

#include <cstring>

#include "operations/sale/argument_fields.h"
#include "support/text_helpers.h"

namespace summary {

namespace {

// Turns texts stored by the printer into digit strings and fixed-width fields. Digits is the
// common filter: it keeps '0' to '9' and stops at n bytes or the first NUL, and the amount and
// rate functions build on it. Amounts pass from text through DigitValue into hundredths, are
// summed as integers, and return to text through AmountDigits. The date functions cut by position
// instead, and no function here changes shared state.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Totaliser positions of the special groups among the snapshot's ICMS or ISS totalisers
// (surcharges, discounts, cancellations, then F or FS, N or NS, I or IS, three each).
constexpr int kGroupStart[] = {3, 6, 9, 3, 6, 9};

}  // namespace

std::string Digits(const char* text, size_t n) {
  std::string digits;
  if (text == nullptr) return digits;
  for (size_t i = 0; i < n && text[i] != '\0'; ++i) {
    if (IsDigit(text[i])) digits += text[i];
  }
  return digits;
}

// Zeros go while more than three digits remain, then short results are filled: "000123" gives
// "123", "0005" gives "005", "7" gives "007" and an empty text "000".
std::string Significant(const char* text, size_t n) {
  std::string digits = Digits(text, n);
  size_t zeros = 0;
  while (zeros + 3 < digits.size() && digits[zeros] == '0') ++zeros;
  digits.erase(0, zeros);
  return digits.size() < 3 ? std::string(3 - digits.size(), '0') + digits : digits;
}

std::string Raw(const char* text, size_t n) {
  if (text == nullptr) return std::string();
  size_t length = 0;
  while (length < n && text[length] != '\0') ++length;
  return std::string(text, length);
}

std::string ZeroFilled(const std::string& text, size_t width) {
  // Cutting first keeps width - cut.size() from wrapping below zero. The cut drops the right end:
  // "12345" at width 3 gives "123".
  const std::string cut = text.substr(0, width);
  return std::string(width - cut.size(), '0') + cut;
}

std::string RightAligned(const std::string& text, size_t width) {
  const std::string cut = text.substr(0, width);
  return std::string(width - cut.size(), ' ') + cut;
}

std::string LeftAligned(const std::string& text, size_t width) {
  const std::string cut = text.substr(0, width);
  return cut + std::string(width - cut.size(), ' ');
}

std::string PaddedLeft(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

int64_t DigitValue(const std::string& digits) {
  int64_t value = 0;
  int counted = 0;
  for (char c : digits) {
    if (!IsDigit(c)) continue;
    // Eighteen digits always fit in int64_t. Leading zeros count towards the limit, and digits
    // after the eighteenth are dropped.
    if (counted++ == 18) break;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string AmountDigits(int64_t hundredths) {
  // The result carries digits without a sign, so a negative amount is written as zero.
  if (hundredths < 0) hundredths = 0;
  const std::string number = std::to_string(hundredths);
  char field[48];
  FormatAmountField(field, 40, number.c_str(), 14, 2, 0);
  return Digits(field, sizeof field);
}

std::string SumDigits(const char* first, const char* second, const char* third) {
  const int64_t sum =
      DigitValue(Digits(first, 22)) + DigitValue(Digits(second, 22)) + DigitValue(Digits(third, 22));
  return AmountDigits(sum);
}

int64_t GroupValue(const DeviceSnapshot& snapshot, Group group) {
  const int g = static_cast<int>(group);
  // The order of Group matters twice: values 0 to 2 read the ICMS totals, 3 to 5 the ISS totals,
  // and the same value indexes kGroupStart. NS is 4, so it sums ISS totals 6, 7 and 8.
  const auto& totals = g < 3 ? snapshot.totals.icmsTotalizers : snapshot.totals.issTotalizers;
  int64_t sum = 0;
  for (int k = 0; k < 3; ++k) sum += DigitValue(Digits(totals[kGroupStart[g] + k]));
  return sum;
}

std::string GroupSum(const DeviceSnapshot& snapshot, Group group) {
  return AmountDigits(GroupValue(snapshot, group));
}

std::string RateDigits(const char* rate, size_t n) {
  const std::string text = Raw(rate, n);
  const size_t separator = text.find_first_of(",.");
  const std::string whole = Digits(text.c_str(), text.size());
  const std::string decimals = separator == std::string::npos
                                   ? std::string()
                                   : Digits(text.c_str() + separator + 1, text.size() - separator - 1);
  return whole.substr(0, 2) + decimals.substr(0, 2);
}

std::string ShortDate(const char* date) {
  // Ten added blanks keep the indexes valid for a short or null date, which then yields blanks.
  const std::string d = Raw(date, 10) + std::string(10, ' ');
  return std::string{d[0], d[1], d[3], d[4], d[8], d[9]};
}

std::string IsoDate(const char* date) {
  const std::string d = Raw(date, 10) + std::string(10, ' ');
  return d.substr(6, 4) + d.substr(3, 2) + d.substr(0, 2);
}

std::string SlashedShortDate(const char* date) {
  const std::string d = Raw(date, 10) + std::string(10, ' ');
  return d.substr(0, 6) + d.substr(8, 2);
}

bool AsksComplete(const char* buffer) {
  if (buffer == nullptr) return false;
  for (int i = 0; i < 8; ++i) {
    // Stopping at the first NUL keeps a buffer shorter than eight characters from being read past
    // its end.
    if (buffer[i] == '\0') return false;
  }
  return CompareNoCaseN(buffer, "COMPLETO", 8) == 0;
}

}  // namespace summary
