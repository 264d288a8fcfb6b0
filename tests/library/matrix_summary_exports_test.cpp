// The summary files of the last Z reduction through the library's exported functions against the
// emulated dot-matrix printer on COM7, reset for the suite: a day of a receipt (items at 18,00 %
// (with an item discount) and 7,00 %, an exempt one, one at 18,00 % cancelled, a 5,00 % ISS
// service sold and another cancelled, a subtotal discount), a cancelled receipt holding an ISS
// service, a supply, a withdrawal, an X reading
// and the Z; then each of the six answers in RETORNO.TXT byte for byte as written out by hand for
// that day (only the day's date filled in), the last reduction's record of that day, and the
// owner's recording date. Natively and under Wine.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "matrix_printer_suite.h"
#include "summary_day_suite.h"

namespace {

using Text1 = int32_t(TEST_CALL*)(const char*);
using Text2 = int32_t(TEST_CALL*)(const char*, const char*);
using Text3 = int32_t(TEST_CALL*)(const char*, const char*, const char*);
using NoArgument = int32_t(TEST_CALL*)();
using Text1Out = int32_t(TEST_CALL*)(char*);
using Text3Out = int32_t(TEST_CALL*)(char*, char*, char*);
using SellItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*, int32_t,
                                     const char*, const char*, const char*);

using library_tests::ReadFile;
using library_tests::Today;

// The reset printer: CRO 0001, shop number 001, serial EM000001 (no additional letter), the header
// lines of 40 characters, CNPJ 12.345.678/0001-90, IE 123.456.789.012, IM 12345 (each as the
// register's field keeps it), the rates 18,00 12,00 7,00 and the ISS 5,00. The day: 100,00 at
// 18,00 % less an item discount of 10,00, 250,00 at 7,00 %, 50,00 exempt, 30,00 ISS, 12,34
// (ICMS) and 8,00 (ISS) cancelled in the receipt, a subtotal discount of 4,20 that the printer
// shares among the 420,00 of the items left (0,90 on the 90,00 at 18,00 %, 2,50 on the 250,00,
// 0,50 on the exempt 50,00, 0,30 on the ISS 30,00), 7,00 substituted and 5,00 ISS in the
// cancelled receipt: gross sales 462,34, ICMS cancellations 19,34, ISS cancellations 13,00
// (register '2': the item's 8,00 and the receipt's 5,00), ICMS discounts 13,90, ISS discounts
// 0,30; the totals net of the discounts: 18,00 % 89,10, 7,00 % 247,50, exempt 49,50, the ISS
// rate 29,70, the ICMS net 386,10; COO 1 and 2 the receipts, 3 and 4 the supply and the
// withdrawal (non-fiscal vouchers), 5 the X, 6 the Z; the grand total 462,34. Group sums, the ISS
// sum and the tax are digits without their comma; the tax is truncated (89,10 x 18 % = 16,038
// gives 1603, 247,50 x 7 % = 17,325 gives 1732).
std::string MapaResumo() {
  return "Contador de Redução Z..:                      0001\r\n"
         "COO....................:                    000006\r\n"
         "Venda Bruta............:                    462,34\r\n"
         "Venda Líquida..........:                    386,10\r\n"
         "Cancelamentos..........:                     19,34\r\n"
         "Acréscimos.............:                      0,00\r\n"
         "Descontos..............:                     13,90\r\n"
         "ISS....................:                      2970\r\n"
         "Isenção................:                      4950\r\n"
         "Não Incidência.........:                       000\r\n"
         "Substituição Tributária:                       000\r\n"
         "1800...................:                     89,10\r\n"
         "1200...................:                      0,00\r\n"
         "0700...................:                    247,50\r\n"
         "\r\n\r\n\r\n\r\n\r\n\r\n................MAPA RESUMO ECF\r\n\r\n";
}

std::string MapaResumoMFD(const std::string& date) {
  return "Contador de Redução Z...........:                       0001\r\n"
         "COO.............................:                     000006\r\n"
         "Venda Bruta.....................:                     462,34\r\n"
         "Venda Líquida...................:                     386,10\r\n"
         "Cancelamentos de ICMS...........:                      19,34\r\n"
         "Cancelamentos de ISSQN..........:                      13,00\r\n"
         "Acréscimos de ICMS..............:                       0,00\r\n"
         "Acréscimos de ISSQN.............:                       0,00\r\n"
         "Descontos de ICMS...............:                      13,90\r\n"
         "Descontos de ISSQN..............:                       0,30\r\n"
         "ISS.............................:                       2970\r\n"
         "Isenção de ICMS.................:                       4950\r\n"
         "Isenção de ISSQN................:                        000\r\n"
         "Não Incidência de ICMS..........:                        000\r\n"
         "Não Incidência de ISSQN.........:                        000\r\n"
         "Substituição Tributária de ICMS.:                        000\r\n"
         "Substituição Tributária de ISSQN:                        000\r\n"
         "T18,00...........................:                      89,10\r\n"
         "T12,00...........................:                       0,00\r\n"
         "T07,00...........................:                     247,50\r\n"
         "\r\n\r\n\r\n-------------------------------\r\n"
         "DADOS ADICIONAIS: \r\n\r\n"
         "Razão Social....................: LOJA EMULADA LTDA" +
         std::string(23, ' ') +
         "\r\n"
         "Fantasia........................: LOJA EMULADA" +
         std::string(28, ' ') +
         "\r\n"
         "Endereço........................: RUA DOS TESTES 100" +
         std::string(102, ' ') +
         "\r\n"
         "CNPJ............................:       12.345.678/0001-90  \r\n"
         "IE..............................:       123.456.789.012     \r\n"
         "IM..............................:           12345           \r\n"
         "Série...........................:                    EM000001\r\n"
         "Data............................:                 " +
         date +
         "\r\n"
         "ECF.............................:                        001\r\n"
         "CRO.............................:                       0001\r\n"
         "GrandeTotal.....................:                     462,34\r\n"
         "1800  Imposto...................:                       1603\r\n"
         "1200  Imposto...................:                        000\r\n"
         "0700  Imposto...................:                       1732\r\n"
         "\r\n\r\n\r\n\r\n\r\n\r\n................MAPA RESUMO ECF MFD\r\n\r\n";
}

std::string RegistrosTipo60(const std::string& yyyymmdd) {
  const std::string head = "60A" + yyyymmdd + "EM000001            ";
  const std::string tail = std::string(79, ' ') + "\r\n";
  return "60M" + yyyymmdd + "EM000001            " + "001" + "2D" + "000001" + "000006" + "000001" + "001" +
         "0000000000046234" + "0000000000046234" + std::string(37, ' ') + "\r\n" +  //
         head + "CANC000000001934" + tail +                                         //
         head + "DESC000000001390" + tail +                                         //
         head + "F   000000000000" + tail +                                         //
         head + "I   000000004950" + tail +                                         //
         head + "N   000000000000" + tail +                                         //
         head + "1800000000008910" + tail +                                         //
         head + "1200000000000000" + tail +                                         //
         head + "0700000000024750" + tail +                                         //
         head + "ISS 000000002970" + tail;
}

std::string RelatorioTipo60Mestre(const std::string& shortDate) {
  return "Tipo do relatório.........:                            60\r\n"
         "Subtipo...................:                             M\r\n"
         "Data de emissão...........:                      " +
         shortDate +
         "\r\n"
         "Número de série...........:                      EM000001\r\n"
         "Número do equipamento.....:                           001\r\n"
         "Modelo do documento fiscal:                            2D\r\n"
         "COO inicial...............:                        000001\r\n"
         "COO final.................:                        000006\r\n"
         "Contador de reduções......:                          0001\r\n"
         "Reinicio de Operacao......:                          0001\r\n"
         "Venda Bruta...............:                        462,34\r\n"
         "Totalizador geral.........:                        462,34\r\n";
}

// The date right-aligned in 30 columns: dd/mm/yy or dd/mm/yyyy.
std::string RelatorioTipo60Analitico(const std::string& date) {
  return "Tipo do relatório.........:                            60\r\n"
         "Subtipo...................:                             A\r\n"
         "Data de emissão...........:" +
         std::string(30 - date.size(), ' ') + date +
         "\r\n"
         "Número de série...........:                      EM000001\r\n"
         "Cancelamentos.............:                         19,34\r\n"
         "Descontos.................:                         13,90\r\n"
         "F.........................:                           000\r\n"
         "I.........................:                          4950\r\n"
         "N.........................:                           000\r\n"
         "1800......................:                         89,10\r\n"
         "1200......................:                          0,00\r\n"
         "0700......................:                        247,50\r\n"
         "ISS.......................:                          2970\r\n"
         "Descontos  ISS ...........:                          0,30\r\n"
         "Cancelamentos..ISS........:                         13,00\r\n";
}

class MatrixSummaryExportsTest
    : public library_tests::SummaryDaySuite<library_tests::MatrixPrinterSuite<MatrixSummaryExportsTest>> {
 protected:
  static void SetUpTestSuite() {
    if (!StartMatrixPrinter("veltecf-matrix-summary-")) return;
    PlaceProgram();
    WriteProgramFile("VELTRANOX.INI", "[Sistema]\r\nLog=S\r\n");
    ClearApiLog();
    // The printer's sale state and data files of an earlier run (the first COO of the period
    // among them).
    std::error_code ec;
    const std::filesystem::path data = std::filesystem::path(drive_) / "DUVRA";
    for (const char* name : {"tvenda.txt", "tduvraconnect.txt", "DUVRAD.EM000001.TXT", "DUVRAV.EM000001.TXT",
                             "DUVRAZ.EM000001.TXT"}) {
      std::filesystem::remove(data / name, ec);
    }
    LoadLibrary();
  }
  static void TearDownTestSuite() { TearDownMatrixSuite("KEEP_MATRIX_SUMMARY_ROOT"); }
};

TEST_F(MatrixSummaryExportsTest, TheSixAnswersOfTheDayByteForByte) {
  auto abreCupom = Function<Text1>("ECF_AbreCupom");
  auto vendeItem = Function<SellItem>("ECF_VendeItem");
  auto cancelaItem = Function<NoArgument>("ECF_CancelaItemAnterior");
  auto cancelaCupom = Function<NoArgument>("ECF_CancelaCupom");
  auto iniciaFechamento = Function<Text3>("ECF_IniciaFechamentoCupom");
  auto efetuaForma = Function<Text2>("ECF_EfetuaFormaPagamento");
  auto terminaFechamento = Function<Text1>("ECF_TerminaFechamentoCupom");
  auto sangria = Function<Text1>("ECF_Sangria");
  auto suprimento = Function<Text2>("ECF_Suprimento");
  auto leituraX = Function<NoArgument>("ECF_LeituraX");
  auto reducaoZ = Function<Text2>("ECF_ReducaoZ");
  char coo[8];
  ASSERT_EQ(1, Function<Text1Out>("ECF_NumeroCupom")(coo)) << ApiLog();
  // The owner's registration as the printer's first user register gives it (01/01/26 08:00);
  // no basic-software recording, no additional fiscal-memory letter.
  char owner[24], software[24], additional[8];
  EXPECT_EQ(
      1, Function<Text3Out>("ECF_DataHoraGravacaoUsuarioSWBasicoMFAdicional")(owner, software, additional));
  EXPECT_EQ("01/01/2026 08:00:00|" + std::string(19, ' ') + "|    ",
            std::string(owner) + "|" + software + "|" + additional);

  ASSERT_EQ(1, abreCupom(""));
  ASSERT_EQ(1, vendeItem("7891000100101", "ARROZ 5KG", "1800", "I", "1", 2, "10000", "$", "1000"))
      << ApiLog();
  ASSERT_EQ(1, vendeItem("7891000200202", "FEIJAO 1KG", "0700", "I", "1", 2, "25000", "", ""));
  ASSERT_EQ(1, vendeItem("7891000300303", "SAL", "II", "I", "1", 2, "5000", "", ""));
  ASSERT_EQ(1, vendeItem("7891000400404", "CAFE", "1800", "I", "1", 2, "1234", "", ""));
  ASSERT_EQ(1, cancelaItem());
  ASSERT_EQ(1, vendeItem("9001", "CORTE DE CABELO", "0500", "I", "1", 2, "3000", "", ""));
  ASSERT_EQ(1, vendeItem("9002", "BARBA", "0500", "I", "1", 2, "800", "", ""));
  ASSERT_EQ(1, cancelaItem());
  ASSERT_EQ(1, iniciaFechamento("D", "$", "420")) << ApiLog();
  ASSERT_EQ(1, efetuaForma("Dinheiro", "41580")) << ApiLog();
  ASSERT_EQ(1, terminaFechamento(""));
  ASSERT_EQ(1, abreCupom(""));
  ASSERT_EQ(1, vendeItem("7891000300303", "CAFE", "F", "I", "1", 2, "700", "", ""));
  ASSERT_EQ(1, vendeItem("9003", "ESCOVA", "0500", "I", "1", 2, "500", "", ""));
  ASSERT_EQ(1, cancelaCupom());
  ASSERT_EQ(1, suprimento("5000", "Dinheiro")) << ApiLog();
  ASSERT_EQ(1, sangria("2000")) << ApiLog();
  ASSERT_EQ(1, leituraX());
  const std::string day = Today("%Y%m%d");
  ASSERT_EQ(1, reducaoZ(nullptr, nullptr)) << ApiLog();
  if (Today("%Y%m%d") != day) GTEST_SKIP() << "the day ended during the reduction";

  ExpectTheSixAnswers(
      {MapaResumo, MapaResumoMFD, RegistrosTipo60, RelatorioTipo60Mestre, RelatorioTipo60Analitico}, day);

  // The last reduction's record of the same day: "00", the grand total (18), the ICMS
  // cancellations and discounts (14 each); the extended form goes on after its 631 characters with the ISS
  // cancellations, discounts and surcharges (14 each) and the IS, NS and FS sums (3 x 14).
  auto dados = Function<Text1Out>("ECF_DadosUltimaReducao");
  char record[1200];
  std::memset(record, 'x', sizeof record);
  record[sizeof record - 1] = '\0';
  ASSERT_EQ(1, dados(record)) << ApiLog();
  EXPECT_EQ(631u, std::strlen(record));
  EXPECT_EQ("00,000000000000046234,00000000001934,00000000001390,", std::string(record).substr(0, 52));
  std::memcpy(record, "COMPLETO", 8);
  ASSERT_EQ(1, dados(record)) << ApiLog();
  EXPECT_EQ(1093u, std::strlen(record));
  EXPECT_EQ(",00000000001300,00000000000030,00000000000000," + std::string(42, '0') + ",",
            std::string(record).substr(631, 89));
}

}  // namespace
