// The device thread that reads the link for unsolicited printer data and flushes the buffered
// fast text; its base WorkerThread; the worker semaphore that admits one party to the printer at
// a time; and the device's thread control (ResumeThread, StandbyThread, InterruptThread and
// EnableThread), which the device object forwards to.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/sync.h"

class LinkOwner;
class LinkSelector;

// ---- process-wide state of the device thread (ThreadState is in support/thread_state.h)

// 1 once the device thread has entered its loop.
extern std::atomic<int32_t> ThreadEntered;
// 1 while the device thread runs a poll cycle.
extern std::atomic<uint8_t> ThreadInCycle;
// Open interruptions of the device thread (InterruptThread): 0 or 1.
extern std::atomic<int32_t> ThreadInterruptCount;

// ---- the worker semaphore: one of a device-thread cycle, the MFD TX/RX thread's exchange and
// a sibling-library operation talks to the printer at a time

constexpr uint32_t kSemaphoreTaken = 0;
constexpr uint32_t kSemaphoreTimeout = 258;

// Creates it (count 0, maximum 1: the device releases it once); logs "Criado semaforo do
// Thread". When it cannot be created the "Erro Semaforo" box is shown, the failure logged, and
// false returned: the device's construction then fails. An existing semaphore is kept.
bool CreateThreadSemaphore();
// Waits in 10 ms slices (ms / 10 of them, rounded up), yielding and pumping the window messages
// between them. kSemaphoreTaken, or kSemaphoreTimeout when the time ran out, at once for 0 ms
// or without a semaphore, and at once while ThreadState is non-zero (the device is stopping).
uint32_t WaitThreadSemaphore(uint32_t milliseconds);
// Logs "Aguardando semaforo do THREAD", then WaitThreadSemaphore; true when taken.
bool WaitThreadSemaphoreLogged(uint32_t milliseconds);
void ReleaseThreadSemaphore();
void CloseThreadSemaphore();

// Tests of the start-up failures: the next `count` thread starts or semaphore creations fail as
// when the system refuses them.
void FailNextThreadStarts(int32_t count);
void FailNextSemaphoreCreations(int32_t count);

// ---- threads

// A library thread running Run once. The derived class starts it (Start) at the end of its
// constructor, so that the thread never sees a partly built object.
class WorkerThread {
 public:
  // Clears ThreadEntered and the stop request; starts suspended (flag and count 1) or not.
  explicit WorkerThread(bool startSuspended);
  // Stops the thread and waits for it.
  virtual ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // The body of the thread; empty here.
  virtual void Run() {}

  // False when the thread could not be started ("ERRO NA ALOCAÇÃO DO THREAD" was shown).
  bool Started() const { return started_; }
  void Suspend();
  // One suspension less (not below 0); the last one clears the suspended flag.
  void Resume();
  // Clears the suspended flag at once, leaving the count to the next Resume.
  void ClearSuspended();
  bool IsSuspended() const { return suspended_ != 0; }
  int32_t SuspendCount() const { return suspendCount_; }
  // Asks the thread to end and waits up to 5000 ms, pumping the window messages; true when it
  // ended in time (or never ran).
  bool Stop();
  // Stop, then waits for the thread however long it takes (its owner is about to go).
  void StopAndWait() { Finish(); }
  bool StopRequested() const { return stopRequest_ != 0; }

 protected:
  // Starts the thread; on failure shows and logs the error and leaves Started() false.
  void Start();
  // Stop, then waits for the thread however long it takes; every destructor of the chain
  // calls it before its part of the object goes.
  void Finish();
  // Runs on the thread before Run: waits for whatever the thread needs to exist.
  virtual void AwaitOwner() {}
  // Sleeps up to ms, ending early when a stop is requested.
  void PauseUnlessStopped(uint32_t milliseconds);
  // Sets the suspend count to 0 (the thread saw itself resumed).
  void ClearSuspendCount();

 private:
  static void Body(void* self);

  platform::Thread thread_;
  bool started_ = false;
  std::atomic<uint8_t> suspended_{0};
  std::atomic<uint8_t> stopRequest_{0};
  std::atomic<int32_t> suspendCount_{0};
  std::atomic<bool> ended_{false};
  std::mutex suspendLock_;
};

// The bytes the device thread read from the link between commands (the device's reply entry).
using DeviceThreadStatusCallback = int32_t (*)(char* bytes, int32_t* count);
// Run at the end of each cycle (the device's status poll and reconnection).
using DeviceThreadAfterCycle = void (*)();

constexpr int32_t kDeviceThreadBufferSize = 1500;
constexpr uint32_t kDeviceThreadCycleMs = 100;

class DeviceThread final : public WorkerThread {
 public:
  // Over the device's link selector (whose owner is the device); sets ThreadState to 0 and
  // starts the thread running; logs "Iniciado e habilitado Thread".
  explicit DeviceThread(LinkSelector* link);
  ~DeviceThread() override;

  void Run() override;

  void SetStatusCallback(DeviceThreadStatusCallback callback) { statusCallback_ = callback; }
  void SetAfterCycle(DeviceThreadAfterCycle callback) { afterCycle_ = callback; }
  LinkSelector* Link() const { return link_; }
  uint16_t LastPollCount() const { return lastPollCount_; }

 private:
  void AwaitOwner() override;
  // One cycle; false when the loop is to end.
  bool Cycle();
  void Poll();
  void AfterCycleStep();
  void Note(const char* text);
  LinkOwner* Device() const;

  std::atomic<DeviceThreadStatusCallback> statusCallback_{nullptr};
  std::atomic<DeviceThreadAfterCycle> afterCycle_{nullptr};
  char buffer_[kDeviceThreadBufferSize + 1] = {};
  std::atomic<uint16_t> lastPollCount_{0};
  LinkSelector* link_;
};

// ---- the device's thread control

// Pumps the window messages, sleeps 1 ms when pause is 1, and lets the device thread run (its
// suspended flag cleared, one suspension undone).
void ResumeThread(LinkOwner* device, int32_t pause);
// Asks the device thread to stand by before shut-down (ThreadState 1) and waits for it to
// acknowledge (ThreadState 2), holding the worker semaphore meanwhile when it can be had.
// Returns within 10000 ms whatever the thread does; true when ThreadState left 1.
bool StandbyThread(LinkOwner* device);
// Suspends the device thread around an exchange that must not be disturbed; nothing while one
// interruption is open or the thread is inside a cycle.
void InterruptThread(LinkOwner* device);
// Undoes InterruptThread.
void EnableThread(LinkOwner* device);
