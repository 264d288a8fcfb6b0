// The last reduction's answers through the library's exported functions against the emulated
// dot-matrix printer on COM7: a day of sales, an item cancellation, a cancelled receipt, a supply
// and a withdrawal, an X reading and a Z reduction; then the last-reduction data and the
// partial totalisers, the past-reduction data (not offered on a dot-matrix printer) and the
// blanks without the Z data file. Native only (a reduction takes its time).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "matrix_printer_suite.h"
#include "platform/shared_library.h"
#include "testlib/control_client.h"

namespace {

using library_tests::ReadFile;

class MatrixReductionExportsTest : public library_tests::MatrixPrinterSuite<MatrixReductionExportsTest> {
 protected:
  static void SetUpTestSuite() { SetUpMatrixSuite("veltecf-matrix-reduction-"); }
  static void TearDownTestSuite() { TearDownMatrixSuite("KEEP_MATRIX_REDUCTION_ROOT"); }
};

TEST_F(MatrixReductionExportsTest, TheDayAfterItsZOnTheDotMatrixPrinter) {
  auto sangria = Function<Text1>("ECF_Sangria");
  auto suprimento = Function<Text2>("ECF_Suprimento");
  auto leituraX = Function<NoArgument>("ECF_LeituraX");
  auto reducaoZ = Function<Text2>("ECF_ReducaoZ");
  int32_t connected = 0;
  Ask("ECF_NumeroCupom", 7, &connected);
  ASSERT_EQ(1, connected) << ApiLog();

  // Rice 10,00 exempt paid in cash, the beans (4,00 in F) cancelled; the coffee's 7,00 cancelled
  // with its receipt.
  ASSERT_EQ(1, Function<Text1>("ECF_AbreCupom")(""));
  ASSERT_NO_FATAL_FAILURE(SellTheDaysTwoReceipts({"7891000100101", "ARROZ 5KG", "I", "1", "1000"},
                                                 {"7891000200202", "FEIJAO 1KG", "F", "1", "400"}, "A", "0",
                                                 "1000", ""));
  // The supply (paid in cash) and the withdrawal (an outflow, closed without a payment), each a
  // non-fiscal voucher of its own.
  EXPECT_EQ(1, suprimento("5000", "Dinheiro")) << ApiLog();
  EXPECT_EQ(1, sangria("2000")) << ApiLog();
  ASSERT_EQ(1, leituraX());
  // The partial totalisers before the Z are the printer's current ones.
  char buffer[1200];
  std::memset(buffer, 'x', sizeof buffer);
  auto parciais = Function<Text1Out>("ECF_VerificaTotalizadoresParciais");
  ASSERT_EQ(1, parciais(buffer)) << ApiLog();
  const std::string partial(buffer);
  ASSERT_EQ(445u, partial.size()) << partial;
  EXPECT_EQ(',', partial[224]);
  EXPECT_EQ(Digits(StateNumber("grand-total"), 18), partial.substr(427)) << partial;
  std::memcpy(buffer, "COMPLETO", 8);
  ASSERT_EQ(1, parciais(buffer));
  EXPECT_EQ(807u, std::strlen(buffer));
  EXPECT_EQ(partial, std::string(buffer).substr(0, 445));

  const long long cancellations = StateNumber("cancellations");
  const long long grandTotal = StateNumber("grand-total");
  ASSERT_EQ(1, reducaoZ(nullptr, nullptr)) << ApiLog();
  const std::time_t now = std::time(nullptr);
  char today[8];
  std::strftime(today, sizeof today, "%d%m%y", std::localtime(&now));

  auto dados = Function<Text1Out>("ECF_DadosUltimaReducao");
  std::memset(buffer, 'x', sizeof buffer);
  ASSERT_EQ(1, dados(buffer)) << ApiLog();
  const std::string record(buffer);
  ASSERT_EQ(631u, record.size()) << record;
  EXPECT_EQ("00," + Digits(grandTotal, 18) + ",", record.substr(0, 22)) << record;
  // The cancelled item (4,00) and receipt (7,00); the exempt sale (10,00) in I.
  EXPECT_EQ(Digits(cancellations, 14), record.substr(22, 14)) << record;
  EXPECT_EQ(1100, cancellations);
  EXPECT_EQ("00000000001000" + std::string(28, '0') + ",", record.substr(341, 43)) << record;
  // The COO, the reduction's date and the fixed zeros at the end.
  EXPECT_EQ(Digits(StateNumber("coo"), 6) + ",", record.substr(578, 7)) << record;
  EXPECT_EQ(std::string(today) + ",", record.substr(595, 7)) << record;
  EXPECT_EQ(std::string(14, '0'), record.substr(617)) << record;
  std::memcpy(buffer, "COMPLETO", 8);
  ASSERT_EQ(1, dados(buffer));
  EXPECT_EQ(1093u, std::strlen(buffer));
  EXPECT_EQ(record, std::string(buffer).substr(0, 631));

  // The data of a past reduction are not offered by a dot-matrix printer, whatever the counter.
  auto dadosReducao = Function<Text2Out>("ECF_DadosReducaoMFD");
  char area[3000];
  std::memset(area, 'x', sizeof area);
  EXPECT_EQ(-30, dadosReducao("1", area));
  EXPECT_EQ('\0', area[0]);
  EXPECT_NE(std::string::npos, ApiLog().find("matricial nao implementado")) << ApiLog();

  // Without the Z data file: 631 blanks and -1.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(drive_) / "DUVRA", ec)) {
    if (entry.path().filename().string().rfind("DUVRAZ.", 0) == 0) std::filesystem::remove(entry.path(), ec);
  }
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(-1, dados(buffer));
  EXPECT_EQ(std::string(631, ' '), std::string(buffer));
  // (The log wraps its long lines.)
  EXPECT_NE(std::string::npos, ApiLog().find("ECF MATRICIAL: IMPOSSIVEL RETORNAR VALORES")) << ApiLog();
}

}  // namespace
