// Tests of FramedLink over a byte-queue transport: the bytes each frame puts on the line
// (checksums, escapes, run compression), the receiver (ACK, NAK, ESC frames, the ring, silence,
// ETX without STX), flow control, the attempts after NAK or silence, and the traces.
#include "link/framed_link.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "settings/settings.h"
#include "support/thread_state.h"
#include "testlib/settings_scope.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// The printer's end of a cable in memory: what the link writes is kept; what "the printer" says
// waits in a queue. After each frame the link sends (ETX and its checksum) the next scripted
// answer is queued.
class QueueDevice : public CharDevice {
 public:
  uint16_t GetChar() override {
    if (incoming.empty()) return kNoChar;
    uint8_t b = incoming.front();
    incoming.pop_front();
    return b;
  }
  void WriteChar(uint8_t byte) override {
    if (failAfter >= 0 && static_cast<int>(line.size()) >= failAfter) {
      outFlags = static_cast<uint16_t>((outFlags & ~kOutByteSent) | kOutWriteFailed);
      return;
    }
    line.push_back(byte);
    if (afterEtx) {
      afterEtx = false;
      frameEnds.push_back(platform::TickCount());
      if (stopOnFrameEnd) ThreadState = 1;
      if (!answers.empty()) {
        Push(answers.front());
        answers.pop_front();
      }
    } else if (byte == kEtx) {
      afterEtx = true;
    }
  }
  bool IsCtsReady() override { return ctsReady; }
  void Drain() override {
    ++drains;
    incoming.clear();
  }
  void Push(const Bytes& bytes) { incoming.insert(incoming.end(), bytes.begin(), bytes.end()); }

  std::deque<uint8_t> incoming;
  Bytes line;
  std::deque<Bytes> answers;
  std::vector<uint32_t> frameEnds;
  bool afterEtx = false;
  bool ctsReady = true;
  bool stopOnFrameEnd = false;
  int failAfter = -1;
  int drains = 0;
};

struct TraceEntry {
  std::string prefix;
  std::string text;
};

class CapturedTrace : public LinkTrace {
 public:
  void TraceLine(const char* prefix, const char* text, int32_t length) override {
    entries.push_back(
        {prefix, length == 0 ? std::string(text) : std::string(text, static_cast<size_t>(length))});
  }
  bool Has(const std::string& prefix, const std::string& text) const {
    for (const TraceEntry& e : entries)
      if (e.prefix == prefix && e.text == text) return true;
    return false;
  }
  int Count(const std::string& prefix, const std::string& text) const {
    int n = 0;
    for (const TraceEntry& e : entries) n += e.prefix == prefix && e.text == text;
    return n;
  }
  std::vector<TraceEntry> entries;
};

class FramedLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link.Attach(&device);
    link.SetTrace(&trace);
  }
  void TearDown() override {
    ThreadState = 0;
    platform::SetTimeScale(1);
  }
  // Lets the receiver take everything queued (as the sender's waits do).
  void Receive() {
    for (int guard = 0; guard < 100000; ++guard) {
      if (link.ReceiveStep(false) == kNoChar && device.incoming.empty()) return;
    }
    ADD_FAILURE() << "the receiver did not take the queued bytes";
  }
  std::string ReadFrame() {
    char buffer[9000];
    int32_t n = link.Read(buffer, sizeof buffer);
    return std::string(buffer, static_cast<size_t>(n));
  }

  QueueDevice device;
  FramedLink link;
  CapturedTrace trace;

 private:
  testlib::SettingsScope settings_;
};

// ---- what a frame puts on the line

struct WireCase {
  const char* name;
  Bytes body;
  Bytes line;
};

TEST_F(FramedLinkTest, CommandFramesEscapeTheControlBytesAndSumEverythingOnTheLine) {
  const WireCase cases[] = {
      {"letter", B("A"), {0x02, 0x41, 0x03, 0x46}},
      {"blank goes raw", B(" "), {0x02, 0x20, 0x03, 0x25}},
      {"two letters", B("AB"), {0x02, 0x41, 0x42, 0x03, 0x88}},
      {"STX", {0x02}, {0x02, 0x10, 0x82, 0x03, 0x97}},
      {"ETX", {0x03}, {0x02, 0x10, 0x83, 0x03, 0x98}},
      {"EOT", {0x04}, {0x02, 0x10, 0x84, 0x03, 0x99}},
      {"ENQ", {0x05}, {0x02, 0x10, 0x85, 0x03, 0x9A}},
      {"ACK", {0x06}, {0x02, 0x10, 0x86, 0x03, 0x9B}},
      {"DLE", {0x10}, {0x02, 0x10, 0x90, 0x03, 0xA5}},
      {"DC1", {0x11}, {0x02, 0x10, 0x91, 0x03, 0xA6}},
      {"DC3", {0x13}, {0x02, 0x10, 0x93, 0x03, 0xA8}},
      {"NAK", {0x15}, {0x02, 0x10, 0x95, 0x03, 0xAA}},
      {"CAN", {0x18}, {0x02, 0x10, 0x98, 0x03, 0xAD}},
      {"ESC", {0x1B}, {0x02, 0x10, 0x9B, 0x03, 0xB0}},
      {"SOH is not escaped", {0x01}, {0x02, 0x01, 0x03, 0x06}},
      {"GS is not escaped", {0x1D}, {0x02, 0x1D, 0x03, 0x22}},
      {"DEL", {0x7F}, {0x02, 0x7F, 0x03, 0x84}},
      {"high byte", {0x80}, {0x02, 0x80, 0x03, 0x85}},
      {"sum wraps", {0xFF}, {0x02, 0xFF, 0x03, 0x04}},
      {"runs stay in command frames", B("AAAAAB"), {0x02, 0x41, 0x41, 0x41, 0x41, 0x41, 0x42, 0x03, 0x8C}},
  };
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.name);
    device.line.clear();
    device.answers.push_back({kAck});
    std::string body(c.body.begin(), c.body.end());
    EXPECT_EQ(1, link.Format("%s", body.c_str()));
    EXPECT_EQ(c.line, device.line);
  }
}

TEST_F(FramedLinkTest, CommandFrameBodyComesFromTheFormattingEngine) {
  device.answers.push_back({kAck});
  EXPECT_EQ(1, link.Format("%02d|%s", 7, "x"));
  // '0' '7' '|' 'x' : 2 + 0x30 + 0x37 + 0x7C + 0x78 + 3 = 0x160
  EXPECT_EQ((Bytes{0x02, 0x30, 0x37, 0x7C, 0x78, 0x03, 0x60}), device.line);
}

TEST_F(FramedLinkTest, DataFramesCompressRunsOfThreeOrMoreRepeats) {
  const WireCase cases[] = {
      {"run of four after the byte", B("AAAAAB"), {0x02, 0x41, 0x1B, 0x23, 0x42, 0x03, 0xC6}},
      {"two repeats go as they are", B("AAAB"), {0x02, 0x41, 0x41, 0x41, 0x42, 0x03, 0x0A}},
      {"three repeats are the shortest run", B("AAAA"), {0x02, 0x41, 0x1B, 0x22, 0x03, 0x83}},
      {"a run of an escaped byte",
       {0x02, 0x02, 0x02, 0x02, 0x02},
       {0x02, 0x10, 0x82, 0x1B, 0x23, 0x03, 0xD5}},
      {"NUL travels raw", {0x00}, {0x02, 0x00, 0x03, 0x05}},
      {"226 equal bytes", Bytes(226, 'A'), {0x02, 0x41, 0x1B, 0xFF, 0x41, 0x03, 0xA1}},
      {"300 equal bytes", Bytes(300, 'Z'), {0x02, 0x5A, 0x1B, 0xFF, 0x5A, 0x1B, 0x69, 0x03, 0x57}},
  };
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.name);
    device.line.clear();
    device.answers.push_back({kAck});
    EXPECT_EQ(1, link.Write(c.body.data(), static_cast<int32_t>(c.body.size())));
    EXPECT_EQ(c.line, device.line);
  }
}

// ---- the receiver

TEST_F(FramedLinkTest, GoodFrameIsAcknowledgedAndReadBackWithoutFramingOrEscapes) {
  // STX 'A' DLE 0x9B 'B' ETX: 2 + 0x41 + 0x10 + 0x9B + 0x42 + 3 = 0x133
  device.Push({0x02, 0x41, 0x10, 0x9B, 0x42, 0x03, 0x33});
  EXPECT_EQ(
      "A\x1B"
      "B",
      ReadFrame());
  EXPECT_EQ(Bytes{kAck}, device.line);
}

TEST_F(FramedLinkTest, RunsInReceivedFramesAreExpanded) {
  // STX 'A' ESC 0x23 'B' ETX: 2 + 0x41 + 0x1B + 0x23 + 0x42 + 3 = 0xC6
  device.Push({0x02, 0x41, 0x1B, 0x23, 0x42, 0x03, 0xC6});
  EXPECT_EQ("AAAAAB", ReadFrame());
}

TEST_F(FramedLinkTest, ChecksumByteMayLookLikeAControlByte) {
  // 2 + 0xFD + 3 = 0x102: the checksum is 0x02, the value of STX.
  device.Push({0x02, 0xFD, 0x03, 0x02});
  EXPECT_EQ("\xFD", ReadFrame());
  EXPECT_EQ(Bytes{kAck}, device.line);
}

TEST_F(FramedLinkTest, WrongChecksumIsNakedTracedAndNeverRead) {
  device.Push({0x02, 0x41, 0x03, 0x47});  // the right checksum is 0x46
  device.Push({0x02, 0x42, 0x03, 0x47});  // and this one is right
  EXPECT_EQ("", ReadFrame());             // the receiver stops after answering a frame
  EXPECT_EQ("B", ReadFrame());
  EXPECT_EQ((Bytes{kNak, kAck}), device.line);
  EXPECT_TRUE(trace.Has("># ", "NAK (check-sum nao confere) - veja reg abaixo"));
  EXPECT_TRUE(trace.Has("< ", std::string("\x02"
                                          "A"
                                          "\x03"
                                          "\x47")));
  EXPECT_EQ(0, link.Read(nullptr, 0));
}

TEST_F(FramedLinkTest, EscFrameIsReadBackAsEscAndItsBodyWithoutAnswer) {
  device.Push({0x1B, '.', '1', '2', '3', '}'});
  EXPECT_EQ(
      "\x1B"
      "123",
      ReadFrame());
  EXPECT_TRUE(device.line.empty());
}

TEST_F(FramedLinkTest, ReadStringCutsTheFrameAndTerminatesIt) {
  device.Push({0x02, 'A', 'B', 'C', 'D', 'E', 'F', 0x03, 0x9A});
  device.Push({0x02, 'G', 0x03, 0x4C});
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(3, link.ReadString(buffer, 4));
  EXPECT_STREQ("ABC", buffer);
  EXPECT_EQ(1, link.ReadString(buffer, sizeof buffer));  // the rest of the first frame is gone
  EXPECT_STREQ("G", buffer);
  EXPECT_EQ(0, link.ReadString(buffer, 1));
  EXPECT_EQ('\0', buffer[0]);
}

TEST_F(FramedLinkTest, EtxWithoutStxIsNakedAndItsChecksumDropped) {
  device.Push({'x', 0x03, 0x7E, 0x02, 'G', 0x03, 0x4C});
  EXPECT_EQ("G", ReadFrame());
  EXPECT_EQ((Bytes{kNak, kAck}), device.line);
  EXPECT_TRUE(trace.Has(">? ", "NAK (veio ETX, mas nao veio STX)-veja caracteres abaixo"));
  EXPECT_TRUE(trace.Has("< ", "x\x03"));
}

TEST_F(FramedLinkTest, FrameStoppedForMoreThanFourSecondsIsNaked) {
  platform::SetTimeScale(100);
  device.Push({0x02, 'A', 'B'});
  EXPECT_EQ(kNoChar, link.GetChar());
  EXPECT_TRUE(device.line.empty());
  platform::SleepMs(3000);
  EXPECT_EQ(kNoChar, link.GetChar());
  EXPECT_TRUE(device.line.empty());
  platform::SleepMs(1100);
  EXPECT_EQ(kNoChar, link.GetChar());
  EXPECT_EQ(Bytes{kNak}, device.line);
  EXPECT_TRUE(trace.Has(">+ ", "NAK - (veio STX, mas nao veio ETX) - veja reg abaixo "));
  EXPECT_TRUE(trace.Has("< ",
                        "\x02"
                        "AB"));
  EXPECT_EQ(kFrameIdle, link.FrameState());
  // The rest arriving late is not taken for a frame.
  device.Push({'C', 0x03, 0xCB});
  EXPECT_EQ(kNoChar, link.GetChar());
}

TEST_F(FramedLinkTest, FullRingDropsOnlyTheIncomingFrame) {
  // Eight frames of 1000 bytes take 8016 of the ring's 8191 places; the ninth does not fit.
  std::vector<std::string> bodies;
  for (int i = 0; i < 9; ++i) {
    std::string body(1000, static_cast<char>('a' + i));
    body[0] = static_cast<char>('0' + i);
    bodies.push_back(body);
    uint32_t sum = 2 + 3;
    Bytes frame = {0x02};
    for (char c : body) {
      frame.push_back(static_cast<uint8_t>(c));
      sum += static_cast<uint8_t>(c);
    }
    frame.push_back(0x03);
    frame.push_back(static_cast<uint8_t>(sum));
    device.Push(frame);
  }
  Receive();
  EXPECT_TRUE(trace.Has("! ", "overflow insercao=0 proximo=0 sizeof(reg)=8192"));
  // Eight ACKs; the ninth frame's tail comes as an ETX without STX and is refused.
  Bytes expected(8, kAck);
  expected.push_back(kNak);
  EXPECT_EQ(expected, device.line);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bodies[i], ReadFrame()) << "frame " << i;
  EXPECT_EQ("", ReadFrame());
  // The ring takes frames again.
  device.Push({0x02, 'G', 0x03, 0x4C});
  EXPECT_EQ("G", ReadFrame());
}

// A frame whose ETX finds the ring full is dropped before its checksum: it is never
// acknowledged (the printer sends it again after its own time-out).
TEST_F(FramedLinkTest, FrameOverflowingAtItsEtxIsNotAcknowledged) {
  auto frame = [](size_t size, char c) {
    Bytes f = {0x02};
    uint32_t sum = 2 + 3;
    for (size_t i = 0; i < size; ++i) {
      f.push_back(static_cast<uint8_t>(c));
      sum += static_cast<uint8_t>(c);
    }
    f.push_back(0x03);
    f.push_back(static_cast<uint8_t>(sum));
    return f;
  };
  for (int i = 0; i < 8; ++i) device.Push(frame(1000, 'a'));
  device.Push(frame(174, 'z'));  // STX and 174 bytes fill the last 175 places; ETX overflows
  Receive();
  EXPECT_EQ(Bytes(8, kAck), device.line);
  EXPECT_TRUE(trace.Has("! ", "overflow insercao=0 proximo=0 sizeof(reg)=8192"));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(std::string(1000, 'a'), ReadFrame());
  EXPECT_EQ("", ReadFrame());
}

TEST_F(FramedLinkTest, DrainForgetsQueuedAndPartialFrames) {
  device.Push({0x02, 'G', 0x03, 0x4C});
  Receive();
  device.Push({0x02, 'A'});
  Receive();
  link.Drain();
  EXPECT_EQ(1, device.drains);
  EXPECT_EQ(kFrameIdle, link.FrameState());
  EXPECT_EQ(kNoChar, link.GetChar());
  device.Push({'B', 0x03, 0x45});  // the partial frame's tail
  EXPECT_EQ("", ReadFrame());
}

TEST_F(FramedLinkTest, WithoutDownstreamNothingIsSentOrRead) {
  FramedLink bare;
  EXPECT_EQ(0, bare.Format("A"));
  EXPECT_EQ(0, bare.Write("A", 1));
  EXPECT_EQ(kNoChar, bare.GetChar());
  char buffer[4];
  EXPECT_EQ(0, bare.Read(buffer, sizeof buffer));
  EXPECT_FALSE(bare.IsCtsReady());
}

// ---- flow control and the wait for the answer

TEST_F(FramedLinkTest, GsDc3EndsTheWaitAtOnceAndGsDc1AllowsSendingAgain) {
  Settings().link.sendAttempts = 1;
  device.answers.push_back({kGs, kDc3});
  uint32_t start = platform::TickCount();
  EXPECT_EQ(0, link.Format("A"));
  EXPECT_LT(platform::TickCount() - start, 1000u);
  EXPECT_FALSE(link.MaySend());
  EXPECT_TRUE(trace.Has("! ", "@@@@@ timeout - nem ack nem nak"));

  device.Push({kGs, kDc1});
  device.answers.push_back({kAck});
  EXPECT_EQ(1, link.Format("A"));
  EXPECT_TRUE(link.MaySend());
}

TEST_F(FramedLinkTest, StrayBytesDoNotEndTheWaitAndFramesMeanwhileAreQueued) {
  // A stray byte, a whole frame of the printer's, an ESC frame, then the ACK.
  device.answers.push_back({'x', 0x02, 'G', 0x03, 0x4C, 0x1B, '.', '9', '}', kAck});
  EXPECT_EQ(1, link.Format("A"));
  EXPECT_EQ((Bytes{0x02, 0x41, 0x03, 0x46, kAck}), device.line);  // one frame; the printer's frame ACKed
  EXPECT_TRUE(trace.Has("<= ", "ACK"));
  EXPECT_EQ("G", ReadFrame());
  EXPECT_EQ(
      "\x1B"
      "9",
      ReadFrame());
}

TEST_F(FramedLinkTest, PendingAnswersAreTakenBeforeTheFrameGoesOut) {
  // A late ACK of an earlier frame must not be taken for this frame's answer.
  device.Push({kAck});
  device.answers.push_back({kNak});
  device.answers.push_back({kAck});
  Settings().link.sendAttempts = 2;
  EXPECT_EQ(1, link.Write("A", 1));
  EXPECT_EQ(2u, device.frameEnds.size());
}

TEST_F(FramedLinkTest, CommandFrameIsSentAgainAfterNakWithTheTwoHundredMsPause) {
  device.answers = {{kNak}, {kNak}, {kAck}};
  EXPECT_EQ(1, link.Format("CMD%d", 5));
  ASSERT_EQ(3u, device.frameEnds.size());
  EXPECT_GE(device.frameEnds[1] - device.frameEnds[0], 200u);
  EXPECT_GE(device.frameEnds[2] - device.frameEnds[1], 200u);
  Bytes frame = {0x02, 'C', 'M', 'D', '5', 0x03, 0x0E};  // 2 + 0x43 + 0x4D + 0x44 + 0x35 + 3 = 0x10E
  Bytes three;
  for (int i = 0; i < 3; ++i) three.insert(three.end(), frame.begin(), frame.end());
  EXPECT_EQ(three, device.line);
  EXPECT_EQ(2, trace.Count("> ", "CMD5"));
  EXPECT_EQ(2, trace.Count("<# ", "N A K"));
  EXPECT_EQ(1, trace.Count("<= ", "ACK"));
}

TEST_F(FramedLinkTest, DataFrameIsSentAgainAfterNakWithoutPause) {
  device.answers = {{kNak}, {kAck}};
  EXPECT_EQ(1, link.Write("AAAAAB", 6));
  ASSERT_EQ(2u, device.frameEnds.size());
  EXPECT_LT(device.frameEnds[1] - device.frameEnds[0], 150u);
  EXPECT_EQ(1, trace.Count("> ", "AAAAAB"));
}

TEST_F(FramedLinkTest, AttemptsStopAtSendAttempts) {
  struct Case {
    int32_t attempts;
    bool command;
    size_t frames;
  };
  const Case cases[] = {{3, true, 3}, {3, false, 3}, {5, false, 5},
                        {1, true, 1}, {1, false, 1}, {0, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.attempts << (c.command ? " command" : " data"));
    Settings().link.sendAttempts = c.attempts;
    device.line.clear();
    device.frameEnds.clear();
    for (int i = 0; i < 6; ++i) device.answers.push_back({kNak});
    uint32_t start = platform::TickCount();
    EXPECT_EQ(0, c.command ? link.Format("A") : link.Write("A", 1));
    EXPECT_EQ(c.frames, device.frameEnds.size());
    if (c.attempts == 1) {
      EXPECT_LT(platform::TickCount() - start, 150u);  // no pause after the last NAK
    }
    device.answers.clear();
  }
}

TEST_F(FramedLinkTest, SilentPeerTimesOutAfterTheByteTimeoutOnEveryAttempt) {
  platform::SetTimeScale(50);
  uint32_t start = platform::TickCount();
  EXPECT_EQ(0, link.Format("A"));
  uint32_t elapsed = platform::TickCount() - start;
  EXPECT_EQ(3u, device.frameEnds.size());
  EXPECT_GE(elapsed, 9000u);
  EXPECT_EQ(3, trace.Count("! ", "@@@@@ timeout - nem ack nem nak"));
  ASSERT_GE(device.frameEnds.size(), 2u);
  EXPECT_GE(device.frameEnds[1] - device.frameEnds[0], 3000u);
}

TEST_F(FramedLinkTest, NoAnswerAndNoCtsGivesUpAfterOneAttempt) {
  platform::SetTimeScale(50);
  device.ctsReady = false;
  EXPECT_EQ(0, link.Write("A", 1));
  EXPECT_EQ(1u, device.frameEnds.size());
}

TEST_F(FramedLinkTest, ThreadStateEndsTheWaitAtOnce) {
  device.stopOnFrameEnd = true;
  uint32_t start = platform::TickCount();
  EXPECT_EQ(0, link.Format("A"));
  EXPECT_LT(platform::TickCount() - start, 1000u);
  EXPECT_EQ(1u, device.frameEnds.size());
  // While it stays set nothing more is sent.
  EXPECT_EQ(0, link.Write("B", 1));
  EXPECT_EQ(1u, device.frameEnds.size());
}

TEST_F(FramedLinkTest, WriteFailureStopsTheFrame) {
  Settings().link.sendAttempts = 1;
  device.failAfter = 2;  // STX and the first body byte get out
  EXPECT_EQ(0, link.Write("ABCD", 4));
  EXPECT_EQ((Bytes{0x02, 'A'}), device.line);
  EXPECT_FALSE(trace.Has("! ", "@@@@@ timeout - nem ack nem nak"));
}

TEST_F(FramedLinkTest, StatusErrorRefusesToSend) {
  device.outStatus = kStreamError;
  EXPECT_EQ(0, link.Format("A"));
  device.outStatus = 0;
  link.outStatus = kStreamError;
  EXPECT_EQ(0, link.Write("A", 1));
  EXPECT_TRUE(device.line.empty());
}

}  // namespace
