// Tests of the buffered fast text: which texts go out at once, the block held until its 150,
// 1200 or 2400 ms deadline, the synchronous flush, 403 while a block is being sent, a background
// error returned once, the printer checks that give 410, and texts too long for one block.
#include "link/fast_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/link_owner.h"
#include "link/link_selector.h"
#include "link/link_trace.h"
#include "platform/clock.h"
#include "settings/settings.h"
#include "support/thread_state.h"
#include "testlib/settings_scope.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sleeps on the host's clock, so SetTimeScale does not shorten it. Polling and races between
// threads use this; waits that the fast text must see as time passing use platform::SleepMs.
void SleepRealMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Tests the condition before the deadline, so it runs at least once, and a condition that came
// true during the last sleep still counts. False means the real time ran out.
template <typename Condition>
bool WaitFor(Condition condition, int realMs = 3000) {
  auto deadline = Clock::now() + std::chrono::milliseconds(realMs);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    SleepRealMs(1);
  }
  return true;
}

// TraceLine may be called from a flushing thread, so it appends under the lock. The lines are
// public and read without it: read them only when no flush is running.
class RecordingTrace : public LinkTrace {
 public:
  void TraceLine(const char* prefix, const char* text, int32_t length) override {
    std::lock_guard<std::mutex> guard(lock_);
    // A length of 0 means the text ends at its terminating zero; any other length is taken as it
    // stands, with no search for a zero.
    lines.push_back(std::string(prefix) + (length == 0 ? std::string(text) : std::string(text, length)));
  }
  std::vector<std::string> lines;

 private:
  std::mutex lock_;
};

// The device and its driver as the fast text sees them; prints are recorded, and a print on the
// first link can be held until the test lets it finish.
class TextDevice : public LinkOwner {
 public:
  TextDevice() : link(nullptr, 0, "") {}

  int32_t TransportMode() const override { return 0; }
  DeviceThread* HeldDeviceThread() const override { return nullptr; }
  LinkTrace* LinkTraceTarget() override { return &trace; }
  void PumpUiMessages() override {}
  Deadline& StandbyDeadline() override { return standby; }
  FastTextState& FastTextFields() override { return fastText; }
  LinkSelector* DeviceLink() override { return &link; }
  int32_t ProtocolKind() override { return protocol; }
  int32_t PrintNonFiscalText(const char* text) override { return Print(text, false); }
  // The flag is raised before the wait so that a test can tell that a sender is inside. The print
  // is recorded only after the release, so Prints() does not show a held block yet.
  int32_t PrintNonFiscalTextOnFirstLink(const char* text) override {
    firstLinkEntered = true;
    while (holdFirstLink) SleepRealMs(1);
    return Print(text, true);
  }
  uint16_t OpenDocumentKind() const override { return documentKind; }
  int32_t CurrentCommandStatus() const override { return commandStatus; }
  int32_t DeviceStatusWord() const override { return deviceStatus; }
  // The mask keeps any index inside the array of two.
  bool HoldFlag(int index) const override { return holdFlags[index & 1]; }

  struct Printed {
    std::string text;
    bool firstLink;
    uint32_t tick;
  };
  // Returns a copy made under the lock, so a test can walk through it while another thread is
  // still printing.
  std::vector<Printed> Prints() {
    std::lock_guard<std::mutex> guard(lock_);
    return prints_;
  }
  void ClearPrints() {
    std::lock_guard<std::mutex> guard(lock_);
    prints_.clear();
  }

  LinkSelector link;  // never opened: its DSR is missing while the DSR test is on
  RecordingTrace trace;
  Deadline standby{};
  FastTextState fastText;
  int32_t protocol = 1;
  uint16_t documentKind = 6;
  int32_t commandStatus = 0;
  int32_t deviceStatus = 0;
  bool holdFlags[2] = {false, false};
  // Separate results for the two print routes let a test make just the background send fail.
  int32_t printResult = 0;
  int32_t firstLinkResult = 0;
  // Atomic because the test's thread sets it while a flushing thread spins on it.
  std::atomic<bool> holdFirstLink{false};
  std::atomic<bool> firstLinkEntered{false};

 private:
  // Both routes end here. The text is copied, so the record stays as it was when the sender's
  // buffer is filled again. The tick is platform time, comparable with a start taken from
  // TickCount() under the same time scale.
  int32_t Print(const char* text, bool firstLink) {
    std::lock_guard<std::mutex> guard(lock_);
    prints_.push_back({text, firstLink, platform::TickCount()});
    return firstLink ? firstLinkResult : printResult;
  }
  std::mutex lock_;
  std::vector<Printed> prints_;
};

class FastTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings().link.fastText = 1;
    Settings().link.dsrTestEnabled = 0;
    ThreadState = 0;
    device.fastText.freshStart = 1;  // a report or voucher has just been opened
  }
  // Dropping the hold lets a print that still waits on the first link return. The time scale and
  // ThreadState live outside the fixture and would carry over into the next test.
  void TearDown() override {
    device.holdFirstLink = false;
    platform::SetTimeScale(1);
    ThreadState = 0;
  }
  int32_t Send(int32_t mode, const std::string& text) {
    return SendThroughThread(&device, mode, text.c_str());
  }
  // A null text asks for the held block to be sent, with nothing added.
  int32_t Flush(int32_t mode) { return SendThroughThread(&device, mode, nullptr); }
  // Runs the device thread's flush every 100 ms until a block went out; the flush's result.
  int32_t FlushUntilPrinted(uint32_t limitMs) {
    // The limit is in platform milliseconds: 4000 at a time scale of 20 is about 200 real ones.
    // When it runs out, the last flush's result is returned all the same, so callers that need a
    // print must check Prints().
    uint32_t start = platform::TickCount();
    size_t before = device.Prints().size();
    int32_t result = 0;
    while (device.Prints().size() == before && platform::TickCount() - start < limitMs) {
      result = Flush(kFastTextBackground);
      // No pause after a successful print, so the result returned is that of the flush that sent
      // the block.
      if (device.Prints().size() == before) platform::SleepMs(100);
    }
    return result;
  }

  // Takes the fast text's own lock because a flushing thread may be changing the state.
  uint8_t SenderState() {
    std::lock_guard<std::mutex> guard(device.fastText.lock);
    return device.fastText.senderState;
  }

  TextDevice device;

 private:
  testlib::SettingsScope settings_;
};

TEST_F(FastTextTest, TextGoesOutAtOnceOutsideTheCollectingDocuments) {
  struct Case {
    uint16_t kind;
    uint8_t fastText;
    int32_t protocol;
    bool buffered;
  };
  // Document kinds 6, 8, 9 and 14 collect text. The other rows change one condition each: another
  // kind, the setting off, or protocol 2, and each is enough to print at once.
  const Case cases[] = {{6, 1, 1, true},  {8, 1, 1, true},  {9, 1, 1, true},  {14, 1, 1, true},
                        {2, 1, 1, false}, {0, 1, 1, false}, {6, 0, 1, false}, {6, 1, 2, false}};
  // A result other than 0 shows whether the driver was called: a buffered call returns 0, a direct
  // one passes the 7 on.
  device.printResult = 7;
  for (const Case& c : cases) {
    // Packs the row into one number for the failure message: kind 6, setting 0 and protocol 1 give
    // 601.
    SCOPED_TRACE(c.kind * 100 + c.fastText * 10 + c.protocol);
    device.documentKind = c.kind;
    Settings().link.fastText = c.fastText;
    device.protocol = c.protocol;
    // The fresh start also discards the line the previous row left held, so each buffered row
    // finds exactly one copy of it.
    device.fastText.freshStart = 1;
    // A leftover error that must be gone after the call on both routes, and must not be returned
    // by it.
    device.fastText.pendingError = 9;
    device.ClearPrints();
    int32_t result = Send(kFastTextBuffered, "linha\n");
    if (c.buffered) {
      EXPECT_EQ(0, result);
      EXPECT_TRUE(device.Prints().empty());
      EXPECT_STREQ("linha\n", device.fastText.text);
    } else {
      EXPECT_EQ(7, result);  // the driver's own result
      ASSERT_EQ(1u, device.Prints().size());
      EXPECT_EQ("linha\n", device.Prints()[0].text);
      EXPECT_FALSE(device.Prints()[0].firstLink);
      EXPECT_EQ(0, Flush(kFastTextBuffered));
      EXPECT_EQ(1u, device.Prints().size());
    }
    EXPECT_EQ(0, device.fastText.pendingError);
    // A background call may only flush. Passing a text with it is an error, whichever route the
    // document takes.
    EXPECT_EQ(kFastTextTextInFlush, Send(kFastTextBackground, "x"));
  }
}

TEST_F(FastTextTest, BufferedTextIsHeldUntilAPauseOf150Milliseconds) {
  platform::SetTimeScale(2);
  const std::string line(100, 'A');
  EXPECT_EQ(0, Send(kFastTextBuffered, line));
  EXPECT_EQ(0, Send(kFastTextBuffered, "B"));
  EXPECT_TRUE(device.Prints().empty());
  EXPECT_EQ(0, Flush(kFastTextBackground));  // the 2400 ms still run
  EXPECT_TRUE(device.Prints().empty());
  // 200 ms is past the 150 ms pause. The next call finds that and sends the block with its own
  // text included, through the ordinary route: 100 A's, then B and C.
  platform::SleepMs(200);
  EXPECT_EQ(0, Send(kFastTextBuffered, "C"));
  std::vector<TextDevice::Printed> prints = device.Prints();
  ASSERT_EQ(1u, prints.size());
  EXPECT_EQ(line + "BC", prints[0].text);
  EXPECT_FALSE(prints[0].firstLink);
  EXPECT_STREQ("", device.fastText.text);
  EXPECT_EQ(kFastTextIdle, device.fastText.senderState);
}

// Calls come 50 ms apart, so the 150 ms pause does not occur and only the 1200 ms deadline can end
// the block, after roughly 24 calls.
TEST_F(FastTextTest, ABlockGoesOutAtTheLatest1200MillisecondsAfterTheLast) {
  uint32_t start = platform::TickCount();
  int calls = 0;
  while (device.Prints().empty() && platform::TickCount() - start < 2000) {
    EXPECT_EQ(0, Send(kFastTextBuffered, "x"));
    ++calls;
    platform::SleepMs(50);
  }
  std::vector<TextDevice::Printed> prints = device.Prints();
  ASSERT_EQ(1u, prints.size());
  EXPECT_GE(prints[0].tick - start, 1200u);
  EXPECT_LT(prints[0].tick - start, 1500u);
  // The call that triggers the send is counted too, so its x must be in the block and none may be
  // lost or doubled.
  EXPECT_EQ(std::string(static_cast<size_t>(calls), 'x'), prints[0].text);
}

TEST_F(FastTextTest, TheBackgroundFlushSendsThroughTheFirstLink2400MillisecondsAfterTheLastCall) {
  // Four times the speed: the 2400 ms pass in about 600 real ones.
  platform::SetTimeScale(4);
  uint32_t start = platform::TickCount();
  EXPECT_EQ(0, Send(kFastTextBuffered, std::string(100, 'A')));
  EXPECT_EQ(0, FlushUntilPrinted(4000));
  std::vector<TextDevice::Printed> prints = device.Prints();
  ASSERT_EQ(1u, prints.size());
  EXPECT_EQ(std::string(100, 'A'), prints[0].text);
  EXPECT_TRUE(prints[0].firstLink);
  EXPECT_GE(prints[0].tick - start, 2400u);
  // The flush is tried every 100 ms, so the print comes a little after 2400; the rest of the
  // margin is for a slow machine.
  EXPECT_LT(prints[0].tick - start, 3000u);
  // Exactly one line: the flushes that came before the deadline trace nothing.
  EXPECT_EQ(std::vector<std::string>{"! enviando pelo thread"}, device.trace.lines);
  EXPECT_EQ(0, Flush(kFastTextBackground));  // nothing left
  EXPECT_EQ(1u, device.Prints().size());
}

TEST_F(FastTextTest, ASynchronousCallFlushesAtOnce) {
  EXPECT_EQ(0, Send(kFastTextBuffered, "A"));
  EXPECT_EQ(0, Flush(kFastTextSynchronous));
  EXPECT_EQ(0, Flush(kFastTextSynchronous));  // nothing left: nothing sent
  device.fastText.freshStart = 1;
  EXPECT_EQ(0, Send(kFastTextBuffered, "B"));
  // The synchronous text joins the held one, and both go out as a single block.
  EXPECT_EQ(0, Send(kFastTextSynchronous, "C"));
  std::vector<TextDevice::Printed> prints = device.Prints();
  ASSERT_EQ(2u, prints.size());
  EXPECT_EQ("A", prints[0].text);
  EXPECT_EQ("BC", prints[1].text);
  EXPECT_FALSE(prints[0].firstLink || prints[1].firstLink);
}

TEST_F(FastTextTest, WhileABlockIsBeingSentALongTextIsRefusedAndAShortOneWaits) {
  EXPECT_EQ(0, Send(kFastTextBuffered, "A"));
  device.holdFirstLink = true;
  platform::SetTimeScale(20);
  // Minus 1 marks a thread that has not finished, since the flush results expected here are 0.
  std::atomic<int32_t> flushed{-1};
  std::thread flusher([this, &flushed] { flushed = FlushUntilPrinted(10000); });
  ASSERT_TRUE(WaitFor([this] { return device.firstLinkEntered.load(); }));
  // SenderState() takes the lock while the print is held, so the sender must have released it
  // before printing. Keeping it there would block this thread for good.
  EXPECT_EQ(kFastTextSending, SenderState());

  // 1100 characters exceed one block, so they cannot wait in the buffer, and the line is busy: the
  // text is refused. B fits and is kept.
  EXPECT_EQ(kCodeNotSent, Send(kFastTextBuffered, std::string(1100, 'L')));
  EXPECT_EQ(0, Send(kFastTextBuffered, "B"));
  EXPECT_EQ(0, Flush(kFastTextBackground));
  {
    std::lock_guard<std::mutex> guard(device.fastText.lock);
    EXPECT_STREQ("B", device.fastText.text);
  }

  // A synchronous flush waits for the running send, then sends what came meanwhile.
  std::atomic<int32_t> synchronous{-1};
  std::thread syncer([this, &synchronous] { synchronous = Flush(kFastTextSynchronous); });
  // 50 real milliseconds are 1000 platform ones at this scale, enough to see that the synchronous
  // flush is still waiting.
  SleepRealMs(50);
  EXPECT_EQ(-1, synchronous.load());
  device.holdFirstLink = false;
  flusher.join();
  syncer.join();
  EXPECT_EQ(0, flushed.load());
  EXPECT_EQ(0, synchronous.load());
  std::vector<TextDevice::Printed> prints = device.Prints();
  // A keeps its place before B. B goes by the ordinary route because the synchronous call sent it,
  // not the background flush.
  ASSERT_EQ(2u, prints.size());
  EXPECT_EQ("A", prints[0].text);
  EXPECT_TRUE(prints[0].firstLink);
  EXPECT_EQ("B", prints[1].text);
  EXPECT_FALSE(prints[1].firstLink);
  EXPECT_EQ(kFastTextIdle, device.fastText.senderState);
}

TEST_F(FastTextTest, ABackgroundErrorIsReturnedOnceByTheNextBufferedCall) {
  device.firstLinkResult = 5;
  platform::SetTimeScale(20);
  EXPECT_EQ(0, Send(kFastTextBuffered, "A"));
  EXPECT_EQ(5, FlushUntilPrinted(4000));
  // The flush both returns the error and leaves it pending for the thread that writes the text.
  EXPECT_EQ(5, device.fastText.pendingError);
  EXPECT_EQ(0, Flush(kFastTextBackground));  // the flush itself is not told again
  EXPECT_EQ(5, Send(kFastTextBuffered, "B"));
  EXPECT_EQ(0, Send(kFastTextBuffered, "C"));
  EXPECT_EQ(0, device.fastText.pendingError);

  // A new document drops an error left from the last one.
  EXPECT_EQ(5, FlushUntilPrinted(4000));
  // The first call of the new document uses up the fresh start, drops the pending 5 and starts an
  // empty block with D.
  device.fastText.freshStart = 1;
  EXPECT_EQ(0, Send(kFastTextBuffered, "D"));
  EXPECT_STREQ("D", device.fastText.text);
  EXPECT_EQ(0, device.fastText.freshStart);

  // So does a text that goes out at once.
  EXPECT_EQ(5, FlushUntilPrinted(4000));
  device.documentKind = 2;
  EXPECT_EQ(0, Send(kFastTextBuffered, "E"));
  EXPECT_EQ(0, device.fastText.pendingError);
}

TEST_F(FastTextTest, APrinterNotReadyGives410ExceptToASynchronousCall) {
  struct Case {
    const char* name;
    uint8_t dsrTest;
    bool hold0, hold1;
    int32_t commandStatus, deviceStatus;
  };
  // Each row sets a single cause. The first needs only the setting, because the device's link is
  // never opened.
  const Case cases[] = {{"DSR missing", 1, false, false, 0, 0},
                        {"first flag", 0, true, false, 0, 0},
                        {"second flag", 0, false, true, 0, 0},
                        {"command 124", 0, false, false, 124, 0},
                        {"device 124", 0, false, false, 0, 124}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device.fastText.freshStart = 1;
    // Z must be buffered before the fault is switched on, or this call would be refused too.
    EXPECT_EQ(0, Send(kFastTextBuffered, "Z"));
    device.ClearPrints();
    Settings().link.dsrTestEnabled = c.dsrTest;
    device.holdFlags[0] = c.hold0;
    device.holdFlags[1] = c.hold1;
    device.commandStatus = c.commandStatus;
    device.deviceStatus = c.deviceStatus;

    EXPECT_EQ(kCodeCheckPrinter, Send(kFastTextBuffered, "A"));
    EXPECT_EQ(kCodeCheckPrinter, Flush(kFastTextBackground));
    EXPECT_STREQ("Z", device.fastText.text);  // kept for when the printer is back
    EXPECT_TRUE(device.Prints().empty());
    // The synchronous call skips the printer checks. The refused A was not kept, so the block is Z
    // and this A only.
    EXPECT_EQ(0, Send(kFastTextSynchronous, "A"));
    ASSERT_EQ(1u, device.Prints().size());
    EXPECT_EQ("ZA", device.Prints()[0].text);

    // Clears the fault so that the next row can buffer its Z.
    Settings().link.dsrTestEnabled = 0;
    device.holdFlags[0] = device.holdFlags[1] = false;
    device.commandStatus = device.deviceStatus = 0;
  }
}

TEST_F(FastTextTest, TextsBeyondOneBlockSendTheBlockFirstAndLongOnesGoAlone) {
  EXPECT_EQ(0, Send(kFastTextBuffered, std::string(600, 'A')));
  // 600 and 600 make 1200, more than the 1024 of a block: the A's are sent and the B's take their
  // place.
  EXPECT_EQ(0, Send(kFastTextBuffered, std::string(600, 'B')));  // 1200 do not fit
  EXPECT_STREQ(std::string(600, 'B').c_str(), device.fastText.text);
  // Too long for any block, so it is printed alone, after the held B's to keep the order.
  EXPECT_EQ(0, Send(kFastTextBuffered, std::string(1100, 'C')));
  EXPECT_EQ(0, Send(kFastTextBuffered, std::string(1000, 'D')));
  // 1000 and 24 make 1024. The full block goes out at once, without waiting for a deadline.
  EXPECT_EQ(0, Send(kFastTextBuffered, std::string(24, 'E')));  // exactly one block
  std::vector<TextDevice::Printed> prints = device.Prints();
  ASSERT_EQ(4u, prints.size());
  EXPECT_EQ(std::string(600, 'A'), prints[0].text);
  EXPECT_EQ(std::string(600, 'B'), prints[1].text);
  EXPECT_EQ(std::string(1100, 'C'), prints[2].text);
  EXPECT_EQ(std::string(1000, 'D') + std::string(24, 'E'), prints[3].text);
  EXPECT_STREQ("", device.fastText.text);
}

}  // namespace
