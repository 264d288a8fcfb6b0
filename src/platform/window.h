// Window service: the library's own top-level windows and dialog (the progress window class,
// the dialog of the library's resource script), their controls, fonts, drawing and message
// pumping, and queries of a window's state for the tests. On POSIX there are no windows: every
// creation gives 0 and every operation on 0 does nothing.
#pragma once
#include <cstdint>

#include "platform/ui.h"

namespace platform {

// True when this system creates windows (Win32); false on POSIX.
bool WindowsAvailable();

// Loads the common controls (the progress bar's class).
void InitWindowControls();

// Called when a window of the progress class must be painted again (after the system drew its
// background); context is the one given at creation.
using WindowPaintCallback = void (*)(void* context, WindowHandle window);
// Called with the command id when a dialog's button or close command is pressed.
using DialogCommandCallback = void (*)(void* context, int command);

// Registers the window class (once per process; true when it is there), with the icon of the
// library's resources and the button-face background.
bool RegisterProgressClass(const char* className, int iconId);
// A hidden top-level window of the class with the caption and the client size given, centred
// on the screen; 0 when it cannot be created.
WindowHandle CreateProgressClassWindow(const char* className, const char* caption, int width, int height,
                                       WindowPaintCallback paint, void* context);
// A child static text control (centred text); 0 when it cannot be created.
WindowHandle CreateStaticText(WindowHandle parent, int x, int y, int width, int height);
// A child progress bar: smooth, bordered, range 0..100, step 1, white background.
WindowHandle CreateProgressBar(WindowHandle parent, int x, int y, int width, int height);
void SetProgressPosition(WindowHandle bar, int position);
// The modeless dialog of the library's resources, hidden, with its icon; 0 when it cannot be
// created.
WindowHandle CreateResourceDialog(int dialogId, int iconId, DialogCommandCallback command, void* context);
void DestroyWindowHandle(WindowHandle window);

// Height of a horizontal scroll bar (the unit of the text area's height).
int ScrollBarHeight();
// Moves the window to the screen's centre with that outer size.
void CentreWindow(WindowHandle window, int width, int height);
void ShowWindowHandle(WindowHandle window, bool visible);
void UpdateWindowHandle(WindowHandle window);
// Foreground, enabled and active.
void BringWindowForward(WindowHandle window);
// Brings the window to the foreground unless it is none or the desktop.
// Brings the window to the front; false (nothing done) for no window and for the desktop.
bool RestoreForeground(WindowHandle window);
WindowHandle FocusedWindow();
void SetFocusTo(WindowHandle window);
void SetWindowCaption(WindowHandle window, const char* text);
WindowHandle DialogItem(WindowHandle dialog, int item);
void SetDialogItemText(WindowHandle dialog, int item, const char* text);
void EnableDialogItem(WindowHandle dialog, int item, bool enabled);
// A dialog's edit control: the text added at its end (replacing nothing, not undoable), then,
// with scroll, one line scrolled down; the caret put at the start of the text.
void AppendDialogItemText(WindowHandle dialog, int item, const char* text, bool scroll);
void MoveDialogItemCaretHome(WindowHandle dialog, int item);
// Repaints the window now (its paint callback runs).
void RedrawWindowNow(WindowHandle window);

// ---- drawing (inside a paint callback or on a window's own device context)

// Colours as 0x00BBGGRR; kButtonFaceColour and kHighlightColour ask for the system's button-face
// and highlight (filled progress bar) colours.
constexpr int32_t kButtonFaceColour = -1;
constexpr int32_t kHighlightColour = -2;
// The colours a static control of a progress-class window is drawn with (its parent answers).
void SetTextColours(WindowHandle control, int32_t text, int32_t background);
// Fills the window's client area.
void FillBackground(WindowHandle window, int32_t colour);
// Draws the text in the rectangle of the window's client area with the face, a height in tenths
// of a point, the style bits (1 bold, 2 italic, 4 underline, 8 strike-out), the colour and alignment (0 left,
// 1 right, 2 centred, 3 justified), word-wrapped line by line; opaque fills each line's
// background with backgroundColour.
void DrawWrappedWindowText(WindowHandle window, int x, int y, int width, int height, const char* face,
                           int heightTenths, int styleBits, bool opaque, int32_t textColour, int32_t backgroundColour, int alignment,
                           const char* text);

// ---- pumping

// Dispatches every waiting message of the window (dialog messages through the dialog manager);
// true when a quit message was met.
bool PumpMessagesOf(WindowHandle window);
// Dispatches the calling thread's waiting messages that belong to no window.
void PumpThreadMessages();
// Posts the quit message with the exit code to the calling thread; takes a quit message out of
// the thread's queue: true, with its exit code, when one waited there. Nothing and false on POSIX.
void PostQuit(int exitCode);
bool TakeQuit(int* exitCode);

// ---- queries (tests)

bool IsWindowHandle(WindowHandle window);
bool IsWindowShown(WindowHandle window);
// The window's text (caption or control text) into text (size bytes, NUL-terminated); its length.
int WindowText(WindowHandle window, char* text, int size);
int DialogItemText(WindowHandle dialog, int item, char* text, int size);
int ProgressPosition(WindowHandle bar);
// The window's outer size; false without a window.
bool WindowSize(WindowHandle window, int* width, int* height);
// Presses a dialog's button as the operator would (its command reaches the dialog when its
// messages are pumped); false without the button.
bool PressDialogButton(WindowHandle dialog, int item);

}  // namespace platform
