// Tests of the reply-field scanner: numbers, texts, dates and times one field at a time (tables
// of input, format, result and stored value), separators, fields by reference, groups, and the
// record formats that the drivers and the parameter-file reader use.
#include "support/field_scanner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The tests hand ScanFields a writable input, a format string and one destination per field or
// braced group, then check the returned code and the stored bytes. Most keep their cases in a
// table and copy the row's input into a local array first, because a scan can change its input: it
// blanks control characters and writes NULs after fields taken by reference. Destinations often
// start with a marker such as 0xEE, -7 or -1, which tells a field that was left alone from one
// that was written. The caller-format tests at the end check whole packed records, reading their
// 16-bit words with WordAt.
int16_t WordAt(const uint8_t* bytes, size_t offset) {
  int16_t value;
  // Groups pack their fields without padding, so a word can start at an odd offset, such as 5 for
  // "{2d3x2d}". The copy avoids a misaligned read and takes the bytes in the machine's own order.
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

TEST(ScanNumbers, SixteenAndThirtyTwoBitFields) {
  struct Case {
    const char* format;
    const char* input;
    uint16_t code;
    int32_t value;  // checked when the code is 0
  };
  // The width limits integer digits and counts neither points nor decimals: "1.234.567" has nine
  // characters and fits 7l. A '0' flag accepts a number made of zeros, which otherwise gives
  // kScanZeroNumber. Missing decimals are filled with zeros, so "12,5" under two places is read as
  // 12,50 and stored as 1250.
  const Case cases[] = {
      {"3d", "123", kScanOk, 123},
      {"2d", "00", kScanZeroNumber, 0},
      {"02d", "00", kScanOk, 0},
      {"3d", "1234", kScanMismatch, 0},
      {"3d?", "123|anything", kScanOk, 123},
      {"3d", "12x", kScanMismatch, 0},
      {"#4d", "  12", kScanOk, 12},
      {"#4d", "0012", kScanOk, 12},
      {"#4d", "0000", kScanZeroNumber, 0},   // skipped zeros are still a number of zeros
      {"#04d", "0000", kScanOk, 0},
      {"4d", " 12", kScanMismatch, 0},       // blanks only with '#'
      {"=4d", "12", kScanMismatch, 0},
      {"=4d", "0012", kScanOk, 12},
      {"4d", "", kScanMismatch, 0},
      {"*4d", "", kScanOk, 0},
      {"d", "1", kScanMismatch, 0},          // no width: no digit may be taken
      {"5d", "40000", kScanOk, -25536},      // signed 16 bits
      {"4,2l", "12,5", kScanOk, 1250},       // decimal places are implied
      {"4,2l", "12", kScanOk, 1200},
      {"4,2l", "12,345", kScanMismatch, 0},  // more decimals than places
      {"4,2l", "12345", kScanMismatch, 0},   // integer digits may not use decimal places
      {"4,2l", "1,2,3", kScanMismatch, 0},
      {"6,2l", "1,23.4", kScanMismatch, 0},  // no separator after the comma
      {"4l", "12,5", kScanMismatch, 0},      // a comma needs decimal places
      {"6l", "1.234", kScanOk, 1234},
      {"7l", "1.234.567", kScanOk, 1234567},
      {"6l", "1.23", kScanMismatch, 0},      // a point groups three digits
      {"6l", "1.2345", kScanMismatch, 0},
      {"6l", ".123", kScanMismatch, 0},      // no separator before the first digit
      {"8,2l", "1.234,56", kScanOk, 123456},
      {"8,2l", "12.34,56", kScanMismatch, 0},
      {"*4,2l", "", kScanZeroNumber, 0},     // an empty optional field with decimals is zero
      {"*04,2l", "", kScanOk, 0},
      {"9l", "123456789", kScanOk, 123456789},
  };
  for (const Case& c : cases) {
    char input[64];
    std::strcpy(input, c.input);
    // The destination must match the letter: 'l' stores 32 bits and 'd' stores 16. No format in
    // this table contains an 'l' for another purpose.
    const bool wide = std::strchr(c.format, 'l') != nullptr;
    // No row expects -7, so a scan that reports success without storing anything fails the value
    // check.
    int32_t wideValue = -7;
    int16_t value = -7;
    const uint16_t code = wide ? ScanFields(input, c.format, &wideValue)
                               : ScanFields(input, c.format, &value);
    EXPECT_EQ(code, c.code) << c.format << " on " << c.input;
    // Both codes are tested, so a wrong code is reported once and brings no second failure about a
    // value that has no meaning.
    if (code == kScanOk && c.code == kScanOk) {
      // Both sides are compared as int after sign extension. For "40000" the 16-bit field holds
      // 40000 - 65536 = -25536.
      EXPECT_EQ(wide ? wideValue : value, c.value) << c.format << " on " << c.input;
    }
  }
}

TEST(ScanNumbers, ByteAndBase100Fields) {
  uint8_t byte = 0;
  char input[16] = "300";
  // 'h' keeps one byte of a three-digit number without reporting an overflow: 300 - 256 = 44.
  EXPECT_EQ(ScanFields(input, "3h", &byte), kScanOk);
  EXPECT_EQ(byte, 44);  // the low 8 bits

  struct Case {
    const char* input;
    uint16_t code;
    uint8_t bytes[9];  // base-100 digit pairs, as decimal values
  };
  // Bytes 0 to 6 hold the number in thousandths as digit pairs, right-aligned, and bytes 7 and 8
  // are zero in these rows. "1.234,5" becomes 1234500, so the pairs 1, 23, 45 and 0 land in bytes
  // 3 to 6.
  const Case cases[] = {
      {"1.234,5", kScanOk, {0, 0, 0, 1, 23, 45, 0, 0, 0}},
      {"1.23,5", kScanMismatch, {}},
      {"12,3456", kScanMismatch, {}},
      {"0,500", kScanOk, {0, 0, 0, 0, 0, 5, 0, 0, 0}},
      {"  12345678,123", kScanOk, {0, 1, 23, 45, 67, 81, 23, 0, 0}},
      {"0,000", kScanZeroNumber, {}},
  };
  for (const Case& c : cases) {
    char text[32];
    std::strcpy(text, c.input);
    uint8_t number[9];
    // The marker is 238, which no base-100 pair can be, so a byte the scan fails to write shows
    // up, leading and trailing zeros included.
    std::memset(number, 0xEE, sizeof number);
    EXPECT_EQ(ScanFields(text, "#8,3i", number), c.code) << c.input;
    if (c.code == kScanOk) {
      // Vectors are compared by content, whereas two raw arrays in EXPECT_EQ would be compared as
      // pointers.
      EXPECT_EQ(std::vector<uint8_t>(number, number + 9),
                std::vector<uint8_t>(c.bytes, c.bytes + 9))
          << c.input;
    }
  }
}

TEST(ScanTexts, WidthsChecksAndControlCharacters) {
  struct Case {
    const char* format;
    const char* input;
    uint16_t code;
    const char* text;  // stored text when the code is 0
  };
  // Some literals are split, as in "A\x16" "B", because B is a hex digit and would otherwise be
  // taken into the escape. The 's' rows show which control characters survive: 0x01 turns into a
  // blank, while tab, CR, LF, 0x03 and 0x04 stay.
  const Case cases[] = {
      {"5s", "ABC", kScanOk, "ABC"},
      {"=3s", "AB", kScanMismatch, ""},
      {"=3s", "ABC", kScanOk, "ABC"},
      {"#6s", "  AB  ", kScanOk, "AB"},
      {"6s", "  AB  ", kScanOk, "  AB  "},
      {"5s", "ABCDEF", kScanMismatch, ""},        // characters left over
      {"10T", "AB|CD", kScanOk, "AB|CD"},
      {"10s", "AB|CD", kScanMismatch, ""},        // 's' ends at '|' and the format ends
      {"10s", "A\x16" "B", kScanSynInText, ""},
      {"10t", "A\x16" "B", kScanOk, "A\x16" "B"},
      {"10T", "A\x16" "B", kScanOk, "A\x16" "B"},
      {"10s", "A\x01" "B\tC\r\n\x03\x04", kScanOk, "A B\tC\r\n\x03\x04"},
      {"@5s", "   ", kScanMismatch, ""},
      {"@5s", " \x01 ", kScanMismatch, ""},      // control characters count as blank
      {"@5s", " A ", kScanOk, " A "},
      {"*@5s", "", kScanOk, ""},
      {"5s", "", kScanMismatch, ""},
      {"*5s", "", kScanOk, ""},
      {"?", "anything", kScanOk, ""},
  };
  for (const Case& c : cases) {
    char input[64];
    std::strcpy(input, c.input);
    char text[64];
    // An optional empty field must still store an empty string. Without this start value, a scan
    // that stored nothing could pass by chance on leftover bytes.
    std::strcpy(text, "untouched");
    EXPECT_EQ(ScanFields(input, c.format, text), c.code) << c.format << " on " << c.input;
    // '?' skips the rest of the input and takes no destination, so the buffer still holds
    // "untouched" there and its content is not compared.
    if (c.code == kScanOk && std::strcmp(c.format, "?") != 0) {
      EXPECT_STREQ(text, c.text) << c.format << " on " << c.input;
    }
  }
}

TEST(ScanTexts, ControlCharactersBecomeBlanksInTheInput) {
  char input[] = "A\x01" "B\x7F";
  char text[8];
  EXPECT_EQ(ScanFields(input, "5s", text), kScanOk);
  // The blank is written into the caller's buffer as well as into the stored text, so code that
  // needs the raw reply afterwards has to copy it before scanning. 0x7F is not among the replaced
  // characters.
  EXPECT_STREQ(input, "A B\x7F");
}

TEST(ScanTexts, NotBlankLooksAtTheRestOfTheInput) {
  // The not-blank rule reads the input from the field's first character on, so a blank field
  // followed by other fields passes, and a blank field at the end does not.
  char text[8];
  int16_t number = 0;
  char passes[] = "   |123";
  // '#' skips the three blanks and leaves an empty field, but the check still finds "|123" behind
  // them and is satisfied. To insist on a filled field in mid-record, the caller must test the
  // stored text itself.
  EXPECT_EQ(ScanFields(passes, "#@5s|3d", text, &number), kScanOk);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(number, 123);
  char fails[] = "123|   ";
  EXPECT_EQ(ScanFields(fails, "3d|#@5s", &number, text), kScanMismatch);
}

TEST(ScanTexts, OneCharacter) {
  // 'c' stores one byte and no terminating NUL, so a single char is enough room.
  char c = 'x';
  char one[] = "X";
  EXPECT_EQ(ScanFields(one, "c", &c), kScanOk);
  EXPECT_EQ(c, 'X');
  char empty[] = "";
  EXPECT_EQ(ScanFields(empty, "*c", &c), kScanOk);
  EXPECT_EQ(c, '\0');  // cleared first
  char two[] = "XY";
  // The field takes the X, and the Y left over makes the whole scan a mismatch.
  EXPECT_EQ(ScanFields(two, "c", &c), kScanMismatch);
}

TEST(ScanDates, ThreeFormsCenturyAndCalendar) {
  struct Case {
    const char* input;
    uint16_t code;
    uint8_t day, month, year;  // stored date (01/01/2004 after a failure)
  };
  // The year byte counts from 2000, so 2015 is stored as 15, and the years 1999 and 2115 are
  // refused. Day and month are checked against the calendar: 29/02/2016 passes because 2016 is a
  // leap year, while 31/02/2015 does not.
  const Case cases[] = {
      {"31/12/15", kScanOk, 31, 12, 15},
      {"31/12/2015", kScanOk, 31, 12, 15},
      {"31122015", kScanOk, 31, 12, 15},
      {"29/02/2016", kScanOk, 29, 2, 16},
      {"31/12/1999", kScanBadDate, 1, 1, 4},
      {"31/12/2115", kScanBadDate, 1, 1, 4},
      {"31/02/2015", kScanBadDate, 1, 1, 4},
      {"00/12/15", kScanBadDate, 1, 1, 4},
      {"31/12/15x", kScanMismatch, 1, 1, 4},
      {"3/12/15", kScanMismatch, 1, 1, 4},    // every part has two digits
      {"311215", kScanMismatch, 1, 1, 4},
      {"", kScanMismatch, 0xEE, 0xEE, 0xEE},  // refused before anything is stored
  };
  for (const Case& c : cases) {
    char input[32];
    std::strcpy(input, c.input);
    // The marker separates a date that was never touched (empty input) from one that failed and
    // was replaced by 1, 1, 4.
    uint8_t date[3] = {0xEE, 0xEE, 0xEE};
    EXPECT_EQ(ScanFields(input, "D", date), c.code) << c.input;
    // The bytes are checked for failing rows too. A caller that keeps an old date must not scan
    // over it, since a failed scan can overwrite it.
    EXPECT_EQ(date[0], c.day) << c.input;
    EXPECT_EQ(date[1], c.month) << c.input;
    EXPECT_EQ(date[2], c.year) << c.input;
  }
}

TEST(ScanDates, OptionalAndFollowedByFields) {
  uint8_t date[3] = {9, 9, 9};
  int16_t number = 0;
  char empty[] = "|123";
  EXPECT_EQ(ScanFields(empty, "*D|3d", date, &number), kScanOk);
  // The bytes are unsigned, so their sum is 0 only when the empty optional field has cleared all
  // three.
  EXPECT_EQ(date[0] + date[1] + date[2], 0);
  EXPECT_EQ(number, 123);
  char both[] = "01/06/16|456";
  EXPECT_EQ(ScanFields(both, "D|3d", date, &number), kScanOk);
  EXPECT_EQ(date[1], 6);
  EXPECT_EQ(number, 456);
  char longForm[] = "01062016|7";
  // The form with eight digits and no slashes ends at the separator like the others, so the next
  // field starts at the 7.
  EXPECT_EQ(ScanFields(longForm, "D|1d", date, &number), kScanOk);
  EXPECT_EQ(number, 7);
}

TEST(ScanTimes, FormsMarkersAndRanges) {
  struct Case {
    const char* input;
    uint16_t code;
    uint8_t hour, minute, second;  // second with the summer-time bit
  };
  // The summer-time marker, v in either case, sets bit 0x80 of the second byte. Seconds go up to
  // 59 and leave that bit free: 15 | 0x80 is 143. A reader must mask the bit off before using the
  // seconds. Without colons the seconds are required, so "103015" passes and "1030" does not.
  const Case cases[] = {
      {"10:30", kScanOk, 10, 30, 0},
      {"10:30:15", kScanOk, 10, 30, 15},
      {"10:30:15v", kScanOk, 10, 30, 15 | 0x80},
      {"10:30:15V", kScanOk, 10, 30, 15 | 0x80},
      {"10:30:15 ", kScanOk, 10, 30, 15},
      {"103015", kScanOk, 10, 30, 15},
      {"103015v", kScanOk, 10, 30, 15 | 0x80},
      {"10:30V", kScanOk, 10, 30, 0x80},
      {"00:00:00", kScanOk, 0, 0, 0},
      {"23:59:59", kScanOk, 23, 59, 59},
      {"10:30:15x", kScanMismatch, 0xEE, 0xEE, 0xEE},
      {"10:30x", kScanMismatch, 0xEE, 0xEE, 0xEE},
      {"24:00:00", kScanBadTime, 0xEE, 0xEE, 0xEE},
      {"12:60:00", kScanBadTime, 0xEE, 0xEE, 0xEE},
      {"1030", kScanMismatch, 0xEE, 0xEE, 0xEE},
  };
  for (const Case& c : cases) {
    char input[32];
    std::strcpy(input, c.input);
    uint8_t time[3] = {0xEE, 0xEE, 0xEE};
    EXPECT_EQ(ScanFields(input, "H", time), c.code) << c.input;
    // Unlike a date, a time that fails in these rows leaves its destination as it was, with all
    // three bytes still at 0xEE.
    EXPECT_EQ(time[0], c.hour) << c.input;
    EXPECT_EQ(time[1], c.minute) << c.input;
    EXPECT_EQ(time[2], c.second) << c.input;
  }
  uint8_t time[3] = {9, 9, 9};
  char empty[] = "";
  EXPECT_EQ(ScanFields(empty, "*H", time), kScanOk);
  EXPECT_EQ(time[0] + time[1] + time[2], 0);
}

TEST(ScanSeparators, RequiredOptionalAndMissingFields) {
  struct Case {
    const char* format;
    const char* input;
    uint16_t code;
  };
  const Case cases[] = {
      {"*5s|3d", "|123", kScanOk},
      {"5s|3d", "|123", kScanMismatch},
      {"5s|*3d", "AB", kScanOk},     // the rest is optional and the input has ended
      {"5s|?", "AB", kScanOk},
      {"5s|3d", "AB", kScanMismatch},
      {"2d|2d", "12", kScanMismatch},
      {"2d|2d", "12,34", kScanMismatch},
      {"2d|2d", "12|34|", kScanMismatch},  // characters left at the end
      {"2d|2d?", "12|34|56", kScanOk},
  };
  for (const Case& c : cases) {
    char input[32];
    std::strcpy(input, c.input);
    // This buffer stays uninitialized because the loop checks only the codes. The values for an
    // empty first field are checked after it.
    char first[16];
    int16_t second = 0;
    uint16_t code;
    // The second character of the format picks the type of the first destination. It is 'd' only
    // in the rows that start with "2d"; the others, such as "*5s|3d", start with a text and need
    // the char buffer.
    if (c.format[1] == 'd') {
      int16_t number = 0;
      code = ScanFields(input, c.format, &number, &second);
    } else {
      code = ScanFields(input, c.format, first, &second);
    }
    EXPECT_EQ(code, c.code) << c.format << " on " << c.input;
  }
  char input[] = "|123";
  char text[8] = "x";
  int16_t number = 0;
  EXPECT_EQ(ScanFields(input, "*5s|3d", text, &number), kScanOk);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(number, 123);
}

TEST(ScanReferences, PointersIntoTheInputCutWithNul) {
  char input[] = "  AB  |123|XY";
  char* text = nullptr;
  int16_t number = 0;
  char* last = nullptr;
  // For 's' the '&' stores a pointer, so the argument is the address of a char pointer. For 'd'
  // the number is still stored by value, and '&' only turns the separator behind it into a NUL.
  EXPECT_EQ(ScanFields(input, "#10&s|3&d|2&s", &text, &number, &last), kScanOk);
  ASSERT_NE(text, nullptr);
  // '#' skips the two leading blanks. The pointer leads into the input itself, so that buffer must
  // outlive it and must not be reused while the text is needed.
  EXPECT_EQ(text, input + 2);
  EXPECT_STREQ(text, "AB");            // NUL after the last kept character
  EXPECT_EQ(input[6], '\0');           // the separator after a field by reference
  EXPECT_EQ(number, 123);
  EXPECT_EQ(input[10], '\0');
  EXPECT_EQ(last, input + 11);
  EXPECT_STREQ(last, "XY");
}

TEST(ScanReferences, TrimmedEndNeverOverwritesTheNextFixedField) {
  char input[] = "ABCDEF";
  char* first = nullptr;
  char second[8];
  EXPECT_EQ(ScanFields(input, "#3&s3s", &first, second), kScanOk);
  // No separator lies between the two fields, so a NUL after the C would destroy the D that the
  // next field needs. The text is therefore left without an end: read as a C string, the first
  // pointer gives "ABCDEF", and the caller has to apply the width of 3.
  EXPECT_EQ(first, input);
  EXPECT_STREQ(second, "DEF");
  EXPECT_STREQ(input, "ABCDEF");
}

TEST(ScanGroups, OneDestinationForConsecutiveFields) {
  uint8_t words[4] = {};
  char input[] = "12|34";
  // Inside braces a single pointer serves the whole group and moves on by the size of each stored
  // field, here two bytes per 'd'.
  EXPECT_EQ(ScanFields(input, "{2d|2d}", words), kScanOk);
  EXPECT_EQ(WordAt(words, 0), 12);
  EXPECT_EQ(WordAt(words, 2), 34);
  // An unknown letter reads nothing but still moves the destination by its width.
  uint8_t spaced[8];
  std::memset(spaced, 0xEE, sizeof spaced);
  char fixed[] = "1234";
  // The words take bytes 0-1 and 5-6, and "3x" steps over bytes 2 to 4 without clearing them. No
  // input is used up by it, so the second number starts at the 3 right behind "12".
  EXPECT_EQ(ScanFields(fixed, "{2d3x2d}", spaced), kScanOk);
  EXPECT_EQ(WordAt(spaced, 0), 12);
  EXPECT_EQ(spaced[2], 0xEE);
  EXPECT_EQ(WordAt(spaced, 5), 34);
}

TEST(ScanCallerFormats, ParameterFileTableLine) {
  std::string line;
  // The values run from 100 to 1500. Three digits fit "4d" because a width without '=' is a
  // maximum.
  for (int i = 1; i <= 15; ++i) line += std::to_string(i * 100) + "|";
  line += "1|TABELA DE TESTE";
  std::vector<char> input(line.begin(), line.end());
  input.push_back('\0');
  // Fifteen words, one more word for "1d", and 26 characters with their NUL make 59 bytes. A text
  // field takes its full width plus one in the record, however short the text is.
  uint8_t record[15 * 2 + 2 + 27];
  std::memset(record, 0xEE, sizeof record);
  EXPECT_EQ(ScanFields(input.data(),
                       "{4d|4d|4d|4d|4d|4d|4d|4d|4d|4d|4d|4d|4d|4d|4d|1d|26s}", record),
            kScanOk);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(WordAt(record, 2 * i), (i + 1) * 100) << i;
  EXPECT_EQ(WordAt(record, 30), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(record + 32), "TABELA DE TESTE");
}

TEST(ScanCallerFormats, MfdItemReplies) {
  char item[] = "1,500|UN|12,50|T1|0001234|REFRIGERANTE 2L|X";
  // The parts follow the format in order: a base-100 number takes 9 bytes, a text its width plus a
  // NUL, and 'c' one byte. The fields therefore start at 0, 9, 30, 39, 42, 50 and 284.
  uint8_t record[9 + 21 + 9 + 3 + 8 + 234 + 1];
  std::memset(record, 0xEE, sizeof record);
  // A failed scan would leave marker bytes without a NUL in the text fields, so the test stops
  // here instead of reading on.
  ASSERT_EQ(ScanFields(item, "{#4,3i|*#@20s|#8,3i|*#@2s|#@7s|#@233s|*c}", record), kScanOk);
  const uint8_t quantity[9] = {0, 0, 0, 0, 0, 15, 0, 0, 0};  // 1500: three decimals
  const uint8_t price[9] = {0, 0, 0, 0, 1, 25, 0, 0, 0};     // 12500
  EXPECT_EQ(std::memcmp(record, quantity, 9), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(record + 9), "UN");
  EXPECT_EQ(std::memcmp(record + 30, price, 9), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(record + 39), "T1");
  EXPECT_STREQ(reinterpret_cast<const char*>(record + 42), "0001234");
  EXPECT_STREQ(reinterpret_cast<const char*>(record + 50), "REFRIGERANTE 2L");
  // The name before it has only 15 characters, yet the last field stays at 50 + 234 = 284.
  EXPECT_EQ(record[284], 'X');

  char shortItem[] = "  COCA COLA    |  1.234,500";
  char name[16];
  uint8_t amount[9];
  // Without braces the two fields go to destinations of their own, and '#' trims the blanks on
  // both sides of the name.
  EXPECT_EQ(ScanFields(shortItem, "#15s|#8,3i", name, amount), kScanOk);
  EXPECT_STREQ(name, "COCA COLA");
  const uint8_t expected[9] = {0, 0, 0, 1, 23, 45, 0, 0, 0};
  EXPECT_EQ(std::memcmp(amount, expected, 9), 0);
}

TEST(ScanCallerFormats, FixedWidthMfdRecords) {
  std::string line;
  for (int i = 1; i <= 15; ++i) {
    char field[8];
    std::snprintf(field, sizeof field, "%04d", i);
    line += field;
  }
  const std::string name = "NOME FIXO" + std::string(11, ' ');  // 20 characters
  line += "1" + name + "X";  // then one character too many
  // The end is moved back by one to leave out the X. The full line is scanned further down.
  std::vector<char> input(line.begin(), line.end() - 1);
  input.push_back('\0');
  uint8_t record[15 * 2 + 2 + 21];
  // With no separators the widths alone divide the line, so the numbers must be padded to four
  // digits with zeros.
  ASSERT_EQ(ScanFields(input.data(), "{4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d1d20s}", record), kScanOk);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(WordAt(record, 2 * i), i + 1) << i;
  EXPECT_EQ(WordAt(record, 30), 1);
  // The 11 trailing blanks are part of the result, because 's' trims only when '#' is given.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record + 32)), name);
  std::vector<char> longer(line.begin(), line.end());
  longer.push_back('\0');
  // All 17 fields match, but the X remains unread, and leftover input is an error unless the
  // format ends in '?'.
  EXPECT_EQ(ScanFields(longer.data(), "{4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d1d20s}", record),
            kScanMismatch);

  // Widths 3 and 2 mixed: 17 fields.
  const std::string mixedName = "REGISTRO MISTO" + std::string(6, ' ');
  // The literal is cut at the field borders and joins into one run of digits. A wrong width in the
  // format would shift all the values behind it.
  std::string mixedLine = "101" "202" "03" "04" "05" "06" "07" "08" "09" "110" "11" "112" "113" "14"
                          "115" "1" + mixedName;
  std::vector<char> mixed(mixedLine.begin(), mixedLine.end());
  mixed.push_back('\0');
  uint8_t fields[16 * 2 + 21];
  ASSERT_EQ(ScanFields(mixed.data(), "{3d3d2d2d2d2d2d2d2d3d2d3d3d2d3d1d20s}", fields), kScanOk);
  const int16_t values[16] = {101, 202, 3, 4, 5, 6, 7, 8, 9, 110, 11, 112, 113, 14, 115, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(WordAt(fields, 2 * i), values[i]) << i;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(fields + 32)), mixedName);
}

TEST(ScanFailures, EarlierFieldsStayStored) {
  char input[] = "12|00|34";
  int16_t a = 0, b = -1, c = -1;
  // The scan stores as it goes and stops at the first failure. "00" without the '0' flag ends it
  // at the second field, so the third is never reached and a caller can be left with a half-filled
  // set.
  EXPECT_EQ(ScanFields(input, "2d|2d|2d", &a, &b, &c), kScanZeroNumber);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(c, -1);
}

}  // namespace
