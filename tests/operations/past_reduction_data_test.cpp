// The data of a past reduction: the refusals (missing arguments, a counter out of range, a
// dot-matrix printer, a printer off line, no rebuild possible) and the record of the printer's
// last reduction rebuilt from a COTEPE file written by hand, field by field at the places of the
// record, in its plain and extended forms.
#include "operations/queries/past_reduction_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "operations/queries/last_receipt_totals.h"
#include "operations/reduction_day.h"

namespace {

using reductionday::Put;

// A COTEPE line: the marker, then fields at their 0-based columns, blank-filled.
std::string Record(const char* marker, std::initializer_list<std::pair<size_t, const char*>> fields) {
  std::string line(marker);
  for (const auto& f : fields) {
    if (line.size() < f.first) line.resize(f.first, ' ');
    line.replace(f.first, std::strlen(f.second), f.second);
  }
  return line + "\r\n";
}

std::string g_cotepe;
std::string g_range;
int32_t Captured() {
  return 0;
}
int32_t WriteCotepe(const char* output, const char* first, const char* last, int32_t) {
  g_range = std::string(first) + "-" + last;
  return testlib::WriteWholeFile(output, g_cotepe) ? 1 : 0;
}

class PastReductionDataTest : public reductionday::ReductionDayTest {
 protected:
  void SetUp() override {
    ReductionDayTest::SetUp();
    FormatText(Settings().paths.cotepeWorkFile, sizeof Settings().paths.cotepeWorkFile, "%s\\DUV.TXT",
               directory_.c_str());
    Put(device_.Block().totals.grandTotal, "0000000000001234,50");
    Put(device_.Block().totals.grossSales, "0000000000000178,00");
    NonFiscalTotalizerTable& names = device_.Block().parameterSet.nonFiscalTotalizers;
    names.count = 3;
    names.entries[0] = {'-', "SANGRIA"};
    names.entries[1] = {'+', "SUPRIMENTO"};
    names.entries[2] = {'+', "CONTA"};
    device_.Block().parameterSet.paymentMethods.Clear();
    device_.Block().parameterSet.paymentMethods.Add("DINHEIRO", 1);
    Put(device_.Block().parameterSet.ecfNumber, "003");
    // The block's copy of the status area, as the device refreshes it after every reply.
    device_.Block().statusArea.capacity.NonFiscalTotalizerCapacity = 30;
    g_cotepe =
        Record("E01", {{3, "BE091010100011234567"},
                       {23, "A"},
                       {24, "ECF-IF"},
                       {31, "DUVRA"},
                       {51, "IF QM5500"},
                       {71, "01.00.05"},
                       {98, "12345678000199"}}) +
        Record("E02",
               {{44, "12345678000199"}, {58, "123.456.789"}, {72, "EMPRESA, TESTE"}, {112, "RUA A 10"}}) +
        Record("E12", {{46, "000007"},
                       {52, "000150"},
                       {58, "000002"},
                       {64, "20261227"},
                       {72, "20261228"},
                       {80, "013000"},
                       {86, "00000000017800"}}) +
        Record("E13", {{46, "000007"}, {52, "01T1800"}, {59, "0000000010000"}}) +
        Record("E13", {{46, "000007"}, {52, "I1"}, {59, "0000000005000"}}) +
        Record("E13", {{46, "000007"}, {52, "01S0500"}, {59, "0000000002000"}}) +
        Record("E13", {{46, "000007"}, {52, "DT"}, {59, "0000000000500"}}) +
        Record("E13", {{46, "000007"}, {52, "Can-T"}, {59, "0000000000300"}});
    g_range.clear();
    SetReductionRebuildServices(ReductionRebuildServices{Captured, Captured, WriteCotepe});
  }
  void TearDown() override {
    SetReductionRebuildServices(ReductionRebuildServices{});
    ReductionDayTest::TearDown();
  }
};

TEST_F(PastReductionDataTest, RefusalsLeaveTheAreaEmpty) {
  struct Case {
    const char* crz;
    bool area;
    int32_t result;
    int32_t lastError;
    const char* line;
  } cases[] = {
      {nullptr, true, -2, -90, "ERRO: CODIGO 90  = CRZ NÃO PODE SER NULL (arg1)- ECF_DadosReducaoMFD()"},
      {nullptr, false, -2, -90, "ERRO: CODIGO 90  = CRZ NÃO PODE SER NULL (arg1)- ECF_DadosReducaoMFD()"},
      {"7", false, -2, -90,
       "ERRO: CODIGO 90  = Area que recebe os dados NÃO PODE SER NULL (arg2)- ECF_DadosReducaoMFD()"},
      {"0", true, -2, -4, "ERRO: CODIGO 54  = CRZ INVALIDO - ECF_DadosReducaoMFD(\"0\",\"\")"},
      {"ABC", true, -2, -4, "ERRO: CODIGO 54  = CRZ INVALIDO - ECF_DadosReducaoMFD(\"ABC\",\"\")"},
      {"8", true, -2, -4, "ERRO: CODIGO 54  = CRZ INVALIDO - ECF_DadosReducaoMFD(\"8\",\"\")"},
  };
  for (const Case& c : cases) {
    ResetApiLogForTests();
    char area[kPastReductionExtendedLength + 8];
    std::memset(area, 'x', sizeof area);
    EXPECT_EQ(c.result, DadosReducaoMFD(c.crz, c.area ? area : nullptr)) << (c.crz ? c.crz : "null");
    EXPECT_EQ(c.lastError, LastError);
    EXPECT_NE(std::string::npos, Log().find(c.line)) << Log();
    if (c.area) {
      EXPECT_EQ('\0', area[0]);
    }
  }
  EXPECT_TRUE(g_range.empty());
}

TEST_F(PastReductionDataTest, DotMatrixOffLineAndNoRebuild) {
  char area[kPastReductionExtendedLength + 8];
  // No sibling library: the reduction cannot be rebuilt.
  SetReductionRebuildServices(ReductionRebuildServices{});
  EXPECT_EQ(-30, DadosReducaoMFD("7", area));
  EXPECT_EQ('\0', area[0]);
  EXPECT_NE(
      std::string::npos,
      Log().find(
          "GRANDE TOTAL NAO PODE SER RECUPERADO - COMANDO NAO IMPLEMENTACAO NA VERSAO DO ECF MFD (VERSAO "
          "ANTIGA) - DADOS RESTANTES DISPONIVEIS.  CRZ = 7"))
      << Log();
  // A COTEPE file without its E01 record: no data while the printer answers.
  SetReductionRebuildServices(ReductionRebuildServices{Captured, Captured, WriteCotepe});
  g_cotepe = "E12\r\n";
  ResetApiLogForTests();
  EXPECT_EQ(0, DadosReducaoMFD("7", area));
  EXPECT_EQ(400, LastError);
  EXPECT_NE(std::string::npos, Log().find("função:  ECF_DadosReducaoMFD(\"7\",\"\")")) << Log();
  EXPECT_NE(std::string::npos, Log().find("ERRO DE COMUNICAÇÃO - sem dados da redução = 7")) << Log();
  device_.Area().capacity.NonFiscalTotalizerCapacity = 0;
  EXPECT_EQ(-27, DadosReducaoMFD("7", area));
  EXPECT_EQ(400, LastError);
  device_.Area().capacity.NonFiscalTotalizerCapacity = 30;
  Put(device_.Block().identification.fabricationNumber, "123456789");
  ResetApiLogForTests();
  EXPECT_EQ(-30, DadosReducaoMFD("7", area));
  EXPECT_EQ(-999, LastError);
  EXPECT_NE(std::string::npos, Log().find("função:  ECF_DadosReducaoMFD() - matricial nao implementado"))
      << Log();
}

std::string Blanks(size_t n) {
  return std::string(n, ' ');
}
std::string Zeros(size_t n) {
  return std::string(n, '0');
}
// Places without a rate after the second pass.
std::string NoRates(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += " 0000";
  return s;
}

TEST_F(PastReductionDataTest, TheLastReductionRebuiltFromItsCotepeFile) {
  char area[3000];
  std::memset(area, 'x', sizeof area);
  ASSERT_EQ(1, DadosReducaoMFD("07", area)) << Log();
  EXPECT_EQ("0007-0007", g_range);
  const std::string r(area);
  ASSERT_EQ(2530u, r.size()) << r;
  // Identification: brand, model, type, fabrication number, the additional-memory letter, the
  // user's CNPJ and IE digits, name and address (commas made blanks), the ECF number.
  EXPECT_EQ("DUVRA" + Blanks(15) + ",IF QM5500" + Blanks(11) +
                ",ECF-IF ,BE091010100011234567,A,12345678000199,"
                "123456789     ,EMPRESA  TESTE" +
                Blanks(26) + ",RUA A 10" + Blanks(112) + ",003,",
            r.substr(0, 269));
  // CRO, CRZ, first document, COO, GNF, CCF, CRG, CFD, cancelled non-fiscal, cancelled receipts, CDC.
  EXPECT_EQ("000002,000007,000101,000150,000000,000000,000000,000000,000000,000000,000000,",
            r.substr(269, 77));
  // Initial grand total (1056,50 - 178,00) and grand total (1234,50 - 178,00).
  EXPECT_EQ("000000000000087850,000000000000105650,", r.substr(346, 38));
  // Totals by place: 18,00 at 1, the ISS 5,00 at 2 (the indexes repeat).
  EXPECT_EQ("0000000001000000000000002000" + Zeros(14 * 14) + ",", r.substr(384, 225));
  // I, N, F, IS, NS, FS; then the ICMS and ISS discounts, surcharges and cancellations.
  EXPECT_EQ("00000000005000," + Zeros(14) + "," + Zeros(14) + "," + Zeros(14) + "," + Zeros(14) + "," +
                Zeros(14) + ",",
            r.substr(609, 90));
  EXPECT_EQ("00000000000500," + Zeros(14) + "," + Zeros(14) + "," + Zeros(14) + ",00000000000300," +
                Zeros(14) + ",",
            r.substr(699, 90));
  // Gross sales, ICMS gross (100 + 50 + 5 + 3), ISS gross, ICMS net, ISS net.
  EXPECT_EQ("00000000017800,00000000015800,00000000002000,00000000015000,00000000002000,",
            r.substr(1227, 75));
  // The rates by place after the second pass.
  EXPECT_EQ("T1800S0500" + NoRates(14) + ",", r.substr(1643, 81));
  // Non-fiscal names by legend position (CONTA at 2), SANGRIA and SUPRIMENTO on their own.
  EXPECT_EQ(Blanks(15) + "CONTA          " + Blanks(15 * 28) + ",SANGRIA        ,SUPRIMENTO     ,",
            r.substr(1724, 483));
  EXPECT_EQ("DINHEIRO       " + Blanks(15 * 19) + ",TROCO          ,271226", r.substr(2207));

  std::memset(area, 0, sizeof area);
  std::memcpy(area, "completo", 8);
  ASSERT_EQ(1, DadosReducaoMFD("7", area));
  const std::string e(area);
  ASSERT_EQ(2918u, e.size());
  EXPECT_EQ(r, e.substr(0, 2530));
  std::string codes = "001,101,";
  for (int i = 2; i < 30; ++i) codes += "   ,";
  codes.pop_back();
  EXPECT_EQ("," + Zeros(14 * 14) + "," + NoRates(14) + "," + codes, e.substr(2530));
  EXPECT_STREQ("101,", RateCodeEntries[1]);
  EXPECT_STREQ("S0500", RateAmountEntries[1]);
  EXPECT_NE(std::string::npos, Log().find("função:  ECF_DadosReducaoMFD(\"COMPLETO\" = \"7\",\"DUVRA"))
      << Log();
  EXPECT_NE(std::string::npos, Log().find("\")    (= 2918 bytes)")) << Log();
}

}  // namespace
