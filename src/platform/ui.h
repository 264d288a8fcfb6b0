// UI service: message boxes with their answer, the input lock and the foreground window.
// On POSIX no window is ever shown: a message box answers as the silent mode does
// (Yes when its button bits ask a question, else No) and the caller logs what it would show.
// The input lock has no desktop to act on there: each request is recorded instead, one line
// ("block" or "unblock") appended to $VELTECF_ROOT/ui/input-blocks, so that a test that loads
// the library can read what it asked for (the file starts afresh past kInputBlockRecordLimit).
#pragma once
#include <cstdint>

namespace platform {

using WindowHandle = uintptr_t;  // 0 = none

// Message-box type bits and answers, with the Windows values.
constexpr uint32_t kMbOk = 0x00, kMbOkCancel = 0x01, kMbYesNo = 0x04, kMbIconStop = 0x10,
                   kMbIconQuestion = 0x20, kMbIconWarning = 0x30, kMbIconInfo = 0x40,
                   kMbSystemModal = 0x1000, kMbTopmost = 0x40000;
constexpr int kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7;

// True when this system shows message boxes (Win32); false on POSIX.
bool MessageBoxesShown();
int ShowMessageBoxWindow(WindowHandle owner, const char* text, const char* caption, uint32_t type);

// Locks (true) or unlocks the keyboard and mouse of the desktop; false when refused (always on
// POSIX, where the request is recorded).
bool BlockDesktopInput(bool block);
// The record's name below the file root and the size from which it starts afresh.
constexpr char kInputBlockRecord[] = "ui/input-blocks";
constexpr long kInputBlockRecordLimit = 64 * 1024;

WindowHandle ForegroundWindow();
bool SetForegroundWindowTo(WindowHandle window);

// Runs the calling thread's window-message pump once (PeekMessage loop) for the window
// (0: all windows of the thread).
void PumpWindowMessages(WindowHandle window);

}  // namespace platform
