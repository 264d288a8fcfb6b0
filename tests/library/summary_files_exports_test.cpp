// The summary files of the last Z reduction through the library's exported functions against the
// emulated MFD printer on COM7, reset for the suite: a day of a receipt (items at 18,00 % and
// 7,00 %, an exempt one, one at 18,00 % cancelled, a 5,00 % ISS service), a supply and a
// withdrawal, an X reading and the Z; then each of the six answers in RETORNO.TXT byte for byte
// as written out by hand for that day (only the day's date filled in), and the recording-date
// answer. Natively and under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "emulated_printer.h"
#include "summary_day_suite.h"

namespace {

using Text1 = int32_t(TEST_CALL*)(const char*);
using Text2 = int32_t(TEST_CALL*)(const char*, const char*);
using NoArgument = int32_t(TEST_CALL*)();
using Text3Out = int32_t(TEST_CALL*)(char*, char*, char*);
using SellItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*, int32_t,
                                     const char*, const char*, const char*);

using library_tests::ReadFile;
using library_tests::Today;

// The reset printer: CRO 1, terminal 000, serial EM010000000000000001 and its blank additional
// letter, header lines sent in 71 characters (the address in 281) and kept in fields of 71 (281)
// bytes, so 70 (280) characters; the owner's registration in the place of the CNPJ, the rates
// 18,00 12,00 7,00 and the ISS 5,00. The day: 100,00 at 18,00 %, 250,00 at 7,00 %, 50,00 exempt,
// 12,34 cancelled, 20,00 ISS; COO 1 the receipt, 2 and 3 the supply and the withdrawal, 4 the X,
// 5 the Z; the grand total 432,34. Group sums and the tax are digits without their comma.
std::string MapaResumo() {
  return "Contador de Redução Z..:                      0001\r\n"
         "COO....................:                    000005\r\n"
         "Venda Bruta............:                    432,34\r\n"
         "Venda Líquida..........:                    400,00\r\n"
         "Cancelamentos..........:                     12,34\r\n"
         "Acréscimos.............:                      0,00\r\n"
         "Descontos..............:                      0,00\r\n"
         "ISS....................:                      2000\r\n"
         "Isenção................:                      5000\r\n"
         "Não Incidência.........:                       000\r\n"
         "Substituição Tributária:                       000\r\n"
         "1800...................:                    100,00\r\n"
         "1200...................:                      0,00\r\n"
         "0700...................:                    250,00\r\n"
         "\r\n\r\n\r\n\r\n\r\n\r\n................MAPA RESUMO ECF\r\n\r\n";
}

std::string MapaResumoMFD(const std::string& date) {
  return "Contador de Redução Z...........:                       0001\r\n"
         "COO.............................:                     000005\r\n"
         "Venda Bruta.....................:                     432,34\r\n"
         "Venda Líquida...................:                     400,00\r\n"
         "Cancelamentos de ICMS...........:                      12,34\r\n"
         "Cancelamentos de ISSQN..........:                       0,00\r\n"
         "Acréscimos de ICMS..............:                       0,00\r\n"
         "Acréscimos de ISSQN.............:                       0,00\r\n"
         "Descontos de ICMS...............:                       0,00\r\n"
         "Descontos de ISSQN..............:                       0,00\r\n"
         "ISS.............................:                       2000\r\n"
         "Isenção de ICMS.................:                       5000\r\n"
         "Isenção de ISSQN................:                        000\r\n"
         "Não Incidência de ICMS..........:                        000\r\n"
         "Não Incidência de ISSQN.........:                        000\r\n"
         "Substituição Tributária de ICMS.:                        000\r\n"
         "Substituição Tributária de ISSQN:                        000\r\n"
         "T18,00...........................:                     100,00\r\n"
         "T12,00...........................:                       0,00\r\n"
         "T07,00...........................:                     250,00\r\n"
         "\r\n\r\n\r\n-------------------------------\r\n"
         "DADOS ADICIONAIS: \r\n\r\n"
         "Razão Social....................: EMULADOR LTDA" +
         std::string(57, ' ') +
         "\r\n"
         "Fantasia........................: LIAISON" +
         std::string(63, ' ') +
         "\r\n"
         "Endereço........................: RUA DO TESTE 1" +
         std::string(266, ' ') +
         "\r\n"
         "CNPJ............................:       12.345.678/0001-90  \r\n"
         "IE..............................:       111.222.333.444     \r\n"
         "IM..............................:       12345               \r\n"
         "Série...........................:       EM010000000000000001 \r\n"
         "Data............................:                 " +
         date +
         "\r\n"
         "ECF.............................:                        000\r\n"
         "CRO.............................:                        001\r\n"
         "GrandeTotal.....................:                     432,34\r\n"
         "1800  Imposto...................:                       1800\r\n"
         "1200  Imposto...................:                        000\r\n"
         "0700  Imposto...................:                       1750\r\n"
         "\r\n\r\n\r\n\r\n\r\n\r\n................MAPA RESUMO ECF MFD\r\n\r\n";
}

std::string RegistrosTipo60(const std::string& yyyymmdd) {
  const std::string head = "60A" + yyyymmdd + "EM010000000000000001";
  const std::string tail = std::string(79, ' ') + "\r\n";
  return "60M" + yyyymmdd + "EM010000000000000001" + "000" + "2D" + "000001" + "000005" + "000001" + "001" +
         "0000000000043234" + "0000000000043234" + std::string(37, ' ') + "\r\n" +  //
         head + "CANC000000001234" + tail +                                         //
         head + "DESC000000000000" + tail +                                         //
         head + "F   000000000000" + tail +                                         //
         head + "I   000000005000" + tail +                                         //
         head + "N   000000000000" + tail +                                         //
         head + "1800000000010000" + tail +                                         //
         head + "1200000000000000" + tail +                                         //
         head + "0700000000025000" + tail +                                         //
         head + "ISS 000000002000" + tail;
}

std::string RelatorioTipo60Mestre(const std::string& shortDate) {
  return "Tipo do relatório.........:                            60\r\n"
         "Subtipo...................:                             M\r\n"
         "Data de emissão...........:                      " +
         shortDate +
         "\r\n"
         "Número de série...........:         EM010000000000000001 \r\n"
         "Número do equipamento.....:                           000\r\n"
         "Modelo do documento fiscal:                            2D\r\n"
         "COO inicial...............:                        000001\r\n"
         "COO final.................:                        000005\r\n"
         "Contador de reduções......:                          0001\r\n"
         "Reinicio de Operacao......:                           001\r\n"
         "Venda Bruta...............:                        432,34\r\n"
         "Totalizador geral.........:                        432,34\r\n";
}

// The date right-aligned in 30 columns: dd/mm/yy or dd/mm/yyyy.
std::string RelatorioTipo60Analitico(const std::string& date) {
  return "Tipo do relatório.........:                            60\r\n"
         "Subtipo...................:                             A\r\n"
         "Data de emissão...........:" +
         std::string(30 - date.size(), ' ') + date +
         "\r\n"
         "Número de série...........:         EM010000000000000001 \r\n"
         "Cancelamentos.............:                         12,34\r\n"
         "Descontos.................:                          0,00\r\n"
         "F.........................:                           000\r\n"
         "I.........................:                          5000\r\n"
         "N.........................:                           000\r\n"
         "1800......................:                        100,00\r\n"
         "1200......................:                          0,00\r\n"
         "0700......................:                        250,00\r\n"
         "ISS.......................:                          2000\r\n"
         "Descontos  ISS ...........:                          0,00\r\n"
         "Cancelamentos..ISS........:                          0,00\r\n";
}

class SummaryExportsFilesTest
    : public library_tests::SummaryDaySuite<library_tests::EmulatedPrinterSuite<SummaryExportsFilesTest>> {
 protected:
  static void SetUpTestSuite() {
    if (!StartPrinter("veltecf-summary-files-")) return;
    PlaceProgram();
    WriteProgramFile("VELTRANOX.INI", "[Sistema]\r\nLog=S\r\n");
    ClearApiLog();
    // The printer's data files of an earlier run (the first COO of the period among them).
    std::error_code ec;
    for (const char* stem : {"DUVRAD.", "DUVRAV.", "DUVRAZ."}) {
      std::filesystem::remove(
          std::filesystem::path(drive_) / "DUVRA" / (std::string(stem) + "EM010000000000000001.TXT"), ec);
    }
    LoadLibrary();
  }
  static void TearDownTestSuite() { StopPrinter("KEEP_SUMMARY_FILES_ROOT"); }
};

TEST_F(SummaryExportsFilesTest, TheSixAnswersOfTheDayByteForByte) {
  auto abreCupom = Function<Text1>("ECF_AbreCupom");
  auto vendeItem = Function<SellItem>("ECF_VendeItem");
  auto cancelaItem = Function<NoArgument>("ECF_CancelaItemAnterior");
  auto efetuaForma = Function<Text2>("ECF_EfetuaFormaPagamento");
  auto terminaFechamento = Function<Text1>("ECF_TerminaFechamentoCupom");
  auto sangria = Function<Text1>("ECF_Sangria");
  auto suprimento = Function<Text2>("ECF_Suprimento");
  auto leituraX = Function<NoArgument>("ECF_LeituraX");
  auto reducaoZ = Function<Text2>("ECF_ReducaoZ");
  ASSERT_EQ(1, abreCupom(""));
  ASSERT_EQ(1, vendeItem("1", "ITEM TRIBUTADO", "1800", "I", "1", 2, "10000", "", ""));
  ASSERT_EQ(1, vendeItem("2", "ITEM A 7", "0700", "I", "1", 2, "25000", "", ""));
  ASSERT_EQ(1, vendeItem("3", "ITEM ISENTO", "II", "I", "1", 2, "5000", "", ""));
  ASSERT_EQ(1, vendeItem("4", "ITEM CANCELADO", "1800", "I", "1", 2, "1234", "", ""));
  ASSERT_EQ(1, cancelaItem());
  ASSERT_EQ(1, vendeItem("5", "SERVICO", "0500", "I", "1", 2, "2000", "", ""));
  ASSERT_EQ(1, efetuaForma("Dinheiro", "42000"));
  ASSERT_EQ(1, terminaFechamento(""));
  ASSERT_EQ(1, suprimento("5000", "Dinheiro"));
  ASSERT_EQ(1, sangria("2000"));
  ASSERT_EQ(1, leituraX());
  const std::string day = Today("%Y%m%d");
  ASSERT_EQ(1, reducaoZ(nullptr, nullptr)) << ApiLog();
  if (Today("%Y%m%d") != day) GTEST_SKIP() << "the day ended during the reduction";

  ExpectTheSixAnswers(
      {MapaResumo, MapaResumoMFD, RegistrosTipo60, RelatorioTipo60Mestre, RelatorioTipo60Analitico}, day);

  // The library reads no owner registration of this printer, knows no basic-software recording,
  // and its serial carries no additional fiscal-memory letter: blanks.
  char owner[24], software[24], additional[8];
  EXPECT_EQ(
      1, Function<Text3Out>("ECF_DataHoraGravacaoUsuarioSWBasicoMFAdicional")(owner, software, additional));
  EXPECT_EQ(std::string(19, ' ') + "|" + std::string(19, ' ') + "|    ",
            std::string(owner) + "|" + software + "|" + additional);
}

}  // namespace
