// Tests of the parameter set: its stored positions and defaults, the tax-rate normal form, and
// find, insert, erase, replace, move and merge of each table on the model-letter rules.
#include "records/parameter_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Exercises fixed-size parameter tables in which a count tells how many leading entries are in
// use. Incoming text is first brought to its stored form, cut or normalised, and only then
// compared with the entries, so different spellings can meet the same entry. Changes answer true
// when something was stored or moved, and false for bad input, a full table or nothing to do.
// Lookups answer a position or kNotFound. The two model letters select how digits in a tax-rate
// text are read: as a position before G, as the printer's own index from G on. Each test owns its
// tables, so they can run in any order.
constexpr uint8_t kModelF = 'F';
constexpr uint8_t kModelG = 'G';

// The length is bounded by the field width, so a code that fills its field without a terminator is
// not read into the next one.
std::string Rate(const TaxRateTable& t, int i) {
  return std::string(t.rates[i], strnlen(t.rates[i], 8));
}
std::string Index(const TaxRateTable& t, int i) {
  return std::string(t.indexCodes[i], strnlen(t.indexCodes[i], 3));
}

// ---- Layout and defaults ----

TEST(ParameterSetTest, FieldsSitAtTheirStoredPositions) {
  auto set = std::make_unique<ParameterSet>();
  std::strcpy(set->userIm, "IM");
  set->icmsRates.count = 0x0102;
  set->paymentMethods.entries[1].kind = 4;
  set->notLeviedIss = 0x0203;
  set->quantityDecimals = 2;
  set->userLogo.width = 240;
  set->chequeLayouts.records[0].bank = 341;
  std::strcpy(set->gtEncoding, "PERNAMBUCO");
  std::strcpy(set->fileName, "C:\\X.CFG");
  std::strcpy(set->applicationId, "APP");
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(set.get());
  // Joins two bytes with the low one first, as the block stores them. 0x0102 and 0x0203 have
  // unequal bytes, so a swapped order would show.
  auto u16 = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8; };
  EXPECT_STREQ("IM", reinterpret_cast<const char*>(bytes + 42));
  // Not assigned above: the currency texts, the 1 at 68 and the 1 at 3332 come from the
  // constructor's defaults and check those positions too.
  EXPECT_STREQ("R$", reinterpret_cast<const char*>(bytes + 63));
  EXPECT_EQ(1, bytes[68]);
  EXPECT_EQ(0x0102, u16(492));
  // Table start 1376, 2 bytes of count, then one whole 22-byte entry: the kind is the first byte
  // of an entry and the name follows it.
  EXPECT_EQ(4, bytes[1376 + 2 + 22]);
  EXPECT_EQ(1, u16(3332));
  EXPECT_EQ(0x0203, u16(3342));
  EXPECT_EQ(2, u16(3366));
  EXPECT_STREQ("REAL", reinterpret_cast<const char*>(bytes + 3370));
  EXPECT_STREQ("REAIS", reinterpret_cast<const char*>(bytes + 3396));
  EXPECT_EQ(240, u16(3422 + 6272));
  EXPECT_EQ(341, u16(10545 + 2));
  EXPECT_STREQ("PERNAMBUCO", reinterpret_cast<const char*>(bytes + 16971));
  EXPECT_STREQ("C:\\X.CFG", reinterpret_cast<const char*>(bytes + 17405));
  EXPECT_STREQ("APP", reinterpret_cast<const char*>(bytes + 19521));
}

TEST(ParameterSetTest, FreshSetHoldsTheDefaultsAndEmptyTables) {
  auto set = std::make_unique<ParameterSet>();
  EXPECT_STREQ("R$", set->currencySymbol);
  EXPECT_STREQ("REAL", set->currencySingular);
  EXPECT_STREQ("REAIS", set->currencyPlural);
  EXPECT_EQ(1, set->centsFlag);
  EXPECT_EQ(3, +set->quantityDecimals);
  // The braced list copies the six fields into plain int16_t values, so the loop holds no
  // reference into the stored layout.
  for (int16_t v : {set->taxSubstitutionIcms, set->exemptIcms, set->notLeviedIcms, set->taxSubstitutionIss,
                    set->exemptIss, set->notLeviedIss}) {
    EXPECT_EQ(1, v);
  }
  EXPECT_EQ(0, +set->icmsRates.count);
  EXPECT_EQ(0, +set->issRates.count);
  EXPECT_EQ(0, +set->paymentMethods.count);
  EXPECT_EQ(0, +set->nonFiscalTotalizers.count);
  EXPECT_EQ(0, +set->managementReports.count);
  EXPECT_EQ(0, +set->chequeLayouts.count);
  EXPECT_STREQ("", set->userCnpj);
  EXPECT_STREQ("", set->fileName);
}

TEST(ParameterSetTest, SetDefaultsClearsTheParametersButNotTheFileTexts) {
  auto set = std::make_unique<ParameterSet>();
  set->icmsRates.Add("T18", kModelF);
  std::strcpy(set->userCnpj, "123");
  std::strcpy(set->currencySymbol, "US$");
  std::strcpy(set->fileName, "PARAM.CFG");
  std::strcpy(set->receiptText, "Obrigado");
  // The reset covers the tables, the CNPJ and the currency, but leaves fileName and receiptText.
  // Code that needs those blank has to clear them itself.
  set->SetDefaults();
  EXPECT_EQ(0, +set->icmsRates.count);
  EXPECT_STREQ("", set->userCnpj);
  EXPECT_STREQ("R$", set->currencySymbol);
  EXPECT_STREQ("PARAM.CFG", set->fileName);
  EXPECT_STREQ("Obrigado", set->receiptText);
}

// ---- Tax rates ----

TEST(TaxRateTableTest, ParseTaxRateCodeNormalForms) {
  struct Case {
    const char* text;
    const char* normal;  // null: refused
  };
  // The normal form is an optional two-digit index, T or S, two whole digits, a comma, two
  // decimals and a percent sign. Without a comma, one, two or four digits are read, so T1800 is
  // 18,00 while T180 is refused as ambiguous. Decimals are padded or cut, not rounded, and reading
  // stops at a second comma.
  const Case cases[] = {
      {"T18", "T18,00%"},       {"T18,00", "T18,00%"}, {"T1800", "T18,00%"},  {"T5,5", "T05,50%"},
      {"T5", "T05,00%"},        {"S05,00", "S05,00%"}, {"01T7", "01T07,00%"}, {"01T18,00", "01T18,00%"},
      {"T18,5%", "T18,50%"},    {"T1,234", "T01,23%"}, {"T5%", "T05,00%"},    {"S18", "S18,00%"},
      {"%18", nullptr},         {"T123,4", nullptr},   {"T180", nullptr},     {"T", nullptr},
      {"X18", nullptr},         {"01T", nullptr},      {"T18,", nullptr},     {"T18,x", nullptr},
      {"T1234567890", nullptr}, {"", nullptr},         {"TAB", nullptr},      {"T1,2,3", "T01,20%"},
  };
  for (const Case& c : cases) {
    char out[kTaxRateCodeSize];
    // The filler shows that a refused text still writes an empty string, so callers find no
    // leftover bytes in the output.
    std::memset(out, 'x', sizeof(out));
    const bool ok = TaxRateTable::ParseTaxRateCode(c.text, out);
    EXPECT_EQ(c.normal != nullptr, ok) << c.text;
    EXPECT_STREQ(c.normal != nullptr ? c.normal : "", out) << c.text;
  }
  char out[kTaxRateCodeSize];
  EXPECT_FALSE(TaxRateTable::ParseTaxRateCode(nullptr, out));
}

TEST(TaxRateTableTest, KnownRatesAreNotAddedTwice) {
  TaxRateTable t{};
  EXPECT_TRUE(t.Add("T18", kModelF));
  // Both texts normalise to the same rate, so the second is a duplicate. The result is false for a
  // duplicate and for unreadable text alike; it does not tell which.
  EXPECT_FALSE(t.Add("T18,00", kModelF));
  EXPECT_TRUE(t.Add("T5", kModelF));
  EXPECT_FALSE(t.Add("nonsense", kModelF));
  ASSERT_EQ(2, +t.count);
  // The table stores the rate without the percent sign of the normal form.
  EXPECT_EQ("T18,00", Rate(t, 0));
  EXPECT_EQ("T05,00", Rate(t, 1));
  EXPECT_EQ("", Index(t, 1));
}

TEST(TaxRateTableTest, AtShowsTheIndexFromModelG) {
  TaxRateTable t{};
  t.Add("01T18,00", kModelG);
  t.Add("T07", kModelG);
  EXPECT_STREQ("01T18,00", t.At(0, kModelG));
  EXPECT_STREQ("T18,00", t.At(0, kModelF));
  EXPECT_STREQ("T07,00", t.At(1, kModelG));  // no index code
  std::memcpy(t.indexCodes[1], "00", 3);
  EXPECT_STREQ("T07,00", t.At(1, kModelG));  // a zero index counts as none
  // Positions at the count, at the capacity and below zero give an empty string, not null, so the
  // result can be used as text directly.
  EXPECT_STREQ("", t.At(2, kModelG));
  EXPECT_STREQ("", t.At(40, kModelG));
  EXPECT_STREQ("", t.At(-1, kModelG));
}

TEST(TaxRateTableTest, FindByPositionRateAndIndex) {
  TaxRateTable t{};
  // The index codes deliberately disagree with the positions: index 02 sits at position 0 and 01
  // at position 1. That way "01" gives 0 on model F and 1 on model G, and a mix-up of the two
  // readings shows.
  t.Add("02T18,00", kModelG);
  t.Add("01T12,00", kModelG);
  t.Add("03S05,00", kModelG);
  struct Case {
    const char* text;
    uint8_t model;
    uint16_t found;
  };
  const Case cases[] = {
      // Before model G two digits are a 1-based position.
      {"01", kModelF, 0},
      {"03", kModelF, 2},
      {"03T", kModelF, 2},
      {"04", kModelF, kNotFound},
      {"00", kModelF, kNotFound},
      // From model G they are the printer's index, with or without the rate letter.
      {"01", kModelG, 1},
      {"01T", kModelG, 1},
      {"03S", kModelG, 2},
      {"03T", kModelG, kNotFound},
      {"07", kModelG, kNotFound},
      // A rate in any form; its index must agree from model G.
      {"T12", kModelF, 1},
      {"T12", kModelG, 1},
      {"02T12,00", kModelF, 1},
      {"02T12,00", kModelG, kNotFound},
      {"01T12", kModelG, 1},
      {"S5", kModelG, 2},
      {"T5", kModelG, kNotFound},
      {"bad", kModelG, kNotFound},
  };
  // A rate without an index matches on the rate alone for both models. With "02T12,00" model F
  // ignores the 02 and finds position 1, while model G refuses it because T12 carries index 01.
  for (const Case& c : cases) EXPECT_EQ(c.found, t.Find(c.text, c.model)) << c.text << " model " << c.model;
  EXPECT_EQ(kNotFound, t.Find(nullptr, kModelG));
}

TEST(TaxRateTableTest, InsertAtAnIndexAndReplaceKnownRates) {
  TaxRateTable t{};
  t.Add("T18", kModelF);
  t.Add("T12", kModelF);
  EXPECT_TRUE(t.Insert(0, "T07", kModelF));
  // An index equal to the count is allowed and appends. The order is now T07, T18, T12, T25.
  EXPECT_TRUE(t.Insert(3, "T25", kModelF));
  EXPECT_FALSE(t.Insert(5, "T03", kModelF));  // past the count
  EXPECT_FALSE(t.Insert(-2, "T03", kModelF));
  ASSERT_EQ(4, +t.count);
  EXPECT_EQ("T07,00", Rate(t, 0));
  EXPECT_EQ("T18,00", Rate(t, 1));
  EXPECT_EQ("T25,00", Rate(t, 3));
  // A known rate at an explicit index moves to the end with the new index code.
  EXPECT_TRUE(t.Insert(0, "05T18", kModelF));
  ASSERT_EQ(4, +t.count);
  EXPECT_EQ("T07,00", Rate(t, 0));
  EXPECT_EQ("T12,00", Rate(t, 1));
  EXPECT_EQ("T18,00", Rate(t, 3));
  EXPECT_EQ("05", Index(t, 3));
}

TEST(TaxRateTableTest, EraseAndReplaceAt) {
  TaxRateTable t{};
  t.Add("T01", kModelF);
  t.Add("T02", kModelF);
  t.Add("T03", kModelF);
  EXPECT_TRUE(t.Erase(0));
  // After the first erase the count is 2, so index 2 is already outside although its slot exists.
  EXPECT_FALSE(t.Erase(2));
  EXPECT_FALSE(t.Erase(-1));
  ASSERT_EQ(2, +t.count);
  EXPECT_EQ("T02,00", Rate(t, 0));
  EXPECT_EQ("", Rate(t, 2));  // the freed slot is cleared
  // Replacing is an erase followed by an append: T02 goes, T03 slides to 0 and the new rate lands
  // at 1. Positions held from before the call are no longer valid.
  EXPECT_TRUE(t.ReplaceAt(0, "09S04"));
  ASSERT_EQ(2, +t.count);
  EXPECT_EQ("T03,00", Rate(t, 0));
  EXPECT_EQ("S04,00", Rate(t, 1));
  EXPECT_EQ("09", Index(t, 1));
  EXPECT_FALSE(t.ReplaceAt(5, "T10"));
  // The text must be parsed before anything is erased; otherwise a bad replacement would cost the
  // old rate. The count of 2 below confirms it.
  EXPECT_FALSE(t.ReplaceAt(0, "bad"));
  EXPECT_EQ(2, +t.count);
}

TEST(TaxRateTableTest, FortyRatesFillTheTable) {
  TaxRateTable t{};
  for (int i = 0; i < 40; ++i) {
    char rate[16];
    // Produces forty different rates, T00,00 up to T09,30. They must differ, because a repeated
    // rate would be refused before the table is full.
    std::snprintf(rate, sizeof(rate), "T%02d,%02d", i / 4, (i % 4) * 10);
    EXPECT_TRUE(t.Add(rate, kModelF)) << rate;
  }
  // Well formed and not yet present, so only the capacity can refuse it.
  EXPECT_FALSE(t.Add("T99", kModelF));
  EXPECT_EQ(40, +t.count);
  EXPECT_EQ("T09,30", Rate(t, 39));
}

TEST(TaxRateTableTest, MergeAddsOnlyUnknownRates) {
  TaxRateTable mine{};
  mine.Add("T18", kModelF);
  mine.Add("T12", kModelF);
  TaxRateTable other{};
  other.Add("T12", kModelF);
  other.Add("T25", kModelF);
  // T12 is known and skipped, T25 is appended as the third rate.
  const TaxRateTable merged = mine.Merged(other, kModelF);
  ASSERT_EQ(3, +merged.count);
  EXPECT_EQ("T25,00", Rate(merged, 2));
  EXPECT_EQ(2, +mine.count);  // the copy form leaves the table as it was
  mine.Merge(other, kModelF);
  EXPECT_EQ(3, +mine.count);

  // From model G the index code travels with the rate.
  TaxRateTable indexed{};
  indexed.Add("04T30", kModelG);
  TaxRateTable target{};
  target.Merge(indexed, kModelG);
  ASSERT_EQ(1, +target.count);
  EXPECT_EQ("04", Index(target, 0));
}

// ---- Payment methods ----

TEST(PaymentMethodTableTest, TwentyNamesFillTheTwentyOneSlots) {
  PaymentMethodTable t{};
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(t.Add(("Meio " + std::to_string(i)).c_str(), 1)) << i;
  // One slot beyond the twenty usable ones stays zeroed, and neither an append nor an insert may
  // take it.
  EXPECT_FALSE(t.Add("Meio 20", 1));
  EXPECT_FALSE(t.Insert(0, "Meio 21", 1));
  EXPECT_EQ(20, +t.count);
  EXPECT_EQ(0, t.entries[20].kind);
  EXPECT_STREQ("", t.entries[20].name);
}

TEST(PaymentMethodTableTest, FindIgnoresCaseAndTrailingBlanks) {
  PaymentMethodTable t{};
  t.Add("Dinheiro", 1);
  t.Add("Cartao Credito Visa Internacional", 2);  // kept as its first 20 characters
  // The twentieth character is the blank after "Visa". Comparison drops trailing blanks, which is
  // why the 19-character search text below still matches.
  EXPECT_STREQ("Cartao Credito Visa ", t.entries[1].name);
  EXPECT_EQ(0, t.Find("DINHEIRO   "));
  EXPECT_EQ(1, t.Find("cartao credito visa"));
  // Names that differ only after the twentieth character are one entry to this table, so a second
  // such method cannot be added beside the first.
  EXPECT_EQ(1, t.Find("Cartao Credito Visa Nacional"));  // the same first 20 characters
  EXPECT_EQ(kNotFound, t.Find("Cheque"));
  // Unused slots hold empty names, yet an empty search text must not match one of them.
  EXPECT_EQ(kNotFound, t.Find(""));
  EXPECT_EQ(kNotFound, t.Find(nullptr));
}

TEST(PaymentMethodTableTest, KnownNamesChangeKindOrMove) {
  PaymentMethodTable t{};
  t.Add("Dinheiro", 1);
  t.Add("Cheque", 4);
  t.Add("Ticket", 3);
  // The stored spelling "Cheque" is kept; only the kind goes from 4 to 2. Repeating the call
  // changes nothing and gives false.
  EXPECT_TRUE(t.Add("CHEQUE", 2));  // only the kind changes
  EXPECT_EQ(3, +t.count);
  EXPECT_EQ(2, t.entries[1].kind);
  EXPECT_STREQ("Cheque", t.entries[1].name);
  EXPECT_FALSE(t.Add("Cheque", 2));       // nothing to change
  // Ticket moves from 2 to 0 and the others shift down one place. No entry is added.
  EXPECT_TRUE(t.Insert(0, "Ticket", 3));  // same kind at an explicit index: moved
  EXPECT_STREQ("Ticket", t.entries[0].name);
  EXPECT_STREQ("Dinheiro", t.entries[1].name);
  EXPECT_STREQ("Cheque", t.entries[2].name);
  EXPECT_FALSE(t.Insert(0, "Ticket", 3));  // already there
  EXPECT_FALSE(t.Add("Vale", 5));          // no such kind
  EXPECT_FALSE(t.Add("", 1));
}

TEST(PaymentMethodTableTest, EraseMoveAndOutOfRangeEntries) {
  PaymentMethodTable t{};
  t.Add("A", 1);
  t.Add("B", 2);
  t.Add("C", 3);
  // A, B, C becomes B, C, A: the entry is lifted out, the others close up, and its kind travels
  // with it.
  EXPECT_TRUE(t.Move(0, 2));
  EXPECT_STREQ("B", t.entries[0].name);
  EXPECT_STREQ("A", t.entries[2].name);
  EXPECT_EQ(1, t.entries[2].kind);
  EXPECT_FALSE(t.Move(1, 1));
  // The target must be an existing entry. Unlike insert, the count itself is not a valid place.
  EXPECT_FALSE(t.Move(0, 3));
  EXPECT_TRUE(t.Erase(0));
  EXPECT_FALSE(t.Erase(2));
  EXPECT_EQ(2, +t.count);
  EXPECT_STREQ("", t.entries[2].name);
  // An index outside the table gives a zeroed entry by reference instead of failing, so kind 0 and
  // an empty name mean no entry.
  const PaymentMethodEntry& none = t.At(21);
  EXPECT_EQ(0, none.kind);
  EXPECT_STREQ("", none.name);
  EXPECT_STREQ("", t.At(-1).name);
  EXPECT_STREQ("A", t.At(1).name);
}

// A count read from a damaged parameter file may exceed the table: erasing never moves bytes
// from beyond the table's last slot into it, and the table that follows stays as it was.
TEST(ParameterBlockTest, EraseWithADamagedCountStaysInsideItsTable) {
  auto block = std::make_unique<ParameterBlock>();
  std::memset(block.get(), 0, sizeof(ParameterBlock));
  block->paymentMethods.Add("DINHEIRO", 0);
  // Shifting 500 entries of 22 bytes would move 11000 bytes, far beyond this table's 21 slots. The
  // count ends at 20, the slot total less the erased entry.
  block->paymentMethods.count = 500;
  // Acts as a sentinel: this count belongs to the table behind the payment methods and would
  // change if the shift ran over.
  block->nonFiscalTotalizers.count = 7;
  EXPECT_TRUE(block->paymentMethods.Erase(0));
  EXPECT_EQ(20, +block->paymentMethods.count);
  EXPECT_EQ(7, +block->nonFiscalTotalizers.count);
}

TEST(PaymentMethodTableTest, MergeAddsUnknownNamesWithTheirKinds) {
  PaymentMethodTable mine{};
  mine.Add("Dinheiro", 1);
  PaymentMethodTable other{};
  other.Add("dinheiro", 2);
  other.Add("Cheque", 4);
  // Merging is gentler than adding: Add("dinheiro", 2) would change the known entry's kind to 2,
  // while a merge leaves it at 1.
  mine.Merge(other);
  ASSERT_EQ(2, +mine.count);
  EXPECT_EQ(1, mine.entries[0].kind);  // known names keep their entry
  EXPECT_STREQ("Cheque", mine.entries[1].name);
  EXPECT_EQ(4, mine.entries[1].kind);
}

// ---- Non-fiscal totalisers ----

TEST(NonFiscalTotalizerTableTest, SignFromTheArgumentOrTheName) {
  NonFiscalTotalizerTable t{};
  EXPECT_TRUE(t.Add("-SANGRIA"));
  EXPECT_EQ('-', t.entries[0].sign);
  EXPECT_STREQ("SANGRIA", t.entries[0].name);
  EXPECT_TRUE(t.Add("+SUPRIMENTO", '+'));  // the name's sign equals the argument: skipped
  EXPECT_STREQ("SUPRIMENTO", t.entries[1].name);
  EXPECT_TRUE(t.Add("+TAXA", '&'));  // another sign given: the name stays whole
  EXPECT_EQ('&', t.entries[2].sign);
  EXPECT_STREQ("+TAXA", t.entries[2].name);
  EXPECT_TRUE(t.Add("RECEBIMENTO", '+'));
  EXPECT_FALSE(t.Add("SEM SINAL"));  // no sign anywhere
  // Once its sign is taken, nothing is left for a name, so the text is refused.
  EXPECT_FALSE(t.Add("-", 0));
  EXPECT_EQ(4, +t.count);
}

TEST(NonFiscalTotalizerTableTest, KnownNamesTakeTheNewSignUnlessForcedNew) {
  NonFiscalTotalizerTable t{};
  t.Add("SANGRIA", '-');
  t.Add("TROCO", '+');
  // The name matches without regard to case, so entry 0 changes from '-' to '+' and no second
  // entry appears.
  EXPECT_TRUE(t.Add("sangria", '+'));
  EXPECT_EQ(2, +t.count);
  EXPECT_EQ('+', t.entries[0].sign);
  EXPECT_FALSE(t.Add("SANGRIA", '+'));
  EXPECT_TRUE(t.Insert(0, "TROCO", '+'));  // moved to the explicit index
  EXPECT_STREQ("TROCO", t.entries[0].name);
  // The flag is combined with the sign character and skips the search for a known name. Without it
  // this call would turn the existing SANGRIA to '-'; with it the table holds the name twice.
  EXPECT_TRUE(t.Add("SANGRIA", '-' | NonFiscalTotalizerTable::kForceNew));
  EXPECT_EQ(3, +t.count);
  EXPECT_EQ('-', t.entries[2].sign);
}

TEST(NonFiscalTotalizerTableTest, FindBySignAndName) {
  NonFiscalTotalizerTable t{};
  t.Add("SANGRIA", '-');
  t.Add("SANGRIA", '+' | NonFiscalTotalizerTable::kForceNew);
  // Without a sign the first entry of that name wins, here the '-' one at 0. A sign, leading the
  // text or as the argument, limits the match to entries that carry it.
  EXPECT_EQ(0, t.Find("SANGRIA"));
  EXPECT_EQ(1, t.Find("+SANGRIA"));
  EXPECT_EQ(1, t.Find("sangria  ", '+'));
  EXPECT_EQ(0, t.Find("-sangria"));
  EXPECT_EQ(kNotFound, t.Find("SANGRIA", '&'));
  EXPECT_EQ(kNotFound, t.Find(""));
}

TEST(NonFiscalTotalizerTableTest, ThirtyEntriesAndZeroedOutOfRange) {
  NonFiscalTotalizerTable t{};
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(t.Add(("OPER " + std::to_string(i)).c_str(), '+')) << i;
  EXPECT_FALSE(t.Add("OPER 30", '+'));
  EXPECT_EQ(30, +t.count);
  // Index 30 is the spare slot inside the array, and 31 lies outside it and is answered with a
  // zeroed entry. Both look the same to the caller.
  EXPECT_EQ(0, t.At(31).sign);
  EXPECT_STREQ("", t.At(31).name);
  EXPECT_STREQ("", t.At(30).name);  // the slot past the capacity stays empty
}

TEST(NonFiscalTotalizerTableTest, MergeAddsUnknownEntries) {
  NonFiscalTotalizerTable mine{};
  mine.Add("SANGRIA", '-');
  NonFiscalTotalizerTable other{};
  other.Add("SANGRIA", '-');
  other.Add("SUPRIMENTO", '+');
  mine.Merge(other);
  ASSERT_EQ(2, +mine.count);
  EXPECT_STREQ("SUPRIMENTO", mine.entries[1].name);
  EXPECT_EQ('+', mine.entries[1].sign);
}

// ---- Management reports ----

TEST(ManagementReportTableTest, NamesFindInsertMoveAndMerge) {
  ManagementReportTable t{};
  EXPECT_TRUE(t.Add("Relatorio de Vendas do Dia Inteiro"));  // cut to 25 characters
  EXPECT_STREQ("Relatorio de Vendas do Di", t.entries[0].name);
  // The name is cut to 25 characters before the comparison, and case is ignored, so this is the
  // entry already stored.
  EXPECT_FALSE(t.Add("RELATORIO DE VENDAS DO DIA INTEIRO"));
  EXPECT_EQ(0, t.Find("relatorio de vendas do di"));
  EXPECT_EQ(kNotFound, t.Find("relatorio"));  // whole names only
  EXPECT_TRUE(t.Add("Caixa"));
  // A known report at an explicit index is moved, not duplicated: Caixa goes from 1 to 0, and the
  // long name becomes entry 1, which the next erase removes.
  EXPECT_TRUE(t.Insert(0, "Caixa"));
  EXPECT_STREQ("Caixa", t.entries[0].name);
  EXPECT_TRUE(t.Erase(1));
  EXPECT_EQ(1, +t.count);
  ManagementReportTable other{};
  other.Add("CAIXA");
  other.Add("Estoque");
  t.Merge(other);
  ASSERT_EQ(2, +t.count);
  EXPECT_STREQ("Estoque", t.entries[1].name);
  EXPECT_STREQ("", t.At(31).name);
}

TEST(ManagementReportTableTest, ThirtyReportsAtMost) {
  ManagementReportTable t{};
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(t.Add(("Rel " + std::to_string(i)).c_str()));
  EXPECT_FALSE(t.Add("Rel 30"));
  EXPECT_EQ(30, +t.count);
}

// ---- Cheque layouts ----

ChequeLayoutRecord Layout(uint16_t bank, int16_t value14, int16_t value15 = 7) {
  ChequeLayoutRecord r{};
  r.bank = bank;
  // Values 0 to 12 are 100 to 112, different from each other so a misplaced one shows. Value 13 is
  // the one the tests vary to select the scale.
  for (int k = 0; k < 13; ++k) r.values[k] = static_cast<int16_t>(100 + k);
  r.values[13] = value14;
  r.values[14] = value15;
  std::snprintf(r.name, sizeof(r.name), "Banco %u", bank);
  return r;
}

TEST(ChequeLayoutTableTest, StoreRescalesThePositions) {
  struct Case {
    int16_t value14;
    bool fine;
    int divisor;
  };
  // Positions are multiplied by 10 and divided by a divisor that depends on value 13 and the fine
  // flag. With 500 and fine, 101 becomes 1010; with 1500 and not fine, 101 x 10 / 100 gives 10,
  // the fraction dropped.
  const Case cases[] = {{500, true, 1}, {500, false, 10}, {1000, true, 10}, {1500, false, 100}};
  for (const Case& c : cases) {
    auto table = std::make_unique<ChequeLayoutTable>();
    table->Clear();
    ASSERT_TRUE(table->Store(Layout(1, c.value14), 3, c.fine));
    const ChequeLayoutRecord& r = table->At(0);
    EXPECT_EQ(101 * 10 / c.divisor, +r.values[1]) << c.value14 << c.fine;
    // Value 13 chooses the divisor and is itself rescaled, so storing an already stored record
    // again could select another divisor.
    EXPECT_EQ(c.value14 * 10 / c.divisor, +r.values[13]) << c.value14 << c.fine;
    EXPECT_EQ(7, +r.values[14]);  // value 15 stored unchanged
    EXPECT_EQ(3, +r.rank);
  }
  auto table = std::make_unique<ChequeLayoutTable>();
  table->Clear();
  ChequeLayoutRecord negative = Layout(2, 500);
  negative.values[0] = -15;
  table->Store(negative, 1, false);
  EXPECT_EQ(-15, +table->At(0).values[0]);  // truncated toward zero: -150 / 10
}

TEST(ChequeLayoutTableTest, RanksGuardStoredLayouts) {
  auto table = std::make_unique<ChequeLayoutTable>();
  table->Clear();
  ASSERT_TRUE(table->Store(Layout(341, 500), ChequeLayoutTable::kParameterFileRank, true));
  ChequeLayoutRecord lower = Layout(341, 500);
  lower.values[0] = 1;
  // The stored rank is higher than 5, so the record stays as it was: its first value is still 100
  // x 10 = 1000. Rank 10 is accepted and replaces the same record, leaving the count at 1.
  EXPECT_FALSE(table->Store(lower, 5, true));
  EXPECT_EQ(1000, +table->At(0).values[0]);
  EXPECT_TRUE(table->Store(lower, 10, true));
  EXPECT_EQ(10, +table->At(0).values[0]);
  EXPECT_EQ(1, +table->count);
  // Bank 0 marks a free record, so a layout for it cannot be stored.
  EXPECT_FALSE(table->Store(Layout(0, 500), 10, true));
}

TEST(ChequeLayoutTableTest, CompactedAndBoundedAtOneHundred) {
  auto table = std::make_unique<ChequeLayoutTable>();
  table->Clear();
  // A gap left by an earlier writer is closed by the next store.
  *table->RecordAt(3) = Layout(7, 500);
  ASSERT_TRUE(table->Store(Layout(8, 500), 1, true));
  EXPECT_EQ(2, +table->count);
  EXPECT_EQ(8, +table->At(0).bank);  // the first free record, then compacted in order
  EXPECT_EQ(7, +table->At(1).bank);
  EXPECT_EQ(0, +table->At(3).bank);

  // Banks 7 and 8 are present, so 98 more, 100 to 197, fill the table. None repeats a stored bank,
  // which would replace a record instead of raising the count.
  for (uint16_t bank = 100; table->count < 100; ++bank) ASSERT_TRUE(table->Store(Layout(bank, 500), 1, true));
  EXPECT_FALSE(table->Store(Layout(999, 500), 1, true));
  EXPECT_TRUE(table->Store(Layout(8, 500), 1, true));  // a known bank still fits
  EXPECT_EQ(100, +table->count);

  // The two accessors differ outside the range: the writable one gives null, the reading one a
  // zeroed record.
  EXPECT_EQ(nullptr, table->RecordAt(100));
  EXPECT_EQ(nullptr, table->RecordAt(-1));
  EXPECT_NE(nullptr, table->RecordAt(99));
  const ChequeLayoutRecord& none = table->At(100);
  EXPECT_EQ(0, +none.bank);
  EXPECT_STREQ("", none.name);
}

TEST(ChequeLayoutTableTest, FindByBankCopiesTheRecord) {
  auto table = std::make_unique<ChequeLayoutTable>();
  table->Clear();
  table->Store(Layout(237, 500), 1, true);
  ChequeLayoutRecord found{};
  EXPECT_TRUE(table->FindByBank(237, &found));
  EXPECT_EQ(0, std::memcmp(&found, &table->At(0), sizeof(found)));
  EXPECT_FALSE(table->FindByBank(1, &found));
  // Free records carry bank 0, so a search for 0 has to be refused rather than match one of them.
  EXPECT_FALSE(table->FindByBank(0, &found));
}

}  // namespace
