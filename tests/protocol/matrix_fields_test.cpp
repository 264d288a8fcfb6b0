// Tests of the dot-matrix field helpers: digit fields, date and time texts, the cheque-layout
// conversions, the reading-range command and the print markup.
#include "protocol/matrix_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FixedCase {
  const char* source;
  int32_t width, integerDigits, decimalDigits;
  const char* expected;
};

TEST(MatrixFieldsTest, FixedDecimalFields) {
  const FixedCase cases[] = {
      {"12,5", 14, 10, 2, "000000001250"},      // a ',' scales by the decimals asked
      {"1250", 14, 10, 2, "000000001250"},      // no ',': the source is already scaled
      {"12345,00", 14, 3, 2, "34500"},          // an integer part too long keeps its last digits
      {"1,2345", 10, 4, 3, "00012345"},         // the fraction is cut only by the width
      {"1.234,56", 14, 10, 2, "000000123456"},  // grouping points are skipped
      {"", 6, 4, 2, "000000"},
      {"7", 3, 4, 2, "007"},     // zeros stop at the width
      {"1,5", 4, 2, 3, "0150"},  // fraction zeros never beyond the width
  };
  for (const FixedCase& c : cases) {
    char out[64];
    FormatFixedDecimal(out, c.source, c.width, c.integerDigits, c.decimalDigits);
    EXPECT_STREQ(c.expected, out) << c.source << " w" << c.width;
  }
}

TEST(MatrixFieldsTest, DecimalFieldPutsTheCommaBehindTheIntegerDigits) {
  char out[32];
  FormatDecimalField(out, "00120", 8, 4, 3);  // 0012,0 -> 0012 and 0 then zero fill
  EXPECT_STREQ("0012000", out);
  FormatDecimalField(out, "12", 8, 4, 3);  // fewer digits: the ',' at the end
  EXPECT_STREQ("0012000", out);
  FormatDecimalField(out, "3,5", 8, 4, 3);  // a ',' of its own is kept
  EXPECT_STREQ("0003500", out);
}

TEST(MatrixFieldsTest, DateAndTimeTexts) {
  char date[11], time[9];
  DateTextWithSlashes("311226", date);
  TimeTextWithColons("235901", time);
  EXPECT_STREQ("31/12/2026", date);
  EXPECT_STREQ("23:59:01", time);
}

TEST(MatrixFieldsTest, ChequeConversions) {
  EXPECT_EQ(21, ChequeColumnToPosition(0));
  EXPECT_EQ(212, ChequeColumnToPosition(100));
  EXPECT_EQ(23, ChequeColumnToPosition(1));  // 191 / 100 = 1 remainder 91: 1 + 22
  char text[8];
  ChequePositionText(text, 212, 0);
  EXPECT_STREQ("100", text);
  ChequePositionText(text, 10, 0);  // 100 x 10 / 191 = 5
  EXPECT_STREQ("05", text);
  ChequePositionText(text, 21, 0);  // 0 gives 1
  EXPECT_STREQ("01", text);
  ChequePositionText(text, 122, -3);  // 101 -> 52, minus 3
  EXPECT_STREQ("49", text);
  ChequePositionText(text, 23, -3);  // 2 -> 1: not above 3, the adjustment is not made
  EXPECT_STREQ("01", text);
  // L 77, v = (2 x 423 + 10 x 211) / 100 = 29: 77 - 29.
  EXPECT_EQ(48, ChequeOffsetFromLine(2, 10, 0));
  EXPECT_EQ(0, ChequeOffsetFromLine(15, 100, 20));  // v beyond L
  // t = (77 - 0) x 100 = 7700; 7700 / 211 = 36 remainder 104: q 36, h 18 -> 9 at most, 'N'.
  ChequeLineText(text, 0, 0);
  EXPECT_STREQ("9N", text);
  // L 20, t = 1000; 1000 / 211 = 4 remainder 156 (above 120): q 5, h 2, odd 'S', h - 1.
  ChequeLineText(text, 10, 20);
  EXPECT_STREQ("1S", text);
}

TEST(MatrixFieldsTest, ReadingRangeCommands) {
  char out[32];
  int32_t kind = 0;
  ReadingRangeCommand(&kind, "01/12/2026", "31/12/2026", out);
  EXPECT_EQ("\x1b.16011226311226}", std::string(out));
  EXPECT_EQ(18, kind);
  kind = 1;
  ReadingRangeCommand(&kind, "12", "0345", out);
  EXPECT_EQ("\x1b.1500120345#}", std::string(out));
  EXPECT_EQ(17, kind);
}

TEST(MatrixFieldsTest, PrintMarkup) {
  char mode = 'x';
  char out[64];
  const char* text = "<b>TOTAL</b>";
  const char* next = ExpandPrintMarkup(&mode, out, text, 10, 40);
  EXPECT_EQ("TOTAL     ", std::string(out));
  EXPECT_EQ('0', mode);
  EXPECT_EQ(text + 12, next);

  text = "<LD>BIG\r\nsmall";
  next = ExpandPrintMarkup(&mode, out, text, 5, 40);
  EXPECT_EQ("BIG  ", std::string(out));
  EXPECT_EQ('2', mode);
  EXPECT_STREQ("small", next);

  text = "AB\r\nCD";
  next = ExpandPrintMarkup(&mode, out, text, 4, 40);
  EXPECT_EQ("AB  ", std::string(out));
  EXPECT_EQ(text + 4, next);

  // A line ended by its break takes that break and one more line break (an empty line between
  // two lines gives no line of its own); a line that filled the width takes the break after it.
  text = "AB\r\n\r\nEF";
  next = ExpandPrintMarkup(&mode, out, text, 4, 40);
  EXPECT_EQ("AB  ", std::string(out));
  EXPECT_STREQ("EF", next);
  text = "ABCD\r\nEF";
  next = ExpandPrintMarkup(&mode, out, text, 4, 40);
  EXPECT_EQ("ABCD", std::string(out));
  EXPECT_STREQ("EF", next);

  // DLE 'E' and SYN 'a' carry the double-width attribute and are not printed; a trailing DLE
  // ends the text.
  text =
      "\x10"
      "EX\x16"
      "aY\x10";
  next = ExpandPrintMarkup(&mode, out, text, 4, 40);
  EXPECT_EQ("XY  ", std::string(out));
  EXPECT_EQ('2', mode);
  EXPECT_EQ('\0', *next);

  // The width used is the smaller of width and maximum.
  next = ExpandPrintMarkup(&mode, out, "ABCDEF", 10, 3);
  EXPECT_EQ("ABC", std::string(out));
  EXPECT_STREQ("DEF", next);
}

}  // namespace
