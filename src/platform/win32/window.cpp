// Window service on Windows: the progress window class, static texts, the common-controls
// progress bar, the resource dialog, fonts scaled from tenths of a point, word-wrapped drawing,
// PeekMessage pumps and the state queries of the tests.
#include "platform/window.h"

// windows.h must come before commctrl.h.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cstring>

#include "platform/win32/library_module.h"

namespace platform {

namespace {

// What a window of the progress class keeps (GWLP_USERDATA). A creation that fails after the
// window saw WM_NCCREATE still destroys it (WM_NCDESTROY; Wine without a display driver does so
// every time), so the window frees the record only once its creation has succeeded: until then
// the creator owns it and frees it on failure.
struct ProgressClassData {
  // Called from WM_PAINT after the update region has been validated; may be null, and then only
  // the class background is shown.
  WindowPaintCallback paint;
  void* context;
  // False while CreateWindowExA runs and set to true by CreateProgressClassWindow afterwards, so
  // exactly one side deletes the record.
  bool ownedByWindow;
};

// What the resource dialog keeps (DWLP_USER); owned as above.
struct DialogData {
  // Receives the control id of each WM_COMMAND, and IDCANCEL when the dialog is asked to close;
  // may be null.
  DialogCommandCallback command;
  void* context;
  // Kept here because the icon is loaded in WM_INITDIALOG, which runs before CreateDialogParamA
  // returns.
  int iconId;
  bool ownedByWindow;
};

// The three props live on the static control itself: SetTextColours writes them, ColourStatic
// reads them when the parent is asked for colours, and DestroyWindowHandle removes them. The brush
// prop owns a GDI object, while the two colour props hold plain numbers.
constexpr char kTextColourProp[] = "VeltecfTextColour";
constexpr char kBackColourProp[] = "VeltecfBackColour";
constexpr char kBackBrushProp[] = "VeltecfBackBrush";
// Props hold colours shifted by one, so that a missing prop (0) means none.
constexpr uintptr_t kColourBias = 1;

HWND Hwnd(WindowHandle window) {
  return reinterpret_cast<HWND>(window);
}

WindowHandle Handle(HWND window) {
  return reinterpret_cast<WindowHandle>(window);
}

// Two reserved values stand for system colours and are looked up at each call; any other value is
// passed on as a COLORREF, whose red is in the low byte.
COLORREF ResolveColour(int32_t colour) {
  if (colour == kButtonFaceColour) return GetSysColor(COLOR_BTNFACE);
  if (colour == kHighlightColour) return GetSysColor(COLOR_HIGHLIGHT);
  return static_cast<COLORREF>(colour);
}

// Answers WM_CTLCOLORSTATIC: the text colours are set on the control's DC and the returned brush
// fills its background. The brush stays owned by the prop or by the system, so the caller must not
// delete it.
LRESULT ColourStatic(HWND control, HDC dc) {
  auto text = reinterpret_cast<uintptr_t>(GetPropA(control, kTextColourProp));
  auto back = reinterpret_cast<uintptr_t>(GetPropA(control, kBackColourProp));
  // Neither prop is present, so SetTextColours was never applied. Black text would not land here,
  // because colour 0 is stored as 1.
  if (text == 0 && back == 0) {
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  }
  SetTextColor(dc, static_cast<COLORREF>(text - kColourBias));
  SetBkColor(dc, static_cast<COLORREF>(back - kColourBias));
  return reinterpret_cast<LRESULT>(GetPropA(control, kBackBrushProp));
}

LRESULT CALLBACK ProgressClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
      // The creation parameter is the record from CreateProgressClassWindow. It is stored this
      // early so that later messages sent during creation already find it; the break then lets
      // DefWindowProcA decide whether creation goes on.
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // This pair erases the background and validates the window, without which WM_PAINT would
      // keep coming. The callback draws after it through a DC of its own, as FillBackground does,
      // and so is not clipped to the update region.
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      auto* data = reinterpret_cast<ProgressClassData*>(GetWindowLongPtrA(window, GWLP_USERDATA));
      if (data != nullptr && data->paint != nullptr) data->paint(data->context, Handle(window));
      return 0;
    }
    case WM_CTLCOLORSTATIC:
      return ColourStatic(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam));
    case WM_CLOSE:
      // The library owns the window: the operator cannot close it.
      return 0;
    case WM_NCDESTROY: {
      auto* data = reinterpret_cast<ProgressClassData*>(GetWindowLongPtrA(window, GWLP_USERDATA));
      // The pointer is cleared before the record is deleted, so the window never refers to freed
      // memory. WM_NCDESTROY is the last message a window gets, which makes it the right place to
      // let go.
      SetWindowLongPtrA(window, GWLP_USERDATA, 0);
      if (data != nullptr && data->ownedByWindow) delete data;
      break;
    }
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Dialog procedure for CreateResourceDialog. Messages that arrive before WM_INITDIALOG find
// DWLP_USER still 0, which is why the handlers test the record before using it. The return value
// tells the dialog manager whether the message was handled.
INT_PTR CALLBACK NoticeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* data = reinterpret_cast<DialogData*>(lParam);
      SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(data));
      HICON icon = LoadIconA(LibraryModule(), MAKEINTRESOURCEA(data->iconId));
      if (icon != nullptr) {
        SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageA(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
      }
      RECT rect;
      GetWindowRect(dialog, &rect);
      // The dialog's current outer size is passed back in, so the template's size is kept and only
      // the position changes.
      CentreWindow(Handle(dialog), rect.right - rect.left, rect.bottom - rect.top);
      return FALSE;  // the focus stays where it is: the dialog is created hidden
    }
    case WM_COMMAND: {
      auto* data = reinterpret_cast<DialogData*>(GetWindowLongPtrA(dialog, DWLP_USER));
      // Only the control id is passed on; the notification code in the high word is dropped, so a
      // callback cannot tell a click from another notification of the same control.
      if (data != nullptr && data->command != nullptr) data->command(data->context, LOWORD(wParam));
      return TRUE;
    }
    case WM_CLOSE: {
      auto* data = reinterpret_cast<DialogData*>(GetWindowLongPtrA(dialog, DWLP_USER));
      // Closing is reported as if Cancel had been pressed. The dialog stays open until the owner
      // destroys it.
      if (data != nullptr && data->command != nullptr) data->command(data->context, IDCANCEL);
      return TRUE;
    }
    case WM_DESTROY: {
      auto* data = reinterpret_cast<DialogData*>(GetWindowLongPtrA(dialog, DWLP_USER));
      SetWindowLongPtrA(dialog, DWLP_USER, 0);
      if (data != nullptr && data->ownedByWindow) delete data;
      return TRUE;
    }
    default:
      return FALSE;
  }
}

bool IsDialogWindow(HWND window) {
  char name[16] = {};
  // "#32770" is the system's window class for dialogs. A longer class name is cut to fit the
  // buffer and therefore cannot compare equal.
  return GetClassNameA(window, name, sizeof name) > 0 && std::strcmp(name, "#32770") == 0;
}

// A font whose height is given in tenths of a point (1/72 inch): in device units with the
// device's logical pixels per inch, else with its pixels per millimetre; the result is
// rounded. With a width in the same unit, the character width is the font's average width
// scaled by width / height.
HFONT CreateScaledFont(HDC dc, const char* face, int height, int width, int styleBits, bool deviceUnits) {
  double pixels;
  if (deviceUnits) {
    // 720 is 72 points per inch times ten: a height of 120 (12 points) at 96 pixels per inch gives
    // 120 * 96 / 720 = 16 pixels.
    pixels = height * GetDeviceCaps(dc, LOGPIXELSY) / 720.0;
  } else {
    double perMm = static_cast<double>(GetDeviceCaps(dc, VERTRES)) / GetDeviceCaps(dc, VERTSIZE);
    // Tenths of a point become millimetres first: 120 gives 120 * 25.4 / 720 = 4.23 mm, and at 4
    // pixels per millimetre that is 16.9, rounded to 17 below.
    pixels = height * 25.4 / 720.0 * perMm;
  }
  LOGFONTA font = {};
  // A negative height asks for the character height without internal leading; a positive one would
  // set the whole cell height and give smaller letters.
  font.lfHeight = -static_cast<LONG>(pixels + 0.5);
  font.lfWeight = (styleBits & 1) != 0 ? FW_BOLD : FW_NORMAL;
  font.lfItalic = (styleBits & 2) != 0 ? TRUE : FALSE;
  font.lfUnderline = (styleBits & 4) != 0 ? TRUE : FALSE;
  font.lfStrikeOut = (styleBits & 8) != 0 ? TRUE : FALSE;
  font.lfCharSet = ANSI_CHARSET;
  lstrcpynA(font.lfFaceName, face != nullptr ? face : "", LF_FACESIZE);
  HFONT result = CreateFontIndirectA(&font);
  // The natural average width is known only once a font exists, so a first font is made and
  // measured, then replaced. With an average of 7, a width of 60 and a height of 120, lfWidth
  // becomes 7 * 60 / 120 + 0.5 = 4.
  if (result != nullptr && width > 0) {
    HGDIOBJ old = SelectObject(dc, result);
    TEXTMETRICA metrics;
    GetTextMetricsA(dc, &metrics);
    // The font has to leave the DC before it is deleted, since a GDI object must not be deleted
    // while selected.
    SelectObject(dc, old);
    DeleteObject(result);
    font.lfWidth = static_cast<LONG>(metrics.tmAveCharWidth * static_cast<double>(width) / height + 0.5);
    result = CreateFontIndirectA(&font);
  }
  return result;
}

int TextWidth(HDC dc, const char* text, int length) {
  SIZE size = {};
  GetTextExtentPoint32A(dc, text, length, &size);
  return size.cx;
}

// Word-wrapped lines drawn one by one (alignment 0 left, 1 right, 2 centred, 3 justified),
// stopping at the rectangle's bottom.
void DrawWrappedLines(HDC dc, const RECT& rect, int alignment, const char* text) {
  // Measures with the font already selected in the DC, so the caller selects it first. A line is
  // drawn only if its full height fits: with a height of 16 and a rectangle 40 high, two lines
  // appear and the rest of the text is dropped.
  TEXTMETRICA metrics;
  GetTextMetricsA(dc, &metrics);
  const int lineHeight = metrics.tmHeight;
  const int width = rect.right - rect.left;
  int y = rect.top;
  const char* at = text;
  while (*at != '\0' && y + lineHeight <= rect.bottom) {
    // The longest run of whole words up to the line break that fits.
    int end = 0, fit = 0;
    // Each pass adds the blanks and the word after them. If every character is 10 wide and the
    // width is 80, "one two three" grows to 30, then 70, then 130, so the line ends after "one
    // two" with fit at 7.
    while (at[end] != '\0' && at[end] != '\n') {
      int next = end;
      while (at[next] == ' ') ++next;
      while (at[next] != '\0' && at[next] != '\n' && at[next] != ' ') ++next;
      // The first word is accepted even when it is too wide. Otherwise fit would stay 0, the text
      // would not advance and the outer loop would repeat the same empty line down to the bottom.
      if (TextWidth(dc, at, next) > width && fit > 0) break;
      fit = end = next;
    }
    // Blanks at the end are left out of the drawn length, so they do not shift right-aligned or
    // centred text; fit still counts them for the advance below.
    int length = fit;
    while (length > 0 && at[length - 1] == ' ') --length;
    int x = rect.left;
    const int lineWidth = TextWidth(dc, at, length);
    // The end of the text or an explicit line break closes a paragraph, and such a line is not
    // stretched when justified.
    const bool lastLine = at[fit] == '\0' || at[fit] == '\n';
    if (alignment == 1) x = rect.right - lineWidth;
    if (alignment == 2) x = rect.left + (width - lineWidth) / 2;
    if (alignment == 3 && !lastLine) {
      int blanks = 0;
      for (int i = 0; i < length; ++i) blanks += at[i] == ' ';
      if (blanks > 0) SetTextJustification(dc, width - lineWidth, blanks);
    }
    TextOutA(dc, x, y, at, length);
    // The stretch is a state of the DC and would otherwise carry over to the next line.
    SetTextJustification(dc, 0, 0);
    y += lineHeight;
    at += fit;
    while (*at == ' ') ++at;
    // Only one line break is consumed, so two in a row leave an empty line: the next pass finds
    // fit at 0, draws nothing and still moves y down.
    if (*at == '\n') ++at;
  }
}

}  // namespace

bool WindowsAvailable() {
  return true;
}

void InitWindowControls() {
  INITCOMMONCONTROLSEX controls;
  controls.dwSize = sizeof controls;
  // The progress bar's class has to be registered before CreateProgressBar can create one.
  controls.dwICC = ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES;
  InitCommonControlsEx(&controls);
}

bool RegisterProgressClass(const char* className, int iconId) {
  WNDCLASSA existing;
  // A class already registered for this module is kept as it is, so a later call with another icon
  // changes nothing.
  if (GetClassInfoA(LibraryModule(), className, &existing)) return true;
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = &ProgressClassProc;
  windowClass.hInstance = LibraryModule();
  windowClass.hIcon = LoadIconA(LibraryModule(), MAKEINTRESOURCEA(iconId));
  windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  // A system colour index plus one is the form the class accepts in place of a real brush; the
  // system paints with it and nothing has to be freed.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = className;
  // Another thread may register the class between the check above and this call; that counts as
  // success too.
  return RegisterClassA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

WindowHandle CreateProgressClassWindow(const char* className, const char* caption, int width, int height,
                                       WindowPaintCallback paint, void* context) {
  // The record starts out owned by this function. If creation fails, the window procedure may
  // already have seen the window's destruction but leaves the record alone, so the delete below is
  // the only one.
  auto* data = new ProgressClassData{paint, context, false};
  HWND window = CreateWindowExA(0, className, caption, WS_POPUP | WS_CAPTION | WS_BORDER, 0, 0, width,
                                height, nullptr, nullptr, LibraryModule(), data);
  if (window == nullptr) {
    delete data;
    return 0;
  }
  data->ownedByWindow = true;
  // The window is created without WS_VISIBLE at the corner and moved here while still hidden, so
  // it does not jump when ShowWindowHandle shows it.
  CentreWindow(Handle(window), width, height);
  return Handle(window);
}

WindowHandle CreateStaticText(WindowHandle parent, int x, int y, int width, int height) {
  if (parent == 0) return 0;
  // The control shows together with its parent. The parent receives its WM_CTLCOLORSTATIC, so
  // SetTextColours takes effect on children of the progress class, whose procedure answers it.
  HWND control = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_CENTER, x, y, width, height,
                                 Hwnd(parent), nullptr, LibraryModule(), nullptr);
  return Handle(control);
}

WindowHandle CreateProgressBar(WindowHandle parent, int x, int y, int width, int height) {
  if (parent == 0) return 0;
  HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE | WS_BORDER | PBS_SMOOTH, x, y, width,
                             height, Hwnd(parent), nullptr, LibraryModule(), nullptr);
  if (bar == nullptr) return 0;
  // Positions run from 0 to 100, so SetProgressPosition can take a percentage directly.
  SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SendMessageA(bar, PBM_SETSTEP, 1, 0);
  SendMessageA(bar, PBM_SETBKCOLOR, 0, static_cast<LPARAM>(RGB(255, 255, 255)));
  return Handle(bar);
}

void SetProgressPosition(WindowHandle bar, int position) {
  if (bar != 0) SendMessageA(Hwnd(bar), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void SetTextColours(WindowHandle control, int32_t text, int32_t background) {
  if (control == 0) return;
  HWND window = Hwnd(control);
  const COLORREF back = ResolveColour(background);
  // A control gets both colours or neither, and ColourStatic relies on that when it subtracts the
  // bias from each.
  SetPropA(window, kTextColourProp, reinterpret_cast<HANDLE>(ResolveColour(text) + kColourBias));
  SetPropA(window, kBackColourProp, reinterpret_cast<HANDLE>(back + kColourBias));
  HANDLE old = GetPropA(window, kBackBrushProp);
  // The new brush takes the prop's place before the old one is deleted, so the prop does not name
  // a deleted brush. The invalidation then makes the control ask its parent for colours again.
  SetPropA(window, kBackBrushProp, CreateSolidBrush(back));
  if (old != nullptr) DeleteObject(old);
  InvalidateRect(window, nullptr, TRUE);
}

WindowHandle CreateResourceDialog(int dialogId, int iconId, DialogCommandCallback command, void* context) {
  auto* data = new DialogData{command, context, iconId, false};
  HWND dialog = CreateDialogParamA(LibraryModule(), MAKEINTRESOURCEA(dialogId), nullptr, &NoticeDialogProc,
                                   reinterpret_cast<LPARAM>(data));
  if (dialog == nullptr) {
    delete data;
    return 0;
  }
  // Set only after WM_INITDIALOG has run, so from here on WM_DESTROY deletes the record and the
  // caller must not.
  data->ownedByWindow = true;
  return Handle(dialog);
}

void DestroyWindowHandle(WindowHandle window) {
  if (window == 0 || !IsWindow(Hwnd(window))) return;
  // Destroying a window does not free a brush held in a prop, so it is taken out first, while the
  // handle is still valid. A handle whose window is already gone is ignored above.
  HANDLE brush = RemovePropA(Hwnd(window), kBackBrushProp);
  if (brush != nullptr) DeleteObject(brush);
  RemovePropA(Hwnd(window), kTextColourProp);
  RemovePropA(Hwnd(window), kBackColourProp);
  DestroyWindow(Hwnd(window));
}

int ScrollBarHeight() {
  return GetSystemMetrics(SM_CYHSCROLL);
}

void CentreWindow(WindowHandle window, int width, int height) {
  if (window == 0) return;
  // Uses the primary screen: a width of 400 on 1920 pixels gives x = 760. A window larger than the
  // screen gets negative coordinates and overhangs both sides equally.
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  SetWindowPos(Hwnd(window), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void ShowWindowHandle(WindowHandle window, bool visible) {
  if (window != 0) ShowWindow(Hwnd(window), visible ? SW_SHOW : SW_HIDE);
}

void UpdateWindowHandle(WindowHandle window) {
  if (window != 0) UpdateWindow(Hwnd(window));
}

void BringWindowForward(WindowHandle window) {
  if (window == 0) return;
  SetForegroundWindow(Hwnd(window));
  EnableWindow(Hwnd(window), TRUE);
  SetActiveWindow(Hwnd(window));
}

bool RestoreForeground(WindowHandle window) {
  // The result tells whether there was a window worth restoring, not whether the system really
  // moved it to the foreground.
  if (window == 0 || Hwnd(window) == GetDesktopWindow()) return false;
  SetForegroundWindow(Hwnd(window));
  return true;
}

WindowHandle FocusedWindow() {
  // GetFocus knows only the calling thread's windows; when another thread has the focus the result
  // is 0.
  return Handle(GetFocus());
}

void SetFocusTo(WindowHandle window) {
  if (window != 0) SetFocus(Hwnd(window));
}

void SetWindowCaption(WindowHandle window, const char* text) {
  if (window != 0) SetWindowTextA(Hwnd(window), text != nullptr ? text : "");
}

WindowHandle DialogItem(WindowHandle dialog, int item) {
  return dialog != 0 ? Handle(GetDlgItem(Hwnd(dialog), item)) : 0;
}

void SetDialogItemText(WindowHandle dialog, int item, const char* text) {
  if (dialog != 0) SetDlgItemTextA(Hwnd(dialog), item, text != nullptr ? text : "");
}

void EnableDialogItem(WindowHandle dialog, int item, bool enabled) {
  HWND control = dialog != 0 ? GetDlgItem(Hwnd(dialog), item) : nullptr;
  if (control != nullptr) EnableWindow(control, enabled ? TRUE : FALSE);
}

void AppendDialogItemText(WindowHandle dialog, int item, const char* text, bool scroll) {
  HWND control = dialog != 0 ? GetDlgItem(Hwnd(dialog), item) : nullptr;
  if (control == nullptr) return;
  const LRESULT end = SendMessageA(control, WM_GETTEXTLENGTH, 0, 0);
  // Equal start and end put the caret behind the last character with nothing selected, so the
  // replacement below inserts instead of overwriting. Its FALSE keeps the insertion out of the
  // control's undo.
  SendMessageA(control, EM_SETSEL, static_cast<WPARAM>(end), end);
  SendMessageA(control, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text != nullptr ? text : ""));
  if (scroll) SendMessageA(control, EM_SCROLL, SB_LINEDOWN, 0);
}

void MoveDialogItemCaretHome(WindowHandle dialog, int item) {
  HWND control = dialog != 0 ? GetDlgItem(Hwnd(dialog), item) : nullptr;
  if (control != nullptr) SendMessageA(control, EM_SETSEL, 0, 0);
}

void RedrawWindowNow(WindowHandle window) {
  // RDW_UPDATENOW delivers WM_PAINT before this returns, so a progress window's paint callback
  // runs inside the call; calling this from that callback would enter it again.
  if (window != 0) RedrawWindow(Hwnd(window), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void FillBackground(WindowHandle window, int32_t colour) {
  if (window == 0) return;
  // Draws straight to the client area without waiting for WM_PAINT, so the fill lasts only until
  // something repaints the window.
  HDC dc = GetDC(Hwnd(window));
  if (dc == nullptr) return;
  RECT rect;
  GetClientRect(Hwnd(window), &rect);
  HBRUSH brush = CreateSolidBrush(ResolveColour(colour));
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
  ReleaseDC(Hwnd(window), dc);
}

void DrawWrappedWindowText(WindowHandle window, int x, int y, int width, int height, const char* face,
                           int heightTenths, int styleBits, bool opaque, int32_t textColour,
                           int32_t backgroundColour, int alignment, const char* text) {
  if (window == 0 || text == nullptr) return;
  HDC dc = GetDC(Hwnd(window));
  if (dc == nullptr) return;
  // A width of 0 keeps the face's natural proportions. If no font can be made, the text is drawn
  // with the one the DC already has.
  HFONT font = CreateScaledFont(dc, face, heightTenths, 0, styleBits, true);
  HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
  SetTextColor(dc, ResolveColour(textColour));
  SetBkColor(dc, ResolveColour(backgroundColour));
  SetBkMode(dc, opaque ? OPAQUE : TRANSPARENT);
  RECT rect = {x, y, x + width, y + height};
  DrawWrappedLines(dc, rect, alignment, text);
  // The old font goes back before the new one is deleted and the DC released, as GDI requires.
  if (old != nullptr) SelectObject(dc, old);
  if (font != nullptr) DeleteObject(font);
  ReleaseDC(Hwnd(window), dc);
}

bool PumpMessagesOf(WindowHandle window) {
  if (window == 0) return false;
  HWND target = Hwnd(window);
  const bool dialog = IsDialogWindow(target);
  MSG message;
  while (PeekMessageA(&message, target, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // The quit is posted again so that an outer loop or TakeQuit still sees it. Returning at
      // once matters: going on would fetch the same quit without end.
      PostQuitMessage(static_cast<int>(message.wParam));
      return true;
    }
    // Handles Tab, Enter and other dialog keys and dispatches what it accepts, so dispatching the
    // message again here would deliver it twice.
    if (dialog && IsDialogMessageA(target, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return false;
}

void PostQuit(int exitCode) {
  PostQuitMessage(exitCode);
}

bool TakeQuit(int* exitCode) {
  MSG message;
  // Takes the quit out of the queue for good, unlike the pumps, which post it again; other
  // messages stay queued.
  if (!PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return false;
  if (exitCode != nullptr) *exitCode = static_cast<int>(message.wParam);
  return true;
}

void PumpThreadMessages() {
  MSG message;
  // A window handle of -1 takes only the messages posted to the thread itself.
  while (PeekMessageA(&message, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

bool IsWindowHandle(WindowHandle window) {
  return window != 0 && IsWindow(Hwnd(window));
}

bool IsWindowShown(WindowHandle window) {
  return window != 0 && IsWindowVisible(Hwnd(window));
}

int WindowText(WindowHandle window, char* text, int size) {
  if (text == nullptr || size < 1) return 0;
  // The buffer is terminated before anything can fail, so the caller may read it even when 0 is
  // returned. A longer text is cut to size - 1 characters.
  text[0] = '\0';
  if (window == 0) return 0;
  return GetWindowTextA(Hwnd(window), text, size);
}

int DialogItemText(WindowHandle dialog, int item, char* text, int size) {
  if (text == nullptr || size < 1) return 0;
  text[0] = '\0';
  if (dialog == 0) return 0;
  return static_cast<int>(GetDlgItemTextA(Hwnd(dialog), item, text, size));
}

int ProgressPosition(WindowHandle bar) {
  return bar != 0 ? static_cast<int>(SendMessageA(Hwnd(bar), PBM_GETPOS, 0, 0)) : 0;
}

bool WindowSize(WindowHandle window, int* width, int* height) {
  RECT rect;
  // This is the outer size, with caption and border. Either pointer may be null, and on failure
  // neither target is written.
  if (window == 0 || !GetWindowRect(Hwnd(window), &rect)) return false;
  if (width != nullptr) *width = rect.right - rect.left;
  if (height != nullptr) *height = rect.bottom - rect.top;
  return true;
}

bool PressDialogButton(WindowHandle dialog, int item) {
  HWND button = dialog != 0 ? GetDlgItem(Hwnd(dialog), item) : nullptr;
  if (button == nullptr) return false;
  // Posted, not sent: the command callback runs only when the dialog's messages are next pumped,
  // for example by PumpMessagesOf, so true means the press was requested, not handled.
  PostMessageA(Hwnd(dialog), WM_COMMAND, MAKEWPARAM(item, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  return true;
}

}  // namespace platform
