// Tests of the UI device: the decisions of the status display and of the API's progress window
// (on every build), and the windows they drive during a simulated long reading, checked through
// the window layer where the system has windows (Windows, under Wine too) and through the spy
// log's decision lines everywhere.
#include "device/ui_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "device/notice_dialog.h"
#include "device/progress_window.h"
#include "device/test_driver.h"
#include "platform/module.h"
#include "platform/window.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

// ---- ShowPrintStatus's decisions ----

struct StatusCase {
  const char* what;
  // The alarm rows show when switch1 is on and the progress rows when switch2 is on. With both at
  // 0 the decision is kNothing, whatever the other facts say.
  int32_t switch1, switch2;
  uint16_t command;
  char sign;
  uint16_t code;
  uint8_t flag12;
  // 0xFFFF (kNone) stands for no progress and gives percentage -1. 0 is a real percentage and
  // brings the window up, even for a command that otherwise shows nothing.
  uint16_t percent;
  const char* errorText;
  const char* kindText;
  // From here on the fields are expected results. FactsOf does not read them, so tests that call
  // it directly may put placeholders here.
  PrintStatusAction action;
  // Separate from the action: an alarm with switch1 off still decides kShowAlarm with its full
  // title and message, but with visible false.
  bool visible;
  int16_t percentage;
  const char* title;
  const char* message;
};

// Builds the facts of an ordinary report: both windows exist and the reply is not empty, so the
// row's own values settle the decision. The capture fields keep their defaults, and tests that
// need them set them afterwards.
PrintStatusFacts FactsOf(const StatusCase& c) {
  PrintStatusFacts facts;
  facts.switch1 = c.switch1;
  facts.switch2 = c.switch2;
  facts.noticeExists = true;
  facts.statusWindowExists = true;
  // Any length above 0 would do as a reply that arrived; a length of 0 makes the decision
  // kNothing.
  facts.replyLength = 20;
  facts.replyCommand = c.command;
  facts.replySign = c.sign;
  facts.printerCode = c.code;
  facts.statusFlag12 = c.flag12;
  facts.progressPercent = c.percent;
  facts.printerErrorText = c.errorText;
  facts.openDocumentKindText = c.kindText;
  return facts;
}

constexpr uint16_t kNone = 0xFFFF;
constexpr auto kNothing = PrintStatusAction::kNothing;
constexpr auto kHide = PrintStatusAction::kHideStatus;
constexpr auto kAlarm = PrintStatusAction::kShowAlarm;
constexpr auto kProgress = PrintStatusAction::kShowProgress;

// The rows also fix the precedence. Switches both off beat everything; flag 12 and codes 104, 105
// and 206 give an alarm even when a kind text or a percentage is present; then come the texts of
// the print commands. Example: command 50, kind "CUPOM FISCAL" and code 126 give "Emitindo CUPOM
// FISCAL!\n" followed by "\n - FALTA PAPEL". Kind and error texts lose their outer blanks, and 250
// percent becomes 100.
TEST(DecidePrintStatusTest, StatusWindowTable) {
  const StatusCase cases[] = {
      {"both switches off", 0, 0, 15, '+', 126, 1, 50, "X", "LEITURA X", kNothing, false, -1, "", ""},
      {"receipt at 50 percent", 1, 1, 50, '+', 0, 0, 50, "", "CUPOM FISCAL", kProgress, true, 50,
       "Impressora Fiscal Duvra", "Emitindo CUPOM FISCAL!\n"},
      {"paper out during a receipt", 1, 1, 50, '+', 126, 0, kNone, "", "CUPOM FISCAL", kProgress, true, -1,
       "Impressora Fiscal Duvra", "Emitindo CUPOM FISCAL!\n\n - FALTA PAPEL"},
      {"paper low, code 125", 1, 1, 15, '+', 125, 0, kNone, "", "LEITURA X", kProgress, true, -1,
       "Impressora Fiscal Duvra", "Emitindo LEITURA X!\n\n - FALTA PAPEL"},
      {"cover open, code 124", 1, 1, 16, '+', 124, 0, kNone, "AGUARDE", "", kProgress, true, -1,
       "Impressora Fiscal Duvra", "AGUARDE\n - SEM TAMPA"},
      {"reprint, command 27", 1, 1, 27, '+', 0, 0, kNone, "", "  CUPOM  ", kProgress, true, -1,
       "Impressora Fiscal Duvra", "Reimprimindo CUPOM!\n"},
      {"second copy, command 28", 1, 1, 28, '+', 0, 0, kNone, "IMPRIMINDO", "CCD", kProgress, true, -1,
       "Impressora Fiscal Duvra", "Emitindo CCD (2\xAA Via)\nIMPRIMINDO"},
      {"command 57 with nothing to tell", 1, 1, 57, '-', 0, 0, kNone, "", "", kProgress, true, -1,
       "Impressora Fiscal Duvra", "Imprimindo"},
      {"progress window switch off", 1, 0, 15, '+', 0, 0, 10, "", "LEITURA X", kProgress, false, 10,
       "Impressora Fiscal Duvra", "Emitindo LEITURA X!\n"},
      {"percentage over 100 is cut", 0, 1, 15, '+', 0, 0, 250, "", "LEITURA X", kProgress, true, 100,
       "Impressora Fiscal Duvra", "Emitindo LEITURA X!\n"},
      {"refused reply", 1, 1, 15, '-', 0, 0, kNone, "ERRO", "LEITURA X", kHide, false, -1, "", ""},
      {"nothing to tell", 1, 1, 15, '+', 0, 0, kNone, "", "", kHide, false, -1, "", ""},
      {"a command that prints nothing", 1, 1, 2, '+', 0, 0, kNone, "", "CUPOM", kHide, false, -1, "", ""},
      {"a percentage is always shown", 1, 1, 2, '-', 0, 0, 0, "", "", kProgress, true, 0, "Impressora Fiscal Duvra",
       "Imprimindo"},
      {"station flag 12", 1, 1, 50, '+', 0, 1, 30, "", "CUPOM", kAlarm, true, -1, "Verifique a impressora!",
       "Papel / tampa ?"},
      {"code 206 with a text", 1, 0, 50, '+', 206, 0, kNone, "  TAMPA ABERTA  ", "", kAlarm, true, -1,
       "Verifique a impressora!", "TAMPA ABERTA"},
      {"code 104", 1, 1, 0, '+', 104, 0, kNone, "", "", kAlarm, true, -1, "Verifique a impressora!",
       "Papel / tampa ?"},
      {"code 105 with the alarm switch off", 0, 1, 0, '+', 105, 0, kNone, "", "", kAlarm, false, -1,
       "Verifique a impressora!", "Papel / tampa ?"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed label
  // tells which row failed.
  for (const StatusCase& c : cases) {
    PrintStatusDecision decision = DecidePrintStatus(FactsOf(c));
    EXPECT_EQ(c.action, decision.action) << c.what;
    EXPECT_EQ(c.visible, decision.visible) << c.what;
    EXPECT_EQ(c.percentage, decision.percentage) << c.what;
    // Compares the characters, not the pointers, so title and message must hold text even when
    // nothing is shown: "" and not null.
    EXPECT_STREQ(c.title, decision.title) << c.what;
    EXPECT_STREQ(c.message, decision.message) << c.what;
  }
}

TEST(DecidePrintStatusTest, EmptyReplyOrNoStatusWindowShowsNothing) {
  // With a reply and a status window these inputs would show progress (command 50, code 126, 50
  // percent), so kNothing below can come from the changed fact alone.
  StatusCase c = {"", 1, 1, 50, '+', 126, 0, 50, "", "CUPOM", kNothing, false, -1, "", ""};
  PrintStatusFacts facts = FactsOf(c);
  facts.replyLength = 0;
  EXPECT_EQ(kNothing, DecidePrintStatus(facts).action);
  // The length is restored first, so that the absent status window is the one reason left for
  // kNothing.
  facts.replyLength = 20;
  facts.statusWindowExists = false;
  EXPECT_EQ(kNothing, DecidePrintStatus(facts).action);
  // kNothing has several causes. switchesOff is true just when the switches caused it, and here
  // both are on.
  EXPECT_FALSE(DecidePrintStatus(facts).switchesOff);
}

TEST(DecidePrintStatusTest, CaptureNotice) {
  // The printer's error text becomes the message of the notice, and the empty kind text makes the
  // title fall back to "Capturando leitura...".
  StatusCase base = {"", 1, 1, 15, '+', 0, 0, 40, "Lendo 40%", "", kNothing, false, -1, "", ""};
  PrintStatusFacts facts = FactsOf(base);
  facts.captureInProgress = true;
  PrintStatusDecision decision = DecidePrintStatus(facts);
  EXPECT_EQ(PrintStatusAction::kShowNotice, decision.action);
  EXPECT_STREQ("Capturando leitura...", decision.title);
  EXPECT_STREQ("Lendo 40%", decision.message);

  // A kind text replaces the default title, with its outer blanks removed.
  facts.openDocumentKindText = " LEITURA DA MFD ";
  EXPECT_STREQ("LEITURA DA MFD", DecidePrintStatus(facts).title);

  // Bit 11 of the reading's option word keeps the notice away: the status window reports it.
  facts.captureMode = 2048 | 4;
  // The capture is still in progress, but 2048 | 4 has bit 11 set, so the report takes the
  // ordinary path and its 40 percent gives kShowProgress.
  EXPECT_EQ(kProgress, DecidePrintStatus(facts).action);

  // Without the dialog there is no notice either.
  facts.captureMode = 4;
  // Mode 4 has bit 11 clear again, which leaves the absent dialog as the reason for the fallback
  // to the status window.
  facts.noticeExists = false;
  EXPECT_EQ(kProgress, DecidePrintStatus(facts).action);

  // The command of the last reply back at 0 takes a shown notice away.
  facts.noticeExists = true;
  facts.noticeShown = true;
  facts.replyCommand = 0;
  EXPECT_EQ(PrintStatusAction::kHideNotice, DecidePrintStatus(facts).action);
  // Hiding needs both conditions: with the same command 0 but no notice on screen, a capture in
  // progress shows the notice instead.
  facts.noticeShown = false;
  EXPECT_EQ(PrintStatusAction::kShowNotice, DecidePrintStatus(facts).action);

  // With both switches off nothing is shown, not even the notice.
  facts.switch1 = facts.switch2 = 0;
  EXPECT_EQ(kNothing, DecidePrintStatus(facts).action);
  EXPECT_TRUE(DecidePrintStatus(facts).switchesOff);
}

TEST(DecidePrintStatusTest, LongTextsAreCutToTheDecisionBuffer) {
  // 3000 characters are meant to exceed the decision's message buffer. The length found must be
  // the buffer size minus one, the last byte being kept for the terminator.
  std::string longText(3000, 'E');
  StatusCase c = {"", 1, 1, 15, '+', 126, 0, kNone, "", "LEITURA X", kProgress, true, -1, "", ""};
  PrintStatusFacts facts = FactsOf(c);
  facts.printerErrorText = longText.c_str();
  PrintStatusDecision decision = DecidePrintStatus(facts);
  EXPECT_EQ(static_cast<size_t>(kUiDecisionTextSize - 1), std::strlen(decision.message));
  // The flag turns the same facts into an alarm, whose message is the printer's text alone, so the
  // cut is checked on that path as well as on the composed progress text.
  facts.statusFlag12 = 1;
  EXPECT_EQ(static_cast<size_t>(kUiDecisionTextSize - 1), std::strlen(DecidePrintStatus(facts).message));
}

// ---- ShowProgress's decisions ----

TEST(DecideProgressTest, Table) {
  // The arguments are the two switches, whether to show, the title, the message and the
  // percentage. With both switches at 0 the caller must do nothing at all.
  ProgressDecision off = DecideProgress(0, 0, true, "T", "M", 10);
  EXPECT_FALSE(off.act);

  // One switch is enough, whichever it is: this call has the second one on, the next has the
  // first.
  ProgressDecision shown = DecideProgress(0, 1, true, "Gravando", "Aguarde", 20);
  EXPECT_TRUE(shown.act && shown.show && shown.setPercentage && shown.setMessage && shown.setTitle);
  EXPECT_FALSE(shown.removeBar);
  EXPECT_EQ(20, shown.percentage);

  // An empty text means keep the present one and a negative percentage means remove the bar, so
  // the window is shown without any of its contents being set.
  ProgressDecision noBar = DecideProgress(1, 0, true, "", "", -1);
  EXPECT_TRUE(noBar.act && noBar.show && noBar.removeBar);
  EXPECT_FALSE(noBar.setPercentage || noBar.setMessage || noBar.setTitle);

  // A request to hide still acts, but the texts and the percentage passed along with it are
  // ignored.
  ProgressDecision hidden = DecideProgress(1, 1, false, "T", "M", 50);
  EXPECT_TRUE(hidden.act);
  EXPECT_FALSE(hidden.show || hidden.setPercentage || hidden.setMessage || hidden.setTitle);
}

// ---- The progress window ----

TEST(ProgressWindowTest, BarValueAndLabel) {
  // The cases sit on the edges of the special band: 47 passes through, 48 to 55 put the bar at 56
  // and leave the label alone, and 56 passes through again. Values above 100 are cut, so 130 gives
  // 100.
  const struct {
    int percentage, bar;
    bool label;
  } cases[] = {{0, 0, true},    {47, 47, true},  {48, 56, false}, {50, 56, false}, {55, 56, false},
               {56, 56, true},  {99, 99, true},  {100, 100, true}, {130, 100, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.bar, ProgressBarValue(c.percentage)) << c.percentage;
    EXPECT_EQ(c.label, ProgressLabelRedrawn(c.percentage)) << c.percentage;
  }
}

// Whether the windows can be created here. A system without windows keeps their state only
// (true); Wine without a display driver (as scripts/wine-run runs it, DISPLAY unset) creates no
// window at all, and the tests that need one say so and skip.
bool WindowsCanBeCreated() {
  // The static initializer runs the probe once per process, and the probe window is destroyed when
  // the lambda returns. Later calls reuse the answer.
  static const bool can = [] {
    ProgressWindow probe;
    return probe.Create();
  }();
  return can;
}

constexpr char kNoWindows[] =
    "windows cannot be created on this system (Wine without a display driver: set "
    "HKCU\\Software\\Wine\\Drivers Graphics=null in the prefix to run these checks)";

// Returns a std::string so that EXPECT_EQ compares contents. The buffer takes 511 characters and
// the terminator, more than the texts checked here need.
std::string TextOf(platform::WindowHandle window) {
  char text[512];
  platform::WindowText(window, text, sizeof text);
  return text;
}

TEST(ProgressWindowTest, PercentageOf50ShowsTheBarAt56AndKeepsTheLabel) {
  if (!WindowsCanBeCreated()) GTEST_SKIP() << kNoWindows;
  ProgressWindow window;
  ASSERT_TRUE(window.Create());
  window.SetPercentage(30);
  EXPECT_TRUE(window.HasBar());
  EXPECT_STREQ("30%", window.LabelText());
  // 50 lies in the band from 48 to 55: the bar jumps to 56, Percentage() still reports the 50 it
  // was given, and the label stays at the last value drawn, "30%".
  window.SetPercentage(50);
  EXPECT_EQ(56, window.BarValue());
  EXPECT_EQ(50, window.Percentage());
  EXPECT_STREQ("30%", window.LabelText());
  window.SetPercentage(60);
  EXPECT_STREQ("60%", window.LabelText());
  if (platform::WindowsAvailable()) {
    int width = 0, height = 0;
    ASSERT_TRUE(platform::WindowSize(window.Handle(), &width, &height));
    // The window is 132 high with the bar and 100 without it, as the check after RemoveBar shows.
    // The width stays at 392.
    EXPECT_EQ(392, width);
    EXPECT_EQ(132, height);
    EXPECT_EQ(60, platform::ProgressPosition(window.BarHandle()));
    EXPECT_EQ("60%", TextOf(window.LabelHandle()));
    // Enters the band again from 60 to check the real controls: the bar moves back to 56 while the
    // label control keeps "60%".
    window.SetPercentage(52);
    EXPECT_EQ(56, platform::ProgressPosition(window.BarHandle()));
    EXPECT_EQ("60%", TextOf(window.LabelHandle()));
  } else {
    // Without a window system the object keeps its state but has no handle, so the checks on the
    // object run everywhere and those on the controls are left out.
    EXPECT_EQ(0u, window.Handle());
  }
  window.RemoveBar();
  EXPECT_FALSE(window.HasBar());
  EXPECT_STREQ("", window.LabelText());
  // Removing the bar sets the percentage to 0. A window whose percentage was never set reports -1
  // instead.
  EXPECT_EQ(0, window.Percentage());
  if (platform::WindowsAvailable()) {
    int width = 0, height = 0;
    ASSERT_TRUE(platform::WindowSize(window.Handle(), &width, &height));
    EXPECT_EQ(392, width);
    EXPECT_EQ(100, height);
  }
}

TEST(ProgressWindowTest, MessagesAndTitlesAreKeptBounded) {
  if (!WindowsCanBeCreated()) GTEST_SKIP() << kNoWindows;
  ProgressWindow window;
  ASSERT_TRUE(window.Create());
  window.SetMessage(kTextPlain, "Imprimindo");
  EXPECT_STREQ("\nImprimindo", window.Message());  // a short message sits on the second line
  std::string eighty(80, 'a');
  window.SetMessage(kTextPlain, eighty.c_str());
  // 80 characters are long enough to go without the leading line break that the short message
  // gets.
  EXPECT_EQ(eighty, window.Message());
  std::string longText(300, 'b');
  window.SetMessage(kTextDrawn, longText.c_str());
  // The limits differ: 300 characters are cut to 119 in a drawn message and to 118 in the title.
  EXPECT_EQ(std::string(119, 'b'), window.Message());
  EXPECT_EQ(kTextDrawn, window.TextStyle());
  window.SetTitle(longText.c_str());
  EXPECT_EQ(std::string(118, 'b'), window.Title());
  // A null message counts as empty, and as a short text it still gets its leading line break.
  window.SetMessage(kTextPlain, nullptr);
  EXPECT_STREQ("\n", window.Message());
}

// ---- The UI device ----

using testlib::TestDriver;

// A test driver that counts the interruptions of a capture.
class CaptureDriver : public TestDriver {
 public:
  using TestDriver::TestDriver;
  // Counts the call and reports 0 without doing anything to a capture, so a test can tell how
  // often the device asked for an interruption.
  uint32_t InterruptCapture() override {
    ++interrupts;
    return 0;
  }
  // Atomic, so the count stays right whichever thread makes the call.
  std::atomic<int32_t> interrupts{0};
};

// Installed with SetDriverFactory in SetUp. It gives every device of these tests a CaptureDriver
// whatever the kind asked for, which the cast in UiDeviceTest::Driver relies on.
std::unique_ptr<ProtocolDriver> BuildCaptureDriver(DeviceFacade* device, int32_t kind, const char*) {
  return std::make_unique<CaptureDriver>(device, kind);
}

// The capture probe is a plain function that carries no state of its own, so the tests steer it
// through these globals. SetUp resets both before each test.
std::atomic<bool> g_capturing{false};
std::atomic<int32_t> g_captureMode{0};

// Answers for any device: it stores the option word in mode and returns whether a capture is
// running.
bool TestCaptureState(const DeviceFacade*, int32_t* mode) {
  *mode = g_captureMode;
  return g_capturing;
}

class UiDeviceTest : public ::testing::Test {
 protected:
  // Prepares the process-wide state that a device reads. The driver factory has to be in place
  // before Build creates the device, or Driver() would cast an object of another type.
  void SetUp() override {
    // The program file must exist before its path is announced. A failed ASSERT in SetUp keeps the
    // test body from running.
    ASSERT_TRUE(testlib::WriteWholeFile(root.Path("pdv\\PDV.EXE"), "program"));
    // The path is set before SetApplicationDirectory, and TearDown repeats the pair in the same
    // order with an empty path.
    platform::SetProgramPathForTests(root.Path("pdv\\PDV.EXE").c_str());
    SetApplicationDirectory();
    Settings().windows.windowSwitch1 = Settings().windows.windowSwitch2 = 1;
    // Message boxes are logged, never shown (they would wait for the operator).
    Settings().windows.silentMode = 1;
    Settings().logs.spyLogFlag = kSpyLogSizeLimit;
    // Several tests search LogTrail for failure texts or for their absence, so what an earlier
    // test logged must not remain in it.
    ResetApiLogForTests();
    SetDriverFactory(&BuildCaptureDriver);
    UiDevice::SetCaptureStateProbe(&TestCaptureState);
    g_capturing = false;
    g_captureMode = 0;
  }
  // Takes back the hooks and the forced window failure, which belong to the process and not to the
  // fixture. Otherwise they would act on whatever test runs next.
  void TearDown() override {
    UiDevice::SetCaptureStateProbe(nullptr);
    UiDevice::FailWindowCreationForTests(false);
    SetDriverFactory(nullptr);
    platform::SetProgramPathForTests("");
    SetApplicationDirectory();
  }

  // The caller owns the device. Its work directory is root's "work", the place where SpyLogText
  // looks for the log.
  std::unique_ptr<UiDevice> Build() {
    std::unique_ptr<UiDevice> device(
        new UiDevice(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0, root.Path("work").c_str()));
    // The connection keeps the spy log open; the decisions are traced into it.
    if (device != nullptr) OpenSpyLog(&device->spyLog);
    return device;
  }
  // The unchecked cast holds because BuildCaptureDriver is the factory while the fixture is set
  // up.
  static CaptureDriver& Driver(UiDevice& device) { return *static_cast<CaptureDriver*>(device.driver.get()); }
  // The tests destroy the device first and read afterwards, since the device keeps the spy log
  // open while it lives.
  std::string SpyLogText() const { return testlib::ReadWholeFile(root.Path("work\\ESPIAO.TXT")); }

  // The records of one status report, then the report itself.
  static void Report(UiDevice& device, uint16_t command, uint16_t percent, const char* kind,
                     const char* errorText, uint16_t code = 0) {
    // Fills the device's own status area the way a reply would, because the decision reads these
    // fields. Flag 12 is not touched: a test that sets it must clear it itself. The code defaults
    // to 0, so a report without one ends the paper warning of the report before.
    DeviceStatusArea& area = device.statusArea;
    area.ReplyCommand = command;
    area.ReplySign = '+';
    area.PrinterCode = code;
    area.ProgressPercent = percent;
    // strncpy fills the rest with zeros, so a shorter or empty text fully replaces the previous
    // one. The last byte of the field is not written.
    std::strncpy(area.OpenDocumentKindText, kind, sizeof area.OpenDocumentKindText - 1);
    std::strncpy(area.PrinterErrorText, errorText, sizeof area.PrinterErrorText - 1);
    // The reply is the same 8 characters for every report. What changes between reports is the
    // status area, so command 0 works although the text ends in 15.
    device.ShowPrintStatus("*00+0015", 8);
  }

  testlib::TempRoot root;

 private:
  testlib::SettingsScope settings_;
};

TEST_F(UiDeviceTest, ConstructionRegistersTheDeviceAndItsWindows) {
  if (!WindowsCanBeCreated()) GTEST_SKIP() << kNoWindows;
  auto device = Build();
  ASSERT_NE(nullptr, device);
  ASSERT_TRUE(device->IsUsable());
  // The constructor publishes the device in a process-wide pointer. The destructor must clear it,
  // which is checked after the reset below.
  EXPECT_EQ(device.get(), TheUiDevice.load());
  EXPECT_NE(nullptr, device->statusDisplay);
  ASSERT_NE(nullptr, device->StatusWindow());
  ASSERT_NE(nullptr, device->Notice());
  EXPECT_EQ(nullptr, device->ProgressWindowIfAny());  // built on first use
  EXPECT_FALSE(device->StatusWindow()->IsVisible());
  if (platform::WindowsAvailable()) {
    platform::WindowHandle status = device->StatusWindow()->Handle();
    ASSERT_TRUE(platform::IsWindowHandle(status)) << "the status window could not be created";
    EXPECT_FALSE(platform::IsWindowShown(status));
    EXPECT_EQ("DUVRA", TextOf(status));
    int width = 0, height = 0;
    ASSERT_TRUE(platform::WindowSize(status, &width, &height));
    EXPECT_EQ(392, width);
    // 100 is the height without a bar: a new status window starts with none.
    EXPECT_EQ(100, height);
    platform::WindowHandle notice = device->Notice()->Handle();
    ASSERT_TRUE(platform::IsWindowHandle(notice)) << "the notice dialog of resource 106 could not be created";
    EXPECT_FALSE(platform::IsWindowShown(notice));
    EXPECT_NE(0u, platform::DialogItem(notice, 1005));
    EXPECT_NE(0u, platform::DialogItem(notice, 1006));
    // Identifier 2 is the standard one of a Cancel button on Windows. The cancel test presses the
    // same item.
    EXPECT_NE(0u, platform::DialogItem(notice, 2));
  } else {
    EXPECT_EQ(0u, device->StatusWindow()->Handle());
    EXPECT_EQ(0u, device->Notice()->Handle());
  }
  device.reset();
  EXPECT_EQ(nullptr, TheUiDevice.load());
  EXPECT_EQ(nullptr, FacadeInstance.load());
  EXPECT_NE(std::string::npos, SpyLogText().find("! ********** Caixas de dialogo iniciadas !!!"));
  // No failure was reported.
  EXPECT_EQ(nullptr, std::strstr(LogTrail, "CONSEGUI ABRIR"));
}

TEST_F(UiDeviceTest, WindowsThatCannotBeCreatedAreReportedAndLeftOut) {
  // Silenced, the failure boxes are logged instead of waiting for the operator.
  Settings().windows.windowSwitch1 = Settings().windows.windowSwitch2 = 0;
  // Must come before Build, because the status window and the notice are created while the device
  // is constructed.
  UiDevice::FailWindowCreationForTests(true);
  auto device = Build();
  ASSERT_NE(nullptr, device);
  // A window that fails is left null and the device is still built, so callers have to check
  // StatusWindow() and Notice() before using them.
  EXPECT_EQ(nullptr, device->StatusWindow());
  EXPECT_EQ(nullptr, device->Notice());
  // The texts are in a single-byte code page. A hex escape takes in every hex digit that follows
  // it, so a letter from A to F or a digit placed right after \xC3 or \xC1 would change the
  // character.
  EXPECT_NE(nullptr, std::strstr(LogTrail, "ERRO-N\xC3O CONSEGUI ABRIR CAIXA DE MENSAGEM - DI\xC1LOGO"));
  EXPECT_NE(nullptr, std::strstr(LogTrail, "ERRO - N\xC3O CONSEGUI ABRIR CAIXA DE MENSAGEM - CAPTURA"));
  char caption[64];
  NoticeFailureCaption(caption, sizeof caption);
  EXPECT_STREQ("AVISO DUVRA LIAISON", caption);
  // Without windows the reports change nothing and nothing breaks.
  Settings().windows.windowSwitch1 = Settings().windows.windowSwitch2 = 1;
  // The first report takes the status window's path and the second, with a capture running, the
  // notice's. Neither object exists.
  Report(*device, 15, 40, "LEITURA X", "");
  g_capturing = true;
  Report(*device, 15, 40, "LEITURA X", "");
  if (!platform::MessageBoxesShown()) {
    // The progress window fails on first use too, and its failure box is logged again (where
    // boxes are shown it would wait for the operator).
    ResetApiLogForTests();
    device->ShowProgress(true, "T", "M", 10);
    EXPECT_EQ(nullptr, device->ProgressWindowIfAny());
    EXPECT_NE(nullptr, std::strstr(LogTrail, "ERRO-N\xC3O CONSEGUI ABRIR CAIXA DE MENSAGEM - DI\xC1LOGO"));
  }
  device->PumpUiMessages();
}

TEST_F(UiDeviceTest, SwitchesOffShowNothingAndLogTheDecision) {
  // This runs where windows cannot be created too: nothing is to be shown either way.
  Settings().windows.windowSwitch1 = Settings().windows.windowSwitch2 = 0;
  auto device = Build();
  ASSERT_NE(nullptr, device);
  ProgressWindow* status = device->StatusWindow();
  NoticeDialog* notice = device->Notice();
  // Either both windows exist or the system can create none. The checks below test for null for
  // that reason.
  EXPECT_EQ(WindowsCanBeCreated(), status != nullptr && notice != nullptr);
  Report(*device, 15, 10, "LEITURA X", "");
  // Differs from the first report in percentage and paper code, yet leads to the same decision, so
  // it must not add a second line to the log.
  Report(*device, 15, 50, "LEITURA X", "", 126);
  if (status != nullptr) {
    EXPECT_FALSE(status->IsVisible());
    EXPECT_EQ(-1, status->Percentage());  // never set
  }
  device->ShowProgress(true, "Gravando", "Aguarde", 20);
  // The switches are consulted before the window is built: a refused request does not even create
  // it.
  EXPECT_EQ(nullptr, device->ProgressWindowIfAny());
  g_capturing = true;
  Report(*device, 15, 10, "", "Lendo");
  if (notice != nullptr) {
    EXPECT_FALSE(notice->IsShown());
  }
  if (status != nullptr && notice != nullptr && platform::WindowsAvailable()) {
    EXPECT_FALSE(platform::IsWindowShown(status->Handle()));
    EXPECT_FALSE(platform::IsWindowShown(notice->Handle()));
  }
  device.reset();
  std::string log = SpyLogText();
  const std::string nothing = "! JANELAS desligadas: nada mostrado";
  const std::string noProgress = "! JANELAS desligadas: progresso nao mostrado";
  // A decision repeated by the next report is logged once: the two first reports give one line,
  // the capture's report after the progress window's decision another.
  size_t first = log.find(nothing);
  ASSERT_NE(std::string::npos, first);
  size_t progress = log.find(noProgress, first);
  ASSERT_NE(std::string::npos, progress) << log;
  // No second line may stand between the first one and the progress line. A find that returns npos
  // also passes here, so the existence of the later line is asserted separately below.
  EXPECT_GT(log.find(nothing, first + 1), progress) << log;
  size_t second = log.find(nothing, progress);
  ASSERT_NE(std::string::npos, second) << log;
  // The search goes on past the second line, which proves that the capture report logged it once.
  EXPECT_EQ(std::string::npos, log.find(nothing, second + 1)) << log;
}

TEST_F(UiDeviceTest, LongReadingShowsUpdatesAndHidesTheStatusWindow) {
  if (!WindowsCanBeCreated()) GTEST_SKIP() << kNoWindows;
  auto device = Build();
  ASSERT_NE(nullptr, device);
  ProgressWindow& status = *device->StatusWindow();
  const bool windows = platform::WindowsAvailable();

  Report(*device, 15, 10, "LEITURA X", "");
  EXPECT_TRUE(status.IsVisible());
  EXPECT_STREQ("Impressora Fiscal Duvra", status.Title());
  // The window puts a line break before a short message, so its text is the decision's "Emitindo
  // LEITURA X!\n" with "\n" in front.
  EXPECT_STREQ("\nEmitindo LEITURA X!\n", status.Message());
  EXPECT_EQ(kTextPlain, status.TextStyle());
  EXPECT_EQ(10, status.BarValue());
  if (windows) {
    EXPECT_TRUE(platform::IsWindowShown(status.Handle()));
    EXPECT_EQ("Impressora Fiscal Duvra", TextOf(status.Handle()));
    EXPECT_EQ("\nEmitindo LEITURA X!\n", TextOf(status.TextHandle()));
    EXPECT_EQ(10, platform::ProgressPosition(status.BarHandle()));
    EXPECT_EQ("10%", TextOf(status.LabelHandle()));
  }

  Report(*device, 15, 50, "LEITURA X", "", 126);
  EXPECT_EQ(56, status.BarValue());
  // 50 percent moves the bar to 56 without redrawing the label, so the 10% of the first report
  // stays until the 90% one.
  EXPECT_STREQ("10%", status.LabelText());
  EXPECT_STREQ("\nEmitindo LEITURA X!\n\n - FALTA PAPEL", status.Message());
  if (windows) {
    EXPECT_EQ(56, platform::ProgressPosition(status.BarHandle()));
    EXPECT_EQ("\nEmitindo LEITURA X!\n\n - FALTA PAPEL", TextOf(status.TextHandle()));
  }

  Report(*device, 15, 90, "LEITURA X", "");
  EXPECT_EQ(90, status.BarValue());
  EXPECT_STREQ("90%", status.LabelText());

  // The printer stops reporting progress: the bar goes, the window stays with its text.
  Report(*device, 15, 0xFFFF, "LEITURA X", "");
  // A percentage of 0xFFFF becomes -1 in the decision, which removes the bar, and the window
  // shrinks to a height of 100.
  EXPECT_FALSE(status.HasBar());
  EXPECT_TRUE(status.IsVisible());
  if (windows) {
    int width = 0, height = 0;
    ASSERT_TRUE(platform::WindowSize(status.Handle(), &width, &height));
    EXPECT_EQ(100, height);
  }

  // The reading ends: the reply of a command that prints nothing hides the window.
  Report(*device, 0, 0xFFFF, "", "");
  EXPECT_FALSE(status.IsVisible());
  if (windows) {
    EXPECT_FALSE(platform::IsWindowShown(status.Handle()));
  }

  // The paper alarm with the alarm switch off hides the window; on, it shows.
  device->statusArea.StatusFlags.flag12 = 1;
  Settings().windows.windowSwitch1 = 0;
  Report(*device, 15, 0xFFFF, "", "");
  EXPECT_FALSE(status.IsVisible());
  Settings().windows.windowSwitch1 = 1;
  Report(*device, 15, 0xFFFF, "", "");
  EXPECT_TRUE(status.IsVisible());
  EXPECT_STREQ("Verifique a impressora!", status.Title());
  EXPECT_STREQ("\nPapel / tampa ?", status.Message());
  if (windows) {
    EXPECT_TRUE(platform::IsWindowShown(status.Handle()));
    EXPECT_EQ("Verifique a impressora!", TextOf(status.Handle()));
  }
  device->statusArea.StatusFlags.flag12 = 0;
  device->PumpUiMessages();

  device.reset();
  std::string log = SpyLogText();
  // The log holds the decision's text, without the line break added by the window, and writes line
  // breaks as <LF>.
  const char* expected[] = {
      "! JANELA de status mostrada: \"Impressora Fiscal Duvra\" 10% \"Emitindo LEITURA X!<LF>\"",
      "! JANELA de status mostrada: \"Impressora Fiscal Duvra\" 50% \"Emitindo LEITURA X!<LF><LF> - FALTA PAPEL\"",
      "! JANELA de status escondida",
      "! JANELA de alarme escondida: \"Verifique a impressora!\" \"Papel / tampa ?\"",
      "! JANELA de alarme mostrada: \"Verifique a impressora!\" \"Papel / tampa ?\"",
  };
  size_t at = 0;
  // Each search starts at the previous hit, which checks the order and allows other lines in
  // between. Starting at the hit itself is enough because neighbouring entries differ.
  for (const char* line : expected) {
    size_t found = log.find(line, at);
    ASSERT_NE(std::string::npos, found) << line << "\n" << log;
    at = found;
  }
}

TEST_F(UiDeviceTest, CancelInTheCaptureNoticeInterruptsAtTheNextReport) {
  if (!WindowsCanBeCreated()) GTEST_SKIP() << kNoWindows;
  auto device = Build();
  ASSERT_NE(nullptr, device);
  NoticeDialog& notice = *device->Notice();
  const bool windows = platform::WindowsAvailable();

  // Brings the status window up first, so that the test can see the capture notice replace it.
  Report(*device, 15, 20, "LEITURA X", "");
  EXPECT_TRUE(device->StatusWindow()->IsVisible());

  g_capturing = true;
  // Bit 11 is clear in 4, so the report goes to the notice and not to the status window.
  g_captureMode = 4;
  Report(*device, 15, 30, "", "Lendo bloco 3");
  EXPECT_TRUE(notice.IsShown());
  EXPECT_FALSE(device->StatusWindow()->IsVisible());
  EXPECT_STREQ("Capturando leitura...", notice.Title());
  EXPECT_STREQ("Lendo bloco 3", notice.Message());
  if (windows) {
    EXPECT_TRUE(platform::IsWindowShown(notice.Handle()));
    EXPECT_EQ("Capturando leitura...", TextOf(notice.Handle()));
    char item[300];
    platform::DialogItemText(notice.Handle(), 1005, item, sizeof item);
    EXPECT_STREQ("Lendo bloco 3", item);
  }
  EXPECT_EQ(0, Driver(*device).interrupts.load());

  // The operator presses Cancel; the next status report interrupts the capture once.
  if (windows) {
    // Presses the real button where there is one. Elsewhere PressCancel stands in for the
    // operator.
    ASSERT_TRUE(platform::PressDialogButton(notice.Handle(), 2));
  } else {
    notice.PressCancel();
  }
  // The press is only remembered. The interruption is sent from within the next ShowPrintStatus.
  EXPECT_EQ(0, Driver(*device).interrupts.load());
  Report(*device, 15, 40, "", "Lendo bloco 4");
  EXPECT_EQ(1, Driver(*device).interrupts.load());
  Report(*device, 15, 50, "", "Lendo bloco 5");
  // The request is used up by the report that carried it out: one press gives one interruption,
  // however many reports follow.
  EXPECT_EQ(1, Driver(*device).interrupts.load());

  // The capture ends: the reply command back at 0 takes the notice away, its texts blank.
  g_capturing = false;
  Report(*device, 0, 0xFFFF, "", "");
  EXPECT_FALSE(notice.IsShown());
  EXPECT_STREQ("", notice.Message());
  if (windows) {
    EXPECT_FALSE(platform::IsWindowShown(notice.Handle()));
    char item[300];
    platform::DialogItemText(notice.Handle(), 1005, item, sizeof item);
    EXPECT_STREQ("", item);
  }

  // A new capture shows the notice again with its Cancel flag cleared.
  g_capturing = true;
  // The kind text now supplies the title. The count checked below stays at 1, so the earlier press
  // is not carried over into the new capture.
  Report(*device, 15, 10, "LEITURA DA MFD", "Lendo");
  EXPECT_TRUE(notice.IsShown());
  EXPECT_STREQ("LEITURA DA MFD", notice.Title());
  EXPECT_EQ(1, Driver(*device).interrupts.load());

  device.reset();
  std::string log = SpyLogText();
  EXPECT_NE(std::string::npos, log.find("! JANELA de captura mostrada: \"Capturando leitura...\" \"Lendo bloco 3\""));
  EXPECT_NE(std::string::npos, log.find("! JANELA de captura escondida"));
}

TEST_F(UiDeviceTest, ShowProgressDrivesTheApiProgressWindow) {
  if (!WindowsCanBeCreated()) GTEST_SKIP() << kNoWindows;
  auto device = Build();
  ASSERT_NE(nullptr, device);
  // The first visible request builds the window, which is a separate object from the status
  // window.
  device->ShowProgress(true, "Gravando arquivo", "Aguarde...", 20);
  ProgressWindow* window = device->ProgressWindowIfAny();
  ASSERT_NE(nullptr, window);
  EXPECT_NE(window, device->StatusWindow());
  EXPECT_TRUE(window->IsVisible());
  EXPECT_STREQ("Gravando arquivo", window->Title());
  EXPECT_STREQ("\nAguarde...", window->Message());
  // This window draws its text itself, whereas the status window uses kTextPlain.
  EXPECT_EQ(kTextDrawn, window->TextStyle());
  EXPECT_EQ(20, window->BarValue());
  if (platform::WindowsAvailable()) {
    EXPECT_TRUE(platform::IsWindowShown(window->Handle()));
    EXPECT_EQ("Gravando arquivo", TextOf(window->Handle()));
    EXPECT_EQ(20, platform::ProgressPosition(window->BarHandle()));
  }
  // Empty texts keep the previous ones; a negative percentage removes the bar.
  device->ShowProgress(true, "", "", -1);
  EXPECT_STREQ("Gravando arquivo", window->Title());
  EXPECT_STREQ("\nAguarde...", window->Message());
  EXPECT_FALSE(window->HasBar());
  // Hides the window without destroying it, so the pointer taken above stays valid for the checks
  // that follow.
  device->ShowProgress(false, "", "", 0);
  EXPECT_FALSE(window->IsVisible());
  if (platform::WindowsAvailable()) {
    EXPECT_FALSE(platform::IsWindowShown(window->Handle()));
  }
  device->PumpUiMessages();
  device.reset();
  std::string log = SpyLogText();
  // This line records the message as the window holds it, with the leading <LF>, unlike the lines
  // of the status window.
  EXPECT_NE(std::string::npos, log.find("! JANELA de progresso mostrada: \"Gravando arquivo\" 20% \"<LF>Aguarde...\""));
  EXPECT_NE(std::string::npos, log.find("! JANELA de progresso escondida"));
}

// The idle hook is a plain function, so the count has to be a global. The test sets it to 0 before
// installing the hook.
int g_idleCalls = 0;
void CountIdle() {
  ++g_idleCalls;
}

TEST_F(UiDeviceTest, PumpRunsTheIdleHookAndTheStatusHookReachesTheDevice) {
  if (!WindowsCanBeCreated()) GTEST_SKIP() << kNoWindows;
  auto device = Build();
  ASSERT_NE(nullptr, device);
  g_idleCalls = 0;
  device->idleHook = &CountIdle;
  // Calling through the base class checks that the override is reached, as it is when code knows
  // the device just as a LinkOwner.
  LinkOwner& owner = *device;
  owner.PumpUiMessages();  // every wait loop of the library calls it through the link owner
  device->PumpUiMessages(device->StatusWindow()->Handle());
  // The call without a window and the one with a handle each ran the hook once.
  EXPECT_EQ(2, g_idleCalls);
  EXPECT_FALSE(UiDevice::PumpWindowMessages(device->StatusWindow()->Handle()));
  device->idleHook = nullptr;

  // The drivers reach ShowPrintStatus through the status-display hook.
  device->statusArea.ReplyCommand = 15;
  device->statusArea.ReplySign = '+';
  device->statusArea.ProgressPercent = 70;
  // Goes through the hook itself. Report calls ShowPrintStatus directly and would not test the
  // link, so the status area is filled by hand here.
  device->statusDisplay(device.get(), "*00+0015", 8);
  EXPECT_TRUE(device->StatusWindow()->IsVisible());
  // 70 lies outside the band from 48 to 55, so the bar shows it unchanged.
  EXPECT_EQ(70, device->StatusWindow()->BarValue());
  device.reset();
}

// The caller owns the block and gives it back with std::free, not with delete.
TEST_F(UiDeviceTest, AllocZeroedGivesZeroFilledStorage) {
  auto* bytes = static_cast<unsigned char*>(UiDevice::AllocZeroed(4096));
  ASSERT_NE(nullptr, bytes);
  // ASSERT stops at the first byte that is not zero and prints its index, instead of reporting
  // thousands of failures.
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(0, bytes[i]) << i;
  std::free(bytes);
}

}  // namespace
