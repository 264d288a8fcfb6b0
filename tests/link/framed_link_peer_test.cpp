// FramedLink over the serial-port stream against the link peer on a pseudo-terminal: the bytes
// on the line as the peer's own decoder sees them, the peer's frames read back, NAKs, silence,
// flow control and the ring, the same source natively (peer in this process) and built for
// Windows under Wine (the native link-peer program, reached through its control directory).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/framed_link.h"
#include "link/link_peer_session.h"
#include "link/serial_port_stream.h"
#include "link/spy_log.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "support/thread_state.h"
#include "testlib/control_client.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

using Clock = std::chrono::steady_clock;

void SleepRealMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

using PeerClient = testlib::ControlClient;

// One event of the peer's log: "<ms> <kind> <fields...>".
struct PeerEvent {
  // Milliseconds on the peer's clock. Only differences between two events mean anything here; they
  // are not compared with TickCount().
  long ms = 0;
  std::string kind;
  std::vector<std::string> fields;
};

// Fields are split at white space. A blank line gives an event with an empty kind, which none of
// the filters below picks up.
std::vector<PeerEvent> ParseLog(const std::vector<std::string>& lines) {
  std::vector<PeerEvent> events;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    PeerEvent e;
    in >> e.ms >> e.kind;
    std::string field;
    while (in >> field) e.fields.push_back(field);
    events.push_back(e);
  }
  return events;
}

// A frame the peer received: its verdict, decoded body and raw bytes (hexadecimal).
struct PeerFrame {
  long ms;
  std::string verdict, body, raw;
};

// High digit first, two digits a byte, the form the peer uses in its commands and its log. The
// bytes are read as unsigned, so 0x9B gives 9B and not a negative index.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

class FramedLinkPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    peer_.Start(root_);
    // A skip or fatal failure inside Start() only leaves Start(), so it has to be checked here
    // before the port and control directory are used.
    if (IsSkipped() || HasFatalFailure()) return;
    port_ = peer_.Port();
    client_.reset(new PeerClient(peer_.ControlDirectory()));
    // Frames() and Answers() read the whole log, so the counts in the tests need a peer that
    // starts afresh.
    client_->Command("reset");
    // The port's COM number counts from 1, the argument of Open from 0.
    ASSERT_EQ(0, serial_.Open(port_ - 1, 0, 9600, 0, 0)) << "COM" << port_ << " does not open";
    link_.Attach(&serial_);
    link_.Drain();
  }

  // GoogleTest runs this even when SetUp returned early, so client_ may still be null and is not
  // used. The link lets go of the stream before the stream is closed, and the peer at the other
  // end stops last.
  void TearDown() override {
    ThreadState = 0;
    platform::SetTimeScale(1);
    link_.Attach(nullptr);
    serial_.Close();
    peer_.Stop();
  }

  // Reading does not empty the log: each call returns everything since the reset.
  std::vector<PeerEvent> Log() {
    return ParseLog(client_->Command("log"));
  }

  std::vector<PeerFrame> Frames() {
    std::vector<PeerFrame> frames;
    for (const PeerEvent& e : Log())
      if (e.kind == "frame" && e.fields.size() >= 4)
        frames.push_back({e.ms, e.fields[1], e.fields[2], e.fields[3]});
    return frames;
  }

  // Bytes the peer received outside frames, in order (the library's ACKs and NAKs).
  std::string Answers() {
    std::string answers;
    for (const PeerEvent& e : Log())
      if (e.kind == "byte" && !e.fields.empty()) answers += e.fields[0];
    return answers;
  }

  // Polls the peer until it has received these answers (or 5 s passed); returns them.
  std::string WaitForAnswers(const std::string& expected) {
    auto deadline = Clock::now() + std::chrono::seconds(5);
    std::string answers;
    while ((answers = Answers()) != expected && Clock::now() < deadline) {
      // Keeps the receiver running while it waits. The characters it returns are thrown away, so
      // frames a test wants must be read before this is called.
      link_.GetChar();
      SleepRealMs(5);
    }
    return answers;
  }

  // Runs the receiver until a frame can be read (or the real time runs out).
  std::string ReadFrameWithin(int ms) {
    char buffer[2048];
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    // Reads at least once, even with 0 ms. An empty string means that nothing came in time.
    do {
      int32_t n = link_.Read(buffer, sizeof buffer);
      if (n > 0) return std::string(buffer, static_cast<size_t>(n));
      SleepRealMs(1);
    } while (Clock::now() < deadline);
    return "";
  }

  void WaitSent() {
    client_->Command("wait-sent 10000");
  }

  testlib::TempRoot root_;
  link_tests::LinkPeerSession peer_;
  int port_ = 9;
  std::unique_ptr<PeerClient> client_;
  // Declared before link_, which points to it, so that it is destroyed after it.
  SerialPortStream serial_;
  FramedLink link_;

 private:
  testlib::SettingsScope settings_;
};

// Only data frames shorten runs: the byte, ESC, then the run's length plus 30. Five A's become 41
// 1B 23, since 5 + 30 is 0x23. A count byte reaches 225 at most, so 300 Z's are split into 225
// (FF) and 75 (69). Three A's stay as they are, and so do five in a command frame.
TEST_F(FramedLinkPeerTest, CommandAndDataFramesReachThePeerByteForByte) {
  struct Case {
    bool data;
    std::string body;
    const char* raw;
  };
  // The last byte is the sum of all bytes from STX to ETX, modulo 256: 02 + 41 + 03 gives 46.
  // Control bytes such as 1B are sent as DLE and the byte with its top bit set, 10 9B, and the sum
  // counts these sent bytes. A zero byte passes unescaped.
  const Case cases[] = {
      {false, "A", "02410346"},
      {false, "\x1B", "02109B03B0"},
      {false, " \x02\x03\x10", "022010821083109003EA"},
      {false, "AAAAAB", "02414141414142038C"},
      {true, "AAAAAB",
       "02411B23420"
       "3C6"},
      {true, "AAAB",
       "024141414203"
       "0A"},
      {true, std::string(300, 'Z'), "025A1BFF5A1B690357"},
      {true, std::string("\x00\x15", 2),
       "0200109503"
       "AA"},
  };
  // Data goes with its length, so the zero byte in the last row is sent; a command's text would
  // end there.
  for (const Case& c : cases) {
    int32_t result = c.data ? link_.Write(c.body.data(), static_cast<int32_t>(c.body.size()))
                            : link_.Format("%s", c.body.c_str());
    EXPECT_EQ(1, result) << Hex(c.body);
  }
  std::vector<PeerFrame> frames = Frames();
  // Equal counts also show that no frame was repeated.
  ASSERT_EQ(sizeof cases / sizeof cases[0], frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ("ok", frames[i].verdict);
    EXPECT_EQ(cases[i].raw, frames[i].raw);
    EXPECT_EQ(Hex(cases[i].body), frames[i].body);  // the peer's own decoder undid escapes and runs
  }
}

TEST_F(FramedLinkPeerTest, PeerFramesAreAcknowledgedAndReadBack) {
  client_->Command("send frame:414243");
  EXPECT_EQ("ABC", ReadFrameWithin(3000));
  client_->Command("send frame:1B4115");  // escaped by the peer as DLE 9B, DLE 95
  EXPECT_EQ(
      "\x1B"
      "A\x15",
      ReadFrameWithin(3000));
  client_->Command("send zframe:4141414141414242");  // runs compressed by the peer
  EXPECT_EQ("AAAAAABB", ReadFrameWithin(3000));
  client_->Command("send esc:313233");
  EXPECT_EQ(
      "\x1B"
      "123",
      ReadFrameWithin(3000));
  // One 06 for each of the three STX frames.
  EXPECT_EQ("060606", WaitForAnswers("060606"));  // no answer to the ESC frame
  // What the peer's own encoder put on the line.
  std::vector<std::string> sent;
  for (const PeerEvent& e : Log())
    if (e.kind == "sent" && !e.fields.empty()) sent.push_back(e.fields[0]);
  const std::vector<std::string> expected = {"0241424303CB", "02109B4110950396", "02411B2442420309",
                                             "1B2E3132337D"};
  EXPECT_EQ(expected, sent);
}

TEST_F(FramedLinkPeerTest, WrongChecksumIsNakedAndNeverRead) {
  // 02 + 41 + 42 + 03 is 88, and the peer sends 89 instead. The good frame behind it shows that
  // the receiver recovers.
  client_->Command("send badframe:4142+frame:5858");
  WaitSent();
  EXPECT_EQ("XX", ReadFrameWithin(3000));
  EXPECT_EQ("", ReadFrameWithin(100));
  EXPECT_EQ("1506", WaitForAnswers("1506"));
  std::vector<std::string> sent;
  for (const PeerEvent& e : Log())
    if (e.kind == "sent" && !e.fields.empty()) sent.push_back(e.fields[0]);
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ("0241420389", sent[0]);  // the right checksum would be 0x88
}

TEST_F(FramedLinkPeerTest, StrayBytesAndFlowControlBytesOutsideFramesAreNotRead) {
  // The pair stops and then allows sending, so the link must end up free to send, with only the
  // framed 1 to read.
  client_->Command("send raw:7878+gsdc3+gsdc1+frame:31");
  EXPECT_EQ("1", ReadFrameWithin(3000));
  EXPECT_TRUE(link_.MaySend());
}

TEST_F(FramedLinkPeerTest, GsDc3EndsTheWaitAndGsDc1AllowsSendingAgain) {
  // A single attempt, so that the result tells how this one wait ended.
  Settings().link.sendAttempts = 1;
  client_->Command("answer 1 gsdc3");
  uint32_t start = platform::TickCount();
  EXPECT_EQ(0, link_.Format("A"));
  // A silent peer costs 3000 ms, so a return before 2000 shows that the flow control byte ended
  // the wait.
  EXPECT_LT(platform::TickCount() - start, 2000u);
  EXPECT_FALSE(link_.MaySend());

  client_->Command("send gsdc1");
  WaitSent();
  // The link learns of the byte only when its receiver runs, hence the GetChar calls until
  // MaySend() changes.
  auto deadline = Clock::now() + std::chrono::seconds(3);
  while (!link_.MaySend() && Clock::now() < deadline) link_.GetChar();
  EXPECT_TRUE(link_.MaySend());
  EXPECT_EQ(1, link_.Format("B"));
}

TEST_F(FramedLinkPeerTest, FullRingDropsOnlyTheIncomingFrame) {
  std::string action;
  // Nine frames of 1000 bytes, each with its own letter from a to i. The ring takes eight bodies;
  // the ninth does not fit.
  for (int i = 0; i < 9; ++i) {
    std::string body(1000, static_cast<char>('a' + i));
    action += (i ? "+frame:" : "frame:") + Hex(body);
  }
  client_->Command("send " + action);
  // Nothing is read meanwhile: the receiver only takes the frames in, as during a send's wait.
  auto deadline = Clock::now() + std::chrono::seconds(10);
  std::string answers;
  while (Clock::now() < deadline) {
    while (link_.ReceiveStep(false) != kNoChar) {
    }
    // Eight ACKs and one NAK: the refused frame is answered like a damaged one.
    if ((answers = Answers()) ==
        "0606060606060606"
        "15")
      break;
    SleepRealMs(5);
  }
  EXPECT_EQ(
      "0606060606060606"
      "15",
      answers);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(std::string(1000, static_cast<char>('a' + i)), ReadFrameWithin(1000)) << i;
  // No part of the ninth frame may have stayed in the ring behind the eight good ones.
  EXPECT_EQ("", ReadFrameWithin(50));
}

TEST_F(FramedLinkPeerTest, CommandFramesAreRepeatedAfterNakWithThePauseDataFramesWithout) {
  // The peer counts every frame it receives, repeats included. CMD is frames 1 to 3, the third
  // accepted; DATA is frame 4, refused, and frame 5.
  client_->Command("answer 1 nak");
  client_->Command("answer 2 nak");
  client_->Command("answer 4 nak");
  EXPECT_EQ(1, link_.Format("CMD"));
  EXPECT_EQ(1, link_.Write("DATA", 4));
  std::vector<PeerFrame> frames = Frames();
  ASSERT_EQ(5u, frames.size());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(
        "02434D4403"
        "D9",
        frames[i].raw);
  // The 200 ms pause, seen on the peer's clock, which may read a millisecond short of it.
  EXPECT_GE(frames[1].ms - frames[0].ms, 199);
  EXPECT_GE(frames[2].ms - frames[1].ms, 199);
  EXPECT_EQ(frames[3].raw, frames[4].raw);
  // Less than the 200 ms pause, so the data frame was repeated without it.
  EXPECT_LT(frames[4].ms - frames[3].ms, 190);
}

// The log keeps growing, so the counts add up: 3 attempts by default, then 5 more make 8, and 1
// more makes 9. The setting takes effect at the next send, with the link still attached.
TEST_F(FramedLinkPeerTest, AttemptsEndAtSendAttempts) {
  client_->Command("default nak");
  EXPECT_EQ(0, link_.Format("A"));
  EXPECT_EQ(3u, Frames().size());
  Settings().link.sendAttempts = 5;
  EXPECT_EQ(0, link_.Write("B", 1));
  EXPECT_EQ(8u, Frames().size());
  Settings().link.sendAttempts = 1;
  EXPECT_EQ(0, link_.Write("C", 1));
  EXPECT_EQ(9u, Frames().size());
}

TEST_F(FramedLinkPeerTest, TheNthFrameIsNakedAndSentAgain) {
  client_->Command("answer 2 nak");
  EXPECT_EQ(1, link_.Write("A", 1));
  EXPECT_EQ(1, link_.Write("B", 1));
  EXPECT_EQ(1, link_.Write("C", 1));
  std::vector<PeerFrame> frames = Frames();
  ASSERT_EQ(4u, frames.size());
  EXPECT_EQ("41", frames[0].body);
  EXPECT_EQ("42", frames[1].body);
  // The second 42 is the repeat: the refused frame is sent again before C gets its turn.
  EXPECT_EQ("42", frames[2].body);
  EXPECT_EQ("43", frames[3].body);
}

TEST_F(FramedLinkPeerTest, SilentPeerTimesOutAfterThreeSecondsWithTheTrace) {
  Settings().logs.spyLogFlag = kSpyLogSizeLimit;
  SpyLog spy;
  spy.SetWorkPath(root_.Path("LOG").c_str());
  OpenSpyLog(&spy);
  link_.SetTrace(&spy);
  Settings().link.sendAttempts = 1;
  client_->Command("default silent");
  // Ten times the speed: the 3000 ms wait takes about 300 real ones.
  platform::SetTimeScale(10);
  uint32_t start = platform::TickCount();
  EXPECT_EQ(0, link_.Format("A"));
  EXPECT_GE(platform::TickCount() - start, 3000u);
  platform::SetTimeScale(1);
  // spy is local and link_ outlives it, so the trace is detached first. The log is then closed
  // before its file is read.
  link_.SetTrace(nullptr);
  CloseSpyLog(&spy);
  Settings().logs.spyLogFlag = 0;
  std::string text = testlib::ReadWholeFile(root_.Path("LOG\\ESPIAO.TXT"));
  EXPECT_NE(std::string::npos, text.find(" == ! @@@@@ timeout - nem ack nem nak\r\n")) << text;
}

TEST_F(FramedLinkPeerTest, LateAnswerWithinTheByteTimeoutIsTaken) {
  client_->Command("delay 600");
  uint32_t start = platform::TickCount();
  EXPECT_EQ(1, link_.Format("A"));
  EXPECT_GE(platform::TickCount() - start, 550u);
  // One frame only: the link was still waiting for the answer and had not begun another attempt.
  EXPECT_EQ(1u, Frames().size());
}

TEST_F(FramedLinkPeerTest, StrayBytesDuringTheWaitDoNotEndIt) {
  // Two x's, a pause of 100 ms, then the ACK. Taking an x for an answer would fail the send or
  // repeat the frame.
  client_->Command("answer 1 raw:7878+wait:100+ack");
  EXPECT_EQ(1, link_.Format("A"));
  EXPECT_EQ(1u, Frames().size());
}

TEST_F(FramedLinkPeerTest, PeerStoppingMidFrameIsNakedAfterFourSeconds) {
  platform::SetTimeScale(10);
  // STX and two characters with no ETX, which leaves the receiver in the middle of a frame.
  client_->Command("send raw:024142");
  WaitSent();
  uint32_t start = platform::TickCount();
  std::string answers;
  // The timeout is noticed only while the receiver runs, so GetChar is called until the NAK shows
  // up in the peer's log.
  while ((answers = Answers()).empty() && platform::TickCount() - start < 8000) {
    link_.GetChar();
    SleepRealMs(2);
  }
  EXPECT_EQ("15", answers);
  // The clock starts after the peer has sent its bytes, a little later than the receiver's own
  // wait may have begun; hence 3900 and not 4000.
  EXPECT_GE(platform::TickCount() - start, 3900u);
  // The broken frame is given up, so the next STX can start a new one.
  EXPECT_EQ(kFrameIdle, link_.FrameState());
}

}  // namespace
