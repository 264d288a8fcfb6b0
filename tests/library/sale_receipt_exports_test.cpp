// A sale receipt through the library's exported functions (loaded as a program loads it) against
// the emulated MFD printer on COM7: opening with the consumer's identification, three items with
// a "%" and a "$" discount and an ISS item, a department item, a cancellation, the subtotal
// discount, two payments, the close with a message, and a second receipt cancelled; then a
// command the printer refuses. The printer's commands and the API log are read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "emulated_printer.h"
#include "platform/shared_library.h"
#include "testlib/control_client.h"

namespace {

using Text1 = int32_t(TEST_CALL*)(const char*);
using Text2 = int32_t(TEST_CALL*)(const char*, const char*);
using Text3 = int32_t(TEST_CALL*)(const char*, const char*, const char*);
using NoArgument = int32_t(TEST_CALL*)();
using SellItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*, int32_t,
                                     const char*, const char*, const char*);
using SellDepartmentItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*,
                                               const char*, const char*, const char*, const char*);

using library_tests::Bodies;
using library_tests::ReadFile;
using library_tests::WithoutRegisterReads;

class SaleReceiptExportsTest : public library_tests::EmulatedPrinterSuite<SaleReceiptExportsTest> {
 protected:
  static void SetUpTestSuite() {
    if (!StartPrinter("veltecf-sale-exports-")) return;

    // The connection settings beside the program and the log switched on.
    PlaceProgram();
    // The Nota Legal programme puts its lines and the receipt's ICMS and ISS due in front of the
    // message.
    WriteProgramFile("VELTRANOX.INI", "[Sistema]\r\nLog=S\r\nNotaLegal=1\r\n");
    ClearApiLog();
    // The data files of an earlier run (a Wine prefix keeps its drive) would carry its numbers.
    std::error_code ec;
    for (const char* stem : {"DUVRAD.", "DUVRAV.", "DUVRAZ."}) std::filesystem::remove(DataFile(stem), ec);

    LoadLibrary();
  }

  static void TearDownTestSuite() { StopPrinter("KEEP_SALE_ROOT"); }

  // A data file of the emulated printer (its fabrication number names them) in the data folder.
  static std::filesystem::path DataFile(const char* stem) {
    return std::filesystem::path(drive_) / "DUVRA" / (std::string(stem) + "EM010000000000000001.TXT");
  }
  static uintmax_t SnapshotSize() {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(DataFile("DUVRAV."), ec);
    return ec ? 0 : size;
  }
  // The document data's bytes at offset.
  static std::string DocumentBytes(size_t offset, size_t width) {
    const std::string data = ReadFile(DataFile("DUVRAD."));
    return data.size() == 4370 ? data.substr(offset, width) : "(size " + std::to_string(data.size()) + ")";
  }
};

TEST_F(SaleReceiptExportsTest, AWholeReceiptAndACancelledOneThroughTheExports) {
  auto abreCupom = Function<Text1>("ECF_AbreCupom");
  auto vendeItem = Function<SellItem>("ECF_VendeItem");
  auto vendeItemDepartamento = Function<SellDepartmentItem>("ECF_VendeItemDepartamento");
  auto cancelaItemAnterior = Function<NoArgument>("ECF_CancelaItemAnterior");
  auto iniciaFechamento = Function<Text3>("ECF_IniciaFechamentoCupom");
  auto efetuaForma = Function<Text2>("ECF_EfetuaFormaPagamento");
  auto terminaFechamento = Function<Text1>("ECF_TerminaFechamentoCupom");
  auto cancelaCupom = Function<NoArgument>("ECF_CancelaCupom");

  auto usaUnidade = Function<Text1>("ECF_UsaUnidadeMedida");
  // The first call connects to the printer; its argument is refused, so nothing is sent.
  ASSERT_EQ(-2, usaUnidade("KGS"));
  client_->Command("clear-log");
  // After each command the current snapshot holds the whole device.
  const auto snapshotAfter = [](const char* command) { EXPECT_EQ(140020u, SnapshotSize()) << command; };
  ASSERT_EQ(1, abreCupom("12345678909"));
  snapshotAfter("AbreCupom");
  // The consumer's ID is kept while the receipt is open (19 bytes), and the open receipt is the
  // last document (32 bits).
  EXPECT_EQ(std::string("12345678909") + std::string(8, '\0'), DocumentBytes(4350, 19));
  EXPECT_EQ(std::string("\x02\0\0\0", 4), DocumentBytes(835, 4));
  // The first opening numbers the period: the next and the first document 000001, nothing
  // closed yet, the grand total at the change (18 digits); the currency names of a fresh record,
  // its five counters -1 and no installments.
  EXPECT_EQ(std::string("000001\0", 7), DocumentBytes(736, 7));
  EXPECT_EQ(std::string(7, '\0'), DocumentBytes(743, 7));
  EXPECT_EQ(std::string("000000000000000000\0", 19), DocumentBytes(750, 19));
  EXPECT_EQ(std::string("000001\0", 7), DocumentBytes(769, 7));
  EXPECT_EQ(std::string("REAL") + std::string(16, '\0'), DocumentBytes(12, 20));
  EXPECT_EQ(std::string("REAIS") + std::string(18, '\0'), DocumentBytes(32, 23));
  EXPECT_EQ(std::string(20, '\0'), DocumentBytes(795, 20));
  EXPECT_EQ(std::string(20, '\xFF'), DocumentBytes(815, 20));
  // The start of the receipt: the printer's ICMS positions and rates (3 and 11 bytes a slot)
  // and the ISS ones.
  EXPECT_EQ(std::string("01\0" "02\0" "03\0" "\0\0\0", 12), DocumentBytes(1660, 12));
  EXPECT_EQ(std::string("T18,00\0\0\0\0\0" "T12,00\0\0\0\0\0" "T07,00\0\0\0\0\0", 33), DocumentBytes(1753, 33));
  EXPECT_EQ(std::string("01\0\0\0\0", 6), DocumentBytes(3005, 6));
  EXPECT_EQ(std::string("S05,00\0\0\0\0\0", 11), DocumentBytes(3098, 11));
  // 18,00 + 11,00 + 5,00 (the department item cancelled) less 2,00: 32,00 to pay.
  // The programmed rate of 18 % by its value, exemption (I), an ISS item (FS) and a
  // non-incidence department item (N).
  EXPECT_EQ(1, vendeItem("7891000100101", "ARROZ 5KG", "1800", "I", "2", 2, "1000", "%", "10"));
  snapshotAfter("VendeItem %");
  EXPECT_EQ(1, vendeItem("7891000200202", "FEIJAO 1KG", "I", "F", "1500", 2, "800", "$", "100"));
  snapshotAfter("VendeItem $");
  EXPECT_EQ(1, vendeItem("SRV01", "SERVICO DE ENTREGA", "FS", "I", "1", 2, "500", "", ""));
  snapshotAfter("VendeItem ISS");
  EXPECT_EQ(1, vendeItemDepartamento("0001", "DEPARTAMENTO", "N", "3000", "1000", "", "", "01", "UN"));
  snapshotAfter("VendeItemDepartamento");
  EXPECT_EQ(1, cancelaItemAnterior());
  snapshotAfter("CancelaItemAnterior");
  EXPECT_EQ(1, iniciaFechamento("D", "$", "200"));
  snapshotAfter("IniciaFechamentoCupom");
  EXPECT_EQ(1, efetuaForma("Dinheiro", "2000"));
  snapshotAfter("EfetuaFormaPagamento by name");
  EXPECT_EQ(1, efetuaForma("02", "1200"));
  snapshotAfter("EfetuaFormaPagamento by position");
  EXPECT_EQ(1, terminaFechamento("OBRIGADO PELA PREFERENCIA"));
  snapshotAfter("TerminaFechamentoCupom");

  // The emulator's log writes a byte outside 0x20..0x7E, and '%', as %XX.
  const std::vector<std::string> expected = {
      // The opening first puts the default report name in the printer's table; the non-fiscal
      // names are there already, each with its sign (the outgoing Sangria, the income Suprimento).
      "42|Geral          |RELAT.GERENCIAL",
      "12|12345678909|||0",
      "01",
      "02|2|7891000100101|10,00||T18,00%25|ARROZ 5KG",
      "04|10,00%25|",
      "02|1,500|7891000200202|8,00||I1|FEIJAO 1KG",
      "04|1,00|",
      "02|1|SRV01|5,00||FS1|SERVICO DE ENTREGA",
      "02|1,000|0001|3,000|UN|N1|DEPARTAMENTO",
      "05",
      "55|2,00",
      "06|01|20,00|",
      "06|02|12,00|",
      // The Nota Legal lines, then the message laid out for the printer. The due: 18 % of the
      // 18,00 that the rate took since the opening; no ISS rate was sold (the ISS item is
      // substitution).
      "07|%16@ESTABELECIMENTO INCLU%CDDO NO PROGRAMA DE%0A%16@CONCESS%C3O DE CR%C9DITOS - LEI no.4.159/08%0A"
      "%16HNOTA LEGAL: %16@ICMS =3,24 ISS =0,00%0A%16@OBRIGADO PELA PREFERENCIA%0A|2",
  };
  EXPECT_EQ(expected, WithoutRegisterReads(Bodies(client_->Command("commands"))));

  // Closed: the consumer's ID is gone; the receipt stays the last document.
  EXPECT_EQ(std::string(19, '\0'), DocumentBytes(4350, 19));
  EXPECT_EQ(std::string("\x02\0\0\0", 4), DocumentBytes(835, 4));

  // The period's numbers stay as they are at the next opening (only a fresh record, whose next
  // number is 0, numbers the period anew).
  // A second receipt, cancelled.
  ASSERT_EQ(1, abreCupom(""));
  snapshotAfter("second AbreCupom");
  EXPECT_EQ(std::string("000001\0", 7), DocumentBytes(736, 7));
  EXPECT_EQ(std::string("000001\0", 7), DocumentBytes(769, 7));
  EXPECT_EQ(std::string("000000000000000000\0", 19), DocumentBytes(750, 19));
  // Its start: the 18,00 that the rate of 18 % took in the first receipt (23 bytes a slot).
  EXPECT_EQ(std::string("18,00") + std::string(18, '\0'), DocumentBytes(2094, 23));
  client_->Command("clear-log");
  EXPECT_EQ(1, cancelaCupom());
  snapshotAfter("CancelaCupom");
  EXPECT_EQ(std::vector<std::string>{"08"}, WithoutRegisterReads(Bodies(client_->Command("commands"))));
  // A cancelled fiscal receipt is the last document now (11).
  EXPECT_EQ(std::string("\x0B\0\0\0", 4), DocumentBytes(835, 4));
  EXPECT_EQ(std::string(19, '\0'), DocumentBytes(4350, 19));

  const std::string log = ApiLog();
  // The log writer puts the arguments of a long call on a continuation line.
  const std::string more = "\r\n....................     ";
  const std::string lines[] = {
      "função:  ECF_UsaUnidadeMedida(\"KGS\")\r\n",
      "ERRO:  CODIGO 4  =  TAMANHO DA UNIDADE EXCEDE LIMITE (ATÉ 2 BYTES)\r\n",
      "retorno: -2\r\n",
      "função:  ECF_AbreCupom(\"12345678909\")\r\n",
      "função:  ECF_VendeItem(" + more + "\"7891000100101\",\"ARROZ 5KG\",\"1800\",\"I\",\"2\", 2,\"1000\",\"%\",\"10\")\r\n",
      "função:  ECF_VendeItem(" + more + "\"SRV01\",\"SERVICO DE ENTREGA\",\"FS\",\"I\",\"1\", 2,\"500\",\"\",\"\")\r\n",
      "função:  ECF_VendeItemDepartamento(" + more +
          "\"0001\",\"DEPARTAMENTO\",\"N\",\"3000\",\"1000\",\"\",\"\",\"01\",\"UN\")\r\n",
      "função:  ECF_CancelaItemAnterior()\r\n",
      "função:  ECF_IniciaFechamentoCupom(\"D\",\"$\",\"200\")\r\n",
      "função:  ECF_EfetuaFormaPagamento(\"Dinheiro\",\"2000\")\r\n",
      "função:  ECF_EfetuaFormaPagamento(\"02\",\"1200\")\r\n",
      "função:  ECF_TerminaFechamentoCupom(" + more + "\"OBRIGADO PELA PREFERENCIA\")\r\n",
      "função:  ECF_CancelaCupom()\r\n",
      // Each entry starts with its line break: the log's last entry has none after it yet.
      "retorno: 1",
  };
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = log.find(line, at);
    EXPECT_NE(std::string::npos, found) << "in order: " << line << "\n" << log;
    if (found != std::string::npos) at = found;
  }
  // Only the outer call line of a payment is written.
  EXPECT_EQ(std::string::npos, log.find("ECF_EfetuaFormaPagamentoDescricaoForma"));
}

// Paid with more than the subtotal: the printer reports the change apart from what is still to
// pay (nothing), so the receipt closes, and the queries show the amount paid and the change.
TEST_F(SaleReceiptExportsTest, AReceiptPaidWithChangeCloses) {
  auto abreCupom = Function<Text1>("ECF_AbreCupom");
  auto vendeItem = Function<SellItem>("ECF_VendeItem");
  auto efetuaForma = Function<Text2>("ECF_EfetuaFormaPagamento");
  auto terminaFechamento = Function<Text1>("ECF_TerminaFechamentoCupom");
  auto valorPago = Function<Text1>("ECF_ValorPagoUltimoCupom");
  auto subTotal = Function<Text1>("ECF_SubTotal");
  ASSERT_EQ(1, abreCupom(""));
  client_->Command("clear-log");
  ClearApiLog();
  EXPECT_EQ(1, vendeItem("7891000300303", "QUEIJO 1KG", "I", "I", "1", 2, "5013", "", ""));
  // A fiscal receipt open (1) and selling (32): the receipt record's document word is the
  // receipt's kind and its phase word the selling phase.
  auto flagsFiscais = Function<int32_t(TEST_CALL*)(int32_t*)>("ECF_FlagsFiscais");
  int32_t flags = -1;
  EXPECT_EQ(1, flagsFiscais(&flags));
  EXPECT_EQ(1 | 32, flags);
  char subtotal[32] = {};
  EXPECT_EQ(1, subTotal(subtotal));
  EXPECT_STREQ("00000000005013", subtotal);
  EXPECT_EQ(1, efetuaForma("Dinheiro", "6000"));
  EXPECT_EQ(1, terminaFechamento("VOLTE SEMPRE"));
  const std::vector<std::string> commands = WithoutRegisterReads(Bodies(client_->Command("commands")));
  ASSERT_EQ(3u, commands.size()) << ::testing::PrintToString(commands);
  EXPECT_EQ("02|1|7891000300303|50,13||I1|QUEIJO 1KG", commands[0]);
  EXPECT_EQ("06|01|60,00|", commands[1]);
  EXPECT_EQ("07|", commands[2].substr(0, 3));
  const std::vector<std::string> state = client_->Command("state");
  EXPECT_NE(state.end(), std::find(state.begin(), state.end(), "document 0"));
  EXPECT_NE(state.end(), std::find(state.begin(), state.end(), "change 987"));
  char paid[32] = {};
  EXPECT_EQ(1, valorPago(paid));
  EXPECT_STREQ("00000000006000", paid);
  const std::string log = ApiLog();
  EXPECT_EQ(std::string::npos, log.find("FORMA DE PAGAMENTO ABERTA")) << log;
}

TEST_F(SaleReceiptExportsTest, ARefusedArgumentAndARefusedCommand) {
  auto abreCupom = Function<Text1>("ECF_AbreCupom");
  auto vendeItem = Function<SellItem>("ECF_VendeItem");
  auto cancelaCupom = Function<NoArgument>("ECF_CancelaCupom");
  ASSERT_EQ(1, abreCupom(""));
  client_->Command("clear-log");
  // Refused by the library: nothing reaches the printer.
  EXPECT_EQ(-2, vendeItem("001", "ITEM", "F", "I", "1", 2, "000", "", ""));
  // Refused by the printer: its code 8 on the sale command.
  client_->Command("refuse 1 8 8080808080 2");
  // The printer refused the command and its status shows no error state: -2.
  EXPECT_EQ(-2, vendeItem("001", "ITEM", "F", "I", "1", 2, "100", "", ""));
  const std::vector<std::string> commands = WithoutRegisterReads(Bodies(client_->Command("commands")));
  EXPECT_EQ(std::vector<std::string>{"02|1|001|1,00||F1|ITEM"}, commands);
  EXPECT_EQ(1, cancelaCupom());
  const std::string log = ApiLog();
  EXPECT_NE(std::string::npos, log.find("ERRO:  CODIGO 85  =  PREÇO NULO\r\n")) << log;
  EXPECT_NE(std::string::npos, log.find("retorno: -2\r\n")) << log;
  // The printer's refusal: the row of code 8 and the text of the code it maps to on a sale, 85.
  EXPECT_NE(std::string::npos, log.find("ERRO:  CODIGO 0098  =   ERRO-VALOR INVALIDO\r\n....................     "
                                        "\"|    85 =  VENDA COM VALOR NULO\"\r\n"))
      << log;
  // The printer's refusal answers -2 as well.
  const size_t refusal = log.find("\"|    85 =  VENDA COM VALOR NULO\"\r\n");
  ASSERT_NE(std::string::npos, refusal) << log;
  EXPECT_EQ(log.find("retorno: -2\r\n", refusal), log.find("retorno: ", refusal)) << log;
  EXPECT_EQ(std::string::npos, log.find("retorno: -27")) << log;
}

}  // namespace
