// Tests of the serial service: the in-memory port as the backends open it in place of a device,
// and (POSIX) the termios backend on a real pseudo-terminal linked as a COM port.
#include "platform/serial.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#ifndef _WIN32
#include <time.h>
#endif

#include "platform/clock.h"
#include "platform/memory_serial_port.h"
#include "testlib/pty_pair.h"
#include "testlib/temp_root.h"

namespace {

using namespace platform;

// Runs the same serial calls against two kinds of port: a MemorySerialPort installed under a COM
// number and, outside Windows, a pseudo-terminal linked as COM3. Each memory test holds both ends,
// driving the port through the handle from OpenSerialPort while it scripts and inspects the far
// side through the MemorySerialPort object. In the pseudo-terminal tests PtyPair plays the peer on
// the master side. Opening goes by number, so the port must be installed or linked before
// OpenSerialPort is called. The Linux tests at the end also measure the system calls and CPU time
// of the test's own thread, so the measured calls have to stay on that thread.
constexpr int kMemoryCom = 7;

// Takes one Read of up to 256 bytes, so a longer queue would come back only in part. The string is
// built from the count, which keeps NUL bytes, and n starts at 0 so that a failed Read that leaves
// it alone gives an empty string.
std::string ReadAll(SerialPort& port) {
  uint8_t buf[256];
  uint32_t n = 0;
  EXPECT_EQ(kSerialOk, port.Read(buf, sizeof buf, &n));
  return std::string(reinterpret_cast<char*>(buf), n);
}

// The installation outlives a single test unless it is undone, so TearDown installs nullptr under
// the same number. Handles local to a test body are already closed by then, and the memory member
// is destroyed only afterwards.
class MemorySerialTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallMemorySerialPort(kMemoryCom, &memory); }
  void TearDown() override { InstallMemorySerialPort(kMemoryCom, nullptr); }
  MemorySerialPort memory;
};

TEST_F(MemorySerialTest, InstalledPortOpensOnceInPlaceOfTheDevice) {
  // Starts at a value no check expects, so the comparison with kSerialOk shows that a successful
  // open writes the error too.
  uint32_t error = 99;
  std::unique_ptr<SerialPort> port = OpenSerialPort(kMemoryCom, &error);
  ASSERT_NE(nullptr, port);
  EXPECT_EQ(kSerialOk, error);
  EXPECT_TRUE(memory.IsOpen());

  // No sharing, as a Windows COM port.
  EXPECT_EQ(nullptr, OpenSerialPort(kMemoryCom, &error));
  EXPECT_EQ(kErrorAccessDenied, error);

  port.reset();
  EXPECT_FALSE(memory.IsOpen());
  // The handle here is a temporary that closes at the end of the statement, which gives the last
  // Close in the list below.
  EXPECT_NE(nullptr, OpenSerialPort(kMemoryCom, &error));
  // The refused open appears among the calls but not in this count: three Open entries, two ports
  // actually opened.
  EXPECT_EQ(2, memory.OpenCount());
  EXPECT_EQ((std::vector<std::string>{"Open", "Open", "Close", "Open", "Close"}), memory.Calls());
}

TEST_F(MemorySerialTest, BytesBothWaysAndPurge) {
  uint32_t error;
  std::unique_ptr<SerialPort> port = OpenSerialPort(kMemoryCom, &error);
  ASSERT_NE(nullptr, port);
  uint32_t written = 0;
  const uint8_t out[] = {0x02, 0x00, 0xFF, 0x03};
  EXPECT_EQ(kSerialOk, port->Write(out, 4, &written));
  EXPECT_EQ(4u, written);
  // The explicit length matters: without it the string would end at the NUL, after one byte of the
  // four.
  EXPECT_EQ(std::string("\x02\x00\xFF\x03", 4), memory.TakeSent());

  memory.Feed(std::string("\x06\x00Z", 3));
  SerialStatus status{};
  // Starts nonzero so that the 0 expected below must have been written by ClearErrors.
  uint32_t errors = 1;
  EXPECT_EQ(kSerialOk, port->ClearErrors(&errors, &status));
  EXPECT_EQ(0u, errors);
  EXPECT_EQ(3u, status.inputCount);
  EXPECT_EQ(std::string("\x06\x00Z", 3), ReadAll(*port));
  EXPECT_EQ("", ReadAll(*port));  // an empty queue reads nothing, at once

  memory.Feed("junk");
  EXPECT_EQ(kSerialOk, port->Purge(kPurgeRxClear));
  EXPECT_EQ(0u, memory.PendingInput());
}

TEST_F(MemorySerialTest, LinesFollowTheTestAndTheEscapes) {
  uint32_t error;
  std::unique_ptr<SerialPort> port = OpenSerialPort(kMemoryCom, &error);
  ASSERT_NE(nullptr, port);
  uint32_t lines = 0;
  EXPECT_EQ(kSerialOk, port->GetModemStatus(&lines));
  EXPECT_EQ(kModemCtsOn | kModemDsrOn, lines);
  memory.SetCts(false);
  port->GetModemStatus(&lines);
  EXPECT_EQ(kModemDsrOn, lines);
  memory.SetDsr(false);
  port->GetModemStatus(&lines);
  EXPECT_EQ(0u, lines);

  EXPECT_EQ(kSerialOk, port->Escape(kEscapeSetDtr));
  EXPECT_EQ(kSerialOk, port->Escape(kEscapeSetRts));
  EXPECT_TRUE(memory.Dtr());
  EXPECT_TRUE(memory.Rts());
  EXPECT_EQ(kSerialOk, port->Escape(kEscapeClearRts));
  EXPECT_FALSE(memory.Rts());
  // 42 is no escape code. It is refused and leaves no trace in the list below, which holds just
  // the three accepted codes in the order they were sent: set DTR, set RTS, clear RTS.
  EXPECT_EQ(kErrorInvalidParameter, port->Escape(42));
  EXPECT_EQ((std::vector<uint32_t>{5, 3, 4}), memory.Escapes());

  // Writing the line record with DTR and RTS control disabled drops both lines, as on Windows.
  SerialDcb dcb{};
  ASSERT_EQ(kSerialOk, port->GetState(&dcb));
  // Clears only the two control fields and keeps the other flags as read. RTS was already dropped
  // by the escape above, so DTR is the line whose change shows.
  dcb.flags &= ~(kDcbDtrControlMask | kDcbRtsControlMask);
  EXPECT_EQ(kSerialOk, port->SetState(dcb));
  EXPECT_FALSE(memory.Dtr());
}

TEST_F(MemorySerialTest, FullOutputQueueQueuesNothingAndRaisesTxFull) {
  uint32_t error;
  std::unique_ptr<SerialPort> port = OpenSerialPort(kMemoryCom, &error);
  ASSERT_NE(nullptr, port);
  // The second size is the output queue's: the 200 comes back below as outputCount while the
  // output is held full.
  ASSERT_EQ(kSerialOk, port->SetupQueues(100, 200));
  memory.SetOutputFull(true);
  uint8_t byte = 'A';
  uint32_t written = 9;
  EXPECT_EQ(kSerialOk, port->Write(&byte, 1, &written));  // the time-out passes: no failure
  EXPECT_EQ(0u, written);
  uint32_t errors = 0;
  SerialStatus status{};
  port->ClearErrors(&errors, &status);
  EXPECT_EQ(kCommErrorTxFull, errors);
  EXPECT_EQ(200u, status.outputCount);
  EXPECT_EQ("", memory.Sent());

  memory.SetOutputFull(false);
  port->ClearErrors(&errors, &status);
  EXPECT_EQ(0u, errors);
  EXPECT_EQ(0u, status.outputCount);
}

// A handle that was already open answers access denied once the cable is out, while a new open
// finds no device at all. Plugging the cable back in makes the number open again.
TEST_F(MemorySerialTest, PulledCableFailsOpenAndEveryCall) {
  uint32_t error;
  std::unique_ptr<SerialPort> port = OpenSerialPort(kMemoryCom, &error);
  ASSERT_NE(nullptr, port);
  memory.SetCablePulled(true);
  uint32_t lines;
  uint8_t byte = 0;
  uint32_t n;
  SerialDcb dcb;
  EXPECT_EQ(kErrorAccessDenied, port->GetModemStatus(&lines));
  EXPECT_EQ(kErrorAccessDenied, port->Write(&byte, 1, &n));
  EXPECT_EQ(kErrorAccessDenied, port->Read(&byte, 1, &n));
  EXPECT_EQ(kErrorAccessDenied, port->ClearErrors(nullptr, nullptr));
  EXPECT_EQ(kErrorAccessDenied, port->SetState(dcb));
  // The old handle goes first, so the open below cannot be refused merely because the port is
  // still in use.
  port.reset();
  EXPECT_EQ(nullptr, OpenSerialPort(kMemoryCom, &error));
  EXPECT_EQ(kErrorFileNotFound, error);
  memory.SetCablePulled(false);
  EXPECT_NE(nullptr, OpenSerialPort(kMemoryCom, &error));
}

TEST_F(MemorySerialTest, InjectedFailuresCountDown) {
  uint32_t error;
  // Without a count the failure is used up by one call: the first open fails and the next
  // succeeds.
  memory.FailCalls(SerialCall::Open, kErrorGenFailure);
  EXPECT_EQ(nullptr, OpenSerialPort(kMemoryCom, &error));
  EXPECT_EQ(kErrorGenFailure, error);
  std::unique_ptr<SerialPort> port = OpenSerialPort(kMemoryCom, &error);
  ASSERT_NE(nullptr, port);
  memory.FailCalls(SerialCall::Purge, kErrorNotSupported, 2);
  EXPECT_EQ(kErrorNotSupported, port->Purge(kPurgeTxClear));
  EXPECT_EQ(kErrorNotSupported, port->Purge(kPurgeTxClear));
  EXPECT_EQ(kSerialOk, port->Purge(kPurgeTxClear));
  // A count of -1 does not run out; the reads keep failing until the setting is replaced, which
  // the count of 0 below does.
  memory.FailCalls(SerialCall::Read, kErrorGenFailure, -1);
  uint8_t byte;
  uint32_t n;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(kErrorGenFailure, port->Read(&byte, 1, &n));
  memory.FailCalls(SerialCall::Read, 0, 0);
  EXPECT_EQ(kSerialOk, port->Read(&byte, 1, &n));
}

TEST(MemorySerialPortLife, HandleOutlivingItsPortFailsCleanly) {
  uint32_t error;
  // Declared outside the block so that the handle outlives the memory port. The fixture is not
  // used because its port would last for the whole test.
  std::unique_ptr<SerialPort> port;
  {
    MemorySerialPort memory;
    InstallMemorySerialPort(kMemoryCom, &memory);
    port = OpenSerialPort(kMemoryCom, &error);
    ASSERT_NE(nullptr, port);
  }  // the port uninstalls itself
  uint32_t lines;
  EXPECT_EQ(kErrorInvalidHandle, port->GetModemStatus(&lines));
}

TEST(SerialDevicePath, OutOfRangeNumbersNameNothing) {
  // COM numbers run from 1 to 20, so 0 and 21 lie just outside either end. Opening such a number
  // reports file not found, the same as a missing device.
  EXPECT_EQ("", SerialDevicePath(0));
  EXPECT_EQ("", SerialDevicePath(21));
  EXPECT_NE("", SerialDevicePath(20));
  uint32_t error = 0;
  EXPECT_EQ(nullptr, OpenSerialPort(21, &error));
  EXPECT_EQ(kErrorFileNotFound, error);
}

#ifndef _WIN32

// The termios backend on a pseudo-terminal whose slave is COM3 of a temporary root.
class PtySerialTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests can use port without
  // checking it. The link has to exist before the open, which resolves number 3 through it.
  void SetUp() override {
    ASSERT_TRUE(pty.Ok());
    ASSERT_TRUE(pty.LinkAsCom(3));
    uint32_t error = 0;
    port = OpenSerialPort(3, &error);
    ASSERT_NE(nullptr, port) << "error " << error;
    // The first three values make Read return at once with whatever is queued, even nothing. The
    // last two bound a write by 5 ms for each byte plus 20 ms, so 256 bytes may take up to 256 * 5
    // + 20 = 1300 ms.
    SerialTimeouts immediate{kMaxTimeout, 0, 0, 5, 20};
    ASSERT_EQ(kSerialOk, port->SetTimeouts(immediate));
  }

  // Starts from the port's current state, so fields not set here keep valid values. The flags are
  // replaced as a whole, which turns off flow control and the DTR and RTS control. Nothing is
  // applied until the caller passes the result to SetState.
  SerialDcb Line(uint32_t rate) {
    SerialDcb dcb{};
    EXPECT_EQ(kSerialOk, port->GetState(&dcb));
    dcb.baudRate = rate;
    dcb.byteSize = 8;
    dcb.parity = kParityNone;
    dcb.stopBits = kStopBitsOne;
    dcb.flags = kDcbBinary;
    return dcb;
  }

  // The order of these members matters: they are destroyed in reverse, so the port closes before
  // the pseudo-terminal goes, and the root directory goes last.
  testlib::TempRoot root;
  testlib::PtyPair pty;
  std::unique_ptr<SerialPort> port;
};

TEST_F(PtySerialTest, ComNumberIsTheLinkedDeviceElseTtyS) {
  EXPECT_EQ(root.HostDirectory() + "/dosdevices/com3", SerialDevicePath(3));
  // No link exists for COM9, so the path falls back to the ttyS device numbered one lower.
  EXPECT_EQ("/dev/ttyS8", SerialDevicePath(9));
}

TEST_F(PtySerialTest, SpeedSetOnTheSlaveReadsBackOnTheMaster) {
  for (uint32_t rate : {9600u, 115200u, 4800u, 230400u, 921600u}) {
    ASSERT_EQ(kSerialOk, port->SetState(Line(rate))) << rate;
    EXPECT_EQ(rate, pty.SlaveSpeed());
    SerialDcb back{};
    port->GetState(&back);
    EXPECT_EQ(rate, back.baudRate);
  }
  // A rate outside the supported set is refused before anything changes: the slave still has
  // 921600, the last rate of the loop.
  EXPECT_EQ(kErrorInvalidParameter, port->SetState(Line(12345)));
  EXPECT_EQ(921600u, pty.SlaveSpeed());  // unchanged
  SerialDcb bad = Line(9600);
  bad.byteSize = 9;
  EXPECT_EQ(kErrorInvalidParameter, port->SetState(bad));
}

TEST_F(PtySerialTest, BytesBothWaysUntranslated) {
  ASSERT_EQ(kSerialOk, port->SetState(Line(9600)));
  // Every byte value, CR, LF, XON, XOFF and NUL among them, goes through as it is.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  uint32_t written = 0;
  ASSERT_EQ(kSerialOk, port->Write(reinterpret_cast<const uint8_t*>(all.data()), 256, &written));
  EXPECT_EQ(256u, written);
  EXPECT_EQ(all, pty.Read());

  ASSERT_TRUE(pty.Write(all));
  std::string got;
  uint32_t start = TickCount();
  // The bytes may arrive in several pieces, so reads are gathered until all are in or 2 seconds
  // pass. The unsigned subtraction stays right if the tick count wraps: from 0xFFFFFFF0 to 0x10 it
  // gives 32.
  while (got.size() < all.size() && TickCount() - start < 2000) {
    uint8_t buf[300];
    uint32_t n = 0;
    ASSERT_EQ(kSerialOk, port->Read(buf, sizeof buf, &n));
    got.append(reinterpret_cast<char*>(buf), n);
  }
  EXPECT_EQ(all, got);
}

TEST_F(PtySerialTest, QueueCountAndPurgeOfInput) {
  ASSERT_EQ(kSerialOk, port->SetState(Line(9600)));
  ASSERT_TRUE(pty.Write("ABCDE"));
  SerialStatus status{};
  uint32_t start = TickCount();
  // Polls because the bytes written to the master need not be visible on the slave at once.
  do {
    ASSERT_EQ(kSerialOk, port->ClearErrors(nullptr, &status));
  } while (status.inputCount < 5 && TickCount() - start < 2000);
  EXPECT_EQ(5u, status.inputCount);
  EXPECT_EQ(0u, status.outputCount);
  EXPECT_EQ(kSerialOk, port->Purge(kPurgeRxClear | kPurgeTxClear));
  port->ClearErrors(nullptr, &status);
  EXPECT_EQ(0u, status.inputCount);
  uint8_t byte;
  uint32_t n = 9;
  EXPECT_EQ(kSerialOk, port->Read(&byte, 1, &n));
  EXPECT_EQ(0u, n);
}

TEST_F(PtySerialTest, NoModemLinesMeansCtsAndDsrPresent) {
  uint32_t lines = 0;
  EXPECT_EQ(kSerialOk, port->GetModemStatus(&lines));
  // Only the two lines of interest are compared; other bits may be set or not.
  EXPECT_EQ(kModemCtsOn | kModemDsrOn, lines & (kModemCtsOn | kModemDsrOn));
  for (uint32_t code : {kEscapeSetDtr, kEscapeSetRts, kEscapeClearDtr, kEscapeClearRts, kEscapeResetDevice})
    EXPECT_EQ(kSerialOk, port->Escape(code)) << code;
}

TEST_F(PtySerialTest, ClosedMasterIsReportedAsLost) {
  pty.CloseMaster();
  uint32_t lines;
  uint8_t byte = 'x';
  uint32_t n;
  EXPECT_EQ(kErrorAccessDenied, port->GetModemStatus(&lines));
  EXPECT_EQ(kErrorAccessDenied, port->ClearErrors(nullptr, nullptr));
  EXPECT_EQ(kErrorAccessDenied, port->Write(&byte, 1, &n));
  EXPECT_EQ(kErrorAccessDenied, port->Escape(kEscapeSetDtr));
}

TEST_F(PtySerialTest, OpenPortIsNotOpenedTwice) {
  uint32_t error = 0;
  EXPECT_EQ(nullptr, OpenSerialPort(3, &error));
  EXPECT_EQ(kErrorAccessDenied, error);
}

TEST_F(PtySerialTest, MissingDeviceBehindTheLinkIsNoPort) {
  // The link itself exists but its target does not, so the open must judge by the device and not
  // by the link.
  std::filesystem::create_symlink("/dev/pts/no-such-terminal", root.HostDirectory() + "/dosdevices/com4");
  uint32_t error = 0;
  EXPECT_EQ(nullptr, OpenSerialPort(4, &error));
  EXPECT_EQ(kErrorFileNotFound, error);
}

TEST_F(PtySerialTest, WriteThatCannotCompleteEndsByItsTimeoutWithTxFull) {
  ASSERT_EQ(kSerialOk, port->SetState(Line(9600)));
  // The write limit is now a flat 50 ms. With the fixture's 5 ms for each byte, the 1 MiB block
  // below would be allowed about 87 minutes.
  SerialTimeouts t{kMaxTimeout, 0, 0, 0, 50};
  ASSERT_EQ(kSerialOk, port->SetTimeouts(t));
  // Nobody reads the master: the pseudo-terminal's buffer fills.
  std::string block(1 << 20, 'x');
  uint32_t written = 0;
  uint32_t start = TickCount();
  ASSERT_EQ(kSerialOk, port->Write(reinterpret_cast<const uint8_t*>(block.data()),
                                   static_cast<uint32_t>(block.size()), &written));
  // A timed-out write still returns kSerialOk; the short count and the TxFull error are what tell
  // the caller.
  EXPECT_LT(written, block.size());
  EXPECT_LT(TickCount() - start, 2000u);
  uint32_t errors = 0;
  port->ClearErrors(&errors, nullptr);
  EXPECT_EQ(kCommErrorTxFull, errors & kCommErrorTxFull);
  port->ClearErrors(&errors, nullptr);
  EXPECT_EQ(0u, errors & kCommErrorTxFull);  // reported once
}

#ifdef __linux__
// Read system calls made by this thread so far (the kernel's own count).
uint64_t ThreadReadCalls() {
  std::ifstream io("/proc/thread-self/io");
  std::string key;
  uint64_t value = 0;
  // The file holds pairs such as a name with its colon and a number, so the extracted key includes
  // the colon.
  while (io >> key >> value)
    if (key == "syscr:") return value;
  return 0;
}

// Counts only the time this thread runs on a CPU. Time asleep or blocked in a wait adds nothing,
// and other threads are left out.
uint64_t ThreadCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

TEST_F(PtySerialTest, BytesOnTheLineAreTakenFromTheDeviceInOneReadAndServedOneByOne) {
  ASSERT_EQ(kSerialOk, port->SetState(Line(115200)));
  ASSERT_TRUE(pty.Write("ABCDEFGH"));
  SerialStatus status{};
  uint32_t start = TickCount();
  do {
    ASSERT_EQ(kSerialOk, port->ClearErrors(nullptr, &status));
  } while (status.inputCount < 8 && TickCount() - start < 2000);
  ASSERT_EQ(8u, status.inputCount);
  // As the port layer takes them: the counts, the errors, the lines, then one byte.
  const uint64_t before = ThreadReadCalls();
  std::string got;
  for (int i = 0; i < 8; ++i) {
    uint32_t errors = 0;
    uint32_t lines = 0;
    ASSERT_EQ(kSerialOk, port->ClearErrors(nullptr, &status));
    // The count falls from 8 to 1 over the loop, so it must include bytes already taken from the
    // device but not yet handed to the caller.
    ASSERT_EQ(8u - i, status.inputCount);
    ASSERT_EQ(kSerialOk, port->ClearErrors(&errors, &status));
    ASSERT_EQ(kSerialOk, port->GetModemStatus(&lines));
    uint8_t byte = 0;
    uint32_t n = 0;
    ASSERT_EQ(kSerialOk, port->Read(&byte, 1, &n));
    ASSERT_EQ(1u, n);
    got += static_cast<char>(byte);
  }
  EXPECT_EQ("ABCDEFGH", got);
  EXPECT_LE(ThreadReadCalls() - before, 1u);  // a top-up at most, when the loop was preempted
}

TEST_F(PtySerialTest, CallerAskingForInputUntilItComesWaitsForItInsteadOfSpinning) {
  ASSERT_EQ(kSerialOk, port->SetState(Line(115200)));
  std::thread peer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pty.Write("Z");
  });
  SerialStatus status{};
  const uint64_t cpuStart = ThreadCpuNs();
  const uint32_t start = TickCount();
  uint64_t answers = 0;
  do {
    ASSERT_EQ(kSerialOk, port->ClearErrors(nullptr, &status));
    ++answers;
  } while (status.inputCount == 0 && TickCount() - start < 3000);
  const uint32_t waited = TickCount() - start;
  const uint64_t cpu = ThreadCpuNs() - cpuStart;
  peer.join();
  ASSERT_EQ(1u, status.inputCount);
  // The bound is below the peer's 200 ms because the peer may begin its sleep before the clock is
  // started here.
  EXPECT_GE(waited, 150u);
  EXPECT_LT(waited, 1000u);  // the byte is seen when it comes
  // Spinning would have taken the whole 200 ms of CPU (and millions of answers).
  EXPECT_LT(cpu, 60000000u) << answers << " answers";
  // A count asked after a pause is answered at once, not after a wait.
  uint8_t byte = 0;
  uint32_t n = 0;
  // Takes the Z out, so the counts below are asked of an empty queue, the case in which
  // ClearErrors might wait.
  ASSERT_EQ(kSerialOk, port->Read(&byte, 1, &n));
  long quickest = 1000000000L;
  for (int i = 0; i < 3; ++i) {  // the quickest of three, should the machine preempt one
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    ASSERT_EQ(kSerialOk, port->ClearErrors(nullptr, &status));
    clock_gettime(CLOCK_MONOTONIC, &b);
    EXPECT_EQ(0u, status.inputCount);
    // The nanosecond part may be negative and the seconds make up for it: from 1 s 999999000 ns to
    // 2 s 500 ns is 1000000000 - 999998500 = 1500 ns.
    const long ns = (b.tv_sec - a.tv_sec) * 1000000000L + (b.tv_nsec - a.tv_nsec);
    if (ns < quickest) quickest = ns;
  }
  EXPECT_LT(quickest, 500000L);
}
#endif  // __linux__

#endif  // _WIN32

}  // namespace
