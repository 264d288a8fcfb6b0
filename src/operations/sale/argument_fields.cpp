// Argument fields and item arithmetic: digits, amounts, quantities, percentages, tax codes, the
// item total, the tax-index check and the barcode settings.
#include "operations/sale/argument_fields.h"

#include <cstdint>
#include <cstring>

#include "device/device_facade.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/frame_device.h"
#include "settings/settings.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"


namespace {

constexpr int kLongestField = 30;        // fields of 39 and more characters count as 30
constexpr int kLongFieldSize = 39;
constexpr int kQuantityFieldSize = 10;   // a quantity field given 39 or more
// Tax texts are copied through this bound before they are trimmed, so leading blanks use up part
// of the 14 characters.
constexpr int kTaxTextLimit = 14;
// DigitValue tests against this before it multiplies: at the limit, value * 10 + 9 still fits in
// 64 bits.
constexpr int64_t kValueLimit = INT64_MAX / 10 - 9;

// A plain range test works for a negative char as well, where the standard isdigit would need a
// cast to unsigned char first.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsUpperLetter(char c) {
  return c >= 'A' && c <= 'Z';
}
char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The decimal value of a digit text, held at the largest value instead of overflowing.
int64_t DigitValue(const char* digits) {
  // Stops at the first character that is not a digit. Texts of up to 18 digits come out exact,
  // because the limit is tested only when a further digit follows.
  int64_t value = 0;
  for (const char* p = digits; IsDigit(*p); ++p) {
    if (value > kValueLimit) return INT64_MAX;
    value = value * 10 + (*p - '0');
  }
  return value;
}

// The digits of an amount or quantity text read as the fields read them: at most limit
// characters looked at, ',', '.' and blanks skipped; false on any other character or when the
// text is longer than limit. digits receives at most capacity - 1 digits; count all of them.
bool ReadFieldDigits(const char* text, int32_t limit, char* digits, int32_t capacity, int32_t* count) {
  *count = 0;
  // Null text counts as an empty field: the result is true with a count of 0, and the callers
  // decide whether that is acceptable.
  digits[0] = '\0';
  if (text == nullptr) return true;
  int32_t looked = 0;
  const char* p = text;
  for (; *p != '\0' && looked < limit; ++p, ++looked) {
    if (IsDigit(*p)) {
      // The count goes on rising after digits is full, so a caller can refuse an overlong number
      // instead of using a cut one.
      if (*count < capacity - 1) digits[*count] = *p;
      ++*count;
    } else if (*p != ',' && *p != '.' && *p != ' ') {
      // On this exit digits has no terminator behind what was stored, so a caller must not read it
      // after a bad character.
      return false;
    }
  }
  digits[*count < capacity - 1 ? *count : capacity - 1] = '\0';
  return *p == '\0';
}

// Writes digits with a comma before the last decimals of them into target (size bytes); false
// when the result does not fit, so that no field is ever cut.
bool WriteWithComma(char* target, int32_t size, const char* digits, int32_t decimals) {
  // The digits must outnumber the decimals, or there is no integer digit before the comma; the
  // callers run PadFront first. "1050" with 2 decimals becomes "10,50" and needs a size of 6 with
  // the terminator.
  const int32_t length = static_cast<int32_t>(std::strlen(digits));
  const int32_t written = length + (decimals > 0 ? 1 : 0);
  if (written + 1 > size) return false;
  char* out = target;
  for (int32_t i = 0; i < length; ++i) {
    if (decimals > 0 && i == length - decimals) *out++ = ',';
    *out++ = digits[i];
  }
  *out = '\0';
  return true;
}

// Puts zeros in front of the digits until there are at least minimum of them.
void PadFront(char* digits, int32_t capacity, int32_t minimum) {
  // With a minimum of 3, "5" becomes "005", which WriteWithComma can then turn into "0,05". A
  // minimum that would not fit in capacity leaves the digits as they are.
  int32_t length = static_cast<int32_t>(std::strlen(digits));
  if (length >= minimum || minimum >= capacity) return;
  const int32_t shift = minimum - length;
  // The ranges overlap, hence memmove; the extra byte takes the terminator along.
  std::memmove(digits + shift, digits, static_cast<size_t>(length) + 1);
  std::memset(digits, '0', static_cast<size_t>(shift));
}

// Without a capacity record the letter is 0, which ResolveTaxRate treats as a model below 'H',
// with indices up to 15.
uint8_t ModelLetter() {
  const CapacityRecord* capacity = frame_device::Capacities();
  return capacity != nullptr ? capacity->ModelLetter : 0;
}

// The entry's index: its register index code on printers that number their rates, else its
// position + 1.
int32_t EntryIndex(const TaxRateTable& table, int position, uint8_t modelLetter) {
  if (modelLetter >= kIndexedRatesModel) {
    const int32_t code = ParseIntN(table.indexCodes[position], 2);
    if (code > 0) return code;
  }
  return position + 1;
}

// Bounded by both the table's capacity and kRateTotalCount, so a count larger than the arrays
// cannot carry the searches past their end.
int UsedEntries(const TaxRateTable& table) {
  const int used = table.count < TaxRateTable::kCapacity ? table.count : TaxRateTable::kCapacity;
  return used < kRateTotalCount ? used : kRateTotalCount;
}

// The position of the entry whose rate part (after an optional index and the letter) is the
// five characters given; -1 when none.
int FindRate(const TaxRateTable& table, const char* five) {
  // Compares five characters only, so "18,00" matches "T18,00" whatever follows it. When a rate is
  // programmed twice, the first position wins.
  for (int i = 0; i < UsedEntries(table); ++i) {
    const char* rate = table.rates[i];
    if (rate[0] == '\0') continue;
    const char* part = IsLetter(rate[0]) ? rate + 1 : rate;
    if (std::strncmp(part, five, 5) == 0) return i;
  }
  return -1;
}

// Matches the number EntryIndex gives, not the array position, so on printers that number their
// rates an index is found wherever its entry stands. Empty entries are passed over even if their
// position would match.
int FindIndex(const TaxRateTable& table, int32_t index, uint8_t modelLetter) {
  for (int i = 0; i < UsedEntries(table); ++i) {
    if (table.rates[i][0] != '\0' && EntryIndex(table, i, modelLetter) == index) return i;
  }
  return -1;
}

// The text is a rate ("18,00", "1800", "T18", "7,5") rather than an index or a special code.
bool IsRateForm(const char* t, size_t length) {
  // One or two characters are never a rate: "18" is read as index 18, while "1800" and "18%" are
  // the rate 18,00.
  if (length < 3) return false;
  if (IsLetter(t[0]) && t[0] != 'T' && t[0] != 'S') return false;
  // Sends "SF1" to the special codes, while "S5,00" stays a rate.
  if (t[0] == 'S' && IsLetter(t[1])) return false;
  // Two characters and then a letter with no digit behind it, such as "05T", is an index with its
  // table letter. Reading t[3] is within the text because the length is at least 3 and the
  // terminator follows.
  if (IsLetter(t[2]) && !IsDigit(t[3])) return false;
  return true;
}

// The five characters "dd,dd" of a rate text without its letter; false when it holds no digit.
bool NormalRate(const char* rest, char* five) {
  // Decides first whether one or two digits stand before the comma, then fills the gaps with '0'.
  // "7,5" gives "07,50", "5" gives "05,00", "175" gives "01,75" and "1800" gives "18,00". five
  // needs 6 bytes.
  char text[kTaxTextLimit + 1];
  CopyBounded(text, rest, kTaxTextLimit);
  char* percent = std::strchr(text, '%');
  if (percent != nullptr) *percent = '\0';
  const char* comma = std::strchr(text, ',');
  if (!IsDigit(text[0])) return false;
  int integerDigits = 2;
  if (comma != nullptr) {
    if (comma - text == 1) integerDigits = 1;
  } else {
    const size_t length = std::strlen(text);
    if (length == 1 || length == 3) integerDigits = 1;
  }
  const char* p = text;
  if (integerDigits == 1) {
    five[0] = '0';
    five[1] = *p++;
  } else {
    five[0] = *p++;
    five[1] = IsDigit(*p) ? *p++ : '0';
  }
  five[2] = ',';
  if (*p == ',' || *p == '.') ++p;
  // Missing decimals become '0' and those after the second are ignored: "18,255" gives "18,25".
  five[3] = IsDigit(*p) ? *p++ : '0';
  five[4] = IsDigit(*p) ? *p : '0';
  five[5] = '\0';
  return true;
}

// Brings the spellings of a special code to one form: "F" and "FF" become "F1", "FF2" becomes
// "F2", and "SF" and "FS" both become "FS1". Letter case does not matter. On refusal code is left
// empty.
int32_t ResolveSpecialCode(char* code, const char* t) {
  // Each character is read only when the one before it is not the terminator, so a one-character
  // text is not read past its end.
  char c[3] = {Upper(t[0]), t[0] != '\0' ? Upper(t[1]) : '\0', '\0'};
  if (c[1] != '\0') c[2] = Upper(t[2]);
  const char third = IsDigit(c[2]) ? c[2] : '1';
  if (c[0] == 'S') {
    // A leading 'S' moves behind the kind letter, so "SF2" gives "FS2". A lone "S" puts the
    // terminator in front and fails the kind test below.
    code[0] = c[1];
    code[1] = 'S';
    code[2] = third;
    code[3] = '\0';
  } else if (c[1] == '\0') {
    code[0] = c[0];
    code[1] = '1';
    code[2] = '\0';
  } else if (IsDigit(c[1])) {
    code[0] = c[0];
    code[1] = c[1];
    code[2] = '\0';
  } else if (c[1] == 'S') {
    code[0] = c[0];
    code[1] = 'S';
    code[2] = third;
    code[3] = '\0';
  } else {
    code[0] = c[0];
    code[1] = third;
    code[2] = '\0';
  }
  // The kind is tested after the rearrangement, since in "SF" it comes from the second character.
  // "T" alone becomes "T1" and is refused here.
  const bool kindValid = code[0] == 'F' || code[0] == 'I' || code[0] == 'N';
  const bool secondValid = !IsUpperLetter(code[1]) || code[1] == 'S';
  if (!kindValid || !secondValid) {
    code[0] = '\0';
    return kTaxRateInvalidSpecial;
  }
  return kFieldOk;
}

}  // namespace

// The value is built from a local copy, so target may be null; n still limits how many digits are
// read. Null text gives 0 and an empty target.
int64_t ParseDigits(char* target, int32_t n, const char* text) {
  if (target != nullptr && n > 0) target[0] = '\0';
  if (text == nullptr) return 0;
  char digits[32] = {};
  int32_t kept = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    const uint8_t c = static_cast<uint8_t>(*p);
    if (c < 32 || c >= 128 || IsLetter(*p)) {
      // The digits read so far stay a text of their own: a refused field is still ended.
      if (target != nullptr && n > 0) target[kept] = '\0';
      return -2;
    }
    if (!IsDigit(*p)) continue;
    // Reading ends at the first digit that does not fit, and what follows is not checked: with n =
    // 3, "12x" is refused but "123x" gives 12.
    if (kept >= n - 1) break;
    if (target != nullptr) target[kept] = *p;
    if (kept < static_cast<int32_t>(sizeof digits) - 1) digits[kept] = *p;
    ++kept;
  }
  if (target != nullptr && n > 0) target[kept] = '\0';
  // The local copy holds 31 digits; with more than that it would be incomplete, so the largest
  // value is returned instead of one from a cut number.
  if (kept >= static_cast<int32_t>(sizeof digits)) return INT64_MAX;
  return DigitValue(digits);
}

// The place of the comma is lost: "12,50" gives 1250 and "12,5" gives 125, so the caller has to
// know the decimals. The digits stay in target, where ComputeItemTotal counts them.
int64_t ParseAmountInto(char* target, const char* text) {
  if (target == nullptr) return 0;
  if (text == nullptr) {
    target[0] = '\0';
    return 0;
  }
  ExtractDigits(target, text);
  return DigitValue(target);
}

int64_t ParseAmount(const char* text) {
  char scratch[kLongestField + 2];
  return ParseAmountInto(scratch, text);
}

// The text's own comma is not interpreted; the last decimals digits always become the fraction.
// With 2 decimals "1234" gives "12,34" and "5" gives "0,05". Once target and size are accepted, a
// refused field is left as size - 1 blanks and a terminator.
int32_t FormatAmountField(char* target, int32_t size, const char* text, int32_t maximumDigits,
                          int32_t decimals, int32_t refuseZero) {
  if (target == nullptr || size < 1) return kFieldMalformed;
  // Reduced before the blanks are written, so of a larger buffer only the first 30 bytes are
  // touched.
  if (size >= kLongFieldSize) size = kLongestField;
  std::memset(target, ' ', static_cast<size_t>(size - 1));
  target[size - 1] = '\0';
  char digits[kLongestField + 4];
  int32_t count = 0;
  const bool wellFormed = ReadFieldDigits(text, size - 1, digits, sizeof digits, &count);
  if (!wellFormed) {
    // A character other than a digit, ',', '.' or a blank is malformed at once; a text that is
    // only too long still answers the zero test first.
    bool badCharacter = false;
    for (const char* p = text; *p != '\0' && p - text < size - 1; ++p) {
      if (!IsDigit(*p) && *p != ',' && *p != '.' && *p != ' ') badCharacter = true;
    }
    if (badCharacter) return kFieldMalformed;
  }
  // Comes before the count test, so with refuseZero set an empty or null text answers -1, not -2.
  // With refuseZero 0 the same text is malformed because its count is 0.
  if (refuseZero != 0 && DigitValue(digits) == 0) return kFieldZeroRefused;
  if (!wellFormed || decimals < 0 || decimals > 3 || count == 0 || count > maximumDigits) {
    return kFieldMalformed;
  }
  // Guarantees one integer digit before the comma, as WriteWithComma needs.
  PadFront(digits, sizeof digits, decimals + 1);
  // The added comma can exceed the field even though the text fitted: "1234" passes a size of 5,
  // but "12,34" needs 6.
  if (!WriteWithComma(target, size, digits, decimals)) {
    std::memset(target, ' ', static_cast<size_t>(size - 1));
    return kFieldMalformed;
  }
  return kFieldOk;
}

// Only the first letter of type counts, in either case. As in the amount field, the comma's place
// is not read: for "F", "1500" gives "1,500" and "1,5" gives "0,015". For "I" the digits are
// copied without padding.
int32_t FormatQuantityField(char* target, int32_t size, const char* type, const char* quantity,
                            int32_t refuseZero) {
  if (target == nullptr || size < 1) return kFieldMalformed;
  const char kind = type != nullptr ? Upper(type[0]) : '\0';
  if (kind != 'F' && kind != 'I') return kFieldMalformed;
  if (size >= kLongFieldSize) size = kQuantityFieldSize;
  std::memset(target, ' ', static_cast<size_t>(size - 1));
  target[size - 1] = '\0';
  char digits[kLongestField + 4];
  int32_t count = 0;
  if (!ReadFieldDigits(quantity, size - 1, digits, sizeof digits, &count)) return kFieldMalformed;
  if (refuseZero != 0 && DigitValue(digits) == 0) return kFieldMalformed;
  // The same digit limits as in ComputeItemTotal, up to 9999,999 for "F" and 9999 for "I"; keep
  // the two in step, or a field accepted here could give a total of 0 there.
  const int32_t most = kind == 'F' ? 7 : 4;
  if (count < 1 || count > most) return kFieldMalformed;
  bool fits = true;
  if (kind == 'F') {
    // Three decimals and one integer digit: "5" becomes "0005" and then "0,005".
    PadFront(digits, sizeof digits, 4);
    fits = WriteWithComma(target, size, digits, 3);
  } else {
    fits = count + 1 <= size;
    if (fits) std::memcpy(target, digits, static_cast<size_t>(count) + 1);
  }
  if (!fits) {
    std::memset(target, ' ', static_cast<size_t>(size - 1));
    return kFieldMalformed;
  }
  return kFieldOk;
}

// Tries three readings in order: a rate, a two-digit index, then a special code. The order
// matters, because "1800" also begins with two digits and would otherwise be taken for index 18.
// Syntax is checked before the printer's tables are needed, so a malformed rate or index answers
// -2 even when no parameters are available.
int32_t ResolveTaxRate(char* code, const char* tax) {
  if (code == nullptr) return kFieldMalformed;
  code[0] = '\0';
  if (tax == nullptr) return kFieldMalformed;
  char text[kTaxTextLimit + 1];
  CopyBounded(text, tax, kTaxTextLimit);
  Trim(text, text);
  const size_t length = std::strlen(text);
  if (length == 0) return kFieldMalformed;
  const ParameterBlock* parameters = frame_device::Parameters();
  const uint8_t modelLetter = ModelLetter();
  const int32_t indexLimit = modelLetter < 'H' ? 15 : 30;

  if (IsRateForm(text, length)) {
    const char* rest = (text[0] == 'T' || text[0] == 'S') ? text + 1 : text;
    char five[6];
    if (!NormalRate(rest, five)) return kFieldMalformed;
    if (parameters == nullptr) return kTaxRateNotProgrammed;
    char letter = 'T';
    // The ICMS table is searched first, so a rate programmed in both tables resolves to 'T'.
    int found = FindRate(parameters->icmsRates, five);
    if (found < 0) {
      letter = 'S';
      found = FindRate(parameters->issRates, five);
    }
    if (found < 0) return kTaxRateNotProgrammed;
    FormatText(code, kTaxCodeSize, "%c%s%%", letter, five);
    return kFieldOk;
  }

  if (IsDigit(text[0]) && IsDigit(text[1])) {
    const int32_t index = ParseIntN(text, 2);
    if (index < 1 || index > indexLimit) return kFieldMalformed;
    // The suffix picks the table: "05T" looks only in ICMS, "05S" only in ISS, and "05" in ICMS
    // first and then in ISS.
    const char kind = Upper(text[2]);
    if (kind != '\0' && kind != 'T' && kind != 'S') return kFieldMalformed;
    if (parameters == nullptr) return kTaxRateNotProgrammed;
    const TaxRateTable* table = nullptr;
    int found = -1;
    if (kind != 'S') {
      found = FindIndex(parameters->icmsRates, index, modelLetter);
      if (found >= 0) table = &parameters->icmsRates;
    }
    if (found < 0 && kind != 'T') {
      found = FindIndex(parameters->issRates, index, modelLetter);
      if (found >= 0) table = &parameters->issRates;
    }
    if (table == nullptr) return kTaxRateNotProgrammed;
    // At most 8 characters, the percent sign and the terminator exactly fill the 10 bytes of
    // kTaxCodeSize.
    FormatText(code, kTaxCodeSize, "%.8s%%", table->At(found, modelLetter));
    return kFieldOk;
  }

  return ResolveSpecialCode(code, text);
}

// Works on whole numbers throughout. Price "2,50" with 2 decimals and fractional quantity "1,500"
// give 1500 * 250 = 375000, and divided by 1000 that is 375, or 3,75. A result of 0 can mean
// unusable fields as well as a zero price or quantity.
int64_t ComputeItemTotal(const char* price, int32_t priceDecimals, const char* quantity,
                         int32_t fractional) {
  char priceDigits[kLongestField + 2];
  char quantityDigits[kLongestField + 2];
  ParseAmountInto(priceDigits, price);
  ParseAmountInto(quantityDigits, quantity);
  const size_t quantityCount = std::strlen(quantityDigits);
  const size_t priceCount = std::strlen(priceDigits);
  // These limits also keep the product in range: 7 quantity digits times 9 price digits times 100
  // stays below 10^18. Work that bound out again before allowing more digits.
  if (quantityCount < 1 || quantityCount > 7 || (fractional == 0 && quantityCount > 4)) return 0;
  if (priceCount < 1 || priceCount > 9) return 0;
  if (priceDecimals < 0 || priceDecimals > 3) return 0;

  int64_t thousandths = DigitValue(quantityDigits);
  // Whole units are brought to the same scale as fractional ones, so 3 becomes 3000 thousandths.
  if (fractional == 0) thousandths *= 1000;
  // The product in hundred-thousandths: a price of 2 decimals as it is, 3 decimals divided by
  // ten, fewer decimals brought up to hundredths.
  int64_t product = thousandths * DigitValue(priceDigits);
  if (priceDecimals == 3) {
    product /= 10;
  } else if (priceDecimals == 1) {
    product *= 10;
  } else if (priceDecimals == 0) {
    product *= 100;
  }
  int64_t total = product / 1000;
  // Three digits are dropped from the product. 12500 stays 12 because the kept digit 2 is even,
  // 13500 rises to 14 because 3 is odd, and 12501 rises to 13 because of the 1 behind the 5. With
  // any other setting the total is truncated.
  if (Settings().options.abntRounding == 1) {
    // ABNT: the first dropped digit above 5 raises the kept digit; a 5 raises it when any
    // dropped digit after it is not 0, or when the kept digit is odd.
    const int64_t kept = total % 10;
    const int64_t first = (product / 100) % 10;
    const int64_t rest = product % 100;
    if (first > 5 || (first == 5 && (rest > 0 || kept % 2 == 1))) ++total;
  }
  return total;
}

// Both tables mark the same array, so an index used once in ICMS and once in ISS counts as a
// duplicate. Without printer parameters, mode 1 answers true, as there is nothing to compare.
bool TaxIndexesAreUnique(int32_t mode) {
  bool seen[32] = {};
  auto mark = [&seen](int32_t index) {
    // Numbers outside 1 to 31 have no slot in seen and are passed over, not reported as
    // duplicates.
    if (index <= 0 || index >= 32) return true;
    if (seen[index]) return false;
    seen[index] = true;
    return true;
  };
  const uint8_t modelLetter = ModelLetter();
  if (mode == 1) {
    const ParameterBlock* parameters = frame_device::Parameters();
    if (parameters == nullptr) return true;
    const TaxRateTable* tables[2] = {&parameters->icmsRates, &parameters->issRates};
    const char letters[2] = {'T', 'S'};
    for (int t = 0; t < 2; ++t) {
      for (int i = 0; i < kRateTotalCount; ++i) {
        const char* entry = tables[t]->At(i, modelLetter);
        if (entry[0] == '\0') continue;
        // The first two characters are taken as the index only when the table's letter follows
        // them, as in "05T"; otherwise the position + 1 counts.
        const int32_t index = entry[2] == letters[t] ? ParseIntN(entry, 2) : i + 1;
        if (!mark(index)) return false;
      }
    }
    return true;
  }
  const ParameterBlock& stored = SnapshotBuffer.parameterSet;
  const TaxRateTable* tables[2] = {&stored.icmsRates, &stored.issRates};
  for (const TaxRateTable* table : tables) {
    for (int i = 0; i < kRateTotalCount; ++i) {
      if (table->rates[i][0] == '\0') continue;
      // The snapshot's index codes are used whatever the printer model, unlike in EntryIndex; a
      // code that is not positive falls back to the position.
      const int32_t code = ParseIntN(table->indexCodes[i], 2);
      if (!mark(code > 0 ? code : i + 1)) return false;
    }
  }
  return true;
}

// "7,5" gives 750 and "07,50%"; the largest value is 9999, or 99,99 %. The size of 7 is the six
// characters and the terminator. hundredths is cleared first, so it holds 0 after a refusal, and
// target is then an empty text.
int32_t FormatPercentageField(char* target, size_t size, const char* text, int64_t* hundredths) {
  if (hundredths != nullptr) *hundredths = 0;
  if (target == nullptr || size < 7) return kFieldMalformed;
  target[0] = '\0';
  if (text == nullptr) return kFieldMalformed;
  // Digits before and after the separator; without one, the digits read from the left as
  // two integer and two decimal places ("5" is 50,00 %, "1050" is 10,50 %).
  char integer[3] = {};
  char fraction[3] = {};
  int integerCount = 0;
  int fractionCount = 0;
  bool separator = false;
  int digitsSeen = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (IsDigit(*p)) {
      ++digitsSeen;
      if (!separator && integerCount < 2 && digitsSeen <= 2) {
        integer[integerCount++] = *p;
      } else if (fractionCount < 2) {
        fraction[fractionCount++] = *p;
      } else {
        // A digit beyond the second decimal is refused rather than rounded: "10,505" is malformed.
        return kFieldMalformed;
      }
      if (!separator && digitsSeen > 4) return kFieldMalformed;
    } else if ((*p == ',' || *p == '.') && !separator) {
      // At least one digit must precede the separator, so ",5" is malformed. A second separator
      // falls through to the character test below and is refused there.
      if (integerCount == 0) return kFieldMalformed;
      separator = true;
    } else if (*p != ' ' && *p != '%') {
      return kFieldMalformed;
    }
  }
  if (integerCount == 0) return kFieldMalformed;
  // With a separator a single digit is the units, so "5,0" is 05,00 %, whereas "5" alone is 50,00
  // %.
  if (separator && integerCount == 1) {
    integer[1] = integer[0];
    integer[0] = '0';
  } else if (integerCount == 1) {
    integer[1] = '0';
  }
  while (fractionCount < 2) fraction[fractionCount++] = '0';
  const int64_t value = (integer[0] - '0') * 1000 + (integer[1] - '0') * 100 + (fraction[0] - '0') * 10 +
                        (fraction[1] - '0');
  if (hundredths != nullptr) *hundredths = value;
  if (value == 0) return kFieldZeroRefused;
  FormatText(target, size, "%c%c,%c%c%%", integer[0], integer[1], fraction[0], fraction[1]);
  return kFieldOk;
}

int64_t PercentageOfTotal(int64_t total, int64_t hundredths) {
  if (total <= 0 || hundredths <= 0) return 0;
  // Dividing first avoids overflow for very large totals at the cost of some precision; this holds
  // for hundredths up to 10000. Below that bound 1999 at 1050 gives 2098950 / 10000 = 209.
  if (total > INT64_MAX / 10000) return total / 10000 * hundredths;
  return total * hundredths / 10000;
}

// The two functions below copy the whole record over these bytes, so a difference in size would
// read or write past one of them.
static_assert(sizeof(BarcodeSettingsRecord) == sizeof DocumentData.saleCounters, "barcode settings record");

// Returns a copy: changes to it reach the document data only through SetBarcodeSettings.
BarcodeSettingsRecord StoredBarcodeSettings() {
  BarcodeSettingsRecord settings;
  std::memcpy(&settings, DocumentData.saleCounters, sizeof settings);
  return settings;
}

// Values are stored without a range check; GetBarcodeSettings replaces those out of range when it
// reads them.
void SetBarcodeSettings(const BarcodeSettingsRecord& settings) {
  std::memcpy(DocumentData.saleCounters, &settings, sizeof settings);
}

// A null pointer skips that setting. A fresh record with -1 everywhere gives height 20, width 3,
// text position 2, font 10 and margin 0.
void GetBarcodeSettings(int32_t* height, int32_t* width, int32_t* textPosition, int32_t* font,
                        int32_t* margin) {
  const BarcodeSettingsRecord s = StoredBarcodeSettings();
  if (height != nullptr) {
    // The default 162 gives 162 / 8 = 20. Stored heights from 1 to 7 would divide to 0 and give 3
    // instead.
    const int32_t stored = (s.height >= 1 && s.height <= 255) ? s.height : 162;
    *height = stored / 8 == 0 ? 3 : stored / 8;
  }
  if (width != nullptr) {
    static const int32_t kWidths[3] = {2, 3, 5};
    *width = kWidths[(s.width >= 0 && s.width <= 2) ? s.width : 1];
  }
  if (textPosition != nullptr) *textPosition = (s.textPosition >= 0 && s.textPosition <= 3) ? s.textPosition : 2;
  if (font != nullptr) *font = (s.font == 1) ? 1 : 10;
  if (margin != nullptr) {
    int32_t stored = (s.margin >= 0 && s.margin <= 575) ? s.margin : 0;
    // Taken off before the division: 575 becomes 552 and gives 92, while 23 is left alone and
    // gives 3.
    if (stored > 23) stored -= 23;
    *margin = stored / 6;
  }
}
