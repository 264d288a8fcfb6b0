// Base-100 arithmetic and conversions between base-100 numbers and digit text.
#include "support/base100.h"

#include <cstring>

#include "support/decimal_text.h"

// Result areas are per thread: the drivers' TX/RX threads, the device thread and the callers
// format at the same time, and each reads back only what it formatted itself.
namespace {

constexpr int kMaxBytes = 255;  // the largest n of the uint8_t counts

// The division's work area: a zero byte (the remainder byte before the first position), the
// remainder, a zero byte (the divisor's byte before its first, used by the add-back), the
// divisor. The remainder part is one byte longer than n can be, so the byte after the last
// position reads 0.
constexpr int kRemainderPart = kMaxBytes + 1;
constexpr int kRemainderAt = 1;
constexpr int kDivisorAt = kRemainderAt + kRemainderPart;  // the divisor's leading zero byte
thread_local uint8_t divisionWork[kDivisorAt + 1 + kMaxBytes];

thread_local char text7Area[15];
thread_local char text9Area[19];

// The digits of an n-byte number into area, then past its leading '0's (at most n * 2 - 1).
const char* NumberToText(char* area, const uint8_t* number, int n) {
  if (number == nullptr) {
    area[0] = '0';
    area[1] = '\0';
    return area;
  }
  for (int i = 0; i < n; ++i) {
    area[2 * i] = static_cast<char>('0' + number[i] / 10);
    area[2 * i + 1] = static_cast<char>('0' + number[i] % 10);
  }
  area[2 * n] = '\0';
  int skip = 0;
  while (skip < 2 * n - 1 && area[skip] == '0') ++skip;
  return area + skip;
}

// Pair by pair into out, from a text of 2n digit characters.
void DigitTextToNumber(uint8_t* out, const char* digits, int n) {
  for (int i = 0; i < n; ++i) out[i] = DigitPairToByte(digits + 2 * i);
}

}  // namespace

uint8_t* AddBase100(uint8_t* result, const uint8_t* a, const uint8_t* b, uint8_t n) {
  unsigned carry = 0;
  for (int i = n - 1; i >= 0; --i) {
    const unsigned t = a[i] + b[i] + carry;
    carry = t >= 100 ? 1 : 0;
    result[i] = static_cast<uint8_t>(t - carry * 100);
  }
  return result;
}

uint8_t* MultiplyBase100Full(uint8_t* product, const uint8_t* a, const uint8_t* b, uint8_t n) {
  // Copies, so that the product may overlap an operand.
  uint8_t x[kMaxBytes];
  uint8_t y[kMaxBytes];
  uint8_t p[2 * kMaxBytes];
  std::memcpy(x, a, n);
  std::memcpy(y, b, n);
  std::memset(p, 0, 2u * n);
  int skipped = 0;
  while (skipped < n && x[skipped] == 0) ++skipped;
  if (skipped < n) {
    // Each leading zero byte of a moves the product's start one byte on.
    const uint8_t* digitsA = x + skipped;
    const int lengthA = n - skipped;
    uint8_t* out = p + skipped;
    for (int i = n - 1; i >= 0; --i) {
      if (y[i] == 0) continue;
      unsigned carry = 0;
      for (int j = lengthA - 1; j >= 0; --j) {
        const unsigned t = digitsA[j] * y[i] + carry + out[i + 1 + j];
        out[i + 1 + j] = static_cast<uint8_t>(t % 100);
        carry = t / 100;
      }
      out[i] = static_cast<uint8_t>(carry);
    }
  }
  std::memcpy(product, p, 2u * n);
  return product;
}

uint8_t* MultiplyBase100(uint8_t* value, const uint8_t* b) {
  uint8_t product[2 * kBase100Width9];
  MultiplyBase100Full(product, value, b, kBase100Width9);
  std::memcpy(value, product + kBase100Width9, kBase100Width9);
  return value;
}

const uint8_t* DivideBase100(uint8_t* quotient, const uint8_t* dividend, const uint8_t* divisor, uint8_t n) {
  uint8_t* const remainder = divisionWork + kRemainderAt;
  const uint8_t* const paddedDivisor = divisionWork + kDivisorAt;
  std::memset(divisionWork, 0, sizeof divisionWork);
  int lead = 0;
  while (lead < n && divisor[lead] == 0) ++lead;
  if (lead == n) return remainder;
  const int ld = n - lead;
  const uint8_t* const dv = paddedDivisor + 1;
  std::memcpy(divisionWork + kDivisorAt + 1, divisor + lead, ld);
  std::memcpy(remainder, dividend, n);
  std::memset(quotient, 0, n);

  const int d2 = dv[0] * 100 + (ld > 1 ? dv[1] : 0);
  for (int s = 0; s <= n - ld; ++s) {
    // r[0] is the remainder byte aligned with the divisor's first; r[-1] the byte before it.
    uint8_t* const r = remainder + s;
    int q;
    if (r[-1] != 0) {
      q = (r[-1] * 10000 + r[0] * 100 + r[1]) / d2;
    } else if (r[0] == 0) {
      continue;
    } else {
      q = (r[0] * 100 + r[1]) / d2;
      if (q == 0) continue;
    }
    // Subtract q x divisor from the ld + 1 bytes r[-1] .. r[ld - 1], the divisor taken with its
    // leading zero byte.
    uint8_t* const window = r - 1;
    int carry = 0;
    for (int k = ld; k >= 0; --k) {
      int t = carry + paddedDivisor[k] * q;
      int digit = window[k] - t % 100;
      if (digit < 0) {
        digit += 100;
        t += 100;
      }
      window[k] = static_cast<uint8_t>(digit);
      carry = t / 100;
    }
    if (carry != 0) {
      // The trial digit was one too large: add the divisor back once.
      AddBase100(window, window, paddedDivisor, static_cast<uint8_t>(ld + 1));
      q -= 1;
    }
    quotient[ld - 1 + s] = static_cast<uint8_t>(q);
  }
  return remainder;
}

uint16_t ByteToDigitPair(uint8_t b) {
  const unsigned tens = static_cast<unsigned>('0' + b / 10);
  const unsigned units = static_cast<unsigned>('0' + b % 10);
  return static_cast<uint16_t>(tens | units << 8);
}

uint8_t DigitPairToByte(const char* pair) {
  if (pair == nullptr) return 0;
  return static_cast<uint8_t>((pair[0] & 0x0F) * 10 + (pair[1] & 0x0F));
}

const char* Base100ToText7(const uint8_t* number) {
  return NumberToText(text7Area, number, kBase100Width7);
}

const char* Base100ToText9(const uint8_t* number) {
  return NumberToText(text9Area, number, kBase100Width9);
}

uint8_t* DigitsToBase100(uint8_t* out, const char* text) {
  char digits[2 * kBase100Width9 + 1];
  RightAlign(digits, text == nullptr ? "" : text, 2 * kBase100Width9, '0');
  DigitTextToNumber(out, digits, kBase100Width9);
  return out;
}

uint8_t* TextToBase100Scaled7(uint8_t* out, const char* text) {
  char digits[2 * kBase100Width7 + 1];
  RightAlign(digits, text == nullptr ? "" : text, 2 * kBase100Width7, '0');
  DigitTextToNumber(out, digits, kBase100Width7);
  out[7] = 0;
  out[8] = 0;
  return out;
}

uint8_t* Widen7To9(uint8_t* out, const uint8_t* number) {
  std::memmove(out + 2, number, kBase100Width7);
  out[0] = 0;
  out[1] = 0;
  return out;
}

uint8_t* AmountTextToBase100(uint8_t* out, const char* text, int count) {
  char taken[20] = {};
  if (text != nullptr && count > 0 && count < 20) {
    for (int i = 0; i < count && text[i] != '\0'; ++i) taken[i] = text[i];
  }
  // Of 19 characters RightAlign keeps the first 18.
  return DigitsToBase100(out, taken);
}

bool IsZeroAmountText(const char* text) {
  char digits[2 * kBase100Width9 + 1] = {};
  int count = 0;
  for (const char* c = text == nullptr ? "" : text; *c != '\0' && count < 2 * kBase100Width9; ++c) {
    if (*c >= '0' && *c <= '9') digits[count++] = *c;
  }
  uint8_t value[kBase100Width9];
  DigitsToBase100(value, digits);
  for (uint8_t b : value) {
    if (b != 0) return false;
  }
  return true;
}
