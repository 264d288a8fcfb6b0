// Tests of the printer-free pieces of the MFD command set: the reduction records of command
// 65 filled by position and by totaliser group, and the date-time order of command 33.
#include "protocol/mfd_command_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A command 65 reply's data: the fixed part, then the totaliser entries.
std::string ReductionReplyData(const std::vector<std::string>& entries) {
  // The fixed part ends at 361 because five 18-digit amounts start at 271: 271 + 5 * 18 = 361.
  // Entries appended later must start exactly there, so the size and the offsets below have to
  // change together.
  std::string data(361, ' ');
  data.replace(0, 75, std::string(75, 'a'));
  data.replace(75, 21, std::string(21, 'b'));
  data.replace(96, 2, "42");
  data.replace(98, 68, std::string(68, 'c'));
  data[166] = 'S';
  data.replace(167, 4, "0123");
  data.replace(271, 18, "000000000000012345");
  data.replace(343, 18, "000000000000000100");
  // An entry is 23 characters, a 5-character code and an 18-digit amount. The last entry may be
  // given shorter to imitate a cut reply.
  for (const std::string& entry : entries) data += entry;
  return data;
}

TEST(ReductionRecordTest, FixedFieldsByPosition) {
  std::string data = ReductionReplyData({});
  ReductionRecord record;
  FillReductionRecord(&record, data.c_str(), static_cast<int32_t>(data.size()), 0);
  EXPECT_EQ(std::string(75, 'a'), std::string(record.text1, 75));
  EXPECT_EQ(0, record.zero1);
  EXPECT_EQ(std::string(21, 'b'), std::string(record.text2, 21));
  EXPECT_EQ(std::string(68, 'c'), std::string(record.text3, 68));
  EXPECT_EQ(1, record.flag);
  // The unary plus hands the macro a plain value instead of a reference to the field, and makes a
  // narrow field compare and print as a number.
  EXPECT_EQ(42, +record.number);
  EXPECT_STREQ("0123", record.text4);
  // The last two digits are the cents and leading zeros go: 000000000000012345 becomes 123,45.
  // Amount 4 is read from 271 + 4 * 18 = 343.
  EXPECT_STREQ("123,45", record.amounts[0]);
  EXPECT_STREQ("1,00", record.amounts[4]);
  EXPECT_EQ(0, +record.entryCount);
  EXPECT_EQ(0, +record.slotOrder[0]);
}

TEST(ReductionRecordTest, TotalisersGoToTheirGroupSlots) {
  std::vector<std::string> entries = {
      "GT   000000000000100000", "T1800000000000000001000", "T0700000000000000000500",
      "FS1  000000000000000300", "F1   000000000000000200", "XX   000000000000000100",
      "S0500000000000000000050",
  };
  std::string data = ReductionReplyData(entries);
  ReductionRecord record;
  FillReductionRecord(&record, data.c_str(), static_cast<int32_t>(data.size()), 0);
  EXPECT_EQ(7, +record.entryCount);
  struct Expected {
    int slot;  // 0-based: GT 0, F1 4, T from 13, FS1 36, S from 45, others from 67
    const char* code;
    const char* amount;
  };
  const Expected expected[] = {
      {0, "GT   ", "1000,00"}, {13, "T18,00%", "10,00"}, {14, "T07,00%", "5,00"}, {36, "FS1  ", "3,00"},
      {4, "F1   ", "2,00"},    {67, "XX   ", "1,00"},    {45, "S05,00%", "0,50"},
  };
  // slotOrder keeps arrival order and is 1-based, so 0 can mean no entry: FS1 arrives fourth and
  // lands in slot 36, hence slotOrder[3] is 37. Rate codes are rewritten (T1800 to T18,00%), the
  // others keep their padding.
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(expected[i].slot + 1, +record.slotOrder[i]);
    EXPECT_STREQ(expected[i].code, record.slots[expected[i].slot].code);
    EXPECT_STREQ(expected[i].amount, record.slots[expected[i].slot].amount);
  }
  EXPECT_EQ(0, +record.slotOrder[7]);
}

TEST(ReductionRecordTest, AFullGroupOverwritesItsLastSlot) {
  std::vector<std::string> entries = {"GT   000000000000000100", "GT   000000000000000200"};
  for (int i = 0; i < 21; ++i) entries.push_back("T1800000000000000000100");
  std::string data = ReductionReplyData(entries);
  ReductionRecord record;
  FillReductionRecord(&record, data.c_str(), static_cast<int32_t>(data.size()), 0);
  // Entries that overwrite a slot are still counted: 2 GT and 21 T make 23. GT has one slot, so
  // the second amount replaces the first. T has 20, numbered 14 to 33, so the 20th and the 21st T
  // entry both report 33.
  EXPECT_EQ(23, +record.entryCount);
  EXPECT_EQ(1, +record.slotOrder[0]);
  EXPECT_EQ(1, +record.slotOrder[1]);
  EXPECT_STREQ("2,00", record.slots[0].amount);
  EXPECT_EQ(14, +record.slotOrder[2]);
  EXPECT_EQ(33, +record.slotOrder[21]);
  EXPECT_EQ(33, +record.slotOrder[22]);
}

TEST(ReductionRecordTest, ShortRepliesAreReadOnlyAsFarAsReceived) {
  // The reply ends inside the third entry: two entries are taken, nothing past the end is read.
  std::string data = ReductionReplyData({"GT   000000000000000100", "AT   000000000000000200", "CT   0000"});
  // The unfinished entry is 9 characters long, so this copy stops right after the second whole
  // entry, at 361 + 2 * 23 = 407. The copy has its own allocation, so no further reply text lies
  // behind it.
  std::vector<char> exact(data.begin(), data.end() - 9);
  ReductionRecord record;
  FillReductionRecord(&record, exact.data(), static_cast<int32_t>(exact.size()), 0);
  EXPECT_EQ(2, +record.entryCount);
  // The same record is filled again, so the old count of 2 must be cleared. With 100 characters
  // text2 is complete (75 to 95) and text3, starting at 98, gets two characters and then zeros.
  FillReductionRecord(&record, data.c_str(), 100, 0);
  EXPECT_EQ(0, +record.entryCount);
  EXPECT_EQ(std::string(21, 'b'), std::string(record.text2, 21));
  EXPECT_EQ(0, record.text3[2]);
  FillReductionRecord(&record, nullptr, 0, 0);
  EXPECT_EQ(0, +record.entryCount);
}

TEST(MfdCommandHelpersTest, DateTimeOrderComparesDateTimeAndSummerMark) {
  // Comparing the texts would put 31/12 after 01/01, so the year has to weigh more than the month
  // and the day.
  EXPECT_LT(DateTimeOrder("31/12/2025 23:59:59"), DateTimeOrder("01/01/2026 00:00:00"));
  EXPECT_LT(DateTimeOrder("01/01/2026 10:00:00"), DateTimeOrder("01/01/2026 10:00:00V"));
  EXPECT_EQ(DateTimeOrder("01/02/2026 10:00:00"), DateTimeOrder("01/02/2026 10:00:00 "));
  // Zero is the lowest unsigned value, so a missing date sorts before a real one.
  EXPECT_EQ(0u, DateTimeOrder(""));
  EXPECT_EQ(0u, DateTimeOrder(nullptr));
}

TEST(MfdCommandHelpersTest, SpeedFieldOfTheSpeedChange) {
  struct SpeedCase {
    int32_t value;
    const char* field;
  };
  // A speed is accepted as an index from 1 to 6 or as the number itself, except that 256000
  // selects 921600 and 921600 gives the empty field, like unknown values.
  const SpeedCase cases[] = {
      {1, "9600"},      {9600, "9600"},     {2, "19200"},     {19200, "19200"}, {3, "38400"},
      {38400, "38400"}, {4, "57600"},       {57600, "57600"}, {5, "115200"},    {115200, "115200"},
      {6, "921600"},    {256000, "921600"}, {7, ""},          {0, ""},          {921600, ""},
      {-1, ""}};
  for (const SpeedCase& c : cases) EXPECT_STREQ(c.field, BaudRateField(c.value)) << c.value;
}

TEST(MfdCommandHelpersTest, ItemDescriptionMarkers) {
  struct MarkerCase {
    const char* text;
    const char* cleaned;
  };
  // An underscore marker needs two digits between the underscores and is blanked even at the end
  // of the text. A question-mark marker needs + or - and at least one character after it. Blanks
  // replace the marker one for one, so the length stays the same.
  const MarkerCase cases[] = {
      {"_12_LEITE", "    LEITE"},
      {"_12_", "    "},
      {"_1A_X", "_1A_X"},
      {"_12", "_12"},
      {"?+BONUS", "  BONUS"},
      {"?-X", "  X"},
      {"?+", "?+"},
      {"?*X", "?*X"},
      {"", ""},
  };
  for (const MarkerCase& c : cases) {
    char text[32];
    // The cleaning works in place, so each case needs a writable copy.
    std::strcpy(text, c.text);
    CleanItemDescription(text);
    EXPECT_STREQ(c.cleaned, text) << c.text;
  }
  CleanItemDescription(nullptr);
}

}  // namespace
