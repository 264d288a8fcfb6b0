// Tests of the clipboard transport over the clipboard service (on POSIX the stand-in under the
// test's file root): what the library puts there, the replies it takes and the ones it leaves,
// and the status exchange at open with a serving instance played by the test.
#include "link/clipboard_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "testlib/temp_root.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// Puts the bytes on the clipboard under the format, as another program would.
void Put(uint32_t format, const std::string& bytes) {
  ASSERT_TRUE(platform::OpenClipboardFor());
  ASSERT_TRUE(platform::EmptyClipboardNow());
  ASSERT_TRUE(platform::SetClipboardBytes(format, bytes));
  ASSERT_TRUE(platform::CloseClipboardNow());
}

std::string Take(uint32_t format) {
  std::string bytes;
  if (!platform::OpenClipboardFor()) return "<not opened>";
  if (!platform::GetClipboardBytes(format, &bytes)) bytes = "<none>";
  platform::CloseClipboardNow();
  return bytes;
}

class ClipboardLinkTest : public ::testing::Test {
 protected:
  ClipboardLinkTest() { own = platform::RegisterClipboardFormatName("DUVRAC"); }
  testlib::TempRoot root;
  ClipboardLink link;
  uint32_t own = 0;
};

TEST_F(ClipboardLinkTest, TheOwnFormatIsRegisteredOnceForEveryone) {
  EXPECT_GE(own, platform::kFirstRegisteredFormat);
  EXPECT_EQ(own, platform::RegisterClipboardFormatName("DUVRAC"));
  EXPECT_NE(own, platform::RegisterClipboardFormatName("OUTRO"));
}

TEST_F(ClipboardLinkTest, ACommandGoesAsPlainTextWithTwoLineBreaks) {
  link.ownClipboardFormat = own;
  EXPECT_EQ(1, link.PutText("\x1b.3238}", platform::kClipboardText));
  EXPECT_EQ("\x1b.3238}\r\n\r\n", Take(platform::kClipboardText));
  EXPECT_EQ(-1, link.PutText(std::string(5121, 'A').c_str(), platform::kClipboardText));
}

TEST_F(ClipboardLinkTest, RepliesAreTakenOnceAndBadOnesLeftAlone) {
  link.ownClipboardFormat = own;
  char text[kRemoteBufferSize];
  // Only plain text (this library's own command): nothing to take, nothing touched.
  Put(platform::kClipboardText, "\x1b.3238}\r\n\r\n");
  EXPECT_EQ(0, link.GetText(true, own, text, sizeof text));
  EXPECT_EQ("\x1b.3238}\r\n\r\n", Take(platform::kClipboardText));
  // A reply without its '}' stays.
  Put(own, "." + Bytes({0x02}) + "06" + Bytes({0x03}) + "\r\n\r\n");
  EXPECT_EQ(-4, link.GetText(true, own, text, sizeof text));
  EXPECT_EQ("." + Bytes({0x02}) + "06" + Bytes({0x03}) + "\r\n\r\n", Take(own));
  // A reply is cut after its '}' and the clipboard emptied.
  Put(own, "." + Bytes({0x02}) + "06" + Bytes({0x03}) + "}tail\r\n\r\n");
  EXPECT_EQ(6, link.GetText(true, own, text, sizeof text));
  EXPECT_EQ("." + Bytes({0x02}) + "06" + Bytes({0x03}) + "}", std::string(text));
  EXPECT_TRUE(platform::ClipboardFormats().empty());
  // Not a reply, not a command.
  Put(own, "garbage}\r\n");
  EXPECT_EQ(-3, link.GetText(true, own, text, sizeof text));
  Put(own, ".abc}\r\n");
  EXPECT_EQ(-3, link.GetText(false, own, text, sizeof text));
}

TEST_F(ClipboardLinkTest, OpenTakesThePortFromTheServingInstancesStatus) {
  std::atomic<bool> stop{false};
  // The serving instance: takes the command text, answers the status request in DUVRAC.
  std::thread peer([&] {
    while (!stop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (!platform::ClipboardHasFormat(platform::kClipboardText)) continue;
      std::string command = Take(platform::kClipboardText);
      if (command.find("2A3F3F") == std::string::npos) continue;
      Put(own, "." + Bytes({0x02}) + "2A2D2D7C337C307C347C31393230307C" + Bytes({0x03}) + "}\r\n\r\n");
    }
  });
  EXPECT_TRUE(link.Open());
  stop = true;
  peer.join();
  EXPECT_EQ(own, link.ownClipboardFormat);
  EXPECT_EQ(4, link.serverPort);
  EXPECT_EQ(19200, link.serverSpeed);
  EXPECT_EQ(1, link.dsrFlag);
}

}  // namespace
