// The document station, the cash drawer and the linked credit voucher through the library's
// exported functions against the emulated dot-matrix printer on COM7 (run natively: the printer
// in this process). The authentication reaches its done state with a document in the station,
// is retried until the scripted document comes, and is ejected on a refusal; the drawer opens and
// its sensor is read back; a card payment's voucher prints its text, which is kept in tef.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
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

using NoArgument = int32_t(TEST_CALL*)();
using Text1 = int32_t(TEST_CALL*)(const char*);
using Text2 = int32_t(TEST_CALL*)(const char*, const char*);
using Text3 = int32_t(TEST_CALL*)(const char*, const char*, const char*);
using Integer1 = int32_t(TEST_CALL*)(int32_t*);
using SellItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*, int32_t,
                                     const char*, const char*, const char*);

using library_tests::ReadFile;

const std::string kEsc = "\x1B";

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

class MatrixStationExportsTest : public library_tests::EmulatedPrinterSuite<MatrixStationExportsTest> {
 protected:
  static void SetUpTestSuite() {
    if (!StartMatrixPrinter()) return;
    PlaceProgram();
    WriteProgramFile("VELTRANOX.INI", "[Sistema]\r\nLog=S\r\n");
    ClearApiLog();
    LoadLibrary();
  }

  static void TearDownTestSuite() {
    StopPrinter("KEEP_MATRIX_STATION_ROOT");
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

  // The emulated dot-matrix printer in this process on COM7 of the root; the suite runs natively
  // only (under Wine its walk would lengthen the run for no other code).
  static bool StartMatrixPrinter() {
#if VELTECF_IN_PROCESS_EMULATOR && !defined(_WIN32)
    root_ = std::filesystem::temp_directory_path() / ("veltecf-matrix-station-" + std::to_string(getpid()));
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
    setupError_ = "the dot-matrix station suite runs natively only";
    return false;
#endif
  }

  static std::map<std::string, std::string> Station() {
    std::map<std::string, std::string> state;
    for (const std::string& line : client_->Command("station")) {
      const size_t blank = line.find(' ');
      state[line.substr(0, blank)] = blank != std::string::npos ? line.substr(blank + 1) : "";
    }
    return state;
  }
  // The commands since the last clear-log; without the reads: less the status, register and
  // drawer reads and the mechanism reads (the device thread's poll sends them too).
  static std::vector<std::string> Commands(bool withReads = false) {
    std::vector<std::string> commands;
    for (const std::string& line : client_->Command("commands")) {
      std::string c = Unescaped(line);
      for (const char* mark : {" (busy)", " (refused)", " (silent)", " (lost)"}) {
        const size_t at = c.rfind(mark);
        if (at != std::string::npos && at + std::strlen(mark) == c.size()) c.erase(at);
      }
      const bool read = c.compare(0, 4, kEsc + ".27") == 0 || c.compare(0, 4, kEsc + ".28") == 0 ||
                        c.compare(0, 4, kEsc + ".29") == 0 || c == kEsc + ".23}" || c == kEsc + ".43}" ||
                        c == kEsc + ".22}";
      if (withReads || !read) commands.push_back(c);
    }
    return commands;
  }
  static int Count(const std::vector<std::string>& commands, const std::string& command) {
    int n = 0;
    for (const std::string& c : commands)
      if (c == command) ++n;
    return n;
  }
  // The first call connects: the detection swaps to the dot-matrix driver and identifies it.
  void Connect() {
    int32_t state = -1;
    ASSERT_EQ(1, Function<Integer1>("ECF_VerificaEstadoGaveta")(&state));
  }

#if VELTECF_IN_PROCESS_EMULATOR
  inline static emulator::PtyPort* matrixPty_ = nullptr;
  inline static emulator::MatrixWire* matrixWire_ = nullptr;
  inline static emulator::MatrixControlServer* matrixServer_ = nullptr;
#endif
};

TEST_F(MatrixStationExportsTest, AnAuthenticationByTheStationsScript) {
  Connect();
  auto autenticacao = Function<NoArgument>("ECF_Autenticacao");
  const std::string authentication = kEsc + ".200N" + std::string(15, ' ') + "0N}";
  const std::string retry = kEsc + ".26}";
  const std::string eject = kEsc + ".25}";
  // Whether the station ejected after the last authentication command (a document left in the
  // station from before is ejected ahead of the authentication too).
  auto ejectedAfterwards = [&](const std::vector<std::string>& sent) {
    size_t last = 0;
    for (size_t i = 0; i < sent.size(); ++i)
      if (sent[i] == authentication || sent[i] == retry) last = i;
    return std::find(sent.begin() + static_cast<std::ptrdiff_t>(last), sent.end(), eject) != sent.end();
  };

  // The document is there at the first ask: printed at once, the station watched until done.
  client_->Command("station arrive 1");
  client_->Command("clear-log");
  EXPECT_EQ(1, autenticacao());
  std::vector<std::string> sent = Commands();
  EXPECT_EQ((std::vector<std::string>{kEsc + ".50NNSN}", authentication}), sent);
  const std::vector<std::string> all = Commands(true);
  const auto printed = std::find(all.begin(), all.end(), authentication);
  ASSERT_NE(all.end(), printed);
  EXPECT_NE(all.end(), std::find(printed, all.end(), kEsc + ".23}"));
  EXPECT_EQ("1", Station()["authentications"]);

  // The document comes at the third ask: the refused authentication (asked twice) is retried.
  client_->Command("station arrive 3");
  client_->Command("clear-log");
  EXPECT_EQ(1, autenticacao());
  sent = Commands();
  EXPECT_EQ(2, Count(sent, authentication));
  EXPECT_EQ(1, Count(sent, retry));
  EXPECT_FALSE(ejectedAfterwards(sent));
  EXPECT_EQ("2", Station()["authentications"]);

  // No document comes, or the station refuses: nothing printed, the station ejects.
  for (const char* script : {"station never", "station fail ERRO-LIMITE DE VIAS EXCEDEU"}) {
    SCOPED_TRACE(script);
    client_->Command("station arrive 1");
    client_->Command(script);
    client_->Command("clear-log");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_NE(1, autenticacao());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    sent = Commands();
    EXPECT_TRUE(ejectedAfterwards(sent));
    EXPECT_EQ("2", Station()["authentications"]);
  }
}

TEST_F(MatrixStationExportsTest, TheDrawerOpensAndItsSensorIsReadBack) {
  Connect();
  auto aciona = Function<NoArgument>("ECF_AcionaGaveta");
  auto estado = Function<Integer1>("ECF_VerificaEstadoGaveta");
  client_->Command("drawer open");
  client_->Command("clear-log");
  ASSERT_EQ(1, aciona());
  EXPECT_EQ(std::vector<std::string>{kEsc + ".42}"}, Commands());
  int32_t state = -1;
  ASSERT_EQ(1, estado(&state));
  EXPECT_EQ(0, state);  // open

  // The drawer closed: the state query asks the poll to read the sensor at its next round.
  client_->Command("drawer closed");
  client_->Command("clear-log");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(1, estado(&state));
    if (state == 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(1, state);
  EXPECT_GE(Count(Commands(true), kEsc + ".43}"), 1);
}

TEST_F(MatrixStationExportsTest, ACardPaymentsLinkedVoucherPrintsItsTextAndKeepsIt) {
  Connect();
  ASSERT_EQ(1, Function<Text1>("ECF_AbreCupom")(""));
  ASSERT_EQ(1, Function<SellItem>("ECF_VendeItem")("7891000100101", "ARROZ 5KG", "I", "I", "1", 2, "500", "$",
                                                   "50"));
  ASSERT_EQ(1, Function<Text3>("ECF_IniciaFechamentoCupom")("A", "$", "100"));
  ASSERT_EQ(1, Function<Text2>("ECF_EfetuaFormaPagamento")("CARTAO", "550"));
  ASSERT_EQ(1, Function<Text1>("ECF_TerminaFechamentoCupom")("OBRIGADO"));

  client_->Command("clear-log");
  ASSERT_EQ(1, Function<Text3>("ECF_AbreComprovanteNaoFiscalVinculado")("CARTAO", "", ""));
  ASSERT_EQ(1, Function<Text1>("ECF_UsaComprovanteNaoFiscalVinculado")("COMPROVANTE DE CARTAO"));
  ASSERT_EQ(1, Function<NoArgument>("ECF_FechaComprovanteNaoFiscalVinculado")());
  const std::vector<std::string> sent = Commands();
  ASSERT_GE(sent.size(), 3u);
  // The voucher of method 03 for the last receipt, one instalment.
  EXPECT_EQ(0, sent[0].compare(0, 6, kEsc + ".1900")) << sent[0];
  EXPECT_EQ("03" + std::string(20, ' ') + "01}", sent[0].substr(10)) << sent[0];
  EXPECT_EQ(kEsc + ".080COMPROVANTE DE CARTAO" + std::string(19, ' ') + "}", sent[1]);
  EXPECT_TRUE(sent[2] == kEsc + ".12}" || sent[2] == kEsc + ".08}") << sent[2];
  // The voucher's text is kept for a second copy.
  EXPECT_NE(std::string::npos,
            ReadFile(std::filesystem::path(drive_) / "DUVRA" / "tef.txt").find("COMPROVANTE DE CARTAO"));
}

}  // namespace
