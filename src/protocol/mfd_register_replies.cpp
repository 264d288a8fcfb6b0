// The register replies of the MFD printers: one parser per register letter, each reading the
// fixed-width fields that the selection mask selects, in ascending bit order.
#include "protocol/mfd_register_replies.h"

#include <cstring>

#include "protocol/printer_error_log.h"
#include "records/records_lock.h"
#include "support/base100.h"
#include "support/decimal_text.h"
#include "support/field_scanner.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

namespace {

// Decodes one register reply of the printer into the device's shared records. ParseMfdRegister
// takes the records hold, wraps the data in a FieldCursor and picks the parser by letter. A parser
// walks the selected fields in reply order, so a field that is not kept must still be taken or
// skipped, or the next one is read from the wrong place. Lists such as payment methods or tax
// rates are filled while data remains, then get their count and a cleared tail. Amounts reach the
// records as text formatted by the host, and sums run in base-100 numbers. Some parsers use what
// others stored, such as N with the table counts set by C and F.
constexpr const char* kPrinterEncoding = "ISO-8859-1";
// A condition code from the detail-tape memory is taken only below this (the codes it knows).
constexpr uint16_t kMfdConditionLimit = 319;
// Compared with the whole mask in ParseG, where the low values are user record numbers and not
// bits.
constexpr uint16_t kUserCurrentMask = 64;
// ParseM parses this record when a mask 4 reply leaves firstCount at 0.
constexpr char kDefaultCreditRecord[] = "00000000000000000000000000A000000";

// Reads the fields of one reply in order. The data is copied into a zero-filled area, so a
// field beyond the received data reads as NUL characters, and a field never reads past the area.
class FieldCursor {
 public:
  // Null data or a length of zero or less gives an empty cursor: Empty() is true and each field
  // reads as NULs. The copy also stops at the first NUL, so whatever follows one inside the reply
  // is ignored.
  FieldCursor(const char* data, int32_t length) {
    std::memset(text_, 0, sizeof text_);
    if (data != nullptr && length > 0) {
      int32_t n = 0;
      while (n < length && n < kRegisterDataMax && data[n] != '\0') ++n;
      std::memcpy(text_, data, static_cast<size_t>(n));
      end_ = n;
    }
  }

  // The next n characters (always inside the area); the cursor moves past them.
  const char* Take(int n) {
    // A field that would cross the limit is read from the limit itself, where the area holds only
    // zeros, so it comes back empty as a whole and not cut. The position may then stand past the
    // limit until the next Take pulls it back here.
    if (position_ + n > kRegisterDataMax) position_ = kRegisterDataMax;
    const char* field = text_ + position_;
    position_ += n;
    return field;
  }
  // Skipping goes through Take, so it follows the same limit.
  void Skip(int n) { Take(n); }
  // True while an entry of a list can start here: data remains and it is not a NUL.
  bool HasMore() const { return position_ < end_ && text_[position_] != '\0'; }
  // Does not move the cursor. Used before any Take it yields the whole reply, terminated by the
  // zero fill that the copy never reaches.
  const char* Rest() const { return text_ + position_; }
  bool Empty() const { return end_ == 0; }

 private:
  // One field may stand past the data by at most the widest field (the 423 characters of H).
  char text_[kRegisterDataMax + 512];
  int32_t position_ = 0;
  // Number of characters copied, which may be less than the length given to the constructor when a
  // NUL came first.
  int32_t end_ = 0;
};

// Stores n characters of a field as a text of the target's size: the characters up to a NUL,
// at most size - 1 of them, and NUL fill after them.
void StoreText(char* target, int size, const char* field, int n) {
  // The fill removes the tail of a longer older text and supplies the closing NUL, as count stops
  // at size - 1: "12345678" into six bytes gives "12345". The target is cleared before the field
  // is read, so the two must not overlap.
  std::memset(target, 0, static_cast<size_t>(size));
  int count = 0;
  while (count < n && count < size - 1 && field[count] != '\0') ++count;
  std::memcpy(target, field, static_cast<size_t>(count));
}

// Stores a text in its whole width: a NUL follows only where room is left.
void StoreFullWidth(char* target, int size, const char* text) {
  // A text as long as the target leaves no NUL behind it, so readers must limit themselves to the
  // size of the field.
  std::memset(target, 0, static_cast<size_t>(size));
  int count = 0;
  while (count < size && text[count] != '\0') ++count;
  std::memcpy(target, text, static_cast<size_t>(count));
}

// The same, converted from the printer's encoding into the device's code page.
void StoreName(MfdRecordHost& host, char* target, int size, const char* field, int n) {
  char copy[kRegisterDataMax + 1];
  char converted[kRegisterDataMax + 2];
  // The field has no terminator of its own, as the next field follows directly, so it is first cut
  // out into a copy of n characters plus NUL. CopyText then works on that copy alone.
  const int limit = n + 1 < static_cast<int>(sizeof copy) ? n + 1 : static_cast<int>(sizeof copy);
  StoreText(copy, limit, field, n);
  CopyText(converted, limit + 1, kPrinterEncoding, host.CodePage(), copy);
  // The converted text is cut again, to n characters and to the room in the target, whichever is
  // less.
  StoreText(target, size, converted, n);
}

template <size_t N>
void StoreText(char (&target)[N], const char* field, int n) {
  StoreText(target, static_cast<int>(N), field, n);
}

// The digits are passed with their count because the field runs straight into its neighbour. The
// array reference supplies the output size, so the target must be a real array and not a pointer.
template <size_t N>
void StoreAmount(MfdRecordHost& host, char (&target)[N], const char* field, int digits) {
  host.FormatAmount(field, target, static_cast<int>(N), static_cast<int16_t>(digits));
}

// A slot without storage is dropped silently. Callers take the field while building the arguments,
// so the cursor moves on in that case too.
void StoreCounter(CountersRecord& counters, int slot, const char* field, int digits) {
  char* target = counters.Slot(slot);
  if (target != nullptr) StoreText(target, kCounterSlotSize, field, digits);
}

// 'A' gives 0 and 'C' gives 2. Characters below 'A', among them the NUL of a missing field, give 0
// as well.
uint8_t LetterIndex(char c) {
  return c < 'A' ? 0 : static_cast<uint8_t>(c - 'A');
}
// Only a capital 'S' sets the flag; a missing field reads as NUL and clears it.
uint8_t FlagS(char c) {
  return c == 'S' ? 1 : 0;
}
uint8_t FlagN(char c) {
  return c == 'N' ? 1 : 0;
}
// Anything but a digit counts as 0, so a blank or missing field cannot be told from a real '0'.
uint16_t DigitValue(char c) {
  return static_cast<uint16_t>(c >= '0' && c <= '9' ? c - '0' : 0);
}

// The first n digits of a field as a 9-byte base-100 number.
void AmountFieldToBase100(uint8_t* out, const char* field, int n) {
  // The buffer holds up to 31 digits, while nine base-100 bytes hold 18; the amounts summed here
  // have 13.
  char digits[32];
  StoreText(digits, static_cast<int>(sizeof digits), field, n);
  DigitsToBase100(out, digits);
}

// The text the host gives for the code is converted like the printer's names, so code and text are
// always stored together.
void SetConditionConverted(MfdRecordHost& host, ConditionField* condition, uint16_t code) {
  char text[kConditionTextSize];
  CopyText(text, sizeof text, kPrinterEncoding, host.CodePage(), host.ErrorText(static_cast<int16_t>(code)));
  SetCondition(condition, code, text);
}

void StoreQuantity(char* target, int size, const char* field) {
  // FormatText needs a terminated string, so the eight digits are cut out of the reply first.
  char digits[9];
  StoreText(digits, static_cast<int>(sizeof digits), field, 8);
  FormatText(target, static_cast<size_t>(size), "%,#3s", digits);
}

// ---- A: fiscal data

void ParseA(const MfdRegisterTarget& t, MfdRecordHost& host, uint16_t mask, FieldCursor& c) {
  TotalsRecord& totals = t.block->totals;
  if (mask & 1) {
    // The three amounts stand in the reply as 18, 14 and 14 digits; changing the order of the
    // calls would shift the values between the fields.
    StoreAmount(host, totals.grandTotal, c.Take(18), 18);
    StoreAmount(host, totals.icmsRateSum, c.Take(14), 14);
    StoreAmount(host, totals.grossSales, c.Take(14), 14);
  }
  if (mask & 2) StoreText(t.area->LastReductionText, c.Take(84), 84);
  if (mask & 4) {
    // Width of each counter, indexed by its slot in the counters record. With the one character
    // skipped before them the counters take 54 characters.
    static const int kWidths[] = {3, 4, 6, 6, 6, 6, 6, 4, 4, 4, 4};
    c.Skip(1);
    for (int slot = 0; slot < static_cast<int>(sizeof kWidths / sizeof kWidths[0]); ++slot) {
      StoreCounter(t.block->counters, slot, c.Take(kWidths[slot]), kWidths[slot]);
    }
  }
}

// ---- B: payment methods

void ParseB(const MfdRegisterTarget& t, MfdRecordHost& host, uint16_t mask, FieldCursor& c) {
  TotalsRecord& totals = t.block->totals;
  PaymentMethodTable& methods = t.parameters->paymentMethods;
  if (mask & 1) StoreAmount(host, totals.change, c.Take(14), 14);
  // Without a list bit no entry would consume data, and the loop would run to its limit and
  // rewrite the count. Leaving here keeps the stored table when only the change was asked for.
  if ((mask & 14) == 0) return;
  int count = 0;
  while (count < kPaymentSlotCount && c.HasMore()) {
    PaymentMethodEntry& entry = methods.entries[count];
    // Each entry holds just the parts selected by the mask: 35 characters with all three bits, 13
    // with only the amount. Parts that were not selected keep their old content.
    if (mask & 2) entry.kind = static_cast<uint8_t>(DigitValue(*c.Take(1)));
    if (mask & 4) StoreName(host, entry.name, sizeof entry.name, c.Take(21), 21);
    if (mask & 8) StoreAmount(host, totals.paymentAmounts[count], c.Take(13), 13);
    ++count;
  }
  methods.count = static_cast<uint16_t>(count);
  // Methods past the end of the reply are wiped so that none survive from a longer earlier list. A
  // list reply without data therefore empties the whole table.
  for (int i = count; i < PaymentMethodTable::kSlots; ++i) methods.entries[i] = PaymentMethodEntry{};
  totals.ClearPaymentAmountsFrom(count);
}

// ---- C: non-fiscal operations

void ParseC(const MfdRegisterTarget& t, MfdRecordHost& host, uint16_t mask, FieldCursor& c) {
  TotalsRecord& totals = t.block->totals;
  NonFiscalTotalizerTable& table = t.parameters->nonFiscalTotalizers;
  // s1 collects discounts and cancellations, s2 the amounts of the totalisers. Both start at zero
  // because the parts arrive under different mask bits.
  uint8_t s1[kBase100Width9] = {};
  uint8_t s2[kBase100Width9] = {};
  if (mask & 1) {
    uint8_t part[kBase100Width9];
    // Surcharges are stored but stay out of s1.
    StoreAmount(host, totals.nonFiscalSurcharges, c.Take(13), 13);
    const char* discounts = c.Take(13);
    StoreAmount(host, totals.nonFiscalDiscounts, discounts, 13);
    const char* cancellations = c.Take(13);
    StoreAmount(host, totals.nonFiscalCancellations, cancellations, 13);
    AmountFieldToBase100(s1, discounts, 13);
    AmountFieldToBase100(part, cancellations, 13);
    AddBase100(s1, s1, part, kBase100Width9);
  }
  if ((mask & 14) == 0) return;
  int count = 0;
  while (count < NonFiscalTotalizerTable::kSlots && c.HasMore()) {
    if (mask & 2) {
      uint8_t part[kBase100Width9];
      const char* amount = c.Take(13);
      StoreAmount(host, totals.nonFiscalAmounts[count], amount, 13);
      AmountFieldToBase100(part, amount, 13);
      AddBase100(s2, s2, part, kBase100Width9);
    }
    // The printer's name begins with the totaliser's sign: it fills the entry from its start.
    if (mask & 4)
      StoreName(host, reinterpret_cast<char*>(&table.entries[count]), sizeof table.entries[count], c.Take(20),
                20);
    if (mask & 8) StoreCounter(t.block->counters, kNonFiscalCounterSlot + count, c.Take(4), 4);
    ++count;
  }
  table.count = static_cast<uint16_t>(count);
  // The capacity record repeats the count, and ParseN later copies it from the table again, so the
  // two agree.
  t.area->capacity.NonFiscalTotalizerCount = table.count;
  for (int i = count; i < NonFiscalTotalizerTable::kSlots; ++i) {
    table.entries[i] = NonFiscalTotalizerEntry{};
    totals.nonFiscalAmounts[i][0] = '\0';
  }
  // The sums need both bits, as with one alone s1 or s2 would still be zero. Discounts 100 and
  // cancellations 50 with amounts 1000 and 500 give a nonFiscalSum of 1500 and a nonFiscalTotal of
  // 1650.
  if ((mask & 3) == 3) {
    uint8_t total[kBase100Width9];
    AddBase100(total, s1, s2, kBase100Width9);
    StoreBase100Amount16(host, s2, totals.nonFiscalSum, sizeof totals.nonFiscalSum);
    StoreBase100Amount16(host, total, totals.nonFiscalTotal, sizeof totals.nonFiscalTotal);
  }
}

// ---- D and E: ICMS and ISS totalisers and rates

void ParseRates(const MfdRegisterTarget& t, MfdRecordHost& host, uint16_t mask, FieldCursor& c, bool iss) {
  TotalsRecord& totals = t.block->totals;
  // D and E have the same layout; iss only chooses which tables, totals and rate prefix are used.
  TaxRateTable& rates = iss ? t.parameters->issRates : t.parameters->icmsRates;
  char(&totalizers)[kTotalizerCount][kAmountTextSize] = iss ? totals.issTotalizers : totals.icmsTotalizers;
  uint8_t s1[kBase100Width9] = {};
  uint8_t s2[kBase100Width9] = {};
  // The substitution, non-incidence and exemption totalisers (4 to 12) belong to the net sales
  // as much as the rate totals do: the stored rate sum is the day's net ICMS (or ISS).
  uint8_t untaxed[kBase100Width9] = {};
  if (mask & 1) {
    for (int k = 0; k < kTotalizerCount; ++k) {
      const char* field = c.Take(13);
      StoreAmount(host, totalizers[k], field, 13);
      // The first totaliser is stored but enters no sum. k counts from 0, so the second and third
      // go into s1 alone, and from k = 3, the fourth, each goes into both s1 and untaxed.
      if (k >= 1) {
        uint8_t part[kBase100Width9];
        AmountFieldToBase100(part, field, 13);
        AddBase100(s1, s1, part, kBase100Width9);
        if (k >= 3) AddBase100(untaxed, untaxed, part, kBase100Width9);
      }
    }
  }
  if ((mask & 14) == 0) return;
  int count = 0;
  while (count < TaxRateTable::kCapacity && c.HasMore()) {
    if (mask & 2) {
      const char* amount = c.Take(13);
      // The totals record has room for 31 rate totals; later ones are not kept.
      char* total = iss ? totals.IssRateTotal(count) : totals.IcmsRateTotal(count);
      // The amount is already taken, so an entry without room still leaves the cursor at its rate.
      // It is left out of s2 too, which keeps the sum equal to the rate totals that are stored.
      if (total != nullptr) {
        uint8_t part[kBase100Width9];
        host.FormatAmount(amount, total, kAmountTextSize, 13);
        AmountFieldToBase100(part, amount, 13);
        AddBase100(s2, s2, part, kBase100Width9);
      }
    }
    if (mask & 4) {
      const char* rate = c.Take(4);
      char* text = rates.rates[count];
      std::memset(text, 0, sizeof rates.rates[count]);
      // Builds the rate text from four digits: "1800" becomes "T18,00" for ICMS and "S18,00" for
      // ISS. The row was cleared just before, so what follows the sixth character is NUL.
      text[0] = iss ? 'S' : 'T';
      text[1] = rate[0];
      text[2] = rate[1];
      text[3] = ',';
      text[4] = rate[2];
      text[5] = rate[3];
    }
    if (mask & 8) StoreText(rates.indexCodes[count], c.Take(2), 2);
    ++count;
  }
  rates.count = static_cast<uint16_t>(count);
  // Clears rates and totals left from a longer earlier list; the null check covers the entries
  // beyond the room for rate totals.
  for (int i = count; i < TaxRateTable::kCapacity; ++i) {
    std::memset(rates.rates[i], 0, sizeof rates.rates[i]);
    char* total = iss ? totals.IssRateTotal(i) : totals.IcmsRateTotal(i);
    if (total != nullptr) std::memset(total, 0, kAmountTextSize);
  }
  // Needs totalisers and rate totals from the same reply. With 100 and 50 in the second and third
  // totalisers, 200 in the fourth and rate totals of 1000, the total is 1350 and the net sum 1200.
  if ((mask & 3) == 3) {
    uint8_t total[kBase100Width9];
    AddBase100(total, s1, s2, kBase100Width9);
    uint8_t net[kBase100Width9];
    AddBase100(net, s2, untaxed, kBase100Width9);
    StoreBase100Amount16(host, net, iss ? totals.issRateSum : totals.icmsRateSum, kAmountTextSize);
    StoreBase100Amount16(host, total, iss ? totals.issTotal : totals.icmsTotal, kAmountTextSize);
  }
}

// ---- F: management reports

void ParseF(const MfdRegisterTarget& t, MfdRecordHost& host, uint16_t mask, FieldCursor& c) {
  // Bits other than these two select nothing here, and the stored table stays as it is.
  if ((mask & 3) == 0) return;
  ManagementReportTable& table = t.parameters->managementReports;
  int count = 0;
  while (count < ManagementReportTable::kSlots && c.HasMore()) {
    if (mask & 1)
      StoreName(host, table.entries[count].name, sizeof table.entries[count].name, c.Take(26), 26);
    if (mask & 2) StoreCounter(t.block->counters, kManagementCounterSlot + count, c.Take(4), 4);
    ++count;
  }
  // The count covers the entries just read, whether names, counters or both were selected; the
  // names after it are cleared below.
  table.count = static_cast<uint16_t>(count);
  t.area->capacity.ManagementReportCount = table.count;
  for (int i = count; i < ManagementReportTable::kSlots; ++i) table.entries[i] = ManagementReportEntry{};
}

// ---- G: users

void ParseUser(MfdRecordHost& host, UserRecord& user, FieldCursor& c) {
  // Starts from an empty record so that nothing of the former user remains. A full record takes
  // 135 characters of the reply.
  user = UserRecord{};
  user.userNumber = DigitsToWord(c.Take(2), 2);
  StoreName(host, user.identification, sizeof user.identification, c.Take(68), 68);
  char flag = *c.Take(1);
  // Only 'N' or 'n' clears the flag; any other character, a missing one included, sets it.
  user.flag = (flag == 'N' || flag == 'n') ? 0 : 1;
  StoreName(host, user.text1, sizeof user.text1, c.Take(21), 21);
  StoreAmount(host, user.amount, c.Take(18), 18);
  StoreText(user.text2, c.Take(4), 4);
  StoreName(host, user.text3, sizeof user.text3, c.Take(21), 21);
}

void ParseG(const MfdRegisterTarget& t, MfdRecordHost& host, uint16_t mask, FieldCursor& c) {
  FiscalMemoryRecord& memory = t.block->fiscalMemory;
  // The mask is a number here: 1 fills users[0], 2 fills users[1]. Values outside the range that
  // are not the current-user mask change nothing.
  if (mask >= 1 && mask <= kUserRecordCount) {
    ParseUser(host, memory.users[mask - 1], c);
    // Recounted after each record, because the users arrive one per reply.
    memory.UpdateUserCount();
  } else if (mask == kUserCurrentMask) {
    // The current user's identification and flag are the first 69 bytes of the parameters.
    UserRecord user{};
    ParseUser(host, user, c);
    // Relies on the identification and flag also being the first 69 bytes of UserRecord. Moving a
    // member at the start of either structure would put other data into the parameters.
    std::memcpy(t.parameters, &user, 69);
  }
}

// ---- H: programming

void ParseH(const MfdRegisterTarget& t, MfdRecordHost& host, uint16_t mask, FieldCursor& c) {
  ParameterBlock& p = *t.parameters;
  if (mask & 1) {
    StoreName(host, p.cnpjLegend, sizeof p.cnpjLegend, c.Take(11), 11);
    StoreName(host, p.ieLegend, sizeof p.ieLegend, c.Take(11), 11);
    StoreName(host, p.imLegend, sizeof p.imLegend, c.Take(11), 11);
  }
  if (mask & 2) {
    // One block of 12: the symbol in 0 to 3, the number in 5 to 7 and the flags in 9 to 11. The
    // positions between are passed over.
    const char* d = c.Take(12);
    StoreName(host, p.currencySymbol, sizeof p.currencySymbol, d, 4);
    // The printer's number in the shop, three digits as the header parameters program it.
    StoreText(p.ecfNumber, d + 5, 3);
    p.centsFlag = FlagS(d[9]);
    p.extraDecimalFlag = FlagS(d[10]);
    p.issDiscountFlag = FlagS(d[11]);
  }
  if (mask & 4) {
    // The three texts fill the block exactly, 71 + 71 + 281 = 423. The first NUL also ends the
    // printable copy, which is built from the same characters.
    const char* d = c.Take(423);
    StoreName(host, p.companyName, sizeof p.companyName, d, 71);
    StoreName(host, p.tradeName, sizeof p.tradeName, d + 71, 71);
    StoreName(host, p.address, sizeof p.address, d + 142, 281);
    // The printable copy: attribute pairs (SYN and the byte after it) dropped, line breaks as
    // blanks.
    char printable[424] = {};
    int n = 0;
    for (int i = 0; i < 423 && d[i] != '\0'; ++i) {
      if (static_cast<uint8_t>(d[i]) == kSynAttribute) {
        // Steps over the attribute byte, unless the text ends right after SYN; the NUL must stay
        // in sight of the loop condition. "A", SYN, its byte, "B" and a line feed become "AB" and
        // a blank.
        if (d[i + 1] != '\0') ++i;
        continue;
      }
      printable[n++] = (d[i] == '\r' || d[i] == '\n') ? ' ' : d[i];
    }
    CopyText(p.clichePrint, sizeof p.clichePrint, kPrinterEncoding, host.CodePage(), printable);
  }
  if (mask & 8) {
    const char* d = c.Take(6);
    // Target order is the digit order of the reply: three ICMS values, then the three for ISS.
    int16_t* targets[] = {&p.taxSubstitutionIcms, &p.exemptIcms, &p.notLeviedIcms,
                          &p.taxSubstitutionIss,  &p.exemptIss,  &p.notLeviedIss};
    for (int i = 0; i < 6; ++i) *targets[i] = static_cast<int16_t>(DigitValue(d[i]));
  }
}

// ---- I: characteristics

void ParseI(const MfdRegisterTarget& t, MfdRecordHost& host, uint16_t mask, FieldCursor& c) {
  IdentificationRecord& id = t.block->identification;
  FiscalMemoryRecord& memory = t.block->fiscalMemory;
  if (mask & 1) {
    // The texts use characters 0 to 71 and the model letter is the last one, 81; those between are
    // not kept.
    const char* d = c.Take(82);
    StoreText(id.brand, d, 21);
    StoreText(id.modelName, d + 21, 21);
    StoreText(id.printerType, d + 42, 8);
    StoreText(id.fabricationNumber, d + 50, 22);
    t.area->capacity.ModelLetter = static_cast<uint8_t>(d[81]);
  }
  if (mask & 2) {
    StoreText(memory.characteristicsText, c.Take(27), 27);
    StoreAmount(host, memory.characteristicsAmount, c.Take(18), 18);
    c.Skip(1);
    StoreText(memory.characteristicsCode, c.Take(3), 3);
    StoreText(memory.characteristicsMark, c.Take(4), 4);
    StoreText(memory.characteristicsNote, c.Take(42), 42);
  }
  // Not kept, but it has to be passed, or the clock behind it would be read 16 characters too
  // early.
  if (mask & 4) c.Skip(16);
  if (mask & 8) {
    char clock[22];
    StoreText(clock, static_cast<int>(sizeof clock), c.Take(21), 21);
    t.block->clock.SetDateTime(clock);
  }
  if (mask & 16) {
    // The order is that of the three-digit codes in the reply. The identification's condition must
    // stay last, since the check after the loop looks at the last code read.
    ConditionField* conditions[] = {&memory.condition, &t.block->mfd.condition, &t.block->printing.condition,
                                    &t.block->clock.condition, &id.condition};
    uint16_t last = 0;
    for (ConditionField* condition : conditions) {
      last = DigitsToWord(c.Take(3), 3);
      SetConditionConverted(host, condition, last);
    }
    // Code 0 in the identification's condition empties the list of logged codes. The caller may
    // pass no list.
    if (last == 0 && t.loggedCodes != nullptr) {
      for (int i = 0; i < kLoggedCodeSlots; ++i) t.loggedCodes[i] = 0;
    }
  }
  if (mask & 32) {
    int count = 0;
    // Up to ten entries of 45 characters, a two-digit number and its text.
    while (count < 10 && c.HasMore()) {
      FiscalMemoryEntry& entry = memory.registrations[count];
      entry.number = DigitsToWord(c.Take(2), 2);
      StoreText(entry.text, c.Take(43), 43);
      ++count;
    }
    memory.registrationCount = static_cast<uint16_t>(count);
    for (int i = count; i < 10; ++i) memory.registrations[i] = FiscalMemoryEntry{};
  }
}

// ---- J and K: basic software and GT encoding keys

void ParseJ(const MfdRegisterTarget& t, uint16_t mask, FieldCursor& c) {
  // The mask is compared as a whole: exactly 2 means one firmware version, and any other value is
  // read as the list of software versions.
  if (mask == 2) {
    StoreText(t.block->identification.firmwareVersion, c.Take(30), 30);
    return;
  }
  FiscalMemoryRecord& memory = t.block->fiscalMemory;
  int count = 0;
  while (count < 10 && c.HasMore()) {
    StoreText(memory.softwareVersions[count], c.Take(30), 30);
    ++count;
  }
  memory.softwareVersionCount = static_cast<uint16_t>(count);
  for (int i = count; i < 10; ++i)
    std::memset(memory.softwareVersions[i], 0, sizeof memory.softwareVersions[i]);
}

void ParseK(const MfdRegisterTarget& t, uint16_t mask, FieldCursor& c) {
  char* gt = t.parameters->gtEncoding;
  const int gtSize = static_cast<int>(sizeof t.parameters->gtEncoding);
  // The encoding in use comes alone with mask 2 and leaves the stored list of keys untouched.
  if (mask == 2) {
    StoreText(gt, gtSize, c.Take(11), 11);
    return;
  }
  FiscalMemoryRecord& memory = t.block->fiscalMemory;
  int count = 0;
  while (count < 12 && c.HasMore()) {
    StoreText(memory.gtEncodingKeys[count], c.Take(32), 32);
    ++count;
  }
  memory.gtEncodingKeyCount = static_cast<uint16_t>(count);
  for (int i = count; i < 12; ++i) std::memset(memory.gtEncodingKeys[i], 0, sizeof memory.gtEncodingKeys[i]);
  // The last key of the list is taken as the one in use, and its first 11 characters are copied:
  // with three keys it is gtEncodingKeys[2]. An empty list clears the encoding too.
  if (count == 0) {
    std::memset(gt, 0, static_cast<size_t>(gtSize));
  } else {
    StoreText(gt, gtSize, memory.gtEncodingKeys[count - 1], 11);
  }
}

// ---- L: sale information

void ParseL(const MfdRegisterTarget& t, MfdRecordHost& host, uint16_t mask, FieldCursor& c) {
  SaleRecord& sale = t.block->sale;
  if (mask & 1) {
    // Character 0 is the state letter, 1 the state digit, 2 to 7 the state text and 8 to 11 the
    // item count. The sums follow as fields of their own.
    const char* d = c.Take(12);
    sale.documentState = LetterIndex(d[0]);
    sale.stateDigit = DigitValue(d[1]);
    // With digit 0 the text is cleared whatever the reply holds in its place.
    if (sale.stateDigit == 0) {
      std::memset(sale.stateText, 0, sizeof sale.stateText);
    } else {
      StoreText(sale.stateText, d + 2, 6);
    }
    sale.itemCount = DigitsToWord(d + 8, 4);
    for (auto& sum : sale.sums) StoreAmount(host, sum, c.Take(13), 13);
  }
  if (mask & 2) {
    sale.lastItemNumber = DigitsToWord(c.Take(4), 4);
    StoreText(sale.lastItemCode, c.Take(26), 26);
    StoreQuantity(sale.lastItemQuantity, sizeof sale.lastItemQuantity, c.Take(8));
    StoreAmount(host, sale.lastItemTotal, c.Take(12), 12);
    sale.counter1 = DigitsToWord(c.Take(4), 4);
    StoreAmount(host, sale.counter1Amount, c.Take(12), 12);
    sale.counter2 = DigitsToWord(c.Take(4), 4);
    StoreAmount(host, sale.counter2Amount, c.Take(12), 12);
    sale.counter3 = DigitsToWord(c.Take(4), 4);
    // The low four bits of the character are its digit: '3' is 0x33 and gives 3. A missing
    // character gives 0.
    sale.paymentDigit = static_cast<uint16_t>(*c.Take(1) & 0x0F);
    sale.paymentMethodNumber = DigitsToWord(c.Take(2), 2);
    // Methods are numbered from 1 in the reply and from 0 in the table, so number 1 points to the
    // name at index 0. A number outside the table gets slot 0.
    sale.paymentMethodNameSlot =
        (sale.paymentMethodNumber >= 1 && sale.paymentMethodNumber <= kPaymentSlotCount)
            ? PaymentNameSlot(sale.paymentMethodNumber - 1)
            : 0;
    StoreAmount(host, sale.paymentAmount, c.Take(13), 13);
    for (auto& amount : sale.paymentAmounts) StoreAmount(host, amount, c.Take(13), 13);
  }
  if (mask & 4) {
    StoreAmount(host, sale.lastItemAmount, c.Take(13), 13);
    char rate[6];
    StoreText(rate, static_cast<int>(sizeof rate), c.Take(5), 5);
    // The field holds the five characters of "18,00" without room for a NUL.
    char formatted[16];
    FormatText(formatted, sizeof formatted, "%,2s", rate);
    StoreFullWidth(sale.lastItemRate, sizeof sale.lastItemRate, formatted);
    const char* d = c.Take(4);  // d[18] .. d[21]
    // Characters 0, 2 and 3 of these four are kept; the one at 1 is passed over.
    sale.documentDigit = static_cast<uint16_t>(d[0] & 0x0F);
    sale.documentKind = LetterIndex(d[2]);
    sale.documentLetter = LetterIndex(d[3]);
  }
  if (mask & 8) {
    const char* d = c.Take(8);
    // Three two-digit counts at 2, 4 and 6; the first two characters of the block are not used.
    for (int i = 0; i < 3; ++i) t.block->documentState.counts[i] = DigitsToWord(d + 2 + 2 * i, 2);
  }
  if (mask & 16) {
    // A first pass gives slots with a named method a formatted zero and blanks the rest. The
    // second then overwrites them in order while data remains, so a short reply leaves zeros for
    // named methods and not amounts of an earlier sale. The names come from the table that ParseB
    // fills.
    const PaymentMethodTable& methods = t.parameters->paymentMethods;
    for (int k = 0; k < kPaymentSlotCount; ++k) {
      PaymentSlot& slot = sale.paymentSlots[k];
      int32_t index = PaymentNameIndex(slot.nameSlot);
      bool named = index >= 0 && methods.At(index).name[0] != '\0';
      if (named) {
        host.FormatAmount("0", slot.amount, sizeof slot.amount, 1);
      } else {
        std::memset(slot.amount, 0, sizeof slot.amount);
      }
    }
    for (int k = 0; k < kPaymentSlotCount && c.HasMore(); ++k) {
      StoreAmount(host, sale.paymentSlots[k].amount, c.Take(13), 13);
    }
  }
}

// ---- M: credit or debit transactions

void ParseM(const MfdRegisterTarget& t, MfdRecordHost& host, uint16_t mask, FieldCursor& c) {
  DocumentStateRecord& state = t.block->documentState;
  // Only the exact masks 1, 2 and 4 address a default record; a combination such as 3 gives -1 and
  // falls through to the test of bit 32.
  int record = mask == 1 ? 0 : mask == 2 ? 1 : mask == 4 ? 2 : -1;
  if (record >= 0) {
    PaymentRecord& target = state.defaultRecords[record];
    host.ParsePaymentRecords(c.Rest(), &target, 1);
    // The replacement has to follow the first parse, because firstCount of the parsed record
    // decides whether it is needed.
    if (mask == 4 && target.firstCount == 0) host.ParsePaymentRecords(kDefaultCreditRecord, &target, 1);
  } else if (mask & 32) {
    // The returned number of records becomes the count, with the size of the array as the upper
    // bound.
    state.recordCount = static_cast<uint16_t>(
        host.ParsePaymentRecords(c.Rest(), state.records, static_cast<int16_t>(kDocumentPaymentRecordCount)));
  }
}

// ---- N: miscellaneous

void ParseN(const MfdRegisterTarget& t, MfdRecordHost& host, uint16_t mask, FieldCursor& c) {
  // Only moves the cursor to the fields behind it. The next field is 121 characters wide, of which
  // 120 are stored.
  if (mask & 1) c.Skip(21);
  if (mask & 2)
    StoreName(host, t.area->ApplicationIdText, sizeof t.area->ApplicationIdText, c.Take(121), 120);
  if (mask & 4) {
    // Ten two-digit numbers at 0 to 19, then flags in which 'N' means not programmed.
    const char* d = c.Take(25);
    CapacityRecord& cap = t.area->capacity;
    cap.PaymentMethodCount = DigitsToWord(d, 2);
    cap.PaymentMethodCapacity = DigitsToWord(d + 2, 2);
    // This count and that of the management reports come from the parameter tables and not from
    // characters 4 and 8 of the reply. They are those of the last C and F replies, if these came
    // before.
    cap.NonFiscalTotalizerCount = t.parameters->nonFiscalTotalizers.count;
    cap.NonFiscalTotalizerCapacity = DigitsToWord(d + 6, 2);
    cap.ManagementReportCount = t.parameters->managementReports.count;
    cap.ManagementReportCapacity = DigitsToWord(d + 10, 2);
    cap.IcmsRateCount = DigitsToWord(d + 12, 2);
    cap.IcmsRateCapacity = DigitsToWord(d + 14, 2);
    cap.IssRateCount = DigitsToWord(d + 16, 2);
    cap.IssRateCapacity = DigitsToWord(d + 18, 2);
    cap.HeaderNotProgrammed = FlagN(d[20]);
    cap.ProgrammingBlocked = (FlagN(d[21]) != 0 || t.block->mfd.condition.code == 191) ? 1 : 0;
    cap.GtEncodingNotProgrammed = FlagN(d[22]);
    cap.OperationParametersNotProgrammed = FlagN(d[24]);
  }
}

// ---- O, P (short form) and o, p (long form): cheque layouts

void ParseChequeLayout(const MfdRegisterTarget& t, char letter, FieldCursor& c) {
  static const char kShortForm[] = "{3d3d2d2d2d2d2d2d2d3d2d3d3d2d3d1d20s}";
  static const char kLongForm[] = "{4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d1d20s}";
  char input[kRegisterDataMax + 1];
  StoreText(input, static_cast<int>(sizeof input), c.Rest(), kRegisterDataMax);
  ChequeLayoutRecord layout{};
  // The letter's case chooses the field widths. The scanner writes straight into the record, so
  // its member order must match the format, and a failed scan leaves the table untouched.
  if (ScanFields(input, (letter == 'O' || letter == 'P') ? kShortForm : kLongForm, &layout) != kScanOk)
    return;
  // Ends the name for certain, even when the scanned text fills the whole field.
  layout.name[sizeof layout.name - 1] = '\0';
  // Bank 0 marks a free record in the table, so a layout with that number could not be kept apart
  // from an empty one.
  if (layout.bank == 0) return;
  // The printer's layout replaces the one of the same bank, or takes the first free record.
  ChequeLayoutTable& table = t.parameters->chequeLayouts;
  int slot = -1;
  // The whole table is searched for the bank before any free record is considered. With banks 1, 0
  // and 5 stored, a new layout for bank 5 replaces the third record; taking the first gap would
  // leave bank 5 in twice.
  for (int i = 0; i < ChequeLayoutTable::kCapacity && slot < 0; ++i) {
    if (table.records[i].bank == layout.bank) slot = i;
  }
  for (int i = 0; i < ChequeLayoutTable::kCapacity && slot < 0; ++i) {
    if (table.records[i].bank == 0) slot = i;
  }
  // A full table without this bank keeps what it has, and the new layout is dropped.
  if (slot < 0) return;
  // The reply's record must not replace the rank held for this place, so it is fetched before the
  // record is overwritten.
  layout.rank = table.records[slot].rank;
  table.records[slot] = layout;
  int count = 0;
  // Counted anew because a replacement adds no record, while filling a free one does.
  for (const ChequeLayoutRecord& r : table.records) count += r.bank != 0 ? 1 : 0;
  table.count = static_cast<uint16_t>(count);
}

// ---- Q and T: registered and cancelled items

void ParseItem(const MfdRegisterTarget& t, MfdRecordHost& host, uint16_t mask, FieldCursor& c,
               bool cancelled) {
  // The mask is the item number. An unknown item or an empty reply returns before the item is
  // reset, so the stored one survives.
  SaleItem* item = t.block->sale.Item(mask);
  if (item == nullptr || c.Empty()) return;
  *item = SaleItem{};
  item->number = mask;
  StoreText(item->code, c.Take(26), 26);
  StoreQuantity(item->quantity, sizeof item->quantity, c.Take(8));
  StoreAmount(host, item->amount1, c.Take(12), 12);
  StoreAmount(host, item->amount2, c.Take(12), 12);
  StoreAmount(host, item->total, c.Take(12), 12);
  // Q and T write the same item, so the later reply decides whether it counts as cancelled.
  item->cancelled = cancelled ? 1 : 0;
}

// ---- R: printing characteristics

void ParseR(const MfdRegisterTarget& t, uint16_t mask, FieldCursor& c) {
  PrintingRecord& printing = t.block->printing;
  if (mask & 1) {
    const char* d = c.Take(36);
    // Character positions of flags 0 .. 18.
    static const int kSources[19] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 19, 20, 21, 13, 14, 15, 16, 24};
    // The table maps flag to character: flag 9 comes from character 10 and flag 10 from character
    // 9. The lowest bit is enough for both notations, as '1' and 'S' are odd codes while '0', 'N'
    // and NUL are even.
    for (int i = 0; i < 19; ++i) printing.flags[i] = static_cast<uint8_t>(d[kSources[i]] & 1);
  }
  if (mask & 2) {
    const char* d = c.Take(60);
    StoreText(printing.text, d, 35);
    // Two-digit numbers at 36, 38, 40 and 42; character 35, between them and the text, is passed
    // over.
    for (int i = 0; i < 4; ++i) printing.numbers[i] = DigitsToWord(d + 36 + 2 * i, 2);
    printing.number4 = DigitsToWord(d + 44, 4);
    printing.number2 = DigitsToWord(d + 48, 3);
    printing.number3 = DigitsToWord(d + 51, 3);
    // Six digits can exceed 16 bits, and only the remainder is kept: 070000 is stored as 4464.
    printing.number1 = DigitsToNumber(d + 54, 6) % 65536u;
  }
}

// ---- S: detail-tape memory device

void ParseS(const MfdRegisterTarget& t, MfdRecordHost& host, FieldCursor& c) {
  MfdRecord& mfd = t.block->mfd;
  // The mask plays no part for this letter; the block of 200 is always read whole.
  const char* d = c.Take(200);
  StoreText(mfd.text1, d, 47);
  uint16_t code = DigitsToWord(d + 47, 3);
  // A code of 319 or more leaves the former condition in place, while the other fields are still
  // updated.
  if (code < kMfdConditionLimit) SetConditionConverted(host, &mfd.condition, code);
  mfd.SetCapacityMegabytes(DigitsToNumber(d + 50, 4));
  uint32_t first = DigitsToNumber(d + 55, 9);
  uint32_t second = DigitsToNumber(d + 64, 9);
  // The caller may ask for the two parts as well as their sum; a null pointer means it does not.
  if (t.usedSizeParts != nullptr) {
    t.usedSizeParts[0] = first;
    t.usedSizeParts[1] = second;
  }
  // Two nine-digit numbers add up to at most 1999999998, which fits in 32 bits.
  mfd.usedBytes = first + second;
  if (t.mfdUsedBytes != nullptr) *t.mfdUsedBytes = mfd.usedBytes;
  StoreText(mfd.text2, d + 73, 127);
}

// ---- U: serial and printing options

void ParseU(const MfdRegisterTarget& t, uint16_t mask, FieldCursor& c) {
  // Passed over so that the options selected by the next bits are read from their own place.
  if (mask & 1) c.Skip(70);
  if (mask & 2) {
    // Only the first three of the 32 characters are kept, but all are taken because the serial
    // settings may follow.
    const char* d = c.Take(32);
    t.parameters->quantityDecimals = static_cast<int16_t>(DigitValue(d[0]));
    t.parameters->printQuantityDecimals = FlagS(d[1]);
    t.parameters->printUnitPriceDecimals = FlagS(d[2]);
  }
  if (mask & 4) {
    const char* d = c.Take(6);
    SerialSettingsRecord& s = t.block->serialSettings;
    s.setting0 = DigitValue(d[0]);
    s.setting1 = DigitValue(d[1]);
    s.setting2 = DigitValue(d[2]);
    s.setting3 = DigitValue(d[3]);
    s.setting4 = DigitValue(d[4]);
    s.setting5 = DigitValue(d[5]);
  }
}

}  // namespace

void StoreBase100Amount16(MfdRecordHost& host, const uint8_t* value, char* output, int outputSize) {
  char digits[24];
  // Pads with zeros on the left to the 16 digits announced to FormatAmount: a sum of 1650 becomes
  // "0000000000001650".
  RightAlign(digits, Base100ToText9(value), 16, '0');
  digits[16] = '\0';
  host.FormatAmount(digits, output, outputSize, 16);
}

void ParseMfdRegister(const MfdRegisterTarget& target, MfdRecordHost& host, char letter, uint16_t mask,
                      const char* data, int32_t length) {
  // The three record pointers are required, and without one of them nothing is changed. The other
  // pointers of the target are optional and tested where they are used.
  if (target.block == nullptr || target.area == nullptr || target.parameters == nullptr) return;
  // A query copying a field meanwhile sees it before or after this register, never half done.
  RecordsHold records;
  // The cursor works on its own copy of the data, so the caller's buffer is not read again after
  // this line. Each call handles one register from its first character.
  FieldCursor cursor(data, length);
  switch (letter) {
    case 'A':
      ParseA(target, host, mask, cursor);
      break;
    case 'B':
      ParseB(target, host, mask, cursor);
      break;
    case 'C':
      ParseC(target, host, mask, cursor);
      break;
    case 'D':
      ParseRates(target, host, mask, cursor, false);
      break;
    case 'E':
      ParseRates(target, host, mask, cursor, true);
      break;
    case 'F':
      ParseF(target, host, mask, cursor);
      break;
    case 'G':
      ParseG(target, host, mask, cursor);
      break;
    case 'H':
      ParseH(target, host, mask, cursor);
      break;
    case 'I':
      ParseI(target, host, mask, cursor);
      break;
    case 'J':
      ParseJ(target, mask, cursor);
      break;
    case 'K':
      ParseK(target, mask, cursor);
      break;
    case 'L':
      ParseL(target, host, mask, cursor);
      break;
    case 'M':
      ParseM(target, host, mask, cursor);
      break;
    case 'N':
      ParseN(target, host, mask, cursor);
      break;
    case 'O':
    case 'P':
    case 'o':
    case 'p':
      ParseChequeLayout(target, letter, cursor);
      break;
    case 'Q':
      ParseItem(target, host, mask, cursor, false);
      break;
    case 'T':
      ParseItem(target, host, mask, cursor, true);
      break;
    case 'R':
      ParseR(target, mask, cursor);
      break;
    case 'S':
      ParseS(target, host, cursor);
      break;
    case 'U':
      ParseU(target, mask, cursor);
      break;
    default:
      break;  // the other letters carry nothing that is kept
  }
}

void WriteMfdPrinterErrorLog(PrinterErrorLog& log, const DeviceSnapshot& block, const char* userCnpj,
                             int16_t code, int32_t slot) {
  // The sources point into block and do not copy it, so the snapshot has to stay alive and
  // unchanged until the log call returns.
  PrinterLogSources sources{&block.identification, &block.mfd, &block.clock, &block.counters, userCnpj};
  log.WritePrinterErrorLog(code, slot, sources);
}
