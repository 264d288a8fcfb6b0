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

using Text1 = int32_t(TEST_CALL*)(const char*);
using Text2 = int32_t(TEST_CALL*)(const char*, const char*);
using Text3 = int32_t(TEST_CALL*)(const char*, const char*, const char*);
using NoArgument = int32_t(TEST_CALL*)();
using Text1Out = int32_t(TEST_CALL*)(char*);
using Text2Out = int32_t(TEST_CALL*)(const char*, char*);
using SellItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*, int32_t,
                                     const char*, const char*, const char*);

using library_tests::ReadFile;

class MatrixReductionExportsTest : public library_tests::MatrixPrinterSuite<MatrixReductionExportsTest> {
 protected:
  static void SetUpTestSuite() { SetUpMatrixSuite("veltecf-matrix-reduction-"); }
  static void TearDownTestSuite() { TearDownMatrixSuite("KEEP_MATRIX_REDUCTION_ROOT"); }

  // A one-buffer query's answer, the buffer exactly as wide as its answer and NUL.
  std::string Ask(const char* name, size_t width, int32_t* result = nullptr) {
    auto f = Function<Text1Out>(name);
    if (f == nullptr) return std::string();
    std::unique_ptr<char[]> buffer(new char[width]);
    std::memset(buffer.get(), 'x', width);
    const int32_t r = f(buffer.get());
    if (result != nullptr) *result = r;
    return std::string(buffer.get(), strnlen(buffer.get(), width));
  }
  static std::string Digits(long long value, int width) {
    std::string text = std::to_string(value);
    return text.size() >= static_cast<size_t>(width) ? text.substr(text.size() - width)
                                                     : std::string(width - text.size(), '0') + text;
  }
};

TEST_F(MatrixReductionExportsTest, TheDayAfterItsZOnTheDotMatrixPrinter) {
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
  int32_t connected = 0;
  Ask("ECF_NumeroCupom", 7, &connected);
  ASSERT_EQ(1, connected) << ApiLog();

  ASSERT_EQ(1, abreCupom(""));
  ASSERT_EQ(1, vendeItem("7891000100101", "ARROZ 5KG", "I", "I", "1", 2, "1000", "", ""));
  ASSERT_EQ(1, vendeItem("7891000200202", "FEIJAO 1KG", "F", "I", "1", 2, "400", "", ""));
  ASSERT_EQ(1, cancelaItem());
  ASSERT_EQ(1, iniciaFechamento("A", "$", "0"));
  ASSERT_EQ(1, efetuaForma("Dinheiro", "1000"));
  ASSERT_EQ(1, terminaFechamento(""));
  ASSERT_EQ(1, abreCupom(""));
  ASSERT_EQ(1, vendeItem("7891000300303", "CAFE", "I", "I", "1", 2, "700", "", ""));
  ASSERT_EQ(1, cancelaCupom());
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
