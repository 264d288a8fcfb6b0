// The sale receipt operations against a recording driver: each refused argument with its exact
// "ERRO:" line, LastError and result and nothing sent; the fields the accepted items, discounts,
// subtotal adjustments and payments send.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frame/api_frame.h"
#include "frame/device_snapshots.h"
#include "frame/result_mapping.h"
#include "operations/sale/sale_document_core.h"
#include "operations/sale/sale_receipt_operations.h"
#include "operations/sale_test_device.h"
#include "platform/file_faults.h"
#include "support/api_log.h"
#include "testlib/temp_root.h"

namespace {

// The sale driver that also records the item, adjustment, payment and cancel commands.
class ReceiptDriver : public saletest::RecordingSaleDriver {
 public:
  // Keeps its own copy of the device pointer for Due and notes the thread that runs the
  // constructor. ReadRegisters compares against that thread, so a register read made on another
  // thread leaves the test's hook alone.
  ReceiptDriver(DeviceFacade* device, int32_t kind)
      : RecordingSaleDriver(device, kind), device_(device), testThread_(platform::CurrentThreadId()) {}
  // Writes quantity, code, price, unit, tax and description in that order, separated by bars. The
  // unnamed last argument is left out of the text, so an expectation here cannot notice a change
  // in it.
  int32_t SellItem(const char* quantity, const char* code, const char* price, const char* unit, const char* tax,
                   const char* description, int32_t) override {
    return Record("SellItem(" + T(quantity) + "|" + T(code) + "|" + T(price) + "|" + T(unit) + "|" + T(tax) + "|" +
                  T(description) + ")");
  }
  // The second field is the item number. The sale operations tested here leave it empty, which is
  // why the expected texts end in a bar, as in "ItemDiscount(10,00%|)".
  int32_t ApplyItemDiscount(const char* value, const char* item) override {
    return Record("ItemDiscount(" + T(value) + "|" + T(item) + ")");
  }
  int32_t ApplyItemSurcharge(const char* value, const char* item) override {
    return Record("ItemSurcharge(" + T(value) + "|" + T(item) + ")");
  }
  int32_t ApplySubtotalSurcharge(const char* value) override { return Record("SubtotalSurcharge(" + T(value) + ")"); }
  int32_t ApplySubtotalDiscount(const char* value) override { return Record("SubtotalDiscount(" + T(value) + ")"); }
  int32_t CancelItem(const char* item) override { return Record("CancelItem(" + T(item) + ")"); }
  // The text lists origin form, amount, destination form and then the free text, the order of the
  // parameters. The reversal operation passes the amount again as that text, which gives
  // "Reversal(1|10,00|2|10,00)".
  int32_t ReversePayment(int16_t fromMethod, const char* amount, int16_t toMethod, const char* text) override {
    return Record("Reversal(" + std::to_string(fromMethod) + "|" + T(amount) + "|" + std::to_string(toMethod) + "|" +
                  T(text) + ")");
  }
  // Takes the next entry of dueAfterPayment whatever answer the payment gets. A refused payment
  // can therefore still be followed by "0,00" in the record, which lets a test show that the
  // refusal, not the amount left, keeps the receipt open.
  int32_t RegisterPayment(int16_t method, const char* amount, const char* text) override {
    const int32_t code = Record("Payment(" + std::to_string(method) + "|" + T(amount) + "|" + T(text) + ")");
    // The amount the receipt still has to pay once this payment reached the printer.
    if (!dueAfterPayment.empty()) {
      // The entry has to be used before the erase, which moves the following entry to the front.
      Due(dueAfterPayment.front());
      dueAfterPayment.erase(dueAfterPayment.begin());
    }
    return code;
  }
  // With closeCodes empty the base class answers as usual, from the results map. Otherwise the
  // front code is placed in that map for this one call and removed afterwards. With {8, 0} the
  // first close gets 8 and the second gets 0. The removal also drops an "EndDocument" entry a test
  // had set, so use either the queue or the map in one test, not both.
  int32_t EndDocument(const char* text, int32_t option) override {
    if (closeCodes.empty()) return SaleDriver::EndDocument(text, option);
    results["EndDocument"] = closeCodes.front();
    closeCodes.erase(closeCodes.begin());
    const int32_t code = SaleDriver::EndDocument(text, option);
    // Left in place, the code would also answer the next close once the queue had run out.
    results.erase("EndDocument");
    return code;
  }
  // The base read runs first and the hook second, so values the hook writes are the ones the
  // operation sees when the read returns. The answer of the read itself is not changed by the
  // hook.
  int32_t ReadRegisters(const char* selection) override {
    const int32_t code = SaleDriver::ReadRegisters(selection);
    // The thread check comes first: the hooks set by the tests change device data and capture the
    // test's own variables, so they are kept to the thread that built the driver. An empty
    // std::function would throw when called, hence the second check.
    if (platform::CurrentThreadId() == testThread_ && onReadRegisters) onReadRegisters();
    return code;
  }

  // The amount still to pay in the receipt record (the third amount of register L).
  void Due(const char* amount) {
    // Does nothing while the device has no block. The amount is stored as text with a decimal
    // comma, such as "5,00", in a field of kAmountTextSize characters, the form in which the other
    // sums of the record are filled here.
    if (device_->block != nullptr)
      FormatText(device_->block->sale.sums[kSaleAmountDue], kAmountTextSize, "%s", amount);
  }
  // Counts whole commands, arguments included. "ReadRegisters(BL)" is not matched by a read of
  // another selection; ClosesAndReads compares prefixes instead.
  int Count(const std::string& command) const {
    int n = 0;
    for (const std::string& c : commands) n += c == command ? 1 : 0;
    return n;
  }

  // What is still to pay after each payment, in order (nothing changes once it runs out).
  std::vector<const char*> dueAfterPayment;
  // The answers to the next closes, in order (then the results map answers).
  std::vector<int32_t> closeCodes;
  // Runs after each register read of the test's thread (the printer's tables as read anew).
  std::function<void()> onReadRegisters;

 private:
  // Used to reach the block. The driver does not delete it.
  DeviceFacade* device_;
  uint32_t testThread_;
};

// Handed to SaleDevice as a plain function, so the device creates a ReceiptDriver for itself. The
// static_cast in the fixture's Driver() relies on this being the function used. The third argument
// is ignored.
std::unique_ptr<ProtocolDriver> BuildReceiptDriver(DeviceFacade* device, int32_t kind, const char*) {
  return std::make_unique<ReceiptDriver>(device, kind);
}

class SaleReceiptOperationsTest : public ::testing::Test {
 protected:
  // The three resets come before the device is built because the operations are free functions
  // that keep their state outside any object, so a previous test could leave values behind. The
  // tables are filled afterwards, because they belong to the new device. The names and their order
  // matter: DINHEIRO becomes payment form 1 and CARTAO form 2 in the recorded payments.
  void SetUp() override {
    ResetApiLogForTests();
    ResetResultMappingForTests();
    ResetSaleDocumentCoreForTests();
    // The recording driver is built by the device itself, so it is in place from the start.
    device_.reset(new saletest::SaleDevice(&BuildReceiptDriver));
    ParameterBlock& p = device_->Parameters();
    // The tax texts are the keys the tests pass. "T18,00" is found and goes out as "T18,00%",
    // while "T25,00" is in neither table and gives the -14 refusals.
    p.icmsRates.Add("T18,00", 'H');
    p.issRates.Add("S05,00", 'H');
    p.paymentMethods.Add("DINHEIRO", 1);
    p.paymentMethods.Add("CARTAO", 2);
    // The cases that refuse a discount on an S05,00 item with -120 run with this flag at 0.
    p.issDiscountFlag = 0;
    // A registered user: without one every refusal reads as a blocked printer (-27).
    std::snprintf(p.userCnpj, sizeof p.userCnpj, "%s", "12345678000199");
    // A second reset drops whatever building the device may have logged. Several tests require the
    // call line at position 0 of the log, which only holds if the log starts empty.
    ResetApiLogForTests();
  }
  void TearDown() override { device_.reset(); }

  // The cast is unchecked, so it is valid only after SetUp has built the device with
  // BuildReceiptDriver and before TearDown releases it.
  ReceiptDriver& Driver() { return *static_cast<ReceiptDriver*>(device_->Device().driver.get()); }
  // Returns a copy of the log as it stands now. A test that wants to see later lines has to call
  // it again.
  std::string Trail() const { return LogTrail; }

  std::unique_ptr<saletest::SaleDevice> device_;
};

// One refused call with what it must leave behind. The call is stored and not run while the table
// is built, so the loop can clear the log, the record and LastError just before it.
struct RefusedCase {
  const char* what;
  std::function<int32_t()> call;
  const char* line;  // the "ERRO:" line, exactly
  // Usually the negated number of the line, but not in each case. "PREÇO DO DEPARTAMENTO" shows 85
  // with -4, and the non-numeric subtotal value shows 173 with -98, so both columns have to be
  // given.
  int32_t lastError;
  // What the caller gets. It is coarser than LastError: most refusals give -2, an unprogrammed tax
  // gives -3 and an unregistered payment form gives -24.
  int32_t result;
};

TEST_F(SaleReceiptOperationsTest, EachRefusedArgumentGivesItsLineAndResultAndSendsNothing) {
  // The spacing inside the lines differs from message to message ("CODIGO  4 =", "CODIGO 4  =")
  // and is compared as it stands, so it must not be tidied. Several cases sit just beyond a limit:
  // a five-digit percentage where four are accepted, a three-character unit where two are, and a
  // discount of 10,00 on an item of 10,00, while 9,99 is accepted in the test of the accepted
  // items.
  const std::vector<RefusedCase> cases = {
      {"description extension missing", [] { return AumentaDescricaoItem(nullptr); },
       "ERRO: CODIGO 4  =  NOME NÃO PODE SER NULL", -4, -2},
      {"unit missing", [] { return UsaUnidadeMedida(nullptr); }, "ERRO: CODIGO 4 =  UNIDADE NÃO PODE SER NULL", -4,
       -2},
      {"unit too long", [] { return UsaUnidadeMedida("KGS"); },
       "ERRO:  CODIGO 4  =  TAMANHO DA UNIDADE EXCEDE LIMITE (ATÉ 2 BYTES)", -4, -2},
      {"price decimals out of range",
       [] { return VendeItem("001", "ITEM", "T18,00", "I", "1", 4, "100", "$", "0"); },
       "ERRO: CODIGO  4  = CASAS DECIMAIS INVÁLIDA - Informar INTEIRO", -4, -2},
      {"description missing", [] { return VendeItem("001", nullptr, "T18,00", "I", "1", 2, "100", "$", "0"); },
       "ERRO: CODIGO  4 =  DESCRIÇÃO NÃO PODE SER NULL", -4, -2},
      {"tax missing", [] { return VendeItem("001", "ITEM", nullptr, "I", "1", 2, "100", "$", "0"); },
       "ERRO: CODIGO  4  = ALIQUOTA NÃO PODE SER NULL", -4, -2},
      {"quantity type missing", [] { return VendeItem("001", "ITEM", "T18,00", nullptr, "1", 2, "100", "$", "0"); },
       "ERRO: CODIGO  4  = TIPO DE QUANTIDADE NÃO PODE SER NULL", -4, -2},
      {"quantity missing", [] { return VendeItem("001", "ITEM", "T18,00", "I", nullptr, 2, "100", "$", "0"); },
       "ERRO: CODIGO  4 =  QUANTIDADE NÃO PODE SER NULL", -4, -2},
      {"price missing", [] { return VendeItem("001", "ITEM", "T18,00", "I", "1", 2, nullptr, "$", "0"); },
       "ERRO:  CODIGO  4 =  PREÇO NÃO PODE SER NULL", -4, -2},
      {"percentage of five digits", [] { return VendeItem("001", "ITEM", "T18,00", "I", "1", 2, "100", "%", "12345"); },
       "ERRO:  CODIGO 119  =  DESCONTO EM PERCENTUAL EXCEDE 4 DIGITOS OU NÃO NUMÉRICO", -119, -2},
      {"tax not programmed", [] { return VendeItem("001", "ITEM", "T25,00", "I", "1", 2, "100", "$", "0"); },
       "ERRO:  CODIGO 14  =  ALIQUOTA NÃO PROGRAMADA", -14, -3},
      {"quantity zero", [] { return VendeItem("001", "ITEM", "T18,00", "I", "0", 2, "100", "$", "0"); },
       "ERRO:  CODIGO 4  =  QUANTIDADE INVÁLIDA", -4, -2},
      {"quantity non-numeric", [] { return VendeItem("001", "ITEM", "T18,00", "I", "1X", 2, "100", "$", "0"); },
       "ERRO:  CODIGO 4  =  QUANTIDADE INVÁLIDA", -4, -2},
      {"price zero", [] { return VendeItem("001", "ITEM", "T18,00", "I", "1", 2, "000", "$", "0"); },
       "ERRO:  CODIGO 85  =  PREÇO NULO", -85, -2},
      {"price too long", [] { return VendeItem("001", "ITEM", "T18,00", "I", "1", 2, "123456789", "$", "0"); },
       "ERRO:  CODIGO 98  =  PREÇO INCONSISTENTE", -98, -2},
      {"discount on an ISS item", [] { return VendeItem("001", "ITEM", "S05,00", "I", "1", 2, "1000", "$", "100"); },
       "ERRO:  CODIGO 120 =  DESCONTO ISSQN NÃO PERMITIDO", -120, -2},
      {"discount equal to the item", [] { return VendeItem("001", "ITEM", "T18,00", "I", "1", 2, "1000", "$", "1000"); },
       "ERRO:  CODIGO 119 =  DESCONTO EXCEDE VALOR DO ITEM", -119, -2},
      {"percentage with its sign", [] { return VendeItem("001", "ITEM", "T18,00", "I", "1", 2, "1000", "%", "10%"); },
       "ERRO:  CODIGO 98  =  DESCONTO INCONSISTENTE", -98, -2},
      {"discount of another type", [] { return VendeItem("001", "ITEM", "T18,00", "I", "1", 2, "1000", "X", "100"); },
       "ERRO:  CODIGO 98  =  DESCONTO INCONSISTENTE", -98, -2},
      {"blank code of an ICMS item", [] { return VendeItem("   ", "ITEM", "T18,00", "I", "1", 2, "1000", "", ""); },
       "ERRO:  CODIGO 116  =  CÓDIGO DO PRODUTO IGUAL A ESPAÇOS", -116, -2},
      {"missing code of an ICMS item", [] { return VendeItem(nullptr, "ITEM", "T18,00", "I", "1", 2, "1000", "", ""); },
       "ERRO: CODIGO  4 =  CODIGO DO PRODUTO NÃO PODE SER NULL", -4, -2},
      {"blank description", [] { return VendeItem("001", "   ", "T18,00", "I", "1", 2, "1000", "", ""); },
       "ERRO:  CODIGO 117  =  FALTA A DESCRIÇÃO DO PRODUTO", -117, -2},
      {"department name missing",
       [] { return VendeItemDepartamento("001", nullptr, "T18,00", "1000", "1", "", "", "01", "UN"); },
       "ERRO: CODIGO  4 =  NOME DO DEPARTAMENTO NÃO PODE SER NULL", -4, -2},
      {"department price missing",
       [] { return VendeItemDepartamento("001", "ITEM", "T18,00", nullptr, "1", "", "", "01", "UN"); },
       "ERRO: CODIGO 85 =  PREÇO DO DEPARTAMENTO NÃO PODE SER NULL", -4, -2},
      {"department unit too long",
       [] { return VendeItemDepartamento("001", "ITEM", "T18,00", "1000", "1", "", "", "01", "UNI"); },
       "ERRO:  CODIGO 4  =  TAMANHO DA UNIDADE EXCEDE LIMITE <ATÉ 2 BYTES>", -4, -2},
      {"department code too long",
       [] {
         // Ten digits five times make 50 characters, one more than the 49 the message names. A
         // code between 15 and 49 characters is not refused; its tail moves into the description.
         return VendeItemDepartamento("01234567890123456789012345678901234567890123456789", "ITEM", "T18,00", "1000",
                                      "1", "", "", "01", "UN");
       },
       "ERRO:  CODIGO 4  =  CODIGO DO PRODUTO EXCEDE COMPRIMENTO LIMITE <ATÉ 49>", -4, -2},
      {"department surcharge non-numeric",
       [] { return VendeItemDepartamento("001", "ITEM", "T18,00", "1000", "1", "1A", "", "01", "UN"); },
       "ERRO:  CODIGO 98  =  ACRÉSCIMO INCONSISTENTE", -98, -2},
      {"department tax missing",
       [] { return VendeItemDepartamento("001", "ITEM", nullptr, "1000", "1", "", "", "01", "UN"); },
       "ERRO: CODIGO  4 =  ALIQUOTA DO DEPARTAMENTO NÃO PODE SER NULL", -4, -2},
      {"department quantity missing",
       [] { return VendeItemDepartamento("001", "ITEM", "T18,00", "1000", nullptr, "", "", "01", "UN"); },
       "ERRO: CODIGO  4 =  QUANTIDADE NÃO PODE SER NULL", -4, -2},
      {"department description of 202 characters",
       [] {
         // The temporary string lives until the whole call expression ends, so the pointer from
         // c_str() stays valid during the operation.
         return VendeItemDepartamento("001", std::string(202, 'D').c_str(), "T18,00", "1000", "1", "", "", "01", "UN");
       },
       "ERRO:  CODIGO 4  =  DESCRIÇÃO DO PRODUTO EXCEDE COMPRIMENTO LIMITE <ATÉ 200>", -4, -2},
      {"department tax not programmed",
       [] { return VendeItemDepartamento("001", "ITEM", "T25,00", "1000", "1", "", "", "01", "UN"); },
       "ERRO:  CODIGO 14  =  ALIQUOTA NÃO PROGRAMADA", -14, -3},
      {"department tax index out of range",
       [] { return VendeItemDepartamento("001", "ITEM", "99", "1000", "1", "", "", "01", "UN"); },
       "ERRO:  CODIGO 14  =  SINTAXE ALÍQUOTA/INDIC.TRIBUTÁRIO INCORRETO", -14, -2},
      {"department blank code of an ICMS item",
       [] { return VendeItemDepartamento("   ", "ITEM", "T18,00", "1000", "1", "", "", "01", "UN"); },
       "ERRO:  CODIGO 116  =  CÓDIGO DO PRODUTO IGUAL A ESPAÇOS", -116, -2},
      {"department missing code of an ICMS item",
       [] { return VendeItemDepartamento(nullptr, "ITEM", "T18,00", "1000", "1", "", "", "01", "UN"); },
       "ERRO: CODIGO  4 =  CODIGO DO PRODUTO NÃO PODE SER NULL", -4, -2},
      {"department quantity zero",
       [] { return VendeItemDepartamento("001", "ITEM", "T18,00", "1000", "0", "", "", "01", "UN"); },
       "ERRO:  CODIGO 4  =  QUANTIDADE INCONSISTENTE", -4, -2},
      {"department quantity of eight digits",
       [] { return VendeItemDepartamento("001", "ITEM", "T18,00", "1000", "12345678", "", "", "01", "UN"); },
       "ERRO:  CODIGO 4  =  QUANTIDADE INCONSISTENTE", -4, -2},
      {"department price zero",
       [] { return VendeItemDepartamento("001", "ITEM", "T18,00", "0,000", "1", "", "", "01", "UN"); },
       "ERRO:  CODIGO 85  =  PREÇO NULO", -85, -2},
      {"department price of ten digits",
       [] { return VendeItemDepartamento("001", "ITEM", "T18,00", "1234567890", "1", "", "", "01", "UN"); },
       "ERRO:  CODIGO 98  =  PREÇO INCONSISTENTE", -98, -2},
      {"department discount on an ISS item",
       [] { return VendeItemDepartamento("001", "ITEM", "S05,00", "1000", "1000", "", "100", "01", "UN"); },
       "ERRO:  CODIGO 120 =  DESCONTO ISSQN NÃO PERMITIDO", -120, -2},
      {"department discount non-numeric",
       [] { return VendeItemDepartamento("001", "ITEM", "T18,00", "1000", "1000", "", "1A", "01", "UN"); },
       "ERRO:  CODIGO 98  =  DESCONTO INCONSISTENTE", -98, -2},
      // 2,000 x 2,500 is 5,00.
      {"department discount equal to the item",
       [] { return VendeItemDepartamento("001", "ITEM", "T18,00", "2500", "2000", "", "500", "01", "UN"); },
       "ERRO:  CODIGO 119 =  DESCONTO EXCEDE VALOR DO ITEM", -119, -2},
      {"department discount above the item",
       [] { return VendeItemDepartamento("001", "ITEM", "T18,00", "2500", "2000", "", "5,01", "01", "UN"); },
       "ERRO:  CODIGO 119 =  DESCONTO EXCEDE VALOR DO ITEM", -119, -2},
      {"subtotal indicator other than A or D", [] { return IniciaFechamentoCupom("X", "$", "100"); },
       "ERRO:  CODIGO 103  =  INDICADOR DIFERENTE DE \"A\" e  \"D\"", -103, -2},
      {"subtotal type other than % or $", [] { return IniciaFechamentoCupom("D", "#", "100"); },
       "ERRO:  CODIGO 103  =  INDICADOR DIFERENTE DE \"%\" e  \"$\"", -103, -2},
      {"subtotal value non-numeric", [] { return IniciaFechamentoCupom("D", "$", "12X"); },
       "ERRO:  CODIGO 173  =  VALOR INCONSISTENTE", -98, -2},
      {"subtotal percentage of five digits", [] { return IniciaFechamentoCupom("A", "%", "12345"); },
       "ERRO:  CODIGO 98  =  PERCENTUAL INCONSISTENTE", -98, -2},
      {"subtotal percentage with a letter", [] { return IniciaFechamentoCupom("A", "%", "12a"); },
       "ERRO:  CODIGO 98  =  PERCENTUAL INCONSISTENTE", -98, -2},
      {"payment form missing", [] { return EfetuaFormaPagamento(nullptr, "100"); },
       "ERRO: CODIGO 162  = LEGENDA NÃO PODE SER NULL", -162, -2},
      {"payment value missing", [] { return EfetuaFormaPagamento("DINHEIRO", nullptr); },
       "ERRO: CODIGO 90  = VALOR NÃO PODE SER NULL", -90, -2},
      {"payment form not registered", [] { return EfetuaFormaPagamento("CHEQUE", "100"); },
       "ERRO:  CODIGO 20  =  FORMA DE PAGAMENTO NÃO CADASTRADA", -20, -24},
      {"payment position out of range", [] { return EfetuaFormaPagamento("21", "100"); },
       "ERRO:  CODIGO 20  =  FORMA DE PAGAMENTO NÃO CADASTRADA", -20, -24},
      {"payment value zero", [] { return EfetuaFormaPagamento("DINHEIRO", "0,00"); },
       "ERRO:  CODIGO 90  =  VALOR NULO", -90, -2},
      {"payment value non-numeric", [] { return EfetuaFormaPagamento("DINHEIRO", "10X"); },
       "ERRO:  CODIGO 98  =  VALOR INCONSISTENTE", -98, -2},
      {"payment value of 15 digits", [] { return EfetuaFormaPagamento("DINHEIRO", "123456789012345"); },
       "ERRO:  CODIGO 98  =  VALOR INCONSISTENTE", -98, -2},
      {"message too long", [] { return TerminaFechamentoCupom(std::string(451, 'M').c_str()); },
       "ERRO:  CODIGO 4  =  MENSAGEM PROMOCIONAL EXCEDE LIMITE (450 bytes)", -4, -2},
      {"reversal form missing", [] { return EstornoFormasPagamento("DINHEIRO", nullptr, "100"); },
       "ERRO: CODIGO  162 =  LEGENDA NÃO PODE SER NULL", -162, -2},
      {"reversal value zero", [] { return EstornoFormasPagamento("DINHEIRO", "CARTAO", "0"); },
       "ERRO:  CODIGO 86  = VALOR A ESTORNAR NULO", -86, -2},
      {"reversal destination not registered", [] { return EstornoFormasPagamento("DINHEIRO", "VALE", "100"); },
       "ERRO:  CODIGO 20  =  FORMA DE PAGAMENTO DESTINO NÃO CADASTRADA", -20, -24},
      {"reversal origin not registered", [] { return EstornoFormasPagamento("VALE", "CARTAO", "100"); },
       "ERRO:  CODIGO 20  =  FORMA DE PAGAMENTO ORIGEM NÃO CADASTRADA", -20, -24},
      {"reversal value missing", [] { return EstornoFormasPagamento("DINHEIRO", "CARTAO", nullptr); },
       "ERRO: CODIGO 86 =  VALOR NÃO PODE SER NULL", -86, -2},
      {"reversal value non-numeric", [] { return EstornoFormasPagamento("DINHEIRO", "CARTAO", "10X"); },
       "ERRO:  CODIGO 98  = VALOR A ESTORNAR INCONSISTENTE", -98, -2},
      {"one-call closing form missing", [] { return FechaCupom(nullptr, "D", "$", "0", "1000", ""); },
       "ERRO: CODIGO 162  = LEGENDA NÃO PODE SER NULL", -162, -2},
      {"one-call closing form not registered", [] { return FechaCupom("CHEQUE", "D", "$", "0", "1000", ""); },
       "ERRO:  CODIGO 20  =  FORMA DE PAGAMENTO NÃO CADASTRADA", -20, -24},
  };
  for (const RefusedCase& c : cases) {
    // Each case starts from an empty log, an empty record and a zero LastError. Without this, a
    // line or code left by the case before could satisfy the checks of a case that set nothing.
    ResetApiLogForTests();
    Driver().sent.clear();
    LastError = 0;
    EXPECT_EQ(c.result, c.call()) << c.what;
    EXPECT_EQ(c.lastError, LastError) << c.what;
    const std::string trail = Trail();
    // The line break in front ties the match to the start of a line and also requires something
    // before it, so the refusal must follow an earlier line of the log. The break behind rules out
    // extra text at the end.
    EXPECT_NE(std::string::npos, trail.find(std::string("\r\n") + c.line + "\r\n")) << c.what << "\n" << trail;
    // The conditional keeps sent[0] from being read when nothing was sent, since the message
    // operands are evaluated only on failure but the vector must then have an entry.
    EXPECT_TRUE(Driver().sent.empty()) << c.what << ": " << (Driver().sent.empty() ? "" : Driver().sent[0]);
  }
}

TEST_F(SaleReceiptOperationsTest, TheCallLineShowsTheArgumentsCutToTheirWidthsAndNullAsNull) {
  // The 16-character code appears as its first 14 characters. The missing description makes the
  // call fail with -2, which shows that the call line is written for refused calls too.
  EXPECT_EQ(-2, VendeItem("0123456789ABCDEF", nullptr, "T18,00", "I", "1", 2, "100", "$", "0"));
  // Position 0 means the call line comes first in the log, ahead of the refusal. A null argument
  // appears as the word null in quotes, just as an argument holding that text would.
  EXPECT_EQ(0u, Trail().find("função:  ECF_VendeItem(\"0123456789ABCD\",\"null\",\"T18,00\",\"I\",\"1\", 2,\"100\","
                             "\"$\",\"0\")\r\n"))
      << Trail();
}

TEST_F(SaleReceiptOperationsTest, ItemsSendTheirFieldsAndTheDiscountsTheirTexts) {
  // Numbers arrive as bare digits and leave with a comma. With type "F", "1500" becomes 1,500,
  // while type "I" sends the quantity as given. The price follows the decimals argument: "1005"
  // with 3 is 1,005. A discount amount has two decimals even then, so "100" is 1,00. A percentage
  // is filled with zeros on the right to four digits: "10" is 10,00% and "125" is 12,50%.
  struct {
    const char* what;
    const char* quantityType;
    const char* quantity;
    // 2 and 3 are the values accepted in this table; 4 is refused among the refused arguments.
    int32_t decimals;
    const char* price;
    const char* discountType;
    // Empty, blank and null all mean no discount when the type is "%". "0001" is a real
    // percentage, 0,01%, but on an item of 0,01 it comes to less than a cent, so the item goes out
    // alone.
    const char* discount;
    // The complete record of the call, in order. The discount is a separate command after the
    // item, and an unexpected extra command fails the comparison as well.
    std::vector<std::string> sent;
  } cases[] = {
      {"plain", "I", "2", 2, "1000", "", "", {"SellItem(2|001|10,00||T18,00%|ITEM)"}},
      {"fractional quantity", "F", "1500", 2, "199", "", "", {"SellItem(1,500|001|1,99||T18,00%|ITEM)"}},
      {"percentage given as 10", "I", "1", 2, "1000", "%", "10",
       {"SellItem(1|001|10,00||T18,00%|ITEM)", "ItemDiscount(10,00%|)"}},
      {"percentage given as 125", "I", "1", 2, "1000", "%", "125",
       {"SellItem(1|001|10,00||T18,00%|ITEM)", "ItemDiscount(12,50%|)"}},
      {"amount one cent below the item", "I", "1", 2, "1000", "$", "999",
       {"SellItem(1|001|10,00||T18,00%|ITEM)", "ItemDiscount(9,99|)"}},
      {"a percentage too small for a cent sends no discount", "I", "1", 2, "1", "%", "0001",
       {"SellItem(1|001|0,01||T18,00%|ITEM)"}},
      {"a percentage left empty is no discount", "I", "1", 2, "1000", "%", "", {"SellItem(1|001|10,00||T18,00%|ITEM)"}},
      {"a blank percentage is no discount", "I", "1", 2, "1000", "%", "    ", {"SellItem(1|001|10,00||T18,00%|ITEM)"}},
      {"a missing percentage is no discount", "I", "1", 2, "1000", "%", nullptr,
       {"SellItem(1|001|10,00||T18,00%|ITEM)"}},
      {"three price decimals", "I", "3", 3, "1005", "$", "100",
       {"SellItem(3|001|1,005||T18,00%|ITEM)", "ItemDiscount(1,00|)"}},
  };
  for (const auto& c : cases) {
    Driver().sent.clear();
    // 1 is the answer for success. The log is printed on failure because the reason for a refusal
    // is written there.
    EXPECT_EQ(1, VendeItem("001", "ITEM", "T18,00", c.quantityType, c.quantity, c.decimals, c.price, c.discountType,
                           c.discount))
        << c.what << "\n" << Trail();
    EXPECT_EQ(c.sent, Driver().sent) << c.what;
  }
  // An ISS item needs no code.
  Driver().sent.clear();
  // With an ICMS tax the same null code is refused with -4 and -2. Here the code field goes out
  // filled with blanks instead.
  EXPECT_EQ(1, VendeItem(nullptr, "SERVICO", "S05,00", "I", "1", 2, "500", "", ""));
  ASSERT_EQ(1u, Driver().sent.size());
  EXPECT_EQ("SellItem(1|             |5,00||S05,00%|SERVICO)", Driver().sent[0]);
}

TEST_F(SaleReceiptOperationsTest, TheLongDescriptionAndTheUnitServeTheNextItemOnly) {
  // Both calls only store a value: the record compared at the end holds two items and nothing
  // else. The first item uses the stored description instead of "CURTA" and the stored unit,
  // filled to two characters as "K ". The second item has its own description and an empty unit
  // again, so selling an item uses the stored values up.
  EXPECT_EQ(1, AumentaDescricaoItem("DESCRICAO LONGA DO PRODUTO COM MAIS DE VINTE E NOVE CARACTERES"));
  EXPECT_EQ(1, UsaUnidadeMedida("K"));
  EXPECT_EQ(1, VendeItem("001", "CURTA", "T18,00", "I", "1", 2, "100", "", ""));
  EXPECT_EQ(1, VendeItem("002", "CURTA", "T18,00", "I", "1", 2, "100", "", ""));
  const std::vector<std::string> expected = {
      "SellItem(1|001|1,00|K |T18,00%|DESCRICAO LONGA DO PRODUTO COM MAIS DE VINTE E NOVE CARACTERES)",
      "SellItem(1|002|1,00||T18,00%|CURTA)"};
  EXPECT_EQ(expected, Driver().sent);
}

TEST_F(SaleReceiptOperationsTest, DepartmentItemsSplitALongCodeAndSendSurchargeThenDiscount) {
  // The code has 20 letters. The first 14, A to N, fill the code field, and the remaining six go
  // in front of the name, giving "OPQRSTITEM". Price and quantity both have three decimals here,
  // so "2500" is 2,500 and "2000" is 2,000, while surcharge and discount have two. The "01"
  // argument does not show up in the recorded commands.
  EXPECT_EQ(1, VendeItemDepartamento("ABCDEFGHIJKLMNOPQRST", "ITEM", "T18,00", "2500", "2000", "100", "50", "01", "KG"));
  const std::vector<std::string> expected = {"SellItem(2,000|ABCDEFGHIJKLMN|2,500|KG|T18,00%|OPQRSTITEM)",
                                             "ItemSurcharge(1,00|)", "ItemDiscount(0,50|)"};
  EXPECT_EQ(expected, Driver().sent);
}

TEST_F(SaleReceiptOperationsTest, SubtotalAdjustmentsSendTheirFieldsAndAZeroValueSendsNothing) {
  // A zero value ends the operation with success before a command is sent, and the log says so.
  EXPECT_EQ(1, IniciaFechamentoCupom("D", "%", "0"));
  EXPECT_NE(std::string::npos, Trail().find("registro de acréscimo/desconto concluído: igual a zero\r\n"));
  // "Z" and "#" would be refused with -103 beside a value such as "100". With a zero value they
  // pass, so the zero is dealt with ahead of those refusals.
  EXPECT_EQ(1, IniciaFechamentoCupom("Z", "#", "0"));
  EXPECT_NE(std::string::npos, Trail().find("Concluído porque tipo não é \"%\" e nem \"$\"\r\n")) << Trail();
  EXPECT_TRUE(Driver().sent.empty());
  EXPECT_EQ(1, IniciaFechamentoCupom("D", "$", "150"));
  // The indicator may be lower case. The percentage is filled with zeros on the left here: "500"
  // becomes 05,00%. An item discount fills on the right, where "125" means 12,50%, so the two
  // conversions cannot be exchanged.
  EXPECT_EQ(1, IniciaFechamentoCupom("a", "%", "500"));
  const std::vector<std::string> expected = {"SubtotalDiscount(1,50)", "SubtotalSurcharge(05,00%)"};
  EXPECT_EQ(expected, Driver().sent);
}

TEST_F(SaleReceiptOperationsTest, PaymentsByNameAndByPosition) {
  // A name is found whatever its case, and digits are taken as a position in the table. "cartao"
  // and "02" therefore both give form 2. An amount may be bare digits, "1000" for 10,00, or
  // already carry its comma, as "2,50" does.
  EXPECT_EQ(1, EfetuaFormaPagamento("cartao", "1000"));
  EXPECT_EQ(1, EfetuaFormaPagamento("02", "1000"));
  EXPECT_EQ(1, EfetuaFormaPagamentoDescricaoForma("1", "2,50", "TROCO"));
  const std::vector<std::string> expected = {"Payment(2|10,00|)", "Payment(2|10,00|)", "Payment(1|2,50|TROCO)"};
  EXPECT_EQ(expected, Driver().sent);
  // Only the outer call line is written.
  EXPECT_EQ(std::string::npos, Trail().find("ECF_EfetuaFormaPagamentoDescricaoForma(\"cartao\""));
}

TEST_F(SaleReceiptOperationsTest, APrinterRefusalIsMappedAndTheItemCancelMarkAnswersMinus27) {
  // The prepared answer serves one recorded command only. That is why the last cancel below
  // succeeds although nothing sets the value back to 0.
  Driver().nextResult = 8;  // the printer's "invalid value"
  // A refusal sets LastError, which the second status byte shows without blocking: -2.
  EXPECT_EQ(-2, VendeItem("001", "ITEM", "T18,00", "I", "1", 2, "100", "", ""));
  // A code from the printer is kept as a positive number, whereas the refusals made before
  // anything is sent leave negative ones. The same refusal has three numbers: 8 in LastError, 85
  // from the mapping and 0098 in the log line.
  EXPECT_EQ(8, LastError);
  EXPECT_EQ(85, MapErrorToApiCode());
  EXPECT_NE(std::string::npos, Trail().find("ERRO:  CODIGO 0098  =   ERRO-VALOR INVALIDO")) << Trail();
  Driver().nextResult = 6;  // no such item: the cancel's mark makes the refusal -27
  EXPECT_EQ(-27, CancelaItemGenerico("0007"));
  ASSERT_FALSE(Driver().sent.empty());
  EXPECT_EQ("CancelItem(0007)", Driver().sent.back());
  // "0" goes out as an empty item field, while "0007" goes out with its zeros kept.
  EXPECT_EQ(1, CancelaItemGenerico("0"));
  EXPECT_EQ("CancelItem()", Driver().sent.back());
}

TEST_F(SaleReceiptOperationsTest, ACancellationWritesTheLastDocumentTypeAt835OfTheDocumentData) {
  struct {
    // The type stored before the cancellation decides the one written by it: 2 and 11 give 11, 4
    // and 0 give 12.
    int32_t before;
    char after;  // the low byte of the 32-bit field; the other three stay zero
  } cases[] = {{2, 11}, {11, 11}, {4, 12}, {0, 12}};
  for (const auto& c : cases) {
    // Stored anew for each case, because the cancellation of the previous case has replaced it.
    ASSERT_EQ(1, FrameStoreLastDocumentKind(c.before));
    EXPECT_EQ(1, CancelaCupom()) << c.before;
    const std::string data = testlib::ReadWholeFile(device_->DocumentFile());
    // The size is asserted before the pieces are taken: substr throws when its start lies beyond
    // the end, which would hide the real failure. The same guard stands before the other reads of
    // this file.
    ASSERT_EQ(4370u, data.size());
    // The field is 32 bits with the low byte first, so type 11 is the byte 11 followed by three
    // zero bytes.
    EXPECT_EQ(std::string(1, c.after) + std::string(3, '\0'), data.substr(835, 4)) << c.before;
    EXPECT_EQ(std::string(20, '\0'), data.substr(795, 20)) << c.before;
  }
}

// Once the printer has carried a sale command out, a document-data file that cannot be written
// (disk full, or the write refused) never changes the answer: each operation answers what the
// printer did, and the ones that write the file log that it was not written.
TEST_F(SaleReceiptOperationsTest, AnUnwritableDocumentDataFileIsLoggedAndTheAnswerIsThePrinters) {
  using Step = std::function<int32_t()>;
  // The steps build one small receipt. The item costs 1,00 and the payment is 1,00, so nothing is
  // left to pay and the close is accepted. Each step must answer 1 when it is used as preparation.
  const Step open = [] { return AbreCupom(""); };
  const Step item = [] { return VendeItem("001", "ITEM", "T18,00", "I", "1", 2, "100", "$", "0"); };
  const Step pay = [] { return EfetuaFormaPagamento("DINHEIRO", "1,00"); };
  const Step close = [] { return TerminaFechamentoCupom(""); };
  const Step cancel = [] { return CancelaCupom(); };
  using Inject = void (*)(platform::FileFaults*);
  // This hits each write of the call, unlike the injections below, which pick a single write by
  // its number.
  const Inject diskFull = [](platform::FileFaults* f) { f->SetFreeSpace(0); };
  // The opening writes the record twice (the consumer ID, then the start-of-document snapshot).
  const Inject firstWrite = [](platform::FileFaults* f) { f->FailWrite(1, "DUVRAD."); };
  const Inject secondWrite = [](platform::FileFaults* f) { f->FailWrite(2, "DUVRAD."); };
  // Covers both ways of failing in a single call: first the file cannot be opened, then the write
  // that follows is refused. The opening still logs just one line for it.
  const Inject reopen = [](platform::FileFaults* f) {
    f->FailOpen(1, "DUVRAD.");
    f->FailWrite(1, "DUVRAD.");
  };
  // The steps in before bring the receipt to the state the call needs, and only the call itself
  // runs with the fault. A lines value of 0 means the operation does not write the file, so a full
  // disk leaves no trace.
  struct Case {
    const char* what;
    std::vector<Step> before;  // run with the file writable
    Step call;                 // run with the fault in place
    Inject inject;
    int lines;  // one per write that failed
  } const cases[] = {
      // The opening's two writes are one step of the document: one line.
      {"the opening with an ID, disk full", {}, [] { return AbreCupom("123"); }, diskFull, 1},
      {"the opening without an ID, disk full", {}, open, diskFull, 1},
      {"the opening, its first write refused", {}, [] { return AbreCupom("123"); }, firstWrite, 1},
      {"the opening, its last write refused", {}, [] { return AbreCupom("123"); }, secondWrite, 1},
      {"the opening, the file not opened and then not written", {}, open, reopen, 1},
      {"an item, disk full", {open}, item, diskFull, 0},
      {"a payment, disk full", {open, item}, pay, diskFull, 0},
      {"the close, disk full", {open, item, pay}, close, diskFull, 1},
      {"the close, its write refused", {open, item, pay}, close, firstWrite, 1},
      // The consumer ID cleared, then the last document's type.
      {"the cancellation, disk full", {open, item}, cancel, diskFull, 2},
  };
  // Holds the full path and the line break, so the count below covers only complete notices about
  // this file.
  const std::string line = "ARQUIVO DE DADOS DOS DOCUMENTOS NAO GRAVADO: " + device_->DocumentFile() + "\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Some cases end with a receipt still open, for instance the ones that stop at an item or a
    // payment. Clearing the open document lets the next case begin with its own opening.
    Driver().SetOpenDocument(0, 0);
    for (const Step& step : c.before) ASSERT_EQ(1, step());
    // Comes after the preparing steps, so the lines counted later belong to the call under test.
    ResetApiLogForTests();
    int32_t result = 0;
    {
      // The faults object lives only as long as this block. The checks, the preparation of the
      // next case and the write after the loop run without it.
      platform::FileFaults faults;
      c.inject(&faults);
      result = c.call();
    }
    EXPECT_EQ(1, result) << Trail();
    EXPECT_EQ(0, LastError);
    int lines = 0;
    // Each search starts behind the previous match, so a notice is counted once. Every Trail() is
    // a new copy, but nothing logs during the loop, so a position found in one copy is valid in
    // the next.
    for (size_t at = Trail().find(line); at != std::string::npos; at = Trail().find(line, at + line.size()))
      ++lines;
    EXPECT_EQ(c.lines, lines) << Trail();
    // An unwritten file is reported as a notice. An "ERRO" line would contradict the successful
    // answer.
    EXPECT_EQ(std::string::npos, Trail().find("ERRO")) << Trail();
  }
  // With the file writable again the next write brings it up to date (the record in memory).
  ASSERT_EQ(1, AbreCupom("456"));
  const std::string data = testlib::ReadWholeFile(device_->DocumentFile());
  ASSERT_EQ(4370u, data.size());
  // The ID is followed by zero bytes up to 19 in all. They cover positions 4350 to 4368, which
  // leaves one byte before the end of the 4370.
  EXPECT_EQ(std::string("456") + std::string(16, '\0'), data.substr(4350, 19));
}

// The receipt record keeps the change apart from the amount still to pay: a receipt paid with
// more than its subtotal has nothing to pay and a change, and its termination closes it.
TEST_F(SaleReceiptOperationsTest, AChangeBesideNothingToPayLetsTheTerminationClose) {
  // A reference into the device's record, so the amounts written below are the ones the
  // termination reads.
  SaleRecord& sale = device_->Block().sale;
  FormatText(sale.sums[kSaleSubtotal], kAmountTextSize, "%s", "50,13");
  FormatText(sale.sums[kSaleAmountDue], kAmountTextSize, "%s", "0,00");
  FormatText(sale.sums[kSaleAmountPaid], kAmountTextSize, "%s", "60,00");
  // 60,00 paid less 50,13 is 9,87. The termination has to decide on the amount due, "0,00", and
  // not take the change for something open.
  FormatText(sale.sums[kSaleChange], kAmountTextSize, "%s", "9,87");
  Driver().commands.clear();
  EXPECT_EQ(1, TerminaFechamentoCupom(""));
  EXPECT_EQ(0, LastError);
  EXPECT_EQ(std::string::npos, Trail().find("FORMA DE PAGAMENTO ABERTA")) << Trail();
  // With nothing due there is no reason to read the registers again, so the termination goes
  // straight to the close.
  EXPECT_EQ(0, Driver().Count("ReadRegisters(BL)"));
  FormatText(sale.sums[kSaleChange], kAmountTextSize, "%s", "0,00");
}

TEST_F(SaleReceiptOperationsTest, TerminatingWhileSomethingIsStillToPayAnswersMinus36AfterOneRead) {
  // One cent is enough to keep the receipt open.
  FormatText(device_->Block().sale.sums[kSaleAmountDue], kAmountTextSize, "%s", "0,01");
  // The caller gets -36 and LastError gets -64, the number shown in the log line. This is one of
  // the refusals that do not answer -2.
  EXPECT_EQ(-36, TerminaFechamentoCupom("OBRIGADO"));
  EXPECT_EQ(-64, LastError);
  EXPECT_NE(std::string::npos, Trail().find("ERRO:  CODIGO 64  =  FORMA DE PAGAMENTO ABERTA\r\n"));
  int reads = 0;
  for (const std::string& c : Driver().commands) reads += c == "ReadRegisters(BL)" ? 1 : 0;
  // The amount due is read from the printer once more before the refusal, in case the record is
  // out of date. No hook is set here, so the read leaves the cent in place and the refusal stands.
  EXPECT_EQ(1, reads);
}


// The one-call closing: the subtotal adjustment, the payment and the close, with only its own call
// line; a payment the printer refuses still closes the receipt when the printer lets it.
TEST_F(SaleReceiptOperationsTest, TheOneCallClosingStillClosesAfterARefusedPayment) {
  // In the second case LastError is 0 at the end: the accepted close replaces the 8 of the refused
  // payment. In the third the refused close decides the answer, -2 with 8.
  struct {
    const char* what;
    int32_t paymentCode;  // the printer's answer to the payment
    int32_t closeCode;    // and to the close
    int32_t result;
    int32_t lastError;
  } cases[] = {
      {"accepted", 0, 0, 1, 0},
      {"payment refused, receipt closed", 8, 0, 1, 0},
      {"payment and close refused", 8, 8, -2, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetApiLogForTests();
    Driver().sent.clear();
    Driver().commands.clear();
    // The adjustment is "0" and sends no command, so the payment is the first command to be
    // recorded and takes this answer.
    Driver().nextResult = c.paymentCode;
    // The close takes its answer from the map because closeCodes is empty. A 0 means accepted.
    Driver().results["EndDocument"] = c.closeCode;
    EXPECT_EQ(c.result, FechaCupom("dinheiro", "D", "$", "0", "1000", "OBRIGADO"));
    EXPECT_EQ(c.lastError, LastError);
    EXPECT_EQ(std::vector<std::string>{"Payment(1|10,00|)"}, Driver().sent);
    bool closed = false;
    // Only the start is compared, because the command also carries the laid-out message. The flag
    // says that a close was sent, which holds for the case where the printer refuses it too.
    for (const std::string& command : Driver().commands) closed = closed || command.rfind("EndDocument(", 0) == 0;
    EXPECT_TRUE(closed);
    const std::string trail = Trail();
    EXPECT_NE(std::string::npos,
              trail.find("função:  ECF_FechaCupom(\"dinheiro\",\"D\",\"$\",\"0\",\"1000\",\"OBRIGADO\")"))
        << trail;
    // The closing does the work of these three operations, but a caller reading the log must find
    // only the call that was made.
    for (const char* inner : {"ECF_IniciaFechamentoCupom(", "ECF_EfetuaFormaPagamento(", "ECF_TerminaFechamentoCupom("})
      EXPECT_EQ(std::string::npos, trail.find(inner)) << inner;
  }
  Driver().results.erase("EndDocument");
}


TEST_F(SaleReceiptOperationsTest, TheShortClosingWithNothingToPayReadsAgainThenClosesOrAnswers85) {
  // The fresh record has nothing to pay. The closing reads the registers once to confirm that,
  // sends no payment and goes on to the close.
  EXPECT_EQ(1, FechaCupomResumido("DINHEIRO", "OBRIGADO"));
  int reads = 0;
  for (const std::string& c : Driver().commands) reads += c == "ReadRegisters(BL)" ? 1 : 0;
  EXPECT_EQ(1, reads);
  EXPECT_TRUE(Driver().sent.empty());

  ResetApiLogForTests();
  Driver().results["EndDocument"] = 8;
  // When this close is refused, the printer's 8 is not passed on. The refusal is reported as a
  // sale total of zero, with -85 in LastError and -27 as the answer.
  EXPECT_EQ(-27, FechaCupomResumido("DINHEIRO", "OBRIGADO"));
  EXPECT_EQ(-85, LastError);
  EXPECT_NE(std::string::npos, Trail().find("ERRO:  CODIGO 85 =  TOTAL DA VENDA IGUAL A ZERO !!!\r\n")) << Trail();
  Driver().results.erase("EndDocument");
}

// The commands of a close and of a register read, in the order they reached the printer.
std::vector<std::string> ClosesAndReads(const std::vector<std::string>& commands) {
  std::vector<std::string> kept;
  for (const std::string& c : commands) {
    // rfind with position 0 matches only at the start of the text. Arguments are kept, so a test
    // can tell a close with an empty text, "EndDocument(|2)", from one with a message.
    if (c.rfind("EndDocument(", 0) == 0 || c.rfind("ReadRegisters(", 0) == 0) kept.push_back(c);
  }
  return kept;
}

TEST_F(SaleReceiptOperationsTest, AReversalSendsBothFormsWithTheAmountTwiceAndRecordsType9) {
  // Starting from type 2 makes the change to 9 visible, and likewise the absence of a change in
  // the second half.
  ASSERT_EQ(1, FrameStoreLastDocumentKind(2));
  // An accepted reversal clears this mark. The second half sets it again to show that a refused
  // one leaves it at 1.
  AuthenticationPending = 1;
  EXPECT_EQ(1, EstornoFormasPagamento("dinheiro", "02", "1000"));
  EXPECT_EQ(0, LastError);
  EXPECT_EQ(13, CurrentCommand);
  EXPECT_EQ(0, AuthenticationPending);
  // The origin is given by name in lower case and the destination by position; both are resolved
  // to their numbers before sending.
  EXPECT_EQ(std::vector<std::string>{"Reversal(1|10,00|2|10,00)"}, Driver().sent);
  std::string data = testlib::ReadWholeFile(device_->DocumentFile());
  ASSERT_EQ(4370u, data.size());
  // The length has to be given: built from the literal alone, the string would stop at the first
  // zero byte and hold a single character.
  EXPECT_EQ(std::string("\x09\0\0\0", 4), data.substr(835, 4));
  EXPECT_EQ(0u, Trail().find("função:  ECF_EstornoFormasPagamento(\"dinheiro\",\"02\",\"1000\")\r\n")) << Trail();

  // A reversal the printer refuses leaves the last document and the pending authentication.
  ASSERT_EQ(1, FrameStoreLastDocumentKind(2));
  Driver().sent.clear();
  AuthenticationPending = 1;
  Driver().nextResult = 8;
  EXPECT_EQ(-2, EstornoFormasPagamento("CARTAO", "DINHEIRO", "5,00"));
  EXPECT_EQ(8, LastError);
  EXPECT_EQ(1, AuthenticationPending);
  EXPECT_EQ(std::vector<std::string>{"Reversal(2|5,00|1|5,00)"}, Driver().sent);
  data = testlib::ReadWholeFile(device_->DocumentFile());
  ASSERT_EQ(4370u, data.size());
  EXPECT_EQ(std::string("\x02\0\0\0", 4), data.substr(835, 4));
}

// A receipt that is to close when paid: the payment that leaves nothing to pay closes it with an
// empty text; a refused close is tried once more after reading the registers, while nothing is
// still to pay.
TEST_F(SaleReceiptOperationsTest, APaymentThatLeavesNothingToPayClosesAReceiptThatIsToCloseWhenPaid) {
  // A close is attempted only after an accepted payment with nothing due, and a second one only
  // after a refused close and a read that still shows nothing due. When the read brings "1,00",
  // the first refusal is the answer: -2 with 8.
  struct {
    const char* what;
    const char* dueAfterPayment;
    int32_t paymentCode;
    // One code for each close that is expected. Left empty, the first close is answered by the
    // results map, which has no entry here, and is accepted.
    std::vector<int32_t> closeCodes;
    const char* dueAfterRead;  // nullptr: the register read changes nothing
    std::vector<std::string> closesAndReads;
    int32_t result;
    int32_t lastError;
    // Becomes 0 once a close has been attempted, even if it was refused twice. It stays 1 when no
    // close was sent, so a later payment can still close the receipt.
    uint8_t closeWhenPaid;  // the flag afterwards
  } cases[] = {
      {"nothing left: closed", "0,00", 0, {}, nullptr, {"EndDocument(|2)"}, 1, 0, 0},
      {"close refused, closed after the read",
       "0,00",
       0,
       {8, 0},
       nullptr,
       {"EndDocument(|2)", "ReadRegisters(BL)", "EndDocument(|2)"},
       1,
       0,
       0},
      {"close refused twice: the second refusal",
       "0,00",
       0,
       {8, 8},
       nullptr,
       {"EndDocument(|2)", "ReadRegisters(BL)", "EndDocument(|2)"},
       -2,
       8,
       0},
      {"close refused and something due after the read: no second close",
       "0,00",
       0,
       {8},
       "1,00",
       {"EndDocument(|2)", "ReadRegisters(BL)"},
       -2,
       8,
       0},
      {"something still to pay: open, the flag kept", "5,00", 0, {}, nullptr, {}, 1, 0, 1},
      // A refused payment is answered as refused; the receipt is not closed behind it.
      {"payment refused: no close, the flag kept", "0,00", 8, {}, nullptr, {}, -2, 8, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetApiLogForTests();
    Driver().sent.clear();
    Driver().commands.clear();
    // The record shows 10,00 due before each case. The driver replaces it during the payment, so
    // the amount afterwards comes from the table and not from a subtraction.
    Driver().Due("10,00");
    Driver().dueAfterPayment = {c.dueAfterPayment};
    Driver().nextResult = c.paymentCode;
    Driver().closeCodes = c.closeCodes;
    const char* dueAfterRead = c.dueAfterRead;
    ReceiptDriver* driver = &Driver();
    // Both captures are copies, so the hook does not depend on the loop's own variables. It is
    // replaced in each round and removed after the loop.
    Driver().onReadRegisters = [driver, dueAfterRead] {
      if (dueAfterRead != nullptr) driver->Due(dueAfterRead);
    };
    CloseWhenPaid = 1;
    EXPECT_EQ(c.result, EfetuaFormaPagamento("DINHEIRO", "1000"));
    EXPECT_EQ(c.lastError, LastError);
    EXPECT_EQ(c.closeWhenPaid, CloseWhenPaid);
    EXPECT_EQ(std::vector<std::string>{"Payment(1|10,00|)"}, Driver().sent);
    EXPECT_EQ(c.closesAndReads, ClosesAndReads(Driver().commands));
  }
  Driver().onReadRegisters = nullptr;
  Driver().closeCodes.clear();
  // The flag lies outside the fixture, and the last case leaves it at 1. Reset here, it does not
  // outlast the test.
  CloseWhenPaid = 0;
}

// A one-call closing whose payment leaves something to pay pays the rest with the cash form and
// the amount still to pay, then terminates; when the receipt was to close when paid, that payment
// closed it and the answer is 1 without another close.
TEST_F(SaleReceiptOperationsTest, AOneCallClosingPaidBelowTheTotalPaysTheRestInCash) {
  // The receipt owes 15,00. The card payment of 10,00 leaves 5,00, and the closing sends a second
  // payment of 5,00 with form 1, which leaves nothing. With the flag at 0 the closing then ends
  // the receipt with the caller's message. With the flag at 1 the second payment has closed it
  // with an empty text, and the message is not sent.
  struct {
    uint8_t closeWhenPaid;  // at entry
    std::vector<std::string> closes;
  } cases[] = {
      // The message laid out: SYN and the normal attribute, the text, a line feed.
      {0, {"EndDocument(\x16@OBRIGADO\n|2)"}},
      {1, {"EndDocument(|2)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.closeWhenPaid));
    ResetApiLogForTests();
    Driver().sent.clear();
    Driver().commands.clear();
    Driver().Due("15,00");
    // One entry for each of the two payments. With a single entry the record would still show 5,00
    // due after the second.
    Driver().dueAfterPayment = {"5,00", "0,00"};
    CloseWhenPaid = c.closeWhenPaid;
    EXPECT_EQ(1, FechaCupom("CARTAO", "D", "$", "0", "1000", "OBRIGADO"));
    EXPECT_EQ(0, LastError);
    const std::vector<std::string> payments = {"Payment(2|10,00|)", "Payment(1|5,00|)"};
    EXPECT_EQ(payments, Driver().sent);
    EXPECT_EQ(c.closes, ClosesAndReads(Driver().commands));
    // Holds for both cases: the flag was 0 from the start, or the automatic close has used it up.
    EXPECT_EQ(0, CloseWhenPaid);
    EXPECT_EQ(std::string::npos, Trail().find("ECF_EfetuaFormaPagamento(")) << Trail();
  }
}

// The payment and the one-call closing read the printer's payment names once more before they
// answer that a form is not registered; the reversal answers at once.
TEST_F(SaleReceiptOperationsTest, AFormNotFoundIsLookedUpAgainAfterReadingTheNamesExceptInAReversal) {
  ParameterBlock& p = device_->Parameters();
  std::string arriving;  // the name the printer's table holds when read anew
  // Plays the printer's table: the name becomes known only when the registers are read. Both
  // captures are references, so changing the variable later changes what the next read brings.
  Driver().onReadRegisters = [&p, &arriving] {
    // A name already in the table is not added twice when the registers are read again.
    if (!arriving.empty() && p.paymentMethods.Find(arriving.c_str()) == kNotFound) {
      // Both names are added with the value 3, yet CHEQUE is paid as form 3 and VALE as form 4.
      // The number in the command is therefore the place in the table and not this argument.
      p.paymentMethods.Add(arriving.c_str(), 3);
    }
  };
  const auto reads = [this] { return Driver().Count("ReadRegisters(BL)"); };

  arriving = "CHEQUE";
  EXPECT_EQ(-24, EstornoFormasPagamento("CHEQUE", "DINHEIRO", "100"));
  EXPECT_EQ(-20, LastError);
  // No read took place, so CHEQUE has not arrived yet and the payment below still meets the form
  // as unknown.
  EXPECT_EQ(0, reads());
  EXPECT_TRUE(Driver().sent.empty());

  // The first search fails, the read adds CHEQUE as third entry, and the second search finds it in
  // spite of the lower case. The payment is then sent as usual.
  EXPECT_EQ(1, EfetuaFormaPagamento("cheque", "1000"));
  EXPECT_EQ(1, reads());
  EXPECT_EQ(std::vector<std::string>{"Payment(3|10,00|)"}, Driver().sent);

  arriving = "VALE";
  Driver().sent.clear();
  Driver().commands.clear();
  Driver().Due("10,00");
  // The payment leaves nothing due, so the closing neither pays a rest in cash nor reads again.
  // The single read counted below is the one for the name.
  Driver().dueAfterPayment = {"0,00"};
  EXPECT_EQ(1, FechaCupom("VALE", "D", "$", "0", "1000", ""));
  EXPECT_EQ(1, reads());
  EXPECT_EQ(std::vector<std::string>{"Payment(4|10,00|)"}, Driver().sent);

  // A name the printer does not hold either: one read, then 20 / -24.
  arriving.clear();
  // Payment and one-call closing share the same expectations. The commands are cleared for each
  // call, so exactly one read has to come from each of them.
  for (const auto& call : std::vector<std::function<int32_t()>>{
           [] { return EfetuaFormaPagamento("TICKET", "1000"); },
           [] { return FechaCupom("TICKET", "D", "$", "0", "1000", ""); }}) {
    ResetApiLogForTests();
    Driver().sent.clear();
    Driver().commands.clear();
    EXPECT_EQ(-24, call());
    EXPECT_EQ(-20, LastError);
    EXPECT_EQ(1, reads());
    EXPECT_TRUE(Driver().sent.empty());
    EXPECT_NE(std::string::npos, Trail().find("\r\nERRO:  CODIGO 20  =  FORMA DE PAGAMENTO NÃO CADASTRADA\r\n"))
        << Trail();
  }
  // The hook refers to local variables of this test, while the driver lives until TearDown. It is
  // removed before those variables go out of scope.
  Driver().onReadRegisters = nullptr;
}

}  // namespace
