// The TX/RX thread of a driver: it takes each posted request under the device thread's
// semaphore and has the served driver carry it out.
#include "protocol/txrx_mailbox.h"

#include "link/device_thread.h"
#include "platform/clock.h"
#include "support/system_log.h"
#include "support/thread_state.h"

namespace {

constexpr uint32_t kThreadIdleMs = 50;

thread_local bool onTxRxThread = false;

void Log(const char* text) {
  WriteSystemLog(text);
}

bool WaitDeviceThreadLock(uint32_t milliseconds) {
  return WaitThreadSemaphore(milliseconds) == kSemaphoreTaken;
}

}  // namespace

const TxRxLock kDeviceThreadLock = {&WaitDeviceThreadLock, &ReleaseThreadSemaphore};

bool TxRxMailbox::OnTxRxThread() {
  return onTxRxThread;
}

void TxRxMailbox::ThreadBody(void* mailbox) {
  static_cast<TxRxMailbox*>(mailbox)->Run();
}

void TxRxMailbox::Run() {
  onTxRxThread = true;
  // Start sets running before the thread starts, so that a stop asked before the thread's
  // first step is not undone here.
  Log(lines_.starting);
  while (ThreadState.load() == 0 && running.load() == 1) {
    bool taken = false;
    if (state.load() == kMailboxPosted) taken = lock_.wait(kThreadIdleMs);
    if (ThreadState.load() != 0 || running.load() == 0) {
      if (taken) {
        Log(lines_.leaving);
        lock_.release();
      }
      break;
    }
    if (taken && state.load() == kMailboxPosted) {
      TxRxClient* served = client.load();
      const int32_t posted = length.load();
      CommandBase* link = served != nullptr ? served->RequestLink(posted) : nullptr;
      if (link != nullptr) {
        Log(lines_.carrying);
        served->CarryOut(link, buffer, posted, command.load());
        state.store(kMailboxDone);
      } else {
        state.store(kMailboxRefused);
      }
      length.store(0);
      if (answered != nullptr) answered->Notify();
      lock_.release();
    } else if (taken) {
      // Logged only when the semaphore was taken for nothing: the idle rounds would otherwise
      // write twenty lines a second.
      Log(lines_.idle);
      lock_.release();
    }
    platform::SleepMs(0);
    if (state.load() != kMailboxPosted) {
      if (kick != nullptr)
        kick->Wait(kThreadIdleMs);
      else
        platform::SleepMs(kThreadIdleMs);
    }
  }
  Log(lines_.ended);
  running.store(0);
  SetState(kMailboxIdle);
  onTxRxThread = false;
}

void TxRxMailbox::SetState(int32_t value) {
  state.store(value);
  if (answered != nullptr) answered->Notify();
}

bool TxRxMailbox::WaitWhilePosted(uint32_t ms) {
  if (answered == nullptr) {
    platform::SleepMs(ms);
    return state.load() != kMailboxPosted;
  }
  const uint32_t seen = answered->Count();
  if (state.load() != kMailboxPosted) return true;
  answered->WaitChange(seen, ms);
  return state.load() != kMailboxPosted;
}

bool TxRxMailbox::Start(platform::Thread::Body body) {
  if (kick == nullptr) kick = std::make_unique<platform::Semaphore>(0, 1);
  if (answered == nullptr) answered = std::make_unique<platform::Signal>();
  // A thread that ended by itself (the device stopped) is joined before a new one starts.
  if (!thread.IsRunning()) thread.Join(0);
  state.store(kMailboxIdle);
  length.store(0);
  running.store(1);
  if (!thread.Start(body != nullptr ? body : &TxRxMailbox::ThreadBody, this,
                    platform::ThreadPriority::Lowest)) {
    running.store(0);
    return false;
  }
  return true;
}

void TxRxMailbox::Stop() {
  SetState(kMailboxIdle);
  running.store(0);
  if (kick != nullptr) kick->Release();
  thread.Join();
}
