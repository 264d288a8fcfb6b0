// Tests of the device object: construction and destruction with the test driver, the threads,
// FeedReply, ThreadPoll's reconnection, the user hooks, the device's record helpers and the
// sibling library's seam.
#include "device/device_facade.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "device/sibling_library_seam.h"
#include "device/test_driver.h"
#include "link/device_thread.h"
#include "link/link_selector.h"
#include "platform/clock.h"
#include "platform/memory_serial_port.h"
#include "platform/module.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/thread_state.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

// ---- Sibling library seam ----

TEST(SiblingLibrarySeamTest, MissingLibraryIsLoggedAndLeftOut) {
  testlib::TempRoot root;
  platform::SetProgramPathForTests(root.Path("pdv\\PDV.EXE").c_str());
  ResetApiLogForTests();
  SiblingLibrarySeam seam;
  EXPECT_FALSE(seam.Load(nullptr, nullptr));
  EXPECT_FALSE(seam.IsLoaded());
  EXPECT_EQ(nullptr, seam.Entry(kDvmfdVersao));
  EXPECT_EQ(0, seam.Version());
  EXPECT_NE(nullptr, std::strstr(LogTrail, "O arquivo .DLL requerido, DVMFD.DLL, n\xE3o foi encontrado."));
  seam.Unload();  // nothing loaded: nothing to let go
  platform::SetProgramPathForTests("");
}

TEST(SiblingLibrarySeamTest, AFileThatIsNoLibraryIsNotLoaded) {
  testlib::TempRoot root;
  platform::SetProgramPathForTests(root.Path("pdv\\PDV.EXE").c_str());
  ASSERT_TRUE(testlib::WriteWholeFile(root.Path("pdv\\DVMFD.DLL"), "not a library"));
  ASSERT_TRUE(testlib::WriteWholeFile(root.Path("pdv\\libdvmfd.so"), "not a library"));
  ResetApiLogForTests();
  SiblingLibrarySeam seam;
  EXPECT_FALSE(seam.Load(root.Path("pdv\\PDV.EXE").c_str(), nullptr));
  EXPECT_FALSE(seam.IsLoaded());
  EXPECT_STREQ("", SiblingLibraryPath);
  EXPECT_NE(nullptr, std::strstr(LogTrail, "DVMFD.DLL, n\xE3o foi encontrado."));
  platform::SetProgramPathForTests("");
}

// ---- The device object ----

using testlib::TestDriver;

std::atomic<int32_t> g_factoryKind{0};
std::atomic<int32_t> g_factoryCalls{0};

std::unique_ptr<ProtocolDriver> BuildTestDriver(DeviceFacade* device, int32_t kind, const char*) {
  g_factoryKind = kind;
  ++g_factoryCalls;
  return std::make_unique<TestDriver>(device, kind);
}

// A printer that answers the status read but whose data cannot be loaded while it is "absent": each
// connection attempt then reaches the identification, which notes the attempt's flags.
class AnsweringDriver : public TestDriver {
 public:
  using TestDriver::TestDriver;
  bool RefreshStatus() override { return true; }
};

std::unique_ptr<ProtocolDriver> BuildAnsweringDriver(DeviceFacade* device, int32_t kind, const char*) {
  return std::make_unique<AnsweringDriver>(device, kind);
}

std::unique_ptr<ProtocolDriver> BuildNoDriver(DeviceFacade*, int32_t, const char*) {
  return nullptr;
}

std::unique_ptr<ProtocolDriver> BuildMfdDriverOnly(DeviceFacade* device, int32_t kind, const char* workPath) {
  if (kind != kMfdProtocolKind) return nullptr;
  return FindDriverFamily(kMfdProtocolKind)->build(device, workPath);
}

// Waits up to the real time for the condition (the device thread works on its own).
template <typename Condition>
bool WaitFor(Condition condition, int milliseconds = 10000) {
  for (int waited = 0; waited < milliseconds; waited += 10) {
    if (condition()) return true;
    platform::SleepMs(10 * platform::TimeScale());
  }
  return condition();
}

// Connected, and the connection that connected it is over (it clears the flag for a moment
// while it announces the application).
bool Connected(DeviceFacade& device) {
  return device.printerConnected.load() == 1 && device.connectInProgress == 0;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class DeviceFacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The calling program's folder, where DVC.INI lies.
    ASSERT_TRUE(testlib::WriteWholeFile(root.Path("pdv\\PDV.EXE"), "program"));
    platform::SetProgramPathForTests(root.Path("pdv\\PDV.EXE").c_str());
    SetApplicationDirectory();
    // Message boxes are logged, never shown.
    Settings().windows.windowSwitch1 = Settings().windows.windowSwitch2 = 0;
    Settings().windows.silentMode = 1;
    ResetApiLogForTests();
    SetDriverFactory(&BuildTestDriver);
    g_factoryKind = 0;
    g_factoryCalls = 0;
    // The test printer's line: COM1 exists (the test driver answers for the printer itself), every
    // other port is missing.
    platform::InstallMemorySerialPort(kPrinterPort, &printerPort_);
  }
  void TearDown() override {
    platform::InstallMemorySerialPort(kPrinterPort, nullptr);
    platform::SetTimeScale(1);
    ThreadState = 0;
    SetDriverFactory(nullptr);
    platform::SetProgramPathForTests("");
    SetApplicationDirectory();
  }

  std::unique_ptr<DeviceFacade> Build(int32_t mode = 0, const char* path = nullptr, uint8_t drive = 0,
                                      uint32_t options = kDeviceSkipSiblingLibrary) {
    return std::make_unique<DeviceFacade>(nullptr, 0, 0, options, mode, drive, path);
  }
  // A device whose link names the printer's port and speed, as a DVC.INI with "COM1" and "9600"
  // would set it, without a DVC.INI having been read.
  std::unique_ptr<DeviceFacade> BuildOnPrinterPort() {
    auto device = Build();
    device->link->portNumber = kPrinterPort;
    device->link->speedSetting = 1;
    return device;
  }
  static TestDriver& Driver(DeviceFacade& device) { return *static_cast<TestDriver*>(device.driver.get()); }
  std::string IniPath() const { return root.Path("pdv\\DVC.INI"); }
  std::string SpyLogText() const { return testlib::ReadWholeFile(root.Path("work\\ESPIAO.TXT")); }

  static constexpr uint16_t kPrinterPort = 1;
  testlib::TempRoot root;
  platform::MemorySerialPort printerPort_;

 private:
  testlib::SettingsScope settings_;
};

TEST_F(DeviceFacadeTest, ConstructedAndDestroyedRepeatedly) {
  for (int round = 0; round < 5; ++round) {
    auto device = Build();
    ASSERT_TRUE(device->IsUsable()) << "round " << round;
    EXPECT_EQ(device.get(), FacadeInstance.load());
    EXPECT_EQ(device->RegisteredDeviceView(), CurrentDeviceView());
    EXPECT_EQ(1, TestDriver::liveCount.load());
    EXPECT_TRUE(Driver(*device).ThreadRunning());
    EXPECT_EQ(device->linkB, device->currentLink);
    EXPECT_NE(nullptr, device->linkA);
    // The neutral reply: a '!' notice with code 0 and five status bytes without a flag.
    std::vector<std::string> replies = Driver(*device).Replies();
    ASSERT_EQ(1u, replies.size());
    EXPECT_EQ(std::string("*00!0000EA\x80\x80\x80\x80\x80", 15), replies[0]);
    EXPECT_EQ(1, device->pollEnabled);
    EXPECT_EQ(1, device->receiptOpened);
    EXPECT_EQ(1, device->familyReportCheck);
    EXPECT_EQ(1, device->amountFormatMode);
    EXPECT_EQ(0xFFFF, +device->statusArea.ProgressPercent);
    EXPECT_GT(device->pollDeadline.Remaining(), 0u);
    EXPECT_STREQ("ISO-8859-1", device->TextEncodingName());
    device.reset();
    EXPECT_EQ(0, TestDriver::liveCount.load());
    EXPECT_EQ(nullptr, FacadeInstance.load());
    EXPECT_EQ(nullptr, CurrentDeviceView());
  }
}

TEST_F(DeviceFacadeTest, DeviceThreadStartsWithConnectAndStopsWithTheDevice) {
  for (int round = 0; round < 3; ++round) {
    auto device = BuildOnPrinterPort();
    ASSERT_TRUE(device->IsUsable());
    EXPECT_EQ(nullptr, device->deviceThread.load());
    EXPECT_EQ(1, device->Connect(5));
    DeviceThread* thread = device->deviceThread;
    ASSERT_NE(nullptr, thread);
    EXPECT_TRUE(thread->Started());
    EXPECT_EQ(1, device->printerConnected.load());
    EXPECT_EQ(0, device->pollEnabled);  // a connected printer is not reconnected
    EXPECT_EQ(device->linkB, device->currentLink);
    EXPECT_EQ(5, Driver(*device).lastIdentifyFlags.load());
    // The thread cycles: its after-cycle step polls the driver.
    int32_t polls = Driver(*device).polls;
    EXPECT_TRUE(WaitFor([&] { return Driver(*device).polls > polls + 1; }));
    if (round == 0) {
      EXPECT_TRUE(StandbyThread(device.get()));  // as the loader does before deleting
    }
    device.reset();
    EXPECT_EQ(0, TestDriver::liveCount.load());
    ThreadState = 0;
  }
}

TEST_F(DeviceFacadeTest, FeedReplyReachesTheDriverFromEveryThread) {
  auto device = Build();
  TestDriver& driver = Driver(*device);
  device->keepAliveDeadline.Start(10);
  char reply[] =
      "*02+0000AB\x80\x80\x80\x80\x80"
      "1234";
  int32_t length = 19;
  EXPECT_EQ(0, device->FeedReply(reply, &length));
  EXPECT_GT(device->keepAliveDeadline.Remaining(), 20000u);  // restarted with 30000 ms
  EXPECT_EQ(platform::CurrentThreadId(), driver.LastReplyThread());

  // From the driver's TX/RX thread, as the drivers hand their replies over.
  ASSERT_TRUE(driver.DeliverFromThread("*03+0000AB\x80\x80\x80\x80\x80"));
  EXPECT_NE(platform::CurrentThreadId(), driver.LastReplyThread());

  // Through the device thread's status callback, which finds the device by FacadeInstance.
  char status[] = "*34+0000AA\x80\x80\x80\x80\x80";
  int32_t statusLength = 15;
  EXPECT_EQ(0, DeviceFacade::ThreadFeedReply(status, &statusLength));

  std::vector<std::string> replies = driver.Replies();
  ASSERT_EQ(4u, replies.size());
  EXPECT_EQ(std::string("*02+0000AB\x80\x80\x80\x80\x80"
                        "1234",
                        19),
            replies[1]);
  EXPECT_EQ(std::string("*03+0000AB\x80\x80\x80\x80\x80", 15), replies[2]);
  EXPECT_EQ(std::string("*34+0000AA\x80\x80\x80\x80\x80", 15), replies[3]);

  device.reset();
  EXPECT_EQ(0, DeviceFacade::ThreadFeedReply(status, &statusLength));  // no device: nothing
  DeviceFacade::ThreadPoll();
}

TEST_F(DeviceFacadeTest, ThreadPollReconnectsALostPrinter) {
  platform::SetTimeScale(50);
  auto device = BuildOnPrinterPort();
  TestDriver& driver = Driver(*device);
  driver.printerPresent = false;
  EXPECT_EQ(0, device->Connect(5));
  ASSERT_NE(nullptr, device->deviceThread.load());
  {
    // The device thread's poll rewrites these fields on its own while it tries again: they are
    // read under the line's lock, which the poll holds for a whole round.
    LineLockHold line(device->LineExchangeLock());
    EXPECT_EQ(1, device->pollEnabled);  // back to its value before the attempt
    EXPECT_EQ(410, +device->block->identification.condition.code);
    EXPECT_EQ(4, +device->statusArea.FiscalState);
    EXPECT_GT(device->pollDeadline.Remaining(), 7000u);  // 15000 ms after a printer that did not answer
  }

  // The printer comes back: the device thread's poll connects it once the deadline ran out.
  driver.printerPresent = true;
  ASSERT_TRUE(WaitFor([&] { return Connected(*device); }));
  EXPECT_EQ(kConnectPollMode, driver.lastIdentifyFlags.load());

  // Lost again (as a driver notices a lost printer) and found again. Each attempt resets the
  // link state first; a printer that does not answer is not identified.
  int32_t attempts = driver.resets;
  int32_t identifications = driver.identifications;
  driver.printerPresent = false;
  {
    LineLockHold line(device->LineExchangeLock());
    device->pollDeadline.Start(kPollRetryMs);
    device->printerConnected = 0;
    device->pollEnabled = 1;
  }
  ASSERT_TRUE(WaitFor([&] { return driver.resets > attempts + 1; }));
  EXPECT_EQ(identifications, driver.identifications.load());
  driver.printerPresent = true;
  ASSERT_TRUE(WaitFor([&] { return Connected(*device); }));
  // The next round of a connected printer clears the attempts.
  EXPECT_TRUE(WaitFor([&] { return device->reconnectAttempts == 0; }));
}

TEST_F(DeviceFacadeTest, ThreadPollUsesTheLateModeAfterFiveAttempts) {
  platform::SetTimeScale(200);
  SetDriverFactory(&BuildAnsweringDriver);
  auto device = BuildOnPrinterPort();
  TestDriver& driver = Driver(*device);
  driver.printerPresent = false;
  EXPECT_EQ(0, device->Connect(5));
  ASSERT_TRUE(WaitFor([&] { return driver.identifications >= 8; }, 20000));
  std::vector<int32_t> flags = driver.IdentifyFlags();
  ASSERT_GE(flags.size(), 8u);
  EXPECT_EQ(5, flags[0]);
  for (size_t i = 1; i <= 5; ++i) EXPECT_EQ(kConnectPollMode, flags[i]) << i;
  EXPECT_EQ(kConnectPollModeLate, flags[6]);
  EXPECT_EQ(kConnectPollModeLate, flags[7]);
}

TEST_F(DeviceFacadeTest, ThreadPollRoundsWithoutTheDeviceThread) {
  auto device = Build();
  TestDriver& driver = Driver(*device);
  // Suspended for a detection: nothing, not even the driver's poll.
  device->pollSuspended = 1;
  DeviceFacade::ThreadPoll();
  EXPECT_EQ(0, driver.polls.load());
  device->pollSuspended = 0;
  // Connected: the driver is polled, the counters cleared, nothing reconnected.
  device->printerConnected = 1;
  device->reconnectAttempts = 4;
  device->dsrWarnings = 3;
  DeviceFacade::ThreadPoll();
  EXPECT_EQ(1, driver.polls.load());
  EXPECT_EQ(0, device->reconnectAttempts);
  EXPECT_EQ(0, device->dsrWarnings);
  // Not connected, but reconnection not allowed (pollEnabled 0) or not due yet.
  device->printerConnected = 0;
  device->pollEnabled = 0;
  DeviceFacade::ThreadPoll();
  device->pollEnabled = 1;
  device->pollDeadline.Start(60000);
  DeviceFacade::ThreadPoll();
  EXPECT_EQ(1, device->pollEnabled);
  EXPECT_EQ(0, driver.identifications.load());
  EXPECT_EQ(nullptr, device->deviceThread.load());
  EXPECT_EQ(3, driver.polls.load());
}

TEST_F(DeviceFacadeTest, ThreadPollReopensTheLinkFirstWhenTheDriverLostThePort) {
  platform::SetTimeScale(50);
  auto device = BuildOnPrinterPort();
  TestDriver& driver = Driver(*device);
  ASSERT_EQ(1, device->Connect(5));
  // What the MFD driver's port check does when the port is gone.
  device->reopenLinkOnPoll = 1;
  device->pollDeadline.Start(kPollRetryMs);
  device->printerConnected = 0;
  device->pollEnabled = 1;
  ASSERT_TRUE(WaitFor([&] { return Connected(*device); }));
  EXPECT_EQ(0, device->reopenLinkOnPoll);
  EXPECT_EQ(kConnectPollMode, driver.lastIdentifyFlags.load());
}

// What the driver asks of its host when the line is lost or the data went stale: the link is
// re-opened at the next poll, and the printer is taken off line with the poll due in a second
// unless the threads are being stopped.
TEST_F(DeviceFacadeTest, ReopenAtNextPollTakesThePrinterOffLineUnlessTheThreadsStop) {
  auto device = Build();
  DriverHost& host = *device;
  device->printerConnected = 1;
  device->pollEnabled = 0;
  device->reopenLinkOnPoll = 0;
  ThreadState = 1;
  EXPECT_FALSE(host.ReopenAtNextPoll());
  EXPECT_EQ(1, device->reopenLinkOnPoll);
  EXPECT_EQ(1, device->printerConnected.load());
  EXPECT_EQ(0, device->pollEnabled);
  ThreadState = 0;
  device->reopenLinkOnPoll = 0;
  EXPECT_TRUE(host.ReopenAtNextPoll());
  EXPECT_EQ(1, device->reopenLinkOnPoll);
  EXPECT_EQ(0, device->printerConnected.load());
  EXPECT_EQ(1, device->pollEnabled);
  EXPECT_EQ(1000u, device->pollDeadline.duration);
}

// The printer's request to be connected again is let alone while the line is lost (here: no
// device thread yet): the poll reconnects a lost line by itself.
TEST_F(DeviceFacadeTest, RequestReconnectLeavesALostLineToThePoll) {
  auto device = BuildOnPrinterPort();
  DriverHost& host = *device;
  device->printerConnected = 1;
  device->pollEnabled = 0;
  ASSERT_TRUE(device->link->IsLineLost());
  host.RequestReconnect();
  EXPECT_EQ(1, device->printerConnected.load());
  EXPECT_EQ(0, device->pollEnabled);
}

struct ModelCase {
  const char* model;
  int32_t kind;
};

TEST_F(DeviceFacadeTest, DriverChosenByTheModelNameOfDvcIni) {
  const ModelCase cases[] = {
      {"", kMfdProtocolKind},          {"IF QM5500", kMfdProtocolKind}, {"if qb 2020", kMfdProtocolKind},
      {"Termica X", kMfdProtocolKind}, {"LINHA QM", kMfdProtocolKind},  {"R-6400 IIE", kMatrixProtocolKind},
      {"IF Q", kMatrixProtocolKind},   {"QM", kMatrixProtocolKind},
  };
  for (const ModelCase& c : cases) {
    EXPECT_EQ(c.kind, DriverKindForModel(c.model)) << c.model;
    ASSERT_TRUE(
        testlib::WriteWholeFile(IniPath(), std::string("\r\n[ECF]\r\n   MODELO= ") + c.model + "\r\n"));
    auto device = Build();
    EXPECT_TRUE(device->IsUsable());
    EXPECT_EQ(c.kind, g_factoryKind.load()) << c.model;
    EXPECT_EQ(c.kind, device->ProtocolKind());
    std::string upper(c.model);
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(upper, device->connection.modelName);
  }
  EXPECT_EQ(kMfdProtocolKind, DriverKindForModel(nullptr));
}

TEST_F(DeviceFacadeTest, MissingSiblingLibraryIsLoggedAndTolerated) {
  auto device = Build(0, nullptr, 0, 0);
  EXPECT_TRUE(device->IsUsable());
  EXPECT_FALSE(device->sibling.IsLoaded());
  EXPECT_TRUE(Contains(LogTrail, "O arquivo .DLL requerido, DVMFD.DLL, n\xE3o foi encontrado."));
  device->NotifyLogFiles("C:\\LOG.TXT", "C:\\ESPIAO.TXT");  // no library: nothing to tell
  device.reset();
  ResetApiLogForTests();
  auto skipped = Build(0, nullptr, 0, kDeviceSkipSiblingLibrary);
  EXPECT_TRUE(skipped->IsUsable());
  EXPECT_FALSE(Contains(LogTrail, "DVMFD.DLL"));
}

TEST_F(DeviceFacadeTest, ExternalDataBlockOfTheRightSizeIsUsedAndKept) {
  std::vector<uint8_t> external(kDeviceSnapshotSize, 0xA5);
  {
    DeviceFacade device(external.data(), static_cast<int32_t>(external.size()), 0, kDeviceSkipSiblingLibrary,
                        0, 0, nullptr);
    ASSERT_TRUE(device.IsUsable());
    EXPECT_EQ(reinterpret_cast<DeviceSnapshot*>(external.data()), device.block);
    // Zero-filled at construction: the counters record (position 114765, 511 bytes) holds zeros.
    for (size_t i = 114765; i < 114765 + 511; ++i) ASSERT_EQ(0, external[i]) << i;
  }
  EXPECT_EQ(0, external[114765]);  // not freed: still readable, and the test's own
}

TEST_F(DeviceFacadeTest, MissingPartOfTheStackFailsTheConstruction) {
  std::vector<uint8_t> shortBlock(kDeviceSnapshotSize - 1, 0xA5);
  auto noBlock = std::make_unique<DeviceFacade>(shortBlock.data(), static_cast<int32_t>(shortBlock.size()), 0,
                                                kDeviceSkipSiblingLibrary, 0, 0, nullptr);
  EXPECT_FALSE(noBlock->IsUsable());
  EXPECT_EQ(nullptr, noBlock->block);
  EXPECT_TRUE(Contains(LogTrail, "Falha na iniacializa\xE7\xE3o da interface! (ALOCMEM)"));
  EXPECT_EQ(0xA5, shortBlock[0]);  // never written
  noBlock.reset();
  EXPECT_EQ(0, TestDriver::liveCount.load());

  ResetApiLogForTests();
  SetDriverFactory(&BuildNoDriver);
  auto noDriver = Build();
  EXPECT_FALSE(noDriver->IsUsable());
  EXPECT_TRUE(Contains(LogTrail, "(ALOCMEM)"));
  noDriver.reset();

  // The library's own factory builds the MFD driver for an MFD (or unnamed) model.
  SetDriverFactory(nullptr);
  auto mfd = Build();
  ASSERT_TRUE(mfd->IsUsable());
  EXPECT_EQ(kMfdProtocolKind, mfd->driver->GetProtocolKind());
  mfd.reset();

  // A model the MFD markers do not name is a dot-matrix printer's: the library's factory builds
  // the dot-matrix driver for it.
  ASSERT_TRUE(testlib::WriteWholeFile(IniPath(), "\r\n[ECF]\r\n   MODELO= MFD EMULADA 1\r\n"));
  ResetApiLogForTests();
  auto unnamed = Build();
  ASSERT_TRUE(unnamed->IsUsable());
  EXPECT_EQ(kMatrixProtocolKind, unnamed->driver->GetProtocolKind());
  EXPECT_FALSE(Contains(LogTrail, "(ALOCMEM)"));
  unnamed.reset();

  // A factory without a dot-matrix driver leaves such a model with the MFD driver.
  SetDriverFactory(&BuildMfdDriverOnly);
  ResetApiLogForTests();
  auto fallback = Build();
  ASSERT_TRUE(fallback->IsUsable());
  EXPECT_EQ(kMfdProtocolKind, fallback->driver->GetProtocolKind());
  EXPECT_FALSE(Contains(LogTrail, "(ALOCMEM)"));
  SetDriverFactory(nullptr);
}

TEST_F(DeviceFacadeTest, WorkerSemaphoreMissingFailsTheConstruction) {
  FailNextSemaphoreCreations(1);
  auto device = Build();
  EXPECT_FALSE(device->IsUsable());
  EXPECT_TRUE(Contains(LogTrail, "Erro Semaforo"));
  EXPECT_FALSE(Contains(LogTrail, "(ALOCMEM)"));  // shown once, by the semaphore's creation
  EXPECT_EQ(0, device->Connect(5));
  device.reset();
  EXPECT_TRUE(Build()->IsUsable());
}

TEST_F(DeviceFacadeTest, DeviceThreadThatCannotStartFailsTheConnection) {
  auto device = BuildOnPrinterPort();
  device->pollEnabled = 1;
  FailNextThreadStarts(1);
  EXPECT_EQ(0, device->Connect(5));
  EXPECT_EQ(nullptr, device->deviceThread.load());
  EXPECT_EQ(408, +device->block->identification.condition.code);
  EXPECT_STREQ("Mem\xF3ria Insuficiente", device->block->identification.condition.text);
  EXPECT_EQ(4, +device->statusArea.FiscalState);
  EXPECT_EQ(1, device->pollEnabled);
  EXPECT_EQ(0, Driver(*device).identifications.load());
  // The next attempt builds the thread.
  EXPECT_EQ(1, device->Connect(5));
  EXPECT_NE(nullptr, device->deviceThread.load());
}

TEST_F(DeviceFacadeTest, InterruptThreadOnceUntilEnabled) {
  auto device = BuildOnPrinterPort();
  ASSERT_EQ(1, device->Connect(5));
  DeviceThread* thread = device->deviceThread;
  // Nothing happens while the thread is inside a cycle: try until it is between two.
  ASSERT_TRUE(WaitFor([&] {
    device->InterruptThread();
    return ThreadInterruptCount.load() == 1;
  }));
  EXPECT_TRUE(thread->IsSuspended());
  EXPECT_EQ(1, thread->SuspendCount());
  device->InterruptThread();  // a second interruption without EnableThread does nothing
  EXPECT_EQ(1, ThreadInterruptCount.load());
  EXPECT_EQ(1, thread->SuspendCount());
  device->EnableThread();
  EXPECT_EQ(0, ThreadInterruptCount.load());
  EXPECT_FALSE(thread->IsSuspended());
}

TEST_F(DeviceFacadeTest, ParameterSetDefaultsUnlessNoParameterFileIsConfigured) {
  auto device = Build();
  EXPECT_STREQ("R$", device->parameters->currencySymbol);
  EXPECT_EQ(1, device->parameters->centsFlag);
  device.reset();
  ASSERT_TRUE(
      testlib::WriteWholeFile(IniPath(), "\r\n[ECF]\r\n   ARQUIVO DE CONFIGURA\xC7\xC3O= NENHUM\r\n"));
  device = Build();
  EXPECT_STREQ("NENHUM", device->connection.cfgName);
  EXPECT_STREQ("", device->parameters->currencySymbol);  // nothing loaded: the block stays zero
  EXPECT_TRUE(device->LoadConfiguredParameterFile(2));
}

TEST_F(DeviceFacadeTest, ConstructionTracesInTheSpyLog) {
  Settings().logs.spyLogFlag = kSpyLogSizeLimit;
  auto device = Build(0, root.Path("work").c_str(), 'D');
  device.reset();
  std::string log = SpyLogText();
  const char* expected[] = {
      "! ********** Tenta Carregar a biblioteca DVMFD.",
      "! Path do aplicativo onde sera' gerado o arquivo \"DVC.INI\": ",
      "! ********** USARA' PORTA SERIAL PARA COMUNICAR COM ECF",
      "! ********** Carregar arquivo DVC.INI.",
      "! ********** Carregar driver ECF MFD.",
      "! ********** Carregar arquivo de configuracao CFG.",
      "! ********** Biblioteca iniciada !",
      "! ********** Log do arquivo espiao: ",
  };
  size_t at = 0;
  for (const char* line : expected) {
    size_t found = log.find(line, at);
    ASSERT_NE(std::string::npos, found) << line;
    at = found;
  }
  // The drive letter replaces the working path's drive for the link only.
  std::string path = root.Path("work");
  if (path.size() > 1 && path[1] == ':') {
    EXPECT_TRUE(Contains(log, "PATH de trabalho = D" + path.substr(1) + "   "));
  } else {
    EXPECT_TRUE(Contains(log, "PATH de trabalho = " + path + "   "));
  }
}

TEST_F(DeviceFacadeTest, TransportModesTraceTheirChoice) {
  Settings().logs.spyLogFlag = kSpyLogSizeLimit;
  Build(kTransportClipboard, root.Path("work").c_str()).reset();
  Build(kTransportFiles, root.Path("work").c_str()).reset();
  std::string log = SpyLogText();
  EXPECT_TRUE(Contains(log, "! ********** USARA' AREA DE TRANSFERENCIA PARA COMUNICAR COM ECF"));
  EXPECT_TRUE(Contains(log, "! ********** USARA' ARQUIVOS PARA COMUNICAR COM ECF"));
  EXPECT_TRUE(Contains(log, "   (servidor e cliente devem ter a mesma path)"));
}

TEST_F(DeviceFacadeTest, DvcIniWrittenOnlyAfterAConnection) {
  Build().reset();
  EXPECT_EQ("", testlib::ReadWholeFile(IniPath()));
  auto device = BuildOnPrinterPort();
  ASSERT_EQ(1, device->Connect(5));
  EXPECT_TRUE(Contains(testlib::ReadWholeFile(IniPath()), "[COMUNICA\xC7\xC3O]"));
}

void RecordReply(DeviceFacade* device, const char* reply, int32_t length);
std::string g_hookReply;
DeviceFacade* g_hookDevice = nullptr;
uint8_t* g_hookBlock = nullptr;
void RecordReply(DeviceFacade* device, const char* reply, int32_t length) {
  g_hookDevice = device;
  g_hookReply.assign(reply, length);
}
void RecordDocument(uint8_t* block, const char*, int32_t) {
  g_hookBlock = block;
}

uint16_t ReadWord(const uint8_t* bytes, size_t position) {
  return static_cast<uint16_t>(bytes[position] | (bytes[position + 1] << 8));
}

TEST_F(DeviceFacadeTest, CallUserHookRunsTheHooksAndRefreshesTheMirrors) {
  auto device = Build();
  device->replyHook = &RecordReply;
  device->documentHook = &RecordDocument;
  device->statusArea.PrinterCode = 1234;
  device->linkB->statusCode = 77;
  device->linkB->commandNumber = 2;
  device->CallUserHook("*02+0000AB", 10);
  EXPECT_EQ(device.get(), g_hookDevice);
  EXPECT_EQ("*02+0000AB", g_hookReply);
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(device->block);
  EXPECT_EQ(raw, g_hookBlock);
  EXPECT_EQ(1234, ReadWord(raw, 2273));         // PrinterCode in the status-area copy at 0
  EXPECT_EQ(2, ReadWord(raw, 135987));          // link B's command number
  EXPECT_EQ(77, ReadWord(raw, 135987 + 3481));  // link B's status code
  device->replyHook = nullptr;
  device->documentHook = nullptr;
}

TEST_F(DeviceFacadeTest, SetErrorRecordsTheLibraryErrorOnTheCurrentLink) {
  auto device = Build();
  device->printerConnected = 1;
  device->replyHook = &RecordReply;
  device->linkB->SetCommandStatus(2, 0, "");
  EXPECT_EQ(408, device->SetError(408, ""));
  EXPECT_EQ(408, +device->linkB->statusCode);
  EXPECT_EQ(0, std::memcmp("*02-0408AA\x80\x80\x80\x80\x80", device->linkB->replyText, 15));
  EXPECT_EQ('-', +device->statusArea.ReplySign);
  EXPECT_EQ(2, +device->statusArea.ReplyCommand);
  EXPECT_EQ(408, +device->statusArea.PrinterCode);
  EXPECT_STREQ("", device->statusArea.ReplyData());
  EXPECT_EQ(0, device->SetError(0, "x"));
  EXPECT_STREQ("Mem\xF3ria Insuficiente", device->ErrorText(408));
  device->replyHook = nullptr;
}

struct ChequeCase {
  uint8_t flag7, flag8, flag13, documentFlag;
  bool ejects;
};

TEST_F(DeviceFacadeTest, EjectPendingChequeFollowsTheStationFlags) {
  const ChequeCase cases[] = {
      {0, 0, 0, 1, false}, {1, 0, 0, 0, true}, {0, 1, 0, 0, true}, {0, 0, 1, 1, true}, {0, 0, 1, 0, false},
  };
  auto device = Build();
  for (const ChequeCase& c : cases) {
    size_t before = Driver(*device).Calls().size();
    device->statusArea.StatusFlags.flag7 = c.flag7;
    device->statusArea.StatusFlags.flag8 = c.flag8;
    device->statusArea.StatusFlags.flag13 = c.flag13;
    device->EjectPendingCheque(c.documentFlag);
    EXPECT_EQ(c.ejects ? before + 1 : before, Driver(*device).Calls().size())
        << int(c.flag7) << int(c.flag8) << int(c.flag13) << int(c.documentFlag);
  }
}

struct AdditionalCase {
  uint8_t connected, option, receiptOpened, force;
  uint16_t mode;
  bool prints;
};

TEST_F(DeviceFacadeTest, PendingAdditionalReceiptGoesOnLinkA) {
  const AdditionalCase cases[] = {
      {1, 1, 1, 0, 4, true},  {1, 1, 0, 1, 4, true},  {1, 1, 0, 0, 4, false},
      {0, 1, 1, 0, 4, false}, {1, 0, 1, 0, 4, false}, {1, 1, 1, 0, 3, false},
  };
  for (const AdditionalCase& c : cases) {
    auto device = Build();
    device->printerConnected = c.connected;
    device->family2->additionalReceipt = c.option;
    device->receiptOpened = c.receiptOpened;
    device->statusArea.StatusFlags.documentMode = c.mode;
    device->EmitPendingAdditionalReceipt(c.force);
    std::vector<std::string> calls = Driver(*device).Calls();
    if (c.prints) {
      ASSERT_EQ(1u, calls.size());
      EXPECT_EQ("additional receipt@A", calls[0]);
      EXPECT_EQ(0, device->receiptOpened);
    } else {
      EXPECT_TRUE(calls.empty());
    }
    EXPECT_EQ(device->linkB, device->currentLink);
  }
}

struct FamilyCase {
  uint16_t kind, mode;
  uint8_t check, force, closeEnabled;
  const char* expected;  // null: nothing sent
};

TEST_F(DeviceFacadeTest, PendingFamilyReportClosedByTheAdapterOfTheOpenDocument) {
  const FamilyCase cases[] = {
      {2, 3, 1, 0, 1, "end:fim do cupom:2@A"},
      {3, 3, 1, 0, 1, "end:fim do comprovante:2@A"},
      {3, 3, 0, 1, 1, "end:fim do comprovante:2@A"},
      {3, 3, 0, 0, 1, nullptr},
      {2, 3, 1, 0, 0, nullptr},
      {2, 4, 1, 0, 1, nullptr},
      {5, 3, 1, 0, 1, nullptr},
  };
  for (const FamilyCase& c : cases) {
    auto device = Build();
    device->printerConnected = 1;
    std::strcpy(device->family2->message, "fim do cupom");
    std::strcpy(device->family3->message, "fim do comprovante");
    device->family2->closeEnabled = c.closeEnabled;
    device->family3->closeEnabled = c.closeEnabled;
    device->statusArea.OpenDocumentKind = c.kind;
    device->statusArea.StatusFlags.documentMode = c.mode;
    device->familyReportCheck = c.check;
    device->FlushPendingFamilyReport(c.force);
    std::vector<std::string> calls = Driver(*device).Calls();
    if (c.expected != nullptr) {
      ASSERT_EQ(1u, calls.size()) << c.expected;
      EXPECT_EQ(c.expected, calls[0]);
      EXPECT_EQ(0, device->familyReportCheck);
    } else {
      EXPECT_TRUE(calls.empty()) << c.kind << " " << c.mode;
    }
    EXPECT_EQ(device->linkB, device->currentLink);
  }
}

int32_t g_stateHookCalls = 0;
int32_t CountStateHook(DeviceFacade*) {
  return ++g_stateHookCalls, 7;
}

TEST_F(DeviceFacadeTest, ResetPrinterDataClearsTheSaleAndTheDocumentState) {
  auto device = Build();
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(device->block);
  // The sale record at 11545: its 21 payment slots (at 400, 26 bytes each) name entries 1..21.
  for (int k = 0; k < 21; ++k) EXPECT_EQ(k + 1, ReadWord(raw, 11545 + 400 + 26 * k + 22)) << k;
  EXPECT_EQ(0, ReadWord(raw, 11545 + 253));
  // The document state at 113392: three default payment records of 53 bytes.
  for (int r = 0; r < 3; ++r) {
    const size_t at = 113392 + 53 * r;
    EXPECT_EQ(0, raw[at]) << r;                 // empty amount
    EXPECT_EQ(0, ReadWord(raw, at + 22)) << r;  // method 0
    EXPECT_EQ(0, ReadWord(raw, at + 42)) << r;  // state 0
  }
  device->block->sale.itemCount = 3;
  device->block->documentState.recordCount = 2;
  device->documentStateHook = &CountStateHook;
  device->ResetPrinterData(0);
  EXPECT_EQ(0, +device->block->sale.itemCount);
  EXPECT_EQ(2, +device->block->documentState.recordCount);
  EXPECT_EQ(0, g_stateHookCalls);
  device->ResetPrinterData(1);
  EXPECT_EQ(0, +device->block->documentState.recordCount);
  EXPECT_EQ(1, g_stateHookCalls);
  EXPECT_EQ(7, device->InitDocumentState());
  device->documentStateHook = nullptr;
}

TEST_F(DeviceFacadeTest, ParsePaymentRecords) {
  auto device = Build();
  device->parameters->paymentMethods.Add("DINHEIRO", 1);
  device->parameters->paymentMethods.Add("CHEQUE", 4);
  PaymentRecord records[3];

  EXPECT_EQ(1, device->ParsePaymentRecords("00000000000000000000000000A000000", records, 1));
  EXPECT_EQ(0, +records[0].method);
  EXPECT_EQ(0u, +records[0].nameSlot);
  EXPECT_STREQ("", records[0].amount);
  EXPECT_EQ(0, +records[0].state);

  // Fields: method (2), amount (13), first and second count (2 each), four characters, digit,
  // flag, state character, letter, six characters.
  const std::string first =
      std::string("02") + "0000000012345" + "03" + "05" + "1234" + "1" + "1" + "0" + "C" + "123456";
  const std::string second =
      std::string("09") + "0000000000001" + "02" + "01" + "9999" + "0" + "0" + "0" + "B" + "654321";
  const std::string both = first + second;
  ASSERT_EQ(33u, first.size());
  ASSERT_EQ(33u, second.size());
  EXPECT_EQ(2, device->ParsePaymentRecords(both.c_str(), records, 3));
  EXPECT_EQ(2, +records[0].method);
  EXPECT_EQ(2u, +records[0].nameSlot);  // entry 2 of the payment-method table
  EXPECT_STREQ("123,45", records[0].amount);
  EXPECT_EQ(3, +records[0].firstCount);
  EXPECT_EQ(5, +records[0].secondCount);
  EXPECT_EQ(0, std::memcmp("1234", records[0].fourChars, 4));
  EXPECT_EQ(1, +records[0].digit);
  EXPECT_EQ(1, +records[0].flag);
  EXPECT_EQ(2, +records[0].letterValue);
  EXPECT_EQ(3, +records[0].state);  // second count at least the first
  EXPECT_EQ(0, std::memcmp("123456", records[0].sixChars, 6));
  EXPECT_EQ(9, +records[1].method);
  EXPECT_EQ(0u, +records[1].nameSlot);  // beyond the table's count
  EXPECT_STREQ("0,01", records[1].amount);
  EXPECT_EQ(2, +records[1].state);  // second count below the first
  EXPECT_EQ(0, +records[1].digit);
  EXPECT_EQ(0, std::memcmp("\0\0\0\0", records[1].fourChars, 4));

  // The maximum ends the list; a shorter tail is not read.
  EXPECT_EQ(1, device->ParsePaymentRecords(both.c_str(), records, 1));
  EXPECT_EQ(1, device->ParsePaymentRecords((first + "0200").c_str(), records, 3));
  EXPECT_EQ(0, device->ParsePaymentRecords("", records, 3));
  EXPECT_EQ(0, device->ParsePaymentRecords("0200", records, 3));
  EXPECT_EQ(0, +records[0].method);  // cleared for the maximum
}

TEST_F(DeviceFacadeTest, ThreadControlWithoutDeviceThreadAndThePortNumber) {
  auto device = Build();
  device->EnableThread();
  device->InterruptThread();
  EXPECT_EQ(0, ThreadInterruptCount.load());
  // The link's port number as the API log takes it: 0 (detect) and 65535 (none) give no port.
  EXPECT_EQ(0, device->LinkPortNumber());
  device->link->portNumber = 3;
  EXPECT_EQ(3, device->LinkPortNumber());
  device->link->portNumber = kNoPortNumber;
  EXPECT_EQ(-1, device->LinkPortNumber());
}

}  // namespace
