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
#include "emulated_printer.h"
#include "frame/api_frame.h"
#include "frame/connection_supervision.h"
#include "frame/result_mapping.h"
#include "frame/the_device.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "support/api_log.h"
#include "support/thread_state.h"
#include "testlib/temp_root.h"

namespace {

using e2e::EmulatedPrinterTest;
using e2e::OtherPorts;

class FrameConnectTest : public EmulatedPrinterTest {
 protected:
  void SetUp() override {
    QuietWindows();
    ResetApiFrameForTests();
    ResetResultMappingForTests();
    ResetConnectionSupervisionForTests();
    ReachPrinter(OtherPorts::kMissing);
    if (IsSkipped() || HasFatalFailure()) return;
    CreateApiSemaphore();
  }

  void TearDown() override {
    if (TheDevice != nullptr) {
      DeviceFacade* device = TheDevice;
      TheDevice = nullptr;
      delete device;
    }
    platform::SetTimeScale(1);
    LeavePrinter();
  }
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
