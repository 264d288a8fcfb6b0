// Tests of the serial port layer over the in-memory port: what an open sets, the index and
// open checks, speeds, line format, handshake, lines, byte transfer, purges, counts and loss.
#include "link/serial_port_layer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/memory_serial_port.h"
#include "testlib/temp_root.h"

namespace {

using platform::MemorySerialPort;
using platform::SerialCall;
using platform::SerialDcb;
using platform::SerialTimeouts;

constexpr int32_t kIndex = 4;  // COM5

// Puts an in-memory port behind the layer at kIndex, so the tests drive the real layer calls and
// then read back what reached the device: the line record, the time-outs, the escapes and the
// order of calls.
class PortLayerTest : public ::testing::Test {
 protected:
  // The device is installed by its COM number, which counts from 1, while the layer's index counts
  // from 0: index 4 is number 5.
  void SetUp() override { platform::InstallMemorySerialPort(kIndex + 1, &memory); }
  void TearDown() override {
    // The layer keeps its port state outside the fixture, so the port is closed while the device
    // still exists and only then uninstalled. In a test that already closed or lost its port this
    // close is merely refused.
    PortClose(kIndex);
    platform::InstallMemorySerialPort(kIndex + 1, nullptr);
  }
  // Clears the recorded calls after the open, so a test that compares call lists sees only what it
  // triggered itself. The open count is not cleared by this.
  void OpenPort() {
    ASSERT_EQ(kPortOk, PortOpen(kIndex, 16384, 16384));
    memory.ClearRecords();
  }
  MemorySerialPort memory;
};

TEST_F(PortLayerTest, OpenSetsTheLineRecordQueuesEscapeAndTimeouts) {
  // A port whose record has every flag set: the open keeps fBinary, fParity,
  // fTXContinueOnXoff, fErrorChar and the reserved bits, and clears the rest.
  SerialDcb initial{};
  initial.length = 28;
  initial.baudRate = 1200;
  initial.flags = 0xFFFFFFFFu;
  initial.byteSize = 7;
  initial.parity = 2;
  initial.stopBits = 2;
  // Five distinct time-outs, so that the check after the close can tell restored values from those
  // the open sets.
  memory.SetInitialState(initial, SerialTimeouts{1, 2, 3, 4, 5});
  ASSERT_EQ(kPortOk, PortOpen(kIndex, 16384, 16384));

  SerialDcb dcb = memory.State();
  EXPECT_EQ(28u, dcb.length);
  EXPECT_EQ(9600u, dcb.baudRate);
  // Kept bits: 0x1 binary, 0x2 parity, 0x80 continue on XOFF, 0x400 error character and 0xFFFF8000
  // reserved, together 0xFFFF8483. The cleared ones include the flow control, DTR and RTS control
  // and abort-on-error bits.
  EXPECT_EQ(0xFFFF8483u, dcb.flags);
  EXPECT_EQ(8, dcb.byteSize);
  EXPECT_EQ(0, dcb.parity);
  EXPECT_EQ(0, dcb.stopBits);
  EXPECT_EQ(0x11, dcb.xonChar);
  EXPECT_EQ(0x13, dcb.xoffChar);
  EXPECT_EQ(128, dcb.xonLimit);
  EXPECT_EQ(128, dcb.xoffLimit);
  EXPECT_EQ(16384u, memory.InputQueueSize());
  EXPECT_EQ(16384u, memory.OutputQueueSize());
  // 0x41 is the received-character event 0x1 plus the break event 0x40; the call list below shows
  // the same mask in decimal, 65.
  EXPECT_EQ(0x41u, memory.EventMask());
  SerialTimeouts t = memory.Timeouts();
  // The largest interval with both read totals zero makes a read return at once with whatever is
  // queued, which PortGetByte relies on to report an empty queue without waiting. A write may take
  // 5 ms per byte plus 20 ms, so 25 ms for one byte.
  EXPECT_EQ(0xFFFFFFFFu, t.readInterval);
  EXPECT_EQ(0u, t.readTotalMultiplier);
  EXPECT_EQ(0u, t.readTotalConstant);
  EXPECT_EQ(5u, t.writeTotalMultiplier);
  EXPECT_EQ(20u, t.writeTotalConstant);
  // The order matters: time-outs and line record are read before they are overwritten, so the old
  // time-outs can be put back on closing. Escape 7 is the device reset. The open also clears
  // errors, as the failed-step test shows, but that call does not appear in this record.
  EXPECT_EQ(
      (std::vector<std::string>{"Open", "GetTimeouts", "GetState", "SetState", "SetupQueues 16384 16384",
                                "Escape 7", "SetEventMask 65", "SetTimeouts"}),
      memory.Calls());

  // Closing writes back the time-outs the port had.
  EXPECT_NE(0, PortClose(kIndex));
  EXPECT_FALSE(memory.IsOpen());
  t = memory.Timeouts();
  EXPECT_EQ(1u, t.readInterval);
  EXPECT_EQ(5u, t.writeTotalConstant);
}

TEST_F(PortLayerTest, OpenWithAllFlagsClearSetsOnlyBinaryAndTxContinue) {
  SerialDcb initial{};
  initial.baudRate = 9600;
  initial.byteSize = 8;
  memory.SetInitialState(initial, SerialTimeouts{});
  ASSERT_EQ(kPortOk, PortOpen(kIndex, 16384, 16384));
  // Starting from zero shows which bits the open sets itself: 0x1 binary plus 0x80 continue on
  // XOFF. The error character and parity flags are only carried over when already set.
  EXPECT_EQ(0x81u, memory.State().flags);
}

TEST_F(PortLayerTest, XonXoffLimitsAreAQuarterOfASmallInputQueue) {
  struct Case {
    uint32_t inputQueue;
    uint16_t limit;
  };
  // The limit is the queue size divided by 4, rounded down and capped at 128: 100 gives 25, 512
  // gives exactly 128, 513 still gives 128, and 16384 would give 4096 but is capped.
  for (Case c : {Case{100, 25}, Case{512, 128}, Case{513, 128}, Case{16384, 128}}) {
    ASSERT_EQ(kPortOk, PortOpen(kIndex, c.inputQueue, 64));
    EXPECT_EQ(c.limit, memory.State().xonLimit) << c.inputQueue;
    EXPECT_EQ(c.limit, memory.State().xoffLimit) << c.inputQueue;
    PortClose(kIndex);
  }
}

TEST_F(PortLayerTest, IndexOutsideTheTableAndClosedPortAreRefused) {
  // Wraps each call to take just the index, with otherwise acceptable arguments, so that a refusal
  // can come only from the index or from the port being closed.
  const std::vector<std::pair<const char*, std::function<int32_t(int32_t)>>> operations = {
      {"PortClose", [](int32_t i) { return PortClose(i); }},
      {"PortSetSpeed", [](int32_t i) { return PortSetSpeed(i, 5); }},
      {"PortSetLineFormat", [](int32_t i) { return PortSetLineFormat(i, 0, 0, 8); }},
      {"PortSetHandshake", [](int32_t i) { return PortSetHandshake(i, 'N'); }},
      {"PortSetDtr", [](int32_t i) { return PortSetDtr(i, 'S'); }},
      {"PortSetRts", [](int32_t i) { return PortSetRts(i, 'R'); }},
      {"PortPutByte", [](int32_t i) { return PortPutByte(i, 'A'); }},
      {"PortGetByte", [](int32_t i) { return PortGetByte(i); }},
      {"PortPurgeOutput", [](int32_t i) { return PortPurgeOutput(i); }},
      {"PortPurgeInput", [](int32_t i) { return PortPurgeInput(i); }},
      {"PortOutputCount", [](int32_t i) { return PortOutputCount(i); }},
      {"PortInputCount", [](int32_t i) { return PortInputCount(i); }},
      {"PortErrors", [](int32_t i) { return PortErrors(i, 0x100); }},
      {"PortCts", [](int32_t i) { return PortCts(i); }},
      {"PortDsr", [](int32_t i) { return PortDsr(i); }},
      {"PortIsLost", [](int32_t i) { return PortIsLost(i); }},
      {"PortModemStatus", [](int32_t i) { return PortModemStatus(i); }},
  };
  for (const auto& op : operations) {
    // The table holds indexes 0 to 15, so 16 is the first one past it. The low side is tried with
    // -2 because -1 is meaningful to PortSetSpeed and PortSetLineFormat, where it addresses the
    // defaults.
    EXPECT_EQ(kPortBadIndex, op.second(16)) << op.first;
    EXPECT_EQ(kPortBadIndex, op.second(-2)) << op.first;
    // The modem status of a closed port reads as no lines at all.
    int32_t closed = std::string(op.first) == "PortModemStatus" ? 0 : kPortNotOpen;
    EXPECT_EQ(closed, op.second(kIndex)) << op.first;
  }
  EXPECT_EQ(kPortBadIndex, PortOpen(16, 16384, 16384));
  // Opening has no use for the defaults index, so here -1 is refused like any other bad index.
  EXPECT_EQ(kPortBadIndex, PortOpen(-1, 16384, 16384));
  EXPECT_EQ(0, memory.OpenCount());
}

TEST_F(PortLayerTest, SpeedIsAnIndexUpToNineElseTheRate) {
  OpenPort();
  struct Case {
    uint32_t speed;
    uint32_t rate;
  };
  // Values 0 to 9 select from the rate table, and from 10 on the number is the rate itself. Hence
  // 9 gives 115200 but 10 gives 10 baud, and 4 and 4800 end at the same rate.
  for (Case c : {Case{0, 110}, Case{4, 4800}, Case{5, 9600}, Case{9, 115200}, Case{10, 10}, Case{4800, 4800},
                 Case{230400, 230400}, Case{921600, 921600}}) {
    EXPECT_EQ(1, PortSetSpeed(kIndex, c.speed)) << c.speed;
    EXPECT_EQ(c.rate, memory.State().baudRate) << c.speed;
  }
  // A scripted failure hits the next such call once. PortSetSpeed reports a refused record as 0,
  // against 1 for success.
  memory.FailCalls(SerialCall::SetState, platform::kErrorInvalidParameter);
  EXPECT_EQ(0, PortSetSpeed(kIndex, 5));
}

TEST_F(PortLayerTest, DefaultsSetThroughIndexMinusOneApplyToTheNextOpen) {
  EXPECT_EQ(1, PortSetSpeed(-1, 7));
  EXPECT_EQ(kPortOk, PortSetLineFormat(-1, 2, 2, 7));
  ASSERT_EQ(kPortOk, PortOpen(kIndex, 16384, 16384));
  SerialDcb dcb = memory.State();
  // The defaults outlive the port and the test, so they go back to 9600, no parity, one stop bit
  // and 8 data bits for the opens that follow. The record was copied beforehand, so the checks
  // below still see index 7 as 38400.
  PortSetSpeed(-1, 9600);
  PortSetLineFormat(-1, 0, 0, 8);
  EXPECT_EQ(38400u, dcb.baudRate);
  EXPECT_EQ(2, dcb.parity);
  EXPECT_EQ(2, dcb.stopBits);
  EXPECT_EQ(7, dcb.byteSize);
}

TEST_F(PortLayerTest, LineFormatAndHandshakeReassertTheRecordedLines) {
  OpenPort();
  EXPECT_EQ(1, PortSetDtr(kIndex, 'S'));
  EXPECT_EQ(1, PortSetRts(kIndex, 'C'));
  memory.ClearRecords();
  EXPECT_EQ(kPortOk, PortSetLineFormat(kIndex, 1, 2, 7));
  SerialDcb dcb = memory.State();
  EXPECT_EQ(1, dcb.parity);
  EXPECT_EQ(2, dcb.stopBits);
  EXPECT_EQ(7, dcb.byteSize);
  // Writing the line record also applies its DTR and RTS control bits, which would drop a line
  // raised by hand. The layer therefore raises DTR again with escape 5; RTS was recorded as off
  // and needs no escape.
  EXPECT_EQ((std::vector<std::string>{"SetState", "Escape 5"}), memory.Calls());
  EXPECT_TRUE(memory.Dtr());
  EXPECT_FALSE(memory.Rts());

  PortSetRts(kIndex, 'S');
  memory.ClearRecords();
  EXPECT_EQ(kPortOk, PortSetHandshake(kIndex, 'H'));
  // With both lines recorded as on, both are raised again, DTR (5) before RTS (3), even though the
  // handshake has just given RTS to the driver.
  EXPECT_EQ((std::vector<std::string>{"SetState", "Escape 5", "Escape 3"}), memory.Calls());
}

TEST_F(PortLayerTest, HandshakeLettersSetFlowControl) {
  OpenPort();
  // CTS output flow 0x4, RTS control bits 0x3000 (2 = handshake), XON/XOFF out 0x100 and in 0x200.
  const uint32_t kFlow = 0x4 | 0x3000 | 0x100 | 0x200;
  struct Case {
    char letter;
    uint32_t flow;
  };
  // The sequence checks that a letter replaces the earlier mode instead of adding to it: after 'H'
  // (0x2004), 'S' must leave 0x300 with the CTS and RTS bits gone. It ends on 'H' so that the
  // unknown letter below has a non-zero mode to preserve.
  for (Case c : {Case{'H', 0x4 | 0x2000}, Case{'S', 0x300}, Case{'N', 0}, Case{'H', 0x2004}}) {
    EXPECT_EQ(kPortOk, PortSetHandshake(kIndex, c.letter));
    EXPECT_EQ(c.flow, memory.State().flags & kFlow) << c.letter;
    EXPECT_EQ(0x81u, memory.State().flags & ~kFlow) << c.letter;
  }
  int writes = memory.StateWrites();
  EXPECT_EQ(kPortOk, PortSetHandshake(kIndex, 'h'));  // not a letter it knows: nothing changes
  EXPECT_EQ(writes, memory.StateWrites());
  EXPECT_EQ(0x2004u, memory.State().flags & kFlow);
}

TEST_F(PortLayerTest, DtrAndRtsLetters) {
  OpenPort();
  // Unlike the handshake, the line calls report an unknown letter, and lower case counts as
  // unknown.
  EXPECT_EQ(kPortBadLetter, PortSetDtr(kIndex, 'X'));
  EXPECT_EQ(kPortBadLetter, PortSetRts(kIndex, 's'));
  // 'R' asks for the recorded state without touching the device. DTR reads as off here because the
  // open does not raise it.
  EXPECT_EQ(0, PortSetDtr(kIndex, 'R'));
  EXPECT_EQ(1, PortSetDtr(kIndex, 'S'));
  EXPECT_EQ(1, PortSetDtr(kIndex, 'R'));
  EXPECT_EQ(1, PortSetRts(kIndex, 'S'));
  // A raised RTS reads as 2 and a raised DTR as 1, while setting either line returns 1.
  EXPECT_EQ(2, PortSetRts(kIndex, 'R'));
  EXPECT_TRUE(memory.Dtr());
  EXPECT_TRUE(memory.Rts());
  EXPECT_EQ(1, PortSetDtr(kIndex, 'C'));
  EXPECT_EQ(1, PortSetRts(kIndex, 'C'));
  EXPECT_EQ(0, PortSetDtr(kIndex, 'R'));
  EXPECT_EQ(0, PortSetRts(kIndex, 'R'));
  // Only the four real changes reached the device: DTR on (5), RTS on (3), DTR off (6), RTS off
  // (4). Neither the queries nor the refused letters sent an escape.
  EXPECT_EQ((std::vector<uint32_t>{5, 3, 6, 4}), memory.Escapes());
  memory.FailCalls(SerialCall::Escape, platform::kErrorGenFailure);
  EXPECT_EQ(0, PortSetDtr(kIndex, 'S'));
}

TEST_F(PortLayerTest, BytesInAndOut) {
  OpenPort();
  EXPECT_EQ(kPortNoByte, PortGetByte(kIndex));  // empty queue: at once
  // The explicit length keeps the leading zero byte, which would otherwise end the string. The
  // literal is split because an 'A' right after \xFF would be read as another hexadecimal digit.
  memory.Feed(
      std::string("\x00\xFF"
                  "A",
                  3));
  EXPECT_EQ(3, PortInputCount(kIndex));
  EXPECT_EQ(0x00, PortGetByte(kIndex));
  // Bytes come back as 0 to 255 without sign extension, so 0xFF cannot be mistaken for a negative
  // status, nor 0x00 for an empty queue.
  EXPECT_EQ(0xFF, PortGetByte(kIndex));
  // A pushed-back byte is delivered ahead of the queue: 'Z' comes before the 'A' that was already
  // waiting.
  EXPECT_EQ(kPortOk, PortPushBackByte(kIndex, 'Z'));
  EXPECT_EQ('Z', PortGetByte(kIndex));
  EXPECT_EQ('A', PortGetByte(kIndex));
  EXPECT_EQ(kPortNoByte, PortGetByte(kIndex));

  EXPECT_EQ(kPortOk, PortPutByte(kIndex, 0x02));
  EXPECT_EQ(kPortOk, PortPutByte(kIndex, 0x80));
  EXPECT_EQ(std::string("\x02\x80"), memory.Sent());
  EXPECT_EQ(0, PortOutputCount(kIndex));

  memory.FailCalls(SerialCall::Read, platform::kErrorGenFailure);
  memory.Feed("B");
  EXPECT_EQ(kPortSystemError, PortGetByte(kIndex));
  EXPECT_EQ(platform::kErrorGenFailure, PortLastError());
  EXPECT_EQ('B', PortGetByte(kIndex));  // still there: the port stays open on other errors
}

TEST_F(PortLayerTest, ByteNotQueuedBeforeTheWriteTimeoutIsAFailure) {
  OpenPort();
  memory.SetOutputFull(true);
  EXPECT_EQ(kPortSystemError, PortPutByte(kIndex, 'A'));
  EXPECT_EQ(platform::kErrorSemTimeout, PortLastError());
  // The count is the whole output queue of 16384 bytes, and the refused byte was not sent. A
  // time-out does not count as a loss, so the port stays usable.
  EXPECT_EQ(16384, PortOutputCount(kIndex));
  EXPECT_EQ("", memory.Sent());
  EXPECT_EQ(0, PortIsLost(kIndex));
}

TEST_F(PortLayerTest, PurgesAndErrorBits) {
  OpenPort();
  memory.Feed("stale");
  EXPECT_EQ(kPortOk, PortPurgeOutput(kIndex));
  EXPECT_EQ(kPortOk, PortPurgeInput(kIndex));
  // 4 clears the output queue and 8 the input queue; neither purge asks for pending reads or
  // writes to be aborted.
  EXPECT_EQ((std::vector<uint32_t>{4, 8}), memory.Purges());
  EXPECT_EQ(0, PortInputCount(kIndex));

  memory.RaiseErrors(platform::kCommErrorFrame | platform::kCommErrorTxFull);
  // The second argument is a mask: the frame error raised along with the full-queue bit 0x100 is
  // left out of the result. It is still cleared by the same read, since the device hands over its
  // errors all at once.
  EXPECT_EQ(0x100, PortErrors(kIndex, 0x100));
  EXPECT_EQ(0, PortErrors(kIndex, 0x100));  // reading cleared them
  memory.RaiseErrors(platform::kCommErrorFrame);
  EXPECT_EQ(0, PortErrors(kIndex, 0x100));
}

TEST_F(PortLayerTest, ModemLines) {
  OpenPort();
  // 0x30 is CTS (0x10) plus DSR (0x20), both on in a fresh in-memory port. PortCts and PortDsr
  // return their own bit of it, not 1.
  EXPECT_EQ(0x30, PortModemStatus(kIndex));
  EXPECT_EQ(0x10, PortCts(kIndex));
  EXPECT_EQ(0x20, PortDsr(kIndex));
  memory.SetCts(false);
  EXPECT_EQ(0, PortCts(kIndex));
  EXPECT_EQ(0x20, PortDsr(kIndex));
  memory.SetDsr(false);
  EXPECT_EQ(0, PortDsr(kIndex));
  EXPECT_EQ(0, PortModemStatus(kIndex));
}

TEST_F(PortLayerTest, AccessDeniedClosesThePortAndMarksItLost) {
  OpenPort();
  EXPECT_EQ(0, PortIsLost(kIndex));
  memory.SetCablePulled(true);
  // The purge still returns kPortOk although the device denied access; the loss shows only in
  // PortLastError and PortIsLost, so a caller cannot detect it from this result.
  EXPECT_EQ(kPortOk, PortPurgeOutput(kIndex));
  EXPECT_EQ(platform::kErrorAccessDenied, PortLastError());
  EXPECT_FALSE(memory.IsOpen());
  // The loss flag is answered before the closed state: a lost port gives 1 here, where a port that
  // was merely never opened gives kPortNotOpen.
  EXPECT_EQ(1, PortIsLost(kIndex));
  EXPECT_EQ(kPortNotOpen, PortGetByte(kIndex));
  // Closing the port the loss closed is refused and keeps the flag.
  EXPECT_EQ(kPortNotOpen, PortClose(kIndex));
  EXPECT_EQ(1, PortIsLost(kIndex));
  // While the adapter is away the port does not open; once back, a fresh open is not lost.
  EXPECT_EQ(kPortSystemError, PortOpen(kIndex, 16384, 16384));
  EXPECT_EQ(1, PortIsLost(kIndex));
  memory.SetCablePulled(false);
  ASSERT_EQ(kPortOk, PortOpen(kIndex, 16384, 16384));
  EXPECT_EQ(0, PortIsLost(kIndex));
}

TEST_F(PortLayerTest, LossIsFoundByTheModemStatusRead) {
  OpenPort();
  memory.SetCablePulled(true);
  // No earlier call has failed, so PortIsLost must query the device itself; the denied query
  // closes the port and sets the flag within the same call.
  EXPECT_EQ(1, PortIsLost(kIndex));
  EXPECT_FALSE(memory.IsOpen());
}

TEST_F(PortLayerTest, FailedStepOfTheOpenGivesSystemError) {
  struct Case {
    SerialCall call;
    uint32_t error;
    bool staysOpen;  // the handle is kept for the caller to close, unless access was denied
  };
  // The failures follow the steps of the open. The first leaves no handle to keep, and the last
  // uses access denied, which closes the handle as any loss does.
  for (Case c : {Case{SerialCall::Open, platform::kErrorFileNotFound, false},
                 Case{SerialCall::GetTimeouts, platform::kErrorGenFailure, true},
                 Case{SerialCall::GetState, platform::kErrorGenFailure, true},
                 Case{SerialCall::SetState, platform::kErrorInvalidParameter, true},
                 Case{SerialCall::SetupQueues, platform::kErrorGenFailure, true},
                 Case{SerialCall::Escape, platform::kErrorGenFailure, true},
                 Case{SerialCall::ClearErrors, platform::kErrorGenFailure, true},
                 Case{SerialCall::SetEventMask, platform::kErrorGenFailure, true},
                 Case{SerialCall::SetTimeouts, platform::kErrorAccessDenied, false}}) {
    memory.FailCalls(c.call, c.error);
    EXPECT_EQ(kPortSystemError, PortOpen(kIndex, 16384, 16384)) << static_cast<int>(c.call);
    EXPECT_EQ(c.error, PortLastError());
    EXPECT_EQ(c.staysOpen, memory.IsOpen()) << static_cast<int>(c.call);
    // Frees the handle so the next case starts closed. The result is not checked because it
    // depends on whether the failed step kept the handle.
    PortClose(kIndex);
    EXPECT_FALSE(memory.IsOpen());
  }
}

TEST_F(PortLayerTest, OpeningAnOpenPortAgainClosesTheFirstHandle) {
  OpenPort();
  ASSERT_EQ(kPortOk, PortOpen(kIndex, 16384, 16384));
  // Counts the open inside OpenPort as well. The write below shows that the second handle is the
  // one in use after the first was closed.
  EXPECT_EQ(2, memory.OpenCount());
  EXPECT_TRUE(memory.IsOpen());
  EXPECT_EQ(kPortOk, PortPutByte(kIndex, 'A'));
}

// Runs without the fixture, so index 15 goes to the platform's own serial port code and not to the
// in-memory device.
TEST(PortLayerDevice, PortThatDoesNotExistGivesSystemError) {
  testlib::TempRoot root;
  std::string host = platform::FileRoot();
  if (!host.empty()) {  // POSIX: COM16 is a link to nothing
    std::filesystem::create_directories(host + "/dosdevices");
    std::filesystem::create_symlink(host + "/no-such-device", host + "/dosdevices/com16");
  }
  EXPECT_EQ(kPortSystemError, PortOpen(15, 16384, 16384));
  // Wine opens a port mapped to nothing and fails the next call: the handle is then kept
  // for the caller to close, as after any failed step of the open.
  PortClose(15);
  // The port is closed by now whichever way the open failed, and a failed open is not a loss, so
  // both calls answer kPortNotOpen.
  EXPECT_EQ(kPortNotOpen, PortClose(15));
  EXPECT_EQ(kPortNotOpen, PortIsLost(15));
}

}  // namespace
