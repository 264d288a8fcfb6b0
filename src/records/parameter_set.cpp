// The parameter set's defaults and the rules of its tables: the tax-rate normal form, finding,
// inserting, erasing, moving and merging entries, and the ranked store of cheque layouts.
#include "records/parameter_set.h"

#include <cstring>

#include "support/text_helpers.h"

namespace {

// A tax rate in normal form without its index: letter, two digits, comma, two digits, '%'.
constexpr int kRateLength = 6;
// The longest accepted form has an index, a letter, both decimals and the percent sign, as in
// "01T18,00%", which is nine characters.
constexpr size_t kInputLimit = 9;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsTaxLetter(char c) {
  return c == 'T' || c == 'S';
}

// Removes entry index of the first count entries, moving the later ones up and clearing the
// freed last slot; returns the new count (unchanged when the index is outside the table). The
// count is passed by value: it is a field of a packed stored record, and a count read from a
// file may exceed the table, so it is taken at most as the table's size.
template <typename Entry, size_t N>
int EraseEntry(Entry (&entries)[N], int count, int index) {
  // Without this limit, a count above N would make the move and the clearing below run past the
  // table.
  if (count > static_cast<int>(N)) count = static_cast<int>(N);
  if (index < 0 || index >= count || index >= static_cast<int>(N)) return count;
  // Erasing index 1 of 4 entries moves two of them down; erasing the last one moves zero bytes.
  std::memmove(&entries[index], &entries[index + 1],
               sizeof(entries[0]) * static_cast<size_t>(count - index - 1));
  std::memset(&entries[count - 1], 0, sizeof(entries[0]));
  return count - 1;
}

// The first n characters of the name, then without their trailing blanks (target: n + 1 bytes).
void NameKey(char* target, const char* name, int n) {
  // The cut comes before the trim, so blanks that end up last only because of the cut are removed
  // as well.
  CopyBounded(target, name, n);
  TrimRight(target, target);
}

// True when the first n characters of both names, without trailing blanks, match regardless of
// case.
bool SameName(const char* a, const char* b, int n) {
  // The keys take n + 1 bytes each, so n may be at most 31; the callers here pass 20.
  char keyA[32];
  char keyB[32];
  NameKey(keyA, a, n);
  NameKey(keyB, b, n);
  return CompareNoCase(keyA, keyB) == 0;
}

// Position at which an insertion goes: index -1 means the end; -1 when out of range.
int InsertPosition(int index, int count) {
  if (index == -1) return count;
  // An index equal to count is accepted and appends, just as -1 does; a larger one would leave a
  // gap.
  return index >= 0 && index <= count ? index : -1;
}

}  // namespace

// ---- TaxRateTable ----

void TaxRateTable::Clear() {
  std::memset(this, 0, sizeof(*this));
}

// An indexed result, such as "01T18,00", is built in one static buffer, so the next such call
// overwrites it and callers that keep the text must copy it. The plain result points into the
// table itself and changes with it. Neither carries the percent sign, because the table keeps six
// characters of a rate.
const char* TaxRateTable::At(int i, uint8_t modelLetter) const {
  static char indexed[16];
  if (i < 0 || i >= kCapacity) return "";
  if (modelLetter >= kIndexedRatesModel && ParseIntN(indexCodes[i], 2) != 0) {
    std::memset(indexed, 0, sizeof(indexed));
    std::memcpy(indexed, indexCodes[i], 2);
    std::strncpy(indexed + 2, rates[i], kRateLength);
    return indexed;
  }
  return rates[i];
}

// Brings a written rate into the form "T18,00%", with a two-character index in front when the text
// has one. The output must not be null and needs ten bytes for the indexed form. It is left empty
// on failure, so a caller can't pick up half a rate.
bool TaxRateTable::ParseTaxRateCode(const char* text, char* output) {
  output[0] = '\0';
  if (text == nullptr) return false;
  const size_t length = std::strlen(text);
  if (length < 2 || length > kInputLimit || text[0] == '%') return false;

  // Read through a zero-padded copy: the steps look a few characters past short texts.
  char padded[kInputLimit + 8] = {};
  std::memcpy(padded, text, length);
  char* out = output;
  const char* s = padded;
  if (!IsTaxLetter(padded[0])) {
    // With no tax letter in front, the text must have one right after a two-character index, as in
    // "01T18"; from here on s points at that letter.
    if (!IsTaxLetter(padded[2])) return false;
    *out++ = padded[0];
    *out++ = padded[1];
    s = padded + 2;
  }

  // Digits are counted after the letter only, so an index does not disturb the choice of layout
  // below.
  int digits = 0;
  for (int k = 1; k <= 9 && s[k] != '\0'; ++k) {
    if (IsDigit(s[k])) ++digits;
  }
  const char* comma = std::strchr(s, ',');
  // A comma may follow one or two digits, as in "T5,5" and "T18,5"; anywhere else the text is
  // refused.
  if (comma != nullptr && comma != s + 2 && comma != s + 3) return false;

  char* rate = out;
  *out++ = s[0];
  // A one-digit whole part gets a leading zero: "T5" becomes "T05,00%" and "T5,5" becomes
  // "T05,50%".
  if (s[2] == ',' || s[2] == '%' || s[2] == '\0' || (s[3] != ',' && digits == 3)) {
    *out++ = '0';
    *out++ = s[1];
    ++digits;
  } else {
    *out++ = s[1];
    *out++ = s[2];
  }
  *out++ = ',';
  // With a comma, at least one decimal is required and a missing second one becomes '0': "T18,5"
  // gives "T18,50%". Without a comma, "T1800" takes its last two digits as decimals and "T18" gets
  // two zeros.
  if (comma != nullptr) {
    if (!IsDigit(comma[1])) {
      output[0] = '\0';
      return false;
    }
    *out++ = comma[1];
    *out++ = IsDigit(comma[2]) ? comma[2] : '0';
  } else if (digits == 3) {
    *out++ = s[3];
    *out++ = '0';
  } else if (digits >= 4) {
    *out++ = s[3];
    *out++ = s[4];
  } else {
    *out++ = '0';
    *out++ = '0';
  }
  *out++ = '%';
  *out = '\0';

  // The steps above copy characters without checking each one, so this test catches the rest: "TA"
  // has become "T0A,00%" and is refused here. The check starts at the letter, behind any index.
  const bool normal = IsTaxLetter(rate[0]) && IsDigit(rate[1]) && IsDigit(rate[2]) && rate[3] == ',' &&
                      IsDigit(rate[4]) && IsDigit(rate[5]) && rate[6] == '%';
  if (!normal) output[0] = '\0';
  return normal;
}

// Accepts a short reference of two digits, optionally with a letter, or a written rate, and
// returns the zero-based position of the first match. What two digits mean depends on the model: a
// position in the table below kIndexedRatesModel, the stored index code from that model on.
uint16_t TaxRateTable::Find(const char* text, uint8_t modelLetter) const {
  if (text == nullptr) return kNotFound;
  const int used = count < kCapacity ? count : kCapacity;
  if (IsDigit(text[0]) && IsDigit(text[1])) {
    const size_t length = std::strlen(text);
    if (modelLetter < kIndexedRatesModel) {
      if (length == 2 || length == 3) {
        // Positions in the text count from 1, so "03" yields index 2 and "00" is not found.
        const int position = ParseIntN(text, 2);
        return position >= 1 && position <= used ? static_cast<uint16_t>(position - 1) : kNotFound;
      }
    } else if (length == 3 && ((text[2] >= 'A' && text[2] <= 'Z') || (text[2] >= 'a' && text[2] <= 'z'))) {
      for (int i = 0; i < used; ++i) {
        // Both the index code and the letter must agree, so "02S" does not match an entry with
        // index 02 whose rate starts with 'T'.
        if (std::strncmp(indexCodes[i], text, 2) == 0 && rates[i][0] == text[2])
          return static_cast<uint16_t>(i);
      }
      return kNotFound;
    } else if (length == 2) {
      for (int i = 0; i < used; ++i) {
        if (std::strncmp(indexCodes[i], text, 2) == 0) return static_cast<uint16_t>(i);
      }
    }
  }

  // Normalising first lets "T18", "T1800" and "T18,00%" all find the same stored entry.
  char normal[kTaxRateCodeSize];
  if (!ParseTaxRateCode(text, normal)) return kNotFound;
  const bool indexed = !IsTaxLetter(text[0]);
  const char* rate = indexed ? normal + 2 : normal;
  for (int i = 0; i < used; ++i) {
    if (std::strncmp(rates[i], rate, kRateLength) != 0) continue;
    // The index decides only when the model uses indexes and the text gives one; otherwise the
    // first entry with the same rate is taken.
    if (modelLetter < kIndexedRatesModel || !indexed || std::strncmp(indexCodes[i], normal, 2) == 0) {
      return static_cast<uint16_t>(i);
    }
  }
  return kNotFound;
}

// Returns true only when the table was changed. A rate already present is refused with index -1;
// with another index the existing entry is replaced through ReplaceAt, and the index given is not
// used as its position.
bool TaxRateTable::Insert(int index, const char* text, uint8_t modelLetter) {
  char normal[kTaxRateCodeSize];
  if (!ParseTaxRateCode(text, normal)) return false;
  const uint16_t found = Find(normal, modelLetter);
  if (found != kNotFound) {
    if (index == -1) return false;
    return ReplaceAt(found, text);
  }
  const int at = InsertPosition(index, count);
  // The test for a full table has to come before the moves, which write one slot beyond the
  // current last entry.
  if (count >= kCapacity || at < 0) return false;
  // Rates and index codes are parallel arrays, so both must shift by the same amount or the codes
  // would belong to the wrong rates.
  std::memmove(rates[at + 1], rates[at], sizeof(rates[0]) * static_cast<size_t>(count - at));
  std::memmove(indexCodes[at + 1], indexCodes[at], sizeof(indexCodes[0]) * static_cast<size_t>(count - at));
  const bool indexed = !IsTaxLetter(normal[0]);
  std::memset(rates[at], 0, sizeof(rates[at]));
  std::memcpy(rates[at], indexed ? normal + 2 : normal, kRateLength);
  // The shift leaves the old entry's code in this slot. Clearing it keeps a rate without an index
  // from inheriting that code, and At treats a zero code as no index.
  std::memset(indexCodes[at], 0, sizeof(indexCodes[at]));
  if (indexed) std::memcpy(indexCodes[at], normal, 2);
  ++count;
  return true;
}

bool TaxRateTable::Erase(int index) {
  if (index < 0 || index >= count || index >= kCapacity) return false;
  const size_t after = static_cast<size_t>(count - index - 1);
  std::memmove(rates[index], rates[index + 1], sizeof(rates[0]) * after);
  std::memmove(indexCodes[index], indexCodes[index + 1], sizeof(indexCodes[0]) * after);
  --count;
  // After the decrement, count names the freed slot. ReplaceAt relies on it being zero, since it
  // writes there without clearing first.
  std::memset(rates[count], 0, sizeof(rates[0]));
  std::memset(indexCodes[count], 0, sizeof(indexCodes[0]));
  return true;
}

// Erases the entry and appends the new rate at the end, so the entries behind the old one move
// down by one position and positions held by a caller may no longer fit.
bool TaxRateTable::ReplaceAt(int index, const char* text) {
  char normal[kTaxRateCodeSize];
  // The text is parsed before the erase, so an invalid rate leaves the table as it was.
  if (!ParseTaxRateCode(text, normal) || !Erase(index)) return false;
  const bool indexed = !IsTaxLetter(normal[0]);
  std::memcpy(rates[count], indexed ? normal + 2 : normal, kRateLength);
  if (indexed) std::memcpy(indexCodes[count], normal, 2);
  ++count;
  return true;
}

// Entries of this table keep their positions and come first; rates found only in the other table
// follow in that table's order. Neither source is changed.
TaxRateTable TaxRateTable::Merged(const TaxRateTable& other, uint8_t modelLetter) const {
  TaxRateTable result = *this;
  const int used = other.count < kCapacity ? other.count : kCapacity;
  for (int i = 0; i < used; ++i) {
    char rate[kTaxRateCodeSize + 4];
    // The copy is needed because At may return its shared static buffer.
    CopyBounded(rate, other.At(i, modelLetter), static_cast<int32_t>(sizeof(rate) - 1));
    if (result.Find(rate, modelLetter) == kNotFound) result.Add(rate, modelLetter);
  }
  return result;
}

void TaxRateTable::Merge(const TaxRateTable& other, uint8_t modelLetter) {
  *this = Merged(other, modelLetter);
}

// ---- PaymentMethodTable ----

namespace {
// Storing and comparing use the same length, so a longer name still finds the entry that holds its
// first 20 characters.
constexpr int kEntryNameLength = 20;
}  // namespace

void PaymentMethodTable::Clear() {
  std::memset(this, 0, sizeof(*this));
}

// A position outside the slots yields a shared zero entry instead of failing, so callers can read
// the result without testing it; a slot past count is returned as it stands.
const PaymentMethodEntry& PaymentMethodTable::At(int i) const {
  static const PaymentMethodEntry kNone = {};
  return i >= 0 && i < kSlots ? entries[i] : kNone;
}

uint16_t PaymentMethodTable::Find(const char* name) const {
  if (name == nullptr || name[0] == '\0') return kNotFound;
  // The count may come from a stored file, so the search is limited to the slots that exist.
  const int used = count < kSlots ? count : kSlots;
  for (int i = 0; i < used; ++i) {
    if (SameName(name, entries[i].name, kEntryNameLength)) return static_cast<uint16_t>(i);
  }
  return kNotFound;
}

// Inserts without looking for duplicates or checking the kind; Insert does both beforehand. The
// name must not point into the table, because the shift would overwrite it before it is copied.
bool PaymentMethodTable::InsertNew(int index, const char* name, uint8_t kind) {
  const int at = InsertPosition(index, count);
  if (count >= kCapacity || at < 0) return false;
  std::memmove(&entries[at + 1], &entries[at], sizeof(entries[0]) * static_cast<size_t>(count - at));
  entries[at].kind = kind;
  CopyBounded(entries[at].name, name, kEntryNameLength);
  ++count;
  return true;
}

// Returns true only when something changed. For a known name, a different kind is simply
// overwritten and the index ignored; with the same kind, the entry is moved if an index other than
// its own is given.
bool PaymentMethodTable::Insert(int index, const char* name, uint8_t kind) {
  if (kind >= kKindLimit || name == nullptr || name[0] == '\0') return false;
  const uint16_t found = Find(name);
  if (found == kNotFound) return InsertNew(index, name, kind);
  if (entries[found].kind != kind) {
    entries[found].kind = kind;
    return true;
  }
  return index != -1 && index != found && Move(found, index);
}

bool PaymentMethodTable::Erase(int index) {
  const int before = count;
  // An unchanged count means the index was outside the table, which is how the result is found.
  count = static_cast<uint16_t>(EraseEntry(entries, before, index));
  return count != before;
}

// The target is the position after the removal. Moving 1 to 3 in A B C D gives A C D B, and moving
// 3 to 1 gives A D B C, so the entry ends up at index "to" in both directions.
bool PaymentMethodTable::Move(int from, int to) {
  if (from == to || from < 0 || from >= count || to < 0 || to >= count) return false;
  // The entry is copied out first, since Erase overwrites or clears its slot.
  const PaymentMethodEntry moved = entries[from];
  Erase(from);
  char name[sizeof(moved.name)];
  std::memcpy(name, moved.name, sizeof(name));
  return InsertNew(to, name, moved.kind);
}

PaymentMethodTable PaymentMethodTable::Merged(const PaymentMethodTable& other) const {
  PaymentMethodTable result = *this;
  const int used = other.count < kSlots ? other.count : kSlots;
  for (int i = 0; i < used; ++i) {
    const PaymentMethodEntry& entry = other.At(i);
    char name[sizeof(entry.name)];
    CopyBounded(name, entry.name, kEntryNameLength);
    // Only names are compared, so when both tables hold a name with different kinds, this table's
    // kind stays.
    if (result.Find(name) == kNotFound) result.Add(name, entry.kind);
  }
  return result;
}

void PaymentMethodTable::Merge(const PaymentMethodTable& other) {
  *this = Merged(other);
}

// ---- NonFiscalTotalizerTable ----

namespace {
bool IsSign(char c) {
  return c == '+' || c == '-' || c == '&';
}
}  // namespace

void NonFiscalTotalizerTable::Clear() {
  std::memset(this, 0, sizeof(*this));
}

const NonFiscalTotalizerEntry& NonFiscalTotalizerTable::At(int i) const {
  static const NonFiscalTotalizerEntry kNone = {};
  return i >= 0 && i < kSlots ? entries[i] : kNone;
}

// Sign 0 matches entries of either sign; another value restricts the search to entries with
// exactly that sign.
uint16_t NonFiscalTotalizerTable::FindName(const char* name, char sign) const {
  if (name == nullptr || name[0] == '\0') return kNotFound;
  const int used = count < kSlots ? count : kSlots;
  for (int i = 0; i < used; ++i) {
    if (sign != 0 && entries[i].sign != sign) continue;
    if (SameName(name, entries[i].name, kEntryNameLength)) return static_cast<uint16_t>(i);
  }
  return kNotFound;
}

// A leading '+' or '-' serves as the sign when none is given: "+ABC" searches for "ABC" among the
// '+' entries. With an explicit sign, the name is searched as written.
uint16_t NonFiscalTotalizerTable::Find(const char* name, char sign) const {
  if (name == nullptr) return kNotFound;
  if (sign == 0 && (name[0] == '+' || name[0] == '-')) {
    sign = name[0];
    ++name;
  }
  return FindName(name, sign);
}

bool NonFiscalTotalizerTable::InsertNew(int index, const char* name, char sign) {
  const int at = InsertPosition(index, count);
  if (name[0] == '\0' || count >= kCapacity || at < 0) return false;
  std::memmove(&entries[at + 1], &entries[at], sizeof(entries[0]) * static_cast<size_t>(count - at));
  entries[at].sign = sign;
  CopyBounded(entries[at].name, name, kEntryNameLength);
  ++count;
  return true;
}

// The sign comes from the low seven bits of the flag or from the first character of the name.
// Unless kForceNew is set, a known name gets its sign changed or its entry moved instead of a
// second entry.
bool NonFiscalTotalizerTable::Insert(int index, const char* name, int32_t flag) {
  if (name == nullptr) return false;
  char sign = static_cast<char>(flag & 0x7F);
  if (IsSign(name[0])) {
    // A prefix equal to the flag's sign is dropped, and one without a sign in the flag supplies
    // it. If they differ, the flag wins and the prefix stays part of the name: '-' with "+ABC"
    // stores "+ABC" under '-'.
    if (name[0] == sign) {
      ++name;
    } else if (!IsSign(sign)) {
      sign = name[0];
      ++name;
    }
  }
  if (!IsSign(sign) || name[0] == '\0') return false;
  if ((flag & kForceNew) == 0) {
    // The search ignores the sign, so the same name under another sign counts as present;
    // kForceNew is the way to hold a name under both.
    const uint16_t found = FindName(name, 0);
    if (found != kNotFound) {
      if (entries[found].sign != sign) {
        entries[found].sign = sign;
        return true;
      }
      return index != -1 && index != found && Move(found, index);
    }
  }
  return InsertNew(index, name, sign);
}

bool NonFiscalTotalizerTable::Erase(int index) {
  const int before = count;
  count = static_cast<uint16_t>(EraseEntry(entries, before, index));
  return count != before;
}

bool NonFiscalTotalizerTable::Move(int from, int to) {
  if (from == to || from < 0 || from >= count || to < 0 || to >= count) return false;
  const NonFiscalTotalizerEntry moved = entries[from];
  Erase(from);
  char name[sizeof(moved.name)];
  std::memcpy(name, moved.name, sizeof(name));
  // InsertNew is used rather than Insert, because Insert could find another entry of the same name
  // and change that one instead.
  return InsertNew(to, name, moved.sign);
}

NonFiscalTotalizerTable NonFiscalTotalizerTable::Merged(const NonFiscalTotalizerTable& other) const {
  NonFiscalTotalizerTable result = *this;
  const int used = other.count < kSlots ? other.count : kSlots;
  for (int i = 0; i < used; ++i) {
    const NonFiscalTotalizerEntry& entry = other.At(i);
    char name[sizeof(entry.name)];
    CopyBounded(name, entry.name, kEntryNameLength);
    // Here name and sign must both match, so "ABC" under '+' and "ABC" under '-' are kept as two
    // entries. Going through Insert would merge them by changing the sign.
    if (result.FindName(name, entry.sign) == kNotFound && IsSign(entry.sign)) {
      result.InsertNew(-1, name, entry.sign);
    }
  }
  return result;
}

void NonFiscalTotalizerTable::Merge(const NonFiscalTotalizerTable& other) {
  *this = Merged(other);
}

// ---- ManagementReportTable ----

void ManagementReportTable::Clear() {
  std::memset(this, 0, sizeof(*this));
}

const ManagementReportEntry& ManagementReportTable::At(int i) const {
  static const ManagementReportEntry kNone = {};
  return i >= 0 && i < kSlots ? entries[i] : kNone;
}

// Unlike the search in the two tables above, this one does not trim trailing blanks.
uint16_t ManagementReportTable::Find(const char* name) const {
  if (name == nullptr || name[0] == '\0') return kNotFound;
  char key[kNameLength + 1];
  CopyBounded(key, name, kNameLength);
  const int used = count < kSlots ? count : kSlots;
  for (int i = 0; i < used; ++i) {
    // Comparing one character more than the longest name includes the terminator, so a name that
    // is only the beginning of another does not match.
    if (CompareNoCaseN(key, entries[i].name, kNameLength + 1) == 0) return static_cast<uint16_t>(i);
  }
  return kNotFound;
}

// As in the other tables, the caller has already looked for duplicates, and the name must lie
// outside the entries that are shifted.
bool ManagementReportTable::InsertNew(int index, const char* name) {
  const int at = InsertPosition(index, count);
  if (count >= kCapacity || at < 0) return false;
  std::memmove(&entries[at + 1], &entries[at], sizeof(entries[0]) * static_cast<size_t>(count - at));
  CopyBounded(entries[at].name, name, kNameLength);
  ++count;
  return true;
}

bool ManagementReportTable::Insert(int index, const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  const uint16_t found = Find(name);
  if (found == kNotFound) return InsertNew(index, name);
  // A report has nothing but its name to update, so a known name can only be moved; with index -1
  // the call returns false.
  return index != -1 && index != found && Move(found, index);
}

bool ManagementReportTable::Erase(int index) {
  const int before = count;
  count = static_cast<uint16_t>(EraseEntry(entries, before, index));
  return count != before;
}

bool ManagementReportTable::Move(int from, int to) {
  if (from == to || from < 0 || from >= count || to < 0 || to >= count) return false;
  const ManagementReportEntry moved = entries[from];
  Erase(from);
  // The name comes from the local copy, which the shift inside InsertNew cannot disturb.
  return InsertNew(to, moved.name);
}

ManagementReportTable ManagementReportTable::Merged(const ManagementReportTable& other) const {
  ManagementReportTable result = *this;
  const int used = other.count < kSlots ? other.count : kSlots;
  for (int i = 0; i < used; ++i) {
    char name[kNameLength + 1];
    CopyBounded(name, other.At(i).name, kNameLength);
    if (result.Find(name) == kNotFound) result.Add(name);
  }
  return result;
}

void ManagementReportTable::Merge(const ManagementReportTable& other) {
  *this = Merged(other);
}

// ---- ChequeLayoutTable ----

namespace {
// Values 1 to 14 of a layout are positions; value 15 is stored as it comes.
constexpr int kScaledValues = 14;
// Value 14 from this size on is written in the finer of the two units.
constexpr int16_t kFineScaleThreshold = 1000;
}  // namespace

void ChequeLayoutTable::Clear() {
  std::memset(this, 0, sizeof(*this));
}

const ChequeLayoutRecord& ChequeLayoutTable::At(int i) const {
  static const ChequeLayoutRecord kNone = {};
  return i >= 0 && i < kCapacity ? records[i] : kNone;
}

// Gives direct access to a slot, or null outside the table. Writing through it bypasses the rank
// rule, the scaling and the update of count that Store performs.
ChequeLayoutRecord* ChequeLayoutTable::RecordAt(int n) {
  return n >= 0 && n < kCapacity ? &records[n] : nullptr;
}

// Bank 0 marks a free slot, so it is never searched for. The output may be null when only the
// presence of the bank matters, and it is left untouched when nothing is found.
bool ChequeLayoutTable::FindByBank(uint16_t bank, ChequeLayoutRecord* output) const {
  if (bank == 0) return false;
  for (int i = 0; i < kCapacity; ++i) {
    if (records[i].bank == bank) {
      if (output != nullptr) *output = records[i];
      return true;
    }
  }
  return false;
}

// Keeps at most one layout per bank through this path: a new one replaces a stored one of equal or
// lower rank. Returns false for bank 0, for a full table and for a lower rank, leaving the table
// unchanged.
bool ChequeLayoutTable::Store(const ChequeLayoutRecord& record, uint16_t rank, bool fineUnits) {
  if (record.bank == 0) return false;
  int target = -1;
  // The whole table is searched for the bank before a free slot is considered; taking the first
  // free slot straight away could store the same bank twice.
  for (int i = 0; i < kCapacity && target < 0; ++i) {
    if (records[i].bank == record.bank) target = i;
  }
  for (int i = 0; i < kCapacity && target < 0; ++i) {
    if (records[i].bank == 0) target = i;
  }
  if (target < 0) return false;
  if (records[target].bank > 0 && records[target].rank > rank) return false;

  ChequeLayoutRecord stored = record;
  // The unit is judged by value 14 of the incoming record and applies to all 14 positions.
  const bool large = record.values[kScaledValues - 1] >= kFineScaleThreshold;
  // With value 14 at 1234, fine units keep it (12340 / 10) and the others give 123 (12340 / 100).
  // With 150, fine units give 1500 (1500 / 1) and the others keep 150. The division drops the
  // remainder.
  const int divisor = large ? (fineUnits ? 10 : 100) : (fineUnits ? 1 : 10);
  for (int k = 0; k < kScaledValues; ++k) {
    stored.values[k] = static_cast<int16_t>(record.values[k] * 10 / divisor);
  }
  stored.rank = rank;
  records[target] = stored;

  // Closes gaps so that the used records stand first. As used never exceeds i, a record is copied
  // only onto a slot already read.
  int used = 0;
  for (int i = 0; i < kCapacity; ++i) {
    if (records[i].bank == 0) continue;
    if (i != used) records[used] = records[i];
    ++used;
  }
  // Clears the leftovers of moved records, which would otherwise appear as duplicates of their
  // banks.
  std::memset(&records[used], 0, sizeof(records[0]) * static_cast<size_t>(kCapacity - used));
  count = static_cast<uint16_t>(used);
  return true;
}

// ---- ParameterBlock and ParameterSet ----

void ParameterBlock::SetDefaults() {
  // Zeroes exactly the block and has to come first; every field not set below keeps 0 as its
  // default.
  std::memset(this, 0, sizeof(ParameterBlock));
  std::strcpy(currencySymbol, "R$");
  centsFlag = 1;
  taxSubstitutionIcms = 1;
  exemptIcms = 1;
  notLeviedIcms = 1;
  taxSubstitutionIss = 1;
  exemptIss = 1;
  notLeviedIss = 1;
  quantityDecimals = 3;
  std::strcpy(currencySingular, "REAL");
  std::strcpy(currencyPlural, "REAIS");
}

ParameterSet::ParameterSet() : fileName{}, receiptText{}, voucherText{}, applicationId{} {
  SetDefaults();
}
