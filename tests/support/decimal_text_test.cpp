// Tests of the decimal text conversions: digits to numbers, hexadecimal words, amount
// formatting with its width budget, blank texts, right alignment, fill stripping, byte sums.
#include "support/decimal_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(DecimalText, DigitsToNumbers) {
  struct Case {
    const char* text;
    int n;
    uint32_t value;
  };
  // The count limits the characters looked at, not the digits found: three characters of "12a34"
  // give 12. Other characters are skipped, the NUL ends the text early, and a count of zero or
  // less gives 0.
  const Case cases[] = {
      {"12a34", 5, 1234},    {"12a34", 3, 12}, {"1234", 0, 0},  {"1234", -5, 0},
      {"12", 10, 12},        {"", 4, 0},       {" 0 7 ", 5, 7}, {"4294967295", 10, 4294967295u},
      {"4294967296", 10, 0},  // modulo 2^32
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DigitsToNumber(c.text, c.n), c.value) << c.text << " n " << c.n;
  }
  // Only the low 16 bits are kept: 65537 - 65536 = 1.
  EXPECT_EQ(DigitsToWord("65537", 5), 1);
  EXPECT_EQ(DigitsToWord("0042", 4), 42);
  EXPECT_EQ(DigitsToWord("P0042", 3), 0);
  EXPECT_EQ(DigitsToNumber(nullptr, 5), 0u);
}

TEST(DecimalText, HexToWord) {
  struct Case {
    const char* text;
    int n;
    uint16_t value;
    bool allHex;
  };
  // A count of 0 reads up to the NUL. The result is false for a foreign character and also when
  // the text ends before the count, yet the digits read so far are still delivered: "12" with
  // count 4 gives 0x12 and false. Longer texts keep their last four digits, so FFFF1 becomes
  // 0xFFF1.
  const Case cases[] = {
      {"1aF", 0, 431, true},
      {"12G4", 0, 18, false},
      {"", 0, 0, true},
      {"FFFF1", 0, 0xFFF1, true},
      {"1234abcd", 4, 0x1234, true},
      {"12", 4, 0x12, false},
      {"ffff", 4, 0xFFFF, true},
      {"x", 0, 0, false},
  };
  for (const Case& c : cases) {
    // The preset value shows that the target is written in every case, also when no digit was
    // found.
    uint16_t value = 0xBEEF;
    EXPECT_EQ(HexToWord(c.text, &value, c.n), c.allHex) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(DecimalText, FormatAmount) {
  struct Case {
    const char* digits;
    int decimals;
    bool noGrouping;
    int budget;
    const char* text;
  };
  // The budget limits the points, not the digits. 12345678901 with two decimals takes 12
  // characters without points, so a budget of 13 pays for one point, placed in the leftmost gap,
  // and 14 pays for both. Zero or a negative budget sets no limit. Leading zeros and blanks are
  // dropped, and missing digits are filled with zeros, so "5" becomes 0,05.
  const Case cases[] = {
      {"0001234567", 2, false, 0, "12.345,67"},
      {"5", 2, false, 0, "0,05"},
      {"", 0, false, 0, "0"},
      {"", 2, false, 0, "0,00"},
      {"000", 3, false, 0, "0,000"},
      {"12345678901", 2, false, 14, "123.456.789,01"},
      {"12345678901", 2, false, 50, "123.456.789,01"},
      {"12345678901", 2, false, 0, "123.456.789,01"},
      {"12345678901", 2, false, 12, "123456789,01"},
      {"12345678901", 2, false, 13, "123.456789,01"},
      {"12345678901", 2, true, 50, "123456789,01"},
      {"1234567", 0, false, 0, "1.234.567"},
      {"1234567", 3, false, 0, "1.234,567"},
      {"  0012", 2, false, 0, "0,12"},
      {"123", -1, false, 0, "123"},
      // Once the budget is used up no point comes back, whatever the digits still to come.
      {"12345678901234567890", 2, false, 10, "123456789012345678,90"},
      {"12345678901234567890", 2, false, -3, "123.456.789.012.345.678,90"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(FormatAmount(c.digits, c.decimals, c.noGrouping, c.budget), c.text)
        << c.digits << " d " << c.decimals << " budget " << c.budget;
  }
  EXPECT_STREQ(FormatAmount(nullptr, 2, false, 0), "0,00");
}

// Amounts longer than the result area are cut at its end, never written past it.
TEST(DecimalText, FormatAmountCutsAtItsArea) {
  const std::string digits(200, '7');
  const std::string grouped = FormatAmount(digits.c_str(), 2, false, 255);
  EXPECT_EQ(grouped.size(), size_t(kFormatAmountArea - 1));
  // Two decimals leave 198 digits before the comma, a multiple of three, so the text starts with a
  // full group.
  EXPECT_EQ(grouped.substr(0, 9), "777.777.7");
  const std::string plain = FormatAmount(digits.c_str(), 2, true, 0);
  // The area ends before the comma is reached, so only sevens remain.
  EXPECT_EQ(plain, std::string(kFormatAmountArea - 1, '7'));
  const std::string manyDecimals = FormatAmount("5", 1000000000, false, 0);
  // The NUL, the leading 0 and the comma take three bytes of the area; zeros fill the rest. The
  // huge number of decimals must not lead to a write of that length.
  EXPECT_EQ(manyDecimals, "0," + std::string(kFormatAmountArea - 3, '0'));
}

TEST(DecimalText, BlankText) {
  struct Case {
    const char* text;
    bool zeroIsBlank;
    bool blank;
  };
  // A SYN takes the byte behind it along, so "\x16X" is blank but "\x16X Y" is not. With two SYN
  // the second is the partner of the first, and the X counts as text.
  const Case cases[] = {
      {"", false, true},       {" \t\r\n", false, true},    {" a ", false, false},  {"000", false, false},
      {"000", true, true},     {"0 0\r", true, true},       {"\x16X", false, true}, {"\x16X Y", false, false},
      {"  \x16", false, true}, {"\x16\x16X", false, false}, {"\x80", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsBlankText(c.text, c.zeroIsBlank), c.blank) << "'" << c.text << "'";
  }
}

TEST(DecimalText, RightAlign) {
  char target[16];
  std::memset(target, '#', sizeof target);
  // A text longer than the width loses its right end, not its left.
  EXPECT_EQ(RightAlign(target, "12345", 3, ' '), target);
  EXPECT_STREQ(target, "123");
  EXPECT_EQ(target[4], '#');  // nothing after the NUL at the width
  RightAlign(target, "12", 5, '0');
  EXPECT_STREQ(target, "00012");
  RightAlign(target, "abc", 0, '0');
  EXPECT_STREQ(target, "");
  RightAlign(target, "", 4, ' ');
  EXPECT_STREQ(target, "    ");
  char inPlace[8] = "12";
  // Source and target are the same here, so the text has to be moved to the right before the fill
  // is written; the other order would overwrite it.
  RightAlign(inPlace, inPlace, 5, ' ');
  EXPECT_STREQ(inPlace, "   12");
}

TEST(DecimalText, StripFillCharInPlace) {
  struct Case {
    const char* text;
    int n;
    int flags;
    const char* result;
  };
  // Flag bit 1 strips the front and bit 2 the end. A count above 0 first cuts the text to that
  // many characters: "0012300" with 4 is treated as "0012" and gives "12". A count of 0 takes the
  // whole text.
  const Case cases[] = {
      {"000120", 0, 3, "12"},     {"0000", 0, 3, ""},      {"000120", 0, 1, "120"},
      {"000120", 0, 2, "00012"},  {"000120", 4, 3, "1"},   {"0012300", 4, 3, "12"},
      {"000120", 0, 0, "000120"}, {"000120", 50, 3, "12"}, {"", 0, 3, ""},
  };
  for (const Case& c : cases) {
    char text[16];
    std::strcpy(text, c.text);
    // With a null target the text itself is changed, and the target size of 0 plays no part.
    EXPECT_EQ(StripFillChar(text, c.n, nullptr, 0, c.flags, '0'), int(std::strlen(c.result)));
    EXPECT_STREQ(text, c.result) << c.text << " n " << c.n << " flags " << c.flags;
  }
}

TEST(DecimalText, StripFillCharIntoTarget) {
  char source[] = "  ab cd  ";
  char target[8];
  std::memset(target, '#', sizeof target);
  EXPECT_EQ(StripFillChar(source, 0, target, 8, 3, ' '), 5);
  EXPECT_EQ(std::string(target, 8), std::string("ab cd\0\0\0", 8));  // cleared over its size
  EXPECT_STREQ(source, "  ab cd  ");

  std::memset(target, '#', sizeof target);
  // The size includes the NUL, so two characters fit. The result is the length stored, not the
  // five characters of the stripped text.
  EXPECT_EQ(StripFillChar(source, 0, target, 3, 3, ' '), 2);
  EXPECT_EQ(std::string(target, 4), std::string("ab\0#", 4));

  std::memset(target, '#', sizeof target);
  // A size of 0 must write nothing at all, not even the NUL that a size of 1 still gets.
  EXPECT_EQ(StripFillChar(source, 0, target, 0, 3, ' '), 0);
  EXPECT_EQ(target[0], '#');
  EXPECT_EQ(StripFillChar(source, 0, target, 1, 3, ' '), 0);
  EXPECT_EQ(std::string(target, 2), std::string("\0#", 2));
}

TEST(DecimalText, ByteSum) {
  const uint8_t data[] = {1, 2, 255};
  EXPECT_EQ(ByteSum(data, 3), 258u);
  EXPECT_EQ(ByteSum(data, 0), 0u);
  const std::vector<uint8_t> large(65535, 0xFF);
  // The sum is 16711425, far above 16 bits, so a narrower total would show here.
  EXPECT_EQ(ByteSum(large.data(), 65535), 65535u * 255u);
}

}  // namespace
