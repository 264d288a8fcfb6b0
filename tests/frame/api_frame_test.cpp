// The API frame: the lock between two threads, the enter step's refusals, the leave step's
// "retorno" line, the foreground restore, the version text and ParseIntPrefix.
#include "frame/api_frame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "device/connection_ini.h"
#include "frame/connection_supervision.h"
#include "frame/frame_services.h"
#include "frame/result_mapping.h"
#include "frame/startup_loader.h"
#include "frame/the_device.h"
#include "frame_test_device.h"
#include "link/device_thread.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "platform/sync.h"
#include "protocol/mfd_register_replies.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/thread_state.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr char kBusyLine[] = "[[[ Chamada do aplicativo abaixo nao executada - retorno 0: biblioteca ocupada ]]]\r\n";

std::string Trail() {
  return std::string(LogTrail);
}

class ApiFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetApiLogForTests();
    ResetApiFrameForTests();
    ResetResultMappingForTests();
    CreateApiSemaphore();
  }
  void TearDown() override {
    platform::SetTimeScale(1);
    ResetApiFrameForTests();
  }
};

// A second thread holds the lock for holdMs library milliseconds.
class LockHolder {
 public:
  explicit LockHolder(uint32_t holdMs) : holdMs_(holdMs) {
    thread_ = std::thread([this] {
      taken_ = AcquireApiSemaphore();
      held_.Release();
      platform::SleepMs(holdMs_);
      ReleaseApiSemaphore();
    });
    held_.Wait(platform::kWaitForever);
  }
  ~LockHolder() { thread_.join(); }
  int32_t Taken() const { return taken_; }

 private:
  uint32_t holdMs_;
  int32_t taken_ = 0;
  platform::Semaphore held_{0, 1};
  std::thread thread_;
};

TEST_F(ApiFrameTest, ACallerGivesUpAfterFourSecondsOfAHeldLock) {
  platform::SetTimeScale(5);
  {
    LockHolder holder(5000);
    ASSERT_EQ(1, holder.Taken());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, EnterApiCall(0));
    const auto realMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // Four waits of 1000 library milliseconds, 200 real milliseconds each.
    EXPECT_GE(realMs, 700);
    EXPECT_EQ(std::string(kBusyLine), Trail());
  }
  ResetApiLogForTests();
  {
    LockHolder holder(2000);
    EXPECT_EQ(1, AcquireApiSemaphore());
    ReleaseApiSemaphore();
    EXPECT_EQ("", Trail());
  }
}

TEST_F(ApiFrameTest, TwoCallersNeverHoldTheLockTogether) {
  platform::SetTimeScale(5);
  LockHolder holder(300);
  EXPECT_EQ(1, AcquireApiSemaphore());
  // The holder has released: a third taker finds the lock held by this thread.
  std::thread third([] { EXPECT_EQ(0, AcquireApiSemaphore()); });
  third.join();
  ReleaseApiSemaphore();
}

TEST_F(ApiFrameTest, TheClosedMarkLastsUntilTheNextRequest) {
  EXPECT_TRUE(ApiSemaphoreExists());
  ASSERT_EQ(1, AcquireApiSemaphore());
  EXPECT_EQ(0, LeaveClosePortCall(0));
  CloseApiSemaphore();
  EXPECT_FALSE(ApiSemaphoreExists());
  ASSERT_EQ(1, AcquireApiSemaphore());
  EXPECT_TRUE(ApiSemaphoreExists());
  ReleaseApiSemaphore();
  EXPECT_EQ("retorno: 0\r\n", Trail());
}

TEST_F(ApiFrameTest, LeaveApiCallLogsAndAdjustsTheValue) {
  const struct {
    int32_t value;
    bool alreadyLogged;
    int32_t result;
    const char* trail;
  } cases[] = {
      {256, false, 0, ""},
      {-2, false, -2, "retorno: -2\r\n"},
      {255, false, 255, "retorno: 255\r\n"},
      {1, false, 1, "retorno: 1\r\n"},
      {300, false, 44, ""},
      {-70000, false, -70000, "retorno: -70000\r\n"},
      // An export that logged its own result (ECF_AbreLiaisonK's -2) passes the flag.
      {-2, true, -2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ResetApiLogForTests();
    ASSERT_EQ(1, AcquireApiSemaphore());
    EXPECT_EQ(c.result, LeaveApiCall(c.value, c.alreadyLogged));
    EXPECT_EQ(std::string(c.trail), Trail());
    // The lock was released.
    ASSERT_EQ(1, AcquireApiSemaphore());
    ReleaseApiSemaphore();
  }
}

TEST_F(ApiFrameTest, ReturnNotExecutedLeavesTheLockAlone) {
  ASSERT_EQ(1, AcquireApiSemaphore());
  EXPECT_EQ(0, ReturnNotExecuted());
  EXPECT_EQ("retorno: 0\r\n", Trail());
  std::thread other([] { EXPECT_EQ(0, AcquireApiSemaphore()); });
  platform::SetTimeScale(20);
  other.join();
  ReleaseApiSemaphore();
}

TEST_F(ApiFrameTest, APendingResetRefusesOneCallWithoutTouchingThePrinter) {
  frametest::FrameDevice device;
  UiDevice* before = TheDevice;
  ResetPending = 1;
  EXPECT_EQ(0, EnterApiCallEx(0, 0));
  EXPECT_EQ(0, ResetPending);
  EXPECT_EQ(before, TheDevice);
  EXPECT_EQ("", Trail());
  EXPECT_TRUE(device.Driver().Calls().empty());
  // The lock was released.
  ASSERT_EQ(1, AcquireApiSemaphore());
  ReleaseApiSemaphore();
}

// Test printers that never answer, counted as the loader builds them.
int32_t g_builtDrivers = 0;
std::unique_ptr<ProtocolDriver> BuildAbsentPrinter(DeviceFacade* device, int32_t kind, const char*) {
  ++g_builtDrivers;
  auto driver = std::make_unique<testlib::TestDriver>(device, kind);
  driver->printerPresent = false;
  return driver;
}

// The start-up loader's surroundings for one test: a program directory with its VELTRANOX.INI,
// silent boxes, a faster clock; the loader's settings and any device object are put back after.
class LoaderScope {
 public:
  LoaderScope() : program_(root_.Path("pdv\\PDV.EXE")) {
    testlib::WriteWholeFile(program_, "program");
    platform::SetProgramPathForTests(program_.c_str());
    SetApplicationDirectory();
    Settings().windows.silentMode = 1;
    Settings().windows.windowSwitch1 = Settings().windows.windowSwitch2 = 0;
    platform::SetTimeScale(10);
    SetDriverFactory(&BuildAbsentPrinter);
  }
  ~LoaderScope() {
    if (TheDevice != nullptr) {
      StandbyThread(TheDevice);
      delete TheDevice;
      TheDevice = nullptr;
    }
    ThreadState = 0;
    SetDriverFactory(nullptr);
    platform::SetProgramPathForTests("");
    SetApplicationDirectory();
  }
  bool WriteIni(const std::string& text) const {
    return testlib::WriteWholeFile(root_.Path("pdv\\VELTRANOX.INI"), text);
  }

 private:
  testlib::SettingsScope settings_;
  testlib::TempRoot root_;
  std::string program_;
};

// A device object that ECF_FechaPortaSerial could not destroy is still set when a reset is
// pending: the next EnterApiCall lets it go without a line, the call after it builds a new one.
// Here no printer answers, so the loader drops the new object again: -8, and the call returns 0
// without the communication line.
TEST_F(ApiFrameTest, APendingResetDropsTheDeviceAndTheNextCallBuildsANewOne) {
  LoaderScope loader;
  ASSERT_TRUE(loader.WriteIni("[Sistema]\r\nConectaBack=S\r\nLog=N\r\n"));
  const int32_t driversBefore = testlib::TestDriver::liveCount;

  // The open kept the device object (ConectaBack) with its thread running; the close that
  // should have destroyed it did not.
  g_builtDrivers = 0;
  EXPECT_FALSE(LoadConfigurationAndConnect("", ""));
  ASSERT_NE(nullptr, TheDevice);
  ASSERT_EQ(1, g_builtDrivers);
  ASSERT_EQ(driversBefore + 1, testlib::TestDriver::liveCount);
  ResetPending = 1;
  ResetApiLogForTests();
  EXPECT_EQ(0, EnterApiCall(0));
  EXPECT_EQ(0, ResetPending);
  EXPECT_EQ(nullptr, TheDevice);
  EXPECT_EQ("", Trail());
  EXPECT_EQ(1, g_builtDrivers);
  // Its thread stood by: the object (with its driver) is gone, not left with its port open.
  EXPECT_EQ(driversBefore, testlib::TestDriver::liveCount);
  ASSERT_EQ(1, AcquireApiSemaphore());
  ReleaseApiSemaphore();

  // The next call builds a new object; the loader drops it again when no printer answers.
  ASSERT_TRUE(loader.WriteIni("[Sistema]\r\nConectaBack=N\r\nLog=N\r\n"));
  EXPECT_EQ(0, EnterApiCall(0));
  EXPECT_EQ(2, g_builtDrivers);
  EXPECT_EQ(nullptr, TheDevice);
  const std::string trail = Trail();
  EXPECT_NE(std::string::npos, trail.find("CONEXAO COM O ECF NAO FOI POSSIVEL - FECHANDO PORTA E RECURSOS!!!!\r\n"))
      << trail;
  EXPECT_EQ(std::string::npos, trail.find("[[[")) << trail;
  EXPECT_EQ(driversBefore, testlib::TestDriver::liveCount);
  ASSERT_EQ(1, AcquireApiSemaphore());
  ReleaseApiSemaphore();
}

// A connect step that does not end ready (here a refused deferred register read, -27) writes the
// communication line, keeps the device object and releases the lock.
TEST_F(ApiFrameTest, AFailedConnectStepWritesTheCommunicationLine) {
  frametest::FrameDevice device;
  device.SetHealthy();
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    ResetApiLogForTests();
    DeferredRegisterRead.armed = 1;
    std::snprintf(DeferredRegisterRead.selection, sizeof DeferredRegisterRead.selection, "%s", "BL");
    // The test printer refuses every register read: the connect step gives -27.
    EXPECT_EQ(0, call == 0 ? EnterApiCall(0) : EnterApiCallEx(3, 0));
    EXPECT_EQ("[[[ Erro de comunicacao - retorno 0  !!! ]]]\r\n", Trail());
    EXPECT_EQ(&device.Device(), TheDevice);
    ASSERT_EQ(1, AcquireApiSemaphore());
    ReleaseApiSemaphore();
  }
  DeferredRegisterRead.armed = 0;
  DeferredRegisterRead.selection[0] = '\0';
}

// The RFD check's answer of the stubbed check, and the modes it was asked with.
int32_t g_rfdAnswer = 1;
std::vector<int32_t> g_rfdModes;
int32_t StubCheckRfd(int32_t mode) {
  g_rfdModes.push_back(mode);
  return g_rfdAnswer;
}

// The gate's connect mode and RFD mode, and the line of a failed RFD check: the call goes on
// with the lock held.
TEST_F(ApiFrameTest, TheEnterStepRunsTheRfdCheckWithItsModeAndGoesOnWhenItFails) {
  frametest::FrameDevice device;
  device.SetHealthy();
  FrameServices services{};
  services.checkRfd = &StubCheckRfd;
  SetFrameServices(services);
  testlib::SettingsScope settings;
  Settings().start.legendCheckResult = 1;
  const struct {
    const char* what;
    bool ex;
    int32_t first;   // EnterApiCall's mode, or EnterApiCallEx's connect mode
    int32_t second;  // EnterApiCallEx's RFD mode
    int32_t answer;
    int32_t rfdMode;
    int32_t connectModeAfter;  // ConnectMode was 1 before
    const char* trail;
  } cases[] = {
      {"mode -1, check fails", false, -1, 0, 0, -1, 1, "[[[ Erro matricial RFD ???  ECF conectado ???? ]]]\r\n"},
      {"mode 0 connects with mode 2", false, 0, 0, 0, 0, 2, "[[[ Erro matricial RFD ???  ECF conectado ???? ]]]\r\n"},
      {"mode 1 connects with mode 2", false, 1, 0, -3, 1, 2, "[[[ Erro matricial RFD ???  ECF conectado ???? ]]]\r\n"},
      {"mode 1, check passes", false, 1, 0, 1, 1, 2, ""},
      {"ex 3 and 0, check fails", true, 3, 0, 0, 0, 1, "[[[ Erro matricial RFD !!! ]]]\r\n"},
      {"ex 0 and 1, check fails", true, 0, 1, 0, 1, 0, "[[[ Erro matricial RFD !!! ]]]\r\n"},
      {"ex 2 and 0, check passes", true, 2, 0, 5, 0, 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetApiLogForTests();
    ConnectMode = 1;
    g_rfdAnswer = c.answer;
    g_rfdModes.clear();
    EXPECT_EQ(1, c.ex ? EnterApiCallEx(c.first, c.second) : EnterApiCall(c.first));
    EXPECT_EQ(std::vector<int32_t>{c.rfdMode}, g_rfdModes);
    EXPECT_EQ(c.connectModeAfter, ConnectMode);
    EXPECT_EQ(std::string(c.trail), Trail());
    EXPECT_EQ(&device.Device(), TheDevice);
    // The lock is still held by this call.
    platform::SetTimeScale(50);
    std::thread other([] { EXPECT_EQ(0, AcquireApiSemaphore()); });
    other.join();
    platform::SetTimeScale(1);
    ReleaseApiSemaphore();
  }
  SetFrameServices(FrameServices{});
  ResetConnectionSupervisionForTests();
}

TEST_F(ApiFrameTest, ModeMinusOneRunsWithoutWaitingForThePrinter) {
  frametest::FrameDevice device;  // never on line
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(1, EnterApiCall(-1));
  EXPECT_EQ(5, LeaveApiCall(5));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ("retorno: 5\r\n", Trail());
}

TEST_F(ApiFrameTest, TheForegroundWindowComesBackAtMostEveryFiveSeconds) {
  RecordedForegroundWindow = 0;
  RestoreForegroundWindow();
  EXPECT_EQ(0u, ForegroundDeadline.Remaining());
  RecordedForegroundWindow = 1234;
  RestoreForegroundWindow();
  const uint32_t left = ForegroundDeadline.Remaining();
  EXPECT_GT(left, 4000u);
  RestoreForegroundWindow();
  EXPECT_LE(ForegroundDeadline.Remaining(), left);
#ifdef _WIN32
  // The desktop is left where it is and starts no pause: the next call's window comes back.
  ForegroundDeadline.Start(0);
  RecordedForegroundWindow = static_cast<platform::WindowHandle>(reinterpret_cast<uintptr_t>(GetDesktopWindow()));
  RestoreForegroundWindow();
  EXPECT_EQ(0u, ForegroundDeadline.Remaining());
#endif
}

TEST_F(ApiFrameTest, TheVersionAnswersWhileAnotherThreadHoldsTheLock) {
  platform::SetTimeScale(5);
  LockHolder holder(3000);
  char text[kVersionTextSize];
  std::memset(text, 'x', sizeof text);
  SistemaGetVersion(text);
  EXPECT_STREQ("LIAISON/K 1, 0, 0, 0", text);
  EXPECT_EQ("", Trail());
  char name[16], version[8];
  ReadVersionInfo(nullptr, name, version, sizeof version);
  EXPECT_STREQ("LIAISON", name);
  EXPECT_STREQ("1, 0, 0", version);
}

TEST(ParseIntPrefix, CountsOnlyTheFirstCharacters) {
  EXPECT_EQ(123, ParseIntPrefix("0123AB", 4));
  EXPECT_EQ(12, ParseIntPrefix("0123AB", 3));
  EXPECT_EQ(0, ParseIntPrefix("0123AB", 256));
  EXPECT_EQ(0, ParseIntPrefix("0123AB", 0));
  EXPECT_EQ(0, ParseIntPrefix(nullptr, 4));
  EXPECT_EQ(-5, ParseIntPrefix(" -5", 3));
  EXPECT_EQ(42, ParseIntPrefix("42", 200));
}

}  // namespace
