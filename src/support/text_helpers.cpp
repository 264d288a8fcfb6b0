// Text and number helpers: trimming and bounded copies, visible lengths, comparisons, decimal
// fields, the picture formatter, the printer's letters and the state and legend codes.
#include "support/text_helpers.h"

#include <cstring>

#include "support/device_view.h"
#include "support/format_engine.h"

namespace {

// Trims, copies, measures, compares and formats text for the printers. Small private helpers carry
// the shared rules: a bounded length that stops reading at its limit, a walk that skips attribute
// pairs, an ASCII-only case fold and a digit collector; the public functions put their null and
// size rules around them. Text results go into the caller's buffer, except formatted pictures,
// which rotate through per-thread areas that later calls reuse. The legend codes and the option
// bits also depend on the current device, which is asked for again on each call.
constexpr char kBlank = ' ';
constexpr uint8_t kEsc = 27;
constexpr int32_t kExtractDigitsSpan = 30;
constexpr int32_t kPictureAreas = 5;
constexpr int32_t kCounterMaxDigits = 9;
// A fabrication number of at most this many characters belongs to a dot-matrix printer.
constexpr size_t kMatrixFabricationMax = 9;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Folds A to Z alone, independent of the locale; accented letters in the upper half of the byte
// range compare as they stand.
uint8_t LowerAscii(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; }

// Looks at no character past the limit, so a fixed-width field without a NUL can be measured.
size_t BoundedLength(const char* text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n] != '\0') ++n;
  return n;
}

// The character at position i of a text, or NUL when the text ends before it.
uint8_t CharAt(const char* text, int32_t i) {
  // Checks the characters before position i first, so a short text is not read beyond its NUL.
  for (int32_t k = 0; k < i; ++k) {
    if (text[k] == '\0') return 0;
  }
  return static_cast<uint8_t>(text[i]);
}

// The visible-length walk shared by TruncateVisible, MeasureVisible and CountVisible: SYN pairs
// are passed over without counting, also after the n-th visible character, so that an
// attribute that follows the last kept character stays with it.
int32_t WalkVisible(const char* text, int32_t n, int32_t* visibleCount) {
  int32_t offset = 0;
  int32_t visible = 0;
  while (text[offset] != '\0') {
    if (static_cast<uint8_t>(text[offset]) == kSynAttribute) {
      // A SYN as the last character has no attribute byte; stepping over two here would jump past
      // the NUL.
      if (text[offset + 1] == '\0') break;
      offset += 2;
      continue;
    }
    // The limit is tested only after the pair check: with n = 2, the text A, B, SYN, attribute, C
    // gives offset 4 and a count of 2.
    if (visible >= n) break;
    ++offset;
    ++visible;
  }
  if (visibleCount != nullptr) *visibleCount = visible;
  return offset;
}

// Decimal integer of a bounded text: blanks, an optional sign, then digits.
int64_t ParseBounded(const char* text, int32_t n) {
  int32_t i = 0;
  while (i < n && text[i] != '\0' &&
         (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
    ++i;
  }
  bool negative = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  uint64_t value = 0;
  while (i < n && IsDigit(static_cast<uint8_t>(text[i]))) {
    // Up to 31 characters may come in, more digits than 64 bits hold; the unsigned accumulation
    // then wraps modulo 2^64.
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    ++i;
  }
  return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

struct StateCode {
  char code[3];
};

const StateCode kStateCodes[] = {
    {"AC"}, {"AL"}, {"AP"}, {"AM"}, {"BA"}, {"CE"}, {"DF"}, {"ES"}, {"GO"},
    {"MA"}, {"MT"}, {"MS"}, {"MG"}, {"PA"}, {"PB"}, {"PR"}, {"PE"}, {"PI"},
    {"RJ"}, {"RN"}, {"RS"}, {"RO"}, {"RR"}, {"SC"}, {"SP"}, {"SE"}, {"TO"},
};

// Reads two characters of word without checking for its end, so the caller must know that both
// exist. The match ignores case, and the entry returned holds the capitals.
const StateCode* LookUpState(const char* word) {
  for (const StateCode& entry : kStateCodes) {
    if (LowerAscii(static_cast<uint8_t>(word[0])) == LowerAscii(static_cast<uint8_t>(entry.code[0])) &&
        LowerAscii(static_cast<uint8_t>(word[1])) == LowerAscii(static_cast<uint8_t>(entry.code[1]))) {
      return &entry;
    }
  }
  return nullptr;
}

// One range of legend indexes of a printer family: first code = base + index.
struct LegendRange {
  int32_t first;
  int32_t last;
  // Added to the whole index, not to its distance from first: index 16 gives 42 + 16 = 58, a
  // colon, and index 23 gives 68 + 23 = 91, an opening bracket. The ranges thus step over the
  // digits and capital letters of ASCII.
  int32_t base;
};

// Dot-matrix family: one code byte per legend, followed by 255.
const LegendRange kMatrixLegendRanges[] = {
    {1, 15, 32},
    {16, 22, 42},
    {23, 28, 68},
};
constexpr int32_t kMatrixPercentIndex = 5;  // its code '%' is a format character on the wire
constexpr uint8_t kMatrixLegendSecond = 255;

// MFD family: a group character by tens, followed by the index's last digit.
struct LegendGroup {
  // Exclusive upper bound. The groups must stay in ascending order, because the first one whose
  // bound exceeds the index is taken.
  int32_t below;
  char code;
};
const LegendGroup kMfdLegendGroups[] = {{10, '#'}, {20, '-'}, {29, '_'}};

// Each thread has its own ring of result areas, so five results can be in use together; the sixth
// FormatPicture call on a thread overwrites the first.
thread_local char pictureAreas[kPictureAreas][kPictureArea];
thread_local int32_t nextPictureArea = 0;

}  // namespace

// ---- Text shape and copies ----

char* TrimRight(char* target, const char* text) {
  if (target == nullptr) return target;
  if (text == nullptr) {
    target[0] = '\0';
    return target;
  }
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == kBlank) --n;
  // memmove, because target and text may be the same buffer, as they are when Trim works in place
  // on its second pass.
  std::memmove(target, text, n);
  target[n] = '\0';
  return target;
}

char* TrimLeft(char* target, const char* text) {
  if (target == nullptr) return target;
  if (text == nullptr) {
    target[0] = '\0';
    return target;
  }
  while (*text == kBlank) ++text;
  std::memmove(target, text, std::strlen(text) + 1);
  return target;
}

char* Trim(char* target, const char* text) {
  // After this call target holds a terminated text even when text was null, so the left trim can
  // read it; a null target falls through both calls.
  TrimRight(target, text);
  return TrimLeft(target, target);
}

char* CopyTrimmedN(char* target, const char* text, int32_t n) {
  if (target == nullptr) return target;
  if (text == nullptr || n < 1) {
    target[0] = '\0';
    return target;
  }
  size_t length = std::strlen(text);
  while (length > 0 && text[length - 1] == kBlank) --length;
  // The cut comes after the trim, so the result can still end in a blank: "AB CD" with n = 3 gives
  // "AB ". The target needs n + 1 bytes.
  if (length > static_cast<size_t>(n)) length = static_cast<size_t>(n);
  std::memmove(target, text, length);
  target[length] = '\0';
  return target;
}

char* CopyText(char* target, int32_t size, const char* /*sourceEncoding*/,
               const char* /*targetEncoding*/, const char* text) {
  if (target == nullptr || size < 1) return target;
  if (size < 3 || text == nullptr) {
    target[0] = '\0';
    return target;
  }
  // Clears size - 1 bytes and then copies at most size - 2, which leaves a NUL behind the text:
  // size 10 allows 8 characters. The target is cleared before text is read, so the two must not
  // overlap.
  std::memset(target, 0, static_cast<size_t>(size - 1));
  std::memcpy(target, text, BoundedLength(text, static_cast<size_t>(size - 2)));
  return target;
}

char* CopyBounded(char* target, const char* source, int32_t n) {
  if (target == nullptr) return target;
  if (n < 1 || source == nullptr) {
    target[0] = '\0';
    return target;
  }
  size_t length = BoundedLength(source, static_cast<size_t>(n));
  std::memmove(target, source, length);
  // Pads with NULs so that exactly n + 1 bytes are written: "AB" with n = 5 is two characters and
  // four NULs. The target must have room for all of them.
  std::memset(target + length, 0, static_cast<size_t>(n) - length + 1);
  return target;
}

char* CopySized(char* target, size_t size, const char* text) {
  if (target == nullptr || size == 0) return target;
  const size_t n = text != nullptr ? BoundedLength(text, size - 1) : 0;
  if (n > 0) std::memmove(target, text, n);
  target[n] = '\0';
  return target;
}

char* AppendSized(char* target, size_t size, const char* text) {
  if (target == nullptr || size == 0) return target;
  const size_t used = BoundedLength(target, size - 1);
  // used is at most size - 1, so at least one byte remains for the NUL. CopySized returns the
  // address it was given, and taking used off again yields the start of target.
  return CopySized(target + used, size - used, text) - used;
}

int32_t CopyLine(char* target, int32_t size, const char* text) {
  if (target == nullptr || text == nullptr || size < 4) return 0;
  // Three bytes are held back because the last step may take a two-byte pair. With size 10 the
  // limit is 7: a pair starting at 6 ends at 8, where the NUL still fits.
  const int32_t limit = size - 3;
  int32_t count = 0;
  while (count < limit && text[count] != '\0') {
    const uint8_t c = static_cast<uint8_t>(text[count]);
    // A DLE and the byte after it are copied as a unit, so a CR or LF in second place does not end
    // the line. A DLE right before the NUL is left out.
    if (c == kDle) {
      if (text[count + 1] == '\0') break;
      target[count] = text[count];
      target[count + 1] = text[count + 1];
      count += 2;
      continue;
    }
    target[count] = text[count];
    ++count;
    if (c == '\r' || c == '\n') {
      // Two line-end characters in a row, in either order or twice the same, count as one line
      // end. The returned count covers them, so a caller can advance through text by it.
      if (text[count] == '\r' || text[count] == '\n') {
        target[count] = text[count];
        ++count;
      }
      break;
    }
  }
  target[count] = '\0';
  return count;
}

namespace {

// The digits among the first span characters, at most maxDigits of them, and a NUL.
char* CollectDigits(char* target, const char* text, int32_t span, int32_t maxDigits) {
  int32_t written = 0;
  if (text != nullptr) {
    for (int32_t i = 0; i < span && text[i] != '\0' && written < maxDigits; ++i) {
      if (IsDigit(static_cast<uint8_t>(text[i]))) target[written++] = text[i];
    }
  }
  target[written] = '\0';
  return target;
}

}  // namespace

char* ExtractDigits(char* target, const char* text) {
  if (target == nullptr) return target;
  // Up to 30 digits can be written, so the target needs 31 bytes.
  return CollectDigits(target, text, kExtractDigitsSpan, kExtractDigitsSpan);
}

char* ExtractDigitsN(char* target, const char* text, int32_t n) {
  if (target == nullptr || n < 1) return target;
  // Scans n characters but keeps at most n - 1 digits, so a target of n bytes also holds the NUL:
  // "12345" with n = 5 gives "1234".
  return CollectDigits(target, text, n, n - 1);
}

namespace {

template <typename Value>
char* AppendOne(char* target, size_t capacity, const char* format, Value value) {
  if (target == nullptr || capacity == 0) return target;
  const size_t length = BoundedLength(target, capacity);
  // Also true when no NUL lies within the capacity; ending the text at the last byte repairs that
  // case and leaves a text that is merely full unchanged.
  if (length >= capacity - 1) {
    target[capacity - 1] = '\0';
    return target;
  }
  FormatText(target + length, capacity - length, format == nullptr ? "" : format, value);
  return target;
}

}  // namespace

char* AppendFormatted(char* target, size_t capacity, const char* format, int32_t value) {
  return AppendOne(target, capacity, format, value);
}

char* AppendFormatted(char* target, size_t capacity, const char* format, const void* value) {
  return AppendOne(target, capacity, format, value);
}

char* TruncateVisible(char* text, int32_t n) {
  if (text == nullptr) return text;
  text[WalkVisible(text, n, nullptr)] = '\0';
  return text;
}

int32_t MeasureVisible(const char* text, int32_t n, int32_t* visibleCount) {
  if (text == nullptr) {
    if (visibleCount != nullptr) *visibleCount = 0;
    return 0;
  }
  return WalkVisible(text, n, visibleCount);
}

int32_t CountVisible(const char* text) {
  int32_t visible = 0;
  if (text != nullptr) WalkVisible(text, INT32_MAX, &visible);
  return visible;
}

bool IsFilledWith(const void* data, uint8_t byte, int32_t n) {
  if (n < 0) return false;
  // A length of 0 counts as filled, even with null data.
  if (n > 0 && data == nullptr) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (int32_t i = 0; i < n; ++i) {
    if (bytes[i] != byte) return false;
  }
  return true;
}

bool IsAmountText(const char* text, int32_t n) {
  if (text == nullptr) return false;
  // Tests the characters only, not their arrangement: "1,,2" passes, and so does an empty text.
  for (int32_t i = 0; i < n && text[i] != '\0'; ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (!IsDigit(c) && c != ' ' && c != ',' && c != '.') return false;
  }
  return true;
}

bool IsDigitText(const char* text, int32_t n) {
  if (text == nullptr) return false;
  for (int32_t i = 0; i < n && text[i] != '\0'; ++i) {
    if (!IsDigit(static_cast<uint8_t>(text[i]))) return false;
  }
  return true;
}

// ---- Comparisons ----

int32_t CompareNoCase(const char* a, const char* b) { return CompareNoCaseN(a, b, INT32_MAX); }

int32_t CompareNoCasePrefix(const char* a, const char* b, int32_t n) {
  if (n < 1) n = 1;
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  // b is taken as a text of at most n characters: past them it ends.
  for (int32_t i = 0;; ++i) {
    const uint8_t ca = LowerAscii(static_cast<uint8_t>(a[i]));
    const uint8_t cb = i < n ? LowerAscii(static_cast<uint8_t>(b[i])) : 0;
    // As b ends after n characters, a must end there too: "ABC" against "ABX" with n = 2 compares
    // c with NUL and gives 99. The test for NUL stops the loop when both texts end together.
    if (ca != cb || ca == 0) return static_cast<int32_t>(ca) - static_cast<int32_t>(cb);
  }
}

int32_t CompareNoCaseN(const char* a, const char* b, int32_t n) {
  if (n < 1) return 0;
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t ca = LowerAscii(static_cast<uint8_t>(a[i]));
    const uint8_t cb = LowerAscii(static_cast<uint8_t>(b[i]));
    if (ca != cb) return static_cast<int32_t>(ca) - static_cast<int32_t>(cb);
    if (ca == 0) return 0;
  }
  return 0;
}

int32_t CompareNoCaseCounted(const char* a, const char* b, int32_t n) {
  constexpr int32_t kCountedMax = 127;
  // A count above 127 is reported as different without looking at either text.
  if (n > kCountedMax) return 1;
  return CompareNoCaseN(a, b, n);
}

int32_t CompareDateText(const char* a, const char* b) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  // Year (characters 5-6), month (3-4), day (1-2).
  static const int32_t kOrder[] = {4, 5, 2, 3, 0, 1};
  // The most significant pair comes first: "311203" against "010104" is decided by the years 03
  // and 04 and gives -1. Two-digit years compare as text, so 99 sorts after 04.
  for (int32_t position : kOrder) {
    const uint8_t ca = CharAt(a, position);
    const uint8_t cb = CharAt(b, position);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

// ---- Numbers ----

int32_t ParseIntN(const char* text, int32_t n) {
  // Nine characters at most keep the value within 999999999, which fits 32 bits.
  if (text == nullptr || n < 1 || n > 9) return 0;
  return static_cast<int32_t>(ParseBounded(text, n));
}

int64_t ParseInt64N(const char* text, int32_t n) {
  // A length of 1 is refused and gives 0, unlike in ParseIntN.
  if (text == nullptr || n < 2 || n > 31) return 0;
  return ParseBounded(text, n);
}

char* IncrementCounterText(char* counter) {
  if (counter == nullptr) return counter;
  // Looking one character beyond the maximum tells a nine-digit counter from a longer one, which
  // is returned unchanged.
  const int32_t width = static_cast<int32_t>(BoundedLength(counter, kCounterMaxDigits + 1));
  if (width < 1 || width > kCounterMaxDigits) return counter;
  uint32_t value = 0;
  uint32_t modulus = 1;
  for (int32_t i = 0; i < width; ++i) {
    const uint8_t c = static_cast<uint8_t>(counter[i]);
    if (IsDigit(c)) value = value * 10 + (c - '0');
    // Grows for non-digits as well, so the modulus follows the width: " 19" has value 19 and
    // modulus 1000 and becomes "020".
    modulus *= 10;
  }
  // The modulus makes the counter roll over within its width: "999" becomes "000", while "9999"
  // gives 0 here and is raised to "0001" below.
  value = (value + 1) % modulus;
  // The printers' 4- and 6-digit counters start again at 1, never at 0.
  if (value == 0 && (width == 4 || width == 6)) value = 1;
  for (int32_t i = width - 1; i >= 0; --i) {
    counter[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return counter;
}

const char* FormatPicture(const char* digits, int32_t count, bool negative, const char* picture) {
  char* result = pictureAreas[nextPictureArea];
  nextPictureArea = (nextPictureArea + 1) % kPictureAreas;

  if (digits == nullptr || count < 1) {
    digits = "0";
    count = 1;
    negative = false;
  }
  count = static_cast<int32_t>(BoundedLength(digits, static_cast<size_t>(count)));
  if (count == 0) {
    digits = "0";
    count = 1;
    negative = false;
  }
  // Index of the first digit that is not a leading zero; it equals count when the digits are all
  // zeros.
  int32_t suppressed = 0;
  while (suppressed < count && digits[suppressed] == '0') ++suppressed;

  if (picture == nullptr) picture = "";
  const int32_t length = static_cast<int32_t>(BoundedLength(picture, kPictureMax));
  // Picture positions that the loop leaves alone stay blank, which is how suppressed zeros,
  // dropped dots and an absent minus sign appear.
  std::memset(result, kBlank, static_cast<size_t>(length));
  result[length] = '\0';
  // A comma is printed only when the picture also has a 9; otherwise its position stays blank.
  const bool hasDecimalComma = std::memchr(picture, ',', static_cast<size_t>(length)) != nullptr &&
                               std::memchr(picture, '9', static_cast<size_t>(length)) != nullptr;

  auto upper = [](char c) { return c == 'z' ? 'Z' : c; };
  // Keeps the low four bits, so a blank among the digits prints as 0.
  auto digitChar = [](char d) { return static_cast<char>('0' + (static_cast<uint8_t>(d) & 0x0F)); };
  // True while the walk from the right is still in the decimals, where Z prints zeros as 9 does.
  // The rightmost comma clears it, and commas further left stay blank.
  bool commaToCome = hasDecimalComma;
  int32_t next = count - 1;  // the next digit to take, from the last backwards
  for (int32_t i = length - 1; i >= 0; --i) {
    const char p = upper(picture[i]);
    switch (p) {
      case '+':
        result[i] = negative ? '-' : '+';
        break;
      case '-':
        if (negative) result[i] = '-';
        break;
      case ',':
        if (commaToCome) {
          commaToCome = false;
          result[i] = ',';
          // With no digits left for the whole part, a 0 is placed before the comma: digits "5" in
          // "ZZ9,99" give "  0,05".
          if (next < 0 && i > 0) result[i - 1] = '0';
        }
        break;
      case '.': {
        // A dot that follows a Z disappears when only suppressed zeros or nothing would stand
        // before it: "12345" in "Z.ZZ9,99" gives "  123,45".
        const bool afterZ = i > 0 && upper(picture[i - 1]) == 'Z';
        const bool dropped =
            next < 0 || next < suppressed || (next == 0 && digits[0] == '0');
        if (!afterZ || !dropped) result[i] = '.';
        break;
      }
      case 'Z':
        if (commaToCome) {
          result[i] = next >= 0 ? digitChar(digits[next]) : '0';
        } else if (next >= 0 && next >= suppressed) {
          result[i] = digitChar(digits[next]);
        }
        // A suppressed zero is used up too, so digits and picture positions stay aligned.
        if (next >= 0) --next;
        break;
      default:
        // Takes 9 and also characters without a case of their own, so a slash or a letter in the
        // picture is replaced by a digit.
        result[i] = next >= 0 ? digitChar(digits[next]) : '0';
        if (next >= 0) --next;
        break;
    }
  }
  return result;
}

// ---- The printer's character set ----

const uint8_t kPrinterCharTable[64] = {
    0x91, 0x86, 0x8F, 0x8E, 0x41, 0x41, 0x20, 0x80, 0x45, 0x90, 0x89, 0x45, 0x49, 0x8B, 0x49, 0x49,
    0x20, 0x20, 0x4F, 0x9F, 0x8C, 0x99, 0x4F, 0x20, 0x20, 0x55, 0x96, 0x55, 0x55, 0x20, 0x20, 0x20,
    0x85, 0xA0, 0x83, 0x84, 0x61, 0x61, 0x20, 0x87, 0x65, 0x82, 0x88, 0x65, 0x69, 0xA1, 0x69, 0x69,
    0x20, 0x20, 0x6F, 0xA2, 0x93, 0x94, 0x6F, 0x20, 0x20, 0x75, 0xA3, 0x75, 0x75, 0x20, 0x20, 0x20,
};

uint8_t AnsiToPrinterChar(uint8_t c) { return c >= 192 ? kPrinterCharTable[c - 192] : c; }

uint8_t PrinterToAnsiChar(uint8_t c) {
  // Returning here leaves the plain letters of the table alone: 196 is sent as 65, and 65 comes
  // back as 65, so the accent is lost.
  if (c < 128) return c;
  for (int32_t i = 0; i < 64; ++i) {
    if (kPrinterCharTable[i] == c) return static_cast<uint8_t>(192 + i);
  }
  return c;
}

char* AnsiToPrinterText(char* target, const char* text, int32_t n) {
  if (target == nullptr || n < 1) return target;
  int32_t i = 0;
  if (text != nullptr) {
    // n is the size of target including the NUL. Reading and writing at the same index lets target
    // and text be the same buffer.
    for (; i < n - 1 && text[i] != '\0'; ++i) {
      target[i] = static_cast<char>(AnsiToPrinterChar(static_cast<uint8_t>(text[i])));
    }
  }
  target[i] = '\0';
  return target;
}

// ---- Domain helpers ----

char* FindStateCode(int32_t mode, char* code, char* text) {
  if (code == nullptr) return code;
  code[0] = kBlank;
  code[1] = kBlank;
  code[2] = '\0';
  if (text == nullptr) return code;
  const int32_t length = static_cast<int32_t>(BoundedLength(text, kStateTextMax));
  int32_t found = -1;
  for (int32_t i = 0; i + 1 < length; ++i) {
    // A code must be a whole word: it starts the text or follows a blank, and the check below
    // rejects a third letter.
    if (i > 0 && text[i - 1] != kBlank) continue;
    const uint8_t first = static_cast<uint8_t>(text[i]);
    const uint8_t second = static_cast<uint8_t>(text[i + 1]);
    // Position length is the NUL or, in a longer text, the character after the bound.
    const uint8_t after = static_cast<uint8_t>(text[i + 2]);
    if (first <= ' ' || second <= ' ' || after > ' ') continue;
    const StateCode* state = LookUpState(text + i);
    if (state != nullptr) {
      code[0] = state->code[0];
      code[1] = state->code[1];
      // The search goes on after a match, so the last one wins: "SE SP" gives SP. Mode 1 then
      // blanks only that word in the caller's text.
      found = i;
    }
  }
  if (mode == 1 && found >= 0) {
    text[found] = kBlank;
    text[found + 1] = kBlank;
  }
  return code;
}

bool IsMatrixPrinter() {
  const DeviceView* device = CurrentDeviceView();
  if (device == nullptr) return false;
  const char* number = device->FabricationNumber();
  if (number == nullptr) return false;
  const size_t length = BoundedLength(number, kMatrixFabricationMax + 1);
  return length >= 1 && length <= kMatrixFabricationMax;
}

bool LegendIndexToCode(char* code, char* secondCode, int32_t index) {
  if (code == nullptr || secondCode == nullptr || index < 1) return false;
  // Without a device this is false, so the two-character MFD codes are used.
  if (IsMatrixPrinter()) {
    for (const LegendRange& range : kMatrixLegendRanges) {
      if (index >= range.first && index <= range.last) {
        *code = index == kMatrixPercentIndex ? '|' : static_cast<char>(range.base + index);
        *secondCode = static_cast<char>(kMatrixLegendSecond);
        return true;
      }
    }
    return false;
  }
  for (const LegendGroup& group : kMfdLegendGroups) {
    // Index 12 gives '-' and '2', and 28 gives '_' and '8'; from 29 on there is no code and the
    // outputs stay untouched.
    if (index < group.below) {
      *code = group.code;
      *secondCode = static_cast<char>('0' + index % 10);
      return true;
    }
  }
  return false;
}

uint16_t RecordCheckValue(const char* text, uint32_t offset) {
  uint32_t sum = 0;
  if (text == nullptr) return 0;
  for (const char* p = text;; ++p) {
    const uint8_t c = static_cast<uint8_t>(*p);
    // NUL, CR, LF and the other control characters end the sum, while an ESC is counted like text.
    if (c < ' ' && c != kEsc) break;
    sum += c - offset + kRecordCheckAddend;
  }
  // Only the low 16 bits are kept, so a wrap of the 32-bit sum, even from an offset above the
  // character, does not change the result.
  return static_cast<uint16_t>(sum);
}

uint32_t AdjustTextOptions(uint32_t options) {
  const DeviceView* device = CurrentDeviceView();
  const char* name = device != nullptr ? device->TextEncodingName() : nullptr;
  // The upper 16 bits are dropped in each case; the encoding bits survive only when the device
  // names an encoding.
  options &= 0xFFFFu;
  if (name == nullptr || name[0] == '\0') options &= ~kTextEncodingOptionBits;
  return options;
}
