// Tests of the system log LOGSISTEMAC.txt: its place, its entries and its size bound.
#include "support/system_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "api_log_fake_device.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "support/file_wrappers.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

class SystemLogTest : public ::testing::Test {
 protected:
  testlib::TempRoot root_;
};

TEST_F(SystemLogTest, NothingIsWrittenWithoutADevice) {
  // Under Wine drive C: is the prefix's own, where other test programs' devices may have written
  // their system log: what matters is that this call adds nothing to it.
  const char* const kDefaultPlace = "C:\\duvra\\LOGSISTEMAC.txt";
  const bool existed = FileExists(kDefaultPlace);
  const std::string before = existed ? testlib::ReadWholeFile(kDefaultPlace) : std::string();
  EXPECT_EQ(0, WriteSystemLog("sem dispositivo"));
  EXPECT_EQ(existed, FileExists(kDefaultPlace));
  if (existed) {
    EXPECT_EQ(before, testlib::ReadWholeFile(kDefaultPlace));
  }
}

TEST_F(SystemLogTest, EntriesGoBesideTheWorkingPath) {
  ASSERT_TRUE(CreateOneDirectory(root_.Path("work").c_str()));
  for (const char* workingPath : {"work\\", "work"}) {
    logtest::FakeDeviceView device;
    device.workingPath = root_.Path(workingPath);
    EXPECT_EQ(0, WriteSystemLog("thread iniciada"));
    EXPECT_EQ(0, WriteSystemLog("conexão"));
  }
  EXPECT_EQ("thread iniciada\r\nconex\xE3o\r\nthread iniciada\r\nconex\xE3o\r\n",
            testlib::ReadWholeFile(root_.Path("work\\LOGSISTEMAC.txt")));
}

TEST_F(SystemLogTest, FileStartsAfreshPastOneKilobyte) {
  logtest::FakeDeviceView device;
  device.workingPath = root_.Path("");
  const std::string entry(60, 's');  // 62 bytes with CR LF
  const std::string path = root_.Path("LOGSISTEMAC.txt");
  for (uint32_t k = 1; k <= 17; ++k) {
    ASSERT_EQ(0, WriteSystemLog(entry.c_str()));
    ASSERT_EQ(62u * k, FileSizeOf(path.c_str()));
  }
  // 1054 bytes now: the next entry begins a new file.
  EXPECT_EQ(0, WriteSystemLog("novo"));
  EXPECT_EQ("novo\r\n", testlib::ReadWholeFile(path));
}

// Entries land the same whoever else handles the file between them: deleted, replaced,
// written by another handle, or held by a handle that shares no writing.
TEST_F(SystemLogTest, EntriesFollowTheFileAsOthersChangeIt) {
  logtest::FakeDeviceView device;
  device.workingPath = root_.Path("");
  const std::string path = root_.Path("LOGSISTEMAC.txt");
  ASSERT_EQ(0, WriteSystemLog("um"));
  ASSERT_EQ(0, WriteSystemLog("dois"));
  EXPECT_EQ("um\r\ndois\r\n", testlib::ReadWholeFile(path));
  // Deleted: the next entry begins a new file.
  ASSERT_TRUE(platform::FileDelete(path.c_str()));
  ASSERT_EQ(0, WriteSystemLog("tres"));
  EXPECT_EQ("tres\r\n", testlib::ReadWholeFile(path));
  // Replaced by another file of the same name, and written through another handle.
  ASSERT_TRUE(testlib::WriteWholeFile(root_.Path("other.txt"), "outro\r\n"));
  ASSERT_TRUE(platform::FileMoveTo(root_.Path("other.txt").c_str(), path.c_str(), true));
  ASSERT_EQ(0, WriteSystemLog("quatro"));
  const int32_t h = FileOpenAppend(path.c_str());
  ASSERT_NE(-1, h);
  ASSERT_EQ(0, FileWriteText(h, "alheio\r\n"));
  ASSERT_EQ(0, FileClose(h));
  ASSERT_EQ(0, WriteSystemLog("cinco"));
  EXPECT_EQ("outro\r\nquatro\r\nalheio\r\ncinco\r\n", testlib::ReadWholeFile(path));
  // Held without sharing: the entry is not written.
  const platform::FileHandle held =
      platform::FileOpen(path.c_str(), platform::kAccessRead, platform::kShareRead, platform::FileDisposition::OpenExisting);
  ASSERT_NE(platform::kInvalidFile, held);
  EXPECT_EQ(-1, WriteSystemLog("seis"));
  ASSERT_TRUE(platform::FileCloseRaw(held));
  ASSERT_EQ(0, WriteSystemLog("sete"));
  EXPECT_EQ("outro\r\nquatro\r\nalheio\r\ncinco\r\nsete\r\n", testlib::ReadWholeFile(path));
}

// Starting afresh is creating the file over the old one, which no other handle may share: while
// one holds it, even for reading with full sharing, the entry is not written and the file stays.
TEST_F(SystemLogTest, AFileHeldOpenIsNotStartedAfresh) {
  logtest::FakeDeviceView device;
  device.workingPath = root_.Path("");
  const std::string path = root_.Path("LOGSISTEMAC.txt");
  const std::string entry(60, 'h');
  for (int k = 0; k < 17; ++k) ASSERT_EQ(0, WriteSystemLog(entry.c_str()));
  const std::string full = testlib::ReadWholeFile(path);
  ASSERT_EQ(1054u, full.size());
  const platform::FileHandle held =
      platform::FileOpen(path.c_str(), platform::kAccessRead, platform::kShareRead | platform::kShareWrite,
                         platform::FileDisposition::OpenExisting);
  ASSERT_NE(platform::kInvalidFile, held);
  EXPECT_EQ(-1, WriteSystemLog("retido"));
  EXPECT_EQ(full, testlib::ReadWholeFile(path));
  ASSERT_TRUE(platform::FileCloseRaw(held));
  EXPECT_EQ(0, WriteSystemLog("liberado"));
  EXPECT_EQ("liberado\r\n", testlib::ReadWholeFile(path));
}

#if !defined(_WIN32)
// Two programs writing one system log: each entry lands whole (never cut or mixed into
// another's), however often either starts the file afresh.
TEST_F(SystemLogTest, TwoProcessesWritingOneLogKeepEachEntryWhole) {
  logtest::FakeDeviceView device;
  device.workingPath = root_.Path("");
  const std::string path = root_.Path("LOGSISTEMAC.txt");
  ASSERT_TRUE(testlib::WriteWholeFile(path, ""));
  constexpr int kEntries = 400;
  auto writeEntries = [](char who) {
    for (int i = 0; i < kEntries; ++i) {
      char text[64];
      std::snprintf(text, sizeof text, "%c-%03d processo %c linha do log", who, i, who);
      WriteSystemLog(text);
    }
  };
  const pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    writeEntries('B');
    _exit(0);
  }
  writeEntries('A');
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  const std::string log = testlib::ReadWholeFile(path);
  ASSERT_FALSE(log.empty());
  EXPECT_LE(log.size(), 1024u + 64u);
  ASSERT_EQ("\r\n", log.substr(log.size() - 2));
  size_t at = 0;
  while (at < log.size()) {
    const size_t end = log.find("\r\n", at);
    ASSERT_NE(std::string::npos, end);
    const std::string line = log.substr(at, end - at);
    ASSERT_EQ(29u, line.size()) << line;
    const char who = line[0];
    ASSERT_TRUE(who == 'A' || who == 'B') << line;
    char expected[64];
    std::snprintf(expected, sizeof expected, "%c-%s processo %c linha do log", who, line.substr(2, 3).c_str(),
                  who);
    EXPECT_EQ(expected, line);
    at = end + 2;
  }
}
#endif

TEST_F(SystemLogTest, MissingDirectoryGivesUp) {
  logtest::FakeDeviceView device;
  device.workingPath = root_.Path("nowhere\\");
  EXPECT_EQ(-1, WriteSystemLog("perdido"));
  EXPECT_FALSE(IsDirectory(root_.Path("nowhere").c_str()));
}

TEST_F(SystemLogTest, WithoutWorkingPathTheLocalDriveHoldsIt) {
  if (platform::FileRoot().empty()) GTEST_SKIP() << "would write to the real drive";
  testlib::SettingsScope settings;
  // Drives other than C exist when their folder does.
  std::filesystem::create_directories(root_.HostDirectory() + "/drive_d/Duvra");
  logtest::FakeDeviceView device;
  Settings().paths.localDrive = 'D';
  EXPECT_EQ(0, WriteSystemLog("na unidade local"));
  EXPECT_EQ("na unidade local\r\n", testlib::ReadWholeFile("D:\\DUVRA\\logsistemac.txt"));
}

}  // namespace
