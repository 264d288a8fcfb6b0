// The cheque exports against the emulated MFD printer on COM7: a cheque filled and its copy with
// the exact commands, the station's status while the printer waits for the cheque and after it
// was filled, a MICR reading, a layout programmed (the printer's layouts first given back from
// the layout file made of its listing) and the layouts listed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "emulated_printer.h"
#include "testlib/registry_store.h"

namespace {

using NoArgument = int32_t(TEST_CALL*)();
using Text1 = int32_t(TEST_CALL*)(const char*);
using Text2 = int32_t(TEST_CALL*)(const char*, const char*);
using Text6 = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*,
                                  const char*);
using Text8 = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*,
                                  const char*, const char*, const char*);
using Integer1 = int32_t(TEST_CALL*)(int32_t*);
using IntegerIntegerText = int32_t(TEST_CALL*)(int32_t, int32_t, const char*);
using Output1 = int32_t(TEST_CALL*)(char*);

using library_tests::Bodies;
using library_tests::WithoutRegisterReads;

class ChequeExportsTest : public library_tests::EmulatedPrinterSuite<ChequeExportsTest> {
 protected:
  static void SetUpTestSuite() {
    if (!StartPrinter("veltecf-cheque-exports-")) return;
    PlaceProgram();
    WriteProgramFile("VELTRANOX.INI", "[Sistema]\r\nLog=S\r\n");
    std::error_code ec;
    std::filesystem::remove(DataFile("CHEQUE-LEIAUTE.TXT"), ec);
    ClearApiLog();
    LoadLibrary();
  }
  static void TearDownTestSuite() {
    testlib::ClearStoredRegistrySettings();
    std::error_code ec;
    std::filesystem::remove(DataFile("CHEQUE-LEIAUTE.TXT"), ec);
    StopPrinter("KEEP_CHEQUE_ROOT");
  }
  // The data directory is the root of drive C in these settings.
  static std::filesystem::path DataFile(const char* name) { return std::filesystem::path(drive_) / name; }

  std::vector<std::string> Sent(const std::string& number = std::string()) {
    std::vector<std::string> kept;
    for (const std::string& b : WithoutRegisterReads(Bodies(client_->Command("commands"))))
      if (b.compare(0, number.size(), number) == 0) kept.push_back(b);
    return kept;
  }
};

// The cheque command as the printer receives it: bank, amount, the currency words of the
// document data (blank-padded, cut to 20), payee, city, date, the two flags (the second 'S': the
// message in the long field), the short and the long text, the digit, the time-out, the option
// character and the last digit.
const char kCheque[] =
    "14|237|12,34|REAL               |REAIS               |FULANO DE "
    "TAL|RECIFE|28/12/2026|N|S||OBRIGADO|0|25000| |0";

TEST_F(ChequeExportsTest, AChequeItsCopyTheStationAndTheMicrLine) {
  ASSERT_EQ(1, Function<Text1>("ECF_ProgramaMoedaSingular")("REAL"));
  ASSERT_EQ(1, Function<Text1>("ECF_ProgramaMoedaPlural")("REAIS"));
  ASSERT_EQ(1, Function<Text2>("ECF_IncluiCidadeFavorecido")("OLINDA", "PADARIA"));
  client_->Command("clear-log");
  ASSERT_EQ(1, Function<Text6>("ECF_ImprimeCheque")("237", "12,34", "FULANO DE TAL", "RECIFE", "28/12/26",
                                                    "OBRIGADO"));
  EXPECT_EQ(std::vector<std::string>{kCheque}, Sent());
  client_->Command("clear-log");
  ASSERT_EQ(1, Function<NoArgument>("ECF_ImprimeCopiaCheque")());
  // The copy sends the value as the 14 digits the document data kept.
  EXPECT_EQ(
      std::vector<std::string>{
          "14|237|000000000012,34|REAL               |REAIS               |FULANO DE TAL|"
          "RECIFE|28/12/2026|N|S||OBRIGADO|0|25000| |0"},
      Sent());
  EXPECT_NE(std::string::npos, ApiLog().find("fun\xE7\xE3o:  ECF_ImprimeCopiaCheque()\r\n"));

  // The station waits for the cheque during 3 register reads: the filling answers 1 at once,
  // the status says 4 until the cheque is in and filled, then 1.
  auto status = Function<Integer1>("ECF_VerificaStatusCheque");
  int32_t value = -1;
  ASSERT_EQ(1, status(&value));
  EXPECT_EQ(1, value);
  client_->Command("cheque-station insert 3");
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(1, Function<Text6>("ECF_ImprimeCheque")("1", "5,00", "", "", "281226", ""));
  ASSERT_EQ(1, status(&value));
  EXPECT_EQ(4, value);
  int checks = 0;
  while (value == 4 && checks < 400) {
    ASSERT_EQ(1, status(&value));
    ++checks;
  }
  EXPECT_EQ(1, value) << checks << " checks";
  // Done within a bounded time: the filling's own 3 s and the three reads.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  char text[8] = {};
  ASSERT_EQ(1, Function<Output1>("ECF_VerificaStatusChequeStr")(text));
  EXPECT_STREQ("001", text);

  client_->Command("micr <00100023<0090000015>012345678901:");
  client_->Command("clear-log");
  char line[64] = {};
  ASSERT_EQ(1, Function<Output1>("ECF_LeituraCodigoMICR")(line));
  EXPECT_STREQ("<00100023<0090000015>012345678901:", line);
  EXPECT_EQ(std::vector<std::string>{"24|1|1|10000"}, Sent());
  ASSERT_EQ(1, Function<NoArgument>("ECF_LiberarCheque")());
}

TEST_F(ChequeExportsTest, ALayoutProgrammedAndListed) {
  client_->Command("clear-log");
  ASSERT_EQ(1, Function<Text2>("ECF_ProgramarLeiauteCheque")(
                   "341", "001002003004005006007008009010011012013014015ITAU"));
  // The printer's own layout (listed at the connection) is given back from the new layout file
  // with the marker after it, then the new layout goes.
  // (The emulator's layout text is blank-padded to its 20 characters.)
  EXPECT_EQ((std::vector<std::string>{"38|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|BANCO EMULADO       ",
                                      "38|999|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|(***) BANCO EMULADO ",
                                      "38|341|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|ITAU"}),
            Sent("38|"));
  const std::string file = library_tests::ReadFile(DataFile("CHEQUE-LEIAUTE.TXT"));
  EXPECT_EQ(
      "001|001001001001001001001001001001001001001001001BANCO EMULADO       \r\n"
      "341|001002003004005006007008009010011012013014015ITAU\r\n",
      file);

  // Programmed again: the printer holds the marker now, nothing is given back.
  client_->Command("clear-log");
  ASSERT_EQ(1, Function<Text2>("ECF_ProgramarLeiauteCheque")(
                   "1", "010010010010010010010010010010010010010010010BANCO"));
  EXPECT_EQ(std::vector<std::string>{"38|1|10|10|10|10|10|10|10|10|10|10|10|10|10|10|10|BANCO"}, Sent("38|"));

  ASSERT_EQ(1, Function<NoArgument>("ECF_LeituraLeiautesCheques")());
  const std::string listing = library_tests::ReadFile(DataFile("RETORNO.TXT"));
  // The printer's table in its order: its layout of bank 1 replaced, the marker, the new one.
  EXPECT_EQ(
      "001|010010010010010010010010010010010010010010010BANCO\r\n"
      "999|001001001001001001001001001001001001001001001(***) BANCO EMULADO \r\n"
      "341|001002003004005006007008009010011012013014015ITAU\r\n",
      listing);
}

// The other names of the cheque set, once each: the MFD filling with its flag (0: the message
// in the short field) and option character, the alternative filling (its five texts in their
// own order, no message; a bank the printer's table does not hold, so no layout goes first), the release
// under its two other names, the MFD reading of the magnetic line, and the four exports no printer offers,
// which send nothing.
TEST_F(ChequeExportsTest, TheOtherChequeNamesSendTheirCommands) {
  auto mfd = Function<Text8>("ECF_ImprimeChequeMFD");
  ASSERT_EQ(1, Function<Text1>("ECF_ProgramaMoedaSingular")("REAL"));
  ASSERT_EQ(1, Function<Text1>("ECF_ProgramaMoedaPlural")("REAIS"));
  ASSERT_EQ(1, Function<Text2>("ECF_IncluiCidadeFavorecido")("OLINDA", "PADARIA"));
  const std::string payee = "PADARIA" + std::string(73, ' ');
  const std::string city = "OLINDA" + std::string(24, ' ');
  client_->Command("clear-log");
  ASSERT_EQ(1, mfd("237", "12,34", "", "", "28/12/26", "OBRIGADO", "0", "X"));
  // The empty option sets the option character back to a blank.
  ASSERT_EQ(1, mfd("237", "12,34", "", "", "28/12/26", "OBRIGADO", "1", ""));
  ASSERT_EQ(1, Function<Text6>("ECF_ImprimirCheque")("104", "RECIFE", "01/05/24", "FULANO", "1,00", "X"));
  EXPECT_EQ(
      (std::vector<std::string>{
          "14|237|12,34|REAL               |REAIS               |" + payee + "|" + city +
              "|28/12/2026|N|S|OBRIGADO||0|25000|X|0",
          "14|237|12,34|REAL               |REAIS               |" + payee + "|" + city +
              "|28/12/2026|N|S||OBRIGADO|0|25000| |0",
          "14|104|1,00|REAL               |REAIS               |FULANO|RECIFE|01/05/2024|N|S|||0|25000| |0"}),
      Sent());
  // Its call line names the five texts and, in sixth place, that the position is not used.
  const std::string log = ApiLog();
  EXPECT_NE(std::string::npos,
            log.find("\"104\",\"RECIFE\",\"01/05/24\",\"FULANO\",\"1,00\",\"posi\xE7\xE3o ignorada\")"))
      << log;

  client_->Command("clear-log");
  EXPECT_EQ(1, Function<NoArgument>("ECF_CancelaImpressaoCheque")());
  EXPECT_EQ(1, Function<NoArgument>("ECF_CancelarCheque")());
  EXPECT_EQ((std::vector<std::string>{"47", "47"}), Sent());

  client_->Command("micr <34100023<0090000015>012345678901:");
  client_->Command("clear-log");
  char line[64] = {};
  ASSERT_EQ(1, Function<Output1>("ECF_LeituraChequeMFD")(line));
  EXPECT_STREQ("<34100023<0090000015>012345678901:", line);
  EXPECT_EQ(std::vector<std::string>{"24|1|1|10000"}, Sent());

  client_->Command("clear-log");
  char status[8] = "#######";
  EXPECT_EQ(-30, Function<IntegerIntegerText>("ECF_ImprimeInformacaoChequeMFD")(1, 2, "TEXTO"));
  EXPECT_EQ(-30, Function<Text1>("ECF_ImprimirVersoCheque")("VERSO"));
  EXPECT_EQ(-30, Function<Output1>("ECF_StatusCheque")(status));
  EXPECT_EQ(1, Function<Text1>("ECF_TempoEsperaCheque")("30"));
  // Its output is emptied before the call and not written after.
  EXPECT_EQ(std::string("\0######", 7), std::string(status, 7));
  EXPECT_TRUE(Sent().empty()) << ::testing::PrintToString(Sent());
}

// A printer that refuses the filling with its mechanical fault (a jammed cheque) or with its own
// time-out (code 52, no cheque came): the call ends within a bounded time with the printer's
// code and its text in the log, and a status check afterwards sees the station idle.
TEST_F(ChequeExportsTest, AJammedOrTimedOutChequeEndsWithThePrintersCode) {
  const struct {
    const char* what;
    const char* script;
    const char* logged;
  } cases[] = {
      {"jam", "refuse 1 121 8080808080 14", "LPT1 ERRO MECANICO"},
      {"time-out", "refuse 1 52 8080808080 14", "TEMPO ESGOTADO DE REL GERENCIAL/TEF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearApiLog();
    client_->Command(c.script);
    client_->Command("clear-log");
    const auto start = std::chrono::steady_clock::now();
    const int32_t answer = Function<Text6>("ECF_ImprimeCheque")("237", "3,00", "", "", "281226", "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_LT(answer, 0);
    EXPECT_EQ(1u, Sent("14|237|3,00|").size());
    EXPECT_NE(std::string::npos, ApiLog().find(c.logged)) << ApiLog();
    int32_t value = -1;
    EXPECT_EQ(1, Function<Integer1>("ECF_VerificaStatusCheque")(&value));
    EXPECT_EQ(1, value);
  }
}

// The wait for the cheque holds the library while the printer asks for it: a second caller
// meanwhile gets the busy answer (0 after its 4 x 1000 ms wait), and the cheque goes once the
// operator put it in.
TEST_F(ChequeExportsTest, ASecondCallerIsBusyWhileTheChequeWaits) {
  auto cheque = Function<Text6>("ECF_ImprimeCheque");
  auto status = Function<Integer1>("ECF_VerificaStatusCheque");
  client_->Command("cheque-station insert 100000");
  ASSERT_EQ(1, cheque("1", "5,00", "", "", "281226", ""));  // the printer asks for the cheque
  client_->Command("clear-log");
  std::atomic<int32_t> second{-1};
  std::thread waiting([&] { second = cheque("237", "7,00", "", "", "281226", ""); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int32_t value = -1;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(0, status(&value));
  const auto busyFor = std::chrono::steady_clock::now() - start;
  EXPECT_LT(busyFor, std::chrono::seconds(10));
  EXPECT_EQ(-1, second.load());  // still waiting for the cheque
  EXPECT_NE(std::string::npos,
            ApiLog().find("[[[ Chamada do aplicativo abaixo nao executada - retorno 0: biblioteca"));
  client_->Command("cheque-station in");
  waiting.join();
  EXPECT_EQ(1, second.load());
  EXPECT_EQ(1u, Sent("14|237|7,00|").size());
}

}  // namespace
