// Tests of the API log writer with a fixed clock: file names, line forms, the trail, the weekly
// restart and the reporting of its own errors.
#include "support/api_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api_log_fake_device.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "support/file_wrappers.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

// The label of a parameter line: CR LF, twenty dots and five blanks.
const std::string kLabel = "\r\n....................     ";

void CopySetting(char* target, const std::string& value) {
  std::strncpy(target, value.c_str(), kDataPathSize - 1);
  target[kDataPathSize - 1] = '\0';
}

// Stamps carry the clock's milliseconds, which run on between setting the clock and writing.
// Each stamp's three-character millisecond field must be a right-justified number; it is
// replaced by "mmm" so that the rest can be compared byte for byte.
std::string MaskMilliseconds(std::string bytes) {
  for (size_t pos = bytes.find(" == "); pos != std::string::npos; pos = bytes.find(" == ", pos + 4)) {
    if (pos < 4 || bytes[pos - 4] != ':') continue;
    std::string field = bytes.substr(pos - 3, 3);
    size_t digits = field.find_first_not_of(' ');
    EXPECT_TRUE(digits != std::string::npos && field.find_first_not_of("0123456789", digits) == std::string::npos)
        << "millisecond field '" << field << "'";
    bytes.replace(pos - 3, 3, "mmm");
  }
  return bytes;
}

class ApiLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetApiLogForTests();
    Settings().logs.logMode = 1;
    Settings().logs.logDaily = 0;
    Settings().link.transportChoice = 0;
    CopySetting(Settings().paths.dataPath, root_.Path("logs\\"));
    Settings().paths.apiLogDirectory[0] = '\0';
    // The writer's own errors are logged, never shown.
    Settings().windows.windowSwitch1 = 0;
    Settings().windows.windowSwitch2 = 0;
    Settings().windows.silentMode = 1;
    SetClock(21, 10, 11, 12);  // Monday 21/09/2015
  }

  void TearDown() override {
    platform::ClearFixedLocalTime();
    ResetApiLogForTests();
  }

  // A day of September 2015 at the given time, milliseconds 0.
  static void SetClock(int day, int hour, int minute, int second) {
    platform::LocalTime t = {2015, 9, day, hour, minute, second, 0, 0};
    platform::SetFixedLocalTime(t);
  }

  std::string LogPath(const std::string& name) const { return root_.Path("logs\\" + name); }
  std::string Log(const std::string& name = "1-segunda.log") const {
    return MaskMilliseconds(testlib::ReadWholeFile(LogPath(name)));
  }

  // A log file left by an earlier run: its bytes, and a creation time on a day of September 2015.
  void PlantLog(const std::string& bytes, int createdDay, const std::string& name = "1-segunda.log") {
    std::string path = LogPath(name);
    ASSERT_TRUE(testlib::WriteWholeFile(path, bytes));
    int32_t h = FileOpenReadWrite(path.c_str());
    ASSERT_NE(-1, h);
    platform::LocalTime created = {2015, 9, createdDay, 8, 0, 0, 0, 0};
    ASSERT_TRUE(platform::FileSetCreationTime(h, created));
    FileClose(h);
  }

  testlib::TempRoot root_;

 private:
  testlib::SettingsScope settings_;
};

TEST_F(ApiLogTest, FileNameHoldsPortWeekdayAndOptionalDate) {
  struct Case {
    int day;
    int16_t devicePort;
    int32_t transport;
    int32_t daily;
    const char* name;
  };
  const Case cases[] = {
      {21, -1, 0, 0, "1-segunda.log"},  // no port known: the initial 1
      {21, -1, 0, 1, "1-segunda-21-09-2015.log"},
      {21, 3, 0, 0, "3-segunda.log"},
      {21, 0, 0, 0, "-segunda.log"},  // port 0 is taken but not written
      {21, 3, 1, 0, "-segunda.log"},  // clipboard
      {21, 3, 2, 1, "-segunda-21-09-2015.log"},  // shared files
      {20, -1, 0, 0, "1-domingo.log"},
      {22, -1, 0, 0, "1-terca.log"},
      {23, -1, 0, 0, "1-quarta.log"},
      {24, -1, 0, 0, "1-quinta.log"},
      {25, -1, 0, 0, "1-sexta.log"},
      {26, -1, 0, 1, "1-sabado-26-09-2015.log"},
  };
  int n = 0;
  for (const Case& c : cases) {
    ResetApiLogForTests();
    logtest::FakeDeviceView device;
    device.port = c.devicePort;
    device.spyLog = "C:\\spy.log";
    Settings().link.transportChoice = c.transport;
    Settings().logs.logDaily = c.daily;
    std::string dir = root_.Path("case" + std::to_string(++n) + "\\");
    CopySetting(Settings().paths.dataPath, dir);
    SetClock(c.day, 9, 0, 0);
    EXPECT_EQ(0, WriteLogLine("linha"));
    std::string expected = dir + c.name;
    EXPECT_TRUE(FileExists(expected.c_str())) << expected;
    ASSERT_EQ(1u, device.notified.size()) << c.name;
    EXPECT_EQ(expected, device.notified[0].first);
    EXPECT_EQ("C:\\spy.log", device.notified[0].second);
  }
}

TEST_F(ApiLogTest, LoaderDirectoryTakesThePlaceOfTheDataPath) {
  std::string dir = root_.Path("base\\ECFduvra-COM");
  CopySetting(Settings().paths.apiLogDirectory, dir);
  EXPECT_EQ(0, WriteLogLine("no diretorio do carregador"));
  EXPECT_EQ("\r\n21/09/2015 10:11:12:mmm == no diretorio do carregador",
            MaskMilliseconds(testlib::ReadWholeFile(dir + "\\1-segunda.log")));
  EXPECT_FALSE(FileExists(LogPath("1-segunda.log").c_str()));
}

TEST_F(ApiLogTest, LinesTakeTheShortOrTheLongForm) {
  const std::string a70(70, 'A'), a30(30, 'A'), x30(30, 'x');
  struct Case {
    std::string text;
    std::string written;  // after the stamp
  };
  const Case cases[] = {
      // 69 plain characters: one line as it stands.
      {std::string(69, 'p'), std::string(69, 'p')},
      // The same length with a 'ç': long form, all head.
      {std::string(68, 'p') + "ç", std::string(68, 'p') + "\xE7"},
      {"ECF_Função(1)", "ECF_Fun\xE7\xE3o(1)"},
      // A call whose argument runs past the head: head up to '(', pieces of 70, and the last
      // line ends with the call's quote and parenthesis.
      {"ECF_Teste(\"" + a70 + a30 + "\")", "ECF_Teste(" + kLabel + "\"" + a70 + "\"" + kLabel + "\"" + a30 + "\")"},
      // Split before the first '|' of a piece; control bytes named in values only.
      {"Resposta(" + x30 + "|yy\r\nyy\x1B)",
       "Resposta(" + kLabel + "\"" + x30 + "\"" + kLabel + "\"|yy<cr><lf>yy<0x1B>)\""},
      {"Cab\tX|v", "Cab\tX" + kLabel + "\"|v\""},
      // The second piece has its own '|'.
      {"ID|" + std::string(80, 'c') + "|fim", "ID" + kLabel + "\"|" + std::string(69, 'c') + "\"" + kLabel + "\"" +
                                                  std::string(11, 'c') + "\"" + kLabel + "\"|fim\""},
      // Only blanks before the '|': that part makes no line.
      {"F(" + std::string(68, 'q') + "   |x", "F(" + kLabel + "\"" + std::string(68, 'q') + "  \"" + kLabel + "\"|x\""},
      // 80 plain characters: the head is the first 70.
      {std::string(80, 'B'), std::string(70, 'B') + kLabel + "\"" + std::string(10, 'B') + "\""},
      // A ')' soon after the '(' ends the head before it when the text runs on.
      {"ECF_Func(12345)" + std::string(60, 'r'), "ECF_Func(12345" + kLabel + "\")" + std::string(60, 'r') + "\""},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "forma" + std::to_string(++n) + "\\";
    CopySetting(Settings().paths.dataPath, root_.Path("logs\\" + name));
    SetClock(21, 10, 11, 12);
    EXPECT_EQ(0, WriteLogLine(c.text.c_str()));
    EXPECT_EQ("\r\n21/09/2015 10:11:12:mmm == " + c.written, Log(name + "1-segunda.log")) << c.text;
  }
}

TEST_F(ApiLogTest, StampIsLeftOutOnceWhenAskedAndLiteralsStaySingleByte) {
  EXPECT_EQ(0, WriteLogLine("Operação concluída"));
  LogStampNext = 0;
  EXPECT_EQ(0, WriteLogLine(" - versão 1"));
  EXPECT_EQ(1, LogStampNext);
  SetClock(21, 10, 11, 13);
  EXPECT_EQ(0, WriteLogLine("fim"));
  std::string bytes = Log();
  EXPECT_EQ(
      "\r\n21/09/2015 10:11:12:mmm == Opera\xE7\xE3o conclu\xED"
      "da - vers\xE3o 1\r\n21/09/2015 10:11:13:mmm == fim",
      bytes);
  EXPECT_EQ(std::string::npos, bytes.find('\xC3'));
}

TEST_F(ApiLogTest, TrailKeepsTextsAndRestartsWhenFull) {
  Settings().logs.logMode = 0;
  logtest::FakeDeviceView device;
  EXPECT_EQ(0, WriteLogLine("um"));
  EXPECT_EQ(0, WriteComLog("dois"));
  EXPECT_STREQ("um\r\ndois\r\n", LogTrail);
  ASSERT_EQ(2u, device.notified.size());
  EXPECT_EQ("", device.notified[0].first);
  EXPECT_EQ("", device.notified[0].second);
  EXPECT_EQ("", device.notified[1].first);
  EXPECT_FALSE(IsDirectory(root_.Path("logs").c_str()));

  // 4000 characters, then a text that brings it to 4079 stays; one more restarts the trail.
  ResetApiLogForTests();
  const std::string line98(98, 't');
  for (int i = 0; i < 40; ++i) WriteLogLine(line98.c_str());
  ASSERT_EQ(4000u, std::strlen(LogTrail));
  const std::string text79(79, 'u');
  WriteLogLine(text79.c_str());
  EXPECT_EQ(4081u, std::strlen(LogTrail));
  ResetApiLogForTests();
  for (int i = 0; i < 40; ++i) WriteLogLine(line98.c_str());
  const std::string text100(100, 'v');
  WriteLogLine(text100.c_str());
  EXPECT_EQ(text100 + "\r\n", std::string(LogTrail));

  // A text longer than the trail is cut so that CR LF and the NUL still fit.
  const std::string huge(5000, 'h');
  WriteLogLine(huge.c_str());
  EXPECT_EQ(4095u, std::strlen(LogTrail));
  EXPECT_EQ("h\r\n", std::string(LogTrail + 4092));
}

TEST_F(ApiLogTest, FileOfAnOlderWeekIsStartedAfresh) {
  PlantLog("\r\n14/09/2015 18:00:00:  0 == semana passada", 14);
  EXPECT_EQ(0, WriteLogLine("nova semana"));
  EXPECT_EQ("Log da semana passada apagado\r\n21/09/2015 10:11:12:mmm == nova semana", Log());
  // The new file was born today: it stays and grows.
  SetClock(21, 10, 11, 20);
  EXPECT_EQ(0, WriteLogLine("depois"));
  EXPECT_EQ(
      "Log da semana passada apagado\r\n21/09/2015 10:11:12:mmm == nova semana"
      "\r\n21/09/2015 10:11:20:mmm == depois",
      Log());
}

TEST_F(ApiLogTest, RunningIntoTheNextWeekRestartsTheWeekdayFile) {
  EXPECT_EQ(0, WriteLogLine("segunda 21"));
  EXPECT_EQ("\r\n21/09/2015 10:11:12:mmm == segunda 21", Log());
  SetClock(28, 8, 0, 0);
  EXPECT_EQ(0, WriteLogLine("segunda 28"));
  EXPECT_EQ("Log da semana passada apagado\r\n28/09/2015 08:00:00:mmm == segunda 28", Log());
}

TEST_F(ApiLogTest, LastEntryOfTodayKeepsAFileBornEarlier) {
  // The process starts again on a day whose file already holds today's entries, while the
  // file's creation date is older: the last entry's date decides.
  const std::string filler = "\r\n21/09/2015 07:00:00:  0 == " + std::string(100, 'f');
  std::string big;
  while (big.size() < 3000) big += filler;
  std::string exact = "\r\n21/09/2015 07:00:00:  0 == ";
  exact += std::string(2048 - exact.size(), 'e');
  ASSERT_EQ(2048u, exact.size());
  struct Case {
    const char* what;
    std::string bytes;
    bool kept;
  };
  const Case cases[] = {
      {"short last entry of today", "\r\n21/09/2015 09:00:00:  0 == cedo", true},
      {"long-form last entry of today",
       "\r\n21/09/2015 09:00:00:  0 == ECF_Teste(" + kLabel + "\"sem data\"" + kLabel + "\"10/10/2010\")", true},
      {"file longer than the read-back", big, true},
      {"file of exactly 2048 bytes", exact, true},
      {"last entry of last week", "\r\n14/09/2015 09:00:00:  0 == velho", false},
      {"no entry at all", "lixo sem data", false},
  };
  for (const Case& c : cases) {
    ResetApiLogForTests();
    PlantLog(c.bytes, 14);
    SetClock(21, 10, 11, 12);
    EXPECT_EQ(0, WriteLogLine("agora"));
    std::string expected = c.kept ? MaskMilliseconds(c.bytes) : "Log da semana passada apagado";
    EXPECT_EQ(expected + "\r\n21/09/2015 10:11:12:mmm == agora", Log()) << c.what;
  }
}

TEST_F(ApiLogTest, DailyFileIsKeptThroughTheDay) {
  Settings().logs.logDaily = 1;
  EXPECT_EQ(0, WriteLogLine("a"));
  SetClock(21, 18, 0, 0);
  EXPECT_EQ(0, WriteLogLine("b"));
  EXPECT_EQ("\r\n21/09/2015 10:11:12:mmm == a\r\n21/09/2015 18:00:00:mmm == b", Log("1-segunda-21-09-2015.log"));
}

TEST_F(ApiLogTest, FailureIsReportedOnceAndNeverByItself) {
  // A file where the log's directory should be: the log file cannot be created.
  ASSERT_TRUE(testlib::WriteWholeFile(root_.Path("blocker"), "file"));
  CopySetting(Settings().paths.dataPath, root_.Path("blocker\\"));
  EXPECT_EQ(-1, WriteLogLine("texto"));
  // The silenced error box logs its message (trail, then the log writer, which fails again
  // without another report).
  const std::string error = "ERRO ao abrir o LOG serial \r\n" + root_.Path("blocker\\1-segunda.log");
  EXPECT_EQ("texto\r\n" + error + "\r\n" + error + "\r\n", std::string(LogTrail));
}

TEST(ConvertLogText, CopiesTheTextWithinTheOutput) {
  struct Case {
    const char* text;
    int32_t size;
    const char* output;
    int32_t result;
  };
  const Case cases[] = {
      {"sem parenteses", 64, "sem parenteses", 1},
      {"ECF_Abre(\"a\") ok", 64, "ECF_Abre(\"a\") ok", 0},
      {"a)b(c", 64, "a)b(c", 0},
      {"função(x)", 64, "fun\xE7\xE3o(x)", 0},
      {"ECF_Abre(1)", 5, "ECF_", 0},
      {"abc", 1, "", 1},
  };
  for (const Case& c : cases) {
    char output[72];
    std::memset(output, '#', sizeof output);
    EXPECT_EQ(c.result, ConvertLogText(0, output, c.size, c.text)) << c.text;
    EXPECT_STREQ(c.output, output) << c.text;
    EXPECT_EQ('#', output[c.size]) << "written past the output: " << c.text;
  }
  char output[8] = "x";
  EXPECT_EQ(1, ConvertLogText(0, output, sizeof output, nullptr));
  EXPECT_STREQ("", output);
  EXPECT_EQ(0, ConvertLogText(0, nullptr, 0, "a(b)"));
}

}  // namespace
