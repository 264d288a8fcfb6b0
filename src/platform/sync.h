// Sync service: binary and counting semaphores with millisecond time-outs, a change signal that
// wakes every waiter, and threads.
#pragma once
#include <cstdint>
#include <memory>

namespace platform {

constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// A counting semaphore (a binary one is a counting semaphore of maximum 1). Time-outs are
// library milliseconds, scaled by the clock's test time scale. A maximum below 1 is taken as 1
// and the initial count is kept within 0..maximum.
class Semaphore {
 public:
  Semaphore(int32_t initialCount, int32_t maximumCount);
  ~Semaphore();
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // True when a count was taken within the time; 0 ms only tries.
  bool Wait(uint32_t milliseconds);
  // Adds one count; false when the count is already at its maximum.
  bool Release();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A count of changes that threads can wait on: Notify() counts one and wakes every thread
// waiting, so that a thread waiting for another's state change wakes when it happens instead of
// looking again after a pause. A waiter takes Count() before it tests the state it waits on and
// then waits for a change from that count, so that a change between the two is not missed.
class Signal {
 public:
  Signal();
  ~Signal();
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  uint32_t Count() const;
  // Waits up to the time (library milliseconds, scaled as the semaphores' are; 0 only tests)
  // for the count to differ from seen; true when it does.
  bool WaitChange(uint32_t seen, uint32_t milliseconds) const;
  void Notify();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

enum class ThreadPriority { Normal, AboveNormal, BelowNormal, Highest, Lowest };

// A thread running one function; joined (or detached, see Detach) by its owner.
class Thread {
 public:
  using Body = void (*)(void* argument);
  Thread();
  ~Thread();  // joins a thread that is still joinable
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // False when a thread is already joinable here or cannot be started. The priority is a hint:
  // Windows applies it; on POSIX every thread runs at the normal priority.
  bool Start(Body body, void* argument, ThreadPriority priority = ThreadPriority::Normal);
  // Waits up to the time for the thread to end; true when it ended (and was joined). False at
  // once when nothing runs or when the thread itself asks (it would wait for ever).
  bool Join(uint32_t milliseconds = kWaitForever);
  bool IsRunning() const;
  // Lets the thread run on by itself; the object forgets it.
  void Detach();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Identifier of the calling thread, for logs.
uint32_t CurrentThreadId();

}  // namespace platform
