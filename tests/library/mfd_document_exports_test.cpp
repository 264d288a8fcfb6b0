// The MFD export set through the library's exported functions against the emulated MFD printer
// on COM7: a receipt with item adjustments, a cancelled surcharge, a subtotal discount and two
// payments (one with a form programmed by the call before); the non-fiscal receipt done step by
// step; the credit voucher with its reprint, second copy and reversal; a named management report.
// The printer's commands are read back and its totals compared with the library's queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "emulated_printer.h"

namespace {

using Text1 = int32_t(TEST_CALL*)(const char*);
using Text2 = int32_t(TEST_CALL*)(const char*, const char*);
using Text3 = int32_t(TEST_CALL*)(const char*, const char*, const char*);
using Text4 = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*);
using Text6 = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*,
                                  const char*);
using NoArgument = int32_t(TEST_CALL*)();
using Output1 = int32_t(TEST_CALL*)(char*);
using TextOutput = int32_t(TEST_CALL*)(const char*, char*);
using SellItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*, int32_t,
                                     const char*, const char*, const char*);

using library_tests::Bodies;
using library_tests::WithoutRegisterReads;

class MfdDocumentExportsTest : public library_tests::EmulatedPrinterSuite<MfdDocumentExportsTest> {
 protected:
  static void SetUpTestSuite() {
    if (!StartPrinter("veltecf-mfd-document-exports-")) return;
    client_->Command("non-fiscal +ENERGIA      #3");
    PlaceProgram();
    WriteProgramFile("VELTRANOX.INI", "[Sistema]\r\nLog=S\r\n");
    ClearApiLog();
    LoadLibrary();
  }
  static void TearDownTestSuite() { StopPrinter("KEEP_MFD_DOCUMENT_ROOT"); }

  void SetUp() override {
    library_tests::EmulatedPrinterSuite<MfdDocumentExportsTest>::SetUp();
    if (IsSkipped()) return;
    WarmUpOnceAndClearTheLog();
    ClearApiLog();
  }

  // A query's answer as a number of cents.
  static long long Cents(const char* text) { return std::stoll(std::string(text)); }
};

TEST_F(MfdDocumentExportsTest, AReceiptOfTheMfdSet) {
  auto programaForma = Function<Text2>("ECF_ProgramaFormaPagamentoMFD");
  auto abreCupom = Function<Text3>("ECF_AbreCupomMFD");
  auto vendeItem = Function<SellItem>("ECF_VendeItem");
  auto ajusteItem = Function<Text4>("ECF_AcrescimoDescontoItemMFD");
  auto cancelaAjusteItem = Function<Text2>("ECF_CancelaAcrescimoDescontoItemMFD");
  auto ajusteSubtotal = Function<Text3>("ECF_AcrescimoDescontoSubtotalMFD");
  auto efetuaForma = Function<Text4>("ECF_EfetuaFormaPagamentoMFD");
  auto subTotaliza = Function<NoArgument>("ECF_SubTotalizaCupomMFD");
  auto terminaFechamento = Function<Text1>("ECF_TerminaFechamentoCupom");

  EXPECT_EQ(1, programaForma("Vale", "0"));
  // The same name and kind again: nothing new is sent.
  EXPECT_EQ(1, programaForma("Vale", "0"));
  EXPECT_EQ("Vale", StateOf("payment-name-3"));
  EXPECT_EQ(1, abreCupom("12345678909", "JOSE DA SILVA", "RUA A 10"));
  EXPECT_EQ(1, vendeItem("001", "ARROZ", "1800", "I", "1", 2, "2000", "", ""));
  EXPECT_EQ(1, vendeItem("002", "FEIJAO", "1800", "I", "1", 2, "1000", "", ""));
  EXPECT_EQ(1, ajusteItem("1", "D", "%", "1000"));  // 10 % of 20,00
  EXPECT_EQ(1, ajusteItem("2", "A", "$", "150"));
  EXPECT_EQ(1, cancelaAjusteItem("A", "2"));
  // A zero adjustment is logged and not sent.
  EXPECT_EQ(1, ajusteItem("2", "A", "$", "0,00"));
  EXPECT_EQ(1, subTotaliza());
  EXPECT_EQ(1, ajusteSubtotal("D", "$", "100"));
  // 18,00 + 10,00 - 1,00 = 27,00: 20,00 cash and 7,00 with the form programmed above, in 3
  // instalments.
  EXPECT_EQ(1, efetuaForma("Dinheiro", "2000", "", ""));
  EXPECT_EQ(1, efetuaForma("3", "700", "03", "VALE REFEICAO"));
  EXPECT_EQ(1, terminaFechamento("OBRIGADO"));
  const std::vector<std::string> commands = Commands();
  const std::vector<std::string> expected = {
      // The table as the printer's register gave it (20-character names), and the new form.
      "36|0|Dinheiro            |0|Cartao              |0|Vale",
      "12|12345678909|JOSE DA SILVA|RUA A 10|0",
      "01",
      "02|1|001|20,00||T18,00%25|ARROZ",
      "02|1|002|10,00||T18,00%25|FEIJAO",
      "04|10,00%25|1",
      "03|1,50|2",
      "69|2|1",
      "55|1,00",
      "06|01|20,00|",
      "06|03|7,00|VALE REFEICAO",
  };
  ASSERT_EQ(expected.size() + 1, commands.size()) << ::testing::PrintToString(commands);
  EXPECT_EQ(expected, std::vector<std::string>(commands.begin(), commands.end() - 1));
  EXPECT_EQ("07|", commands.back().substr(0, 3));

  // The printer's totals against the library's queries.
  auto valorForma = Function<TextOutput>("ECF_ValorFormaPagamento");
  auto descontos = Function<Output1>("ECF_Descontos");
  auto acrescimos = Function<Output1>("ECF_Acrescimos");
  auto grandeTotal = Function<Output1>("ECF_GrandeTotal");
  char value[32] = {};
  ASSERT_EQ(1, valorForma("Vale", value));
  EXPECT_EQ(std::stoll(StateOf("payment-total-3")), Cents(value));
  EXPECT_EQ(700, Cents(value));
  ASSERT_EQ(1, descontos(value));
  EXPECT_EQ(std::stoll(StateOf("icms-totaliser-2")), Cents(value));
  ASSERT_EQ(1, acrescimos(value));
  EXPECT_EQ(std::stoll(StateOf("icms-totaliser-1")), Cents(value));
  ASSERT_EQ(1, grandeTotal(value));
  EXPECT_EQ(std::stoll(StateOf("grand-total")), Cents(value));

  const std::string log = ApiLog();
  EXPECT_NE(std::string::npos, log.find("função: ECF_AcrescimoDescontoItemMFD(\"1\",\"D\",\"%\",\"1000\")"));
  EXPECT_NE(std::string::npos, log.find("valor igual a zero - registro ignorado"));
  // The log writer puts what follows the parenthesis of a long line on a continuation line.
  EXPECT_NE(std::string::npos, log.find("função:  ECF_SubTotalizaCupomMFD(\r\n....................     "
                                        "\") - função inexistente no ECF\""));
  // Only the outer call line of a payment is written.
  EXPECT_EQ(std::string::npos, log.find("ECF_EfetuaFormaPagamentoDescricaoForma"));
}

TEST_F(MfdDocumentExportsTest, ANonFiscalReceiptStepByStep) {
  auto abre = Function<Text3>("ECF_AbreRecebimentoNaoFiscalMFD");
  auto efetua = Function<Text2>("ECF_EfetuaRecebimentoNaoFiscalMFD");
  auto ajusteItem = Function<Text4>("ECF_AcrescimoItemNaoFiscalMFD");
  auto totaliza = Function<NoArgument>("ECF_TotalizaRecebimentoMFD");
  auto efetuaForma = Function<Text2>("ECF_EfetuaFormaPagamento");
  auto fecha = Function<Text1>("ECF_FechaRecebimentoNaoFiscalMFD");
  const std::string totalBefore = StateOf("non-fiscal-total-3");
  EXPECT_EQ(1, abre("", "", ""));
  EXPECT_EQ(1, efetua("03", "1000"));
  EXPECT_EQ(1, efetua("03", "500"));
  EXPECT_EQ(1, ajusteItem("1", "D", "$", "100"));
  EXPECT_EQ(1, totaliza());
  EXPECT_EQ(1, efetuaForma("Dinheiro", "1400"));
  EXPECT_EQ(1, fecha("VOLTE SEMPRE"));
  const std::vector<std::string> commands = Commands();
  const std::vector<std::string> expected = {
      "20", "21|ENERGIA      #3|10,00", "21|ENERGIA      #3|5,00", "04|1,00|1", "64", "06|01|14,00|",
  };
  ASSERT_EQ(expected.size() + 1, commands.size()) << ::testing::PrintToString(commands);
  EXPECT_EQ(expected, std::vector<std::string>(commands.begin(), commands.end() - 1));
  EXPECT_EQ("07|", commands.back().substr(0, 3));
  EXPECT_EQ(std::to_string(std::stoll(totalBefore) + 1500), StateOf("non-fiscal-total-3"));
  EXPECT_EQ("100", StateOf("non-fiscal-discounts"));
  EXPECT_EQ("0", StateOf("document"));
}

TEST_F(MfdDocumentExportsTest, ACreditVoucherWithItsReprintSecondCopyAndReversal) {
  auto abreCupom = Function<Text3>("ECF_AbreCupomMFD");
  auto vendeItem = Function<SellItem>("ECF_VendeItem");
  auto efetuaForma = Function<Text4>("ECF_EfetuaFormaPagamentoMFD");
  auto terminaFechamento = Function<Text1>("ECF_TerminaFechamentoCupom");
  auto abreVinculado = Function<Text6>("ECF_AbreComprovanteNaoFiscalVinculadoMFD");
  auto usaVinculado = Function<Text1>("ECF_UsaComprovanteNaoFiscalVinculado");
  auto fechaVinculado = Function<NoArgument>("ECF_FechaComprovanteNaoFiscalVinculado");
  auto reimpressao = Function<NoArgument>("ECF_ReimpressaoNaoFiscalVinculadoMFD");
  auto segundaVia = Function<NoArgument>("ECF_SegundaViaNaoFiscalVinculadoMFD");
  auto estorno = Function<Text3>("ECF_EstornoNaoFiscalVinculadoMFD");
  ASSERT_EQ(1, abreCupom("", "", ""));
  ASSERT_EQ(1, vendeItem("003", "CAFE", "1800", "I", "1", 2, "1200", "", ""));
  // Two instalments announced for the card: the voucher opening sends them.
  ASSERT_EQ(1, efetuaForma("Cartao", "1200", "02", ""));
  ASSERT_EQ(1, terminaFechamento(""));
  client_->Command("clear-log");
  EXPECT_EQ(1, abreVinculado("Cartao", "1200", "", "12345678909", "JOSE", "RUA A"));
  EXPECT_EQ(1, usaVinculado("VIA DO CLIENTE"));
  EXPECT_EQ(1, fechaVinculado());
  EXPECT_EQ(1, reimpressao());
  EXPECT_EQ(1, segundaVia());
  EXPECT_EQ("1", StateOf("voucher-reprints"));
  EXPECT_EQ("1", StateOf("second-copy"));
  EXPECT_EQ(1, estorno("", "", ""));
  EXPECT_EQ(1, usaVinculado("ESTORNO"));
  EXPECT_EQ(1, fechaVinculado());
  const std::vector<std::string> expected = {
      "50|02|12,00|2", "25|%16@VIA DO CLIENTE%0A", "07||2", "51", "28", "52|", "25|%16@ESTORNO%0A", "07||2",
  };
  EXPECT_EQ(expected, Commands());
  EXPECT_EQ("9", StateOf("last-voucher"));
  // After the reversal the reprint is the reversal voucher's.
  client_->Command("clear-log");
  EXPECT_EQ(1, reimpressao());
  EXPECT_EQ(std::vector<std::string>{"53"}, Commands());
  EXPECT_EQ("1", StateOf("reversal-reprints"));
}

TEST_F(MfdDocumentExportsTest, ANamedManagementReport) {
  auto nomeia = Function<Text2>("ECF_NomeiaRelatorioGerencialMFD");
  auto abre = Function<Text1>("ECF_AbreRelatorioGerencialMFD");
  auto usa = Function<Text1>("ECF_UsaRelatorioGerencialMFD");
  auto fecha = Function<NoArgument>("ECF_FechaRelatorioGerencial");
  EXPECT_EQ(1, nomeia("05", "VENDAS"));
  EXPECT_EQ(1, abre("05"));
  EXPECT_EQ(1, usa("TOTAL DO DIA"));
  EXPECT_EQ(1, fecha());
  const std::vector<std::string> expected = {
      "42|Geral          |RELAT.GERENCIAL|VENDAS       #5",
      // The title as the printer's table keeps it (26 characters).
      "43|VENDAS       #5          ",
      "25|%16@TOTAL DO DIA%0A",
      "07||2",
  };
  EXPECT_EQ(expected, Commands());
  EXPECT_EQ("VENDAS       #5", StateOf("report-name-3"));
  EXPECT_EQ("1", StateOf("report-count-3"));

  // The same title and index again: a notice, 1, nothing sent; the other refusals send nothing.
  struct Case {
    const char* index;
    const char* title;
    int32_t answer;
    const char* line;
  } cases[] = {
      {"05", "VENDAS", 1, "AVISO: IGNORADO PORQUE TITULO JÁ PROGRAMADO!"},
      {"07", "VENDAS", -2, "ERRO:  CODIGO 105  =  TITULO JÁ PROGRAMADO"},
      {"05", "COMPRAS", -2, "ERRO:  CODIGO 6  =  JÁ EXISTE UM TITULO COM O ÍNDICE INFORMADO"},
      {"01", "COMPRAS", -2, "ERRO:  CODIGO 105  =  INDICE DO RELATÓRIO GERENCIAL DEVE FICAR ENTRE 02 E 29"},
      {"30", "COMPRAS", -2, "ERRO:  CODIGO 105  =  INDICE DO RELATÓRIO GERENCIAL DEVE FICAR ENTRE 02 E 29"},
      {"06", "TITULO LONGO 1", -2, "ERRO: CODIGO 4  =  LEGENDA EXECE TAMANHO MÁXIMO (MAX=13)"},
      {nullptr, "COMPRAS", -2, "ERRO: CODIGO 4  =  INDICE NÃO PODE SER NULL"},
      {"06", nullptr, -2, "ERRO: CODIGO 4  =  LEGENDA NÃO PODE SER NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    client_->Command("clear-log");
    ClearApiLog();
    EXPECT_EQ(c.answer, nomeia(c.index, c.title));
    EXPECT_TRUE(Commands().empty()) << ::testing::PrintToString(Commands());
    // The start of the line: the log writer breaks a long one.
    EXPECT_NE(std::string::npos, ApiLog().find(std::string(c.line).substr(0, 60))) << ApiLog();
  }
  // Opening an index that has no title, and one above 30.
  client_->Command("clear-log");
  EXPECT_EQ(-2, abre("09"));
  EXPECT_EQ(-2, abre("31"));
  EXPECT_TRUE(Commands().empty()) << ::testing::PrintToString(Commands());
}

}  // namespace
