// ProgressWindow: the status and progress window's operations on its window, text area, bar and
// label, keeping what it shows.
#include "device/progress_window.h"

#include <cstring>

#include "platform/window.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

namespace {

constexpr int kIconId = 102;
constexpr int kMessageFont = 6;  // "Times New Roman Italic"
constexpr int kMessageStyle = 3;  // bold and italic
constexpr int kMessageHeightTenths = 110;
constexpr int kAlignCentre = 2;
// 132 - 100 = 32, the height the window gains when the bar appears and loses again in RemoveBar.
constexpr int kBarHeight = kProgressHeightWithBar - kProgressHeight;
constexpr int kLabelWidth = 48;
constexpr int kFrameAllowance = 40;  // caption and borders inside the outer height
constexpr int32_t kBlack = 0x000000, kWhite = 0xFFFFFF;

// The font table of drawn texts.
constexpr const char* kFontFaces[] = {
    "Courier New",         "Courier New Bold",   "Courier New Italic", "Courier New Bold Italic",
    "Times New Roman",     "Times New Roman Bold", "Times New Roman Italic",
    "Times New Roman Bold Italic", "Arial",  "Arial Bold",         "Arial Italic",
    "Arial Bold Italic",   "Symbol",
};

// Worked out at each use from the system's scroll-bar height. Create and DrawMessage both take it
// from here, so the plain text control and the drawn text cover the same rectangle.
int TextAreaHeight() {
  return 3 * platform::ScrollBarHeight();
}

}  // namespace

// Limits come first, then the jump: -5 gives 0, 120 gives 100, 47 stays 47, and 48 to 55 all give
// 56. While the percentage climbs through that range the bar stands still just past the label.
int ProgressBarValue(int percentage) {
  if (percentage < 0) return 0;
  if (percentage > 100) return 100;
  if (percentage >= kLabelHiddenFrom && percentage <= kLabelHiddenTo) return kLabelShownAgain;
  return percentage;
}

// False for 48 to 55, so the label keeps its former text there: after 47, a call with 50 still
// shows "47%" until 56 or more arrives.
bool ProgressLabelRedrawn(int percentage) {
  return percentage < kLabelHiddenFrom || percentage > kLabelHiddenTo;
}

ProgressWindow::~ProgressWindow() {
  platform::DestroyWindowHandle(window);
}

// Without windows the function succeeds with all handles at 0, and the other operations then only
// update the stored state. With windows, the class has to be registered before a window of it can
// be created.
bool ProgressWindow::Create() {
  if (!platform::WindowsAvailable()) return true;
  if (!platform::RegisterProgressClass(kProgressClassName, kIconId)) return false;
  // The object's own address goes along as the paint context and PaintEntry casts it back, so the
  // object must not move while the window exists; copying is deleted for the class.
  window = platform::CreateProgressClassWindow(kProgressClassName, kProgressCaption, kProgressWidth,
                                               kProgressHeight, &ProgressWindow::PaintEntry, this);
  if (window == 0) return false;
  CopySized(title, sizeof title, kProgressCaption);
  textArea = platform::CreateStaticText(window, 0, 0, kProgressWidth, TextAreaHeight());
  platform::CentreWindow(window, kProgressWidth, kProgressHeight);
  return true;
}

void ProgressWindow::SetTitle(const char* text) {
  CopySized(title, sizeof title, text);
  platform::SetWindowCaption(window, title);
  Pump();
}

// A null text counts as empty. Up to 79 characters get a leading line break, which takes the first
// byte of the 120-byte buffer and leaves 119 for the text; from 80 characters on the text starts
// at the first byte.
void ProgressWindow::SetMessage(uint8_t style, const char* text) {
  if (text == nullptr) text = "";
  if (std::strlen(text) < static_cast<size_t>(kProgressShortMessage)) {
    message[0] = '\n';
    CopySized(message + 1, sizeof message - 1, text);
  } else {
    CopySized(message, sizeof message, text);
  }
  // Stored before any redraw, because Paint reads the style and the message to decide what to
  // draw.
  textStyle = style;
  if (style == kTextPlain) {
    platform::SetWindowCaption(textArea, message);
    platform::ShowWindowHandle(textArea, true);
  } else {
    // Drawn text is painted on the window itself where the text area lies.
    platform::SetWindowCaption(textArea, "");
    platform::ShowWindowHandle(textArea, false);
    platform::RedrawWindowNow(window);
  }
  Pump();
}

// Reached only with values below 48 or above 55, so one comparison is enough to choose the
// colours. The longest text, "100%", fits the 8-byte buffer.
void ProgressWindow::UpdateLabel(int value) {
  FormatText(labelText, sizeof labelText, "%d%%", value);
  // Black on the white bar below the label's position, white over the filled bar past it.
  if (value < kLabelHiddenFrom) {
    platform::SetTextColours(label, kBlack, kWhite);
  } else {
    platform::SetTextColours(label, kWhite, platform::kHighlightColour);
  }
  platform::SetWindowCaption(label, labelText);
}

void ProgressWindow::SetPercentage(int value) {
  if (value < 0) value = 0;
  if (value > 100) value = 100;
  if (!barShown) {
    // Set even when there is no window, so HasBar reports the same state on a system without
    // windows.
    barShown = true;
    if (window != 0) {
      platform::CentreWindow(window, kProgressWidth, kProgressHeightWithBar);
      // 132 - 40 - 32 puts the bar at 60. The label starts 8 lower at 68, is 16 high, and its left
      // edge is (392 - 8 - 48) / 2 = 168.
      const int top = kProgressHeightWithBar - kFrameAllowance - kBarHeight;
      bar = platform::CreateProgressBar(window, 0, top, kProgressWidth - 8, kBarHeight);
      label = platform::CreateStaticText(window, (kProgressWidth - 8 - kLabelWidth) / 2, top + 8, kLabelWidth,
                                         kBarHeight - 16);
    }
  }
  // The percentage keeps the limited value while the bar may show another: 50 is stored as 50 with
  // a bar value of 56.
  percentage = static_cast<int8_t>(value);
  barValue = ProgressBarValue(value);
  platform::SetProgressPosition(bar, barValue);
  if (ProgressLabelRedrawn(value)) UpdateLabel(value);
  Pump();
}

// Clears the handles and the flag, so the next SetPercentage builds a new bar and label. The
// values are reset even when no bar was shown, the percentage to 0 and not to its initial -1.
void ProgressWindow::RemoveBar() {
  if (barShown) {
    platform::DestroyWindowHandle(label);
    platform::DestroyWindowHandle(bar);
    label = bar = 0;
    barShown = false;
    platform::CentreWindow(window, kProgressWidth, kProgressHeight);
  }
  labelText[0] = '\0';
  barValue = 0;
  percentage = 0;
  Pump();
}

void ProgressWindow::Show() {
  visible = true;
  platform::ShowWindowHandle(window, true);
  platform::UpdateWindowHandle(window);
  Pump();
}

void ProgressWindow::Hide(platform::WindowHandle previousForeground) {
  // A window already hidden returns here, so a repeated call does not move the foreground again.
  if (!visible) return;
  visible = false;
  platform::ShowWindowHandle(window, false);
  platform::RestoreForeground(previousForeground);
  Pump();
}

void ProgressWindow::BringForward() {
  platform::BringWindowForward(window);
  Pump();
}

// The operations that change the display end with this call, so waiting messages are handled even
// when the caller runs no message loop. Painting can therefore happen inside any of them.
void ProgressWindow::Pump() {
  if (window != 0) platform::PumpMessagesOf(window);
}

void ProgressWindow::PaintEntry(void* context, platform::WindowHandle) {
  static_cast<ProgressWindow*>(context)->Paint();
}

// In the plain style the text area control shows the message, so nothing is drawn here.
void ProgressWindow::Paint() {
  // The caption and the label are windows of their own and paint themselves.
  if (textStyle == kTextDrawn) DrawMessage();
}

void ProgressWindow::DrawMessage() {
  platform::DrawWrappedWindowText(window, 0, 0, kProgressWidth - 8, TextAreaHeight(), kFontFaces[kMessageFont],
                                  kMessageHeightTenths, kMessageStyle, false, kMessageColour,
                                  platform::kButtonFaceColour, kAlignCentre, message);
}
