// Tests of the text and number helpers: trims and bounded copies, visible lengths, comparisons,
// counters, pictures, the printer's character table, state codes, legend codes, check values.
#include "support/text_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/device_view.h"

#if defined(__linux__)
#include <iconv.h>  // the reference conversion of the character-table test (glibc)
#endif

namespace {

// A device view with a fabrication number and a text-encoding name, registered while it lives.
class FakeDevice : public DeviceView {
 public:
  FakeDevice(const char* fabrication, const char* encoding)
      : fabrication_(fabrication), encoding_(encoding) {
    SetCurrentDeviceView(this);
  }
  ~FakeDevice() override { SetCurrentDeviceView(nullptr); }
  int16_t LinkPortNumber() const override { return 1; }
  const char* WorkingPath() const override { return ""; }
  const char* TextEncodingName() const override { return encoding_; }
  const char* SpyLogFileName() const override { return ""; }
  const char* FabricationNumber() const override { return fabrication_; }
  void NotifyLogFiles(const char*, const char*) override {}

 private:
  const char* fabrication_;
  const char* encoding_;
};

constexpr const char* kMatrixFabrication = "123456789";             // 9 characters
constexpr const char* kMfdFabrication = "BE091010100011223344";     // 20 characters

TEST(TextShape, Trims) {
  char out[32];
  EXPECT_STREQ(TrimRight(out, "   "), "");
  EXPECT_STREQ(TrimRight(out, ""), "");
  EXPECT_STREQ(TrimRight(out, " A B  "), " A B");
  EXPECT_STREQ(TrimLeft(out, "  A B "), "A B ");
  EXPECT_STREQ(Trim(out, "  AB  "), "AB");
  EXPECT_STREQ(Trim(out, "    "), "");
  // In place: target and text the same buffer.
  char text[] = "  X Y  ";
  EXPECT_STREQ(Trim(text, text), "X Y");
  EXPECT_STREQ(CopyTrimmedN(out, "ABCDEF   ", 4), "ABCD");
  EXPECT_STREQ(CopyTrimmedN(out, "AB   ", 4), "AB");
  EXPECT_STREQ(CopyTrimmedN(out, "AB", 0), "");
}

TEST(TextShape, CopyTextIsBoundedAndIgnoresEncodings) {
  char out[8];
  std::memset(out, 'x', sizeof out);
  EXPECT_STREQ(CopyText(out, 3, "UTF-8", "CP1252", "ABCDEF"), "A");
  EXPECT_EQ(out[2], 'x');  // only size - 1 bytes are cleared
  std::memset(out, 'x', sizeof out);
  EXPECT_STREQ(CopyText(out, 2, nullptr, nullptr, "ABCDEF"), "");
  EXPECT_EQ(out[1], 'x');
  std::memset(out, 'x', sizeof out);
  EXPECT_STREQ(CopyText(out, 8, "", "", "ABCDEFGHIJ"), "ABCDEF");
  EXPECT_EQ(out[7], 'x');
  std::memset(out, 'x', sizeof out);
  CopyText(out, 8, "", "", "AB");
  EXPECT_EQ(std::string(out, 7), std::string("AB\0\0\0\0\0", 7));
  // The bytes are copied unchanged whatever the encoding names say.
  EXPECT_STREQ(CopyText(out, 8, "UTF-8", "ASCII", "ação"), "ação");
  std::memset(out, 'x', sizeof out);
  CopyText(out, 0, "", "", "AB");
  EXPECT_EQ(out[0], 'x');
}

TEST(TextShape, CopyBoundedEndsAtN) {
  char out[8];
  std::memset(out, 'x', sizeof out);
  EXPECT_STREQ(CopyBounded(out, "ABCDEFG", 3), "ABC");
  EXPECT_EQ(out[4], 'x');
  EXPECT_STREQ(CopyBounded(out, "AB", 5), "AB");
  EXPECT_EQ(out[5], '\0');
  EXPECT_STREQ(CopyBounded(out, "ABC", 0), "");
  EXPECT_STREQ(CopyBounded(out, "ABC", -4), "");
  EXPECT_STREQ(CopyBounded(out, nullptr, 4), "");
}

// The sized copy and append: the whole buffer holds the text and its NUL, nothing past the NUL
// is written (the 'x' bytes of the buffer show it), and a full target takes nothing more.
TEST(TextShape, SizedCopyAndAppend) {
  struct Case {
    const char* before;  // the target's text before the call; null for the copy
    size_t size;
    const char* text;
    const char* result;  // the first size bytes afterwards, 'x' where nothing was written
  };
  const Case cases[] = {
      {nullptr, 8, "ABC", "ABC\0xxxx"},  // the rest of the buffer is left as it was
      {nullptr, 4, "ABCDEFG", "ABC\0"},  // cut to size - 1 characters
      {nullptr, 1, "ABC", "\0"},         // room for the NUL only
      {nullptr, 5, "", "\0xxxx"},        // an empty text
      {nullptr, 5, nullptr, "\0xxxx"},   // a null text counts as empty
      {"AB", 8, "CD", "ABCD\0xxx"},      // appended after the target's text
      {"AB", 5, "CDEF", "ABCD\0"},       // the append is cut to fit
      {"ABCD", 5, "EF", "ABCD\0"},       // a full target takes nothing
      {"", 4, "EFGHI", "EFG\0"},         // an empty target is a copy
      {"AB", 6, nullptr, "AB\0xxx"},     // a null text adds nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before != nullptr ? c.before : "(copy)") + " + " +
                 (c.text != nullptr ? c.text : "null"));
    char out[12];
    std::memset(out, 'x', sizeof out);
    char* r;
    if (c.before == nullptr) {
      r = CopySized(out, c.size, c.text);
    } else {
      std::memcpy(out, c.before, std::strlen(c.before) + 1);
      r = AppendSized(out, c.size, c.text);
    }
    EXPECT_EQ(out, r);
    EXPECT_EQ(std::string(c.result, c.size), std::string(out, c.size));
    EXPECT_EQ('x', out[c.size]);
  }
  char out[4];
  std::memset(out, 'x', sizeof out);
  CopySized(out, 0, "AB");
  AppendSized(out, 0, "AB");
  EXPECT_EQ(std::string("xxxx"), std::string(out, 4));
  // A target without a NUL is ended at its last byte; an overlapping copy moves the text.
  AppendSized(out, 4, "AB");
  EXPECT_EQ(std::string("xxx\0", 4), std::string(out, 4));
  char moved[8] = "ABCDEF";
  EXPECT_STREQ("CDEF", CopySized(moved, sizeof moved, moved + 2));
}

TEST(TextShape, CopyLine) {
  struct Case {
    const char* text;
    int32_t size;
    int32_t length;
    const char* copied;
  };
  const Case cases[] = {
      {"AB\r\nCD", 55, 4, "AB\r\n"},
      {"AB\nCD", 55, 3, "AB\n"},
      {"AB\rCD", 55, 3, "AB\r"},
      {"AB\n\nCD", 55, 4, "AB\n\n"},   // a second line-end character is part of the end
      {"A\x10\rB\nC", 55, 5, "A\x10\rB\n"},  // DLE CR: the CR is data, the copy goes on
      {"AB\x10", 55, 2, "AB"},          // a DLE at the very end ends the copy
      {"ABCDEFGH", 6, 3, "ABC"},        // stops at size - 3 characters
      {"AB\r\nC", 6, 4, "AB\r\n"},      // a line end may bring it to size - 2
      {"ABCDEF", 3, 0, ""},
      {"", 10, 0, ""},
  };
  for (const Case& c : cases) {
    char out[64];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(CopyLine(out, c.size, c.text), c.length) << c.text;
    if (c.size >= 4) {
      EXPECT_STREQ(out, c.copied) << c.text;
      EXPECT_LE(static_cast<int32_t>(std::strlen(out)), c.size - 2);
    } else {
      EXPECT_EQ(out[0], 'x');
    }
  }
}

TEST(TextShape, ExtractDigits) {
  char out[64];
  EXPECT_STREQ(ExtractDigits(out, "R$ 1.234,56"), "123456");
  // Only the first 30 characters are looked at.
  EXPECT_STREQ(ExtractDigits(out, "abcdefghijklmnopqrstuvwxyz1234567890"), "1234");
  EXPECT_STREQ(ExtractDigits(out, "123456789012345678901234567890123"),
               "123456789012345678901234567890");
  EXPECT_STREQ(ExtractDigitsN(out, "1a2b3c4d", 4), "12");
  EXPECT_STREQ(ExtractDigitsN(out, "123456", 4), "123");  // at most n - 1 digits
  EXPECT_STREQ(ExtractDigitsN(out, "123", 1), "");
}

TEST(TextShape, AppendFormattedStaysInsideTheCapacity) {
  char out[12] = "AB";
  EXPECT_STREQ(AppendFormatted(out, sizeof out, "%05d", 42), "AB00042");
  EXPECT_STREQ(AppendFormatted(out, sizeof out, "-%s", static_cast<const void*>("xyz")),
               "AB00042-xyz");
  // Full: nothing more goes in and the NUL stays inside.
  EXPECT_STREQ(AppendFormatted(out, sizeof out, "%d", 9), "AB00042-xyz");
  char small[6] = "AB";
  EXPECT_STREQ(AppendFormatted(small, sizeof small, "%s", static_cast<const void*>("CDEFGH")),
               "ABCDE");
}

TEST(TextShape, VisibleLengthSkipsSynPairs) {
  const char synText[] = "A\x16" "BC";
  EXPECT_EQ(CountVisible(synText), 2);
  char cut[8];
  std::strcpy(cut, synText);
  EXPECT_STREQ(TruncateVisible(cut, 1), "A\x16" "B");
  int32_t visible = -1;
  EXPECT_EQ(MeasureVisible(synText, 1, &visible), 3);
  EXPECT_EQ(visible, 1);
  EXPECT_EQ(MeasureVisible(synText, 5, &visible), 4);
  EXPECT_EQ(visible, 2);
  // A SYN at the very end stops the walk and is not counted.
  EXPECT_EQ(CountVisible("AB\x16"), 2);
  std::strcpy(cut, "AB\x16");
  EXPECT_STREQ(TruncateVisible(cut, 5), "AB");
  EXPECT_EQ(CountVisible("\x16\x41\x16\x42"), 0);
  std::strcpy(cut, "ABCDE");
  EXPECT_STREQ(TruncateVisible(cut, 0), "");
}

TEST(TextShape, ContentTests) {
  const uint8_t zeros[4] = {0, 0, 0, 0};
  EXPECT_TRUE(IsFilledWith(zeros, 0, 4));
  EXPECT_FALSE(IsFilledWith(zeros, 1, 4));
  EXPECT_TRUE(IsFilledWith(zeros, 1, 0));
  EXPECT_FALSE(IsFilledWith(zeros, 0, -1));
  EXPECT_TRUE(IsAmountText(" 1.234,56", 9));
  EXPECT_FALSE(IsAmountText("12a", 3));
  EXPECT_TRUE(IsAmountText("12a", 2));
  EXPECT_TRUE(IsAmountText("12", 10));  // up to the end of the text
  EXPECT_TRUE(IsDigitText("0123", 4));
  EXPECT_FALSE(IsDigitText("01 3", 4));
  EXPECT_TRUE(IsDigitText("01", 8));
  TextField<8> field;
  field.flags = 7;
  std::strcpy(field.text, "abc");
  InitTextField(&field);
  EXPECT_EQ(field.flags, 0);
  EXPECT_STREQ(field.text, "");
}

TEST(TextCompare, CaseInsensitive) {
  EXPECT_EQ(CompareNoCase("Abc", "aBC"), 0);
  EXPECT_LT(CompareNoCase("abc", "abd"), 0);
  EXPECT_GT(CompareNoCase("abcd", "ABC"), 0);
  EXPECT_EQ(CompareNoCaseN("abcX", "ABCy", 3), 0);
  EXPECT_EQ(CompareNoCaseN("abcX", "ABCy", 4), 'x' - 'y');
  EXPECT_EQ(CompareNoCaseN("a", "b", 0), 0);
  EXPECT_EQ(CompareNoCaseN("ab", "AB", 10), 0);  // both end before n
  // Prefix: the whole of a against the first n characters of b.
  EXPECT_EQ(CompareNoCasePrefix("POR", "porta", 3), 0);
  EXPECT_NE(CompareNoCasePrefix("PORTA", "porta", 3), 0);
  EXPECT_EQ(CompareNoCasePrefix("p", "porta", 0), 0);  // n = 0 counts as 1
  EXPECT_EQ(CompareNoCaseCounted("abcdef", "ABCxyz", 3), 0);
  EXPECT_EQ(CompareNoCaseCounted("abc", "abc", 128), 1);
}

TEST(TextCompare, DateTextComparesYearMonthDay) {
  EXPECT_EQ(CompareDateText("311215", "010116"), -1);
  EXPECT_EQ(CompareDateText("010116", "311215"), 1);
  EXPECT_EQ(CompareDateText("150616", "150616"), 0);
  EXPECT_EQ(CompareDateText("010216", "310116"), 1);  // February after January
  EXPECT_EQ(CompareDateText("020116", "010116"), 1);
  EXPECT_EQ(CompareDateText("01", "010116"), -1);     // a short text ends early
}

TEST(TextNumbers, ParseBounded) {
  EXPECT_EQ(ParseIntN("12345", 3), 123);
  EXPECT_EQ(ParseIntN("123456789", 9), 123456789);
  EXPECT_EQ(ParseIntN("1234567890", 10), 0);
  EXPECT_EQ(ParseIntN("12", 0), 0);
  EXPECT_EQ(ParseIntN(" -42x", 5), -42);
  EXPECT_EQ(ParseIntN("7", 5), 7);
  EXPECT_EQ(ParseInt64N("1234567890123", 13), 1234567890123LL);
  EXPECT_EQ(ParseInt64N("9", 1), 0);
  EXPECT_EQ(ParseInt64N("12", 32), 0);
}

TEST(TextNumbers, IncrementCounterText) {
  struct Case {
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"0009", "0010"}, {"9999", "0001"},   {"999999", "000001"}, {"999", "000"},
      {"000123", "000124"}, {"0", "1"},     {"9", "0"},           {"99999", "00000"},
      {"123456789", "123456790"},
      {"1234567890", "1234567890"},  // longer than 9 digits: left as it is
  };
  for (const Case& c : cases) {
    char counter[16];
    std::strcpy(counter, c.before);
    EXPECT_STREQ(IncrementCounterText(counter), c.after) << c.before;
  }
}

TEST(TextNumbers, FormatPicture) {
  struct Case {
    const char* digits;
    int32_t count;
    bool negative;
    const char* picture;
    const char* result;
  };
  const Case cases[] = {
      {"0001234", 7, false, "ZZZ.ZZ9,99", "     12,34"},
      {"1234567", 7, false, "ZZZ.ZZ9,99", " 12.345,67"},
      {"0000000", 7, false, "ZZZ.ZZ9,99", "      0,00"},
      {"5", 1, false, "ZZ9,99", "  0,05"},
      {"123", 3, true, "+ZZ9", "-123"},
      {"123", 3, false, "+ZZ9", "+123"},
      {"123", 3, true, "ZZ9-", "123-"},
      {"123", 3, false, "ZZ9-", "123 "},
      {"5", 1, false, "ZZ,99", " 0,05"},          // the zero before the comma is written
      {"0012345", 7, false, "zzz.zz9,99", "    123,45"},
      {"", 0, true, "ZZ9,99", "  0,00"},         // no digits: 0, positive
      {"42", 2, false, "999", "042"},
      {"1234", 4, false, "99", "34"},
      {"00001234", 8, false, "ZZZZZZZ.ZZ9,99", "         12,34"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(FormatPicture(c.digits, c.count, c.negative, c.picture), c.result)
        << c.digits << " " << c.picture;
  }
}

TEST(TextNumbers, FormatPictureKeepsTheLastFiveResults) {
  const char* results[6];
  const char* digits[6] = {"1", "2", "3", "4", "5", "6"};
  for (int i = 0; i < 6; ++i) results[i] = FormatPicture(digits[i], 1, false, "9");
  for (int i = 1; i < 6; ++i) EXPECT_STREQ(results[i], digits[i]);
  EXPECT_EQ(results[0], results[5]);  // the sixth call reuses the first area
  // A picture longer than the area is cut at its capacity.
  const std::string longPicture(40, '9');
  EXPECT_EQ(std::strlen(FormatPicture("1", 1, false, longPicture.c_str())),
            static_cast<size_t>(kPictureMax));
}

TEST(PrinterChars, PortugueseLettersAndPlainFallbacks) {
  EXPECT_EQ(AnsiToPrinterChar(static_cast<uint8_t>('ç')), 135);
  EXPECT_EQ(PrinterToAnsiChar(135), static_cast<uint8_t>('ç'));
  EXPECT_EQ(AnsiToPrinterChar(static_cast<uint8_t>('ü')), 'u');
  EXPECT_EQ(AnsiToPrinterChar(static_cast<uint8_t>('Ä')), 'A');
  EXPECT_EQ(AnsiToPrinterChar(static_cast<uint8_t>('ß')), ' ');
  EXPECT_EQ(AnsiToPrinterChar('a'), 'a');
  EXPECT_EQ(AnsiToPrinterChar(0xA9), 0xA9);   // below 192: unchanged
  EXPECT_EQ(PrinterToAnsiChar('A'), 'A');     // below 128: unchanged
  EXPECT_EQ(PrinterToAnsiChar(0xB0), 0xB0);   // not in the table
  EXPECT_EQ(PrinterToAnsiChar(0x80), static_cast<uint8_t>('Ç'));
  char out[8];
  EXPECT_STREQ(AnsiToPrinterText(out, "Ação", 8), "A\x87\x84o");
  EXPECT_STREQ(AnsiToPrinterText(out, "çççç", 3), "\x87\x87");
  std::memset(out, 'x', sizeof out);
  AnsiToPrinterText(out, "abc", 0);
  EXPECT_EQ(out[0], 'x');
}

TEST(PrinterChars, TableAgreesWithCodePage860) {
  // Every letter that the table maps to a code-page-860 character (not a blank, not a plain
  // letter) converts back to itself.
  for (int c = 192; c <= 255; ++c) {
    const uint8_t code = kPrinterCharTable[c - 192];
    if (code < 0x80) {
      EXPECT_TRUE(code == ' ' || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z'))
          << c;
      continue;
    }
    EXPECT_EQ(PrinterToAnsiChar(code), c) << c;
  }
#if defined(__linux__)
  iconv_t converter = iconv_open("CP860", "CP1252");
  ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
  int checked = 0;
  for (int c = 192; c <= 255; ++c) {
    const uint8_t code = kPrinterCharTable[c - 192];
    if (code < 0x80) continue;
    char in[1] = {static_cast<char>(c)};
    char out[4] = {};
    char* inPointer = in;
    char* outPointer = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    ASSERT_NE(iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft),
              static_cast<size_t>(-1))
        << c;
    EXPECT_EQ(static_cast<uint8_t>(out[0]), code) << "letter " << c;
    ++checked;
  }
  iconv_close(converter);
  EXPECT_EQ(checked, 24);
#endif
}

TEST(StateCodes, FindsTheLastIsolatedCode) {
  struct Case {
    const char* text;
    const char* code;
  };
  const Case cases[] = {
      {"AV PAULISTA 1000 SAO PAULO SP", "SP"},
      {"SAO PAULO", "  "},
      {"SAOPAULOSP", "  "},
      {"RIO DE JANEIRO RJ", "RJ"},
      {"MG BELO HORIZONTE", "MG"},
      {"porto alegre rs", "RS"},
      {"CURITIBA PR\r\n", "PR"},     // followed by a control character
      {"SP CAMPINAS RJ", "RJ"},      // the last one found
      {"XX YY", "  "},
      {"BA-SE", "  "},
      {"", "  "},
  };
  for (const Case& c : cases) {
    char text[64];
    std::strcpy(text, c.text);
    char code[3] = "??";
    EXPECT_STREQ(FindStateCode(0, code, text), c.code) << c.text;
    EXPECT_STREQ(text, c.text);  // mode 0 leaves the text as it is
  }
}

TEST(StateCodes, ModeOneBlanksOnlyTheCodeReturned) {
  char text[] = "RIO DE JANEIRO RJ";
  char code[3];
  EXPECT_STREQ(FindStateCode(1, code, text), "RJ");
  EXPECT_STREQ(text, "RIO DE JANEIRO   ");
  char none[] = "SAO PAULO";
  EXPECT_STREQ(FindStateCode(1, code, none), "  ");
  EXPECT_STREQ(none, "SAO PAULO");
}

TEST(StateCodes, LooksAtTheFirst512CharactersOnly) {
  std::string text(510, 'A');
  text += " SP";  // the code starts at position 511: its second letter lies past the bound
  char code[3];
  EXPECT_STREQ(FindStateCode(1, code, &text[0]), "  ");
  std::string inside(507, 'A');
  inside += " SP MG";  // SP inside the bound, MG beyond it
  EXPECT_STREQ(FindStateCode(1, code, &inside[0]), "SP");
  EXPECT_EQ(inside.substr(507), "    MG");
}

TEST(LegendCodes, DotMatrixFamily) {
  FakeDevice device(kMatrixFabrication, "");
  ASSERT_TRUE(IsMatrixPrinter());
  struct Case {
    int32_t index;
    char code;
  };
  const Case cases[] = {{1, '!'}, {5, '|'}, {15, '/'}, {16, ':'}, {22, '@'}, {23, '['}, {28, '`'}};
  for (const Case& c : cases) {
    char code = 0;
    char second = 0;
    EXPECT_TRUE(LegendIndexToCode(&code, &second, c.index)) << c.index;
    EXPECT_EQ(code, c.code) << c.index;
    EXPECT_EQ(static_cast<uint8_t>(second), 255) << c.index;
  }
  char code = 'x';
  char second = 'y';
  EXPECT_FALSE(LegendIndexToCode(&code, &second, 0));
  EXPECT_FALSE(LegendIndexToCode(&code, &second, 29));
  EXPECT_FALSE(LegendIndexToCode(&code, &second, -3));
}

TEST(LegendCodes, MfdFamily) {
  FakeDevice device(kMfdFabrication, "");
  ASSERT_FALSE(IsMatrixPrinter());
  struct Case {
    int32_t index;
    char code;
    char second;
  };
  const Case cases[] = {{1, '#', '1'}, {9, '#', '9'}, {10, '-', '0'}, {12, '-', '2'},
                        {19, '-', '9'}, {20, '_', '0'}, {28, '_', '8'}};
  for (const Case& c : cases) {
    char code = 0;
    char second = 0;
    EXPECT_TRUE(LegendIndexToCode(&code, &second, c.index)) << c.index;
    EXPECT_EQ(code, c.code) << c.index;
    EXPECT_EQ(second, c.second) << c.index;
  }
  char code = 0;
  char second = 0;
  EXPECT_FALSE(LegendIndexToCode(&code, &second, 0));
  EXPECT_FALSE(LegendIndexToCode(&code, &second, 29));
}

TEST(LegendCodes, PrinterFamilyFromTheFabricationNumber) {
  EXPECT_FALSE(IsMatrixPrinter());  // no device
  {
    FakeDevice empty("", "");
    EXPECT_FALSE(IsMatrixPrinter());
  }
  {
    FakeDevice one("1", "");
    EXPECT_TRUE(IsMatrixPrinter());
  }
  {
    FakeDevice ten("1234567890", "");
    EXPECT_FALSE(IsMatrixPrinter());
  }
}

TEST(CheckValues, RecordCheckValue) {
  // kRecordCheckAddend is 0x2E5A (11866): each byte counts byte - offset + 11866.
  EXPECT_EQ(kRecordCheckAddend, 0x2E5A);
  EXPECT_EQ(RecordCheckValue("AB", 0), 0x5D37);  // 65 + 66 + 2 x 11866 = 23863
  EXPECT_EQ(RecordCheckValue("AB", 10), 0x5D23);
  EXPECT_EQ(RecordCheckValue("AB\rCD", 0), 0x5D37);  // stops at the first control character
  EXPECT_EQ(RecordCheckValue("\x1B" "A", 0), 0x5D10);  // but not at ESC: 27 + 65 + 23732
  EXPECT_EQ(RecordCheckValue("", 0), 0);
  // Modulo 65536: six bytes 'z' give 6 x (122 + 11866) = 71928 = 0x118F8.
  EXPECT_EQ(RecordCheckValue("zzzzzz", 0), 0x18F8);
  // An offset above the byte wraps too: 'A' - 100 + 11866 = 11831.
  EXPECT_EQ(RecordCheckValue("A", 100), 0x2E37);
}

TEST(TextOptions, EncodingBitsNeedAnEncodingName) {
  EXPECT_EQ(AdjustTextOptions(0x12FFFu), 0x2C7Fu);  // no device: bits 0x380 cleared, low 16
  {
    FakeDevice device(kMfdFabrication, "");
    EXPECT_EQ(AdjustTextOptions(0x0380u), 0u);
  }
  {
    FakeDevice device(kMfdFabrication, "UTF-8");
    EXPECT_EQ(AdjustTextOptions(0x12FFFu), 0x2FFFu);
    EXPECT_EQ(AdjustTextOptions(18312u), 18312u);
  }
}

}  // namespace
