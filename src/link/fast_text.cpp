// SendThroughThread: the buffered fast text of the MFD printers, its timers, its line checks and
// the block sends from the caller's thread or the device thread.
#include "link/fast_text.h"

#include <cstring>

#include "link/link_owner.h"
#include "link/link_selector.h"
#include "link/link_trace.h"
#include "platform/clock.h"
#include "settings/settings.h"
#include "support/process_helpers.h"
#include "support/thread_state.h"

namespace {

constexpr int32_t kMfdProtocol = 1;
constexpr uint32_t kIdleWaitMs = 20000;  // a synchronous flush waits this long for a running send
constexpr uint32_t kWaitingPauseMs = 500;
constexpr uint32_t kStepMs = 10;

// The open documents whose text lines may be collected: management reports and the vouchers.
bool CollectsText(uint16_t documentKind) {
  static const uint16_t kKinds[] = {6, 8, 9, 14};
  for (uint16_t kind : kKinds)
    if (kind == documentKind) return true;
  return false;
}

size_t TextLength(const char* text) {
  return text != nullptr ? std::strlen(text) : 0;
}

// Appends what fits of the text to the block (never past its end).
void AppendToBlock(FastTextState* state, const char* text) {
  size_t used = std::strlen(state->text);
  size_t n = TextLength(text);
  if (n > static_cast<size_t>(kFastTextSize) - used) n = static_cast<size_t>(kFastTextSize) - used;
  std::memcpy(state->text + used, text, n);
  state->text[used + n] = '\0';
}

void RestartSendDeadlines(FastTextState* state) {
  state->gapDeadline.Start(kFastTextGapMs);
  state->blockDeadline.Start(kFastTextBlockMs);
}

// Waits with the lock released, in steps, pumping the window messages, until done() holds,
// the time runs out or the device is stopping.
template <typename Done>
void WaitUnlocked(std::unique_lock<std::mutex>* lock, uint32_t milliseconds, Done done) {
  Deadline wait{};
  wait.Start(milliseconds);
  while (!done() && wait.Remaining() != 0 && ThreadState.load() == 0) {
    lock->unlock();
    PumpMessages(0, 0);
    platform::SleepMs(kStepMs);
    lock->lock();
  }
}

// The printer's line and state allow buffered text (modes other than synchronous).
int32_t CheckPrinterReady(LinkOwner* device) {
  if (device->CurrentCommandStatus() == kStatusCoverOpen || device->DeviceStatusWord() == kStatusCoverOpen)
    return kCodeCheckPrinter;
  LinkSelector* link = device->DeviceLink();
  bool dsrMissing = Settings().link.dsrTestEnabled != 0 && (link == nullptr || !link->IsDsrReady());
  if (dsrMissing || device->HoldFlag(0) || device->HoldFlag(1)) return kCodeCheckPrinter;
  return 0;
}

}  // namespace

int32_t SendThroughThread(LinkOwner* device, int32_t mode, const char* text) {
  if (device == nullptr) return 0;
  FastTextState& state = device->FastTextFields();
  std::unique_lock<std::mutex> lock(state.lock);

  if (mode != kFastTextBackground)
    state.idleDeadline.Start(kFastTextIdleMs);
  else if (text != nullptr)
    return kFastTextTextInFlush;

  // Text outside the collecting documents, or without the fast text, goes out at once.
  if (!CollectsText(device->OpenDocumentKind()) || Settings().link.fastText != 1 ||
      device->ProtocolKind() != kMfdProtocol) {
    if (text == nullptr) return 0;
    state.pendingError = 0;
    lock.unlock();
    return device->PrintNonFiscalText(text);
  }

  if (state.freshStart == 0 && mode != kFastTextBackground && state.pendingError != 0) {
    int32_t error = state.pendingError;
    state.pendingError = 0;
    return error;
  }
  if ((text == nullptr || mode == kFastTextBackground) && state.text[0] == '\0') return 0;

  if (state.senderState != kFastTextIdle) {
    if (text == nullptr) {
      if (mode != kFastTextSynchronous) return 0;
      WaitUnlocked(&lock, kIdleWaitMs, [&state] { return state.senderState == kFastTextIdle; });
    } else if (state.senderState == kFastTextWaiting) {
      WaitUnlocked(&lock, kWaitingPauseMs, [] { return false; });
    }
  }

  if (state.freshStart != 0 && text != nullptr) {
    RestartSendDeadlines(&state);
    state.idleDeadline.Start(kFastTextIdleMs);
    state.pendingError = 0;
    state.freshStart = 0;
    state.text[0] = '\0';
  }

  if (mode != kFastTextSynchronous) {
    int32_t ready = CheckPrinterReady(device);
    if (ready != 0) return ready;
  }

  const bool urgent = mode != kFastTextBackground &&
                      (state.gapDeadline.Remaining() == 0 || state.blockDeadline.Remaining() == 0);
  if (state.senderState == kFastTextIdle) state.senderState = kFastTextWaiting;

  const size_t textLength = TextLength(text);
  size_t total = std::strlen(state.text) + textLength;
  const bool fits = text != nullptr && total < static_cast<size_t>(kFastTextSize) + 1;
  int32_t result = 0;
  if (fits) AppendToBlock(&state, text);

  if (fits && state.senderState == kFastTextSending) {
    // The running send took the block out: this text waits for the next one.
  } else if (total < static_cast<size_t>(kFastTextSize) && !urgent &&
             ((mode == kFastTextBackground && state.idleDeadline.Remaining() != 0) ||
              (mode != kFastTextBackground && mode != kFastTextSynchronous))) {
    state.senderState = kFastTextIdle;
  } else if (state.senderState == kFastTextSending) {
    result = kCodeNotSent;
  } else {
    char block[kFastTextSize + 1];
    std::memcpy(block, state.text, sizeof block);
    state.text[0] = '\0';
    if (block[0] != '\0') {
      state.senderState = kFastTextSending;
      lock.unlock();
      if (mode == kFastTextBackground) {
        if (LinkTrace* trace = device->LinkTraceTarget()) trace->TraceLine("! ", "enviando pelo thread", 0);
        result = device->PrintNonFiscalTextOnFirstLink(block);
      } else {
        result = device->PrintNonFiscalText(block);
      }
      lock.lock();
      RestartSendDeadlines(&state);
    }
    if (result == 0) {
      state.pendingError = 0;
      if (text != nullptr && !fits && mode != kFastTextBackground) {
        if (textLength >= static_cast<size_t>(kFastTextSize)) {
          state.senderState = kFastTextSending;
          lock.unlock();
          result = device->PrintNonFiscalText(text);
          lock.lock();
          RestartSendDeadlines(&state);
        } else {
          AppendToBlock(&state, text);
        }
      }
    }
    state.senderState = kFastTextIdle;
  }

  if (text != nullptr) state.gapDeadline.Start(kFastTextGapMs);
  if (result != 0 && mode == kFastTextBackground) state.pendingError = result;
  return result;
}
