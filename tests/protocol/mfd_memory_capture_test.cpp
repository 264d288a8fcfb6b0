// The memory capture's work-file names: the serial texts a printer reports and what of them may
// name a folder, the base directory, the detail-tape memory's second part and the completed
// work file.
#include "protocol/mfd_memory_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SerialCase {
  const char* number;
  bool accepted;
  const char* serial;
  char letter;
};

TEST(CaptureSerialText, OnlyLettersDigitsAndDashesNameTheFolder) {
  const SerialCase cases[] = {
      {"EM010000000000000001 ", true, "EM010000000000000001", '\0'},
      {"EM010000000000000001A", true, "EM010000000000000001", 'A'},
      {"  BE0102-03  ", true, "BE0102-03", '\0'},
      // Only the last letter goes: the rest is the number.
      {"ABC", true, "AB", 'C'},
      {"EM01\\..\\..\\000000001", false, "", '\0'},
      {"EM01/../000000000001", false, "", '\0'},
      {"EM01.00000000000001", false, "", '\0'},
      {"EM01:0000000000001", false, "", '\0'},
      {"EM01 000000000001", false, "", '\0'},
      {"EM01\t000000000001", false, "", '\0'},
      {"EM01\xC7"
       "000000000001",
       false, "", '\0'},
      {"", false, "", '\0'},
      {"   ", false, "", '\0'},
      {"A", false, "", 'A'},
  };
  for (const SerialCase& c : cases) {
    SCOPED_TRACE(c.number);
    char serial[40] = "untouched";
    char letter = '?';
    EXPECT_EQ(c.accepted, CaptureSerialText(c.number, 22, serial, sizeof serial, &letter));
    EXPECT_STREQ(c.serial, serial);
    EXPECT_EQ(c.letter, letter);
  }
}

TEST(CaptureSerialText, WithoutTheLetterTheTextIsTakenWholeUpToItsWidth) {
  char serial[40];
  // The detail-tape memory's serial keeps a trailing letter.
  EXPECT_TRUE(CaptureSerialText("EMULADA         ", 17, serial, sizeof serial, nullptr));
  EXPECT_STREQ("EMULADA", serial);
  // The width ends the text; at most 39 characters are read.
  EXPECT_TRUE(CaptureSerialText("ABC123/XYZ", 6, serial, sizeof serial, nullptr));
  EXPECT_STREQ("ABC123", serial);
  const std::string longNumber(45, '7');
  EXPECT_TRUE(CaptureSerialText((longNumber + "/").c_str(), 60, serial, sizeof serial, nullptr));
  EXPECT_EQ(std::string(39, '7'), serial);
}

TEST(CaptureBaseDirectory, TheWorkingPathOrTheLocalDrivesDuvraFolder) {
  char base[64];
  CaptureBaseDirectory("C:\\PDV\\DADOS", 'D', base, sizeof base);
  EXPECT_STREQ("C:\\PDV\\DADOS", base);
  CaptureBaseDirectory("C:\\PDV\\DADOS\\", 'D', base, sizeof base);
  EXPECT_STREQ("C:\\PDV\\DADOS", base);
  CaptureBaseDirectory("", 'D', base, sizeof base);
  EXPECT_STREQ("D:\\Duvra", base);
  CaptureBaseDirectory(nullptr, 'C', base, sizeof base);
  EXPECT_STREQ("C:\\Duvra", base);
}

TEST(SecondPartFileName, TheSecondPartNeverSharesTheFirstPartsFile) {
  const struct {
    const char* first;
    const char* second;
  } cases[] = {
      {"C:\\Duvra\\EM01\\EMULADA~.BIN", "C:\\Duvra\\EM01\\EMULADA~.MIN"},
      {"mfd.bin", "mfd.Min"},
      {"ab.bin", "ab.Min"},
      // Shorter than six characters, or already an 'M' there: ".MIN" is appended.
      {"a.bin", "a.bin.MIN"},
      {"x", "x.MIN"},
      {"", ".MIN"},
      {"copy.MIN", "copy.MIN.MIN"},
  };
  for (const auto& c : cases) {
    char second[64];
    SecondPartFileName(c.first, second, sizeof second);
    EXPECT_STREQ(c.second, second) << c.first;
  }
}

TEST(CompletedFileName, TheFirstTmpBecomesBin) {
  char completed[64];
  EXPECT_TRUE(CompletedFileName("C:\\Duvra\\EM01\\SB.TMP", completed, sizeof completed));
  EXPECT_STREQ("C:\\Duvra\\EM01\\SB.BIN", completed);
  EXPECT_TRUE(CompletedFileName("C:\\A.TMP\\MFA.TMP", completed, sizeof completed));
  EXPECT_STREQ("C:\\A.BIN\\MFA.TMP", completed);
  EXPECT_FALSE(CompletedFileName("C:\\Duvra\\EM01\\SB.tmp", completed, sizeof completed));
  EXPECT_FALSE(CompletedFileName("C:\\Duvra\\EM01\\EMULADA~.BIN", completed, sizeof completed));
}

}  // namespace
