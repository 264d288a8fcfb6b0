// A sale through the exports with the library in a remote transport mode: the library of this
// process reaches the emulated MFD printer through a serving instance in another process
// (ecf-emulator --serve files|clipboard DIR), which owns the printer's line. The library's
// VELTRANOX.INI (beside the program) chooses the transport; the port and speed come from the
// serving instance's status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "library/emulated_printer.h"

namespace {

using Text1 = int32_t(TEST_CALL*)(const char*);
using Text2 = int32_t(TEST_CALL*)(const char*, const char*);
using Text3 = int32_t(TEST_CALL*)(const char*, const char*, const char*);
using NoArgument = int32_t(TEST_CALL*)();
using SellItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*, int32_t,
                                     const char*, const char*, const char*);

// The suite of one transport: the variable that names what the serving instance serves, where
// that goes in this library's file root, the VELTRANOX.INI that chooses the transport and the
// API log's directory.
template <typename Suite>
class RemoteSaleSuite : public library_tests::EmulatedPrinterSuite<Suite> {
 protected:
  using Base = library_tests::EmulatedPrinterSuite<Suite>;

  static void SetUpRemote(const char* servedVariable, const char* rootStem,
                          const std::string& linkedBelowRoot, bool linkParent, const char* settings) {
    const char* served = std::getenv(servedVariable);
    if (served == nullptr || *served == '\0') {
      Base::setupError_ =
          std::string("no serving instance: run under ecf-emulator --serve (") + servedVariable + " unset)";
      return;
    }
    if (!Base::StartPrinter(rootStem)) return;
#if defined(_WIN32)
    // Under Wine the clipboard is the system's, shared with the serving program of the prefix.
    static_cast<void>(linkedBelowRoot);
    static_cast<void>(linkParent);
#else
    // The printer's line is the serving instance's alone: this library has no COM port to it.
    std::error_code ec;
    std::filesystem::remove(Base::root_ / "dosdevices" / "com7", ec);
    std::filesystem::path target(served);
    if (linkParent) target = target.parent_path();
    const std::filesystem::path link = Base::root_ / linkedBelowRoot;
    std::filesystem::create_directories(link.parent_path(), ec);
    std::filesystem::create_directory_symlink(target, link, ec);
    if (ec) {
      Base::setupError_ = "cannot link what the serving instance serves: " + ec.message();
      return;
    }
#endif
    // A DVC.INI of our own: one that an earlier program left beside this one names its model.
    Base::PlaceProgram();
    Base::WriteProgramFile("VELTRANOX.INI", settings);
    Base::LoadLibrary();
  }

  void SellAReceipt(const char* logDirectory) {
    auto abreCupom = this->template Function<Text1>("ECF_AbreCupom");
    auto vendeItem = this->template Function<SellItem>("ECF_VendeItem");
    auto iniciaFechamento = this->template Function<Text3>("ECF_IniciaFechamentoCupom");
    auto efetuaForma = this->template Function<Text2>("ECF_EfetuaFormaPagamento");
    auto terminaFechamento = this->template Function<Text1>("ECF_TerminaFechamentoCupom");
    auto fechaPorta = this->template Function<NoArgument>("ECF_FechaPortaSerial");

    Base::client_->Command("clear-log");
    ASSERT_EQ(1, abreCupom(""));
    EXPECT_EQ(1, vendeItem("7891000100101", "ARROZ 5KG", "I", "I", "1", 2, "1000", "", ""));
    EXPECT_EQ(1, vendeItem("7891000200202", "FEIJAO 1KG", "I", "I", "2", 2, "500", "", ""));
    EXPECT_EQ(1, vendeItem("7891000300303", "CAFE 500G", "I", "I", "1", 2, "1250", "", ""));
    EXPECT_EQ(1, iniciaFechamento("A", "$", "0"));
    EXPECT_EQ(1, efetuaForma("Dinheiro", "5000"));
    EXPECT_EQ(1, terminaFechamento("OBRIGADO"));

    // The printer behind the serving instance booked the three items and closed the receipt.
    std::string all;
    for (const std::string& b :
         library_tests::WithoutRegisterReads(library_tests::Bodies(Base::client_->Command("commands"))))
      all += b + "\n";
    for (const char* item : {"ARROZ 5KG", "FEIJAO 1KG", "CAFE 500G"})
      EXPECT_NE(std::string::npos, all.find(item)) << all;

    // The API log of a remote client has its own directory, in the DUVRA folder of the drive the
    // library took as its base (natively drive C of the root; under Wine the program's drive).
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::canonical(Base::ProgramPath(), ec);
    bool found = false;
    for (const std::filesystem::path& base : {std::filesystem::path(Base::drive_), program.root_path()})
      found = found || std::filesystem::is_directory(base / "DUVRA" / logDirectory, ec);
    EXPECT_TRUE(found) << logDirectory;
    EXPECT_EQ(1, fechaPorta());
  }
};

class SharedFileSaleTest : public RemoteSaleSuite<SharedFileSaleTest> {
 protected:
  // The library's work path C:\SERVIDOR, followed by \DUVRA, is the served directory.
  static void SetUpTestSuite() {
    SetUpRemote("VELTECF_SERVE_DIR", "veltecf-remote-files-", "drive_c/SERVIDOR", true,
                "[Sistema]\r\nCanal=A\r\nPathSistema=C:\\SERVIDOR\r\nLog=S\r\n");
  }
  static void TearDownTestSuite() { StopPrinter("KEEP_REMOTE_ROOT"); }
};

class ClipboardSaleTest : public RemoteSaleSuite<ClipboardSaleTest> {
 protected:
  // The clipboard of this library's file root is the served one.
  static void SetUpTestSuite() {
    SetUpRemote("VELTECF_SERVE_CLIPBOARD", "veltecf-remote-clipboard-", "clipboard", false,
                "[Sistema]\r\nCanal=T\r\nPathSistema=C:\\SERVIDOR\r\nLog=S\r\n");
  }
  static void TearDownTestSuite() { StopPrinter("KEEP_REMOTE_ROOT"); }
};

TEST_F(SharedFileSaleTest, AWholeReceiptThroughTheServingInstance) {
  SellAReceipt("ECFduvra-Servidor-ARQ");
}

TEST_F(ClipboardSaleTest, AWholeReceiptThroughTheServingInstance) {
  SellAReceipt("ECFduvra-Servidor-AT");
}

}  // namespace
