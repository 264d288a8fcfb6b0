// The connect procedure's flag bits over in-memory ports with the test driver (the quick check,
// the hook on failure, the detection on the current port only, the device thread's own call), and
// the detection over a remote transport.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "device/device_facade.h"
#include "device/printer_detection.h"
#include "device/test_driver.h"
#include "link/device_thread.h"
#include "link/link_selector.h"
#include "platform/clock.h"
#include "platform/memory_serial_port.h"
#include "platform/module.h"
#include "settings/settings.h"
#include "support/byte_stream.h"
#include "support/thread_state.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

using testlib::TestDriver;

const std::string kProbe = "\x1b.271}";

// A test printer that notes what the connect procedure set up around the status read and the
// identification; `answers` says whether the status read is answered, `identifies` whether the
// data can be loaded.
class ObservingDriver : public TestDriver {
 public:
  ObservingDriver(DeviceFacade* device, int32_t kind) : TestDriver(device, kind), device_(device) {}

  bool RefreshStatus() override {
    statusByteTimeout = device_->link->byteTimeout;
    statusInterrupts = ThreadInterruptCount.load();
    return answers;
  }
  bool Identify(int32_t flags) override {
    identifyReplyTimeout = device_->currentLink != nullptr ? device_->currentLink->nextReplyTimeout : 0;
    TestDriver::Identify(flags);
    return identifies;
  }

  std::atomic<bool> answers{true};
  std::atomic<bool> identifies{true};
  std::atomic<uint32_t> statusByteTimeout{0};
  std::atomic<uint32_t> identifyReplyTimeout{0};
  std::atomic<int32_t> statusInterrupts{-1};

 private:
  DeviceFacade* device_;
};

std::unique_ptr<ProtocolDriver> BuildObservingDriver(DeviceFacade* device, int32_t kind, const char*) {
  return std::make_unique<ObservingDriver>(device, kind);
}

int g_hookCalls = 0;
int32_t CountHook(DeviceFacade*) {
  return ++g_hookCalls;
}

class DeviceConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testlib::WriteWholeFile(root_.Path("pdv\\PDV.EXE"), "program"));
    platform::SetProgramPathForTests(root_.Path("pdv\\PDV.EXE").c_str());
    SetApplicationDirectory();
    Settings().windows.silentMode = 1;
    Settings().link.dsrTestEnabled = 0;
    Settings().link.ctsTestEnabled = 0;
    SetDriverFactory(&BuildObservingDriver);
    // COM1 is the printer's port, COM2 another existing port; the others are missing.
    platform::InstallMemorySerialPort(1, &com1_);
    platform::InstallMemorySerialPort(2, &com2_);
    // The sweeps over silent ports run at a fast clock.
    platform::SetTimeScale(20);
    g_hookCalls = 0;
  }
  void TearDown() override {
    device_.reset();
    platform::InstallMemorySerialPort(1, nullptr);
    platform::InstallMemorySerialPort(2, nullptr);
    platform::SetTimeScale(1);
    SetDriverFactory(nullptr);
    ThreadState = 0;
    platform::SetProgramPathForTests("");
    SetApplicationDirectory();
  }

  // The device with its link at COM1 and 9600 baud, as DVC.INI would set them.
  ObservingDriver& Build(int32_t transportMode = 0) {
    device_ = std::make_unique<DeviceFacade>(nullptr, 0, 0, kDeviceSkipSiblingLibrary, transportMode, 0,
                                             root_.Path("work").c_str());
    EXPECT_TRUE(device_->IsUsable());
    device_->link->portNumber = 1;
    device_->link->speedSetting = 1;
    return Driver();
  }
  ObservingDriver& Driver() { return *static_cast<ObservingDriver*>(device_->driver.get()); }
  static bool Probed(platform::MemorySerialPort& port) { return port.Sent().find(kProbe) != std::string::npos; }

  testlib::TempRoot root_;
  platform::MemorySerialPort com1_, com2_;
  std::unique_ptr<DeviceFacade> device_;

 private:
  testlib::SettingsScope settings_;
};

TEST_F(DeviceConnectTest, QuickCheckShortensTheAcknowledgementWaitAndTheIdentification) {
  ObservingDriver& driver = Build();
  const uint16_t ackWait = device_->link->byteTimeout;
  const uint32_t replyTimeout = device_->linkB->defaultReplyTimeout;
  ASSERT_NE(1000u, ackWait);
  ASSERT_NE(5000u, replyTimeout);

  ASSERT_EQ(1, device_->Connect(2));
  EXPECT_EQ(1000u, driver.statusByteTimeout.load());
  EXPECT_EQ(ackWait, device_->link->byteTimeout);  // back after the status read
  EXPECT_EQ(5000u, driver.identifyReplyTimeout.load());

  ASSERT_EQ(1, device_->Connect(0));
  EXPECT_EQ(ackWait, driver.statusByteTimeout.load());
  EXPECT_EQ(replyTimeout, driver.identifyReplyTimeout.load());
}

TEST_F(DeviceConnectTest, ParametersChangedHookRunsOnFailureOnlyWithFlag4) {
  ObservingDriver& driver = Build();
  device_->parametersChangedHook = &CountHook;
  const struct {
    uint16_t flags;
    bool answers;
    int hookCalls;
  } cases[] = {{0, false, 0}, {4, false, 1}, {0, true, 1}, {4, true, 1}};
  for (const auto& c : cases) {
    driver.answers = c.answers;
    g_hookCalls = 0;
    EXPECT_EQ(c.answers ? 1 : 0, device_->Connect(c.flags));
    EXPECT_EQ(c.hookCalls, g_hookCalls) << "flags " << c.flags << " answers " << c.answers;
  }
  device_->parametersChangedHook = nullptr;
}

TEST_F(DeviceConnectTest, Flag16DetectsOnTheCurrentPortOnly) {
  // The status read not answered: flag 16 probes COM1, the link's port, and flag 1 every port.
  const struct {
    uint16_t flags;
    bool answers;
    bool com2Probed;
  } cases[] = {{16, false, false}, {1, false, true},
               // The identification failed: the detection that follows obeys 16 too, and runs
               // over every port without it, whatever the other flags.
               {16, true, false}, {0, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    ObservingDriver& driver = Build();
    driver.answers = c.answers;
    driver.identifies = false;
    com1_.TakeSent();
    com2_.TakeSent();
    EXPECT_EQ(0, device_->Connect(c.flags));
    EXPECT_TRUE(Probed(com1_));
    EXPECT_EQ(c.com2Probed, Probed(com2_));
    EXPECT_EQ(410, +device_->block->identification.condition.code);
    device_.reset();
  }
}

TEST_F(DeviceConnectTest, Flag128LeavesTheDeviceThreadAndTheChequeAlone) {
  ObservingDriver& driver = Build();
  ASSERT_EQ(1, device_->Connect(5));
  DeviceThread* thread = device_->deviceThread;
  ASSERT_NE(nullptr, thread);
  // A cheque left in the station (the printing record's flag at position 314).
  const size_t chequeFlag = 314 - offsetof(PrintingRecord, flags);
  device_->block->printing.flags[chequeFlag] = 1;

  // The thread is suspended (as an exchange suspends it); the device thread's own call neither
  // suspends nor resumes it, nor ejects the cheque.
  bool interrupted = false;
  for (int i = 0; i < 1000 && !interrupted; ++i) {
    device_->InterruptThread();
    interrupted = ThreadInterruptCount.load() == 1;
    if (!interrupted) platform::SleepMs(platform::TimeScale());
  }
  ASSERT_TRUE(interrupted);
  const size_t callsBefore = driver.Calls().size();
  ASSERT_EQ(1, device_->Connect(kConnectPollMode));
  EXPECT_EQ(1, ThreadInterruptCount.load());
  EXPECT_TRUE(thread->IsSuspended());
  for (size_t i = callsBefore; i < driver.Calls().size(); ++i)
    EXPECT_EQ(std::string::npos, driver.Calls()[i].find("cancel cheque")) << driver.Calls()[i];

  // Any other caller's connection resumes the thread at its end and releases the cheque.
  ASSERT_EQ(1, device_->Connect(0));
  EXPECT_EQ(0, ThreadInterruptCount.load());
  EXPECT_FALSE(thread->IsSuspended());
  bool released = false;
  for (size_t i = callsBefore; i < driver.Calls().size(); ++i)
    released = released || driver.Calls()[i].find("cancel cheque") != std::string::npos;
  EXPECT_TRUE(released);
}

// The far side of a remote transport: it answers the detection record with its frame.
class ServingInstance : public CharDevice {
 public:
  explicit ServingInstance(std::string reply) : reply_(std::move(reply)) {}
  uint16_t GetChar() override {
    if (!recordSeen_ || at_ >= reply_.size()) return kNoChar;
    return static_cast<uint8_t>(reply_[at_++]);
  }
  void WriteChar(uint8_t byte) override {
    received_ += static_cast<char>(byte);
    recordSeen_ = received_.find(kProbe) != std::string::npos;
  }
  const std::string& Received() const { return received_; }

 private:
  std::string reply_;
  std::string received_;
  size_t at_ = 0;
  bool recordSeen_ = false;
};

// A frame of the given length from '.' to '}' with the family letter at position 124 and none of
// the serial content test's marks.
std::string RemoteFrame(size_t length, char family = 'M') {
  std::string text = ".";
  text.resize(124, 'x');
  text += family;
  text.resize(length - 1, 'y');
  return text + "}";
}

TEST_F(DeviceConnectTest, RemoteDetectionAcceptsAFrameByItsLengthAlone) {
  Build(kTransportFiles);
  const struct {
    std::string reply;
    int16_t found;
  } cases[] = {
      {RemoteFrame(128), 1}, {RemoteFrame(130), 1}, {RemoteFrame(132), 1},
      {RemoteFrame(127), 0}, {RemoteFrame(133), 0}, {"", 0},
  };
  for (const auto& c : cases) {
    ServingInstance far(c.reply);
    EXPECT_EQ(c.found, DetectThroughServingInstance(*device_, far)) << c.reply.size();
    EXPECT_EQ(kProbe, far.Received());
    EXPECT_EQ(kMfdProtocolKind, device_->driver->GetProtocolKind());
  }
  // A dot-matrix printer behind the serving instance: its driver replaces the MFD one.
  ServingInstance matrix(RemoteFrame(130, 'C'));
  EXPECT_EQ(1, DetectThroughServingInstance(*device_, matrix));
  EXPECT_EQ(kMatrixProtocolKind, device_->driver->GetProtocolKind());
}

TEST_F(DeviceConnectTest, RemoteDetectionLeavesThePortsAndTheLinkAsTheyAre) {
  Build(kTransportFiles);
  device_->link->portNumber = 0;
  device_->link->speedSetting = 0;
  uint16_t port = 77;
  uint32_t baud = 77;
  // No serving instance answers the shared files: the transport opens, its keep-alive waits
  // 8000 ms for a status that never comes, and there is no printer; no serial speed is swept.
  const uint32_t start = platform::TickCount();
  EXPECT_EQ(0, device_->DetectPrinter(0, &port, &baud));
  const uint32_t took = platform::TickCount() - start;
  EXPECT_GE(took, 8000u);
  EXPECT_LT(took, 20000u);
  EXPECT_EQ(77, port);
  EXPECT_EQ(77u, baud);
  EXPECT_EQ(0, device_->link->portNumber);
  EXPECT_EQ(0, device_->link->speedSetting);
  EXPECT_EQ(1, device_->link->file.open);
  EXPECT_EQ(0, com1_.OpenCount());
  EXPECT_EQ(0, com2_.OpenCount());
}

}  // namespace
