// Tests of the files service's fault hook: the n-th open or write fails, the disk fills up, and
// nothing is failed once the hook is gone.
#include "platform/file_faults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testlib/temp_root.h"

namespace {

using platform::FileDisposition;
using platform::kAccessRead;
using platform::kAccessReadWrite;
using platform::kInvalidFile;
using platform::kShareRead;
using platform::kShareWrite;

class FileFaultsTest : public ::testing::Test {
 protected:
  platform::FileHandle Create(const std::string& name) {
    return platform::FileOpen(root_.Path(name).c_str(), kAccessReadWrite, kShareRead | kShareWrite,
                              FileDisposition::CreateAlways);
  }
  // Writes the text to a new file, closing it: what each write answered, one after the other.
  std::vector<int32_t> WriteParts(const std::string& name, const std::vector<std::string>& parts) {
    std::vector<int32_t> answers;
    const platform::FileHandle h = Create(name);
    EXPECT_NE(kInvalidFile, h);
    for (const std::string& part : parts)
      answers.push_back(platform::FileWriteRaw(h, part.data(), static_cast<uint32_t>(part.size())));
    EXPECT_TRUE(platform::FileCloseRaw(h));
    return answers;
  }

  testlib::TempRoot root_;
};

TEST_F(FileFaultsTest, TheNthOpenOfAMatchingPathFails) {
  ASSERT_TRUE(testlib::WriteWholeFile(root_.Path("A.TXT"), "a"));
  ASSERT_TRUE(testlib::WriteWholeFile(root_.Path("B.TXT"), "b"));
  platform::FileFaults faults;
  faults.FailOpen(2, "b.txt");  // the path part is matched without regard to case
  auto opens = [&](const char* name) {
    const platform::FileHandle h =
        platform::FileOpen(root_.Path(name).c_str(), kAccessRead, kShareRead, FileDisposition::OpenExisting);
    if (h == kInvalidFile) return false;
    platform::FileCloseRaw(h);
    return true;
  };
  EXPECT_TRUE(opens("B.TXT"));
  EXPECT_TRUE(opens("A.TXT"));  // other paths do not count
  EXPECT_FALSE(opens("B.TXT"));
  EXPECT_TRUE(opens("B.TXT"));  // only the one open fails
  EXPECT_EQ(4, faults.Opens());
  // A copy opens its target: it fails as the open would, and the target stays as it was.
  faults.FailOpen(1, "B.TXT");
  EXPECT_FALSE(platform::FileCopyTo(root_.Path("A.TXT").c_str(), root_.Path("B.TXT").c_str(), false));
  EXPECT_EQ("b", testlib::ReadWholeFile(root_.Path("B.TXT")));
}

TEST_F(FileFaultsTest, TheNthWriteFailsAndStoresNothing) {
  platform::FileFaults faults;
  faults.FailWrite(2, "W.BIN");
  EXPECT_EQ((std::vector<int32_t>{3, -1, 3}), WriteParts("W.BIN", {"abc", "def", "ghi"}));
  EXPECT_EQ("abcghi", testlib::ReadWholeFile(root_.Path("W.BIN")));
  // A write fault for another path leaves this file's writes alone.
  faults.FailWrite(1, "OTHER.BIN");
  EXPECT_EQ((std::vector<int32_t>{3}), WriteParts("W.BIN", {"xyz"}));
  EXPECT_EQ("xyz", testlib::ReadWholeFile(root_.Path("W.BIN")));
  EXPECT_EQ(4, faults.Writes());
}

TEST_F(FileFaultsTest, AFullDiskCutsTheWriteThatPassesItAndRefusesTheNext) {
  ASSERT_TRUE(testlib::WriteWholeFile(root_.Path("SRC.BIN"), "0123456789"));
  platform::FileFaults faults;
  faults.SetFreeSpace(5);
  EXPECT_EQ((std::vector<int32_t>{3, 2, -1}), WriteParts("D.BIN", {"abc", "defg", "h"}));
  EXPECT_EQ("abcde", testlib::ReadWholeFile(root_.Path("D.BIN")));
  EXPECT_EQ(2, faults.DiskFullReports());
  // A copy that does not fit fails and leaves no target.
  EXPECT_FALSE(platform::FileCopyTo(root_.Path("SRC.BIN").c_str(), root_.Path("COPY.BIN").c_str(), false));
  EXPECT_FALSE(platform::PathIsFile(root_.Path("COPY.BIN").c_str()));
  EXPECT_EQ(3, faults.DiskFullReports());
  faults.SetFreeSpace(-1);
  EXPECT_EQ((std::vector<int32_t>{4}), WriteParts("D.BIN", {"full"}));
  EXPECT_TRUE(platform::FileCopyTo(root_.Path("SRC.BIN").c_str(), root_.Path("COPY.BIN").c_str(), false));
}

TEST_F(FileFaultsTest, NothingFailsOnceTheHookIsGone) {
  {
    platform::FileFaults faults;
    faults.FailOpen(1);
    faults.FailWrite(1);
    faults.SetFreeSpace(0);
  }
  EXPECT_EQ((std::vector<int32_t>{2}), WriteParts("G.BIN", {"ok"}));
  EXPECT_EQ("ok", testlib::ReadWholeFile(root_.Path("G.BIN")));
}

}  // namespace
