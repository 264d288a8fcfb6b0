// The library's own link framing (serial-port stream and FramedLink) against the emulated MFD
// printer: the command frames are acknowledged and run, the reply frames are read back and
// acknowledged, a spoiled reply is asked for again with NAK, and the raw detection probe is
// answered on the same line.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "emulator/mfd_wire.h"
#include "link/framed_link.h"
#include "link/serial_port_stream.h"
#include "platform/clock.h"
#include "testlib/temp_root.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every test uses this one-based number: the pseudo-terminal is linked as com7, while the port is
// opened by its zero-based index, 6.
constexpr int kPort = 7;
const std::string kStatus("\x80\x80\x80\x80\x80", 5);

// Holds both ends of one line: the emulator serves the pseudo-terminal, and the library reaches it
// as a serial port through the link under the temporary root.
class MfdEmulatorFramingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(pty_.Open(&error)) << error;
    // The link has to exist before serial_.Open, which is given only a port number and no path.
    ASSERT_TRUE(pty_.LinkAt(root_.HostDirectory() + "/dosdevices/com" + std::to_string(kPort), &error))
        << error;
    wire_.reset(new emulator::MfdWire(&pty_));
    ASSERT_TRUE(wire_->Start());
    ASSERT_EQ(0, serial_.Open(kPort - 1, 0, 9600, 0, 0));
    link_.Attach(&serial_);
    link_.Drain();
  }
  // Undoes SetUp from the library's end inwards: the link lets go of the port before it closes,
  // and the wire stops before its pseudo-terminal goes. Resetting the time scale here covers a
  // test that a failed ASSERT ended while time was still sped up.
  void TearDown() override {
    platform::SetTimeScale(1);
    link_.Attach(nullptr);
    serial_.Close();
    wire_->Stop();
    pty_.Close();
  }

  // Frames read back within ms, until one of kind '+' or '-' (offset 3).
  std::vector<std::string> Replies(int ms) {
    std::vector<std::string> replies;
    char buffer[2048];
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) {
      int32_t n = link_.Read(buffer, sizeof buffer);
      // Zero and negative results alike count as nothing yet, so a failed read shows up only as a
      // short list once the deadline passes.
      if (n <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      replies.emplace_back(buffer, static_cast<size_t>(n));
      // Offset 3 follows the sequence character and the two command digits. A register reply such
      // as 34A0004 has its letter there, so reading goes on to the final reply.
      if (n > 3 && (buffer[3] == '+' || buffer[3] == '-')) break;
    }
    return replies;
  }

  // Declaration order matters: wire_ keeps a pointer to pty_ and link_ one to serial_, so each
  // user is destroyed before what it points to.
  testlib::TempRoot root_;
  emulator::PtyPort pty_;
  std::unique_ptr<emulator::MfdWire> wire_;
  SerialPortStream serial_;
  FramedLink link_;
};

TEST_F(MfdEmulatorFramingTest, CommandsAreAcknowledgedRunAndAnswered) {
  // The literal is split because a hex escape takes in all hex digits after it, and "\x8001" would
  // be a single character.
  ASSERT_EQ(1, link_.Write("\x80"
                           "01",
                           3));
  EXPECT_EQ(std::vector<std::string>{std::string("\x80"
                                                 "01+0000AC",
                                                 10) +
                                     kStatus},
            Replies(2000));
  ASSERT_EQ(1, link_.Write("\x81"
                           "34|A4",
                           6));
  // One token, A4, gives one data frame, and the final reply follows it.
  std::vector<std::string> r = Replies(2000);
  ASSERT_EQ(2u, r.size());
  // The two 000001 fields are the receipt counter and the COO, both moved by the receipt opened
  // above.
  EXPECT_EQ(std::string("\x81"
                        "34A0004"
                        "0"
                        "001"
                        "0000"
                        "000000"
                        "000000"
                        "000001"
                        "000000"
                        "000001"
                        "0000"
                        "0000"
                        "0000"
                        "0000",
                        62),
            r[0]);
  EXPECT_TRUE(wire_->WaitIdle(2000));  // every reply frame was acknowledged by the library
  EXPECT_EQ((std::vector<std::string>{"\x80"
                                      "01",
                                      "\x81"
                                      "34|A4"}),
            wire_->Commands());
}

TEST_F(MfdEmulatorFramingTest, ASpoiledReplyIsRefusedWithNakAndComesAgain) {
  wire_->SpoilChecksums(1);
  ASSERT_EQ(1, link_.Write("\x80"
                           "46",
                           3));
  // A single element also shows that the spoiled copy never reaches the caller of Read.
  EXPECT_EQ(std::vector<std::string>{std::string("\x80"
                                                 "46+0000AA",
                                                 10) +
                                     kStatus},
            Replies(3000));
  int naks = 0;
  for (const std::string& line : wire_->Log()) naks += line == "nak-in" ? 1 : 0;
  EXPECT_EQ(1, naks);
}

TEST_F(MfdEmulatorFramingTest, AnUnacknowledgedCommandIsSentAgainAndRunOnce) {
  // Set before Write, because Write itself waits for the ACK and sends the frame again.
  wire_->DropAcks(1);
  platform::SetTimeScale(10);  // the 3000 ms wait for the ACK passes in 300 ms
  ASSERT_EQ(1, link_.Write("\x80"
                           "01",
                           3));
  platform::SetTimeScale(1);
  EXPECT_EQ(std::vector<std::string>{std::string("\x80"
                                                 "01+0000AC",
                                                 10) +
                                     kStatus},
            Replies(2000));
  // Both entries carry the same sequence character. The second is a plain run, since the first
  // copy was dropped without being run.
  EXPECT_EQ((std::vector<std::string>{"\x80"
                                      "01 (no ack)",
                                      "\x80"
                                      "01"}),
            wire_->Commands());
  EXPECT_EQ(1, wire_->WithPrinter([](emulator::MfdPrinter& p) { return p.State().coo; }));
}

}  // namespace
#endif
