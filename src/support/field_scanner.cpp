// The reply-field scanner: format parsing, then one reader per kind of field (numbers, texts,
// dates, times) and the separator rules between fields.
#include "support/field_scanner.h"

#include <cstring>

#include "support/base100.h"
#include "support/packed_date_time.h"

namespace {

constexpr char kSeparator = '|';
constexpr uint8_t kSyn = 22;
constexpr uint8_t kEtx = 3;
constexpr uint8_t kEot = 4;
// Widths and decimal counts beyond these are read as these: no reply field comes near them.
constexpr int32_t kWidthLimit = 4096;
constexpr int32_t kDecimalsLimit = 18;
// A number keeps its last kNumberDigits digits (more cannot be stored in any of its forms).
constexpr int32_t kNumberDigits = 40;
constexpr int32_t kBase100Digits = 14;
constexpr uint8_t kDaylightBit = 0x80;
// Stands in for a two-digit year's century, and is the one century that ScanDate accepts when the
// input spells it out.
constexpr uint8_t kCentury = 20;

// One field of the format after parsing. The defaults stand for whatever the format leaves out, so
// "5d" is a required number of up to 5 integer digits without decimals.
struct FieldSpec {
  bool optional = false;
  bool exact = false;
  bool trim = false;
  bool notBlank = false;
  bool zeroAllowed = false;
  bool byReference = false;
  int32_t width = 0;
  int32_t decimals = 0;
  char letter = '\0';
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The readers treat the end of the input and a '|' alike: both mean that the field has no more
// characters.
bool AtFieldEnd(char c) { return c == '\0' || c == kSeparator; }

// Reads one specification from the format (after any '{'), leaving f after the letter.
FieldSpec ParseSpec(const char*& f) {
  // Example: "*#05,2l" gives optional, trim, zeroAllowed, width 5, decimals 2 and letter 'l'. A
  // '0' ahead of the width is taken as the flag, not as a digit of the width.
  FieldSpec spec;
  // Each flag character is optional, in this order.
  auto flag = [&f](char c) {
    if (*f != c) return false;
    ++f;
    return true;
  };
  spec.optional = flag('*');
  spec.exact = flag('=');
  spec.trim = flag('#');
  spec.notBlank = flag('@');
  spec.zeroAllowed = flag('0');
  while (IsDigit(*f)) {
    // Testing before each step keeps the value far from overflow: "99999" stops growing at 9999,
    // which is then lowered to 4096. The surplus digits are still passed over, so f reaches the
    // next part.
    if (spec.width < kWidthLimit) spec.width = spec.width * 10 + (*f - '0');
    ++f;
  }
  if (spec.width > kWidthLimit) spec.width = kWidthLimit;
  if (*f == ',') {
    ++f;
    while (IsDigit(*f)) {
      if (spec.decimals < kDecimalsLimit) spec.decimals = spec.decimals * 10 + (*f - '0');
      ++f;
    }
    if (spec.decimals > kDecimalsLimit) spec.decimals = kDecimalsLimit;
  }
  spec.byReference = flag('&');
  spec.letter = *f;
  // At the end of the format f stays on the NUL, so VScanFields sees an empty letter and stops
  // instead of reading past the format.
  if (*f != '\0') ++f;
  return spec;
}

bool IsNumberLetter(char letter) {
  return letter == 'd' || letter == 'h' || letter == 'l' || letter == 'i';
}

bool IsTextLetter(char letter) {
  return letter == 's' || letter == 'T' || letter == 't' || letter == 'c';
}

// With a null destination the value is dropped, while the field is still checked and the input
// still advances. Copying bytes also allows the unaligned addresses that arise inside a group.
void Store(uint8_t* destination, const void* value, size_t size) {
  if (destination != nullptr) std::memcpy(destination, value, size);
}

// The digits of a number, the implied decimals included; only the last kNumberDigits are kept.
class DigitText {
 public:
  void Add(char digit) {
    // When full, the text slides left by one digit. The length thus stays at 40 or below and the
    // NUL below lands at index 40 at the latest, the last of the 41 bytes.
    if (length_ == kNumberDigits) {
      std::memmove(text_, text_ + 1, kNumberDigits - 1);
      --length_;
    }
    text_[length_++] = digit;
    text_[length_] = '\0';
  }
  // True for an empty text as well, which is why ScanNumber tests Length() beside it.
  bool AllZero() const {
    for (int32_t i = 0; i < length_; ++i) {
      if (text_[i] != '0') return false;
    }
    return true;
  }
  // Unsigned arithmetic, so a number beyond 32 bits wraps modulo 2^32 instead of overflowing.
  uint32_t Value() const {
    uint32_t value = 0;
    for (int32_t i = 0; i < length_; ++i) value = value * 10 + static_cast<uint32_t>(text_[i] - '0');
    return value;
  }
  const char* LastDigits(int32_t n) const { return length_ > n ? text_ + length_ - n : text_; }
  int32_t Length() const { return length_; }

 private:
  char text_[kNumberDigits + 1] = {};
  int32_t length_ = 0;
};

// Must agree with the sizes StoreNumber writes: VScanFields advances a group by this amount, and a
// difference would shift all later fields of the group.
size_t NumberSize(char letter) {
  switch (letter) {
    case 'd': return sizeof(int16_t);
    case 'h': return sizeof(uint8_t);
    case 'l': return sizeof(int32_t);
    default: return kBase100Width9;
  }
}

// The integer forms keep the low bits of the value: 40000 stored as 'd' becomes -25536, and 300
// stored as 'h' becomes 44.
void StoreNumber(const FieldSpec& spec, const DigitText& digits, uint8_t* destination) {
  const uint32_t value = digits.Value();
  switch (spec.letter) {
    case 'd': {
      const int16_t word = static_cast<int16_t>(static_cast<uint16_t>(value));
      Store(destination, &word, sizeof word);
      break;
    }
    case 'h': {
      const uint8_t byte = static_cast<uint8_t>(value);
      Store(destination, &byte, sizeof byte);
      break;
    }
    case 'l': {
      const int32_t number = static_cast<int32_t>(value);
      Store(destination, &number, sizeof number);
      break;
    }
    default: {
      uint8_t number[kBase100Width9];
      // Built from the digit text and not from value, which holds 32 bits and could not carry 14
      // digits.
      TextToBase100Scaled7(number, digits.LastDigits(kBase100Digits));
      Store(destination, number, sizeof number);
      break;
    }
  }
}

// Collects the digits without their separators and pads the decimals, so the stored number is
// scaled by the decimal places. "12,5" with width 5 and 2 decimals collects "125", gains one '0'
// and is stored as 1250. On failure neither the destination nor the input position changes.
uint16_t ScanNumber(const FieldSpec& spec, char*& in, uint8_t* destination) {
  const int32_t places = spec.width + spec.decimals;
  DigitText digits;
  char* p = in;
  int32_t skippedZeros = 0;
  int32_t integerDigits = 0;
  int32_t decimalDigits = 0;
  bool taken = false;
  // A field that is empty here is optional, since VScanFields has already refused the others; the
  // width and digit checks are skipped for it.
  if (!AtFieldEnd(*p)) {
    if (spec.trim) {
      // Skipped zeros do not use up the width: "007" fits a width of 1. In "000,50" the last zero
      // stays because a ',' follows it, so the comma still has a digit before it.
      while (*p == ' ' || (*p == '0' && p[1] != ',')) {
        if (*p == '0') ++skippedZeros;
        ++p;
      }
    }
    bool afterComma = false;
    const char* lastSeparator = nullptr;
    char lastSeparatorChar = '\0';
    int32_t digitsAfterSeparator = 0;
    // Stopping at the full digit count lets fields follow each other without a separator: "1234"
    // read by "2d2d" gives 12 and 34.
    while (integerDigits + decimalDigits < places) {
      const char c = *p;
      if (IsDigit(c)) {
        if (afterComma) {
          // Integer and decimal places are limited separately. With width 2 and 2 decimals "1250"
          // fails at its third digit, because decimals have to come after a ','.
          if (decimalDigits >= spec.decimals) return kScanMismatch;
          ++decimalDigits;
        } else {
          if (integerDigits >= spec.width) return kScanMismatch;
          ++integerDigits;
        }
        digits.Add(c);
        ++digitsAfterSeparator;
        ++p;
      } else if (c == '.' || c == ',') {
        // A separator needs a digit before it, so ",5" and ".500" fail; a zero that the trim
        // skipped counts as one.
        if (integerDigits == 0 && skippedZeros == 0) return kScanMismatch;
        if (c == ',' && spec.decimals == 0) return kScanMismatch;
        if (afterComma) return kScanMismatch;
        // A '.' groups three digits: consecutive separators stand four characters apart.
        if (lastSeparator != nullptr && p - lastSeparator != 4) return kScanMismatch;
        lastSeparator = p;
        lastSeparatorChar = c;
        digitsAfterSeparator = 0;
        // After the comma further digits count as decimals, and another separator of either kind
        // is refused. The distance test above covers the comma too: "1.234,5" passes, "1.23,4"
        // does not.
        afterComma = c == ',';
        ++p;
      } else {
        break;
      }
    }
    // The distance test compares pairs of separators, so the group behind a final '.' is checked
    // here: "1.23" fails, "1.234" passes.
    if (lastSeparatorChar == '.' && digitsAfterSeparator != 3) return kScanMismatch;
    // Zeros consumed by the trim count as a number: "000" is a zero, not an empty field.
    taken = integerDigits + decimalDigits > 0 || skippedZeros > 0;
    if (!taken && !spec.optional) return kScanMismatch;
    if (taken && spec.exact && (integerDigits != spec.width || decimalDigits != spec.decimals)) {
      return kScanMismatch;
    }
  }
  if (taken) {
    for (int32_t i = decimalDigits; i < spec.decimals; ++i) digits.Add('0');
    if (digits.Length() == 0) digits.Add('0');  // zeros that the trim skipped
  } else {
    // An empty optional field: its decimal places, if any, count as zeros.
    for (int32_t i = 0; i < spec.decimals; ++i) digits.Add('0');
  }
  // An empty optional field without decimals has no digits, so it passes and stores 0 even without
  // the '0' flag. With decimals it holds the padded zeros and needs the flag.
  if (digits.Length() > 0 && digits.AllZero() && !spec.zeroAllowed) return kScanZeroNumber;
  StoreNumber(spec, digits, destination);
  in = p;
  return kScanOk;
}

bool KeptControl(uint8_t c) { return c == '\r' || c == '\n' || c == '\t' || c == kEtx || c == kEot; }

// Measures the field, trims it by moving kept and keptLength, then stores a pointer, a character
// or a copy. The input advances by the untrimmed count, so trimmed blanks are consumed too.
uint16_t ScanText(const FieldSpec& spec, char*& in, uint8_t* destination, size_t* stored,
                  char** pendingNul) {
  const int32_t width = spec.letter == 'c' ? 1 : spec.width;
  char* start = in;
  int32_t count = 0;
  while (count < width) {
    // Read as unsigned so that characters from 128 up are not taken for control characters where
    // char is signed.
    const uint8_t c = static_cast<uint8_t>(start[count]);
    if (c == '\0' || (c == kSeparator && spec.letter != 'T')) break;
    if (c < ' ' && !KeptControl(c)) {
      if (c == kSyn) {
        // In the other text letters a SYN stays in the text unchanged and counts as a character.
        if (spec.letter == 's') return kScanSynInText;
      } else {
        start[count] = ' ';
      }
    }
    ++count;
  }
  if (spec.exact && count != width) return kScanMismatch;
  if (spec.notBlank && !(spec.optional && count == 0)) {
    const char* p = start;
    while (*p != '\0' && static_cast<uint8_t>(*p) <= ' ') ++p;
    if (*p == '\0') return kScanMismatch;
  }
  char* kept = start;
  int32_t keptLength = count;
  if (spec.trim) {
    while (keptLength > 0 && *kept == ' ') ++kept, --keptLength;
    while (keptLength > 0 && kept[keptLength - 1] == ' ') --keptLength;
    // The NUL is not written yet: without trailing blanks this position may hold the first
    // character of the next field. VScanFields decides once the field's end is known.
    if (spec.byReference) *pendingNul = kept + keptLength;
  }
  in = start + count;
  if (spec.byReference) {
    // The stored pointer leads into the input buffer, so it is valid as long as that buffer is.
    Store(destination, &kept, sizeof kept);
    *stored = sizeof kept;
  } else if (spec.letter == 'c') {
    const char c = keptLength > 0 ? kept[0] : '\0';
    Store(destination, &c, 1);
    *stored = 1;
  } else {
    if (destination != nullptr) {
      std::memcpy(destination, kept, static_cast<size_t>(keptLength));
      destination[keptLength] = '\0';
    }
    *stored = static_cast<size_t>(width) + 1;
  }
  return kScanOk;
}

// Two decimal digits at p (reading stops at the first non-digit, so never past the text's end).
bool TwoDigits(const char* p, uint8_t* value) {
  if (!IsDigit(p[0]) || !IsDigit(p[1])) return false;
  *value = static_cast<uint8_t>((p[0] - '0') * 10 + (p[1] - '0'));
  return true;
}

// Each attempt tests one layout from the same start and rewrites the parts it reads, so leftovers
// of a failed attempt do not reach the result.
uint16_t ScanDate(const FieldSpec& spec, char*& in, uint8_t* destination) {
  const PackedDate start = {1, 1, 4};
  // Stored before any check so that each failing return leaves this date behind; the successful
  // returns overwrite it.
  Store(destination, &start, sizeof start);
  const PackedDate none = {0, 0, 0};
  if (AtFieldEnd(*in)) {
    Store(destination, &none, sizeof none);
    return kScanOk;
  }
  PackedDate date = none;
  uint8_t century = kCentury;
  int32_t length = 0;
  const char* p = in;
  // The two-digit year goes first and demands the field's end at p[8]. Without that test
  // "31/12/2024" would match here as year 20, leaving "24" unread.
  if (TwoDigits(p, &date.day) && p[2] == '/' && TwoDigits(p + 3, &date.month) && p[5] == '/' &&
      TwoDigits(p + 6, &date.year) && AtFieldEnd(p[8])) {
    length = 8;
  } else if (TwoDigits(p, &date.day) && p[2] == '/' && TwoDigits(p + 3, &date.month) &&
             p[5] == '/' && TwoDigits(p + 6, &century) && TwoDigits(p + 8, &date.year)) {
    length = 10;
  } else if (TwoDigits(p, &date.day) && TwoDigits(p + 2, &date.month) &&
             TwoDigits(p + 4, &century) && TwoDigits(p + 6, &date.year)) {
    length = 8;
  } else {
    // The input does not advance, so whatever stands here must still satisfy the format's next
    // part.
    if (!spec.optional) return kScanMismatch;
    Store(destination, &none, sizeof none);
    return kScanOk;
  }
  if (century != kCentury || !IsValidPackedDate(&date)) return kScanBadDate;
  Store(destination, &date, sizeof date);
  in += length;
  return kScanOk;
}

// Stores the first 3 bytes of a PackedDateTime and so relies on hour, minute and second being
// those bytes.
uint16_t ScanTime(const FieldSpec& spec, char*& in, uint8_t* destination) {
  PackedDateTime time = {};
  if (AtFieldEnd(*in)) {
    Store(destination, &time, 3);
    return kScanOk;
  }
  const char* p = in;
  int32_t length = 0;
  bool markerChecked = false;
  char marker = '\0';
  // p[6] is read only when p[5] is not the field's end, so the test stays within the text.
  // "12:30v" matches with marker 'v', and second keeps its initial 0.
  if (TwoDigits(p, &time.hour) && p[2] == ':' && TwoDigits(p + 3, &time.minute) &&
      (AtFieldEnd(p[5]) || AtFieldEnd(p[6]))) {
    // hh:mm, then the end, or one marker and the end
    length = 5;
    marker = p[5];
    markerChecked = true;
  } else if (TwoDigits(p, &time.hour) && p[2] == ':' && TwoDigits(p + 3, &time.minute) &&
             p[5] == ':' && TwoDigits(p + 6, &time.second)) {
    length = 8;
  } else if (TwoDigits(p, &time.hour) && TwoDigits(p + 2, &time.minute) &&
             TwoDigits(p + 4, &time.second)) {
    length = 6;
  } else {
    if (!spec.optional) return kScanMismatch;
    time = PackedDateTime{};
    Store(destination, &time, 3);
    return kScanOk;
  }
  if (!markerChecked) marker = p[length];
  if (!AtFieldEnd(marker)) {
    if (marker == 'v' || marker == 'V') {
      // Two digits give at most 99, so bit 7 is free: second 45 becomes 173. The validity check
      // below sees the value with this bit set.
      time.second |= kDaylightBit;
    } else if (marker != ' ') {
      return kScanMismatch;
    }
    // The marker, a blank included, belongs to the field and is consumed with it.
    ++length;
  }
  if (!IsValidPackedTime(&time)) return kScanBadTime;
  Store(destination, &time, 3);
  in += length;
  return kScanOk;
}

}  // namespace

uint16_t ScanFields(char* input, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const uint16_t code = VScanFields(input, format, args);
  va_end(args);
  return code;
}

// Each pass parses one specification, lets the matching reader store the value and advance in,
// then applies the separator rule. va_arg cannot check the arguments: callers must pass one
// pointer per group and one per field outside groups, in format order.
uint16_t VScanFields(char* input, const char* format, va_list args) {
  if (input == nullptr) return kScanMismatch;
  const char* f = format == nullptr ? "" : format;
  char* in = input;
  bool inGroup = false;
  uint8_t* group = nullptr;
  while (*f != '\0') {
    if (*f == '?') return kScanOk;
    if (*f == '{') {
      inGroup = true;
      // Taken before the '?' test, so a "{?" uses up its argument as well.
      group = static_cast<uint8_t*>(va_arg(args, void*));
      ++f;
      if (*f == '?') return kScanOk;
    }
    const FieldSpec spec = ParseSpec(f);
    if (spec.letter == '\0') break;
    uint8_t* destination = inGroup ? group : static_cast<uint8_t*>(va_arg(args, void*));

    // Lets the readers assume that a field found empty at its start is optional.
    if (AtFieldEnd(*in) && !spec.optional) return kScanMismatch;
    char* pendingNul = nullptr;
    size_t stored = static_cast<size_t>(spec.width);
    uint16_t code = kScanOk;
    if (IsNumberLetter(spec.letter)) {
      code = ScanNumber(spec, in, destination);
      stored = NumberSize(spec.letter);
    } else if (IsTextLetter(spec.letter)) {
      code = ScanText(spec, in, destination, &stored, &pendingNul);
    } else if (spec.letter == 'D') {
      code = ScanDate(spec, in, destination);
      stored = sizeof(PackedDate);
    } else if (spec.letter == 'H') {
      code = ScanTime(spec, in, destination);
      stored = 3;
    }
    if (code != kScanOk) return code;
    // A null group stays null, so its fields are scanned without being stored.
    if (inGroup && group != nullptr) group += stored;

    if (*f == '}') {
      inGroup = false;
      ++f;
    }
    // Recorded before the separator step moves in; the decision about the pending NUL below needs
    // the field's own end. With "#4&s2d", "AB  12" gets a NUL after "AB", while "ABCD12" gets
    // none, as it would erase the '1'.
    char* const fieldEnd = in;
    const char fieldEndChar = *in;
    if (*f == kSeparator) {
      ++f;
      if (*in == kSeparator) {
        if (spec.byReference) *in = '\0';
        ++in;
      } else {
        // Input "12" with format "5d|*5d" is accepted: the input has ended and the next field is
        // optional, so the missing '|' is tolerated. A '{' is looked past to find the '*' or '?'.
        const char* next = *f == '{' ? f + 1 : f;
        if (!((*next == '?' || *next == '*') && *in == '\0')) return kScanMismatch;
      }
    }
    // The end of a trimmed text by reference: inside the field, or at its end where a separator
    // or the input's end stands, never over the first character of a following fixed-width field.
    if (pendingNul != nullptr && (pendingNul < fieldEnd || AtFieldEnd(fieldEndChar))) {
      *pendingNul = '\0';
    }
  }
  return *in == '\0' ? kScanOk : kScanMismatch;
}
