// Tests of the message boxes in their silenced form: the answers, and the text in the logs.
#include "support/message_box.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/ui.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

// Calls the box functions with display silenced and compares the number they answer and the text
// they leave in the logs. Before each test the fixture empties the log trail, points the data path
// at a temporary folder and sets the silencing switches. The tests then change settings on top of
// that: one turns on file logging under a pinned clock, another reverses the three switches.
class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetApiLogForTests();
    Settings().logs.logMode = 0;
    std::string dir = root_.Path("logs\\");
    std::strncpy(Settings().paths.dataPath, dir.c_str(), kDataPathSize - 1);
    Settings().windows.windowSwitch1 = 0;
    Settings().windows.windowSwitch2 = 0;
    Settings().windows.silentMode = 1;
  }

  void TearDown() override {
    platform::ClearFixedLocalTime();
    ResetApiLogForTests();
  }

  testlib::TempRoot root_;

 private:
  // Declared after root_, so it is destroyed first, while the temporary folder still exists.
  testlib::SettingsScope settings_;
};

TEST_F(MessageBoxTest, SilencedBoxAnswersFromItsButtons) {
  struct Case {
    uint32_t type;
    int32_t answer;
  };
  // Icon and modal bits must not affect the answer: a type with no button bits is an OK box and
  // gives 7, while the two-button types give 6.
  const Case cases[] = {
      {platform::kMbOk, 7},
      {platform::kMbOkCancel, 6},
      {platform::kMbYesNo, 6},
      {platform::kMbYesNo | platform::kMbIconQuestion, 6},
      {platform::kMbIconStop, 7},
      {platform::kMbIconWarning | platform::kMbSystemModal, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(c.answer, ShowMessageBox(0, "Pergunta", "Titulo", c.type)) << c.type;
  EXPECT_EQ(7, ShowErrorBox("Falhou"));
}

TEST_F(MessageBoxTest, SilencedBoxWritesItsTextToTheLog) {
  Settings().logs.logMode = 1;
  platform::LocalTime t = {2015, 9, 21, 10, 11, 12, 0, 0};
  platform::SetFixedLocalTime(t);
  EXPECT_EQ(6, ShowMessageBox(0, "Confirma a operação?", "Impressora", platform::kMbYesNo));
  // The trail receives it from both entries; the file once.
  EXPECT_EQ("Confirma a opera\xE7\xE3o?\r\nConfirma a opera\xE7\xE3o?\r\n", std::string(LogTrail));
  std::string bytes = testlib::ReadWholeFile(root_.Path("logs\\1-segunda.log"));
  // 22 bytes of line break and time stamp, 3 bytes left unchecked, then 24 of text, with ç and ã
  // one byte each.
  ASSERT_EQ(49u, bytes.size());
  EXPECT_EQ("\r\n21/09/2015 10:11:12:", bytes.substr(0, 22));
  EXPECT_EQ(" == Confirma a opera\xE7\xE3o?", bytes.substr(25));
}

TEST_F(MessageBoxTest, WithoutWindowsEveryBoxIsSilenced) {
  // A real box would wait for a user and hang the run.
  if (platform::MessageBoxesShown()) GTEST_SKIP() << "this system shows message boxes";
  Settings().windows.windowSwitch1 = 1;
  Settings().windows.windowSwitch2 = 1;
  Settings().windows.silentMode = 0;
  EXPECT_EQ(6, ShowMessageBox(0, "Sim ou nao", "T", platform::kMbYesNo));
  EXPECT_EQ(7, ShowErrorBox("Erro"));
  EXPECT_EQ("Sim ou nao\r\nSim ou nao\r\nErro\r\nErro\r\n", std::string(LogTrail));
}

}  // namespace
