// Tests of the spy log: its file name, day header, line format and named control bytes, the
// size limit and the daily notice, and the bounded lock between two writers.
#include "link/spy_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

using testlib::ReadWholeFile;
using testlib::WriteWholeFile;

// The value-initialised struct leaves zero in any field that is not set here.
platform::LocalTime Time(int year, int month, int day, int hour, int minute, int second, int ms) {
  platform::LocalTime t{};
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.millisecond = ms;
  return t;
}

// The clock keeps running after it is fixed, so the millisecond field of a time stamp is only
// known to lie at or after the fixed one: each "\t hh:mm:ss:" stamp's three-character
// millisecond field is checked to be a right-aligned number and replaced by "mmm".
std::string MaskMilliseconds(std::string text) {
  size_t at = 0;
  while ((at = text.find(" == ", at)) != std::string::npos) {
    // The field sits in the three characters just before the separator: in "\t13:04:05:  7 == x"
    // it is "  7", which becomes "mmm".
    EXPECT_GE(at, 3u);
    std::string field = text.substr(at - 3, 3);
    size_t digits = field.find_first_not_of(' ');
    EXPECT_NE(std::string::npos, digits) << field;
    if (digits != std::string::npos) {
      EXPECT_EQ(std::string::npos, field.find_first_not_of("0123456789", digits)) << field;
    }
    // The replacement has the same length, so the position found stays valid; adding 4 then steps
    // over the separator so that it is not found again.
    text.replace(at - 3, 3, "mmm");
    at += 4;
  }
  return text;
}

// Runs each test under a temporary root with a fixed date and the log switched on but not opened.
// Tests call OpenSpyLog themselves, after they have adjusted the settings it reads.
class SpyLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The flag is switch and limit in one: 0 turns the log off, 1 turns it on without a limit, and
    // a larger value such as 100 is also the size in bytes at which the file is started afresh.
    Settings().logs.spyLogFlag = kSpyLogSizeLimit;
    Settings().logs.logDaily = 0;
    platform::SetFixedLocalTime(Time(2015, 9, 5, 13, 4, 5, 7));
    log.SetWorkPath(root.Path("POS").c_str());
    file = root.Path("POS\\ESPIAO.TXT");
  }
  void TearDown() override {
    // Also runs after tests that never opened the log, so closing an unopened one has to work.
    CloseSpyLog(&log);
    platform::ClearFixedLocalTime();
    platform::SetTimeScale(1);
  }
  std::string Contents() { return MaskMilliseconds(ReadWholeFile(file)); }

  testlib::TempRoot root;
  SpyLog log;
  std::string file;

 private:
  testlib::SettingsScope settings_;
};

// Four empty lines, the date as day/month/year and one more empty line: 22 bytes in all.
const char kHeader0509[] = "\r\n\r\n\r\n\r\n05/09/2015\r\n\r\n";

TEST_F(SpyLogTest, OffCreatesNothingAndTracesNothing) {
  Settings().logs.spyLogFlag = 0;
  OpenSpyLog(&log);
  TraceLink(&log, "> ", "abc", 0);
  EXPECT_FALSE(log.IsOpen());
  EXPECT_FALSE(platform::PathIsFile(file.c_str()));
  // Not even the work directory may appear while the log is off.
  EXPECT_FALSE(platform::PathIsDirectory(root.Path("POS").c_str()));
}

TEST_F(SpyLogTest, NothingIsWrittenBeforeTheLogIsOpened) {
  // The flag is on here, yet a trace does not open the log by itself.
  TraceLink(&log, "> ", "abc", 0);
  EXPECT_FALSE(platform::PathIsFile(file.c_str()));
}

TEST_F(SpyLogTest, FileNameFollowsTheWorkPathAndTheDailyOption) {
  struct Case {
    const char* workPath;
    int32_t daily;
    const char* name;
  };
  const Case cases[] = {
      {"D:\\POS\\", 0, "D:\\POS\\ESPIAO.TXT"},
      {"D:\\POS", 0, "D:\\POS\\ESPIAO.TXT"},
      {"D:\\POS\\", 1, "D:\\POS\\ESPIAO-05-09-2015.TXT"},
      {"", 0, "Q:\\DUVRA\\ESPIAO.TXT"},
      {"", 1, "Q:\\DUVRA\\ESPIAO-05-09-2015.TXT"},
  };
  // Used when the work path is empty: the name then starts at this drive, as in the last two
  // cases.
  Settings().paths.localDrive = 'Q';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh log for each case, because a path already stored in the log can outlive a change of
    // the daily option.
    SpyLog other;
    other.SetWorkPath(c.workPath);
    Settings().logs.logDaily = c.daily;
    OpenSpyLog(&other);
    EXPECT_STREQ(c.name, other.path);
    CloseSpyLog(&other);
  }
}

TEST_F(SpyLogTest, StoredPathIsKeptUnlessItLeavesTheWorkPath) {
  std::string kept = root.Path("POS\\OLD.TXT");
  // Presets a name inside the work path; OpenSpyLog must leave it alone even though it is not the
  // standard one.
  std::snprintf(log.path, sizeof log.path, "%s", kept.c_str());
  OpenSpyLog(&log);
  EXPECT_EQ(kept, log.path);
  CloseSpyLog(&log);

  // This one lies outside the work path, so opening replaces it with the standard name.
  std::snprintf(log.path, sizeof log.path, "%s", "X:\\ELSEWHERE\\ESPIAO.TXT");
  OpenSpyLog(&log);
  EXPECT_EQ(file, log.path);
}

TEST_F(SpyLogTest, LinesCarryTimeStampPrefixAndTextAfterOneDayHeader) {
  OpenSpyLog(&log);
  ASSERT_TRUE(log.IsOpen());
  TraceLink(&log, "> ", "ABC", 0);
  TraceLink(&log, "<= ", "ACK", 0);
  EXPECT_EQ(std::string(kHeader0509) + "\t13:04:05:mmm == > ABC\r\n" + "\t13:04:05:mmm == <= ACK\r\n",
            Contents());
}

TEST_F(SpyLogTest, MillisecondsAreRightAlignedInThreeCharacters) {
  OpenSpyLog(&log);
  TraceLink(&log, "! ", "x", 0);
  std::string raw = ReadWholeFile(file);
  size_t at = raw.find("\t13:04:05:");
  ASSERT_NE(std::string::npos, at);
  // The stamp searched for is 10 characters long (a tab, eight for the time and a colon), so the
  // field starts at offset 10.
  std::string field = raw.substr(at + 10, 3);
  int ms = std::atoi(field.c_str());
  // The clock runs on from the fixed 7 ms, so the expected text is built from the value read: 7
  // must appear as "  7", padded with spaces and not zeros.
  ASSERT_GE(ms, 7);
  char expected[8];
  std::snprintf(expected, sizeof expected, "%3d", ms);
  EXPECT_EQ(expected, field);
}

TEST_F(SpyLogTest, ANewDayStartsWithItsHeader) {
  OpenSpyLog(&log);
  TraceLink(&log, "! ", "one", 0);
  // The date changes while the log stays open. Without the daily option the second day goes into
  // the same file, under a header of its own.
  platform::SetFixedLocalTime(Time(2015, 9, 6, 0, 0, 1, 0));
  TraceLink(&log, "! ", "two", 0);
  EXPECT_EQ(std::string(kHeader0509) + "\t13:04:05:mmm == ! one\r\n" +
                "\r\n\r\n\r\n\r\n06/09/2015\r\n\r\n\t00:00:01:mmm == ! two\r\n",
            Contents());
}

TEST_F(SpyLogTest, ControlBytesAreWrittenByName) {
  struct Case {
    std::string bytes;
    // True passes the byte count; false passes 0, which takes the text up to its terminating zero.
    // CR and LF come out as hex with a count but pass unchanged without one.
    bool withLength;
    const char* written;
  };
  // A byte with no name here is written as a backslash, two hex digits and "h", a zero byte
  // becomes a space, and 0x7F passes unchanged. The accented letter in the sixth case must be the
  // single byte E3 in this source: saved as UTF-8 it would be two bytes and miss the expected
  // text.
  const Case cases[] = {
      {std::string("\x02"
                   "A"
                   "\x1C"
                   "\x03",
                   4),
       true, "<STX>A\\1Ch<ETX>"},
      {std::string("\x00\x05\x06\x10\x11\x13\x15\x1B\x1D", 9), true,
       " <ENQ><ACK><DLE><XON><XOFF><NAK><ESC><GS>"},
      {std::string("\x01\x04\x7F\x80\xFF", 5), true, "\\01h\\04h\x7F\\80h\\FFh"},
      {std::string("a\r\nb", 4), true, "a\\0Dh\\0Ahb"},
      {"a\r\nb", false, "a\r\nb"},
      {"Não", false, "N\\E3ho"},
      {" ~}", false, " ~}"},
  };
  OpenSpyLog(&log);
  std::string expected = kHeader0509;
  for (const Case& c : cases) {
    TraceLink(&log, "< ", c.bytes.c_str(), c.withLength ? static_cast<int32_t>(c.bytes.size()) : 0);
    expected += std::string("\t13:04:05:mmm == < ") + c.written + "\r\n";
  }
  EXPECT_EQ(expected, Contents());
}

TEST_F(SpyLogTest, FormattedTraceUsesTheLibraryEngine) {
  OpenSpyLog(&log);
  TraceLinkFormat(&log, "@ ", "********** Reabrindo a porta serial =  %d", 3);
  EXPECT_EQ(std::string(kHeader0509) + "\t13:04:05:mmm == @ ********** Reabrindo a porta serial =  3\r\n",
            Contents());
}

TEST_F(SpyLogTest, OverlongLineIsCutButStillEndsTheLine) {
  OpenSpyLog(&log);
  TraceLink(&log, "> ", std::string(5000, 'x').c_str(), 0);
  TraceLink(&log, "> ", "next", 0);
  std::string text = ReadWholeFile(file);
  // The header contains no tab, so the first tab is the start of the overlong line.
  size_t first = text.find('\t');
  size_t end = text.find("\r\n", first);
  ASSERT_NE(std::string::npos, end);
  // The day header and the line share the line buffer: 4095 bytes with the CR LF.
  EXPECT_EQ(static_cast<size_t>(kSpyLogLineSize - 1), end + 2);
  // The cut must keep the CR LF, or this line would run on from the one before. With 22 bytes of
  // header, 4073 of the 4095 remain for the first line.
  EXPECT_NE(std::string::npos, text.find("== > next\r\n"));
}

TEST_F(SpyLogTest, ExistingFileIsContinued) {
  // Old content stays in front, and this log still writes its day header, since it has not written
  // one yet.
  ASSERT_TRUE(WriteWholeFile(file, "old\r\n"));
  OpenSpyLog(&log);
  TraceLink(&log, "! ", "new", 0);
  EXPECT_EQ(std::string("old\r\n") + kHeader0509 + "\t13:04:05:mmm == ! new\r\n", Contents());
}

TEST_F(SpyLogTest, FileAtTheSizeLimitIsStartedAfreshWithTheNotice) {
  // Exactly the limit, not one byte more: a file that has reached it is already replaced. The
  // notice comes from OpenSpyLog itself, before any trace.
  ASSERT_TRUE(WriteWholeFile(file, std::string(kSpyLogSizeLimit, 'x')));
  OpenSpyLog(&log);
  EXPECT_EQ(std::string(kHeader0509) +
                "\t13:04:05:mmm == ! ********** Arquivo deletado porque excedeu limite de 33554432 bytes\r\n",
            Contents());
}

TEST_F(SpyLogTest, SizeLimitIsTheFlagItself) {
  struct Case {
    int32_t flag;
    size_t size;
    bool emptied;
  };
  // 99 bytes stay under a limit of 100 while 100 reach it. A flag of 1 only switches the log on,
  // so 150 bytes survive it.
  const Case cases[] = {{100, 99, false}, {100, 100, true}, {100, 150, true}, {1, 150, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flag << " " << c.size);
    Settings().logs.spyLogFlag = c.flag;
    ASSERT_TRUE(WriteWholeFile(file, std::string(c.size, 'x')));
    OpenSpyLog(&log);
    CloseSpyLog(&log);
    std::string text = ReadWholeFile(file);
    if (c.emptied) {
      EXPECT_NE(std::string::npos, text.find("Arquivo deletado porque excedeu limite de 100 bytes"));
      // Looks for two x in a row, because the notice itself contains one in "excedeu".
      EXPECT_EQ(std::string::npos, text.find("xx"));
    } else {
      // Opening alone adds nothing to a file that is kept; the header waits for the first line.
      EXPECT_EQ(std::string(c.size, 'x'), text);
    }
  }
}

TEST_F(SpyLogTest, DailyFileStartsWithTheDailyNoticeAndIsNeverCut) {
  Settings().logs.logDaily = 1;
  Settings().logs.spyLogFlag = 1;
  OpenSpyLog(&log);
  std::string daily = root.Path("POS\\ESPIAO-05-09-2015.TXT");
  EXPECT_EQ(daily, log.path);
  // A new day file gets its header and notice when it is opened, without any trace.
  EXPECT_EQ(std::string(kHeader0509) + "\t13:04:05:mmm == ! ********** Log diario **************\r\n",
            MaskMilliseconds(ReadWholeFile(daily)));
  CloseSpyLog(&log);

  // An existing day file is continued whatever its size (the day's header is already out).
  Settings().logs.spyLogFlag = 100;
  // Twice the flag's 100 bytes, which would empty the file if the daily option were off.
  ASSERT_TRUE(WriteWholeFile(daily, std::string(200, 'x')));
  OpenSpyLog(&log);
  TraceLink(&log, "! ", "more", 0);
  EXPECT_EQ(std::string(200, 'x') + "\t13:04:05:mmm == ! more\r\n", MaskMilliseconds(ReadWholeFile(daily)));
}

// A writer stuck inside its line (here: a translate hook that waits) keeps the lock; a second
// writer gives up after the bound and its line never enters the file.
std::atomic<int> g_hookState{0};  // 0 pass, 1 hold the next byte, 2 holding, 3 released
uint8_t HoldingHook(uint8_t byte) {
  int expected = 1;
  // The exchange moves 1 to 2 in one step, so one byte alone is held. After the release the state
  // is 3, and the later bytes of the line pass straight through.
  if (g_hookState.compare_exchange_strong(expected, 2)) {
    while (g_hookState.load() == 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return byte;
}

TEST_F(SpyLogTest, SecondWriterWaitsAtMostTheBoundAndStaysOutOfTheFile) {
  OpenSpyLog(&log);
  // Set before the writing thread starts, so that its first line already runs through the hook.
  log.file.translateHook = HoldingHook;
  g_hookState = 1;
  std::thread first([&] { TraceLink(&log, "! ", "first line, whole", 0); });
  while (g_hookState.load() != 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // Raised only once the first writer is known to hold the lock, so the second one's wait is short
  // in real time.
  platform::SetTimeScale(100);
  uint32_t start = platform::TickCount();
  // The steady clock ignores the time scale: the library time proves the full wait, this one that
  // the wait really ends.
  auto realStart = std::chrono::steady_clock::now();
  TraceLink(&log, "! ", "second line", 0);
  uint32_t waited = platform::TickCount() - start;
  EXPECT_GE(waited, kSpyLogLockWaitMs);
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(4));

  g_hookState = 3;
  first.join();
  platform::SetTimeScale(1);
  // The hook is removed after the join, when the writer that calls it has finished.
  log.file.translateHook = nullptr;
  // One header and the first line in one piece: the second writer left nothing, neither after the
  // line nor in the middle of it.
  EXPECT_EQ(std::string(kHeader0509) + "\t13:04:05:mmm == ! first line, whole\r\n", Contents());
}

}  // namespace
