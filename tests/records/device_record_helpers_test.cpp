// Tests of the record helpers: the decimal and amount formatting of digit fields and the
// addition to an amount text.
#include "records/device_record_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

struct DecimalCase {
  const char* digits;
  int16_t length;
  int16_t decimals;
  uint8_t cents;
  int32_t mode;
  const char* expected;
};

TEST(FormatDecimal18Test, AmountModes) {
  const DecimalCase cases[] = {
      {"000000000000012345", 18, 2, 1, 1, "123,45"},
      {"000000000000012345", 18, 2, 0, 1, "123"},
      {"000000000000012345", 18, -1, 1, 1, "123,45"},
      {"000000000000012345", 18, 3, 0, 1, "12,345"},  // the cents flag cuts only 2 decimals
      {"000000123456789012", 18, 2, 1, 1, "1.234.567.890,12"},
      {"000000123456789012", 18, 2, 1, 0, "1234567890,12"},
      {"000000123456789012", 10, 2, 1, 1, "12,34"},  // only the first ten characters
      {"12345", 18, 2, 1, 2, "000000000000012345"},
      {"", 0, 2, 1, 1, "0,00"},
  };
  for (const DecimalCase& c : cases) {
    char out[40];
    std::memset(out, 'x', sizeof(out));
    FormatDecimal18(c.digits, out, sizeof(out), c.length, c.decimals, c.cents, c.mode);
    EXPECT_STREQ(c.expected, out) << c.digits << " length " << c.length << " mode " << c.mode;
  }
}

TEST(FormatDecimal18Test, PackedModeGivesNineBytesThenZeros) {
  char out[22];
  std::memset(out, 'x', sizeof(out));
  FormatDecimal18("000000000000012345", out, sizeof(out), 18, 2, 1, 3);
  const unsigned char expected[18] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x23, 0x45,
                                      0,    0,    0,    0,    0,    0,    0,    0,    0};
  EXPECT_EQ(0, std::memcmp(expected, out, sizeof(expected)));
  EXPECT_EQ('\0', out[18]);
}

TEST(FormatDecimal18Test, StaysInsideASmallOutput) {
  // A 22-byte amount field receives the longest grouped 18-digit amount cut, never overrun.
  char field[30];
  std::memset(field, 'x', sizeof(field));
  FormatDecimal18("999999999999999999", field, 22, 18, 2, 1, 1);
  EXPECT_EQ(21u, std::strlen(field));
  EXPECT_EQ(0, std::strncmp("9.999.999.999.999.999", field, 21));
  EXPECT_EQ('x', field[22]);
  char tiny[10];
  std::memset(tiny, 'x', sizeof(tiny));
  FormatDecimal18("000000000000012345", tiny, 9, 18, 2, 1, 3);  // no room for the packed form
  EXPECT_STREQ("", tiny);
  EXPECT_EQ('x', tiny[9]);
}

TEST(AddToAmountTextTest, AddsTheBase100Addend) {
  // 1.234,56 + 0,44 = 1.235,00; the addend is 18 digits in 9 base-100 bytes.
  const uint8_t cents44[9] = {0, 0, 0, 0, 0, 0, 0, 0, 44};
  const uint8_t oneMillion[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};  // 100000000 cents
  char text[22] = "1.234,56";
  AddToAmountText(text, sizeof(text), cents44, 1, 1);
  EXPECT_STREQ("1.235,00", text);
  AddToAmountText(text, sizeof(text), oneMillion, 1, 1);
  EXPECT_STREQ("1.001.235,00", text);
  char empty[22] = "";
  AddToAmountText(empty, sizeof(empty), cents44, 0, 1);
  EXPECT_STREQ("0", empty);
}

}  // namespace
