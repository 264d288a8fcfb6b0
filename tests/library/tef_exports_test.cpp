// Card-payment (TEF) printing through the library's exported functions against the emulated MFD
// printer on COM7: a card sale whose TEF voucher is printed from a response file into the linked
// voucher, with the keyboard and mouse locked around it (on POSIX the lock requests are recorded
// below the file root; under Wine the system's own call is made); a response file printed into
// management report 01; a refused voucher, a missing or empty file; the TEF texts and the lock
// export.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulated_printer.h"

namespace {

using Text1 = int32_t(TEST_CALL*)(const char*);
using Text2 = int32_t(TEST_CALL*)(const char*, const char*);
using Text3 = int32_t(TEST_CALL*)(const char*, const char*, const char*);
using Text4 = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*);
using NoArgument = int32_t(TEST_CALL*)();
using SellItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*, int32_t,
                                     const char*, const char*, const char*);

using library_tests::Bodies;
using library_tests::WithoutRegisterReads;

// The response file as the library is given it, and where the test writes it.
constexpr char kResponseFile[] = "C:\\TEF\\RESP.001";

class TefExportsTest : public library_tests::EmulatedPrinterSuite<TefExportsTest> {
 protected:
  static void SetUpTestSuite() {
    if (!StartPrinter("veltecf-tef-exports-")) return;
    PlaceProgram();
    WriteProgramFile("VELTRANOX.INI", "[Sistema]\r\nLog=S\r\n");
    ClearApiLog();
    LoadLibrary();
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(drive_) / "TEF", ec);
    StopPrinter("KEEP_TEF_ROOT");
  }

  void SetUp() override {
    library_tests::EmulatedPrinterSuite<TefExportsTest>::SetUp();
    if (IsSkipped()) return;
    WarmUpOnceAndClearTheLog();
    ClearApiLog();
    ClearInputBlocks();
  }

  static void WriteResponse(const std::string& bytes) {
    ASSERT_TRUE(library_tests::WriteFile(std::filesystem::path(drive_) / "TEF" / "RESP.001", bytes));
  }
  static void RemoveResponse() {
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(drive_) / "TEF" / "RESP.001", ec);
  }

  // The lock requests recorded on POSIX ("block" and "unblock" lines); under Wine the system's
  // call took them and nothing is recorded.
  static bool InputBlocksRecorded() {
#if defined(_WIN32)
    return false;
#else
    return true;
#endif
  }
  static std::filesystem::path InputBlockFile() {
    return root_ / "ui" / "input-blocks";
  }
  static std::string InputBlocks() {
    return library_tests::ReadFile(InputBlockFile());
  }
  static void ClearInputBlocks() {
    std::error_code ec;
    if (InputBlocksRecorded()) std::filesystem::remove(InputBlockFile(), ec);
  }

  // A receipt of one item paid with the card form, closed.
  void CardSale() {
    ASSERT_EQ(1, Function<Text1>("ECF_AbreCupom")(""));
    ASSERT_EQ(1, Function<SellItem>("ECF_VendeItem")("001", "CAFE", "1800", "I", "1", 2, "1000", "", ""));
    ASSERT_EQ(1, Function<Text2>("ECF_EfetuaFormaPagamento")("Cartao", "1000"));
    ASSERT_EQ(1, Function<Text1>("ECF_TerminaFechamentoCupom")(""));
    client_->Command("clear-log");
  }

};

// The walk that also runs under Wine.
TEST_F(TefExportsTest, ACardSaleWithItsVoucherFromAResponseFile) {
  auto inicia = Function<NoArgument>("ECF_IniciaModoTEF");
  auto finaliza = Function<NoArgument>("ECF_FinalizaModoTEF");
  auto espera = Function<Text3>("ECF_TEF_EsperarArquivo");
  auto imprime = Function<Text4>("ECF_TEF_ImprimirRespostaCartao");
  auto fecha = Function<NoArgument>("ECF_TEF_FechaRelatorio");
  ASSERT_EQ(1, inicia());
  CardSale();
  RemoveResponse();
  EXPECT_EQ(0, espera(kResponseFile, "0", "0"));
  WriteResponse(
      "000-000 = CRT\r\n"
      "001-000 = 00000123\r\n"
      "003-000 = 1000\r\n"
      "029-000 = \"VIA DO CLIENTE\"\r\n"
      "029-001 = \"VISA CREDITO\"\r\n"
      "029-002 = \"AUT 123456\"\r\n"
      "029-003 = \"VALOR 10,00\"\r\n"
      "999-999 = 0\r\n");
  EXPECT_EQ(1, espera(kResponseFile, "5", "0"));
  EXPECT_EQ(1, imprime(kResponseFile, "Cartao", "1", "10,00"));
  EXPECT_EQ(1, fecha());
  EXPECT_EQ(1, finaliza());
  const std::vector<std::string> expected = {
      "50|02|10,00|1",
      "25|%16@ VIA DO CLIENTE %0A%16@ VISA CREDITO %0A%16@ AUT 123456 %0A",
      "25|%16@ VALOR 10,00 %0A",
      "07||2",
  };
  EXPECT_EQ(expected, Commands());
  EXPECT_EQ("6", StateOf("last-voucher"));
  if (InputBlocksRecorded()) {
    // The mode's start locks; each wait with the flag '0' releases before it looks; the printing
    // with the flag '1' locks and releases; the end releases.
    EXPECT_EQ("block\nunblock\nunblock\nblock\nunblock\nunblock\n", InputBlocks());
  }
  const std::string log = ApiLog();
  EXPECT_NE(std::string::npos, log.find("função:  ECF_IniciaModoTEF()\r\n")) << log;
  // The path's backslash makes the long form: the arguments on the parameter line.
  EXPECT_NE(std::string::npos,
            log.find("função:  ECF_TEF_ImprimirRespostaCartao(\r\n....................     "
                     "\"C:\\TEF\\RESP.001\",\"Cartao\",\"1\",\"10,00\")\r\n"))
      << log;
  EXPECT_NE(std::string::npos, log.find("função:  ECF_TEF_FechaRelatorio()")) << log;
}

TEST_F(TefExportsTest, AFormOfBlanksPrintsIntoManagementReportOne) {
  auto imprime = Function<Text3>("ECF_TEF_ImprimirResposta");
  auto fecha = Function<NoArgument>("ECF_TEF_FechaRelatorio");
  WriteResponse(
      "029-000 = \"L1\"\r\n029-001 = \"L2\"\r\n029-002 = \"L3\"\r\n029-003 = \"L4\"\r\n029-004 = \"L5\"\r\n");
  // A linked voucher left open is closed first; the report then receives the lines, three a
  // call.
  CardSale();
  ASSERT_EQ(1, Function<Text3>("ECF_AbreComprovanteNaoFiscalVinculado")("Cartao", "1000", ""));
  client_->Command("clear-log");
  EXPECT_EQ(1, imprime(kResponseFile, "    ", "0"));
  std::vector<std::string> commands = Commands();
  ASSERT_GE(commands.size(), 4u) << ::testing::PrintToString(commands);
  const std::vector<std::string> printed(commands.end() - 4, commands.end());
  const std::vector<std::string> expected = {
      "07||2",
      "43|RELAT.GERENCIAL",
      "25|%16@ L1 %0A%16@ L2 %0A%16@ L3 %0A",
      "25|%16@ L4 %0A%16@ L5 %0A",
  };
  EXPECT_EQ(expected, printed);
  EXPECT_EQ("8", StateOf("document"));
  // The next file: the printing closes what is open before it starts (the default names are
  // ensured first), so the report is opened again; a free line is printed as it stands.
  client_->Command("clear-log");
  WriteResponse("TEXTO LIVRE\r\n");
  EXPECT_EQ(1, imprime(kResponseFile, "", "0"));
  const std::vector<std::string> again = {"07||2", "43|RELAT.GERENCIAL", "25|%16@TEXTO LIVRE%0A"};
  EXPECT_EQ(again, Commands());
  EXPECT_EQ(1, fecha());
  EXPECT_EQ("0", StateOf("document"));
  // No lock asked with the flag '0'; its release before the printing only.
  if (InputBlocksRecorded()) {
    EXPECT_EQ("unblock\nunblock\n", InputBlocks());
  }
}

TEST_F(TefExportsTest, RefusedAndMissingResponses) {
  auto imprime = Function<Text4>("ECF_TEF_ImprimirRespostaCartao");
  CardSale();
  WriteResponse("029-000 = \"VIA DO CLIENTE\"\r\n");
  // The printer refuses the voucher: the opening's answer, no text sent.
  client_->Command("refuse 1 8 8080808080 50");
  EXPECT_NE(1, imprime(kResponseFile, "Cartao", "0", "10,00"));
  std::vector<std::string> commands = Commands();
  for (const std::string& c : commands) EXPECT_NE("25", c.substr(0, 2)) << ::testing::PrintToString(commands);
  // A form the printer does not know: -24.
  client_->Command("clear-log");
  EXPECT_EQ(-24, imprime(kResponseFile, "VALE", "0", "10,00"));
  EXPECT_TRUE(Commands().empty()) << ::testing::PrintToString(Commands());
  // A missing or empty file: -8, nothing sent.
  const struct {
    const char* what;
    bool present;
  } files[] = {{"missing", false}, {"empty", true}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.what);
    RemoveResponse();
    if (f.present) WriteResponse("");
    client_->Command("clear-log");
    EXPECT_EQ(-8, imprime(kResponseFile, "Cartao", "0", "10,00"));
    EXPECT_TRUE(Commands().empty()) << ::testing::PrintToString(Commands());
  }
}

TEST_F(TefExportsTest, TheTefTextsHoldTheLockWhileTheyPrint) {
  auto vinculado = Function<Text1>("ECF_UsaComprovanteNaoFiscalVinculadoTEF");
  auto relatorio = Function<Text1>("ECF_RelatorioGerencialTEF");
  auto trava = Function<Text1>("ECF_TEF_TravarTeclado");
  CardSale();
  ASSERT_EQ(1, Function<Text3>("ECF_AbreComprovanteNaoFiscalVinculado")("Cartao", "1000", ""));
  client_->Command("clear-log");
  EXPECT_EQ(1, vinculado("VIA DO CLIENTE"));
  // Into the report: the voucher is closed first, then report 01 is opened.
  EXPECT_EQ(1, relatorio("VIA DA LOJA"));
  // A report already open receives the text without a new opening.
  EXPECT_EQ(1, relatorio("FIM"));
  EXPECT_EQ(1, Function<NoArgument>("ECF_TEF_FechaRelatorio")());
  const std::vector<std::string> expected = {
      "25|%16@VIA DO CLIENTE%0A", "07||2",         "43|RELAT.GERENCIAL",
      "25|%16@VIA DA LOJA%0A",    "25|%16@FIM%0A", "07||2",
  };
  EXPECT_EQ(expected, Commands());
  // The lock export only sets the lock by its flag.
  EXPECT_EQ(1, trava("1"));
  EXPECT_EQ(1, trava("0"));
  EXPECT_EQ(1, trava(nullptr));
  EXPECT_TRUE(Commands().size() == expected.size());
  if (InputBlocksRecorded()) {
    EXPECT_EQ("block\nunblock\nblock\nunblock\nblock\nunblock\nblock\nunblock\n", InputBlocks());
  }
  const std::string log = ApiLog();
  EXPECT_NE(std::string::npos,
            log.find("função:  ECF_UsaComprovanteNaoFiscalVinculadoTEF(\"VIA DO CLIENTE\")"));
  EXPECT_NE(std::string::npos, log.find("função:  ECF_RelatorioGerencialTEF(\"VIA DA LOJA\")"));
  EXPECT_NE(std::string::npos, log.find("função:  ECF_TEF_TravarTeclado(\" \")")) << log;
}

}  // namespace
