// Closing the port: nothing to close, a device thread that never stands by (the object stays),
// and a close whose thread stands by (the object goes, the transport back to serial, the MFD
// driver's TX/RX thread joined before the object's destruction starts).
#include "operations/sale/port_operations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "frame/result_mapping.h"
#include "frame/the_device.h"
#include "link/device_thread.h"
#include "operations/sale_test_device.h"
#include "platform/clock.h"
#include "protocol/mfd_link.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/thread_state.h"

namespace {

// A device object with the MFD driver, which runs the TX/RX thread; its destruction records
// whether that thread was joined before it began (a thread still running, or ended but never
// joined, would log through an object being torn down).
class ObservedDevice : public UiDevice {
 public:
  ObservedDevice(const char* workPath, bool* joinedFirst)
      : UiDevice(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0, workPath), joinedFirst_(joinedFirst) {}
  ~ObservedDevice() override { *joinedFirst_ = !MfdMailbox.thread.IsRunning() && !MfdMailbox.thread.Join(0); }

 private:
  bool* joinedFirst_;
};

class PortOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetApiLogForTests();
    ResetResultMappingForTests();
    // The standby waits are long; the test scale makes them short.
    platform::SetTimeScale(50);
  }
  void TearDown() override {
    platform::SetTimeScale(1);
    ThreadState = 0;
    ThreadEntered = 0;
    SetDriverFactory(nullptr);
    if (TheDevice != nullptr) {
      delete TheDevice;
      TheDevice = nullptr;
    }
  }

  // A device object as the connect procedure leaves it, owned by TheDevice.
  void MakeDevice() {
    SetDriverFactory(&saletest::BuildSaleDriver);
    TheDevice = new UiDevice(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0, root_.Path("work").c_str());
  }

  // The device thread's part of a close: it acknowledges the standby request.
  static void AcknowledgeStandby(const std::atomic<bool>& stop) {
    while (!stop.load()) {
      int32_t asked = 1;
      if (ThreadState.compare_exchange_strong(asked, 2)) break;
      std::this_thread::yield();
    }
  }

  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  testlib::TempRoot root_;
};

TEST_F(PortOperationsTest, NothingToCloseAnswersMinus10AfterItsLine) {
  LastError = 55;
  EXPECT_EQ(kClosePortNoDevice, FechaPortaSerial());
  EXPECT_EQ(0, LastError);
  EXPECT_EQ(1, Count(LogTrail, "função:  ECF_FechaPortaSerial()")) << LogTrail;
}

TEST_F(PortOperationsTest, AThreadThatNeverStandsByKeepsTheObject) {
  MakeDevice();
  UiDevice* device = TheDevice;
  ThreadEntered = 0;  // the device thread never ran: it cannot acknowledge the standby
  EXPECT_EQ(kClosePortThreadBusy, FechaPortaSerial());
  EXPECT_EQ(device, TheDevice);
}

TEST_F(PortOperationsTest, AThreadThatStandsByLetsTheObjectGoAndTheTransportBecomesSerial) {
  MakeDevice();
  Settings().link.transportChoice = 1;
  // The device thread's part: it acknowledges the standby request.
  ThreadEntered = 1;
  std::atomic<bool> stop{false};
  std::thread deviceThread([&] {
    while (!stop.load()) {
      int32_t asked = 1;
      if (ThreadState.compare_exchange_strong(asked, 2)) break;
      std::this_thread::yield();
    }
  });
  EXPECT_EQ(1, FechaPortaSerial());
  stop = true;
  deviceThread.join();
  EXPECT_EQ(nullptr, TheDevice);
  EXPECT_EQ(0, Settings().link.transportChoice);
  // A second close finds nothing.
  EXPECT_EQ(kClosePortNoDevice, FechaPortaSerial());
  EXPECT_EQ(2, Count(LogTrail, "função:  ECF_FechaPortaSerial()")) << LogTrail;
}

TEST_F(PortOperationsTest, TheCloseJoinsTheTxRxThreadBeforeTheObjectGoes) {
  bool joinedFirst = false;
  SetDriverFactory(nullptr);
  TheDevice = new ObservedDevice(root_.Path("work").c_str(), &joinedFirst);
  ASSERT_TRUE(MfdMailbox.thread.IsRunning());
  ThreadEntered = 1;
  std::atomic<bool> stop{false};
  std::thread deviceThread([&] { AcknowledgeStandby(stop); });
  EXPECT_EQ(1, FechaPortaSerial());
  stop = true;
  deviceThread.join();
  EXPECT_EQ(nullptr, TheDevice);
  EXPECT_TRUE(joinedFirst);
  EXPECT_FALSE(MfdMailbox.thread.IsRunning());
}

}  // namespace

namespace {

struct LiaisonKPathCase {
  const char* path;
  const char* workPath;
};

TEST(LiaisonKPathTest, AFolderNameIsTakenFromTheRootAndLongPathsAreCut) {
  const LiaisonKPathCase cases[] = {
      {"", ""},
      {"LOJA", "\\LOJA"},
      {"\\PDV\\LOJA", "\\PDV\\LOJA"},
      {"C:\\PDV", "C:\\PDV"},
      {"AB", "\\AB"},
      {"PDV\\LOJA", "\\PDV\\LOJA"},
  };
  for (const LiaisonKPathCase& c : cases) {
    char built[kWorkPathTextSize];
    BuildLiaisonKPath(c.path, built);
    EXPECT_STREQ(c.workPath, built) << c.path;
  }
  std::string longName(300, 'x');
  char built[kWorkPathTextSize];
  BuildLiaisonKPath(longName.c_str(), built);
  EXPECT_EQ("\\" + std::string(259, 'x'), std::string(built));
}

TEST_F(PortOperationsTest, AFlagWithoutAPathAnswersMinus2AndWritesNothing) {
  Settings().logs.logMode = 1;
  EXPECT_EQ(kOpenPathMissing, AbreLiaisonK(1, ""));
  EXPECT_EQ(kOpenPathMissing, AbreLiaisonK(2, nullptr));
  EXPECT_EQ(std::string(), std::string(LogTrail));
  Settings().logs.logMode = 0;
}

}  // namespace
