// TxRxMailbox: the one-request mailbox of a driver's TX/RX thread and the thread that serves it.
// The caller's thread posts one command text at a time (under the device thread's semaphore);
// the thread carries it out on the current link of the driver it serves and marks it done, or
// refused when no link can take it. Each driver family keeps one mailbox under its own thread
// name and log lines.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/sync.h"

class CommandBase;

constexpr int kMailboxTextMax = 2047;

// The mailbox states: no request, a request posted, carried out, refused (no link to take it).
constexpr int32_t kMailboxIdle = 0;
constexpr int32_t kMailboxPosted = 1;
constexpr int32_t kMailboxDone = 2;
constexpr int32_t kMailboxRefused = 3;

// The system-log lines of one family's thread (without their line ends).
struct TxRxThreadLines {
  const char* starting;  // the thread enters its loop (it names the thread)
  const char* leaving;   // the thread leaves its loop holding the semaphore
  const char* carrying;  // a request is carried out
  const char* idle;      // the semaphore was taken with nothing posted
  const char* ended;     // the thread ends
};

// What the thread serves: the driver whose links carry out the requests.
class TxRxClient {
 public:
  virtual ~TxRxClient() = default;
  // The link that carries out a posted request of length characters; null refuses it.
  virtual CommandBase* RequestLink(int32_t length) = 0;
  // Carries the request out on the link.
  virtual void CarryOut(CommandBase* link, const char* text, int32_t length, uint16_t command) = 0;
};

// The semaphore a request is posted and carried out under: the device thread's unless a family
// names its own.
struct TxRxLock {
  bool (*wait)(uint32_t milliseconds);  // true when taken
  void (*release)();
};
extern const TxRxLock kDeviceThreadLock;

class TxRxMailbox {
 public:
  explicit TxRxMailbox(const TxRxThreadLines& lines, const TxRxLock& lock = kDeviceThreadLock)
      : lines_(lines), lock_(lock) {}
  TxRxMailbox(const TxRxMailbox&) = delete;
  TxRxMailbox& operator=(const TxRxMailbox&) = delete;

  // Starts the thread (the body given, with the mailbox as its argument; ThreadBody when none)
  // at the lowest priority; false when the system refuses it.
  bool Start(platform::Thread::Body body = nullptr);
  // Asks the thread to leave its loop and waits for it to end.
  void Stop();
  // The thread's body (argument: the mailbox).
  static void ThreadBody(void* mailbox);
  // True on any TX/RX thread: a command written there (a register read inside the reply
  // interpretation) is sent directly, since the thread cannot serve its own mailbox.
  static bool OnTxRxThread();

  std::atomic<int32_t> running{0};
  std::atomic<int32_t> state{kMailboxIdle};
  std::atomic<int32_t> length{0};
  // The command number of the request (the dot-matrix links carry it beside the text).
  std::atomic<uint16_t> command{0};
  char buffer[kMailboxTextMax + 1] = {};
  // The driver the thread serves; null when none exists.
  std::atomic<TxRxClient*> client{nullptr};
  platform::Thread thread;
  // Released with each posted request, so that the idle thread (which looks every 50 ms) takes
  // it at once.
  std::unique_ptr<platform::Semaphore> kick;
  // Notified whenever the thread leaves the posted state (the request done or refused, or the
  // thread gone), so that a poster waiting for the mailbox wakes at once.
  std::unique_ptr<platform::Signal> answered;

  // Waits up to ms library milliseconds while a request is posted; true when none is (any
  // more). A mailbox that was never started just pauses.
  bool WaitWhilePosted(uint32_t ms);

 private:
  void Run();
  void SetState(int32_t value);

  const TxRxThreadLines& lines_;
  const TxRxLock& lock_;
};
