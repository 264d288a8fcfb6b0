// ProgressWindow: one top-level window of the class "class progresso" that tells what the
// printer or the API is doing: a caption, a text area, and a progress bar with its percentage
// label when a percentage is shown. It keeps what it shows, so that the same state is there on a
// system without windows (where its handles stay 0).
#pragma once
#include <cstdint>

#include "platform/ui.h"

constexpr char kProgressClassName[] = "class progresso";
constexpr char kProgressCaption[] = "DUVRA";
constexpr int kProgressWidth = 392;
constexpr int kProgressHeight = 100;
constexpr int kProgressHeightWithBar = 132;
constexpr int kProgressTitleLength = 118;
constexpr int kProgressMessageLength = 119;
// A message shorter than this starts with a line break (it then sits in the middle line).
constexpr int kProgressShortMessage = 80;
// Message text styles.
constexpr uint8_t kTextDrawn = 0;
constexpr uint8_t kTextPlain = 1;
// Percentages shown as the first value past the label (the label is not redrawn for them).
constexpr int kLabelHiddenFrom = 48;
constexpr int kLabelHiddenTo = 55;
constexpr int kLabelShownAgain = 56;
constexpr int32_t kMessageColour = 0x800000;  // dark blue (red 0, green 0, blue 128) as 0x00BBGGRR

// The value the bar shows for a percentage (48 to 55 show 56), and whether the label is redrawn.
int ProgressBarValue(int percentage);
bool ProgressLabelRedrawn(int percentage);

class ProgressWindow {
 public:
  ProgressWindow() = default;
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  // Creates the window hidden with its text area; false when this system has windows and it
  // could not be created (without windows it is kept as state only, and true).
  bool Create();

  void SetTitle(const char* title);
  void SetMessage(uint8_t style, const char* text);
  // 0 to 100: creates the bar on first use (the window grows to take it).
  void SetPercentage(int percentage);
  void RemoveBar();
  void Show();
  // Hides the window and gives the focus back to the window that had it.
  void Hide(platform::WindowHandle previousForeground);
  void BringForward();
  // Dispatches the window's waiting messages.
  void Pump();

  platform::WindowHandle Handle() const { return window; }
  platform::WindowHandle BarHandle() const { return bar; }
  platform::WindowHandle TextHandle() const { return textArea; }
  platform::WindowHandle LabelHandle() const { return label; }
  bool IsVisible() const { return visible; }
  const char* Title() const { return title; }
  const char* Message() const { return message; }
  const char* LabelText() const { return labelText; }
  bool HasBar() const { return barShown; }
  int BarValue() const { return barValue; }
  uint8_t TextStyle() const { return textStyle; }
  int8_t Percentage() const { return percentage; }

 private:
  static void PaintEntry(void* context, platform::WindowHandle window);
  void Paint();
  void DrawMessage();
  void UpdateLabel(int value);

  platform::WindowHandle window = 0;
  platform::WindowHandle bar = 0;
  platform::WindowHandle textArea = 0;
  platform::WindowHandle label = 0;
  uint8_t textStyle = kTextPlain;
  char title[kProgressTitleLength + 1] = {};
  char message[kProgressMessageLength + 1] = {};
  char labelText[8] = {};
  int8_t percentage = -1;
  int barValue = 0;
  bool barShown = false;
  bool visible = false;
};
