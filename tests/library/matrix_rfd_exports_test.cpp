// The RFD file of a dot-matrix day through the library's exported functions against the emulated
// dot-matrix printer on COM7: the first call that checks the registration asks for it (the form
// answered by its script), a receipt is sold, and the reduction has the day's capture file
// turned into the day's RFD file under its final name. Native only (the form's script is the
// POSIX answer).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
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

class MatrixRfdExportsTest : public library_tests::EmulatedPrinterSuite<MatrixRfdExportsTest> {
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
    StopPrinter("KEEP_MATRIX_RFD_ROOT");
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
    if (directory != nullptr && *directory != '\0') return StartPrinter("veltecf-matrix-rfd-");
#if VELTECF_IN_PROCESS_EMULATOR && !defined(_WIN32)
    // The suite's root as the MFD suites make it, without their printer.
    root_ = std::filesystem::temp_directory_path() / ("veltecf-matrix-rfd-" + std::to_string(getpid()));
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

// The day: registration asked and saved, a receipt, the reduction, the RFD file.
TEST_F(MatrixRfdExportsTest, TheReductionLeavesTheDaysRfdFile) {
#ifdef _WIN32
  GTEST_SKIP() << "the registration form's script is the POSIX answer";
#endif
  auto geraRfd = Function<Text1Out>("ECF_GeraRFD");
  auto abreCupom = Function<Text1>("ECF_AbreCupom");
  auto vendeItem = Function<SellItem>("ECF_VendeItem");
  auto iniciaFechamento = Function<Text3>("ECF_IniciaFechamentoCupom");
  auto efetuaForma = Function<Text2>("ECF_EfetuaFormaPagamento");
  auto terminaFechamento = Function<Text1>("ECF_TerminaFechamentoCupom");
  auto fechamento = Function<NoArgument>("ECF_FechamentoDoDia");
  ASSERT_NE(nullptr, geraRfd);
  // The status record: RFD on, a dot-matrix printer, its fabrication number and letter.
  char record[64] = {};
  ASSERT_EQ(1, geraRfd(record));
  ASSERT_EQ('1', record[0]) << record;
  ASSERT_EQ('0', record[1]) << record;
  std::string fabrication = std::string(record + 24, 8);
  const char letter = record[44] >= ' ' ? record[44] : ' ';
  if (letter != ' ') fabrication += letter;
  std::filesystem::create_directories(std::filesystem::path(drive_) / "VELTECF");
  {
    std::ofstream script(std::filesystem::path(drive_) / "VELTECF" / "DIALOG105.TXT", std::ios::binary);
    script << "1000=1\n1001=1.0\n1002=CAIXA\n1004=PDV\n1006=12345678000195\n1007=110042490114\n"
           << "1009=SOFT LTDA\n1011=" << fabrication << "\ncommand=1\n";
  }
  ASSERT_EQ(1, abreCupom(""));
  // The form was answered: its script is gone and the registration is on disk.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(drive_) / "VELTECF" / "DIALOG105.TXT"));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(drive_) / "DUVRA" / "RFD" / "E00.BIN"));
  ASSERT_EQ(1, vendeItem("7891000100101", "ARROZ 5KG", "I", "I", "2", 2, "500", "$", "0"));
  ASSERT_EQ(1, iniciaFechamento("A", "$", "0"));
  ASSERT_EQ(1, efetuaForma("Dinheiro", "1000"));
  ASSERT_EQ(1, terminaFechamento("OBRIGADO"));
  ASSERT_EQ(1, fechamento());

  const std::filesystem::path folder =
      std::filesystem::path(drive_) / "DUVRA" / "RFD" / "S E F A Z - ArqDigital = [CD] & [Transmitir]";
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) files.push_back(entry.path());
  ASSERT_EQ(1u, files.size()) << ApiLog();
  const std::string name = files[0].filename().string();
  // DV, the type character, characters 4 to 8 of the fabrication id, '.', the date in base 36.
  const std::time_t now = std::time(nullptr);
  const std::tm* today = std::localtime(&now);
  const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::string date = {'.', digits[today->tm_mday], digits[today->tm_mon + 1],
                            digits[today->tm_year % 100]};
  EXPECT_EQ(0u, name.find("DV")) << name;
  EXPECT_EQ((fabrication + " ").substr(3, 5), name.substr(3, 5)) << name;
  EXPECT_EQ(date, name.substr(8)) << name;
  const std::string file = ReadFile(files[0]);
  std::vector<std::string> types;
  for (size_t at = 0; at + 3 <= file.size();) {
    const std::string type = file.substr(at, 3);
    if (types.empty() || types.back() != type) types.push_back(type);
    const size_t end = file.find("\r\n", at);
    if (end == std::string::npos) break;
    at = end + 2;
  }
  ASSERT_GE(types.size(), 5u) << file;
  EXPECT_EQ((std::vector<std::string>{"E00", "E01", "E02", "E12", "E13"}),
            std::vector<std::string>(types.begin(), types.begin() + 5))
      << file;
  EXPECT_NE(std::string::npos, file.find("RZ")) << file;

  // The COTEPE export of a dot-matrix printer makes the RFD file of a day from its capture file:
  // today's again (the same file, merged), a day without a capture file not.
  auto cat52 = Function<Text2>("ECF_GeraRegistrosCAT52MFD");
  char day[32];
  std::snprintf(day, sizeof day, "%02d%02d%02d", today->tm_mday, today->tm_mon + 1, today->tm_year % 100);
  EXPECT_EQ(1, cat52("", day)) << ApiLog();
  files.clear();
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) files.push_back(entry.path());
  ASSERT_EQ(1u, files.size());
  EXPECT_EQ(name, files[0].filename().string());
  EXPECT_EQ(-8, cat52("", "01011990"));
  EXPECT_NE(std::string::npos, ApiLog().find("ERRO: MOVIMENTO RFD NÃO ENCONTRADO !!"));
}

}  // namespace
