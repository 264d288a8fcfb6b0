// Tests of the formatted-output engine: conversions, width rules, amounts, dates, times and
// percentages, scrambled formats, null pointers and the capacity bound of FormatText.
#include "support/format_engine.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "support/packed_date_time.h"

namespace {

// Everything the engine wrote, NULs included, through a memory sink.
std::string Raw(const char* format, ...) {
  static char area[2048];
  OutStream sink;
  sink.AttachBuffer(area, sizeof area - 1);
  va_list args;
  va_start(args, format);
  sink.VFormat(format, args);
  va_end(args);
  return std::string(area, static_cast<size_t>(sink.position));
}

// FormatText into a roomy buffer, read back as a C text.
std::string Text(const char* format, ...) {
  char area[2048];
  std::memset(area, 'Z', sizeof area);
  va_list args;
  va_start(args, format);
  VFormatText(area, sizeof area, format, args);
  va_end(args);
  return area;
}

struct NumberCase {
  const char* format;
  int value;
  const char* expected;
};

const NumberCase kNumberCases[] = {
    {"%05d", 42, "00042"},
    {"%2d", 123, "12"},
    {"%5d", 7, "    7"},
    {"%-5d", 42, "42   "},
    {"%-05d", 42, "00042"},
    {"%.8d", 42, "42"},  // W1 0: left-justified, W1 = length bounds the field
    {"%8.4d", 42, "  42"},
    {"%d", 0, "0"},
    {"%d", -1, "65535"},  // 16-bit rule
    {"%hd", -2, "65534"},
    {"%ld", -1, "-1"},
    {"%ld", -2147483647 - 1, "-2147483648"},
    {"%u", 70000, "4464"},
    {"%lu", 70000, "70000"},
    {"%02Xd", 10, "0A"},
    {"%xd", 255, "ff"},
    {"%Xd", 0xBEEF, "BEEF"},
    {"%Xld", -1, "FFFFFFFF"},
    {"%lXd", -1, "d"},  // parts in the wrong order: 'X' after 'l' is no conversion
    {"%Xd", -1, "FFFF"},
    {"%04Xu", 0x1F, "001F"},
    {"%c", 'A', "A"},
    {"%3c", 'A', "  A"},
    {"%-3c", 'A', "A  "},
    {"%Xc", 'A', "41"},
    {"%c", 0, ""},
    {"%b", 'A', "A"},
    {"%-9b", 'B', "B"},  // written at once, no field
    {"%,2d", 12345, "123,45"},
    {"%,2d", 5, "0,05"},
    {"%,2ld", 1234567, "12.345,67"},
    {"%,#2ld", 1234567, "12.345,67"},  // ',#' trims zeros only: thousands points stay
    {"%,2#ld", 1234567, "12345,67"},   // '#': no thousands points
    {"%,#2d%%", 1250, "12,5%"},
    {"%,#2d%%", 1200, "12%"},
    {"%,#2ld", 100000, "1.000"},
    {"%,#0d", 100, "100"},  // no decimals: the integer digits are never trimmed
    {"%$d", 500, "5,00"},
    {"%,#3$ld", 12000, "12,00"},  // currency keeps two decimals
    {"%,#3$ld", 12340, "12,34"},
    {"%,#3ld", 12340, "12,34"},
    {"%,3ld", 12340, "12,340"},
    {"%10,2ld", 123456, "  1.234,56"},
    {"%010,2d", 12345, "0000123,45"},
};

TEST(FormatEngine, NumbersCharactersAndAmounts) {
  for (const NumberCase& c : kNumberCases) {
    EXPECT_EQ(Text(c.format, c.value), c.expected) << c.format << " of " << c.value;
  }
}

struct TextCase {
  const char* format;
  const char* text;
  const char* expected;
};

const TextCase kTextCases[] = {
    {"%s", "abc", "abc"},
    {"%-5s", "ab", "ab   "},
    {"%5s", "ab", "   ab"},
    {"%3s", "abcdef", "abc"},
    {"%.3s", "abcdef", "abc"},
    {"%-20.8s", "abc", "abc     "},
    {"%20.8s", "abc", "     abc"},
    {"%#s", "  ab  ", "ab"},
    {"%4#s", " ab ", "  ab"},  // length taken after the trim
    {"%-4#s", " ab ", "ab  "},
    {"%014.14s", "12345", "00000000012345"},
    {"%014s", "", "00000000000000"},
    {"%04.4s", "5", "0005"},
    {"%05s", "abc", "00abc"},
    {"%s", nullptr, ""},
    {"%5s", nullptr, "     "},
    {"%,2s", "12345", "123,45"},
    {"%,#3s", "00001000", "1"},
    {"%,#3s", "00012500", "12,5"},
    {"%,2s", "", "0,00"},
    {"%a", "A-1 b.2!", "A1b2"},
    {"%n", "A-1 b.2!", "12"},
    {"%3n", "x9y8z7w6", "987"},
    {"%a", nullptr, ""},
    {"%n", nullptr, ""},
    {"%s", "fun\xE7\xE3o", "fun\xE7\xE3o"},
};

TEST(FormatEngine, TextsWidthsAndTrims) {
  for (const TextCase& c : kTextCases) {
    EXPECT_EQ(Text(c.format, c.text), c.expected) << c.format << " of " << (c.text ? c.text : "(null)");
  }
}

TEST(FormatEngine, SourceTextIsWindows1252) {
  EXPECT_EQ(Text("função: %s", "ação"), "fun\xE7\xE3o: a\xE7\xE3o");
}

TEST(FormatEngine, NulFillWritesNulsAndOneMore) {
  EXPECT_EQ(Raw("%@5s|", "ab"), std::string("ab\0\0\0\0|", 7));
  EXPECT_EQ(Raw("%@s|", "ab"), std::string("ab\0|", 4));
  EXPECT_EQ(Raw("%@3s", "abcdef"), std::string("abc\0", 4));
}

TEST(FormatEngine, LettersOutsideConversions) {
  EXPECT_EQ(Text("0x%X)", 5), "0x%)");  // 'X' is a radix prefix, not a conversion
  EXPECT_EQ(Text("%%"), "%");
  EXPECT_EQ(Text("%5%|"), "%|");
  EXPECT_EQ(Text("%q%d", 3), "%q3");  // no argument taken
  EXPECT_EQ(Text("%-05q"), "%q");     // the flags are lost
  EXPECT_EQ(Text("100%"), "100");
  EXPECT_EQ(Text("%05"), "");
  // After a size letter an unknown character takes the argument and gives an empty field.
  EXPECT_EQ(Text("%lq%d", 5, 6), "6");
  EXPECT_EQ(Text("[%3hq]", 5), "[   ]");
}

TEST(FormatEngine, Base100Numbers) {
  const uint8_t seven[7] = {0, 0, 0, 0, 0, 12, 34};
  const uint8_t nine[9] = {1, 0, 0, 0, 0, 0, 0, 12, 34};
  const uint8_t zero[9] = {};
  EXPECT_EQ(Text("%I", seven), "1234");
  EXPECT_EQ(Text("%i", seven), "1234");
  EXPECT_EQ(Text("%lI", nine), "10000000000001234");
  EXPECT_EQ(Text("%I", nine), "1000000000000");  // only the first 7 bytes
  EXPECT_EQ(Text("%I", zero), "0");
  EXPECT_EQ(Text("%08I", seven), "00001234");
  EXPECT_EQ(Text("%,2I", seven), "12,34");
  EXPECT_EQ(Text("%014.14I", seven), "00000000001234");
  EXPECT_EQ(Text("[%I]", static_cast<const uint8_t*>(nullptr)), "[]");
}

TEST(FormatEngine, PackedDates) {
  const PackedDate date{5, 9, 15};
  const PackedDate unnormal{31, 2, 15};  // 31 February: 3 March after the round trip
  const PackedDate invalid{0, 0, 0};
  EXPECT_EQ(Text("%&d", &date), "05/09/2015");
  EXPECT_EQ(Text("%#&d", &date), "05");
  EXPECT_EQ(Text("%&d", &unnormal), "03/03/2015");
  EXPECT_EQ(Text("%&d", &invalid), "01/01/2004");
  EXPECT_EQ(Raw("%@&d|", &invalid), std::string("\0|", 2));
  EXPECT_EQ(Raw("%@&d", &date), std::string("05/09/2015\0", 11));
  EXPECT_EQ(Text("%-12&d|", &date), "05/09/2015  |");
  EXPECT_EQ(Text("[%&d]", static_cast<const PackedDate*>(nullptr)), "[]");
}

TEST(FormatEngine, PackedTimes) {
  const PackedDateTime summer{13, 4, static_cast<uint8_t>(5 | kDaylightSavingFlag), {1, 2, 20}};
  const PackedDateTime standard{13, 4, 5, {1, 2, 20}};
  EXPECT_EQ(Text("%&h", &summer), "13:04:05V");
  EXPECT_EQ(Text("%&h", &standard), "13:04:05");
  // With '#' the separator is a NUL: the text ends after the hour, and it is never trimmed.
  EXPECT_EQ(Text("%#&h", &standard), "13");
  EXPECT_EQ(Text("%4#&h|", &standard), "  13|");
  EXPECT_EQ(Text("[%&h]", static_cast<const PackedDateTime*>(nullptr)), "[]");
}

TEST(FormatEngine, Percentages) {
  struct Case {
    int16_t value;
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {1250, "%&p", "12,50%"}, {1250, "%#&p", "12,5%"}, {1200, "%#&p", "12%"},     {5, "%&p", "00,05%"},
      {0, "[%&p]", "[]"},      {-5, "%&p", "-00,05%"},  {-1250, "%#&p", "-12,5%"}, {1800, "%8&p", "  18,00%"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.format, &c.value), c.expected) << c.format << " " << c.value;
  EXPECT_EQ(Text("[%&p]", static_cast<const int16_t*>(nullptr)), "[]");
}

TEST(FormatEngine, LinesAndUnknownAmpersandForms) {
  EXPECT_EQ(Text("<%&t>", "abc"), "<abc\n>");
  EXPECT_EQ(Text("<%20&t>", "abc"), "<abc\n>");  // no field processing
  EXPECT_EQ(Text("<%&t>", static_cast<const char*>(nullptr)), "<>");
  EXPECT_EQ(Text("%&q%s", "ignored", "x"), "x");  // the pointer is taken, the field is empty
}

TEST(FormatEngine, StarFormatsTheRestAsOneField) {
  EXPECT_EQ(Text("%-35*abc%d", 7), std::string("abc7") + std::string(31, ' '));
  EXPECT_EQ(Text("[%8*%d-%s]", 42, "xy"), "[  42-xy]");
  EXPECT_EQ(Text("%3*ab%dcd", 7), "ab7");
  EXPECT_EQ(Text("%*"), "");
  // The inner field is limited to 255 characters.
  std::string longText(400, 'q');
  EXPECT_EQ(Text("%*%s", longText.c_str()), std::string(255, 'q'));
  // Nesting is bounded: a deep chain of '*' ends the format instead of exhausting the stack.
  std::string deep = "%*%*%*%*%*%*%*%*%*%*%*%*%*%*%*%*%*%*%*%*abc";
  EXPECT_EQ(Text(deep.c_str()), "");
  EXPECT_EQ(Text("%*%*%*x"), "x");
}

TEST(FormatEngine, NullFormatAndPointers) {
  char area[8] = "XXXXXXX";
  EXPECT_EQ(FormatText(area, sizeof area, nullptr), 0);
  EXPECT_EQ(area[0], '\0');
  EXPECT_EQ(Text("%s|%I|%a|%&d|%&t|%&p|%n", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            "||||||");
}

TEST(FormatEngine, CapacityBoundsTheTarget) {
  std::string longText(600, 'w');
  char area[32];
  std::memset(area, '#', sizeof area);
  EXPECT_EQ(FormatText(area, 16, "%s and %d", longText.c_str(), 5), 0);
  EXPECT_EQ(std::string(area), std::string(15, 'w'));
  for (size_t i = 16; i < sizeof area; ++i) EXPECT_EQ(area[i], '#') << i;

  // Width fill is bounded too.
  std::memset(area, '#', sizeof area);
  FormatText(area, 10, "%60000d", 1);
  EXPECT_EQ(std::string(area), std::string(9, ' '));
  EXPECT_EQ(area[10], '#');

  std::memset(area, '#', sizeof area);
  FormatText(area, 1, "%s", "abc");
  EXPECT_EQ(area[0], '\0');
  EXPECT_EQ(area[1], '#');

  std::memset(area, '#', sizeof area);
  FormatText(area, 0, "%s", "abc");
  EXPECT_EQ(area[0], '#');
  EXPECT_EQ(FormatText(nullptr, 10, "%s", "abc"), 0);

  // The bytes past the NUL are left as they were.
  std::memset(area, '#', sizeof area);
  FormatText(area, sizeof area, "ab");
  EXPECT_EQ(std::string(area, 4), std::string("ab\0#", 4));
}

TEST(FormatEngine, ScrambledFormats) {
  char scrambled[64];
  const size_t length = ScrambleFormat(scrambled, sizeof scrambled, "Total %05d! %-6*<%s>");
  ASSERT_EQ(length, 3u + 20u);
  EXPECT_EQ(static_cast<uint8_t>(scrambled[0]), kScrambledFormatMarker[0]);
  EXPECT_EQ(static_cast<uint8_t>(scrambled[1]), kScrambledFormatMarker[1]);
  EXPECT_EQ(static_cast<uint8_t>(scrambled[2]), kScrambledFormatMarker[2]);
  EXPECT_EQ(static_cast<uint8_t>(scrambled[3]), 0x45);  // 'T' (0x54) with its halves exchanged
  EXPECT_EQ(Text(scrambled, 42, "ab"), "Total 00042! <ab>  ");
  // A plain format that merely starts like the marker is not unscrambled.
  EXPECT_EQ(Text("\x81\x8D"
                 "ab"),
            "\x81\x8D"
            "ab");

  char small[8];
  std::memset(small, '#', sizeof small);
  EXPECT_EQ(ScrambleFormat(small, sizeof small, "abcde"), 0u);  // 3 + 5 + NUL do not fit
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(ScrambleFormat(small, sizeof small, "abcd"), 7u);
}

// A target with a limit for the '>' and '_' flags.
class LimitedSink : public OutStream {
 public:
  int32_t LimitHint() override { return 6; }
};

int32_t LimitOfNine(OutStream*) {
  return 9;
}

TEST(FormatEngine, LimitFlagsTakeTheTargetsLimit) {
  char area[64] = {};
  LimitedSink sink;
  sink.AttachBuffer(area, sizeof area - 1);
  sink.Format("[%>s][%_s]", "ab", "cd");
  EXPECT_STREQ(area, "[    ab][    cd]");

  sink.AttachBuffer(area, sizeof area - 1);
  sink.limitHook = LimitOfNine;
  sink.Format("[%_s][%-_s]", "ab", "cd");
  EXPECT_STREQ(area, "[       ab][cd]");

  // Every plain stream answers 0: the field is the text itself, right-justified.
  EXPECT_EQ(Text("[%>s]", "ab"), "[ab]");
}

// VFormat reads from a copy of the list, so one list can serve two formats.
std::string TwiceFromOneList(const char* format, ...) {
  char first[64];
  char second[64];
  va_list args;
  va_start(args, format);
  VFormatText(first, sizeof first, format, args);
  VFormatText(second, sizeof second, format, args);
  va_end(args);
  return std::string(first) + "/" + second;
}

TEST(FormatEngine, ArgumentListIsNotConsumed) {
  EXPECT_EQ(TwiceFromOneList("%d-%s", 12, "ab"), "12-ab/12-ab");
}

const char* StopOf(OutStream* sink, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* stop = RunFormatEngine(sink, format, args);
  va_end(args);
  return stop;
}

TEST(FormatEngine, EngineReturnsWhereItStopped) {
  char area[16];
  OutStream sink;
  sink.AttachBuffer(area, sizeof area);
  const char* format = "ab%-3*%dcd";
  EXPECT_EQ(StopOf(&sink, format, 5), format + std::strlen(format));
  EXPECT_EQ(std::string(area, static_cast<size_t>(sink.position)), "ab5cd");
  EXPECT_EQ(sink.Format("x"), 1);
  sink.outStatus |= kStreamError;
  EXPECT_EQ(sink.Format("y"), 0);
  EXPECT_EQ(sink.Format(nullptr), 0);
  EXPECT_NE(StopOf(&sink, nullptr), nullptr);
}

}  // namespace
