// The day and the queries through the library's exported functions against the emulated
// dot-matrix printer on COM7: the day opened with its X reading (and no supply for a zero
// value) and closed with the reduction, and after a receipt the counter, total and status
// queries answer what the printer's own state holds. Native only: the dot-matrix walk under Wine
// is the sale's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "matrix_printer_suite.h"
#include "platform/shared_library.h"
#include "testlib/control_client.h"

namespace {

using library_tests::ReadFile;

class MatrixDayExportsTest : public library_tests::MatrixPrinterSuite<MatrixDayExportsTest> {
 protected:
  static void SetUpTestSuite() { SetUpMatrixSuite("veltecf-matrix-day-"); }
  static void TearDownTestSuite() { TearDownMatrixSuite("KEEP_MATRIX_DAY_ROOT"); }
};

// The queries first: after the day's reduction the printer opens no document until the next day.
TEST_F(MatrixDayExportsTest, AfterAReceiptTheCountersTotalsAndStatusAreThePrinters) {
  auto abreCupom = Function<Text1>("ECF_AbreCupom");
  auto vendeItem = Function<SellItem>("ECF_VendeItem");
  auto iniciaFechamento = Function<Text3>("ECF_IniciaFechamentoCupom");
  auto efetuaForma = Function<Text2>("ECF_EfetuaFormaPagamento");
  auto terminaFechamento = Function<Text1>("ECF_TerminaFechamentoCupom");
  int32_t connected = 0;
  Ask("ECF_NumeroCupom", 7, &connected);
  const long long grossBefore = StateNumber("gross-sales");
  ASSERT_EQ(1, abreCupom(""));
  ASSERT_EQ(1, vendeItem("7891000100101", "ARROZ 5KG", "I", "I", "2", 2, "500", "$", "50"));
  ASSERT_EQ(1, iniciaFechamento("A", "$", "100"));
  ASSERT_EQ(1, efetuaForma("Dinheiro", "1050"));
  ASSERT_EQ(1, terminaFechamento("OBRIGADO"));
  std::map<std::string, std::string> st = State();
  ASSERT_EQ("none", st["document"]);

  // (export, answer width with its NUL, the answer the printer's state gives)
  const struct {
    const char* name;
    size_t width;
    std::string expected;
  } queries[] = {
      {"ECF_NumeroCupom", 7, Digits(StateNumber("coo"), 6)},
      {"ECF_RetornaCOO", 7, Digits(StateNumber("coo"), 6)},
      {"ECF_RetornaGNF", 7, Digits(StateNumber("gnf"), 6)},
      {"ECF_RetornaCRO", 5, Digits(StateNumber("cro"), 4)},
      {"ECF_RetornaCRZ", 5, Digits(StateNumber("crz"), 4)},
      {"ECF_NumeroReducoes", 5, Digits(StateNumber("crz"), 4)},
      {"ECF_NumeroCuponsCancelados", 5, Digits(StateNumber("cancelled-receipts"), 4)},
      {"ECF_GrandeTotal", 19, Digits(StateNumber("grand-total"), 18)},
      {"ECF_VendaBruta", 19, Digits(StateNumber("gross-sales"), 18)},
      {"ECF_Cancelamentos", 15, Digits(StateNumber("cancellations"), 14)},
      {"ECF_Descontos", 15, Digits(StateNumber("discounts"), 14)},
      {"ECF_Acrescimos", 15, Digits(StateNumber("surcharges"), 14)},
      {"ECF_StatusCupomFiscal", 2, "0"},
      {"ECF_VerificaZPendente", 2, st["fiscal-state"] == "2" ? "1" : "0"},
      {"ECF_VerificaHorarioVerao", 2, st["daylight-saving"] == "1" ? "1" : "0"},
  };
  for (const auto& q : queries) {
    SCOPED_TRACE(q.name);
    int32_t result = 0;
    EXPECT_EQ(q.expected, Ask(q.name, q.width, &result));
    EXPECT_EQ(1, result);
  }
  // The day's gross sales took the items (10,00); the discount and the surcharge are apart.
  EXPECT_EQ(1000, StateNumber("gross-sales") - grossBefore);
  EXPECT_EQ(50, StateNumber("discounts"));
  EXPECT_EQ(100, StateNumber("surcharges"));
  // The drawer state of the printer.
  auto gaveta = Function<Text1Out>("ECF_VerificaEstadoGavetaStr");
  char drawer[4] = "???";
  EXPECT_EQ(1, gaveta(drawer));
  EXPECT_STREQ(st["drawer"] == "open" ? "000" : "001", drawer);
}

TEST_F(MatrixDayExportsTest, TheDayOpensWithTheXReadingAndClosesWithTheReduction) {
  auto abertura = Function<Text2>("ECF_AberturaDoDia");
  auto fechamento = Function<NoArgument>("ECF_FechamentoDoDia");
  // The first call connects (the detection swaps to the dot-matrix driver).
  int32_t result = 0;
  Ask("ECF_NumeroCupom", 7, &result);
  client_->Command("clear-log");
  const long long coo = StateNumber("coo");
  const long long crz = StateNumber("crz");
  // A zero value: no supply, only the X reading.
  ASSERT_EQ(1, abertura("0", "Dinheiro"));
  EXPECT_EQ(std::vector<std::string>{"\x1B.13N}"}, DocumentCommands());
  EXPECT_EQ(coo + 1, StateNumber("coo"));
  EXPECT_EQ(crz, StateNumber("crz"));

  client_->Command("clear-log");
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(1, fechamento());
  const auto took = std::chrono::steady_clock::now() - started;
  // The reduction of an empty date and time reduces the printer's own day at its first send:
  // no refusal, no resynchronisation, no second reduction with the computer's date.
  EXPECT_EQ(std::vector<std::string>{"\x1B.14N}"}, DocumentCommands());
  for (const std::string& c : Commands()) EXPECT_EQ(std::string::npos, c.find("(refused)")) << c;
  // The call takes the 30 s pause after an accepted reduction and its reads, nothing spent on
  // refusals (they cost 3 s and more).
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 30000 + 2500);
  EXPECT_EQ(crz + 1, StateNumber("crz"));
  EXPECT_EQ("none", State()["document"]);
  const std::string log = ApiLog();
  EXPECT_NE(std::string::npos, log.find("função:  ECF_AberturaDoDia(\"0\",\"Dinheiro\")\r\n"));
  EXPECT_NE(std::string::npos, log.find("função:  ECF_FechamentoDoDia()\r\n"));
}

}  // namespace
