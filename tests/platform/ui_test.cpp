// Tests of the UI service. On POSIX nothing is shown and a message box answers Yes when its
// button bits ask a question, else No; on Windows only what shows no window is run.
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testlib/temp_root.h"

namespace {

struct AnswerCase {
  uint32_t type;
  int answer;
};

TEST(UiTest, SilentMessageBoxAnswersByItsButtonBits) {
  if (platform::MessageBoxesShown()) GTEST_SKIP() << "this system shows message boxes";
  const AnswerCase cases[] = {
      {platform::kMbOk, platform::kIdNo},
      {platform::kMbIconStop, platform::kIdNo},  // 16: OK with the stop icon
      {platform::kMbIconWarning | platform::kMbTopmost, platform::kIdNo},
      {platform::kMbOkCancel, platform::kIdYes},
      {platform::kMbYesNo, platform::kIdYes},
      {platform::kMbYesNo | platform::kMbIconQuestion, platform::kIdYes},  // 36
      {0x03, platform::kIdYes},                                            // yes/no/cancel
      {0x05, platform::kIdYes},                                            // retry/cancel
      {0x08, platform::kIdNo},                                             // bit 3 is no button choice
      {platform::kMbSystemModal | platform::kMbIconInfo, platform::kIdNo},
  };
  for (const AnswerCase& c : cases)
    EXPECT_EQ(c.answer, platform::ShowMessageBoxWindow(0, "texto", "Impressora Fiscal", c.type)) << c.type;
  EXPECT_EQ(platform::kIdNo, platform::ShowMessageBoxWindow(0, nullptr, nullptr, platform::kMbOk));
}

TEST(UiTest, WindowCallsAreHarmlessWithoutAWindow) {
  platform::PumpWindowMessages(0);
  EXPECT_FALSE(platform::SetForegroundWindowTo(0));
  if (!platform::MessageBoxesShown()) {
    EXPECT_EQ(0u, platform::ForegroundWindow());
  }
}

std::string InputBlockRecord(const testlib::TempRoot& root) {
  std::ifstream in(std::filesystem::path(root.HostDirectory()) / "ui" / "input-blocks", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Without a desktop each request is refused and recorded, in its order, below the file root.
TEST(UiTest, InputLockRequestsAreRecordedWithoutADesktop) {
  if (platform::MessageBoxesShown()) GTEST_SKIP() << "the system's own input lock";
  testlib::TempRoot root;
  EXPECT_FALSE(platform::BlockDesktopInput(true));
  EXPECT_FALSE(platform::BlockDesktopInput(false));
  EXPECT_FALSE(platform::BlockDesktopInput(false));
  EXPECT_EQ("block\nunblock\nunblock\n", InputBlockRecord(root));
}

// A record that reached its limit starts afresh with the next request.
TEST(UiTest, TheInputLockRecordStartsAfreshPastItsLimit) {
  if (platform::MessageBoxesShown()) GTEST_SKIP() << "the system's own input lock";
  testlib::TempRoot root;
  std::filesystem::create_directories(std::filesystem::path(root.HostDirectory()) / "ui");
  {
    std::ofstream full(std::filesystem::path(root.HostDirectory()) / "ui" / "input-blocks", std::ios::binary);
    full << std::string(64 * 1024, 'x');
  }
  platform::BlockDesktopInput(true);
  EXPECT_EQ("block\n", InputBlockRecord(root));
}

}  // namespace
