// The buffered fast text of the MFD printers: the device's text buffer and timers, and
// SendThroughThread, which collects non-fiscal text lines and sends them in blocks.
#pragma once
#include <cstdint>
#include <mutex>

#include "support/deadline.h"
#include "support/library_codes.h"

class LinkOwner;

constexpr int32_t kFastTextSize = 1024;  // characters of one block

// Timers of the buffered text, milliseconds.
constexpr uint32_t kFastTextGapMs = 150;     // a pause this long between two texts sends the block
constexpr uint32_t kFastTextBlockMs = 1200;  // a block is sent at the latest this long after the last
constexpr uint32_t kFastTextIdleMs = 2400;   // the device thread flushes this long after the last call

// Sender states.
constexpr uint8_t kFastTextIdle = 0;
constexpr uint8_t kFastTextSending = 1;
constexpr uint8_t kFastTextWaiting = 2;  // a call is inside the buffered path

// Results besides 0 and the driver's own codes: kCodeNotSent while a block is already being
// sent, kCodeCheckPrinter when the printer is not ready, and this one.
constexpr int32_t kFastTextTextInFlush = 0xFFFF;  // the background flush was given a text

// Modes of SendThroughThread.
constexpr int32_t kFastTextBuffered = 0;
constexpr int32_t kFastTextSynchronous = 1;
constexpr int32_t kFastTextBackground = 2;

// The device's fast-text fields. The caller's thread and the device thread both run
// SendThroughThread on them; `lock` keeps them whole (it is never held while the driver prints).
struct FastTextState {
  // Set by the device when a management report or a linked voucher opens: the next text
  // starts a new buffer and clears a pending error.
  uint8_t freshStart = 0;
  uint8_t senderState = kFastTextIdle;
  int32_t pendingError = 0;  // an error of a background send, returned once to the next caller
  Deadline gapDeadline{};    // kFastTextGapMs
  Deadline blockDeadline{};  // kFastTextBlockMs
  Deadline idleDeadline{};   // kFastTextIdleMs
  char text[kFastTextSize + 1] = {};
  std::mutex lock;
};

// Mode 1 sends synchronously (flushes the buffer first, then the text), mode 2 is the device
// thread's background flush (no text), any other mode buffers the text. Text is a NUL-terminated
// line or null. Returns 0, kCodeNotSent, kCodeCheckPrinter, kFastTextTextInFlush or the
// driver's result.
int32_t SendThroughThread(LinkOwner* device, int32_t mode, const char* text);
