// Tests of the files service: the path mapping, the sharing rules, moves, searches and
// creation times.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file_faults.h"
#include "testlib/temp_root.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using platform::FileDisposition;
using platform::kAccessRead;
using platform::kAccessReadWrite;
using platform::kAccessWrite;
using platform::kInvalidFile;
using platform::kShareNone;
using platform::kShareRead;
using platform::kShareWrite;

// Deletion is not among the shared rights. MovesReplaceOnlyWhenAsked depends on that: it holds a
// file open with this value and expects the move to be refused.
constexpr uint32_t kShareAll = kShareRead | kShareWrite;

// Gives each test a root of its own and keeps a list of the handles it has open. A failed ASSERT
// leaves the test body early, and several tests hold a file open to their end on purpose; TearDown
// closes what is left in both cases.
class FilesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // This runs before the fixture's members are destroyed, so the files are closed while root_
    // still exists. The results are not checked, because Close has already taken out the handles
    // whose closing matters to a test.
    for (platform::FileHandle h : open_) platform::FileCloseRaw(h);
  }

  // Only a successful open is recorded. A test can therefore expect kInvalidFile from a refused
  // open without leaving an entry that TearDown would try to close.
  platform::FileHandle Open(const std::string& path, uint32_t access, uint32_t share,
                            FileDisposition disposition = FileDisposition::OpenExisting) {
    platform::FileHandle h = platform::FileOpen(path.c_str(), access, share, disposition);
    if (h != kInvalidFile) open_.push_back(h);
    return h;
  }

  // Tests close through this method, not through FileCloseRaw directly. Otherwise the handle would
  // stay in open_ and be closed a second time at the end, when its number might already stand for
  // another open file.
  void Close(platform::FileHandle h) {
    EXPECT_TRUE(platform::FileCloseRaw(h));
    open_.erase(std::remove(open_.begin(), open_.end(), h), open_.end());
  }

  // An empty file root means that Windows paths go to the system unchanged. The tests that compare
  // host paths ask this first and skip, since there is no mapping to compare.
  bool MappingTested() const { return !platform::FileRoot().empty(); }

  testlib::TempRoot root_;
  std::vector<platform::FileHandle> open_;
};

TEST_F(FilesTest, MapsDrivesSeparatorsAndRelativePathsUnderTheRoot) {
  if (!MappingTested()) GTEST_SKIP() << "Windows paths are used as they stand";
  const std::string host = root_.HostDirectory();
  struct Case {
    const char* path;
    const char* expected;  // below the root
  };
  // No row's file is created here, so the components keep their case as written and only the drive
  // letter is lowered. In "C:\a\.\b\..\c" the "." drops out and ".." takes "b" away, which leaves
  // "/drive_c/a/c". A ".." at the top stays at the drive's folder, and "d:rel.txt" starts from the
  // root of its drive. One trailing separator is kept, while a doubled one inside the path becomes
  // one.
  const Case cases[] = {
      {"C:\\DUVRA\\RFD\\X.BIN", "/drive_c/DUVRA/RFD/X.BIN"},
      {"c:\\a\\b.txt", "/drive_c/a/b.txt"},
      {"D:\\dados\\f.txt", "/drive_d/dados/f.txt"},
      {"\\DVCOMANDO.TXT", "/drive_c/DVCOMANDO.TXT"},
      {"sub\\file.txt", "/drive_c/sub/file.txt"},
      {"d:rel.txt", "/drive_d/rel.txt"},
      {"C:/mixed\\seps//x", "/drive_c/mixed/seps/x"},
      {"C:\\a\\.\\b\\..\\c", "/drive_c/a/c"},
      {"C:\\..\\..\\up", "/drive_c/up"},
      {"C:\\dir\\", "/drive_c/dir/"},
      {"C:", "/drive_c"},
  };
  for (const Case& c : cases) EXPECT_EQ(host + c.expected, platform::HostPath(c.path)) << c.path;
  // The empty path is a case of its own: it stays empty and does not become the current drive's
  // folder, as a relative path would.
  EXPECT_EQ("", platform::HostPath(""));
}

TEST_F(FilesTest, MatchesExistingComponentsWithoutRegardToCase) {
  if (!MappingTested()) GTEST_SKIP() << "Windows paths are used as they stand";
  const std::string host = root_.HostDirectory();
  // The bytes \xF3 and \xD3 are the small and the capital form of one accented letter in the
  // Windows code page. The file is created with the small one and asked for with the capital, so
  // the match has to fold 8-bit letters as well as ASCII ones.
  ASSERT_TRUE(testlib::WriteWholeFile("C:\\Duvra\\Relat\xF3rio\\Dados.TXT", "x"));
  EXPECT_EQ(host + "/drive_c/Duvra/Relat\xF3rio/Dados.TXT", platform::HostPath("c:\\DUVRA\\RELAT\xD3RIO\\dados.txt"));
  // A missing component and all after it are kept as written.
  EXPECT_EQ(host + "/drive_c/Duvra/Novo/Sub/A.txt", platform::HostPath("C:\\duvra\\Novo\\Sub\\A.txt"));
  EXPECT_TRUE(platform::PathIsFile("C:\\DUVRA\\relat\xF3rio\\DADOS.txt"));
  // The way back: a host path below the root becomes a drive path with the case it has on disk. A
  // path outside the root, such as /usr/lib, has no drive to stand for it and comes back
  // unchanged.
  EXPECT_EQ("C:\\Duvra\\Relat\xF3rio", platform::WindowsPathOfHost((host + "/drive_c/Duvra/Relat\xF3rio").c_str()));
  EXPECT_EQ("/usr/lib", platform::WindowsPathOfHost("/usr/lib"));
}

#if !defined(_WIN32)
// A directory found once is taken again while it is there; once it is gone or renamed under
// another case, the path is found anew.
TEST_F(FilesTest, DirectoryFoundOnceIsFoundAgainAfterItChanged) {
  if (!MappingTested()) GTEST_SKIP() << "Windows paths are used as they stand";
  const std::string host = root_.HostDirectory();
  // From here the folder is changed with plain system calls, which the files service is not told
  // of. A remembered spelling therefore has to be checked against the disk each time it is used.
  ASSERT_TRUE(testlib::WriteWholeFile("C:\\Dados\\Loja\\a.txt", "x"));
  EXPECT_EQ(host + "/drive_c/Dados/Loja/a.txt", platform::HostPath("c:\\DADOS\\LOJA\\A.TXT"));
  // The same folder in a third spelling gives the same answer, so what was found the first time
  // must not depend on how the path was written then.
  EXPECT_EQ(host + "/drive_c/Dados/Loja/a.txt", platform::HostPath("c:\\dados\\loja\\a.txt"));
  // Renamed under another case.
  ASSERT_EQ(0, rename((host + "/drive_c/Dados/Loja").c_str(), (host + "/drive_c/Dados/LOJA").c_str()));
  // A result kept from before the rename would still say "Loja", a folder that no longer exists on
  // a file system that tells case apart.
  EXPECT_EQ(host + "/drive_c/Dados/LOJA/a.txt", platform::HostPath("c:\\dados\\loja\\A.TXT"));
  // Gone: the components are kept as written.
  ASSERT_EQ(0, unlink((host + "/drive_c/Dados/LOJA/a.txt").c_str()));
  ASSERT_EQ(0, rmdir((host + "/drive_c/Dados/LOJA").c_str()));
  // "Dados" still exists and lends its capital letter, while "loja" is gone and stays as asked.
  // The two rules apply component by component within one path.
  EXPECT_EQ(host + "/drive_c/Dados/loja/b.txt", platform::HostPath("c:\\dados\\loja\\b.txt"));
  // Made again under a third case.
  ASSERT_EQ(0, mkdir((host + "/drive_c/Dados/lOjA").c_str(), 0777));
  EXPECT_EQ(host + "/drive_c/Dados/lOjA/b.txt", platform::HostPath("c:\\DADOS\\LOJA\\b.txt"));
  // Another root maps the same path under it.
  testlib::TempRoot other;
  // The first root and its "Dados/lOjA" still exist, but under the new root nothing matches, so
  // the components stay in capitals. What was remembered for one root must not answer for another.
  EXPECT_EQ(other.HostDirectory() + "/drive_c/DADOS/LOJA/b.txt", platform::HostPath("c:\\DADOS\\LOJA\\b.txt"));
}
#endif

TEST_F(FilesTest, ReadsWritesSeeksAndSizes) {
  std::string path = root_.Path("data.bin");
  platform::FileHandle h = Open(path, kAccessReadWrite, kShareNone, FileDisposition::CreateAlways);
  ASSERT_NE(kInvalidFile, h);
  EXPECT_EQ(6, platform::FileWriteRaw(h, "abcdef", 6));
  EXPECT_EQ(6, platform::FileSizeOfHandle(h));
  // The position moves with each call: from 2, reading 3 bytes gives "cde" and leaves it at 5. Two
  // before the end is 4, so a request for 8 bytes gets the remaining 2, and the next gets 0, which
  // means the end and not an error. A seek to before the start fails with -1.
  EXPECT_EQ(2, platform::FileSetPosition(h, 2, platform::SeekOrigin::Begin));
  char buffer[8] = {};
  EXPECT_EQ(3, platform::FileReadBytes(h, buffer, 3));
  EXPECT_EQ("cde", std::string(buffer, 3));
  EXPECT_EQ(4, platform::FileSetPosition(h, -2, platform::SeekOrigin::End));
  EXPECT_EQ(2, platform::FileReadBytes(h, buffer, 8));
  EXPECT_EQ(0, platform::FileReadBytes(h, buffer, 8));
  EXPECT_EQ(-1, platform::FileSetPosition(h, -1, platform::SeekOrigin::Begin));
  Close(h);
  EXPECT_EQ(6, platform::PathFileSize(path.c_str()));
  EXPECT_EQ(-1, platform::PathFileSize(root_.Path("").c_str()));

  // Access is enforced: a read-only handle does not write, a write-only one does not read.
  h = Open(path, kAccessRead, kShareAll);
  ASSERT_NE(kInvalidFile, h);
  EXPECT_EQ(-1, platform::FileWriteRaw(h, "z", 1));
  Close(h);
  h = Open(path, kAccessWrite, kShareAll);
  ASSERT_NE(kInvalidFile, h);
  EXPECT_EQ(-1, platform::FileReadBytes(h, buffer, 1));
  Close(h);

  // Unknown handles fail without harm.
  EXPECT_EQ(-1, platform::FileReadBytes(kInvalidFile, buffer, 1));
  EXPECT_FALSE(platform::FileCloseRaw(kInvalidFile));
  // A number that no open here has returned must be refused like kInvalidFile, and not be taken
  // for a system descriptor.
  EXPECT_FALSE(platform::FileCloseRaw(12345));
}

TEST_F(FilesTest, RewriteInPlaceWritesTheChangedBytesOfAFileThatHoldsTheOldOnes) {
#if defined(_WIN32)
  GTEST_SKIP() << "Win32 always answers 0: its callers write the file whole";
#else
  const std::string path = root_.Path("snap.bin");
  std::string before(20000, 'a');
  // "HELLO" lies between the changed places and is the same in both texts. In a file of equal
  // letters it gives the comparison afterwards something to notice if bytes in between were moved
  // or overwritten.
  before.replace(100, 5, "HELLO");
  std::string now = before;
  now.replace(3, 2, "xy");       // near the start
  now.replace(15000, 3, "END");  // far from it
  now[19999] = 'z';              // the last byte
  ASSERT_TRUE(testlib::WriteWholeFile(path, before));
  const auto size = static_cast<uint32_t>(before.size());
  // The call on a copy of the old bytes: its result, and on 1 the copy holds the new ones.
  auto rewrite = [](const std::string& file, const std::string& next, std::string last, uint32_t count) {
    const int32_t r = platform::FileRewriteInPlace(file.c_str(), next.data(), &last[0], count);
    if (r == 1) {
      EXPECT_TRUE(last == next);
    }
    return r;
  };
  EXPECT_EQ(1, rewrite(path, now, before, size));
  EXPECT_TRUE(now == testlib::ReadWholeFile(path));
  // Kept and followed: the next change is written the same way.
  std::string third = now;
  third[7] = 'Q';
  EXPECT_EQ(1, rewrite(path, third, now, size));
  EXPECT_TRUE(third == testlib::ReadWholeFile(path));
  // Nothing changed: nothing to write, and still 1.
  EXPECT_EQ(1, rewrite(path, third, third, size));

  // Not tried (0), and the file left as it is, when it does not hold what the caller wrote last:
  // another writer changed it, in place or by putting another file under the name.
  std::string other = third;
  // Byte 500 is not one that the next call would change; that is only byte 9. The refusal thus
  // shows that the old bytes are compared beyond the place to be written.
  other[500] = '#';
  ASSERT_TRUE(testlib::WriteWholeFile(path, other));
  std::string fourth = third;
  fourth[9] = 'R';
  EXPECT_EQ(0, rewrite(path, fourth, third, size));
  EXPECT_TRUE(other == testlib::ReadWholeFile(path));
  // A replacement that holds the old bytes is taken.
  ASSERT_TRUE(testlib::WriteWholeFile(path, third));
  // What counts is the content: the file was written anew in between, but its bytes equal the old
  // ones passed in, so the rewrite goes ahead.
  EXPECT_EQ(1, rewrite(path, fourth, third, size));
  EXPECT_TRUE(fourth == testlib::ReadWholeFile(path));

  // Nor for a file of another size, a missing or read-only file, or with file faults installed.
  EXPECT_EQ(0, rewrite(path, fourth, fourth, size - 1));
  EXPECT_EQ(0, rewrite(root_.Path("none.bin"), now, before, size));
  // chmod is a system call and needs the host path, hence the mapping. The mode is put back right
  // after the call, so that the refusals that follow have only their own cause.
  ASSERT_EQ(0, chmod(platform::HostPath(path.c_str()).c_str(), 0444));
  EXPECT_EQ(0, rewrite(path, third, fourth, size));
  ASSERT_EQ(0, chmod(platform::HostPath(path.c_str()).c_str(), 0644));
  {
    // The faults last as long as this object, so the inner block ends them before the file is read
    // and opened below.
    platform::FileFaults faults;
    EXPECT_EQ(0, rewrite(path, third, fourth, size));
  }
  EXPECT_TRUE(fourth == testlib::ReadWholeFile(path));
  // Nor while a handle that shares no writing holds the file.
  platform::FileHandle h = Open(path, kAccessRead, kShareRead);
  ASSERT_NE(kInvalidFile, h);
  // The open handle only reads, yet it does not let others write. A rewrite in place counts as a
  // writer and has to respect that like any other open.
  EXPECT_EQ(0, rewrite(path, third, fourth, size));
  Close(h);
  EXPECT_TRUE(fourth == testlib::ReadWholeFile(path));
#endif
}

// The changed bytes are found wherever they lie: alone or in runs, at the ends, on either side
// of the compare's block edges, and far apart or just close enough to go in one write.
TEST_F(FilesTest, RewriteInPlaceFindsEveryChangedByte) {
#if defined(_WIN32)
  GTEST_SKIP() << "Win32 always answers 0: its callers write the file whole";
#else
  // 40000 is no multiple of 4096: nine full blocks end at 36864 and 3136 bytes remain. The last
  // byte therefore lies in a short block, which the compare must handle too.
  const uint32_t kSize = 40000;
  struct Case {
    const char* name;
    // Offsets of the bytes that differ between the old and the new text; all the others stay
    // equal.
    std::vector<uint32_t> changed;
  };
  // The pair at 100 and 16484 has 16383 equal bytes between its ends, and the next pair has 16384.
  // They lie on the two sides of the distance at which changes are joined into one write, so an
  // error of one there would show.
  std::vector<Case> cases = {
      {"the first byte", {0}},
      {"the last byte", {kSize - 1}},
      {"the first and the last", {0, kSize - 1}},
      {"the last byte of a block", {4095}},
      {"the first byte of a block", {4096}},
      {"both sides of a block edge", {4095, 4096}},
      {"around a 64-byte step", {63, 64, 65}},
      {"two runs 16 KB apart", {100, 100 + 16384}},
      {"two runs just over 16 KB apart", {100, 100 + 16385}},
      {"two runs 16 KB apart at the end", {kSize - 16386, kSize - 1}},
  };
  Case everyOther{"every other byte of a region", {}};
  // Changes 3000 single bytes with an equal byte between neighbours, across the block edges at
  // 4096 and 8192.
  for (uint32_t i = 3001; i < 9000; i += 2) everyOther.changed.push_back(i);
  cases.push_back(everyOther);
  Case whole{"a whole region", {}};
  // 5000 changed bytes in a row, across the block edges at 20480 and 24576, so the run begins and
  // ends inside a block.
  for (uint32_t i = 20000; i < 25000; ++i) whole.changed.push_back(i);
  cases.push_back(whole);

  const std::string path = root_.Path("runs.bin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before(kSize, '\0');
    // The pattern repeats every 23 bytes, which does not divide the block size: 4096 leaves a
    // remainder of 2. Bytes taken from the wrong block thus differ from the right ones instead of
    // matching by chance.
    for (uint32_t i = 0; i < kSize; ++i) before[i] = static_cast<char>('a' + i % 23);
    std::string now = before;
    // Flipping one bit changes a byte whatever it held; 'a' (0x61) becomes '!' (0x21). Each listed
    // offset therefore really differs from the old text.
    for (uint32_t at : c.changed) now[at] = static_cast<char>(now[at] ^ 0x40);
    ASSERT_TRUE(testlib::WriteWholeFile(path, before));
    std::string last = before;
    ASSERT_EQ(1, platform::FileRewriteInPlace(path.c_str(), now.data(), &last[0], kSize));
    // Both sides must follow: the buffer of old bytes is what the next rewrite would compare with,
    // and the file is what it would find. If they drifted apart, later rewrites would be refused.
    EXPECT_TRUE(last == now);
    EXPECT_TRUE(testlib::ReadWholeFile(path) == now);
  }
#endif
}

TEST_F(FilesTest, DispositionsCreateTruncateOrRequireTheFile) {
  std::string path = root_.Path("d.txt");
  EXPECT_EQ(kInvalidFile, Open(path, kAccessRead, kShareAll, FileDisposition::OpenExisting));
  EXPECT_EQ(kInvalidFile, Open(path, kAccessReadWrite, kShareAll, FileDisposition::TruncateExisting));
  // CreateNew succeeds only when the name is free, so this also shows that the two refused opens
  // above left no empty file behind.
  platform::FileHandle h = Open(path, kAccessReadWrite, kShareNone, FileDisposition::CreateNew);
  ASSERT_NE(kInvalidFile, h);
  platform::FileWriteRaw(h, "12345", 5);
  Close(h);
  EXPECT_EQ(kInvalidFile, Open(path, kAccessReadWrite, kShareNone, FileDisposition::CreateNew));
  h = Open(path, kAccessReadWrite, kShareNone, FileDisposition::OpenAlways);
  ASSERT_NE(kInvalidFile, h);
  // The five bytes tell the dispositions apart: OpenAlways keeps them, while CreateAlways below
  // leaves a size of 0.
  EXPECT_EQ(5, platform::FileSizeOfHandle(h));
  Close(h);
  h = Open(path, kAccessReadWrite, kShareNone, FileDisposition::CreateAlways);
  ASSERT_NE(kInvalidFile, h);
  EXPECT_EQ(0, platform::FileSizeOfHandle(h));
  Close(h);
  // A directory is not a file.
  ASSERT_TRUE(platform::DirectoryCreate(root_.Path("dir").c_str()));
  EXPECT_EQ(kInvalidFile, Open(root_.Path("dir"), kAccessRead, kShareAll));
}

TEST_F(FilesTest, FileThatSharesNothingCannotBeOpenedAgain) {
  std::string path = root_.Path("lock.dat");
  ASSERT_TRUE(testlib::WriteWholeFile(path, "content"));
  platform::FileHandle h = Open(path, kAccessReadWrite, kShareNone);
  ASSERT_NE(kInvalidFile, h);
  // The newcomer offers to share everything, but the first handle shares nothing, and that is
  // enough to refuse it.
  EXPECT_EQ(kInvalidFile, Open(path, kAccessRead, kShareAll));
  EXPECT_EQ(kInvalidFile, Open(path, kAccessReadWrite, kShareAll));
  // Not even truncated by a refused re-creation.
  EXPECT_EQ(kInvalidFile, Open(path, kAccessReadWrite, kShareNone, FileDisposition::CreateAlways));
  // "content" has 7 bytes. The sharing has to be checked before the file is cut: opening with
  // truncation first and checking afterwards would empty a file that another handle is using.
  EXPECT_EQ(7, platform::FileSizeOfHandle(h));
  EXPECT_FALSE(platform::FileDelete(path.c_str()));
  Close(h);
  platform::FileHandle again = Open(path, kAccessRead, kShareAll);
  EXPECT_NE(kInvalidFile, again);
}

TEST_F(FilesTest, SharedFilesOpenTogetherWithinTheirSharing) {
  std::string path = root_.Path("shared.dat");
  ASSERT_TRUE(testlib::WriteWholeFile(path, "0123456789"));
  platform::FileHandle writer = Open(path, kAccessReadWrite, kShareAll);
  platform::FileHandle reader = Open(path, kAccessRead, kShareAll);
  ASSERT_NE(kInvalidFile, writer);
  ASSERT_NE(kInvalidFile, reader);
  EXPECT_EQ(3, platform::FileWriteRaw(writer, "abc", 3));
  char buffer[4] = {};
  // Each handle has its own position: the writer stands at 3, the reader still at 0. The reader
  // sees the new bytes while the writer is open, so a write may not wait in a buffer until the
  // close.
  EXPECT_EQ(3, platform::FileReadBytes(reader, buffer, 3));
  EXPECT_EQ("abc", std::string(buffer, 3));
  // A handle that shares nothing is refused while others are open.
  EXPECT_EQ(kInvalidFile, Open(path, kAccessRead, kShareNone));

  // Sharing reading only: another reader may come, a writer may not.
  std::string other = root_.Path("readers.dat");
  ASSERT_TRUE(testlib::WriteWholeFile(other, "x"));
  platform::FileHandle first = Open(other, kAccessRead, kShareRead);
  ASSERT_NE(kInvalidFile, first);
  EXPECT_NE(kInvalidFile, Open(other, kAccessRead, kShareRead));
  // The request shares everything, but the first handle allows only reading, so asking for write
  // access is refused. The check runs both ways: in the last case below the access is allowed, and
  // the newcomer's own sharing does not fit the first reader.
  EXPECT_EQ(kInvalidFile, Open(other, kAccessReadWrite, kShareAll));
  // A reader that does not share reading with the first handle is refused too.
  EXPECT_EQ(kInvalidFile, Open(other, kAccessRead, kShareWrite));
}

#if !defined(_WIN32)
// Another process sees the sharing through the file locks. The child exits with 0 when its open
// had the expected outcome.
TEST_F(FilesTest, SharingHoldsTowardsAnotherProcess) {
  std::string exclusive = root_.Path("exclusive.dat");
  std::string shared = root_.Path("shared.dat");
  ASSERT_TRUE(testlib::WriteWholeFile(exclusive, "e"));
  ASSERT_TRUE(testlib::WriteWholeFile(shared, "s"));
  // Both handles stay open in this process until TearDown, as the children below need them held.
  ASSERT_NE(kInvalidFile, Open(exclusive, kAccessReadWrite, kShareNone));
  ASSERT_NE(kInvalidFile, Open(shared, kAccessReadWrite, kShareAll));
  auto childOutcome = [](const std::string& path, uint32_t share, bool expectOpen) {
    pid_t pid = fork();
    if (pid == 0) {
      platform::FileHandle h = platform::FileOpen(path.c_str(), kAccessRead, share, FileDisposition::OpenExisting);
      // _exit ends the child without running destructors or the rest of the test program. A normal
      // exit path could let the child's copy of the fixture clean up files that the parent still
      // uses.
      _exit((h != kInvalidFile) == expectOpen ? 0 : 1);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which no expectation accepts. The same holds if fork
    // fails: waitpid then finds no child, and the initial status of -1 does not read as a normal
    // exit.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(0, childOutcome(exclusive, kShareAll, false));
  EXPECT_EQ(0, childOutcome(shared, kShareAll, true));
  EXPECT_EQ(0, childOutcome(shared, kShareNone, false));
}

// A FIFO under the root is no file: the open is refused at once instead of waiting for a writer.
TEST_F(FilesTest, FifoIsRefusedWithoutWaiting) {
  ASSERT_EQ(0, mkfifo(platform::HostPath(root_.Path("pipe").c_str()).c_str(), 0600));
  EXPECT_EQ(kInvalidFile, Open(root_.Path("pipe"), kAccessRead, kShareAll));
}
#endif

TEST_F(FilesTest, MovesReplaceOnlyWhenAsked) {
  std::string a = root_.Path("a.txt");
  std::string b = root_.Path("b.txt");
  ASSERT_TRUE(testlib::WriteWholeFile(a, "new"));
  ASSERT_TRUE(testlib::WriteWholeFile(b, "old"));
  // A refused move has to leave both files whole, so both are read again before the replacing move
  // is tried.
  EXPECT_FALSE(platform::FileMoveTo(a.c_str(), b.c_str(), false));
  EXPECT_EQ("new", testlib::ReadWholeFile(a));
  EXPECT_EQ("old", testlib::ReadWholeFile(b));
  EXPECT_TRUE(platform::FileMoveTo(a.c_str(), b.c_str(), true));
  EXPECT_FALSE(platform::PathIsFile(a.c_str()));
  EXPECT_EQ("new", testlib::ReadWholeFile(b));

  // Into another directory, and a rename that only changes the case.
  ASSERT_TRUE(platform::DirectoryCreate(root_.Path("sub").c_str()));
  std::string moved = root_.Path("sub\\c.txt");
  EXPECT_TRUE(platform::FileMoveTo(b.c_str(), moved.c_str(), false));
  EXPECT_EQ("new", testlib::ReadWholeFile(moved));
  // Compared without case, the target already exists: it is the source itself. The move must not
  // refuse it, although replacing is not allowed here, and must not map the new name back to the
  // old spelling. The search then shows one file with the new case.
  EXPECT_TRUE(platform::FileMoveTo(moved.c_str(), root_.Path("sub\\C.TXT").c_str(), false));
  std::vector<platform::FoundFile> found = platform::FindFiles(root_.Path("sub\\*").c_str());
  ASSERT_EQ(1u, found.size());
  EXPECT_EQ("C.TXT", found[0].name);

  // A file held without shared deletion stays where it is.
  std::string held = root_.Path("held.txt");
  ASSERT_TRUE(testlib::WriteWholeFile(held, "h"));
  ASSERT_NE(kInvalidFile, Open(held, kAccessRead, kShareAll));
  // Being allowed to replace the target does not help: it is the source that is held open.
  EXPECT_FALSE(platform::FileMoveTo(held.c_str(), root_.Path("elsewhere.txt").c_str(), true));
  EXPECT_FALSE(platform::FileMoveTo(root_.Path("missing.txt").c_str(), root_.Path("x.txt").c_str(), true));
}

TEST_F(FilesTest, CopiesKeepOrRefuseTheTarget) {
  std::string a = root_.Path("a.txt");
  std::string b = root_.Path("b.txt");
  ASSERT_TRUE(testlib::WriteWholeFile(a, "source"));
  // The last argument means the opposite of the one of FileMoveTo: true refuses an existing
  // target, false overwrites it. This first copy succeeds with true because b.txt is not there
  // yet.
  EXPECT_TRUE(platform::FileCopyTo(a.c_str(), b.c_str(), true));
  EXPECT_EQ("source", testlib::ReadWholeFile(b));
  ASSERT_TRUE(testlib::WriteWholeFile(b, "target"));
  EXPECT_FALSE(platform::FileCopyTo(a.c_str(), b.c_str(), true));
  EXPECT_EQ("target", testlib::ReadWholeFile(b));
  EXPECT_TRUE(platform::FileCopyTo(a.c_str(), b.c_str(), false));
  EXPECT_EQ("source", testlib::ReadWholeFile(b));
  EXPECT_EQ("source", testlib::ReadWholeFile(a));
}

TEST_F(FilesTest, FindsByPatternWithoutRegardToCase) {
  for (const char* name : {"a.txt", "B.TXT", "c.log", "d", "long.name.txt"})
    ASSERT_TRUE(testlib::WriteWholeFile(root_.Path(std::string("find\\") + name), "12"));
  // A folder with a matching extension, to show that searches list folders too. It comes after the
  // files because DirectoryCreate makes no missing parent folders.
  ASSERT_TRUE(platform::DirectoryCreate(root_.Path("find\\sub.txt").c_str()));
  auto names = [&](const char* pattern) {
    std::vector<std::string> result;
    for (const platform::FoundFile& f : platform::FindFiles(root_.Path(std::string("find\\") + pattern).c_str()))
      result.push_back(f.name + (f.isDirectory ? "/" : ""));
    // Sorted because the order of a folder listing depends on the file system. Bytes are compared,
    // so "B.TXT" comes before "a.txt" in the expected lists.
    std::sort(result.begin(), result.end());
    return result;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ((V{"B.TXT", "a.txt", "long.name.txt", "sub.txt/"}), names("*.txt"));
  // By the Windows rule "*.*" means every name, even "d" without a dot, and "D.*" below finds it
  // as well. The entries "." and ".." do not appear.
  EXPECT_EQ((V{"B.TXT", "a.txt", "c.log", "d", "long.name.txt", "sub.txt/"}), names("*.*"));
  EXPECT_EQ((V{"c.log"}), names("?.LOG"));
  EXPECT_EQ((V{"d"}), names("D.*"));
  EXPECT_EQ((V{"B.TXT"}), names("b.txt"));
  EXPECT_EQ(V{}, names("*.bin"));
  std::vector<platform::FoundFile> one = platform::FindFiles(root_.Path("find\\a.txt").c_str());
  ASSERT_EQ(1u, one.size());
  EXPECT_EQ(2, one[0].size);
  // A missing folder gives an empty list, the same as a folder without a match.
  EXPECT_TRUE(platform::FindFiles(root_.Path("nodir\\*").c_str()).empty());
}

TEST_F(FilesTest, CreationTimeFollowsTheLibraryClockAndCanBeSet) {
  platform::LocalTime fixed = {2015, 9, 21, 10, 11, 12, 0, 1};
  platform::SetFixedLocalTime(fixed);
  platform::FileHandle h = Open(root_.Path("born.txt"), kAccessReadWrite, kShareNone, FileDisposition::CreateAlways);
  // Cleared before the handle is checked. If the ASSERT came first and failed, the clock would
  // stay fixed for the tests that follow.
  platform::ClearFixedLocalTime();
  ASSERT_NE(kInvalidFile, h);
  platform::LocalTime t = {};
  ASSERT_TRUE(platform::FileGetCreationTime(h, &t));
  EXPECT_EQ(2015, t.year);
  EXPECT_EQ(9, t.month);
  EXPECT_EQ(21, t.day);
  EXPECT_EQ(10, t.hour);
  EXPECT_EQ(11, t.minute);

  // Less than two seconds before midnight, so rounding up or a shift between time zones would show
  // as another day or hour. Both dates are Mondays, which is weekday 1 when Sunday is 0.
  platform::LocalTime lastWeek = {2015, 9, 14, 23, 59, 58, 500, 1};
  ASSERT_TRUE(platform::FileSetCreationTime(h, lastWeek));
  ASSERT_TRUE(platform::FileGetCreationTime(h, &t));
  EXPECT_EQ(2015, t.year);
  EXPECT_EQ(9, t.month);
  EXPECT_EQ(14, t.day);
  EXPECT_EQ(23, t.hour);
  EXPECT_EQ(59, t.minute);
  EXPECT_EQ(58, t.second);
  EXPECT_EQ(1, t.weekday);
  // Truncating an existing file keeps its creation time.
  Close(h);
  // The clock is no longer fixed, so a file taken as newly created would carry the present time
  // instead of the one set above.
  h = Open(root_.Path("born.txt"), kAccessReadWrite, kShareNone, FileDisposition::CreateAlways);
  ASSERT_NE(kInvalidFile, h);
  ASSERT_TRUE(platform::FileGetCreationTime(h, &t));
  EXPECT_EQ(14, t.day);
}

TEST_F(FilesTest, DirectoriesAreCreatedOnceAndRemoved) {
  std::string dir = root_.Path("newdir");
  EXPECT_TRUE(platform::DirectoryCreate(dir.c_str()));
  EXPECT_FALSE(platform::DirectoryCreate(dir.c_str()));
  EXPECT_TRUE(platform::PathIsDirectory(dir.c_str()));
  EXPECT_FALSE(platform::PathIsFile(dir.c_str()));
  EXPECT_FALSE(platform::FileDelete(dir.c_str()));
  EXPECT_TRUE(platform::DirectoryRemove(dir.c_str()));
  EXPECT_FALSE(platform::PathIsDirectory(dir.c_str()));
  // Only the last folder of a path is created; a missing parent makes the call fail.
  EXPECT_FALSE(platform::DirectoryCreate(root_.Path("missing\\child").c_str()));
}

TEST_F(FilesTest, SystemFoldersHaveNoTrailingSeparator) {
  std::string windows = platform::WindowsDirectory();
  std::string system = platform::SystemDirectory();
  ASSERT_FALSE(windows.empty());
  EXPECT_NE('\\', windows.back());
  EXPECT_NE('\\', system.back());
  // The system folder must begin with the whole text of the Windows folder.
  EXPECT_EQ(0, system.compare(0, windows.size(), windows));
  std::string current = platform::CurrentDirectory();
  // Stops before current[1] is read from a text too short to hold a drive letter and a colon.
  ASSERT_GE(current.size(), 2u);
  EXPECT_EQ(':', current[1]);
}

}  // namespace
