// Start-up loader: where VELTRANOX.INI is found, what its keys set, the banner lines in the API
// log, the normalisation of the file and the path helpers.
#include "frame/startup_loader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "device/connection_ini.h"
#include "device/test_driver.h"
#include "device/ui_device.h"
#include "frame/api_frame.h"
#include "frame/result_mapping.h"
#include "link/device_thread.h"
#include "platform/clock.h"
#include "platform/current_directory.h"
#include "platform/files.h"
#include "platform/module.h"
#include "protocol/mfd_protocol.h"
#include "support/api_log.h"
#include "support/thread_state.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

std::atomic<bool> g_printerPresent{true};

std::unique_ptr<ProtocolDriver> BuildLoaderTestDriver(DeviceFacade* device, int32_t kind, const char*) {
  auto driver = std::make_unique<testlib::TestDriver>(device, kind);
  driver->printerPresent = g_printerPresent.load();
  return driver;
}

void DropDevice() {
  if (TheDevice != nullptr) {
    // Only a device whose thread stood by may be destroyed.
    // The device goes whatever the standby answers: its thread must not outlive the test.
    StandbyThread(TheDevice);
    delete TheDevice;
    TheDevice = nullptr;
  }
}

class StartupLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDriverFactory(&BuildLoaderTestDriver);
    g_printerPresent = true;
    Settings().windows.silentMode = 1;
    Settings().windows.windowSwitch1 = 0;
    Settings().windows.windowSwitch2 = 0;
    Settings().paths.localDrive = 'C';
    Settings().link.transportChoice = 0;
    Settings().options.connectBack = 0;
    platform::LocalTime t{};
    t.year = 2026;
    t.month = 3;
    t.day = 4;
    t.hour = 5;
    t.minute = 6;
    t.second = 7;
    t.millisecond = 8;
    t.weekday = 3;
    platform::SetFixedLocalTime(t);
    program_ = root_.Path("pdv\\PDV.EXE");
    ASSERT_TRUE(testlib::WriteWholeFile(program_, "program"));
    platform::SetProgramPathForTests(program_.c_str());
    SetApplicationDirectory();
    // A path without a drive ("\DUVRA\") lies on the current drive: the test's own drive C.
    savedDirectory_ = platform::ProcessDirectory();
    platform::SetProcessDirectory(root_.HostDirectory().c_str());
    // The connection's time-outs pass quickly.
    platform::SetTimeScale(10);
    // The API log directory lies on drive C (shared by the tests under Windows): only this
    // test's lines in it.
    for (const char* directory : {"C:\\DUVRA\\ECFduvra-COM", "\\DUVRA\\ECFduvra-COM"})
      for (const platform::FoundFile& f : platform::FindFiles((std::string(directory) + "\\*.log").c_str()))
        platform::FileDelete((std::string(directory) + "\\" + f.name).c_str());
  }
  void TearDown() override {
    DropDevice();
    platform::SetTimeScale(1);
    platform::SetProcessDirectory(savedDirectory_.c_str());
    ThreadState = 0;
    SetDriverFactory(nullptr);
    platform::SetProgramPathForTests("");
    SetApplicationDirectory();
    platform::ClearFixedLocalTime();
  }

  std::string ProgramDirectory() const { return root_.Path("pdv"); }

  // What the loader wrote into the API log (the .log files of its directory), with the lines
  // that the log writer laid out on more lines (a continuation is 20 dots, 5 blanks and the rest
  // of the text between double quotes) joined again.
  std::string ApiLogText() const {
    std::string directory = Settings().paths.apiLogDirectory;
    std::string pattern = directory + "\\*.log";
    std::string text;
    for (const platform::FoundFile& f : platform::FindFiles(pattern.c_str()))
      text += testlib::ReadWholeFile(directory + "\\" + f.name);
    const std::string continuation = "\r\n" + std::string(20, '.') + std::string(5, ' ') + "\"";
    for (size_t at = text.find(continuation); at != std::string::npos; at = text.find(continuation, at)) {
      text.erase(at, continuation.size());
      size_t end = text.find("\r\n", at);
      if (end == std::string::npos) end = text.size();
      if (end > at && text[end - 1] == '"') text.erase(end - 1, 1);
    }
    return text;
  }

  // Each expected text appears in the log after the one before it.
  static void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
      size_t found = log.find(line, at);
      ASSERT_NE(std::string::npos, found) << "missing after offset " << at << ": " << line << "\nlog:\n" << log;
      at = found + line.size();
    }
  }

  testlib::TempRoot root_;
  std::string program_;
  std::string savedDirectory_;
  testlib::SettingsScope settings_;
};

TEST_F(StartupLoaderTest, FileBesideTheProgramGivesTheSettingsAndTheBanner) {
  std::string ini = ProgramDirectory() + "\\VELTRANOX.INI";
  ASSERT_TRUE(testlib::WriteWholeFile(
      ini,
      "[Sistema]\r\nZaut=S\r\nLog=N\r\nLogDiario=N\r\nVerao=X\r\nNomeMania=<b>\r\nNomeParaibaLegal=<b>\r\n"
      "Aplicativo=PDV [loja 2]\r\nRFD=N\r\nCOTEPEVazio=S\r\nGaveta=0\r\nTEXTORAPIDO=1\r\nParaibaLegal=x\r\n"
      "CupomMania=7\r\nDSR=1\r\nConectaBack=S\r\n"));
  const std::string before = testlib::ReadWholeFile(ini);

  // No printer answers the test driver's line here: with ConectaBack the device object stays and
  // the whole banner is written.
  EXPECT_FALSE(LoadConfigurationAndConnect("", "função:  ECF_AbrePortaSerial()"));
  ASSERT_NE(nullptr, TheDevice);

  EXPECT_EQ(ini, std::string(Settings().paths.iniPath));
  EXPECT_EQ(ini, std::string(Settings().paths.legendIniPath));
  EXPECT_EQ(before, testlib::ReadWholeFile(ini));  // nothing to normalise: left as it was
  EXPECT_EQ(1, Settings().options.autoZFlag);
  // LogDiario=N switches the log on with daily names off, even with Log=N.
  EXPECT_EQ(1, Settings().logs.logMode);
  EXPECT_EQ(0, Settings().logs.logDaily);
  EXPECT_EQ(-1, Settings().options.daylightSavingSetting);
  EXPECT_STREQ("<b>CUPOM MANIA, CONCORRA A PR\xCAMIOS|ENVIE SMS P/ 6789:",
               Settings().programmes.cupomManiaText);
  EXPECT_STREQ(
      "<B>PARA\xCD"
      "BA LEGAL-RECEITA CIDAD\xC3|TORPEDO PREMIADO:",
      Settings().programmes.paraibaLegalText);
  EXPECT_STREQ("MINAS LEGAL:", Settings().programmes.minasLegalText);
  EXPECT_STREQ("PDV [loja 2]", Settings().options.applicationId);
  EXPECT_EQ(0, Settings().options.rfdEnabled);
  EXPECT_EQ(1, Settings().options.cotepeWithoutMovement);
  EXPECT_EQ(1, Settings().options.drawerDisabled);
  EXPECT_EQ(1, Settings().link.fastText);
  EXPECT_EQ(2, Settings().programmes.consumerProgramFlags.paraibaLegal);
  EXPECT_EQ(7, Settings().programmes.consumerProgramFlags.cupomMania);
  EXPECT_EQ(1, Settings().link.dsrTestEnabled);
  // Without a work path the base directory lies on the local drive.
  EXPECT_STREQ("C:\\DUVRA\\", Settings().paths.baseDirectory);
  EXPECT_STREQ("C:\\DUVRA\\ECFduvra-COM", Settings().paths.apiLogDirectory);
  EXPECT_STREQ("C:\\DUVRA\\DUVRAZ.", Settings().paths.reductionFileStem);
  EXPECT_STREQ("C:\\DUVRA\\DUVRAD.", Settings().paths.documentFileStem);
  EXPECT_STREQ("C:\\DUVRA\\DUVRAV.", Settings().paths.snapshotFileStem);
  EXPECT_STREQ("C:\\", Settings().paths.dataPath);
  EXPECT_STREQ("C:\\RETORNO.TXT", Settings().paths.resultFilePath);

  std::string log = ApiLogText();
  ExpectInOrder(log, {
                         "\r\n\r\n\r\n04/03/2026 05:06:07:",
                         " == ======== LIAISON/K ========função:  ECF_AbrePortaSerial()",
                         "=== Criado objeto e concluída a função de conexão ===",
                         "\n\n\n\n\nCARREGADO A DLL VELTECF DO ECF DUVRA   VERSAO: ",
                         "********** Path do VELTRANOX.INI: \"" + ini + "\"",
                         "******** COTEPE/RFD automatico DESABILITADO",
                         "******** ARQUIVO COTEPE: GERA ARQUIVO MESMO SEM MOVIMENTO",
                         "******** ABERTURA DE GAVETA DESABILITADA POR CHAVE NO ARQUIVO VELTRANOX.INI OU registry DO WINDOWS",
                         "********** USANDO PORTA SERIAL PARA COMUNICAR COM ECF",
                         "PATH de trabalho = DUVRA   ",
                         "Unidade Local = C",
                         "Impressao de Texto Rapido HABILITADO",
                         "CONEXAO COM O ECF NAO FOI POSSIVEL !!!!- CONTINUARA' TENTANDO...",
                         "******** TESTE DO SINAL DSR HABILITADO",
                         "retorno: 0",
                     });
  // The log was on when the banner was written: no line telling how to switch it on.
  EXPECT_EQ(std::string::npos, log.find("LOG DESABILITADO"));
}

TEST_F(StartupLoaderTest, WorkPathReadsTheFileThereAndSettlesThePaths) {
  // A file beside the program is not read when a work path is given.
  ASSERT_TRUE(testlib::WriteWholeFile(ProgramDirectory() + "\\VELTRANOX.INI",
                                      "[Sistema]\r\nCanal=T\r\nUnidLocal=D\r\nZaut=S\r\n"));
  std::string work = root_.Path("loja");
  ASSERT_TRUE(testlib::WriteWholeFile(work + "\\VELTRANOX.INI", "[Sistema]\r\nZaut=2\r\nTEXTORAPIDO=0\r\nConectaBack=S\r\n"));
  EXPECT_FALSE(LoadConfigurationAndConnect(work.c_str(), ""));
  ASSERT_NE(nullptr, TheDevice);
  EXPECT_EQ(2, Settings().options.autoZFlag);
  EXPECT_EQ('C', Settings().paths.localDrive);
  EXPECT_EQ(0, Settings().link.transportChoice);
  EXPECT_STREQ("\\DUVRA\\", Settings().paths.baseDirectory);
  EXPECT_STREQ("\\DUVRA\\ECFduvra-COM", Settings().paths.apiLogDirectory);
  EXPECT_STREQ("\\DUVRA\\DUVRAV.", Settings().paths.snapshotFileStem);
  // The work path on the local drive, with "\DUVRA" for the device.
  std::string placed = work;
  placed[0] = 'C';
  EXPECT_EQ(placed + "\\DUVRA", std::string(Settings().paths.workPath));
  EXPECT_EQ(placed + "\\", std::string(Settings().paths.dataPath));
  EXPECT_EQ(work[0], Settings().paths.workPathDrive);
  EXPECT_EQ(work + "\\VELTRANOX.INI", std::string(Settings().paths.iniPath));
  std::string log = ApiLogText();
  // The work path switched the log off and the file left it off.
  ExpectInOrder(log, {"Unidade Local = C", "PATH de trabalho dos arquivos de dados = " + work + "\\DUVRA   ",
                      "********** LOG DESABILITADO - PARA HABILITAR, INFORMAR\"Log=S\" NO ARQUIVO \"VELTRANOX.INI\"",
                      "Impressao de Texto Rapido DESABILITADO"});
  // No call line: no "retorno" line of the loader.
  EXPECT_EQ(std::string::npos, log.find("retorno:"));
}

TEST_F(StartupLoaderTest, BaseDirectoryFileIsTheLastPlaceLookedAt) {
  // A work path without a drive and without a file there: the base directory's file.
  ASSERT_TRUE(testlib::WriteWholeFile("C:\\DUVRA\\VELTRANOX.INI", "[Sistema]\r\nZaut=S\r\nConectaBack=S\r\n"));
  EXPECT_FALSE(LoadConfigurationAndConnect("\\loja-sem-ini", ""));
  ASSERT_NE(nullptr, TheDevice);
  EXPECT_STREQ("\\DUVRA\\VELTRANOX.INI", Settings().paths.iniPath);
  EXPECT_EQ(1, Settings().options.autoZFlag);
  EXPECT_EQ(0, Settings().paths.workPathDrive);
  EXPECT_STREQ("C:\\loja-sem-ini\\DUVRA", Settings().paths.workPath);
  platform::FileDelete("C:\\DUVRA\\VELTRANOX.INI");
}

TEST_F(StartupLoaderTest, NoPrinterWithoutConnectBackDropsTheDevice) {
  ASSERT_TRUE(testlib::WriteWholeFile(ProgramDirectory() + "\\VELTRANOX.INI", "[Sistema]\r\nLog=S\r\n"));
  g_printerPresent = false;
  EXPECT_FALSE(LoadConfigurationAndConnect("", "função:  ECF_AbrePortaSerial()"));
  EXPECT_EQ(nullptr, TheDevice);
  ExpectInOrder(ApiLogText(), {"CONEXAO COM O ECF NAO FOI POSSIVEL - FECHANDO PORTA E RECURSOS!!!!", "retorno: 0"});
}

TEST_F(StartupLoaderTest, NoPrinterWithConnectBackKeepsTheDevice) {
  ASSERT_TRUE(testlib::WriteWholeFile(ProgramDirectory() + "\\VELTRANOX.INI", "[Sistema]\r\nConectaBack=S\r\nLog=S\r\n"));
  g_printerPresent = false;
  EXPECT_FALSE(LoadConfigurationAndConnect("", "função:  ECF_AbrePortaSerial()"));
  EXPECT_NE(nullptr, TheDevice);
  ExpectInOrder(ApiLogText(), {"CONEXAO COM O ECF NAO FOI POSSIVEL !!!!- CONTINUARA' TENTANDO...", "retorno: 0"});
}

// The device the loader builds hands a deferred register read to the API state, which the next
// call's connect step runs.
TEST_F(StartupLoaderTest, TheDevicesDeferredRegisterReadArmsTheNextCalls) {
  ASSERT_TRUE(testlib::WriteWholeFile(ProgramDirectory() + "\\VELTRANOX.INI", "[Sistema]\r\nConectaBack=S\r\n"));
  g_printerPresent = false;
  LoadConfigurationAndConnect("", "função:  ECF_AbrePortaSerial()");
  ASSERT_NE(nullptr, TheDevice);
  EXPECT_EQ(0, DeferredRegisterRead.armed);
  TheDevice->DeferRegisterRead("A1D3E3L7");
  EXPECT_EQ(1, DeferredRegisterRead.armed);
  EXPECT_STREQ("A1D3E3L7", DeferredRegisterRead.selection);
  DeferredRegisterRead = DeferredRegisterReadState{};
}

// The 115200 switch of one load does not outlive it: a later file that says N turns it off.
TEST_F(StartupLoaderTest, TheSpeedSwitchFollowsEachLoadsFile) {
  g_printerPresent = false;
  const std::string ini = ProgramDirectory() + "\\VELTRANOX.INI";
  const struct {
    const char* file;
    uint8_t speed;
  } loads[] = {{"[Sistema]\r\nVeloc115200=S\r\n", 1}, {"[Sistema]\r\nVeloc115200=N\r\n", 0},
               {"[Sistema]\r\nVeloc115200=1\r\n", 1}, {"[Sistema]\r\nLog=S\r\n", 0}};
  for (const auto& load : loads) {
    ASSERT_TRUE(testlib::WriteWholeFile(ini, load.file));
    EXPECT_FALSE(LoadConfigurationAndConnect("", "função:  ECF_AbrePortaSerial()"));
    EXPECT_EQ(load.speed, Settings().link.speed115200) << load.file;
  }
}

// ---- NormalizeIniFile ----

class NormalizeIniFileTest : public ::testing::Test {
 protected:
  testlib::TempRoot root_;
};

TEST_F(NormalizeIniFileTest, DropsTextBeforeAHeaderOnlyWhenItHoldsNoEquals) {
  std::string file = root_.Path("a.ini");
  ASSERT_TRUE(testlib::WriteWholeFile(file, "lixo[Sistema]\r\nAplicativo=PDV [loja 2]\r\n\r\n  [CNF]\nX=1"));
  NormalizeIniFile(file.c_str());
  EXPECT_EQ("[Sistema]\r\nAplicativo=PDV [loja 2]\r\n\r\n[CNF]\nX=1", testlib::ReadWholeFile(file));
  EXPECT_FALSE(platform::PathIsFile((file + ".tmp").c_str()));
}

TEST_F(NormalizeIniFileTest, LongFileKeepsItsWholeContent) {
  std::string file = root_.Path("long.ini");
  std::string content = "[Sistema]\r\n";
  for (int i = 0; content.size() < 9000; ++i)
    content += "Chave" + std::to_string(i) + "=valor [" + std::to_string(i) + "]\r\n";
  content += "junk[CNF]\r\nfim=1\r\n";
  ASSERT_TRUE(testlib::WriteWholeFile(file, content));
  NormalizeIniFile(file.c_str());
  std::string expected = content;
  expected.replace(expected.find("junk[CNF]"), 9, "[CNF]");
  EXPECT_EQ(expected, testlib::ReadWholeFile(file));
}

TEST_F(NormalizeIniFileTest, UnchangedFileIsNotWritten) {
  std::string file = root_.Path("same.ini");
  std::string content = "[Sistema]\r\nAplicativo=PDV [loja 2]\r\n" + std::string(5000, 'x') + "\r\n";
  ASSERT_TRUE(testlib::WriteWholeFile(file, content));
  platform::LocalTime old{};
  old.year = 2001;
  old.month = 1;
  old.day = 1;
  platform::FileHandle h = platform::FileOpen(file.c_str(), platform::kAccessReadWrite, platform::kShareRead,
                                              platform::FileDisposition::OpenExisting);
  ASSERT_NE(platform::kInvalidFile, h);
  ASSERT_TRUE(platform::FileSetCreationTime(h, old));
  platform::FileCloseRaw(h);
  NormalizeIniFile(file.c_str());
  EXPECT_EQ(content, testlib::ReadWholeFile(file));
  // The same file, not one created anew.
  h = platform::FileOpen(file.c_str(), platform::kAccessRead, platform::kShareRead | platform::kShareWrite,
                         platform::FileDisposition::OpenExisting);
  platform::LocalTime created{};
  ASSERT_TRUE(platform::FileGetCreationTime(h, &created));
  platform::FileCloseRaw(h);
  EXPECT_EQ(2001, created.year);
}

TEST_F(NormalizeIniFileTest, MissingFileIsLeftAlone) {
  std::string file = root_.Path("none.ini");
  NormalizeIniFile(file.c_str());
  EXPECT_FALSE(platform::PathIsFile(file.c_str()));
}

// ---- path and text helpers ----

TEST(ResolvePathTest, Cases) {
  const struct {
    const char* base;
    const char* path;
    int32_t relative;
    const char* result;
  } cases[] = {
      {"C:\\A\\B", "..\\X", 1, "C:\\A\\X"},
      {"C:\\A\\B\\", "..\\..\\X\\", 1, "C:\\X"},
      {"C:\\A\\B", "X", 1, "C:\\A\\B\\X"},
      {"C:\\A\\B", ".\\X", 1, "C:\\A\\B\\X"},
      {"C:\\A\\B", "sub/dir", 1, "C:\\A\\B\\sub\\dir"},
      {"C:\\A\\B", "D:\\Y", 0, "D:\\Y"},
      {"C:\\A\\B", "\\Y", 0, "\\Y"},
      {"C:\\A\\B", "/Y/Z", 0, "\\Y\\Z"},
      {"C:\\A\\B", "", 0, "C:\\A\\B"},
  };
  for (const auto& c : cases) {
    char out[kPathTextSize] = "?";
    EXPECT_EQ(c.relative, ResolvePath(out, sizeof out, c.base, c.path)) << c.path;
    EXPECT_STREQ(c.result, out) << c.base << " + " << c.path;
  }
  EXPECT_EQ(1, ResolvePath(nullptr, 0, "C:\\A", "X"));
}

TEST(LoaderTextHelpersTest, CompareAndTrim) {
  EXPECT_EQ(0, CompareNoCaseBounded("IF QM5500 X", "if qm5500", 9));
  EXPECT_EQ(1, CompareNoCaseBounded("IF QM5100", "IF QM5500", 9));
  EXPECT_EQ(1, CompareNoCaseBounded("A", "A", 256));
  char text[300] = "  PDV 1  ";
  TrimBlanks(text);
  EXPECT_STREQ("PDV 1", text);
  std::string longText = " " + std::string(260, 'x');
  std::strcpy(text, longText.c_str());
  TrimBlanks(text);
  EXPECT_EQ(longText, text);
}


// ---- the clock sent after a connection ----

std::vector<std::string> g_clockCalls;

// A test driver that takes the clock and keeps what it was given.
class ClockTakingDriver : public testlib::TestDriver {
 public:
  using testlib::TestDriver::TestDriver;
  int32_t SetClock(const char* date, const char* time, int32_t summerFlag) override {
    g_clockCalls.push_back(std::string(date) + " " + time + " " + std::to_string(summerFlag));
    return 0;
  }
};

std::unique_ptr<ProtocolDriver> BuildClockTakingDriver(DeviceFacade* device, int32_t kind, const char*) {
  return std::make_unique<ClockTakingDriver>(device, kind);
}

TEST(SendComputerClockTest, SentUnlessInTechnicalIntervention) {
  const struct {
    uint16_t dayState;
    uint8_t daylightSaving;
    const char* sent;  // null: nothing sent and nothing logged
  } cases[] = {
      {0, 0, "04/03/2026 05:06:07 0"},
      // The printer in daylight-saving time keeps it.
      {0, 1, "04/03/2026 05:06:07 86"},
      {1, 0, "04/03/2026 05:06:07 0"},
      {3, 0, nullptr},
  };
  testlib::TempRoot root;
  SetDriverFactory(&BuildClockTakingDriver);
  testlib::SettingsScope settings;
  Settings().windows.silentMode = 1;
  UiDevice* device = new UiDevice(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0, root.Path("work").c_str());
  TheDevice = device;
  platform::LocalTime now{};
  now.year = 2026;
  now.month = 3;
  now.day = 4;
  now.hour = 5;
  now.minute = 6;
  now.second = 7;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dayState);
    g_clockCalls.clear();
    ResetApiLogForTests();
    device->statusArea.FiscalState = c.dayState;
    device->block->clock.daylightSaving = c.daylightSaving;
    SendComputerClock(now);
    if (c.sent == nullptr) {
      EXPECT_TRUE(g_clockCalls.empty());
      EXPECT_EQ("", std::string(LogTrail));
      continue;
    }
    ASSERT_EQ(1u, g_clockCalls.size());
    EXPECT_EQ(c.sent, g_clockCalls[0]);
    EXPECT_EQ(
        "DLL ENVIANDO VALOR DO RELOGIO PARA ECF CONFRONTAR QUANDO NECESSARIO E LIBERAR SE IGUAL...\r\n"
        "função:  ECF_ProgramarRelogio(\"04/03/2026\", \"05:06:07\",\" \")\r\n",
        std::string(LogTrail));
    EXPECT_EQ(0, LastError);
  }
  TheDevice = nullptr;
  delete device;
  ThreadState = 0;
  SetDriverFactory(nullptr);
}

}  // namespace
