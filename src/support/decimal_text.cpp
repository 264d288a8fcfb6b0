// Decimal and hexadecimal text conversions, amount formatting, alignment and fill stripping.
#include "support/decimal_text.h"

#include <cstring>

namespace {

constexpr char kSyn = 22;  // makes the character after it count as blank
constexpr int kDefaultWidthBudget = 50;
// Of a longer digit text (garbage in any case) only this many characters are read, which keeps
// the counts in int.
constexpr size_t kMaxFormattedText = 1u << 20;

thread_local char amountArea[kFormatAmountArea];

// Length of text, looking at no more than limit characters.
int BoundedLength(const char* text, int limit) {
  int length = 0;
  while (length < limit && text[length] != '\0') ++length;
  return length;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends to the amount area while it has room; the last byte is kept for the NUL.
class AmountWriter {
 public:
  void Put(char c) {
    if (length_ < kFormatAmountArea - 1) amountArea[length_++] = c;
  }
  const char* Finish() {
    amountArea[length_] = '\0';
    return amountArea;
  }

 private:
  int length_ = 0;
};

}  // namespace

uint32_t DigitsToNumber(const char* text, int n) {
  uint32_t value = 0;
  if (text == nullptr) return 0;
  for (int i = 0; i < n && text[i] != '\0'; ++i) {
    if (text[i] >= '0' && text[i] <= '9') value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  return value;
}

uint16_t DigitsToWord(const char* text, int n) {
  return static_cast<uint16_t>(DigitsToNumber(text, n));
}

bool HexToWord(const char* text, uint16_t* out, int n) {
  unsigned value = 0;
  bool allHex = true;
  if (text == nullptr) text = "";
  for (int i = 0; n > 0 ? i < n : text[i] != '\0'; ++i) {
    // A text shorter than n ends in a NUL, which is not a digit: the loop stops there.
    const int digit = HexDigitValue(text[i]);
    if (digit < 0) {
      allHex = false;
      break;
    }
    value = (value * 16 + static_cast<unsigned>(digit)) & 0xFFFF;
  }
  if (out != nullptr) *out = static_cast<uint16_t>(value);
  return allHex;
}

const char* FormatAmount(const char* digits, int decimals, bool noGrouping, int widthBudget) {
  // The budget is a plain count that never wraps: once used up, no more points are written.
  int budget = widthBudget <= 0 ? kDefaultWidthBudget : widthBudget;
  const char* text = digits == nullptr ? "" : digits;
  while (*text == '0' || *text == ' ') ++text;
  const size_t textLength = std::strlen(text);
  const int length = static_cast<int>(textLength > kMaxFormattedText ? kMaxFormattedText : textLength);
  // Decimals beyond the text and the area only add zeros that the area cuts off: a bound keeps
  // the loop short for absurd counts without changing the text.
  int d = decimals < 0 ? 0 : decimals;
  if (d > length + 2 * kFormatAmountArea) d = length + 2 * kFormatAmountArea;
  // At least one digit before the comma.
  const int count = length > d + 1 ? length : d + 1;

  AmountWriter out;
  const char* next = text;
  for (int i = count - 1; i >= 0; --i) {
    out.Put(i >= length ? '0' : *next++);
    --budget;
    if (d > 0 && i == d) {
      out.Put(',');
    } else if (i > d && (i - d) % 3 == 0 && budget > i + 1 && !noGrouping) {
      out.Put('.');
      --budget;
    }
  }
  return out.Finish();
}

bool IsBlankText(const char* text, bool zeroIsBlank) {
  if (text == nullptr) return true;
  for (const char* c = text; *c != '\0'; ++c) {
    const unsigned char code = static_cast<unsigned char>(*c);
    if (code == kSyn) {
      if (c[1] == '\0') break;
      ++c;
      continue;
    }
    if (code <= ' ') continue;
    if (zeroIsBlank && code == '0') continue;
    return false;
  }
  return true;
}

char* RightAlign(char* target, const char* source, int width, char fill) {
  if (target == nullptr) return target;
  if (width < 0) width = 0;
  if (source == nullptr) source = "";
  const int length = BoundedLength(source, width);
  // Move first: target may be the source.
  std::memmove(target + (width - length), source, static_cast<size_t>(length));
  std::memset(target, fill, static_cast<size_t>(width - length));
  target[width] = '\0';
  return target;
}

int StripFillChar(char* text, int n, char* target, int targetSize, int flags, char fill) {
  if (target != nullptr && targetSize <= 0) return 0;
  if (text == nullptr) {
    if (target != nullptr) std::memset(target, 0, static_cast<size_t>(targetSize));
    return 0;
  }
  const int length = n > 0 ? BoundedLength(text, n) : static_cast<int>(std::strlen(text));
  int begin = 0;
  int end = length;
  if ((flags & kStripLeft) != 0) {
    while (begin < end && text[begin] == fill) ++begin;
  }
  if ((flags & kStripRight) != 0) {
    while (end > begin && text[end - 1] == fill) --end;
  }
  int count = end - begin;
  if (target == nullptr) {
    std::memmove(text, text + begin, static_cast<size_t>(count));
    text[count] = '\0';
    return count;
  }
  std::memset(target, 0, static_cast<size_t>(targetSize));
  if (count > targetSize - 1) count = targetSize - 1;
  std::memmove(target, text + begin, static_cast<size_t>(count));
  return count;
}

uint32_t ByteSum(const uint8_t* data, uint16_t n) {
  uint32_t sum = 0;
  if (data == nullptr) return 0;
  for (uint16_t i = 0; i < n; ++i) sum += data[i];
  return sum;
}
