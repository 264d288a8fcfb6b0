// The base of the suites that drive the library's exports against the emulated dot-matrix
// printer on COM7: the printer in this process (or the ecf-emulator program, --family matrix,
// reached through VELTECF_EMULATOR_DIR), the program's files with the API log on and the
// sale-state files of an earlier run removed, and the printer's state, commands and document
// commands read back through its control channel.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "emulated_printer.h"
#include "testlib/control_client.h"

#if VELTECF_IN_PROCESS_EMULATOR
#include "emulator/matrix_control.h"
#include "emulator/matrix_wire.h"
#include "emulator/pty_port.h"
#endif

namespace library_tests {

// The control protocol's escapes (%XX) undone.
inline std::string UnescapedControlText(const std::string& text) {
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

template <typename Suite>
class MatrixPrinterSuite : public EmulatedPrinterSuite<Suite> {
 protected:
  using Base = EmulatedPrinterSuite<Suite>;
  using Base::client_;
  using Base::drive_;
  using Base::library_;
  using Base::root_;
  using Base::setupError_;

  // The shapes of the exports the suites call.
  using Text1 = int32_t(TEST_CALL*)(const char*);
  using Text2 = int32_t(TEST_CALL*)(const char*, const char*);
  using Text3 = int32_t(TEST_CALL*)(const char*, const char*, const char*);
  using NoArgument = int32_t(TEST_CALL*)();
  using Text1Out = int32_t(TEST_CALL*)(char*);
  using Text2Out = int32_t(TEST_CALL*)(const char*, char*);
  using SellItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*,
                                       int32_t, const char*, const char*, const char*);

  // An item sold by whole units, its unit price with 2 decimals and no discount: code,
  // description, rate (a programmed rate's value or a totaliser letter), quantity, unit price.
  struct Item {
    const char* code;
    const char* description;
    const char* rate;
    const char* quantity;
    const char* price;
  };

  // The two receipts of a day, the first one open: kept and then cancelled sold into it and the
  // last item cancelled, the subtotal adjusted (adjustmentKind "D" a discount, "A" a surcharge,
  // of adjustment), paid with cash in Dinheiro and closed with message; then a receipt of CAFE,
  // 1 at 7,00 exempt (code 7891000300303), cancelled. (Call it through ASSERT_NO_FATAL_FAILURE.)
  void SellTheDaysTwoReceipts(const Item& kept, const Item& cancelled, const char* adjustmentKind,
                              const char* adjustment, const char* cash, const char* message) {
    auto abreCupom = Function<Text1>("ECF_AbreCupom");
    auto vendeItem = Function<SellItem>("ECF_VendeItem");
    auto cancelaItem = Function<NoArgument>("ECF_CancelaItemAnterior");
    auto cancelaCupom = Function<NoArgument>("ECF_CancelaCupom");
    auto iniciaFechamento = Function<Text3>("ECF_IniciaFechamentoCupom");
    auto efetuaForma = Function<Text2>("ECF_EfetuaFormaPagamento");
    auto terminaFechamento = Function<Text1>("ECF_TerminaFechamentoCupom");
    for (const Item* item : {&kept, &cancelled})
      ASSERT_EQ(1, vendeItem(item->code, item->description, item->rate, "I", item->quantity, 2, item->price,
                             "", ""))
          << item->description;
    ASSERT_EQ(1, cancelaItem());
    ASSERT_EQ(1, iniciaFechamento(adjustmentKind, "$", adjustment));
    ASSERT_EQ(1, efetuaForma("Dinheiro", cash));
    ASSERT_EQ(1, terminaFechamento(message));
    ASSERT_EQ(1, abreCupom(""));
    ASSERT_EQ(1, vendeItem("7891000300303", "CAFE", "I", "I", "1", 2, "700", "", ""));
    ASSERT_EQ(1, cancelaCupom());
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
  // The last width digits of value, zero-filled.
  static std::string Digits(long long value, int width) {
    std::string text = std::to_string(value);
    return text.size() >= static_cast<size_t>(width) ? text.substr(text.size() - width)
                                                     : std::string(width - text.size(), '0') + text;
  }

  template <typename F>
  F Function(const char* name) {
    return Base::template Function<F>(name);
  }

  // The printer started under a root named after rootStem and told the printerCommands, the
  // program's files placed (VELTRANOX.INI with the log on and the sections of extraIni) and the
  // library loaded.
  static void SetUpMatrixSuite(const char* rootStem, const std::string& extraIni = std::string(),
                               const std::vector<std::string>& printerCommands = {}) {
    if (!StartMatrixPrinter(rootStem)) return;
    for (const std::string& command : printerCommands) client_->Command(command);
    Base::PlaceProgram();
    Base::WriteProgramFile("VELTRANOX.INI", "[Sistema]\r\nLog=S\r\n" + extraIni);
    Base::ClearApiLog();
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(drive_) / "DUVRA" / "tvenda.txt", ec);
    std::filesystem::remove_all(std::filesystem::path(drive_) / "DUVRA" / "tduvraconnect.txt", ec);
    Base::LoadLibrary();
  }

  // As a program ends its day: the port closed (the library let go with its port open tells the
  // operator so in a message box, where windows are shown).
  static void ClosePort() {
    if (library_ == nullptr) return;
    using Close = int32_t(TEST_CALL*)();
    if (auto close = reinterpret_cast<Close>(library_->Resolve("ECF_FechaPortaSerial"))) close();
  }

  // The library let go and the printer stopped; the root kept when the variable keepRoot names
  // is set.
  static void TearDownMatrixSuite(const char* keepRoot) {
    Base::StopPrinter(keepRoot);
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
  static bool StartMatrixPrinter(const char* rootStem) {
    const char* directory = std::getenv("VELTECF_EMULATOR_DIR");
    if (directory != nullptr && *directory != '\0') return Base::StartPrinter(rootStem);
#if VELTECF_IN_PROCESS_EMULATOR && !defined(_WIN32)
    // The suite's root as the MFD suites make it, without their printer.
    root_ = std::filesystem::temp_directory_path() / (std::string(rootStem) + std::to_string(getpid()));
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
  // The leading digits of a state value.
  static long long StateNumber(const std::string& key) {
    const std::string text = State()[key];
    long long value = 0;
    for (char c : text) {
      if (c < '0' || c > '9') break;
      value = value * 10 + (c - '0');
    }
    return value;
  }
  static std::vector<std::string> Commands() {
    std::vector<std::string> commands;
    for (const std::string& line : client_->Command("commands"))
      commands.push_back(UnescapedControlText(line));
    return commands;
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

#if VELTECF_IN_PROCESS_EMULATOR
  inline static emulator::PtyPort* matrixPty_ = nullptr;
  inline static emulator::MatrixWire* matrixWire_ = nullptr;
  inline static emulator::MatrixControlServer* matrixServer_ = nullptr;
#endif
};

}  // namespace library_tests
