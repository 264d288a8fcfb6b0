// Printer identity: the model codes and the status record of an MFD and a dot-matrix printer.
#include "frame/printer_identity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "device/test_driver.h"
#include "device/ui_device.h"
#include "frame/the_device.h"
#include "link/device_thread.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

// Names match without regard to case, and the longer name has to win: QM310 is the start of
// QM3100, so answering on the shorter one first would give 1 instead of 2. Suffixes match by their
// beginning as well: IEX counts as IE (50), while IIX and III fall back to II (53). II must
// therefore be tried after IIE and IIIE, or 51 and 52 could not be reached. An unknown or empty
// name gives 0.
TEST(ModelCodeTest, NamesAndSuffixes) {
  const struct {
    const char* name;
    const char* suffix;
    int32_t code;
  } cases[] = {
      {"IF QM3100", "", 2},    {"if qm310", "", 1},     {"IF QM5100", "", 5},    {"IF QM510", "", 3},
      {"IF QM5500", "", 6},    {"IF QM330", "", 4},     {"IF QB510", "", 7},     {"IF R-6400", "IIIE", 52},
      {"IF R-6400", "IIE", 51}, {"IF R-6400", "IE", 50}, {"IF R-6400", "II", 53}, {"IF R-6400", "PR", 54},
      {"IF R-6400", "IEX", 50}, {"IF R-6400", "IIX", 53}, {"IF R-6400", "III", 53},
      {"IF R-4200", "IE", 55}, {"IF R-4200", "II", 56}, {"IF R-4200", "X", 57},  {"IF QX999", "", 0},
      {"", "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.code, ModelCodeOfName(c.name, c.suffix)) << c.name << c.suffix;
}

TEST(ModelCodeTest, MemoryImageRecord) {
  std::string record(500, ' ');
  record.replace(400, 9, "IF R-6400");
  record.replace(409, 3, "IIE");
  EXPECT_EQ(51, ModelCodeOfRecord(record.c_str()));
  // The IIE written at offset 409 is still there, right behind the new name, and must not change
  // the answer: this model's code comes from the name alone.
  record.replace(400, 9, "IF QM3100");
  EXPECT_EQ(2, ModelCodeOfRecord(record.c_str()));
  EXPECT_EQ(0, ModelCodeOfRecord(nullptr));
}

// Matches the factory signature that SetDriverFactory takes. The third argument is left unnamed
// because the test driver needs only the device and its kind.
std::unique_ptr<ProtocolDriver> BuildIdentityTestDriver(DeviceFacade* device, int32_t kind, const char*) {
  return std::make_unique<testlib::TestDriver>(device, kind);
}

class StatusRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The factory must be in place before the UiDevice is built, so that the device gets the test
    // driver.
    SetDriverFactory(&BuildIdentityTestDriver);
    Settings().windows.silentMode = 1;
    device_ = new UiDevice(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0, root_.Path("work").c_str());
    ASSERT_NE(nullptr, device_);
    ASSERT_TRUE(device_->IsUsable());
    TheDevice = device_;
  }
  void TearDown() override {
    // The global pointer is cleared before the object goes, so nothing can reach a deleted device
    // through it.
    TheDevice = nullptr;
    if (device_ != nullptr) {
      StandbyThread(device_);
      delete device_;
    }
    SetDriverFactory(nullptr);
  }

  // Both name fields are zeroed in full before the copy, so a shorter text leaves no tail of the
  // previous one. The arguments must fit their fields, since strcpy checks no length.
  void Identify(const char* model, const char* fabrication, char letter, const char* crz, const char* date) {
    DeviceSnapshot& b = *device_->block;
    std::memset(b.identification.modelName, 0, sizeof b.identification.modelName);
    std::strcpy(b.identification.modelName, model);
    std::memset(b.identification.fabricationNumber, 0, sizeof b.identification.fabricationNumber);
    std::strcpy(b.identification.fabricationNumber, fabrication);
    device_->statusArea.capacity.ModelLetter = static_cast<uint8_t>(letter);
    std::strcpy(b.counters.Slot(kCrzSlot), crz);
    std::strcpy(b.clock.dateTime, date);
  }

  testlib::TempRoot root_;
  UiDevice* device_ = nullptr;
  testlib::SettingsScope settings_;
};

TEST_F(StatusRecordTest, MfdPrinter) {
  Identify("IF QM3100", "BE091010100011200123", 'G', "0042", "27/12/2026 10:11:12");
  device_->statusArea.capacity.NonFiscalTotalizerCapacity = 20;
  Settings().options.rfdEnabled = 1;
  // The '#' fill makes the extent of the write visible: whatever FillStatusRecord leaves alone
  // still reads '#'.
  char record[64];
  std::memset(record, '#', sizeof record);
  ASSERT_EQ(1, FillStatusRecord(1, record));
  // Fixed columns: 01, model code 02, name padded to 20, fabrication number in 20, the letter G,
  // the reduction counter 0042, and the date as ddmmyy, so 27/12/2026 becomes 271226.
  EXPECT_STREQ("0102IF QM3100           BE091010100011200123G0042271226", record);
  std::string trail = LogTrail;
  EXPECT_NE(std::string::npos,
            trail.find("função:  ECF_GeraRFD(\"0102IF QM3100           BE091010100011200123G0042271226\")"));
  // The columns add up to 4 + 20 + 20 + 1 + 4 + 6 = 55 characters. With the terminator they fill
  // indexes 0 to 55, so 56 is the first byte that must stay untouched.
  EXPECT_EQ('#', record[56]);
}

TEST_F(StatusRecordTest, DotMatrixPrinterByRfdSetting) {
  // Short values show the padding: counter 7 becomes 0007, the six-digit number is blank-filled to
  // 20, and the unprintable letter 0x01 comes out as a blank.
  Identify("IF R-6400IIIE", "123456", '\x01', "7", "01/02/2003");
  device_->statusArea.capacity.NonFiscalTotalizerCapacity = 20;
  char record[56];
  Settings().options.rfdEnabled = 1;
  ASSERT_EQ(1, QueryStatusRecord(0, record));
  EXPECT_STREQ("1052IF R-6400IIIE       123456               0007010203", record);
  // For this printer the setting moves only the first digit: 1052 with it on, 0052 with it off.
  Settings().options.rfdEnabled = 0;
  ASSERT_EQ(1, QueryStatusRecord(0, record));
  EXPECT_STREQ("0052IF R-6400IIIE       123456               0007010203", record);
}

TEST_F(StatusRecordTest, OffLineAndErrors) {
  char record[56];
  // Never identified and off line.
  device_->statusArea.capacity.NonFiscalTotalizerCapacity = 0;
  ResetApiLogForTests();
  EXPECT_EQ(-27, FillStatusRecord(1, record));
  EXPECT_NE(std::string::npos, std::string(LogTrail).find("ERRO DE COMUNICAÇÃO"));
  EXPECT_EQ(-2, FillStatusRecord(1, nullptr));
  EXPECT_NE(std::string::npos, std::string(LogTrail).find("ERRO: CODIGO  4 =  BUFFER NÃO PODE SER NULL"));
  // Identified earlier, now off line: the record from the cached identification.
  Identify("IF QM5500", "BE091010100011200999", 'F', "0100", "31/12/2025");
  // The capacity is still 0 here, as in the -27 case above. The filled identification alone turns
  // the answer into 1.
  EXPECT_EQ(1, FillStatusRecord(0, record));
  EXPECT_STREQ("0106IF QM5500           BE091010100011200999F0100311225", record);
}

}  // namespace
