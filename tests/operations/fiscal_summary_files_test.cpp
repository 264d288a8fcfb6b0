// The summary files of the last Z reduction against a Z snapshot of a known day on disk: each
// file byte for byte as written out by hand, the rate limits of the type-60 records, the
// missing snapshot on an MFD and on a dot-matrix printer, the missing printer data and a result
// file that cannot be created.
#include "operations/files/fiscal_summary_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "fiscalfiles/zreport_data_files.h"
#include "frame/reduction_rebuild.h"
#include "frame/result_mapping.h"
#include "operations/reduction_day.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/format_engine.h"
#include "testlib/temp_root.h"

namespace {

using reductionday::kSerial;
using reductionday::kZero;
using reductionday::Put;
using FiscalSummaryFilesTest = reductionday::ReductionDayTest;

// clang-format off
const char kMapaResumo[] =
    "Contador de Redução Z..:                      0007\r\n"
    "COO....................:                    000150\r\n"
    "Venda Bruta............:       0000000000000452,00\r\n"
    "Venda Líquida..........:       0000000000000404,00\r\n"
    "Cancelamentos..........:       0000000000000010,00\r\n"
    "Acréscimos.............:       0000000000000002,00\r\n"
    "Descontos..............:       0000000000000005,00\r\n"
    "ISS....................:                      3200\r\n"
    "Isenção................:                     25000\r\n"
    "Não Incidência.........:                       100\r\n"
    "Substituição Tributária:                       300\r\n"
    "1800...................:       0000000000000100,00\r\n"
    "0700...................:       0000000000000050,00\r\n"
    "\r\n\r\n\r\n\r\n\r\n\r\n................MAPA RESUMO ECF\r\n\r\n"
    ;
// The MFD form keeps apart what the plain one adds up: its ISS of 3000 and its ISSQN substitution
// of 200 are the single ISS amount of 3200 in kMapaResumo. The Imposto lines hold the tax on each
// rate's total, in cents: 18,00% of 100,00 is 18,00, printed as 1800, and 7,00% of 50,00 is 3,50,
// printed as 350.
const char kMapaResumoMFD[] =
    "Contador de Redução Z...........:                       0007\r\n"
    "COO.............................:                     000150\r\n"
    "Venda Bruta.....................:        0000000000000452,00\r\n"
    "Venda Líquida...................:        0000000000000404,00\r\n"
    "Cancelamentos de ICMS...........:        0000000000000010,00\r\n"
    "Cancelamentos de ISSQN..........:        0000000000000000,00\r\n"
    "Acréscimos de ICMS..............:        0000000000000002,00\r\n"
    "Acréscimos de ISSQN.............:        0000000000000000,00\r\n"
    "Descontos de ICMS...............:        0000000000000005,00\r\n"
    "Descontos de ISSQN..............:        0000000000000001,00\r\n"
    "ISS.............................:                       3000\r\n"
    "Isenção de ICMS.................:                      25000\r\n"
    "Isenção de ISSQN................:                        000\r\n"
    "Não Incidência de ICMS..........:                        100\r\n"
    "Não Incidência de ISSQN.........:                        000\r\n"
    "Substituição Tributária de ICMS.:                        300\r\n"
    "Substituição Tributária de ISSQN:                        200\r\n"
    "T18,00...........................:        0000000000000100,00\r\n"
    "T07,00...........................:        0000000000000050,00\r\n"
    "\r\n\r\n\r\n-------------------------------\r\n"
    "DADOS ADICIONAIS: \r\n\r\n"
    "Razão Social....................: EMPRESA TESTE LTDA\r\n"
    "Fantasia........................: LOJA TESTE\r\n"
    "Endereço........................: RUA A, 10\r\n"
    "CNPJ............................:             12345678000199\r\n"
    "IE..............................:                  123456789\r\n"
    "IM..............................:                      98765\r\n"
    "Série...........................:        BE091010100011234567\r\n"
    "Data............................:                 27/12/2026\r\n"
    "ECF.............................:                        001\r\n"
    "CRO.............................:                        002\r\n"
    "GrandeTotal.....................:        0000000000001234,50\r\n"
    "1800  Imposto...................:                       1800\r\n"
    "0700  Imposto...................:                        350\r\n"
    "\r\n\r\n\r\n\r\n\r\n\r\n................MAPA RESUMO ECF MFD\r\n\r\n"
    ;
// Fields lie at fixed positions with no separators. A 60A record is the type, the date, the
// 20-character serial, a code blank-padded to four characters and the amount in cents as twelve
// digits, then blanks up to the record's length. So the 10,00 of cancellations reads
// CANC000000001000, and the 100,00 sold at 18% reads 1800000000010000.
const char kRegistrosTipo60[] =
    "60M20261227BE0910101000112345670012D00010100015000000700200000000000452000000000000123450                                     \r\n"
    "60A20261227BE091010100011234567CANC000000001000                                                                               \r\n"
    "60A20261227BE091010100011234567DESC000000000500                                                                               \r\n"
    "60A20261227BE091010100011234567F   000000000300                                                                               \r\n"
    "60A20261227BE091010100011234567I   000000025000                                                                               \r\n"
    "60A20261227BE091010100011234567N   000000000100                                                                               \r\n"
    "60A20261227BE0910101000112345671800000000010000                                                                               \r\n"
    "60A20261227BE0910101000112345670700000000005000                                                                               \r\n"
    "60A20261227BE091010100011234567ISS 000000003200                                                                               \r\n"
    ;
// The same values as the 60M record, laid out as labelled lines. Two forms differ: the reduction
// counter has four digits here and six in the record, and the amounts have a decimal comma where
// the record has bare cents.
const char kRelatorioTipo60Mestre[] =
    "Tipo do relatório.........:                            60\r\n"
    "Subtipo...................:                             M\r\n"
    "Data de emissão...........:                      27/12/26\r\n"
    "Número de série...........:          BE091010100011234567\r\n"
    "Número do equipamento.....:                           001\r\n"
    "Modelo do documento fiscal:                            2D\r\n"
    "COO inicial...............:                        000101\r\n"
    "COO final.................:                        000150\r\n"
    "Contador de reduções......:                          0007\r\n"
    "Reinicio de Operacao......:                           002\r\n"
    "Venda Bruta...............:           0000000000000452,00\r\n"
    "Totalizador geral.........:           0000000000001234,50\r\n"
    ;
// The F, I, N and ISS totals are printed as bare cents (25000 is 250,00), while the rates,
// discounts and cancellations have a comma. The ISS discount and cancellation have lines here but
// no 60A record of their own.
const char kRelatorioTipo60Analitico[] =
    "Tipo do relatório.........:                            60\r\n"
    "Subtipo...................:                             A\r\n"
    "Data de emissão...........:                      27/12/26\r\n"
    "Número de série...........:          BE091010100011234567\r\n"
    "Cancelamentos.............:           0000000000000010,00\r\n"
    "Descontos.................:           0000000000000005,00\r\n"
    "F.........................:                           300\r\n"
    "I.........................:                         25000\r\n"
    "N.........................:                           100\r\n"
    "1800......................:           0000000000000100,00\r\n"
    "0700......................:           0000000000000050,00\r\n"
    "ISS.......................:                          3200\r\n"
    "Descontos  ISS ...........:           0000000000000001,00\r\n"
    "Cancelamentos..ISS........:           0000000000000000,00\r\n"
    ;
// Equal to kRelatorioTipo60Analitico but for the date, whose year has four digits. A change to the
// layout of one has to be made in both.
const char kRelatorioTipo60AnaliticoMFD[] =
    "Tipo do relatório.........:                            60\r\n"
    "Subtipo...................:                             A\r\n"
    "Data de emissão...........:                    27/12/2026\r\n"
    "Número de série...........:          BE091010100011234567\r\n"
    "Cancelamentos.............:           0000000000000010,00\r\n"
    "Descontos.................:           0000000000000005,00\r\n"
    "F.........................:                           300\r\n"
    "I.........................:                         25000\r\n"
    "N.........................:                           100\r\n"
    "1800......................:           0000000000000100,00\r\n"
    "0700......................:           0000000000000050,00\r\n"
    "ISS.......................:                          3200\r\n"
    "Descontos  ISS ...........:           0000000000000001,00\r\n"
    "Cancelamentos..ISS........:           0000000000000000,00\r\n"
    ;
// clang-format on

TEST_F(FiscalSummaryFilesTest, EachFileOfTheDayIsWrittenByteForByte) {
  WriteZSnapshot();
  // logLine stops at the quote that opens the path, because the result file's path depends on the
  // test's temporary folder; the loop appends the path and the closing quote.
  struct Case {
    const char* name;
    int32_t (*operation)();
    const char* expected;
    const char* logLine;
  };
  // The log texts are matched as they stand, spacing included: the MapaResumoMFD line has one
  // blank after the colon and the other five have two.
  const Case cases[] = {
      {"MapaResumo", MapaResumo, kMapaResumo, "função:  ECF_MapaResumo() - dados gerados no arquivo \""},
      {"MapaResumoMFD", MapaResumoMFD, kMapaResumoMFD,
       "função: ECF_MapaResumoMFD() - dados gerados no arquivo \""},
      {"RegistrosTipo60", RegistrosTipo60, kRegistrosTipo60,
       "função:  ECF_RegistrosTipo60() - dados gerados no arquivo \""},
      {"RelatorioTipo60Mestre", RelatorioTipo60Mestre, kRelatorioTipo60Mestre,
       "função:  ECF_RelatorioTipo60Mestre() - dados gerados no arquivo \""},
      {"RelatorioTipo60Analitico", RelatorioTipo60Analitico, kRelatorioTipo60Analitico,
       "função:  ECF_RelatorioTipo60Analitico() - dados gerados no arquivo \""},
      {"RelatorioTipo60AnaliticoMFD", RelatorioTipo60AnaliticoMFD, kRelatorioTipo60AnaliticoMFD,
       "função:  ECF_RelatorioTipo60AnaliticoMFD() - dados gerados no arquivo \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset, a line logged by an earlier case would still be in the log and could be
    // taken for this one's.
    ResetApiLogForTests();
    EXPECT_EQ(1, c.operation());
    EXPECT_EQ(0, LastError);
    // The whole file is compared, so the CRLF line ends, the blank lines at the foot and the
    // padding of the records count as much as the values.
    EXPECT_EQ(std::string(c.expected), Result());
    const std::string line = std::string(c.logLine) + Settings().paths.resultFilePath + "\"";
    EXPECT_NE(std::string::npos, Log().find(line)) << Log();
  }
  // The MFD analytic report's four-digit year is for that one report.
  EXPECT_EQ(1, RelatorioTipo60Analitico());
  // Run after the MFD report on purpose: if the four-digit year were left switched on by that
  // call, the date here would read 27/12/2026 and the comparison would fail.
  EXPECT_EQ(std::string(kRelatorioTipo60Analitico), Result());
  // The analytic report inside the MFD export writes no call line of its own.
  ResetApiLogForTests();
  EXPECT_EQ(1, RelatorioTipo60AnaliticoMFD());
  // The closing parentheses in the searched text matter: ECF_RelatorioTipo60Analitico alone is
  // also the beginning of the MFD report's own call line, which is expected in the log.
  EXPECT_EQ(std::string::npos, Log().find("ECF_RelatorioTipo60Analitico()")) << Log();
}

// The exempt total of the day is 250,00. Its record has to hold 25000 cents in twelve digits,
// 000000025000; a total written without its decimals would end in 250 and stand for 2,50.
TEST_F(FiscalSummaryFilesTest, AnAnalyticTotalOf250KeepsItsDecimalsInTwelveDigits) {
  WriteZSnapshot();
  ASSERT_EQ(1, RegistrosTipo60());
  const std::string records = Result();
  const std::string exempt = std::string("60A20261227") + kSerial + "I   000000025000";
  EXPECT_NE(std::string::npos, records.find(exempt)) << records;
}

// Rates 0 and 1 stay the snapshot's 18,00 and 07,00. The loop adds 22,00 for index 2 up to 35,00
// for index 15, so the fifteenth rate is 34,00 and the sixteenth 35,00. The type-60 answers must
// stop at 34,00, while the Mapa Resumo still shows 35,00.
TEST_F(FiscalSummaryFilesTest, SixteenRatesGiveFifteenType60RatesAndSixteenMapaResumoLines) {
  ParameterBlock& p = snapshot_->parameterSet;
  p.icmsRates.count = 16;
  for (int i = 2; i < 16; ++i) {
    char rate[8];
    std::snprintf(rate, sizeof rate, "T%02d,00", 20 + i);
    Put(p.icmsRates.rates[i], rate);
    // The added rates have sold nothing, and the counts below still expect a line for them: a zero
    // total does not drop a rate from the files.
    Put(snapshot_->totals.icmsRateTotals[i], kZero);
  }
  WriteZSnapshot();
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search goes on one character after each hit. The patterns used here cannot overlap
    // themselves, so the count is the number of lines or records that hold them.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  ASSERT_EQ(1, RegistrosTipo60());
  const std::string records = Result();
  // Fifteen rates plus the six fixed records CANC, DESC, F, I, N and ISS.
  EXPECT_EQ(15u + 6u, count(records, "60A"));
  EXPECT_NE(std::string::npos, records.find(std::string("60A20261227") + kSerial + "3400000000000000"));
  EXPECT_EQ(std::string::npos, records.find(std::string("60A20261227") + kSerial + "3500"));
  ASSERT_EQ(1, RelatorioTipo60Analitico());
  EXPECT_NE(std::string::npos, Result().find("3400......................:"));
  EXPECT_EQ(std::string::npos, Result().find("3500......................:"));
  ASSERT_EQ(1, MapaResumo());
  // The rates here are whole percentages, so their labels end in 00 before the dots. No other
  // label of the file does, which lets this pattern count the rate lines alone.
  EXPECT_EQ(16u, count(Result(), "00...................:      "));
  EXPECT_NE(std::string::npos, Result().find("3500...................:      "));
}

// With 33 rates the index 30 gives 50,00, the index 31 gives 51,00 and the index 32 gives 52,00.
// Two rates therefore lie past the limit of 31, and the absence of 51,00 shows exactly where the
// list ends.
TEST_F(FiscalSummaryFilesTest, ThirtyThreeRatesGiveThirtyOneMapaResumoLinesAndFifteenType60Ones) {
  ParameterBlock& p = snapshot_->parameterSet;
  p.icmsRates.count = 33;
  for (int i = 2; i < 33; ++i) {
    char rate[8];
    std::snprintf(rate, sizeof rate, "T%02d,00", 20 + i);
    Put(p.icmsRates.rates[i], rate);
    // Totals are set just for the rates that the Mapa Resumo lists, indices 0 to 30; the last two
    // rates are given a name and no total.
    if (i < 31) Put(snapshot_->totals.icmsRateTotals[i], kZero);
  }
  WriteZSnapshot();
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  // The 31st rate (50,00) is the last of the Mapa Resumo, of its MFD form and of the MFD form's
  // tax lines; the 16th (35,00) the first left out of the type-60 answers.
  ASSERT_EQ(1, MapaResumo());
  EXPECT_EQ(31u, count(Result(), "00...................:      "));
  EXPECT_NE(std::string::npos, Result().find("5000...................:      "));
  EXPECT_EQ(std::string::npos, Result().find("5100...................:")) << Result();
  ASSERT_EQ(1, MapaResumoMFD());
  // In the MFD form the label is the rate with its comma, such as T50,00. The pattern starts at
  // that comma, so the amounts, which are followed by a line end instead of dots, are not counted.
  EXPECT_EQ(31u, count(Result(), ",00...........................:       "));
  EXPECT_NE(std::string::npos, Result().find("T50,00...........................:"));
  EXPECT_EQ(std::string::npos, Result().find("T51,00...")) << Result();
  EXPECT_EQ(31u, count(Result(), "  Imposto...................:"));
  EXPECT_EQ(std::string::npos, Result().find("5100  Imposto")) << Result();
  ASSERT_EQ(1, RegistrosTipo60());
  EXPECT_EQ(15u + 6u, count(Result(), "60A"));
  EXPECT_EQ(std::string::npos, Result().find(std::string("60A20261227") + kSerial + "3500"));
  ASSERT_EQ(1, RelatorioTipo60Analitico());
  EXPECT_NE(std::string::npos, Result().find("3400......................:"));
  EXPECT_EQ(std::string::npos, Result().find("3500......................:"));
}

namespace {

// Builds one COTEPE line from a marker and fields given as zero-based offset and text. A gap
// before a field is filled with blanks, and text already at that offset is overwritten, so offsets
// have to follow on from the lengths: six digits at 46 end just before the field at 52. The CRLF
// is added last and is not part of the offsets.
std::string CotepeRecord(const char* marker, std::initializer_list<std::pair<size_t, const char*>> fields) {
  std::string line(marker);
  for (const auto& f : fields) {
    if (line.size() < f.first) line.resize(f.first, ' ');
    line.replace(f.first, std::strlen(f.second), f.second);
  }
  return line + "\r\n";
}

// Hands the file's text from the test to DayCotepe, whose arguments carry the output path but not
// the contents. It has to be filled before an operation triggers the rebuild.
std::string g_cotepeText;
// Answers 0 for the two capture services, which leaves the COTEPE file as the one source the
// rebuild gets data from.
int32_t NoCapture() {
  return 0;
}
// Stands in for the printer's COTEPE export: it ignores the requested range and writes the
// prepared text to the path it is given. A failed write is answered with 0, so the rebuild sees it
// as a failed export.
int32_t DayCotepe(const char* output, const char*, const char*, int32_t) {
  return testlib::WriteWholeFile(output, g_cotepeText) ? 1 : 0;
}

}  // namespace

// A Z snapshot of reduction 7 while the printer is at 8 is rebuilt from the COTEPE file of the
// reduction; rebuilt before its counter changed (7), the files report the next one, 8.
TEST_F(FiscalSummaryFilesTest, ASnapshotOfTheCounterBeforeTheReductionReportsTheNextOne) {
  WriteZSnapshot();
  // The snapshot on disk says 7 and the printer now says 8. This difference is what makes the
  // stored snapshot unusable and starts the rebuild.
  std::snprintf(device_.Block().counters.Slot(kCrzSlot), kCounterSlotSize, "%s", "0008");
  PathSettings& paths = Settings().paths;
  FormatText(paths.cotepeWorkFile, sizeof paths.cotepeWorkFile, "%s\\DUV.TXT", directory_.c_str());
  // The E12 fields adjoin from offset 46: reduction 000007, COO 000150, then the dates, the time
  // and the gross amount. The E13 record gives the 18,00 rate a total of 100,00. Both records
  // carry the same reduction number.
  g_cotepeText = CotepeRecord("E01", {{3, kSerial}, {24, "ECF-IF"}, {31, "DUVRA"}, {98, "12345678000199"}}) +
                 CotepeRecord("E12", {{46, "000007"},
                                      {52, "000150"},
                                      {58, "000002"},
                                      {64, "20261227"},
                                      {72, "20261228"},
                                      {80, "013000"},
                                      {86, "00000000010000"}}) +
                 CotepeRecord("E13", {{46, "000007"}, {52, "01T1800"}, {59, "0000000010000"}});
  SetReductionRebuildServices(ReductionRebuildServices{NoCapture, NoCapture, DayCotepe});
  ASSERT_EQ(1, MapaResumo()) << Log();
  // The snapshot itself keeps 7. The step to 8 is made while the files are written, so the buffer
  // must not be read as the reported counter.
  EXPECT_STREQ("0007", SnapshotBuffer.counters.Slot(kCrzSlot));
  // The first line is 24 bytes of label, 26 of right-aligned value and the CRLF, 52 in all. That
  // holds only with one byte per accented letter, so this source must keep its single-byte
  // encoding.
  EXPECT_EQ("Contador de Redução Z..:                      0008\r\n", Result().substr(0, 52));
  ASSERT_EQ(1, RegistrosTipo60());
  // 60M: the type, the date, the serial, the terminal, the model, the first and last COO, then the CRZ.
  EXPECT_EQ("000008", Result().substr(3 + 8 + 20 + 3 + 2 + 6 + 6, 6)) << Result();
  ASSERT_EQ(1, RelatorioTipo60Mestre());
  EXPECT_NE(std::string::npos, Result().find("Contador de reduções......:                          0008\r\n"))
      << Result();
  // With the printer at 7 the rebuilt snapshot is of its last reduction: 7 as it is.
  std::snprintf(device_.Block().counters.Slot(kCrzSlot), kCounterSlotSize, "%s", "0007");
  ASSERT_EQ(1, MapaResumo());
  EXPECT_EQ("Contador de Redução Z..:                      0007\r\n", Result().substr(0, 52));
}

TEST_F(FiscalSummaryFilesTest, WithoutAZSnapshotNoFileIsLeftAndTheReasonIsLogged) {
  // A file of an earlier call is deleted first.
  WriteZSnapshot();
  // Leaves a real result file behind, so that the first case of the loop proves the deletion and
  // not just that nothing was written.
  ASSERT_EQ(1, MapaResumo());
  ASSERT_TRUE(ResultExists());
  platform::FileDelete(ZFile().c_str());
  struct Case {
    int32_t (*operation)();
    const char* line;
  };
  // The wording differs from operation to operation, down to the blanks and the empty argument in
  // the MapaResumo line, so each text is spelled out and not put together from the name.
  const Case cases[] = {
      {MapaResumo, "função: ECF_MapaResumo(\"\") - ERRO DE COMUNICAÇÃO - sem dados retornados."},
      {MapaResumoMFD, "ECF_MapaResumoMFD() - ERRO DE COMUNICAÇÃO - sem dados retornados."},
      {RegistrosTipo60,
       "função:  ECF_RegistrosTipo60() - sem dados -ERRO DE COMUNICAÇÃO - sem dados retornados."},
      {RelatorioTipo60Mestre,
       "função:  ECF_RelatorioTipo60Mestre() - ERRO DE COMUNICAÇÃO - sem dados retornados."},
      {RelatorioTipo60Analitico,
       "função:  ECF_RelatorioTipo60Analitico() - ERRO DE COMUNICAÇÃO - sem dados retornados."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ResetApiLogForTests();
    EXPECT_EQ(0, c.operation());
    EXPECT_EQ(400, LastError);
    EXPECT_FALSE(ResultExists());
    EXPECT_NE(std::string::npos, Log().find(c.line)) << Log();
  }
}

// A nine-character fabrication number makes the device a dot-matrix printer. No snapshot is
// written in this test, so the operations find no Z data file and answer -1 with 406, not the 0
// with 400 of an MFD.
TEST_F(FiscalSummaryFilesTest, ADotMatrixPrinterWithoutItsZDataFileAnswersMinusOne) {
  Put(device_.Block().identification.fabricationNumber, "123456789");
  for (int32_t (*operation)() :
       {MapaResumo, MapaResumoMFD, RegistrosTipo60, RelatorioTipo60Mestre, RelatorioTipo60Analitico}) {
    ResetApiLogForTests();
    EXPECT_EQ(-1, operation());
    EXPECT_EQ(406, LastError);
    EXPECT_NE(std::string::npos, Log().find("ECF MATRICIAL: IMPOSSIVEL RETORNAR VALORES - FALTA ARQUIVO "
                                            "\"DUVRAZ...TXT\" CRIADO NA ULTIMA REDUCAO Z"))
        << Log();
  }
}

TEST_F(FiscalSummaryFilesTest, TheMapaResumoNeedsThePrinterData) {
  WriteZSnapshot();
  // A payment capacity of zero marks the printer's data as not read. The snapshot is on disk and
  // still does not help: the Mapa Resumo stops with 0 and 400.
  device_.Area().capacity.PaymentMethodCapacity = 0;
  EXPECT_EQ(0, MapaResumo());
  EXPECT_EQ(400, LastError);
  EXPECT_NE(std::string::npos, Log().find("função:  ECF_MapaResumo(\"\")\r\n")) << Log();
  EXPECT_NE(std::string::npos, Log().find("ERRO DE COMUNICAÇÃO - ECF_MapaResumo() sem dados para retornar"));
  ResetApiLogForTests();
  EXPECT_EQ(0, MapaResumoMFD());
  // The plain form logs its call line with an empty argument before the error; the MFD form must
  // log its own error and not that line.
  EXPECT_EQ(std::string::npos, Log().find("função:  ECF_MapaResumo(\"\")")) << Log();
  EXPECT_NE(std::string::npos,
            Log().find("ERRO DE COMUNICAÇÃO - ECF_MapaResumoMFD() sem dados para retornar"));
  EXPECT_FALSE(ResultExists());
}

TEST_F(FiscalSummaryFilesTest, AResultFileThatCannotBeCreatedGivesMinusEight) {
  WriteZSnapshot();
  // The result file's folder is a file.
  const std::string blocker = root_.Path("BLOCKER");
  ASSERT_TRUE(testlib::WriteWholeFile(blocker, "x"));
  PathSettings& paths = Settings().paths;
  // A path below a plain file cannot be created, which makes the creation fail without touching
  // access rights.
  FormatText(paths.resultFilePath, sizeof paths.resultFilePath, "%s\\RETORNO.TXT", blocker.c_str());
  for (int32_t (*operation)() :
       {MapaResumo, RegistrosTipo60, RelatorioTipo60Mestre, RelatorioTipo60Analitico}) {
    ResetApiLogForTests();
    EXPECT_EQ(-8, operation());
    EXPECT_NE(std::string::npos, Log().find("ERRO NA CRIAÇÃO DO ARQUIVO")) << Log();
  }
  ResetApiLogForTests();
  EXPECT_EQ(-8, MapaResumoMFD());
  EXPECT_NE(std::string::npos,
            Log().find(std::string("ERRO NA CRIAÇÃO DO ARQUIVO \"") + paths.resultFilePath + "\" "));
}

// Any line or record of the file that is not written, not only the last one, gives -8.
TEST_F(FiscalSummaryFilesTest, AWriteThatFailsInsideTheFileGivesMinusEight) {
  WriteZSnapshot();
  // failingWrite counts from 1 within the result file. RegistrosTipo60 writes the 60M record
  // first, so 2 hits the first 60A; the Mapa Resumo forms write their text in one go, so 1 is
  // their sole write.
  const struct {
    const char* name;
    int32_t (*operation)();
    int failingWrite;  // the file's writes: the whole text, or one per record or line
  } cases[] = {
      {"MapaResumo", MapaResumo, 1},
      {"MapaResumoMFD", MapaResumoMFD, 1},
      {"RegistrosTipo60 (the first 60A)", RegistrosTipo60, 2},
      {"RelatorioTipo60Mestre (the third line)", RelatorioTipo60Mestre, 3},
      {"RelatorioTipo60Analitico (the first line)", RelatorioTipo60Analitico, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop so that the fault ends with its case. The next case counts its
    // writes from the start, and the call after the loop runs without any fault.
    platform::FileFaults faults;
    faults.FailWrite(c.failingWrite, "RETORNO.TXT");
    EXPECT_EQ(-8, c.operation());
  }
  // Without the fault the same calls write their files.
  EXPECT_EQ(1, RegistrosTipo60());
}

}  // namespace
