// Port and speed detection over in-memory serial ports: a test printer answers the detection
// record only at its own line speed; the sweep's ports, speeds, traces, content test, port
// selector and driver swap, and the detection entry of the device object.
#include "device/printer_detection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/connection_ini.h"
#include "device/device_facade.h"
#include "link/link_selector.h"
#include "link/spy_log.h"
#include "platform/clock.h"
#include "platform/memory_serial_port.h"
#include "platform/module.h"
#include "protocol/reply_frame.h"
#include "settings/settings.h"
#include "support/byte_stream.h"
#include "support/thread_state.h"
#include "test_driver.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

using testlib::TestDriver;

const std::string kProbe = "\x1b.271}";

// A 128-character reply of a fiscal printer with the family letter at position 124.
std::string FiscalReply(char familyLetter, size_t length = 128) {
  std::string text = ".+C0001";
  text.resize(124, 'X');
  text += familyLetter;
  text.resize(length - 1, 'Y');
  text += '}';
  return text;
}

// A printer on an in-memory port: it answers each detection record that comes while the port is
// set to its speed, and notes the speed of every record it receives.
class TestPrinter {
 public:
  // The trigger is what the printer answers: the detection record, or another text.
  TestPrinter(int com, uint32_t baud, std::string reply, std::string trigger = kProbe)
      : com_(com), baud_(baud), reply_(std::move(reply)), trigger_(std::move(trigger)) {
    platform::InstallMemorySerialPort(com_, &port_);
    thread_ = std::thread([this] { Run(); });
  }
  ~TestPrinter() {
    stop_ = true;
    thread_.join();
    platform::InstallMemorySerialPort(com_, nullptr);
  }
  platform::MemorySerialPort& Port() { return port_; }
  std::vector<uint32_t> ProbeSpeeds() {
    std::lock_guard<std::mutex> hold(lock_);
    return probes_;
  }
  std::string Received() {
    std::lock_guard<std::mutex> hold(lock_);
    return received_;
  }

 private:
  void Run() {
    std::string pending;
    while (!stop_) {
      std::string bytes = port_.TakeSent();
      if (!bytes.empty()) {
        std::lock_guard<std::mutex> hold(lock_);
        received_ += bytes;
        pending += bytes;
        size_t at;
        for (at = pending.find(kProbe); at != std::string::npos; at = pending.find(kProbe, at + 1))
          probes_.push_back(port_.State().baudRate);
        while ((at = pending.find(trigger_)) != std::string::npos) {
          if (port_.State().baudRate == baud_ && !reply_.empty()) port_.Feed(reply_);
          pending.erase(0, at + trigger_.size());
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  int com_;
  uint32_t baud_;
  std::string reply_;
  std::string trigger_;
  platform::MemorySerialPort port_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<uint32_t> probes_;
  std::string received_;
};

std::atomic<int32_t> g_builtKind{0};

std::unique_ptr<ProtocolDriver> BuildTestDriver(DeviceFacade* device, int32_t kind, const char*) {
  g_builtKind = kind;
  return std::make_unique<TestDriver>(device, kind);
}

// The library's situation until the dot-matrix driver exists: only MFD drivers are built.
std::unique_ptr<ProtocolDriver> BuildMfdOnly(DeviceFacade* device, int32_t kind, const char*) {
  if (kind != kMfdProtocolKind) return nullptr;
  return std::make_unique<TestDriver>(device, kind);
}

class PrinterDetectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings().windows.silentMode = 1;
    Settings().logs.spyLogFlag = 33554432;
    Settings().link.dsrTestEnabled = 0;
    Settings().link.ctsTestEnabled = 0;
    // Every COM port of the root is missing unless a test installs a printer on it.
    for (int com = 1; com <= kDetectionPorts; ++com)
      root_.LinkComPort(com, root_.HostDirectory() + "/missing/com" + std::to_string(com));
    // DVC.INI is looked for beside the program: this test's own folder, not the test programs'
    // folder that other programs running at the same time write theirs into.
    platform::SetProgramPathForTests(root_.Path("pdv\\PDV.EXE").c_str());
    SetApplicationDirectory();
    SetDriverFactory(&BuildTestDriver);
    platform::SetTimeScale(10);
    device_ = std::make_unique<DeviceFacade>(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0,
                                             root_.Path("work").c_str());
    ASSERT_TRUE(device_->IsUsable());
    OpenSpyLog(&device_->spyLog);
  }
  void TearDown() override {
    device_.reset();
    platform::SetTimeScale(1);
    SetDriverFactory(nullptr);
    platform::SetProgramPathForTests("");
    SetApplicationDirectory();
    ThreadState = 0;
  }

  // The link last opened at a port and speed code, as the connect procedure leaves it.
  void OpenLinkAt(uint16_t port, int32_t code) {
    device_->link->portNumber = port;
    device_->link->speedSetting = code;
    device_->link->Open();
  }

  // The spy log as the device wrote it so far. It is read where it lies, never closed for the
  // read: a line traced while the log is closed is not written at all, and the device thread
  // traces while the test waits.
  std::string SpyLog() { return testlib::ReadWholeFile(root_.Path("work\\ESPIAO.TXT")); }
  static bool HasTrace(const std::string& log, const std::string& text) {
    return log.find("== ! " + text + "\r\n") != std::string::npos;
  }
  static size_t CountTrace(const std::string& log, const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find("== ! " + text + "\r\n"); at != std::string::npos;
         at = log.find("== ! " + text + "\r\n", at + 1))
      ++n;
    return n;
  }

  testlib::TempRoot root_;
  std::unique_ptr<DeviceFacade> device_;

 private:
  testlib::SettingsScope settings_;
};

TEST(DetectionSelectorTest, PortsEachSelectorAdmits) {
  const struct {
    int16_t selector;
    std::vector<int> admitted;
  } cases[] = {
      {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
      {3, {3}},
      {15, {15}},
      {48, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
      {static_cast<int16_t>(1 << 14), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
      // Every bit of the mask set: COM12 to COM20 lie beyond it.
      {0x7FF0, {12, 13, 14, 15, 16, 17, 18, 19, 20}},
      {-1, {}},
  };
  for (const auto& c : cases) {
    std::vector<int> admitted;
    for (int p = 1; p <= 20; ++p)
      if (SelectorAdmitsPort(c.selector, p)) admitted.push_back(p);
    EXPECT_EQ(c.admitted, admitted) << "selector " << c.selector;
  }
}

TEST(DetectionReplyTest, ContentTestAndFamily) {
  const struct {
    std::string reply;
    bool fiscal;
    int32_t family;
  } cases[] = {
      {FiscalReply('M'), true, kMfdProtocolKind},
      {FiscalReply('A'), true, kMatrixProtocolKind},
      {FiscalReply('C'), true, kMatrixProtocolKind},
      {FiscalReply('F'), true, kMatrixProtocolKind},
      {FiscalReply('a'), true, kMfdProtocolKind},
      {FiscalReply('G'), true, kMfdProtocolKind},
      {FiscalReply('M', 130), false, kMfdProtocolKind},  // '}' is not at 127
      {".-C0001" + FiscalReply('M').substr(7), false, kMfdProtocolKind},
      {FiscalReply('M').replace(6, 1, "2"), false, kMfdProtocolKind},
      {FiscalReply('M').substr(0, 127), false, kMfdProtocolKind},
  };
  for (const auto& c : cases) {
    uint16_t length = static_cast<uint16_t>(c.reply.size());
    EXPECT_EQ(c.fiscal, IsFiscalPrinterReply(c.reply.c_str(), length)) << c.reply;
    if (length >= 128) {
      EXPECT_EQ(c.family, DetectionReplyFamily(c.reply.c_str(), length)) << c.reply;
    }
  }
  EXPECT_EQ(0u, SpeedEntryRate(4));
  EXPECT_EQ(9600u, SpeedEntryRate(5));
  EXPECT_EQ(115200u, SpeedEntryRate(9));
  EXPECT_EQ(0u, SpeedEntryRate(230400));
}

TEST(ReplyFrameTest, CollectsOneFrameFromDotToBrace) {
  class Source : public InStream {
   public:
    explicit Source(std::string bytes) : bytes_(std::move(bytes)) {}
    uint16_t GetChar() override {
      if (at_ >= bytes_.size()) return kNoChar;
      return static_cast<uint8_t>(bytes_[at_++]);
    }

   private:
    std::string bytes_;
    size_t at_ = 0;
  };
  Source source("noise.+abc}tail.x}");
  ReplyFrame frame(&source);
  ASSERT_TRUE(frame.Receive(100));
  EXPECT_EQ(".+abc}", std::string(frame.data, frame.length));
  ASSERT_TRUE(frame.Receive(100));  // "tail" is ignored until the next '.'
  EXPECT_EQ(".x}", std::string(frame.data, frame.length));
  EXPECT_FALSE(frame.Receive(20));

  // A frame longer than the buffer keeps 1199 characters and still ends at its '}'.
  Source longSource("." + std::string(1500, 'a') + "}");
  ReplyFrame longFrame(&longSource);
  ASSERT_TRUE(longFrame.Receive(1000));
  EXPECT_EQ(1199, longFrame.length);
  EXPECT_EQ('\0', longFrame.data[1199]);
}

TEST_F(PrinterDetectionTest, FindsThePrinterOnCom3At9600AmongSilentAndMissingPorts) {
  TestPrinter silent(1, 9600, "");
  TestPrinter printer(3, 9600, FiscalReply('M'));
  uint16_t port = 0;
  uint32_t baud = 0;
  EXPECT_EQ(1, DetectPort(*device_, 0, &port, &baud));
  EXPECT_EQ(3, port);
  EXPECT_EQ(9600u, baud);
  EXPECT_EQ(3, device_->link->portNumber);
  EXPECT_EQ(1, device_->link->speedSetting);
  // Each open port got one ACK, then the record.
  EXPECT_EQ("\x06" + kProbe, silent.Received());
  EXPECT_EQ("\x06" + kProbe, printer.Received());
  EXPECT_EQ(std::vector<uint32_t>{9600}, printer.ProbeSpeeds());

  std::string log = SpyLog();
  EXPECT_TRUE(HasTrace(log, "NAO EXISTE PORTA COM2 ou porta ocupada"));
  EXPECT_TRUE(HasTrace(log, "NAO EXISTE PORTA COM20 ou porta ocupada"));
  EXPECT_TRUE(HasTrace(log, "********** Enviando registro para a Porta: COM1  Velocidade:9600"));
  EXPECT_TRUE(HasTrace(log, "********** Enviando registro para a Porta: COM3  Velocidade:9600"));
  EXPECT_TRUE(HasTrace(log, "********** Aguardando resposta Porta: COM3  Velocidade:9600"));
  EXPECT_TRUE(HasTrace(log, "********** Veio resposta na porta: COM3  Velocidade:9600"));
  EXPECT_FALSE(HasTrace(log, "********** Nenhuma porta tem  <CTS> - cabo conectado ?"));
  EXPECT_FALSE(HasTrace(log, "**********  ECF MFD !"));  // the same family: no swap
  EXPECT_EQ(kMfdProtocolKind, device_->driver->GetProtocolKind());
}

TEST_F(PrinterDetectionTest, FindsCom7At115200InTheThirdPassAndTriesThatSpeedFirstNextTime) {
  TestPrinter printer(7, 115200, FiscalReply('M'));
  OpenLinkAt(7, 1);  // last opened at 9600 baud
  uint16_t port = 0;
  uint32_t baud = 0;
  EXPECT_EQ(1, DetectPort(*device_, 0, &port, &baud));
  EXPECT_EQ(7, port);
  EXPECT_EQ(115200u, baud);
  EXPECT_EQ(5, device_->link->speedSetting);
  // Two passes at 9600 baud (the last speed, then the list's first), then 115200.
  EXPECT_EQ((std::vector<uint32_t>{9600, 9600, 115200}), printer.ProbeSpeeds());
  // The link is open again at the port and speed found.
  EXPECT_EQ(6, device_->link->serial.portIndex);
  EXPECT_EQ(115200u, printer.Port().State().baudRate);
  std::string log = SpyLog();
  EXPECT_EQ(2u, CountTrace(log, "********** Enviando registro para a Porta: COM7  Velocidade:9600"));
  EXPECT_TRUE(HasTrace(log, "********** Veio resposta na porta: COM7  Velocidade:115200"));

  // The next detection starts at the speed the link was last opened with.
  EXPECT_EQ(1, DetectPort(*device_, 0, nullptr, nullptr));
  EXPECT_EQ((std::vector<uint32_t>{9600, 9600, 115200, 115200}), printer.ProbeSpeeds());
}

TEST_F(PrinterDetectionTest, SelectorLimitsThePortsThatGetTheRecord) {
  TestPrinter com1(1, 9600, "");
  TestPrinter com2(2, 9600, "");
  TestPrinter com3(3, 9600, FiscalReply('M'));
  EXPECT_EQ(1, DetectPort(*device_, 3, nullptr, nullptr));
  EXPECT_EQ(0, com1.Port().OpenCount());
  EXPECT_EQ(0, com2.Port().OpenCount());
  EXPECT_EQ(1u, com3.ProbeSpeeds().size());

  EXPECT_EQ(1, DetectPort(*device_, 48, nullptr, nullptr));  // bits 4 and 5: not COM1 nor COM2
  EXPECT_EQ(0, com1.Port().OpenCount());
  EXPECT_EQ(0, com2.Port().OpenCount());
  EXPECT_EQ(2u, com3.ProbeSpeeds().size());

  // No port at all: nothing is sent, and the sweep stops after its first speed.
  EXPECT_EQ(0, DetectPort(*device_, -1, nullptr, nullptr));
  EXPECT_EQ(2u, com3.ProbeSpeeds().size());
  std::string log = SpyLog();
  EXPECT_EQ(1u, CountTrace(log, "********** Nenhuma porta tem  <CTS> - cabo conectado ?"));
  EXPECT_EQ(1u, CountTrace(log, "********** Nenhuma porta tem  <DSR> - ECF desligado !!!"));
}

TEST_F(PrinterDetectionTest, A130CharacterReplyIsTracedAndRefused) {
  TestPrinter printer(3, 9600, FiscalReply('M', 130));
  uint16_t port = 0;
  EXPECT_EQ(0, DetectPort(*device_, 3, &port, nullptr));
  EXPECT_EQ(0, port);
  EXPECT_EQ(0, device_->link->portNumber);  // as the device set it up: untouched
  std::string log = SpyLog();
  EXPECT_TRUE(HasTrace(log, "********** Veio resposta na porta: COM3  Velocidade:9600"));
  EXPECT_TRUE(HasTrace(log, "********** Registro nao e' de impressora fiscal"));
  // Every speed was tried in turn.
  EXPECT_EQ((std::vector<uint32_t>{9600, 115200, 19200, 38400, 57600}), printer.ProbeSpeeds());
}

TEST_F(PrinterDetectionTest, DotMatrixReplySwapsTheDriverWhenTheFactoryBuildsOne) {
  TestPrinter printer(3, 9600, FiscalReply('C'));
  EXPECT_EQ(1, DetectPort(*device_, 3, nullptr, nullptr));
  EXPECT_EQ(kMatrixProtocolKind, g_builtKind.load());
  EXPECT_EQ(kMatrixProtocolKind, device_->driver->GetProtocolKind());
  EXPECT_TRUE(HasTrace(SpyLog(), "**********  ECF matricial !"));
  // The device took the new driver's links, with link B current.
  EXPECT_EQ(device_->driver->LinkA(), device_->linkA);
  EXPECT_EQ(device_->driver->LinkB(), device_->linkB);
  EXPECT_EQ(device_->linkB, device_->currentLink);
  EXPECT_NE(nullptr, device_->linkB);

  // Back to an MFD printer: the MFD driver returns.
  TestPrinter mfd(4, 9600, FiscalReply('G'));
  EXPECT_EQ(1, DetectPort(*device_, 4, nullptr, nullptr));
  EXPECT_EQ(kMfdProtocolKind, device_->driver->GetProtocolKind());
  EXPECT_TRUE(HasTrace(SpyLog(), "**********  ECF MFD !"));
}

TEST_F(PrinterDetectionTest, DotMatrixReplyKeepsTheDriverWhenNoneCanBeBuilt) {
  SetDriverFactory(&BuildMfdOnly);
  TestPrinter printer(3, 9600, FiscalReply('A'));
  ProtocolDriver* before = device_->driver.get();
  CommandBase* linkB = device_->linkB;
  EXPECT_EQ(1, DetectPort(*device_, 0, nullptr, nullptr));
  EXPECT_EQ(before, device_->driver.get());
  EXPECT_EQ(linkB, device_->linkB);
  std::string log = SpyLog();
  EXPECT_TRUE(HasTrace(log, "**********  ECF matricial !"));
  EXPECT_TRUE(HasTrace(log, "********** Driver desta familia de ECF indisponivel - mantido o driver atual"));
}

TEST_F(PrinterDetectionTest, PortWithoutDsrGetsNoRecordButIsStillListenedTo) {
  Settings().link.dsrTestEnabled = 1;
  TestPrinter present(1, 9600, "");
  // A printer without DSR that speaks all the same (its reply follows the ACK byte).
  TestPrinter noDsr(3, 9600, FiscalReply('M'), "\x06");
  noDsr.Port().SetDsr(false);
  uint16_t port = 0;
  EXPECT_EQ(1, DetectPort(*device_, 0, &port, nullptr));
  EXPECT_EQ(3, port);
  EXPECT_EQ("\x06", noDsr.Received());
  EXPECT_TRUE(HasTrace(SpyLog(), "SEM DSR - NAO ENVIA COMANDO DE DETECCAO PARA A PORTA COM3"));
}

TEST_F(PrinterDetectionTest, PortWithoutCtsIsSkippedWhenCtsIsTested) {
  Settings().link.ctsTestEnabled = 1;
  TestPrinter printer(3, 9600, FiscalReply('M'));
  printer.Port().SetCts(false);
  EXPECT_EQ(0, DetectPort(*device_, 3, nullptr, nullptr));
  EXPECT_EQ("", printer.Received());
  std::string log = SpyLog();
  EXPECT_TRUE(HasTrace(log, "SEM CTS - NAO ENVIA COMANDO DE DETECCAO PARA A PORTA COM3"));
  EXPECT_TRUE(HasTrace(log, "********** Nenhuma porta tem  <CTS> - cabo conectado ?"));
}

TEST_F(PrinterDetectionTest, LinkLeftClosedOrReopenedAtItsOldPortWhenNothingIsFound) {
  TestPrinter silent(7, 9600, "");
  EXPECT_EQ(0, DetectPort(*device_, 7, nullptr, nullptr));
  EXPECT_EQ(-1, device_->link->serial.portIndex);  // it was closed before: it stays closed

  OpenLinkAt(7, 1);
  int opensBefore = silent.Port().OpenCount();
  EXPECT_EQ(0, DetectPort(*device_, 7, nullptr, nullptr));
  EXPECT_EQ(6, device_->link->serial.portIndex);
  EXPECT_EQ(7, device_->link->portNumber);
  EXPECT_EQ(1, device_->link->speedSetting);
  EXPECT_EQ(9600u, silent.Port().State().baudRate);
  EXPECT_GT(silent.Port().OpenCount(), opensBefore);
}

TEST_F(PrinterDetectionTest, DetectPrinterUpdatesOnlyTheIniValuesThatWereNotDetect) {
  TestPrinter printer(7, 115200, FiscalReply('M'));
  const struct {
    uint16_t iniPort;
    int32_t iniSpeed;
    uint16_t port;
    int32_t speed;
  } cases[] = {{0, 0, 0, 0}, {3, 1, 7, 5}, {0, 2, 0, 5}};
  for (const auto& c : cases) {
    device_->connection.portNumber = c.iniPort;
    device_->connection.speedCode = c.iniSpeed;
    uint16_t port = 0;
    uint32_t baud = 0;
    EXPECT_EQ(1, device_->DetectPrinter(0, &port, &baud));
    EXPECT_EQ(7, port);
    EXPECT_EQ(115200u, baud);
    EXPECT_EQ(c.port, device_->connection.portNumber);
    EXPECT_EQ(c.speed, device_->connection.speedCode);
    EXPECT_EQ(0, device_->pollSuspended);
  }
}

TEST_F(PrinterDetectionTest, ThreadStateEndsTheSweep) {
  TestPrinter printer(3, 9600, FiscalReply('M'));
  ThreadState = 1;
  EXPECT_EQ(0, DetectPort(*device_, 0, nullptr, nullptr));
  EXPECT_EQ("", printer.Received());
  ThreadState = 0;
}

}  // namespace
