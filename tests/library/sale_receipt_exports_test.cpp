// A sale receipt through the library's exported functions (loaded as a program loads it) against
// the emulated MFD printer on COM7: opening with the consumer's identification, three items with
// a "%" and a "$" discount and an ISS item, a department item, a cancellation, the subtotal
// discount, two payments, the close with a message, and a second receipt cancelled; then a
// command the printer refuses. The printer's commands and the API log are read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/shared_library.h"
#include "testlib/control_client.h"

#if VELTECF_IN_PROCESS_EMULATOR
#include "emulator/mfd_control.h"
#include "emulator/mfd_wire.h"
#include "emulator/pty_port.h"
#endif

#if defined(_WIN32)
#define TEST_CALL __stdcall
#else
#define TEST_CALL
#endif

namespace {

using Text1 = int32_t(TEST_CALL*)(const char*);
using Text2 = int32_t(TEST_CALL*)(const char*, const char*);
using Text3 = int32_t(TEST_CALL*)(const char*, const char*, const char*);
using NoArgument = int32_t(TEST_CALL*)();
using SellItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*, int32_t,
                                     const char*, const char*, const char*);
using SellDepartmentItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*,
                                               const char*, const char*, const char*, const char*);

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

// The commands without their sequence character (one byte, written as %XX above 0x7E).
std::vector<std::string> Bodies(const std::vector<std::string>& commands) {
  std::vector<std::string> bodies;
  for (const std::string& c : commands) bodies.push_back(c.substr(!c.empty() && c[0] == '%' ? 3 : 1));
  return bodies;
}

// The commands of interest in their order, the register reads and the application
// identification between them left out.
std::vector<std::string> WithoutRegisterReads(const std::vector<std::string>& bodies) {
  std::vector<std::string> kept;
  for (const std::string& b : bodies) {
    if (b.compare(0, 3, "34|") != 0 && b != "34" && b.compare(0, 3, "39|") != 0) kept.push_back(b);
  }
  return kept;
}

class SaleReceiptExportsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    const char* directory = std::getenv("VELTECF_EMULATOR_DIR");
#if defined(_WIN32)
    // Under Wine the prefix's drive C is the library's; the program's folder holds DVC.INI.
    drive_ = "C:\\";
#else
    root_ = std::filesystem::temp_directory_path() /
            ("veltecf-sale-exports-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "dosdevices");
    // The library maps Windows paths below this root, as Wine maps them below its prefix.
    setenv("VELTECF_ROOT", root_.string().c_str(), 1);
    drive_ = (root_ / "drive_c").string() + "/";
#endif
    if (directory != nullptr && *directory != '\0') {
      client_ = new testlib::ControlClient(directory);
#if !defined(_WIN32)
      const char* link = std::getenv("VELTECF_EMULATOR_LINK");
      if (link != nullptr && *link != '\0') std::filesystem::create_symlink(link, root_ / "dosdevices" / "com7");
#endif
    } else {
#if VELTECF_IN_PROCESS_EMULATOR
      pty_ = new emulator::PtyPort();
      if (!pty_->Open(&error) || !pty_->LinkAt((root_ / "dosdevices" / "com7").string(), &error)) {
        setupError_ = error;
        return;
      }
      std::filesystem::create_directories(root_ / "emulator-control");
      wire_ = new emulator::MfdWire(pty_);
      server_ = new emulator::MfdControlServer(wire_, (root_ / "emulator-control").string());
      wire_->Start();
      server_->Start();
      client_ = new testlib::ControlClient((root_ / "emulator-control").string());
#else
      setupError_ = "no emulated printer: run under the ecf-emulator program (VELTECF_EMULATOR_DIR unset)";
      return;
#endif
    }
    client_->Command("reset");

    // The connection settings beside the program and the log switched on.
    std::filesystem::path program = std::filesystem::canonical(ProgramPath());
    programFolder_ = HostFolderOfProgram(program.parent_path());
    WriteFile(programFolder_ / "DVC.INI", "[COMUNICAÇÃO]\r\nPORTA= COM7\r\nVELOCIDADE= 9600\r\n");
    // The Nota Legal programme puts its lines and the receipt's ICMS and ISS due in front of the
    // message.
    WriteFile(programFolder_ / "VELTRANOX.INI", "[Sistema]\r\nLog=S\r\nNotaLegal=1\r\n");
    std::error_code ec;
    std::filesystem::remove_all(LogFolder(), ec);
    // The data files of an earlier run (a Wine prefix keeps its drive) would carry its numbers.
    for (const char* stem : {"DUVRAD.", "DUVRAV.", "DUVRAZ."}) std::filesystem::remove(DataFile(stem), ec);

    library_ = new platform::SharedLibrary();
    if (!library_->Load(VELTECF_LIBRARY_FILE)) setupError_ = "library not loaded: " + library_->LastError();
  }

  static void TearDownTestSuite() {
    if (library_ != nullptr) {
      library_->Unload();
      delete library_;
      library_ = nullptr;
    }
#if VELTECF_IN_PROCESS_EMULATOR
    if (server_ != nullptr) server_->Stop();
    if (wire_ != nullptr) wire_->Stop();
    delete server_;
    delete wire_;
    delete pty_;
#endif
    delete client_;
    client_ = nullptr;
    std::error_code ec;
    std::filesystem::remove(programFolder_ / "DVC.INI", ec);
    std::filesystem::remove(programFolder_ / "VELTRANOX.INI", ec);
#if !defined(_WIN32)
    if (std::getenv("KEEP_SALE_ROOT") == nullptr) std::filesystem::remove_all(root_, ec);
#endif
  }

  void SetUp() override {
    if (!setupError_.empty()) GTEST_SKIP() << setupError_;
  }

  static std::filesystem::path ProgramPath() {
#if defined(_WIN32)
    return std::filesystem::path(__argv != nullptr ? __argv[0] : "library_tests.exe");
#else
    return std::filesystem::read_symlink("/proc/self/exe");
#endif
  }

  // Where the library finds the program's folder: natively the program's host path read as a
  // path of drive C below the root; under Wine the folder itself.
  static std::filesystem::path HostFolderOfProgram(const std::filesystem::path& folder) {
#if defined(_WIN32)
    return folder;
#else
    return std::filesystem::path(drive_) / folder.relative_path();
#endif
  }

  static std::filesystem::path LogFolder() { return std::filesystem::path(drive_) / "DUVRA" / "ECFduvra-COM"; }

  // A data file of the emulated printer (its fabrication number names them) in the data folder.
  static std::filesystem::path DataFile(const char* stem) {
    return std::filesystem::path(drive_) / "DUVRA" / (std::string(stem) + "EM010000000000000001.TXT");
  }
  static uintmax_t SnapshotSize() {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(DataFile("DUVRAV."), ec);
    return ec ? 0 : size;
  }
  // The document data's bytes at offset.
  static std::string DocumentBytes(size_t offset, size_t width) {
    const std::string data = ReadFile(DataFile("DUVRAD."));
    return data.size() == 4370 ? data.substr(offset, width) : "(size " + std::to_string(data.size()) + ")";
  }

  // Everything the API log files hold.
  static std::string ApiLog() {
    std::string all;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(LogFolder(), ec)) all += ReadFile(entry.path());
    return all;
  }

  template <typename F>
  F Function(const char* name) {
    F f = reinterpret_cast<F>(library_->Resolve(name));
    EXPECT_NE(nullptr, reinterpret_cast<void*>(f)) << name;
    return f;
  }

  static std::filesystem::path root_;
  static std::string drive_;
  static std::filesystem::path programFolder_;
  static std::string setupError_;
  static testlib::ControlClient* client_;
  static platform::SharedLibrary* library_;
#if VELTECF_IN_PROCESS_EMULATOR
  static emulator::PtyPort* pty_;
  static emulator::MfdWire* wire_;
  static emulator::MfdControlServer* server_;
#endif
};

std::filesystem::path SaleReceiptExportsTest::root_;
std::string SaleReceiptExportsTest::drive_;
std::filesystem::path SaleReceiptExportsTest::programFolder_;
std::string SaleReceiptExportsTest::setupError_;
testlib::ControlClient* SaleReceiptExportsTest::client_ = nullptr;
platform::SharedLibrary* SaleReceiptExportsTest::library_ = nullptr;
#if VELTECF_IN_PROCESS_EMULATOR
emulator::PtyPort* SaleReceiptExportsTest::pty_ = nullptr;
emulator::MfdWire* SaleReceiptExportsTest::wire_ = nullptr;
emulator::MfdControlServer* SaleReceiptExportsTest::server_ = nullptr;
#endif

TEST_F(SaleReceiptExportsTest, AWholeReceiptAndACancelledOneThroughTheExports) {
  auto abreCupom = Function<Text1>("ECF_AbreCupom");
  auto vendeItem = Function<SellItem>("ECF_VendeItem");
  auto vendeItemDepartamento = Function<SellDepartmentItem>("ECF_VendeItemDepartamento");
  auto cancelaItemAnterior = Function<NoArgument>("ECF_CancelaItemAnterior");
  auto iniciaFechamento = Function<Text3>("ECF_IniciaFechamentoCupom");
  auto efetuaForma = Function<Text2>("ECF_EfetuaFormaPagamento");
  auto terminaFechamento = Function<Text1>("ECF_TerminaFechamentoCupom");
  auto cancelaCupom = Function<NoArgument>("ECF_CancelaCupom");

  auto usaUnidade = Function<Text1>("ECF_UsaUnidadeMedida");
  // The first call connects to the printer; its argument is refused, so nothing is sent.
  ASSERT_EQ(-2, usaUnidade("KGS"));
  client_->Command("clear-log");
  // After each command the current snapshot holds the whole device.
  const auto snapshotAfter = [](const char* command) { EXPECT_EQ(140020u, SnapshotSize()) << command; };
  ASSERT_EQ(1, abreCupom("12345678909"));
  snapshotAfter("AbreCupom");
  // The consumer's ID is kept while the receipt is open (19 bytes), and the open receipt is the
  // last document (32 bits).
  EXPECT_EQ(std::string("12345678909") + std::string(8, '\0'), DocumentBytes(4350, 19));
  EXPECT_EQ(std::string("\x02\0\0\0", 4), DocumentBytes(835, 4));
  // The first opening numbers the period: the next and the first document 000001, nothing
  // closed yet, the grand total at the change (18 digits); the currency names of a fresh record,
  // its five counters -1 and no installments.
  EXPECT_EQ(std::string("000001\0", 7), DocumentBytes(736, 7));
  EXPECT_EQ(std::string(7, '\0'), DocumentBytes(743, 7));
  EXPECT_EQ(std::string("000000000000000000\0", 19), DocumentBytes(750, 19));
  EXPECT_EQ(std::string("000001\0", 7), DocumentBytes(769, 7));
  EXPECT_EQ(std::string("REAL") + std::string(16, '\0'), DocumentBytes(12, 20));
  EXPECT_EQ(std::string("REAIS") + std::string(18, '\0'), DocumentBytes(32, 23));
  EXPECT_EQ(std::string(20, '\0'), DocumentBytes(795, 20));
  EXPECT_EQ(std::string(20, '\xFF'), DocumentBytes(815, 20));
  // The start of the receipt: the printer's ICMS positions and rates (3 and 11 bytes a slot)
  // and the ISS ones.
  EXPECT_EQ(std::string("01\0" "02\0" "03\0" "\0\0\0", 12), DocumentBytes(1660, 12));
  EXPECT_EQ(std::string("T18,00\0\0\0\0\0" "T12,00\0\0\0\0\0" "T07,00\0\0\0\0\0", 33), DocumentBytes(1753, 33));
  EXPECT_EQ(std::string("01\0\0\0\0", 6), DocumentBytes(3005, 6));
  EXPECT_EQ(std::string("S05,00\0\0\0\0\0", 11), DocumentBytes(3098, 11));
  // 18,00 + 11,00 + 5,00 (the department item cancelled) less 2,00: 32,00 to pay.
  // The programmed rate of 18 % by its value, exemption (I), an ISS item (FS) and a
  // non-incidence department item (N).
  EXPECT_EQ(1, vendeItem("7891000100101", "ARROZ 5KG", "1800", "I", "2", 2, "1000", "%", "10"));
  snapshotAfter("VendeItem %");
  EXPECT_EQ(1, vendeItem("7891000200202", "FEIJAO 1KG", "I", "F", "1500", 2, "800", "$", "100"));
  snapshotAfter("VendeItem $");
  EXPECT_EQ(1, vendeItem("SRV01", "SERVICO DE ENTREGA", "FS", "I", "1", 2, "500", "", ""));
  snapshotAfter("VendeItem ISS");
  EXPECT_EQ(1, vendeItemDepartamento("0001", "DEPARTAMENTO", "N", "3000", "1000", "", "", "01", "UN"));
  snapshotAfter("VendeItemDepartamento");
  EXPECT_EQ(1, cancelaItemAnterior());
  snapshotAfter("CancelaItemAnterior");
  EXPECT_EQ(1, iniciaFechamento("D", "$", "200"));
  snapshotAfter("IniciaFechamentoCupom");
  EXPECT_EQ(1, efetuaForma("Dinheiro", "2000"));
  snapshotAfter("EfetuaFormaPagamento by name");
  EXPECT_EQ(1, efetuaForma("02", "1200"));
  snapshotAfter("EfetuaFormaPagamento by position");
  EXPECT_EQ(1, terminaFechamento("OBRIGADO PELA PREFERENCIA"));
  snapshotAfter("TerminaFechamentoCupom");

  // The emulator's log writes a byte outside 0x20..0x7E, and '%', as %XX.
  const std::vector<std::string> expected = {
      // The opening first puts the default non-fiscal and report names in the printer's tables.
      "37|Sangria         |Suprimento      |-SANGRIA        ",
      "37|Sangria         |Suprimento      |+SUPRIMENTO     ",
      "42|Geral          |RELAT.GERENCIAL",
      "12|12345678909|||0",
      "01",
      "02|2|7891000100101|10,00||T18,00%25|ARROZ 5KG",
      "04|10,00%25|",
      "02|1,500|7891000200202|8,00||I1|FEIJAO 1KG",
      "04|1,00|",
      "02|1|SRV01|5,00||FS1|SERVICO DE ENTREGA",
      "02|1,000|0001|3,000|UN|N1|DEPARTAMENTO",
      "05",
      "55|2,00",
      "06|01|20,00|",
      "06|02|12,00|",
      // The Nota Legal lines, then the message laid out for the printer. The due: 18 % of the
      // 18,00 that the rate took since the opening; no ISS rate was sold (the ISS item is
      // substitution).
      "07|%16@ESTABELECIMENTO INCLU%CDDO NO PROGRAMA DE%0A%16@CONCESS%C3O DE CR%C9DITOS - LEI no.4.159/08%0A"
      "%16HNOTA LEGAL: %16@ICMS =3,24 ISS =0,00%0A%16@OBRIGADO PELA PREFERENCIA%0A|2",
  };
  EXPECT_EQ(expected, WithoutRegisterReads(Bodies(client_->Command("commands"))));

  // Closed: the consumer's ID is gone; the receipt stays the last document.
  EXPECT_EQ(std::string(19, '\0'), DocumentBytes(4350, 19));
  EXPECT_EQ(std::string("\x02\0\0\0", 4), DocumentBytes(835, 4));

  // The period's numbers stay as they are at the next opening (only a fresh record, whose next
  // number is 0, numbers the period anew).
  // A second receipt, cancelled.
  ASSERT_EQ(1, abreCupom(""));
  snapshotAfter("second AbreCupom");
  EXPECT_EQ(std::string("000001\0", 7), DocumentBytes(736, 7));
  EXPECT_EQ(std::string("000001\0", 7), DocumentBytes(769, 7));
  EXPECT_EQ(std::string("000000000000000000\0", 19), DocumentBytes(750, 19));
  // Its start: the 18,00 that the rate of 18 % took in the first receipt (23 bytes a slot).
  EXPECT_EQ(std::string("18,00") + std::string(18, '\0'), DocumentBytes(2094, 23));
  client_->Command("clear-log");
  EXPECT_EQ(1, cancelaCupom());
  snapshotAfter("CancelaCupom");
  EXPECT_EQ(std::vector<std::string>{"08"}, WithoutRegisterReads(Bodies(client_->Command("commands"))));
  // A cancelled fiscal receipt is the last document now (11).
  EXPECT_EQ(std::string("\x0B\0\0\0", 4), DocumentBytes(835, 4));
  EXPECT_EQ(std::string(19, '\0'), DocumentBytes(4350, 19));

  const std::string log = ApiLog();
  // The log writer puts the arguments of a long call on a continuation line.
  const std::string more = "\r\n....................     ";
  const std::string lines[] = {
      "função:  ECF_UsaUnidadeMedida(\"KGS\")\r\n",
      "ERRO:  CODIGO 4  =  TAMANHO DA UNIDADE EXCEDE LIMITE (ATÉ 2 BYTES)\r\n",
      "retorno: -2\r\n",
      "função:  ECF_AbreCupom(\"12345678909\")\r\n",
      "função:  ECF_VendeItem(" + more + "\"7891000100101\",\"ARROZ 5KG\",\"1800\",\"I\",\"2\", 2,\"1000\",\"%\",\"10\")\r\n",
      "função:  ECF_VendeItem(" + more + "\"SRV01\",\"SERVICO DE ENTREGA\",\"FS\",\"I\",\"1\", 2,\"500\",\"\",\"\")\r\n",
      "função:  ECF_VendeItemDepartamento(" + more +
          "\"0001\",\"DEPARTAMENTO\",\"N\",\"3000\",\"1000\",\"\",\"\",\"01\",\"UN\")\r\n",
      "função:  ECF_CancelaItemAnterior()\r\n",
      "função:  ECF_IniciaFechamentoCupom(\"D\",\"$\",\"200\")\r\n",
      "função:  ECF_EfetuaFormaPagamento(\"Dinheiro\",\"2000\")\r\n",
      "função:  ECF_EfetuaFormaPagamento(\"02\",\"1200\")\r\n",
      "função:  ECF_TerminaFechamentoCupom(" + more + "\"OBRIGADO PELA PREFERENCIA\")\r\n",
      "função:  ECF_CancelaCupom()\r\n",
      "retorno: 1\r\n",
  };
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = log.find(line, at);
    EXPECT_NE(std::string::npos, found) << "in order: " << line << "\n" << log;
    if (found != std::string::npos) at = found;
  }
  // Only the outer call line of a payment is written.
  EXPECT_EQ(std::string::npos, log.find("ECF_EfetuaFormaPagamentoDescricaoForma"));
}

TEST_F(SaleReceiptExportsTest, ARefusedArgumentAndARefusedCommand) {
  auto abreCupom = Function<Text1>("ECF_AbreCupom");
  auto vendeItem = Function<SellItem>("ECF_VendeItem");
  auto cancelaCupom = Function<NoArgument>("ECF_CancelaCupom");
  ASSERT_EQ(1, abreCupom(""));
  client_->Command("clear-log");
  // Refused by the library: nothing reaches the printer.
  EXPECT_EQ(-2, vendeItem("001", "ITEM", "F", "I", "1", 2, "000", "", ""));
  // Refused by the printer: its code 8 on the sale command.
  client_->Command("refuse 1 8 8080808080 2");
  // The refusal's LastError shows in the second status byte as blocking: -27.
  EXPECT_EQ(-27, vendeItem("001", "ITEM", "F", "I", "1", 2, "100", "", ""));
  const std::vector<std::string> commands = WithoutRegisterReads(Bodies(client_->Command("commands")));
  EXPECT_EQ(std::vector<std::string>{"02|1|001|1,00||F1|ITEM"}, commands);
  EXPECT_EQ(1, cancelaCupom());
  const std::string log = ApiLog();
  EXPECT_NE(std::string::npos, log.find("ERRO:  CODIGO 85  =  PREÇO NULO\r\n")) << log;
  EXPECT_NE(std::string::npos, log.find("retorno: -2\r\n")) << log;
  // The printer's refusal: the row of code 8 and the text of the code it maps to on a sale, 85.
  EXPECT_NE(std::string::npos, log.find("ERRO:  CODIGO 0098  =   ERRO-VALOR INVALIDO\r\n....................     "
                                        "\"|    85 =  VENDA COM VALOR NULO\"\r\n"))
      << log;
  EXPECT_NE(std::string::npos, log.find("retorno: -27\r\n")) << log;
}

}  // namespace
