// Tests of the Z snapshot's rebuild: a stale Z snapshot rebuilt from the COTEPE file that the
// sibling library writes, and no rebuild without the sibling library.
#include "frame/reduction_rebuild.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "fiscalfiles/zreport_data_files.h"
#include "frame/frame_test_device.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"
#include "testlib/temp_root.h"

namespace {

// Gives each test its own data directory and a healthy fake printer, with no rebuild services
// installed. LoadLastReduction works on globals (Settings, DocumentData, SnapshotBuffer and the
// services), so SetUp puts each of them in a known state, and a test that wants a rebuild installs
// its fakes afterwards.
class ReductionRebuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_.SetHealthy();
    // The fabrication number becomes part of the data file names: the stem DUVRAZ. plus this
    // number plus .TXT is the Z snapshot that the first test writes.
    std::snprintf(device_.Block().identification.fabricationNumber,
                  sizeof device_.Block().identification.fabricationNumber, "%s", "BE091010100011234567");
    directory_ = root_.Path("DADOS");
    const std::string base = directory_ + "\\";
    PathSettings& paths = Settings().paths;
    FormatText(paths.reductionFileStem, sizeof paths.reductionFileStem, "%sDUVRAZ.", base.c_str());
    FormatText(paths.documentFileStem, sizeof paths.documentFileStem, "%sDUVRAD.", base.c_str());
    FormatText(paths.snapshotFileStem, sizeof paths.snapshotFileStem, "%sDUVRAV.", base.c_str());
    FormatText(paths.cotepeWorkFile, sizeof paths.cotepeWorkFile, "%sDUV.TXT", base.c_str());
    // This comes after the stems and the fabrication number are set, so that the document data is
    // looked up under this test's names and not under those of an earlier test.
    ForgetDataFileIdentification();
    LoadDocumentData();
    // The buffer is shared by all tests. Zeroing it keeps a reduction left by an earlier test from
    // passing for one loaded here.
    std::memset(static_cast<void*>(&SnapshotBuffer), 0, sizeof SnapshotBuffer);
    // The services in use are saved before they are replaced, because TearDown has to hand back
    // exactly these.
    savedRebuild_ = ReductionRebuildServicesInUse();
    SetReductionRebuildServices(ReductionRebuildServices{});
  }
  void TearDown() override {
    SetReductionRebuildServices(savedRebuild_);
    ForgetDataFileIdentification();
  }

  void SetPrinter(const char* crz, const char* coo, const char* grandTotal) {
    std::snprintf(device_.Block().counters.Slot(kCrzSlot), kCounterSlotSize, "%s", crz);
    std::snprintf(device_.Block().counters.Slot(kCooSlot), kCounterSlotSize, "%s", coo);
    std::snprintf(device_.Block().totals.grandTotal, sizeof device_.Block().totals.grandTotal, "%s",
                  grandTotal);
  }
  std::string File(const char* name) const { return directory_ + "\\" + name; }

  frametest::FrameDevice device_;
  testlib::TempRoot root_;
  std::string directory_;
  ReductionRebuildServices savedRebuild_{};
};

// The pieces of a Z snapshot file that the tests look at, on a snapshot of given bytes.
std::string SnapshotBytes(const char* crz, const char* coo, const char* grandTotal, char fill) {
  std::string bytes(kDeviceSnapshotSize, fill);
  std::memcpy(&bytes[114772], crz, std::strlen(crz) + 1);
  std::memcpy(&bytes[114765 + 7 * 6], coo, std::strlen(coo) + 1);
  std::memcpy(&bytes[115276], grandTotal, std::strlen(grandTotal) + 1);
  return bytes;
}

// A COTEPE line: the marker, then fields at their 0-based columns, blank-filled.
std::string Record(const char* marker, std::initializer_list<std::pair<size_t, const char*>> fields) {
  std::string line(marker);
  for (const auto& f : fields) {
    // std::string::replace throws when its position lies past the end, so the line is first
    // widened with blanks. A field that starts exactly at the end is simply appended, as the one
    // at column 3 behind E01 is.
    if (line.size() < f.first) line.resize(f.first, ' ');
    line.replace(f.first, std::strlen(f.second), f.second);
  }
  return line + "\r\n";
}

// The fakes are plain functions without a context argument, so their input and what they record
// pass through these globals.
std::string g_cotepeText;
int32_t g_captures = 0;
std::string g_cotepeRange;
// One function serves both capture slots, so g_captures is the sum of the two. Its 0 counts as
// success, whereas FakeCotepe reports success with 1.
int32_t FakeCapture() {
  ++g_captures;
  return 0;
}
int32_t FakeCotepe(const char* output, const char* first, const char* last, int32_t byDocuments) {
  g_cotepeRange = std::string(first) + "-" + last + (byDocuments != 0 ? " D" : " Z");
  return testlib::WriteWholeFile(output, g_cotepeText) ? 1 : 0;
}

TEST_F(ReductionRebuildTest, AStaleZSnapshotIsRebuiltFromTheCotepeFile) {
  // The Z snapshot on disk is of reduction 6, the printer is at 7.
  ASSERT_TRUE(testlib::WriteWholeFile(File("DUVRAZ.BE091010100011234567.TXT"),
                                      SnapshotBytes("0006", "000100", "9", '\0')));
  SetPrinter("0007", "000151", "0000000000000050,00");
  // This 4,00 is what the rebuild subtracts from the printer's grand total of 50,00 to reach
  // 46,00. The 16,00 in the E12 line below is the amount of the closed reduction, and equals its
  // E13 lines: 10,00 + 2,00 + 1,00 + 3,00.
  std::snprintf(device_.Block().totals.grossSales, kAmountTextSize, "%s", "0000000000000004,00");
  g_cotepeText = Record("E01", {{3, "BE091010100011234567"},
                                {23, " "},
                                {24, "ECF-IF"},
                                {31, "DUVRA"},
                                {51, "MODELO 1"},
                                {71, "01.00.01"},
                                {98, "12345678000199"}}) +
                 Record("E12", {{46, "000007"},
                                {52, "000150"},
                                {58, "000002"},
                                {64, "20150315"},
                                {72, "20150316"},
                                {80, "013000"},
                                {86, "00000000001600"}}) +
                 Record("E13", {{46, "000007"}, {52, "01T1800"}, {59, "0000000001000"}}) +
                 Record("E13", {{46, "000007"}, {52, "F1"}, {59, "0000000000200"}}) +
                 Record("E13", {{46, "000007"}, {52, "DT"}, {59, "0000000000100"}}) +
                 Record("E13", {{46, "000007"}, {52, "02S0500"}, {59, "0000000000300"}});
  g_captures = 0;
  SetReductionRebuildServices(ReductionRebuildServices{FakeCapture, FakeCapture, FakeCotepe});
  // A number older than the printer's, so that the 000151 expected further down can only come from
  // the rebuild.
  CopyBounded(DocumentData.nextDocumentNumber, "000101", 7 - 1);

  ASSERT_EQ(1, LoadLastReduction());
  EXPECT_EQ(2, g_captures);
  // Both ends of the range are the printer's current reduction, so the file covers just the one
  // that is missing on disk.
  EXPECT_EQ("0007-0007 Z", g_cotepeRange);
  // The COTEPE file is a work file and is gone once the rebuild has read it.
  EXPECT_FALSE(platform::PathIsFile(File("DUV.TXT").c_str()));
  EXPECT_STREQ("0007", SnapshotBuffer.counters.Slot(kCrzSlot));
  // 000150 is the document number of the E12 line, not the printer's current 000151.
  EXPECT_STREQ("000150", SnapshotBuffer.counters.Slot(kCooSlot));
  EXPECT_STREQ("MODELO 1", SnapshotBuffer.identification.modelName);
  EXPECT_STREQ("T18,00%", SnapshotBuffer.parameterSet.icmsRates.rates[0]);
  // The E13 field 02S0500 is numbered 02, yet its rate lands at index 0, because ICMS and ISS
  // rates fill separate tables.
  EXPECT_STREQ("S05,00%", SnapshotBuffer.parameterSet.issRates.rates[0]);
  // The E12 line holds two dates: the 15th is the movement date, and the 16th with 013000 is the
  // time of the reduction, which ran after midnight.
  EXPECT_STREQ("16/03/2015 01:30:00", SnapshotBuffer.clock.dateTime);
  EXPECT_STREQ("15/03/2015", SnapshotMovementDate(&SnapshotBuffer));
  EXPECT_TRUE(IsSnapshotValid(SnapshotBuffer));
  // The printer's grand total less the day's gross amount.
  EXPECT_STREQ("00000000000046,00", SnapshotBuffer.totals.grandTotal);
  // The same 46,00 in another form: 18 digits in cents, without a comma.
  EXPECT_STREQ("000000000000004600", DocumentData.grandTotal);
  EXPECT_STREQ("000150", DocumentData.lastDocumentNumber);
  EXPECT_STREQ("000151", DocumentData.nextDocumentNumber);
  // The rebuilt snapshot is written and now accepted without a rebuild.
  g_captures = 0;
  EXPECT_EQ(1, LoadLastReduction());
  EXPECT_EQ(0, g_captures);
}

TEST_F(ReductionRebuildTest, WithoutTheSiblingLibraryNoRebuildIsPossible) {
  SetPrinter("0007", "000151", "50,00");
  EXPECT_EQ(-1, LoadLastReduction());
  // The x shows that a failed recovery still empties the caller's text, so no old amount can be
  // taken for a result.
  char second[kAmountTextSize] = "x";
  EXPECT_EQ(-1, RecoverReductionData("0005", &SnapshotBuffer, second));
  EXPECT_EQ('\0', second[0]);
  // With this capacity at 0 the answer changes from -1, a rebuild that failed, to 0.
  device_.Area().capacity.NonFiscalTotalizerCapacity = 0;
  EXPECT_EQ(0, LoadLastReduction());
}

}  // namespace
