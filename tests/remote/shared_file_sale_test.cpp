// A sale through the exports in transport mode 2: the library of this process reaches the
// emulated MFD printer through a serving instance in another process (ecf-emulator --serve files
// DIR), which owns the printer's line and answers through the shared directory. The library's
// VELTRANOX.INI (beside the program) says Canal=A and names the shared directory's parent; the
// port and speed come from the serving instance's status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "library/emulated_printer.h"

namespace {

using Text1 = int32_t(TEST_CALL*)(const char*);
using Text2 = int32_t(TEST_CALL*)(const char*, const char*);
using Text3 = int32_t(TEST_CALL*)(const char*, const char*, const char*);
using NoArgument = int32_t(TEST_CALL*)();
using SellItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*, int32_t,
                                     const char*, const char*, const char*);

class SharedFileSaleTest : public library_tests::EmulatedPrinterSuite<SharedFileSaleTest> {
 protected:
  static void SetUpTestSuite() {
    const char* serve = std::getenv("VELTECF_SERVE_DIR");
    if (serve == nullptr || *serve == '\0') {
      setupError_ = "no serving instance: run under ecf-emulator --serve files DIR (VELTECF_SERVE_DIR unset)";
      return;
    }
    if (!StartPrinter("veltecf-remote-sale-")) return;
    // The printer's line is the serving instance's alone: this library has no COM port to it.
    std::error_code linkGone;
    std::filesystem::remove(root_ / "dosdevices" / "com7", linkGone);
    // The library's work path C:\SERVIDOR, followed by \DUVRA, is the served directory.
    std::filesystem::path served(serve);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(drive_), ec);
    std::filesystem::create_directory_symlink(served.parent_path(),
                                              std::filesystem::path(drive_) / "SERVIDOR", ec);
    if (ec) {
      setupError_ = "cannot link the served directory: " + ec.message();
      return;
    }
    std::filesystem::path program = std::filesystem::canonical(ProgramPath());
    programFolder_ = HostFolderOfProgram(program.parent_path());
    WriteProgramFile("VELTRANOX.INI", "[Sistema]\r\nCanal=A\r\nPathSistema=C:\\SERVIDOR\r\nLog=S\r\n");
    LoadLibrary();
  }
  static void TearDownTestSuite() { StopPrinter("KEEP_REMOTE_ROOT"); }
};

TEST_F(SharedFileSaleTest, AWholeReceiptThroughTheServingInstance) {
  auto abreCupom = Function<Text1>("ECF_AbreCupom");
  auto vendeItem = Function<SellItem>("ECF_VendeItem");
  auto iniciaFechamento = Function<Text3>("ECF_IniciaFechamentoCupom");
  auto efetuaForma = Function<Text2>("ECF_EfetuaFormaPagamento");
  auto terminaFechamento = Function<Text1>("ECF_TerminaFechamentoCupom");
  auto fechaPorta = Function<NoArgument>("ECF_FechaPortaSerial");

  client_->Command("clear-log");
  ASSERT_EQ(1, abreCupom(""));
  EXPECT_EQ(1, vendeItem("7891000100101", "ARROZ 5KG", "I", "I", "1", 2, "1000", "", ""));
  EXPECT_EQ(1, vendeItem("7891000200202", "FEIJAO 1KG", "I", "I", "2", 2, "500", "", ""));
  EXPECT_EQ(1, vendeItem("7891000300303", "CAFE 500G", "I", "I", "1", 2, "1250", "", ""));
  EXPECT_EQ(1, iniciaFechamento("A", "$", "0"));
  EXPECT_EQ(1, efetuaForma("Dinheiro", "5000"));
  EXPECT_EQ(1, terminaFechamento("OBRIGADO"));

  // The printer behind the serving instance booked the three items and closed the receipt.
  std::vector<std::string> bodies =
      library_tests::WithoutRegisterReads(library_tests::Bodies(client_->Command("commands")));
  std::string all;
  for (const std::string& b : bodies) all += b + "\n";
  EXPECT_NE(std::string::npos, all.find("ARROZ 5KG")) << all;
  EXPECT_NE(std::string::npos, all.find("FEIJAO 1KG")) << all;
  EXPECT_NE(std::string::npos, all.find("CAFE 500G")) << all;

  // The API log of a shared-file client lies under ECFduvra-Servidor-ARQ.
  bool logFound = false;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(drive_), ec)) {
    if (entry.path().string().find("ECFduvra-Servidor-ARQ") != std::string::npos) logFound = true;
  }
  EXPECT_TRUE(logFound);
  EXPECT_EQ(1, fechaPorta());
}

}  // namespace
