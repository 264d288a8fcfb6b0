// The connect procedure end to end against the emulated MFD printer on pseudo-terminals: the
// printer found on its port and speed (COM3 at 9600, COM7 at 115200, the other ports missing),
// the whole conversation of a connection, and the outcomes of a silent printer and a missing port.
// Natively with the printers in this process; under an emulator program only its COM7 is there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "device/device_facade.h"
#include "frame/settings.h"
#include "link/link_selector.h"
#include "link/spy_log.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "support/thread_state.h"
#include "testlib/control_client.h"
#include "testlib/temp_root.h"

#if VELTECF_IN_PROCESS_EMULATOR
#include "emulator/mfd_control.h"
#include "emulator/mfd_wire.h"
#include "emulator/pty_port.h"
#endif

namespace {

// One emulated printer: in this process (a pseudo-terminal linked as the root's COM port) or the
// emulator program's, reached through its control directory.
struct Printer {
#if VELTECF_IN_PROCESS_EMULATOR
  emulator::PtyPort pty;
  std::unique_ptr<emulator::MfdWire> wire;
  std::unique_ptr<emulator::MfdControlServer> server;
#endif
  std::unique_ptr<testlib::ControlClient> client;
  ~Printer() {
#if VELTECF_IN_PROCESS_EMULATOR
    if (server) server->Stop();
    if (wire) wire->Stop();
#endif
  }
};

class ConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedSpy_ = SpyLogFlag;
    savedSilent_ = g_silentMode;
    g_silentMode = 1;
    SpyLogFlag = 33554432;
    external_ = std::getenv("VELTECF_EMULATOR_DIR") != nullptr && *std::getenv("VELTECF_EMULATOR_DIR") != '\0';
    ASSERT_TRUE(testlib::WriteWholeFile(root_.Path("pdv\\PDV.EXE"), "program"));
    platform::SetProgramPathForTests(root_.Path("pdv\\PDV.EXE").c_str());
    SetApplicationDirectory();
    platform::SetTimeScale(10);
  }
  void TearDown() override {
    device_.reset();
    printers_.clear();
    ThreadState = 0;
    platform::SetTimeScale(1);
    platform::SetProgramPathForTests("");
    SetApplicationDirectory();
    SpyLogFlag = savedSpy_;
    g_silentMode = savedSilent_;
  }

  // A printer on COMn listening at the speed; the ports no printer was put on are missing. False
  // (the test is skipped) when this run cannot put a printer there.
  bool AddPrinter(int com, uint32_t baud) {
    auto printer = std::make_unique<Printer>();
    if (external_) {
      if (com != 7 || !printers_.empty()) return false;
      printer->client.reset(new testlib::ControlClient(std::getenv("VELTECF_EMULATOR_DIR")));
      const char* link = std::getenv("VELTECF_EMULATOR_LINK");
      if (link != nullptr && *link != '\0') root_.LinkComPort(com, link);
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
  void MissingOtherPorts() {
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
    device_ = std::make_unique<DeviceFacade>(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0,
                                             root_.Path("work").c_str());
    ASSERT_TRUE(device_->IsUsable());
  }
  std::string SpyLog() {
    CloseSpyLog(&device_->spyLog);
    std::string text = testlib::ReadWholeFile(root_.Path("work\\ESPIAO.TXT"));
    OpenSpyLog(&device_->spyLog);
    return text;
  }
  static bool HasTrace(const std::string& log, const std::string& text) {
    return log.find("== ! " + text + "\r\n") != std::string::npos;
  }
  std::vector<std::string> Commands(size_t printer = 0) { return printers_[printer]->client->Command("commands"); }

  testlib::TempRoot root_;
  std::vector<std::unique_ptr<Printer>> printers_;
  std::unique_ptr<DeviceFacade> device_;
  bool external_ = false;

 private:
  int32_t savedSpy_ = 0;
  uint8_t savedSilent_ = 0;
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

}  // namespace
