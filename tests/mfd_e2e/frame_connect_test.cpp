// The API frame's enter step against the emulated MFD printer: with no device object the first
// gated call builds it through the start-up loader, waits for the printer to come on line and
// holds the lock; with the printer's cable pulled the call is refused with 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "device/connection_ini.h"
#include "device/ui_device.h"
#include "frame/api_frame.h"
#include "frame/connection_supervision.h"
#include "frame/result_mapping.h"
#include "frame/settings.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "support/api_log.h"
#include "support/thread_state.h"
#include "testlib/control_client.h"
#include "testlib/temp_root.h"

#if VELTECF_IN_PROCESS_EMULATOR
#include "emulator/mfd_control.h"
#include "emulator/mfd_wire.h"
#include "emulator/pty_port.h"
#endif

namespace {

constexpr int kPort = 7;

class FrameConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedSilent_ = g_silentMode;
    savedSwitch1_ = g_windowSwitch1;
    savedSwitch2_ = g_windowSwitch2;
    g_windowSwitch1 = g_windowSwitch2 = 0;
    g_silentMode = 1;
    ResetApiLogForTests();
    ResetApiFrameForTests();
    ResetResultMappingForTests();
    ResetConnectionSupervisionForTests();
    const char* directory = std::getenv("VELTECF_EMULATOR_DIR");
    if (directory != nullptr && *directory != '\0') {
      client_.reset(new testlib::ControlClient(directory));
      const char* link = std::getenv("VELTECF_EMULATOR_LINK");
      if (link != nullptr && *link != '\0') root_.LinkComPort(kPort, link);
    } else {
#if VELTECF_IN_PROCESS_EMULATOR
      StartEmulatorHere();
#else
      GTEST_SKIP() << "no emulated printer: run under the ecf-emulator program (VELTECF_EMULATOR_DIR unset)";
#endif
    }
    for (int com = 1; com <= 20; ++com) {
      std::error_code ec;
      std::string link = root_.HostDirectory() + "/dosdevices/com" + std::to_string(com);
      if (com != kPort && !std::filesystem::is_symlink(link, ec)) root_.LinkComPort(com, root_.HostDirectory() + "/missing");
    }
    client_->Command("reset");
    ASSERT_TRUE(testlib::WriteWholeFile(root_.Path("pdv\\PDV.EXE"), "program"));
    ASSERT_TRUE(testlib::WriteWholeFile(root_.Path("pdv\\DVC.INI"),
                                        "[COMUNICAÇÃO]\r\nPORTA= COM7\r\nVELOCIDADE= 9600\r\n"));
    platform::SetProgramPathForTests(root_.Path("pdv\\PDV.EXE").c_str());
    SetApplicationDirectory();
    CreateApiSemaphore();
  }

  void TearDown() override {
    if (TheDevice != nullptr) {
      DeviceFacade* device = TheDevice;
      TheDevice = nullptr;
      delete device;
    }
    ThreadState = 0;
    platform::SetTimeScale(1);
    platform::SetProgramPathForTests("");
    SetApplicationDirectory();
    g_silentMode = savedSilent_;
    g_windowSwitch1 = savedSwitch1_;
    g_windowSwitch2 = savedSwitch2_;
#if VELTECF_IN_PROCESS_EMULATOR
    if (server_) server_->Stop();
    if (wire_) wire_->Stop();
#endif
  }

#if VELTECF_IN_PROCESS_EMULATOR
  void StartEmulatorHere() {
    std::string error;
    ASSERT_TRUE(pty_.Open(&error)) << error;
    ASSERT_TRUE(pty_.LinkAt(root_.HostDirectory() + "/dosdevices/com" + std::to_string(kPort), &error)) << error;
    std::string control = root_.HostDirectory() + "/emulator-control";
    std::filesystem::create_directories(control);
    wire_.reset(new emulator::MfdWire(&pty_));
    server_.reset(new emulator::MfdControlServer(wire_.get(), control));
    wire_->Start();
    server_->Start();
    client_.reset(new testlib::ControlClient(control));
  }
  emulator::PtyPort pty_;
  std::unique_ptr<emulator::MfdWire> wire_;
  std::unique_ptr<emulator::MfdControlServer> server_;
#endif

  testlib::TempRoot root_;
  std::unique_ptr<testlib::ControlClient> client_;
  uint8_t savedSilent_ = 0;
  int32_t savedSwitch1_ = 0;
  int32_t savedSwitch2_ = 0;
};

TEST_F(FrameConnectTest, TheFirstGatedCallBuildsTheDeviceAndWaitsForThePrinter) {
  ASSERT_EQ(nullptr, TheDevice);
  const int32_t r = EnterApiCall(0);
  ASSERT_EQ(1, r);
  ASSERT_NE(nullptr, TheDevice);
  DeviceFacade* device = TheDevice;
  const uint16_t onLine = device->statusArea.capacity.NonFiscalTotalizerCapacity;
  EXPECT_NE(0, onLine);
  EXPECT_EQ(2, ConnectMode);
  // The lock is held until the leave step.
  EXPECT_FALSE(std::string(LogTrail).find("[[[ Erro de comunicacao") != std::string::npos);
  ResetApiLogForTests();
  EXPECT_EQ(1, LeaveApiCall(1));
  EXPECT_EQ("retorno: 1\r\n", std::string(LogTrail));

  // A second call finds the device on line at once.
  EXPECT_EQ(1, EnterApiCall(1));
  EXPECT_EQ(device, static_cast<DeviceFacade*>(TheDevice));
  EXPECT_EQ(0, LeaveApiCall(256));
}

TEST_F(FrameConnectTest, WithThePrinterOffTheCallIsNotExecuted) {
  platform::SetTimeScale(20);
  client_->Command("pull");
  EXPECT_EQ(0, EnterApiCall(0));
  ResetApiLogForTests();
  EXPECT_EQ(0, ReturnNotExecuted());
  EXPECT_EQ("retorno: 0\r\n", std::string(LogTrail));
  // The lock was released by the refused enter step.
  ASSERT_EQ(1, AcquireApiSemaphore());
  ReleaseApiSemaphore();
  client_->Command("plug");
}

}  // namespace
