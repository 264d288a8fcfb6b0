// The last reduction's answers through the library's exported functions (loaded as a program
// loads it) against the emulated MFD printer on COM7: a day of a receipt with an 18,00 % item,
// a 7,00 % one, an exempt one and a 5,00 % ISS service closes with a Z; then the last-reduction data in both
// forms, the partial totalisers, the Mapa Resumo and the type-60 records in RETORNO.TXT, and the fiscal model
// code of the emulated model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "emulated_printer.h"
#include "platform/shared_library.h"
#include "testlib/control_client.h"

namespace {

using Text1 = int32_t(TEST_CALL*)(const char*);
using Text2 = int32_t(TEST_CALL*)(const char*, const char*);
using NoArgument = int32_t(TEST_CALL*)();
using Buffer = int32_t(TEST_CALL*)(char*);
using Buffer2 = int32_t(TEST_CALL*)(char*, char*);
using TextBuffer = int32_t(TEST_CALL*)(const char*, char*);
using SellItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*, int32_t,
                                     const char*, const char*, const char*);

using library_tests::ReadFile;

class SummaryExportsTest : public library_tests::EmulatedPrinterSuite<SummaryExportsTest> {
 protected:
  static void SetUpTestSuite() {
    if (!StartPrinter("veltecf-summary-exports-")) return;
    PlaceProgram();
    WriteProgramFile("VELTRANOX.INI", "[Sistema]\r\nLog=S\r\n");
    ClearApiLog();
    std::error_code ec;
    for (const char* stem : {"DUVRAD.", "DUVRAV.", "DUVRAZ."}) {
      std::filesystem::remove(
          std::filesystem::path(drive_) / "DUVRA" / (std::string(stem) + "EM010000000000000001.TXT"), ec);
    }
    LoadLibrary();
  }
  static void TearDownTestSuite() { StopPrinter("KEEP_SUMMARY_ROOT"); }

  static long StateValue(const std::string& key) {
    for (const std::string& line : client_->Command("state")) {
      if (line.compare(0, key.size() + 1, key + " ") == 0)
        return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
    }
    return -1;
  }
  static std::string ResultFile() { return ReadFile(std::filesystem::path(drive_) / "RETORNO.TXT"); }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", at)) {
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST_F(SummaryExportsTest, TheDayAfterItsZ) {
  auto abreCupom = Function<Text1>("ECF_AbreCupom");
  auto vendeItem = Function<SellItem>("ECF_VendeItem");
  auto efetuaForma = Function<Text2>("ECF_EfetuaFormaPagamento");
  auto terminaFechamento = Function<Text1>("ECF_TerminaFechamentoCupom");
  auto reducaoZ = Function<Text2>("ECF_ReducaoZ");
  ASSERT_EQ(1, abreCupom(""));
  ASSERT_EQ(1, vendeItem("1", "ITEM TRIBUTADO", "1800", "I", "1", 2, "10000", "", ""));
  ASSERT_EQ(1, vendeItem("2", "ITEM A 7", "0700", "I", "1", 2, "25000", "", ""));
  ASSERT_EQ(1, vendeItem("3", "ITEM ISENTO", "II", "I", "1", 2, "5000", "", ""));
  ASSERT_EQ(1, vendeItem("4", "SERVICO", "0500", "I", "1", 2, "2000", "", ""));
  ASSERT_EQ(1, efetuaForma("Dinheiro", "42000"));
  ASSERT_EQ(1, terminaFechamento(""));
  ASSERT_EQ(1, reducaoZ(nullptr, nullptr));
  const long crz = StateValue("crz");
  char crzText[16];
  std::snprintf(crzText, sizeof crzText, "%06ld", crz);

  auto dados = Function<Buffer>("ECF_DadosUltimaReducao");
  char buffer[1700];
  std::memset(buffer, 'x', sizeof buffer);
  ASSERT_EQ(1, dados(buffer)) << ApiLog();
  std::string record(buffer);
  ASSERT_EQ(631u, record.size()) << record;
  EXPECT_EQ("00,", record.substr(0, 3));
  // The printer's rates 18,00, 12,00 and 7,00 at their places, with their day's totals.
  EXPECT_EQ("180012000700", record.substr(52, 12)) << record;
  EXPECT_EQ("000000000100000000000000000000000000025000", record.substr(117, 42)) << record;
  // The ISS rate at the fourth place; the exempt item in I, N and F empty.
  EXPECT_EQ("0500", record.substr(64, 4)) << record;
  EXPECT_EQ("00000000002000", record.substr(159, 14)) << record;
  EXPECT_EQ("000000000050000000000000000000000000000000", record.substr(341, 42)) << record;
  std::memcpy(buffer, "COMPLETO", 8);
  ASSERT_EQ(1, dados(buffer));
  EXPECT_EQ(1093u, std::strlen(buffer));
  EXPECT_EQ(record, std::string(buffer).substr(0, 631));
  auto dadosMfd = Function<Buffer>("ECF_DadosUltimaReducaoMFD");
  std::memset(buffer, 'x', sizeof buffer);
  ASSERT_EQ(1, dadosMfd(buffer)) << ApiLog();
  EXPECT_EQ(1278u, std::strlen(buffer)) << buffer;

  auto parciais = Function<Buffer>("ECF_VerificaTotalizadoresParciais");
  ASSERT_EQ(1, parciais(buffer));
  EXPECT_EQ(445u, std::strlen(buffer));

  auto mapaResumo = Function<NoArgument>("ECF_MapaResumo");
  ASSERT_EQ(1, mapaResumo());
  const std::vector<std::string> mapa = Lines(ResultFile());
  ASSERT_GE(mapa.size(), 12u);
  EXPECT_EQ("Contador de Redução Z..:      ", mapa[0].substr(0, 30));
  EXPECT_EQ(std::string(crzText + 2), mapa[0].substr(46)) << mapa[0];
  EXPECT_EQ("0700...................:                    250,00", mapa[13]) << mapa[13];

  auto registros = Function<NoArgument>("ECF_RegistrosTipo60");
  ASSERT_EQ(1, registros());
  const std::string records = ResultFile();
  const std::vector<std::string> lines = Lines(records);
  ASSERT_GE(lines.size(), 7u);
  for (const std::string& line : lines) EXPECT_EQ(126u, line.size()) << line;
  EXPECT_EQ("60M", lines[0].substr(0, 3));
  EXPECT_EQ("EM010000000000000001", lines[0].substr(11, 20));
  EXPECT_EQ(crzText, lines[0].substr(48, 6)) << lines[0];
  EXPECT_NE(std::string::npos, records.find("EM0100000000000000010700000000025000")) << records;
  EXPECT_NE(std::string::npos, records.find("EM0100000000000000011800000000010000")) << records;

  auto codigoModelo = Function<Buffer2>("ECF_CodigoModeloFiscal");
  char code[8];
  char description[130];
  // The emulated model is none of the table's.
  EXPECT_EQ(-2, codigoModelo(code, description));
  EXPECT_EQ(std::string(6, ' '), std::string(code));
}

TEST_F(SummaryExportsTest, APastReductionFromTheFiscalMemory) {
  auto abreCupom = Function<Text1>("ECF_AbreCupom");
  auto vendeItem = Function<SellItem>("ECF_VendeItem");
  auto efetuaForma = Function<Text2>("ECF_EfetuaFormaPagamento");
  auto terminaFechamento = Function<Text1>("ECF_TerminaFechamentoCupom");
  auto reducaoZ = Function<Text2>("ECF_ReducaoZ");
  // Three reductions; the first closes a day of 30,00 at 18,00 % and 12,50 exempt.
  ASSERT_EQ(1, abreCupom(""));
  ASSERT_EQ(1, vendeItem("1", "ITEM TRIBUTADO", "1800", "I", "1", 2, "3000", "", ""));
  ASSERT_EQ(1, vendeItem("2", "ITEM ISENTO", "II", "I", "1", 2, "1250", "", ""));
  ASSERT_EQ(1, efetuaForma("Dinheiro", "4250"));
  ASSERT_EQ(1, terminaFechamento(""));
  const long grandTotal = StateValue("grand-total");
  ASSERT_EQ(1, reducaoZ(nullptr, nullptr));
  const long first = StateValue("crz");
  ASSERT_EQ(1, reducaoZ(nullptr, nullptr));
  ASSERT_EQ(1, reducaoZ(nullptr, nullptr));
  ASSERT_EQ(first + 2, StateValue("crz"));

  auto dadosReducao = Function<TextBuffer>("ECF_DadosReducaoMFD");
  char crz[24];
  std::snprintf(crz, sizeof crz, "%ld", first);
  char area[3000];
  std::memset(area, 'x', sizeof area);
  // Without the sibling library's memory images only the fiscal memory's part of the data.
  ASSERT_EQ(2, dadosReducao(crz, area)) << ApiLog();
  const std::string r(area);
  ASSERT_EQ(2530u, r.size()) << r;
  char crzField[24];
  std::snprintf(crzField, sizeof crzField, "%06ld", first);
  EXPECT_EQ(std::string(crzField) + ",", r.substr(276, 7)) << r;
  char totals[48];
  std::snprintf(totals, sizeof totals, "%018ld,%018ld,", grandTotal - 4250, grandTotal);
  EXPECT_EQ(totals, r.substr(346, 38)) << r;
  // 30,00 at the first place, 12,50 in I; the gross sales and the ICMS net.
  EXPECT_EQ("00000000003000", r.substr(384, 14)) << r;
  EXPECT_EQ("00000000001250,", r.substr(609, 15)) << r;
  EXPECT_EQ("00000000004250,", r.substr(1227, 15)) << r;
  EXPECT_EQ("00000000004250,", r.substr(1272, 15)) << r;
  EXPECT_EQ("T1800", r.substr(1643, 5)) << r;
  EXPECT_NE(std::string::npos, ApiLog().find("APENAS PARTE DOS DADOS RECUPERADOS DA MF"));
  // The printer's current counter is accepted, the next one is not.
  std::snprintf(crz, sizeof crz, "%ld", first + 3);
  EXPECT_EQ(-2, dadosReducao(crz, area));
}

}  // namespace
