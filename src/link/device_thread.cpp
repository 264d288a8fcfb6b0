// The worker semaphore, WorkerThread and DeviceThread with its 100 ms cycle, and the device's
// thread control: resume, stand-by before shut-down, interruption around exchanges.
#include "link/device_thread.h"

#include <chrono>
#include <condition_variable>
#include <new>

#include "link/fast_text.h"
#include "link/link_owner.h"
#include "link/link_selector.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/ui.h"
#include "support/deadline.h"
#include "support/message_box.h"
#include "support/process_helpers.h"
#include "support/system_log.h"
#include "support/thread_state.h"

std::atomic<int32_t> ThreadEntered{0};
std::atomic<uint8_t> ThreadInCycle{0};
std::atomic<int32_t> ThreadInterruptCount{0};

namespace {

constexpr uint32_t kSemaphoreSliceMs = 10;
constexpr uint32_t kCycleSemaphoreMs = 10;
constexpr uint32_t kStopWaitMs = 5000;
constexpr uint32_t kOwnerWaitStepMs = 100;

// The stand-by before shut-down.
constexpr uint32_t kStandbyDeadlineMs = 90000;
constexpr uint32_t kStandbyLimitMs = 10000;
constexpr uint32_t kStandbyFirstSemaphoreMs = 500;
constexpr uint32_t kStandbyLoopSemaphoreMs = 1000;
constexpr uint32_t kEnableWaitMs = 100;

constexpr const char* kCompanyCaption = "Impressora Fiscal Duvra";

std::atomic<platform::Semaphore*> g_workerSemaphore{nullptr};
std::atomic<int32_t> g_failThreadStarts{0};
std::atomic<int32_t> g_failSemaphoreCreations{0};

bool TakeInjectedFailure(std::atomic<int32_t>* counter) {
  int32_t n = counter->load();
  while (n > 0)
    if (counter->compare_exchange_weak(n, n - 1)) return true;
  return false;
}

// A start-up failure that once ended the process: the box (which the silent settings turn into
// a log line), the system log and the debugger output; the caller then fails its construction.
void ReportStartFailure(const char* text, const char* caption, const char* logLine) {
  ShowMessageBox(0, text, caption, platform::kMbIconStop);
  WriteSystemLog(logLine);
  platform::DebugOutput(logLine);
}

// The slices of WaitThreadSemaphore; endOnStop gives up as soon as ThreadState is non-zero.
uint32_t WaitSemaphoreSlices(uint32_t milliseconds, bool endOnStop) {
  platform::Semaphore* semaphore = g_workerSemaphore.load();
  if (semaphore == nullptr || milliseconds == 0) return kSemaphoreTimeout;
  const uint32_t slices = (milliseconds + kSemaphoreSliceMs - 1) / kSemaphoreSliceMs;
  // Slices stretched by a loaded system (or a short time scale) do not stretch the wait.
  Deadline limit{};
  limit.Start(milliseconds);
  for (uint32_t slice = 0; slice < slices; ++slice) {
    if (endOnStop && ThreadState.load() != 0) return kSemaphoreTimeout;
    if (slice > 0 && limit.Remaining() == 0) return kSemaphoreTimeout;
    if (semaphore->Wait(kSemaphoreSliceMs)) return kSemaphoreTaken;
    platform::YieldProcessor();
    PumpMessages(0, 0);
  }
  return kSemaphoreTimeout;
}

// The waits for a change of the device thread's state (its end, a stop request, its answer to a
// stand-by, its resumption) wake when the change is made here; each also looks again after every
// slice, for a change made elsewhere. The thread's own pause between polls waits for a stop
// request alone, on a condition of its own: the suspensions and resumptions around every call do
// not wake it.
std::mutex g_stateMutex;
std::condition_variable g_stateChanged;
std::condition_variable g_stopRequested;

// The changed state is stored before the call; taking the mutex once makes sure that a waiter
// that looked at it before the change is waiting by now, so that the wake after it is not lost
// (and the woken waiter does not find the mutex still held).
void NotifyStateChange() {
  { std::lock_guard<std::mutex> hold(g_stateMutex); }
  g_stateChanged.notify_all();
}

void NotifyStopRequest() {
  { std::lock_guard<std::mutex> hold(g_stateMutex); }
  g_stopRequested.notify_all();
}

// Waits up to the library milliseconds until done() holds.
template <typename Done>
void AwaitChange(std::condition_variable& change, uint32_t milliseconds, Done done) {
  std::unique_lock<std::mutex> hold(g_stateMutex);
  change.wait_for(hold, std::chrono::milliseconds(platform::ScaledRealMs(milliseconds)), done);
}

template <typename Done>
void AwaitStateChange(uint32_t milliseconds, Done done) {
  AwaitChange(g_stateChanged, milliseconds, done);
}

void TraceOn(LinkOwner* device, const char* prefix, const char* text) {
  LinkTrace* trace = device != nullptr ? device->LinkTraceTarget() : nullptr;
  if (trace != nullptr) trace->TraceLine(prefix, text, 0);
}

void PumpDeviceMessages(LinkOwner* device) {
  PumpMessages(0, 0);
  if (device != nullptr) device->PumpUiMessages();
}

// Sleeps up to ms while the stand-by is still unanswered (ThreadState 1) and its limit runs.
void StandbyPause(uint32_t milliseconds, const Deadline& limit) {
  Deadline pause{};
  pause.Start(milliseconds);
  while (ThreadState.load() == 1 && limit.Remaining() != 0 && pause.Remaining() != 0) {
    uint32_t left = pause.Remaining() < limit.Remaining() ? pause.Remaining() : limit.Remaining();
    AwaitStateChange(left < kSemaphoreSliceMs ? left : kSemaphoreSliceMs,
                     [] { return ThreadState.load() != 1; });
  }
}

}  // namespace

// ---- the worker semaphore

bool CreateThreadSemaphore() {
  if (g_workerSemaphore.load() == nullptr) {
    platform::Semaphore* semaphore = nullptr;
    if (!TakeInjectedFailure(&g_failSemaphoreCreations)) {
      try {
        semaphore = new platform::Semaphore(0, 1);
      } catch (...) {
        semaphore = nullptr;
      }
    }
    if (semaphore == nullptr) {
      ReportStartFailure("Erro Semaforo", kCompanyCaption, "Erro Semaforo \r\n");
      return false;
    }
    g_workerSemaphore.store(semaphore);
  }
  WriteSystemLog("Criado semaforo do Thread \r\n");
  return true;
}

uint32_t WaitThreadSemaphore(uint32_t milliseconds) {
  return WaitSemaphoreSlices(milliseconds, true);
}

bool WaitThreadSemaphoreLogged(uint32_t milliseconds) {
  WriteSystemLog("Aguardando semaforo do THREAD");
  return WaitThreadSemaphore(milliseconds) == kSemaphoreTaken;
}

void ReleaseThreadSemaphore() {
  platform::Semaphore* semaphore = g_workerSemaphore.load();
  if (semaphore != nullptr) semaphore->Release();
}

void CloseThreadSemaphore() {
  delete g_workerSemaphore.exchange(nullptr);
}

void FailNextThreadStarts(int32_t count) {
  g_failThreadStarts.store(count);
}

void FailNextSemaphoreCreations(int32_t count) {
  g_failSemaphoreCreations.store(count);
}

// ---- WorkerThread

WorkerThread::WorkerThread(bool startSuspended) {
  ThreadEntered.store(0);
  stopRequest_.store(0);
  suspended_.store(startSuspended ? 1 : 0);
  suspendCount_.store(startSuspended ? 1 : 0);
}

WorkerThread::~WorkerThread() {
  Finish();
}

void WorkerThread::Finish() {
  Stop();
  // A thread still busy after the stop's limit ends at its next look at the stop request.
  thread_.Join();
}

void WorkerThread::Start() {
  started_ = !TakeInjectedFailure(&g_failThreadStarts) && thread_.Start(&WorkerThread::Body, this);
  if (!started_) ReportStartFailure("ERRO", "ERRO NA ALOCAÇÃO DO THREAD", "ERRO NA ALOCAÇÃO DO THREAD \r\n");
}

void WorkerThread::Body(void* self) {
  WorkerThread* worker = static_cast<WorkerThread*>(self);
  WriteSystemLog("************* Iniciando entrada no Thread \r\n");
  worker->AwaitOwner();
  // A thread asked to end before it could run (its device went away first) does not start.
  if (!worker->StopRequested()) worker->Run();
  worker->ended_.store(true);
  NotifyStateChange();
}

void WorkerThread::Suspend() {
  std::lock_guard<std::mutex> guard(suspendLock_);
  suspended_.store(1);
  suspendCount_.store(suspendCount_.load() + 1);
}

void WorkerThread::Resume() {
  std::lock_guard<std::mutex> guard(suspendLock_);
  int32_t count = suspendCount_.load();
  if (count > 0) suspendCount_.store(--count);
  if (count == 0) suspended_.store(0);
  NotifyStateChange();
}

void WorkerThread::ClearSuspended() {
  suspended_.store(0);
  NotifyStateChange();
}

void WorkerThread::ClearSuspendCount() {
  std::lock_guard<std::mutex> guard(suspendLock_);
  suspendCount_.store(0);
}

bool WorkerThread::Stop() {
  if (!started_) return true;
  Deadline limit{};
  limit.Start(kStopWaitMs);
  for (;;) {
    if (ended_.load()) return true;
    stopRequest_.store(1);
    NotifyStateChange();
    NotifyStopRequest();
    PumpMessages(0, 0);
    if (limit.Remaining() == 0) return ended_.load();
    AwaitStateChange(kSemaphoreSliceMs, [this] { return ended_.load(); });
  }
}

void WorkerThread::PauseUnlessStopped(uint32_t milliseconds) {
  Deadline pause{};
  pause.Start(milliseconds);
  // A stop request is only made by Stop, which wakes this wait: no slices are needed to see it.
  while (!StopRequested() && pause.Remaining() != 0)
    AwaitChange(g_stopRequested, pause.Remaining(), [this] { return StopRequested(); });
}

// ---- DeviceThread

DeviceThread::DeviceThread(LinkSelector* link) : WorkerThread(true), link_(link) {
  ThreadState.store(0);
  statusCallback_.store(nullptr);
  afterCycle_.store(nullptr);
  Start();
  if (!Started()) return;
  Resume();
  WriteSystemLog("Iniciado e habilitado Thread \r\n");
}

DeviceThread::~DeviceThread() {
  // The thread runs this object's Run: it ends before any part of the object goes.
  Finish();
}

LinkOwner* DeviceThread::Device() const {
  return link_ != nullptr ? link_->Device() : nullptr;
}

void DeviceThread::Note(const char* text) {
  LinkTrace* trace = link_ != nullptr ? link_->Trace() : nullptr;
  if (trace != nullptr) trace->TraceLine("! ", text, 0);
}

void DeviceThread::AwaitOwner() {
  LinkOwner* device = Device();
  if (device == nullptr) return;
  // The device stores the thread object only once its constructor has returned.
  while (device->HeldDeviceThread() != this) {
    if (ThreadState.load() != 0 || StopRequested()) return;
    Note("********** Aguardando criacao do objeto thread...");
    WriteSystemLog("************* Aguardando criacao do objeto Thread \r\n");
    PauseUnlessStopped(kOwnerWaitStepMs);
  }
}

void DeviceThread::Run() {
  // A stand-by asked for while the thread was starting is kept, so that it is answered.
  int32_t state = ThreadState.load();
  while (state != 1 && !ThreadState.compare_exchange_weak(state, 0)) {
  }
  WriteSystemLog("************* Entrando no loop do Thread \r\n");
  Note("********** Thread running...");
  ThreadEntered.store(1);
  while (!StopRequested())
    if (!Cycle()) break;
  WriteSystemLog("************* Sai do loop do Thread \r\n");
  ThreadState.store(3);
  NotifyStateChange();
  statusCallback_.store(nullptr);
  afterCycle_.store(nullptr);
}

bool DeviceThread::Cycle() {
  lastPollCount_.store(0);
  int32_t state = ThreadState.load();
  if (state == 1 || state == 2) {
    ThreadState.store(2);
    NotifyStateChange();
  } else {
    if (!IsSuspended()) {
      ClearSuspendCount();
      WriteSystemLog("************* Voltando para o  Thread \r\n");
    }
    bool ran = false;
    if (SuspendCount() == 0 && !IsSuspended() && WaitThreadSemaphoreLogged(kCycleSemaphoreMs)) {
      // A caller's exchange on the line (or its connection) runs: this cycle leaves the line
      // alone rather than wait, since that caller may be waiting for the worker semaphore.
      LineLock* line = link_ != nullptr ? &link_->ExchangeLock() : nullptr;
      if (line == nullptr || line->TryAcquire()) {
        ran = true;
        ThreadInCycle.store(1);
        WriteSystemLog("************* executando no Thread \r\n");
        Poll();
        AfterCycleStep();
        ThreadInCycle.store(0);
        WriteSystemLog("************* F I M   executou no Thread \r\n");
        if (line != nullptr) line->Release();
      }
      ReleaseThreadSemaphore();
    }
    if (!ran) {
      WriteSystemLog("************* N A O   executou no Thread \r\n");
    }
  }
  PumpDeviceMessages(Device());
  if (ThreadState.load() == 0 && !IsSuspended() && link_ != nullptr && link_->IsLineLost()) {
    PauseUnlessStopped(kDeviceThreadCycleMs);
    return true;
  }
  // Printer data came: more may be waiting.
  if (lastPollCount_.load() > 0) return true;
  if (StopRequested()) return false;
  PauseUnlessStopped(kDeviceThreadCycleMs);
  return true;
}

void DeviceThread::Poll() {
  if (ThreadState.load() != 0 || link_ == nullptr || link_->IsLineLost()) return;
  int32_t count = link_->ReadString(buffer_, kDeviceThreadBufferSize + 1);
  if (count < 0) count = 0;
  lastPollCount_.store(static_cast<uint16_t>(count));
  DeviceThreadStatusCallback callback = statusCallback_.load();
  if (count > 0 && callback != nullptr) callback(buffer_, &count);
}

void DeviceThread::AfterCycleStep() {
  if (ThreadState.load() != 0) return;
  LinkOwner* device = Device();
  if (device != nullptr) SendThroughThread(device, kFastTextBackground, nullptr);
  DeviceThreadAfterCycle callback = afterCycle_.load();
  if (callback != nullptr) callback();
}

// ---- the device's thread control

void ResumeThread(LinkOwner* device, int32_t pause) {
  PumpMessages(0, 0);
  if (pause == 1) platform::SleepMs(1);
  DeviceThread* thread = device != nullptr ? device->HeldDeviceThread() : nullptr;
  if (thread == nullptr) return;
  thread->ClearSuspended();
  thread->Resume();
}

bool StandbyThread(LinkOwner* device) {
  Deadline limit{};
  limit.Start(kStandbyLimitMs);
  if (device != nullptr) device->StandbyDeadline().Start(kStandbyDeadlineMs);
  int32_t running = 0;
  ThreadState.compare_exchange_strong(running, 1);
  DeviceThread* thread = device != nullptr ? device->HeldDeviceThread() : nullptr;
  if (ThreadEntered.load() == 0) {
    WriteSystemLog("Nao entrou no thread ! \r\n");
    TraceOn(device, "! ", "********** Nao entrou no Thread...");
  }
  // The thread's priority is set when it starts; the sync service offers no later change.
  bool held = WaitSemaphoreSlices(kStandbyFirstSemaphoreMs, false) == kSemaphoreTaken;
  if (held) WriteSystemLog("Semaforo no ThreadStandBy \r\n");
  if (thread != nullptr) thread->Resume();
  while (ThreadState.load() == 1 && ThreadEntered.load() != 0 && limit.Remaining() != 0) {
    StandbyPause(200, limit);
    if (thread != nullptr) thread->ClearSuspended();
    StandbyPause(50, limit);
    PumpMessages(0, 0);
    if (thread != nullptr) thread->Resume();
    StandbyPause(1000, limit);
    if (device != nullptr) device->PumpUiMessages();
    if (!held && ThreadState.load() == 1 && limit.Remaining() != 0) {
      uint32_t wait =
          limit.Remaining() < kStandbyLoopSemaphoreMs ? limit.Remaining() : kStandbyLoopSemaphoreMs;
      held = WaitSemaphoreSlices(wait, false) == kSemaphoreTaken;
      if (held) WriteSystemLog("no ThreadStandByLoop \r\n");
    }
  }
  if (held) ReleaseThreadSemaphore();
  return ThreadState.load() != 1;
}

void InterruptThread(LinkOwner* device) {
  DeviceThread* thread = device != nullptr ? device->HeldDeviceThread() : nullptr;
  if (thread == nullptr || ThreadInterruptCount.load() != 0 || ThreadInCycle.load() != 0) return;
  WriteSystemLog("Interrompido Thread ");
  ThreadInterruptCount.store(1);
  thread->Suspend();
}

void EnableThread(LinkOwner* device) {
  DeviceThread* thread = device != nullptr ? device->HeldDeviceThread() : nullptr;
  if (thread == nullptr) return;
  if (ThreadInterruptCount.load() > 0) ThreadInterruptCount.store(ThreadInterruptCount.load() - 1);
  WriteSystemLog("Habilitado Thread ");
  thread->Resume();
  if (ThreadInterruptCount.load() != 0 || !thread->IsSuspended()) return;
  // Another suspension is still open: the thread would stay idle for good.
  WriteSystemLog("Habilitado Thread porque estava suspendido indevidamente!!!");
  TraceOn(device, "! ", "********** Habilitado thread");
  Deadline wait{};
  wait.Start(kEnableWaitMs);
  while (thread->IsSuspended() && wait.Remaining() != 0 && ThreadState.load() == 0) {
    PumpDeviceMessages(device);
    AwaitStateChange(1, [thread] { return !thread->IsSuspended(); });
  }
}
