// The MFD driver object over a device with a scripted line: the command writer's texts and
// sequence characters through the TX/RX thread, register reads repeated while the printer is
// busy, the identification conversation, the readings' command texts and output files, the
// usage cache, the stale-data rule and the poll that takes a stale or lost printer off line.
#include "protocol/mfd_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/device_facade.h"
#include "platform/module.h"
#include "protocol/mfd_scripted_line.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/thread_state.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

using testlib::RegisterReply;
using testlib::Reply;
using testlib::ScriptedTransport;

// Hands replies to the links as the reply matching does; the records are not interpreted.
class ScriptedMfd : public MfdProtocol {
 public:
  explicit ScriptedMfd(DeviceFacade* device) : MfdProtocol(device, 0) {}
  int32_t InterpretReply(char* reply, int32_t* length) override {
    struct : ReplyHeaderHost {
      const char* ErrorText(int16_t) override { return ""; }
      const char* CodePage() override { return "ISO-8859-1"; }
      void InterruptCapture() override {}
      void RefreshReplyDeadline() override {}
    } texts;
    for (MfdLink* link : {linkA, linkB})
      MatchPendingReply(link, reply, *length, texts, &link->lastReplySequence);
    return 0;
  }
};

// Set by the fixture that runs the driver with its own reply interpretation.
bool buildRealDriver = false;

std::unique_ptr<ProtocolDriver> BuildScriptedMfd(DeviceFacade* device, int32_t, const char*) {
  if (buildRealDriver) return std::make_unique<MfdProtocol>(device, 0);
  return std::make_unique<ScriptedMfd>(device);
}

// Answers '+' to every command; a register read first gets one register reply per letter.
void AnswerAll(const std::string& w, ScriptedTransport& line) {
  const std::string command = w.substr(1, 2);
  if (command == "34")
    for (size_t i = 4; i < w.size(); ++i)
      if (std::isalpha(static_cast<unsigned char>(w[i]))) line.Queue(RegisterReply(w[0], w[i], "0000"));
  line.Queue(Reply(w[0], command.c_str(), '+'));
}

class MfdProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testlib::WriteWholeFile(root.Path("pdv\\PDV.EXE"), "program"));
    platform::SetProgramPathForTests(root.Path("pdv\\PDV.EXE").c_str());
    SetApplicationDirectory();
    Settings().windows.windowSwitch1 = Settings().windows.windowSwitch2 = 0;
    Settings().windows.silentMode = 1;
    ResetApiLogForTests();
    SetDriverFactory(&BuildScriptedMfd);
    device = std::make_unique<DeviceFacade>(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0, nullptr);
    ASSERT_TRUE(device->IsUsable());
    MfdProtocol* mfd = static_cast<MfdProtocol*>(device->driver.get());
    if (!buildRealDriver) driver = static_cast<ScriptedMfd*>(mfd);
    for (MfdLink* link : {mfd->linkA, mfd->linkB}) {
      link->transport = &line;
      link->defaultReplyTimeout = link->nextReplyTimeout = 500;
    }
    device->printerConnected = 1;
    device->statusArea.capacity.ModelLetter = 'F';
    line.responder = AnswerAll;
  }
  void TearDown() override {
    device.reset();
    ThreadState = 0;
    SetDriverFactory(nullptr);
    platform::SetProgramPathForTests("");
    SetApplicationDirectory();
  }

  // The written commands without their sequence characters.
  std::vector<std::string> Bodies() {
    std::vector<std::string> bodies;
    for (const std::string& w : line.Written()) bodies.push_back(w.substr(1));
    return bodies;
  }
  void SetCapacities(uint16_t value) {
    CapacityRecord& c = device->statusArea.capacity;
    c.PaymentMethodCapacity = c.NonFiscalTotalizerCapacity = c.IcmsRateCapacity = c.IssRateCapacity = value;
  }

  testlib::TempRoot root;
  ScriptedTransport line;
  std::unique_ptr<DeviceFacade> device;
  ScriptedMfd* driver = nullptr;

 private:
  testlib::SettingsScope settings_;
};

TEST_F(MfdProtocolTest, CommandTextsCarryTheSequenceCharacterAndTheFields) {
  EXPECT_EQ(driver->SendCommand(0, "01"), 0);
  EXPECT_EQ(driver->SendCommand(0, "34|%s", "I1"), 0);
  EXPECT_EQ(driver->SendCommand(0, "05"), 0);
  // '*' formats keep the link's position.
  EXPECT_EQ(driver->SendCommand(0, "*40"), 0);
  EXPECT_EQ(driver->SendCommand(0, "11"), 0);
  EXPECT_EQ(driver->SendCommand(0, nullptr), 0);
  // A link's first command carries '*': a register read (the clock) goes before any other
  // command, so that only a read is ever sent with '*'.
  const std::vector<std::string> written = line.Written();
  ASSERT_EQ(written.size(), 6u);
  EXPECT_EQ(written[0], "*34|I8");
  EXPECT_EQ(written[1],
            "\x80"
            "01");
  EXPECT_EQ(written[2],
            "\x81"
            "34|I1");
  EXPECT_EQ(written[3],
            "\x82"
            "05");
  EXPECT_EQ(written[4], "*40");
  EXPECT_EQ(written[5],
            "\x83"
            "11");

  // Link A, current for one call, numbers from '*' then '0'.
  EXPECT_EQ(driver->ReadRegistersOnLinkA("A2"), 0);
  EXPECT_EQ(driver->ReadRegistersOnLinkA("I"), 0);
  EXPECT_EQ(line.Written()[6], "*34|A2");
  EXPECT_EQ(line.Written()[7], "034|I");
  EXPECT_EQ(device->currentLink, driver->linkB);

  // After a reset both links start again with '*', each on a read.
  EXPECT_EQ(driver->ResetLinkState(), -1);
  driver->SendCommand(0, "11");
  driver->ReadRegistersOnLinkA("I");
  ASSERT_EQ(line.Written().size(), 11u);
  EXPECT_EQ(line.Written()[8], "*34|I8");
  EXPECT_EQ(line.Written()[9],
            "\x80"
            "11");
  EXPECT_EQ(line.Written()[10], "*34|I");
}

TEST_F(MfdProtocolTest, CommandLongerThanTheWriterBufferIsCut) {
  const std::string text(1400, 'x');
  driver->linkB->nextSequence = kLinkBFirstSequence;  // link B opened, as the identification leaves it
  driver->SendCommand(0, "25|%s", text.c_str());
  ASSERT_EQ(line.Written().size(), 1u);
  EXPECT_EQ(line.Written()[0].size(), static_cast<size_t>(kMfdCommandBufferSize - 1));
}

TEST_F(MfdProtocolTest, RegisterReadIsRepeatedWhileThePrinterIsBusy) {
  int busy = 3;
  line.responder = [&busy](const std::string& w, ScriptedTransport& l) {
    if (busy > 0) {
      --busy;
      l.Queue(Reply(w[0], "34", '-', "0193"));
    } else {
      AnswerAll(w, l);
    }
  };
  EXPECT_EQ(driver->ReadRegisters("I"), 0);
  // Each busy reply is re-sent once by the link with '*' before the driver sends again.
  const std::vector<std::string> bodies = Bodies();
  ASSERT_GE(bodies.size(), 3u);
  EXPECT_EQ(line.Written().front(), "*34|I");
  for (const std::string& b : bodies) EXPECT_EQ(b, "34|I");
  EXPECT_EQ(busy, 0);
}

TEST_F(MfdProtocolTest, IdentificationReadsTheRegistersInItsOrder) {
  struct Case {
    char model;
    int32_t flags;
    std::vector<std::string> first;
    std::vector<std::string> again;
  };
  const Case cases[] = {
      {'F',
       0,
       {"34|I", "34|U4", "34|J2G64ABCDEFG0HINJ1K1LMM1M2M4RSQTU2U4", "34|O"},
       {"34|I", "34|U4", "34|ABCDELN"}},
      {'G',
       0,
       {"34|I", "34|U4", "34|J2G64ABCD15E15FG0HINJ1K1LMM1M2M4RSQTU2U4", "34|o"},
       {"34|I", "34|U4", "34|ABCD15E15LN"}},
      {'D', 8, {"34|I", "34|J2G64I31RS", "34|O"}, {"34|I", "34|ABCDELN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    device->statusArea.capacity.ModelLetter = static_cast<uint8_t>(c.model);
    // Already at 115200 with both settings 1: no settings command.
    SerialSettingsRecord settings{};
    settings.setting1 = 5;
    settings.setting2 = 1;
    settings.setting3 = 1;
    device->block->serialSettings = settings;
    driver->RecordsLoaded = 0;
    line.written.clear();
    EXPECT_TRUE(driver->Identify(c.flags));
    EXPECT_EQ(driver->RecordsLoaded, 1);
    EXPECT_EQ(Bodies(), c.first);
    line.written.clear();
    EXPECT_TRUE(driver->Identify(0));
    EXPECT_EQ(Bodies(), c.again);
  }
}

TEST_F(MfdProtocolTest, IdentificationStopsAtAFailedReadAndProgramsTheSettings) {
  // The configuration shows other settings: the settings command follows, its result ignored.
  SerialSettingsRecord settings{};
  settings.setting1 = 3;
  settings.setting2 = 0;
  settings.setting3 = 1;
  device->block->serialSettings = settings;
  line.responder = [](const std::string& w, ScriptedTransport& l) {
    if (w.find("J2G64") != std::string::npos)
      l.Queue(Reply(w[0], "34", '-', "0001"));
    else if (w.substr(1, 2) == "67")
      l.Queue(Reply(w[0], "67", '-', "0005"));
    else
      AnswerAll(w, l);
  };
  EXPECT_FALSE(driver->Identify(0));
  EXPECT_EQ(driver->RecordsLoaded, 0);
  const std::vector<std::string> bodies = Bodies();
  ASSERT_GE(bodies.size(), 4u);
  EXPECT_EQ(bodies[2], "67|0|0|1|1|0|0");
  EXPECT_EQ(bodies[3], "34|J2G64ABCDEFG0HINJ1K1LMM1M2M4RSQTU2U4");
  EXPECT_EQ(bodies.back().substr(0, 8), "34|J2G64");  // no "O" after the failure

  // A failed reload marks the data as failed.
  driver->RecordsLoaded = 1;
  line.responder = [](const std::string& w, ScriptedTransport& l) {
    if (w.find("ABCDELN") != std::string::npos)
      l.Queue(Reply(w[0], "34", '-', "0001"));
    else
      AnswerAll(w, l);
  };
  EXPECT_FALSE(driver->Identify(0));
  EXPECT_EQ(driver->RecordsLoaded, -1);

  // "I" refused: nothing else is asked.
  line.written.clear();
  line.responder = [](const std::string& w, ScriptedTransport& l) {
    l.Queue(Reply(w[0], "34", '-', "0001"));
  };
  EXPECT_FALSE(driver->Identify(0));
  for (const std::string& b : Bodies()) EXPECT_EQ(b, "34|I");
}

TEST_F(MfdProtocolTest, ReadingsCarryTheirFormAndCodePageFields) {
  struct Case {
    const char* name;
    const char* start;
    const char* end;
    int32_t mode;
    const char* file;
    const char* expected;
  };
  const std::string rtf = root.Path("LEITURA.RTF");
  const std::string txt = root.Path("leitura.txt");
  const Case cases[] = {
      {"paper, counters", "0001", "0010", 0, nullptr, "17|0001|0010|C"},
      {"paper, dates", "01/01/2026", "31/01/2026", 0, nullptr, "18|01/01/2026|31/01/2026|C"},
      {"one bound empty", "", "31/01/2026", 0, nullptr, "18||31/01/2026|C"},
      {"rtf file mode 12", "0001", "0002", 12, rtf.c_str(), "17|0001|0002|C|RTF|CPWIN"},
      {"txt file mode 13", "0001", "0002", 13, txt.c_str(), "17|0001|0002|C|TXT|CPWIN"},
      {"mode 0x8C", "0001", "0002", 0x8C, txt.c_str(), "17|0001|0002|C|TXT|CP860"},
      {"buffer, rtf bit", "0001", "0002", 5, nullptr, "17|0001|0002|C|RTF|CPWIN"},
  };
  driver->linkB->nextSequence = kLinkBFirstSequence;  // link B opened, as the identification leaves it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    line.written.clear();
    char buffer[16];
    const bool toBuffer = c.mode != 0 && c.file == nullptr;
    driver->RunFiscalMemoryReading(c.start, c.end, 'C', c.mode, c.file, toBuffer ? buffer : nullptr,
                                   toBuffer ? sizeof buffer : 0);
    ASSERT_EQ(Bodies().size(), 1u);
    EXPECT_EQ(Bodies()[0], c.expected);
    EXPECT_EQ(driver->busyCount, 0);
    EXPECT_EQ(driver->readingInProgress, 0);
    EXPECT_EQ(driver->replyState.readingBuffer.address, nullptr);
  }

  line.written.clear();
  driver->RunDetailTapeReading("000010", "000020", 0, nullptr, nullptr, 0);
  driver->RunDetailTapeReading("01/01/2026", nullptr, 0, nullptr, nullptr, 0);
  driver->RunXReading(0, nullptr, nullptr, 0);
  driver->RunParameterReading(0, nullptr, nullptr, 0);
  const std::vector<std::string> expected = {"44|000010|000020|", "45|01/01/2026|", "15", "19"};
  EXPECT_EQ(Bodies(), expected);
}

TEST_F(MfdProtocolTest, ReadingFileIsOverwrittenUnlessAppendIsAsked) {
  const std::string path = root.Path("X.TXT");
  ASSERT_TRUE(testlib::WriteWholeFile(path, "old contents"));
  driver->RunXReading(MfdProtocol::FileReadingMode(0), path.c_str(), nullptr, 0);
  EXPECT_EQ(testlib::ReadWholeFile(path), "");

  ASSERT_TRUE(testlib::WriteWholeFile(path, "old contents"));
  driver->RunXReading(MfdProtocol::FileReadingMode(kReadingAppend), path.c_str(), nullptr, 0);
  EXPECT_EQ(testlib::ReadWholeFile(path), "old contents");
  EXPECT_TRUE(driver->readingFile.IsLineLost());  // closed

  // The buffer form clears the caller's buffer first.
  char buffer[8];
  std::memset(buffer, 'z', sizeof buffer);
  driver->RunXReading(MfdProtocol::BufferReadingMode(kReadingToFile), nullptr, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '\0'));
  EXPECT_EQ(MfdProtocol::BufferReadingMode(kReadingToFile | 1), kReadingOverLine | 1);
  EXPECT_EQ(MfdProtocol::FileReadingMode(1), 13);
}

TEST_F(MfdProtocolTest, UsageAnswersFromTheCacheWithoutSending) {
  driver->MfdUsedBytes = 1234;
  EXPECT_EQ(driver->ReadMfdUsage(), 1234u);
  EXPECT_TRUE(line.Written().empty());
  driver->MfdUsedBytes = kNoMfdUsage;
  device->block->mfd.usedBytes = 77;
  EXPECT_EQ(driver->ReadMfdUsage(), 77u);
  EXPECT_EQ(Bodies(), std::vector<std::string>{"34|S1"});
}

TEST_F(MfdProtocolTest, RefusedFiscalCommandMarksTheDataStale) {
  struct Case {
    int32_t result;
    bool cancel;
    bool stale;
  };
  const Case cases[] = {{0, false, false}, {89, false, true}, {402, false, true},  {23, true, false},
                        {58, true, false}, {96, true, false}, {-300, true, false}, {125, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    driver->RecordsLoaded = 1;
    SetCapacities(5);
    const int32_t result =
        c.cancel ? driver->ApplyStaleRuleForCancel(c.result) : driver->ApplyStaleRule(c.result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(driver->RecordsLoaded, c.stale ? -1 : 1);
    EXPECT_EQ(+device->statusArea.capacity.NonFiscalTotalizerCapacity, c.stale ? 0 : 5);
  }
  // Data not loaded: nothing changes.
  driver->RecordsLoaded = 0;
  SetCapacities(5);
  driver->ApplyStaleRule(89);
  EXPECT_EQ(driver->RecordsLoaded, 0);
  EXPECT_EQ(+device->statusArea.capacity.PaymentMethodCapacity, 5);
}

TEST_F(MfdProtocolTest, PollTakesAStalePrinterOffLine) {
  driver->RecordsLoaded = -1;
  SetCapacities(5);
  driver->PollDevice();
  EXPECT_EQ(device->printerConnected.load(), 0);
  EXPECT_EQ(device->pollEnabled, 1);
  EXPECT_EQ(device->reopenLinkOnPoll, 1);
  EXPECT_EQ(+device->statusArea.capacity.IssRateCapacity, 0);

  // A lost port: off line, capacities zeroed, reported by the port check.
  device->printerConnected = 1;
  device->pollEnabled = 0;
  driver->RecordsLoaded = 1;
  SetCapacities(5);
  EXPECT_EQ(driver->CheckPortDisconnected(), 0);
  line.lineLost = true;
  driver->PollDevice();
  EXPECT_EQ(device->printerConnected.load(), 0);
  EXPECT_EQ(device->pollEnabled, 1);
  EXPECT_EQ(+device->statusArea.capacity.PaymentMethodCapacity, 0);
  EXPECT_EQ(driver->CheckPortDisconnected(), 0);  // already off line
}

TEST_F(MfdProtocolTest, RecordWithoutSendingLeavesTheLineAlone) {
  EXPECT_EQ(driver->RecordWithoutSending(kCommandCancelSubtotalAdjustment, kCodeNotOffered), kCodeNotOffered);
  EXPECT_EQ(+driver->linkB->statusCode, kCodeNotOffered);
  EXPECT_EQ(+driver->linkB->pendingCommand, 68);
  EXPECT_TRUE(line.Written().empty());
  EXPECT_EQ(driver->GetProtocolKind(), kMfdProtocolKind);
}

// The driver with its own reply interpretation: a command accepted on the caller's link is
// followed by its register read on link A, run from inside the interpretation on the TX/RX
// thread, and keeps its own outcome.
class MfdDriverOverLineTest : public MfdProtocolTest {
 protected:
  MfdDriverOverLineTest() { buildRealDriver = true; }
  ~MfdDriverOverLineTest() override { buildRealDriver = false; }
  MfdProtocol* Driver() {
    return device->driver.get() != nullptr ? static_cast<MfdProtocol*>(device->driver.get()) : nullptr;
  }
};

TEST_F(MfdDriverOverLineTest, AcceptedCommandIsFollowedByItsRegisterReadOnTheFirstLink) {
  MfdProtocol* mfd = Driver();
  ASSERT_NE(mfd, nullptr);
  SetCapacities(5);
  mfd->RecordsLoaded = 1;
  EXPECT_EQ(mfd->SendCommand(0, "01"), 0);
  const std::vector<std::string> written = line.Written();
  // Link B opened by its register read, the command, its follow-up read on link A.
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[0], "*34|I8");
  EXPECT_EQ(written[1],
            "\x80"
            "01");
  EXPECT_EQ(written[2], "*34|A6L");
  EXPECT_EQ(+mfd->linkB->statusCode, 0);
  EXPECT_EQ(+mfd->linkB->pendingCommand, 1);
  EXPECT_EQ(device->currentLink, mfd->linkB);
  EXPECT_EQ(mfd->RecordsLoaded, 1);

  // A refused command keeps its code; the data are declared stale by the command's operation.
  line.responder = [](const std::string& w, ScriptedTransport& l) {
    if (w.substr(1, 2) == "11")
      l.Queue(Reply(w[0], "11", '-', "0089"));
    else
      AnswerAll(w, l);
  };
  EXPECT_EQ(mfd->SendCommand(0, "11"), 89);
  EXPECT_EQ(+mfd->linkB->statusCode, 89);
}

}  // namespace
