// Sync service on Windows: kernel semaphores and threads started with _beginthreadex; joins
// that the library's unload (inside the entry point, under the loader lock) can make.
#include "platform/sync.h"

#include <process.h>
#include <windows.h>
#include <winternl.h>

#include <atomic>

#include "platform/clock.h"

namespace platform {
namespace {

DWORD RealTimeout(uint32_t milliseconds) {
  return milliseconds == kWaitForever ? INFINITE : static_cast<DWORD>(ScaledRealMs(milliseconds));
}

}  // namespace

struct Semaphore::Impl {
  HANDLE handle = nullptr;
};

Semaphore::Semaphore(int32_t initialCount, int32_t maximumCount) : impl_(new Impl) {
  // CreateSemaphore refuses a maximum below 1 or an initial count outside 0..maximum; such
  // requests are brought into range so that the object is always usable.
  LONG maximum = maximumCount < 1 ? 1 : maximumCount;
  LONG initial = initialCount < 0 ? 0 : (initialCount > maximum ? maximum : initialCount);
  impl_->handle = CreateSemaphoreA(nullptr, initial, maximum, nullptr);
}

Semaphore::~Semaphore() {
  if (impl_->handle != nullptr) CloseHandle(impl_->handle);
}

bool Semaphore::Wait(uint32_t milliseconds) {
  if (impl_->handle == nullptr) return false;
  return WaitForSingleObject(impl_->handle, RealTimeout(milliseconds)) == WAIT_OBJECT_0;
}

bool Semaphore::Release() {
  if (impl_->handle == nullptr) return false;
  return ReleaseSemaphore(impl_->handle, 1, nullptr) != FALSE;
}

struct Signal::Impl {
  mutable CRITICAL_SECTION lock;
  mutable CONDITION_VARIABLE changed;
  uint32_t count = 0;
};

Signal::Signal() : impl_(new Impl) {
  InitializeCriticalSection(&impl_->lock);
  InitializeConditionVariable(&impl_->changed);
}

Signal::~Signal() {
  DeleteCriticalSection(&impl_->lock);
}

uint32_t Signal::Count() const {
  EnterCriticalSection(&impl_->lock);
  uint32_t count = impl_->count;
  LeaveCriticalSection(&impl_->lock);
  return count;
}

bool Signal::WaitChange(uint32_t seen, uint32_t milliseconds) const {
  Impl* s = impl_.get();
  const DWORD limit = RealTimeout(milliseconds);
  const DWORD started = GetTickCount();
  EnterCriticalSection(&s->lock);
  while (s->count == seen) {
    DWORD left = INFINITE;
    if (limit != INFINITE) {
      const DWORD elapsed = GetTickCount() - started;
      if (elapsed >= limit) break;
      left = limit - elapsed;
    }
    SleepConditionVariableCS(&s->changed, &s->lock, left);
  }
  const bool changed = s->count != seen;
  LeaveCriticalSection(&s->lock);
  return changed;
}

void Signal::Notify() {
  EnterCriticalSection(&impl_->lock);
  ++impl_->count;
  LeaveCriticalSection(&impl_->lock);
  WakeAllConditionVariable(&impl_->changed);
}

namespace {

// What the thread and its owner share: the body's return is seen without the thread's end,
// which waits for the loader lock. Freed by whichever of the two lets go last.
struct ThreadShared {
  Thread::Body body;
  void* argument;
  std::atomic<bool> bodyReturned{false};
  std::atomic<int32_t> references{2};
};

void LetGo(ThreadShared* shared) {
  if (shared->references.fetch_sub(1) == 1) delete shared;
}

unsigned __stdcall ThreadEntry(void* start) {
  ThreadShared* shared = static_cast<ThreadShared*>(start);
  shared->body(shared->argument);
  shared->bodyReturned.store(true);
  LetGo(shared);
  return 0;
}

// The body of a thread that asked to end has this long to return during an unload.
constexpr DWORD kUnloadJoinLimitMs = 10000;
constexpr DWORD kUnloadJoinSliceMs = 5;

// The library is being unloaded or the process ends: the entry point runs on this thread with
// the loader lock held. A thread then cannot end (its end takes that lock), so waiting for its
// handle would never return.
bool LoaderLockHeldHere() {
  const auto* peb = reinterpret_cast<const unsigned char*>(NtCurrentTeb()->ProcessEnvironmentBlock);
  if (peb == nullptr) return false;
    // The loader lock's address in the process environment block (its field LoaderLock).
#if defined(_M_X64) || defined(__x86_64__)
  constexpr size_t kLoaderLockOffset = 0x110;
#else
  constexpr size_t kLoaderLockOffset = 0xA0;
#endif
  const auto* lock = *reinterpret_cast<const RTL_CRITICAL_SECTION* const*>(peb + kLoaderLockOffset);
  return lock != nullptr &&
         reinterpret_cast<DWORD_PTR>(lock->OwningThread) == static_cast<DWORD_PTR>(GetCurrentThreadId());
}

// True when the thread (suspended for the look) is not executing this module's code: past the
// body's return it is then on its way out through the runtime and the system and never comes back
// into the module, which may be unmapped under it.
bool OutsideThisModule(HANDLE thread) {
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(reinterpret_cast<const void*>(&ThreadEntry), &region, sizeof region) == 0) return true;
  const auto* base = static_cast<const unsigned char*>(region.AllocationBase);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const DWORD_PTR begin = reinterpret_cast<DWORD_PTR>(base);
  const DWORD_PTR end = begin + nt->OptionalHeader.SizeOfImage;
  if (SuspendThread(thread) == static_cast<DWORD>(-1)) return true;
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  const bool read = GetThreadContext(thread, &context) != FALSE;
  ResumeThread(thread);
  if (!read) return true;
#if defined(_M_X64) || defined(__x86_64__)
  const DWORD_PTR at = static_cast<DWORD_PTR>(context.Rip);
#else
  const DWORD_PTR at = static_cast<DWORD_PTR>(context.Eip);
#endif
  return at < begin || at >= end;
}

// The join under the loader lock: the thread was asked to end; its body's return (or the
// thread's end, when the system already ended it) is awaited in slices, and then it is let go
// once it has left this module's code. True when it may be forgotten. A join without a time
// limit ends a body that does not return within kUnloadJoinLimitMs by force rather than leave
// it running in a module that is about to go.
bool JoinUnderLoaderLock(HANDLE handle, ThreadShared* shared, uint32_t milliseconds) {
  const bool forever = milliseconds == kWaitForever;
  const DWORD limit = forever ? kUnloadJoinLimitMs : static_cast<DWORD>(ScaledRealMs(milliseconds));
  const DWORD started = GetTickCount();
  for (;;) {
    if (WaitForSingleObject(handle, 0) == WAIT_OBJECT_0) return true;
    if (shared->bodyReturned.load() && OutsideThisModule(handle)) return true;
    if (GetTickCount() - started >= limit) {
      if (!forever) return false;
      if (!shared->bodyReturned.load()) TerminateThread(handle, 1);
      return true;
    }
    Sleep(kUnloadJoinSliceMs);
  }
}

}  // namespace

struct Thread::Impl {
  HANDLE handle = nullptr;
  DWORD id = 0;
  ThreadShared* shared = nullptr;

  void Forget() {
    CloseHandle(handle);
    handle = nullptr;
    id = 0;
    LetGo(shared);
    shared = nullptr;
  }
};

namespace {

int WindowsPriority(ThreadPriority priority) {
  switch (priority) {
    case ThreadPriority::AboveNormal:
      return THREAD_PRIORITY_ABOVE_NORMAL;
    case ThreadPriority::BelowNormal:
      return THREAD_PRIORITY_BELOW_NORMAL;
    case ThreadPriority::Highest:
      return THREAD_PRIORITY_HIGHEST;
    case ThreadPriority::Lowest:
      return THREAD_PRIORITY_LOWEST;
    case ThreadPriority::Normal:
      break;
  }
  return THREAD_PRIORITY_NORMAL;
}

}  // namespace

Thread::Thread() : impl_(new Impl) {}

Thread::~Thread() {
  if (impl_->handle == nullptr) return;
  if (!Join(kWaitForever)) Detach();  // destroyed by its own thread
}

bool Thread::Start(Body body, void* argument, ThreadPriority priority) {
  if (impl_->handle != nullptr || body == nullptr) return false;
  auto* shared = new ThreadShared{body, argument};
  unsigned id = 0;
  // Started suspended so that the priority holds from the first instruction.
  uintptr_t handle = _beginthreadex(nullptr, 0, ThreadEntry, shared, CREATE_SUSPENDED, &id);
  if (handle == 0) {
    delete shared;
    return false;
  }
  impl_->handle = reinterpret_cast<HANDLE>(handle);
  impl_->id = id;
  impl_->shared = shared;
  if (priority != ThreadPriority::Normal) SetThreadPriority(impl_->handle, WindowsPriority(priority));
  ResumeThread(impl_->handle);
  return true;
}

bool Thread::Join(uint32_t milliseconds) {
  // A thread that joins itself would wait for ever.
  if (impl_->handle == nullptr || impl_->id == GetCurrentThreadId()) return false;
  if (LoaderLockHeldHere()) {
    if (!JoinUnderLoaderLock(impl_->handle, impl_->shared, milliseconds)) return false;
  } else if (WaitForSingleObject(impl_->handle, RealTimeout(milliseconds)) != WAIT_OBJECT_0) {
    return false;
  }
  impl_->Forget();
  return true;
}

bool Thread::IsRunning() const {
  return impl_->handle != nullptr && WaitForSingleObject(impl_->handle, 0) == WAIT_TIMEOUT;
}

void Thread::Detach() {
  if (impl_->handle == nullptr) return;
  impl_->Forget();
}

uint32_t CurrentThreadId() {
  return GetCurrentThreadId();
}

}  // namespace platform
