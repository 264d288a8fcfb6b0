// The line lock: a nesting lock owned by one thread at a time, with its loan to the thread that
// carries out the owner's exchange.
#include "link/line_lock.h"

#include <chrono>

#include "platform/clock.h"

// One mutex guards the owner, the depth and the loan state, and a single condition variable wakes
// both threads waiting for the lock and a lender waiting in TakeBack, hence notify_all throughout.
// Acquire and Release count nesting per thread, while Borrow swaps the owner in place, so the lock
// is never free during a hand-over. FreeFor reads this state unguarded and needs mutex_ held.
bool LineLock::FreeFor(std::thread::id self) const {
  return depth_ == 0 || owner_ == self;
}

bool LineLock::Acquire(uint32_t milliseconds) {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> hold(mutex_);
  if (!FreeFor(self)) {
    if (milliseconds == 0) return false;
    const auto free = [&] { return FreeFor(self); };
    if (milliseconds == kForever) {
      changed_.wait(hold, free);
    } else {
      const auto limit = std::chrono::milliseconds(platform::ScaledRealMs(milliseconds));
      if (!changed_.wait_for(hold, limit, free)) return false;
    }
  }
  owner_ = self;
  ++depth_;
  return true;
}

void LineLock::Release() {
  std::lock_guard<std::mutex> hold(mutex_);
  // A lender's Release is also ignored while its loan is out, because owner_ then names the
  // borrower.
  if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;
  if (--depth_ == 0) {
    owner_ = std::thread::id{};
    changed_.notify_all();
  }
}

bool LineLock::HeldHere() {
  std::lock_guard<std::mutex> hold(mutex_);
  return depth_ > 0 && owner_ == std::this_thread::get_id();
}

void LineLock::Lend() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (depth_ > 0 && owner_ == std::this_thread::get_id() && !borrowed_) {
    lent_ = true;
    changed_.notify_all();
  }
}

void LineLock::TakeBack() {
  std::unique_lock<std::mutex> hold(mutex_);
  // Cleared before the wait, so a Borrow arriving late cannot start on a withdrawn loan.
  lent_ = false;
  changed_.wait(hold, [&] { return !borrowed_; });
}

void LineLock::Borrow() {
  const std::thread::id self = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (lent_ && !borrowed_ && depth_ > 0 && owner_ != self) {
      lent_ = false;
      borrowed_ = true;
      lender_ = owner_;
      // A lender at depth 2 is saved as 2 while the borrower starts at 1; Return puts the 2 back.
      lenderDepth_ = depth_;
      owner_ = self;
      depth_ = 1;
      return;
    }
  }
  Acquire();
}

void LineLock::Return() {
  std::lock_guard<std::mutex> hold(mutex_);
  // Above depth 1 the borrower still has nested holds, so Return only drops one level below.
  if (borrowed_ && owner_ == std::this_thread::get_id() && depth_ == 1) {
    owner_ = lender_;
    depth_ = lenderDepth_;
    borrowed_ = false;
    lender_ = std::thread::id{};
    changed_.notify_all();
    return;
  }
  if (depth_ > 0 && owner_ == std::this_thread::get_id() && --depth_ == 0) {
    owner_ = std::thread::id{};
    changed_.notify_all();
  }
}
