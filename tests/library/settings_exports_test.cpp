// The setting exports through the library's exported functions against the emulated MFD printer
// on COM7: the speed raised to 115200 only while the link is not at it, a registry change read
// back by the report export, the window switches with their silent mode, the port, speed and
// data path answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "emulated_printer.h"
#include "testlib/registry_store.h"

namespace {

using Text1 = int32_t(TEST_CALL*)(const char*);
using Text2 = int32_t(TEST_CALL*)(const char*, const char*);
using Report = int32_t(TEST_CALL*)(const char*, const char*, char*);
using Buffer = int32_t(TEST_CALL*)(char*);
using Buffer2 = int32_t(TEST_CALL*)(char*, char*);
using Capture = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*);

using library_tests::Bodies;

class SettingsExportsTest : public library_tests::EmulatedPrinterSuite<SettingsExportsTest> {
 protected:
  static void SetUpTestSuite() {
    if (!StartPrinter("veltecf-settings-exports-")) return;
    PlaceProgram();
    WriteProgramFile("VELTRANOX.INI", "[Sistema]\r\nLog=S\r\n");
    ClearApiLog();
    LoadLibrary();
  }
  static void TearDownTestSuite() {
    testlib::ClearStoredRegistrySettings();
    StopPrinter("KEEP_SETTINGS_ROOT");
  }

  // The printer commands of that number since the log was cleared.
  std::vector<std::string> Sent(const std::string& number) {
    std::vector<std::string> kept;
    for (const std::string& b : Bodies(client_->Command("commands")))
      if (b.compare(0, number.size(), number) == 0) kept.push_back(b);
    return kept;
  }
};

TEST_F(SettingsExportsTest, TheSpeedIsRaisedOnlyWhileTheLinkIsNotAtIt) {
  auto portaVelocidade = Function<Buffer2>("ECF_RetornaPortaVelocidade");
  auto veloc = Function<Text1>("ECF_Registry_Veloc115200");
  char port[4], speed[8];
  ASSERT_EQ(1, portaVelocidade(port, speed));
  EXPECT_STREQ("7", port);
  ASSERT_STREQ("9600", speed);

  client_->Command("clear-log");
  EXPECT_EQ(1, veloc("S"));
  EXPECT_EQ(std::vector<std::string>{"67|0|115200|1|1|0|0"}, Sent("67"));
  ASSERT_EQ(1, portaVelocidade(port, speed));
  EXPECT_STREQ("115200", speed);

  client_->Command("clear-log");
  EXPECT_EQ(1, veloc("S"));
  EXPECT_TRUE(Sent("67").empty());
  // Switched off again, nothing goes to the printer either.
  EXPECT_EQ(1, veloc("N"));
  EXPECT_TRUE(Sent("67").empty());
}

TEST_F(SettingsExportsTest, AChangeIsReadBackByTheReport) {
  auto altera = Function<Text2>("ECF_Registry_AlteraRegistry");
  auto retorna = Function<Report>("ECF_Registry_RetornaValor");
  char value[300];
  ASSERT_EQ(1, altera("ZAutomatico", "1"));
  ASSERT_EQ(1, retorna("", "ZAut", value));
  EXPECT_STREQ("1", value);
  ASSERT_EQ(1, altera("ZAut", "N"));
  ASSERT_EQ(1, retorna("", "ZAut", value));
  EXPECT_STREQ("0", value);
  EXPECT_EQ(-4, altera("QQQ", "1"));
  const std::string log = ApiLog();
  EXPECT_NE(std::string::npos, log.find("função:  ECF_Registry_AlteraRegistry(\"ZAut\",\"N\")\r\n")) << log;
  EXPECT_NE(std::string::npos, log.find("função:  ECF_Registry_RetornaValor(\"\",\"ZAut\",\"0\")\r\n"))
      << log;
}

TEST_F(SettingsExportsTest, WindowSwitchesAndTheirSilentMode) {
  auto janelas = Function<Text2>("ECF_LigaDesligaJanelas");
  // Connected first: with a device object the call runs through its gate and logs its line.
  char path[262];
  ASSERT_EQ(1, Function<Buffer>("ECF_RetornaPath")(path));
  EXPECT_EQ(1, janelas("9", "1"));
  EXPECT_NE(std::string::npos, ApiLog().find("função:  ECF_LigaDesligaJanelas(\"9\", \"1\")\r\n"));
  EXPECT_EQ(1, janelas("1", "1"));
  EXPECT_EQ(-2, janelas(nullptr, "1"));
}

TEST_F(SettingsExportsTest, TheDataPathAnswersWithoutItsBackslash) {
  auto path = Function<Buffer>("ECF_RetornaPath");
  char text[262];
  std::memset(text, '#', sizeof text);
  ASSERT_EQ(1, path(text));
  const std::string answer = text;
  EXPECT_FALSE(answer.empty());
  EXPECT_NE('\\', answer.back()) << answer;
}

TEST_F(SettingsExportsTest, TheXReadingCapturedIntoAFileOfTheDataPath) {
  auto capture = Function<Capture>("ECF_CapturaDocumentos");
  char path[262] = {};
  ASSERT_EQ(1, Function<Buffer>("ECF_RetornaPath")(path));
  // The windows off, so that no dialog waits for an operator on any system.
  ASSERT_EQ(1, Function<Text2>("ECF_LigaDesligaJanelas")("0", "0"));
  client_->Command("clear-log");
  ASSERT_EQ(1, capture("0", "", "", "CAPTURA_X.TXT", "0"));
  EXPECT_EQ(1u, Sent("15").size());
  const std::string log = ApiLog();
  EXPECT_NE(std::string::npos, log.find("ECF_CapturaDocumentos(\"0\",\"\",\"\",\"CAPTURA_X.TXT\",\"0\")\r\n")) << log;

  // A type outside 0 to 7, and a file name longer than 260 characters.
  EXPECT_EQ(-2, capture("9", "", "", "CAPTURA_X.TXT", "0"));
  EXPECT_NE(std::string::npos, ApiLog().find("ERRO: Tipo de documento inv\xE1lido\r\n"));
  EXPECT_EQ(-2, capture("0", "", "", std::string(261, 'x').c_str(), "0"));
  EXPECT_NE(std::string::npos, ApiLog().find("ERRO: NOME DO CAMINHO/ARQUIVO MUITO GRANDE\r\n"));
}

}  // namespace
