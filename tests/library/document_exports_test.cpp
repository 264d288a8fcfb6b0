// The day's non-fiscal documents through the library's exported functions (loaded as a program
// loads it) against the emulated MFD printer on COM7: a withdrawal and a supply, a non-fiscal
// receipt, the credit voucher linked to a card payment with its reprint, second copy and
// reversal, and the day's opening and closing. The printer's commands, its totals and the API
// log are read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "emulated_printer.h"

namespace {

using Text1 = int32_t(TEST_CALL*)(const char*);
using Text2 = int32_t(TEST_CALL*)(const char*, const char*);
using Text3 = int32_t(TEST_CALL*)(const char*, const char*, const char*);
using NoArgument = int32_t(TEST_CALL*)();
using SellItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*, int32_t,
                                     const char*, const char*, const char*);

using library_tests::Bodies;
using library_tests::WithoutRegisterReads;

class DocumentExportsTest : public library_tests::EmulatedPrinterSuite<DocumentExportsTest> {
 protected:
  static void SetUpTestSuite() {
    if (!StartPrinter("veltecf-document-exports-")) return;
    // A third totaliser, an income tagged with its legend index 3 ("#3" after 13 columns).
    client_->Command("non-fiscal +ENERGIA      #3");
    PlaceProgram();
    WriteProgramFile("VELTRANOX.INI", "[Sistema]\r\nLog=S\r\n");
    ClearApiLog();
    LoadLibrary();
  }
  static void TearDownTestSuite() { StopPrinter("KEEP_DOCUMENT_ROOT"); }

  void SetUp() override {
    library_tests::EmulatedPrinterSuite<DocumentExportsTest>::SetUp();
    if (IsSkipped()) return;
    WarmUpOnceAndClearTheLog();
  }
};

TEST_F(DocumentExportsTest, AWithdrawalAndASupply) {
  auto sangria = Function<Text1>("ECF_Sangria");
  auto suprimento = Function<Text2>("ECF_Suprimento");
  const std::string gnfBefore = StateOf("gnf");
  EXPECT_EQ(1, sangria("1500"));
  EXPECT_EQ(1, suprimento("2000", ""));
  const std::vector<std::string> expected = {
      "20", "21|Sangria|15,00", "07||2", "20", "21|Suprimento|20,00", "06|01|20,00|", "07||2",
  };
  EXPECT_EQ(expected, Commands());
  EXPECT_EQ("1500", StateOf("non-fiscal-total-1"));
  EXPECT_EQ("2000", StateOf("non-fiscal-total-2"));
  EXPECT_EQ("0", StateOf("document"));
  EXPECT_EQ(std::to_string(std::stoi(gnfBefore) + 2), StateOf("gnf"));
  // A letter in the value: refused before anything is sent.
  client_->Command("clear-log");
  EXPECT_EQ(-2, sangria("15A0"));
  EXPECT_TRUE(Commands().empty());
}

TEST_F(DocumentExportsTest, ANonFiscalReceiptInOneCall) {
  auto recebimento = Function<Text3>("ECF_RecebimentoNaoFiscal");
  EXPECT_EQ(1, recebimento("03", "1250", "Dinheiro"));
  const std::vector<std::string> expected = {"20", "21|ENERGIA      #3|12,50", "06|01|12,50|", "07||2"};
  EXPECT_EQ(expected, Commands());
  EXPECT_EQ("1250", StateOf("non-fiscal-total-3"));
  EXPECT_EQ("0", StateOf("document"));

  // Refused by the library, nothing sent: the withdrawal's and the supply's indexes, an index
  // without a totaliser, a zero and a malformed value, a missing form for an income.
  struct Case {
    const char* index;
    const char* value;
    const char* form;
    const char* line;
  } refused[] = {
      {"29", "100", "Dinheiro", "ERRO:  CODIGO 102  =  INDICE EXCEDE LIMITE MAX (LIM=28)"},
      {"05", "100", "Dinheiro", "ERRO:  CODIGO 102  =  INDICE EXCEDE LIMITE MAX (LIM=28)"},
      {"03", "0", "Dinheiro", "ERRO:  CODIGO 70  = RECEBIMENTO NULO"},
      {"03", "1X0", "Dinheiro", "ERRO:  CODIGO 98  = RECEBIMENTO INCONSISTENTE"},
      {"03", "100", nullptr, "ERRO: CODIGO 162 =  LEGENDA NÃO PODE SER NULL"},
      {"03", "100", "CHEQUE", "ERRO:  CODIGO 20  =  FORMA DE PAGAMENTO NÃO CADASTRADA"},
      {nullptr, "100", "Dinheiro", "ERRO: CODIGO 70 =  INDICE NÃO PODE SER NULL"},
      {"03", nullptr, "Dinheiro", "ERRO: CODIGO 90 =  VALOR NÃO PODE SER NULL"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.line);
    client_->Command("clear-log");
    ClearApiLog();
    EXPECT_EQ(c.form != nullptr && std::string(c.form) == "CHEQUE" ? -24 : -2,
              recebimento(c.index, c.value, c.form));
    EXPECT_TRUE(Commands().empty()) << ::testing::PrintToString(Commands());
    EXPECT_NE(std::string::npos, ApiLog().find(c.line));
  }
}

TEST_F(DocumentExportsTest, ALinkedCreditVoucherAfterACardPayment) {
  auto abreCupom = Function<Text1>("ECF_AbreCupom");
  auto vendeItem = Function<SellItem>("ECF_VendeItem");
  auto efetuaForma = Function<Text2>("ECF_EfetuaFormaPagamento");
  auto terminaFechamento = Function<Text1>("ECF_TerminaFechamentoCupom");
  auto abreVinculado = Function<Text3>("ECF_AbreComprovanteNaoFiscalVinculado");
  auto usaVinculado = Function<Text1>("ECF_UsaComprovanteNaoFiscalVinculado");
  auto fechaVinculado = Function<NoArgument>("ECF_FechaComprovanteNaoFiscalVinculado");
  ASSERT_EQ(1, abreCupom(""));
  ASSERT_EQ(1, vendeItem("001", "CAFE", "1800", "I", "1", 2, "1000", "", ""));
  ASSERT_EQ(1, efetuaForma("Cartao", "1000"));
  ASSERT_EQ(1, terminaFechamento(""));
  client_->Command("clear-log");
  const std::string cdcBefore = StateOf("cdc");
  EXPECT_EQ(1, abreVinculado("Cartao", "1000", "000001"));
  EXPECT_EQ(1, usaVinculado("VIA DO CLIENTE"));
  EXPECT_EQ(1, fechaVinculado());
  const std::vector<std::string> commands = Commands();
  ASSERT_EQ(3u, commands.size()) << ::testing::PrintToString(commands);
  // The form's position, the value and one instalment; the receipt number is not sent.
  EXPECT_EQ("50|02|10,00|1", commands[0]);
  // The text laid out for the printer: its font mark (SYN and "@") and the line end.
  EXPECT_EQ("25|%16@VIA DO CLIENTE%0A", commands[1]);
  EXPECT_EQ("07||2", commands[2]);
  EXPECT_EQ(std::to_string(std::stoi(cdcBefore) + 1), StateOf("cdc"));
  EXPECT_EQ("6", StateOf("last-voucher"));

  // A form the printer does not know: -24, nothing sent.
  client_->Command("clear-log");
  EXPECT_EQ(-24, abreVinculado("VALE", "1000", ""));
  EXPECT_TRUE(Commands().empty());
}

TEST_F(DocumentExportsTest, TheDayOpenedWithASupplyAndClosedWithTheReduction) {
  auto abertura = Function<Text2>("ECF_AberturaDoDia");
  auto fechamento = Function<NoArgument>("ECF_FechamentoDoDia");
  auto fechaXouZ = Function<NoArgument>("ECF_FechaRelatorioXouZ");
  EXPECT_EQ(1, abertura("10000", "Dinheiro"));
  std::vector<std::string> commands = Commands();
  const std::vector<std::string> opening = {"20", "21|Suprimento|100,00", "06|01|100,00|", "07||2", "15"};
  EXPECT_EQ(opening, commands);
  client_->Command("clear-log");
  // Without a value only the X reading.
  EXPECT_EQ(1, abertura("", ""));
  EXPECT_EQ(std::vector<std::string>{"15"}, Commands());
  client_->Command("clear-log");
  // Nothing open: nothing sent, 1.
  EXPECT_EQ(1, fechaXouZ());
  EXPECT_TRUE(Commands().empty());
  const std::string crzBefore = StateOf("crz");
  EXPECT_EQ(1, fechamento());
  commands = Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ("16", commands.back().substr(0, 2));
  EXPECT_EQ(std::to_string(std::stoi(crzBefore) + 1), StateOf("crz"));
  const std::string log = ApiLog();
  EXPECT_NE(std::string::npos, log.find("função:  ECF_FechamentoDoDia()"));
}

// A day left open past midnight: with the automatic Z on, the next document closes the day
// through the day-closing operation first; with it off the Z stays pending and the printer
// refuses the document.
TEST_F(DocumentExportsTest, ADayLeftOpenPastMidnight) {
  auto zauto = Function<Text1>("ECF_ZAUTO");
  auto sangria = Function<Text1>("ECF_Sangria");
  // The printer's state is read again after each command: a command makes the library see the
  // pending Z.
  auto fechaXouZ = Function<NoArgument>("ECF_FechaRelatorioXouZ");
  auto verifica = Function<NoArgument>("ECF_VerificaImpressoraLigada");

  EXPECT_EQ(1, zauto("N"));
  client_->Command("z-pending");
  EXPECT_EQ(1, verifica());
  client_->Command("clear-log");
  ClearApiLog();
  EXPECT_NE(1, sangria("500"));
  EXPECT_EQ("2", StateOf("fiscal-state"));
  std::vector<std::string> commands = Commands();
  EXPECT_EQ(commands.end(), std::find_if(commands.begin(), commands.end(),
                                         [](const std::string& c) { return c.compare(0, 2, "16") == 0; }));

  EXPECT_EQ(1, zauto("S"));
  EXPECT_EQ(1, fechaXouZ());
  client_->Command("clear-log");
  ClearApiLog();
  const std::string crzBefore = StateOf("crz");
  EXPECT_EQ(1, sangria("500"));
  commands = Commands();
  ASSERT_GE(commands.size(), 4u) << ::testing::PrintToString(commands);
  EXPECT_EQ("16", commands[0].substr(0, 2)) << ::testing::PrintToString(commands);
  EXPECT_EQ("21|Sangria|5,00", commands[commands.size() - 2]);
  EXPECT_EQ(std::to_string(std::stoi(crzBefore) + 1), StateOf("crz"));
  EXPECT_EQ("0", StateOf("fiscal-state"));
  const std::string log = ApiLog();
  const size_t automatic = log.find("Emissão automática da REDUÇÃO Z-conforme parametrização");
  EXPECT_NE(std::string::npos, automatic);
  EXPECT_NE(std::string::npos, log.find("função:  ECF_FechamentoDoDia()", automatic));

  // The movement-date query closes the pending day the same way, and answers no movement.
  auto dataMovimento = Function<Text1>("ECF_DataMovimento");
  client_->Command("z-pending");
  EXPECT_EQ(1, verifica());
  client_->Command("clear-log");
  char date[8] = {};
  EXPECT_EQ(1, dataMovimento(date));
  EXPECT_STREQ("000000", date);
  commands = Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ("16", commands.back().substr(0, 2)) << ::testing::PrintToString(commands);
  EXPECT_EQ(std::to_string(std::stoi(crzBefore) + 2), StateOf("crz"));
  EXPECT_EQ("0", StateOf("fiscal-state"));
  EXPECT_EQ(1, zauto("N"));
}

// After the day's reduction: a tax rate and a non-fiscal totaliser name programmed and read back
// from the printer's tables; a rate already there, one while the day has a sale, the currency
// symbol.
TEST_F(DocumentExportsTest, ProgrammingTheTables) {
  auto fechamento = Function<NoArgument>("ECF_FechamentoDoDia");
  auto programaAliquota = Function<int32_t(TEST_CALL*)(const char*, int32_t)>("ECF_ProgramaAliquota");
  auto nomeiaTotalizador =
      Function<int32_t(TEST_CALL*)(int32_t, const char*)>("ECF_NomeiaTotalizadorNaoSujeitoIcms");
  auto alteraSimbolo = Function<Text1>("ECF_AlteraSimboloMoeda");
  auto retornoAliquotas = Function<int32_t(TEST_CALL*)(char*)>("ECF_RetornoAliquotas");
  auto verificaTotalizadores = Function<int32_t(TEST_CALL*)(char*)>("ECF_VerificaTotalizadoresNaoFiscais");
  ASSERT_EQ(1, fechamento());
  client_->Command("clear-log");

  EXPECT_EQ(1, programaAliquota("2500", 0));
  std::vector<std::string> commands = Commands();
  ASSERT_EQ(1u, commands.size()) << ::testing::PrintToString(commands);
  // The whole table, the printer's positions first (from model G), the new rate at its end.
  EXPECT_EQ("32|01T18,00%25|02T12,00%25|03T7,00%25|01S5,00%25|T25,00%25", commands[0]);
  EXPECT_EQ("2500", StateOf("icms-rate-value-4"));
  char rates[256] = {};
  ASSERT_EQ(1, retornoAliquotas(rates));
  EXPECT_NE(std::string::npos, std::string(rates).find("2500")) << rates;

  // A rate the printer has already: refused by the library, nothing sent.
  client_->Command("clear-log");
  EXPECT_EQ(-2, programaAliquota("18,00", 0));
  EXPECT_TRUE(Commands().empty()) << ::testing::PrintToString(Commands());

  EXPECT_EQ(1, nomeiaTotalizador(4, "AGUA"));
  commands = Commands();
  ASSERT_EQ(1u, commands.size()) << ::testing::PrintToString(commands);
  EXPECT_EQ("37|-Sangria        |+Suprimento     |+ENERGIA      #3|+AGUA         #4", commands[0]);
  EXPECT_EQ("AGUA         #4", StateOf("non-fiscal-name-4"));
  char names[1024] = {};
  ASSERT_EQ(1, verificaTotalizadores(names));
  EXPECT_NE(std::string::npos, std::string(names).find("AGUA")) << names;
  // The same name and index again: a notice, 1, nothing sent.
  client_->Command("clear-log");
  ClearApiLog();
  EXPECT_EQ(1, nomeiaTotalizador(4, "AGUA"));
  EXPECT_TRUE(Commands().empty()) << ::testing::PrintToString(Commands());
  EXPECT_NE(std::string::npos, ApiLog().find("AVISO: IGNORADO PORQUE TOTALIZADOR JÁ PROGRAMADO!"));

  // The currency symbol is never programmed.
  EXPECT_EQ(-30, alteraSimbolo("US"));
  EXPECT_TRUE(Commands().empty());

  // With a sale in the day the printer refuses to program rates.
  auto abreCupom = Function<Text1>("ECF_AbreCupom");
  auto vendeItem = Function<SellItem>("ECF_VendeItem");
  auto cancelaCupom = Function<NoArgument>("ECF_CancelaCupom");
  ASSERT_EQ(1, abreCupom(""));
  ASSERT_EQ(1, vendeItem("001", "CAFE", "2500", "I", "1", 2, "400", "", ""));
  ASSERT_EQ(1, cancelaCupom());
  client_->Command("clear-log");
  EXPECT_NE(1, programaAliquota("3000", 0));
  commands = Commands();
  ASSERT_EQ(1u, commands.size()) << ::testing::PrintToString(commands);
  EXPECT_EQ("32|", commands[0].substr(0, 3));
  EXPECT_EQ("", StateOf("icms-rate-value-5"));
}

// A second calling thread finds the API lock held by a long operation (the day's Z, each of
// its printer's replies slowed down): after 4 x 1000 ms it gets 0 and the busy line, long before
// the reduction ends, which then answers 1.
TEST_F(DocumentExportsTest, ASecondThreadGetsTheBusyAnswerWhileTheDayCloses) {
  auto fechamento = Function<NoArgument>("ECF_FechamentoDoDia");
  auto verifica = Function<NoArgument>("ECF_VerificaImpressoraLigada");
  client_->Command("delay 1500");
  std::atomic<bool> closed{false};
  int32_t closing = -100;
  const auto start = std::chrono::steady_clock::now();
  std::thread closer([&] {
    closing = fechamento();
    closed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int32_t busy = verifica();
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const bool closedBefore = closed;
  closer.join();
  client_->Command("delay 0");
  EXPECT_EQ(0, busy);
  EXPECT_FALSE(closedBefore) << "the reduction ended before the second call gave up";
  EXPECT_GT(waited, 4.0);
  EXPECT_LT(waited, 8.0);
  EXPECT_EQ(1, closing);
  const std::string log = ApiLog();
  // The busy line (the log writer may break it) and the refused call's own lines.
  EXPECT_NE(std::string::npos, log.find("[[[ Chamada do aplicativo abaixo nao executada - retorno 0")) << log;
  EXPECT_NE(std::string::npos, log.find("função NÃO executada: ECF_VerificaImpressoraLigada()")) << log;
}

// The reset closes the port: the next gated call answers 0 without running and the one after it
// connects again.
TEST_F(DocumentExportsTest, TheResetStartsTheLibraryAfresh) {
  auto reseta = Function<NoArgument>("ECF_ResetaImpressora");
  auto verifica = Function<NoArgument>("ECF_VerificaImpressoraLigada");
  EXPECT_EQ(1, reseta());
  EXPECT_EQ(0, verifica());
  EXPECT_EQ(1, verifica());
  // The log writer breaks the long line after its parenthesis.
  EXPECT_NE(std::string::npos, ApiLog().find("função:  ECF_ResetaImpressora(\r\n....................     "
                                             "\") - fechando a porta e liberando a DLL!\""));
}

}  // namespace
