// The window switches, the port and speed, the last document's code, the clock and the data
// directories, with and without the printer's data loaded.
#include "operations/settings/connection_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/device_snapshots.h"
#include "frame/result_mapping.h"
#include "link/link_selector.h"
#include "operations/sale/sale_document_core.h"
#include "sale_test_device.h"
#include "support/api_log.h"
#include "testlib/settings_scope.h"

namespace {

using saletest::SaleDevice;
using saletest::SaleDriver;

// The clock command's arguments as the driver got them.
class ClockDriver : public SaleDriver {
 public:
  using SaleDriver::SaleDriver;
  // Joins the three arguments with bars, so one string comparison checks the date, the time and
  // the summer value together. Both texts must be non-null, since each goes into a std::string.
  int32_t SetClock(const char* date, const char* time, int32_t summerFlag) override {
    clock = std::string(date) + "|" + time + "|" + std::to_string(summerFlag);
    return 0;
  }
  std::string clock;
};

// Has the signature SaleDevice takes for a driver factory; the text argument has no use here.
// Because it builds a ClockDriver, the clock test can downcast the device's driver.
std::unique_ptr<ProtocolDriver> BuildClockDriver(DeviceFacade* device, int32_t kind, const char*) {
  return std::make_unique<ClockDriver>(device, kind);
}

// The call log, the result mapping and the NUL switch are globals that outlive a test, so each
// test starts by resetting them.
class ConnectionSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetApiLogForTests();
    ResetResultMappingForTests();
    g_nulTerminateOutputs = 1;
  }
  // Some tests leave the NUL switch at 0 when an assertion stops them or when they end; the
  // default is put back here for whatever runs next.
  void TearDown() override { g_nulTerminateOutputs = 1; }

  std::string Trail() const { return LogTrail; }
  testlib::SettingsScope settings_;
};

TEST_F(ConnectionSettingsTest, WindowSwitchesTakeTheLowFourBits) {
  SaleDevice sale;
  EXPECT_EQ(1, LigaDesligaJanelas("1", "0"));
  EXPECT_EQ(1, Settings().windows.windowSwitch1);
  EXPECT_EQ(0, Settings().windows.windowSwitch2);
  // Letters pass too, since only the low nibble counts: 'A' is 0x41 and gives 1, 'B' is 0x42 and
  // gives 2, just as '1' is 0x31 and gives 1.
  EXPECT_EQ(1, LigaDesligaJanelas("A", "B"));
  EXPECT_EQ(1, Settings().windows.windowSwitch1);
  EXPECT_EQ(2, Settings().windows.windowSwitch2);
  EXPECT_NE(std::string::npos, Trail().find("fun\xE7\xE3o:  ECF_LigaDesligaJanelas(\"A\", \"B\")\r\n"));

  // A null switch is refused with -2; LastError holds the code negated, while the log prints it as
  // 4.
  EXPECT_EQ(-2, LigaDesligaJanelas(nullptr, "1"));
  EXPECT_EQ(-4, LastError);
  EXPECT_NE(std::string::npos, Trail().find("ERRO: CODIGO 4  =  ARGUMENTO N\xC3O PODE SER NULL\r\n"));

  // The printer's data not loaded: the switches stay.
  sale.Area().capacity.PaymentMethodCapacity = 0;
  // Had these zeros been stored, the first switch would have dropped from 1 to 0, which the check
  // below would catch.
  EXPECT_EQ(-27, LigaDesligaJanelas("0", "0"));
  EXPECT_EQ(400, LastError);
  EXPECT_EQ(1, Settings().windows.windowSwitch1);
  EXPECT_NE(std::string::npos, Trail().find("ERRO DE COMUNICA\xC7\xC3O - ECF_LigaDesligaJanelasF()\r\n"));
}

TEST_F(ConnectionSettingsTest, PortAndSpeedOfTheLink) {
  SaleDevice sale;
  LinkSelector* link = sale.Device().DeviceLink();
  ASSERT_NE(nullptr, link);
  // The last two rows are the fallbacks. A rate of 4800 is answered as "0" although its port is
  // still named; without a port number the port text is empty and the speed is "0", even though
  // 9600 is answered in full for port 1.
  const struct {
    uint16_t port;
    int32_t rate;
    std::string portText;
    std::string speedText;
  } cases[] = {
      {3, 115200, "3", "115200"}, {1, 9600, "1", "9600"}, {2, 19200, "2", "19200"},
      {4, 57600, "4", "57600"},   {5, 4800, "5", "0"},    {kNoPortNumber, 9600, "", "0"},
  };
  for (const auto& c : cases) {
    link->portNumber = c.port;
    link->currentRate = c.rate;
    char port[4];
    char speed[8];
    // The '#' filling makes a missing terminator show up as extra characters in the comparisons.
    // The longest speed, "115200", takes seven of the eight bytes with its NUL.
    std::memset(port, '#', sizeof port);
    std::memset(speed, '#', sizeof speed);
    EXPECT_EQ(1, RetornaPortaVelocidade(port, speed)) << c.rate;
    EXPECT_EQ(c.portText, std::string(port)) << c.rate;
    EXPECT_EQ(c.speedText, std::string(speed)) << c.rate;
  }
  EXPECT_NE(std::string::npos,
            Trail().find("fun\xE7\xE3o:  ECF_RetornaPortaVelocidade(\"4\",\"57600\")\r\n"));

  sale.Area().capacity.PaymentMethodCapacity = 0;
  char port[4], speed[8];
  // Both buffers are still uninitialised here, so the two "0" answers prove that the failing call
  // writes its outputs as well.
  EXPECT_EQ(-27, RetornaPortaVelocidade(port, speed));
  EXPECT_STREQ("0", port);
  EXPECT_STREQ("0", speed);
  EXPECT_NE(std::string::npos, Trail().find("ERRO DE COMUNICA\xC7\xC3O - ECF_Porta_Velocidade()\r\n"));
}

TEST_F(ConnectionSettingsTest, TheLastDocumentsCode) {
  SaleDevice sale;
  // Codes are padded with blanks to three characters. Kinds 4 and 20 share "LX ", while 0 and 15
  // answer three blanks.
  const struct {
    int32_t kind;
    const char* code;
  } cases[] = {{4, "LX "},  {5, "LRZ"}, {2, "CF "},  {11, "CFC"},
               {14, "ECD"}, {0, "   "}, {15, "   "}, {20, "LX "}};
  for (const auto& c : cases) {
    FrameStoreLastDocumentKind(c.kind);
    char code[8];
    std::memset(code, '#', sizeof code);
    EXPECT_EQ(1, TipoUltimoDocumento(code)) << c.kind;
    EXPECT_EQ(std::string(c.code), std::string(code)) << c.kind;
  }
  // Without the NUL setting only the three characters are written.
  g_nulTerminateOutputs = 0;
  FrameStoreLastDocumentKind(5);
  // The array brings its own NUL in the fifth byte, so the text can be read safely as a string:
  // three characters are replaced and the fourth '#' survives.
  char code[5] = "####";
  EXPECT_EQ(1, TipoUltimoDocumento(code));
  EXPECT_EQ("LRZ#", std::string(code));
  EXPECT_NE(std::string::npos, Trail().find("fun\xE7\xE3o:  ECF_TipoUltimoDocumento(\"LRZ\")\r\n"));

  sale.Area().capacity.PaymentMethodCapacity = 0;
  g_nulTerminateOutputs = 1;
  // The buffer still holds "LRZ#" from the call before; the blanks show that the failure
  // overwrites the old code.
  EXPECT_EQ(-27, TipoUltimoDocumento(code));
  EXPECT_STREQ("   ", code);
}

TEST_F(ConnectionSettingsTest, TheClockGetsTheSlashedDateAndTheDaylightValue) {
  SaleDevice sale(&BuildClockDriver);
  auto& driver = static_cast<ClockDriver&>(sale.Driver());
  // A six-digit date gets its century, so 281226 and 28122026 both reach the driver as 28/12/2026.
  // Flag "2" is sent as -1 and "1" as 1, an empty flag gives 0, and a null flag with the printer's
  // own daylight value at 1 gives 86.
  const struct {
    const char* date;
    const char* flag;
    uint8_t printerSummer;
    std::string sent;
  } cases[] = {
      {"281226", "2", 0, "28/12/2026|101500|-1"},
      {"28122026", "1", 0, "28/12/2026|101500|1"},
      {"281226", nullptr, 1, "28/12/2026|101500|86"},
      {"281226", "", 0, "28/12/2026|101500|0"},
  };
  for (const auto& c : cases) {
    sale.Block().clock.daylightSaving = c.printerSummer;
    // Emptied before each call, so a call that never reaches the driver cannot pass on the text of
    // the previous row.
    driver.clock.clear();
    EXPECT_EQ(1, ProgramarRelogio(c.date, "101500", c.flag)) << c.sent;
    EXPECT_EQ(c.sent, driver.clock);
  }
  EXPECT_NE(std::string::npos,
            Trail().find("fun\xE7\xE3o:  ECF_ProgramarRelogio(\"281226\", \"101500\",\"2\")\r\n"));
  driver.clock.clear();
  // Four digits are neither of the two accepted date lengths. The clock text was cleared just
  // before, and its last check shows that neither this refusal nor the null date sent a command.
  EXPECT_EQ(-2, ProgramarRelogio("2812", "101500", "0"));
  EXPECT_EQ(-177, LastError);
  EXPECT_NE(std::string::npos, Trail().find("ERRO:  CODIGO 177  = DATA INV\xC1LIDA\r\n"));
  EXPECT_EQ(-2, ProgramarRelogio(nullptr, "101500", "0"));
  EXPECT_EQ(-4, LastError);
  EXPECT_EQ("", driver.clock);
}

TEST_F(ConnectionSettingsTest, DataDirectoriesLoseTheirFinalBackslash) {
  // One final backslash is dropped even from a drive root, trailing blanks are dropped too, and an
  // empty directory stays empty.
  const struct {
    const char* directory;
    std::string answer;
  } cases[] = {{"C:\\DADOS\\", "C:\\DADOS"}, {"C:\\", "C:"}, {"C:\\DADOS  ", "C:\\DADOS"}, {"", ""}};
  for (const auto& c : cases) {
    std::strcpy(Settings().paths.dataPath, c.directory);
    std::strcpy(Settings().paths.mfdDataPath, c.directory);
    char path[300];
    EXPECT_EQ(1, RetornaPath(path));
    EXPECT_EQ(c.answer, std::string(path));
    EXPECT_EQ(1, RetornaPathMFD(path));
    EXPECT_EQ(c.answer, std::string(path));
  }
  // Without the NUL setting the text goes out with its length before the backslash was
  // dropped: the dropped backslash leaves a NUL in its place.
  g_nulTerminateOutputs = 0;
  std::strcpy(Settings().paths.dataPath, "C:\\DADOS\\");
  char path[12];
  std::memset(path, '#', sizeof path);
  EXPECT_EQ(1, RetornaPath(path));
  // The directory has nine characters; the answer has eight, then a NUL in the ninth place, then
  // two untouched '#'. The explicit length of 11 keeps both strings from ending at that NUL.
  EXPECT_EQ(std::string("C:\\DADOS\0##", 11), std::string(path, 11));
  // A full-length directory fits in 261 bytes.
  std::string longest = "C:\\" + std::string(255, 'd') + "\\";
  std::strcpy(Settings().paths.dataPath, longest.c_str());
  g_nulTerminateOutputs = 1;
  char big[262];
  // Guard byte just past the 261 allowed. The directory has 3 + 255 + 1 = 259 characters, so its
  // text and NUL stay below it.
  big[261] = '#';
  EXPECT_EQ(1, RetornaPath(big));
  EXPECT_EQ('#', big[261]);
  EXPECT_NE(std::string::npos, Trail().find("fun\xE7\xE3o:  ECF_RetornaPath(\"C:\\DADOS\")\r\n"));
}

TEST_F(ConnectionSettingsTest, TheBasicSoftwareDownloadRefusesWithoutTarget) {
  SaleDevice sale;
  EXPECT_EQ(-2, DownloadSB(""));
  EXPECT_EQ(-2, DownloadSB(nullptr));
  // A null target is written to the log as the word null.
  EXPECT_NE(std::string::npos, Trail().find("fun\xE7\xE3o:  ECF_DownloadSB(\"null\")\r\n"));
  // Without the sibling library nothing is captured: the printer-side failure.
  EXPECT_EQ(0, DownloadSB("SB.BIN"));
  // Zero is not a success here: the calls that succeed in these tests answer 1, and LastError
  // carries the same 400 as when the printer's data are not loaded.
  EXPECT_EQ(400, LastError);
}

}  // namespace
