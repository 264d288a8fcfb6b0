// Tests of the final RFD file names of both families and of the COTEPE file date.
#include "fiscalfiles/rfd_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fiscalfiles/rfd_paths.h"
#include "fiscalfiles/rfd_state.h"
#include "platform/files.h"
#include "testlib/temp_root.h"

namespace {

// Each test points the RFD paths at a temporary root and clears the shared RFD state. The
// dot-matrix cases then describe their printer in that state through Matrix, while the MFD calls
// take model code and number as arguments. TearDown sets the paths back to c: and clears the state
// again, so one test's printer does not reach the next.
class RfdNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = root_.Path("");
    // The root path ends with a separator; it is dropped because Folder() adds its own.
    base_.pop_back();
    SetRfdPaths(base_.c_str());
    ResetRfdState();
  }
  void TearDown() override {
    SetRfdPaths("c:");
    ResetRfdState();
  }
  std::string Folder() const {
    return base_ + "\\DUVRA\\RFD\\S E F A Z - ArqDigital = [CD] & [Transmitir]\\";
  }
  void Matrix(uint8_t modelClass, bool older, const char* id) {
    RfdState& s = TheRfdState();
    s.modelClass = modelClass;
    s.olderModel = older;
    std::snprintf(s.fabricationId, sizeof s.fabricationId, "%s", id);
  }

  testlib::TempRoot root_;
  std::string base_;
};

TEST_F(RfdNamesTest, DotMatrixNamesByClassAndBase36Date) {
  // An older class B printer on 31/12/15 gives DV, the digit 5, characters 4 to 8 of the number
  // (45678) and the date in base 36: 31 is V, 12 is C and 15 is F. The letter A that ends the
  // number does not enter the name.
  struct Case {
    uint8_t modelClass;
    bool older;
    const char* date;
    const char* name;  // after the folder; "" no name
  } cases[] = {
      {'B', true, "311215", "DV545678.VCF"},
      {'B', false, "311215", "DV245678.VCF"},
      {'C', true, "050316", "DV845678.53G"},
      {'C', false, "050316", "DV445678.53G"},
      {'D', true, "010100", "DV645678.110"},
      {'D', false, "100935", "DV345678.A9Z"},
      {'E', true, "311215", "DV745678.VCF"},
      {'E', false, "311215", ""},
      {'F', true, "311215", "DV945678.VCF"},
      {'F', false, "311215", ""},
      {kNoModelClass, true, "311215", ""},
      {'B', true, "001215", ""},
      {'B', true, "310015", ""},
      {'B', true, "", ""},
  };
  for (const Case& c : cases) {
    Matrix(c.modelClass, c.older, "12345678A");
    // Left unset on purpose of the check below: a refused name must still come back as an empty
    // text.
    char name[400];
    const int32_t made = BuildSefazName(name, sizeof name, c.date);
    if (c.name[0] == '\0') {
      EXPECT_EQ(made, 0) << c.modelClass << c.date;
      EXPECT_STREQ(name, "");
    } else {
      EXPECT_EQ(made, 1) << c.modelClass << c.date;
      EXPECT_EQ(std::string(name), Folder() + c.name);
    }
  }
  EXPECT_TRUE(platform::PathIsDirectory(Folder().c_str()));
}

TEST_F(RfdNamesTest, MfdNamesByModelCode) {
  char name[400];
  // 5 January 2016, model code 2: B, characters 16 to 20 of the number, ".51G".
  ASSERT_TRUE(BuildSefazNameMfd(2, name, sizeof name, "050116", "BE091010100011234567"));
  EXPECT_EQ(std::string(name), Folder() + "DVB34567.51G");
  // Code 6 gives the letter F, and a date with a four-digit year is accepted too: 2015 counts as
  // 15, again F.
  ASSERT_TRUE(BuildSefazNameMfd(6, name, sizeof name, "31122015", "BE091010100011299999"));
  EXPECT_EQ(std::string(name), Folder() + "DVF99999.VCF");
  EXPECT_FALSE(BuildSefazNameMfd(7, name, sizeof name, "050116", "BE091010100011234567"));
  EXPECT_FALSE(BuildSefazNameMfd(0, name, sizeof name, "050116", "BE091010100011234567"));
  EXPECT_FALSE(BuildSefazNameMfd(54, name, sizeof name, "050116", "BE091010100011234567"));
  EXPECT_FALSE(BuildSefazNameMfd(2, name, sizeof name, "0501", "BE091010100011234567"));
  EXPECT_FALSE(BuildSefazNameMfd(2, name, sizeof name, "321216", "BE091010100011234567"));
}

TEST_F(RfdNamesTest, CotepeFileDate) {
  const std::string path = root_.Path("COTEPE.TXT");
  // The date begins at offset 126 of the line (3 + 123), year first, and comes back day first.
  std::string e01 = "E01" + std::string(123, 'x') + "20150305" + "\r\n";
  ASSERT_TRUE(testlib::WriteWholeFile(path, "E00abc\r\n" + e01));
  char date[16];
  ASSERT_TRUE(ReadCotepeFileDate(path.c_str(), date));
  EXPECT_STREQ(date, "05/03/2015");
  // In an E14 line the date begins at offset 57 (3 + 54).
  std::string e14 = "E14" + std::string(54, 'y') + "20160229" + "\r\n";
  ASSERT_TRUE(testlib::WriteWholeFile(path, e14));
  ASSERT_TRUE(ReadCotepeFileDate(path.c_str(), date));
  EXPECT_STREQ(date, "29/02/2016");
  ASSERT_TRUE(testlib::WriteWholeFile(path, "E02 nothing here\r\n"));
  EXPECT_FALSE(ReadCotepeFileDate(path.c_str(), date));
}

}  // namespace
