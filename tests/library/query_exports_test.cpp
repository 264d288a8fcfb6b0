// Information queries through the library's exported functions (loaded as a program loads it)
// against the emulated MFD printer on COM7: counters, totals, payment forms, identification,
// tax rates, the clock and the status words answer what the printer's own state holds, before
// and (when the sale exports are in the library) after a receipt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "emulated_printer.h"
#include "platform/shared_library.h"
#include "testlib/control_client.h"

namespace {

using Buffer1 = int32_t(TEST_CALL*)(char*);
using Buffer2 = int32_t(TEST_CALL*)(char*, char*);
using NameBuffer = int32_t(TEST_CALL*)(const char*, char*);
using Integer1 = int32_t(TEST_CALL*)(int32_t*);
using Integer3 = int32_t(TEST_CALL*)(int32_t*, int32_t*, int32_t*);
using Text1 = int32_t(TEST_CALL*)(const char*);
using Text2 = int32_t(TEST_CALL*)(const char*, const char*);
using Text3 = int32_t(TEST_CALL*)(const char*, const char*, const char*);
using NoArgument = int32_t(TEST_CALL*)();
using SellItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*, int32_t,
                                     const char*, const char*, const char*);

// The value of a digit text (other characters skipped).
long long Number(const std::string& text) {
  long long value = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  }
  return value;
}

class QueryExportsTest : public library_tests::EmulatedPrinterSuite<QueryExportsTest> {
 protected:
  static void SetUpTestSuite() {
    if (!StartPrinter("veltecf-query-exports-")) return;
    // A fabrication number of its own and a restart (CRO 2), so that the answers are the printer's.
    client_->Command("fabrication QX0123456789ABCDEFGH");
    client_->Command("power-cycle");

    PlaceProgram();
    LoadLibrary();
  }

  static void TearDownTestSuite() {
    if (library_ != nullptr) {
      // As a program ends its day: the port closed before the library is let go.
      using Close = int32_t(TEST_CALL*)();
      if (auto close = reinterpret_cast<Close>(library_->Resolve("ECF_FechaPortaSerial"))) close();
    }
    StopPrinter(nullptr);
  }

  std::map<std::string, std::string> State() {
    std::map<std::string, std::string> state;
    for (const std::string& line : client_->Command("state")) {
      const size_t blank = line.find(' ');
      if (blank != std::string::npos) state[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return state;
  }

  // A text answer of a one-buffer query, with its return value.
  std::string Ask(const char* name, int32_t expected = 1) {
    Buffer1 f = Function<Buffer1>(name);
    if (f == nullptr) return std::string();
    std::vector<char> buffer(4096, 'x');
    EXPECT_EQ(expected, f(buffer.data())) << name;
    return std::string(buffer.data());
  }

  // The counters, totals and payment forms against the printer's state.
  void ExpectThePrintersFigures() {
    std::map<std::string, std::string> st = State();
    const std::string coo = Ask("ECF_NumeroCupom");
    EXPECT_EQ(6u, coo.size());
    EXPECT_EQ(Number(st["coo"]), Number(coo));
    const std::string crz = Ask("ECF_NumeroReducoes");
    EXPECT_EQ(4u, crz.size());
    EXPECT_EQ(Number(st["crz"]), Number(crz));
    const std::string cro = Ask("ECF_NumeroIntervencoes");
    EXPECT_EQ(4u, cro.size());
    EXPECT_EQ(Number(st["cro"]), Number(cro));
    const std::string gnf = Ask("ECF_NumeroOperacoesNaoFiscais");
    EXPECT_EQ(6u, gnf.size());
    EXPECT_EQ(Number(st["gnf"]), Number(gnf));
    const std::string grandTotal = Ask("ECF_GrandeTotal");
    EXPECT_EQ(18u, grandTotal.size());
    EXPECT_EQ(Number(st["grand-total"]), Number(grandTotal));
    for (int i = 0; i < 3; ++i) {
      const std::string icms = Ask(i == 0 ? "ECF_Acrescimos" : i == 1 ? "ECF_Descontos" : "ECF_Cancelamentos");
      EXPECT_EQ(14u, icms.size());
      EXPECT_EQ(Number(st["icms-totaliser-" + std::to_string(i + 1)]), Number(icms)) << i;
    }

    NameBuffer valorForma = Function<NameBuffer>("ECF_ValorFormaPagamento");
    ASSERT_NE(nullptr, valorForma);
    char buffer[64];
    // By name and by number.
    ASSERT_EQ(1, valorForma(st["payment-name-1"].c_str(), buffer));
    EXPECT_EQ(14u, std::strlen(buffer));
    EXPECT_EQ(Number(st["payment-total-1"]), Number(buffer));
    ASSERT_EQ(1, valorForma("2", buffer));
    EXPECT_EQ(Number(st["payment-total-2"]), Number(buffer));
    EXPECT_EQ(-24, valorForma("FORMA QUE NAO HA", buffer));
    EXPECT_EQ(std::string(), std::string(buffer));
  }
};

TEST_F(QueryExportsTest, CountersTotalsAndIdentificationAreThePrinters) {
  // The first call connects to the printer.
  ExpectThePrintersFigures();
  std::map<std::string, std::string> st = State();
  EXPECT_EQ(2, Number(st["cro"]));

  // The last 15 characters of a 20-character fabrication number; the firmware 01.00.05 as 0005.
  EXPECT_EQ(st["fabrication"].substr(5), Ask("ECF_NumeroSerie"));
  EXPECT_EQ("0005", Ask("ECF_VersaoFirmware"));
  // The printer's rates 18,00, 12,00 and 7,00 (ICMS) and 5,00 (ISS), in their positions.
  EXPECT_EQ("1800,1200,0700,0500" + std::string(60, ' '), Ask("ECF_RetornoAliquotas"));
  EXPECT_EQ(79u, Ask("ECF_VerificaAliquotasIss").size());
  EXPECT_EQ(3015u, Ask("ECF_VerificaFormasPagamento").size());
  EXPECT_EQ(2199u, Ask("ECF_VerificaRecebimentoNaoFiscal").size());

  // Nothing open, no flag; the printer's status healthy.
  Integer1 flagsFiscais = Function<Integer1>("ECF_FlagsFiscais");
  ASSERT_NE(nullptr, flagsFiscais);
  int32_t flags = -1;
  EXPECT_EQ(1, flagsFiscais(&flags));
  EXPECT_EQ(0, flags & (1 | 2 | 32));
  Integer3 estado = Function<Integer3>("ECF_VerificaEstadoImpressora");
  ASSERT_NE(nullptr, estado);
  int32_t ack = 0;
  int32_t st1 = -1;
  int32_t st2 = -1;
  EXPECT_EQ(1, estado(&ack, &st1, &st2));
  EXPECT_EQ(6, ack);

  // Not offered by these printers.
  EXPECT_EQ("0000", Ask("ECF_MinutosLigada", -30));
}

// A document the printer made whose answer was lost on the way (a receipt's opening, an X
// reading): once the printer answers again, the counters are read again before a query answers
// from them.
TEST_F(QueryExportsTest, CountersAfterALostAnswerAreThePrinters) {
  Text1 abreCupom = Function<Text1>("ECF_AbreCupom");
  NoArgument cancelaCupom = Function<NoArgument>("ECF_CancelaCupom");
  NoArgument leituraX = Function<NoArgument>("ECF_LeituraX");
  ASSERT_TRUE(abreCupom != nullptr && cancelaCupom != nullptr && leituraX != nullptr);
  const struct {
    const char* fault;
    std::function<int32_t()> call;
    const char* lost;
  } cases[] = {
      {"lose-replies 1 15", [&] { return leituraX(); }, "15 (reply lost)"},
      {"lose-replies 1 1", [&] { return abreCupom(""); }, "01 (reply lost)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const long long before = Number(Ask("ECF_NumeroCupom"));  // the first call connects
    EXPECT_EQ(Number(State()["coo"]), before);
    client_->Command("clear-log");
    client_->Command(c.fault);
    c.call();
    const std::vector<std::string> sent = library_tests::Bodies(client_->Command("commands"));
    EXPECT_NE(sent.end(), std::find(sent.begin(), sent.end(), c.lost)) << ::testing::PrintToString(sent);
    std::map<std::string, std::string> st = State();
    ASSERT_EQ(before + 1, Number(st["coo"]));
    EXPECT_EQ(Number(st["coo"]), Number(Ask("ECF_NumeroCupom")));
    ExpectThePrintersFigures();
  }
  cancelaCupom();
}

TEST_F(QueryExportsTest, PrinterClockIsToday) {
  Buffer2 dataHora = Function<Buffer2>("ECF_DataHoraImpressora");
  ASSERT_NE(nullptr, dataHora);
  auto today = [] {
    std::time_t now = std::time(nullptr);
    char text[8];
    std::strftime(text, sizeof text, "%d%m%y", std::localtime(&now));
    return std::string(text);
  };
  const std::string before = today();
  char date[16];
  char time[16];
  ASSERT_EQ(1, dataHora(date, time));
  const std::string after = today();
  EXPECT_TRUE(date == before || date == after) << date;
  EXPECT_EQ(6u, std::strlen(time));
}

TEST_F(QueryExportsTest, AfterAReceiptTheCountersAndTotalsAdvanceAsThePrintersDo) {
  auto abreCupom = reinterpret_cast<Text1>(library_->Resolve("ECF_AbreCupom"));
  auto vendeItem = reinterpret_cast<SellItem>(library_->Resolve("ECF_VendeItem"));
  auto iniciaFechamento = reinterpret_cast<Text3>(library_->Resolve("ECF_IniciaFechamentoCupom"));
  auto efetuaForma = reinterpret_cast<Text2>(library_->Resolve("ECF_EfetuaFormaPagamento"));
  auto terminaFechamento = reinterpret_cast<Text1>(library_->Resolve("ECF_TerminaFechamentoCupom"));
  if (abreCupom == nullptr || vendeItem == nullptr || iniciaFechamento == nullptr || efetuaForma == nullptr ||
      terminaFechamento == nullptr) {
    GTEST_SKIP() << "the sale exports are not in this library";
  }
  const long long cooBefore = Number(Ask("ECF_NumeroCupom"));
  ASSERT_EQ(1, abreCupom(""));
  ASSERT_EQ(1, vendeItem("7891000100101", "ARROZ 5KG", "F", "I", "2", 2, "1000", "", ""));
  ASSERT_EQ(1, iniciaFechamento("D", "$", "100"));
  ASSERT_EQ(1, efetuaForma("Dinheiro", "2500"));
  ASSERT_EQ(1, terminaFechamento("OBRIGADO"));
  ExpectThePrintersFigures();
  EXPECT_EQ(cooBefore + 1, Number(Ask("ECF_NumeroCupom")));
}

}  // namespace
