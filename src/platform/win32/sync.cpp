// Sync service on Windows: kernel semaphores and threads started with _beginthreadex.
#include "platform/sync.h"

#include <process.h>
#include <windows.h>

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

struct Thread::Impl {
  HANDLE handle = nullptr;
  DWORD id = 0;
};

namespace {

struct ThreadStart {
  Thread::Body body;
  void* argument;
};

unsigned __stdcall ThreadEntry(void* start) {
  ThreadStart copy = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  copy.body(copy.argument);
  return 0;
}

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
  auto* start = new ThreadStart{body, argument};
  unsigned id = 0;
  // Started suspended so that the priority holds from the first instruction.
  uintptr_t handle = _beginthreadex(nullptr, 0, ThreadEntry, start, CREATE_SUSPENDED, &id);
  if (handle == 0) {
    delete start;
    return false;
  }
  impl_->handle = reinterpret_cast<HANDLE>(handle);
  impl_->id = id;
  if (priority != ThreadPriority::Normal) SetThreadPriority(impl_->handle, WindowsPriority(priority));
  ResumeThread(impl_->handle);
  return true;
}

bool Thread::Join(uint32_t milliseconds) {
  // A thread that joins itself would wait for ever.
  if (impl_->handle == nullptr || impl_->id == GetCurrentThreadId()) return false;
  if (WaitForSingleObject(impl_->handle, RealTimeout(milliseconds)) != WAIT_OBJECT_0) return false;
  CloseHandle(impl_->handle);
  impl_->handle = nullptr;
  impl_->id = 0;
  return true;
}

bool Thread::IsRunning() const {
  return impl_->handle != nullptr && WaitForSingleObject(impl_->handle, 0) == WAIT_TIMEOUT;
}

void Thread::Detach() {
  if (impl_->handle == nullptr) return;
  CloseHandle(impl_->handle);
  impl_->handle = nullptr;
  impl_->id = 0;
}

uint32_t CurrentThreadId() {
  return GetCurrentThreadId();
}

}  // namespace platform
