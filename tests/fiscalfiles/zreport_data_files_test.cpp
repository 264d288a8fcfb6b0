// Tests of the Z-report data files: the document-data record on disk, the names made from the
// printer's identification, the Z snapshot's replacement, the rebuild and the text helpers.
#include "fiscalfiles/zreport_data_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "frame/device_snapshots.h"
#include "frame/frame_test_device.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"
#include "testlib/temp_root.h"

namespace {

constexpr char kMfdId[] = "BE091010100011234567";

class DataFilesTest : public ::testing::Test {
 protected:
  // The identification has to be in place before SetStems, because that call already brings it
  // into the file names. The snapshot buffer and the movement date are globals that outlive a
  // test, so they are emptied here.
  void SetUp() override {
    device_.SetHealthy();
    SetIdentification(kMfdId);
    directory_ = root_.Path("DADOS");
    SetStems(directory_ + "\\");
    std::memset(&SnapshotBuffer, 0, sizeof SnapshotBuffer);
    MovementDate[0] = '\0';
  }
  void TearDown() override { ForgetDataFileIdentification(); }

  // Takes the directory with its closing backslash, since the file prefixes are appended directly
  // to it.
  void SetStems(const std::string& base) {
    FormatText(Settings().paths.reductionFileStem, sizeof Settings().paths.reductionFileStem, "%sDUVRAZ.",
               base.c_str());
    FormatText(Settings().paths.documentFileStem, sizeof Settings().paths.documentFileStem, "%sDUVRAD.",
               base.c_str());
    FormatText(Settings().paths.snapshotFileStem, sizeof Settings().paths.snapshotFileStem, "%sDUVRAV.",
               base.c_str());
    FormatText(Settings().paths.cotepeWorkFile, sizeof Settings().paths.cotepeWorkFile, "%sDUV.TXT",
               base.c_str());
    // The stems just written carry no identification. Forgetting the remembered one and then
    // loading leaves them with the printer's identification in them, which
    // NamesFollowThePrinterOnlyWhileOnLine finds straight after set-up.
    ForgetDataFileIdentification();
    LoadDocumentData();
  }
  void SetIdentification(const char* id) {
    std::snprintf(device_.Block().identification.fabricationNumber,
                  sizeof device_.Block().identification.fabricationNumber, "%s", id);
  }
  // The two counters go to their slots as text; the grand total is given as the printer writes it,
  // with separators, for example "1.234,56".
  void SetPrinter(const char* crz, const char* coo, const char* grandTotal) {
    std::snprintf(device_.Block().counters.Slot(kCrzSlot), kCounterSlotSize, "%s", crz);
    std::snprintf(device_.Block().counters.Slot(kCooSlot), kCounterSlotSize, "%s", coo);
    std::snprintf(device_.Block().totals.grandTotal, sizeof device_.Block().totals.grandTotal, "%s", grandTotal);
  }
  std::string File(const char* name) const { return directory_ + "\\" + name; }

  frametest::FrameDevice device_;
  testlib::TempRoot root_;
  std::string directory_;
};

TEST_F(DataFilesTest, FreshRecordAndTheFirstWriteCreatesTheFile) {
  // No record file exists yet, so loading answers -8, yet the record in memory is filled with its
  // defaults: the currency names and -1 in each of the five sale counters.
  EXPECT_EQ(-8, LoadDocumentData());
  EXPECT_STREQ("REAL", DocumentData.currencySingular);
  EXPECT_STREQ("REAIS", DocumentData.currencyPlural);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(-1, static_cast<int32_t>(DocumentData.saleCounters[i])) << i;
  EXPECT_EQ(0, DocumentData.downloadOutputName[0]);
  // A null field of size 0 changes nothing in the record but still writes the whole of it, which
  // is how the file comes into being.
  EXPECT_EQ(1, StoreDocumentDataField(nullptr, 0, nullptr));
  EXPECT_EQ(4370u, testlib::ReadWholeFile(File("DUVRAD.BE091010100011234567.TXT")).size());
}

TEST_F(DataFilesTest, FieldsLandAtTheirOffsetsAndSurviveAReload) {
  ASSERT_EQ(1, StoreDocumentDataField("000123", 7, DocumentData.nextDocumentNumber));
  ASSERT_EQ(1, StoreDocumentDataField("000456", 7, DocumentData.lastDocumentNumber));
  // The size counts the closing NUL: 18 digits and the terminator make 19 bytes.
  ASSERT_EQ(1, StoreDocumentDataField("000000000000123456", 19, DocumentData.grandTotal));
  const uint8_t* record = reinterpret_cast<const uint8_t*>(&DocumentData);
  // The target is a plain address inside the record, so a caller may also write at a raw offset.
  // The size of 5 leaves the NUL out.
  ASSERT_EQ(1, StoreDocumentDataField("VENDA", 5, const_cast<uint8_t*>(record) + 100));
  ASSERT_EQ(1, StoreDocumentDataField("C:\\MFD\\IMG.MFD", 15, DocumentData.detailImageName));

  const std::string file = testlib::ReadWholeFile(File("DUVRAD.BE091010100011234567.TXT"));
  ASSERT_EQ(4370u, file.size());
  EXPECT_EQ(std::string("REAL\0", 5), file.substr(12, 5));
  EXPECT_EQ(std::string("REAIS\0", 6), file.substr(32, 6));
  EXPECT_EQ("VENDA", file.substr(100, 5));
  // The three number fields follow each other without padding: 736 + 7 = 743, 743 + 7 = 750, and
  // the grand total ends at 769.
  EXPECT_EQ(std::string("000123\0", 7), file.substr(736, 7));
  EXPECT_EQ(std::string("000456\0", 7), file.substr(743, 7));
  EXPECT_EQ(std::string("000000000000123456\0", 19), file.substr(750, 19));
  // Five 32-bit sale counters of -1 make 20 bytes of 0xFF. They end at 835, where the last
  // document kind starts, and the image name follows at 839.
  EXPECT_EQ(std::string(20, '\xFF'), file.substr(815, 20));
  EXPECT_EQ("C:\\MFD\\IMG.MFD", file.substr(839, 14));
  EXPECT_EQ('\0', file[1100]);

  // The memory is wiped first, so what is found after the load can only have come from the file.
  // The pointer record still points into DocumentData and sees the reloaded bytes.
  std::memset(&DocumentData, 0, sizeof DocumentData);
  EXPECT_EQ(1, LoadDocumentData());
  EXPECT_STREQ("000123", DocumentData.nextDocumentNumber);
  EXPECT_STREQ("000000000000123456", DocumentData.grandTotal);
  EXPECT_EQ(0, std::memcmp(record + 100, "VENDA", 5));
  EXPECT_EQ(-1, static_cast<int32_t>(DocumentData.saleCounters[4]));
}

TEST_F(DataFilesTest, AFailedRecordWriteAnswersMinus8AndLeavesTheFileAsItWas) {
  const std::string file = File("DUVRAD.BE091010100011234567.TXT");
  ASSERT_EQ(1, StoreDocumentDataField("000123", 7, DocumentData.nextDocumentNumber));
  const std::string before = testlib::ReadWholeFile(file);
  ASSERT_EQ(4370u, before.size());
  {
    platform::FileFaults faults;
    // The fault is confined to this block, so the store after it can go through again.
    faults.FailWrite(1, "DUVRAD.");
    EXPECT_EQ(-8, StoreDocumentDataField("000124", 7, DocumentData.nextDocumentNumber));
    EXPECT_EQ(1, faults.Writes());
  }
  EXPECT_TRUE(before == testlib::ReadWholeFile(file));
  // The record in memory holds the field; the next write that goes through stores it.
  EXPECT_STREQ("000124", DocumentData.nextDocumentNumber);
  // Storing no field is enough to bring the file up to date, because the earlier failed call had
  // already changed the record in memory.
  EXPECT_EQ(1, StoreDocumentDataField(nullptr, 0, nullptr));
  EXPECT_EQ(std::string("000124\0", 7), testlib::ReadWholeFile(file).substr(736, 7));
}

TEST_F(DataFilesTest, AFieldOutsideTheRecordIsRefused) {
  char outside[8] = {};
  // The target is checked by its address: a buffer that is not part of DocumentData is refused
  // even for a single byte.
  EXPECT_EQ(-8, StoreDocumentDataField("X", 1, outside));
  // Two bytes from the last byte of lateArea would run one byte past the end of the record.
  // Starting one byte earlier, as in the next check, they end exactly on the last byte and are
  // accepted.
  EXPECT_EQ(-8, StoreDocumentDataField("XY", 2, DocumentData.lateArea + sizeof DocumentData.lateArea - 1));
  EXPECT_EQ(1, StoreDocumentDataField("XY", 2, DocumentData.lateArea + sizeof DocumentData.lateArea - 2));
}

TEST_F(DataFilesTest, IdentificationTextsCannotLeaveTheDataDirectory) {
  struct Case {
    const char* id;
    const char* stem;
  } cases[] = {
      {"..\\..\\EVIL", "DUVRAD.______EVIL."},
      {"../x/y:z", "DUVRAD.___x_y_z."},
      {"AB-12.\xE3", "DUVRAD.AB-12__."},
      // The blanks that pad the printer's field end the name; blanks inside it do not.
      {"EM01 0002  ", "DUVRAD.EM01_0002."},
  };
  // Letters, digits and the hyphen are kept and other characters become an underscore, one for
  // one: the six characters of "..\..\" give "______" before EVIL. Each round also replaces the
  // identification of the round before instead of adding to it.
  for (const Case& c : cases) {
    SetIdentification(c.id);
    EXPECT_EQ(1, UpdateDataFileNames());
    EXPECT_EQ(directory_ + "\\" + c.stem, std::string(Settings().paths.documentFileStem)) << c.id;
    // Writing the record proves that the cleaned name can really be created as a file, not just
    // that the text looks right.
    EXPECT_EQ(1, StoreDocumentDataField(nullptr, 0, nullptr));
    EXPECT_TRUE(platform::PathIsFile((directory_ + "\\" + c.stem + "TXT").c_str())) << c.id;
  }
  // Only the four files, all inside the data directory.
  EXPECT_EQ(4u, platform::FindFiles((directory_ + "\\*.*").c_str()).size());
  EXPECT_FALSE(platform::PathIsFile(root_.Path("EVIL.TXT").c_str()));
}

TEST_F(DataFilesTest, NamesFollowThePrinterOnlyWhileOnLine) {
  EXPECT_EQ(directory_ + "\\DUVRAZ.BE091010100011234567.", std::string(Settings().paths.reductionFileStem));
  EXPECT_EQ(directory_ + "\\DUVRAV.BE091010100011234567.", std::string(Settings().paths.snapshotFileStem));
  // The frame's device counts as off line while this capacity is 0. The new identification is then
  // ignored and the call answers 0; setting the capacity back to 30 below puts the printer on line
  // again.
  device_.Area().capacity.NonFiscalTotalizerCapacity = 0;
  SetIdentification("OTHER");
  EXPECT_EQ(0, UpdateDataFileNames());
  EXPECT_EQ(directory_ + "\\DUVRAD.BE091010100011234567.", std::string(Settings().paths.documentFileStem));
  // A stem without a directory keeps its name.
  device_.Area().capacity.NonFiscalTotalizerCapacity = 30;
  // The length passed is the buffer size less one, which keeps a place for the closing NUL.
  CopyBounded(Settings().paths.documentFileStem, "DUVRAD.", sizeof Settings().paths.documentFileStem - 1);
  // The printer is on line with the identification OTHER, so the call answers 1, but a stem with
  // no directory part is left without it.
  EXPECT_EQ(1, UpdateDataFileNames());
  EXPECT_STREQ("DUVRAD.", Settings().paths.documentFileStem);
}

TEST_F(DataFilesTest, DocumentNumbersWrapAtTheFamilyLimit) {
  // MFD: 999999 is followed by 1.
  CopyBounded(DocumentData.nextDocumentNumber, "999999", 7 - 1);
  CopyBounded(DocumentData.lastDocumentNumber, "999999", 7 - 1);
  CopyBounded(DocumentData.grandTotal, "000000000000000100", 19 - 1);
  SetPrinter("0001", "000010", "1.234,56");
  // The printer's COO 000010 is not above the last number 999999, so the next number is last plus
  // one, wrapped to 000001. The former next number becomes the first of the period and the former
  // grand total the previous one. The new total "1.234,56" is stored as 18 digits without
  // separators, 000000000000123456.
  UpdateDocumentCounters();
  EXPECT_STREQ("999999", DocumentData.firstDocumentNumber);
  EXPECT_STREQ("000001", DocumentData.nextDocumentNumber);
  EXPECT_STREQ("999999", DocumentData.lastDocumentNumber);
  EXPECT_STREQ("000000000000000100", DocumentData.previousGrandTotal);
  EXPECT_STREQ("000000000000123456", DocumentData.grandTotal);

  // Dot-matrix: 9999 is followed by 1.
  SetIdentification("123456");
  UpdateDataFileNames();
  CopyBounded(DocumentData.nextDocumentNumber, "009999", 7 - 1);
  CopyBounded(DocumentData.lastDocumentNumber, "009999", 7 - 1);
  SetPrinter("0001", "000010", "0");
  UpdateDocumentCounters();
  EXPECT_STREQ("000001", DocumentData.nextDocumentNumber);
  EXPECT_STREQ("009999", DocumentData.lastDocumentNumber);

  // A fresh period (next below 2) after the limit waits for the printer.
  CopyBounded(DocumentData.nextDocumentNumber, "000001", 7 - 1);
  // The last number 009999 and the printer's COO 000010 are carried over from the step above, so
  // these steps depend on their order.
  UpdateDocumentCounters();
  EXPECT_STREQ("000001", DocumentData.nextDocumentNumber);

  // A printer counter above the last one is taken as it is.
  CopyBounded(DocumentData.nextDocumentNumber, "000005", 7 - 1);
  CopyBounded(DocumentData.lastDocumentNumber, "000009", 7 - 1);
  SetPrinter("0001", "000042", "0");
  // COO 000042 lies above the last number 000009, so it becomes the next number itself, not 43,
  // and the former next number 000005 becomes the first.
  UpdateDocumentCounters();
  EXPECT_STREQ("000005", DocumentData.firstDocumentNumber);
  EXPECT_STREQ("000042", DocumentData.nextDocumentNumber);
}

// The pieces of a Z snapshot file that the tests look at, on a snapshot of given bytes.
std::string SnapshotBytes(const char* crz, const char* coo, const char* grandTotal, char fill) {
  // The fill character marks the whole file, so a test can tell by any byte outside the three
  // texts which snapshot it is looking at.
  std::string bytes(kDeviceSnapshotSize, fill);
  // Each text is copied with its NUL, as the fill behind it would otherwise read on as part of the
  // number.
  std::memcpy(&bytes[114772], crz, std::strlen(crz) + 1);
  // The counter slots are 7 bytes wide and start at 114765: the CRZ above is slot 1 at 114772, the
  // COO slot 6 at 114807.
  std::memcpy(&bytes[114765 + 7 * 6], coo, std::strlen(coo) + 1);
  std::memcpy(&bytes[115276], grandTotal, std::strlen(grandTotal) + 1);
  return bytes;
}

TEST_F(DataFilesTest, TheNewZSnapshotReplacesTheOldOneBeforeTheTemporaryGoes) {
  const std::string txt = File("DUVRAZ.BE091010100011234567.TXT");
  const std::string tmp = File("DUVRAZ.BE091010100011234567.TMP");
  // The old snapshot is filled with 'o' and the new one with 'n', and their CRZ, COO and totals
  // differ too, so a mix of the two would show.
  ASSERT_TRUE(testlib::WriteWholeFile(txt, SnapshotBytes("0006", "000100", "9", 'o')));
  ASSERT_TRUE(testlib::WriteWholeFile(tmp, SnapshotBytes("0007", "000150", "1000", 'n')));
  CopyBounded(DocumentData.nextDocumentNumber, "000101", 7 - 1);
  CopyBounded(DocumentData.grandTotal, "000000000000000900", 19 - 1);
  SetPrinter("0007", "000151", "10,00");

  // The former next number 000101 becomes the first of the period, the snapshot's COO 000150 the
  // last, and 000151 the next. The former total 900 moves to the previous one, and 1000 takes its
  // place. The second argument receives the CRZ of the snapshot, 0007.
  EXPECT_EQ(1, StoreReductionSnapshot(tmp.c_str(), Settings().start.storedReductionCounter));
  EXPECT_FALSE(platform::PathIsFile(tmp.c_str()));
  const std::string placed = testlib::ReadWholeFile(txt);
  ASSERT_EQ(140020u, placed.size());
  EXPECT_EQ("0007", placed.substr(114772, 4));
  EXPECT_EQ('n', placed[1000]);
  // Kind 5 marks the reduction as the last document; the other tests of this function use it to
  // tell whether the document data was touched.
  EXPECT_EQ(5, static_cast<int32_t>(DocumentData.lastDocumentKind));
  EXPECT_STREQ("000101", DocumentData.firstDocumentNumber);
  EXPECT_STREQ("000150", DocumentData.lastDocumentNumber);
  EXPECT_STREQ("000151", DocumentData.nextDocumentNumber);
  EXPECT_STREQ("000000000000000900", DocumentData.previousGrandTotal);
  EXPECT_STREQ("000000000000001000", DocumentData.grandTotal);
  EXPECT_STREQ("0007", Settings().start.storedReductionCounter);
  const std::string record = testlib::ReadWholeFile(File("DUVRAD.BE091010100011234567.TXT"));
  // The kind must also have reached the disk: offset 835 holds it as a 32-bit number, least
  // significant byte first.
  EXPECT_EQ(std::string("\x05\0\0\0", 4), record.substr(835, 4));
}

TEST_F(DataFilesTest, AFailedReplacementKeepsTheOldZSnapshotAndTheDocumentData) {
  const std::string txt = File("DUVRAZ.BE091010100011234567.TXT");
  const std::string tmp = File("DUVRAZ.BE091010100011234567.TMP");
  const std::string old = SnapshotBytes("0006", "000100", "9", 'o');
  ASSERT_TRUE(testlib::WriteWholeFile(txt, old));
  ASSERT_TRUE(testlib::WriteWholeFile(tmp, SnapshotBytes("0007", "000150", "1000", 'n')));
  CopyBounded(DocumentData.nextDocumentNumber, "000101", 7 - 1);
  CopyBounded(Settings().start.storedReductionCounter, "0006",
              sizeof Settings().start.storedReductionCounter - 1);
  SetPrinter("0007", "000151", "10,00");
  // The old snapshot is held open without any sharing: it can be neither replaced nor copied over.
  const platform::FileHandle held = platform::FileOpen(txt.c_str(), platform::kAccessReadWrite,
                                                       platform::kShareNone, platform::FileDisposition::OpenExisting);
  // If this open failed, nothing would block the replacement, and the checks below would not be
  // testing a failure.
  ASSERT_NE(platform::kInvalidFile, held);
  EXPECT_EQ(0, StoreReductionSnapshot(tmp.c_str(), Settings().start.storedReductionCounter));
  // The handle shares nothing, so it must be closed before the test itself can read the file back.
  platform::FileCloseRaw(held);
  EXPECT_EQ(old, testlib::ReadWholeFile(txt));
  // The temporary file is the only copy of the new snapshot at this point, so it has to outlive
  // the failure for the later confirmation.
  EXPECT_TRUE(platform::PathIsFile(tmp.c_str()));
  EXPECT_STREQ("000101", DocumentData.nextDocumentNumber);
  EXPECT_NE(5, static_cast<int32_t>(DocumentData.lastDocumentKind));
  EXPECT_STREQ("0006", Settings().start.storedReductionCounter);
  // Once the file is free the pending snapshot is confirmed.
  EXPECT_EQ(1, CheckPendingZSnapshot());
  // CheckPendingZSnapshot is given no path: it finds the .TMP file through the reduction stem and
  // then completes both halves, the file and the document counters.
  EXPECT_EQ("0007", testlib::ReadWholeFile(txt).substr(114772, 4));
  EXPECT_STREQ("000151", DocumentData.nextDocumentNumber);
}

TEST_F(DataFilesTest, TheMovementDateOfAZSnapshotIsAdvancedOnce) {
  // The snapshot was taken at 23:59 on the last day of the year; the printer is now in the new one.
  const std::string tmp = File("DUVRAZ.BE091010100011234567.TMP");
  // A zero fill leaves the fields that are not set here as empty texts, the movement date at
  // 140000 among them.
  std::string bytes = SnapshotBytes("0007", "000150", "1000", '\0');
  // The clock text has 19 characters; the twentieth byte is its NUL.
  std::memcpy(&bytes[11265], "31/12/2015 23:59:00", 20);
  // The marker says that the snapshot was taken by a Z reduction. Without it the date would stay
  // on the snapshot's own day, as the table in the next test shows.
  bytes[kSnapshotZMarkerOffset] = 1;
  ASSERT_TRUE(testlib::WriteWholeFile(tmp, bytes));
  std::snprintf(device_.Block().clock.dateTime, sizeof device_.Block().clock.dateTime, "01/01/2016 00:10:00");
  LoadReductionSnapshot(1, tmp.c_str());
  // The date is read from the file and not from memory: loading writes the movement date it worked
  // out back into the snapshot file.
  EXPECT_EQ(std::string("01/01/2016\0", 11), testlib::ReadWholeFile(tmp).substr(140000, 11));
  // The file now already holds 01/01/2016. A load that added a day to the stored date each time
  // would arrive at 02/01/2016 here.
  LoadReductionSnapshot(1, tmp.c_str());
  EXPECT_EQ(std::string("01/01/2016\0", 11), testlib::ReadWholeFile(tmp).substr(140000, 11));
}

TEST_F(DataFilesTest, TheMovementDateOfAZSnapshotComesFromThePrintersClock) {
  // The movement date is the day of the snapshot's clock. It moves on to 16/03/2015 only if the Z
  // marker is set and the printer's clock is known and shows the later day. A snapshot with no
  // clock text keeps the date it already held.
  struct Case {
    const char* name;
    const char* snapshotClock;  // the printer's clock when the snapshot was taken
    uint8_t zMarker;
    const char* printerClock;  // the printer's clock now
    const char* stored;        // the movement date the file held
    const char* expected;
  } const cases[] = {
      {"the same day", "15/03/2015 18:00:00", 1, "15/03/2015 18:05:00", "", "15/03/2015"},
      {"the day moved on", "15/03/2015 23:59:00", 1, "16/03/2015 00:01:00", "", "16/03/2015"},
      {"not taken by the Z", "15/03/2015 18:00:00", 0, "16/03/2015 08:00:00", "", "15/03/2015"},
      {"the printer's clock not known", "15/03/2015 18:00:00", 1, "", "", "15/03/2015"},
      {"a snapshot without a date", "", 1, "16/03/2015 08:00:00", "14/03/2015", "14/03/2015"},
  };
  const std::string tmp = File("DUVRAZ.BE091010100011234567.TMP");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = SnapshotBytes("0007", "000150", "1000", '\0');
    // The texts are copied without their NUL, which the zero fill supplies; an empty text
    // therefore copies nothing and leaves the field empty.
    std::memcpy(&bytes[11265], c.snapshotClock, std::strlen(c.snapshotClock));
    std::memcpy(&bytes[140000], c.stored, std::strlen(c.stored));
    bytes[kSnapshotZMarkerOffset] = static_cast<char>(c.zMarker);
    ASSERT_TRUE(testlib::WriteWholeFile(tmp, bytes));
    // An empty text stands for a printer whose clock could not be read.
    std::snprintf(device_.Block().clock.dateTime, sizeof device_.Block().clock.dateTime, "%s",
                  c.printerClock);
    LoadReductionSnapshot(1, tmp.c_str());
    const std::string file = testlib::ReadWholeFile(tmp);
    ASSERT_EQ(140020u, file.size());
    // Ten characters and the NUL, 11 bytes from 140000, are the only part that loading may change;
    // the two comparisons below cover all bytes before and behind them.
    EXPECT_EQ(std::string(c.expected) + '\0', file.substr(140000, 11));
    // Only the movement date changed.
    EXPECT_TRUE(bytes.substr(0, 140000) == file.substr(0, 140000));
    EXPECT_TRUE(bytes.substr(140011) == file.substr(140011));
  }
}

TEST_F(DataFilesTest, ATemporaryFileThatIsNotAWholeSnapshotNeverReplacesTheZSnapshot) {
  const std::string txt = File("DUVRAZ.BE091010100011234567.TXT");
  const std::string tmp = File("DUVRAZ.BE091010100011234567.TMP");
  const std::string old = SnapshotBytes("0006", "000100", "9", 'o');
  const std::string whole = SnapshotBytes("0007", "000150", "1000", 'n');
  // The sizes are 0, 1000, 140019 and 140021. The last two miss the required 140020 by a single
  // byte on either side, so neither a "large enough" nor a "not too large" test would do alone.
  const std::string contents[] = {"", whole.substr(0, 1000), whole.substr(0, 140019), whole + "n"};
  SetPrinter("0007", "000151", "10,00");
  for (const std::string& content : contents) {
    SCOPED_TRACE(content.size());
    // Both files and the document data are set anew in each round, so that damage done by one
    // content cannot hide or cause a failure in the next.
    ASSERT_TRUE(testlib::WriteWholeFile(txt, old));
    ASSERT_TRUE(testlib::WriteWholeFile(tmp, content));
    CopyBounded(DocumentData.nextDocumentNumber, "000101", 7 - 1);
    CopyBounded(Settings().start.storedReductionCounter, "0006",
                sizeof Settings().start.storedReductionCounter - 1);
    // Any value other than 5 would serve; it shows that the kind is not overwritten when the
    // snapshot is refused.
    DocumentData.lastDocumentKind = 2;
    // The log is emptied in each round, otherwise the message of an earlier round would satisfy
    // the search.
    ResetApiLogForTests();
    EXPECT_EQ(0, StoreReductionSnapshot(tmp.c_str(), Settings().start.storedReductionCounter));
    EXPECT_NE(std::string(LogTrail).find("ARQUIVO DA REDUCAO Z INCOMPLETO - MANTIDO O ANTERIOR:"),
              std::string::npos);
    // The size in full, also above 65535.
    EXPECT_NE(std::string(LogTrail).find(" (" + std::to_string(content.size()) + " bytes)"), std::string::npos)
        << LogTrail;
    // (Whole files are compared with == to keep a failure's message short.)
    EXPECT_TRUE(old == testlib::ReadWholeFile(txt));
    // The refused file is kept too, byte for byte, and not cut, padded or deleted.
    const std::string pendingAfter = testlib::ReadWholeFile(tmp);
    EXPECT_EQ(content.size(), pendingAfter.size());
    EXPECT_TRUE(content == pendingAfter);
    EXPECT_STREQ("000101", DocumentData.nextDocumentNumber);
    EXPECT_EQ(2, static_cast<int32_t>(DocumentData.lastDocumentKind));
    EXPECT_STREQ("0006", Settings().start.storedReductionCounter);
  }
}

// Totals that agree: one ICMS rate of 10,00, F1 of 2,00, ICMS discount 1,00, one ISS rate of 3,00.
void FillConsistentTotals(DeviceSnapshot* s) {
  // The sums fit together like this: rates and F1 give 10,00 + 2,00 = 12,00 for the rate sum; the
  // discount of 1,00 brings the ICMS total to 13,00; with 3,00 of ISS the gross sales are 16,00.
  TotalsRecord& t = s->totals;
  // Clearing all totals first lets a test call this again to undo its last corruption before it
  // tries the next one.
  std::memset(&t, 0, sizeof t);
  s->parameterSet.icmsRates.count = 1;
  s->parameterSet.issRates.count = 1;
  std::snprintf(t.icmsRateTotals[0], kAmountTextSize, "%s", "10,00");
  std::snprintf(t.icmsTotalizers[3], kAmountTextSize, "%s", "2,00");
  std::snprintf(t.icmsTotalizers[1], kAmountTextSize, "%s", "1,00");
  std::snprintf(t.issRateTotals[0], kAmountTextSize, "%s", "3,00");
  std::snprintf(t.grossSales, kAmountTextSize, "%s", "16,00");
  std::snprintf(t.icmsTotal, kAmountTextSize, "%s", "13,00");
  std::snprintf(t.icmsRateSum, kAmountTextSize, "%s", "12,00");
  std::snprintf(t.issTotal, kAmountTextSize, "%s", "3,00");
  // The leading blank is deliberate test input: an amount padded on the left must still count as
  // 3,00.
  std::snprintf(t.issRateSum, kAmountTextSize, "%s", " 3,00");
}

TEST_F(DataFilesTest, SnapshotConsistency) {
  FillConsistentTotals(&SnapshotBuffer);
  EXPECT_TRUE(IsSnapshotValid(SnapshotBuffer));
  // One cent too much in the gross sales is enough to fail; there is no tolerance for rounding.
  std::snprintf(SnapshotBuffer.totals.grossSales, kAmountTextSize, "%s", "16,01");
  EXPECT_FALSE(IsSnapshotValid(SnapshotBuffer));
  FillConsistentTotals(&SnapshotBuffer);
  // The amount is no longer a number, and the snapshot must be refused for it.
  std::snprintf(SnapshotBuffer.totals.icmsTotalizers[3], kAmountTextSize, "%s", "2,0X");
  EXPECT_FALSE(IsSnapshotValid(SnapshotBuffer));
  FillConsistentTotals(&SnapshotBuffer);
  // The ISS side is checked on its own: the gross sales still agree here, but the rate sum 2,00
  // does not match the 3,00 of the rate.
  std::snprintf(SnapshotBuffer.totals.issRateSum, kAmountTextSize, "%s", "2,00");
  EXPECT_FALSE(IsSnapshotValid(SnapshotBuffer));
}

// A COTEPE line: the marker, then fields at their 0-based columns, blank-filled.
std::string Record(const char* marker, std::initializer_list<std::pair<size_t, const char*>> fields) {
  std::string line(marker);
  for (const auto& f : fields) {
    // The line is only ever lengthened here, with blanks up to the column. The replace that
    // follows overwrites what is there and appends whatever goes beyond the end.
    if (line.size() < f.first) line.resize(f.first, ' ');
    line.replace(f.first, std::strlen(f.second), f.second);
  }
  return line + "\r\n";
}

// Leaves bytes other than NUL on the stack below the caller's frame.
__attribute__((noinline)) void FillStack() {
  // The volatile array keeps the compiler from dropping writes that nobody reads. Because the
  // function is not inlined, its frame is gone on return and the next call reuses the same stack
  // area.
  volatile char junk[16384];
  for (size_t i = 0; i < sizeof junk; ++i) junk[i] = '7';
}

TEST_F(DataFilesTest, AReductionRecordWithoutItsTimeLeavesNoStrayCharacters) {
  // The E12 record ends after the date of issue (column 80): no time, no gross sales.
  const std::string cotepe = File("COTEPE.TXT");
  ASSERT_TRUE(testlib::WriteWholeFile(
      cotepe,
      Record("E01", {{3, "BE091010100011234567"}, {24, "ECF-IF"}, {51, "MODELO 1"}}) +
          Record("E12",
                 {{46, "000007"}, {52, "000150"}, {58, "000002"}, {64, "20150315"}, {72, "20150316"}})));
  std::unique_ptr<DeviceSnapshot> snapshot(new DeviceSnapshot());
  // This has to come directly before the parse, so that the parser's local buffers start out full
  // of '7'. A buffer left unset for the missing time would then show up as digits in the clock
  // text.
  FillStack();
  ASSERT_EQ(1, ParseCotepeReduction(cotepe.c_str(), snapshot.get()));
  // The issue date 20150316 is turned round, and of the absent time only the two separators
  // remain.
  EXPECT_STREQ("16/03/2015 ::", snapshot->clock.dateTime);
  // The movement date comes from column 64, the day before the date of issue, so the two fields
  // cannot be confused unnoticed.
  EXPECT_STREQ("15/03/2015", SnapshotMovementDate(snapshot.get()));
  // The record holds the counter with six digits, 000007, and the snapshot's slot takes it with
  // four.
  EXPECT_STREQ("0007", snapshot->counters.Slot(kCrzSlot));
}

// A printer as the data files see it: a few lines over records of the test's own.
class OwnPrinter : public ZReportDeviceSource {
 public:
  bool IsOnLine() const override { return onLine; }
  bool IsMatrixPrinter() const override { return false; }
  const char* Identification() const override { return records->identification.fabricationNumber; }
  const DeviceSnapshot* Records() const override { return records.get(); }

  // The records start out zeroed, so all texts are empty until the test sets them.
  std::unique_ptr<DeviceSnapshot> records{new DeviceSnapshot()};
  bool onLine = true;
};

// Puts the frame's stems and device back, whatever the test left.
struct FrameSourcesBack {
  // Works as a destructor so that the global sources are put back on every way out of the test,
  // and later tests do not meet the stems and printer of this one.
  ~FrameSourcesBack() {
    ForgetDataFileIdentification();
    UseFrameZReportDataSources();
  }
};

TEST(DataFilesSourceTest, TheFilesWorkWithTheStemsAndThePrinterTheyAreGiven) {
  testlib::TempRoot root;
  // Declared after the temporary root, so it is destroyed first and the frame's sources are back
  // before the directory goes.
  FrameSourcesBack restore;
  const std::string dir = root.Path("OWN");
  // The buffers are much longer than the texts put into them, because the identification is
  // inserted in place.
  char reduction[300], document[300], snapshot[300];
  std::snprintf(reduction, sizeof reduction, "%s\\DUVRAZ.", dir.c_str());
  std::snprintf(document, sizeof document, "%s\\DUVRAD.", dir.c_str());
  std::snprintf(snapshot, sizeof snapshot, "%s\\DUVRAV.", dir.c_str());
  ZReportDataPaths paths;
  paths.reductionStem = reduction;
  paths.reductionStemSize = sizeof reduction;
  paths.documentStem = document;
  paths.documentStemSize = sizeof document;
  paths.snapshotStem = snapshot;
  paths.snapshotStemSize = sizeof snapshot;
  OwnPrinter printer;
  std::snprintf(printer.records->identification.fabricationNumber,
                sizeof printer.records->identification.fabricationNumber, "%s", "OWN0001");
  std::snprintf(printer.records->counters.Slot(kCooSlot), kCounterSlotSize, "%s", "000042");
  std::snprintf(printer.records->totals.grandTotal, sizeof printer.records->totals.grandTotal, "%s", "7,00");
  // A byte copy of the printer's records, taken after the last setting, against which the test
  // later proves that they were only read.
  const std::string printerBefore(reinterpret_cast<const char*>(printer.records.get()),
                                  sizeof(DeviceSnapshot));
  // The stem buffers themselves are handed over with their sizes: the calls below rewrite the
  // local arrays. They must therefore live as long as these sources are in use.
  SetZReportDataSources(paths, &printer);
  // An identification remembered from the frame's printer must not carry over to the new source.
  ForgetDataFileIdentification();

  // The names come from the stems given, rebuilt in place with the printer's identification.
  EXPECT_EQ(1, UpdateDataFileNames());
  EXPECT_EQ(dir + "\\DUVRAZ.OWN0001.", std::string(reduction));
  EXPECT_EQ(dir + "\\DUVRAD.OWN0001.", std::string(document));
  EXPECT_EQ(dir + "\\DUVRAV.OWN0001.", std::string(snapshot));
  char name[kDataFileNameSize];
  // The pending Z snapshot uses the reduction stem with the ending TMP, the current snapshot a
  // stem of its own with TXT.
  DataFilePath(ZReportFile::PendingZSnapshot, name, sizeof name);
  EXPECT_EQ(dir + "\\DUVRAZ.OWN0001.TMP", std::string(name));
  DataFilePath(ZReportFile::CurrentSnapshot, name, sizeof name);
  EXPECT_EQ(dir + "\\DUVRAV.OWN0001.TXT", std::string(name));
  // The printer's counters are read: the next document follows its COO.
  CopyBounded(DocumentData.nextDocumentNumber, "000005", 7 - 1);
  CopyBounded(DocumentData.lastDocumentNumber, "000009", 7 - 1);
  // COO 000042 is above the last number 000009, so it is taken as the next one, and "7,00" becomes
  // 700 in 18 digits.
  UpdateDocumentCounters();
  EXPECT_STREQ("000042", DocumentData.nextDocumentNumber);
  EXPECT_STREQ("000000000000000700", DocumentData.grandTotal);
  // The test stored no field itself; updating the counters is enough to write the record under the
  // new name.
  EXPECT_EQ(4370u, testlib::ReadWholeFile(dir + "\\DUVRAD.OWN0001.TXT").size());
  // ... and never written.
  EXPECT_TRUE(printerBefore ==
              std::string(reinterpret_cast<const char*>(printer.records.get()), sizeof(DeviceSnapshot)));

  // Off line, or without a source, the names stay.
  printer.onLine = false;
  // The changed identification makes the check meaningful: if the printer's state were ignored,
  // OTHER would now appear in the names.
  std::snprintf(printer.records->identification.fabricationNumber,
                sizeof printer.records->identification.fabricationNumber, "%s", "OTHER");
  EXPECT_EQ(0, UpdateDataFileNames());
  // The same paths are given again with a null printer, which is a permitted state: the update
  // answers 0 and the document stem stays as it was.
  SetZReportDataSources(paths, nullptr);
  EXPECT_EQ(0, UpdateDataFileNames());
  EXPECT_EQ(dir + "\\DUVRAD.OWN0001.", std::string(document));
}

TEST(DateTextTest, FormatSlashedDate) {
  struct Case {
    const char* date;
    int32_t result;
    const char* text;
  } cases[] = {
      {"150399", 1, "15/03/1999"}, {"150315", 1, "15/03/2015"},     {"1503015", 1, "15/03/2015"},
      {"15032015", 1, "15/03/2015"}, {"15/03/2015", 1, "15/03/2015"}, {"15031", -2, ""},
  };
  for (const Case& c : cases) {
    // The buffer starts empty, so the expected "" shows that a refused date writes nothing. Five
    // digits are too few and give -2; with six, year 99 becomes 1999 and 15 becomes 2015; with
    // seven, the three-digit year 015 is read as 2015.
    char output[16] = "";
    EXPECT_EQ(c.result, FormatSlashedDate(output, c.date)) << c.date;
    EXPECT_STREQ(c.text, output) << c.date;
  }
}

TEST(DateTextTest, NextValidDateRollsOverMonthsAndYears) {
  struct Case {
    const char* date;
    int32_t result;
    const char* next;
  } cases[] = {
      {"15/03/2015", 1, "16/03/2015"}, {"30/04/2015", 1, "01/05/2015"}, {"31/05/2015", 1, "01/06/2015"},
      {"28/02/2015", 1, "01/03/2015"}, {"28/02/2016", 1, "29/02/2016"}, {"29/02/2016", 1, "01/03/2016"},
      {"31/12/2015", 1, "01/01/2016"}, {"31/12/99", 1, "01/01/2000"},   {"09/09/2015", 1, "10/09/2015"},
      {"31/04/2015", -2, "31/04/2015"}, {"00/01/2015", -2, "00/01/2015"}, {"15/13/2015", -2, "15/13/2015"},
  };
  for (const Case& c : cases) {
    // The date is advanced in place, and a short year is written back in full: "31/12/99" grows
    // from 8 to 10 characters as "01/01/2000", so the buffer needs the room. A date that does not
    // exist gives -2 and stays unchanged.
    char date[16];
    std::snprintf(date, sizeof date, "%s", c.date);
    EXPECT_EQ(c.result, NextValidDate(date)) << c.date;
    EXPECT_STREQ(c.next, date) << c.date;
  }
}

TEST(DateTextTest, IsValidDate) {
  // February 29 is accepted in the leap year 2016 and refused in 2015 below.
  EXPECT_TRUE(IsValidDate("29/02/2016"));
  EXPECT_FALSE(IsValidDate("29/02/2015"));
  // Six digits without slashes are a valid form too, but single-digit days and months, as in the
  // last check, are not.
  EXPECT_TRUE(IsValidDate("310115"));
  EXPECT_FALSE(IsValidDate("31/06/2015"));
  EXPECT_FALSE(IsValidDate("1/1/15"));
}

TEST(AmountTextTest, DifferenceAndSum) {
  char output[16];
  // The result is the second amount minus the first, and a negative one is cut to zero: 250,00 -
  // 1.000,00 gives 0. In the other order, 1.000,00 - 250,00 gives 750,00, written as 13 digits of
  // cents, 0000000075000, with a comma behind them.
  FormatAmountDifference(output, "1.000,00", "250,00");
  EXPECT_STREQ("0000000000000,", output);
  FormatAmountDifference(output, "250,00", "1.000,00");
  EXPECT_STREQ("0000000075000,", output);
  // Amounts with and without separators may be mixed, and plain digits count as cents: 100 + 250 +
  // 10 = 360.
  FormatAmountSum(output, "1,00", "2,50", "0000000000010");
  EXPECT_STREQ("0000000000360,", output);
}

}  // namespace
