// The document, day and programming operations against a recording driver: for each Part's
// exports a table of refused arguments with the exact "ERRO:" line, LastError and result and
// nothing sent; the item-adjustment amount texts; the linked voucher's instalments; the printer
// refusals that come back mapped.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frame/legend_tables.h"
#include "frame/result_mapping.h"
#include "operations/compat/compatibility_entries.h"
#include "operations/documents/day_control.h"
#include "operations/documents/mfd_receipt_operations.h"
#include "operations/documents/mfd_reports.h"
#include "operations/documents/nonfiscal_documents.h"
#include "operations/documents/printer_programming.h"
#include "operations/sale/sale_document_core.h"
#include "operations/sale_test_device.h"
#include "support/api_log.h"

namespace {

// The sale driver that records every document command as well.
class DocumentDriver : public saletest::RecordingSaleDriver {
 public:
  using RecordingSaleDriver::RecordingSaleDriver;
  // The recorded text keeps the arguments in the order received, value before item, so the
  // expected entry ItemDiscount(0,05|12345) reads as the amount 0,05 on item 12345. These texts
  // end up in `sent`, which the tests compare whole or require to be empty.
  int32_t ApplyItemDiscount(const char* value, const char* item) override {
    return Record("ItemDiscount(" + T(value) + "|" + T(item) + ")");
  }
  int32_t ApplyItemSurcharge(const char* value, const char* item) override {
    return Record("ItemSurcharge(" + T(value) + "|" + T(item) + ")");
  }
  // The kind arrives as the number the operation made of the caller's letter, not as the letter: a
  // call with "u" is recorded with kind 0.
  int32_t CancelItemAdjustment(const char* item, int32_t kind) override {
    return Record("CancelItemAdjustment(" + T(item) + "|" + std::to_string(kind) + ")");
  }
  int32_t CancelSubtotalAdjustment(int32_t kind) override {
    return Record("CancelSubtotalAdjustment(" + std::to_string(kind) + ")");
  }
  int32_t RegisterNonFiscalOperation(const char* name, const char* amount) override {
    return Record("NonFiscal(" + T(name) + "|" + T(amount) + ")");
  }
  int32_t RegisterPayment(int16_t method, const char* amount, const char* text) override {
    return Record("Payment(" + std::to_string(method) + "|" + T(amount) + "|" + T(text) + ")");
  }
  // The instalment count is recorded last because the caller does not pass it to the voucher
  // operation; it comes from the payment made before. Voucher(2|10,00|6) is form 2, the text 10,00
  // and 6 instalments.
  int32_t OpenCreditDebitVoucher(int16_t method, const char* text, int32_t instalments) override {
    return Record("Voucher(" + std::to_string(method) + "|" + T(text) + "|" + std::to_string(instalments) +
                  ")");
  }
  // Recording the reading is what makes a date that slipped through the checks visible: the
  // refused cases demand an empty `sent`, and a reading that reached the driver would leave an
  // entry there.
  int32_t PrintFiscalMemoryReading(const char* start, const char* end, int32_t form) override {
    return Record("Reading(" + T(start) + "|" + T(end) + "|" + std::to_string(form) + ")");
  }
  int32_t OpenManagementReport(const char* title) override { return Record("Report(" + T(title) + ")"); }
  // The whole table is recorded, not just the rate added last, so a test sees which known rates go
  // along with a new one. The separator is the same comma that the rates use for decimals:
  // T18,00,T25,00 is two rates, not four.
  int32_t ProgramTaxRates(const TaxRateTable* rates) override {
    std::string text;
    for (int i = 0; i < rates->count; ++i) text += (i == 0 ? "" : ",") + std::string(rates->At(i, 'H'));
    return Record("TaxRates(" + text + ")");
  }
};

// The device calls this factory to make its driver, and the cast in the fixture's Driver() holds
// only because the fixture passes this one. A factory that returned another driver class would
// make that cast undefined.
std::unique_ptr<ProtocolDriver> BuildDocumentDriver(DeviceFacade* device, int32_t kind, const char*) {
  return std::make_unique<DocumentDriver>(device, kind);
}

// Each test gets its own device with a small set of known parameters, since several operations
// look names and numbers up in the printer's tables before they send anything. The expected
// refusals depend on what these tables hold and on what they lack.
class DocumentOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetApiLogForTests();
    ResetResultMappingForTests();
    ResetSaleDocumentCoreForTests();
    ResetNonFiscalDocumentsForTests();
    ResetMfdReportsForTests();
    ResetLegendTablesForTests();
    // The module states are reset before the device is built, and the parameters are written
    // straight into its block, so no programming command is needed to fill the tables.
    device_.reset(new saletest::SaleDevice(&BuildDocumentDriver));
    ParameterBlock& p = device_->Parameters();
    // This rate is the "known one" of the programming test: a new rate is sent together with it,
    // and programming 18,00 again is refused as a duplicate.
    p.icmsRates.Add("T18,00", 'H');
    // The second argument is the number the driver later receives: CARTAO given by name reaches
    // the printer as form 2. CHEQUE and VALE are left out so that they can serve as unknown forms.
    p.paymentMethods.Add("DINHEIRO", 1);
    p.paymentMethods.Add("CARTAO", 2);
    // Just two totalisers exist, so number 05 lies within the limit of 28 and still has to be
    // refused.
    p.nonFiscalTotalizers.Add("-SANGRIA", '-');
    p.nonFiscalTotalizers.Add("+SUPRIMENTO", '+');
    // A single title is programmed, which leaves index 07 valid as a number but without a title.
    p.managementReports.Add("RELAT.GERENCIAL");
    std::snprintf(p.userCnpj, sizeof p.userCnpj, "%s", "12345678000199");
    device_->Area().capacity.ManagementReportCapacity = 20;
    // The log is emptied a second time so that lines written while the device was built and filled
    // cannot satisfy or disturb a search in Trail().
    ResetApiLogForTests();
  }
  void TearDown() override { device_.reset(); }

  // Valid between SetUp and TearDown only, as it dereferences device_. It returns the derived
  // type, which the tests need for the recorded texts in `sent`.
  DocumentDriver& Driver() { return *static_cast<DocumentDriver*>(device_->Device().driver.get()); }
  std::string Trail() const { return LogTrail; }

  std::unique_ptr<saletest::SaleDevice> device_;
};

// The call is kept as a function rather than as a result so that it runs inside the loop, after
// the log, the recordings and LastError have been cleared for that case. The result and LastError
// are separate because they can differ: an unknown payment form gives -20 in LastError and -24 as
// the result.
struct RefusedCase {
  const char* what;
  std::function<int32_t()> call;
  const char* line;  // the "ERRO:" line, exactly
  int32_t lastError;
  int32_t result;
};

// Runs each case from a clean start and checks four things: the result, LastError, the complete
// error line, and that no document command went out. The log is fetched through a function because
// it must be read after the call, and the fixture's own accessor is protected.
void RunRefusedCases(DocumentOperationsTest* test, DocumentDriver& driver,
                     const std::vector<RefusedCase>& cases, const std::function<std::string()>& trail) {
  static_cast<void>(test);
  for (const RefusedCase& c : cases) {
    // Without clearing per case, the line or the command of an earlier case could answer for a
    // later one; several cases in a row expect the same line.
    ResetApiLogForTests();
    driver.sent.clear();
    driver.commands.clear();
    // LastError is global, and neighbouring cases often expect the same code, so a stale value
    // would pass unnoticed if it were not set back to 0 first.
    LastError = 0;
    EXPECT_EQ(c.result, c.call()) << c.what;
    EXPECT_EQ(c.lastError, LastError) << c.what;
    const std::string text = trail();
    // The line breaks on both sides force a match of the whole line, so the number of blanks
    // around the equals sign and after the code counts too. The texts in the tables must be
    // changed together with the operations, character by character.
    EXPECT_NE(std::string::npos, text.find(std::string("\r\n") + c.line + "\r\n")) << c.what << "\n" << text;
    EXPECT_TRUE(driver.sent.empty()) << c.what << ": " << (driver.sent.empty() ? "" : driver.sent[0]);
    bool opened = false;
    // Other commands, such as reads of the printer's state, are tolerated in `commands`; a name
    // that begins with "Open" is not, because a refused call must not leave a document open.
    // Comparing with 0 limits the match to the start of the name.
    for (const std::string& command : driver.commands) opened = opened || command.find("Open") == 0;
    EXPECT_FALSE(opened) << c.what;
  }
}

TEST_F(DocumentOperationsTest, NonFiscalDocumentsRefuseTheirArguments) {
  // Codes alone do not tell these cases apart: -70 stands for a missing index and also for a
  // receipt of zero, so the line decides. Indexes 29 and 05 give the same line for different
  // reasons, the first being above the limit of 28 and the second having no totaliser.
  const std::vector<RefusedCase> cases = {
      {"withdrawal with a letter", [] { return Sangria("10A0"); }, "ERRO:  CODIGO 98  = VALOR INCONSISTENTE",
       -98, -2},
      {"supply with a letter", [] { return Suprimento("X", "DINHEIRO"); },
       "ERRO:  CODIGO 98  = VALOR INCONSISTENTE", -98, -2},
      {"supply with an unknown form", [] { return Suprimento("100", "CHEQUE"); },
       "ERRO:  CODIGO 20  =  FORMA DE PAGAMENTO NÃO CADASTRADA", -20, -24},
      {"receipt without index", [] { return RecebimentoNaoFiscal(nullptr, "100", "DINHEIRO"); },
       "ERRO: CODIGO 70 =  INDICE NÃO PODE SER NULL", -70, -2},
      {"receipt without value", [] { return RecebimentoNaoFiscal("01", nullptr, "DINHEIRO"); },
       "ERRO: CODIGO 90 =  VALOR NÃO PODE SER NULL", -90, -2},
      {"receipt of zero", [] { return RecebimentoNaoFiscal("01", "000", "DINHEIRO"); },
       "ERRO:  CODIGO 70  = RECEBIMENTO NULO", -70, -2},
      {"receipt malformed", [] { return RecebimentoNaoFiscal("01", "12A", "DINHEIRO"); },
       "ERRO:  CODIGO 98  = RECEBIMENTO INCONSISTENTE", -98, -2},
      {"receipt on the withdrawal", [] { return RecebimentoNaoFiscal("29", "100", "DINHEIRO"); },
       "ERRO:  CODIGO 102  =  INDICE EXCEDE LIMITE MAX (LIM=28)", -102, -2},
      {"receipt on no totaliser", [] { return RecebimentoNaoFiscal("05", "100", "DINHEIRO"); },
       "ERRO:  CODIGO 102  =  INDICE EXCEDE LIMITE MAX (LIM=28)", -102, -2},
      {"voucher without form", [] { return AbreComprovanteNaoFiscalVinculado(nullptr, "100", ""); },
       "ERRO: CODIGO 162 =  LEGENDA NÃO PODE SER NULL", -162, -2},
      {"voucher with an unknown form", [] { return AbreComprovanteNaoFiscalVinculado("VALE", "100", ""); },
       "ERRO:  CODIGO 20  =  FORMA DE PAGAMENTO NÃO CADASTRADA", -20, -24},
      {"voucher value malformed", [] { return AbreComprovanteNaoFiscalVinculado("CARTAO", "12X", ""); },
       "ERRO:  CODIGO 98  = VALOR INCONSISTENTE", -98, -2},
  };
  RunRefusedCases(this, Driver(), cases, [this] { return Trail(); });
}

TEST_F(DocumentOperationsTest, MfdReceiptOperationsRefuseTheirArguments) {
  // The same document state is set in the test where item adjustments get through, so the refusals
  // below come from the arguments and not from a missing receipt.
  device_->Driver().SetOpenDocument(2, 1);
  // Code -4 is shared by several missing arguments, and only the text names which one. A
  // percentage must come without its sign: "10%" is refused although the type is already "%". The
  // letter Q is refused in either case, as it is none of A, D, U and X.
  const std::vector<RefusedCase> cases = {
      {"adjustment kind missing", [] { return AcrescimoDescontoItemMFD("1", nullptr, "$", "100"); },
       "ERRO: CODIGO  4 =  INDICADOR ACRESC/DESC NÃO PODE SER NULL", -4, -2},
      {"adjustment type missing", [] { return AcrescimoDescontoItemMFD("1", "A", nullptr, "100"); },
       "ERRO: CODIGO  4 =  INDICADOR %/$ NÃO PODE SER NULL", -4, -2},
      {"adjustment value missing", [] { return AcrescimoDescontoItemMFD("1", "A", "$", nullptr); },
       "ERRO: CODIGO  4 =  VALOR NÃO PODE SER NULL", -4, -2},
      {"adjustment value malformed", [] { return AcrescimoDescontoItemMFD("1", "A", "$", "1X"); },
       "ERRO:  CODIGO 98  =  VALOR INCONSISTENTE", -98, -2},
      {"adjustment percentage malformed", [] { return AcrescimoDescontoItemMFD("1", "D", "%", "10%"); },
       "ERRO:  CODIGO 98  =  PERCENTUAL INCONSISTENTE", -98, -2},
      {"item cancellation kind missing", [] { return CancelaAcrescimoDescontoItemMFD(nullptr, "1"); },
       "ERRO: CODIGO 4 = REFERENCIA DO INDICADOR-'A','D','U' ou 'X' - NÃO PODE SER NULL", -4, -2},
      {"item cancellation item missing", [] { return CancelaAcrescimoDescontoItemMFD("A", nullptr); },
       "ERRO: CODIGO  4 =  ITEM NÃO PODE SER NULL", -4, -2},
      {"item cancellation kind Q", [] { return CancelaAcrescimoDescontoItemMFD("Q", "1"); },
       "ERRO: CODIGO  4 = Tipo de lançamento deve ser: A,D,U ou X", -4, -2},
      {"subtotal cancellation kind missing", [] { return CancelaAcrescimoDescontoSubtotalMFD(nullptr); },
       "ERRO: CODIGO 4 = REFERENCIA DO INDICADOR-'A','D','U' ou 'X' -NÃO PODE SER NULL", -4, -2},
      {"subtotal cancellation kind Q", [] { return CancelaAcrescimoDescontoSubtotalMFD("q"); },
       "ERRO: CODIGO  4 = Tipo de lançamento deve ser: A,D,U ou X", -4, -2},
      {"payment form name missing", [] { return ProgramaFormaPagamentoMFD(nullptr, "1"); },
       "ERRO: CODIGO  162 =  LEGENDA NÃO PODE SER NULL", -162, -2},
      {"payment form TEF indicator missing", [] { return ProgramaFormaPagamentoMFD("VALE", nullptr); },
       "ERRO: CODIGO  4 =  INDIC TEF NÃO PODE SER NULL", -4, -2},
  };
  RunRefusedCases(this, Driver(), cases, [this] { return Trail(); });
}

TEST_F(DocumentOperationsTest, MfdReportsAndNonFiscalDocumentsRefuseTheirArguments) {
  // The edges matter here: 31 is one above the report limit of 30, 01 is one below the lowest
  // index that can be named, and the title of 14 letters is one over 13. For the dates, 010115
  // passes as a start, since that case fails only on its end; five digits, or ten characters with
  // slashes, are refused.
  const std::vector<RefusedCase> cases = {
      {"report index missing", [] { return AbreRelatorioGerencialMFD(nullptr); },
       "ERRO: CODIGO 4  =  INDICE NÃO PODE SER NULL", -4, -2},
      {"report index above 30", [] { return AbreRelatorioGerencialMFD("31"); },
       "ERRO:  CODIGO 105  =  INDICE DO RELATÓRIO GERENCIAL EXCEDE 30", -105, -2},
      {"report index without a title", [] { return AbreRelatorioGerencialMFD("07"); },
       "ERRO:  CODIGO 41  =  INDICE DO RELATÓRIO GERENCIAL NÃO PROGRAMADO", -41, -2},
      {"naming index missing", [] { return NomeiaRelatorioGerencialMFD(nullptr, "VENDAS"); },
       "ERRO: CODIGO 4  =  INDICE NÃO PODE SER NULL", -4, -2},
      {"naming index 01", [] { return NomeiaRelatorioGerencialMFD("01", "VENDAS"); },
       "ERRO:  CODIGO 105  =  INDICE DO RELATÓRIO GERENCIAL DEVE FICAR ENTRE 02 E 29", -105, -2},
      {"naming title of 14", [] { return NomeiaRelatorioGerencialMFD("05", "ABCDEFGHIJKLMN"); },
       "ERRO: CODIGO 4  =  LEGENDA EXECE TAMANHO MÁXIMO (MAX=13)", -4, -2},
      {"reading start missing", [] { return LeituraMemoriaFiscalDataMFD(nullptr, "310115", "S"); },
       "ERRO: CODIGO  52 =  DATA INICIAL NÃO PODE SER NULL", -52, -2},
      {"reading end missing", [] { return LeituraMemoriaFiscalDataMFD("010115", nullptr, "S"); },
       "ERRO: CODIGO  53 =  DATA FINAL NÃO PODE SER NULL", -53, -2},
      {"reading start of 5", [] { return LeituraMemoriaFiscalDataMFD("01015", "31012015", "S"); },
       "ERRO:  CODIGO 52  =  DATA INICIAL INVÁLIDA", -52, -2},
      {"reading end of 10", [] { return LeituraMemoriaFiscalSerialDataMFD("010115", "31/01/2015", "C"); },
       "ERRO:  CODIGO 53  =  DATA FINAL INVÁLIDA", -53, -2},
      {"entry index missing", [] { return EfetuaRecebimentoNaoFiscalMFD(nullptr, "100"); },
       "ERRO: CODIGO 70 =  INDICE NÃO PODE SER NULL", -70, -2},
      {"entry value missing", [] { return EfetuaRecebimentoNaoFiscalMFD("01", nullptr); },
       "ERRO: CODIGO 4 =  VALOR NÃO PODE SER NULL", -4, -2},
  };
  RunRefusedCases(this, Driver(), cases, [this] { return Trail(); });
}

// The compatibility sale entries (the item with a three-decimal price, the non-fiscal receipt by
// totaliser number): the line of code 113 with the code 4 where the line says so.
TEST_F(DocumentOperationsTest, CompatibilitySaleEntriesRefuseTheirArguments) {
  // Two limits apply to the receipt's number: 31 fails against 30 before any lookup, while 05
  // passes that and then fails with the limit 28 because it has no totaliser. A missing adjustment
  // and a missing indicator share one line, which says 113 while LastError is -4. A discount equal
  // to the value, 1000 on 1000, is already too much.
  const std::vector<RefusedCase> cases = {
      {"percentage missing",
       [] { return VendeItemTresDecimais("1", "A", "T18,00", "1", "100", "D", nullptr); },
       "ERRO:  CODIGO 113  =  taxa desconto/acréscimo igual a NULL", -113, -2},
      {"percentage of five digits",
       [] { return VendeItemTresDecimais("1", "A", "T18,00", "1", "100", "D", "10000"); },
       "ERRO:  CODIGO 113  =  desconto/acréscimo incorreto", -113, -2},
      {"indicator missing",
       [] { return VendeItemTresDecimais("1", "A", "T18,00", "1", "100", nullptr, "10"); },
       "ERRO:  CODIGO 113  =  Indicador desconto/acréscimo igual a NULL", -113, -2},
      {"index missing", [] { return AbreRecebimentoNaoFiscal(nullptr, "D", "%", "5", "1000", ""); },
       "ERRO: CODIGO 70 =  INDICE NÃO PODE SER NULL", -70, -2},
      {"index 31", [] { return AbreRecebimentoNaoFiscal("31", "D", "%", "5", "1000", ""); },
       "ERRO:  CODIGO 102  =  INDICE EXCEDE LIMITE MAX (LIM=30)", -102, -2},
      {"adjustment missing", [] { return AbreRecebimentoNaoFiscal("03", "D", "%", nullptr, "1000", ""); },
       "ERRO: CODIGO 113 =  ACRES/DESC NÃO PODE SER NULL", -4, -2},
      {"indicator missing", [] { return AbreRecebimentoNaoFiscal("03", nullptr, "%", "5", "1000", ""); },
       "ERRO: CODIGO 113 =  ACRES/DESC NÃO PODE SER NULL", -4, -2},
      {"value missing", [] { return AbreRecebimentoNaoFiscal("03", "D", "%", "5", nullptr, ""); },
       "ERRO: CODIGO 4 =  VALOR NÃO PODE SER NULL", -4, -2},
      {"percentage of five digits",
       [] { return AbreRecebimentoNaoFiscal("03", "D", "%", "10000", "1000", ""); },
       "ERRO:  CODIGO 119  =  DESC/ACRES EM PERCENTUAL EXCEDE 4 DIGITOS OU NÃO NUMÉRICO", -119, -2},
      {"indicator X", [] { return AbreRecebimentoNaoFiscal("03", "X", "%", "5", "1000", ""); },
       "ERRO:  CODIGO 103  =  INDICADOR DIFERENTE DE \"A\" e  \"D\"", -103, -2},
      {"type #", [] { return AbreRecebimentoNaoFiscal("03", "D", "#", "5", "1000", ""); },
       "ERRO:  CODIGO 103  =  INDICADOR DIFERENTE DE \"%\" e  \"$\"", -103, -2},
      {"adjustment with a letter", [] { return AbreRecebimentoNaoFiscal("03", "D", "$", "1A", "1000", ""); },
       "ERRO:  CODIGO 98  =  DESCONTO INCONSISTENTE", -98, -2},
      {"discount of the whole value",
       [] { return AbreRecebimentoNaoFiscal("03", "D", "$", "1000", "1000", ""); },
       "ERRO:  CODIGO 119 =  DESCONTO EXCEDE VALOR DO ITEM", -119, -2},
      {"number without a totaliser", [] { return AbreRecebimentoNaoFiscal("05", "D", "%", "5", "1000", ""); },
       "ERRO:  CODIGO 102  =  INDICE EXCEDE LIMITE MAX (LIM=28)", -102, -2},
  };
  RunRefusedCases(this, Driver(), cases, [this] { return Trail(); });
}

// Digits without a comma are read with the last two as decimals, so 1000 is 10,00 and 5 is 0,05.
// Percentages are padded to two whole digits (00,05%) and lose a third decimal, as in 12,345 to
// 12,34%. Amounts lose the thousands point: 1.234,56 becomes 1234,56. Result 1 means a usable
// text, 0 an empty or zero value, -2 a malformed one.
TEST_F(DocumentOperationsTest, ItemAdjustmentAmountTexts) {
  struct Case {
    const char* value;
    bool percentage;
    int32_t result;
    const char* text;
  } cases[] = {
      {"1000", true, 1, "10,00%"}, {"5", true, 1, "00,05%"}, {"12,345", true, 1, "12,34%"},
      {"1050", false, 1, "10,50"}, {"5", false, 1, "0,05"},  {"1.234,56", false, 1, "1234,56"},
      {"0,00", false, 0, ""},      {"0", true, 0, ""},       {"1A", false, -2, ""},
      {"10%", true, -2, ""},       {"", false, 0, ""},
  };
  for (const Case& c : cases) {
    // Left uninitialised on purpose of the check: the text is compared on failures too, so the
    // function has to write an empty string even when it answers 0 or -2.
    char text[32];
    EXPECT_EQ(c.result, ItemAdjustmentText(text, sizeof text, c.value, c.percentage)) << c.value;
    EXPECT_STREQ(c.text, text) << c.value;
  }
  // The letters are accepted in both cases, and anything else, a blank included, gives -1. That
  // value has to be caught before it is passed on as a kind, since 0 is itself a valid kind (U).
  const struct {
    char kind;
    int32_t code;
  } kinds[] = {{'U', 0}, {'u', 0}, {'A', 1}, {'a', 1},  {'D', 2},
               {'d', 2}, {'X', 3}, {'x', 3}, {'Q', -1}, {' ', -1}};
  for (const auto& k : kinds) EXPECT_EQ(k.code, AdjustmentKindCode(k.kind)) << k.kind;
}

TEST_F(DocumentOperationsTest, ItemAdjustmentsReachThePrinterWithTheirTexts) {
  device_->Driver().SetOpenDocument(2, 1);
  // The percentage keeps its sign in the text sent, 10,00%, while the amount in the next call goes
  // out as plain 10,50. The sign in the text is what separates the two, as the driver's method has
  // no argument for the type.
  EXPECT_EQ(1, AcrescimoDescontoItemMFD("2", "A", "%", "1000"));
  EXPECT_EQ(1, AcrescimoDescontoItemMFD("2", "a", "$", "1050"));
  // Any letter other than A is a discount.
  EXPECT_EQ(1, AcrescimoDescontoItemMFD("123456", "x", "$", "5"));
  // An empty item is not refused; it reaches the driver empty, as ItemDiscount(12,34%|).
  EXPECT_EQ(1, DescontoSobreItemVendido("", "%", "12,345"));
  // A zero adjustment counts as success but sends nothing, which is why six calls up to the
  // comparison leave five entries in the expected list.
  EXPECT_EQ(1, AcrescimoDescontoItemMFD("2", "A", "$", "0"));
  // Long item numbers are cut, and not to the same length: the adjustment keeps five characters
  // (123456 goes out as 12345), the cancellation three (12345 goes out as 123).
  EXPECT_EQ(1, CancelaAcrescimoDescontoItemMFD("u", "12345"));
  const std::vector<std::string> expected = {
      "ItemSurcharge(10,00%|2)", "ItemSurcharge(10,50|2)",      "ItemDiscount(0,05|12345)",
      "ItemDiscount(12,34%|)",   "CancelItemAdjustment(123|0)",
  };
  EXPECT_EQ(expected, Driver().sent);
  EXPECT_NE(std::string::npos, Trail().find("\r\nvalor igual a zero - registro ignorado\r\n"));
  // Answers 1 although the log line says the function does not exist in the printer, so callers
  // written for it go on without an error.
  EXPECT_EQ(1, SubTotalizaCupomMFD());
  EXPECT_NE(std::string::npos,
            Trail().find("\r\nfunção:  ECF_SubTotalizaCupomMFD() - função inexistente no ECF\r\n"));
  // The discount's own call line, with one blank after the colon.
  EXPECT_NE(std::string::npos, Trail().find("função: ECF_DescontoSobreItemVendido(\"\",\"%\",\"12,345\")"));
}

TEST_F(DocumentOperationsTest, TheVoucherSendsTheInstalmentsRecordedWithThePayment) {
  device_->Driver().SetOpenDocument(2, 3);
  // The count travels through the shared DocumentData: the payment stores "06" as the number 6
  // under its form, and the voucher reads it later. The array starts at 0, so form 2 is at
  // position 1.
  EXPECT_EQ(1, EfetuaFormaPagamentoMFD("2", "1000", "06", ""));
  EXPECT_EQ(6, DocumentData.installmentsPerForm[1]);
  device_->Driver().SetOpenDocument(0, 0);
  // The payment's own entry is removed here, so what is checked below can only come from the
  // voucher call.
  Driver().sent.clear();
  EXPECT_EQ(1, AbreComprovanteNaoFiscalVinculado("CARTAO", "1000", "000123"));
  // Has to stop the test rather than just fail, because back() on an empty vector is undefined.
  ASSERT_FALSE(Driver().sent.empty());
  EXPECT_EQ("Voucher(2|10,00|6)", Driver().sent.back());
  // A withdrawal sets every form back to one voucher.
  EXPECT_EQ(1, Sangria("100"));
  // Counts from an earlier sale would otherwise carry over into the next voucher of the same form;
  // the 6 stored above must be gone as well.
  for (uint8_t n : DocumentData.installmentsPerForm) EXPECT_EQ(1, n);
}

TEST_F(DocumentOperationsTest, TheDayClosingIsTheAutomaticZ) {
  // Installed when the library loads; the sale core's own tests put their seam back.
  SetDayClosingOperation(&FechamentoDoDia);
  // This state and the flag on the next line are set before RunAutomaticZ is called. The call line
  // of ECF_FechamentoDoDia in the log then shows that the installed operation was reached.
  device_->Area().FiscalState = 2;
  Settings().options.autoZFlag = 1;
  RunAutomaticZ();
  EXPECT_NE(std::string::npos, Trail().find("função:  ECF_FechamentoDoDia()")) << Trail();
  // This fixture does not restore the settings by itself, so a flag left at 1 would reach the
  // tests that run later in the same process.
  Settings().options.autoZFlag = 0;
}

TEST_F(DocumentOperationsTest, PrinterProgrammingRefusesItsArguments) {
  // A rate needs at least two digits and nothing after them. An index above 30 and an index
  // without its closing bracket share one line. Reserved legends are recognised whatever their
  // case, and "-sangria  " also shows that a leading sign and trailing blanks do not hide the
  // name. For SUPRIMENTO the line says 111 while LastError is -39.
  const std::vector<RefusedCase> cases = {
      {"rate missing", [] { return ProgramaAliquota(nullptr, 0); },
       "ERRO:  CODIGO 195  =  TAXA NÃO PODE SER NULL", -195, -2},
      {"rate followed by its percent sign", [] { return ProgramaAliquota("18%", 0); },
       "ERRO:  CODIGO 195  =  TAXA INVALIDA", -195, -2},
      {"rate of a letter", [] { return ProgramaAliquota("A18", 0); }, "ERRO:  CODIGO 195  =  TAXA INVALIDA",
       -195, -2},
      {"rate of one digit", [] { return ProgramaAliquota("5", 0); }, "ERRO:  CODIGO 195  =  TAXA INVALIDA",
       -195, -2},
      {"index 31", [] { return ProgramaAliquota("[31]1800", 0); },
       "ERRO:  CODIGO 195  =  INDICE INVALIDO (caracter '[' encontrado)", -195, -2},
      {"index without its bracket", [] { return ProgramaAliquota("[3 1800", 0); },
       "ERRO:  CODIGO 195  =  INDICE INVALIDO (caracter '[' encontrado)", -195, -2},
      {"legend missing", [] { return NomeiaTotalizadorNaoSujeitoIcms(3, nullptr); },
       "ERRO:  CODIGO 70  =  legenda igual a NULL", -70, -2},
      {"legend of blanks", [] { return NomeiaTotalizadorNaoSujeitoIcms(3, "                    "); },
       "ERRO:  CODIGO 111  =  NOME NÃO PODE SER ESPAÇOS", -111, -2},
      {"legend of 14", [] { return NomeiaTotalizadorNaoSujeitoIcms(3, "ABCDEFGHIJKLMN"); },
       "ERRO:  CODIGO 39  =  LEGENDA EXCEDE LIMITE 13 CARACTERES", -39, -2},
      {"legend SANGRIA", [] { return NomeiaTotalizadorNaoSujeitoIcms(3, "-sangria  "); },
       "ERRO:  CODIGO 39  =  LEGENDA == SANGRIA", -39, -2},
      {"legend SUPRIMENTO", [] { return NomeiaTotalizadorNaoSujeitoIcms(3, "Suprimento"); },
       "ERRO:  CODIGO 111  =  LEGENDA == SUPRIMENTO", -39, -2},
      {"index 0", [] { return NomeiaTotalizadorNaoSujeitoIcms(0, "AGUA"); },
       "ERRO:  CODIGO 102  =  INDICE NÃO PODE SER ZERO", -102, -2},
      {"index 29", [] { return NomeiaTotalizadorNaoSujeitoIcms(29, "AGUA"); },
       "ERRO:  CODIGO 102  =  INDICE EXCEDE LIMITE MAX (LIM=28)", -102, -2},
  };
  RunRefusedCases(this, Driver(), cases, [this] { return Trail(); });
  for (const std::string& command : device_->Driver().commands) {
    EXPECT_EQ(std::string::npos, command.find("ProgramNonFiscalOperations")) << command;
  }
}

// The number of digits decides the reading: 18 is whole percent (18,00), 180 is 01,80, 1800 is
// 18,00, and a fifth digit is dropped. The flag picks the letter, S when set and T otherwise, and
// an index in brackets becomes a two-digit prefix, so [3]1800 gives 03T18,00%. Failures are -1 for
// a bad rate, -2 for a malformed index or one with no rate after it, and -3 for an index above the
// limit.
TEST_F(DocumentOperationsTest, TaxRateCodes) {
  struct Case {
    const char* rate;
    bool iss;
    int32_t limit;
    int32_t result;
    const char* code;
  } cases[] = {
      {"1800", false, 30, 1, "T18,00%"},
      {"7,5", true, 30, 1, "S07,50%"},
      {"180", false, 30, 1, "T01,80%"},
      {"18", false, 30, 1, "T18,00%"},
      {"[3]1800", false, 30, 1, "03T18,00%"},
      {"[ 2 ] 5,00", true, 30, 1, "02S05,00%"},
      {"18005", false, 30, 1, "T18,00%"},
      {"18%", false, 30, -1, ""},
      {"5", false, 30, -1, ""},
      {"18,5X", false, 30, -1, ""},
      {"[31]1800", false, 30, -3, ""},
      {"[16]1800", false, 15, -3, ""},
      {"[x]18", false, 30, -2, ""},
      {"[3]", false, 30, -2, ""},
  };
  for (const Case& c : cases) {
    // The function is not told the buffer's size, so the caller must provide the room; the longest
    // code here, 03T18,00%, takes nine characters and the terminator. On failure the buffer is
    // expected to hold an empty string.
    char code[24];
    EXPECT_EQ(c.result, TaxRateCode(code, c.rate, c.iss, c.limit)) << c.rate;
    EXPECT_STREQ(c.code, code) << c.rate;
  }
}

TEST_F(DocumentOperationsTest, TheProgrammedRateJoinsTheTableOnce) {
  EXPECT_EQ(1, ProgramaAliquota("2500", 0));
  ASSERT_EQ(1u, Driver().sent.size());
  // The printer keeps its rates in one table: the known one and the new one.
  EXPECT_EQ("TaxRates(T18,00,T25,00)", Driver().sent[0]);
  // The registers were read first.
  EXPECT_EQ("ReadRegisters(D15E15)", device_->Driver().commands.at(0));
  // A rate already there: the facade refuses it, nothing is sent.
  Driver().sent.clear();
  // Written differently from the table's entry, 18,00 still becomes T18,00, so the duplicate is
  // found on the normalised rate and not on the caller's text.
  EXPECT_EQ(-2, ProgramaAliquota("18,00", 0));
  EXPECT_EQ(-14, LastError);
  EXPECT_TRUE(Driver().sent.empty());
  // An index on a printer before model G: nothing programmed, -30.
  device_->Area().capacity.ModelLetter = 'F';
  // Clears the lines of the two calls above, so the message searched for below belongs to the
  // indexed rate. That rate, 1200, is well formed; the model letter is what stops it.
  ResetApiLogForTests();
  EXPECT_EQ(-30, ProgramaAliquota("[2]1200", 0));
  EXPECT_EQ(-999, LastError);
  EXPECT_NE(std::string::npos,
            Trail().find("ERRO: ECF nao reconhece indice - atualizar programa da impressora ECF"));
  EXPECT_TRUE(Driver().sent.empty());
}

TEST_F(DocumentOperationsTest, CurrencySymbolRoundingAndDaylightSaving) {
  EXPECT_EQ(-30, AlteraSimboloMoeda("US$X"));
  EXPECT_EQ(-999, LastError);
  // Four bytes are compared by length, starting one past the beginning of headArea, so no
  // terminator is needed there. The X of the argument is not kept: the fourth byte is a dollar
  // sign, and the log shows the symbol cut to US$.
  EXPECT_EQ(std::string("US$$", 4), std::string(reinterpret_cast<const char*>(DocumentData.headArea) + 1, 4));
  EXPECT_NE(std::string::npos,
            Trail().find(
                "função:  ECF_AlteraSimboloMoeda(\"US$\") - não efetua a programação. Chamar a ASSISTÊNCIA "
                "TÉCNICA."));
  // A null symbol gets the same answer as a given one and is written to the log as the word null.
  EXPECT_EQ(-30, AlteraSimboloMoeda(nullptr));
  EXPECT_NE(std::string::npos, Trail().find("ECF_AlteraSimboloMoeda(\"null\")"));

  // Set to 1 first so that the 0 found afterwards is the operation's doing and not the starting
  // value.
  Settings().options.abntRounding = 1;
  EXPECT_EQ(1, ProgramaTruncamento());
  EXPECT_EQ(0, Settings().options.abntRounding);
  EXPECT_NE(std::string::npos,
            Trail().find("função:  ECF_ProgramaTruncamento() - arredondamento ABNT desabilitado"));

  // The indicator is off: the printer enters daylight saving; on: it leaves it.
  device_->Block().clock.daylightSaving = 0;
  EXPECT_EQ(1, ProgramaHorarioVerao());
  device_->Block().clock.daylightSaving = 1;
  EXPECT_EQ(1, ProgramaHorarioVerao());
  // The argument is the state asked for, the opposite of the indicator in the clock block. The
  // test sets that indicator by hand before each call, so the second call sees 1 and asks for 0.
  const std::vector<std::string> expected = {"SwitchDaylightSaving(1)", "SwitchDaylightSaving(0)"};
  std::vector<std::string> switches;
  // Other commands may be recorded around the switches, so only these are picked out; their order
  // is kept, and that order is part of the comparison.
  for (const std::string& c : device_->Driver().commands) {
    if (c.find("SwitchDaylightSaving") == 0) switches.push_back(c);
  }
  EXPECT_EQ(expected, switches);
}

}  // namespace
