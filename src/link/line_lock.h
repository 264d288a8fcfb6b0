// LineLock: one exchange at a time on a printer line, whoever starts it (the caller's command,
// the device thread's poll and reconnection, the TX/RX thread carrying out a posted command).
//
// Lock order (every party takes them in this order, so none waits for another in reverse):
//   1. the API lock (callers only);
//   2. the line lock, blocking, by a caller; the device thread only tries it (a poll is skipped
//      while a caller's exchange runs) after it has taken the worker semaphore;
//   3. the worker semaphore, by a caller holding the line lock (the mailbox path);
//   4. the records lock (records/records_lock.h), for a copy or a rewrite, never held while an
//      exchange waits.
// The TX/RX thread holds the worker semaphore and borrows the line lock that the poster lent it.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class LineLock {
 public:
  static constexpr uint32_t kForever = 0xFFFFFFFFu;

  LineLock() = default;
  LineLock(const LineLock&) = delete;
  LineLock& operator=(const LineLock&) = delete;

  // Waits up to the library milliseconds for the lock (at once when this thread holds it: the
  // lock nests); true when held.
  bool Acquire(uint32_t milliseconds = kForever);
  bool TryAcquire() { return Acquire(0); }
  // One level less; the last one frees the lock and wakes a waiter.
  void Release();
  bool HeldHere();

  // The hand-over to the thread that carries out the holder's exchange while the holder waits
  // for it: Lend (by the holder) lets one Borrow take the lock as it stands; Return gives it
  // back; TakeBack (by the holder) ends the loan, waiting for a borrower still at work. Borrow
  // without a loan waits for the lock as Acquire does, and Return then releases it.
  void Lend();
  void TakeBack();
  void Borrow();
  void Return();

 private:
  bool FreeFor(std::thread::id self) const;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread::id owner_{};
  int32_t depth_ = 0;
  bool lent_ = false;
  // The lender's hold while a borrower has it.
  bool borrowed_ = false;
  std::thread::id lender_{};
  int32_t lenderDepth_ = 0;
};

// Holds a line lock for a scope (nothing without a lock); Held() tells whether it was had in
// time.
class LineLockHold {
 public:
  explicit LineLockHold(LineLock* lock, uint32_t milliseconds = LineLock::kForever)
      : lock_(lock), held_(lock == nullptr || lock->Acquire(milliseconds)) {}
  ~LineLockHold() {
    if (lock_ != nullptr && held_) lock_->Release();
  }
  LineLockHold(const LineLockHold&) = delete;
  LineLockHold& operator=(const LineLockHold&) = delete;
  bool Held() const { return held_; }

 private:
  LineLock* lock_;
  bool held_;
};
