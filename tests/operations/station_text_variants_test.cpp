// The MFD authentication with a text and its one-line form, the drawer state as three digits and
// the version text: what reaches the printer, the answers by the printer's code, the deadlines of
// a dot-matrix printer, and the fixed widths with and without the NUL.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/result_mapping.h"
#include "operations/documents/day_control.h"
#include "operations/sale/sale_document_core.h"
#include "operations/station/authentication_drawer.h"
#include "platform/clock.h"
#include "protocol/printer_error_table.h"
#include "sale_test_device.h"
#include "support/api_log.h"
#include "support/text_helpers.h"
#include "testlib/settings_scope.h"

namespace {

using saletest::SaleDevice;
using saletest::SaleDriver;

// Replaces the authentication command: keeps the arguments of the latest call as one text and
// answers with a code the test sets. It bypasses SaleDriver's command list, so these calls do not
// appear in commands.
class AuthenticatingDriver : public SaleDriver {
 public:
  using SaleDriver::SaleDriver;
  int32_t Authenticate(const char* text, const char* extraText, int32_t timeoutMs) override {
    // Building a std::string from a null pointer is undefined, so this relies on the operation
    // replacing a missing text with an empty one, which the first test checks.
    authentication = std::string(text) + "|" + extraText + "|" + std::to_string(timeoutMs);
    return code;
  }
  std::string authentication;
  // Stays in force until a test changes it; it is not reset after a call.
  int32_t code = 0;
};

std::unique_ptr<ProtocolDriver> BuildAuthenticatingDriver(DeviceFacade* device, int32_t kind, const char*) {
  return std::make_unique<AuthenticatingDriver>(device, kind);
}

class StationTextVariantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetApiLogForTests();
    ResetResultMappingForTests();
    ResetAuthenticationDrawerForTests();
    AuthenticationPending = 0;
    g_nulTerminateOutputs = 1;
    // Replaces the model name that the SaleDevice constructor wrote; sale_ is a member, so it
    // already exists when SetUp runs.
    std::snprintf(sale_.Block().identification.modelName, sizeof sale_.Block().identification.modelName, "%s",
                  "IF QM5100");
  }
  // The flag is global and two tests set it to 0, so it is put back even when one of them fails
  // midway.
  void TearDown() override { g_nulTerminateOutputs = 1; }
  // The downcast is valid only because sale_ is constructed with BuildAuthenticatingDriver.
  AuthenticatingDriver& Driver() { return static_cast<AuthenticatingDriver&>(sale_.Driver()); }
  std::string Trail() const { return std::string(LogTrail); }

  testlib::SettingsScope settings_;
  // Declared after settings_, so it is constructed later and destroyed earlier: the paths its
  // constructor writes into Settings() fall within the scope's lifetime.
  SaleDevice sale_{&BuildAuthenticatingDriver};
};

TEST_F(StationTextVariantsTest, TheMfdAuthenticationSendsItsTextWithThePattern) {
  // The pattern 1,2,4 is sent as 804020, two hexadecimal digits for each number, and stays in
  // force for the later calls of this test.
  ASSERT_EQ(1, ProgramaCaracterAutenticacao("1,2,4"));
  DocumentStationCode = 205;
  ResetApiLogForTests();
  // The first argument appears in the call line but not in the command, which carries the text,
  // the pattern and a timeout of 10000 ms.
  EXPECT_EQ(1, AutenticacaoMFD("3", "PAGO"));
  EXPECT_EQ("PAGO|804020|10000", Driver().authentication);
  // The station's last outcome is cleared before the command.
  EXPECT_EQ(0u, DocumentStationCode);
  EXPECT_NE(std::string::npos, Trail().find("fun\xE7\xE3o:  ECF_AutenticacaoMFD(\"3\",\"PAGO\")\r\n"));
  // A missing text is sent empty and logged as null.
  EXPECT_EQ(1, AutenticacaoMFD(nullptr, nullptr));
  EXPECT_EQ("|804020|10000", Driver().authentication);
  EXPECT_NE(std::string::npos, Trail().find("fun\xE7\xE3o:  ECF_AutenticacaoMFD(\"null\",\"null\")\r\n"));
  // The one-line form: its own call line, the MFD one muted.
  ResetApiLogForTests();
  EXPECT_EQ(1, AutenticacaoStr("CONFERIDO"));
  EXPECT_EQ("CONFERIDO|804020|10000", Driver().authentication);
  EXPECT_NE(std::string::npos, Trail().find("fun\xE7\xE3o:  ECF_AutenticacaoStr(\"CONFERIDO\")\r\n"));
  EXPECT_EQ(std::string::npos, Trail().find("ECF_AutenticacaoMFD"));
  // The mute used for the inner call must be undone, or later operations would leave no call line.
  EXPECT_EQ(0, MuteCallLog);
}

TEST_F(StationTextVariantsTest, TheMfdAuthenticationAnswersByThePrintersCode) {
  // A printer without the mechanism answers 204: the operation returns -30 and LastError holds
  // -92, for both forms.
  Driver().code = 204;
  ResetApiLogForTests();
  EXPECT_EQ(-30, AutenticacaoMFD("1", "X"));
  EXPECT_EQ(-92, LastError);
  EXPECT_NE(std::string::npos,
            Trail().find("ERRO:  CODIGO 92  =  ECF N\xC3O POSSUI MECANISMO DE AUTENTICA\xC7\xC3O\r\n"));
  EXPECT_EQ(-30, AutenticacaoStr("X"));
  EXPECT_EQ(-92, LastError);
  // Codes 206 and 207 count as success (1) with LastError -166: the authentication stays pending,
  // with deadlines 20 and 40 seconds ahead.
  for (int32_t waiting : {206, 207}) {
    Driver().code = waiting;
    const uint32_t before = platform::TickCount();
    EXPECT_EQ(1, AutenticacaoMFD("1", "X")) << waiting;
    EXPECT_EQ(-166, LastError);
    EXPECT_EQ(1, AuthenticationPending);
    // The unsigned difference stays correct when the 32-bit tick count wraps; the one-second
    // margin covers the time the call itself takes.
    EXPECT_GE(AuthenticationDeadlines.first - before, 20000u);
    EXPECT_LT(AuthenticationDeadlines.first - before, 21000u);
    EXPECT_GE(AuthenticationDeadlines.second - before, 40000u);
    EXPECT_LT(AuthenticationDeadlines.second - before, 41000u);
  }
  // Code 0 clears the pending mark that the 207 round left set.
  Driver().code = 0;
  EXPECT_EQ(1, AutenticacaoMFD("1", "X"));
  EXPECT_EQ(0, AuthenticationPending);
}

TEST_F(StationTextVariantsTest, OnADotMatrixPrinterTheDocumentIsAwaitedUpToTheSecondDeadline) {
  // A dot-matrix printer's fabrication number is short.
  std::snprintf(sale_.Block().identification.fabricationNumber,
                sizeof sale_.Block().identification.fabricationNumber, "%s", "DR0112345");
  // Guards the premise: the number set by SaleDevice has 20 characters, this one 9.
  ASSERT_TRUE(IsMatrixPrinter());
  const uint32_t before = platform::TickCount();
  // The driver answers 0 here, which leaves nothing pending in the test above; on this printer the
  // authentication still becomes pending, with a first deadline of only 1 second.
  EXPECT_EQ(1, AutenticacaoMFD("1", "X"));
  EXPECT_EQ(1, AuthenticationPending);
  EXPECT_GE(AuthenticationDeadlines.first - before, 1000u);
  EXPECT_LT(AuthenticationDeadlines.first - before, 2000u);
  EXPECT_GE(AuthenticationDeadlines.second - before, 40000u);
  EXPECT_LT(AuthenticationDeadlines.second - before, 41000u);
}

TEST_F(StationTextVariantsTest, TheDrawerStateAsThreeDigits) {
  // The digits are the inverse of the sensor flag: 0 gives 001 and 1 gives 000. The expected texts
  // are built with an explicit length because they contain a NUL.
  const struct {
    uint8_t sensor;
    uint8_t nul;
    std::string written;
    const char* line;
  } cases[] = {
      {0, 1, std::string("001\0#", 5), "fun\xE7\xE3o:  ECF_VerificaEstadoGavetaStr(001)\r\n"},
      {0, 0, std::string("001##", 5), "fun\xE7\xE3o:  ECF_VerificaEstadoGavetaStr(001)\r\n"},
      {1, 1, std::string("000\0#", 5), "fun\xE7\xE3o:  ECF_VerificaEstadoGavetaStr(000)\r\n"},
  };
  for (const auto& c : cases) {
    sale_.Area().StatusFlags.flag2 = c.sensor;
    g_nulTerminateOutputs = c.nul;
    ResetApiLogForTests();
    // Set beforehand to show that the query leaves it unchanged.
    ItemCancelMark = 1;
    // One byte more than the three digits and the NUL need; the last '#' must survive.
    char state[5];
    std::memset(state, '#', sizeof state);
    EXPECT_EQ(1, VerificaEstadoGavetaStr(state));
    EXPECT_EQ(c.written, std::string(state, sizeof state));
    EXPECT_EQ(0, LastError);
    EXPECT_EQ(1, ItemCancelMark);
    EXPECT_NE(std::string::npos, Trail().find(c.line));
    // The numeric query's call line is muted.
    EXPECT_EQ(std::string::npos, Trail().find("ECF_VerificaEstadoGaveta("));
  }
  // Without the printer's data: the state is written, the numeric query's answer and its line,
  // LastError cleared after it.
  sale_.Area().capacity.PaymentMethodCapacity = 0;
  sale_.Area().StatusFlags.flag2 = 0;
  ResetApiLogForTests();
  char state[4] = "???";
  // The answer is 0 although the digits are written, so the text alone does not tell a caller that
  // the query failed.
  EXPECT_EQ(0, VerificaEstadoGavetaStr(state));
  EXPECT_STREQ("001", state);
  EXPECT_EQ(0, LastError);
  EXPECT_NE(std::string::npos, Trail().find("ERRO DE COMUNICA\xC7\xC3O - ECFT_VerificaEstadoGaveta()\r\n"));
}

// Without blanks the text is "10,20,30,40", and its first nine characters are "10,20,30,", with
// the last comma included.
TEST_F(StationTextVariantsTest, TheVersionTextIsItsFirstNineCharactersThatAreNotBlanks) {
  std::snprintf(Settings().start.libraryVersionText, sizeof Settings().start.libraryVersionText, "%s",
                "10, 20, 30, 40");
  char version[12];
  std::memset(version, '#', sizeof version);
  g_nulTerminateOutputs = 0;
  EXPECT_EQ(1, VersaoDll(version));
  // With the flag at 0 exactly nine bytes change, and the caller has to know the width.
  EXPECT_EQ(std::string("10,20,30,###", 12), std::string(version, 12));
  g_nulTerminateOutputs = 1;
  // Refilled so that the NUL at index 9 can be told from what the first call left.
  std::memset(version, '#', sizeof version);
  ResetApiLogForTests();
  EXPECT_EQ(1, VersaoDll(version));
  EXPECT_EQ(std::string("10,20,30,\0##", 12), std::string(version, 12));
  EXPECT_EQ(0, LastError);
  EXPECT_NE(std::string::npos, Trail().find("fun\xE7\xE3o:  ECF_VersaoDll(\"10,20,30,\")\r\n"));
}

}  // namespace
