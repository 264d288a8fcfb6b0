// The information queries against a device whose cached records hold known values: every answer
// at its exact width with the NUL setting on and off, the call and communication lines, the
// answers kept from the records when the printer's data are not valid or a refresh fails, and
// the rate, totaliser and payment lists.
#include "operations/queries/information_queries.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device/test_driver.h"
#include "device/ui_device.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/frame_services.h"
#include "frame/legend_tables.h"
#include "frame/result_mapping.h"
#include "frame/the_device.h"
#include "operations/query_test_device.h"
#include "operations/sale/sale_document_core.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/thread_state.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

using query_tests::BuildTestDriver;
using query_tests::Put;

// A device whose refreshing reads answer with codes the test sets and record their calls.
class QueryDevice : public UiDevice {
 public:
  // The work path lies in the test's temporary folder. The device is otherwise created without
  // settings of its own; the tests fill its records directly.
  explicit QueryDevice(const char* workPath)
      : UiDevice(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0, workPath) {}

  using UiDevice::ReadRegisters;
  // The overridden reads note their name and answer with a code, but leave the cached records as
  // they are. A query's answer therefore shows what it takes from the records, whether the read
  // succeeded or failed.
  int16_t GrandeTotal() override { return Called("GrandeTotal", grandTotalCode); }
  int16_t NumeroSerie() override { return Called("NumeroSerie", serialCode); }
  // The selection becomes part of the noted name, so a test can tell a read of register L from any
  // other. A null selection is noted as the word null, since a std::string must not be built from
  // a null pointer.
  int16_t ReadRegisters(const char* selection) override {
    return Called(std::string("ReadRegisters:") + (selection != nullptr ? selection : "null"), registerCode);
  }
  // Noted like the other calls, though the frame's own steps may ask for it too. Tests on exact
  // calls use Reads, which drops these entries, and look at Refreshes for a lower bound.
  bool RefreshStatus() override {
    calls.push_back("RefreshStatus");
    return refreshAnswers;
  }
  // Each clock read takes the next scripted code and record text (the last one repeats).
  int16_t DataHoraImpressora() override {
    // Past the end of the script the last code repeats. clockCodes must not be empty, because
    // size() - 1 would then wrap round and the index would lie outside the vector.
    size_t i = clockReads < clockCodes.size() ? clockReads : clockCodes.size() - 1;
    ++clockReads;
    // The text shares the index of the code, so two texts need two codes. Where no text belongs to
    // the index, the clock record keeps what it held before.
    if (i < clockTexts.size()) std::snprintf(block->clock.dateTime, sizeof block->clock.dateTime, "%s", clockTexts[i].c_str());
    return Called("DataHoraImpressora", clockCodes[i]);
  }

  // The register reads asked for (the status refreshes of the frame's own steps left out).
  std::vector<std::string> Reads() const {
    std::vector<std::string> reads;
    for (const std::string& c : calls) {
      if (c != "RefreshStatus") reads.push_back(c);
    }
    return reads;
  }
  size_t Refreshes() const { return calls.size() - Reads().size(); }

  std::vector<std::string> calls;
  // Zero is the answer of a successful read; the tests set 402 or 403 to make one fail.
  int16_t grandTotalCode = 0;
  int16_t serialCode = 0;
  int16_t registerCode = 0;
  bool refreshAnswers = true;
  // Starts with a single success, so a test that scripts nothing gets readable clock records at
  // every call.
  std::vector<int16_t> clockCodes{0};
  std::vector<std::string> clockTexts;
  size_t clockReads = 0;

 private:
  // Shared end of the overridden reads: the call is noted before the code is returned, so failed
  // reads are in the list as well.
  int16_t Called(const std::string& name, int16_t code) {
    calls.push_back(name);
    return code;
  }
};

// The device's memory-state counter word as the frame's services give it (80: memory exhausted).
uint16_t g_memoryWord = 0;

// Sets up one device with known records and makes it the global TheDevice that the exported
// queries work on. The order in SetUp matters: the driver factory is in place before the device is
// created, and FillRecords comes last because it writes into the device's own block. The queries
// share global state, so TearDown puts the switches, the movement date and the services back.
class InformationQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedServices_ = CurrentFrameServices();
    // A copy of the current services is changed in one entry, so the others go on working as
    // installed, and the saved set can be put back whole.
    FrameServices services = savedServices_;
    services.memoryStateWord = [] { return g_memoryWord; };
    SetFrameServices(services);
    g_memoryWord = 0;
    SetDriverFactory(&BuildTestDriver);
    device_ = new QueryDevice(root_.Path("work").c_str());
    TheDevice = device_;
    ResetApiLogForTests();
    ResetResultMappingForTests();
    ResetLegendTablesForTests();
    g_nulTerminateOutputs = 1;
    MuteCallLog = 0;
    // An empty movement date makes DataMovimento fall back on the printer's clock, which is where
    // the 271226 of the single-value table comes from.
    MovementDate[0] = '\0';
    Settings().options.autoZFlag = 0;
    Settings().options.abntRounding = 0;
    FillRecords();
  }
  void TearDown() override {
    // The global pointer is cleared before the device is deleted, so it is at no time left
    // pointing at freed memory.
    TheDevice = nullptr;
    delete device_;
    ThreadState = 0;
    SetDriverFactory(nullptr);
    g_nulTerminateOutputs = 1;
    MuteCallLog = 0;
    MovementDate[0] = '\0';
    ResetResultMappingForTests();
    g_memoryWord = 0;
    SetFrameServices(savedServices_);
  }

  DeviceSnapshot& Block() { return *device_->block; }
  ParameterBlock& Parameters() { return *device_->parameters; }
  DeviceStatusArea& Area() { return device_->statusArea; }

  // Some tests call this again inside their loops to undo what a case changed. It restores only
  // the fields it writes: the open document, the day state, the status flags and the number of tax
  // rates are not among them and have to be reset by the test.
  void FillRecords() {
    // A capacity other than zero is what marks the printer's records as valid. Tests set it to 0
    // to get the stale-data path: the cached answer with the result 0 and LastError 400.
    Area().capacity.PaymentMethodCapacity = 20;
    // The non-fiscal queries look at this capacity in place of the payment one, so the two can be
    // cleared separately.
    Area().capacity.NonFiscalTotalizerCapacity = 30;
    Area().capacity.IcmsRateCapacity = 16;
    Area().capacity.IssRateCapacity = 16;
    // One day before the clock's date and at another time, so that an answer taken from the wrong
    // record shows up.
    Put(Area().LastReductionText, "26/12/2026 23:10:05");
    CountersRecord& c = Block().counters;
    // Stored counters and answers differ in width: 012 is answered as 0012 and the reduction
    // counter 000123 as 0123, while the receipt number keeps its six digits.
    std::snprintf(c.Slot(kCroSlot), kCounterSlotSize, "012");
    std::snprintf(c.Slot(kCrzSlot), kCounterSlotSize, "000123");
    std::snprintf(c.Slot(kGnfSlot), kCounterSlotSize, "000456");
    std::snprintf(c.Slot(kCooSlot), kCounterSlotSize, "001234");
    std::snprintf(c.Slot(kCancelledReceiptsSlot), kCounterSlotSize, "0007");
    TotalsRecord& t = Block().totals;
    // Answers drop the dots and the comma and fill with zeros on the left: 1.234.567,89 becomes
    // the 18 digits 000000000123456789.
    Put(t.grandTotal, "1.234.567,89");
    // The first three totalisers are the surcharges, the discounts and the cancellations in this
    // order; the three different amounts would reveal a swapped index.
    Put(t.icmsTotalizers[0], "12,34");
    Put(t.icmsTotalizers[1], "0,67");
    Put(t.icmsTotalizers[2], "8,90");
    Put(t.paymentAmounts[0], "100,00");
    Put(t.paymentAmounts[1], "25,50");
    Put(t.paymentAmounts[2], "3,00");
    Put(t.change, "4,50");
    SaleRecord& s = Block().sale;
    // The sums agree with each other: the subtotal is 77,10, the amount paid 80,00 and the change
    // 2,90. The two payment slots below, 50,00 and 30,00, make up the 80,00.
    Put(s.sums[1], "77,10");
    Put(s.sums[3], "80,00");
    Put(s.sums[4], "2,90");
    s.lastItemNumber = 12;
    Put(s.paymentSlots[0].amount, "50,00");
    Put(s.paymentSlots[1].amount, "30,00");
    IdentificationRecord& id = Block().identification;
    Put(id.modelName, "IF QM5100 MFD");
    // Twenty characters mean an MFD printer. NumeroSerie has 15 places and answers the last
    // fifteen, 456789012345678, leaving out the leading AB123.
    Put(id.fabricationNumber, "AB123456789012345678");
    Put(id.firmwareVersion, "01.00.05");
    Put(Block().clock.dateTime, "27/12/2026 14:03:09");
    // The answer of NumeroSubstituicoesProprietario is one less than this count, 0002, since the
    // first owner replaced nobody.
    Block().fiscalMemory.userCount = 3;
    ParameterBlock& p = Parameters();
    // The blanks inside the stored numbers are removed and the rest is filled up on the right: 18
    // characters for the CNPJ and 15 for the IE.
    Put(p.userCnpj, "12 345 678/0001-99");
    Put(p.userIe, "123 456 789");
    Put(p.currencySymbol, "R$");
    Put(p.shopNumber, "12");
    Put(p.ecfNumber, "003");
    // The byte 0x16 and the one after it are print control and must not reach the answer, just as
    // the tag before MERCADO must not. The cleaned lines with their CRLF take 14, 9 and 10
    // characters, 33 together, and ClicheProprietario adds 153 blanks to reach its 186.
    Put(p.companyName, "LOJA DO \x16\x41JOAO");
    Put(p.tradeName, "<ld>MERCADO");
    Put(p.address, "RUA A, 1");
    p.paymentMethods.count = 3;
    Put(p.paymentMethods.entries[0].name, "Dinheiro");
    Put(p.paymentMethods.entries[1].name, "Cheque");
    Put(p.paymentMethods.entries[2].name, "Cartao");
  }

  std::string Trail() const { return std::string(LogTrail); }
  // Checks the end of the line but not its beginning, so it also matches the tail of a longer
  // line. Use LoggedLine where that difference matters.
  bool Logged(const std::string& line) const { return Trail().find(line + "\r\n") != std::string::npos; }
  // The line logged whole, not as the end of a longer line.
  bool LoggedLine(const std::string& line) const {
    // The first line of the log has no CRLF before it and needs its own comparison; the added 2 is
    // the line's own CRLF.
    return Trail().compare(0, line.size() + 2, line + "\r\n") == 0 ||
           Trail().find("\r\n" + line + "\r\n") != std::string::npos;
  }

  // A name looked up: the result it gets and, when found (1), the answer.
  struct LookupCase {
    const char* name;
    int32_t result;
    const char* answer;
  };
  // Each case's name looked up into a buffer of 'x' with the log emptied first: its result, and
  // where found its answer and call line; refused(case, buffer) checks a name not found.
  template <size_t N, typename Refused>
  void ExpectLookups(int32_t (*query)(const char*, char*), const std::string& exportName,
                     const LookupCase (&cases)[N], Refused refused) {
    for (const LookupCase& c : cases) {
      SCOPED_TRACE(c.name);
      ResetApiLogForTests();
      char buffer[32];
      // With the buffer full of 'x', the comparison as a string holds only if the query wrote both
      // the answer and the NUL after it. The fixture switches the NUL setting on for this.
      std::memset(buffer, 'x', sizeof buffer);
      EXPECT_EQ(c.result, query(c.name, buffer));
      if (c.result == 1) {
        EXPECT_EQ(std::string(c.answer), std::string(buffer));
        // The call line repeats the name as the caller gave it, with its blanks and letter case,
        // and not the name found in the table.
        EXPECT_TRUE(Logged("função:  ECF_" + exportName + "(\"" + c.name + "\",\"" + c.answer + "\")"))
            << Trail();
      } else {
        refused(c, buffer);
      }
    }
  }

  testlib::TempRoot root_;
  FrameServices savedServices_{};
  // Owned by the fixture and deleted in TearDown. TheDevice points at the same object.
  QueryDevice* device_ = nullptr;

 private:
  testlib::SettingsScope settings_;
};

// ---- the single-value queries

struct SingleCase {
  const char* name;
  int32_t (*query)(char*);
  int width;
  const char* answer;
  const char* callLine;
  const char* communicationLine;
};

// The answers follow from the values in FillRecords. Amounts lose their comma and are filled with
// zeros, so the surcharge of 12,34 is 00000000001234. The communication lines share no common
// form, so each is given in full. Both single-value tests run over this table, once for each NUL
// setting.
const SingleCase kSingleCases[] = {
    {"Acrescimos", &Acrescimos, 14, "00000000001234", "função:  ECF_Acrescimos(\"00000000001234\")",
     "ERRO DE COMUNICAÇÃO - ECF_Acrescimos()"},
    {"Cancelamentos", &Cancelamentos, 14, "00000000000890", "função:  ECF_Cancelamentos(\"00000000000890\")",
     "ERRO DE COMUNICAÇÃO - ECF_Cancelamentos()"},
    {"Descontos", &Descontos, 14, "00000000000067", "função:  ECF_Descontos(\"00000000000067\")",
     "ERRO DE COMUNICAÇÃO - ignorar descontos retornados."},
    {"GrandeTotal", &GrandeTotal, 18, "000000000123456789", "função:  ECF_GrandeTotal(\"000000000123456789\")",
     "ERRO DE COMUNICAÇÃO - ignorar o Grande Total."},
    {"NumeroCupom", &NumeroCupom, 6, "001234", "função:  ECF_NumeroCupom(\"001234\")",
     "ERRO DE COMUNICAÇÃO - ignorar número do cupom."},
    {"NumeroOperacoesNaoFiscais", &NumeroOperacoesNaoFiscais, 6, "000456",
     "função:  ECF_NumeroOperacoesNaoFiscais(\"000456\")",
     "ERRO DE COMUNICAÇÃO - ignorar número de operações não fiscais."},
    {"NumeroCuponsCancelados", &NumeroCuponsCancelados, 4, "0007", "função:  ECF_NumeroCuponsCancelados(\"0007\")",
     "ERRO DE COMUNICAÇÃO - ignorar número de cupons cancelados."},
    {"NumeroIntervencoes", &NumeroIntervencoes, 4, "0012", "função:  ECF_NumeroIntervencoes(\"0012\")",
     "ERRO DE COMUNICAÇÃO - ignorar número de intervenções."},
    {"NumeroReducoes", &NumeroReducoes, 4, "0123", "função:  ECF_NumeroReducoes(\"0123\")",
     "ERRO DE COMUNICAÇÃO - ignorar número de reduções."},
    {"NumeroLoja", &NumeroLoja, 4, "0012", "função:  ECF_NumeroLoja(\"0012\")",
     "ERRO DE COMUNICAÇÃO - ignorar número da loja."},
    {"NumeroCaixa", &NumeroCaixa, 4, "0003", "função:  ECF_NumeroCaixa(\"0003\")",
     "ERRO DE COMUNICAÇÃO - ignorar número do caixa."},
    {"NumeroSubstituicoesProprietario", &NumeroSubstituicoesProprietario, 4, "0002",
     "função:  ECF_NumeroSubstituicoesProprietario(\"0002\")",
     "ERRO DE COMUNICAÇÃO - ignorar número de substituições."},
    {"SubTotal", &SubTotal, 14, "00000000007710", "função:  ECF_SubTotal(\"00000000007710\")",
     "ERRO DE COMUNICAÇÃO - ignorar subtotal da venda."},
    {"UltimoItemVendido", &UltimoItemVendido, 4, "0012", "função:  ECF_UltimoItemVendido(\"0012\")",
     "ERRO DE COMUNICAÇÃO - ignorar último item vendido."},
    {"ValorPagoUltimoCupom", &ValorPagoUltimoCupom, 14, "00000000008000",
     "função:  ECF_ValorPagoUltimoCupom(\"00000000008000\")",
     "ERRO DE COMUNICAÇÃO - ignorar valor pago retornado."},
    {"NumeroSerie", &NumeroSerie, 15, "456789012345678", "função:  ECF_NumeroSerie(\"456789012345678\")",
     "ERRO DE COMUNICAÇÃO - ignorar número de série."},
    {"VersaoFirmware", &VersaoFirmware, 4, "0005", "função:  ECF_VersaoFirmware(\"0005\")",
     "ERRO DE COMUNICAÇÃO - ignorar versão retornada."},
    {"SimboloMoeda", &SimboloMoeda, 2, "R ", "função:  ECF_SimboloMoeda(\"R \")",
     "ERRO DE COMUNICAÇÃO - ignorar símbolo retornado da moeda."},
    {"ClicheProprietario", &ClicheProprietario, 186,
     "LOJA DO JOAO\r\nMERCADO\r\nRUA A, 1\r\n"
     "                                                                                                                                                         ",
     "função:  ECF_ClicheProprietario(\"LOJA DO JOAO\r\nMERCADO\r\nRUA A, 1\r\n"
     "                                                                                                                                                         \")",
     "ERRO DE COMUNICAÇÃO - ignorar cabeçalho retornado."},
    {"DataMovimento", &DataMovimento, 6, "271226", "função:  ECF_DataMovimento(\"271226\")",
     "ERRO DE COMUNICAÇÃO - sem data de movimento."},
    {"VerificaModoOperacao", &VerificaModoOperacao, 1, "1", "função:  ECF_VerificaModoOperacao(\"1\")",
     "ERRO DE COMUNICAÇÃO - ignorar modo de operação retornado."},
};

// The parameter is the NUL setting. Deriving from the fixture as well gives each run a new device
// and fresh records.
class SingleValueTest : public InformationQueriesTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The case's query run into a buffer of 'x' with the log emptied first: its result and
  // LastError, the answer at its width with the NUL after it by the setting, and its call line.
  void ExpectAnswer(const SingleCase& c, int32_t result, int32_t lastError, char (&buffer)[256]) {
    ResetApiLogForTests();
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(result, c.query(buffer));
    EXPECT_EQ(lastError, LastError);
    // Read by width and not up to a NUL, because with the setting off none is written.
    EXPECT_EQ(std::string(c.answer), std::string(buffer, c.width));
    EXPECT_EQ(GetParam() ? '\0' : 'x', buffer[c.width]);
    EXPECT_TRUE(Logged(c.callLine)) << Trail();
  }
};

TEST_P(SingleValueTest, EachAnswerHasItsWidthAndItsCallLine) {
  g_nulTerminateOutputs = GetParam() ? 1 : 0;
  for (const SingleCase& c : kSingleCases) {
    SCOPED_TRACE(c.name);
    // Guards the table itself: an answer shorter or longer than its stated width would make the
    // comparison by width misleading.
    ASSERT_EQ(static_cast<size_t>(c.width), std::strlen(c.answer));
    char buffer[256];
    ExpectAnswer(c, 1, 0, buffer);
    // One byte beyond the possible NUL has to be untouched as well, so a query may write at most
    // width + 1 bytes into the caller's buffer.
    EXPECT_EQ('x', buffer[c.width + 1]);
    EXPECT_EQ(std::string::npos, Trail().find("ERRO DE COMUNICAÇÃO")) << Trail();
  }
}

TEST_P(SingleValueTest, RecordsNotValidKeepTheCachedAnswerAndReturnZero) {
  g_nulTerminateOutputs = GetParam() ? 1 : 0;
  // One zero here makes every query of the table take its stale-data path, without any read
  // failing.
  Area().capacity.PaymentMethodCapacity = 0;
  for (const SingleCase& c : kSingleCases) {
    SCOPED_TRACE(c.name);
    char buffer[256];
    ExpectAnswer(c, 0, 400, buffer);
    EXPECT_TRUE(Logged(c.communicationLine)) << Trail();
    // The call line comes before the communication line.
    EXPECT_LT(Trail().find(c.callLine), Trail().find(c.communicationLine));
  }
}

INSTANTIATE_TEST_SUITE_P(NulSetting, SingleValueTest, ::testing::Bool(), query_tests::NulSettingName);

struct PairCase {
  const char* name;
  int32_t (*query)(char*, char*);
  int firstWidth;
  int secondWidth;
  const char* first;
  const char* second;
  const char* callLine;
  const char* communicationLine;
};

// The clock query has no communication line in the table. The null pointer tells the test to leave
// its result to the clock's own test.
const PairCase kPairCases[] = {
    {"CGC_IE", &CGC_IE, 18, 15, "12345678/0001-99  ", "123456789      ",
     "função:  ECF_CGC_IE(\"12345678/0001-99  \",\"123456789      \")",
     "ERRO DE COMUNICAÇÃO - ignorar dados cadastrais do usuário."},
    {"DataHoraReducao", &DataHoraReducao, 6, 6, "261226", "231005", "função:  ECF_DataHoraReducao(\"261226\",\"231005\")",
     "ERRO DE COMUNICAÇÃO - sem data e hora."},
    {"DataHoraImpressora", &DataHoraImpressora, 6, 6, "271226", "140309",
     "função:  ECF_DataHoraImpressora(\"271226\",\"140309\")", nullptr},
};

TEST_P(SingleValueTest, TwoOutputsEachAtItsWidth) {
  g_nulTerminateOutputs = GetParam() ? 1 : 0;
  // Both states of the records go through the same output checks, which shows that stale records
  // change the result and the log but not the two answers.
  for (bool valid : {true, false}) {
    Area().capacity.PaymentMethodCapacity = valid ? 20 : 0;
    for (const PairCase& c : kPairCases) {
      SCOPED_TRACE(std::string(c.name) + (valid ? " valid" : " not valid"));
      ResetApiLogForTests();
      char first[64];
      char second[64];
      std::memset(first, 'x', sizeof first);
      std::memset(second, 'x', sizeof second);
      const int32_t r = c.query(first, second);
      EXPECT_EQ(std::string(c.first), std::string(first, c.firstWidth));
      EXPECT_EQ(std::string(c.second), std::string(second, c.secondWidth));
      EXPECT_EQ(GetParam() ? '\0' : 'x', first[c.firstWidth]);
      EXPECT_EQ(GetParam() ? '\0' : 'x', second[c.secondWidth]);
      EXPECT_TRUE(Logged(c.callLine)) << Trail();
      if (c.communicationLine == nullptr) continue;  // the clock query ends as a command
      EXPECT_EQ(valid ? 1 : 0, r);
      // The communication line has to be there exactly when the records are not valid.
      EXPECT_EQ(valid, !Logged(c.communicationLine)) << Trail();
    }
  }
}

TEST_F(InformationQueriesTest, WithTheNulSettingOffTheSeventhByteOfTheCouponNumberIsUntouched) {
  g_nulTerminateOutputs = 0;
  // No NUL is written with the setting off, so a caller may pass a buffer of exactly six bytes.
  // The last two letters prove that nothing is written after them.
  char buffer[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  EXPECT_EQ(1, NumeroCupom(buffer));
  EXPECT_EQ(std::string("001234gh"), std::string(buffer, 8));
}

// The queries whose call line is muted while another operation runs them, and some that log it
// whatever MuteCallLog says. The line is written out whole, or its beginning for the long lists.
struct MutedCase {
  const char* name;
  void (*query)();
  bool muted;
  const char* callLine;
  bool whole;
};

// The outputs of the muted-row queries.
char g_answer[kPaymentFormListLength + 16];
// Global, like g_answer and g_words, because the table's lambdas are plain function pointers and
// cannot capture a local buffer.
char g_second[16];
int32_t g_words[3];

// The lines with values rest on FillRecords and on the totaliser SANGRIA that the test adds. The
// payment list is checked by its beginning alone, as its full text runs to thousands of
// characters.
const MutedCase kMutedCases[] = {
    {"NumeroCupom", [] { NumeroCupom(g_answer); }, true, "função:  ECF_NumeroCupom(\"001234\")", true},
    {"SubTotal", [] { SubTotal(g_answer); }, true, "função:  ECF_SubTotal(\"00000000007710\")", true},
    {"DataMovimento", [] { DataMovimento(g_answer); }, true, "função:  ECF_DataMovimento(\"271226\")", true},
    {"VerificaModoOperacao", [] { VerificaModoOperacao(g_answer); }, true,
     "função:  ECF_VerificaModoOperacao(\"1\")", true},
    {"FlagsFiscais", [] { FlagsFiscais(&g_words[0]); }, true, "função:  ECF_FlagsFiscais(0x0)", true},
    {"VerificaEstadoImpressora", [] { VerificaEstadoImpressora(&g_words[0], &g_words[1], &g_words[2]); },
     true, "função:  ECF_VerificaEstadoImpressora(0x6,0x0,0x0)", true},
    {"VerificaTipoImpressora", [] { VerificaTipoImpressora(&g_words[0]); }, true,
     "função:  ECF_VerificaTipoImpressora(   1)", true},
    {"ValorFormaPagamento", [] { ValorFormaPagamento("Cheque", g_answer); }, true,
     "função:  ECF_ValorFormaPagamento(\"Cheque\",\"00000000002550\")", true},
    {"ValorTotalizadorNaoFiscal", [] { ValorTotalizadorNaoFiscal("SANGRIA", g_answer); }, true,
     "função:  ECF_ValorTotalizadorNaoFiscal(\"SANGRIA\",\"00000000001000\")", true},
    {"VerificaFormasPagamento", [] { VerificaFormasPagamento(g_answer); }, true,
     "função:  ECF_VerificaFormasPagamento(\"Dinheiro        00000000000000010000", false},
    // Never muted.
    {"NumeroReducoes", [] { NumeroReducoes(g_answer); }, false, "função:  ECF_NumeroReducoes(\"0123\")",
     true},
    {"DataHoraImpressora", [] { DataHoraImpressora(g_answer, g_second); }, false,
     "função:  ECF_DataHoraImpressora(\"271226\",\"140309\")", true},
    {"VerificaTruncamento", [] { VerificaTruncamento(g_answer); }, false,
     "função:  ECF_VerificaTruncamento(\"1\")", true},
};

TEST_F(InformationQueriesTest, MutedRowsWriteNoCallLineInsideAnotherOperation) {
  Parameters().icmsRates.count = 1;  // a healthy status: no bit of the second status word set
  NonFiscalTotalizerTable& totalizers = Parameters().nonFiscalTotalizers;
  totalizers.count = 1;
  totalizers.entries[0].sign = '+';
  Put(totalizers.entries[0].name, "SANGRIA");
  // Gives the ValorTotalizadorNaoFiscal row something to find: 10,00 becomes 00000000001000.
  // Without this entry the query would log an error line, which the last check of the loop
  // refuses.
  Put(Block().totals.nonFiscalAmounts[0], "10,00");
  for (const MutedCase& c : kMutedCases) {
    SCOPED_TRACE(c.name);
    for (bool inside : {true, false}) {
      // The switch that an operation sets while it runs other queries. Both values are tried on
      // each row, so a query that ignores the switch is told from one that follows it.
      MuteCallLog = inside ? 1 : 0;
      ResetApiLogForTests();
      c.query();
      const bool expected = !(inside && c.muted);
      if (!expected) {
        // Looks for any call line at all, so a muted query may not log under another name either.
        EXPECT_EQ(std::string::npos, Trail().find("função:")) << Trail();
      } else if (c.whole) {
        EXPECT_TRUE(LoggedLine(c.callLine)) << Trail();
      } else {
        EXPECT_NE(std::string::npos, Trail().find(c.callLine)) << Trail();
      }
      // Only the call line is muted: nothing else the query logs is expected here.
      EXPECT_EQ(std::string::npos, Trail().find("ERRO")) << Trail();
    }
  }
}

// ---- refreshing queries

TEST_F(InformationQueriesTest, GrandTotalReadsAgainAndAFailedReadKeepsTheCachedTotal) {
  char buffer[32];
  EXPECT_EQ(1, GrandeTotal(buffer));
  // One call asks for exactly one read, even though the cached total is already there.
  EXPECT_EQ(std::vector<std::string>{"GrandeTotal"}, device_->Reads());

  device_->grandTotalCode = 402;
  ResetApiLogForTests();
  // The buffer is filled again so that the total compared below comes from the failed call and is
  // not left over from the first one.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(0, GrandeTotal(buffer));
  // The read fails with 402, but the caller gets 400, the code for answers that come from records
  // not refreshed.
  EXPECT_EQ(400, LastError);
  EXPECT_EQ("000000000123456789", std::string(buffer));
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO - ignorar o Grande Total.")) << Trail();
}

TEST_F(InformationQueriesTest, SaleQueriesReloadRegisterLOnMfdPrintersOnly) {
  char buffer[32];
  EXPECT_EQ(1, SubTotal(buffer));
  EXPECT_EQ(1, UltimoItemVendido(buffer));
  // Both sale queries reload the register on their own account; the second does not rely on the
  // read made by the first.
  EXPECT_EQ((std::vector<std::string>{"ReadRegisters:L", "ReadRegisters:L"}), device_->Reads());

  // The failure stays set for both queries below, which answer 0 and still hand out the cached
  // subtotal and item number.
  device_->registerCode = 403;
  EXPECT_EQ(0, SubTotal(buffer));
  EXPECT_EQ(400, LastError);
  EXPECT_EQ("00000000007710", std::string(buffer));
  EXPECT_EQ(0, UltimoItemVendido(buffer));
  EXPECT_EQ("0012", std::string(buffer));

  // A dot-matrix printer (identification of at most 9 characters) answers from its records.
  device_->calls.clear();
  Put(Block().identification.fabricationNumber, "1234567");
  EXPECT_EQ(1, SubTotal(buffer));
  EXPECT_TRUE(device_->Reads().empty());
}

TEST_F(InformationQueriesTest, SerialNumberOfADotMatrixPrinterIsPaddedAndAFailedReadReturnsZero) {
  // Seven characters are fewer than the answer's fifteen, so the number is kept whole and filled
  // with eight blanks on the right instead of being cut from the left.
  Put(Block().identification.fabricationNumber, "1234567");
  char buffer[32];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(1, NumeroSerie(buffer));
  EXPECT_EQ("1234567        ", std::string(buffer));
  // Unlike the sale queries, the serial number is read again on a dot-matrix printer too.
  EXPECT_EQ(std::vector<std::string>{"NumeroSerie"}, device_->Reads());

  device_->serialCode = 402;
  ResetApiLogForTests();
  EXPECT_EQ(0, NumeroSerie(buffer));
  EXPECT_EQ(400, LastError);
  EXPECT_EQ("1234567        ", std::string(buffer));
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO - ignorar número de série.")) << Trail();
}

TEST_F(InformationQueriesTest, PrinterClockIsReadUpToThreeTimes) {
  char date[16];
  char time[16];
  // An incomplete record first, then a usable one.
  device_->clockCodes = {0, 0};
  // The first text has a date but no time. Its read succeeds with code 0 and is still repeated, so
  // a good code alone does not end the attempts.
  device_->clockTexts = {"27/12/2026", "28/12/2026 09:08:07"};
  EXPECT_EQ(1, DataHoraImpressora(date, time));
  EXPECT_EQ(2u, device_->clockReads);
  EXPECT_EQ("281226", std::string(date));
  EXPECT_EQ("090807", std::string(time));

  // Three failed reads: the stand-in date and time, 402 and the off-line answer.
  device_->clockReads = 0;
  device_->clockCodes = {402};
  // With no texts the clock record still holds 28/12/2026 from the reads above. The answer below
  // is 010105 all the same: after three failures the old record is not used.
  device_->clockTexts.clear();
  ResetApiLogForTests();
  EXPECT_EQ(0, DataHoraImpressora(date, time));
  EXPECT_EQ(3u, device_->clockReads);
  // Here the read's own code stays in LastError; it is not turned into the 400 of the other
  // queries.
  EXPECT_EQ(402, LastError);
  EXPECT_EQ("010105", std::string(date));
  EXPECT_EQ("080000", std::string(time));
  EXPECT_TRUE(Logged("função:  ECF_DataHoraImpressora(\"010105\",\"080000\")")) << Trail();
  EXPECT_NE(std::string::npos, Trail().find("ERRO ECF   O F F:")) << Trail();
}

TEST_F(InformationQueriesTest, DateAndTimeOfTheLastReductionHaveStandIns) {
  // No reduction is on record. The query treats that as a normal state: the result is 1, and
  // 01/01/05 with 08:00:00 take the place of the missing date and time.
  Put(Area().LastReductionText, "");
  char date[16];
  char time[16];
  EXPECT_EQ(1, DataHoraReducao(date, time));
  EXPECT_EQ("010105", std::string(date));
  EXPECT_EQ("080000", std::string(time));
}

TEST_F(InformationQueriesTest, MovementDateByTheDayState) {
  // Six zeros answer an open day, a set day flag and a pending Z that has just been emitted. With
  // a pending Z, the emission also needs the automatic Z switched on and no document open; if
  // either is missing, the movement date is answered as it is.
  struct Case {
    uint16_t dayState;
    uint8_t dayFlag;
    int32_t autoZ;
    uint16_t openKind;
    const char* movement;
    const char* answer;
  } cases[] = {
      {0, 0, 0, 0, "", "271226"},            // no movement date: the clock's date
      {0, 0, 0, 0, "24/12/2026", "241226"},  // the movement date
      {1, 0, 0, 0, "24/12/2026", "000000"},
      {0, 1, 0, 0, "24/12/2026", "000000"},
      {2, 0, 0, 0, "24/12/2026", "241226"},  // Z pending without the automatic Z
      {2, 0, 1, 3, "24/12/2026", "241226"},  // a document is open
      {2, 0, 1, 0, "24/12/2026", "000000"},  // the automatic Z
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dayState) + "/" + std::to_string(c.autoZ) + "/" + c.movement);
    ResetApiLogForTests();
    Area().FiscalState = c.dayState;
    Area().StatusFlags.flag1 = c.dayFlag;
    Area().OpenDocumentKind = c.openKind;
    Settings().options.autoZFlag = c.autoZ;
    std::snprintf(MovementDate, sizeof MovementDate, "%s", c.movement);
    char buffer[16];
    // The result is 1 in all the rows, including the one that emits the Z, so a caller learns of
    // the emission from the zeros and the log.
    EXPECT_EQ(1, DataMovimento(buffer));
    EXPECT_EQ(std::string(c.answer), std::string(buffer));
    const bool automatic = c.dayState == 2 && c.autoZ != 0 && c.openKind == 0;
    // Compared in both directions: the line must be there for the automatic Z and must be missing
    // in the other rows.
    EXPECT_EQ(automatic, Logged("Emissão automática da REDUÇÃO Z-conforme parametrização")) << Trail();
    // The automatic Z runs the day closing: the seam's notice that it was not available is gone.
    EXPECT_EQ(std::string::npos, Trail().find("fechamento do dia automático não disponível")) << Trail();
  }
}

TEST_F(InformationQueriesTest, FirmwareAndCurrencySymbolForms) {
  // From the fourth character on, the dots are dropped: 01.00.05 gives 00.05 and then 0005, and
  // 0100 leaves a single 0 with three blanks. A version of three characters or fewer is taken
  // whole and filled up, as 1.2 shows.
  struct Case {
    const char* firmware;
    const char* answer;
  } firmwares[] = {{"01.00.05", "0005"}, {"1.2", "1.2 "}, {"", "    "}, {"0100", "0   "}};
  for (const auto& c : firmwares) {
    Put(Block().identification.firmwareVersion, c.firmware);
    char buffer[16];
    VersaoFirmware(buffer);
    EXPECT_EQ(std::string(c.answer), std::string(buffer)) << c.firmware;
  }
  // Blanks and the dollar sign are removed before the text is cut or filled to two characters: US$
  // with a leading blank gives US, a lone $ gives two blanks and EUR loses its R.
  struct Symbol {
    const char* symbol;
    const char* answer;
  } symbols[] = {{"R$", "R "}, {" US$", "US"}, {"$", "  "}, {"EUR", "EU"}};
  for (const auto& c : symbols) {
    Put(Parameters().currencySymbol, c.symbol);
    char buffer[16];
    SimboloMoeda(buffer);
    EXPECT_EQ(std::string(c.answer), std::string(buffer)) << c.symbol;
  }
}

// ---- flags and status words

TEST_F(InformationQueriesTest, FiscalFlagsFromTheCachedStateThenAStatusRefresh) {
  Area().OpenDocumentKind = 2;
  Block().sale.stateDigit = 2;
  Block().sale.documentState = 10;
  Block().clock.daylightSaving = 1;
  Area().FiscalState = 1;
  // A start value that no set of flags gives, so an output left unwritten cannot pass for an
  // answer.
  int32_t flags = -1;
  EXPECT_EQ(1, FlagsFiscais(&flags));
  // The sum is 47, logged as 0x2F.
  EXPECT_EQ(1 + 2 + 4 + 8 + 32, flags);
  // A lower bound only, since the frame's own steps may refresh the status as well.
  EXPECT_GE(device_->Refreshes(), 1u);
  EXPECT_TRUE(Logged("função:  ECF_FlagsFiscais(0x2F)")) << Trail();

  // The phase word 5 clears the open-sale bit; the refresh failing gives 0 with the flags kept.
  Block().sale.stateDigit = 5;
  device_->refreshAnswers = false;
  ResetApiLogForTests();
  EXPECT_EQ(0, FlagsFiscais(&flags));
  // The bits 2 and 32 both go with the phase word 5. The 1, 4 and 8 stay, because the open
  // document, the daylight saving and the day state have not changed.
  EXPECT_EQ(1 + 4 + 8, flags);
  EXPECT_EQ(400, LastError);
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO - ignorar flags fiscais.")) << Trail();

  // Records not valid: 0 even though the printer would answer.
  device_->refreshAnswers = true;
  Area().capacity.PaymentMethodCapacity = 0;
  EXPECT_EQ(0, FlagsFiscais(&flags));
  EXPECT_EQ(1 + 4 + 8, flags);
}

TEST_F(InformationQueriesTest, PrinterStateOfAHealthyPrinterAndTheMarksKept) {
  // A printer without any tax rate has bit 16 of st2 set and counts as not ready, so a healthy one
  // needs at least one rate.
  Parameters().icmsRates.count = 1;
  ItemCancelMark = 1;
  OpeningInProgress = 1;
  int32_t ack = 0;
  int32_t st1 = -1;
  int32_t st2 = -1;
  EXPECT_EQ(1, VerificaEstadoImpressora(&ack, &st1, &st2));
  EXPECT_EQ(6, ack);
  EXPECT_EQ(0, st1);
  EXPECT_EQ(0, st2);
  EXPECT_TRUE(Logged("função:  ECF_VerificaEstadoImpressora(0x6,0x0,0x0)")) << Trail();
  // The query is also run in the middle of sales. It must leave the marks for an item being
  // cancelled and a receipt being opened as it found them, or the step under way would lose its
  // state.
  EXPECT_EQ(1, ItemCancelMark);
  EXPECT_EQ(1, OpeningInProgress);
}

TEST_F(InformationQueriesTest, PrinterStateWithABlockingBitAnswersMinus27) {
  // No user identification (st2 bit 1) and no tax rates (st2 bit 4).
  Parameters().userCnpj[0] = '\0';
  int32_t ack = 0;
  int32_t st1 = 0;
  int32_t st2 = 0;
  // FillRecords programs no tax rate, so clearing the CNPJ is enough to get both bits: 2 + 16 =
  // 18. The result is -27, but the three words are filled in all the same.
  EXPECT_EQ(-27, VerificaEstadoImpressora(&ack, &st1, &st2));
  EXPECT_EQ(2 + 16, st2);
}

// The status words as the state query answers them: st1 without bit 2 (the open fiscal receipt)
// and st2 without bits 0 and 7 decide whether the printer is ready; st2 is answered without
// bits 0 and 7.
TEST_F(InformationQueriesTest, PrinterStateMasksTheStatusWords) {
  // result and lastError are given separately because they do not go together: an aborted
  // authentication leaves -93 in LastError while the result can still be 1.
  struct Case {
    const char* what;
    void (*arrange)(QueryDevice&);
    int32_t result;
    int32_t st1;
    int32_t st2;
    int32_t lastError;
    const char* callLine;
  } cases[] = {
      {"healthy", [](QueryDevice&) {}, 1, 0, 0, 0, "função:  ECF_VerificaEstadoImpressora(0x6,0x0,0x0)"},
      {"fiscal receipt open (st1 bit 2 ignored)", [](QueryDevice& d) { d.statusArea.OpenDocumentKind = 2; },
       1, 2, 0, 0, "função:  ECF_VerificaEstadoImpressora(0x6,0x2,0x0)"},
      {"authentication aborted (st2 bit 0 dropped)",
       [](QueryDevice& d) { d.CurrentLink()->statusCode = 205; }, 1, 0, 0, -93,
       "função:  ECF_VerificaEstadoImpressora(0x6,0x0,0x0)"},
      {"authentication aborted, receipt open",
       [](QueryDevice& d) {
         d.CurrentLink()->statusCode = 205;
         d.statusArea.OpenDocumentKind = 2;
       },
       1, 2, 0, -93, "função:  ECF_VerificaEstadoImpressora(0x6,0x2,0x0)"},
      {"authentication aborted, no user identification",
       [](QueryDevice& d) {
         d.CurrentLink()->statusCode = 205;
         d.parameters->userCnpj[0] = '\0';
       },
       -27, 0, 2, -93, "função:  ECF_VerificaEstadoImpressora(0x6,0x0,0x2)"},
      {"rate table full", [](QueryDevice& d) { d.parameters->icmsRates.count = 16; }, 1, 0, 8, 0,
       "função:  ECF_VerificaEstadoImpressora(0x6,0x0,0x8)"},
      {"memory exhausted", [](QueryDevice&) { g_memoryWord = 80; }, -27, 0, 64, 0,
       "função:  ECF_VerificaEstadoImpressora(0x6,0x0,0x40)"},
      {"printer flag 6 with a receipt open",
       [](QueryDevice& d) {
         d.statusArea.StatusFlags.flag6 = 1;
         d.statusArea.OpenDocumentKind = 2;
       },
       -27, 2 + 16, 0, 0, "função:  ECF_VerificaEstadoImpressora(0x6,0x12,0x0)"},
      {"printer data not read", [](QueryDevice& d) { d.statusArea.capacity.PaymentMethodCapacity = 0; }, 0,
       16, 0, 400, "função:  ECF_VerificaEstadoImpressora(0x6,0x10,0x0)"},
  };
  // Three of the cases set a status code on the link, so a missing link has to stop the test here
  // and not crash inside a case.
  ASSERT_NE(nullptr, device_->CurrentLink());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts the CNPJ and the payment capacity back, both of which a case clears. The lines after it
    // reset what FillRecords does not write, among them the rate count that one case raises to 16.
    FillRecords();
    Parameters().icmsRates.count = 1;
    Area().OpenDocumentKind = 0;
    Area().StatusFlags = MfdStatusFlags{};
    device_->CurrentLink()->statusCode = 0;
    g_memoryWord = 0;
    ResetResultMappingForTests();
    ResetApiLogForTests();
    // Runs after the resets; in the opposite order they would wipe out the state the case has just
    // set.
    c.arrange(*device_);
    int32_t ack = -1;
    int32_t st1 = -1;
    int32_t st2 = -1;
    EXPECT_EQ(c.result, VerificaEstadoImpressora(&ack, &st1, &st2));
    EXPECT_EQ(6, ack);
    EXPECT_EQ(c.st1, st1);
    EXPECT_EQ(c.st2, st2);
    EXPECT_EQ(c.lastError, LastError);
    EXPECT_TRUE(LoggedLine(c.callLine)) << Trail();
    // The warning belongs to 400 alone. The cases answering -27, or 1 with -93, must not log it.
    EXPECT_EQ(c.lastError == 400, LoggedLine("ERRO DE COMUNICAÇÃO - ignorar ack st1 st2... retornados."))
        << Trail();
  }
}

// Bit 128 follows the memory-state word; bits 16 and 64 stay clear in every state.
TEST_F(InformationQueriesTest, FiscalFlagsMemoryExhaustedAndTheBitsNeverSet) {
  // The neighbours 79 and 81 show that bit 128 depends on the word being exactly 80 and not on a
  // limit being passed. In the last row the bits add up to 175, which is 0xAF.
  struct Case {
    const char* what;
    void (*arrange)(QueryDevice&);
    int32_t flags;
    const char* callLine;
  } cases[] = {
      {"memory exhausted", [](QueryDevice&) { g_memoryWord = 80; }, 128, "função:  ECF_FlagsFiscais(0x80)"},
      {"memory word 79", [](QueryDevice&) { g_memoryWord = 79; }, 0, "função:  ECF_FlagsFiscais(0x0)"},
      {"memory word 81", [](QueryDevice&) { g_memoryWord = 81; }, 0, "função:  ECF_FlagsFiscais(0x0)"},
      {"Z pending", [](QueryDevice& d) { d.statusArea.FiscalState = 2; }, 0,
       "função:  ECF_FlagsFiscais(0x0)"},
      {"technical intervention", [](QueryDevice& d) { d.statusArea.FiscalState = 3; }, 0,
       "função:  ECF_FlagsFiscais(0x0)"},
      {"non-fiscal receipt open, every printer flag set",
       [](QueryDevice& d) {
         d.statusArea.OpenDocumentKind = 3;
         d.statusArea.StatusFlags.flag4 = 1;
         d.statusArea.StatusFlags.flag5 = 1;
         d.statusArea.StatusFlags.flag6 = 1;
         d.block->clock.condition.code = 1;
       },
       0, "função:  ECF_FlagsFiscais(0x0)"},
      {"everything that sets a bit",
       [](QueryDevice& d) {
         g_memoryWord = 80;
         d.statusArea.OpenDocumentKind = 2;
         d.block->sale.stateDigit = 2;
         d.block->sale.documentState = 2;
         d.block->clock.daylightSaving = 1;
         d.statusArea.FiscalState = 1;
       },
       1 + 2 + 4 + 8 + 32 + 128, "função:  ECF_FlagsFiscais(0xAF)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The open document, the day state, the sale phase and the clock's conditions are outside
    // FillRecords, so they are cleared one by one before the case sets its own.
    FillRecords();
    g_memoryWord = 0;
    Area().OpenDocumentKind = 0;
    Area().FiscalState = 0;
    Area().StatusFlags = MfdStatusFlags{};
    Block().sale.stateDigit = 0;
    Block().sale.documentState = 0;
    Block().clock.daylightSaving = 0;
    Block().clock.condition.code = 0;
    ResetApiLogForTests();
    c.arrange(*device_);
    int32_t flags = -1;
    EXPECT_EQ(1, FlagsFiscais(&flags));
    EXPECT_EQ(c.flags, flags);
    // Already implied by the sums in the table. It stays as a check of its own, so that an
    // expected value edited to contain 16 or 64 fails here.
    EXPECT_EQ(0, flags & (16 | 64));
    EXPECT_TRUE(LoggedLine(c.callLine)) << Trail();
  }
}

TEST_F(InformationQueriesTest, PrinterTypeByModelName) {
  // Type 2 goes to QM310, QM330 and QM510 as complete numbers. QM3100 and QM5100 begin with the
  // same digits and are type 1, so a comparison of the beginning alone would be wrong. An unknown
  // or empty model is type 1.
  struct Case {
    const char* model;
    int32_t type;
  } cases[] = {{"IF QM3100", 1}, {"if qm5100 mfd", 1}, {"IF QM5500", 1}, {"IF QM310", 2},
               {"IF QM330 X", 2}, {"IF QM510", 2}, {"IF QB510", 1}, {"", 1}};
  for (const Case& c : cases) {
    Put(Block().identification.modelName, c.model);
    int32_t type = 0;
    EXPECT_EQ(1, VerificaTipoImpressora(&type)) << c.model;
    EXPECT_EQ(c.type, type) << c.model;
  }
}

TEST_F(InformationQueriesTest, TruncationByModelAndRounding) {
  char buffer[4] = {'x', 'x', 'x', 'x'};
  Settings().options.abntRounding = 1;
  EXPECT_EQ(1, VerificaTruncamento(buffer));
  // The comparison takes three bytes: the digit, the NUL and the untouched 'x', so the length of 3
  // is needed to get past the NUL inside the literal.
  EXPECT_EQ(std::string("0\0x", 3), std::string(buffer, 3));
  EXPECT_TRUE(Logged("função:  ECF_VerificaTruncamento(\"0\")")) << Trail();
  Settings().options.abntRounding = 0;
  VerificaTruncamento(buffer);
  EXPECT_EQ('1', buffer[0]);

  // Model code 2 and the dot-matrix models always truncate, whatever the NUL setting.
  g_nulTerminateOutputs = 0;
  // Rounding is asked for, which gave 0 above; the models below have to answer 1 in spite of it.
  Settings().options.abntRounding = 1;
  for (const char* model : {"IF QM3100", "IF R-6400"}) {
    ResetApiLogForTests();
    Put(Block().identification.modelName, model);
    std::memset(buffer, 'x', sizeof buffer);
    VerificaTruncamento(buffer);
    EXPECT_EQ(std::string("1\0x", 3), std::string(buffer, 3)) << model;
    EXPECT_TRUE(Logged("função:  ECF_VerificaTruncamento(\"1\") - sempre trunca.")) << Trail();
  }
}

// With the printer's data not read, the type and truncation queries still answer from the
// records, log their own communication text after the call line, and return 0 with 400.
TEST_F(InformationQueriesTest, TypeAndTruncationWithThePrinterDataNotRead) {
  Area().capacity.PaymentMethodCapacity = 0;
  struct Case {
    const char* model;
    int32_t type;
  } types[] = {{"IF QM310", 2}, {"IF QM5100 MFD", 1}};
  for (const Case& c : types) {
    SCOPED_TRACE(c.model);
    Put(Block().identification.modelName, c.model);
    ResetApiLogForTests();
    int32_t type = 0;
    EXPECT_EQ(0, VerificaTipoImpressora(&type));
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(400, LastError);
    const std::string callLine =
        std::string("função:  ECF_VerificaTipoImpressora(   ") + (c.type == 1 ? "1" : "2") + ")";
    // A fixed text that does not follow the answer: the same words are logged for the model whose
    // type is 1.
    const std::string communication = "ERRO DE COMUNICAÇÃO - retorno sempre igual a dois.";
    EXPECT_TRUE(LoggedLine(callLine)) << Trail();
    EXPECT_TRUE(LoggedLine(communication)) << Trail();
    EXPECT_LT(Trail().find(callLine), Trail().find(communication));
  }

  struct Truncation {
    const char* model;
    int32_t rounding;
    const char* answer;
    const char* callLine;
  } truncations[] = {
      {"IF QM5100 MFD", 1, "0", "função:  ECF_VerificaTruncamento(\"0\")"},
      {"IF QM5100 MFD", 0, "1", "função:  ECF_VerificaTruncamento(\"1\")"},
      {"IF QM3100", 1, "1", "função:  ECF_VerificaTruncamento(\"1\") - sempre trunca."},
  };
  for (const Truncation& c : truncations) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.rounding));
    Put(Block().identification.modelName, c.model);
    Settings().options.abntRounding = c.rounding;
    ResetApiLogForTests();
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(0, VerificaTruncamento(buffer));
    // The answer and its NUL are written even though the result is 0, and the third byte is left
    // alone as with valid data.
    EXPECT_EQ(std::string(c.answer) + std::string("\0x", 2), std::string(buffer, 3));
    EXPECT_EQ(400, LastError);
    EXPECT_TRUE(LoggedLine(c.callLine)) << Trail();
    EXPECT_TRUE(LoggedLine("ERRO DE COMUNICAÇÃO")) << Trail();
    // The text is so short that it also begins longer messages, so it is searched with the line
    // ends on both sides.
    EXPECT_LT(Trail().find(c.callLine), Trail().find("\r\nERRO DE COMUNICAÇÃO\r\n"));
  }
}

TEST_F(InformationQueriesTest, FunctionsNotOfferedAnswerZeros) {
  g_nulTerminateOutputs = 0;
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(-30, MinutosImprimindo(buffer));
  EXPECT_EQ(-999, LastError);
  // Four zeros and no NUL, as the setting is off. The answer is written although the function is
  // not offered, so a caller that ignores the -30 reads a valid number.
  EXPECT_EQ("0000x", std::string(buffer, 5));
  EXPECT_EQ(-30, MinutosLigada(buffer));
  EXPECT_TRUE(Logged("função:  ECF_MinutosImprimindo() inválida no ECF")) << Trail();
  EXPECT_TRUE(Logged("função:  ECF_MinutosLigada() inválida no ECF")) << Trail();

  int32_t value = 7;
  // Differs from the two queries above: the result is 1 and just LastError tells that the function
  // is not offered.
  EXPECT_EQ(1, MonitoramentoPapel(&value));
  EXPECT_EQ(0, value);
  EXPECT_EQ(-999, LastError);
  Area().capacity.PaymentMethodCapacity = 0;
  // Set back to 7 so that the zero below is known to come from the second call.
  value = 7;
  EXPECT_EQ(0, MonitoramentoPapel(&value));
  EXPECT_EQ(0, value);
  // With the printer's data not read, 400 takes the place of the -999 that the same call leaves
  // otherwise.
  EXPECT_EQ(400, LastError);
  EXPECT_TRUE(Logged("função:  ECF_MonitoramentoPapel() inválida no ECF - valor sempre zero.")) << Trail();
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO")) << Trail();
}

// ---- payment forms and non-fiscal totalisers

TEST_F(InformationQueriesTest, PaymentFormByNameOrNumber) {
  // A name is found without regard to blanks around it or to letter case. A number is the form's
  // position counted from 1, and 0,2 is taken as 2, so it gives Cheque with 25,50. The 21 lies
  // past the capacity of 20 and is refused like an unknown name.
  const LookupCase cases[] = {
      {"Dinheiro", 1, "00000000010000"},
      {"  CHEQUE ", 1, "00000000002550"},
      {"3", 1, "00000000000300"},
      {"0,2", 1, "00000000002550"},
      {"21", -24, ""},
      {"Vale", -24, ""},
  };
  // A refused name has to leave an empty string in the buffer, so no amount of an earlier call can
  // be taken for the answer.
  ExpectLookups(&ValorFormaPagamento, "ValorFormaPagamento", cases,
                [this](const LookupCase& c, const char* buffer) {
                  EXPECT_EQ(std::string(c.answer), std::string(buffer));
                  EXPECT_EQ(-20, LastError);
                  EXPECT_TRUE(Logged(std::string("ERRO:  ECF_ValorFormaPagamento(\"") + c.name +
                                     "\",\"\")  CODIGO 20  = FORMA DE PAGAMENTO NÃO CADASTRADA"))
                      << Trail();
                });
}

TEST_F(InformationQueriesTest, PaymentFormErrors) {
  char buffer[32];
  EXPECT_EQ(-2, ValorFormaPagamento(nullptr, buffer));
  EXPECT_EQ(-162, LastError);
  EXPECT_TRUE(Logged("ERRO: CODIGO 162 =  LEGENDA NÃO PODE SER NULL - ECF_ValorFormaPagamento()")) << Trail();
  // A missing output buffer is refused with the same result as a missing name.
  EXPECT_EQ(-2, ValorFormaPagamento("Dinheiro", nullptr));

  // Inside the MFD twin the error line names the twin.
  MuteCallLog = 1;
  ValorFormaPagamento("Vale", buffer);
  EXPECT_TRUE(Logged("ERRO:  ECF_ValorFormaPagamentoMFD(\"Vale\",\"\")  CODIGO 20  = FORMA DE PAGAMENTO NÃO CADASTRADA"))
      << Trail();
  MuteCallLog = 0;

  Area().capacity.PaymentMethodCapacity = 0;
  ResetApiLogForTests();
  // With records not valid, an unknown form is not reported as -24: the name may well exist in the
  // printer, so the result is 0 with 400.
  EXPECT_EQ(0, ValorFormaPagamento("Vale", buffer));
  EXPECT_EQ(400, LastError);
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO - ignorar retorno das formas de pagamento.")) << Trail();
  ResetApiLogForTests();
  EXPECT_EQ(0, ValorFormaPagamento("Cheque", buffer));
  EXPECT_EQ("00000000002550", std::string(buffer));
  // A form found in the cached table has its own warning, different from the one for a form that
  // is not found.
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO - ignorar os valores retornados.")) << Trail();
}

class NonFiscalTest : public InformationQueriesTest {
 protected:
  void SetUp() override {
    // Comes first because it creates the device whose tables are filled here.
    InformationQueriesTest::SetUp();
    NonFiscalTotalizerTable& t = Parameters().nonFiscalTotalizers;
    // The sign tells incoming '+' from outgoing '-'. The number after # is the totaliser's place
    // in the lists, which need not match its slot: CONTA LUZ is in slot 4 and is number 3. The
    // gaps, the hidden '&' entry and SANGRIA without a number are there for the list tests.
    struct Slot {
      char sign;
      const char* name;
      const char* counter;
      const char* amount;
    } slots[] = {
        {'+', "SANGRIA", "000011", "10,00"},           // slot 0: list number 29
        {'-', "SANGRIA", "000012", "20,00"},           // slot 1
        {'+', "RECEBIMENTO  #1", "000013", "30,00"},   // slot 2: number 1
        {'&', "OCULTO       #2", "000014", "40,00"},   // slot 3: not listed
        {'+', "CONTA LUZ    #3", "000123", "1.250,00"},  // slot 4: number 3
        {'-', "PAGAMENTO    #4", "000015", "5,00"},    // slot 5: number 4, outgoing
    };
    t.count = 6;
    for (int i = 0; i < 6; ++i) {
      t.entries[i].sign = slots[i].sign;
      Put(t.entries[i].name, slots[i].name);
      // Name, counter and amount lie in three different records and are tied together by the slot
      // index i alone, so they must be filled in step.
      std::snprintf(Block().counters.Slot(kNonFiscalCounterSlot + i), kCounterSlotSize, "%s", slots[i].counter);
      Put(Block().totals.nonFiscalAmounts[i], slots[i].amount);
    }
  }
};

TEST_F(NonFiscalTest, TotaliserByNamePrefersTheWantedSign) {
  // A leading sign picks between two totalisers of the same name: -SANGRIA is slot 1 with 20,00
  // and +sangria slot 0 with 10,00. Without a sign the incoming one is taken. Names match without
  // the # number and in any letter case; the '&' entry counts as not programmed.
  const LookupCase cases[] = {
      {"-SANGRIA", 1, "00000000002000"},
      {"+sangria", 1, "00000000001000"},
      {"SANGRIA", 1, "00000000001000"},
      {"-RECEBIMENTO", 1, "00000000003000"},  // falls back to '+'
      {"conta luz", 1, "00000000125000"},
      {"OCULTO", -25, ""},
      {"NADA", -25, ""},
  };
  ExpectLookups(&ValorTotalizadorNaoFiscal, "ValorTotalizadorNaoFiscal", cases,
                [this](const LookupCase& c, const char*) {
                  EXPECT_EQ(-34, LastError);
                  EXPECT_TRUE(Logged(std::string("ERRO:  ECF_ValorTotalizadorNaoFiscal(\"") + c.name +
                                     "\")  CODIGO 34 =  TOTALIZADOR NÃO FISCAL NÃO PROGRAMADO"))
                      << Trail();
                });
}

TEST_F(NonFiscalTest, TotaliserErrorsAndThePrinterOffLine) {
  char buffer[32];
  EXPECT_EQ(-2, ValorTotalizadorNaoFiscal(nullptr, buffer));
  EXPECT_EQ(-70, LastError);
  EXPECT_TRUE(Logged("ERRO: CODIGO 70 =  LEGENDA NÃO PODE SER NULL - ECF_ValorTotalizadorNaoFiscal()")) << Trail();

  // The guard of the non-fiscal queries is the on-line word.
  Area().capacity.PaymentMethodCapacity = 0;
  EXPECT_EQ(1, ValorTotalizadorNaoFiscal("-SANGRIA", buffer));
  // Clearing this capacity is what gives 0 and 400 here; clearing the payment one above changed
  // nothing. The amount is answered in both states.
  Area().capacity.NonFiscalTotalizerCapacity = 0;
  ResetApiLogForTests();
  EXPECT_EQ(0, ValorTotalizadorNaoFiscal("-SANGRIA", buffer));
  EXPECT_EQ(400, LastError);
  EXPECT_EQ("00000000002000", std::string(buffer));
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO - ignorar valor não fiscal retornado.")) << Trail();
  // Off line, an unknown name gives 0 and not -25, as with the payment forms.
  EXPECT_EQ(0, ValorTotalizadorNaoFiscal("NADA", buffer));
}

TEST_F(NonFiscalTest, CountersAndNamesListedByTheirNumbers) {
  for (bool nul : {true, false}) {
    g_nulTerminateOutputs = nul ? 1 : 0;
    char buffer[256];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(1, ContadoresTotalizadoresNaoFiscais(buffer));
    // Nine counters of four digits and eight commas make 44 characters. Places are the totalisers'
    // own numbers: number 2 is hidden and shows 0000, number 3 shows 0123 from slot 4, and the
    // counters of SANGRIA are not in the list.
    EXPECT_EQ("0013,0000,0123,0015,0000,0000,0000,0000,0000", std::string(buffer, 44));
    EXPECT_EQ(nul ? '\0' : 'x', buffer[44]);

    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(1, VerificaTotalizadoresNaoFiscais(buffer));
    // A place without a name is 19 blanks. Nine names and eight commas make 179 characters, and an
    // outgoing totaliser keeps its minus sign as the first of its 19, as in -PAGAMENTO.
    const std::string blank(19, ' ');
    EXPECT_EQ("RECEBIMENTO        ," + blank + ",CONTA LUZ          ,-PAGAMENTO         ," + blank + "," + blank +
                  "," + blank + "," + blank + "," + blank,
              std::string(buffer, 179));
    EXPECT_EQ(nul ? '\0' : 'x', buffer[179]);
  }
  EXPECT_TRUE(Logged("função:  ECF_ContadoresTotalizadoresNaoFiscais(\"0013,0000,0123,0015,0000,0000,0000,0000,0000\")"))
      << Trail();
}

TEST_F(NonFiscalTest, ReceiptListOfFiftyFields) {
  // Sixteen bytes more than the list needs, so the NUL has room and a list that is too long fails
  // the length check instead of writing outside the buffer.
  std::vector<char> buffer(kNonFiscalReceiptsLength + 16, 'x');
  EXPECT_EQ(1, VerificaRecebimentoNaoFiscal(buffer.data()));
  const std::string answer(buffer.data());
  ASSERT_EQ(static_cast<size_t>(kNonFiscalReceiptsLength), answer.size());
  // One field is four digits of counter, twenty of amount and nineteen characters of name, 43 in
  // all. With its comma it takes 44, so field n, counted from 0, starts at n * 44.
  const std::string empty = std::string(24, '0') + std::string(19, ' ');
  // Number 1: RECEBIMENTO; number 3: CONTA LUZ; outgoing slots left out, and SANGRIA (number 29)
  // lies past the 28 positions of the list.
  EXPECT_EQ("001300000000000000003000RECEBIMENTO        ,", answer.substr(0, 44));
  EXPECT_EQ(empty + ",", answer.substr(44, 44));
  EXPECT_EQ("012300000000000000125000CONTA LUZ          ,", answer.substr(88, 44));
  // PAGAMENTO is number 4 and would stand here; it is outgoing, so the place keeps the empty
  // field.
  EXPECT_EQ(empty + ",", answer.substr(3 * 44, 44));
  EXPECT_EQ(empty + ",", answer.substr(27 * 44, 44));
  EXPECT_EQ(std::string::npos, answer.find("SANGRIA"));
  // The fiftieth field ends the list without a comma, which gives 49 * 44 + 43 = 2199 characters.
  EXPECT_EQ(empty, answer.substr(49 * 44));

  // Its guard is the on-line word, not the records-valid word.
  Area().capacity.PaymentMethodCapacity = 0;
  EXPECT_EQ(1, VerificaRecebimentoNaoFiscal(buffer.data()));
  Area().capacity.NonFiscalTotalizerCapacity = 0;
  ResetApiLogForTests();
  EXPECT_EQ(0, VerificaRecebimentoNaoFiscal(buffer.data()));
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO - ignorar recebimentos retornados.")) << Trail();
}

TEST_F(InformationQueriesTest, PaymentFormList) {
  // The second form paid in the last receipt.
  Put(Block().documentState.records[0].amount, "30,00");
  // Counted from 1, so 2 is the entry at index 1, Cheque.
  Block().documentState.records[0].method = 2;
  Block().documentState.records[0].state = 3;
  std::vector<char> buffer(kPaymentFormListLength + 16, 'x');
  EXPECT_EQ(1, VerificaFormasPagamento(buffer.data()));
  const std::string answer(buffer.data());
  ASSERT_EQ(static_cast<size_t>(kPaymentFormListLength), answer.size());
  // A line is sixteen characters of name, twenty digits of the day's total, twenty of the last
  // receipt's amount, one digit that is 1 for a form used as recorded above, and the comma: 58 in
  // all.
  const std::string filler = std::string(16, ' ') + std::string(41, '0') + ",";
  EXPECT_EQ("Dinheiro        00000000000000010000000000000000000050000,", answer.substr(0, 58));
  // Cheque has 25,50 for the day and 30,00 in the last receipt. The closing 1 comes from the
  // record set at the start of the test; the other forms end in 0.
  EXPECT_EQ("Cheque          00000000000000002550000000000000000030001,", answer.substr(58, 58));
  EXPECT_EQ("Cartao          00000000000000000300000000000000000000000,", answer.substr(116, 58));
  EXPECT_EQ("                00000000000000000000000000000000000000000,", answer.substr(3 * 58, 58));
  EXPECT_EQ(filler, answer.substr(20 * 58, 58));
  EXPECT_EQ(filler, answer.substr(49 * 58, 58));
  // The received total adds up the three forms, 100,00 + 25,50 + 3,00 = 128,50, beside the 80,00
  // paid in the last receipt.
  EXPECT_EQ("Valor Recebido  00000000000000012850000000000000000080000,", answer.substr(50 * 58, 58));
  // The change of the day, 4,50, and of the last receipt, 2,90. This line ends the list without a
  // comma, so the 52 lines take 52 * 58 - 1 = 3015 characters.
  EXPECT_EQ("Troco           00000000000000000450000000000000000002900", answer.substr(51 * 58));

  // Records not valid: fifty fillers and the two lines, with the return 0.
  Area().capacity.PaymentMethodCapacity = 0;
  ResetApiLogForTests();
  EXPECT_EQ(0, VerificaFormasPagamento(buffer.data()));
  const std::string stale(buffer.data());
  ASSERT_EQ(static_cast<size_t>(kPaymentFormListLength), stale.size());
  EXPECT_EQ(filler, stale.substr(0, 58));
  // The two closing lines are the same as with valid records; only the lines of the forms are
  // replaced by fillers.
  EXPECT_EQ(answer.substr(50 * 58), stale.substr(50 * 58));
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO - ignorar valores das formas de pagamento.")) << Trail();
}

// ---- tax rates

class TaxRateTest : public InformationQueriesTest {
 protected:
  // Programs the rate at a zero-based position. The count grows to take in that position and does
  // not shrink, so the calls may come in any order. Without an index code the rate has no place
  // given by the printer.
  void Rate(TaxRateTable& table, int i, const char* rate, const char* index = "") {
    Put(table.rates[i], rate);
    Put(table.indexCodes[i], index);
    if (table.count < i + 1) table.count = static_cast<uint16_t>(i + 1);
  }
  std::string Query(int32_t (*query)(char*), bool extended, int32_t expected = 1) {
    std::vector<char> buffer(400, 'x');
    // The long form is asked for through the output buffer: its first eight characters carry the
    // word on entry. No NUL follows the word, so the query has to recognise it with other bytes
    // after it.
    if (extended) std::memcpy(buffer.data(), "completo", 8);
    EXPECT_EQ(expected, query(buffer.data()));
    return std::string(buffer.data());
  }
};

TEST_F(TaxRateTest, NoRateProgrammed) {
  // Sixteen places of four characters with fifteen commas make 79; without any rate the commas are
  // blank too.
  EXPECT_EQ(std::string(79, ' '), Query(&RetornoAliquotas, false));
  // The long form is a rate area of 150 characters, a comma and thirty index fields of three
  // characters with 29 commas between them, 270 in all. Unlike the rates, empty index fields keep
  // their commas.
  std::string extended = std::string(150, ' ') + ",";
  for (int i = 0; i < 29; ++i) extended += "   ,";
  extended += "   ";
  EXPECT_EQ(extended, Query(&RetornoAliquotas, true));
  EXPECT_TRUE(Logged("função:  ECF_RetornoAliquotas(\"COMPLETO\" = \"" + extended.substr(0, 270) + "\")")) << Trail();
  // Sixteen indices of two characters with fifteen commas make 47; in the long form thirty indices
  // with 29 commas make 89.
  EXPECT_EQ(std::string(47, ' '), Query(&VerificaIndiceAliquotasIss, false));
  EXPECT_EQ(std::string(89, ' '), Query(&VerificaIndiceAliquotasIss, true));
}

TEST_F(TaxRateTest, RatesInTableOrder) {
  Rate(Parameters().icmsRates, 0, "T18,00");
  Rate(Parameters().icmsRates, 1, "T12,00");
  Rate(Parameters().issRates, 0, "S07,00");
  const std::string shortList = Query(&RetornoAliquotas, false);
  // The ICMS rates come first and the ISS rates follow. The three rates take 14 characters and 65
  // blanks fill the list up to its 79.
  EXPECT_EQ("1800,1200,0700" + std::string(65, ' '), shortList);
  EXPECT_TRUE(Logged("função:  ECF_RetornoAliquotas(\"" + shortList + "\")")) << Trail();

  // The first digit of an index field tells the table: 0 for ICMS and 1 for ISS. The other two are
  // the position in the joint list, so the ISS rate in third place is 103.
  std::string extended = "1800,1200,0700" + std::string(136, ' ') + ",001,002,103,";
  for (int i = 3; i < 29; ++i) extended += "   ,";
  extended += "   ";
  EXPECT_EQ(extended, Query(&RetornoAliquotas, true));

  // The ISS list alone: the ISS rate at its table position.
  EXPECT_EQ("0700" + std::string(75, ' '), Query(&VerificaAliquotasIss, false));
  // Taken alone, the same ISS rate has the index 01, its place in the ISS table and not the 03 of
  // the joint list.
  EXPECT_EQ("01" + std::string(45, ' '), Query(&VerificaIndiceAliquotasIss, false));
}

TEST_F(TaxRateTest, PrinterIndicesPlaceTheRatesAndFillTheGaps) {
  // With this model letter the printer's own index codes decide the places, and the indices 02 and
  // 04, which no rate uses, appear as 0000.
  Area().capacity.ModelLetter = 'G';
  Rate(Parameters().icmsRates, 0, "T18,00", "01");
  Rate(Parameters().icmsRates, 1, "T07,00", "03");
  Rate(Parameters().issRates, 0, "S05,00", "05");
  EXPECT_EQ("1800,0000,0700,0000,0500" + std::string(55, ' '), Query(&RetornoAliquotas, false));
  // A gap shows as 0000 among the rates but as blanks among the indices, so a reader of the long
  // form can tell it from a programmed rate.
  std::string extended = "1800,0000,0700,0000,0500" + std::string(126, ' ') + ",001,   ,003,   ,105,";
  for (int i = 5; i < 29; ++i) extended += "   ,";
  extended += "   ";
  EXPECT_EQ(extended, Query(&RetornoAliquotas, true));

  // The ISS list keeps the places of the joint list: the positions of the two ICMS rates are
  // zeroed and not closed up, so 0500 remains in the fifth place.
  EXPECT_EQ("0000,0000,0000,0000,0500" + std::string(55, ' '), Query(&VerificaAliquotasIss, false));
  EXPECT_EQ("05" + std::string(45, ' '), Query(&VerificaIndiceAliquotasIss, false));

  // Records not valid: the list all the same, the return 0.
  Area().capacity.PaymentMethodCapacity = 0;
  ResetApiLogForTests();
  // The third argument is the expected result; the list has to be the same as with valid records.
  EXPECT_EQ("1800,0000,0700,0000,0500" + std::string(55, ' '), Query(&RetornoAliquotas, false, 0));
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO - ignorar alíquotas.")) << Trail();
  Query(&VerificaAliquotasIss, false, 0);
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO - ignorar alíquotas de ISS retornadas.")) << Trail();
  Query(&VerificaIndiceAliquotasIss, false, 0);
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO - ignorar índices retornados.")) << Trail();
}

TEST_F(TaxRateTest, RepeatedIndicesFallBackToTheOrderOfTheTables) {
  Area().capacity.ModelLetter = 'G';
  // Both rates claim the index 02. Placing them by index would let one overwrite the other, so the
  // codes are set aside and the list is 1800,0500 with no gap before it.
  Rate(Parameters().icmsRates, 0, "T18,00", "02");
  Rate(Parameters().issRates, 0, "S05,00", "02");
  EXPECT_EQ("1800,0500" + std::string(70, ' '), Query(&RetornoAliquotas, false));
}

}  // namespace
