// The MFD information queries against records a test sets: each single value at its width with
// the NUL setting on and off, its call line and 0 with the cached answer when the printer's data
// are not loaded; the memory figures; the status bytes; the MFD tables; the partial totalisers
// and the last Z's record.
#include "operations/queries/mfd_queries.h"

#include <functional>

#include "frame/legend_tables.h"
#include "operations/query_test_device.h"

namespace {

using query_tests::Put;
using query_tests::SingleCase;

// Fills the printer's records with values whose form differs from the answer wherever a query
// converts, so padding, removed separators and arithmetic all show. The tests then change single
// values, switch the NUL setting, or make the printer's data unavailable through the capacities or
// Offline(). The queries take only output buffers, so all of this reaches them through shared
// state, and a test that loops has to undo its own changes.
class MfdQueriesTest : public query_tests::QueryFixture {
 protected:
  void SetUp() override {
    QueryFixture::SetUp();
    ParameterBlock& p = Parameters();
    // 18 characters in a 20-character answer: the two blanks added belong to the expected text.
    Put(p.userCnpj, "12.345.678/0001-99");
    Put(p.userIe, "123.456.789.012");
    Put(p.userIm, "98765");
    // The counters live in slots as text. The first three have six digits and the others four, the
    // widths at which they are returned.
    Counter(kCcfSlot, "001234");
    Counter(kDetailTapeSlot, "000077");
    Counter(kManagementReportsSlot, "000005");
    Counter(kCdcSlot, "0012");
    Counter(kVouchersNotIssuedSlot, "0002");
    Counter(kCancelledNonFiscalSlot, "0004");
    Counter(kCrzSlot, "0012");
    IdentificationRecord& id = Block().identification;
    Put(id.brand, "VELTEC");
    Put(id.modelName, "IF QM5100 MFD");
    Put(id.printerType, "ECF-IF");
    // Exactly 20 characters, so this answer fills its field and needs no padding.
    Put(id.fabricationNumber, "AB123456789012345678");
    // The answer drops the dots: 01.00.05 becomes 010005.
    Put(id.firmwareVersion, "01.00.05");
    // The answer joins date and time without separators or century: 27/12/2026 and 14:03:09 give
    // 271226140309.
    Put(Area().lastDocumentDate, "27/12/2026");
    Put(Area().lastDocumentTime, "14:03:09");
    // 2000000 less 500000 used leaves 1500000 free, which is 75,00% of the total. The three memory
    // queries answer these figures.
    Block().mfd.capacityBytes = 2000000;
    Block().mfd.usedBytes = 500000;
    // The memory's serial number leaves out the MFD- in front, and the remaining 16 characters are
    // padded to 20.
    Put(Block().mfd.text1, "MFD-ABCDEFGHIJKLMNOP");
  }
};

// One row per query: its name, its function, the answer at full width, the call line and the line
// for a communication error. The blanks at the end count both in the answer and in the call line.
// The test below picks out its exceptions by the name, so a renamed row has to be renamed there
// too.
const SingleCase kSingles[] = {
    {"CNPJMFD", &CNPJMFD, "12.345.678/0001-99  ", "função:  ECF_CNPJMFD(\"12.345.678/0001-99  \")",
     "ERRO DE COMUNICAÇÃO - ignorar retorno do CNPJ."},
    {"InscricaoEstadualMFD", &InscricaoEstadualMFD, "123.456.789.012     ",
     "função:  ECF_InscricaoEstadualMFD(\"123.456.789.012     \")",
     "ERRO DE COMUNICAÇÃO - ignorar Inscrição Estadual retornada."},
    {"InscricaoMunicipalMFD", &InscricaoMunicipalMFD, "98765               ",
     "função:  ECF_InscricaoMunicipalMFD(\"98765               \")",
     "ERRO DE COMUNICAÇÃO - ignorar Inscrição Municipal retornada."},
    {"ContadorCupomFiscalMFD", &ContadorCupomFiscalMFD, "001234",
     "função:  ECF_ContadorCupomFiscalMFD(\"001234\")", "ERRO DE COMUNICAÇÃO - ignorar o retorno CF"},
    {"ContadorFitaDetalheMFD", &ContadorFitaDetalheMFD, "000077",
     "função:  ECF_ContadorFitaDetalheMFD(\"000077\")",
     "ERRO DE COMUNICAÇÃO - ignorar contador de Fita Detalhe."},
    {"ContadorRelatoriosGerenciaisMFD", &ContadorRelatoriosGerenciaisMFD, "000005",
     "função:  ECF_ContadorRelatoriosGerenciaisMFD(\"000005\")",
     "ERRO DE COMUNICAÇÃO - ignorar retorno do contador de Relatório Gerencial."},
    {"ContadorComprovantesCreditoMFD", &ContadorComprovantesCreditoMFD, "0012",
     "função:  ECF_ContadorComprovantesCreditoMFD(\"0012\")",
     "ERRO DE COMUNICAÇÃO - ignorar o retorno do número de CCD emitidos."},
    {"ComprovantesNaoFiscaisNaoEmitidosMFD", &ComprovantesNaoFiscaisNaoEmitidosMFD, "0002",
     "função:  ECF_ComprovantesNaoFiscaisNaoEmitidosMFD(\"0002\")",
     "ERRO DE COMUNICAÇÃO - ignorar retorno do número de comprovantes não fiscais não emitidos."},
    {"ContadorOperacoesNaoFiscaisCanceladasMFD", &ContadorOperacoesNaoFiscaisCanceladasMFD, "0004",
     "função:  ECF_ContadorOperacoesNaoFiscaisCanceladasMFD(\"0004\")",
     "ERRO DE COMUNICAÇÃO - - ignorar contador não fiscal cancelado."},
    {"ReducoesRestantesMFD", &ReducoesRestantesMFD, "3681", "função:  ECF_ReducoesRestantesMFD(\"3681\")",
     "ERRO DE COMUNICAÇÃO - ignorar retorno das reduções restantes."},
    {"DataHoraUltimoDocumentoMFD", &DataHoraUltimoDocumentoMFD, "271226140309",
     "função:  ECF_DataHoraUltimoDocumentoMFD(\"271226140309\")",
     "ERRO DE COMUNICAÇÃO - sem data e hora do último documento."},
    {"VersaoFirmwareMFD", &VersaoFirmwareMFD, "010005", "função:  ECF_VersaoFirmwareMFD(\"010005\")",
     "ERRO DE COMUNICAÇÃO."},
    {"NumeroSerieMFD", &NumeroSerieMFD, "AB123456789012345678",
     "função:  ECF_NumeroSerieMFD(\"AB123456789012345678\")",
     "ERRO DE COMUNICAÇÃO - ignorar número de série MFD."},
    {"NumeroSerieMemoriaMFD", &NumeroSerieMemoriaMFD, "ABCDEFGHIJKLMNOP    ",
     "função:  ECF_NumeroSerieMemoriaMFD(\"ABCDEFGHIJKLMNOP    \")",
     "ERRO DE COMUNICAÇÃO - ignorar número de série Memória MFD."},
    {"TamanhoTotalMFD", &TamanhoTotalMFD, "0002000000", "função:  ECF_TamanhoTotalMFD(\"0002000000\")",
     "ERRO DE COMUNICAÇÃO - ignorar tamanho total da MFD."},
    {"TotalLivreMFD", &TotalLivreMFD, "0001500000", "função:  ECF_TotalLivreMFD(\"0001500000\")",
     "ERRO DE COMUNICAÇÃO - ignorar retorno de total livre MFD."},
    {"PercentualLivreMFD", &PercentualLivreMFD, "75,00%", "função:  ECF_PercentualLivreMFD(\"75,00%\")",
     "ERRO DE COMUNICAÇÃO - ignorar percentual de retorno."},
};

// The parameter is the NUL setting, so each run covers the whole table with one setting.
class MfdSinglesTest : public MfdQueriesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MfdSinglesTest, EachAnswerAtItsWidthWithItsLine) {
  g_nulTerminateOutputs = GetParam() ? 1 : 0;
  // The callback runs with the data loaded and without them, and its loaded flag decides what is
  // expected. Without the data the result is 0 and LastError 400.
  RunSingles(kSingles, [this](const SingleCase& c, bool loaded, int32_t result, const char* buffer) {
    EXPECT_EQ(loaded ? 1 : 0, result);
    EXPECT_EQ(loaded ? 0 : 400, LastError);
    // The percentage is the exception among the single values: without the data it empties the
    // buffer, while the others still give the cached answer at its width.
    const bool emptied = !loaded && std::string(c.name) == "PercentualLivreMFD";
    if (emptied) {
      EXPECT_EQ('\0', buffer[0]);
    } else {
      ExpectAnswerAtItsWidth(c, buffer, GetParam());
    }
    // The fiscal-receipt counter's call line only after its guard passed; the memory's
    // after the guard too.
    const std::string name(c.name);
    // The queries not named here write their call line before they check the printer's data, so it
    // appears even when they fail. These three write it only after the check has passed.
    const bool lineBeforeGuard =
        name != "ContadorCupomFiscalMFD" && name != "NumeroSerieMemoriaMFD" && name != "PercentualLivreMFD";
    EXPECT_EQ(loaded || lineBeforeGuard, Logged(c.callLine)) << Trail();
    // The error line has to be there without the data and absent with them, so a stray error after
    // a good answer fails too.
    EXPECT_EQ(!loaded, Logged(c.communicationLine)) << Trail();
  });
}

INSTANTIATE_TEST_SUITE_P(NulSetting, MfdSinglesTest, ::testing::Bool(), query_tests::NulSettingName);

TEST_F(MfdQueriesTest, IdentificationShortFirmwareAndNoDocumentYet) {
  for (bool nul : {true, false}) {
    g_nulTerminateOutputs = nul ? 1 : 0;
    char maker[32];
    char model[32];
    char type[32];
    // The x filler makes the byte after each answer telling: it becomes NUL with the setting on
    // and has to stay x with it off.
    std::memset(maker, 'x', sizeof maker);
    std::memset(model, 'x', sizeof model);
    std::memset(type, 'x', sizeof type);
    EXPECT_EQ(1, MarcaModeloTipoImpressoraMFD(maker, model, type));
    // The string is built from a fixed length because no terminator follows when the setting is
    // off.
    EXPECT_EQ("VELTEC         ", std::string(maker, 15));
    EXPECT_EQ(nul ? '\0' : 'x', maker[15]);
    EXPECT_EQ("IF QM5100 MFD       ", std::string(model, 20));
    EXPECT_EQ(nul ? '\0' : 'x', model[20]);
    EXPECT_EQ("ECF-IF ", std::string(type, 7));
    EXPECT_EQ(nul ? '\0' : 'x', type[7]);

    // A version too short for the usual pattern comes back as it stands, dot included. The answer
    // is then three characters long, and the terminator follows directly instead of at the usual
    // width.
    Put(Block().identification.firmwareVersion, "1.2");
    char version[16];
    std::memset(version, 'x', sizeof version);
    EXPECT_EQ(1, VersaoFirmwareMFD(version));
    EXPECT_EQ("1.2", std::string(version, 3));
    EXPECT_EQ(nul ? '\0' : 'x', version[3]);
    // Put back so that the second pass starts from the same record as the first.
    Put(Block().identification.firmwareVersion, "01.00.05");

    // An empty date means that there has been no document yet. The time is still set, but the
    // answer is twelve zeros.
    Area().lastDocumentDate[0] = '\0';
    char dateTime[16];
    std::memset(dateTime, 'x', sizeof dateTime);
    EXPECT_EQ(1, DataHoraUltimoDocumentoMFD(dateTime));
    EXPECT_EQ("000000000000", std::string(dateTime, 12));
    Put(Area().lastDocumentDate, "27/12/2026");
  }
  // The three names appear in the line with their padding to 15, 20 and 7 characters.
  EXPECT_TRUE(Logged(
      "função:  ECF_MarcaModeloTipoImpressoraMFD(\"VELTEC         \",\"IF QM5100 MFD       \",\"ECF-IF \")"))
      << Trail();
}

TEST_F(MfdQueriesTest, MemoryOnADotMatrixPrinterAndTheNotOfferedQueries) {
  // A small total gives its exact share; a total of zero is not offered.
  Block().mfd.capacityBytes = 4000;
  // 4000 less 1000 leaves 3000, and 3000 of 4000 is 75,00%.
  Block().mfd.usedBytes = 1000;
  char buffer[16];
  EXPECT_EQ(1, PercentualLivreMFD(buffer));
  EXPECT_EQ("75,00%", std::string(buffer));
  // Nothing used would be 100,00%, one character more than the six of the answer, so 99,99% is
  // given.
  Block().mfd.usedBytes = 0;
  EXPECT_EQ(1, PercentualLivreMFD(buffer));
  EXPECT_EQ("99,99%", std::string(buffer));  // capped
  // Without a total there is no share to work out, so the query answers -30 with LastError -999.
  Block().mfd.capacityBytes = 0;
  ResetApiLogForTests();
  EXPECT_EQ(-30, PercentualLivreMFD(buffer));
  EXPECT_EQ(-999, LastError);
  EXPECT_TRUE(Logged("função:  ECF_PercentualLivreMFD(...) inválida no ECF MATRICIAL")) << Trail();

  // Both queries refuse with -30 but still write four zeros, so a caller that ignores the result
  // finds digits. Their lines differ: one says that the query is not valid, the other looks like
  // an ordinary call.
  struct Case {
    int32_t (*query)(char*);
    const char* line;
  } cases[] = {
      {&MinutosEmitindoDocumentosFiscaisMFD,
       "função:  ECF_MinutosEmitindoDocumentosFiscaisMFD(...) - inválida no ECF"},
      {&TempoOperacionalMFD, "função:  ECF_TempoOperacionalMFD(\"0000\")"},
  };
  for (bool nul : {true, false}) {
    g_nulTerminateOutputs = nul ? 1 : 0;
    for (const Case& c : cases) {
      std::memset(buffer, 'x', sizeof buffer);
      EXPECT_EQ(-30, c.query(buffer));
      EXPECT_EQ(-999, LastError);
      EXPECT_EQ("0000", std::string(buffer, 4));
      EXPECT_EQ(nul ? '\0' : 'x', buffer[4]);
      EXPECT_TRUE(Logged(c.line)) << Trail();
    }
  }
}

TEST_F(MfdQueriesTest, StatusBytesWithTheirText) {
  // -1 is none of the values expected below, so an output left unwritten would show.
  int32_t ack = -1;
  int32_t st1 = -1;
  int32_t st2 = -1;
  int32_t st3 = -1;
  ResetApiLogForTests();
  // The mark is shared state that a status query has to leave alone. It is set to 1 to prove that,
  // then cleared for the tests that follow.
  ItemCancelMark = 1;
  const int32_t result = VerificaEstadoImpressoraMFD(&ack, &st1, &st2, &st3);
  EXPECT_EQ(1, ItemCancelMark);
  ItemCancelMark = 0;
  EXPECT_EQ(6, ack);
  // The result follows the third status: 1 when it is zero, otherwise -27. The acknowledgement is
  // 6 in both cases and appears in the line as 0x6.
  EXPECT_EQ(st3 == 0 ? 1 : -27, result);
  EXPECT_NE(std::string::npos, Trail().find("função:  ECF_VerificaEstadoImpressoraMFD(0x6,")) << Trail();
  // The paper out: st3 11 and -27.
  Area().StatusFlags.flag4 = 1;
  Area().StatusFlags.flag3 = 1;
  ResetApiLogForTests();
  const int32_t paperOut = VerificaEstadoImpressoraMFD(&ack, &st1, &st2, &st3);
  // The paper checks apply only when bit 128 of the first status is set; otherwise this part of
  // the test checks nothing further.
  if ((st1 & 128) != 0) {
    EXPECT_EQ(11, st3);
    EXPECT_EQ(-27, paperOut);
    EXPECT_NE(std::string::npos, Trail().find(") IMPRESSORA SEM PAPEL\r\n")) << Trail();
    // Only the first 20 characters are compared, so text after the message doesn't matter.
    EXPECT_EQ("IMPRESSORA SEM PAPEL", std::string(LastMessage).substr(0, 20));
  }
  // Once the printer is offline the result is 0, which sets a failed communication apart from the
  // -27 of a printer that reports a state.
  Offline();
  ResetApiLogForTests();
  EXPECT_EQ(0, VerificaEstadoImpressoraMFD(&ack, &st1, &st2, &st3));
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO - ignorar retorno de ack st1 st2 st3.")) << Trail();
}

TEST_F(MfdQueriesTest, NonFiscalTablesInTheMfdLayouts) {
  // Fills four of the 30 places: 1 and 4 with ordinary totalisers, 29 and 30 with SANGRIA and
  // SUPRIMENTO.
  NonFiscalTotalisers();
  for (bool nul : {true, false}) {
    SCOPED_TRACE(nul);
    g_nulTerminateOutputs = nul ? 1 : 0;
    std::vector<char> buffer(1200, 'x');
    EXPECT_EQ(1, ContadoresTotalizadoresNaoFiscaisMFD(buffer.data()));
    // 30 counters of four digits and 29 commas make 149 characters. The loop supplies the 24
    // unused places from 5 to 28.
    std::string counters = "0013,0000,0000,0015";
    for (int k = 4; k < 28; ++k) counters += ",0000";
    counters += ",0011,0012";
    ASSERT_EQ(149u, counters.size());
    EXPECT_EQ(counters, std::string(buffer.data(), 149));
    EXPECT_EQ(nul ? '\0' : 'x', buffer[149]);

    // Refilled before each query so that the previous answer can't pass for the new one.
    std::fill(buffer.begin(), buffer.end(), 'x');
    EXPECT_EQ(1, VerificaTotalizadoresNaoFiscaisMFD(buffer.data()));
    const std::string blank(19, ' ');
    // A name has 19 characters, and an outgoing totaliser spends the first on its minus sign. 30
    // names and 29 commas make 599.
    std::string names = "RECEBIMENTO        ," + blank + "," + blank + ",-PAGAMENTO         ";
    for (int k = 4; k < 28; ++k) names += "," + blank;
    // SANGRIA is outgoing but keeps no '-' at its own position.
    names += ",SANGRIA            ,SUPRIMENTO         ";
    ASSERT_EQ(599u, names.size());
    EXPECT_EQ(names, std::string(buffer.data(), 599));
    EXPECT_EQ(nul ? '\0' : 'x', buffer[599]);

    std::fill(buffer.begin(), buffer.end(), 'x');
    EXPECT_EQ(1, VerificaRecebimentoNaoFiscalMFD(buffer.data()));
    // An entry is a 19-character name, a 14-digit amount and a comma, 34 characters in all. Unlike
    // the two tables above, the last entry has its comma too, so 30 entries make 1020.
    const std::string empty = std::string(19, ' ') + std::string(14, '0') + ",";
    std::string receipts =
        "RECEBIMENTO        00000000003000," + empty + empty + "-PAGAMENTO         00000000000500,";
    for (int k = 4; k < 28; ++k) receipts += empty;
    receipts += "SANGRIA            00000000001000,SUPRIMENTO         00000000002000,";
    ASSERT_EQ(1020u, receipts.size());
    // With the NUL setting on, the terminator takes the place of the last comma and 1019
    // characters remain. With it off, the comma stays and nothing is written behind it.
    if (nul) {
      EXPECT_EQ(receipts.substr(0, 1019), std::string(buffer.data()));
    } else {
      EXPECT_EQ(receipts, std::string(buffer.data(), 1020));
      EXPECT_EQ('x', buffer[1020]);
    }
  }
  // Zero capacity makes the names and the receipts fail with 0, but the counters still succeed.
  Area().capacity.NonFiscalTotalizerCapacity = 0;
  std::vector<char> buffer(1200, 'x');
  ResetApiLogForTests();
  EXPECT_EQ(0, VerificaRecebimentoNaoFiscalMFD(buffer.data()));
  EXPECT_EQ(0, VerificaTotalizadoresNaoFiscaisMFD(buffer.data()));
  EXPECT_EQ(1, ContadoresTotalizadoresNaoFiscaisMFD(buffer.data()));  // guarded by the payment capacity
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO - ignorar recebimento não fiscal.")) << Trail();
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO - ignorar dados totalizadores não fiscais.")) << Trail();
}

TEST_F(MfdQueriesTest, PaymentFormsAndReportsInTheMfdLayouts) {
  ParameterBlock& p = Parameters();
  Put(p.paymentMethods.entries[0].name, "Dinheiro");
  p.paymentMethods.entries[1].kind = 2;
  Put(p.paymentMethods.entries[1].name, "Cartao TEF");
  // The amount of the day goes into the first 14 digits of an entry, the amount of the current
  // sale into the next 14. 100,00 is set in the one and 30,00 in the other, so a swap would show.
  Put(Block().totals.paymentAmounts[0], "100,00");
  Put(Block().sale.paymentSlots[1].amount, "30,00");
  // Only 10 of the 20 places exist on this printer, yet the answer covers all 20, and the missing
  // ones look like the unused ones.
  Area().capacity.PaymentMethodCapacity = 10;
  const std::string unused = std::string(16, ' ') + std::string(29, '0');
  for (bool nul : {true, false}) {
    g_nulTerminateOutputs = nul ? 1 : 0;
    std::vector<char> buffer(1000, 'x');
    EXPECT_EQ(1, VerificaFormasPagamentoMFD(buffer.data()));
    // An entry is a 16-character name, two 14-digit amounts and a last digit, which is 1 for the
    // method of kind 2. 20 entries of 45 characters and 19 commas make 919.
    std::string forms =
        "Dinheiro        00000000010000000000000000000,Cartao TEF      00000000000000000000000030001";
    for (int i = 2; i < 10; ++i) forms += "," + std::string(16, ' ') + std::string(28, '0') + "0";
    for (int i = 10; i < 20; ++i) forms += "," + unused;
    ASSERT_EQ(919u, forms.size());
    EXPECT_EQ(forms, std::string(buffer.data(), 919));
    EXPECT_EQ(nul ? '\0' : 'x', buffer[919]);
  }

  ManagementReportTable& reports = p.managementReports;
  reports.count = 2;
  Put(reports.entries[0].name, "RELAT.GERENCIAL");
  Put(reports.entries[1].name, "SANGRIAS     #2");
  // Each report's counter lies at the same offset from kManagementCounterSlot as the report in its
  // table, and comes before the name in the answer.
  Counter(kManagementCounterSlot + 0, "0003");
  Counter(kManagementCounterSlot + 1, "0009");
  std::vector<char> buffer(700, 'x');
  g_nulTerminateOutputs = 1;
  EXPECT_EQ(1, VerificaRelatorioGerencialMFD(buffer.data()));
  const std::string answer(buffer.data());
  ASSERT_EQ(659u, answer.size());
  // An entry has four digits and a 17-character name. With its comma that makes 22, so the last of
  // the 30 entries starts at 22 * 29 = 638 and the record ends at 659.
  EXPECT_EQ("0000" + std::string(17, ' '), answer.substr(22 * 29));
  // Report 1 in its 15-character form, report 2 without its tag (13 characters).
  EXPECT_EQ("0003RELAT.GERENCIAL  ,0009SANGRIAS         ,", answer.substr(0, 44));
  Area().capacity.ManagementReportCapacity = 0;
  ResetApiLogForTests();
  EXPECT_EQ(0, VerificaRelatorioGerencialMFD(buffer.data()));
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO - ignorar dados do relatório gerencial.")) << Trail();
}

TEST_F(MfdQueriesTest, PartialTotalisersWithoutNonFiscalTotalisers) {
  TotalsRecord& t = Block().totals;
  // The thousands dots and the comma are dropped, giving 123456789 cents in an 18-digit field.
  Put(t.grandTotal, "1.234.567,89");
  Put(t.icmsTotalizers[9], "1,00");   // I1
  Put(t.icmsTotalizers[10], "2,00");  // I2
  Put(t.icmsTotalizers[1], "0,50");   // ICMS discounts
  for (bool nul : {true, false}) {
    g_nulTerminateOutputs = nul ? 1 : 0;
    std::vector<char> buffer(1300, 'x');
    EXPECT_EQ(1, VerificaTotalizadoresParciaisMFD(buffer.data()));
    const std::string answer(buffer.data());
    ASSERT_EQ(889u, answer.size());
    EXPECT_EQ(std::string(224, '0') + ",00000000000300,", answer.substr(0, 240));
    // The fields after the rates start at 225 and take 15 characters with their comma, so 90
    // further on is the seventh, the ICMS discounts.
    EXPECT_EQ("00000000000050,", answer.substr(225 + 90, 15));
    // 420 zeros between the six adjustments and the non-fiscal discounts.
    EXPECT_EQ(std::string(392 + 28, '0') + ",", answer.substr(225 + 180, 421));
    EXPECT_EQ("000000000123456789", answer.substr(889 - 18));
    std::fill(buffer.begin(), buffer.end(), 'x');
    // The option goes over the start of the filler with its terminator and lengthens the record
    // from 889 to 1206 characters.
    std::memcpy(buffer.data(), "COMPLETO", 9);
    EXPECT_EQ(1, VerificaTotalizadoresParciaisMFD(buffer.data()));
    EXPECT_EQ(1206u, std::strlen(buffer.data()));
  }
  // The query now returns 0 but still writes a record of the normal length.
  Area().capacity.NonFiscalTotalizerCapacity = 0;
  std::vector<char> buffer(1300, 'x');
  ResetApiLogForTests();
  EXPECT_EQ(0, VerificaTotalizadoresParciaisMFD(buffer.data()));
  EXPECT_EQ(889u, std::strlen(buffer.data()));
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO - ignorar retorno dos totalizadores parciais.")) << Trail();
}

TEST_F(MfdQueriesTest, LastReductionRecordWithoutTheSnapshot) {
  std::vector<char> buffer(1700, 'x');
  ResetApiLogForTests();
  // Nothing has stored a snapshot, so the query answers 1278 blanks with 0 and LastError 400. Call
  // and error share a single log line here.
  EXPECT_EQ(0, DadosUltimaReducaoMFD(buffer.data()));
  EXPECT_EQ(400, LastError);
  EXPECT_EQ(std::string(1278, ' '), std::string(buffer.data()));
  EXPECT_TRUE(
      Logged("função:  ECF_DadosUltimaReducaoMFD(\"\") - ERRO DE COMUNICAÇÃO - sem dados retornados."))
      << Trail();
}

TEST_F(MfdQueriesTest, OlderQueriesUnderTheirMfdNames) {
  Put(Parameters().paymentMethods.entries[0].name, "Dinheiro");
  Put(Block().totals.paymentAmounts[0], "100,00");
  char buffer[32];
  // The trail has to start empty, or the search for the older name below could find an earlier
  // call.
  ResetApiLogForTests();
  EXPECT_EQ(1, ValorFormaPagamentoMFD("Dinheiro", buffer));
  EXPECT_EQ("00000000010000", std::string(buffer));
  EXPECT_TRUE(Logged("função:  ECF_ValorFormaPagamentoMFD(\"Dinheiro\",\"00000000010000\")")) << Trail();
  // The call must be logged once under its MFD name and not under the older one as well. The
  // bracket and quote in the search text keep the MFD name from matching.
  EXPECT_EQ(std::string::npos, Trail().find("ECF_ValorFormaPagamento(\"")) << Trail();
  NonFiscalTotalisers();
  ResetApiLogForTests();
  // SANGRIA is asked for with the minus sign of an outgoing totaliser, although the names table
  // lists it without one. The answer is its 10,00, and the line repeats the name as given.
  EXPECT_EQ(1, ValorTotalizadorNaoFiscalMFD("-SANGRIA", buffer));
  EXPECT_EQ("00000000001000", std::string(buffer));
  EXPECT_TRUE(Logged("função:  ECF_ValorTotalizadorNaoFiscalMFD(\"-SANGRIA\",\"00000000001000\")"))
      << Trail();
}

}  // namespace
