// The family swap of the detection against one emulated printer of each family on two ports: a
// dot-matrix printer found on any mapped port brings the dot-matrix driver, which identifies it;
// an MFD printer answering the next connection brings the MFD driver back. The printers run in
// this process on pseudo-terminals linked as the root's COM ports (the other ports missing).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "device/device_facade.h"
#include "link/line_lock.h"
#include "link/link_selector.h"
#include "link/spy_log.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "protocol/protocol_driver.h"
#include "settings/settings.h"
#include "support/thread_state.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

#if VELTECF_IN_PROCESS_EMULATOR
#include "emulator/matrix_control.h"
#include "emulator/matrix_wire.h"
#include "emulator/mfd_control.h"
#include "emulator/mfd_wire.h"
#include "emulator/pty_port.h"
#endif

namespace {

#if VELTECF_IN_PROCESS_EMULATOR

// A line speed that no detection sweeps: a printer listening at it never answers.
constexpr uint32_t kSilentBaud = 1200;

class FamilySwapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("VELTECF_EMULATOR_DIR") != nullptr && *std::getenv("VELTECF_EMULATOR_DIR") != '\0')
      GTEST_SKIP() << "the emulator program serves one family; the swap runs with the printers in process";
    Settings().windows.silentMode = 1;
    Settings().logs.spyLogFlag = 33554432;
    ASSERT_TRUE(testlib::WriteWholeFile(root_.Path("pdv\\PDV.EXE"), "program"));
    platform::SetProgramPathForTests(root_.Path("pdv\\PDV.EXE").c_str());
    SetApplicationDirectory();
    platform::SetTimeScale(10);
  }
  void TearDown() override {
    device_.reset();
    if (matrixWire_ != nullptr) matrixWire_->Stop();
    if (mfdWire_ != nullptr) mfdWire_->Stop();
    ThreadState = 0;
    platform::SetTimeScale(1);
    platform::SetProgramPathForTests("");
    SetApplicationDirectory();
  }
  bool Link(emulator::PtyPort& pty, int com) {
    std::string error;
    return pty.Open(&error) &&
           pty.LinkAt(root_.HostDirectory() + "/dosdevices/com" + std::to_string(com), &error);
  }
  // The dot-matrix printer on one port and the MFD printer on another, each at its speed; the
  // other ports are missing.
  void Printers(int matrixCom, uint32_t matrixBaud, int mfdCom, uint32_t mfdBaud) {
    ASSERT_TRUE(Link(matrixPty_, matrixCom));
    matrixWire_ = std::make_unique<emulator::MatrixWire>(&matrixPty_);
    ASSERT_TRUE(matrixWire_->Start());
    matrixControl_ = std::make_unique<emulator::MatrixControlServer>(matrixWire_.get(), root_.Path("mx"));
    ASSERT_TRUE(Link(mfdPty_, mfdCom));
    mfdWire_ = std::make_unique<emulator::MfdWire>(&mfdPty_);
    ASSERT_TRUE(mfdWire_->Start());
    mfdControl_ = std::make_unique<emulator::MfdControlServer>(mfdWire_.get(), root_.Path("mfd"));
    Speeds(matrixBaud, mfdBaud);
    for (int com = 1; com <= 20; ++com) {
      std::error_code ec;
      std::string link = root_.HostDirectory() + "/dosdevices/com" + std::to_string(com);
      if (!std::filesystem::is_symlink(link, ec)) root_.LinkComPort(com, root_.HostDirectory() + "/missing");
    }
  }
  void Speeds(uint32_t matrixBaud, uint32_t mfdBaud) {
    EXPECT_EQ("ok\n", matrixControl_->Execute("speed " + std::to_string(matrixBaud)));
    EXPECT_EQ("ok\n", mfdControl_->Execute("speed " + std::to_string(mfdBaud)));
  }
  void NewDevice() {
    device_ = std::make_unique<DeviceFacade>(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0,
                                             root_.Path("work").c_str());
    ASSERT_TRUE(device_->IsUsable());
  }
  std::string SpyLog() { return testlib::ReadWholeFile(root_.Path("work\\ESPIAO.TXT")); }
  static size_t Count(const std::string& log, const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  int32_t Kind() { return device_->driver != nullptr ? device_->driver->GetProtocolKind() : 0; }

  testlib::TempRoot root_;
  emulator::PtyPort matrixPty_;
  emulator::PtyPort mfdPty_;
  std::unique_ptr<emulator::MatrixWire> matrixWire_;
  std::unique_ptr<emulator::MatrixControlServer> matrixControl_;
  std::unique_ptr<emulator::MfdWire> mfdWire_;
  std::unique_ptr<emulator::MfdControlServer> mfdControl_;
  std::unique_ptr<DeviceFacade> device_;

 private:
  testlib::SettingsScope settings_;
};

struct Ports {
  int matrixCom;
  int mfdCom;
};

class FamilySwapOnPortTest : public FamilySwapTest, public ::testing::WithParamInterface<Ports> {};

// The first port, one in the middle and the last the port layer opens (COM16); the MFD printer
// sits silent on another.
INSTANTIATE_TEST_SUITE_P(Ports, FamilySwapOnPortTest,
                         ::testing::Values(Ports{1, 2}, Ports{9, 3}, Ports{16, 15}),
                         [](const ::testing::TestParamInfo<Ports>& info) {
                           return "COM" + std::to_string(info.param.matrixCom);
                         });

TEST_P(FamilySwapOnPortTest, ADotMatrixPrinterSwapsTheDriverAtTheDetection) {
  Printers(GetParam().matrixCom, 9600, GetParam().mfdCom, kSilentBaud);
  NewDevice();
  ASSERT_EQ(kMfdProtocolKind, Kind());
  OpenSpyLog(&device_->spyLog);
  uint16_t port = 0;
  uint32_t baud = 0;
  EXPECT_EQ(1, device_->DetectPrinter(0, &port, &baud));
  EXPECT_EQ(GetParam().matrixCom, port);
  EXPECT_EQ(9600u, baud);
  EXPECT_EQ(kMatrixProtocolKind, Kind());
  // The device took the new driver's links.
  EXPECT_EQ(device_->driver->LinkA(), device_->linkA);
  EXPECT_EQ(device_->driver->LinkB(), device_->linkB);
  EXPECT_EQ(1u, Count(SpyLog(), "**********  ECF matricial !"));
}

TEST_F(FamilySwapTest, ConnectIdentifiesTheDotMatrixPrinterAndTheNextConnectSwapsBackToAnMfdPrinter) {
  Printers(3, 9600, 7, kSilentBaud);
  NewDevice();
  ASSERT_EQ(kMfdProtocolKind, Kind());
  // No DVC.INI: the port is detected; the dot-matrix printer answers on COM3.
  ASSERT_EQ(1, device_->Connect(5));
  EXPECT_EQ(kMatrixProtocolKind, Kind());
  EXPECT_EQ(1, +device_->printerConnected);
  EXPECT_EQ(0, +device_->pollEnabled);
  EXPECT_EQ(3, +device_->link->portNumber);
  EXPECT_STREQ("IF R-6400IIE", device_->block->identification.modelName);
  EXPECT_EQ(10, +device_->statusArea.capacity.PaymentMethodCapacity);
  EXPECT_EQ(device_->driver->LinkB(), device_->currentLink);
  EXPECT_EQ(1u, Count(SpyLog(), "**********  ECF matricial !"));
  EXPECT_EQ(0u, Count(SpyLog(), "**********  ECF MFD !"));

  // A dot-matrix printer connected once is not reconnected by the device thread, even past its
  // poll deadline (7 s, 0.7 s at this time scale) and with the printer gone silent.
  Speeds(kSilentBaud, kSilentBaud);
  platform::SleepMs(15000);
  EXPECT_EQ(0u, Count(SpyLog(), "********** Tenta comunicar com o ECF."));
  EXPECT_EQ(1, +device_->printerConnected);
  EXPECT_EQ(kMatrixProtocolKind, Kind());

  // The next connection: the dot-matrix printer is gone, the MFD printer answers on COM7.
  Speeds(kSilentBaud, 9600);
  ASSERT_EQ(1, device_->Connect(5));
  EXPECT_EQ(kMfdProtocolKind, Kind());
  EXPECT_EQ(1, +device_->printerConnected);
  EXPECT_EQ(7, +device_->link->portNumber);
  EXPECT_EQ(device_->driver->LinkB(), device_->currentLink);
  EXPECT_EQ(1u, Count(SpyLog(), "**********  ECF MFD !"));
  EXPECT_NE(std::string(device_->block->identification.modelName).find("IF QM"), std::string::npos)
      << device_->block->identification.modelName;
}

// The swap at the device thread's poll: the printer is off when the program connects, so the
// connection fails and the device thread takes the reconnection over. Its first five attempts
// (mode 130) find the port closed and do not detect; the sixth (mode 131) detects the dot-matrix
// printer that was switched on meanwhile, and the device thread itself swaps the driver, between
// two poll rounds, and identifies the printer. The caller does nothing but wait.
TEST_F(FamilySwapTest, ThePollOfTheDeviceThreadSwapsTheDriverWhenItDetectsADotMatrixPrinter) {
  Printers(5, kSilentBaud, 6, kSilentBaud);
  NewDevice();
  ASSERT_EQ(kMfdProtocolKind, Kind());
  ASSERT_EQ(0, device_->Connect(5));
  {
    LineLockHold line(device_->LineExchangeLock());
    EXPECT_EQ(kMfdProtocolKind, Kind());
    EXPECT_EQ(0, device_->printerConnected.load());
    EXPECT_EQ(1, +device_->pollEnabled);
  }

  Speeds(9600, kSilentBaud);
  for (int waited = 0;
       waited < 600 && (device_->printerConnected.load() == 0 || device_->connectInProgress != 0); ++waited)
    platform::SleepMs(500);
  ASSERT_EQ(1, device_->printerConnected.load());
  {
    // The device thread's poll rewrites these fields in its rounds: read under the line's lock.
    LineLockHold line(device_->LineExchangeLock());
    EXPECT_EQ(kMatrixProtocolKind, Kind());
    EXPECT_EQ(5, +device_->link->portNumber);
    EXPECT_EQ(device_->driver->LinkA(), device_->linkA);
    EXPECT_EQ(device_->driver->LinkB(), device_->linkB);
    EXPECT_EQ(device_->driver->LinkB(), device_->currentLink);
    EXPECT_STREQ("IF R-6400IIE", device_->block->identification.modelName);
    EXPECT_EQ(10, +device_->statusArea.capacity.PaymentMethodCapacity);
  }
  const std::string log = SpyLog();
  EXPECT_EQ(1u, Count(log, "**********  ECF matricial !"));
  EXPECT_EQ(0u, Count(log, "**********  ECF MFD !"));
  // Six attempts of the device thread: the swap came with the sixth, after its detection.
  EXPECT_EQ(6u, Count(log, "********** Tenta comunicar com o ECF."));
  const size_t lastAttempt = log.rfind("********** Tenta comunicar com o ECF.");
  const size_t swap = log.find("**********  ECF matricial !");
  ASSERT_NE(std::string::npos, swap);
  EXPECT_LT(lastAttempt, swap);
  // That attempt swept the ports, and the dot-matrix printer answered on COM5.
  const size_t answer = log.find("********** Veio resposta na porta: COM5", lastAttempt);
  EXPECT_LT(log.find("********** Enviando registro para a Porta: COM5", lastAttempt), answer);
  EXPECT_LT(answer, swap);
  EXPECT_LT(swap, log.find("********** dados lidos!", swap));

  // Connected, the device thread leaves the connection alone: the dot-matrix driver stays.
  platform::SleepMs(3000);
  EXPECT_EQ(6u, Count(SpyLog(), "********** Tenta comunicar com o ECF."));
  LineLockHold line(device_->LineExchangeLock());
  EXPECT_EQ(kMatrixProtocolKind, Kind());
}

// And back: a dot-matrix printer that the detection finds but whose mechanism the identification
// does not know ('A') leaves the dot-matrix driver in place without a connection, so the device
// thread keeps trying. Once that printer is gone and an MFD printer answers on another port, the
// device thread's sixth attempt detects it and swaps back to the MFD driver.
TEST_F(FamilySwapTest, ThePollOfTheDeviceThreadSwapsBackWhenItDetectsAnMfdPrinter) {
  Printers(5, 9600, 6, kSilentBaud);
  EXPECT_EQ("ok\n", matrixControl_->Execute("mechanism A"));
  NewDevice();
  ASSERT_EQ(0, device_->Connect(5));
  {
    LineLockHold line(device_->LineExchangeLock());
    EXPECT_EQ(kMatrixProtocolKind, Kind());
    EXPECT_EQ(1, +device_->pollEnabled);
  }
  const size_t attemptsBefore = Count(SpyLog(), "********** Tenta comunicar com o ECF.");

  Speeds(kSilentBaud, 9600);
  for (int waited = 0;
       waited < 600 && (device_->printerConnected.load() == 0 || device_->connectInProgress != 0); ++waited)
    platform::SleepMs(500);
  ASSERT_EQ(1, device_->printerConnected.load());
  {
    LineLockHold line(device_->LineExchangeLock());
    EXPECT_EQ(kMfdProtocolKind, Kind());
    EXPECT_EQ(6, +device_->link->portNumber);
    EXPECT_EQ(device_->driver->LinkB(), device_->currentLink);
    EXPECT_NE(std::string(device_->block->identification.modelName).find("IF QM"), std::string::npos)
        << device_->block->identification.modelName;
  }
  const std::string log = SpyLog();
  EXPECT_EQ(1u, Count(log, "**********  ECF matricial !"));
  EXPECT_EQ(1u, Count(log, "**********  ECF MFD !"));
  EXPECT_EQ(attemptsBefore + 6, Count(log, "********** Tenta comunicar com o ECF."));
  const size_t swap = log.find("**********  ECF MFD !");
  EXPECT_LT(log.rfind("********** Tenta comunicar com o ECF."), swap);
  EXPECT_LT(log.rfind("********** Veio resposta na porta: COM6"), swap);
}

#endif

}  // namespace
