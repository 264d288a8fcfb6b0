// Authentication and the cash drawer: the pattern's encoding in the document data, the answers
// of an authentication by the printer's code, the drawer given up after it keeps failing and its
// state with the drawer switched off by the configuration.
#include "operations/station/authentication_drawer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fiscalfiles/zreport_data_files.h"
#include "frame/result_mapping.h"
#include "operations/queries/counter_queries.h"
#include "operations/sale/sale_document_core.h"
#include "platform/clock.h"
#include "protocol/matrix_protocol.h"
#include "protocol/printer_error_table.h"
#include "sale_test_device.h"
#include "support/api_log.h"
#include "testlib/settings_scope.h"

namespace {

using saletest::SaleDevice;
using saletest::SaleDriver;

// Stands in for the printer: it records what each station command received and answers with the
// codes a test has set, so no reply has to travel over a line.
class StationDriver : public SaleDriver {
 public:
  StationDriver(DeviceFacade* device, int32_t kind) : SaleDriver(device, kind), device_(device) {}
  int32_t Authenticate(const char* text, const char* extraText, int32_t timeoutMs) override {
    // The three arguments are joined with bars so that one comparison covers them; both texts must
    // be non-null.
    authentication = std::string(text) + "|" + extraText + "|" + std::to_string(timeoutMs);
    // Read during the call, because only here can a test see whether the code was cleared before
    // the driver ran.
    stationCodeSeen = DocumentStationCode;
    return authenticationCode;
  }
  int32_t OpenDrawer() override {
    ++drawerCommands;
    CommandBase* link = device_->LinkB();
    // Captured while the command runs, since this is the timeout in force for it; without a link
    // it reads 0.
    timeoutSeen = link != nullptr ? link->nextReplyTimeout : 0;
    if (slowDrawer) platform::SleepMs(2600);
    if (opens) device_->statusArea.StatusFlags.flag2 = 1;
    return drawerCode;
  }
  std::string authentication;
  int32_t authenticationCode = 0;
  uint32_t stationCodeSeen = 0;
  int drawerCommands = 0;
  int32_t drawerCode = 0;
  bool slowDrawer = false;
  bool opens = false;
  uint32_t timeoutSeen = 0;

 private:
  DeviceFacade* device_;
};

// SaleDevice calls this to make its driver, which is how the recording driver gets underneath the
// API functions.
std::unique_ptr<ProtocolDriver> BuildStationDriver(DeviceFacade* device, int32_t kind, const char*) {
  return std::make_unique<StationDriver>(device, kind);
}

class AuthenticationDrawerTest : public ::testing::Test {
 protected:
  // The log, the last error, the drawer counter and the pending flag are globals, so each test has
  // to start by resetting what an earlier one left.
  void SetUp() override {
    ResetApiLogForTests();
    ResetResultMappingForTests();
    ResetAuthenticationDrawerForTests();
    AuthenticationPending = 0;
    // A model with the authentication mechanism.
    std::snprintf(sale_.Block().identification.modelName, sizeof sale_.Block().identification.modelName, "%s",
                  "IF QM5100");
  }
  // The cast is valid only because sale_ is built with BuildStationDriver.
  StationDriver& Driver() { return static_cast<StationDriver&>(sale_.Driver()); }
  // Takes the 300 raw bytes of the pattern at offset 436, zeros included, so leftovers behind a
  // terminator show up too.
  std::string Pattern() const { return std::string(reinterpret_cast<const char*>(&DocumentData) + 436, 300); }

  // Declared before sale_, so the scope opens before the device is built and closes after it is
  // destroyed.
  testlib::SettingsScope settings_;
  SaleDevice sale_{&BuildStationDriver};
};

// Each number becomes one byte with its bit order reversed: 1 is 00000001, reversed 10000000,
// stored as "80"; 3 gives 11000000, "C0". Numbers are separated by commas, and an empty pattern is
// accepted and clears the field.
TEST_F(AuthenticationDrawerTest, ThePatternIsStoredAsReversedBitsInHexadecimal) {
  const struct {
    const char* pattern;
    std::string stored;
  } cases[] = {
      {"1,2,4", "804020"},
      {"255,0,1", "FF0080"},
      {"256,3", "00C0"},  // the low eight bits of 256 are 0
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(1, ProgramaCaracterAutenticacao(c.pattern)) << c.pattern;
    // All 300 bytes are compared: "00C0" follows the longer "FF0080", whose tail must be gone.
    EXPECT_EQ(c.stored + std::string(300 - c.stored.size(), '\0'), Pattern()) << c.pattern;
  }
  // Sent with the next authentication.
  ASSERT_EQ(1, ProgramaCaracterAutenticacao("1,2,4"));
  EXPECT_EQ(1, Autenticacao());
  // The document text is empty, the stored pattern goes as the extra text, and the driver gets
  // 10000 ms.
  EXPECT_EQ("|804020|10000", Driver().authentication);

  // Empties the log so that the searches below can match only messages of the refused calls.
  ResetApiLogForTests();
  EXPECT_EQ(-2, ProgramaCaracterAutenticacao("1;2"));
  EXPECT_EQ(-4, LastError);
  EXPECT_NE(std::string::npos, std::string(LogTrail).find("ERRO:  CODIGO 4  = CARACTER INCONSISTENTE\r\n"));
  EXPECT_EQ(-2, ProgramaCaracterAutenticacao(nullptr));
  EXPECT_NE(std::string::npos, std::string(LogTrail).find("ERRO: CODIGO 4 = N\xC3O PODE SER NULL\r\n"));
  // A refused pattern leaves the one stored before in place.
  EXPECT_EQ("804020", Pattern().substr(0, 6));
}

TEST_F(AuthenticationDrawerTest, ModelsWithoutAuthenticationRefuseThePattern) {
  std::snprintf(sale_.Block().identification.modelName, sizeof sale_.Block().identification.modelName, "%s",
                "IF QM330");
  EXPECT_EQ(-30, ProgramaCaracterAutenticacao("1,2"));
  EXPECT_EQ(-92, LastError);
  EXPECT_NE(std::string::npos, std::string(LogTrail).find(
                                   "ERRO:  CODIGO 92  = N\xC3O POSSUI MECANISMO DE AUTENTICA\xC7\xC3O\r\n"));
}

// The driver's code decides both the return value and LastError: 204 gives -30 and -92, the same
// pair as a model without the mechanism. 206 returns 1 but still leaves -166 in LastError, so the
// return value alone does not show that the printer is waiting.
TEST_F(AuthenticationDrawerTest, AnAuthenticationAnswersByThePrintersCode) {
  Driver().authenticationCode = 204;
  EXPECT_EQ(-30, Autenticacao());
  EXPECT_EQ(-92, LastError);
  // The printer waits for the document: success, with the deadlines for the status queries.
  Driver().authenticationCode = 206;
  // Taken before the call, so time spent inside it can only lengthen the measured distance. The
  // unsigned subtraction also survives a wrap of the tick counter.
  const uint32_t before = platform::TickCount();
  EXPECT_EQ(1, Autenticacao());
  EXPECT_EQ(-166, LastError);
  EXPECT_EQ(1, AuthenticationPending);
  EXPECT_GE(AuthenticationDeadlines.first - before, 20000u);
  // The second deadline lies about 20 s after the first; 50 ms of slack is allowed.
  EXPECT_GE(AuthenticationDeadlines.second - AuthenticationDeadlines.first, 20000u - 50u);
  Driver().authenticationCode = 0;
  // The outcome of an earlier document is cleared before the driver is called.
  DocumentStationCode = 205;
  EXPECT_EQ(1, Autenticacao());
  EXPECT_EQ(0u, Driver().stationCodeSeen);
  // A plain success also ends the wait that code 206 started above.
  EXPECT_EQ(0, AuthenticationPending);
}

TEST_F(AuthenticationDrawerTest, TheDrawerAndStatusQueriesAskTheDotMatrixPollForTheDrawer) {
  for (int query = 0; query < 2; ++query) {
    // Cleared for each query, or the second would pass on the request left by the first.
    StatusRefreshRequested = 0;
    int32_t state = -1;
    char word[16] = {};
    if (query == 0)
      VerificaEstadoGaveta(&state);
    else
      PalavraStatus(word);
    EXPECT_EQ(1, StatusRefreshRequested.load()) << query;
  }
  StatusRefreshRequested = 0;
}

// State 0 means open and 1 closed. With the drawer switched off no command is sent, but the
// opening is remembered: the first query answers 0 and uses it up, the second answers 1.
TEST_F(AuthenticationDrawerTest, ADrawerSwitchedOffIsAssumedOpenOnce) {
  Settings().options.drawerDisabled = 1;
  EXPECT_EQ(1, AcionaGaveta());
  EXPECT_EQ(0, Driver().drawerCommands);
  int32_t state = -1;
  EXPECT_EQ(1, VerificaEstadoGaveta(&state));
  EXPECT_EQ(0, state);
  EXPECT_NE(std::string::npos, std::string(LogTrail).find("******** ASSUME GAVETA ABERTA ********\r\n"));
  EXPECT_EQ(1, VerificaEstadoGaveta(&state));
  EXPECT_EQ(1, state);
  EXPECT_NE(std::string::npos,
            std::string(LogTrail).find("fun\xE7\xE3o:  ECF_VerificaEstadoGaveta(   1)\r\n"));
}

TEST_F(AuthenticationDrawerTest, ADrawerThatKeepsFailingOnTheLineIsGivenUp) {
  Driver().drawerCode = 402;  // no reply
  // Each failed opening lowers the counter; from -2 the command waits 1500 ms at most, and the
  // failure is given up silently.
  for (int32_t expected : {-1, -2, -3}) {
    // The call reports success although the driver answers 402. The counter goes from 0 to -3 in
    // three calls, and the third, entered at -2, is the one with the short timeout.
    EXPECT_EQ(1, AcionaGaveta());
    EXPECT_EQ(expected, DrawerFailures);
  }
  EXPECT_EQ(1500u, Driver().timeoutSeen);
  EXPECT_EQ(3, Driver().drawerCommands);
  // At -3 the driver is no longer called: the result is still 1 and the command count stays at 3.
  EXPECT_EQ(1, AcionaGaveta());
  EXPECT_EQ(3, Driver().drawerCommands);
  // The state query sees the drawer open: it is driven again.
  sale_.Area().StatusFlags.flag2 = 1;
  int32_t state = -1;
  EXPECT_EQ(1, VerificaEstadoGaveta(&state));
  EXPECT_EQ(0, state);
  // Seeing the drawer open sets the counter back to 0, which lets the next opening reach the
  // driver; its success then counts up to 1.
  EXPECT_EQ(0, DrawerFailures);
  Driver().drawerCode = 0;
  EXPECT_EQ(1, AcionaGaveta());
  EXPECT_EQ(4, Driver().drawerCommands);
  EXPECT_EQ(1, DrawerFailures);
}

// With the control off, a counter of -3 does not suppress the command, and the failure reaches the
// caller as 0 instead of being hidden behind a 1.
TEST_F(AuthenticationDrawerTest, TheDrawerControlOffKeepsTheDrawerDriven) {
  Settings().options.drawerControl = 0;
  DrawerFailures = -3;
  Driver().drawerCode = 402;
  EXPECT_EQ(0, AcionaGaveta());
  EXPECT_EQ(1, Driver().drawerCommands);
  EXPECT_EQ(3, DrawerFailures);
}

// A payment method capacity of 0 makes the query fail with 0 and LastError 400. The state is
// written all the same, as 1, so callers must check the return value before using it.
TEST_F(AuthenticationDrawerTest, TheStateWithoutThePrintersData) {
  sale_.Area().capacity.PaymentMethodCapacity = 0;
  int32_t state = -1;
  EXPECT_EQ(0, VerificaEstadoGaveta(&state));
  EXPECT_EQ(1, state);
  EXPECT_EQ(400, LastError);
}

}  // namespace
