// Tests of the remote transports' base: the text frames both ways, the frame collector, the byte
// delivery with its imitated ACK and checksum, the serving instance's status and the cancel
// command's repeats. A scripted transport stands in for the clipboard and the shared files.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "link/framed_link.h"
#include "link/remote_link_base.h"
#include "platform/clock.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

const std::string kEscDot = "\x1b.";

TEST(RemoteFrameTest, EncodedFrames) {
  struct Case {
    bool withoutEsc;
    std::string frame;
    int32_t result;
    std::string text;
  };
  const Case cases[] = {
      {false, Bytes({0x02, 'A', 'B', 0x03}), 9, kEscDot + Bytes({0x02}) + "4142" + Bytes({0x03}) + "}"},
      {false, Bytes({0x02, '*', '?', '?', 0x03}), 11,
       kEscDot + Bytes({0x02}) + "2A3F3F" + Bytes({0x03}) + "}"},
      // The checksum after the ETX is not carried.
      {false, Bytes({0x02, 0x10, 0x02, 0x03, 0x17}), 9,
       kEscDot + Bytes({0x02}) + "1002" + Bytes({0x03}) + "}"},
      {false, "\x1b.28}", 7, kEscDot + "3238}"},
      {true, ".+00}", 8, ".2B3030}"},
      {false, "", 0, ""},
      {false, "ABC", -3, ""},
      {true, "\x1b.28}", -3, ""},
      {false, Bytes({0x02, 'A', 'B'}), -4, ""},
      {false, "\x1b.28", -4, ""},
  };
  for (const Case& c : cases) {
    char text[64];
    int32_t n =
        EncodeRemoteFrame(c.withoutEsc, text, sizeof text, reinterpret_cast<const uint8_t*>(c.frame.data()),
                          static_cast<int32_t>(c.frame.size()));
    EXPECT_EQ(c.result, n) << c.frame;
    if (n > 0) {
      EXPECT_EQ(c.text, std::string(text, static_cast<size_t>(n))) << c.frame;
    }
  }
}

TEST(RemoteFrameTest, DecodedTexts) {
  struct Case {
    bool withoutEsc;
    std::string text;
    int32_t result;
    std::string bytes;
  };
  const Case cases[] = {
      {true, "." + Bytes({0x02}) + "06" + Bytes({0x03}) + "}", 3, Bytes({0x02, 0x06, 0x03})},
      {true, "." + Bytes({0x02}) + "4a4B" + Bytes({0x03}) + "}", 4, Bytes({0x02, 'J', 'K', 0x03})},
      // A dot-matrix reply comes back as it was on the line: '.' ... '}'.
      {true, ".2B3030}", 5, ".+00}"},
      {false, kEscDot + "3238}", 4, ".28}"},
      {false, ".3238}", -3, ""},                                     // the ESC is missing
      {true, kEscDot + "3238}", -3, ""},                             // an ESC where none belongs
      {true, ".323}", -2, ""},                                       // an odd digit
      {true, ".3G38}", -2, ""},                                      // not hexadecimal
      {true, "." + Bytes({0x02}) + "0606" + Bytes({0x03}), -4, ""},  // no '}'
      {true, "." + Bytes({0x02}) + "0606}", -2, ""},                 // no ETX: '}' is no digit
      {true, ".3238", -4, ""},
  };
  for (const Case& c : cases) {
    uint8_t out[64];
    int32_t n =
        DecodeRemoteFrame(c.withoutEsc, out, sizeof out, c.text.data(), static_cast<int32_t>(c.text.size()));
    EXPECT_EQ(c.result, n) << c.text;
    if (n > 0) {
      EXPECT_EQ(c.bytes, std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n))) << c.text;
    }
  }
  // Nothing past the output: a text longer than the buffer is refused.
  std::string longText = "." + Bytes({0x02}) + std::string(2 * 4300, 'A') + Bytes({0x03}) + "}";
  std::vector<uint8_t> out(kRemoteBufferSize + 1, 0xEE);
  EXPECT_EQ(-2, DecodeRemoteFrame(true, out.data(), kRemoteBufferSize, longText.data(),
                                  static_cast<int32_t>(longText.size())));
  EXPECT_EQ(0xEE, out[kRemoteBufferSize]);
  EXPECT_EQ(-1, HexPairToByte("G0"));
  EXPECT_EQ(0xAB, HexPairToByte("aB"));
}

// A transport whose answers are scripted and whose hand-overs are recorded.
class ScriptedRemote : public RemoteLinkBase {
 public:
  bool Open() override {
    ResetForOpen();
    return true;
  }
  std::deque<std::string> answers;  // text frames as the serving instance sends them
  std::vector<std::string> handed;  // line frames handed over
  std::vector<uint32_t> handedAt;
  int32_t sendResult = 1;

 protected:
  int32_t SendStep(const uint8_t* frame, int32_t length) override {
    handed.emplace_back(reinterpret_cast<const char*>(frame), static_cast<size_t>(length));
    handedAt.push_back(platform::TickCount());
    return sendResult;
  }
  int32_t ReceiveStep(uint8_t* output, int32_t size) override {
    if (answers.empty()) return 0;
    std::string text = answers.front();
    answers.pop_front();
    return TakeReceivedText(text.data(), static_cast<int32_t>(text.size()), output, size);
  }
};

std::string Drain(ScriptedRemote& link) {
  std::string got;
  for (int i = 0; i < 64; ++i) {
    uint16_t c = link.GetChar();
    if (c == kNoChar) break;
    got += static_cast<char>(c);
  }
  return got;
}

TEST(RemoteLinkBaseTest, ARepliedFrameIsDeliveredWithItsChecksum) {
  ScriptedRemote link;
  link.Open();
  link.answers.push_back("." + Bytes({0x02}) + "06" + Bytes({0x03}) + "}");
  EXPECT_EQ(Bytes({0x02, 0x06, 0x03, 0x0B}), Drain(link));
  link.answers.push_back(".2B3030}");  // a dot-matrix reply: no checksum of its own
  EXPECT_EQ(".+00}", Drain(link));
}

TEST(RemoteLinkBaseTest, TheStatusReplySetsTheFlagsAndThePortAndDeliversNothing) {
  ScriptedRemote link;
  link.Open();
  // STX "*--|3|x|2|115200|" ETX as the serving instance sends it.
  link.answers.push_back("." + Bytes({0x02}) + "2A2D2D7C337C787C327C3131353230307C" + Bytes({0x03}) + "}");
  EXPECT_EQ("", Drain(link));
  EXPECT_EQ(1, link.dsrFlag);
  EXPECT_EQ(1, link.ctsFlag);
  EXPECT_EQ(2, link.serverPort);
  EXPECT_EQ(115200, link.serverSpeed);
  EXPECT_FALSE(link.ParseServerStatus("\x02*??\x03", 5));
}

TEST(RemoteLinkBaseTest, AHandedOverFrameIsAcknowledgedAtOnceAndItsChecksumIgnored) {
  ScriptedRemote link;
  link.Open();
  for (int b : std::initializer_list<int>{0x02, 'A', 'B', 0x03, 0x88})
    link.WriteChar(static_cast<uint8_t>(b));
  ASSERT_EQ(1u, link.handed.size());
  EXPECT_EQ(Bytes({0x02, 'A', 'B', 0x03}), link.handed[0]);
  EXPECT_EQ(0x06, link.GetChar());
  EXPECT_EQ(kNoChar, link.GetChar());
}

TEST(RemoteLinkBaseTest, AFrameThatWasNotHandedOverGetsNoAcknowledgement) {
  ScriptedRemote link;
  link.Open();
  link.sendResult = -1;
  for (int b : std::initializer_list<int>{0x02, 'A', 0x03}) link.WriteChar(static_cast<uint8_t>(b));
  ASSERT_EQ(1u, link.handed.size());
  EXPECT_EQ(kNoChar, link.GetChar());
}

TEST(RemoteLinkBaseTest, TheCollectorIgnoresNoiseAndRestartsLongFrames) {
  ScriptedRemote link;
  link.Open();
  for (int b : std::initializer_list<int>{'x', 'y', 0x1B, 'A', 0x1B, '.', '2', '8', '}'})
    link.WriteChar(static_cast<uint8_t>(b));
  ASSERT_EQ(1u, link.handed.size());
  EXPECT_EQ("\x1b.28}", link.handed[0]);
  link.WriteChar(0x02);
  for (int i = 0; i < 4300; ++i) link.WriteChar('Z');
  link.WriteChar(0x03);  // the collection restarted: this ETX ends no frame
  EXPECT_EQ(1u, link.handed.size());
}

TEST(RemoteLinkBaseTest, ALoneCancelGoesFiveTimesInAboutThreeAndAQuarterSeconds) {
  ScriptedRemote link;
  link.Open();
  link.WriteChar(0x18);
  ASSERT_EQ(5u, link.handed.size());
  for (const std::string& frame : link.handed) EXPECT_EQ(Bytes({0x02, '*', '|', 0x18, 0x03}), frame);
  uint32_t span = link.handedAt.back() - link.handedAt.front();
  EXPECT_GE(span, 3700u);
  EXPECT_LT(span, 4500u);
  EXPECT_EQ(kNoChar, link.GetChar());
}

}  // namespace
