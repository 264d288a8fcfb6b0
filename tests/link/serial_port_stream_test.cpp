// Tests of the serial-port stream: the open sequence and speeds, reads, sends paced by CTS
// with the write-failure path, DSR reports, loss and re-open; over the in-memory port and
// (POSIX) over a pseudo-terminal.
#include "link/serial_port_stream.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "link/serial_port_layer.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/memory_serial_port.h"
#include "settings/settings.h"
#include "support/thread_state.h"
#include "testlib/pty_pair.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

using platform::MemorySerialPort;

// Zero-based index that the stream takes. The port helpers count from one, so they get kIndex + 1,
// which is 3.
constexpr int32_t kIndex = 2;  // COM3

// The callback is handed nothing but the owner, so the count and the last owner live at namespace
// scope, and SetUp clears them before each test.
int g_failures = 0;
ByteStream* g_failedOwner = nullptr;
void CountFailure(ByteStream* owner) {
  ++g_failures;
  g_failedOwner = owner;
}

// The memory port is declared before the stream, so the stream is destroyed first and its closing
// destructor still has a port object to work on. Tests drive the stream through its own calls and
// judge it by what the memory port recorded.
class SerialStreamTest : public ::testing::Test {
 protected:
  // Both line tests start switched on, so that lowering DSR or CTS on the memory port has an
  // effect unless a test turns the setting off.
  void SetUp() override {
    platform::InstallMemorySerialPort(kIndex + 1, &memory);
    Settings().link.dsrTestEnabled = 1;
    Settings().link.ctsTestEnabled = 1;
    DsrFailed = 0;
    g_failures = 0;
    g_failedOwner = nullptr;
  }
  // The stream closes while its port is still installed; only then is the port taken away.
  // ThreadState and the time scale are global, so a test that changed them must not pass them on
  // to the next.
  void TearDown() override {
    stream.Close();
    platform::InstallMemorySerialPort(kIndex + 1, nullptr);
    DsrFailed = 0;
    ThreadState = 0;
    platform::SetTimeScale(1);
  }
  // Clears the port's records after opening, so Calls() and Sent() hold only what the test does
  // next. A failed ASSERT here leaves this helper alone; the calling test runs on.
  void OpenStream(uint8_t handshake = 0) {
    ASSERT_EQ(0, stream.Open(kIndex, 0, 9600, handshake, 0));
    memory.ClearRecords();
  }
  // Library milliseconds that one WriteChar takes.
  uint32_t TimedWrite(uint8_t byte) {
    // The unsigned difference stays right even if the tick counter wraps between the two readings.
    // The time scale applies to it, so limits are written in library milliseconds.
    uint32_t start = platform::TickCount();
    stream.WriteChar(byte);
    return platform::TickCount() - start;
  }

  MemorySerialPort memory;
  SerialPortStream stream;
  testlib::SettingsScope settings_;
};

// Calls stream.Open directly, because OpenStream would clear the call list compared at the end.
// That list is compared whole: an extra, missing or reordered call fails the test.
TEST_F(SerialStreamTest, OpenRunsTheFixedLineSetUp) {
  ASSERT_EQ(0, stream.Open(kIndex, 0, 9600, 0, 0));
  EXPECT_EQ(kIndex, stream.portIndex);
  EXPECT_FALSE(stream.IsLineLost());
  platform::SerialDcb dcb = memory.State();
  EXPECT_EQ(9600u, dcb.baudRate);
  EXPECT_EQ(8, dcb.byteSize);
  EXPECT_EQ(0, dcb.parity);
  EXPECT_EQ(0, dcb.stopBits);
  EXPECT_EQ(0u, dcb.flags & (0x4 | 0x3000 | 0x300));  // no flow control
  EXPECT_EQ(16384u, memory.InputQueueSize());
  EXPECT_EQ(16384u, memory.OutputQueueSize());
  EXPECT_TRUE(memory.Rts());
  EXPECT_TRUE(memory.Dtr());
  // The port layer's open, then line format, speed, handshake, RTS, DTR and both purges.
  EXPECT_EQ(
      (std::vector<std::string>{"Open", "GetTimeouts", "GetState", "SetState", "SetupQueues 16384 16384",
                                "Escape 7", "SetEventMask 65", "SetTimeouts", "SetState", "SetState",
                                "SetState", "Escape 3", "Escape 5", "Purge 4", "Purge 8"}),
      memory.Calls());
}

TEST_F(SerialStreamTest, HardwareHandshakeSetting) {
  // The second pass opens a stream that is still open, so Open must also work without a Close
  // before it.
  for (uint8_t handshake : {uint8_t{1}, kHandshakeNoCtsTest}) {
    ASSERT_EQ(0, stream.Open(kIndex, 0, 9600, handshake, 0));
    // Of the bits masked out here, the handshake sets 0x4 and 0x2000 and leaves 0x1000 and 0x300
    // clear. Both handshake values give the same line flags, so the stored value is what still
    // tells them apart.
    EXPECT_EQ(0x4u | 0x2000u, memory.State().flags & (0x4 | 0x3000 | 0x300)) << int{handshake};
    EXPECT_EQ(handshake, stream.handshake);
  }
}

TEST_F(SerialStreamTest, SpeedsOfTheOpen) {
  struct Case {
    uint32_t speed;
    uint32_t rate;
  };
  // The first nine speeds are used as the rate itself. The last three are small values that stand
  // for a rate: 7 opens at 38400, 5 at 9600 and 0 at 110.
  for (Case c : {Case{9600, 9600}, Case{19200, 19200}, Case{38400, 38400}, Case{57600, 57600},
                 Case{115200, 115200}, Case{230400, 230400}, Case{460800, 460800}, Case{921600, 921600},
                 Case{4800, 4800}, Case{7, 38400}, Case{5, 9600}, Case{0, 110}}) {
    ASSERT_EQ(0, stream.Open(kIndex, 0, c.speed, 0, 0)) << c.speed;
    EXPECT_EQ(c.rate, memory.State().baudRate) << c.speed;
    EXPECT_EQ(c.speed, stream.speed);  // kept as given, for the re-open and the detection
  }
}

TEST_F(SerialStreamTest, ReopenKeepsPortAndSettingsAtTheNewSpeed) {
  // Each argument is distinct and not zero, so a field that the re-open drops or resets shows up
  // in the checks below.
  ASSERT_EQ(0, stream.Open(kIndex, 7, 9600, 1, 0x12345678));
  EXPECT_EQ(0, stream.Reopen(115200));
  EXPECT_EQ(115200u, memory.State().baudRate);
  EXPECT_EQ(kIndex, stream.portIndex);
  EXPECT_EQ(7, stream.keptByte);
  EXPECT_EQ(0x12345678u, stream.keptWord);
  EXPECT_EQ(1, stream.handshake);
  EXPECT_EQ(115200u, stream.speed);
  // Two opens: the new speed comes from opening the port again, not from changing the rate on the
  // open one.
  EXPECT_EQ(2, memory.OpenCount());
  EXPECT_TRUE(memory.IsOpen());
}

TEST_F(SerialStreamTest, OpenOfAMissingPortLeavesTheStreamClosed) {
  memory.SetCablePulled(true);  // the adapter is not there: the port does not exist
  EXPECT_EQ(kPortSystemError, stream.Open(kIndex, 0, 9600, 0, 0));
  EXPECT_EQ(-1, stream.portIndex);
  EXPECT_TRUE(stream.IsLineLost());
  // A read on the closed stream returns at once with kNoChar and also raises DsrFailed, which the
  // next check sees.
  EXPECT_EQ(kNoChar, stream.GetChar());
  EXPECT_EQ(1, DsrFailed);
  EXPECT_EQ(-1, stream.Close());

  // Index 16 is refused as out of range, a different result from a port in range that is missing.
  // The last index accepted is 15, which is COM16.
  EXPECT_EQ(kPortBadIndex, stream.Open(16, 0, 9600, 0, 0));
  EXPECT_EQ(-1, stream.portIndex);
}

TEST_F(SerialStreamTest, OpenClearsStatusAndWriteFailureBits) {
  // Dirties both directions first, so the zeros after Open can only come from Open. The same
  // failure bit is set in inFlags and outFlags, and both must lose it.
  stream.inStatus = kStreamError;
  stream.outStatus = kStreamError;
  stream.outFlags |= kOutWriteFailed;
  stream.inFlags |= kOutWriteFailed;
  ASSERT_EQ(0, stream.Open(kIndex, 0, 9600, 0, 0));
  EXPECT_EQ(0, stream.inStatus);
  EXPECT_EQ(0, stream.outStatus);
  EXPECT_EQ(0, stream.outFlags & kOutWriteFailed);
  EXPECT_EQ(0, stream.inFlags & kOutWriteFailed);
}

TEST_F(SerialStreamTest, CloseDropsTheLinesAndRestoresTheTimeouts) {
  // The value 7 marks the timeouts the port had before the stream came. Open reads them and sets
  // its own, and Close must bring the 7 back.
  memory.SetInitialState(memory.State(), platform::SerialTimeouts{7, 7, 7, 7, 7});
  OpenStream();
  EXPECT_NE(-1, stream.Close());
  EXPECT_EQ(-1, stream.portIndex);
  // OpenStream cleared the records, so this list is the work of Close alone: both purges, the two
  // lines dropped, and the old timeouts put back while the port is still open.
  EXPECT_EQ((std::vector<std::string>{"Purge 4", "Purge 8", "Escape 4", "Escape 6", "SetTimeouts", "Close"}),
            memory.Calls());
  EXPECT_FALSE(memory.Rts());
  EXPECT_FALSE(memory.Dtr());
  EXPECT_EQ(7u, memory.Timeouts().writeTotalConstant);
  // A second Close finds nothing open and answers -1, the value the first Close must not give.
  EXPECT_EQ(-1, stream.Close());
}

TEST_F(SerialStreamTest, DestructorClosesThePort) {
  {
    // The fixture's own stream stays closed in this test, so the port's state reflects only this
    // local one.
    SerialPortStream local;
    ASSERT_EQ(0, local.Open(kIndex, 0, 9600, 0, 0));
    EXPECT_TRUE(memory.IsOpen());
  }
  EXPECT_FALSE(memory.IsOpen());
}

TEST_F(SerialStreamTest, GetCharDeliversBytesWithoutBlocking) {
  OpenStream();
  EXPECT_EQ(kNoChar, stream.GetChar());
  // The length is given because the data holds a zero byte, which would otherwise end the string
  // after the first byte.
  memory.Feed(std::string("\x06\x00\xFF", 3));
  EXPECT_EQ(0x06, stream.GetChar());
  EXPECT_EQ(0x00, stream.GetChar());
  // 0xFF has to come back as a plain byte value, distinct from kNoChar; a result narrowed to a
  // signed byte would break this.
  EXPECT_EQ(0xFF, stream.GetChar());
  EXPECT_EQ(kNoChar, stream.GetChar());
  // An empty read with the printer present is not a missing DSR and must not be reported as one.
  EXPECT_EQ(0, DsrFailed);
}

TEST_F(SerialStreamTest, DsrReadiness) {
  // Untested DSR is present even on a closed stream.
  Settings().link.dsrTestEnabled = 0;
  EXPECT_TRUE(stream.IsDsrReady());
  Settings().link.dsrTestEnabled = 1;
  EXPECT_FALSE(stream.IsDsrReady());
  OpenStream();
  EXPECT_TRUE(stream.IsDsrReady());
  memory.SetDsr(false);
  EXPECT_FALSE(stream.IsDsrReady());
  // DSR is still low here; with the test switched off the line is no longer consulted.
  Settings().link.dsrTestEnabled = 0;
  EXPECT_TRUE(stream.IsDsrReady());
}

TEST_F(SerialStreamTest, CtsReadiness) {
  EXPECT_FALSE(stream.IsCtsReady());  // closed
  OpenStream();
  EXPECT_TRUE(stream.IsCtsReady());
  memory.SetCts(false);
  EXPECT_FALSE(stream.IsCtsReady());
  Settings().link.ctsTestEnabled = 0;
  EXPECT_TRUE(stream.IsCtsReady());
  Settings().link.ctsTestEnabled = 1;
  // CTS is still low and its test is on again, so only the handshake value can make the stream
  // ready.
  ASSERT_EQ(0, stream.Open(kIndex, 0, 9600, kHandshakeNoCtsTest, 0));
  EXPECT_TRUE(stream.IsCtsReady());
}

TEST_F(SerialStreamTest, MissingDsrIsReportedButReadsAndSendsGoOn) {
  OpenStream();
  memory.SetDsr(false);
  memory.Feed("A");
  EXPECT_EQ('A', stream.GetChar());
  EXPECT_EQ(1, DsrFailed);
  // Reset so that the second report has to come from WriteChar and not from the read above.
  DsrFailed = 0;
  stream.WriteChar('B');
  EXPECT_EQ(1, DsrFailed);
  EXPECT_EQ("B", memory.Sent());
}

#ifndef _WIN32
TEST_F(SerialStreamTest, DebuggerTextsOfAMissingPrinter) {
  setenv("VELTECF_DEBUG_OUTPUT", "1", 1);
  testing::internal::CaptureStderr();
  // Runs before OpenStream on purpose: the closed stream and the open one without DSR give
  // different texts.
  stream.GetChar();  // closed
  std::string closed = testing::internal::GetCapturedStderr();
  OpenStream();
  memory.SetDsr(false);
  testing::internal::CaptureStderr();
  stream.WriteChar('x');
  std::string sending = testing::internal::GetCapturedStderr();
  unsetenv("VELTECF_DEBUG_OUTPUT");
  EXPECT_EQ("ECF DESLIGADO", closed);
  // Position 0 means the output begins with this text; more may follow it, unlike the closed case,
  // which is compared whole.
  EXPECT_EQ(0u, sending.find("SEM DSR")) << sending;
}
#endif

TEST_F(SerialStreamTest, WriteCharSendsAndMarksTheByteSent) {
  OpenStream();
  // Open may leave bits of its own, so the flags are emptied to make kOutByteSent the work of
  // WriteChar.
  stream.outFlags = 0;
  stream.WriteChar(0x02);
  stream.WriteChar(0x1B);
  EXPECT_EQ(std::string("\x02\x1B"), memory.Sent());
  EXPECT_EQ(kOutByteSent, stream.outFlags & kOutByteSent);
  EXPECT_EQ(0, stream.outFlags & kOutWriteFailed);
}

// The bytes of a burst reach the port together at the Flush that ends it (or at a read, which
// waits for an answer to them); a burst whose one write fails is sent again byte by byte.
TEST_F(SerialStreamTest, BurstGoesOutAtItsFlushWholeAndInOrder) {
  OpenStream();
  stream.BeginOutputBurst();
  // The literal is split because a hex escape takes every hex digit that follows: joined, "\x02AB"
  // would be read as one escape.
  for (char c : std::string("\x02" "AB\x03")) stream.WriteChar(static_cast<uint8_t>(c));
  EXPECT_EQ("", memory.Sent());
  // Inside a burst a byte counts as sent as soon as it is held, before the port has seen it.
  EXPECT_EQ(kOutByteSent, stream.outFlags & kOutByteSent);
  stream.Flush();
  EXPECT_EQ("\x02" "AB\x03", memory.TakeSent());

  stream.BeginOutputBurst();
  stream.WriteChar('Q');
  EXPECT_EQ(kNoChar, stream.GetChar());
  EXPECT_EQ("Q", memory.TakeSent());
  stream.WriteChar('R');  // the read ended the burst
  EXPECT_EQ("R", memory.TakeSent());

  stream.BeginOutputBurst();
  stream.WriteChar('X');
  stream.WriteChar('Y');
  // Fails one write only. The whole burst is refused, the resend passes, and X and Y arrive once
  // each with no failure bit left.
  memory.FailCalls(platform::SerialCall::Write, platform::kErrorGenFailure, 1);
  stream.Flush();
  EXPECT_EQ("XY", memory.TakeSent());
  EXPECT_EQ(0, stream.outFlags & kOutWriteFailed);

  stream.BeginOutputBurst();
  stream.WriteChar('Z');
  // Close must hand over the held byte before it purges the port, or the end of a burst would be
  // lost.
  stream.Close();
  EXPECT_EQ("Z", memory.TakeSent());
}

TEST_F(SerialStreamTest, ClosedOutputSideSendsNothing) {
  OpenStream();
  stream.outStatus = kStreamError;
  // The port itself is open and CTS is up; the error status alone stops the byte, without the
  // seconds of tries that a blocked line costs.
  EXPECT_LT(TimedWrite('A'), 100u);
  EXPECT_EQ("", memory.Sent());
}

// A byte that cannot go out: about 4 s (2000 ms of tries, 50 ms, 2000 ms more from the retry),
// the write-failure bit, the callback once; the next byte tries for 2000 ms and gives up.
struct BlockedLine {
  const char* name;
  // Brings the port into the blocked state. A plain function pointer is enough, as the lambdas
  // below capture nothing.
  void (*block)(MemorySerialPort&);
};
const BlockedLine kBlockedLines[] = {
    {"CTS low", [](MemorySerialPort& m) { m.SetCts(false); }},
    {"output queue full", [](MemorySerialPort& m) { m.SetOutputFull(true); }},
};

TEST_F(SerialStreamTest, ByteThatCannotBeSentCostsFourSecondsAndCallsBackOnce) {
  // At scale 20 the four library seconds pass in about 0.2 s of real time.
  platform::SetTimeScale(20);
  for (const BlockedLine& line : kBlockedLines) {
    SCOPED_TRACE(line.name);
    // Opening again clears the write-failure bit left by the round before. With the bit still set,
    // the first byte would take the short path and miss the lower limit.
    OpenStream();
    g_failures = 0;
    stream.writeFailure = CountFailure;
    line.block(memory);

    uint32_t first = TimedWrite('A');
    // 2000 + 50 + 2000 gives the 4050; the upper limit leaves room for scheduling, which the time
    // scale magnifies.
    EXPECT_GE(first, 4050u);
    EXPECT_LT(first, 4800u);
    EXPECT_EQ(kOutWriteFailed, stream.outFlags & kOutWriteFailed);
    EXPECT_EQ(0, stream.outFlags & kOutByteSent);
    EXPECT_EQ(1, g_failures);
    EXPECT_EQ(&stream, g_failedOwner);

    // The failure bit is still set from the first byte, so this one gets a single 2000 ms of tries
    // and no second callback.
    uint32_t second = TimedWrite('B');
    EXPECT_GE(second, 2000u);
    EXPECT_LT(second, 2600u);
    EXPECT_EQ(1, g_failures);
    EXPECT_EQ("", memory.Sent());
    // Undoes both kinds of block, whichever this round used, so the next round starts from a free
    // line.
    memory.SetCts(true);
    memory.SetOutputFull(false);
  }
}

TEST_F(SerialStreamTest, UntestedCtsSendsAtOnce) {
  platform::SetTimeScale(20);
  OpenStream();
  memory.SetCts(false);
  Settings().link.ctsTestEnabled = 0;
  // CTS is low, yet the send stays far below the 2000 ms that a tested line would spend waiting.
  EXPECT_LT(TimedWrite('A'), 500u);
  Settings().link.ctsTestEnabled = 1;
  ASSERT_EQ(0, stream.Open(kIndex, 0, 9600, kHandshakeNoCtsTest, 0));
  EXPECT_LT(TimedWrite('B'), 500u);
  EXPECT_EQ("AB", memory.Sent());
}

TEST_F(SerialStreamTest, ByteSentDuringTheRetryClearsTheFailure) {
  platform::SetTimeScale(20);
  OpenStream();
  stream.writeFailure = CountFailure;
  memory.SetCts(false);
  // CTS comes back while the retry runs (after the first 2000 ms of library time).
  uint32_t start = platform::TickCount();
  struct Raiser {
    // 2500 ms lies past the first tries and the pause (2050 ms) and well before the retry ends at
    // about 4050 ms, so CTS returns inside the retry.
    static void Run(MemorySerialPort* m, uint32_t start) {
      while (platform::TickCount() - start < 2500) platform::SleepMs(10);
      m->SetCts(true);
    }
  };
  std::thread raiser(Raiser::Run, &memory, start);
  stream.WriteChar('A');
  // Joined before the checks, so the helper thread is done with the port before the fixture goes
  // away.
  raiser.join();
  EXPECT_EQ("A", memory.Sent());
  EXPECT_EQ(0, stream.outFlags & kOutWriteFailed);
  EXPECT_EQ(kOutByteSent, stream.outFlags & kOutByteSent);
  // The callback belongs to a retry that has failed too; a byte saved by the retry must not
  // trigger it.
  EXPECT_EQ(0, g_failures);
}

TEST_F(SerialStreamTest, StopOfTheDeviceThreadEndsTheSendAtOnce) {
  OpenStream();
  stream.writeFailure = CountFailure;
  memory.SetCts(false);
  // With ThreadState at 1 the send gives up at once instead of trying for about 4 s. The time
  // scale is 1 here, so the 100 ms limit is real time. Being stopped is not a write failure, hence
  // no callback.
  ThreadState = 1;
  EXPECT_LT(TimedWrite('A'), 100u);
  EXPECT_EQ(0, stream.outFlags & kOutByteSent);
  EXPECT_EQ(0, g_failures);
  EXPECT_EQ("", memory.Sent());
}

TEST_F(SerialStreamTest, LostPortIsSeenAndAReopenBringsItBack) {
  OpenStream();
  memory.SetCablePulled(true);
  EXPECT_TRUE(stream.IsLineLost());
  EXPECT_EQ(kPortNotOpen, stream.Close());
  EXPECT_TRUE(stream.IsLineLost());
  memory.SetCablePulled(false);
  // Reopen is given only a speed, so the stream must still know its port after the Close of a lost
  // line.
  EXPECT_EQ(0, stream.Reopen(9600));
  EXPECT_FALSE(stream.IsLineLost());
  memory.Feed("Z");
  EXPECT_EQ('Z', stream.GetChar());
}

TEST(SerialStreamDevice, OpenOfAPortThatDoesNotExistGivesSystemError) {
  testlib::TempRoot root;
  std::string host = platform::FileRoot();
  // The symbolic link may point to a target that does not exist; opening it then fails in the
  // system, not in the index check.
  if (!host.empty()) {  // POSIX: COM16 is a link to nothing
    std::filesystem::create_directories(host + "/dosdevices");
    std::filesystem::create_symlink(host + "/no-such-device", host + "/dosdevices/com16");
  }
  SerialPortStream stream;
  EXPECT_EQ(kPortSystemError, stream.Open(15, 0, 9600, 0, 0));
  EXPECT_EQ(-1, stream.portIndex);
  EXPECT_TRUE(stream.IsLineLost());
  EXPECT_EQ(kNoChar, stream.GetChar());
  EXPECT_EQ(kPortNotOpen, PortClose(15));  // nothing left open behind the stream
}

#ifndef _WIN32
// The stream over the termios backend: COM3 of a temporary root is a pseudo-terminal.
TEST(SerialStreamOnPty, BytesBothWaysSpeedAndHangUp) {
  testlib::TempRoot root;
  testlib::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  ASSERT_TRUE(pty.LinkAsCom(kIndex + 1));
  testlib::SettingsScope settings;
  Settings().link.dsrTestEnabled = 1;  // a pseudo-terminal has no lines: DSR and CTS read as present
  {
    // The inner scope destroys the stream before the pseudo-terminal and the temporary root behind
    // it.
    SerialPortStream stream;
    ASSERT_EQ(0, stream.Open(kIndex, 0, 115200, 0, 0));
    EXPECT_EQ(115200u, pty.SlaveSpeed());
    EXPECT_TRUE(stream.IsDsrReady());
    EXPECT_TRUE(stream.IsCtsReady());
    // 0x11, 0x13, CR and LF are the bytes a terminal line would swallow or translate if it were
    // not raw. Nine bytes out must be the same nine bytes read at the other end.
    for (char c : std::string("\x02"
                              "ABC\x03\x11\x13\r\n",
                              9))
      stream.WriteChar(static_cast<uint8_t>(c));
    EXPECT_EQ(std::string("\x02"
                          "ABC\x03\x11\x13\r\n",
                          9),
              pty.Read());

    ASSERT_TRUE(pty.Write(std::string("\x06\x00\x15", 3)));
    std::string got;
    uint32_t start = platform::TickCount();
    // GetChar does not wait, so the loop polls until three bytes are in. The limit turns a lost
    // byte into a failed comparison and not an endless loop.
    while (got.size() < 3 && platform::TickCount() - start < 2000) {
      uint16_t c = stream.GetChar();
      if (c != kNoChar) got += static_cast<char>(c);
    }
    EXPECT_EQ(std::string("\x06\x00\x15", 3), got);

    EXPECT_FALSE(stream.IsLineLost());
    // Closing the master side hangs up the line, the pseudo-terminal's counterpart of the pulled
    // cable.
    pty.CloseMaster();
    EXPECT_TRUE(stream.IsLineLost());
  }
}
#endif

}  // namespace
