// Connection supervision: the connect step's DSR policy, deferred read and on-line wait, the
// readiness test, the DSR watch, the local-time stamp and the simulator refusal.
#include "frame/connection_supervision.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "frame/result_mapping.h"
#include "frame_test_device.h"
#include "link/serial_port_stream.h"
#include "platform/clock.h"
#include "frame/api_frame.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "testlib/settings_scope.h"

namespace {

// Copies the log text into a string, so that tests compare contents and can keep an earlier state
// to set against a later one.
std::string Trail() {
  return std::string(LogTrail);
}

// The test printer whose clock read answers as a test sets it, and whose DSR line drops at the
// given clock read: the device's serial port is never opened, so its line reads as present only
// while the DSR test is off.
class ClockDriver : public testlib::TestDriver {
 public:
  using TestDriver::TestDriver;
  // The count goes up before the test, so dropLineAtRead counts from 1: with 3, reads one and two
  // leave the line alone and the third switches the DSR test on, after which the unopened port
  // reads as no line. The answer is returned either way.
  int32_t ReadDateTime() override {
    ++reads;
    if (dropLineAtRead != 0 && reads >= dropLineAtRead) Settings().link.dsrTestEnabled = 1;
    return clockAnswer;
  }
  // 0 is a read that succeeds and ends the watch; the cases below use 414 for a busy printer.
  int32_t clockAnswer = 0;
  int32_t dropLineAtRead = 0;  // 0: the line stays
  int32_t reads = 0;
};

class ConnectionSupervisionTest : public ::testing::Test {
 protected:
  // The members are built before SetUp runs, so these settings are changed inside settings_'s
  // scope. The deferred read is a global and has to start unarmed, or EnsureConnected would try it
  // in tests that never asked for it.
  void SetUp() override {
    ResetApiLogForTests();
    ResetConnectionSupervisionForTests();
    ResetResultMappingForTests();
    Settings().windows.silentMode = 1;
    Settings().windows.windowSwitch1 = Settings().windows.windowSwitch2 = 0;
    DeferredRegisterRead.armed = 0;
    DeferredRegisterRead.selection[0] = '\0';
  }
  // Runs after a failed ASSERT too, so a time scale of 100 or an armed read does not reach the
  // next test.
  void TearDown() override {
    platform::SetTimeScale(1);
    DeferredRegisterRead.armed = 0;
    ResetConnectionSupervisionForTests();
  }
  void Name(const char* model) {
    std::snprintf(device_.Block().identification.modelName, sizeof device_.Block().identification.modelName, "%s",
                  model);
  }

  // Members are destroyed in reverse order: settings_ goes first, while the device still exists.
  frametest::FrameDevice device_;
  testlib::SettingsScope settings_;
};

// "IF QM5500" is exactly nine characters: a suffix after them is ignored, a shorter name such as
// "IF QM55" cannot match, and null is simply no match.
TEST(Qm5500Model, NineCharactersWithoutRegardToCase) {
  EXPECT_TRUE(IsQm5500Model("IF QM5500"));
  EXPECT_TRUE(IsQm5500Model("if qm5500 FI"));
  EXPECT_FALSE(IsQm5500Model("IF QM5000"));
  EXPECT_FALSE(IsQm5500Model("IF QM55"));
  EXPECT_FALSE(IsQm5500Model(nullptr));
}

// The one model rule of the start and of the connect step: the dot-matrix printers lose the DSR
// test but only the IF QM5500 gets the connect step's five attempts.
TEST(ModelLinkPolicy, DsrTestOffForTheQm5500AndDotMatrixFiveAttemptsAtConnectForTheQm5500Only) {
  struct Case {
    const char* model;
    bool matrix;
    bool withoutDsrTest;
    bool isQm5500Mfd;
  };
  // The third row shows that the name alone does not decide: "IF QM5500" flagged as matrix loses
  // the DSR test but is not isQm5500Mfd.
  const Case cases[] = {
      {"IF QM5500", false, true, true}, {"if qm5500 FI", false, true, true}, {"IF QM5500", true, true, false},
      {"IF R-6400", true, true, false}, {"IF QM4000", false, false, false},  {"", false, false, false},
      {nullptr, false, false, false},
  };
  for (const Case& c : cases) {
    const ModelLinkPolicy policy = LinkPolicyOf(c.model, c.matrix);
    const std::string label =
        std::string(c.model != nullptr ? c.model : "(null)") + (c.matrix ? " matrix" : "");
    EXPECT_EQ(c.withoutDsrTest, policy.withoutDsrTest) << label;
    EXPECT_EQ(c.isQm5500Mfd, policy.isQm5500Mfd) << label;
  }
  // Five sends are one first attempt and four repeats, which agrees with the "ATE' 4
  // RETRANSMISSOES" of the notice checked below.
  EXPECT_EQ(5, kModelSendAttempts);
}

// Both settings start at other values (1 and 3), so the change to 0 and 5 is visible. The trail is
// not cleared between the two calls: a second notice would make the final comparison fail.
TEST_F(ConnectionSupervisionTest, TheIfQm5500TurnsTheDsrTestOffAndLogsItsNoticeOnce) {
  Name("IF QM5500");
  Settings().link.dsrTestEnabled = 1;
  Settings().link.sendAttempts = 3;
  EXPECT_EQ(1, EnsureConnected(-1));
  EXPECT_EQ(0, Settings().link.dsrTestEnabled);
  EXPECT_EQ(5, Settings().link.sendAttempts);
  EXPECT_EQ(1, EnsureConnected(-1));
  EXPECT_EQ(
      "******** IF QM5500 - TESTE DO SINAL DSR DESABILITADO- ATE' 4 RETRANSMISSOES POR FALTA DE ACK\r\n", Trail());
}

TEST_F(ConnectionSupervisionTest, AnotherMfdModelKeepsItsSettings) {
  Name("IF QM4000");
  Settings().link.dsrTestEnabled = 1;
  Settings().link.sendAttempts = 3;
  EXPECT_EQ(1, EnsureConnected(-1));
  EXPECT_EQ(1, Settings().link.dsrTestEnabled);
  EXPECT_EQ(3, Settings().link.sendAttempts);
  EXPECT_EQ("", Trail());
}

// The refusal must leave both the armed mark and the selection untouched, since a later connect
// step needs them to repeat the same read.
TEST_F(ConnectionSupervisionTest, ARefusedDeferredReadStaysPending) {
  DeferredRegisterRead.armed = 1;
  std::strcpy(DeferredRegisterRead.selection, "BL");
  EXPECT_EQ(-27, EnsureConnected(-1));  // the test printer refuses the register read
  EXPECT_EQ(1, DeferredRegisterRead.armed);
  EXPECT_STREQ("BL", DeferredRegisterRead.selection);
}

// Running out of the wait is no refusal: the result is still 1 and the mode is recorded. Ticks are
// library milliseconds, so at scale 100 the 20 seconds take about 200 real ones; a delay of 100
// real milliseconds adds 10000 ticks, hence the wide upper limit.
TEST_F(ConnectionSupervisionTest, APrinterThatNeverComesOnLineIsWaitedForTwentySeconds) {
  platform::SetTimeScale(100);
  Settings().link.dsrTestEnabled = 0;
  const uint32_t start = platform::TickCount();
  EXPECT_EQ(1, EnsureConnected(2));
  const uint32_t waited = platform::TickCount() - start;
  EXPECT_GE(waited, 19000u);
  EXPECT_LT(waited, 40000u);
  EXPECT_EQ(2, ConnectMode);
}

TEST_F(ConnectionSupervisionTest, AnOnLinePrinterPassesAtOnceAndModeThreeIsNotRecorded) {
  device_.SetHealthy();
  // Starting from 1 shows that mode 3 writes nothing. The repeat after mode 0 shows that it keeps
  // whatever was there and does not put a fixed value back.
  ConnectMode = 1;
  EXPECT_EQ(1, EnsureConnected(3));
  EXPECT_EQ(1, ConnectMode);
  EXPECT_EQ(1, EnsureConnected(0));
  EXPECT_EQ(0, ConnectMode);
  EXPECT_EQ(1, EnsureConnected(3));
  EXPECT_EQ(0, ConnectMode);
}

TEST_F(ConnectionSupervisionTest, CheckDeviceReadyReadsTheStatusFlags) {
  EXPECT_EQ(0, CheckDeviceReady(0));  // off line
  device_.SetHealthy();
  EXPECT_EQ(1, CheckDeviceReady(0));
  // Each cause is cleared before the next is set, so every -27 here comes from one cause alone.
  device_.Area().StatusFlags.flag5 = 1;
  EXPECT_EQ(-27, CheckDeviceReady(0));
  device_.Area().StatusFlags.flag5 = 0;
  device_.Block().clock.condition.code = 81;
  EXPECT_EQ(-27, CheckDeviceReady(0));
  device_.Block().clock.condition.code = 0;

  // A line failure seen before: flag 1 reports it on an MFD printer, flag 0 forgets it.
  DsrFailed = 1;
  EXPECT_EQ(-27, CheckDeviceReady(1));
  // Reporting also clears the mark, so one line failure is reported once; the test has to set it
  // again for each further flag.
  EXPECT_EQ(0, DsrFailed);
  EXPECT_EQ("falhou antes o sinal DSR \r\n", Trail());
  DsrFailed = 1;
  EXPECT_EQ(1, CheckDeviceReady(0));
  DsrFailed = 1;
  EXPECT_EQ(1, CheckDeviceReady(2));
}

// Each source of "not ready" gives -27 and forgets a line failure seen before, without the
// line of the ready branch; the cover is read from the current link's last status only.
TEST_F(ConnectionSupervisionTest, CheckDeviceReadyReportsACoverOpenAndStatusFlagSix) {
  const struct {
    const char* what;
    uint8_t flag6;
    int16_t currentLinkStatus;
    int16_t otherLinkStatus;
    uint8_t checkFlag;
    uint8_t dsrFailedBefore;
    int32_t result;
    const char* trail;
  } cases[] = {
      {"flag 6", 1, 0, 0, 0, 0, -27, ""},
      {"flag 6, line failure before", 1, 0, 0, 1, 1, -27, ""},
      {"cover open", 0, 124, 0, 0, 0, -27, ""},
      {"cover open, line failure before", 0, 124, 0, 1, 1, -27, ""},
      {"cover open, flag 2", 0, 124, 0, 2, 1, -27, ""},
      {"another status code", 0, 123, 0, 1, 0, 1, ""},
      {"cover open on the other link", 0, 0, 124, 1, 0, 1, ""},
  };
  // The rows set 124 as the cover code; 123 gives 1, so the code is matched exactly and not as a
  // range.
  DeviceFacade& d = device_.Device();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetApiLogForTests();
    device_.SetHealthy();
    // Clears all flags at once, so flag 6 of an earlier row cannot decide a later one.
    device_.Area().StatusFlags = MfdStatusFlags{};
    device_.Area().StatusFlags.flag6 = c.flag6;
    // Fixes which link is current. The last row puts 124 on linkA only and must still give 1.
    d.currentLink = d.linkB;
    d.linkB->statusCode = c.currentLinkStatus;
    d.linkA->statusCode = c.otherLinkStatus;
    DsrFailed = c.dsrFailedBefore;
    EXPECT_EQ(c.result, CheckDeviceReady(c.checkFlag));
    EXPECT_EQ(0, DsrFailed);
    EXPECT_EQ(std::string(c.trail), Trail());
  }
  d.linkA->statusCode = 0;
  d.linkB->statusCode = 0;
}

TEST_F(ConnectionSupervisionTest, TestDsrSignalRestoresTheReplyTimeouts) {
  DeviceFacade& d = device_.Device();
  const int32_t commandLayer = Settings().link.defaultReplyTimeout;
  // Two different values, so that restoring one timeout from the other would be noticed.
  d.linkB->nextReplyTimeout = 7000;
  d.linkB->defaultReplyTimeout = 8000;
  const int32_t result = TestDsrSignal(0);
  // Either result will do here; this part is about the timeouts being put back whatever the
  // outcome.
  EXPECT_TRUE(result == 1 || result == -27);
  EXPECT_EQ(commandLayer, Settings().link.defaultReplyTimeout);
  EXPECT_EQ(7000u, d.linkB->nextReplyTimeout);
  EXPECT_EQ(8000u, d.linkB->defaultReplyTimeout);
  EXPECT_EQ(0, DsrFailed);

  // For this model the answer is 1 without a line, although the device was never made healthy and
  // the wait flag is set.
  Name("IF QM5500");
  ResetApiLogForTests();
  EXPECT_EQ(1, TestDsrSignal(1));
  EXPECT_EQ("", Trail());
}

struct DsrWatchCase {
  const char* what;
  uint8_t waitFlag;
  int32_t clockAnswer;
  int32_t dropLineAtRead;
  bool lineAtStart;
  bool onLine;
  int32_t result;
  int32_t reads;  // -1: several
  bool fullWatch;  // the 30 s limit ended the watch
  const char* trail;
};

// The number in "Sem DSR" tells where the line was missed: 1 before any clock read, 2 after a read
// that answered, 3 while the printer was busy. In the third case reads one and two return 414 with
// the line present, the third drops it, and the result is -27. A printer busy for the full 30
// seconds still gives 1.
TEST_F(ConnectionSupervisionTest, TestDsrSignalWatchesTheLineUntilThePrinterIsFree) {
  const DsrWatchCase cases[] = {
      {"clock read answers at once", 1, 0, 0, true, true, 1, 1, false, ""},
      {"clock read answers, line gone by then", 1, 0, 1, true, true, -27, 1, false, "Sem DSR (2)\r\n"},
      {"printer busy, then line lost", 1, 414, 3, true, true, -27, 3, false, "Sem DSR (3)\r\n"},
      {"printer busy throughout", 1, 414, 0, true, true, 1, -1, true, ""},
      {"no wait: one pass", 0, 414, 0, true, true, 1, 0, false, ""},
      {"no line at the start", 1, 0, 0, false, true, -27, 0, false, "Sem DSR (1)\r\n"},
      {"printer off line", 0, 0, 0, true, false, -27, 0, false, "ECF DESLIGADO / TAMPA / PAPEL ?\r\n"},
  };
  platform::SetTimeScale(100);
  DeviceFacade& device = device_.Device();
  device.driver = std::make_unique<ClockDriver>(&device, kMfdProtocolKind);
  // The device takes the new driver's links (the replaced driver's went with it).
  device.AdoptDriverLinks();
  // The device owns the driver; this reference only serves to set its answers and stays valid
  // while the driver is not replaced again.
  ClockDriver& driver = static_cast<ClockDriver&>(*device.driver);
  for (const DsrWatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    ResetApiLogForTests();
    DsrFailed = 0;
    device_.SetHealthy();
    // A capacity of zero makes the device count as off line; SetHealthy undoes it for the next
    // row.
    if (!c.onLine) device_.Area().capacity.NonFiscalTotalizerCapacity = 0;
    // Inverted on purpose: with the test off the line reads as present. It must be set in every
    // row, because ReadDateTime may have switched it on in the one before.
    Settings().link.dsrTestEnabled = c.lineAtStart ? 0 : 1;
    driver.clockAnswer = c.clockAnswer;
    driver.dropLineAtRead = c.dropLineAtRead;
    driver.reads = 0;
    const uint32_t start = platform::TickCount();
    EXPECT_EQ(c.result, TestDsrSignal(c.waitFlag));
    const uint32_t watched = platform::TickCount() - start;
    // How many reads fit into 30 seconds depends on timing, so the busy case only asks for more
    // than one.
    if (c.reads >= 0) {
      EXPECT_EQ(c.reads, driver.reads);
    } else {
      EXPECT_GT(driver.reads, 1);
    }
    if (c.fullWatch) {
      EXPECT_GE(watched, 30000u);
      EXPECT_LT(watched, 40000u);
    } else {
      EXPECT_LT(watched, 5000u);
    }
    EXPECT_EQ(0, DsrFailed);
    EXPECT_EQ(std::string(c.trail), Trail());
  }
}

TEST_F(ConnectionSupervisionTest, StampLocalTimeKeepsSixDigits) {
  platform::LocalTime t{2024, 5, 6, 7, 8, 9, 0, 1};
  platform::SetFixedLocalTime(t);
  StampLocalTime();
  // Cleared before the check, so the fixed time is gone whatever the comparison finds. Hour 7,
  // minute 8 and second 9 are each padded to two digits, giving "070809" without the date.
  platform::ClearFixedLocalTime();
  EXPECT_STREQ("070809", DocumentOpenTime);
}

TEST_F(ConnectionSupervisionTest, TheSimulatorIsRefusedWithOneBoxThenSilence) {
  std::snprintf(device_.Block().identification.fabricationNumber,
                sizeof device_.Block().identification.fabricationNumber, "%s", "00000000000000000002");
  EXPECT_FALSE(RejectOnSimulator(0));
  std::snprintf(device_.Block().identification.fabricationNumber,
                sizeof device_.Block().identification.fabricationNumber, "%s", "00000000000000000001");
  EXPECT_TRUE(RejectOnSimulator(0));
  const std::string first = Trail();
  // The hex escape ends at the O, which is no hex digit; a letter from A to F there would be read
  // as part of it.
  EXPECT_EQ(0u, first.find("*******   O      S I M U L A D O R    N\xC3O PERMITE ESTE RECURSO  *******\r\n"));
  EXPECT_EQ(1, SimulatorNoticeShown);
  EXPECT_TRUE(RejectOnSimulator(0));
  // The second refusal still returns true but adds nothing to the trail.
  EXPECT_EQ(first, Trail());
}

// After the first box: mode 1 shows the 4-second notice at once, mode 0 stays silent until 30 s
// after the last notice and then shows the notice again; the box is never shown twice.
TEST_F(ConnectionSupervisionTest, TheSimulatorNoticeComesBackForModeOneAndAfterThirtySeconds) {
  std::snprintf(device_.Block().identification.fabricationNumber,
                sizeof device_.Block().identification.fabricationNumber, "%s", "00000000000000000001");
  platform::SetTimeScale(100);
  // Uses up the one box, so the calls below can only show the notice or stay silent.
  ASSERT_TRUE(RejectOnSimulator(0));
  const std::string box = Trail();
  ASSERT_EQ(0u, box.find("*******   O      S I M U L A D O R    N\xC3O PERMITE ESTE RECURSO  *******\r\n"));

  // Each call: true, how long it took, and how far the silence reaches after it.
  auto call = [](uint8_t mode, uint32_t* tookMs, int32_t* silenceLeftMs) {
    const uint32_t start = platform::TickCount();
    const bool refused = RejectOnSimulator(mode);
    // Read once, so both results refer to the same moment. The signed difference also holds when
    // the tick counter wraps: a deadline of 100 seen from 4294967290 leaves 106, and a passed
    // deadline comes out negative.
    const uint32_t end = platform::TickCount();
    *tookMs = end - start;
    *silenceLeftMs = static_cast<int32_t>(SimulatorNoticeDeadline - end);
    return refused;
  };
  uint32_t took = 0;
  int32_t silenceLeft = 0;

  EXPECT_TRUE(call(1, &took, &silenceLeft));
  EXPECT_GE(took, 4000u);
  EXPECT_LT(took, 15000u);
  // More than 28000 left means the 30 seconds count from the end of the notice; counted from its
  // start, at most 26000 would remain after 4 seconds on show.
  EXPECT_GT(silenceLeft, 28000);
  EXPECT_LE(silenceLeft, 30000);
  const uint32_t deadline = SimulatorNoticeDeadline;

  EXPECT_TRUE(call(0, &took, &silenceLeft));
  EXPECT_LT(took, 4000u);
  // A silent refusal does not move the deadline, so frequent calls cannot put off the next notice.
  EXPECT_EQ(deadline, SimulatorNoticeDeadline);

  while (static_cast<int32_t>(platform::TickCount() - deadline) <= 0) platform::SleepMs(1000);
  // The loop above ends only once the deadline has passed, so this mode 0 call shows the notice
  // and starts a new silence.
  EXPECT_TRUE(call(0, &took, &silenceLeft));
  EXPECT_GE(took, 4000u);
  EXPECT_GT(silenceLeft, 28000);
  EXPECT_LE(silenceLeft, 30000);
  EXPECT_EQ(1, SimulatorNoticeShown);
  // The trail still equals the text of the first box: the notices wrote nothing to it.
  EXPECT_EQ(box, Trail());
}

}  // namespace
