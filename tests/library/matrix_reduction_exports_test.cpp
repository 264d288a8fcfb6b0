// The last reduction's answers through the library's exported functions against the emulated
// dot-matrix printer on COM7: a day of sales, an item cancellation, a cancelled receipt (the
// withdrawal and the supply answer that the driver does not offer them), an X reading and a Z
// reduction; then the last-reduction data and the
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

#include "emulated_printer.h"
#include "platform/shared_library.h"
#include "testlib/control_client.h"

#if VELTECF_IN_PROCESS_EMULATOR
#include "emulator/matrix_control.h"
#include "emulator/matrix_wire.h"
#include "emulator/pty_port.h"
#endif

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

// The control protocol's escapes (%XX) undone.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

class MatrixReductionExportsTest : public library_tests::EmulatedPrinterSuite<MatrixReductionExportsTest> {
 protected:
  static void SetUpTestSuite() {
    if (!StartMatrixPrinter()) return;
    PlaceProgram();
    WriteProgramFile("VELTRANOX.INI", "[Sistema]\r\nLog=S\r\n");
    ClearApiLog();
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(drive_) / "DUVRA" / "tvenda.txt", ec);
    std::filesystem::remove_all(std::filesystem::path(drive_) / "DUVRA" / "tduvraconnect.txt", ec);
    LoadLibrary();
  }

  static void TearDownTestSuite() {
    StopPrinter("KEEP_MATRIX_REDUCTION_ROOT");
#if VELTECF_IN_PROCESS_EMULATOR
    if (matrixServer_ != nullptr) matrixServer_->Stop();
    if (matrixWire_ != nullptr) matrixWire_->Stop();
    delete matrixServer_;
    delete matrixWire_;
    delete matrixPty_;
    matrixServer_ = nullptr;
    matrixWire_ = nullptr;
    matrixPty_ = nullptr;
#endif
  }

  // The emulated dot-matrix printer in this process on COM7 of the root, or the ecf-emulator
  // program (--family matrix) reached through VELTECF_EMULATOR_DIR.
  static bool StartMatrixPrinter() {
    const char* directory = std::getenv("VELTECF_EMULATOR_DIR");
    if (directory != nullptr && *directory != '\0') return StartPrinter("veltecf-matrix-reduction-");
#if VELTECF_IN_PROCESS_EMULATOR && !defined(_WIN32)
    // The suite's root as the MFD suites make it, without their printer.
    root_ = std::filesystem::temp_directory_path() / ("veltecf-matrix-reduction-" + std::to_string(getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "dosdevices");
    setenv("VELTECF_ROOT", root_.string().c_str(), 1);
    drive_ = (root_ / "drive_c").string() + "/";
    std::string error;
    matrixPty_ = new emulator::PtyPort();
    if (!matrixPty_->Open(&error) || !matrixPty_->LinkAt((root_ / "dosdevices" / "com7").string(), &error)) {
      setupError_ = error;
      return false;
    }
    std::filesystem::create_directories(root_ / "emulator-control");
    matrixWire_ = new emulator::MatrixWire(matrixPty_);
    matrixServer_ = new emulator::MatrixControlServer(matrixWire_, (root_ / "emulator-control").string());
    matrixWire_->Start();
    matrixServer_->Start();
    client_ = new testlib::ControlClient((root_ / "emulator-control").string());
    client_->Command("reset");
    return true;
#else
    setupError_ = "no emulated dot-matrix printer: run under ecf-emulator --family matrix";
    return false;
#endif
  }

  static std::map<std::string, std::string> State() {
    std::map<std::string, std::string> state;
    for (const std::string& line : client_->Command("state")) {
      const size_t blank = line.find(' ');
      if (blank != std::string::npos) state[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return state;
  }
  static std::vector<std::string> Commands() {
    std::vector<std::string> commands;
    for (const std::string& line : client_->Command("commands")) commands.push_back(Unescaped(line));
    return commands;
  }
  static long long StateNumber(const std::string& key) {
    const std::string text = State()[key];
    long long value = 0;
    for (char c : text) {
      if (c < '0' || c > '9') break;
      value = value * 10 + (c - '0');
    }
    return value;
  }
  // The document commands since the last clear-log: the status and register reads (ESC .27,
  // .28 and .29) left out.
  static std::vector<std::string> DocumentCommands() {
    std::vector<std::string> kept;
    for (const std::string& c : Commands())
      if (c.compare(0, 4, "\x1B.27") != 0 && c.compare(0, 4, "\x1B.28") != 0 &&
          c.compare(0, 4, "\x1B.29") != 0)
        kept.push_back(c);
    return kept;
  }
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

#if VELTECF_IN_PROCESS_EMULATOR
  inline static emulator::PtyPort* matrixPty_ = nullptr;
  inline static emulator::MatrixWire* matrixWire_ = nullptr;
  inline static emulator::MatrixControlServer* matrixServer_ = nullptr;
#endif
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
  // The withdrawal and the supply are not offered by the dot-matrix driver yet.
  EXPECT_EQ(-30, suprimento("5000", "Dinheiro"));
  EXPECT_EQ(-30, sangria("2000"));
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
