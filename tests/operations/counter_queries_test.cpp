// The counter and register queries against records a test sets: each single value at its width
// with the NUL setting on and off (a guard byte after it), its call line, and -27 with the
// cached answer when the printer's data are not loaded; the status word, the extended error,
// the payment totals, the non-fiscal totalisers and the two register lists.
#include "operations/queries/counter_queries.h"

#include <functional>

#include "operations/query_test_device.h"

namespace {

using query_tests::Put;
using query_tests::SingleCase;

// Gives the tests one known set of counters, totals and payment forms. The expected answers are
// these values without their punctuation, filled with zeros to each query's width.
class CounterQueriesTest : public query_tests::QueryFixture {
 protected:
  // Also called by hand, once per case, in the status word test, so it must be possible to run it
  // repeatedly on the same object.
  void SetUp() override {
    QueryFixture::SetUp();
    // Three digits on purpose: the answer has four, so this one must come out as 0005.
    Counter(kCroSlot, "005");
    // The remaining reductions are counted down from 3693: 3693 - 12 gives the 3681 expected in
    // the table of single values and in the register list.
    Counter(kCrzSlot, "0012");
    Counter(kGnfSlot, "000456");
    Counter(kCooSlot, "001234");
    Counter(kCancelledReceiptsSlot, "0007");
    Counter(kCancelledNonFiscalSlot, "0003");
    TotalsRecord& t = Block().totals;
    // Has a thousands point as well as a comma; both have to disappear, giving 123456 in eighteen
    // digits.
    Put(t.grossSales, "1.234,56");
    Put(t.nonFiscalSurcharges, "1,00");
    Put(t.nonFiscalDiscounts, "2,50");
    Put(t.nonFiscalCancellations, "0,75");
    Put(t.change, "4,50");
    Put(t.paymentAmounts[0], "100,00");
    // The form between these two keeps a zero total, so the payment list must leave it in its
    // place and not close the gap.
    Put(t.paymentAmounts[2], "3,00");
    ParameterBlock& p = Parameters();
    // Just the first three entries have names; the payment list treats the forms after them as
    // unnamed.
    p.paymentMethods.count = 3;
    Put(p.paymentMethods.entries[0].name, "Dinheiro");
    Put(p.paymentMethods.entries[1].name, "Cheque");
    Put(p.paymentMethods.entries[2].name, "Cartao");
    // The slot leads to the entry with index 1, Cheque, so the last form used differs from both
    // the first and the last in the table.
    Block().sale.paymentMethodNameSlot = PaymentNameSlot(1);
    Put(Block().sale.paymentAmount, "30,00");
  }
};

// ---- single values: (records above, operation, answer, call line, communication line)

const SingleCase kSingles[] = {
    {"VendaBruta", &VendaBruta, "000000000000123456", "função:  ECF_VendaBruta(\"000000000000123456\")",
     "ERRO DE COMUNICAÇÃO - ECF_VendaBruta()"},
    {"RetornaAcrescimoNF", &RetornaAcrescimoNF, "00000000000100",
     "função:  ECF_RetornaAcrescimoNF(\"00000000000100\")", "ERRO DE COMUNICAÇÃO - ECF_RetornaAcrescimoNF()"},
    {"RetornaDescontoNF", &RetornaDescontoNF, "00000000000250",
     "função:  ECF_RetornaDescontoNF(\"00000000000250\")", "ERRO DE COMUNICAÇÃO - ECF_RetornaDescontoNF()"},
    {"RetornaCancelamentoNF", &RetornaCancelamentoNF, "00000000000075",
     "função:  ECF_RetornaCancelamentoNF(\"00000000000075\")",
     "ERRO DE COMUNICAÇÃO - ECF_RetornaCancelamentoNF()"},
    {"RetornaTroco", &RetornaTroco, "00000000000450", "função:  ECF_RetornaTroco(\"00000000000450\")",
     "ERRO DE COMUNICAÇÃO - ECF_RetornaTroco()"},
    {"RetornaCOO", &RetornaCOO, "001234", "função:  ECF_RetornaCOO(\"001234\")",
     "ERRO DE COMUNICAÇÃO - ECF_RetornaCOO()"},
    {"RetornaGNF", &RetornaGNF, "000456", "função:  ECF_RetornaGNF(\"000456\")",
     "ERRO DE COMUNICAÇÃO - ECF_RetornaGNF()"},
    // Three digits 005: the last four of 000005.
    {"RetornaCRO", &RetornaCRO, "0005", "função:  ECF_RetornaCRO(\"0005\")",
     "ERRO DE COMUNICAÇÃO - ECF_RetornaCRO()"},
    {"RetornaCRZ", &RetornaCRZ, "0012", "função:  ECF_RetornaCRZ(\"0012\")",
     "ERRO DE COMUNICAÇÃO - ECF_RetornaCRZ()"},
    {"RetornaCFCancelados", &RetornaCFCancelados, "0007", "função:  ECF_RetornaCFCancelados(\"0007\")",
     "ERRO DE COMUNICAÇÃO ECF_RetornaCFCancelados()"},
    {"RetornaCNFCancelados", &RetornaCNFCancelados, "0003", "função:  ECF_RetornaCNFCancelados(\"0003\")",
     "ERRO DE COMUNICAÇÃO - ECF_RetornaCNFCancelados()"},
    {"RetornaCRZRestante", &RetornaCRZRestante, "3681", "função:  ECF_RetornaCRZRestante(\"3681\")",
     "ERRO DE COMUNICAÇÃO - ECF_RetornaCRZRestante()"},
};

// The parameter is the NUL setting, so the whole table of single values runs once with it on and
// once with it off.
class CounterSinglesTest : public CounterQueriesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CounterSinglesTest, EachAnswerAtItsWidthWithItsLine) {
  g_nulTerminateOutputs = GetParam() ? 1 : 0;
  // The callback gets each query with the printer's data loaded and not loaded. The result and
  // LastError differ, but the answer must be the same both times, since the cached value is still
  // written.
  RunSingles(kSingles, [this](const SingleCase& c, bool loaded, int32_t result, const char* buffer) {
    EXPECT_EQ(loaded ? 1 : -27, result);
    EXPECT_EQ(loaded ? 0 : 400, LastError);
    ExpectAnswerAtItsWidth(c, buffer, GetParam());
    // The call line is expected in both states; the communication line comes in addition when the
    // data are missing.
    EXPECT_TRUE(Logged(c.callLine)) << Trail();
    EXPECT_EQ(!loaded, Logged(c.communicationLine)) << Trail();
  });
}

INSTANTIATE_TEST_SUITE_P(NulSetting, CounterSinglesTest, ::testing::Bool(), query_tests::NulSettingName);

TEST_F(CounterQueriesTest, RemainingReductionsEndAtZero) {
  // The count has reached the limit itself: 3693 - 3693 = 0, still written with four digits.
  Counter(kCrzSlot, "3693");
  char buffer[8];
  EXPECT_EQ(1, RetornaCRZRestante(buffer));
  EXPECT_EQ("0000", std::string(buffer));
  // Inside another operation its call line is left out.
  ResetApiLogForTests();
  // A global switch, so it is put back to 0 right after the call; left on, it would silence the
  // lines that later checks look for.
  MuteCallLog = 1;
  EXPECT_EQ(1, RetornaCRZRestante(buffer));
  MuteCallLog = 0;
  // The whole log is empty, so the muted call wrote nothing else either.
  EXPECT_EQ("", Trail());
}

TEST_F(CounterQueriesTest, LastPaymentFormNameAndAmount) {
  for (bool nul : {true, false}) {
    g_nulTerminateOutputs = nul ? 1 : 0;
    char name[32];
    char amount[32];
    std::memset(name, 'x', sizeof name);
    std::memset(amount, 'x', sizeof amount);
    EXPECT_EQ(1, UltimaFormaPagamento(name, amount));
    // The name is padded with blanks to sixteen characters. It is compared by length because with
    // the setting off no NUL follows it.
    EXPECT_EQ("Cheque          ", std::string(name, 16));
    EXPECT_EQ(nul ? '\0' : 'x', name[16]);
    EXPECT_EQ("00000000003000", std::string(amount, 14));
    EXPECT_EQ(nul ? '\0' : 'x', amount[14]);
  }
  EXPECT_TRUE(Logged("função:  ECF_UltimaFormaPagamento(\"Cheque          \",\"00000000003000\")"))
      << Trail();
}

TEST_F(CounterQueriesTest, RatesWithIndexLettersOrNumbers) {
  // The model letter is fixed before the rates are read, so the expected layouts belong to this
  // model.
  Area().capacity.ModelLetter = 'G';
  TaxRateTable& icms = Parameters().icmsRates;
  icms.count = 2;
  Put(icms.rates[0], "T18,00");
  Put(icms.indexCodes[0], "01");
  Put(icms.rates[1], "T12,00");
  Put(icms.indexCodes[1], "02");
  std::string numericFillers;
  std::string letterFillers;
  // Two programmed rates and 28 fillers make 30 fields. Each filler brings its own comma at the
  // end, and there is none between the second rate and the first filler. A filler has six blanks
  // in the numeric form and seven in the letter form.
  for (int i = 0; i < 28; ++i) {
    numericFillers += "      ,";
    letterFillers += "       ,";
  }
  for (bool nul : {true, false}) {
    g_nulTerminateOutputs = nul ? 1 : 0;
    ResetApiLogForTests();
    char buffer[600];
    // The buffer is input and output at once: the text found in it on entry chooses the form of
    // the index, and the answer then overwrites it.
    std::memset(buffer, 'x', sizeof buffer);
    std::memcpy(buffer, "\xCDNDICE NUMERICO", 16);  // ÍNDICE NUMERICO and its NUL
    EXPECT_EQ(1, LerAliquotasComIndice(buffer));
    // Each field is the T, the index and the rate without its comma: T, 01 and 1800. The list is
    // 15 + 28 * 7 = 211 characters long.
    const std::string numeric = "T011800,T021200" + numericFillers;
    EXPECT_EQ(numeric, std::string(buffer, numeric.size()));
    EXPECT_EQ(nul ? '\0' : 'x', buffer[numeric.size()]);
    EXPECT_TRUE(Logged("função:  ECF_LerAliquotasComIndice(\"INDICE NUMERICO\" = \"" + numeric + "\")"))
        << Trail();

    std::memset(buffer, 'x', sizeof buffer);
    // An empty text on entry asks for letters; the rest of the filling stays in place to reveal
    // the end of the answer.
    buffer[0] = '\0';
    EXPECT_EQ(1, LerAliquotasComIndice(buffer));
    // Index 01 becomes A and 02 becomes B, so the same rates are one character shorter here. The
    // list is 13 + 28 * 8 = 237 characters long.
    const std::string letters = "TA1800,TB1200" + letterFillers;
    EXPECT_EQ(letters, std::string(buffer, letters.size()));
    EXPECT_EQ(nul ? '\0' : 'x', buffer[letters.size()]);
  }
  Offline();
  ResetApiLogForTests();
  // Zeroed, so that the query finds a valid empty request in it.
  char buffer[600] = {};
  EXPECT_EQ(-27, LerAliquotasComIndice(buffer));
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO - ECF_LerAliquotasComIndice()")) << Trail();
}

TEST_F(CounterQueriesTest, StatusWordAndItsBits) {
  struct Case {
    const char* what;
    std::function<void()> setUp;
    const char* word;
    // The first three bytes of the word written out in binary: 08 82 0C gives 00001000 10000010
    // 00001100. The test adds 26 zeros to reach the 50 digits of the answer.
    const char* bits;
  } cases[] = {
      // MFD, nothing open, day open, no flag, no cutter, no cheque mechanism, answering.
      {"plain", [] {}, "08820C000000", "000010001000001000001100"},
      {"drawer open, paper out, Z pending, receipt open",
       [this] {
         Area().StatusFlags.flag2 = 1;
         Area().StatusFlags.flag4 = 1;
         Area().FiscalState = 2;
         Area().OpenDocumentKind = 2;
       },
       "9A860D000000", "100110101000011000001101"},
      {"not answering, intervention, report open, day flag, automatic cancel",
       [this] {
         // The printer does not answer the refresh, yet both queries are still expected to return
         // 1; the silence shows up in the word itself.
         device_->refreshAnswers = false;
         Area().FiscalState = 3;
         Area().StatusFlags.flag1 = 1;
         Area().OpenDocumentKind = 8;
         DocumentOptions = 1;
       },
       "001A80000000", "000000000001101010000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts every case from the same records, so that flags set for one case do not reach the
    // next. The TearDown at the end of the loop body is its counterpart.
    SetUp();
    c.setUp();
    for (bool nul : {true, false}) {
      g_nulTerminateOutputs = nul ? 1 : 0;
      ResetApiLogForTests();
      char buffer[64];
      std::memset(buffer, 'x', sizeof buffer);
      EXPECT_EQ(1, PalavraStatus(buffer));
      EXPECT_EQ(std::string(c.word), std::string(buffer, 12));
      EXPECT_EQ(nul ? '\0' : 'x', buffer[12]);
      EXPECT_TRUE(Logged(std::string("função:  ECF_PalavraStatus(\"") + c.word + "\")")) << Trail();
      std::memset(buffer, 'x', sizeof buffer);
      ResetApiLogForTests();
      EXPECT_EQ(1, PalavraStatusBinario(buffer));
      const std::string bits = std::string(c.bits) + std::string(26, '0');
      EXPECT_EQ(bits, std::string(buffer, 50));
      EXPECT_EQ(nul ? '\0' : 'x', buffer[50]);
      EXPECT_TRUE(Logged("função:  ECF_PalavraStatusBinario(\"" + bits + "\")")) << Trail();
      // The binary query must not log the plain one as a call of its own. The opening parenthesis
      // and quote belong to the search, because both names begin alike.
      EXPECT_EQ(std::string::npos, Trail().find("ECF_PalavraStatus(\"")) << Trail();
    }
    TearDown();
  }
  // The loop ended with a TearDown, and the framework will call another one after the test; this
  // gives that one a prepared fixture to clean up.
  SetUp();
}

TEST_F(CounterQueriesTest, ExtendedErrorReadsThePreviousCall) {
  // No error gives four NUL bytes and 1. Any code set here gives nines, but the result differs:
  // 400 is passed on as -27, while after -70 the query still answers 1.
  struct Case {
    int32_t lastError;
    const char* answer;
    int32_t result;
  } cases[] = {{0, "\0\0\0\0", 1}, {400, "9999", -27}, {-70, "9999", 1}};
  for (const Case& c : cases) {
    for (bool nul : {true, false}) {
      SCOPED_TRACE(c.lastError);
      g_nulTerminateOutputs = nul ? 1 : 0;
      // Set directly before the call, because the query reports on whatever the previous operation
      // left here.
      LastError = c.lastError;
      char buffer[16];
      std::memset(buffer, 'x', sizeof buffer);
      EXPECT_EQ(c.result, RetornaErroExtendido(buffer));
      // Both strings are taken with a length of four; built as plain C strings, the four NULs
      // would compare as empty text.
      EXPECT_EQ(std::string(c.answer, 4), std::string(buffer, 4));
      EXPECT_EQ(nul ? '\0' : 'x', buffer[4]);
    }
  }
  EXPECT_TRUE(Logged("função:  ECF_RetornaErroExtendido(\"9999\") - retorna noves se erro ou vazio"))
      << Trail();
}

TEST_F(CounterQueriesTest, PaymentTotalsSixteenOrTwenty) {
  g_nulTerminateOutputs = 0;  // lists end with their NUL whatever the setting
  // 100,00 and 3,00 are the first and third totals from SetUp, with the zero of the second between
  // them.
  std::string expected = "00000000010000,00000000000000,00000000000300";
  for (int i = 3; i < 20; ++i) expected += ",00000000000000";
  for (int count : {16, 20}) {
    SCOPED_TRACE(count);
    // Fields of 14 digits with commas between them: 16 * 14 + 15 = 239 and 20 * 14 + 19 = 299.
    const size_t length = count == 16 ? 239 : 299;
    char buffer[400];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(1, RetornaTotalPagamentos(buffer, count));
    EXPECT_EQ(expected.substr(0, length), std::string(buffer));
  }
  // A form without a name shows zeros whatever its total.
  Put(Block().totals.paymentAmounts[5], "9,99");
  char buffer[400];
  EXPECT_EQ(1, RetornaTotalPagamentos(buffer, 20));
  // The 9,99 stands at index 5, past the three named forms, so the list is the same as before.
  EXPECT_EQ(expected, std::string(buffer));
  // The list of twenty is logged under a name of its own.
  EXPECT_TRUE(Logged("função:  ECF_Retorna20TotalPagamentos(\"" + expected + "\")")) << Trail();
  Offline();
  // Even without the printer's data the cached list is written in full, cut to sixteen forms.
  EXPECT_EQ(-27, RetornaTotalPagamentos(buffer, 16));
  EXPECT_EQ(expected.substr(0, 239), std::string(buffer));
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO - ECF_RetornaTotalPagamentos()")) << Trail();
}

TEST_F(CounterQueriesTest, UnlinkedNonFiscalFields) {
  NonFiscalTotalisers();
  // A field has eighteen digits: fourteen of amount and four of counter. In 000000000030000013
  // they are 30,00 and 0013.
  const std::string zeros(18, '0');
  for (bool nul : {true, false}) {
    g_nulTerminateOutputs = nul ? 1 : 0;
    char buffer[700];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(1, RetornaCNFNV(buffer));
    // 16 fields: SANGRIA at 0 and SUPRIMENTO at 1, then RECEBIMENTO (number 1) over SANGRIA,
    // PAGAMENTO (number 4) at 3.
    std::string expected =
        "000000000030000013,"
        "000000000020000012," +
        zeros + ",000000000005000015";
    for (int k = 4; k < 16; ++k) expected += "," + zeros;
    EXPECT_EQ(expected, std::string(buffer, 303));
    // Sixteen fields and fifteen commas are 16 * 18 + 15 = 303 characters. One more byte is
    // written in either setting, a NUL or a '0', so the guard stands one place further on.
    EXPECT_EQ(nul ? '\0' : '0', buffer[303]);
    EXPECT_EQ('x', buffer[304]);

    std::memset(buffer, 'x', sizeof buffer);
    // The request is read from the answer buffer; the nine bytes include its NUL. It is accepted
    // in small letters.
    std::memcpy(buffer, "completo", 9);
    EXPECT_EQ(1, RetornaCNFNV(buffer));
    // In the long form nothing shares a place: the numbered legends fill 28 fields, and SANGRIA
    // and SUPRIMENTO follow as the last two.
    std::string extended = "000000000030000013," + zeros + "," + zeros + ",000000000005000015";
    for (int k = 4; k < 28; ++k) extended += "," + zeros;
    extended += ",000000000010000011,000000000020000012";
    EXPECT_EQ(extended, std::string(buffer, 569));
    // Thirty fields and 29 commas: 30 * 18 + 29 = 569, again followed by one byte that depends on
    // the setting.
    EXPECT_EQ(nul ? '\0' : '0', buffer[569]);
    EXPECT_EQ('x', buffer[570]);
  }
  Offline();
  char buffer[700] = {};
  ResetApiLogForTests();
  EXPECT_EQ(-27, RetornaCNFNV(buffer));
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO - ECF_RetornaCNFNV()")) << Trail();
}

TEST_F(CounterQueriesTest, NonFiscalAmountByIndexAndIndexByName) {
  NonFiscalTotalisers();
  // An index without a totaliser, 07, writes zeros and gives -25. An index outside the range, 00,
  // is refused before anything is written, so the filling remains.
  struct ValueCase {
    const char* index;
    int32_t result;
    const char* answer;
    int32_t lastError;
  } values[] = {
      {"01", 1, "00000000003000", 0},  // RECEBIMENTO
      {"04", 1, "00000000000500", 0},  // PAGAMENTO
      {"29", 1, "00000000001000", 0},  // SANGRIA
      {"02", 1, "00000000002000", 0},  // no legend 02: the SUPRIMENTO totaliser
      {"07", -25, "00000000000000", -34}, {"00", -2, "xxxxxxxxxxxxxx", -102},
  };
  for (const ValueCase& c : values) {
    for (bool nul : {true, false}) {
      SCOPED_TRACE(c.index);
      g_nulTerminateOutputs = nul ? 1 : 0;
      char buffer[32];
      std::memset(buffer, 'x', sizeof buffer);
      EXPECT_EQ(c.result, RetornaValorComprovanteNaoFiscal(c.index, buffer));
      EXPECT_EQ(c.lastError, LastError);
      EXPECT_EQ(std::string(c.answer), std::string(buffer, 14));
      // The refused index leaves the buffer alone, so there is no terminator to look for.
      if (c.result != -2) {
        EXPECT_EQ(nul ? '\0' : 'x', buffer[14]);
      }
    }
  }
  EXPECT_TRUE(Logged("função:  ECF_RetornaValorComprovanteNaoFiscal(\"01\",\"00000000003000\")")) << Trail();
  EXPECT_TRUE(
      Logged("ERRO:  ECF_RetornaValorComprovanteNaoFiscal(\"07\")  CODIGO 34  =  TOTALIZADOR NÃO FISCAL NÃO "
             "PROGRAMADO"))
      << Trail();
  EXPECT_TRUE(Logged("ERRO:  CODIGO 102  =  INDICE EXCEDE LIMITE MAX (LIM=28)")) << Trail();

  // A name is found without regard to capitals. A leading minus may be given or left out, but with
  // a plus SANGRIA is not found. Names not found write "00" along with -25.
  struct IndexCase {
    const char* name;
    int32_t result;
    const char* answer;
  } indices[] = {
      {"-SANGRIA", 1, "29"},    {"SANGRIA", 1, "29"},    {"+SANGRIA", -25, "00"},
      {"recebimento", 1, "01"}, {"-PAGAMENTO", 1, "04"}, {"OCULTO", -25, "00"},
  };
  g_nulTerminateOutputs = 1;
  for (const IndexCase& c : indices) {
    SCOPED_TRACE(c.name);
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(c.result, RetornaIndiceComprovanteNaoFiscal(c.name, buffer));
    EXPECT_EQ(std::string(c.answer), std::string(buffer));
  }
  EXPECT_TRUE(Logged("função:  ECF_RetornaIndiceComprovanteNaoFiscal(\"recebimento\",\"01\")")) << Trail();
  EXPECT_TRUE(Logged(
      "ERRO: CODIGO 34 = TOTALIZADOR NÃO FISCAL NÃO PROG- ECF_RetornaIndiceComprovanteNaoFiscal(\"OCULTO\")"))
      << Trail();
  char buffer[32];
  // A null index or name is refused by both queries with -2, and LastError is then -70.
  EXPECT_EQ(-2, RetornaValorComprovanteNaoFiscal(nullptr, buffer));
  EXPECT_EQ(-70, LastError);
  EXPECT_EQ(-2, RetornaIndiceComprovanteNaoFiscal(nullptr, buffer));
  EXPECT_EQ(-70, LastError);
  Offline();
  // The two queries differ when the data are missing: the amount answers 0, the index -27.
  EXPECT_EQ(0, RetornaValorComprovanteNaoFiscal("01", buffer));
  EXPECT_EQ(-27, RetornaIndiceComprovanteNaoFiscal("SANGRIA", buffer));
  EXPECT_EQ(400, LastError);
}

TEST_F(CounterQueriesTest, RegisterListsAtTheirLengths) {
  NonFiscalTotalisers();
  // Off on purpose: the lengths below are measured up to the NUL, so both lists must end with one
  // whatever the setting.
  g_nulTerminateOutputs = 0;
  Put(DocumentData.firstDocumentNumber, "000100");
  Put(DocumentData.lastDocumentNumber, "000199");
  std::vector<char> buffer(2000, 'x');
  EXPECT_EQ(1, RetornaRegistradoresNaoFiscais(buffer.data()));
  std::string answer(buffer.data());
  ASSERT_EQ(950u, answer.size());
  // The fields in order: first and last document, GNF, the two cancelled counters, two zero
  // counters, CRO, CRZ, the reductions left and the total of the first payment form. Ten counters
  // and one amount with their commas make the 70 characters.
  EXPECT_EQ("000100,000199,000456,0007,0003,0000,0000,0005,0012,3681,00000000010000", answer.substr(0, 70));
  // The last four fields are two of four digits and two of ten, each with its comma: 5 + 5 + 11 +
  // 11 = 32. Together with the total length this pins the end of the list.
  EXPECT_EQ(",0000,0000,0000000000,0000000000", answer.substr(950 - 32));
  std::memset(buffer.data(), 'x', buffer.size());
  // The filling has overwritten the earlier answer, so the request has to be put in afresh, with
  // its NUL.
  std::memcpy(buffer.data(), "COMPLETO", 9);
  EXPECT_EQ(1, RetornaRegistradoresNaoFiscais(buffer.data()));
  EXPECT_EQ(1258u, std::strlen(buffer.data()));

  // Without the last Z's data the fiscal list is built and answers what the grand total of the
  // last Z answered.
  std::memset(buffer.data(), 'x', buffer.size());
  const int32_t r = RetornaRegistradoresFiscais(buffer.data());
  EXPECT_EQ(333u, std::strlen(buffer.data()));
  // Either result is accepted, since it comes from the earlier read of the grand total; the length
  // check above holds in both cases.
  EXPECT_TRUE(r == 0 || r == 1) << r;
  std::memset(buffer.data(), 'x', buffer.size());
  std::memcpy(buffer.data(), "COMPLETO", 9);
  RetornaRegistradoresFiscais(buffer.data());
  // Only the length of the long list is of interest here, so its result is not looked at.
  EXPECT_EQ(725u, std::strlen(buffer.data()));
  Offline();
  ResetApiLogForTests();
  EXPECT_EQ(-27, RetornaRegistradoresNaoFiscais(buffer.data()));
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO - ECF_RetornaRegistradoresNaoFiscais()")) << Trail();
  EXPECT_EQ(-27, RetornaRegistradoresFiscais(buffer.data()));
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO - ECF_RetornaRegistradoresFiscais()")) << Trail();
}

TEST_F(CounterQueriesTest, DecimalsAndTheQueriesNotOffered) {
  for (bool nul : {true, false}) {
    g_nulTerminateOutputs = nul ? 1 : 0;
    for (uint8_t three : {0, 1}) {
      // The flag changes the first answer from 02 to 03; the second is 03 either way.
      Parameters().extraDecimalFlag = three;
      char a[8];
      char b[8];
      std::memset(a, 'x', sizeof a);
      std::memset(b, 'x', sizeof b);
      EXPECT_EQ(1, CasasDecimaisProgramada(a, b));
      EXPECT_EQ(three != 0 ? "03" : "02", std::string(a, 2));
      EXPECT_EQ("03", std::string(b, 2));
      EXPECT_EQ(nul ? '\0' : 'x', a[2]);
    }
    // These queries are refused with -30 although the printer's data are loaded. Three of them
    // still write zeros, while RetornaCNFV leaves the caller's buffer as it was.
    struct Case {
      int32_t (*query)(char*);
      const char* line;
      const char* answer;
    } cases[] = {
        {&RetornaCLX, "função:  ECF_RetornaCLX(...) inválida no ECF", "0000"},
        {&RetornaTempoImprimindo, "função:  ECF_RetornaTempoImprimindo() inválida no ECF", "0000"},
        {&RetornaTempoLigado, "função:  ECF_RetornaTempoLigado() inválida no ECF", "0000"},
        {&RetornaCNFV, "função:  ECF_RetornaCNFV(...) inválida no ECF", "xxxx"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.line);
      char buffer[8];
      std::memset(buffer, 'x', sizeof buffer);
      EXPECT_EQ(-30, c.query(buffer));
      EXPECT_EQ(-999, LastError);
      // Four characters are compared by length, because the untouched buffer contains no NUL.
      EXPECT_EQ(std::string(c.answer), std::string(buffer, 4));
      EXPECT_TRUE(Logged(c.line)) << Trail();
    }
  }
}

}  // namespace
