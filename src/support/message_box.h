// Message boxes that log instead of showing when the library runs silently, the error box of
// the log writer, and the keyboard-and-mouse lock used while TEF vouchers print.
#pragma once
#include <cstdint>

#include "platform/ui.h"

// Shown with the owner, text, caption and type (Windows message-box bits) and the answer
// returned; silenced (both window switches 0 and the silent mode on, or a system without
// windows) it logs the text and answers 6 (yes) when the low three bits of type are non-zero,
// else 7 (no).
int32_t ShowMessageBox(platform::WindowHandle owner, const char* text, const char* caption, uint32_t type);
// No owner, caption "ERRO", the stop icon.
int32_t ShowErrorBox(const char* text);
// Locks (non-zero) or unlocks (0) the desktop's keyboard and mouse; 1 when done, 0 when refused.
int32_t BlockUserInput(int32_t flag);
