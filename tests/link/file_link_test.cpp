// Tests of the shared-file transport against a serving instance played by the test: it waits
// for DVCOMANDO.TXT while DVUNLOCK.DV stands, decodes the text frame, answers the status request
// with its port and speed and other frames with a scripted reply, writing DVSTATUS.TXT through a
// temporary name. Also the transport's file rules on their own.
#include "link/file_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/link_trace.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "testlib/temp_root.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

std::string ReadHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The serving instance, as the shared-file exchange expects it to behave.
class FilePeer {
 public:
  explicit FilePeer(const std::string& hostDirectory) : dir_(hostDirectory) {
    fs::create_directories(dir_);
    thread_ = std::thread([this] { Run(); });
  }
  ~FilePeer() {
    stop_ = true;
    thread_.join();
  }
  // The reply (line bytes between STX and ETX) for the next data frame.
  void ReplyWith(const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    reply_ = body;
  }
  std::vector<std::string> Commands() {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
  }

 private:
  static std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : bytes) {
      text += digits[c >> 4];
      text += digits[c & 15];
    }
    return text;
  }
  static std::string Unhex(const std::string& text) {
    std::string bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
      bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
  }
  void Answer(const std::string& body) {
    std::ofstream(dir_ / "DVSTATUS.tmp", std::ios::binary) << "." << '\x02' << Hex(body) << '\x03' << "}";
    fs::rename(dir_ / "DVSTATUS.tmp", dir_ / "DVSTATUS.TXT");
  }
  void Run() {
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (!fs::exists(dir_ / "DVUNLOCK.DV") || !fs::exists(dir_ / "DVCOMANDO.TXT")) continue;
      std::string text = ReadHost(dir_ / "DVCOMANDO.TXT");
      fs::remove(dir_ / "DVCOMANDO.TXT");
      std::string reply;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        commands_.push_back(text);
        reply = reply_;
      }
      // ESC '.' STX pairs ETX '}'
      if (text.size() < 5 || text[0] != '\x1b' || text[2] != '\x02') continue;
      std::string body = Unhex(text.substr(3, text.size() - 5));
      if (body == "*??") {
        Answer("*--|3|0|2|115200|");
      } else if (!reply.empty()) {
        Answer(reply);
      }
    }
  }

  fs::path dir_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string reply_;
  std::vector<std::string> commands_;
  std::thread thread_;
};

class FileLinkTest : public ::testing::Test {
 protected:
  FileLinkTest() {
    workPath = root.Path("SERVIDOR");
    host = platform::HostPath(workPath.c_str());
    fs::create_directories(host);
    link.SetWorkPath((workPath + "\\").c_str());
  }
  testlib::TempRoot root;
  std::string workPath;
  fs::path host;
  FileLink link;
};

TEST_F(FileLinkTest, OpenAsksTheServingInstanceForItsPort) {
  FilePeer peer(host.string());
  EXPECT_TRUE(link.Open());
  EXPECT_FALSE(link.IsLineLost());
  EXPECT_EQ(2, link.serverPort);
  EXPECT_EQ(115200, link.serverSpeed);
  EXPECT_TRUE(link.IsDsrReady());
  EXPECT_TRUE(link.IsCtsReady());
  ASSERT_FALSE(peer.Commands().empty());
  EXPECT_EQ("\x1b." + Bytes({0x02}) + "2A3F3F" + Bytes({0x03}) + "}", peer.Commands()[0]);
  // The write was announced and is over.
  EXPECT_TRUE(fs::exists(host / "DVUNLOCK.DV"));
  EXPECT_FALSE(fs::exists(host / "DVLOCK.DV"));
}

TEST_F(FileLinkTest, AFrameGoesOverAndItsReplyComesBackWithItsChecksum) {
  FilePeer peer(host.string());
  ASSERT_TRUE(link.Open());
  peer.ReplyWith("12");
  for (int b : std::initializer_list<int>{0x02, 'A', 'B', 0x03, 0x88})
    link.WriteChar(static_cast<uint8_t>(b));
  EXPECT_EQ(0x06, link.GetChar());  // the imitated acknowledgement
  std::string got;
  const uint32_t start = platform::TickCount();
  while (got.size() < 5 && platform::TickCount() - start < 3000) {
    uint16_t c = link.GetChar();
    if (c != kNoChar) got += static_cast<char>(c);
  }
  EXPECT_EQ(Bytes({0x02, '1', '2', 0x03, 0x02 + '1' + '2' + 0x03}), got);
  EXPECT_EQ("\x1b." + Bytes({0x02}) + "4142" + Bytes({0x03}) + "}", peer.Commands().back());
}

TEST_F(FileLinkTest, ACommandRemovesAnOldAnswer) {
  std::ofstream(host / "DVSTATUS.TXT") << ".0203}";
  EXPECT_EQ(1, link.WriteCommand("x"));
  EXPECT_FALSE(fs::exists(host / "DVSTATUS.TXT"));
  char text[kRemoteBufferSize];
  EXPECT_EQ(0, link.ReadStatus(FileLink::kStatusFile, text, sizeof text));
  EXPECT_EQ("x", ReadHost(host / "DVCOMANDO.TXT"));
}

class Lines : public LinkTrace {
 public:
  void TraceLine(const char* prefix, const char* text, int32_t) override {
    lines.push_back(std::string(prefix) + text);
  }
  std::vector<std::string> lines;
};

TEST_F(FileLinkTest, AOneByteStatusFileIsReportedAndKeptUnderItsReadingName) {
  std::ofstream(host / "DVSTATUS.TXT") << ".";
  char text[kRemoteBufferSize];
  EXPECT_EQ(-1, link.ReadStatus(FileLink::kStatusFile, text, sizeof text));
  EXPECT_TRUE(fs::exists(host / "DVSTATUS.DV"));
  EXPECT_FALSE(fs::exists(host / "DVSTATUS.TXT"));
  EXPECT_EQ(-1, link.ReadStatus(FileLink::kStatusFile, text, 100));  // too small a buffer
  // The next answer is read all the same: the reading name left behind is replaced.
  std::ofstream(host / "DVSTATUS.TXT") << ".0203}";
  EXPECT_EQ(6, link.ReadStatus(FileLink::kStatusFile, text, sizeof text));
  EXPECT_STREQ(".0203}", text);
  EXPECT_FALSE(fs::exists(host / "DVSTATUS.DV"));
}

TEST_F(FileLinkTest, AnAnnouncedWriteMakesTheCommandReadWait) {
  std::ofstream(host / "DVLOCK.DV") << "";
  std::ofstream(host / "DVCOMANDO.TXT") << "\x1b.3238}";
  char text[kRemoteBufferSize];
  const uint32_t start = platform::TickCount();
  EXPECT_EQ(-3, link.ReadStatus(FileLink::kCommandFile, text, sizeof text));
  EXPECT_GE(platform::TickCount() - start, 240u);
  EXPECT_TRUE(fs::exists(host / "DVCOMANDO.TXT"));
  // A lock left behind is replaced by the next write's rename.
  std::ofstream(host / "DVUNLOCK.DV") << "";
  EXPECT_EQ(1, link.WriteCommand("y"));
  EXPECT_TRUE(fs::exists(host / "DVUNLOCK.DV"));
  EXPECT_FALSE(fs::exists(host / "DVLOCK.DV"));
}

TEST_F(FileLinkTest, AFrameThatCannotBeWrittenIsNotAcknowledged) {
  // The work path lies under a file: no command file can be created there.
  std::ofstream(host / "blocker") << "x";
  link.SetWorkPath((workPath + "\\blocker\\sub").c_str());
  link.open = 1;
  for (int b : std::initializer_list<int>{0x02, 'A', 0x03}) link.WriteChar(static_cast<uint8_t>(b));
  EXPECT_EQ(kNoChar, link.GetChar());
}

}  // namespace
