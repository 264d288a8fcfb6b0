// Tests of the window service: without windows every creation gives 0 and the queries report no
// window; with windows the progress class, its controls and the resource dialog are created and
// their state read back, and a pressed button reaches the dialog's callback.
#include "platform/window.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/shared_library.h"

namespace {

constexpr char kClass[] = "class progresso";

int g_lastCommand = 0;
// The callback's first argument is ignored and the command number goes to a global. A test must
// set that global to 0 before pressing a button, or it could see the number left by an earlier
// press.
void RecordCommand(void*, int command) {
  g_lastCommand = command;
}

int g_paints = 0;
void CountPaint(void*, platform::WindowHandle) {
  ++g_paints;
}

// The buffer is not initialised, so WindowText has to write a terminated string even for handle 0,
// where the result must be empty. Texts compared through this helper must fit in 256 bytes with
// their terminator.
std::string TextOf(platform::WindowHandle window) {
  char text[256];
  platform::WindowText(window, text, sizeof text);
  return text;
}

// The counterpart of the WindowsTest fixture: on any system either this test or the fixture's
// tests are skipped, according to WindowsAvailable.
TEST(WindowServiceTest, WithoutWindowsNothingIsCreated) {
  if (platform::WindowsAvailable()) GTEST_SKIP() << "this system has windows";
  EXPECT_FALSE(platform::RegisterProgressClass(kClass, 102));
  EXPECT_EQ(0u, platform::CreateProgressClassWindow(kClass, "DUVRA", 392, 100, &CountPaint, nullptr));
  EXPECT_EQ(0u, platform::CreateResourceDialog(106, 102, &RecordCommand, nullptr));
  EXPECT_EQ(0u, platform::CreateProgressBar(0, 0, 0, 10, 10));
  EXPECT_FALSE(platform::IsWindowHandle(0));
  EXPECT_FALSE(platform::IsWindowShown(0));
  // Null is passed for both results: with no window the call has to return false without needing
  // anywhere to store a size.
  EXPECT_FALSE(platform::WindowSize(0, nullptr, nullptr));
  EXPECT_FALSE(platform::PressDialogButton(0, 2));
  EXPECT_FALSE(platform::PumpMessagesOf(0));
  EXPECT_EQ("", TextOf(0));
  EXPECT_GT(platform::ScrollBarHeight(), 0);
}

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp leaves out the test body, but TearDown still runs, so DestroyWindowHandle is
    // then called with the initial 0.
    if (!platform::WindowsAvailable()) GTEST_SKIP() << "this system has no windows";
    platform::InitWindowControls();
    ASSERT_TRUE(platform::RegisterProgressClass(kClass, 102));
    ASSERT_TRUE(platform::RegisterProgressClass(kClass, 102));  // once per process is enough
    window_ = platform::CreateProgressClassWindow(kClass, "DUVRA", 392, 100, &CountPaint, nullptr);
    // Having windows does not mean that one can be created, so this second condition is tested on
    // a real creation and also ends in a skip, not a failure.
    if (window_ == 0) {
      GTEST_SKIP() << "windows cannot be created here (Wine without a display driver: set "
                      "HKCU\\Software\\Wine\\Drivers Graphics=null in the prefix to run these checks)";
    }
  }
  void TearDown() override { platform::DestroyWindowHandle(window_); }

  // Must start at 0, because SetUp can leave before the window is created and TearDown passes on
  // whatever stands here.
  platform::WindowHandle window_ = 0;
};

TEST_F(WindowsTest, ProgressClassWindowWithItsControls) {
  EXPECT_TRUE(platform::IsWindowHandle(window_));
  EXPECT_FALSE(platform::IsWindowShown(window_));  // created hidden
  EXPECT_EQ("DUVRA", TextOf(window_));
  int width = 0, height = 0;
  ASSERT_TRUE(platform::WindowSize(window_, &width, &height));
  EXPECT_EQ(392, width);
  EXPECT_EQ(100, height);

  platform::WindowHandle text = platform::CreateStaticText(window_, 0, 0, 392, 51);
  ASSERT_NE(0u, text);
  // The leading line break is part of the caption and has to come back unchanged.
  platform::SetWindowCaption(text, "\nImprimindo");
  EXPECT_EQ("\nImprimindo", TextOf(text));

  platform::WindowHandle bar = platform::CreateProgressBar(window_, 0, 60, 384, 32);
  ASSERT_NE(0u, bar);
  platform::SetProgressPosition(bar, 37);
  EXPECT_EQ(37, platform::ProgressPosition(bar));
  platform::SetProgressPosition(bar, 150);  // the range is 0..100
  EXPECT_EQ(100, platform::ProgressPosition(bar));
  platform::SetTextColours(text, 0xFFFFFF, platform::kHighlightColour);

  // Centring also sets the size: the window was created 100 high and must be 132 high afterwards.
  platform::CentreWindow(window_, 392, 132);
  ASSERT_TRUE(platform::WindowSize(window_, &width, &height));
  EXPECT_EQ(132, height);

  platform::ShowWindowHandle(window_, true);
  platform::UpdateWindowHandle(window_);
  EXPECT_TRUE(platform::IsWindowShown(window_));
  // Showing and updating the window may already have painted it, so the count is cleared here. No
  // messages are pumped before the check, so the paint callback has to run inside RedrawWindowNow
  // itself.
  g_paints = 0;
  platform::RedrawWindowNow(window_);
  EXPECT_GT(g_paints, 0);
  platform::DrawWrappedWindowText(window_, 0, 0, 384, 51, "Times New Roman Italic", 110, 3, false, 0x800000,
                                  platform::kButtonFaceColour, 3,
                                  "Emitindo LEITURA X! Imprimindo com texto longo");
  EXPECT_FALSE(platform::PumpMessagesOf(window_));
  platform::ShowWindowHandle(window_, false);
  EXPECT_FALSE(platform::IsWindowShown(window_));

  // The bar is destroyed alone while its parent lives on; the parent follows in TearDown.
  platform::DestroyWindowHandle(bar);
  EXPECT_FALSE(platform::IsWindowHandle(bar));
}

TEST_F(WindowsTest, NoticeDialogOfTheLibraryResources) {
  g_lastCommand = 0;
  platform::WindowHandle dialog = platform::CreateResourceDialog(106, 102, &RecordCommand, nullptr);
  ASSERT_NE(0u, dialog) << "dialog 106 is missing from the resources";
  EXPECT_FALSE(platform::IsWindowShown(dialog));
  EXPECT_NE(0u, platform::DialogItem(dialog, 1005));
  EXPECT_NE(0u, platform::DialogItem(dialog, 1006));
  EXPECT_NE(0u, platform::DialogItem(dialog, 2));
  platform::SetDialogItemText(dialog, 1005, "Lendo bloco 3");
  char item[64];
  // The result is the text's length without the terminator: "Lendo bloco 3" has 13 characters.
  EXPECT_EQ(13, platform::DialogItemText(dialog, 1005, item, sizeof item));
  EXPECT_STREQ("Lendo bloco 3", item);
  platform::SetWindowCaption(dialog, "Capturando leitura...");
  EXPECT_EQ("Capturando leitura...", TextOf(dialog));

  platform::ShowWindowHandle(dialog, true);
  EXPECT_TRUE(platform::IsWindowShown(dialog));
  ASSERT_TRUE(platform::PressDialogButton(dialog, 2));
  EXPECT_EQ(0, g_lastCommand);  // it arrives with the dialog's messages
  // Pumping delivers the press made above, and only then does the callback store command 2.
  platform::PumpMessagesOf(dialog);
  EXPECT_EQ(2, g_lastCommand);
  // The dialog has no item 4711, so there is nothing to press and the call reports false.
  EXPECT_FALSE(platform::PressDialogButton(dialog, 4711));
  platform::DestroyWindowHandle(dialog);
  EXPECT_FALSE(platform::IsWindowHandle(dialog));
}

TEST_F(WindowsTest, DocumentCaptureDialogsOfTheLibraryResources) {
  platform::WindowHandle progress = platform::CreateResourceDialog(101, 102, &RecordCommand, nullptr);
  ASSERT_NE(0u, progress) << "dialog 101 is missing from the resources";
  for (int item : {1005, 1006, 1007, 2}) EXPECT_NE(0u, platform::DialogItem(progress, item)) << item;
  // The escapes are the single Windows-1252 bytes for the two accented capitals. The letter O
  // after \xC3 is no hexadecimal digit, so the escape ends there and the literal needs no split.
  EXPECT_EQ("COMUNICA\xC7\xC3O  COM  O  ECF MFD", TextOf(progress));
  // Enabled first, so that the press does not depend on the state in which the resource leaves the
  // button.
  platform::EnableDialogItem(progress, 2, true);
  g_lastCommand = 0;
  ASSERT_TRUE(platform::PressDialogButton(progress, 2));
  platform::PumpMessagesOf(progress);
  EXPECT_EQ(2, g_lastCommand);
  platform::DestroyWindowHandle(progress);

  // The report window's text control is the rich-edit class of its library.
  platform::SharedLibrary richEdit;
  // The library registers the control's window class when it loads. A dialog with a control of an
  // unknown class cannot be created, so the load has to come before dialog 104, and the library
  // object stays in scope until the dialog has been destroyed.
  ASSERT_TRUE(richEdit.Load("Riched32.dll")) << richEdit.LastError();
  platform::WindowHandle report = platform::CreateResourceDialog(104, 102, &RecordCommand, nullptr);
  ASSERT_NE(0u, report) << "dialog 104 is missing from the resources";
  for (int item : {1023, 1024, 1008}) EXPECT_NE(0u, platform::DialogItem(report, item)) << item;
  // Emptied first, so that whatever is found below was put there by the two appends.
  platform::SetDialogItemText(report, 1008, "");
  platform::AppendDialogItemText(report, 1008, "LEITURA X\r\n", true);
  platform::AppendDialogItemText(report, 1008, "COO: 000042", false);
  platform::MoveDialogItemCaretHome(report, 1008);
  char text[128];
  platform::DialogItemText(report, 1008, text, sizeof text);
  // Searches for each part instead of comparing the whole, so the test does not depend on how the
  // control returns line ends. Both parts must be there: the second append may not replace the
  // first, nor may moving the caret change the text.
  EXPECT_NE(std::string::npos, std::string(text).find("LEITURA X")) << text;
  EXPECT_NE(std::string::npos, std::string(text).find("COO: 000042")) << text;
  platform::ShowWindowHandle(report, true);
  EXPECT_TRUE(platform::IsWindowShown(report));
  platform::DestroyWindowHandle(report);
  EXPECT_FALSE(platform::IsWindowHandle(report));
}

}  // namespace
