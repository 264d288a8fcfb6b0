// Tests of the argument fields: digits, amounts, quantities, percentages, tax codes, the item
// total with and without ABNT rounding, the tax-index check and the barcode settings.
#include "operations/sale/argument_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fiscalfiles/zreport_data_files.h"
#include "operations/sale_test_device.h"
#include "settings/settings.h"
#include "testlib/settings_scope.h"

namespace {

// Only digits are kept: commas, points, signs and blanks are dropped, so " 1.2-3+" gives 123. A
// letter, a control byte or a byte above 0x7F ends the parse with -2, and the digits before it
// stay in the field.
TEST(ParseDigitsTest, KeepsDigitsAndRefusesLettersAndControlBytes) {
  struct Case {
    const char* text;
    // The size counts the terminator: with 4, "123456" is cut to the three digits 123 without an
    // error.
    int32_t size;
    int64_t value;
    const char* digits;
  };
  const Case cases[] = {
      {"12,34", 10, 1234, "1234"},        {" 1.2-3+", 10, 123, "123"}, {"123456", 4, 123, "123"},
      {"", 10, 0, ""},                    {"12a", 10, -2, "12"},       {"1\x01", 10, -2, "1"},
      {"1\xC9", 10, -2, "1"},             {"9\t", 10, -2, "9"},        {"X1", 10, -2, ""},
  };
  for (const Case& c : cases) {
    // A refused text still leaves an ended field, whatever the buffer held before.
    char target[32];
    // The filler is itself a digit, so a missing terminator would lengthen the string and fail the
    // comparison.
    std::memset(target, '7', sizeof target);
    EXPECT_EQ(c.value, ParseDigits(target, c.size, c.text)) << c.text;
    if (c.digits != nullptr) {
      EXPECT_STREQ(c.digits, target) << c.text;
    }
  }
  // Null text with no field counts as empty text: the value is 0, not an error.
  EXPECT_EQ(0, ParseDigits(nullptr, 0, nullptr));
  char amount[32];
  // ParseAmountInto accepts the currency prefix, although ParseDigits refuses letters.
  EXPECT_EQ(12345, ParseAmountInto(amount, "R$ 123,45"));
  EXPECT_STREQ("12345", amount);
  EXPECT_EQ(1005, ParseAmount("10,05"));
}

// The text is reduced to its digits and the comma is placed anew, counted from the right, so
// "10,5" with two decimals becomes 105 and then "1,05". The result is 1 for a written field, -1
// for a refused zero and -2 for anything else refused. Empty text is not a zero: it gives -2 even
// where zero is allowed.
TEST(FormatAmountFieldTest, DigitsWithTheirDecimalCommaAndNoPadding) {
  struct Case {
    const char* text;
    // Size in bytes with the comma and the terminator: 14 digits with two decimals need 16, so 15
    // is refused.
    int32_t size;
    // Most digits accepted, whatever room the field has: nine digits against a maximum of 8 are
    // refused in a field of 15.
    int32_t maximum;
    int32_t decimals;
    int32_t refuseZero;
    int32_t result;
    const char* field;
  };
  const Case cases[] = {
      {"5", 15, 14, 2, 0, 1, "0,05"},
      {"10,5", 15, 14, 2, 0, 1, "1,05"},  // the caller's comma is no decimal point
      {"105", 15, 14, 2, 0, 1, "1,05"},
      {"1.234,56", 15, 14, 2, 0, 1, "1234,56"},
      {"123", 15, 14, 0, 0, 1, "123"},
      {"7", 15, 14, 3, 0, 1, "0,007"},
      // A 14-digit total keeps its decimals: twelve integer digits, the comma, two decimals.
      {"12345678901234", 16, 14, 2, 0, 1, "123456789012,34"},
      {"12345678901234", 40, 14, 2, 0, 1, "123456789012,34"},
      // It is refused rather than cut when the field cannot hold it.
      {"12345678901234", 15, 14, 2, 0, -2, nullptr},
      {"123456789012345", 17, 14, 2, 0, -2, nullptr},
      {"12a", 15, 14, 2, 0, -2, nullptr},
      {"0", 15, 14, 2, 1, -1, nullptr},
      {"0,00", 15, 14, 2, 1, -1, nullptr},
      {"0", 15, 14, 2, 0, 1, "0,00"},
      {"", 15, 14, 2, 0, -2, nullptr},
      {"5", 15, 14, 4, 0, -2, nullptr},
      {"123456", 5, 14, 2, 0, -2, nullptr},  // longer than the field
      {"123456789", 15, 8, 2, 0, -2, nullptr},
  };
  for (const Case& c : cases) {
    char field[64];
    std::memset(field, 'X', sizeof field);
    EXPECT_EQ(c.result, FormatAmountField(field, c.size, c.text, c.maximum, c.decimals, c.refuseZero))
        << c.text << " size " << c.size;
    if (c.field != nullptr) {
      EXPECT_STREQ(c.field, field) << c.text;
    }
    // A size of 39 or more is expected to be handled as a field of 30 bytes, so the case of size
    // 40 must leave byte 30 untouched.
    const int32_t width = c.size >= 39 ? 30 : c.size;
    // This holds for refused and short texts too: the filler must be gone from the last byte, so
    // ending the string after its last character is not enough.
    EXPECT_EQ('\0', field[width - 1]) << c.text;  // nothing written past the field
    EXPECT_EQ('X', field[width]) << c.text;
  }
}

TEST(FormatQuantityFieldTest, FractionalAndIntegerQuantities) {
  struct Case {
    const char* type;
    const char* quantity;
    int32_t refuseZero;
    int32_t result;
    const char* field;
  };
  const Case cases[] = {
      {"F", "1,5", 0, 1, "0,015"},      {"f", "1", 0, 1, "0,001"},       {"F", "1000", 0, 1, "1,000"},
      {"F", "1234567", 0, 1, "1234,567"}, {"F", "12345678", 0, -2, nullptr}, {"I", "12", 0, 1, "12"},
      {"i", "1234", 0, 1, "1234"},      {"I", "12345", 0, -2, nullptr},  {"X", "1", 0, -2, nullptr},
      {nullptr, "1", 0, -2, nullptr},   {"F", "0", 1, -2, nullptr},      {"F", "1a", 0, -2, nullptr},
      {"F", "", 0, -2, nullptr},
  };
  for (const Case& c : cases) {
    char field[16];
    EXPECT_EQ(c.result, FormatQuantityField(field, 11, c.type, c.quantity, c.refuseZero)) << c.quantity;
    if (c.field != nullptr) {
      EXPECT_STREQ(c.field, field) << c.quantity;
    }
  }
}

// Without a comma the digits are filled with zeros on the right up to four, so "5" means 50,00%,
// not 5%. With a comma the integer part is filled on the left instead: "5,5" is 05,50%. More than
// four digits or two decimals give -2, and zero gives -1.
TEST(FormatPercentageFieldTest, TheValueTestedIsTheValueSent) {
  struct Case {
    const char* text;
    int32_t result;
    const char* field;
    int64_t hundredths;
  };
  const Case cases[] = {
      {"10", 1, "10,00%", 1000},  {"5", 1, "50,00%", 5000},  {"1050", 1, "10,50%", 1050},
      {"10,5", 1, "10,50%", 1050}, {"5,5", 1, "05,50%", 550}, {"0,01", 1, "00,01%", 1},
      {"12345", -2, nullptr, 0},   {"1a", -2, nullptr, 0},   {"", -2, nullptr, 0},
      {"0", -1, nullptr, 0},       {"00,00", -1, nullptr, 0}, {"10,555", -2, nullptr, 0},
  };
  for (const Case& c : cases) {
    char field[16];
    // No case expects -1, so a value left unwritten on success is noticed.
    int64_t hundredths = -1;
    EXPECT_EQ(c.result, FormatPercentageField(field, sizeof field, c.text, &hundredths)) << c.text;
    if (c.field != nullptr) {
      EXPECT_STREQ(c.field, field) << c.text;
      EXPECT_EQ(c.hundredths, hundredths) << c.text;
    }
  }
  // 50 % of an item of 0,01 takes nothing; 10 % of 10,00 takes 1,00.
  EXPECT_EQ(0, PercentageOfTotal(1, 5000));
  EXPECT_EQ(100, PercentageOfTotal(1000, 1000));
}

// gtest builds a new fixture for each test, so the scope object brackets the changes one test
// makes to the global settings.
class ItemTotalTest : public ::testing::Test {
  testlib::SettingsScope settings_;
};

// The total is in hundredths. For 0,01 x 3,500 the product is 1 x 3500 = 3500 thousandths of a
// hundredth: 3 is kept and exactly half dropped, so rounding raises the odd 3 to 4, while 2,500
// stays at the even 2. Input that is refused also gives 0, so a caller cannot tell it from a zero
// total by the result alone.
TEST_F(ItemTotalTest, TruncationAndAbntRounding) {
  struct Case {
    const char* price;
    int32_t priceDecimals;
    const char* quantity;
    // 1 reads the quantity digits as thousandths, 0 as whole units.
    int32_t fractional;
    int64_t truncated;
    int64_t rounded;
  };
  const Case cases[] = {
      {"0,05", 2, "1,000", 1, 5, 5},
      {"1,00", 2, "0,333", 1, 33, 33},
      {"0,01", 2, "2,500", 1, 2, 2},   // half-way, the kept digit even: stays
      {"0,01", 2, "3,500", 1, 3, 4},   // half-way, the kept digit odd: raised
      {"0,01", 2, "2,501", 1, 2, 3},   // past half-way in the third dropped digit
      {"0,01", 2, "2,600", 1, 2, 3},
      {"1,50", 2, "2", 0, 300, 300},   // an integer quantity counts whole units
      {"1,234", 3, "1,000", 1, 123, 123},
      {"1,235", 3, "1,000", 1, 123, 124},
      {"5", 0, "2", 0, 1000, 1000},    // a price without decimals is in whole units
      {"1,50", 2, "12345", 0, 0, 0},   // five digits of an integer quantity
      {"1,50", 2, "12345678", 1, 0, 0},
      {"1234567890", 2, "1", 0, 0, 0}, // ten price digits
      {"", 2, "1", 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The rounding mode is no argument: ComputeItemTotal takes it from the settings at the call,
    // so each case runs once per mode.
    Settings().options.abntRounding = 0;
    EXPECT_EQ(c.truncated, ComputeItemTotal(c.price, c.priceDecimals, c.quantity, c.fractional))
        << c.price << " x " << c.quantity;
    Settings().options.abntRounding = 1;
    EXPECT_EQ(c.rounded, ComputeItemTotal(c.price, c.priceDecimals, c.quantity, c.fractional))
        << c.price << " x " << c.quantity << " rounded";
  }
}

class ResolveTaxRateTest : public ::testing::Test {
 protected:
  // Indices 01 and 03 belong to ICMS rates and 02 to an ISS rate, so a lookup by index has to
  // search both tables.
  void SetUp() override {
    ParameterBlock& p = device_.Parameters();
    // SetRate only raises a count, so entries already in the tables have to be cleared first.
    p.icmsRates.Clear();
    p.issRates.Clear();
    SetRate(&p.icmsRates, 0, "T18,00", "01");
    SetRate(&p.icmsRates, 1, "T07,50", "03");
    SetRate(&p.issRates, 0, "S02,00", "02");
  }
  // Slots are filled from 0 without gaps, because the count covers everything up to the highest
  // slot written. Texts too long for a slot are cut.
  static void SetRate(TaxRateTable* table, int i, const char* rate, const char* index) {
    std::snprintf(table->rates[i], sizeof table->rates[i], "%s", rate);
    std::snprintf(table->indexCodes[i], sizeof table->indexCodes[i], "%s", index);
    if (table->count < i + 1) table->count = static_cast<uint16_t>(i + 1);
  }

  saletest::SaleDevice device_;
};

// Two plain digits are an index, not a rate: "18" asks for index 18 and gives -3, as no such index
// is programmed, while "1800" and "18,00" find the rate. A letter after an index must match the
// table, so "02T" fails on the ISS rate. Malformed input gives -2 and an unknown letter -4.
TEST_F(ResolveTaxRateTest, RatesIndicesAndSpecialCodes) {
  struct Case {
    const char* tax;
    int32_t result;
    const char* code;
  };
  const Case cases[] = {
      {"18,00", 1, "T18,00%"}, {"1800", 1, "T18,00%"},  {"T18", 1, "T18,00%"},  {"T18,00", 1, "T18,00%"},
      {" T18 ", 1, "T18,00%"}, {"18%", 1, "T18,00%"},   {"7,5", 1, "T07,50%"},  {"750", 1, "T07,50%"},
      {"S2,00", 1, "S02,00%"}, {"12,00", -3, ""},       {"01", 1, "01T18,00%"}, {"01T", 1, "01T18,00%"},
      {"02", 1, "02S02,00%"},  {"02S", 1, "02S02,00%"}, {"02T", -3, ""},        {"18", -3, ""},
      {"31", -2, ""},          {"00", -2, ""},          {"01X", -2, ""},        {"FF", 1, "F1"},
      {"NS2", 1, "NS2"},       {"II", 1, "I1"},         {"F", 1, "F1"},         {"SF", 1, "FS1"},
      {"n3", 1, "N3"},         {"X1", -4, ""},          {"FX", 1, "F1"},        {"", -2, ""},
  };
  for (const Case& c : cases) {
    char code[kTaxCodeSize];
    EXPECT_EQ(c.result, ResolveTaxRate(code, c.tax)) << "\"" << c.tax << "\"";
    // A refused tax must leave an empty code, not part of one.
    EXPECT_STREQ(c.code, code) << "\"" << c.tax << "\"";
  }
}

// Both calls fail, and the result tells where: -2 means index 16 is beyond the model's limit, -3
// that it is allowed but not programmed.
TEST_F(ResolveTaxRateTest, IndexLimitFollowsTheModelLetter) {
  char code[kTaxCodeSize];
  device_.Area().capacity.ModelLetter = 'G';
  EXPECT_EQ(-2, ResolveTaxRate(code, "16"));
  device_.Area().capacity.ModelLetter = 'H';
  EXPECT_EQ(-3, ResolveTaxRate(code, "16"));
}

TEST_F(ResolveTaxRateTest, TaxIndexesAreUniqueOverBothTables) {
  // Argument 1 checks the tables in the device's parameters, 0 those in SnapshotBuffer.
  EXPECT_TRUE(TaxIndexesAreUnique(1));
  SetRate(&device_.Parameters().issRates, 1, "S05,00", "03");  // index 03 is an ICMS rate's
  EXPECT_FALSE(TaxIndexesAreUnique(1));

  std::memset(&SnapshotBuffer.parameterSet, 0, sizeof SnapshotBuffer.parameterSet);
  // An empty index code stands for the slot's position counted from 1, so these three rates have
  // the distinct indices 1, 2 and 3.
  SetRate(&SnapshotBuffer.parameterSet.icmsRates, 0, "T18,00", "");    // position 1
  SetRate(&SnapshotBuffer.parameterSet.icmsRates, 1, "T12,00", "02");
  SetRate(&SnapshotBuffer.parameterSet.issRates, 0, "S05,00", "03");
  EXPECT_TRUE(TaxIndexesAreUnique(0));
  SetRate(&SnapshotBuffer.parameterSet.issRates, 1, "S02,00", "");     // position 2 = index 02
  EXPECT_FALSE(TaxIndexesAreUnique(0));
  // SnapshotBuffer is global and would carry these rates into later tests.
  std::memset(&SnapshotBuffer.parameterSet, 0, sizeof SnapshotBuffer.parameterSet);
}

// Stored values are converted, not passed through: widths 0, 1 and 2 become 2, 3 and 5. The last
// row holds values out of range, which still give usable ones, such as 300 giving height 20, the
// same as a stored 0.
TEST(BarcodeSettingsTest, StoredValuesInThePrinterUnits) {
  struct Case {
    BarcodeSettingsRecord stored;
    int32_t height, width, position, font, margin;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 100}, 20, 2, 0, 10, 12},
      {{80, 1, 3, 1, 20}, 10, 3, 3, 1, 3},
      {{7, 2, 1, 0, 23}, 3, 5, 1, 10, 3},
      {{300, 7, 9, 5, 600}, 20, 3, 2, 10, 0},
  };
  for (const Case& c : cases) {
    SetBarcodeSettings(c.stored);
    int32_t height = -1, width = -1, position = -1, font = -1, margin = -1;
    GetBarcodeSettings(&height, &width, &position, &font, &margin);
    EXPECT_EQ(c.height, height);
    EXPECT_EQ(c.width, width);
    EXPECT_EQ(c.position, position);
    EXPECT_EQ(c.font, font);
    EXPECT_EQ(c.margin, margin);
  }
  // The settings outlive the test, so it ends by storing an all-zero record.
  SetBarcodeSettings(BarcodeSettingsRecord{});
}

}  // namespace
