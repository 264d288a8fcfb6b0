// The compatibility sale entries and the station's text variants through the library's exported
// functions against the emulated MFD printer on COM7: the three-decimal item and the non-fiscal
// receipt by totaliser number send the commands of the native entries they stand for, the cash
// fund is the supply, their argument checks refuse before anything is sent; the authentication
// with a text, the drawer state as three digits and the version text before and after the
// connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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
using Text7 = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*,
                                  const char*, const char*);
using NoArgument = int32_t(TEST_CALL*)();
using Output1 = int32_t(TEST_CALL*)(char*);
using Integer = int32_t(TEST_CALL*)(int32_t);
using SellItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*, int32_t,
                                     const char*, const char*, const char*);

using library_tests::Bodies;
using library_tests::WithoutRegisterReads;

class CompatSaleExportsTest : public library_tests::EmulatedPrinterSuite<CompatSaleExportsTest> {
 protected:
  static void SetUpTestSuite() {
    if (!StartPrinter("veltecf-compat-sale-exports-")) return;
    client_->Command("non-fiscal +ENERGIA      #3");
    PlaceProgram();
    WriteProgramFile("VELTRANOX.INI", "[Sistema]\r\nLog=S\r\n");
    ClearApiLog();
    LoadLibrary();
    if (!setupError_.empty()) return;
    // Before any other call there is no device object: the version is answered at once, with no
    // lock, no gate and no log line (the buffer filled past its answer shows the NUL).
    auto versao = reinterpret_cast<Output1>(library_->Resolve("ECF_VersaoDll"));
    if (versao == nullptr) return;
    std::memset(versionBeforeConnection_, 'x', sizeof versionBeforeConnection_);
    versionAnswerBeforeConnection_ = versao(versionBeforeConnection_);
    logBeforeConnection_ = ApiLog();
  }
  static void TearDownTestSuite() { StopPrinter("KEEP_COMPAT_SALE_ROOT"); }

  void SetUp() override {
    library_tests::EmulatedPrinterSuite<CompatSaleExportsTest>::SetUp();
    if (IsSkipped()) return;
    WarmUpOnceAndClearTheLog();
    ClearApiLog();
  }

  // The commands of one document: what the calls send between clearing the printer's log and the
  // receipt's cancellation (left out).
  template <typename Calls>
  std::vector<std::string> ReceiptCommands(Calls calls) {
    client_->Command("clear-log");
    calls();
    std::vector<std::string> commands = Commands();
    EXPECT_EQ(1, Function<NoArgument>("ECF_CancelaCupom")());
    return commands;
  }

  inline static char versionBeforeConnection_[12] = {};
  inline static int32_t versionAnswerBeforeConnection_ = -99;
  inline static std::string logBeforeConnection_;
};

// The walk that also runs under Wine: each compatibility entry against the native entry it
// stands for, on the wire.
TEST_F(CompatSaleExportsTest, TheCompatibilityEntriesSendWhatTheNativeEntriesSend) {
  auto abreCupom = Function<Text1>("ECF_AbreCupom");
  auto vendeItem = Function<SellItem>("ECF_VendeItem");
  auto tresDecimais = Function<Text7>("ECF_VendeItemTresDecimais");
  auto ajusteItem = Function<Text4>("ECF_AcrescimoDescontoItemMFD");

  // A 10,00 % discount with the item: the same commands as ECF_VendeItem with "%" and "10".
  const std::vector<std::string> nativeDiscount = ReceiptCommands([&] {
    ASSERT_EQ(1, abreCupom(""));
    EXPECT_EQ(1, vendeItem("789", "CAFE 500G", "1800", "I", "2", 3, "1500", "%", "10"));
  });
  const std::vector<std::string> compatDiscount = ReceiptCommands([&] {
    ASSERT_EQ(1, abreCupom(""));
    EXPECT_EQ(1, tresDecimais("789", "CAFE 500G", "1800", "2", "1500", "D", "10"));
  });
  EXPECT_EQ(nativeDiscount, compatDiscount);
  ASSERT_GE(compatDiscount.size(), 2u) << ::testing::PrintToString(compatDiscount);
  // Two whole units of 1,500, and the discount of 10,00 % sent as the item discount.
  EXPECT_NE(std::string::npos, compatDiscount[1].find("|2|")) << compatDiscount[1];
  EXPECT_NE(std::string::npos, compatDiscount[1].find("1,500")) << compatDiscount[1];
  // The item discount of 10,00 % ("%" is shown as %25).
  EXPECT_EQ("04|10,00%25|", compatDiscount.back());

  // A surcharge: the item, then the MFD item surcharge of the percentage padded to four digits.
  // Seven quantity digits are thousandths (one unit).
  const std::vector<std::string> nativeSurcharge = ReceiptCommands([&] {
    ASSERT_EQ(1, abreCupom(""));
    EXPECT_EQ(1, vendeItem("789", "CAFE 500G", "1800", "F", "0001000", 3, "1500", "", ""));
    EXPECT_EQ(1, ajusteItem("", "A", "%", "1250"));
  });
  const std::vector<std::string> compatSurcharge = ReceiptCommands([&] {
    ASSERT_EQ(1, abreCupom(""));
    EXPECT_EQ(1, tresDecimais("789", "CAFE 500G", "1800", "0001000", "1500", "A", "125"));
  });
  EXPECT_EQ(nativeSurcharge, compatSurcharge);
  EXPECT_EQ(3u, compatSurcharge.size()) << ::testing::PrintToString(compatSurcharge);

  // Any other indicator sells the item alone.
  const std::vector<std::string> plain = ReceiptCommands([&] {
    ASSERT_EQ(1, abreCupom(""));
    EXPECT_EQ(1, tresDecimais("789", "CAFE 500G", "1800", "0001000", "1500", "X", "10"));
  });
  EXPECT_EQ(std::vector<std::string>(nativeSurcharge.begin(), nativeSurcharge.end() - 1), plain);

  // The non-fiscal receipt by totaliser number: the opening, the entry and its discount of the
  // MFD receipt done step by step; it stays open and the payment that covers it closes it.
  auto abreMfd = Function<Text3>("ECF_AbreRecebimentoNaoFiscalMFD");
  auto efetuaMfd = Function<Text2>("ECF_EfetuaRecebimentoNaoFiscalMFD");
  auto ajusteNaoFiscal = Function<Text4>("ECF_AcrescimoItemNaoFiscalMFD");
  auto cancelaMfd = Function<Text3>("ECF_CancelaRecebimentoNaoFiscalMFD");
  client_->Command("clear-log");
  ASSERT_EQ(1, abreMfd("", "", ""));
  EXPECT_EQ(1, efetuaMfd("03", "1000"));
  EXPECT_EQ(1, ajusteNaoFiscal("", "D", "%", "5000"));
  const std::vector<std::string> stepByStep = Commands();
  EXPECT_EQ(1, cancelaMfd("", "", ""));

  auto abreRecebimento = Function<Text6>("ECF_AbreRecebimentoNaoFiscal");
  auto pagamento = Function<Text3>("ECF_EfetuaFormaPagamentoNaoFiscal");
  const std::string totalBefore = StateOf("non-fiscal-total-3");
  client_->Command("clear-log");
  ASSERT_EQ(1, abreRecebimento("03", "D", "%", "5", "1000", "TEXTO DO CLIENTE"));
  EXPECT_EQ(stepByStep, Commands());
  // 10,00 with a 50,00 % discount on the entry.
  EXPECT_EQ((std::vector<std::string>{"20", "21|ENERGIA      #3|10,00", "04|50,00%25|"}), Commands());
  EXPECT_NE("0", StateOf("document"));
  EXPECT_EQ(1, pagamento("Dinheiro", "500", ""));
  EXPECT_EQ("0", StateOf("document"));
  EXPECT_EQ(std::to_string(std::stoll(totalBefore) + 1000), StateOf("non-fiscal-total-3"));
  const std::string log = ApiLog();
  // A long line is written in pieces.
  EXPECT_NE(std::string::npos, log.find("função:  ECF_AbreRecebimentoNaoFiscal(")) << log;
  EXPECT_NE(std::string::npos,
            log.find("\"03\",\"D\",\"%\",\"5\",\"1000\",\"TEXTO DO CLIENTE\") - Parâmetro texto ignorado"))
      << log;

  // The cash fund is the supply.
  auto suprimento = Function<Text2>("ECF_Suprimento");
  auto fundo = Function<Text2>("ECF_FundoCaixa");
  client_->Command("clear-log");
  ASSERT_EQ(1, suprimento("2000", ""));
  const std::vector<std::string> supply = Commands();
  client_->Command("clear-log");
  ClearApiLog();
  ASSERT_EQ(1, fundo("2000", ""));
  EXPECT_EQ(supply, Commands());
  EXPECT_EQ((std::vector<std::string>{"20", "21|Suprimento|20,00", "06|01|20,00|", "07||2"}), Commands());
  EXPECT_NE(std::string::npos, ApiLog().find("função:  ECF_FundoCaixa(\"2000\",\"\")\r\n"));
  EXPECT_EQ(std::string::npos, ApiLog().find("função:  ECF_Suprimento("));
}

// The argument checks of the compatibility sale entries: each refused with -2 and its line
// before anything reaches the printer.
TEST_F(CompatSaleExportsTest, TheArgumentChecksOfTheCompatibilitySaleEntriesSendNothing) {
  auto tresDecimais = Function<Text7>("ECF_VendeItemTresDecimais");
  auto abreRecebimento = Function<Text6>("ECF_AbreRecebimentoNaoFiscal");
  struct ItemCase {
    const char* indicator;
    const char* percentage;
    const char* line;
  } items[] = {
      {"D", nullptr, "ERRO:  CODIGO 113  =  taxa desconto/acréscimo igual a NULL"},
      {"D", "12345", "ERRO:  CODIGO 113  =  desconto/acréscimo incorreto"},
      {"A", "1,2,3,4,5", "ERRO:  CODIGO 113  =  desconto/acréscimo incorreto"},
      {nullptr, "10", "ERRO:  CODIGO 113  =  Indicador desconto/acréscimo igual a NULL"},
  };
  for (const ItemCase& c : items) {
    SCOPED_TRACE(c.line);
    client_->Command("clear-log");
    ClearApiLog();
    EXPECT_EQ(-2, tresDecimais("789", "CAFE", "1800", "1", "1500", c.indicator, c.percentage));
    EXPECT_TRUE(Commands().empty()) << ::testing::PrintToString(Commands());
    EXPECT_NE(std::string::npos, ApiLog().find(std::string(c.line) + "\r\n")) << ApiLog();
  }
  struct ReceiptCase {
    const char* index;
    const char* kind;
    const char* type;
    const char* adjustment;
    const char* value;
    const char* line;
  } receipts[] = {
      {nullptr, "D", "%", "5", "1000", "ERRO: CODIGO 70 =  INDICE NÃO PODE SER NULL"},
      {"31", "D", "%", "5", "1000", "ERRO:  CODIGO 102  =  INDICE EXCEDE LIMITE MAX (LIM=30)"},
      {"03", "D", "%", nullptr, "1000", "ERRO: CODIGO 113 =  ACRES/DESC NÃO PODE SER NULL"},
      {"03", nullptr, "%", "5", "1000", "ERRO: CODIGO 113 =  ACRES/DESC NÃO PODE SER NULL"},
      {"03", "D", nullptr, "5", "1000", "ERRO: CODIGO 113 =  ACRES/DESC NÃO PODE SER NULL"},
      {"03", "D", "%", "5", nullptr, "ERRO: CODIGO 4 =  VALOR NÃO PODE SER NULL"},
      {"03", "D", "%", "12345", "1000",
       "ERRO:  CODIGO 119  =  DESC/ACRES EM PERCENTUAL EXCEDE 4 DIGITOS OU NÃO NUMÉRICO"},
      {"03", "X", "%", "5", "1000", "ERRO:  CODIGO 103  =  INDICADOR DIFERENTE DE \"A\" e  \"D\""},
      {"03", "A", "#", "5", "1000", "ERRO:  CODIGO 103  =  INDICADOR DIFERENTE DE \"%\" e  \"$\""},
      {"03", "D", "$", "1A0", "1000", "ERRO:  CODIGO 98  =  DESCONTO INCONSISTENTE"},
      {"03", "D", "$", "1000", "1000", "ERRO:  CODIGO 119 =  DESCONTO EXCEDE VALOR DO ITEM"},
      // A legend number without a printer totaliser.
      {"05", "D", "%", "5", "1000", "ERRO:  CODIGO 102  =  INDICE EXCEDE LIMITE MAX (LIM=28)"},
  };
  for (const ReceiptCase& c : receipts) {
    SCOPED_TRACE(c.line);
    client_->Command("clear-log");
    ClearApiLog();
    EXPECT_EQ(-2, abreRecebimento(c.index, c.kind, c.type, c.adjustment, c.value, ""));
    EXPECT_TRUE(Commands().empty()) << ::testing::PrintToString(Commands());
    // A line longer than the log's width is written in pieces: its beginning is looked for.
    EXPECT_NE(std::string::npos, ApiLog().find(std::string(c.line).substr(0, 60))) << ApiLog();
  }
  EXPECT_EQ("0", StateOf("document"));
}

// A refused percentage leaves the long description kept for the next item, which the native
// sale then prints.
TEST_F(CompatSaleExportsTest, ARefusedPercentageKeepsTheLongDescriptionForTheNextItem) {
  auto tresDecimais = Function<Text7>("ECF_VendeItemTresDecimais");
  const std::string longDescription = "CAFE TORRADO E MOIDO EXTRA FORTE 500G";
  const std::vector<std::string> commands = ReceiptCommands([&] {
    ASSERT_EQ(1, Function<Text1>("ECF_AbreCupom")(""));
    client_->Command("clear-log");
    EXPECT_EQ(-2, tresDecimais("789", longDescription.c_str(), "1800", "1", "1500", "D", "12345"));
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(1, Function<SellItem>("ECF_VendeItem")("789", "CAFE", "1800", "I", "1", 2, "1500", "", ""));
  });
  ASSERT_EQ(1u, commands.size()) << ::testing::PrintToString(commands);
  EXPECT_NE(std::string::npos, commands[0].find(longDescription)) << commands[0];
}

// The other indexes of the non-fiscal receipt by number: 29 is the withdrawal, 30 the supply
// left open for its payment; a zero adjustment sends none and its indicators are not read.
TEST_F(CompatSaleExportsTest, TheWithdrawalAndTheSupplyNumbersAndAZeroAdjustment) {
  auto abreRecebimento = Function<Text6>("ECF_AbreRecebimentoNaoFiscal");
  auto pagamento = Function<Text3>("ECF_EfetuaFormaPagamentoNaoFiscal");
  EXPECT_EQ(1, abreRecebimento("29", "D", "%", "0", "1500", ""));
  EXPECT_EQ((std::vector<std::string>{"20", "21|Sangria|15,00", "07||2"}), Commands());
  client_->Command("clear-log");
  EXPECT_EQ(1, abreRecebimento("30", "", "", "", "2000", ""));
  EXPECT_EQ((std::vector<std::string>{"20", "21|Suprimento|20,00"}), Commands());
  EXPECT_EQ(1, pagamento("Dinheiro", "2000", ""));
  EXPECT_EQ("0", StateOf("document"));
  client_->Command("clear-log");
  EXPECT_EQ(1, abreRecebimento("03", "?", "?", "0", "700", ""));
  EXPECT_EQ((std::vector<std::string>{"20", "21|ENERGIA      #3|7,00"}), Commands());
  EXPECT_EQ(1, pagamento("Dinheiro", "700", ""));
  EXPECT_EQ("0", StateOf("document"));
}

// The authentication with a text (its lines only logged) and with one line, the drawer state as
// three digits with and without the NUL, and the version text before and after the connection.
TEST_F(CompatSaleExportsTest, TheStationTextVariantsAndTheVersionText) {
  // Before the connection (the suite's first call): "1, 0, 0, 0" without its blanks and a NUL,
  // no log line.
  EXPECT_EQ(1, versionAnswerBeforeConnection_);
  EXPECT_EQ(std::string("1,0,0,0\0xxxx", 12), std::string(versionBeforeConnection_, 12));
  EXPECT_EQ(std::string::npos, logBeforeConnection_.find("ECF_VersaoDll"));
  auto versao = Function<Output1>("ECF_VersaoDll");
  auto nul = Function<Integer>("ECF_NULL");
  char version[12];
  std::memset(version, 'x', sizeof version);
  EXPECT_EQ(1, nul(0));
  EXPECT_EQ(1, versao(version));
  EXPECT_EQ(std::string("1,0,0,0xxxxx", 12), std::string(version, 12));
  EXPECT_EQ(1, nul(1));
  std::memset(version, 'x', sizeof version);
  EXPECT_EQ(1, versao(version));
  EXPECT_EQ(std::string("1,0,0,0\0xxxx", 12), std::string(version, 12));
  EXPECT_NE(std::string::npos, ApiLog().find("função:  ECF_VersaoDll(\"1,0,0,0\")\r\n"));

  ASSERT_EQ(1, Function<Text1>("ECF_ProgramaCaracterAutenticacao")("1,2,4"));
  client_->Command("clear-log");
  ClearApiLog();
  EXPECT_EQ(1, Function<Text2>("ECF_AutenticacaoMFD")("2", "PAGO EM 28/12"));
  EXPECT_EQ(1, Function<Text1>("ECF_AutenticacaoStr")("CONFERIDO"));
  EXPECT_EQ((std::vector<std::string>{"09|PAGO EM 28/12|804020|10000", "09|CONFERIDO|804020|10000"}),
            Commands());
  std::string log = ApiLog();
  EXPECT_NE(std::string::npos, log.find("função:  ECF_AutenticacaoMFD(\"2\",\"PAGO EM 28/12\")\r\n"));
  EXPECT_NE(std::string::npos, log.find("função:  ECF_AutenticacaoStr(\"CONFERIDO\")\r\n"));
  // No document in the station: the check after the authentication answers 0.
  ClearApiLog();
  EXPECT_EQ(0, Function<NoArgument>("ECF_VerificaDocAutenticacao")());
  log = ApiLog();
  EXPECT_NE(std::string::npos, log.find("função: ECF_VerificaDocAutenticacao()\r\n")) << log;
  EXPECT_NE(std::string::npos, log.find("função:  0x0 = ECF_VerificaDocAutenticacao()\r\n")) << log;

  // Three digits and, with the setting off, no NUL: the byte after them stays.
  auto gavetaStr = Function<Output1>("ECF_VerificaEstadoGavetaStr");
  char state[5];
  EXPECT_EQ(1, nul(0));
  std::memcpy(state, "????", 5);
  EXPECT_EQ(1, gavetaStr(state));
  EXPECT_EQ(std::string("001?", 4), std::string(state, 4));
  EXPECT_EQ(1, nul(1));
  ASSERT_EQ(1, Function<NoArgument>("ECF_AcionaGaveta")());
  std::memcpy(state, "????", 5);
  EXPECT_EQ(1, gavetaStr(state));
  EXPECT_EQ(std::string("000\0", 4), std::string(state, 4));
  log = ApiLog();
  EXPECT_NE(std::string::npos, log.find("função:  ECF_VerificaEstadoGavetaStr(001)\r\n"));
  EXPECT_NE(std::string::npos, log.find("função:  ECF_VerificaEstadoGavetaStr(000)\r\n"));
  EXPECT_EQ(std::string::npos, log.find("ECF_VerificaEstadoGaveta("));
}

// The option switches of the compatibility set change what their names say: the printer's
// daylight-saving switch, the additional receipt after each fiscal receipt, the automatic Z
// before a document, and a receipt left pending cancelled (or closed) by the next opening.
TEST_F(CompatSaleExportsTest, TheConfigurationSwitchesChangeThePrintersSettings) {
  auto cfgVerao = Function<Text1>("ECF_CfgHorarioVerao");
  auto cfgAdicional = Function<Text1>("ECF_CfgCupomAdicional");
  auto cfgZ = Function<Text1>("ECF_CfgRedZAutomatico");
  auto cfgFecha = Function<Text1>("ECF_CfgFechaAutomaticoCupom");
  auto abreCupom = Function<Text1>("ECF_AbreCupom");
  auto vendeItem = Function<SellItem>("ECF_VendeItem");
  auto iniciaFechamento = Function<Text3>("ECF_IniciaFechamentoCupom");
  auto efetuaForma = Function<Text2>("ECF_EfetuaFormaPagamento");
  auto terminaFechamento = Function<Text1>("ECF_TerminaFechamentoCupom");

  // The printer's own switch, sent at once (the configured setting is not changed).
  const std::string daylight = StateOf("daylight-saving");
  EXPECT_EQ(1, cfgVerao(daylight == "1" ? "N" : "S"));
  EXPECT_EQ(daylight == "1" ? "0" : "1", StateOf("daylight-saving"));
  EXPECT_EQ(1, cfgVerao(daylight == "1" ? "S" : "N"));
  EXPECT_EQ(daylight, StateOf("daylight-saving"));
  std::vector<std::string> commands = Commands();
  ASSERT_EQ(2u, commands.size()) << ::testing::PrintToString(commands);
  EXPECT_EQ(daylight == "1" ? "35|N" : "35|S", commands[0]);

  // The additional receipt after the close.
  EXPECT_EQ(1, cfgAdicional("1"));
  client_->Command("clear-log");
  ASSERT_EQ(1, abreCupom(""));
  ASSERT_EQ(1, vendeItem("789", "CAFE", "1800", "I", "1", 2, "500", "", ""));
  ASSERT_EQ(1, iniciaFechamento("A", "$", "0"));
  ASSERT_EQ(1, efetuaForma("Dinheiro", "500"));
  ASSERT_EQ(1, terminaFechamento("OBRIGADO"));
  commands = Commands();
  EXPECT_TRUE(std::find(commands.begin(), commands.end(), "26") != commands.end())
      << ::testing::PrintToString(commands);
  EXPECT_EQ(1, cfgAdicional("0"));
  EXPECT_EQ(-2, cfgAdicional(nullptr));

  // The automatic Z: off, a pending Z is left to the caller; on, the opening reduces first.
  EXPECT_EQ(1, cfgZ("N"));
  client_->Command("z-pending");
  client_->Command("clear-log");
  EXPECT_NE(1, abreCupom(""));
  commands = Commands();
  EXPECT_TRUE(std::none_of(commands.begin(), commands.end(), [](const std::string& c) {
    return c.compare(0, 2, "16") == 0;
  })) << ::testing::PrintToString(commands);
  EXPECT_EQ(1, cfgZ("S"));
  client_->Command("clear-log");
  EXPECT_EQ(1, abreCupom(""));
  commands = Commands();
  EXPECT_TRUE(std::any_of(commands.begin(), commands.end(), [](const std::string& c) {
    return c.compare(0, 2, "16") == 0;
  })) << ::testing::PrintToString(commands);
  EXPECT_EQ("2", StateOf("document"));
  EXPECT_EQ(1, cfgZ("N"));

  // "0": the open receipt is closed at once, and a receipt left pending is cancelled by the next
  // opening; "1": closed by it.
  client_->Command("clear-log");
  EXPECT_EQ(1, cfgFecha("0"));
  commands = Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(0, commands[0].compare(0, 3, "07|")) << commands[0];
  ASSERT_EQ(1, abreCupom(""));
  ASSERT_EQ(1, vendeItem("789", "CAFE", "1800", "I", "1", 2, "500", "", ""));
  client_->Command("clear-log");
  EXPECT_EQ(1, abreCupom(""));
  commands = Commands();
  // (The close is tried first; the printer refuses a receipt that is not paid.)
  auto cancelled = std::find(commands.begin(), commands.end(), "08");
  ASSERT_NE(commands.end(), cancelled) << ::testing::PrintToString(commands);
  EXPECT_EQ("01", commands.back()) << ::testing::PrintToString(commands);
  EXPECT_EQ(1, Function<NoArgument>("ECF_CancelaCupom")());
  EXPECT_EQ(1, cfgFecha("1"));
  ASSERT_EQ(1, abreCupom(""));
  ASSERT_EQ(1, vendeItem("789", "CAFE", "1800", "I", "1", 2, "500", "", ""));
  client_->Command("clear-log");
  abreCupom("");
  commands = Commands();
  EXPECT_EQ(commands.end(), std::find(commands.begin(), commands.end(), "08"))
      << ::testing::PrintToString(commands);
  EXPECT_EQ(1, Function<NoArgument>("ECF_CancelaCupom")());
  EXPECT_NE(std::string::npos, ApiLog().find("função:  ECF_CfgFechaAutomaticoCupom(\"0\")\r\n"));
}

// The extended return: with the paper out (status byte 1, bit 0, of the printer's replies) code
// 11 and its text; after the printer refused a command, the status fault in ST2 with the refusal's
// code; and the extended status of the open document.
TEST_F(CompatSaleExportsTest, TheExtendedReturnForPaperOutAndAStatusFault) {
  using Status4 = int32_t(TEST_CALL*)(int32_t*, int32_t*, int32_t*, int32_t*);
  using IntegerOutput = int32_t(TEST_CALL*)(int32_t*);
  auto retorno = Function<Status4>("ECF_RetornoImpressoraMFD");
  auto estendido = Function<IntegerOutput>("ECF_StatusEstendidoMFD");
  auto abreCupom = Function<Text1>("ECF_AbreCupom");
  auto vendeItem = Function<SellItem>("ECF_VendeItem");
  int32_t ack = -1, st1 = -1, st2 = -1, ext = -1;

  // The printer reports the paper out in every reply (status byte 1, bit 0).
  client_->Command("paper-out on");
  Function<NoArgument>("ECF_VerificaImpressoraLigada")();
  ClearApiLog();
  retorno(&ack, &st1, &st2, &ext);
  EXPECT_EQ(6, ack);
  EXPECT_EQ(128, st1 & 128) << st1;
  EXPECT_EQ(11, ext);
  const std::string log = ApiLog();
  EXPECT_NE(std::string::npos, log.find("função:  ECF_RetornoImpressoraMFD(0x6,0x")) << log;
  EXPECT_NE(std::string::npos, log.find("IMPRESSORA SEM PAPEL")) << log;
  client_->Command("paper-out off");
  Function<NoArgument>("ECF_VerificaImpressoraLigada")();
  retorno(&ack, &st1, &st2, &ext);
  EXPECT_EQ(0, st1 & 128) << st1;

  ASSERT_EQ(1, abreCupom(""));
  // A refusal without the paper bit: the error in ST2, its code as the extended one.
  ASSERT_EQ(1, vendeItem("789", "CAFE", "1800", "I", "1", 2, "500", "", ""));
  client_->Command("refuse 1 6 8080808080 2");
  EXPECT_NE(1, vendeItem("789", "CAFE", "1800", "I", "1", 2, "500", "", ""));
  retorno(&ack, &st1, &st2, &ext);
  EXPECT_EQ(1, st2 & 1) << st2;
  EXPECT_EQ(0, st1 & 128);
  EXPECT_NE(0, ext);
  EXPECT_NE(11, ext);

  // The extended status: a fiscal receipt open (none of the voucher, report or non-fiscal bits).
  int32_t status = -1;
  EXPECT_EQ(1, estendido(&status));
  EXPECT_EQ(0, status & (4 | 2 | 1)) << status;
  EXPECT_EQ(1, Function<NoArgument>("ECF_CancelaCupom")());
  // A non-fiscal receipt open: bit 1 and, with its entry, bit 32.
  ASSERT_EQ(1, Function<Text3>("ECF_AbreRecebimentoNaoFiscalMFD")("", "", ""));
  ASSERT_EQ(1, Function<Text2>("ECF_EfetuaRecebimentoNaoFiscalMFD")("03", "100"));
  EXPECT_EQ(1, estendido(&status));
  EXPECT_EQ(1 + 32, status & (1 + 32)) << status;
  EXPECT_EQ(1, Function<Text3>("ECF_CancelaRecebimentoNaoFiscalMFD")("", "", ""));
  // A management report open: bit 4.
  ASSERT_EQ(1, Function<Text1>("ECF_AbreRelatorioGerencialMFD")("01"));
  EXPECT_EQ(1, estendido(&status));
  EXPECT_EQ(4, status & 4) << status;
  EXPECT_EQ(1, Function<NoArgument>("ECF_FechaRelatorioGerencial")());
}

}  // namespace
