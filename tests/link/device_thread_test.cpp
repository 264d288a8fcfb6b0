// Tests of the device thread and the worker semaphore: the 100 ms cycle with its system-log
// texts, the poll of printer data, suspension and resumption, the stand-by before shut-down
// (ThreadState 1, 2, 3) within its 10 s, the start-up failures, and the background flush of the
// buffered fast text. A small device stands in for the device object.
#include "link/device_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/fast_text.h"
#include "link/link_owner.h"
#include "link/link_selector.h"
#include "link/link_trace.h"
#include "platform/clock.h"
#include "platform/memory_serial_port.h"
#include "settings/settings.h"
#include "support/device_view.h"
#include "support/thread_state.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

void SleepRealMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Polls the condition every millisecond for up to realMs; true when it held.
template <typename Condition>
bool WaitFor(Condition condition, int realMs = 3000) {
  auto deadline = Clock::now() + std::chrono::milliseconds(realMs);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    SleepRealMs(1);
  }
  return true;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class RecordingTrace : public LinkTrace {
 public:
  void TraceLine(const char* prefix, const char* text, int32_t length) override {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(std::string(prefix) + (length == 0 ? std::string(text) : std::string(text, length)));
  }
  size_t Count(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock_);
    size_t n = 0;
    for (const std::string& l : lines_) n += l == line ? 1 : 0;
    return n;
  }

 private:
  std::mutex lock_;
  Lines lines_;
};

// The device: it holds the thread once the test says so, registers itself for the system log,
// and records what its driver was asked to print.
class ThreadTestDevice : public LinkOwner, public DeviceView {
 public:
  ThreadTestDevice() { SetCurrentDeviceView(this); }
  ~ThreadTestDevice() override { SetCurrentDeviceView(nullptr); }

  int32_t TransportMode() const override { return 0; }
  DeviceThread* HeldDeviceThread() const override { return held.load(); }
  LinkTrace* LinkTraceTarget() override { return &trace; }
  void PumpUiMessages() override {}
  Deadline& StandbyDeadline() override { return standby; }
  FastTextState& FastTextFields() override { return fastText; }
  LinkSelector* DeviceLink() override { return link; }
  int32_t ProtocolKind() override { return 1; }
  int32_t PrintNonFiscalText(const char* text) override { return Print(text, false); }
  int32_t PrintNonFiscalTextOnFirstLink(const char* text) override { return Print(text, true); }
  uint16_t OpenDocumentKind() const override { return documentKind; }
  int32_t CurrentCommandStatus() const override { return 0; }
  int32_t DeviceStatusWord() const override { return 0; }
  bool HoldFlag(int) const override { return false; }

  int16_t LinkPortNumber() const override { return 4; }
  const char* WorkingPath() const override { return workingPath.c_str(); }
  const char* TextEncodingName() const override { return "ISO-8859-1"; }
  const char* SpyLogFileName() const override { return ""; }
  const char* FabricationNumber() const override { return ""; }
  void NotifyLogFiles(const char*, const char*) override {}

  struct Printed {
    std::string text;
    bool firstLink;
    uint32_t tick;
  };
  std::vector<Printed> Prints() {
    std::lock_guard<std::mutex> guard(printLock_);
    return prints_;
  }

  std::atomic<DeviceThread*> held{nullptr};
  RecordingTrace trace;
  Deadline standby{};
  FastTextState fastText;
  LinkSelector* link = nullptr;
  uint16_t documentKind = 0;
  std::string workingPath;

 private:
  int32_t Print(const char* text, bool firstLink) {
    std::lock_guard<std::mutex> guard(printLock_);
    prints_.push_back({text, firstLink, platform::TickCount()});
    return 0;
  }
  std::mutex printLock_;
  std::vector<Printed> prints_;
};

// What the thread's callbacks saw.
std::mutex g_lock;
std::vector<uint32_t> g_cycleTicks;
std::vector<std::string> g_statusData;
std::atomic<bool> g_blockCycle{false};
std::atomic<bool> g_cycleBlocked{false};
std::atomic<int> g_cyclesOutsideTheLock{0};

void RecordCycle() {
  if (ThreadInCycle.load() != 1) ++g_cyclesOutsideTheLock;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_cycleTicks.push_back(platform::TickCount());
  }
  auto limit = Clock::now() + std::chrono::seconds(20);
  while (g_blockCycle && Clock::now() < limit) {
    g_cycleBlocked = true;
    SleepRealMs(1);
  }
  g_cycleBlocked = false;
}

size_t Cycles() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_cycleTicks.size();
}

int32_t RecordStatus(char* bytes, int32_t* count) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_statusData.emplace_back(bytes, static_cast<size_t>(*count));
  return 0;
}

constexpr int kCom = 4;

const char kCycleBlock[] =
    "************* Voltando para o  Thread \r\n\r\n"
    "Aguardando semaforo do THREAD\r\n"
    "************* executando no Thread \r\n\r\n"
    "************* F I M   executou no Thread \r\n\r\n";
const char kNotRun[] = "************* N A O   executou no Thread \r\n\r\n";

class DeviceThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings().windows.windowSwitch1 = 0;
    Settings().windows.windowSwitch2 = 0;
    Settings().windows.silentMode = 1;
    Settings().link.dsrTestEnabled = 0;
    ThreadState = 0;
    ThreadInterruptCount = 0;
    g_cycleTicks.clear();
    g_statusData.clear();
    g_blockCycle = false;
    g_cyclesOutsideTheLock = 0;
    device.workingPath = root.Path("");
    logFile = root.Path("LOGSISTEMAC.txt");
    platform::InstallMemorySerialPort(kCom, &memory);
    link.reset(new LinkSelector(&device, 0, ""));
    link->portNumber = kCom;
    link->speedSetting = 9600;
    device.link = link.get();
    ASSERT_TRUE(link->Open());
    ASSERT_TRUE(CreateThreadSemaphore());
    ReleaseThreadSemaphore();  // as the device does: the semaphore starts free
  }
  void TearDown() override {
    g_blockCycle = false;
    platform::SetTimeScale(1);
    device.held = nullptr;
    thread.reset();
    link.reset();
    CloseThreadSemaphore();
    FailNextThreadStarts(0);
    FailNextSemaphoreCreations(0);
    platform::InstallMemorySerialPort(kCom, nullptr);
    ThreadState = 0;
    ThreadInterruptCount = 0;
    ThreadEntered = 0;
  }

  // A device thread held by the device, with the cycle recorder as its after-cycle step.
  DeviceThread& StartThread() {
    thread.reset(new DeviceThread(link.get()));
    thread->SetAfterCycle(RecordCycle);
    device.held = thread.get();
    return *thread;
  }
  std::string SystemLog() { return testlib::ReadWholeFile(logFile); }
  void ClearSystemLog() {
    // Another writer may hold the file for a moment (Windows refuses the write then).
    for (int i = 0; i < 100 && !testlib::WriteWholeFile(logFile, ""); ++i) SleepRealMs(1);
  }
  // InterruptThread does nothing while the thread is inside a cycle: tries until it took.
  void Interrupt() {
    EXPECT_TRUE(WaitFor([this] {
      InterruptThread(&device);
      return ThreadInterruptCount.load() == 1;
    }));
  }

  testlib::TempRoot root;
  std::string logFile;
  platform::MemorySerialPort memory;
  ThreadTestDevice device;
  std::unique_ptr<LinkSelector> link;
  std::unique_ptr<DeviceThread> thread;

 private:
  testlib::SettingsScope settings_;
};

TEST_F(DeviceThreadTest, WaitThreadSemaphoreWaitsInTenMillisecondSlices) {
  ASSERT_EQ(kSemaphoreTaken, WaitThreadSemaphore(10));  // now held

  uint32_t start = platform::TickCount();
  EXPECT_EQ(kSemaphoreTimeout, WaitThreadSemaphore(25));
  uint32_t elapsed = platform::TickCount() - start;
  // Three slices of 10 ms, each of which the system's timed waits may end up to a millisecond
  // early; on a loaded machine slices run late and the wait ends at its deadline after two.
  EXPECT_GE(elapsed, 25u);
  EXPECT_LT(elapsed, 250u);

  start = platform::TickCount();
  EXPECT_EQ(kSemaphoreTimeout, WaitThreadSemaphore(0));
  EXPECT_LT(platform::TickCount() - start, 50u);

  ClearSystemLog();
  EXPECT_FALSE(WaitThreadSemaphoreLogged(10));
  EXPECT_EQ("Aguardando semaforo do THREAD\r\n", SystemLog());

  // A stopping device gives up at once, even on a free semaphore.
  ReleaseThreadSemaphore();
  ThreadState = 1;
  start = platform::TickCount();
  EXPECT_EQ(kSemaphoreTimeout, WaitThreadSemaphore(1000));
  EXPECT_LT(platform::TickCount() - start, 250u);
  ThreadState = 0;
  EXPECT_EQ(kSemaphoreTaken, WaitThreadSemaphore(25));

  CloseThreadSemaphore();
  start = platform::TickCount();
  EXPECT_EQ(kSemaphoreTimeout, WaitThreadSemaphore(1000));
  EXPECT_LT(platform::TickCount() - start, 250u);
}

TEST_F(DeviceThreadTest, StartUpFailuresAreReportedAndFailTheConstruction) {
  CloseThreadSemaphore();
  ClearSystemLog();
  FailNextSemaphoreCreations(1);
  EXPECT_FALSE(CreateThreadSemaphore());
  EXPECT_EQ("Erro Semaforo \r\n\r\n", SystemLog());
  EXPECT_EQ(kSemaphoreTimeout, WaitThreadSemaphore(100));
  ClearSystemLog();
  EXPECT_TRUE(CreateThreadSemaphore());
  EXPECT_EQ("Criado semaforo do Thread \r\n\r\n", SystemLog());

  ClearSystemLog();
  FailNextThreadStarts(1);
  uint32_t start = platform::TickCount();
  {
    DeviceThread failed(link.get());
    EXPECT_FALSE(failed.Started());
    EXPECT_TRUE(failed.Stop());
  }
  EXPECT_LT(platform::TickCount() - start, 500u);
  EXPECT_EQ("ERRO NA ALOCA\xC7\xC3O DO THREAD \r\n\r\n", SystemLog());
}

TEST_F(DeviceThreadTest, TheThreadWaitsUntilTheDeviceHoldsItThenEntersItsLoop) {
  // The thread's first line and the constructor's are written at about the same moment, and
  // the system log drops a line while another is being written: a few starts show both.
  bool sawConstructor = false, sawEntry = false;
  for (int attempt = 0; attempt < 20 && !(sawConstructor && sawEntry); ++attempt) {
    ClearSystemLog();
    DeviceThread waiting(link.get());
    SleepRealMs(30);
    std::string log = SystemLog();
    sawConstructor |= log.find("Iniciado e habilitado Thread \r\n\r\n") != std::string::npos;
    sawEntry |= log.find("************* Iniciando entrada no Thread \r\n\r\n") != std::string::npos;
  }
  EXPECT_TRUE(sawConstructor);
  EXPECT_TRUE(sawEntry);

  ClearSystemLog();
  thread.reset(new DeviceThread(link.get()));
  thread->SetAfterCycle(RecordCycle);
  EXPECT_TRUE(WaitFor(
      [this] { return device.trace.Count("! ********** Aguardando criacao do objeto thread...") >= 2; }));
  // Written every 100 ms while it waits (one may be dropped beside another writer's line).
  EXPECT_TRUE(WaitFor([this] {
    return SystemLog().find("************* Aguardando criacao do objeto Thread \r\n\r\n") !=
           std::string::npos;
  }));
  EXPECT_EQ(0, ThreadEntered.load());
  EXPECT_EQ(0u, Cycles());

  device.held = thread.get();
  EXPECT_TRUE(WaitFor([] { return ThreadEntered.load() == 1; }));
  EXPECT_TRUE(WaitFor([] { return Cycles() >= 1; }));
  EXPECT_EQ(1u, device.trace.Count("! ********** Thread running..."));
  EXPECT_NE(std::string::npos, SystemLog().find("************* Entrando no loop do Thread \r\n\r\n"));

  // A thread whose device never takes it ends at once when it is destroyed.
  DeviceThread* orphan = new DeviceThread(link.get());
  SleepRealMs(20);
  uint32_t start = platform::TickCount();
  delete orphan;
  EXPECT_LT(platform::TickCount() - start, 500u);
}

TEST_F(DeviceThreadTest, TheThreadCyclesEvery100MillisecondsHoldingTheSemaphore) {
  StartThread();
  ASSERT_TRUE(WaitFor([] { return Cycles() >= 9; }));
  ClearSystemLog();
  ASSERT_TRUE(WaitFor([this] { return SystemLog().find(kCycleBlock) != std::string::npos; })) << SystemLog();
  EXPECT_TRUE(thread->Stop());
  EXPECT_EQ(0, g_cyclesOutsideTheLock.load());
  std::vector<uint32_t> ticks;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    ticks = g_cycleTicks;
  }
  uint32_t total = 0;
  for (size_t i = 2; i < ticks.size(); ++i) {
    EXPECT_GE(ticks[i] - ticks[i - 1], 99u) << i;
    total += ticks[i] - ticks[i - 1];
  }
  EXPECT_LT(total / (ticks.size() - 2), 250u);  // 100 ms and the cycle's own work
  EXPECT_NE(std::string::npos, SystemLog().find("************* Sai do loop do Thread \r\n\r\n"));
  EXPECT_EQ(3, ThreadState.load());
}

TEST_F(DeviceThreadTest, ThePollHandsPrinterFramesToTheStatusCallback) {
  DeviceThread& t = StartThread();
  t.SetStatusCallback(RecordStatus);
  ASSERT_TRUE(WaitFor([] { return Cycles() >= 1; }));
  memory.Feed(
      "\x02"
      "ABC\x03\xCB");
  ASSERT_TRUE(WaitFor([] {
    std::lock_guard<std::mutex> guard(g_lock);
    return !g_statusData.empty();
  }));
  {
    std::lock_guard<std::mutex> guard(g_lock);
    EXPECT_EQ(Lines{"ABC"}, g_statusData);
  }
  EXPECT_EQ("\x06", memory.Sent());  // the frame was acknowledged
}

TEST_F(DeviceThreadTest, ASuspendedThreadNeverTakesTheSemaphoreUntilEnabled) {
  DeviceThread& t = StartThread();
  ASSERT_TRUE(WaitFor([] { return Cycles() >= 1; }));
  Interrupt();
  EXPECT_TRUE(t.IsSuspended());

  SleepRealMs(150);  // a cycle under way when the suspension came ends
  size_t before = Cycles();
  ClearSystemLog();
  SleepRealMs(550);
  EXPECT_EQ(before, Cycles());
  std::string log = SystemLog();
  EXPECT_GE(Occurrences(log, kNotRun), 2u) << log;
  EXPECT_LE(Occurrences(log, kNotRun), 7u) << log;
  EXPECT_EQ(std::string::npos, log.find("Aguardando semaforo")) << log;
  EXPECT_EQ(kSemaphoreTaken, WaitThreadSemaphore(10));  // free all along
  ReleaseThreadSemaphore();

  EnableThread(&device);
  EXPECT_EQ(0, ThreadInterruptCount.load());
  EXPECT_FALSE(t.IsSuspended());
  EXPECT_TRUE(WaitFor([before] { return Cycles() > before; }));
}

// The controls' own log lines, on a thread object whose thread never ran (no other writer).
TEST_F(DeviceThreadTest, InterruptEnableAndResumeWriteTheirLinesAndMindPendingSuspensions) {
  FailNextThreadStarts(1);
  thread.reset(new DeviceThread(link.get()));
  device.held = thread.get();
  DeviceThread& t = *thread;
  ResumeThread(&device, 0);  // it was built suspended and never resumed
  ClearSystemLog();

  InterruptThread(&device);
  EXPECT_EQ("Interrompido Thread \r\n", SystemLog());
  EXPECT_EQ(1, ThreadInterruptCount.load());
  EXPECT_TRUE(t.IsSuspended());
  InterruptThread(&device);  // one interruption at a time
  EXPECT_EQ(1, t.SuspendCount());

  ClearSystemLog();
  EnableThread(&device);
  EXPECT_EQ("Habilitado Thread \r\n", SystemLog());
  EXPECT_EQ(0, ThreadInterruptCount.load());
  EXPECT_FALSE(t.IsSuspended());

  // Inside a poll cycle the thread is not interrupted.
  ThreadInCycle = 1;
  InterruptThread(&device);
  ThreadInCycle = 0;
  EXPECT_EQ(0, ThreadInterruptCount.load());
  EXPECT_FALSE(t.IsSuspended());

  // Another suspension still open when the interruption ends.
  InterruptThread(&device);
  t.Suspend();
  ClearSystemLog();
  uint32_t start = platform::TickCount();
  EnableThread(&device);
  EXPECT_GE(platform::TickCount() - start, 99u);
  EXPECT_TRUE(t.IsSuspended());
  EXPECT_EQ(
      "Habilitado Thread \r\n"
      "Habilitado Thread porque estava suspendido indevidamente!!!\r\n",
      SystemLog());
  EXPECT_EQ(1u, device.trace.Count("! ********** Habilitado thread"));

  ResumeThread(&device, 1);
  EXPECT_FALSE(t.IsSuspended());
  EXPECT_EQ(0, t.SuspendCount());

  // Without a device thread the controls do nothing.
  device.held = nullptr;
  ClearSystemLog();
  InterruptThread(&device);
  EnableThread(&device);
  ResumeThread(&device, 0);
  EXPECT_EQ("", SystemLog());
  EXPECT_EQ(0, ThreadInterruptCount.load());
}

TEST_F(DeviceThreadTest, StandbyStopsTheThreadWhetherRunningOrSuspended) {
  for (bool suspended : {false, true}) {
    SCOPED_TRACE(suspended);
    ThreadState = 0;
    ThreadInterruptCount = 0;
    g_cycleTicks.clear();
    DeviceThread& t = StartThread();
    ASSERT_TRUE(WaitFor([] { return Cycles() >= 1; }));
    if (suspended) Interrupt();
    ClearSystemLog();
    uint32_t start = platform::TickCount();
    EXPECT_TRUE(StandbyThread(&device));
    EXPECT_LT(platform::TickCount() - start, 3000u);
    EXPECT_EQ(2, ThreadState.load());
    EXPECT_EQ(90000u, device.standby.duration);
    // A running thread writes nothing once it has seen the stand-by (a suspended one may still
    // be writing its line when the stand-by's comes).
    if (!suspended) {
      EXPECT_NE(std::string::npos, SystemLog().find("Semaforo no ThreadStandBy \r\n\r\n"));
    }

    size_t idle = Cycles();
    SleepRealMs(300);
    EXPECT_EQ(idle, Cycles());  // the thread idles
    EXPECT_TRUE(t.Stop());
    EXPECT_EQ(3, ThreadState.load());
    device.held = nullptr;
    thread.reset();
  }
}

TEST_F(DeviceThreadTest, StandbyReturnsWithinTenSecondsWhenTheThreadIsStuck) {
  DeviceThread& t = StartThread();
  g_blockCycle = true;
  ASSERT_TRUE(WaitFor([] { return g_cycleBlocked.load(); }));
  platform::SetTimeScale(10);
  ClearSystemLog();
  uint32_t start = platform::TickCount();
  EXPECT_FALSE(StandbyThread(&device));
  uint32_t elapsed = platform::TickCount() - start;
  EXPECT_GE(elapsed, 10000u);
  EXPECT_LT(elapsed, 11000u);  // the last sleep's overrun, ten times over
  EXPECT_EQ(1, ThreadState.load());
  EXPECT_EQ(std::string::npos, SystemLog().find("Semaforo")) << SystemLog();  // the thread holds it
  platform::SetTimeScale(1);

  g_blockCycle = false;
  EXPECT_TRUE(WaitFor([] { return ThreadState.load() == 2; }));
  EXPECT_TRUE(StandbyThread(&device));
  EXPECT_TRUE(t.Stop());
  EXPECT_EQ(3, ThreadState.load());
}

TEST_F(DeviceThreadTest, AStandbyBeforeTheThreadEnteredIsAnsweredOnceItDoes) {
  ThreadEntered = 0;
  ClearSystemLog();
  EXPECT_FALSE(StandbyThread(&device));  // no thread at all
  EXPECT_EQ(1, ThreadState.load());
  EXPECT_EQ(
      "Nao entrou no thread ! \r\n\r\n"
      "Semaforo no ThreadStandBy \r\n\r\n",
      SystemLog());
  EXPECT_EQ(1u, device.trace.Count("! ********** Nao entrou no Thread..."));
  ThreadState = 0;

  thread.reset(new DeviceThread(link.get()));  // not yet held by the device
  StandbyThread(&device);
  EXPECT_EQ(2u, device.trace.Count("! ********** Nao entrou no Thread..."));

  // The thread stops waiting for the device and acknowledges the stand-by it was given.
  EXPECT_TRUE(WaitFor([] { return ThreadState.load() == 2; }));
  EXPECT_TRUE(StandbyThread(&device));
  EXPECT_TRUE(thread->Stop());
  EXPECT_EQ(3, ThreadState.load());
}

TEST_F(DeviceThreadTest, TheThreadFlushesBufferedTextWhenItsIdleDeadlineRunsOut) {
  Settings().link.fastText = 1;
  device.documentKind = 6;
  device.fastText.freshStart = 1;
  StartThread();
  ASSERT_TRUE(WaitFor([] { return Cycles() >= 1; }));
  platform::SetTimeScale(10);
  uint32_t start = platform::TickCount();
  EXPECT_EQ(0, SendThroughThread(&device, kFastTextBuffered, "linha 1\nlinha 2\n"));
  ASSERT_TRUE(WaitFor([this] { return !device.Prints().empty(); }));
  std::vector<ThreadTestDevice::Printed> prints = device.Prints();
  ASSERT_EQ(1u, prints.size());
  EXPECT_EQ("linha 1\nlinha 2\n", prints[0].text);
  EXPECT_TRUE(prints[0].firstLink);
  EXPECT_GE(prints[0].tick - start, 2400u);
  EXPECT_LT(prints[0].tick - start, 4000u);
  EXPECT_EQ(1u, device.trace.Count("! enviando pelo thread"));
}

}  // namespace
