// The day and the queries through the library's exported functions against the emulated
// dot-matrix printer on COM7: the day opened with its X reading (and no supply for a zero
// value) and closed with the reduction, and after a receipt the counter, total and status
// queries answer what the printer's own state holds. Native only: the dot-matrix walk under Wine
// is the sale's.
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

class MatrixDayExportsTest : public library_tests::EmulatedPrinterSuite<MatrixDayExportsTest> {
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
    StopPrinter("KEEP_MATRIX_DAY_ROOT");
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
    if (directory != nullptr && *directory != '\0') return StartPrinter("veltecf-matrix-day-");
#if VELTECF_IN_PROCESS_EMULATOR && !defined(_WIN32)
    // The suite's root as the MFD suites make it, without their printer.
    root_ = std::filesystem::temp_directory_path() / ("veltecf-matrix-day-" + std::to_string(getpid()));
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

// The queries first: after the day's reduction the printer opens no document until the next day.
TEST_F(MatrixDayExportsTest, AfterAReceiptTheCountersTotalsAndStatusAreThePrinters) {
  auto abreCupom = Function<Text1>("ECF_AbreCupom");
  auto vendeItem = Function<SellItem>("ECF_VendeItem");
  auto iniciaFechamento = Function<Text3>("ECF_IniciaFechamentoCupom");
  auto efetuaForma = Function<Text2>("ECF_EfetuaFormaPagamento");
  auto terminaFechamento = Function<Text1>("ECF_TerminaFechamentoCupom");
  int32_t connected = 0;
  Ask("ECF_NumeroCupom", 7, &connected);
  const long long grossBefore = StateNumber("gross-sales");
  ASSERT_EQ(1, abreCupom(""));
  ASSERT_EQ(1, vendeItem("7891000100101", "ARROZ 5KG", "I", "I", "2", 2, "500", "$", "50"));
  ASSERT_EQ(1, iniciaFechamento("A", "$", "100"));
  ASSERT_EQ(1, efetuaForma("Dinheiro", "1050"));
  ASSERT_EQ(1, terminaFechamento("OBRIGADO"));
  std::map<std::string, std::string> st = State();
  ASSERT_EQ("none", st["document"]);

  // (export, answer width with its NUL, the answer the printer's state gives)
  const struct {
    const char* name;
    size_t width;
    std::string expected;
  } queries[] = {
      {"ECF_NumeroCupom", 7, Digits(StateNumber("coo"), 6)},
      {"ECF_RetornaCOO", 7, Digits(StateNumber("coo"), 6)},
      {"ECF_RetornaGNF", 7, Digits(StateNumber("gnf"), 6)},
      {"ECF_RetornaCRO", 5, Digits(StateNumber("cro"), 4)},
      {"ECF_RetornaCRZ", 5, Digits(StateNumber("crz"), 4)},
      {"ECF_NumeroReducoes", 5, Digits(StateNumber("crz"), 4)},
      {"ECF_NumeroCuponsCancelados", 5, Digits(StateNumber("cancelled-receipts"), 4)},
      {"ECF_GrandeTotal", 19, Digits(StateNumber("grand-total"), 18)},
      {"ECF_VendaBruta", 19, Digits(StateNumber("gross-sales"), 18)},
      {"ECF_Cancelamentos", 15, Digits(StateNumber("cancellations"), 14)},
      {"ECF_Descontos", 15, Digits(StateNumber("discounts"), 14)},
      {"ECF_Acrescimos", 15, Digits(StateNumber("surcharges"), 14)},
      {"ECF_StatusCupomFiscal", 2, "0"},
      {"ECF_VerificaZPendente", 2, st["fiscal-state"] == "2" ? "1" : "0"},
      {"ECF_VerificaHorarioVerao", 2, st["daylight-saving"] == "1" ? "1" : "0"},
  };
  for (const auto& q : queries) {
    SCOPED_TRACE(q.name);
    int32_t result = 0;
    EXPECT_EQ(q.expected, Ask(q.name, q.width, &result));
    EXPECT_EQ(1, result);
  }
  // The day's gross sales took the items (10,00); the discount and the surcharge are apart.
  EXPECT_EQ(1000, StateNumber("gross-sales") - grossBefore);
  EXPECT_EQ(50, StateNumber("discounts"));
  EXPECT_EQ(100, StateNumber("surcharges"));
  // The drawer state of the printer.
  auto gaveta = Function<Text1Out>("ECF_VerificaEstadoGavetaStr");
  char drawer[4] = "???";
  EXPECT_EQ(1, gaveta(drawer));
  EXPECT_STREQ(st["drawer"] == "open" ? "000" : "001", drawer);
}

TEST_F(MatrixDayExportsTest, TheDayOpensWithTheXReadingAndClosesWithTheReduction) {
  auto abertura = Function<Text2>("ECF_AberturaDoDia");
  auto fechamento = Function<NoArgument>("ECF_FechamentoDoDia");
  // The first call connects (the detection swaps to the dot-matrix driver).
  int32_t result = 0;
  Ask("ECF_NumeroCupom", 7, &result);
  client_->Command("clear-log");
  const long long coo = StateNumber("coo");
  const long long crz = StateNumber("crz");
  // A zero value: no supply, only the X reading.
  ASSERT_EQ(1, abertura("0", "Dinheiro"));
  EXPECT_EQ(std::vector<std::string>{"\x1B.13N}"}, DocumentCommands());
  EXPECT_EQ(coo + 1, StateNumber("coo"));
  EXPECT_EQ(crz, StateNumber("crz"));

  client_->Command("clear-log");
  ASSERT_EQ(1, fechamento());
  // The reduction of an empty date and time is refused by the printer (its date is its own); the
  // one that reduces carries the computer's date.
  const std::vector<std::string> commands = DocumentCommands();
  ASSERT_FALSE(commands.empty());
  const std::time_t now = std::time(nullptr);
  char today[8];
  std::strftime(today, sizeof today, "%d%m%y", std::localtime(&now));
  EXPECT_EQ("\x1B.14N" + std::string(today) + "}", commands.back()) << ::testing::PrintToString(commands);
  for (size_t i = 0; i + 1 < commands.size(); ++i) {
    EXPECT_NE(std::string::npos, commands[i].find("(refused)")) << commands[i];
  }
  EXPECT_EQ(crz + 1, StateNumber("crz"));
  EXPECT_EQ("none", State()["document"]);
  const std::string log = ApiLog();
  EXPECT_NE(std::string::npos, log.find("função:  ECF_AberturaDoDia(\"0\",\"Dinheiro\")\r\n"));
  EXPECT_NE(std::string::npos, log.find("função:  ECF_FechamentoDoDia()\r\n"));
}

}  // namespace
