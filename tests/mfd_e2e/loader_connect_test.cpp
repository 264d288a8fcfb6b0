// The start-up loader's connected path against the emulated MFD printer: the banner, the lines
// of the connection, the computer's clock sent to the printer, the parameter file and the
// outcome left for the API.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "device/ui_device.h"
#include "emulated_printer.h"
#include "frame/api_frame.h"
#include "frame/connection_supervision.h"
#include "frame/result_mapping.h"
#include "frame/startup_loader.h"
#include "frame/the_device.h"
#include "link/device_thread.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/module.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/thread_state.h"
#include "testlib/temp_root.h"

namespace {

using e2e::EmulatedPrinterTest;
using e2e::OtherPorts;
constexpr char kLogDirectory[] = "C:\\DUVRA\\ECFduvra-COM";

class LoaderConnectTest : public EmulatedPrinterTest {
 protected:
  void SetUp() override {
    QuietWindows();
    ResetApiFrameForTests();
    ResetResultMappingForTests();
    ResetConnectionSupervisionForTests();
    ReachPrinter(OtherPorts::kMissing);
    if (IsSkipped() || HasFatalFailure()) return;
    // The banner's time and the clock sent to the printer.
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
    // Only this test's lines in the API log.
    for (const platform::FoundFile& f : platform::FindFiles((std::string(kLogDirectory) + "\\*.log").c_str()))
      platform::FileDelete((std::string(kLogDirectory) + "\\" + f.name).c_str());
    CreateApiSemaphore();
  }

  void TearDown() override {
    if (DeviceFacade* device = TheDevice) {
      TheDevice = nullptr;
      // The device goes whatever the standby answers: its destructor stops the device thread,
      // which must not outlive the test (nor the process's own objects at exit).
      StandbyThread(device);
      delete device;
    }
    platform::ClearFixedLocalTime();
    LeavePrinter();
    Settings().logs.logMode = 0;
    Settings().logs.logDaily = 0;
    Settings().logs.spyLogFlag = 0;
    Settings().link.transportChoice = 0;
    Settings().paths.workPath[0] = '\0';
    Settings().paths.dataPath[0] = '\0';
    Settings().paths.apiLogDirectory[0] = '\0';
  }

  // The configuration beside the program: the log on and the data directory in the test's space.
  void WriteIni(const std::string& extra) {
    ASSERT_TRUE(testlib::WriteWholeFile(root_.Path("pdv\\VELTRANOX.INI"),
                                        "[Sistema]\r\nLog=S\r\nPath=" + root_.Path("dados") + "\r\n" + extra));
  }

  static std::string ApiLogText() {
    std::string text;
    for (const platform::FoundFile& f : platform::FindFiles((std::string(kLogDirectory) + "\\*.log").c_str()))
      text += testlib::ReadWholeFile(std::string(kLogDirectory) + "\\" + f.name);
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

  std::vector<std::string> Commands() { return client_->Command("commands"); }
};

// The commands without their sequence character (one byte, written as %XX above 0x7E).
std::vector<std::string> Bodies(const std::vector<std::string>& commands) {
  std::vector<std::string> bodies;
  for (const std::string& c : commands) bodies.push_back(c.substr(!c.empty() && c[0] == '%' ? 3 : 1));
  return bodies;
}

// Each expected command is sent after the one before it.
void ExpectCommandsInOrder(const std::vector<std::string>& bodies, const std::vector<std::string>& wanted) {
  size_t at = 0;
  for (const std::string& w : wanted) {
    while (at < bodies.size() && bodies[at] != w) ++at;
    ASSERT_LT(at, bodies.size()) << "not sent in order: " << w << "\n" << ::testing::PrintToString(bodies);
    ++at;
  }
}

TEST_F(LoaderConnectTest, ConnectedPrinterGetsTheBannerTheClockAndTheParameterFile) {
  WriteIni("Aplicativo=PDV LOJA 2\r\n");
  ASSERT_TRUE(LoadConfigurationAndConnect("", "função:  ECF_AbrePortaSerial()"));
  ASSERT_NE(nullptr, TheDevice);

  // The application named, the printer's clock read, then the computer's date and time sent.
  ExpectCommandsInOrder(Bodies(Commands()), {"39|D|PDV LOJA 2", "34|I8", "23|04/03/2026|05:06:07"});

  const std::string log = ApiLogText();
  ExpectInOrder(log, {
                         "\r\n\r\n\r\n04/03/2026 05:06:07:",
                         " == ======== LIAISON/K ========",
                         "função:  ECF_AbrePortaSerial()",
                         " == === Criado objeto e concluída a função de conexão ===\r\n",
                         " == \n\n\n\n\nCARREGADO A DLL VELTECF DO ECF DUVRA   VERSAO: " +
                             std::string(Settings().start.libraryVersionText) + "\r\n",
                         " == ********** SEM PATH da biblioteca DVMFD\r\n",
                         " == ******** COTEPE/RFD automatico HABILITADO\r\n",
                         " == ******** ARQUIVO COTEPE: GERA ARQUIVO APENAS SE HOUVER MOVIMENTO\r\n",
                         " == ********** USANDO PORTA SERIAL PARA COMUNICAR COM ECF\r\n",
                         " == PATH de trabalho = DUVRA   \r\n",
                         " == Unidade Local = C\r\n",
                         " == Impressao de Texto Rapido DESABILITADO\r\n",
                         " == ECF detectado e conectado  Porta: 7   Velocidade: 9600  !!!\r\n",
                         // Lines of more than 70 characters and call lines are laid out by the
                         // log writer.
                         " == DLL ENVIANDO VALOR DO RELOGIO PARA ECF CONFRONTAR QUANDO NECESSARIO E \r\n"
                         "....................     \"LIBERAR SE IGUAL...\"\r\n",
                         " == função:  ECF_ProgramarRelogio(\r\n"
                         "....................     \"04/03/2026\", \"05:06:07\",\" \")\r\n",
                         " == ******** TESTE DO SINAL DSR HABILITADO\r\n",
                         " == retorno: 1",
                     });
  EXPECT_NE('\0', Settings().start.libraryVersionText[0]);
  // The clock was taken: no error line of a command in the whole start.
  EXPECT_EQ(std::string::npos, log.find(" == ERRO:")) << log;
  EXPECT_EQ(std::string::npos, log.find("AINDA NAO DISPONIVEL")) << log;

  // The outcome left for the API: no error, the connection's line as the message.
  EXPECT_EQ(0, LastError);
  EXPECT_STREQ("ECF detectado e conectado  Porta: 7   Velocidade: 9600  !!!", LastMessage);
  // The printer's parameters written into the data directory.
  const std::string parameters = testlib::ReadWholeFile(root_.Path("dados\\CONFIGURACAO.INI"));
  EXPECT_FALSE(parameters.empty());
  EXPECT_NE(std::string::npos, parameters.find('[')) << parameters;
}

TEST_F(LoaderConnectTest, ARefusedClockLeavesTheConnectionsOutcome) {
  WriteIni("");
  // The printer answers the clock command with error 1.
  client_->Command("refuse 1 1 8080808080 23");
  ASSERT_TRUE(LoadConfigurationAndConnect("", "função:  ECF_AbrePortaSerial()"));
  ExpectCommandsInOrder(Bodies(Commands()), {"34|I8", "23|04/03/2026|05:06:07"});
  const std::string log = ApiLogText();
  ExpectInOrder(log, {" == ECF detectado e conectado  Porta: 7   Velocidade: 9600  !!!\r\n",
                      " == DLL ENVIANDO VALOR DO RELOGIO",
                      "ECF_ProgramarRelogio(",
                      " == ERRO:",
                      " == ******** TESTE DO SINAL DSR HABILITADO\r\n",
                      " == retorno: 1"});
  EXPECT_EQ(0, LastError);
  EXPECT_STREQ("ECF detectado e conectado  Porta: 7   Velocidade: 9600  !!!", LastMessage);
}

TEST_F(LoaderConnectTest, NoPrinterWithoutConnectBackSendsNoClockAndDropsTheDevice) {
  platform::SetTimeScale(20);
  WriteIni("");
  client_->Command("pull");
  EXPECT_FALSE(LoadConfigurationAndConnect("", "função:  ECF_AbrePortaSerial()"));
  platform::SetTimeScale(1);
  client_->Command("plug");
  EXPECT_EQ(nullptr, TheDevice);
  const std::string log = ApiLogText();
  ExpectInOrder(log, {" == Impressao de Texto Rapido DESABILITADO\r\n",
                      " == CONEXAO COM O ECF NAO FOI POSSIVEL - FECHANDO PORTA E RECURSOS!!!!\r\n",
                      " == retorno: 0"});
  EXPECT_EQ(std::string::npos, log.find("RELOGIO")) << log;
  EXPECT_EQ(std::string::npos, log.find("TESTE DO SINAL DSR")) << log;
  EXPECT_FALSE(platform::PathIsFile(root_.Path("dados\\CONFIGURACAO.INI").c_str()));
}

}  // namespace
