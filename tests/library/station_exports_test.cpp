// The document station's and the cash drawer's exports against the emulated MFD printer on COM7:
// the drawer opened and its state read back, the authentication pattern sent with the
// authentication.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "emulated_printer.h"
#include "testlib/registry_store.h"

namespace {

using NoArgument = int32_t(TEST_CALL*)();
using Text1 = int32_t(TEST_CALL*)(const char*);
using Integer1 = int32_t(TEST_CALL*)(int32_t*);

using library_tests::Bodies;

class StationExportsTest : public library_tests::EmulatedPrinterSuite<StationExportsTest> {
 protected:
  static void SetUpTestSuite() {
    if (!StartPrinter("veltecf-station-exports-")) return;
    PlaceProgram();
    WriteProgramFile("VELTRANOX.INI", "[Sistema]\r\nLog=S\r\n");
    ClearApiLog();
    LoadLibrary();
  }
  static void TearDownTestSuite() {
    testlib::ClearStoredRegistrySettings();
    StopPrinter("KEEP_STATION_ROOT");
  }

  std::vector<std::string> Sent(const std::string& number) {
    std::vector<std::string> kept;
    for (const std::string& b : Bodies(client_->Command("commands")))
      if (b.compare(0, number.size(), number) == 0) kept.push_back(b);
    return kept;
  }
};

TEST_F(StationExportsTest, TheDrawerOpensAndItsStateReadsOpen) {
  auto estado = Function<Integer1>("ECF_VerificaEstadoGaveta");
  int32_t state = -1;
  ASSERT_EQ(1, estado(&state));
  EXPECT_EQ(1, state);  // closed
  client_->Command("clear-log");
  ASSERT_EQ(1, Function<NoArgument>("ECF_AcionaGaveta")());
  EXPECT_EQ(std::vector<std::string>{"11"}, Sent("11"));
  ASSERT_EQ(1, estado(&state));
  EXPECT_EQ(0, state);  // open
  EXPECT_NE(std::string::npos, ApiLog().find("função:  ECF_AcionaGaveta()\r\n"));
}

TEST_F(StationExportsTest, TheAuthenticationCarriesTheProgrammedPattern) {
  ASSERT_EQ(1, Function<Text1>("ECF_ProgramaCaracterAutenticacao")("1,2,4"));
  client_->Command("clear-log");
  ASSERT_EQ(1, Function<NoArgument>("ECF_Autenticacao")());
  EXPECT_EQ(std::vector<std::string>{"09||804020|10000"}, Sent("09"));
}

// The authentication on each answer of the station, the same command on the wire each time: done
// at once (1); the printer waiting for the document (206) is a success too (1, the document is
// then authenticated by the printer); a jammed document (121) and the printer's time-out (52)
// answer negative with the printer's text; each within a bounded time.
TEST_F(StationExportsTest, TheAuthenticationEndsWithinBoundedTimeOnEachStationAnswer) {
  ASSERT_EQ(1, Function<Text1>("ECF_ProgramaCaracterAutenticacao")("1,2,4"));
  const struct {
    const char* what;
    const char* script;
    bool done;
    const char* logged;
  } cases[] = {
      {"done", nullptr, true, nullptr},
      {"waiting for the document", "refuse 1 206 8080808080 9", true, nullptr},
      {"jam", "refuse 1 121 8080808080 9", false, "LPT1 ERRO MECANICO"},
      {"time-out", "refuse 1 52 8080808080 9", false, "TEMPO ESGOTADO DE REL GERENCIAL/TEF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearApiLog();
    if (c.script != nullptr) client_->Command(c.script);
    client_->Command("clear-log");
    const auto start = std::chrono::steady_clock::now();
    const int32_t answer = Function<NoArgument>("ECF_Autenticacao")();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(std::vector<std::string>{"09||804020|10000"}, Sent("09"));
    if (c.done) {
      EXPECT_EQ(1, answer);
    } else {
      EXPECT_LT(answer, 0);
      EXPECT_NE(std::string::npos, ApiLog().find(c.logged)) << ApiLog();
    }
  }
}

}  // namespace
