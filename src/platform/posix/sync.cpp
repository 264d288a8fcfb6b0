// Sync service on POSIX: counting semaphores as a mutex and a condition variable on
// CLOCK_MONOTONIC (a change of the wall clock never stretches or cuts a wait), and pthreads.
#include "platform/sync.h"

#include <errno.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <memory>

#include "platform/clock.h"

namespace platform {
namespace {

// A condition variable whose timed waits run on the monotonic clock.
void InitMonotonicCondition(pthread_cond_t* condition) {
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(condition, &attributes);
  pthread_condattr_destroy(&attributes);
}

timespec MonotonicDeadline(uint32_t realMs) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  ts.tv_sec += static_cast<time_t>(realMs / 1000u);
  ts.tv_nsec += static_cast<long>(realMs % 1000u) * 1000000L;
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

// Waits on condition (mutex held) until ready() or the library time-out; true when ready.
template <typename Ready>
bool WaitUntil(pthread_cond_t* condition, pthread_mutex_t* mutex, uint32_t milliseconds, Ready ready) {
  if (ready()) return true;
  if (milliseconds == 0) return false;
  if (milliseconds == kWaitForever) {
    while (!ready()) pthread_cond_wait(condition, mutex);
    return true;
  }
  timespec deadline = MonotonicDeadline(ScaledRealMs(milliseconds));
  while (!ready()) {
    if (pthread_cond_timedwait(condition, mutex, &deadline) == ETIMEDOUT) return ready();
  }
  return true;
}

}  // namespace

struct Semaphore::Impl {
  pthread_mutex_t mutex;
  pthread_cond_t available;
  int32_t count;
  int32_t maximum;
};

Semaphore::Semaphore(int32_t initialCount, int32_t maximumCount) : impl_(new Impl) {
  // A maximum below 1 or an initial count outside 0..maximum would make CreateSemaphore fail;
  // here they are brought into range so that the object is always usable.
  impl_->maximum = maximumCount < 1 ? 1 : maximumCount;
  impl_->count = initialCount < 0 ? 0 : (initialCount > impl_->maximum ? impl_->maximum : initialCount);
  pthread_mutex_init(&impl_->mutex, nullptr);
  InitMonotonicCondition(&impl_->available);
}

Semaphore::~Semaphore() {
  pthread_cond_destroy(&impl_->available);
  pthread_mutex_destroy(&impl_->mutex);
}

bool Semaphore::Wait(uint32_t milliseconds) {
  pthread_mutex_lock(&impl_->mutex);
  Impl* s = impl_.get();
  bool taken = WaitUntil(&s->available, &s->mutex, milliseconds, [s] { return s->count > 0; });
  if (taken) --s->count;
  pthread_mutex_unlock(&impl_->mutex);
  return taken;
}

bool Semaphore::Release() {
  pthread_mutex_lock(&impl_->mutex);
  bool added = impl_->count < impl_->maximum;
  if (added) {
    ++impl_->count;
    pthread_cond_signal(&impl_->available);
  }
  pthread_mutex_unlock(&impl_->mutex);
  return added;
}

struct Signal::Impl {
  mutable pthread_mutex_t mutex;
  mutable pthread_cond_t changed;
  uint32_t count = 0;
};

Signal::Signal() : impl_(new Impl) {
  pthread_mutex_init(&impl_->mutex, nullptr);
  InitMonotonicCondition(&impl_->changed);
}

Signal::~Signal() {
  pthread_cond_destroy(&impl_->changed);
  pthread_mutex_destroy(&impl_->mutex);
}

uint32_t Signal::Count() const {
  pthread_mutex_lock(&impl_->mutex);
  uint32_t count = impl_->count;
  pthread_mutex_unlock(&impl_->mutex);
  return count;
}

bool Signal::WaitChange(uint32_t seen, uint32_t milliseconds) const {
  Impl* s = impl_.get();
  pthread_mutex_lock(&s->mutex);
  bool changed = WaitUntil(&s->changed, &s->mutex, milliseconds, [s, seen] { return s->count != seen; });
  pthread_mutex_unlock(&s->mutex);
  return changed;
}

void Signal::Notify() {
  pthread_mutex_lock(&impl_->mutex);
  ++impl_->count;
  pthread_cond_broadcast(&impl_->changed);
  pthread_mutex_unlock(&impl_->mutex);
}

// What the running thread and its owner share; the thread keeps its own reference so that a
// detached thread outlives the Thread object.
struct ThreadShared {
  pthread_mutex_t mutex;
  pthread_cond_t ended;
  bool finished = false;
  Thread::Body body = nullptr;
  void* argument = nullptr;

  ThreadShared() {
    pthread_mutex_init(&mutex, nullptr);
    InitMonotonicCondition(&ended);
  }
  ~ThreadShared() {
    pthread_cond_destroy(&ended);
    pthread_mutex_destroy(&mutex);
  }
};

struct Thread::Impl {
  bool joinable = false;
  pthread_t handle{};
  std::shared_ptr<ThreadShared> shared;
};

namespace {

void* ThreadEntry(void* start) {
  std::unique_ptr<std::shared_ptr<ThreadShared>> own(static_cast<std::shared_ptr<ThreadShared>*>(start));
  std::shared_ptr<ThreadShared> shared = *own;
  shared->body(shared->argument);
  pthread_mutex_lock(&shared->mutex);
  shared->finished = true;
  pthread_cond_broadcast(&shared->ended);
  pthread_mutex_unlock(&shared->mutex);
  return nullptr;
}

}  // namespace

Thread::Thread() : impl_(new Impl) {}

Thread::~Thread() {
  if (!impl_->joinable) return;
  if (!Join(kWaitForever)) Detach();  // destroyed by its own thread
}

bool Thread::Start(Body body, void* argument, ThreadPriority /*priority*/) {
  // The priority is a hint that an unprivileged process cannot raise on Linux; every thread
  // runs at the normal priority here.
  if (impl_->joinable || body == nullptr) return false;
  auto shared = std::make_shared<ThreadShared>();
  shared->body = body;
  shared->argument = argument;
  auto* start = new std::shared_ptr<ThreadShared>(shared);
  pthread_t handle;
  if (pthread_create(&handle, nullptr, ThreadEntry, start) != 0) {
    delete start;
    return false;
  }
  impl_->handle = handle;
  impl_->shared = shared;
  impl_->joinable = true;
  return true;
}

bool Thread::Join(uint32_t milliseconds) {
  // A thread that joins itself would wait for ever.
  if (!impl_->joinable || pthread_equal(impl_->handle, pthread_self())) return false;
  ThreadShared* s = impl_->shared.get();
  pthread_mutex_lock(&s->mutex);
  bool ended = WaitUntil(&s->ended, &s->mutex, milliseconds, [s] { return s->finished; });
  pthread_mutex_unlock(&s->mutex);
  if (!ended) return false;
  pthread_join(impl_->handle, nullptr);
  impl_->joinable = false;
  impl_->shared.reset();
  return true;
}

bool Thread::IsRunning() const {
  if (!impl_->joinable) return false;
  ThreadShared* s = impl_->shared.get();
  pthread_mutex_lock(&s->mutex);
  bool running = !s->finished;
  pthread_mutex_unlock(&s->mutex);
  return running;
}

void Thread::Detach() {
  if (!impl_->joinable) return;
  pthread_detach(impl_->handle);
  impl_->joinable = false;
  impl_->shared.reset();
}

uint32_t CurrentThreadId() {
  return static_cast<uint32_t>(syscall(SYS_gettid));
}

}  // namespace platform
