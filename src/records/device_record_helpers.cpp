// Decimal and amount formatting of reply digit fields, and the addition to an amount text.
#include "records/device_record_helpers.h"

#include <cstring>

#include "support/base100.h"
#include "support/decimal_text.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

namespace {

constexpr int16_t kDefaultDecimals = 2;
constexpr int32_t kModeUngrouped = 0, kModeDigits = 2, kModePacked = 3;
constexpr int kPackedBytes = 9;
constexpr int kAmountDigits = 18;
constexpr int kAmountWidthBudget = 50;

}  // namespace

void FormatDecimal18(const char* digits, char* output, int outputSize, int16_t length, int16_t decimals,
                     uint8_t centsFlag, int32_t mode) {
  if (output == nullptr || outputSize < 1) return;
  output[0] = '\0';
  char taken[kDecimalDigitsLimit + 1] = {};
  // A negative length counts as 0. The buffer is zeroed and one byte longer than the limit, so the
  // text stays terminated even when strncpy fills all 40 characters.
  int count = length < 0 ? 0 : (length > kDecimalDigitsLimit ? kDecimalDigitsLimit : length);
  if (digits != nullptr) std::strncpy(taken, digits, count);
  if (decimals == -1) decimals = kDefaultDecimals;

  if (mode == kModeDigits || mode == kModePacked) {
    char field[kDecimal18Size];
    FormatText(field, sizeof(field), "%018.18s", taken);
    if (mode == kModeDigits) {
      CopyBounded(output, field, outputSize - 1);
      return;
    }
    if (outputSize < kDecimal18Size) return;
    // Keeping the low four bits turns a digit character into its value: '1' and '2' become the
    // byte 0x12.
    for (int i = 0; i < kPackedBytes; ++i) {
      output[i] = static_cast<char>(((field[2 * i] & 0x0F) << 4) | (field[2 * i + 1] & 0x0F));
    }
    std::memset(output + kPackedBytes, 0, kAmountDigits - kPackedBytes + 1);
    return;
  }
  CopyBounded(output, FormatAmount(taken, decimals, mode == kModeUngrouped, kAmountWidthBudget),
              outputSize - 1);
  // The cut applies only to amounts of two decimals: with the flag at 0, "12,34" becomes "12",
  // while a value formatted with three decimals keeps them.
  if (centsFlag == 0 && decimals == kDefaultDecimals) {
    if (char* comma = std::strchr(output, ',')) *comma = '\0';
  }
}

void AddToAmountText(char* text, int textSize, const uint8_t* addend, uint8_t centsFlag, int32_t mode) {
  if (text == nullptr || textSize < 1 || addend == nullptr) return;
  char digits[kAmountDigits + 1] = {};
  int count = 0;
  // Dropping the separators turns the amount into a count of hundredths: "1.234,56" gives
  // "123456". The addend must therefore be in hundredths too.
  for (int i = 0; i < textSize && text[i] != '\0' && count < kAmountDigits; ++i) {
    if (text[i] >= '0' && text[i] <= '9') digits[count++] = text[i];
  }
  uint8_t sum[kBase100Width9];
  DigitsToBase100(sum, digits);
  AddBase100(sum, sum, addend, kBase100Width9);
  // The sum is written as 18 digits with leading zeros, which matches the length passed on;
  // FormatDecimal18 then places the comma before the last two.
  char sumDigits[kDecimal18Size];
  FormatText(sumDigits, sizeof(sumDigits), "%018li", sum);
  FormatDecimal18(sumDigits, text, textSize, kAmountDigits, kDefaultDecimals, centsFlag, mode);
}
