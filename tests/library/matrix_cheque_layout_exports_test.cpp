// The cheque-layout exports against the emulated dot-matrix printer on COM7, whose table lists one
// layout, the marker of bank 999 (its table is current, so nothing is given back from the layout
// file): a layout programmed goes as the printer's layout command, joins the layout file made of
// the printer's listing, and is listed with the printer's table.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "matrix_printer_suite.h"

namespace {

using NoArgument = int32_t(TEST_CALL*)();
using Text2 = int32_t(TEST_CALL*)(const char*, const char*);
using Integer1 = int32_t(TEST_CALL*)(int32_t*);

class MatrixChequeLayoutExportsTest
    : public library_tests::MatrixPrinterSuite<MatrixChequeLayoutExportsTest> {
 protected:
  static void SetUpTestSuite() {
    SetUpMatrixSuite("veltecf-matrix-layouts-", std::string(),
                     {"cheque-layout 999 1N101N201N301N401N500000"});
    RemoveFiles();
  }
  static void TearDownTestSuite() {
    RemoveFiles();
    TearDownMatrixSuite("KEEP_MATRIX_LAYOUT_ROOT");
  }
  // The data directory is the root of drive C in these settings.
  static std::filesystem::path DataFile(const char* name) { return std::filesystem::path(drive_) / name; }
  static void RemoveFiles() {
    std::error_code ec;
    std::filesystem::remove(DataFile("CHEQUE-LEIAUTE.TXT"), ec);
    std::filesystem::remove(DataFile("RETORNO.TXT"), ec);
  }
  // The layout commands (ESC ".45") since the last clear-log.
  static std::vector<std::string> LayoutCommands() {
    std::vector<std::string> kept;
    for (const std::string& c : Commands())
      if (c.compare(0, 4, "\x1B.45") == 0) kept.push_back(c);
    return kept;
  }
};

TEST_F(MatrixChequeLayoutExportsTest, ALayoutProgrammedJoinsTheFileAndTheListing) {
  int32_t drawer = -1;
  ASSERT_EQ(1, Function<Integer1>("ECF_VerificaEstadoGaveta")(&drawer));  // connects
  client_->Command("clear-log");
  // Columns 40, 60, 120, 100 and 80 with the lines 70, 50, 30, 10 and 5 between them: per pair the
  // line code (digit and half-line mark) and the column code, then the last column less 30, the
  // fixed 01 and 05, and the width (the fifth column past the ninth: 51 - 30 = 21, less 6, less
  // 11).
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(1, Function<Text2>("ECF_ProgramarLeiauteCheque")(
                   "341", "040070060050120030100010080005011012013014015ITAU"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  EXPECT_EQ(std::vector<std::string>{"\x1B.453411S093S203S513S410N3000010504}"}, LayoutCommands());
  const std::string line = "341|040070060050120030100010080005011012013014015ITAU\r\n";
  const std::string file = library_tests::ReadFile(DataFile("CHEQUE-LEIAUTE.TXT"));
  EXPECT_EQ(0u, file.find("999|")) << file;
  ASSERT_GE(file.size(), line.size());
  EXPECT_EQ(line, file.substr(file.size() - line.size())) << file;

  ASSERT_EQ(1, Function<NoArgument>("ECF_LeituraLeiautesCheques")());
  const std::string listing = library_tests::ReadFile(DataFile("RETORNO.TXT"));
  EXPECT_EQ(0u, listing.find("999|")) << listing;
  EXPECT_NE(std::string::npos, listing.find(line)) << listing;
  // The listing reads the table the library keeps: no layout command goes.
  EXPECT_EQ(std::vector<std::string>{"\x1B.453411S093S203S513S410N3000010504}"}, LayoutCommands());
}

}  // namespace
