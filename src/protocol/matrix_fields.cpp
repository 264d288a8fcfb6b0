// Field helpers of the dot-matrix command set.
#include "protocol/matrix_fields.h"

#include <cstdio>
#include <cstring>

#include "support/format_engine.h"
#include "support/text_helpers.h"

namespace {

constexpr int kPartDigitLimit = 39;
constexpr char kEscape = 0x1B;
constexpr unsigned char kDleByte = 0x10, kSynByte = 0x16;

const char* const kMarkupTags[] = {"<ld>",  "<\\ld>", "<f0>", "<f1>", "<f2>", "<ad>", "<\\ad>", "<sd>",
                                   "</sd>", "<b>",    "</b>", "<s>",  "</s>", "<c>",  "<d>",    "<e>"};

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

// Passes a CR or LF at p and one more directly after it.
const char* PassLineBreak(const char* p) {
  // CR LF counts as one break, and so does any other pair, such as LF LF.
  if (IsLineEnd(*p)) {
    ++p;
    if (IsLineEnd(*p)) ++p;
  }
  return p;
}

// The length of the markup tag that starts at p, or 0.
size_t TagLengthAt(const char* p) {
  for (const char* tag : kMarkupTags) {
    size_t n = std::strlen(tag);
    // Each tag ends in its only '>', so none is the beginning of another and the table's order
    // does not affect the match.
    if (CompareNoCasePrefix(tag, p, static_cast<int32_t>(n)) == 0) return n;
  }
  return 0;
}

// Keeps the digits of text, at most 10; an 8-digit date loses its century (digits 5 and 6).
void RangeBoundDigits(const char* text, char* digits) {
  int n = 0;
  for (const char* p = text != nullptr ? text : ""; *p != '\0' && n < 10; ++p) {
    if (*p >= '0' && *p <= '9') digits[n++] = *p;
  }
  digits[n] = '\0';
  // Moves the two year digits and the NUL down: 25122024 becomes 251224. The ranges share a byte,
  // hence memmove.
  if (n == 8) std::memmove(digits + 4, digits + 6, 3);
}

}  // namespace

void FormatFixedDecimal(char* output, const char* source, int32_t width, int32_t integerDigits,
                        int32_t decimalDigits) {
  if (output == nullptr) return;
  output[0] = '\0';
  if (width <= 0) return;
  char integerPart[kPartDigitLimit + 1] = {};
  char fractionPart[kPartDigitLimit + 1] = {};
  int integerLength = 0, fractionLength = 0;
  bool comma = false;
  const char* s = source != nullptr ? source : "";
  for (int32_t i = 0; i < 2 * width && s[i] != '\0'; ++i) {
    char c = s[i];
    if (c == ',' && !comma) {
      comma = true;
    } else if (c >= '0' && c <= '9') {
      if (!comma && integerLength < kPartDigitLimit) integerPart[integerLength++] = c;
      if (comma && fractionLength < kPartDigitLimit) fractionPart[fractionLength++] = c;
    }
  }
  int32_t target = comma ? integerDigits : integerDigits + decimalDigits;
  if (target < 0) target = 0;
  int32_t length = 0;
  if (integerLength < target) {
    int32_t zeros = target - integerLength;
    if (zeros + integerLength > width) zeros = width > integerLength ? width - integerLength : 0;
    for (int32_t k = 0; k < zeros; ++k) output[length++] = '0';
  }
  int32_t keep = integerLength;
  if (keep > target) keep = target;
  if (keep > width - length) keep = width - length;
  // Digits are lost from the high end: 12345 with a target of 3 leaves 345.
  std::memcpy(output + length, integerPart + integerLength - keep, static_cast<size_t>(keep));
  length += keep;
  for (int k = 0; k < fractionLength && length < width; ++k) output[length++] = fractionPart[k];
  if (comma) {
    int32_t fraction = fractionLength;
    // Only missing decimals are filled: 7,5 with 3 and 2 digits in a width of 5 grows from 0075 to
    // 00750.
    while (length < integerDigits + decimalDigits && fraction < decimalDigits && length < width) {
      output[length++] = '0';
      ++fraction;
    }
  }
  output[length] = '\0';
}

void FormatDecimalField(char* output, const char* source, int32_t width, int32_t integerDigits,
                        int32_t decimalDigits) {
  const char* s = source != nullptr ? source : "";
  if (decimalDigits <= 0 || std::strchr(s, ',') != nullptr) {
    FormatFixedDecimal(output, s, width, integerDigits, decimalDigits);
    return;
  }
  // Room for the part FormatFixedDecimal reads (twice the width) and the inserted ','.
  char withComma[2 * 128 + 2];
  size_t limit = sizeof(withComma) - 2;
  size_t n = 0;
  int32_t digits = 0;
  bool placed = false;
  for (const char* p = s; *p != '\0' && n < limit; ++p) {
    withComma[n++] = *p;
    // Counts digits only: 123456 with 4 integer digits becomes 1234,56. A source that is too short
    // gets its ',' after the loop, so 50 with 10 and 2 digits gives 000000005000, not the
    // 000000000050 of FormatFixedDecimal.
    if (*p >= '0' && *p <= '9' && ++digits == integerDigits && !placed) {
      withComma[n++] = ',';
      placed = true;
    }
  }
  if (!placed) withComma[n++] = ',';
  withComma[n] = '\0';
  FormatFixedDecimal(output, withComma, width, integerDigits, decimalDigits);
}

void DateTextWithSlashes(const char* ddmmyy, char* output) {
  // Null or short text gives 00/00/2000; only the length is checked, and characters after the
  // sixth are ignored.
  const char* d = ddmmyy != nullptr && std::strlen(ddmmyy) >= 6 ? ddmmyy : "000000";
  FormatText(output, 11, "%.2s/%.2s/20%.2s", d, d + 2, d + 4);
}

void TimeTextWithColons(const char* hhmmss, char* output) {
  const char* t = hhmmss != nullptr && std::strlen(hhmmss) >= 6 ? hhmmss : "000000";
  FormatText(output, 9, "%.2s:%.2s:%.2s", t, t + 2, t + 4);
}

// Rounds 1.91 positions per column up and adds 21: column 10 gives 1910, then 20 + 21 = 41.
// Rounding up lets the truncating division in ChequePositionText return the same column while the
// position fits a byte.
uint16_t ChequeColumnToPosition(uint16_t column) {
  uint16_t v = static_cast<uint16_t>(191u * column);
  return static_cast<uint16_t>(v / 100 + (v % 100 != 0 ? 22 : 21));
}

// Counts 4.23 units per line and 2.11 per step of position, back from the limit. Line '3' with
// position 0 and length 0 gives 1269 / 100 = 12 and so 77 - 12 = 65; a value past the limit gives
// 0.
uint16_t ChequeOffsetFromLine(uint8_t lineCode, uint16_t position, uint16_t length) {
  uint16_t limit = length != 0 ? length : 77;
  uint16_t v = static_cast<uint16_t>(((lineCode & 15u) + (length != 0 ? 1u : 0u)) * 423u + position * 211u);
  v = static_cast<uint16_t>(v / 100);
  return static_cast<uint16_t>(limit - (v < limit ? v : limit));
}

void ChequePositionText(char* output, uint16_t position, int16_t adjustment) {
  int32_t b = position & 0xFF;
  if (b > 20) b -= 21;
  int32_t q = 100 * b / 191;
  // A negative adjustment applies only while the result stays above 0: 10 with -3 gives 7, but 3
  // with -3 stays 3. A column of 0 is written as 01.
  if (adjustment >= 0) {
    q += adjustment;
  } else if (q > -adjustment) {
    q += adjustment;
  }
  std::snprintf(output, 8, "%02d", static_cast<int>(q != 0 ? q : 1));
}

void ChequeLineText(char* output, uint16_t offset, uint16_t length) {
  uint16_t limit = length != 0 ? length : 77;
  uint16_t t = static_cast<uint16_t>((limit - (offset < limit ? offset : limit)) * 100u);
  // Inverts ChequeOffsetFromLine in half lines, rounding up when the remainder is above 120:
  // offset 65 with length 0 gives 1200, which is 5 with 145 left over, so 6 half lines and the
  // text 3N. Offset 63 gives 7 and 3S.
  int32_t q = t / 211 + (t % 211 > 120 ? 1 : 0);
  int32_t h = q / 2;
  char mark = (q & 1) != 0 ? 'S' : 'N';
  // Takes off the line that ChequeOffsetFromLine adds when a length is given.
  int32_t digit = (length != 0 && h != 0) ? h - 1 : h;
  if (digit > 9) digit = 9;
  output[0] = static_cast<char>('0' + digit);
  output[1] = mark;
  output[2] = '\0';
}

void ReadingRangeCommand(int32_t* kind, const char* first, const char* last, char* output) {
  char from[11], to[11];
  RangeBoundDigits(first, from);
  RangeBoundDigits(last, to);
  // Read before kind is overwritten with the command's number below.
  const char* variant = (kind != nullptr && *kind != 0) ? "#" : "";
  // The first bound alone decides: more than 4 digits makes both bounds dates.
  if (std::strlen(from) > 4) {
    FormatText(output, 32, "%c.16%s%s%s}", kEscape, from, to, variant);
    if (kind != nullptr) *kind = 18;
  } else {
    FormatText(output, 32, "%c.15%04.4s%04.4s%s}", kEscape, from, to, variant);
    if (kind != nullptr) *kind = 17;
  }
}

const char* ExpandPrintMarkup(char* lineMode, char* output, const char* source, int32_t width,
                              int32_t maximum) {
  char mode = kLineModeNormal;
  int32_t used = width < maximum ? width : maximum;
  if (used < 0) used = 0;
  int32_t written = 0;
  const char* p = source != nullptr ? source : "";
  bool endedAtBreak = false;
  while (*p != '\0' && written < used) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '<') {
      size_t tag = TagLengthAt(p);
      if (tag != 0) {
        if (CompareNoCasePrefix("<ld>", p, 4) == 0) mode = kLineModeDoubleWidth;
        p += tag;
        continue;
      }
    }
    if (c == kDleByte || c == kSynByte) {
      unsigned char next = static_cast<unsigned char>(p[1]);
      // A lone control byte at the end is dropped by itself; passing two bytes would step over the
      // NUL.
      if (next == '\0') {
        ++p;
        break;
      }
      if ((c == kDleByte && next == 'E') || (c == kSynByte && (next == '`' || next == 'a' || next == 0xAB))) {
        mode = kLineModeDoubleWidth;
      }
      p += 2;
      continue;
    }
    if (IsLineEnd(static_cast<char>(c))) {
      endedAtBreak = true;
      break;
    }
    output[written++] = static_cast<char>(AnsiToPrinterChar(c));
    ++p;
  }
  while (written < used) output[written++] = ' ';
  output[written] = '\0';
  if (lineMode != nullptr) *lineMode = mode;
  // A line ended by a break can take a second one here, so one empty line after it is swallowed. A
  // line that filled the width takes the break directly behind it, which would otherwise come out
  // as an empty line.
  if (endedAtBreak) p = PassLineBreak(p);
  return PassLineBreak(p);
}
