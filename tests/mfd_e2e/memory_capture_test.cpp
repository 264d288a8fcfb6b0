// The MFD driver's memory captures against the emulated printer's memory images on COM7: the
// basic software, the fiscal memory and the FMFD area into their work files and then their .BIN
// files, the detail-tape memory in its two parts, a capture stopped, ended by the printer,
// interrupted, continued behind a partial file, held back while a command awaits its reply, and
// refused for a serial text that would leave the capture directory. Every request the printer
// got stays inside one 512-byte section of its memory. Native only: the captures are the
// device's own operations, not exports.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "device/device_facade.h"
#include "emulated_printer.h"
#include "platform/clock.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "protocol/mfd_memory_capture.h"
#include "testlib/temp_root.h"

namespace {

using e2e::EmulatedPrinterTest;

constexpr char kSerial[] = "EM010000000000000001";
constexpr uint32_t kCaptureWaitMs = 60000;

// What the callbacks saw, for the test's thread.
std::atomic<int> g_finals{0};
std::atomic<int> g_progress{0};
std::atomic<int> g_finalState{99};
std::atomic<uint32_t> g_finalReceived{0};
std::atomic<uint32_t> g_finalTotal{0};
std::atomic<uint32_t> g_firstReceived{0xFFFFFFFFu};
std::atomic<uint32_t> g_lastReceived{0};

void OnProgress(CaptureChannel* channel) {
  if (g_progress.fetch_add(1) == 0) g_firstReceived = channel->received;
  g_lastReceived = channel->received;
}

void OnFinal(CaptureChannel* channel) {
  g_finalState = channel->State();
  g_finalReceived = channel->received;
  g_finalTotal = channel->total;
  g_finals.fetch_add(1);
}

struct Request {
  int type;
  uint32_t offset;
  uint32_t length;
};

class MemoryCaptureTest : public EmulatedPrinterTest {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the captures are device operations: tested natively";
#endif
    QuietWindows();
    ReachPrinter();
    if (IsSkipped() || HasFatalFailure()) return;
    g_finals = 0;
    g_progress = 0;
    g_finalState = 99;
    g_firstReceived = 0xFFFFFFFFu;
    g_lastReceived = 0;
  }

  void TearDown() override {
    device_.reset();
    LeavePrinter();
  }

  void Connect() {
    device_ = std::make_unique<DeviceFacade>(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0,
                                             root_.Path("work").c_str());
    ASSERT_TRUE(device_->IsUsable());
    ASSERT_EQ(1, device_->Connect(0));
    client_->Command("memory-clear");
  }

  // The command awaiting its reply, as a caller's exchange sets it: under the line's lock.
  void SetReplyCommand(uint16_t command) {
    LineLockHold line(device_->LineExchangeLock());
    device_->StatusArea().ReplyCommand = command;
  }

  void Control(const std::string& line) {
    std::vector<std::string> reply = client_->Command(line);
    (void)reply;
  }

  // The work directory of the printer's captures.
  std::string Folder() const {
    return root_.Path(std::string("work\\") + kSerial);
  }
  std::string InFolder(const std::string& name) const {
    return Folder() + "\\" + name;
  }

  // The printer's image of a memory, as it writes it out.
  std::string Image(int type) {
    const std::string host = root_.HostDirectory() + "/image" + std::to_string(type) + ".img";
    Control("memory-image " + std::to_string(type) + " " + host);
    std::ifstream in(host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::vector<Request> Requests() {
    std::vector<Request> requests;
    for (const std::string& line : client_->Command("memory-requests")) {
      std::istringstream in(line);
      Request r{};
      if (in >> r.type >> r.offset >> r.length) requests.push_back(r);
    }
    return requests;
  }

  // Waits for the final callback (count of them) or the time limit.
  bool WaitForFinal(int count = 1, uint32_t ms = kCaptureWaitMs) {
    for (uint32_t waited = 0; waited < ms && g_finals.load() < count; waited += 10) platform::SleepMs(10);
    return g_finals.load() >= count;
  }

  bool WaitForProgress(int count, uint32_t ms = kCaptureWaitMs) {
    for (uint32_t waited = 0; waited < ms && g_progress.load() < count; waited += 10) platform::SleepMs(10);
    return g_progress.load() >= count;
  }

  bool Exists(const std::string& path) {
    return platform::PathIsFile(path.c_str());
  }
  size_t TmpFiles() {
    return platform::FindFiles((Folder() + "\\*.TMP").c_str()).size();
  }

  // Every request stays inside one 512-byte section and asks for 1 to 512 bytes.
  void ExpectWithinSections(const std::vector<Request>& requests) {
    for (const Request& r : requests) {
      EXPECT_GE(r.length, 1u) << r.type << " " << r.offset;
      EXPECT_LE(r.length, 512u) << r.type << " " << r.offset;
      EXPECT_EQ(r.offset / 512, (r.offset + r.length - 1) / 512)
          << r.type << " " << r.offset << " " << r.length;
    }
  }

  std::unique_ptr<DeviceFacade> device_;
};

using StartOperation = bool (DeviceFacade::*)(int32_t, char*, CaptureCallback, CaptureCallback);

struct WorkFileCase {
  const char* what;
  int type;
  StartOperation start;
  const char* workFile;
  const char* binFile;
};

TEST_F(MemoryCaptureTest, EachMemoryBecomesItsBinFileEqualToThePrintersImage) {
  // Sizes that end inside a 512-byte section, and the FMFD area's full 16384 bytes.
  Control("memory 0 100300");
  Control("memory 6 70001");
  ASSERT_NO_FATAL_FAILURE(Connect());
  const WorkFileCase cases[] = {
      {"basic software", 0, &DeviceFacade::StartCaptureSb, "SB.TMP", "SB.BIN"},
      {"fiscal memory", 6, &DeviceFacade::StartCaptureMf, "MF.TMP", "MF.BIN"},
      {"FMFD area", 8, &DeviceFacade::StartCaptureFmfd, "FMFD.TMP", "FMFD.BIN"},
  };
  // An older image is replaced.
  ASSERT_TRUE(testlib::WriteWholeFile(InFolder("SB.BIN"), "an older image"));
  for (const WorkFileCase& c : cases) {
    SCOPED_TRACE(c.what);
    g_finals = 0;
    g_progress = 0;
    client_->Command("memory-clear");
    char name[260] = "";
    ASSERT_TRUE((device_.get()->*c.start)(0, name, OnProgress, OnFinal));
    // The empty buffer received the default work file.
    EXPECT_EQ(InFolder(c.workFile), name);
    ASSERT_TRUE(WaitForFinal());
    EXPECT_EQ(kCaptureComplete, g_finalState.load());
    const std::string image = Image(c.type);
    ASSERT_FALSE(image.empty());
    const std::string captured = testlib::ReadWholeFile(InFolder(c.binFile));
    EXPECT_EQ(image.size(), captured.size());
    EXPECT_TRUE(image == captured) << "the .BIN file differs from the printer's image";
    EXPECT_EQ(image.size(), g_finalReceived.load());
    EXPECT_FALSE(Exists(InFolder(c.workFile)));
    EXPECT_EQ(1, g_finals.load());
    const std::vector<Request> requests = Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(0u, requests.front().offset);
    EXPECT_EQ(512u, requests.front().length);
    ExpectWithinSections(requests);
    for (const Request& r : requests) EXPECT_EQ(c.type, r.type);
  }
  EXPECT_EQ(0u, TmpFiles());
}

TEST_F(MemoryCaptureTest, ADetailTapeCaptureWithoutItsUsedSizesDoesNotStart) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  // The register read of the two used sizes is refused (also when the link sends it again): state
  // 0, the final callback, false.
  Control("refuse 10 2 8080808080 34");
  EXPECT_FALSE(device_->StartCaptureBin(0, nullptr, OnProgress, OnFinal));
  EXPECT_EQ(1, g_finals.load());
  EXPECT_EQ(kCaptureIdle, g_finalState.load());
  EXPECT_EQ(0, g_progress.load());
  platform::SleepMs(300);
  EXPECT_TRUE(Requests().empty());
  EXPECT_FALSE(Exists(InFolder("EMULADA~.BIN")));
}

TEST_F(MemoryCaptureTest, RepeatedAndSpoiltBlocksLeaveTheImageWhole) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  // Each of the next replies goes out twice (the copy comes behind: its offset is no longer the
  // one asked for), and two blocks come with a wrong sum (asked for again).
  Control("duplicate 5");
  Control("memory-bad-sum 2");
  char name[260] = "";
  ASSERT_TRUE(device_->StartCaptureFmfd(0, name, OnProgress, OnFinal));
  ASSERT_TRUE(WaitForFinal());
  EXPECT_EQ(kCaptureComplete, g_finalState.load());
  EXPECT_TRUE(Image(8) == testlib::ReadWholeFile(InFolder("FMFD.BIN")));
  EXPECT_EQ(16384u, g_finalReceived.load());
  const std::vector<Request> requests = Requests();
  // The 32 sections in order, each spoilt one asked for again (a spoilt copy may cost one more).
  EXPECT_GE(requests.size(), 34u);
  uint32_t expected = 0;
  for (const Request& r : requests) {
    if (r.offset == expected) expected += 512;
    EXPECT_TRUE(r.offset == expected || r.offset + 512 == expected) << r.offset;
  }
  EXPECT_EQ(16384u, expected);
  ExpectWithinSections(requests);
}

TEST_F(MemoryCaptureTest, TheDetailTapeMemoryComesInTwoPartsIntoBinAndMin) {
  Control("memory 2 70000");
  Control("memory 3 30001");
  ASSERT_NO_FATAL_FAILURE(Connect());
  char name[260] = "";
  ASSERT_TRUE(device_->StartCaptureBin(0, name, OnProgress, OnFinal));
  // The memory's serial text from register S names the files.
  EXPECT_EQ(InFolder("EMULADA~.BIN"), name);
  ASSERT_TRUE(WaitForFinal());
  EXPECT_EQ(kCaptureComplete, g_finalState.load());
  const std::string first = testlib::ReadWholeFile(InFolder("EMULADA~.BIN"));
  const std::string second = testlib::ReadWholeFile(InFolder("EMULADA~.MIN"));
  EXPECT_EQ(70000u, first.size());
  EXPECT_EQ(30001u, second.size());
  EXPECT_TRUE(Image(2) == first);
  EXPECT_TRUE(Image(3) == second);
  // One final callback, at the end of the second part, with the progress of both.
  platform::SleepMs(200);
  EXPECT_EQ(1, g_finals.load());
  EXPECT_EQ(100001u, g_finalReceived.load());
  EXPECT_EQ(100001u, g_finalTotal.load());
  const std::vector<Request> requests = Requests();
  ExpectWithinSections(requests);
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(2, requests.front().type);
  EXPECT_EQ(3, requests.back().type);
  EXPECT_EQ(0u, TmpFiles());
}

TEST_F(MemoryCaptureTest, AnInterruptedDetailTapeCaptureContinuesBehindItsPartialFile) {
  Control("memory 2 5000");
  Control("memory 3 2000");
  ASSERT_NO_FATAL_FAILURE(Connect());
  // The first 1000 bytes were captured before: the next request asks for the 24 bytes up to the
  // section's end, then for whole sections.
  const std::string image = Image(2);
  ASSERT_TRUE(testlib::WriteWholeFile(InFolder("EMULADA~.BIN"), image.substr(0, 1000)));
  client_->Command("memory-clear");
  ASSERT_TRUE(device_->StartCaptureBin(0, nullptr, OnProgress, OnFinal));
  ASSERT_TRUE(WaitForFinal());
  EXPECT_EQ(kCaptureComplete, g_finalState.load());
  EXPECT_EQ(1000u, g_firstReceived.load());
  EXPECT_TRUE(image == testlib::ReadWholeFile(InFolder("EMULADA~.BIN")));
  EXPECT_TRUE(Image(3) == testlib::ReadWholeFile(InFolder("EMULADA~.MIN")));
  const std::vector<Request> requests = Requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(1000u, requests[0].offset);
  EXPECT_EQ(24u, requests[0].length);
  EXPECT_EQ(1024u, requests[1].offset);
  EXPECT_EQ(512u, requests[1].length);
  ExpectWithinSections(requests);
}

TEST_F(MemoryCaptureTest, AStoppedCaptureDeletesItsWorkFile) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  Control("delay 20");  // slow blocks: the stop comes while the capture runs
  ASSERT_TRUE(device_->StartCaptureSb(0, nullptr, OnProgress, OnFinal));
  ASSERT_TRUE(WaitForProgress(5));
  EXPECT_TRUE(Exists(InFolder("SB.TMP")));
  device_->StopCaptureSb();
  ASSERT_TRUE(WaitForFinal());
  EXPECT_EQ(kCaptureStopped, g_finalState.load());
  EXPECT_FALSE(Exists(InFolder("SB.TMP")));
  EXPECT_FALSE(Exists(InFolder("SB.BIN")));
  // Nothing more is asked for.
  const size_t asked = Requests().size();
  platform::SleepMs(300);
  EXPECT_EQ(asked, Requests().size());
}

TEST_F(MemoryCaptureTest, ThePrintersEndOfTransferGivesMinusThreeAndDeletesTheWorkFile) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  Control("memory-end 6 20480");
  ASSERT_TRUE(device_->StartCaptureMf(0, nullptr, OnProgress, OnFinal));
  ASSERT_TRUE(WaitForFinal());
  EXPECT_EQ(kCapturePrinterEnded, g_finalState.load());
  EXPECT_EQ(20480u, g_finalReceived.load());
  EXPECT_FALSE(Exists(InFolder("MF.TMP")));
  EXPECT_FALSE(Exists(InFolder("MF.BIN")));
  EXPECT_EQ(20480u, Requests().back().offset);
}

TEST_F(MemoryCaptureTest, AWorkFileThatCannotBeWrittenOrOpenedEndsTheCapture) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  {
    // The third block's write fails: -2, and the work file goes.
    platform::FileFaults faults;
    faults.FailWrite(3, "SB.TMP");
    ASSERT_TRUE(device_->StartCaptureSb(0, nullptr, OnProgress, OnFinal));
    ASSERT_TRUE(WaitForFinal());
    EXPECT_EQ(kCaptureWriteFailed, g_finalState.load());
    EXPECT_EQ(1024u, g_finalReceived.load());
    EXPECT_FALSE(Exists(InFolder("SB.TMP")));
    EXPECT_FALSE(Exists(InFolder("SB.BIN")));
  }
  {
    // The work file does not open: the start answers false with -1, and nothing is asked for.
    platform::FileFaults faults;
    faults.FailOpen(1, "FMFD.TMP");
    client_->Command("memory-clear");
    EXPECT_FALSE(device_->StartCaptureFmfd(0, nullptr, OnProgress, OnFinal));
    EXPECT_EQ(2, g_finals.load());
    EXPECT_EQ(kCaptureNotOpened, g_finalState.load());
    platform::SleepMs(300);
    EXPECT_TRUE(Requests().empty());
  }
}

TEST_F(MemoryCaptureTest, AnInterruptionEndsTheTransferUnderWay) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  Control("delay 20");
  ASSERT_TRUE(device_->StartCaptureSb(0, nullptr, OnProgress, OnFinal));
  ASSERT_TRUE(WaitForProgress(5));
  // ACK CAN on the line: the printer ends the transfer at the next request.
  EXPECT_EQ(2000u, device_->InterruptCapture());
  ASSERT_TRUE(WaitForFinal());
  EXPECT_EQ(kCapturePrinterEnded, g_finalState.load());
  EXPECT_FALSE(Exists(InFolder("SB.TMP")));
}

TEST_F(MemoryCaptureTest, AWaitingStartReturnsWhenTheCaptureEnded) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_TRUE(device_->StartCaptureFmfd(kCaptureWaitForEnd, nullptr, OnProgress, OnFinal));
  EXPECT_EQ(1, g_finals.load());
  EXPECT_EQ(kCaptureComplete, g_finalState.load());
  EXPECT_TRUE(Exists(InFolder("FMFD.BIN")));
}

TEST_F(MemoryCaptureTest, NoBlockIsAskedForWhileACommandAwaitsItsReply) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  // The command's send and its reply hold the line's lock while they set and clear the field,
  // which the device thread's poll reads.
  SetReplyCommand(15);
  ASSERT_TRUE(device_->StartCaptureFmfd(0, nullptr, OnProgress, OnFinal));
  platform::SleepMs(600);
  EXPECT_TRUE(Requests().empty());
  SetReplyCommand(0);
  ASSERT_TRUE(WaitForFinal());
  EXPECT_EQ(kCaptureComplete, g_finalState.load());
}

TEST_F(MemoryCaptureTest, ASerialTextThatWouldLeaveTheCaptureFolderIsRefused) {
  // A fabrication number of 20 characters (an MFD printer's) that climbs out of the folder.
  Control("fabrication EM01\\..\\..\\000000001");
  ASSERT_NO_FATAL_FAILURE(Connect());
  char name[260] = "";
  EXPECT_FALSE(device_->StartCaptureSb(0, name, OnProgress, OnFinal));
  EXPECT_EQ(1, g_finals.load());
  EXPECT_EQ(kCaptureNotOpened, g_finalState.load());
  EXPECT_STREQ("", name);
  EXPECT_FALSE(device_->StartCaptureBin(0, nullptr, OnProgress, OnFinal));
  EXPECT_EQ(kCaptureNotOpened, g_finalState.load());
  platform::SleepMs(300);
  EXPECT_TRUE(Requests().empty());
  EXPECT_FALSE(Exists(root_.Path("SB.TMP")));
  EXPECT_FALSE(Exists(root_.Path("00000001\\SB.TMP")));
}

TEST_F(MemoryCaptureTest, TheFiscalMemoryLetterNamesItsWorkFile) {
  Control("fabrication EM010000000000000001A");
  Control("memory 6 3000");
  ASSERT_NO_FATAL_FAILURE(Connect());
  char name[260] = "";
  ASSERT_TRUE(device_->StartCaptureMf(0, name, OnProgress, OnFinal));
  // The letter is not part of the serial text.
  EXPECT_EQ(InFolder("MFA.TMP"), name);
  ASSERT_TRUE(WaitForFinal());
  EXPECT_TRUE(Image(6) == testlib::ReadWholeFile(InFolder("MFA.BIN")));
}

}  // namespace
