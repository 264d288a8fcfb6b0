// The API frame: the lock between two threads, the enter step's refusals, the leave step's
// "retorno" line, the foreground restore, the version text and ParseIntPrefix.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "frame/api_frame.h"
#include "frame/result_mapping.h"
#include "frame/settings.h"
#include "frame_test_device.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "support/api_log.h"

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
