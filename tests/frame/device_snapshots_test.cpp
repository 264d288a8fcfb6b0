// Tests of the device snapshots: the current snapshot file, the pending Z snapshot, the
// reduction-counter tracking and the capture-file list.
#include "frame/device_snapshots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fiscalfiles/zreport_data_files.h"
#include "frame/frame_test_device.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/format_engine.h"
#include "testlib/temp_root.h"

namespace {

// Exercises the snapshot functions against an in-memory device and real files in a temporary
// directory, then compares bytes at fixed offsets, so a moved field or a changed record size fails
// here. A test puts values in the device's block, calls a save, check or tracking function, and
// reads back a file named from a stem, the fabrication number and an extension. The functions
// share global state: the settings, the document data, the busy flag and the log trail. SetUp
// therefore has to rebuild that state before a test body runs.
class SnapshotsTest : public ::testing::Test {
 protected:
  // The healthy device comes first because its non-zero capacities mark the printer data as read;
  // without them SaveCurrentSnapshot writes nothing. The fabrication number and the three stems go
  // in before LoadDocumentData, since together they make up the data file names.
  void SetUp() override {
    device_.SetHealthy();
    std::snprintf(device_.Block().identification.fabricationNumber,
                  sizeof device_.Block().identification.fabricationNumber, "%s", "BE091010100011234567");
    directory_ = root_.Path("DADOS");
    const std::string base = directory_ + "\\";
    FormatText(Settings().paths.reductionFileStem, sizeof Settings().paths.reductionFileStem, "%sDUVRAZ.",
               base.c_str());
    FormatText(Settings().paths.documentFileStem, sizeof Settings().paths.documentFileStem, "%sDUVRAD.",
               base.c_str());
    FormatText(Settings().paths.snapshotFileStem, sizeof Settings().paths.snapshotFileStem, "%sDUVRAV.",
               base.c_str());
    // Done here and again in TearDown, so that an identification found in one test's directory is
    // not carried into the next test.
    ForgetDataFileIdentification();
    LoadDocumentData();
    // One behind the 0007 that the tracking tests give the printer.
    // TrackingDoesNothingWhileBusyOrWithoutData relies on this exact start value to show that
    // nothing moved.
    FormatText(Settings().start.storedReductionCounter, sizeof Settings().start.storedReductionCounter, "%s",
               "0006");
    ReductionTrackingBusy = 0;
    // No printer answers by default. The tracking tests set this flag to choose whether a refresh
    // from the printer can succeed.
    device_.Driver().printerPresent = false;
  }
  void TearDown() override { ForgetDataFileIdentification(); }

  // Changes the device's block in memory and no file. The counter slot ends up at offset 114772 of
  // a saved snapshot and the grand total at 115276, the same places WriteZ fills by hand.
  void SetPrinter(const char* crz, const char* grandTotal) {
    std::snprintf(device_.Block().counters.Slot(kCrzSlot), kCounterSlotSize, "%s", crz);
    std::snprintf(device_.Block().totals.grandTotal, sizeof device_.Block().totals.grandTotal, "%s", grandTotal);
  }
  std::string File(const char* name) const { return directory_ + "\\" + name; }
  // A Z snapshot file of the given counter and grand total.
  bool WriteZ(const char* extension, const char* crz, const char* grandTotal) {
    // A full-size snapshot of zeros, so both texts copied in below are followed by a terminator
    // and the file passes as whole. The copies are not bounded by field size, so callers pass
    // short texts.
    std::string bytes(kDeviceSnapshotSize, '\0');
    std::memcpy(&bytes[114772], crz, std::strlen(crz));
    // Callers give the total as bare digits while the printer's has separators: "100000" here is
    // confirmed against the printer's "1.000,00".
    std::memcpy(&bytes[115276], grandTotal, std::strlen(grandTotal));
    // The extension decides the file's role: "TMP" is a Z snapshot still pending, "TXT" the
    // accepted one.
    return testlib::WriteWholeFile(File("DUVRAZ.BE091010100011234567.") + extension, bytes);
  }

  frametest::FrameDevice device_;
  testlib::TempRoot root_;
  std::string directory_;
};

TEST_F(SnapshotsTest, TheCurrentSnapshotIsTheDeviceAtItsPositions) {
  SetPrinter("0042", "0000000000001234,56");
  // The open document's kind takes a longer path than the counters: the save also copies it to
  // DocumentData and into the separate DUVRAD file, both checked below.
  device_.Area().OpenDocumentKind = 2;
  SaveCurrentSnapshot();
  const std::string file = testlib::ReadWholeFile(File("DUVRAV.BE091010100011234567.TXT"));
  ASSERT_EQ(140020u, file.size());
  // Five bytes are compared so that the terminator after the counter is checked too. The explicit
  // length is needed because a plain literal would stop at the zero.
  EXPECT_EQ(std::string("0042\0", 5), file.substr(114772, 5));
  EXPECT_EQ("0000000000001234,56", file.substr(115276, 19));
  EXPECT_EQ("BE091010100011234567", file.substr(7164 + 50, 20));
  EXPECT_EQ(std::string("\x1E\0", 2), file.substr(2345 + 6, 2));  // the on-line word, 30
  EXPECT_EQ(2, static_cast<int>(DocumentData.lastDocumentKind));
  // The kind is the 32-bit last-document type at 835; the installments at 795 stay zero.
  const std::string data = testlib::ReadWholeFile(File("DUVRAD.BE091010100011234567.TXT"));
  ASSERT_EQ(4370u, data.size());
  EXPECT_EQ(std::string("\x02\0\0\0", 4), data.substr(835, 4));
  EXPECT_EQ(std::string(20, '\0'), data.substr(795, 20));
  // After each save, the whole snapshot again.
  SetPrinter("0043", "1");
  // The size stays at 140020 after a second save, so the file is replaced and not appended to.
  SaveCurrentSnapshot();
  EXPECT_EQ(140020u, testlib::ReadWholeFile(File("DUVRAV.BE091010100011234567.TXT")).size());

  // Reading back 0043 shows that the loader sees the second save and not the 0042 of the first.
  char counter[8] = "";
  EXPECT_TRUE(LoaderLoadSnapshot(counter));
  EXPECT_STREQ("0043", counter);
}

TEST_F(SnapshotsTest, AFailedSnapshotWriteKeepsThePreviousSnapshotWhole) {
  const std::string current = File("DUVRAV.BE091010100011234567.TXT");
  SetPrinter("0042", "0000000000001234,56");
  SaveCurrentSnapshot();
  // The whole file is kept as the reference. It holds 0042, while the printer is moved to 0043
  // below, so a write that slipped through would be noticed.
  const std::string previous = testlib::ReadWholeFile(current);
  ASSERT_EQ(140020u, previous.size());
  ASSERT_EQ("0042", previous.substr(114772, 4));
  struct Case {
    const char* name;
    void (*inject)(platform::FileFaults*);
  } const cases[] = {
      {"the disk fills up in the middle", [](platform::FileFaults* f) { f->SetFreeSpace(70000); }},
      {"the disk is full", [](platform::FileFaults* f) { f->SetFreeSpace(0); }},
      {"the write fails", [](platform::FileFaults* f) { f->FailWrite(1, "DUVRAV."); }},
      {"the file cannot be created", [](platform::FileFaults* f) { f->FailOpen(1, "DUVRAV."); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetPrinter("0043", "0000000000009999,99");
    // Clears the trail so that the message checked below has to come from this case's own save.
    ResetApiLogForTests();
    {
      // The faults last until the end of this block, so the checks after it read the disk
      // normally. With 70000 bytes free, a snapshot of 140020 runs out of room about halfway.
      platform::FileFaults faults;
      c.inject(&faults);
      SaveCurrentSnapshot();
    }
    EXPECT_TRUE(previous == testlib::ReadWholeFile(current));
    // Nothing half-written is left beside it.
    const std::vector<platform::FoundFile> left = platform::FindFiles(File("DUVRAV.*").c_str());
    // The pattern matches any extension, so a temporary file left by the failed save would raise
    // the count above one.
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ("DUVRAV.BE091010100011234567.TXT", left[0].name);
    EXPECT_NE(std::string(LogTrail).find("ARQUIVO DO ESTADO ATUAL NAO GRAVADO - MANTIDO O ANTERIOR: " + current),
              std::string::npos);
  }
  // With room again the next save writes the new snapshot whole.
  SaveCurrentSnapshot();
  const std::string after = testlib::ReadWholeFile(current);
  ASSERT_EQ(140020u, after.size());
  EXPECT_EQ("0043", after.substr(114772, 4));
}

// Storing 11 must put 0B 00 00 00 at 835 and leave the neighbours alone: the installments at 795
// to 814 stay zero and the counters at 815 to 834 stay FF. The file is then edited by hand to
// prove that a reload takes the value from disk.
TEST_F(SnapshotsTest, TheLastDocumentTypeIsTheOneFieldAt835OfTheFile) {
  // Reports' and cancellations' codes and the frame's kinds share it, and a reload reads it back.
  ASSERT_EQ(1, FrameStoreLastDocumentKind(11));
  std::string data = testlib::ReadWholeFile(File("DUVRAD.BE091010100011234567.TXT"));
  ASSERT_EQ(4370u, data.size());
  EXPECT_EQ(std::string("\x0B\0\0\0", 4), data.substr(835, 4));
  EXPECT_EQ(std::string(20, '\0'), data.substr(795, 20));
  EXPECT_EQ(std::string(20, '\xFF'), data.substr(815, 20));  // the five counters of a fresh record
  // Low byte first, 0C 01 00 00 is 12 + 1 * 256 = 268. A reader that took one byte would give 12.
  data.replace(835, 4, std::string("\x0C\x01\0\0", 4));   // 268: all four bytes are read
  ASSERT_TRUE(testlib::WriteWholeFile(File("DUVRAD.BE091010100011234567.TXT"), data));
  ASSERT_EQ(1, LoadDocumentData());
  EXPECT_EQ(268, FrameLastDocumentKind());
}

TEST_F(SnapshotsTest, NoSnapshotFileWhileThePrinterDataAreNotRead) {
  // A capacity of zero means that the printer's records have not been read. The save returns
  // nothing, so its refusal shows in the missing file, and both loaders then report failure.
  device_.Area().capacity.PaymentMethodCapacity = 0;
  SaveCurrentSnapshot();
  EXPECT_FALSE(platform::PathIsFile(File("DUVRAV.BE091010100011234567.TXT").c_str()));
  EXPECT_EQ(0, LoadCurrentSnapshot());
  char counter[8] = "";
  EXPECT_FALSE(LoaderLoadSnapshot(counter));
}

// Walks through the results of CheckPendingZSnapshot: 0 with nothing pending, 1 when confirmed and
// moved to TXT, 2 when deleted, -1 when kept because it cannot be decided yet.
TEST_F(SnapshotsTest, PendingZSnapshot) {
  const std::string tmp = File("DUVRAZ.BE091010100011234567.TMP");
  EXPECT_EQ(0, CheckPendingZSnapshot());

  // Counter and grand total equal the printer's: confirmed.
  SetPrinter("0007", "1.000,00");
  ASSERT_TRUE(WriteZ("TMP", "0007", "100000"));
  EXPECT_EQ(1, CheckPendingZSnapshot());
  EXPECT_FALSE(platform::PathIsFile(tmp.c_str()));
  EXPECT_EQ("0007", testlib::ReadWholeFile(File("DUVRAZ.BE091010100011234567.TXT")).substr(114772, 4));

  // A different grand total: deleted.
  ASSERT_TRUE(WriteZ("TMP", "0007", "100001"));
  // The counter still matches and the total differs in its last digit, 100001 against 100000,
  // which is enough to discard the file.
  EXPECT_EQ(2, CheckPendingZSnapshot());
  EXPECT_FALSE(platform::PathIsFile(tmp.c_str()));

  // An equal grand total while the printer reports no counter: kept.
  SetPrinter("0000", "1.000,00");
  ASSERT_TRUE(WriteZ("TMP", "0007", "100000"));
  // The printer's 0000 gives nothing to compare the 0007 with, so the file has to survive for a
  // later check.
  EXPECT_EQ(-1, CheckPendingZSnapshot());
  EXPECT_TRUE(platform::PathIsFile(tmp.c_str()));
}

TEST_F(SnapshotsTest, APendingZSnapshotThatIsNotWholeIsLeftUnjudged) {
  const std::string txt = File("DUVRAZ.BE091010100011234567.TXT");
  const std::string tmp = File("DUVRAZ.BE091010100011234567.TMP");
  SetPrinter("0007", "1.000,00");
  ASSERT_TRUE(WriteZ("TXT", "0006", "90000"));
  // The accepted Z snapshot from before, with counter 0006. No incomplete TMP may replace it.
  const std::string good = testlib::ReadWholeFile(txt);
  // A whole TMP of the printer's counter and grand total (it would be confirmed), cut or lengthened.
  ASSERT_TRUE(WriteZ("TMP", "0007", "100000"));
  const std::string whole = testlib::ReadWholeFile(tmp);
  // The cut at 115000 falls between the counter at 114772 and the total at 115276, so the counter
  // is present and the total is missing. The last two cases miss the size of 140020 by one byte on
  // either side.
  struct Case {
    const char* name;
    std::string bytes;
  } const cases[] = {
      {"empty", ""},
      {"cut before the grand total", whole.substr(0, 115000)},
      {"one byte short", whole.substr(0, 140019)},
      {"one byte over", whole + "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The buffer holds the device's own copy, as after every command: the printer's counter and
    // grand total.
    SaveCurrentSnapshot();
    // Written after the save, while the buffer still holds matching values. If a short read were
    // accepted, the missing total would be supplied by the buffer's old content and the cut file
    // would be confirmed.
    ASSERT_TRUE(testlib::WriteWholeFile(tmp, c.bytes));
    ResetApiLogForTests();
    EXPECT_EQ(0, CheckPendingZSnapshot());
    // (Whole files are compared with == to keep a failure's message short.)
    const std::string pendingAfter = testlib::ReadWholeFile(tmp);
    EXPECT_EQ(c.bytes.size(), pendingAfter.size());
    EXPECT_TRUE(c.bytes == pendingAfter);
    EXPECT_TRUE(good == testlib::ReadWholeFile(txt));
    EXPECT_NE(std::string(LogTrail).find("ARQUIVO DA REDUCAO Z PENDENTE INCOMPLETO - IGNORADO"),
              std::string::npos);
  }
  // Once whole, the same file is confirmed.
  ASSERT_TRUE(testlib::WriteWholeFile(tmp, whole));
  EXPECT_EQ(1, CheckPendingZSnapshot());
  EXPECT_EQ("0007", testlib::ReadWholeFile(txt).substr(114772, 4));
}

TEST_F(SnapshotsTest, TrackReductionCounter) {
  // The rows follow the order of decision. A stored counter that is not behind the printer's
  // stays; otherwise a confirmed pending file, then an up-to-date Z snapshot, then a refresh from
  // the printer can advance it. Rows with refreshWorks false prove that the advance came from a
  // file.
  struct Case {
    const char* name;
    const char* printer;
    const char* stored;
    const char* zFile;     // counter of the Z snapshot "TXT", or null
    const char* pending;   // counter of the pending "TMP" (its grand total the printer's), or null
    bool refreshWorks;
    const char* expected;
  } cases[] = {
      {"never reduced", "0000", "0000", nullptr, nullptr, true, "0000"},
      {"not behind", "0007", "0007", nullptr, nullptr, true, "0007"},
      {"stored ahead", "0007", "0009", nullptr, nullptr, true, "0009"},
      {"pending confirmed", "0007", "0006", nullptr, "0007", false, "0007"},
      {"Z snapshot up to date", "0007", "0006", "0007", nullptr, false, "0007"},
      {"Z snapshot behind, refresh fails", "0007", "0006", "0006", nullptr, false, "0006"},
      {"Z snapshot behind, refresh works", "0007", "0006", "0006", nullptr, true, "0007"},
      {"no Z snapshot, refresh fails", "0007", "0006", nullptr, nullptr, false, "0006"},
  };
  for (const Case& c : cases) {
    // Both files go before each row, because a pending file confirmed in one row becomes the TXT
    // that the next would find.
    platform::FileDelete(File("DUVRAZ.BE091010100011234567.TXT").c_str());
    platform::FileDelete(File("DUVRAZ.BE091010100011234567.TMP").c_str());
    SetPrinter(c.printer, "50,00");
    FormatText(Settings().start.storedReductionCounter, sizeof Settings().start.storedReductionCounter, "%s",
               c.stored);
    if (c.zFile != nullptr) {
      ASSERT_TRUE(WriteZ("TXT", c.zFile, "5000"));
    }
    if (c.pending != nullptr) {
      ASSERT_TRUE(WriteZ("TMP", c.pending, "5000"));
    }
    device_.Driver().printerPresent = c.refreshWorks;
    TrackReductionCounter();
    EXPECT_STREQ(c.expected, Settings().start.storedReductionCounter) << c.name;
    // The busy flag must be released on every outcome, also when the refresh fails; a flag left at
    // 1 would stop all later tracking.
    EXPECT_EQ(0, ReductionTrackingBusy) << c.name;
  }
}

TEST_F(SnapshotsTest, TrackingDoesNothingWhileBusyOrWithoutData) {
  SetPrinter("0007", "50,00");
  // A refresh would succeed here and move 0006 to 0007, so the unchanged counter can only be due
  // to the guard under test.
  device_.Driver().printerPresent = true;
  ReductionTrackingBusy = 1;
  TrackReductionCounter();
  EXPECT_STREQ("0006", Settings().start.storedReductionCounter);
  // Released so that the second half tests the missing printer data alone.
  ReductionTrackingBusy = 0;
  device_.Area().capacity.PaymentMethodCapacity = 0;
  TrackReductionCounter();
  EXPECT_STREQ("0006", Settings().start.storedReductionCounter);
}

TEST_F(SnapshotsTest, CaptureFilesOfTheDirectory) {
  const std::string dir = root_.Path("CAPT");
  ASSERT_TRUE(testlib::WriteWholeFile(dir + "\\MFDDV1.MFD", "x"));
  ASSERT_TRUE(testlib::WriteWholeFile(dir + "\\MFDDV2.MFD", "x"));
  ASSERT_TRUE(testlib::WriteWholeFile(dir + "\\OTHER.MFD", "x"));
  const std::string list = root_.Path("LIST.TXT");
  ASSERT_TRUE(FindCaptureFiles(list.c_str(), dir.c_str()));
  // The list holds full paths, each ended by CR LF. OTHER.MFD is left out because its name does
  // not start with MFDDV.
  EXPECT_EQ(dir + "\\MFDDV1.MFD\r\n" + dir + "\\MFDDV2.MFD\r\n", testlib::ReadWholeFile(list));
  // A trailing backslash is not doubled.
  ASSERT_TRUE(FindCaptureFiles(list.c_str(), (dir + "\\").c_str()));
  EXPECT_EQ(dir + "\\MFDDV1.MFD\r\n" + dir + "\\MFDDV2.MFD\r\n", testlib::ReadWholeFile(list));
}

TEST_F(SnapshotsTest, CaptureFilesOfThePrinterSubdirectories) {
  const std::string dir = root_.Path("CAPT2");
  const std::string sub = "DVBE091010100011234567";  // DV and 18 characters... of 20: not listed
  const std::string printer = "DVBE0910101000112345";  // DV and 18 characters
  ASSERT_TRUE(testlib::WriteWholeFile(dir + "\\" + printer + "\\MFDDV9.MFD", "x"));
  ASSERT_TRUE(testlib::WriteWholeFile(dir + "\\" + sub + "\\MFDDV8.MFD", "x"));
  const std::string list = root_.Path("LIST2.TXT");
  ASSERT_TRUE(FindCaptureFiles(list.c_str(), dir.c_str()));
  EXPECT_EQ(dir + "\\" + printer + "\\MFDDV9.MFD\r\n", testlib::ReadWholeFile(list));

  EXPECT_FALSE(FindCaptureFiles(list.c_str(), root_.Path("EMPTY").c_str()));
  EXPECT_FALSE(FindCaptureFiles(list.c_str(), std::string(245, 'A').c_str()));
}

TEST_F(SnapshotsTest, TheCaptureListStopsAtItsLimit) {
  const std::string dir = root_.Path("MANY");
  const std::string filler(80, 'X');
  for (int i = 0; i < 200; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d", i);
    ASSERT_TRUE(testlib::WriteWholeFile(dir + "\\MFDDV" + name + filler + ".MFD", ""));
  }
  const std::string list = root_.Path("LIST3.TXT");
  ASSERT_TRUE(FindCaptureFiles(list.c_str(), dir.c_str()));
  const std::string text = testlib::ReadWholeFile(list);
  // Length of one line: directory, backslash, "MFDDV", three digits, 80 filler characters, ".MFD"
  // and CR LF.
  const size_t entry = dir.size() + 1 + 5 + 3 + 80 + 4 + 2;
  // Entries are added while fewer than 16128 characters are held.
  const size_t expectedEntries = (16128 + entry - 1) / entry;
  EXPECT_EQ(expectedEntries * entry, text.size());
  EXPECT_GE(text.size(), 16128u);
  EXPECT_LT(text.size(), 16384u);
  EXPECT_EQ("\r\n", text.substr(text.size() - 2));
}

TEST_F(SnapshotsTest, AnEntryThatNoLongerFitsEndsTheListWithoutItsZeros) {
  // A directory of 150 characters and file names of 240: entries of 393 characters. 41 of them
  // hold 16113 characters, under 16128, and the 42nd does not fit in the 16384 bytes.
  std::string dir = root_.Path("L");
  // Keeps the unsigned subtraction in the next statement from wrapping round to a huge padding
  // length.
  ASSERT_LT(dir.size(), 140u);
  dir += "\\" + std::string(150 - dir.size() - 1, 'D');
  ASSERT_EQ(150u, dir.size());
  for (int i = 0; i < 50; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", i);
    // The name is 5 + 3 + 228 + 4 = 240 characters, and the entry 150 + 1 + 240 + 2 = 393. Fifty
    // files are more than the 41 that fit, so the list is ended by its size and not by a lack of
    // files.
    ASSERT_TRUE(testlib::WriteWholeFile(dir + "\\MFDDV" + number + std::string(228, 'X') + ".MFD", ""));
  }
  const std::string list = root_.Path("LIST4.TXT");
  ASSERT_TRUE(FindCaptureFiles(list.c_str(), dir.c_str()));
  const std::string text = testlib::ReadWholeFile(list);
  EXPECT_EQ(16113u, text.size());
  // A 42nd entry would reach 16506 characters. The list must end after the 41st, without the
  // unused rest of the buffer being written out as zeros.
  EXPECT_EQ(std::string::npos, text.find('\0'));
  size_t lines = 0;
  for (size_t at = 0; at < text.size(); at += 393, ++lines) {
    EXPECT_EQ(dir + "\\MFDDV", text.substr(at, 150 + 6));
    // The last six characters of an entry, from 387 to 392, are its extension and line end, which
    // shows that no line was cut.
    EXPECT_EQ(".MFD\r\n", text.substr(at + 387, 6));
  }
  EXPECT_EQ(41u, lines);
}

}  // namespace
