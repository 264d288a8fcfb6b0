// Tests of the link selector: the transport chosen by the mode, the serial open at the configured
// port and speed, the DSR refusal, the acknowledged send and its monitor, and the serial re-open
// after three unacknowledged sends, over the in-memory port and against the link peer on a
// pseudo-terminal.
#include "link/link_selector.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/link_owner.h"
#include "link/link_peer_session.h"
#include "link/link_trace.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/memory_serial_port.h"
#include "settings/settings.h"
#include "support/thread_state.h"
#include "testlib/control_client.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

using platform::MemorySerialPort;
using Lines = std::vector<std::string>;

// Sleeps in real time, whatever factor platform::SetTimeScale has set, so a thread playing the
// printer keeps its pace when a test speeds the link's clock up.
void SleepRealMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Trace lines as "<prefix><text>".
class RecordingTrace : public LinkTrace {
 public:
  void TraceLine(const char* prefix, const char* text, int32_t length) override {
    // The lock lets the selector trace from one thread while another takes the lines.
    std::lock_guard<std::mutex> guard(lock_);
    // A length of 0 means the text ends at its NUL; another length is taken as it stands, so text
    // holding control bytes or lacking a terminator is recorded whole.
    lines_.push_back(std::string(prefix) + (length == 0 ? std::string(text) : std::string(text, length)));
  }
  // Hands over the lines gathered so far and leaves the record empty. Tests call it between sends
  // so that each comparison sees just the lines of the step before it; a forgotten call makes the
  // next comparison fail on older lines.
  Lines Take() {
    std::lock_guard<std::mutex> guard(lock_);
    Lines lines;
    lines.swap(lines_);
    return lines;
  }

 private:
  std::mutex lock_;
  Lines lines_;
};

// The owner as the selector sees it: a transport mode, a device thread or none, a trace.
class SelectorDevice : public LinkOwner {
 public:
  int32_t TransportMode() const override { return mode; }
  // No thread object exists in these tests; whether the owner has a device thread is answered by
  // hasThread alone.
  DeviceThread* HeldDeviceThread() const override { return nullptr; }
  bool HasDeviceThread() const override { return hasThread; }
  LinkTrace* LinkTraceTarget() override { return &trace; }
  void PumpUiMessages() override {}
  Deadline& StandbyDeadline() override { return standby; }
  FastTextState& FastTextFields() override { return fastText; }
  LinkSelector* DeviceLink() override { return nullptr; }
  int32_t ProtocolKind() override { return 1; }
  int32_t PrintNonFiscalText(const char*) override { return 0; }
  int32_t PrintNonFiscalTextOnFirstLink(const char*) override { return 0; }
  uint16_t OpenDocumentKind() const override { return 0; }
  int32_t CurrentCommandStatus() const override { return 0; }
  int32_t DeviceStatusWord() const override { return 0; }
  bool HoldFlag(int) const override { return false; }

  int32_t mode = 0;
  // While this is false the selector counts the line as lost even with its port open, so it starts
  // as true and one test switches it off.
  bool hasThread = true;
  RecordingTrace trace;
  Deadline standby{};
  FastTextState fastText;
};

// Plays the printer on the in-memory port: acknowledges each frame that ends on the line while
// acknowledging is on (the frames of these tests have no checksum byte 0x03).
class Acknowledger {
 public:
  // Starts the thread at once. It must be created after OpenSerial, which empties the record of
  // sent bytes, and it needs its own thread because Write blocks the test's thread until an answer
  // or the time-out.
  explicit Acknowledger(MemorySerialPort* port) : port_(port), thread_([this] { Loop(); }) {}
  ~Acknowledger() {
    // The loop looks at this flag once a round, so the join ends shortly after. Joining here keeps
    // the thread from touching the port or the members once they are gone.
    running_ = false;
    thread_.join();
  }
  // Off at first: a test that wants answers switches it on. It is atomic because the test's thread
  // writes it while the loop reads it.
  std::atomic<bool> acknowledge{false};

 private:
  void Loop() {
    // Frames already dealt with, counted from the start of the port's record. Should that record
    // shrink while the thread runs, this count would stay ahead and new frames would go unanswered
    // until they caught up.
    size_t seen = 0;
    while (running_) {
      std::string sent = port_->Sent();
      size_t frames = 0;
      // An ETX counts only once a byte follows it, so the ACK waits for the checksum. For 02 41 42
      // 03 nothing is counted; when 88 arrives the count becomes 1.
      for (size_t i = 0; i + 1 < sent.size(); ++i)
        if (sent[i] == '\x03') ++frames;
      // Each frame moves the count on even when acknowledging is off. A frame sent in silence is
      // thereby never answered later, when its ACK could be mistaken for the answer to a newer
      // frame.
      for (; seen < frames; ++seen)
        if (acknowledge) port_->Feed("\x06");
      SleepRealMs(1);
    }
  }
  MemorySerialPort* port_;
  std::atomic<bool> running_{true};
  // Declared last, since members are initialised in this order: the port pointer and the running
  // flag must be set before the loop starts reading them.
  std::thread thread_;
};

// The reply monitor is a plain function without a context argument, so what it records lives in
// globals, which SetUp clears for each test.
std::string g_monitorBytes;
int g_monitorCalls = 0;
void RecordMonitor(const char* bytes, int32_t count) {
  // Copies by count, so the record does not depend on a terminator or on the buffer outliving the
  // call.
  g_monitorBytes.assign(bytes, static_cast<size_t>(count));
  ++g_monitorCalls;
}

constexpr int kCom = 3;

class LinkSelectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::InstallMemorySerialPort(kCom, &memory);
    Settings().link.dsrTestEnabled = 0;
    // The count of unacknowledged sends is global, not a member of the selector. Left over from
    // another test, a count of 2 would make the first failed send here re-open the port.
    LinkFailureCount = 0;
    g_monitorBytes.clear();
    g_monitorCalls = 0;
  }
  void TearDown() override {
    // The selector goes first, while the in-memory port is still installed under it.
    selector.reset();
    platform::InstallMemorySerialPort(kCom, nullptr);
    // Some tests install a COM1 that is local to the test body and already destroyed here; the
    // registration must not outlive it.
    platform::InstallMemorySerialPort(1, nullptr);
    LinkFailureCount = 0;
    ThreadState = 0;
    platform::SetTimeScale(1);
  }
  LinkSelector& Make(int32_t mode, const char* workPath = "") {
    device.mode = mode;
    // The new selector is built before the old one is destroyed, and a reference returned by an
    // earlier call dangles from then on. Tests that look at the port between rounds therefore
    // reset the selector themselves first.
    selector.reset(new LinkSelector(&device, mode, workPath));
    return *selector;
  }
  // A serial selector open on COM3 at 9600, its records and trace cleared.
  LinkSelector& OpenSerial() {
    LinkSelector& link = Make(0);
    link.portNumber = kCom;
    link.speedSetting = 9600;
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
    EXPECT_TRUE(link.Open());
    // Clears the calls and bytes of the opening, but tests still expect OpenCount() to be 1
    // afterwards: that count runs on from the port's creation.
    memory.ClearRecords();
    memory.TakeSent();
    device.trace.Take();
    return link;
  }
  // Unanswered sends wait the byte time-out: one attempt, and the time runs 10 times faster.
  void QuickTimeouts() {
    Settings().link.sendAttempts = 1;
    // An unanswered attempt waits about 3 seconds of link time, so three attempts would take 9
    // seconds; one attempt at ten times the speed costs about 0.3 seconds of real time.
    platform::SetTimeScale(10);
  }

  testlib::TempRoot root;
  MemorySerialPort memory;
  SelectorDevice device;
  std::unique_ptr<LinkSelector> selector;

 private:
  testlib::SettingsScope settings_;
};

TEST_F(LinkSelectorTest, TheTransportModeChoosesTheActiveMemberAndItsWorkPath) {
  struct Case {
    int32_t mode;
    int member;  // 0 serial, 1 clipboard, 2 files
  };
  // Mode 7 names no transport and falls back to the serial port.
  const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    LinkSelector& link = Make(c.mode, "C:\\DUVRA\\");
    // The members have different types, so each arm is cast to their common base to give the
    // conditional one type and the comparison the right address.
    CharDevice* expected = c.member == 0   ? static_cast<CharDevice*>(&link.serial)
                           : c.member == 1 ? static_cast<CharDevice*>(&link.clipboard)
                                           : static_cast<CharDevice*>(&link.file);
    EXPECT_EQ(expected, link.ActiveMember());
    EXPECT_EQ(kNoPortNumber, link.portNumber);
    EXPECT_EQ(0, link.speedSetting);
    EXPECT_EQ(0, link.currentRate);
    EXPECT_EQ(nullptr, link.replyMonitor);
    if (c.member == 1) {
      // The path was given with a backslash at its end; the transport keeps it without one.
      EXPECT_STREQ("C:\\DUVRA", link.clipboard.workPath);
    } else if (c.member == 2) {
      EXPECT_STREQ("C:\\DUVRA", link.file.workPath);
    }
  }
}

TEST_F(LinkSelectorTest, TheBackendTableNamesEachModesTransport) {
  struct Case {
    int32_t mode;
    const char* name;
    int member;  // 0 serial, 1 clipboard, 2 files
  };
  const Case cases[] = {
      {0, "PORTA SERIAL", 0}, {1, "AREA DE TRANSFERENCIA", 1}, {2, "ARQUIVOS", 2},
      {3, "PORTA SERIAL", 0}, {-1, "PORTA SERIAL", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_STREQ(c.name, LinkBackendForMode(c.mode).name);
    LinkSelector& link = Make(c.mode);
    // Compares addresses: the selector must refer to the table's own row, not to a copy with equal
    // contents.
    EXPECT_EQ(&LinkBackendForMode(c.mode), &link.Backend());
    CharDevice* expected = c.member == 0   ? static_cast<CharDevice*>(&link.serial)
                           : c.member == 1 ? static_cast<CharDevice*>(&link.clipboard)
                                           : static_cast<CharDevice*>(&link.file);
    EXPECT_EQ(expected, link.ActiveMember());
    // A row without a remote member pointer means serial, and this holds for the modes outside the
    // table, 3 and -1, too.
    EXPECT_EQ(c.member == 0, link.Backend().remoteMember == nullptr);
  }
}

TEST_F(LinkSelectorTest, RemoteModesOpenTheirTransportAndTouchNoComPort) {
  MemorySerialPort com1;
  // The selector is given port 1, so a serial open made by mistake would land on this port and
  // show in its open count.
  platform::InstallMemorySerialPort(1, &com1);
  platform::SetTimeScale(10);  // no serving instance answers: the status waits run out fast
  for (int32_t mode : {kTransportClipboard, kTransportFiles}) {
    SCOPED_TRACE(mode);
    LinkSelector& link = Make(mode, "C:\\SERVIDOR");
    link.portNumber = 1;
    EXPECT_TRUE(link.IsLineLost());  // until opened
    EXPECT_TRUE(link.Open());
    EXPECT_FALSE(link.IsLineLost());
    // Opening puts the chosen transport beneath the framing layer, so frames now go to the active
    // member.
    EXPECT_EQ(link.ActiveMember(), link.Downstream());
    EXPECT_EQ(0, link.currentRate);
    // Taken in both modes, so the clipboard's lines cannot turn up in the next round.
    Lines lines = device.trace.Take();
    if (mode == kTransportClipboard) {
      ASSERT_FALSE(lines.empty());
      // Position 0 makes this a test of the beginning only; the rest of the line is left open.
      EXPECT_EQ(0u, lines[0].find("@ FORMATO CLIPBOARD =")) << lines[0];
    }
    link.Close();
    EXPECT_FALSE(link.IsLineLost());  // the selector never closes a remote transport
  }
  platform::SetTimeScale(1);
  EXPECT_EQ(0, com1.OpenCount());
  EXPECT_EQ(0, memory.OpenCount());
}

TEST_F(LinkSelectorTest, SerialOpensTheConfiguredPortAtTheSpeedOfItsSetting) {
  struct Case {
    int32_t setting;
    uint32_t lineRate;  // what the port was set to
    int32_t code;       // the setting afterwards
    int32_t currentRate;
  };
  // A setting is either a rate or a code from 0 to 8, and after the open it holds the code: 230400
  // becomes 6, while 7 stays 7 and gives 460800. Because a code is accepted again, the port can be
  // re-opened from the stored setting. Code 0 opens at 9600 but leaves currentRate at 0, unlike
  // code 1.
  const Case cases[] = {
      {115200, 115200, 5, 115200}, {0, 9600, 0, 0},
      {9600, 9600, 1, 9600},       {19200, 19200, 2, 19200},
      {38400, 38400, 3, 38400},    {57600, 57600, 4, 57600},
      {2, 19200, 2, 19200},        {230400, 230400, 6, 230400},
      {7, 460800, 7, 460800},      {921600, 921600, 8, 921600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    LinkSelector& link = Make(0);
    link.portNumber = kCom;
    link.speedSetting = c.setting;
    EXPECT_TRUE(link.Open());
    EXPECT_TRUE(memory.IsOpen());
    EXPECT_EQ(c.lineRate, memory.State().baudRate);
    EXPECT_EQ(c.code, link.speedSetting);
    EXPECT_EQ(c.currentRate, link.currentRate);
    EXPECT_EQ(Lines{}, device.trace.Take());
    // Destroying the selector closes the port, so the next round starts from a closed one.
    selector.reset();
    EXPECT_FALSE(memory.IsOpen());
  }
}

TEST_F(LinkSelectorTest, AnUnknownSpeedOpensAt9600AndIsTraced) {
  // A rate missing from the table, a negative number, and 9, the first value past the last code.
  for (int32_t setting : {4800, -1, 9}) {
    SCOPED_TRACE(setting);
    LinkSelector& link = Make(0);
    link.portNumber = kCom;
    link.speedSetting = setting;
    EXPECT_TRUE(link.Open());
    EXPECT_EQ(9600u, memory.State().baudRate);
    // The line runs at 9600, yet the current rate stays 0, as with setting 0; the trace line is
    // what tells the two apart.
    EXPECT_EQ(0, link.currentRate);
    char expected[120];
    std::snprintf(expected, sizeof expected,
                  "@ ********** Velocidade nao reconhecida = %d - abrindo a porta serial a 9600",
                  static_cast<int>(setting));
    EXPECT_EQ(Lines{expected}, device.trace.Take());
    selector.reset();
  }
}

TEST_F(LinkSelectorTest, PortNumberZeroIsComOneAndAMissingPortLeavesTheLineLost) {
  MemorySerialPort com1;
  platform::InstallMemorySerialPort(1, &com1);
  LinkSelector& link = Make(0);
  link.portNumber = 0;
  EXPECT_TRUE(link.Open());
  EXPECT_TRUE(com1.IsOpen());
  EXPECT_EQ(0, link.currentRate);

  // This open also matters for lifetime: com1 dies with the test body, before TearDown destroys
  // the selector, and has been closed by then.
  link.portNumber = 17;  // beyond the port layer's 16
  EXPECT_FALSE(link.Open());
  EXPECT_TRUE(link.IsLineLost());
  EXPECT_FALSE(com1.IsOpen());  // the earlier port was closed first
}

TEST_F(LinkSelectorTest, CloseDrainsAndClosesOnlyTheSerialPort) {
  LinkSelector& link = OpenSerial();
  link.Close();
  EXPECT_FALSE(memory.IsOpen());
  EXPECT_TRUE(link.IsLineLost());
  // A second close must be harmless, as the line is already lost.
  link.Close();  // already lost: nothing
  EXPECT_EQ(1, memory.OpenCount());
}

TEST_F(LinkSelectorTest, WithoutADeviceThreadTheLineIsLostAndNothingIsSent) {
  LinkSelector& link = OpenSerial();
  device.hasThread = false;
  // The port itself is still open; the missing thread alone makes the line count as lost.
  EXPECT_TRUE(link.IsLineLost());
  EXPECT_EQ(0, link.Write("AB", 2));
  EXPECT_EQ("", memory.Sent());
  // The refusal is silent, unlike the one for a low DSR, which leaves two trace lines.
  EXPECT_EQ(Lines{}, device.trace.Take());
  device.hasThread = true;
  // The port was never closed, so the line is back without another open.
  EXPECT_FALSE(link.IsLineLost());

  // Without an owner nothing but the transport counts.
  LinkSelector alone(nullptr, 0, "");
  // This selector was never opened, so its serial transport reports the loss.
  EXPECT_TRUE(alone.IsLineLost());
}

TEST_F(LinkSelectorTest, DsrLowRefusesTheSendWithNothingOnTheLine) {
  LinkSelector& link = OpenSerial();
  Settings().link.dsrTestEnabled = 1;
  memory.SetDsr(false);
  // Measured at normal speed: a send that waited for an answer would take about 3000 ms, so
  // staying below 500 shows that the refusal comes before the wait.
  uint32_t start = platform::TickCount();
  EXPECT_EQ(0, link.Write("AB", 2));
  EXPECT_LT(platform::TickCount() - start, 500u);
  EXPECT_EQ("", memory.Sent());
  EXPECT_EQ((Lines{"@ SEM SINAL DSR - Comando abaixo nao transmitido !!!", "? AB"}), device.trace.Take());
  EXPECT_EQ(0, LinkFailureCount);  // a refusal is not an unacknowledged send
  EXPECT_FALSE(link.IsDsrReady());

  // With the DSR test off the frame goes out.
  Settings().link.dsrTestEnabled = 0;
  QuickTimeouts();
  // Nobody answers, so the result is still 0; the proof that the frame went out is in the bytes.
  // The single attempt puts it there once, with the checksum 2 + 0x41 + 0x42 + 3 = 0x88.
  EXPECT_EQ(0, link.Write("AB", 2));
  EXPECT_EQ(
      "\x02"
      "AB\x03\x88",
      memory.Sent());
}

TEST_F(LinkSelectorTest, AnAcknowledgedSendReachesTheMonitorUnlessItIsADownload) {
  LinkSelector& link = OpenSerial();
  link.replyMonitor = RecordMonitor;
  Acknowledger printer(&memory);
  printer.acknowledge = true;
  EXPECT_EQ(1, link.Write("AB", 2));
  // The monitor is given the body alone, without STX, ETX or checksum.
  EXPECT_EQ("AB", g_monitorBytes);
  EXPECT_EQ(1, g_monitorCalls);
  EXPECT_EQ((Lines{"> AB", "<= ACK"}), device.trace.Take());

  // A body beginning with GS (0x1D) is treated as a download: it is sent and acknowledged as
  // usual, but the monitor's call count stays at 1.
  EXPECT_EQ(1, link.Write("\x1D"
                          "Z",
                          2));
  EXPECT_EQ(1, g_monitorCalls);
  EXPECT_EQ((Lines{"! ********** Enviando comando de DOWNLOAD",
                   "> \x1D"
                   "Z",
                   "<= ACK"}),
            device.trace.Take());
}

TEST_F(LinkSelectorTest, FormattedTextGoesAsADataFrameWithRunCompression) {
  LinkSelector& link = OpenSerial();
  Acknowledger printer(&memory);
  printer.acknowledge = true;
  // The first A goes out as it is, then ESC and 0x23 stand for its four repeats (0x1F + 4), then
  // B. The checksum covers the compressed bytes: 2 + 0x41 + 0x1B + 0x23 + 0x42 + 3 = 0xC6.
  EXPECT_EQ(1, link.Format("%s%c", "AAAAA", 'B'));
  // A command frame would carry the five A's as they are (02 41 41 41 41 41 42 03 8C).
  EXPECT_EQ(std::string("\x02\x41\x1B\x23\x42\x03\xC6", 7), memory.Sent());
  // The trace shows the text as it was before compression.
  EXPECT_EQ((Lines{"> AAAAAB", "<= ACK"}), device.trace.Take());
}

TEST_F(LinkSelectorTest, ThirdUnacknowledgedSendReopensThePort) {
  LinkSelector& link = OpenSerial();
  Acknowledger printer(&memory);
  QuickTimeouts();
  // What one failed send leaves in the trace: the framing layer's attempt and time-out, then the
  // selector's own report with the lost text.
  const Lines unacknowledged = {"> AB", "! @@@@@ timeout - nem ack nem nak",
                                "@ ********** Registro abaixo nao foi recebido pelo ECF ??? nao veio ack",
                                "? AB"};

  EXPECT_EQ(0, link.Write("AB", 2));
  EXPECT_EQ(0, link.Write("AB", 2));
  // Two failures only raise the count; the port stays open and is not opened again.
  EXPECT_EQ(2, LinkFailureCount);
  EXPECT_EQ(1, memory.OpenCount());
  EXPECT_TRUE(memory.IsOpen());
  device.trace.Take();

  // An acknowledged send in between starts the count again.
  printer.acknowledge = true;
  EXPECT_EQ(1, link.Write("AB", 2));
  EXPECT_EQ(0, LinkFailureCount);
  printer.acknowledge = false;
  // Together with the two earlier ones these make four failures, but only two in a row, so the
  // port must still have been opened just once.
  EXPECT_EQ(0, link.Write("AB", 2));
  EXPECT_EQ(0, link.Write("AB", 2));
  EXPECT_EQ(1, memory.OpenCount());
  device.trace.Take();
  // From here the record of calls covers the third failed send alone, so the Close found below
  // belongs to the re-open.
  memory.ClearRecords();

  EXPECT_EQ(0, link.Write("AB", 2));
  Lines expected = unacknowledged;
  expected.push_back("@ ********** Reabrindo a porta serial =  3");
  EXPECT_EQ(expected, device.trace.Take());
  // The re-open uses the count up, so three more failures are needed for the next one.
  EXPECT_EQ(0, LinkFailureCount);
  EXPECT_EQ(2, memory.OpenCount());
  EXPECT_TRUE(memory.IsOpen());
  std::vector<std::string> calls = memory.Calls();
  ASSERT_FALSE(calls.empty());
  size_t close = 0;
  while (close < calls.size() && calls[close] != "Close") ++close;
  ASSERT_LT(close, calls.size());
  // Open must follow Close directly, with no other call to the port in between.
  EXPECT_EQ("Open", calls[close + 1]);
  // After the first open the setting held code 1 instead of 9600; the re-open must arrive at the
  // same rate from it.
  EXPECT_EQ(9600u, memory.State().baudRate);
  EXPECT_EQ(9600, link.currentRate);

  // The port works again.
  printer.acknowledge = true;
  EXPECT_EQ(1, link.Write("AB", 2));
}

TEST_F(LinkSelectorTest, AFailedReopenIsTracedAndPortsBeyondSixteenAreTried) {
  LinkSelector& link = OpenSerial();
  QuickTimeouts();
  // The refused open is the one made by the re-open below; the explicit Open() later in this test
  // is expected to succeed again.
  memory.FailCalls(platform::SerialCall::Open, platform::kErrorAccessDenied);
  // Set by hand so that the next failed send is the third.
  LinkFailureCount = 2;
  EXPECT_EQ(0, link.Write("AB", 2));
  Lines lines = device.trace.Take();
  ASSERT_GE(lines.size(), 2u);
  // Only the last two lines are compared, since the lines of the failed send come before them.
  EXPECT_EQ((Lines{"@ ********** Reabrindo a porta serial =  3", "@ ERRO NA ABERTURA PORTA SERIAL"}),
            Lines(lines.end() - 2, lines.end()));
  EXPECT_TRUE(link.IsLineLost());
  // The count starts again even though the re-open failed.
  EXPECT_EQ(0, LinkFailureCount);

  // A port number past the port layer's (set by a detection, say): COM17 to COM20 are tried.
  EXPECT_TRUE(link.Open());
  // Changed while COM3 is open, so the new number is first used when the third failure re-opens
  // the port.
  link.portNumber = 18;
  LinkFailureCount = 2;
  device.trace.Take();
  EXPECT_EQ(0, link.Write("AB", 2));
  lines = device.trace.Take();
  // Port 18 is tried first on its own, then 17 to 20 in turn, 18 included: five failed opens with
  // two lines each, ten lines in all.
  const Lines tail = {"@ ********** Reabrindo a porta serial =  18", "@ ERRO NA ABERTURA PORTA SERIAL",
                      "! ********** Abrindo a porta serial =  17",   "@ ERRO NA ABERTURA PORTA SERIAL",
                      "! ********** Abrindo a porta serial =  18",   "@ ERRO NA ABERTURA PORTA SERIAL",
                      "! ********** Abrindo a porta serial =  19",   "@ ERRO NA ABERTURA PORTA SERIAL",
                      "! ********** Abrindo a porta serial =  20",   "@ ERRO NA ABERTURA PORTA SERIAL"};
  ASSERT_GE(lines.size(), tail.size());
  EXPECT_EQ(tail, Lines(lines.end() - static_cast<long>(tail.size()), lines.end()));
  // The search found no port, so the configured number is kept rather than left at the last one
  // tried.
  EXPECT_EQ(18, link.portNumber);
}

TEST_F(LinkSelectorTest, RemoteTransportsAreNotReopened) {
  // A shared-file transport whose directory lies under a file: nothing can be handed over.
  ASSERT_TRUE(testlib::WriteWholeFile(root.Path("blocker"), "x"));
  LinkSelector& link = Make(kTransportFiles, root.Path("blocker\\SERVIDOR").c_str());
  QuickTimeouts();
  // Opening succeeds although the directory cannot exist; the trouble shows only when something is
  // sent.
  EXPECT_TRUE(link.Open());
  device.trace.Take();
  LinkFailureCount = 2;
  EXPECT_EQ(0, link.Write("AB", 2));  // nothing handed over: no acknowledgement
  // The third failure clears the count for a remote transport too, only without a re-open.
  EXPECT_EQ(0, LinkFailureCount);
  const Lines lines = device.trace.Take();
  // The framing layer's attempt ran out and is in the trace; no serial port is re-opened.
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                   "@ ********** Registro abaixo nao foi recebido pelo ECF ??? nao veio ack"));
  for (const std::string& line : lines) EXPECT_EQ(std::string::npos, line.find("Reabrindo")) << line;
  EXPECT_EQ(0, memory.OpenCount());
  // Nor does the selector close them.
  link.Close();
  EXPECT_FALSE(link.IsLineLost());
}

// ---- against the link peer on a pseudo-terminal

// The peer's control directory, and the frames it received since its reset.
class PeerClient : public testlib::ControlClient {
 public:
  using testlib::ControlClient::ControlClient;

  // As "<verdict> <raw hex>".
  std::vector<std::string> Frames() {
    std::vector<std::string> frames;
    // Each log line is split at blanks into six fields, so a field that was empty or held a blank
    // would shift the ones after it. Entries of another kind than "frame" are passed over.
    for (const std::string& line : Command("log")) {
      std::istringstream in(line);
      std::string ms, kind, ordinal, verdict, body, raw;
      in >> ms >> kind >> ordinal >> verdict >> body >> raw;
      if (kind == "frame") frames.push_back(verdict + " " + raw);
    }
    return frames;
  }
};

// Runs the selector over a real port layer and at normal speed. The peer must be running before
// the port is opened, and the port is closed before the peer stops.
class LinkSelectorPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings().link.sendAttempts = 3;
    LinkFailureCount = 0;
    peer_.Start(root_);
    // A skip or a fatal failure inside Start() returns only from Start() itself, so SetUp has to
    // stop here on its own; otherwise it would go on without a control directory.
    if (IsSkipped() || HasFatalFailure()) return;
    port_ = peer_.Port();
    client_.reset(new PeerClient(peer_.ControlDirectory()));
    // A peer that runs outside this process keeps its state between tests; the reset drops the
    // frames and answers of earlier ones.
    client_->Command("reset");
    selector_.reset(new LinkSelector(&device_, 0, ""));
    selector_->portNumber = static_cast<uint16_t>(port_);
    selector_->speedSetting = 9600;
    ASSERT_TRUE(selector_->Open()) << "COM" << port_ << " does not open";
    device_.trace.Take();
  }

  void TearDown() override {
    selector_.reset();
    LinkFailureCount = 0;
    ThreadState = 0;
    peer_.Stop();
  }

  testlib::TempRoot root_;
  link_tests::LinkPeerSession peer_;
  int port_ = 9;
  std::unique_ptr<PeerClient> client_;
  SelectorDevice device_;
  std::unique_ptr<LinkSelector> selector_;

 private:
};

TEST_F(LinkSelectorPeerTest, ThreeNakedSendsCloseAndReopenThePort) {
  // The peer now refuses each frame, however correct. With three attempts per send, one Write puts
  // three frames on the line but counts as a single failure.
  client_->Command("default nak");
  const Lines naked = {"> AB",
                       "<# N A K",
                       "> AB",
                       "<# N A K",
                       "> AB",
                       "<# N A K",
                       "@ ********** Registro abaixo nao foi recebido pelo ECF ??? nao veio ack",
                       "? AB"};
  EXPECT_EQ(0, selector_->Write("AB", 2));
  EXPECT_EQ(naked, device_.trace.Take());
  EXPECT_EQ(0, selector_->Write("AB", 2));
  EXPECT_EQ(naked, device_.trace.Take());
  EXPECT_EQ(0, selector_->Write("AB", 2));
  // The third send leaves the same lines as the others, with the re-open after them.
  Lines third = naked;
  char reopen[64];
  std::snprintf(reopen, sizeof reopen, "@ ********** Reabrindo a porta serial =  %d", port_);
  third.push_back(reopen);
  EXPECT_EQ(third, device_.trace.Take());
  EXPECT_EQ(0, LinkFailureCount);
  EXPECT_FALSE(selector_->IsLineLost());

  // Nine frames were NAKed; the re-opened port carries the next one to the peer.
  client_->Command("default ack");
  EXPECT_EQ(1, selector_->Write("AB", 2));
  EXPECT_EQ((Lines{"> AB", "<= ACK"}), device_.trace.Take());
  std::vector<std::string> frames = client_->Frames();
  // Three sends of three attempts make nine, and the acknowledged one is the tenth; the log spans
  // the re-open.
  ASSERT_EQ(10u, frames.size());
  // The verdict is "ok" for the refused frames as well: they arrived intact, and the NAK came from
  // the scripted answer, not from a wrong checksum.
  for (const std::string& frame : frames) EXPECT_EQ("ok 0241420388", frame);
}

}  // namespace
