// Tests of the capture-day processing: a day's capture file, written as the dot-matrix capture
// writes it (each line packed by the capture codec with the check value of its time stamp),
// replayed into its RFD file; an altered line, a day without a capture file and a day without
// any sale.
#include "fiscalfiles/rfd_capture_day.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fiscalfiles/capture_record_codec.h"
#include "fiscalfiles/rfd_check.h"
#include "fiscalfiles/rfd_paths.h"
#include "fiscalfiles/rfd_registration.h"
#include "fiscalfiles/rfd_state.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "support/file_wrappers.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

std::string Reply(std::initializer_list<std::pair<int, std::string>> fields, char fill = '0') {
  std::string r(128, fill);
  r[0] = '.';
  r[127] = '}';
  for (const auto& f : fields) r.replace(static_cast<size_t>(f.first), f.second.size(), f.second);
  return r;
}

std::string Counters(const char* grandTotal) {
  return Reply({{1, "+C"},
                {6, "1"},
                {7, "050315"},
                {13, "0123"},
                {19, grandTotal},
                {40, "0007"},
                {120, "0045"},
                {124, "B"}});
}

const std::string kSale = std::string("\x1b.01") + "7891234567895" + "0001000" + "000000150" +
                          "000000000150" + "ARROZ                   " + "T01" + "}";

class CaptureDayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = root_.Path("");
    base_.pop_back();
    SetRfdPaths(base_.c_str());
    ResetRfdState();
    Settings().windows.windowSwitch1 = 0;
    Settings().windows.windowSwitch2 = 0;
    Settings().windows.silentMode = 1;
    MakeRfdDirectory(RfdPaths().directory);
    RfdRegistration r{};
    std::strcpy(r.appVersion, "2.1");
    std::strcpy(r.appName, "CAIXA");
    std::strcpy(r.developerId, "12345678000195");
    std::strcpy(r.developerIe, "110042490114");
    std::strcpy(r.softwareHouse, "SOFT");
    std::strcpy(r.fabricationNumber, "12345678 ");
    ASSERT_TRUE(SaveRegistrationFile(RfdPaths().registrationFile, r, 'B', true));
    CaptureFileName(capture_, sizeof capture_, 5, 3, 2015);
  }
  void TearDown() override {
    SetRfdPaths("c:");
    ResetRfdState();
  }
  // One capture line as the writer packs it; tamper replaces the frame after its check value was
  // taken.
  void Line(const std::string& frame, const std::string& tamper = std::string()) {
    const uint32_t offset = CaptureCheckOffset(5, 3, 2015, 10, 20, 30, seconds_ % 1000);
    char line[700];
    std::snprintf(line, sizeof line, "05/03/2015 10:20:30.%03d <%04X> = %s\r\n", seconds_ % 1000,
                  static_cast<unsigned>(CaptureCheckValue(frame.c_str(), offset)),
                  tamper.empty() ? frame.c_str() : tamper.c_str());
    ++seconds_;
    uint8_t record[kCaptureRecordBufferSize];
    const size_t n = EncodeCaptureRecord(record, sizeof record, line);
    ASSERT_GT(n, 0u) << line;
    bytes_.append(reinterpret_cast<const char*>(record), n);
  }
  void Write() { ASSERT_TRUE(testlib::WriteWholeFile(capture_, bytes_)); }
  std::string Final() const {
    return testlib::ReadWholeFile(base_ +
                                  "\\DUVRA\\RFD\\S E F A Z - ArqDigital = [CD] & [Transmitir]\\DV545678.53F");
  }
  static std::vector<std::string> Types(const std::string& file) {
    std::vector<std::string> types;
    for (size_t at = 0; at < file.size();) {
      size_t end = file.find("\r\n", at);
      if (end == std::string::npos) end = file.size();
      types.push_back(file.substr(at, 3));
      at = end + 2;
    }
    return types;
  }
  // The head of the day: identification and totals, the counters before the first receipt.
  void DayStart() {
    Line("\x1b.293|" + Reply({{1, "+T"}, {6, "3"}, {48, "T011700"}}, ' '));
    Line("\x1b.273|" + Reply({{1, "+C"}, {6, "3"}, {12, "12345678 "}}));
    Line("\x1b.271|" + Counters("00000000000010000"));
  }
  void Sale(const std::string& countersAfter, const std::string& tamper = std::string()) {
    Line("\x1b.17}");
    Line("\x1b.00.+0001}");
    Line(kSale);
    Line("\x1b.00.+0002}");
    Line("\x1b.271|" + countersAfter, tamper);
  }
  void Reduction() {
    Line("\x1b.14}");
    Line("\x1b.00.+0001}");
  }

  testlib::SettingsScope settings_;
  testlib::TempRoot root_;
  std::string base_;
  char capture_[400];
  std::string bytes_;
  int seconds_ = 0;
};

TEST_F(CaptureDayTest, ASaleAndTheReductionBecomeTheDaysFile) {
  DayStart();
  Sale(Counters("00000000000010150"));
  Reduction();
  Write();
  EXPECT_EQ(ProcessCaptureDay(capture_), 1);
  const std::string file = Final();
  const std::vector<std::string> types = Types(file);
  ASSERT_GE(types.size(), 8u) << file;
  EXPECT_EQ(std::vector<std::string>(types.begin(), types.begin() + 4),
            (std::vector<std::string>{"E00", "E01", "E02", "E12"}));
  std::vector<std::string> after;
  for (size_t i = 4; i < types.size(); ++i) {
    if (types[i] != "E13" && (after.empty() || after.back() != types[i])) after.push_back(types[i]);
  }
  EXPECT_EQ(after, (std::vector<std::string>{"E14", "E15", "E16"}));
  EXPECT_NE(file.find("IF R-6400I "), std::string::npos);
  EXPECT_EQ(file.find("????"), std::string::npos);
  const size_t e15 = file.find("\r\nE15");
  ASSERT_NE(e15, std::string::npos);
  EXPECT_EQ(file.substr(e15 + 2, 61), "E15" + std::string("12345678") + std::string(12, ' ') + " " +
                                          "IF R-6400I " + std::string(9, ' ') + "00" + "000123" + "000045" +
                                          "001");
  EXPECT_NE(file.find("000007RZ"), std::string::npos);  // the Z with its counter
  EXPECT_FALSE(platform::PathIsFile(RfdPaths().workFile1));
}

// The capture file of a March day: the month's name keeps the library's Windows-1252 letter
// (one byte, E7), through the same path mapping as any other name; on POSIX that byte is the
// host file's name too (no recoding), and the day's file is found again by it.
TEST_F(CaptureDayTest, TheMonthNameOfTheCaptureFileKeepsItsLetter) {
  EXPECT_EQ(std::string(capture_).substr(std::string(capture_).rfind('\\') + 1), "RFD-05-Mar\xE7o-2015.bin");
  DayStart();
  Reduction();
  Write();
#ifndef _WIN32
  const std::vector<platform::FoundFile> found =
      platform::FindFiles((base_ + "\\DUVRA\\RFD\\RFD-*.bin").c_str());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "RFD-05-Mar\xE7o-2015.bin");
  const std::string host = platform::HostPath(capture_);
  EXPECT_EQ(host.substr(host.rfind('/') + 1), "RFD-05-Mar\xE7o-2015.bin");
  EXPECT_TRUE(testlib::ReadWholeFile(capture_) == bytes_);
#endif
  EXPECT_EQ(ProcessCaptureDay(capture_), 1);
}

TEST_F(CaptureDayTest, AnAlteredLineMarksItsDocument) {
  DayStart();
  Sale(Counters("00000000000010150"), "\x1b.271|" + Counters("00000000000010999"));
  Reduction();
  Write();
  EXPECT_EQ(ProcessCaptureDay(capture_), 1);
  const std::string file = Final();
  const size_t e14 = file.find("\r\nE14");
  ASSERT_NE(e14, std::string::npos) << file;
  EXPECT_EQ(file.substr(e14 + 2 + 24, 20), std::string(20, '?'));
}

// One byte changed in the day's file, inside the record of the counters read after the sale:
// whatever byte it is, the record no longer decodes, or its text fails its check value, or (a
// change in the time stamp's separators or century, which the check's seed does not read) its
// frame is the one written. A refused record is not replayed and the receipt's records carry
// question marks.
TEST_F(CaptureDayTest, OneChangedByteOfTheDayFileIsCaught) {
  DayStart();
  Sale(Counters("00000000000010150"));
  Reduction();
  // The records: the fifth of the sale (its counters) is the eighth of the day.
  std::vector<size_t> ends;
  for (size_t i = 0; i < bytes_.size(); ++i)
    if (bytes_[i] == '\x04') ends.push_back(i);
  ASSERT_EQ(ends.size(), 10u);
  const size_t from = ends[6] + 1, to = ends[7];
  char written[1100];
  ASSERT_GT(DecodeCaptureRecord(reinterpret_cast<const uint8_t*>(bytes_.data() + from), to - from + 1,
                                written, sizeof written),
            0);
  const std::string writtenFrame = ValidateCaptureRecord(written);
  size_t decodedButRefused = 0;
  std::string damaged;
  for (size_t at = from; at < to; ++at) {
    const char c = bytes_[at];
    if (c == '\r' || c == '\n') continue;
    std::string record = bytes_.substr(from, to - from + 1);
    record[at - from] = static_cast<char>(c == '0' ? '1' : c ^ 0x01);
    char plain[1100];
    const int32_t n = DecodeCaptureRecord(reinterpret_cast<const uint8_t*>(record.data()), record.size(),
                                          plain, sizeof plain);
    if (n < 0) continue;
    SCOPED_TRACE(at - from);
    const char* frame = ValidateCaptureRecord(plain);
    if (frame != nullptr) {
      EXPECT_EQ(frame, writtenFrame) << plain;
      continue;
    }
    ++decodedButRefused;
    if (damaged.empty()) damaged = bytes_.substr(0, from) + record + bytes_.substr(to + 1);
  }
  ASSERT_GT(decodedButRefused, 0u);
  bytes_ = damaged;
  Write();
  EXPECT_EQ(ProcessCaptureDay(capture_), 1);
  const std::string file = Final();
  const size_t e14 = file.find("\r\nE14");
  ASSERT_NE(e14, std::string::npos) << file;
  EXPECT_EQ(file.substr(e14 + 2 + 24, 20), std::string(20, '?'));
}

TEST_F(CaptureDayTest, ADayWithoutSalesHasItsFixedRecordsAndTheReduction) {
  DayStart();
  Reduction();
  Write();
  EXPECT_EQ(ProcessCaptureDay(capture_), 1);
  const std::vector<std::string> types = Types(Final());
  ASSERT_GE(types.size(), 6u);
  EXPECT_EQ(types.front(), "E00");
  EXPECT_EQ(types.back(), "E16");
  for (const std::string& t : types) EXPECT_TRUE(t != "E14" && t != "E15" && t != "E21") << t;
}

TEST_F(CaptureDayTest, NoCaptureFileLeavesNoFile) {
  EXPECT_EQ(ProcessCaptureDay(capture_), -1);
  EXPECT_EQ(ProcessLatestCaptureFile(3, "050315"), 0);
  EXPECT_EQ(Final(), "");
  EXPECT_FALSE(platform::PathIsFile(RfdPaths().workFile1));
}

TEST_F(CaptureDayTest, RecordsAreReadAcrossTheBufferAndRunsOfEndBytes) {
  // Many records with runs of EOT between them: all of them are read, none split.
  DayStart();
  for (int i = 0; i < 200; ++i) {
    Line("\x1b.293|" + Reply({{1, "+T"}, {6, "3"}, {48, "T011700"}}, ' '));
    bytes_ += std::string(3, '\x04');
  }
  Reduction();
  Write();
  const int32_t h = FileOpenRead(capture_);
  ASSERT_GE(h, 0);
  uint8_t record[1024];
  int records = 0;
  for (bool next = false;; next = true) {
    if (ReadCaptureRecord(next, h, record, sizeof record) <= 0) break;
    char plain[1100];
    const size_t n = strnlen(reinterpret_cast<char*>(record), sizeof record);
    ASSERT_GT(DecodeCaptureRecord(record, n, plain, sizeof plain), 0);
    EXPECT_NE(ValidateCaptureRecord(plain), nullptr);
    ++records;
  }
  FileClose(h);
  EXPECT_EQ(records, 3 + 200 + 2);
  uint8_t small[100];
  EXPECT_EQ(ReadCaptureRecord(false, -1, small, sizeof small), -1);
}

}  // namespace
