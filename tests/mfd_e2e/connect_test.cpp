// The connect procedure end to end against the emulated MFD printer on pseudo-terminals: the
// printer found on its port and speed (COM3 at 9600, COM7 at 115200, the other ports missing),
// the whole conversation of a connection, the outcomes of a silent printer and a missing port, the
// device thread's reconnection after a pulled cable and after printer code 187. Natively with the
// printers in this process; under the ecf-emulator program with the ports it serves
// (VELTECF_EMULATOR_PORTS, the first one's control directory VELTECF_EMULATOR_DIR, the others'
// its subdirectories comN).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/device_facade.h"
#include "link/link_selector.h"
#include "link/spy_log.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "settings/settings.h"
#include "support/thread_state.h"
#include "testlib/control_client.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

#if VELTECF_IN_PROCESS_EMULATOR
#include "emulator/mfd_control.h"
#include "emulator/mfd_wire.h"
#include "emulator/pty_port.h"
#endif

namespace {

// A line speed that no detection sweeps: a printer listening at it never answers.
constexpr uint32_t kSilentBaud = 1200;

// The ports that the emulator program serves, its first one first (empty in process).
std::vector<int> ProgramPorts() {
  std::vector<int> ports;
  const char* list = std::getenv("VELTECF_EMULATOR_PORTS");
  const char* first = std::getenv("VELTECF_EMULATOR_PORT");
  std::istringstream in(list != nullptr && *list != '\0' ? list : (first != nullptr ? first : "7"));
  for (int port; in >> port;) ports.push_back(port);
  return ports;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The control directory and the link of a port that the emulator program serves (empty when it
// serves none there): the first port's are the program's, the others' lie beside them.
bool ProgramPrinter(int com, std::string* directory, std::string* link) {
  const std::vector<int> ports = ProgramPorts();
  size_t index = 0;
  while (index < ports.size() && ports[index] != com) ++index;
  if (index == ports.size()) return false;
  *directory = Environment("VELTECF_EMULATOR_DIR");
  *link = Environment("VELTECF_EMULATOR_LINK");
  if (index > 0) {
    *directory += "/com" + std::to_string(com);
    if (!link->empty()) *link = link->substr(0, link->rfind('/') + 1) + "com" + std::to_string(com);
  }
  return true;
}

// One emulated printer: in this process (a pseudo-terminal linked as the root's COM port) or the
// emulator program's, reached through its control directory.
struct Printer {
#if VELTECF_IN_PROCESS_EMULATOR
  emulator::PtyPort pty;
  std::unique_ptr<emulator::MfdWire> wire;
  std::unique_ptr<emulator::MfdControlServer> server;
#endif
  std::unique_ptr<testlib::ControlClient> client;
  int com = 0;
  // A printer of the emulator program outlives the test: it is left as the program started it.
  bool external = false;
  ~Printer() {
    if (external && client) client->Command("reset");
#if VELTECF_IN_PROCESS_EMULATOR
    if (server) server->Stop();
    if (wire) wire->Stop();
#endif
  }
};

class ConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings().windows.silentMode = 1;
    Settings().logs.spyLogFlag = 33554432;
    external_ = std::getenv("VELTECF_EMULATOR_DIR") != nullptr && *std::getenv("VELTECF_EMULATOR_DIR") != '\0';
    ASSERT_TRUE(testlib::WriteWholeFile(root_.Path("pdv\\PDV.EXE"), "program"));
    platform::SetProgramPathForTests(root_.Path("pdv\\PDV.EXE").c_str());
    SetApplicationDirectory();
    // The library's waits run faster than real time; against the emulator program (a Windows
    // build under Wine) less so, since every reply crosses Wine's serial layer and a reply
    // time-out cut ten times could run out under load.
    platform::SetTimeScale(external_ ? 4 : 10);
  }
  void TearDown() override {
    device_.reset();
    printers_.clear();
    silent_.clear();
    ThreadState = 0;
    platform::SetTimeScale(1);
    platform::SetProgramPathForTests("");
    SetApplicationDirectory();
  }

  // A printer on COMn listening at the speed; the ports no printer was put on are missing. False
  // (the test is skipped) when this run cannot put a printer there.
  bool AddPrinter(int com, uint32_t baud) {
    auto printer = std::make_unique<Printer>();
    printer->com = com;
    if (external_) {
      std::string directory, link;
      if (!ProgramPrinter(com, &directory, &link)) return false;
      printer->client.reset(new testlib::ControlClient(directory));
      printer->external = true;
      if (!link.empty()) root_.LinkComPort(com, link);
    } else {
#if VELTECF_IN_PROCESS_EMULATOR
      std::string error;
      if (!printer->pty.Open(&error) ||
          !printer->pty.LinkAt(root_.HostDirectory() + "/dosdevices/com" + std::to_string(com), &error))
        return false;
      std::string control = root_.HostDirectory() + "/control-com" + std::to_string(com);
      std::filesystem::create_directories(control);
      printer->wire.reset(new emulator::MfdWire(&printer->pty));
      printer->server.reset(new emulator::MfdControlServer(printer->wire.get(), control));
      printer->wire->Start();
      printer->server->Start();
      printer->client.reset(new testlib::ControlClient(control));
#else
      return false;
#endif
    }
    printer->client->Command("reset");
    printer->client->Command("speed " + std::to_string(baud));
    printers_.push_back(std::move(printer));
    return true;
  }
  // The ports without a printer of the test are missing, or silent when the emulator program
  // serves them.
  void MissingOtherPorts() {
    if (external_) {
      for (int com : ProgramPorts()) {
        bool added = false;
        for (const auto& printer : printers_) added = added || printer->com == com;
        std::string directory, link;
        if (added || !ProgramPrinter(com, &directory, &link)) continue;
        auto silent = std::make_unique<Printer>();
        silent->com = com;
        silent->external = true;
        silent->client.reset(new testlib::ControlClient(directory));
        silent->client->Command("reset");
        silent->client->Command("speed " + std::to_string(kSilentBaud));
        if (!link.empty()) root_.LinkComPort(com, link);
        silent_.push_back(std::move(silent));
      }
    }
    for (int com = 1; com <= 20; ++com) {
      std::error_code ec;
      std::string link = root_.HostDirectory() + "/dosdevices/com" + std::to_string(com);
      if (!std::filesystem::is_symlink(link, ec)) root_.LinkComPort(com, root_.HostDirectory() + "/missing");
    }
  }
  void WriteIni(const std::string& port, const std::string& speed) {
    ASSERT_TRUE(testlib::WriteWholeFile(root_.Path("pdv\\DVC.INI"), "[COMUNICAÇÃO]\r\nPORTA= " + port +
                                                                          "\r\nVELOCIDADE= " + speed + "\r\n"));
  }
  void Build() {
    MissingOtherPorts();
    NewDevice();
  }
  // The device as a start of the calling program builds it, on the ports as they are.
  void NewDevice() {
    device_ = std::make_unique<DeviceFacade>(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0,
                                             root_.Path("work").c_str());
    ASSERT_TRUE(device_->IsUsable());
  }
  // The spy log as the device wrote it so far. It is read where it lies, never closed for the
  // read: a line traced while the log is closed is not written at all, and the device thread
  // traces while the test waits.
  std::string SpyLog() { return testlib::ReadWholeFile(root_.Path("work\\ESPIAO.TXT")); }
  static bool HasTrace(const std::string& log, const std::string& text) {
    return log.find("== ! " + text + "\r\n") != std::string::npos;
  }
  std::vector<std::string> Commands(size_t printer = 0) { return printers_[printer]->client->Command("commands"); }

  testlib::TempRoot root_;
  std::vector<std::unique_ptr<Printer>> printers_;
  std::vector<std::unique_ptr<Printer>> silent_;  // the program's other printers, kept silent
  std::unique_ptr<DeviceFacade> device_;
  bool external_ = false;

 private:
  testlib::SettingsScope settings_;
};

TEST_F(ConnectTest, FindsCom7At115200WhenTheIniSpeedIsWrongAndLoadsTheData) {
  if (!AddPrinter(7, 115200)) GTEST_SKIP() << "no printer can be put on COM7 here";
  WriteIni("COM7", "9600");
  Build();
  EXPECT_EQ(1, device_->Connect(5));
  EXPECT_EQ(1, device_->printerConnected.load());
  EXPECT_EQ(0, device_->pollEnabled);
  EXPECT_EQ(device_->linkB, device_->currentLink);
  EXPECT_EQ(7, device_->link->portNumber);
  EXPECT_EQ(5, device_->link->speedSetting);
  EXPECT_EQ(115200, device_->link->currentRate);
  EXPECT_NE(0, +device_->statusArea.parameterLoadResult);
  EXPECT_GT(device_->keepAliveDeadline.Remaining(), 30000u);
  EXPECT_GT(device_->reconnectDeadline.Remaining(), 0u);
  // The data are loaded: the capacities came from the printer.
  EXPECT_NE(0, +device_->statusArea.capacity.NonFiscalTotalizerCapacity);
  std::string log = SpyLog();
  EXPECT_TRUE(HasTrace(log, "********** Iniciando o processo de conexao com o ECF."));
  EXPECT_TRUE(HasTrace(log, "********** Porta lida do DVC.INI: COM7 Velocidade: 9600"));
  EXPECT_TRUE(HasTrace(log, "********** Detectar a porta ja que o ECF nao respondeu !!!"));
  EXPECT_TRUE(HasTrace(log, "********** Enviando registro para a Porta: COM7  Velocidade:9600"));
  EXPECT_TRUE(HasTrace(log, "********** Veio resposta na porta: COM7  Velocidade:115200"));
  EXPECT_TRUE(HasTrace(log, "********** Porta detectada: COM7 Velocidade: 115200"));
  EXPECT_TRUE(HasTrace(log, "********** dados lidos!"));
  EXPECT_TRUE(HasTrace(log, "********** Enviara' o comando de desconexao de aplicativo anterior!"));
  EXPECT_TRUE(HasTrace(log, "********** Encerrando a carga de dados do ECF!"));
  // With an application text the application is connected with it (command 39), without one the
  // previous external application is disconnected (command 40).
  const bool withText = device_->statusArea.ApplicationIdText[0] != '\0';
  bool disconnectSent = false;
  for (const std::string& c : Commands()) {
    // The sequence character first, written %XX outside 0x20..0x7E.
    std::string body = c.size() > 3 && c[0] == '%' ? c.substr(3) : c.substr(c.empty() ? 0 : 1);
    if (withText ? body.compare(0, 3, "39|") == 0 : body == "40") disconnectSent = true;
  }
  EXPECT_TRUE(disconnectSent) << ::testing::PrintToString(Commands());

  // A second connection tries the last speed first: found without a sweep.
  device_->printerConnected = 0;
  EXPECT_EQ(1, device_->Connect(5));
  std::string second = SpyLog().substr(log.size());
  EXPECT_TRUE(HasTrace(second, "********** Porta lida do DVC.INI: COM7 Velocidade: 115200"));
  EXPECT_FALSE(HasTrace(second, "********** Detectar a porta ja que o ECF nao respondeu !!!"));
}

TEST_F(ConnectTest, DetectsCom3At9600WhenTheIniSaysDetect) {
  if (!AddPrinter(3, 9600)) GTEST_SKIP() << "no printer can be put on COM3 here";
  WriteIni("DETECTAR", "DETECTAR");
  Build();
  EXPECT_EQ(1, device_->Connect(5));
  EXPECT_EQ(3, device_->link->portNumber);
  EXPECT_EQ(1, device_->link->speedSetting);
  // The INI's "detect" stays as it was.
  EXPECT_EQ(0, device_->connection.portNumber);
  EXPECT_EQ(0, device_->connection.speedCode);
  std::string log = SpyLog();
  // No port was opened (no rate yet): the detection is announced as the remote one.
  EXPECT_TRUE(HasTrace(log, "********** Detectar remotamente o ECF via driver remoto"));
  EXPECT_TRUE(HasTrace(log, "********** Veio resposta na porta: COM3  Velocidade:9600"));
  EXPECT_TRUE(HasTrace(log, "NAO EXISTE PORTA COM4 ou porta ocupada"));
}

// Without a DVC.INI the printer is found by the sweep; the file then written names the port and
// the speed found, so that the next start opens them at once and sends no probe.
TEST_F(ConnectTest, TheIniWrittenAfterADetectionConnectsTheNextStartWithoutTheProbe) {
  if (!AddPrinter(3, 9600)) GTEST_SKIP() << "no printer can be put on COM3 here";
  // An MFD printer's model name carries its family's marker: the name the file gets must bring
  // the MFD driver back (a name without one is a dot-matrix printer's).
  printers_[0]->client->Command("name IF QM EMULADA 1");
  Build();
  ASSERT_EQ(1, device_->Connect(5));
  EXPECT_TRUE(HasTrace(SpyLog(), "********** Veio resposta na porta: COM3  Velocidade:9600"));
  const std::string written = testlib::ReadWholeFile(root_.Path("pdv\\DVC.INI"));
  EXPECT_EQ(0u, written.find("\r\n[COMUNICAÇÃO]\r\n   PORTA= 3\r\n   VELOCIDADE= 9.600\r\n")) << written;

  // The next start: a new device reads the file and opens COM3 at 9600 straight away. The
  // printer has long sent the answer to the last command of the closing device by then.
  device_.reset();
  printers_[0]->client->Command("wait-idle 5000");
  const size_t before = SpyLog().size();
  NewDevice();
  EXPECT_EQ(3, device_->connection.portNumber);
  EXPECT_EQ(1, device_->connection.speedCode);
  const int32_t connected = device_->Connect(5);
  const std::string log = SpyLog().substr(before);
  ASSERT_EQ(1, connected) << log;
  EXPECT_TRUE(HasTrace(log, "********** Porta lida do DVC.INI: COM3 Velocidade: 9600")) << log;
  EXPECT_EQ(std::string::npos, log.find("********** Detectar")) << log;
  EXPECT_EQ(std::string::npos, log.find("********** Enviando registro para a Porta")) << log;
}

TEST_F(ConnectTest, SilentPrinterEndsWith410AfterTheSweep) {
  if (!AddPrinter(7, 1200)) GTEST_SKIP() << "no printer can be put on COM7 here";  // a speed never swept
  WriteIni("COM7", "9600");
  Build();
  device_->pollEnabled = 1;
  EXPECT_EQ(0, device_->Connect(5));
  EXPECT_EQ(410, +device_->block->identification.condition.code);
  EXPECT_EQ(4, +device_->statusArea.FiscalState);
  EXPECT_GT(device_->pollDeadline.Remaining(), 7000u);  // 15000 ms
  EXPECT_EQ(0u, device_->reconnectDeadline.Remaining());
  EXPECT_EQ(1, device_->pollEnabled);
  EXPECT_EQ(device_->linkB, device_->currentLink);
  EXPECT_TRUE(HasTrace(SpyLog(), "********** ECF nao detectado !!!"));

  // With flags 0 there is no detection at all.
  std::string before = SpyLog();
  EXPECT_EQ(0, device_->Connect(0));
  EXPECT_EQ(410, +device_->block->identification.condition.code);
  EXPECT_FALSE(HasTrace(SpyLog().substr(before.size()), "********** Detectar a porta ja que o ECF nao respondeu !!!"));
}

TEST_F(ConnectTest, MissingPortEndsWith400) {
  WriteIni("COM9", "9600");
  Build();
  EXPECT_EQ(0, device_->Connect(0));
  EXPECT_EQ(400, +device_->block->identification.condition.code);
  EXPECT_EQ(4, +device_->statusArea.FiscalState);
  EXPECT_LE(device_->pollDeadline.Remaining(), 1000u);
  EXPECT_GT(device_->pollDeadline.Remaining(), 0u);
  EXPECT_TRUE(HasTrace(SpyLog(), "********** Porta Fechada - ECF nao detectado - encerrra conexao! "));
}

// Waits (at the test's time scale) until the condition holds; false when it did not in time.
template <typename Condition>
bool WaitUntil(Condition condition, int realMs = 20000) {
  for (int waited = 0; waited < realMs; waited += 5) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

size_t CountTrace(const std::string& log, const std::string& text) {
  size_t n = 0;
  const std::string line = "== ! " + text + "\r\n";
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
  return n;
}

TEST_F(ConnectTest, DeviceThreadReconnectsAfterAPulledCableAtThePollDeadlines) {
  if (!AddPrinter(7, 9600)) GTEST_SKIP() << "no printer can be put on COM7 here";
  WriteIni("COM7", "9600");
  Build();
  ASSERT_EQ(1, device_->Connect(5));
  EXPECT_EQ(5000u, device_->reconnectDeadline.duration);
  EXPECT_EQ(7000u, device_->pollDeadline.duration);
  EXPECT_EQ(0, device_->pollEnabled);

  platform::SetTimeScale(50);
  printers_[0]->client->Command("pull");
  // The fiscal command that never reaches the printer marks the data stale: the device thread's
  // poll takes the printer off line, waits 1000 ms and tries to connect it (mode 130), in vain.
  EXPECT_EQ(403, device_->AbreCupom());
  // The failed attempt has ended once it gave the device thread its permission back. The poll
  // rewrites the connection's fields while it tries again: they are read under the line's lock,
  // which it holds for a whole round.
  ASSERT_TRUE(WaitUntil([&] {
    LineLockHold line(device_->LineExchangeLock());
    return device_->block->identification.condition.code == 410 && device_->pollEnabled == 1;
  }));
  const uint32_t failedAt = platform::TickCount();
  {
    LineLockHold line(device_->LineExchangeLock());
    EXPECT_EQ(0, device_->printerConnected.load());
    EXPECT_EQ(0u, device_->reconnectDeadline.Remaining());
    EXPECT_EQ(15000u, device_->pollDeadline.duration);
    EXPECT_EQ(4, +device_->statusArea.FiscalState);
    EXPECT_EQ(device_->linkB, device_->currentLink);
  }

  printers_[0]->client->Command("plug");
  ASSERT_TRUE(WaitUntil([&] { return device_->printerConnected.load() == 1 && device_->connectInProgress == 0; }));
  const uint32_t connectedAt = platform::TickCount();
  // The next attempt came only once the 15000 ms of the failed one had run out.
  EXPECT_GE(connectedAt - failedAt, 14000u);
  {
    LineLockHold line(device_->LineExchangeLock());
    EXPECT_EQ(5000u, device_->reconnectDeadline.duration);
    EXPECT_EQ(7000u, device_->pollDeadline.duration);
    EXPECT_EQ(0, device_->reopenLinkOnPoll);
  }
  platform::SetTimeScale(1);
  EXPECT_EQ(0, device_->AcionaGaveta());

  std::string log = SpyLog();
  EXPECT_GE(CountTrace(log, "********** Tenta comunicar com o ECF."), 2u);
  EXPECT_GE(CountTrace(log, "********** Iniciando o processo de conexao com o ECF."), 3u);
  EXPECT_TRUE(HasTrace(log, "********** dados lidos!"));
}

// The flags of each connection that ended connected, noted by the parameters-changed hook.
std::mutex g_connectionsLock;
std::vector<uint16_t> g_connections;
int32_t NoteConnection(DeviceFacade*) {
  std::lock_guard<std::mutex> hold(g_connectionsLock);
  g_connections.push_back(ConnectFlags);
  return 0;
}
std::vector<uint16_t> Connections() {
  std::lock_guard<std::mutex> hold(g_connectionsLock);
  return g_connections;
}

TEST_F(ConnectTest, PrinterCode187ReconnectsAtTheDeviceThreadsNextPollOnceTheDeadlineRanOut) {
  if (!AddPrinter(7, 9600)) GTEST_SKIP() << "no printer can be put on COM7 here";
  WriteIni("COM7", "9600");
  Build();
  {
    std::lock_guard<std::mutex> hold(g_connectionsLock);
    g_connections.clear();
  }
  device_->parametersChangedHook = &NoteConnection;
  ASSERT_EQ(1, device_->Connect(5));
  testlib::ControlClient& printer = *printers_[0]->client;
  // Within the 5000 ms after a connection the code changes nothing.
  printer.Command("clear-log");
  printer.Command("refuse 1 187 8080808080 11");
  EXPECT_EQ(187, device_->AcionaGaveta());
  EXPECT_EQ(1, device_->printerConnected.load());

  platform::SetTimeScale(50);
  ASSERT_TRUE(WaitUntil([&] { return device_->reconnectDeadline.Remaining() == 0; }));
  const std::string before = SpyLog();
  printer.Command("clear-log");
  printer.Command("refuse 1 187 8080808080 11");
  EXPECT_EQ(187, device_->AcionaGaveta());
  // The device thread's poll connects the printer again (its connections carry 128); the reply's
  // interpretation on the driver's thread ran none (it would pass 0).
  ASSERT_TRUE(WaitUntil([&] {
    std::string log = SpyLog().substr(before.size());
    return CountTrace(log, "********** Encerrando a carga de dados do ECF!") > 0;
  }));
  ASSERT_TRUE(WaitUntil([&] { return device_->printerConnected.load() == 1 && device_->connectInProgress == 0; }));
  platform::SetTimeScale(1);
  bool identified = false;
  for (const std::string& c : Commands()) identified = identified || c.find("34|I") != std::string::npos;
  EXPECT_TRUE(identified) << ::testing::PrintToString(Commands());
  EXPECT_TRUE(HasTrace(SpyLog().substr(before.size()), "********** Tenta comunicar com o ECF."));
  EXPECT_EQ(0, device_->AcionaGaveta());
  const std::vector<uint16_t> connections = Connections();
  ASSERT_EQ(2u, connections.size()) << ::testing::PrintToString(connections);
  EXPECT_EQ(5, connections[0]);
  EXPECT_NE(0, connections[1] & 128) << connections[1];
  device_->parametersChangedHook = nullptr;
}

}  // namespace
