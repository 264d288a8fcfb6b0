// DVC.INI: reading every keyword with its defaults and sections, the port, speed and character
// code values, paths kept as written, the writer's layout, work copy and backup, and the round
// trip of a file written by the library.
#include "device/connection_ini.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/module.h"
#include "settings/settings.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

using testlib::ReadWholeFile;
using testlib::WriteWholeFile;

// Every field of the settings, one per line, for comparisons that show what differs.
std::string Describe(const ConnectionSettings& s) {
  // Equal settings give equal strings, so one EXPECT_EQ on two results compares all the listed
  // fields and a failure prints the ones that differ. A new field must be added here, or those
  // comparisons won't notice it.
  std::string d;
  auto add = [&d](const char* name, const std::string& value) {
    // The brackets make empty values and leading or trailing blanks visible in a failure message.
    d += std::string(name) + "=[" + value + "]\n";
  };
  add("nsc", s.nscText);
  add("remote", s.remoteValue);
  add("remoteCopy", s.remoteValueCopy);
  add("iniRead", std::to_string(s.iniRead));
  add("spyLog", s.spyLogName);
  add("spyLogCopy", s.spyLogNameCopy);
  add("port", std::to_string(s.portNumber));
  add("speed", std::to_string(s.speedCode));
  add("ecf", s.ecfNumber);
  add("fab", s.fabricationNumber);
  add("cfg", s.cfgName);
  add("workDirectory", s.workDirectory);
  add("mfd", s.mfdNumber);
  add("model", s.modelName);
  add("charCode", s.charCode);
  add("path", s.iniPath);
  return d;
}

// Fills a fixed-size character field, with N deduced from the array, so a pointer won't compile. A
// failed ASSERT_LT returns from this helper alone: the test goes on with the field unchanged.
template <size_t N>
void Set(char (&field)[N], const std::string& value) {
  // Strictly less, because one byte has to remain for the terminating zero.
  ASSERT_LT(value.size(), N);
  // The memcpy below copies no terminator; this fill supplies it and also removes the tail of a
  // longer earlier value.
  std::memset(field, 0, N);
  std::memcpy(field, value.data(), value.size());
}

// The settings that the sample file below gives, and that the writer writes back.
constexpr const char* kProgramFolder = "C:\\Program Files (x86)\\Loja\\";

// Gives each test a temporary LOJA folder with the names of the INI, backup and work files, plus
// settings, facts and link values to pass to the reader and writer. None of the three files exists
// at the start, so a test that needs one writes it itself.
class ConnectionIniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With flag 0 the writer takes its LOG line from spyLogName; with 1 it would take
    // spyLogNameCopy.
    Settings().logs.spyLogFlag = 0;
    std::memset(&settings, 0, sizeof settings);
    iniPath = root.Path("LOJA\\DVC.INI");
    backupPath = root.Path("LOJA\\DVC.~ni");
    workPath = root.Path("LOJA\\DVC.tmp");
    ASSERT_TRUE(platform::DirectoryCreate(root.Path("LOJA").c_str()));
  }
  // The application directory is shared by the whole process, and some tests change it. The path
  // has to be reset first, because SetApplicationDirectory derives the directory from it.
  void TearDown() override {
    platform::SetProgramPathForTests("");
    SetApplicationDirectory();
  }

  // The default of 0 means not connected, the state in which the reader also hands port and speed
  // to linkPort and linkSpeed.
  bool Read(uint8_t printerConnected = 0) {
    return ReadConnectionIni(&settings, iniPath.c_str(), printerConnected, &linkPort, &linkSpeed);
  }
  bool ReadText(const std::string& text) {
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(WriteWholeFile(iniPath, text));
    return Read();
  }
  // Settings as a connected device holds them, stored for the writer at iniPath.
  void FillSettings() {
    // Clearing first lets loops call this once per case without carrying over settings from the
    // last one. In the facts, defaultParameterFile, linkPortNumber and linkSpeed are not reset
    // here, so a test that changes them in a loop must assign them on each pass.
    std::memset(&settings, 0, sizeof settings);
    Set(settings.iniPath, iniPath);
    settings.portNumber = 3;
    // A speed code, not a rate: 5 is written as 115.200.
    settings.speedCode = 5;
    Set(settings.spyLogName, std::string(kProgramFolder) + "ESPIAO.TXT");
    Set(settings.spyLogNameCopy, std::string(kProgramFolder) + "ESPIAO.TXT");
    Set(settings.nscText, "NSC01");
    Set(settings.modelName, "IF QM5500 B");
    Set(settings.cfgName, std::string(kProgramFolder) + "Config (1).CFG");
    Set(settings.workDirectory, kProgramFolder);
    Set(settings.charCode, "ISO-8859-1");
    facts.printerConnected = 1;
    // The three device numbers are put in the facts and left empty in the settings, so their
    // appearance in the written file shows that the writer takes them from the facts.
    facts.ecfNumber = "001";
    facts.fabricationNumber = "DR0207BR000000012345";
    facts.mfdNumber = "0000000000012345";
    // Empty here makes the writer fall back to settings.modelName, and an empty parameterFileInUse
    // makes it fall back to settings.cfgName.
    facts.recordModelName = "";
    facts.parameterFileInUse = "";
  }

  testlib::TempRoot root;
  std::string iniPath;
  std::string backupPath;
  std::string workPath;
  ConnectionSettings settings;
  ConnectionIniFacts facts;
  // 65535 and -1 are values no case here reads from a file, so finding them afterwards proves that
  // the reader left the link alone.
  uint16_t linkPort = 65535;
  int32_t linkSpeed = -1;

 private:
  // Constructed before SetUp and destroyed after TearDown, so the changes to the global Settings()
  // fall within its lifetime.
  testlib::SettingsScope settings_;
};

// The file the writer produces for FillSettings with its facts.
const std::string kWrittenFile =
    "\r\n"
    "[COMUNICAÇÃO]\r\n"
    "   PORTA= 3\r\n"
    "   VELOCIDADE= 115.200\r\n"
    "   LOG= C:\\Program Files (x86)\\Loja\\ESPIAO.TXT\r\n"
    "\r\n"
    "[ECF]\r\n"
    "   ECF= 001\r\n"
    "   FAB= DR0207BR000000012345\r\n"
    "   MFD= 0000000000012345\r\n"
    "   NSC= NSC01\r\n"
    "   MODELO= IF QM5500 B\r\n"
    "   ARQUIVO DE CONFIGURAÇÃO= C:\\Program Files (x86)\\Loja\\Config (1).CFG\r\n"
    "\r\n"
    "[DUVRA]\r\n"
    "   DIRETORIO= C:\\Program Files (x86)\\Loja\\\r\n"
    "   CHARCODE= ISO-8859-1\r\n"
    "\r\n"
    "\r\n";

TEST_F(ConnectionIniTest, ReadsEveryKeyword) {
  // Mixes upper and lower case, uneven blanks, comment lines and one line ending in a bare line
  // feed, all of which the reader has to accept.
  const std::string file =
      "; written by hand\r\n"
      "\r\n"
      "[comunicação]\r\n"
      "  porta = com 7\r\n"
      "  Velocidade = 38.400\r\n"
      "  Log =   D:\\Meus Logs (2)\\espiao.txt   \r\n"
      "  Remoto = \\\\Servidor\\Caixa (1)\\  \r\n"
      "[ECF]\n"
      "  ecf = 007\r\n"
      "  fab = dr0207br000000012345\r\n"
      "  nsc = abc  def\r\n"
      "  Arquivo de Configuração = C:\\Program Files (x86)\\Loja\\Padrão (novo).cfg\r\n"
      "  mfd = 0000000000012345\r\n"
      "  Modelo = if qm5500  b\r\n"
      "  ; MODELO= R-6400 IIE\r\n"
      "[duvra]\r\n"
      "  diretorio = C:\\Program Files (x86)\\Loja\\\r\n"
      "  charcode = utf-8\r\n";
  ASSERT_TRUE(ReadText(file));
  EXPECT_EQ(settings.iniRead, 1);
  EXPECT_EQ(settings.portNumber, 7);
  EXPECT_EQ(settings.speedCode, 3);
  // Blanks around a path are dropped, while its case, inner blanks and parentheses stay. The
  // single LOG value fills both log name fields, as REMOTO does for the two remote fields.
  EXPECT_STREQ(settings.spyLogName, "D:\\Meus Logs (2)\\espiao.txt");
  EXPECT_STREQ(settings.spyLogNameCopy, "D:\\Meus Logs (2)\\espiao.txt");
  EXPECT_STREQ(settings.remoteValue, "\\\\Servidor\\Caixa (1)\\");
  EXPECT_STREQ(settings.remoteValueCopy, "\\\\Servidor\\Caixa (1)\\");
  EXPECT_STREQ(settings.ecfNumber, "007");
  EXPECT_STREQ(settings.fabricationNumber, "DR0207BR000000012345");
  // Values that are not paths are put in upper case and runs of blanks shrink to one: "abc  def"
  // becomes "ABC DEF".
  EXPECT_STREQ(settings.nscText, "ABC DEF");
  // The ã is expected as the single byte E3, its ISO-8859-1 code, although this file asks for
  // utf-8. The escape ends before the "o", which is no hexadecimal digit.
  EXPECT_STREQ(settings.cfgName, "C:\\Program Files (x86)\\Loja\\Padr\xE3o (novo).cfg");
  EXPECT_STREQ(settings.mfdNumber, "0000000000012345");
  // The later MODELO line starts with a semicolon, so it doesn't replace this value.
  EXPECT_STREQ(settings.modelName, "IF QM5500 B");
  EXPECT_STREQ(settings.workDirectory, "C:\\Program Files (x86)\\Loja\\");
  EXPECT_STREQ(settings.charCode, "UTF-8");
  EXPECT_STREQ(settings.iniPath, iniPath.c_str());
  EXPECT_EQ(linkPort, 7);
  EXPECT_EQ(linkSpeed, 3);
}

TEST_F(ConnectionIniTest, MissingFileClearsTheFieldsButTheRemoteCopy) {
  // The fields get non-empty values first, so that clearing them can be seen. With neither DVC.INI
  // nor DVC.~ni present, the read has nothing to fall back on and returns false.
  Set(settings.nscText, "OLD");
  Set(settings.remoteValue, "OLD REMOTE");
  Set(settings.remoteValueCopy, "KEPT REMOTE");
  Set(settings.spyLogName, "OLD LOG");
  Set(settings.spyLogNameCopy, "OLD LOG");
  Set(settings.ecfNumber, "1");
  Set(settings.fabricationNumber, "2");
  Set(settings.cfgName, "3");
  Set(settings.workDirectory, "4");
  Set(settings.mfdNumber, "5");
  Set(settings.modelName, "6");
  Set(settings.charCode, "UTF-8");
  settings.iniRead = 1;
  settings.portNumber = 4;
  settings.speedCode = 2;

  EXPECT_FALSE(Read());
  ConnectionSettings expected{};
  // Apart from the zeroed fields, three values are expected: the remote copy survives, charCode
  // gets its default and iniPath records the requested path even though the read failed.
  std::memset(&expected, 0, sizeof expected);
  Set(expected.remoteValueCopy, "KEPT REMOTE");
  Set(expected.charCode, "ISO-8859-1");
  Set(expected.iniPath, iniPath);
  EXPECT_EQ(Describe(settings), Describe(expected));
  EXPECT_EQ(linkPort, 65535) << "the link keeps its values when nothing was read";
  EXPECT_EQ(linkSpeed, -1);
}

TEST_F(ConnectionIniTest, EmptyFileGivesTheDefaults) {
  // An empty file is a successful read, unlike a missing one: iniRead becomes 1 and the zeros for
  // port and speed are passed on to the link, replacing 65535 and -1.
  ASSERT_TRUE(ReadText(""));
  EXPECT_EQ(settings.iniRead, 1);
  EXPECT_EQ(settings.portNumber, 0);
  EXPECT_EQ(settings.speedCode, 0);
  EXPECT_STREQ(settings.charCode, "ISO-8859-1");
  EXPECT_STREQ(settings.workDirectory, "");
  EXPECT_EQ(linkPort, 0);
  EXPECT_EQ(linkSpeed, 0);
}

TEST_F(ConnectionIniTest, NullOrOverlongPathIsRefused) {
  EXPECT_FALSE(ReadConnectionIni(&settings, nullptr, 0, &linkPort, &linkSpeed));
  // The character code default is in place even when the path is refused.
  EXPECT_STREQ(settings.charCode, "ISO-8859-1");
  const std::string longPath = root.Path(std::string(600, 'A') + "\\DVC.INI");
  EXPECT_FALSE(ReadConnectionIni(&settings, longPath.c_str(), 0, &linkPort, &linkSpeed));
  // An overlong path is not stored in shortened form, which would name some other file.
  EXPECT_STREQ(settings.iniPath, "");
  EXPECT_EQ(linkPort, 65535);
}

TEST_F(ConnectionIniTest, BackupIsReadWhenTheFileIsMissing) {
  ASSERT_TRUE(WriteWholeFile(backupPath, "[ECF]\r\nECF= 042\r\n"));
  ASSERT_TRUE(Read());
  EXPECT_STREQ(settings.ecfNumber, "042");
  EXPECT_EQ(settings.iniRead, 0) << "only a file opened at the first try counts as read";
  // The path kept is that of DVC.INI, not of the backup, so a later write recreates the INI under
  // its proper name.
  EXPECT_STREQ(settings.iniPath, iniPath.c_str());
}

TEST_F(ConnectionIniTest, PortAndSpeedValues) {
  struct Case {
    const char* port;
    uint16_t portNumber;
    const char* speed;
    int32_t speedCode;
  };
  // A port may have the COM prefix, a blank after it, or just digits; "COM20" gives 20, but
  // "COM123" gives 0. Speeds match with or without the dot and with a trailing L, so "230400L"
  // gives code 6, and an unlisted rate such as 12345 gives 0. Port and speed in a row are
  // independent of each other.
  const Case cases[] = {
      {"COM12", 12, "115.200", 5}, {"DETECTAR", 0, "256.000", 6}, {"COM 3", 3, "9600", 1},
      {"com1", 1, "9.600", 1},     {"5", 5, "19200", 2},          {"COM20", 20, "57.600", 4},
      {"COM123", 0, "115200", 5},  {"COMX", 0, "230400L", 6},     {"", 0, "921600L", 8},
      {"X1", 0, "DETECTAR", 0},    {"COM0", 0, "12345", 0},       {"07", 7, "", 0},
      {"COM 9", 9, "230.400", 6},  {"COM2", 2, "460.800", 7},     {"COM4", 4, "921.600", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.port) + " / " + c.speed);
    // The settings are not cleared between cases, so the zeros also show that a bad value resets
    // the field: "COM123" has to replace the 20 left by "COM20".
    ASSERT_TRUE(ReadText(std::string("[COMUNICAÇÃO]\r\n   PORTA= ") + c.port +
                         "\r\n   VELOCIDADE= " + c.speed + "\r\n"));
    EXPECT_EQ(settings.portNumber, c.portNumber);
    EXPECT_EQ(settings.speedCode, c.speedCode);
  }
}

TEST_F(ConnectionIniTest, LinkTakesTheValuesOnlyWhileNotConnected) {
  const std::string file = "[COMUNICAÇÃO]\r\nPORTA= COM4\r\nVELOCIDADE= 115.200\r\n";
  ASSERT_TRUE(WriteWholeFile(iniPath, file));
  // The connected read comes first. After an unconnected one the link would already hold 4 and 5,
  // and leaving it alone would look the same as writing it.
  ASSERT_TRUE(Read(1));
  EXPECT_EQ(settings.portNumber, 4);
  EXPECT_EQ(linkPort, 65535);
  EXPECT_EQ(linkSpeed, -1);
  ASSERT_TRUE(Read(0));
  EXPECT_EQ(linkPort, 4);
  EXPECT_EQ(linkSpeed, 5);
  // Callers without a link may pass null for both outputs.
  EXPECT_TRUE(ReadConnectionIni(&settings, iniPath.c_str(), 0, nullptr, nullptr));
}

TEST_F(ConnectionIniTest, KeysAreTakenOnlyInsideTheirSection) {
  const std::string file =
      "PORTA= COM5\r\n"  // before any section
      "[ECF]\r\n"
      "PORTA= COM6\r\n"
      "CHARCODE= UTF-8\r\n"
      "MODELO= R-6400 IIE\r\n"
      "[COMUNICAÇÃO]\r\n"
      "ECF= 009\r\n"
      "VELOCIDADE= 9600\r\n"
      "[OUTRA]\r\n"
      "PORTA= COM7\r\n"
      "LOG= C:\\OUTRO.TXT\r\n"
      "[DUVRA]\r\n"
      "FAB= ABC\r\n"
      "DIRETORIO= C:\\Trabalho\\\r\n";
  ASSERT_TRUE(ReadText(file));
  // None of the three PORTA lines counts: one precedes any section, one is under [ECF], and one is
  // under [OUTRA], an unknown section that still ends [COMUNICAÇÃO].
  EXPECT_EQ(settings.portNumber, 0);
  EXPECT_EQ(settings.speedCode, 1);
  EXPECT_STREQ(settings.spyLogName, "");
  EXPECT_STREQ(settings.ecfNumber, "");
  EXPECT_STREQ(settings.fabricationNumber, "");
  EXPECT_STREQ(settings.modelName, "R-6400 IIE");
  EXPECT_STREQ(settings.charCode, "ISO-8859-1");
  EXPECT_STREQ(settings.workDirectory, "C:\\Trabalho\\");
}

TEST_F(ConnectionIniTest, CharacterCodeValues) {
  struct Case {
    const char* line;
    const char* charCode;
  };
  // A missing key and an unusable value differ: without CHARCODE the result is ISO-8859-1, but an
  // empty or unknown value such as LATIN1 gives UTF-16. The last case follows one that left
  // UTF-16, so it also shows that the default is set anew on each read.
  const Case cases[] = {
      {"CHARCODE= ISO-8859-1", "ISO-8859-1"}, {"charcode = utf-8", "UTF-8"},
      {"CHARCODE= UTF-16LE", "UTF-16"},       {"CHARCODE= UTF-32", "UTF-32"},
      {"CHARCODE= LATIN1", "UTF-16"},         {"CHARCODE=", "UTF-16"},
      {"; no CHARCODE line", "ISO-8859-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(ReadText(std::string("[DUVRA]\r\n") + c.line + "\r\n"));
    EXPECT_STREQ(settings.charCode, c.charCode);
  }
}

TEST_F(ConnectionIniTest, EmptyWorkDirectoryIsOnTheProgramDrive) {
  platform::SetProgramPathForTests("D:\\LOJA\\PDV.EXE");
  // Has to follow the path change, since the directory is worked out from the program path: the
  // file name and the backslash before it are dropped.
  SetApplicationDirectory();
  EXPECT_STREQ(ApplicationDirectoryText(), "D:\\LOJA");
  ASSERT_TRUE(ReadText("[DUVRA]\r\nDIRETORIO=   \r\n"));
  // A blank DIRETORIO takes only the drive from the application directory: "D:\LOJA" gives "D:"
  // and then "\DUVRA\".
  EXPECT_STREQ(settings.workDirectory, "D:\\DUVRA\\");
  ASSERT_TRUE(ReadText("[DUVRA]\r\nCHARCODE= UTF-8\r\n"));
  EXPECT_STREQ(settings.workDirectory, "") << "without the key the directory stays empty";
}

TEST_F(ConnectionIniTest, ApplicationDirectoryIsTheProgramFolder) {
  platform::SetProgramPathForTests("C:\\Program Files (x86)\\Loja\\PDV.EXE");
  SetApplicationDirectory();
  EXPECT_STREQ(ApplicationDirectory, "C:\\Program Files (x86)\\Loja");
  EXPECT_STREQ(ApplicationDirectoryText(), "C:\\Program Files (x86)\\Loja");
}

TEST_F(ConnectionIniTest, LongValuesAreCutToTheirFields) {
  // Longer than each field tested below, yet short enough that the whole line is still read as
  // one.
  const std::string longText(700, 'A');
  const std::string file = "[COMUNICAÇÃO]\r\nLOG= C:\\" + longText + "\r\nREMOTO= " + longText +
                           "\r\n[ECF]\r\nECF= " + longText + "\r\nNSC= " + longText +
                           "\r\nMODELO= " + longText + "\r\n";
  ASSERT_TRUE(ReadText(file));
  // The three characters of "C:\" count too, so 298 of the 700 letters are kept.
  EXPECT_EQ(std::strlen(settings.spyLogName), 301u);
  EXPECT_EQ(std::strlen(settings.remoteValue), 511u);
  EXPECT_EQ(std::strlen(settings.ecfNumber), 10u);
  EXPECT_EQ(std::strlen(settings.nscText), 49u);
  EXPECT_EQ(std::strlen(settings.modelName), 20u);
}

TEST_F(ConnectionIniTest, BinaryBytesAndOverlongLinesAreNoKeys) {
  std::string garbage;
  // Leaves out the line feed so the garbage stays on one line. The zero byte, brackets, equals
  // sign and semicolon are all in it, and none of them may end the [ECF] section, because FAB
  // further down must still be accepted.
  for (int i = 0; i < 256; ++i) garbage += static_cast<char>(i == '\n' ? 'x' : i);
  // After 1030 filler characters the line is too long, and its tail looks just like a valid ECF
  // line. The explicit length 12 keeps the zero byte inside the FAB literal, where a plain C
  // string would end; the reader drops zero bytes, so "AB\0CD" reads as "ABCD".
  const std::string file = "[ECF]\r\n" + garbage + "\r\n" + std::string(1030, 'X') + "ECF= 009\r\n" +
                           std::string(3, '\0') + std::string("FAB= AB\0CD\r\n", 12);
  ASSERT_TRUE(ReadText(file));
  EXPECT_STREQ(settings.ecfNumber, "") << "the rest of an over-long line is not a line of its own";
  EXPECT_STREQ(settings.fabricationNumber, "ABCD");
}

TEST_F(ConnectionIniTest, WritingWhileNotConnectedChangesNothing) {
  FillSettings();
  facts.printerConnected = 0;
  EXPECT_FALSE(WriteConnectionIni(&settings, facts));
  EXPECT_FALSE(platform::PathIsFile(iniPath.c_str()));

  ASSERT_TRUE(WriteWholeFile(iniPath, "[ECF]\r\nECF= 001\r\n"));
  // Repeated with a file present, because refusing must also leave the old file in place and make
  // no backup or work file.
  EXPECT_FALSE(WriteConnectionIni(&settings, facts));
  EXPECT_EQ(ReadWholeFile(iniPath), "[ECF]\r\nECF= 001\r\n");
  EXPECT_FALSE(platform::PathIsFile(backupPath.c_str()));
  EXPECT_FALSE(platform::PathIsFile(workPath.c_str()));
  EXPECT_EQ(settings.iniRead, 0);
}

TEST_F(ConnectionIniTest, WriterLayoutWorkCopyAndBackup) {
  const std::string oldFile = "[ECF]\r\nECF= 000\r\n";
  ASSERT_TRUE(WriteWholeFile(iniPath, oldFile));
  FillSettings();
  ASSERT_TRUE(WriteConnectionIni(&settings, facts));
  EXPECT_EQ(ReadWholeFile(iniPath), kWrittenFile);
  // The old contents move to DVC.~ni unchanged, and a successful write leaves no DVC.tmp behind.
  EXPECT_EQ(ReadWholeFile(backupPath), oldFile);
  EXPECT_FALSE(platform::PathIsFile(workPath.c_str()));
  EXPECT_EQ(settings.iniRead, 1);

  // The next write backs up the file the library wrote.
  ASSERT_TRUE(WriteConnectionIni(&settings, facts));
  // Only one generation is kept: the hand-made old file is gone from the backup after the second
  // write.
  EXPECT_EQ(ReadWholeFile(backupPath), kWrittenFile);
}

TEST_F(ConnectionIniTest, FirstWriteWithoutAnOldFile) {
  FillSettings();
  ASSERT_TRUE(WriteConnectionIni(&settings, facts));
  EXPECT_EQ(ReadWholeFile(iniPath), kWrittenFile);
  // With nothing to back up, the write still succeeds and creates no empty backup.
  EXPECT_FALSE(platform::PathIsFile(backupPath.c_str()));
  EXPECT_FALSE(platform::PathIsFile(workPath.c_str()));
}

TEST_F(ConnectionIniTest, WrittenFileReadsBackToTheSameSettings) {
  FillSettings();
  ASSERT_TRUE(WriteConnectionIni(&settings, facts));
  const std::string firstFile = ReadWholeFile(iniPath);

  // Copied after the write, so it includes the iniRead of 1 that the writer sets. The device
  // numbers exist only in the facts at this point and are added by hand, with the values from
  // FillSettings.
  ConnectionSettings expected = settings;
  Set(expected.ecfNumber, "001");
  Set(expected.fabricationNumber, "DR0207BR000000012345");
  Set(expected.mfdNumber, "0000000000012345");
  ASSERT_TRUE(Read());
  EXPECT_EQ(Describe(settings), Describe(expected));

  // Written again from what was read, byte for byte the same file.
  facts.ecfNumber = settings.ecfNumber;
  facts.fabricationNumber = settings.fabricationNumber;
  facts.mfdNumber = settings.mfdNumber;
  ASSERT_TRUE(WriteConnectionIni(&settings, facts));
  EXPECT_EQ(ReadWholeFile(iniPath), firstFile);
}

TEST_F(ConnectionIniTest, EverySpeedAndPortReadsBack) {
  struct Case {
    uint16_t port;
    int32_t speed;     // as the device holds it: a code or a rate
    const char* text;  // the VELOCIDADE= line's value
    int32_t readBack;  // the code read from it
  };
  // The speed may be held as a code or as a rate, but reading gives a code: 115200 is written as
  // "115.200" and comes back as 5. Values that are neither, such as 12345 or -1, are written as
  // DETECTAR and come back as 0.
  const Case cases[] = {
      {0, 0, "DETECTAR", 0},     {1, 1, "9.600", 1},     {2, 2, "19.200", 2},       {9, 3, "38.400", 3},
      {10, 4, "57.600", 4},      {16, 5, "115.200", 5},  {17, 6, "230.400", 6},     {20, 7, "460.800", 7},
      {4, 8, "921.600", 8},      {4, 9600, "9.600", 1},  {4, 115200, "115.200", 5}, {4, 921600, "921.600", 8},
      {4, 12345, "DETECTAR", 0}, {4, -1, "DETECTAR", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FillSettings();
    settings.portNumber = c.port;
    settings.speedCode = c.speed;
    ASSERT_TRUE(WriteConnectionIni(&settings, facts));
    const std::string file = ReadWholeFile(iniPath);
    const std::string portLine =
        "   PORTA= " + (c.port == 0 ? std::string("DETECTAR") : std::to_string(c.port)) + "\r\n";
    // The line end belongs to the search text; without it port 1 would also match a line for port
    // 16.
    EXPECT_NE(file.find(portLine), std::string::npos) << file;
    EXPECT_NE(file.find("   VELOCIDADE= " + std::string(c.text) + "\r\n"), std::string::npos);
    ASSERT_TRUE(Read());
    EXPECT_EQ(settings.portNumber, c.port);
    EXPECT_EQ(settings.speedCode, c.readBack);
  }
}

TEST_F(ConnectionIniTest, WriterChoosesItsSources) {
  struct Case {
    const char* name;
    int32_t spyLogFlag;
    uint8_t defaultParameterFile;
    const char* parameterFileInUse;
    const char* recordModelName;
    const char* logLine;
    const char* modelLine;
    const char* cfgLine;
  };
  // Each row makes one choice visible. The default flag wins over the file in use and writes
  // PADRÃO; a file in use wins over cfgName; a record's model name wins over modelName. For the
  // log, flag 1 takes the undated copy, while 0 and kSpyLogSizeLimit take spyLogName.
  const Case cases[] = {
      {"settings", 0, 0, "", "", "   LOG= C:\\Log (1)\\ESPIAO-01-02-2015.TXT\r\n",
       "   MODELO= IF QM5500 B\r\n", "   ARQUIVO DE CONFIGURAÇÃO= C:\\Cfg (a)\\ECF.CFG\r\n"},
      {"daily log", 1, 0, "", "", "   LOG= C:\\Log (1)\\ESPIAO.TXT\r\n", "   MODELO= IF QM5500 B\r\n",
       "   ARQUIVO DE CONFIGURAÇÃO= C:\\Cfg (a)\\ECF.CFG\r\n"},
      {"size-limited log", kSpyLogSizeLimit, 0, "", "", "   LOG= C:\\Log (1)\\ESPIAO-01-02-2015.TXT\r\n",
       "   MODELO= IF QM5500 B\r\n", "   ARQUIVO DE CONFIGURAÇÃO= C:\\Cfg (a)\\ECF.CFG\r\n"},
      {"default file", 0, 1, "C:\\EM USO.CFG", "", "   LOG= C:\\Log (1)\\ESPIAO-01-02-2015.TXT\r\n",
       "   MODELO= IF QM5500 B\r\n", "   ARQUIVO DE CONFIGURAÇÃO= PADRÃO\r\n"},
      {"file in use and record model", 0, 0, "C:\\Em Uso (2).CFG", "IF QM5500 FE",
       "   LOG= C:\\Log (1)\\ESPIAO-01-02-2015.TXT\r\n", "   MODELO= IF QM5500 FE\r\n",
       "   ARQUIVO DE CONFIGURAÇÃO= C:\\Em Uso (2).CFG\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillSettings();
    // The two log names differ just in the date, so the LOG line tells which field was used.
    Set(settings.spyLogName, "C:\\Log (1)\\ESPIAO-01-02-2015.TXT");
    Set(settings.spyLogNameCopy, "C:\\Log (1)\\ESPIAO.TXT");
    Set(settings.cfgName, "C:\\Cfg (a)\\ECF.CFG");
    Settings().logs.spyLogFlag = c.spyLogFlag;
    // Assigned on each pass because FillSettings leaves it alone; otherwise the 1 of the "default
    // file" row would reach the row after it.
    facts.defaultParameterFile = c.defaultParameterFile;
    facts.parameterFileInUse = c.parameterFileInUse;
    facts.recordModelName = c.recordModelName;
    ASSERT_TRUE(WriteConnectionIni(&settings, facts));
    const std::string file = ReadWholeFile(iniPath);
    EXPECT_NE(file.find(c.logLine), std::string::npos) << file;
    EXPECT_NE(file.find(c.modelLine), std::string::npos) << file;
    EXPECT_NE(file.find(c.cfgLine), std::string::npos) << file;
  }
}

// The port and speed the link uses now are written, whatever the settings read from the file
// (nothing, "DETECTAR" or another port): a detection's finding is what the next start opens.
TEST_F(ConnectionIniTest, TheLinksPortAndSpeedAreWrittenOverTheSettings) {
  struct Case {
    const char* what;
    uint16_t settingsPort;
    int32_t settingsSpeed;
    uint16_t linkPort;
    int32_t linkSpeed;
    const char* portLine;
    const char* speedLine;
    uint16_t portRead;
    int32_t speedRead;
  };
  // In "found elsewhere" the settings hold port 7 and code 1, but the link's 12 and 115200 are
  // written and read back as 12 and code 5. Tests that leave the facts' link values at their
  // defaults get the port and speed of the settings instead.
  const Case cases[] = {
      {"detected after DETECTAR", 0, 0, 3, 9600, "   PORTA= 3\r\n", "   VELOCIDADE= 9.600\r\n", 3, 1},
      {"found elsewhere", 7, 1, 12, 115200, "   PORTA= 12\r\n", "   VELOCIDADE= 115.200\r\n", 12, 5},
      {"a speed code", 0, 0, 20, 4, "   PORTA= 20\r\n", "   VELOCIDADE= 57.600\r\n", 20, 4},
      {"no link values", 0, 0, 0, 0, "   PORTA= DETECTAR\r\n", "   VELOCIDADE= DETECTAR\r\n", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FillSettings();
    settings.portNumber = c.settingsPort;
    settings.speedCode = c.settingsSpeed;
    facts.linkPortNumber = c.linkPort;
    facts.linkSpeed = c.linkSpeed;
    ASSERT_TRUE(WriteConnectionIni(&settings, facts));
    const std::string file = ReadWholeFile(iniPath);
    // Searching for the header and both lines as one text also checks their order and that they
    // stand in the right section.
    EXPECT_NE(file.find(std::string("\r\n[COMUNICAÇÃO]\r\n") + c.portLine + c.speedLine), std::string::npos)
        << file;
    ASSERT_TRUE(Read());
    EXPECT_EQ(c.portRead, settings.portNumber);
    EXPECT_EQ(c.speedRead, settings.speedCode);
  }
}

TEST_F(ConnectionIniTest, MissingFactsAreWrittenEmpty) {
  FillSettings();
  // A fresh object, so the numbers have just their defaults. Their keys are still written, each
  // with nothing after the blank, and the model comes from the settings.
  ConnectionIniFacts bare;
  bare.printerConnected = 1;
  ASSERT_TRUE(WriteConnectionIni(&settings, bare));
  const std::string file = ReadWholeFile(iniPath);
  EXPECT_NE(file.find("   ECF= \r\n   FAB= \r\n   MFD= \r\n"), std::string::npos) << file;
  EXPECT_NE(file.find("   MODELO= IF QM5500 B\r\n"), std::string::npos) << file;
}

TEST_F(ConnectionIniTest, FullWidthValuesReadBackWhole) {
  FillSettings();
  // 49 and 301 (3 + 298) are the longest values these fields keep when read, so neither writer nor
  // reader may cut a line at these lengths.
  Set(settings.nscText, std::string(49, 'N'));
  Set(settings.spyLogName, "C:\\" + std::string(298, 'L'));
  ASSERT_TRUE(WriteConnectionIni(&settings, facts));
  ASSERT_TRUE(Read());
  EXPECT_EQ(std::string(settings.nscText), std::string(49, 'N'));
  EXPECT_EQ(std::string(settings.spyLogName), "C:\\" + std::string(298, 'L'));
}

TEST_F(ConnectionIniTest, BackupPathIsRewrittenAsIni) {
  FillSettings();
  Set(settings.iniPath, backupPath);
  ASSERT_TRUE(WriteConnectionIni(&settings, facts));
  // The "~" of the backup extension becomes "I", giving "DVC.Ini". Windows ignores case in file
  // names, so this is the same file as DVC.INI, but the stored path keeps this spelling.
  const std::string rewritten = root.Path("LOJA\\DVC.Ini");
  EXPECT_STREQ(settings.iniPath, rewritten.c_str());
  EXPECT_EQ(ReadWholeFile(rewritten), kWrittenFile);
  EXPECT_FALSE(platform::PathIsFile(workPath.c_str()));
}

TEST_F(ConnectionIniTest, FileThatCannotBeCreatedLeavesTheOldFiles) {
  ASSERT_TRUE(WriteWholeFile(iniPath, "OLD FILE\r\n"));
  ASSERT_TRUE(WriteWholeFile(backupPath, "OLD BACKUP\r\n"));
  // A folder with the work file's name stops that file from being created. The write has to fail
  // before it touches the INI or the backup, so both keep their old contents.
  ASSERT_TRUE(platform::DirectoryCreate(workPath.c_str()));  // the work name is taken
  FillSettings();
  EXPECT_FALSE(WriteConnectionIni(&settings, facts));
  EXPECT_EQ(ReadWholeFile(iniPath), "OLD FILE\r\n");
  EXPECT_EQ(ReadWholeFile(backupPath), "OLD BACKUP\r\n");
  EXPECT_EQ(settings.iniRead, 0);

  // The writer doesn't create a missing folder; it returns false.
  Set(settings.iniPath, root.Path("MISSING\\DVC.INI"));
  EXPECT_FALSE(WriteConnectionIni(&settings, facts));
}

}  // namespace
