// Tests of the file wrappers and path helpers: the opening rules, the result conventions and
// the directory and path-splitting helpers.
#include "support/file_wrappers.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "testlib/temp_root.h"

namespace {

// The tests open files through the wrappers, which return plain integer handles with -1 for
// failure, and check contents and sizes by path. A handle has no owner that closes it, so the
// tests close it themselves. This matters for the steps that follow, because an open handle can
// block later opens of the same file through its sharing rules. Files are created under root_,
// which the fixture owns, and the splitting of path strings is tested without the fixture.
class FileWrappersTest : public ::testing::Test {
 protected:
  // The string is returned by value, so P(...).c_str() is valid only until the end of the
  // statement. Tests that need the path longer keep it in a variable.
  std::string P(const std::string& relative) const { return root_.Path(relative); }
  bool Dir(const std::string& relative) const { return IsDirectory(P(relative).c_str()); }
  // Tells whether a platform file root is set. The test of relative paths runs only then.
  bool Relative() const { return !platform::FileRoot().empty(); }

  testlib::TempRoot root_;
};

TEST_F(FileWrappersTest, WriteTextReportsAllOrNothing) {
  int32_t h = FileCreate(P("t.txt").c_str());
  ASSERT_NE(-1, h);
  // An empty text counts as fully written and gives 0, whereas a null pointer is an error.
  EXPECT_EQ(0, FileWriteText(h, ""));
  EXPECT_EQ(0u, FileSizeOf(P("t.txt").c_str()));
  EXPECT_EQ(0, FileWriteText(h, "abc"));
  EXPECT_EQ(-1, FileWriteText(h, nullptr));
  EXPECT_EQ(0, FileClose(h));
  EXPECT_EQ("abc", testlib::ReadWholeFile(P("t.txt")));
  // A closed handle fails in each convention of its own.
  EXPECT_EQ(-1, FileWriteText(h, "x"));
  // The meaning of 0 depends on the wrapper: for FileWriteText it is success, for FileWrite it is
  // failure. FileWriteBytes returns a count like FileWrite but reports failure as -1, so the calls
  // cannot be swapped without changing the checks around them.
  EXPECT_EQ(0, FileWrite(h, "x", 1));
  EXPECT_EQ(-1, FileWriteBytes(h, "x", 1));
  char c;
  EXPECT_EQ(-1, FileRead(h, &c, 1));
  EXPECT_EQ(0xFFFFFFFFu, FileSeek(h, 0, 0));
  EXPECT_EQ(-1, FileClose(h));
  EXPECT_EQ(-1, FileClose(-1));
}

TEST_F(FileWrappersTest, AppendOpensAtTheEndOfAnExistingFileOnly) {
  std::string path = P("log.txt");
  EXPECT_EQ(-1, FileOpenAppend(path.c_str()));
  EXPECT_FALSE(FileExists(path.c_str()));
  // Nothing was left open: a file that shares nothing can be created under the name.
  int32_t h = FileCreate(path.c_str());
  ASSERT_NE(-1, h);
  EXPECT_EQ(5, FileWrite(h, "first", 5));
  FileCloseHandle(h);
  // Both entries must start at the end of the file. Each pass adds one plus sign, and a start at
  // offset 0 would overwrite the f instead.
  for (auto open : {FileOpenAppend, FileReopenAppend}) {
    h = open(path.c_str());
    ASSERT_NE(-1, h);
    EXPECT_EQ(1, FileWriteBytes(h, "+", 1));
    EXPECT_EQ(0, FileClose(h));
  }
  EXPECT_EQ("first++", testlib::ReadWholeFile(path));
}

TEST_F(FileWrappersTest, OpenRulesOfEachEntry) {
  std::string path = P("f.txt");
  // None of the three creates a missing file.
  for (auto open : {FileOpenReadWrite, FileOpenForUpdate, FileOpenRead}) EXPECT_EQ(-1, open(path.c_str()));
  ASSERT_TRUE(testlib::WriteWholeFile(path, "0123456789"));

  // Shared entries open together.
  int32_t a = FileOpenReadWrite(path.c_str());
  int32_t b = FileOpenForUpdate(path.c_str());
  int32_t c = FileOpenRead(path.c_str());
  ASSERT_NE(-1, a);
  ASSERT_NE(-1, b);
  ASSERT_NE(-1, c);
  // FileCreate demands the file for itself, so it fails while the three handles are open. They are
  // closed below before it is tried again.
  EXPECT_EQ(-1, FileCreate(path.c_str()));
  EXPECT_EQ(-1, FileWriteBytes(c, "x", 1));
  for (int32_t h : {a, b, c}) FileClose(h);

  // FileCreate truncates and shares nothing.
  int32_t h = FileCreate(path.c_str());
  ASSERT_NE(-1, h);
  EXPECT_EQ(-1, FileOpenRead(path.c_str()));
  EXPECT_EQ(-1, CreateFileForWrite(path.c_str()));
  FileClose(h);
  // The ten digits are gone although nothing was written, because creating the file emptied it.
  EXPECT_EQ(0u, FileSizeOf(path.c_str()));
  EXPECT_EQ(-1, CreateFileForWrite(nullptr));
  h = CreateFileForWrite(P("w.txt").c_str());
  EXPECT_NE(-1, h);
  FileClose(h);
}

TEST_F(FileWrappersTest, ReplaceDeletesFirstAndWriteOnlyDoesNotRead) {
  std::string path = P("r.txt");
  ASSERT_TRUE(testlib::WriteWholeFile(path, "old content"));
  int32_t h = FileReplace(path.c_str());
  ASSERT_NE(-1, h);
  EXPECT_EQ(0, FileWriteText(h, "n"));
  // The write left the position behind the n, so a read without this seek would find the end of
  // the file.
  EXPECT_EQ(0u, FileSeek(h, 0, 0));
  char buffer[4];
  // Four bytes are asked for and one exists. A short count is the normal result near the end, not
  // an error.
  EXPECT_EQ(1, FileRead(h, buffer, 4));
  FileClose(h);
  EXPECT_EQ("n", testlib::ReadWholeFile(path));

  h = FileReplaceWriteOnly(path.c_str());
  ASSERT_NE(-1, h);
  EXPECT_EQ(0, FileWriteText(h, "wo"));
  EXPECT_EQ(0u, FileSeek(h, 0, 0));
  // The handle has no read access, which gives -1. A result of 0 would mean the end of the file.
  EXPECT_EQ(-1, FileRead(h, buffer, 4));
  FileClose(h);
  EXPECT_EQ("wo", testlib::ReadWholeFile(path));
  // Also for a file that did not exist.
  h = FileReplace(P("new.txt").c_str());
  EXPECT_NE(-1, h);
  FileClose(h);
}

TEST_F(FileWrappersTest, OpenModeTakesAccessAndSharingFromTheMode) {
  std::string path = P("m.txt");
  EXPECT_EQ(-1, FileOpenMode(path.c_str(), 0x22));
  EXPECT_EQ(-1, FileOpenMode(nullptr, 0));
  ASSERT_TRUE(testlib::WriteWholeFile(path, "abc"));

  // 0x22: read and write, others may read.
  int32_t h = FileOpenMode(path.c_str(), 0x22);
  ASSERT_NE(-1, h);
  EXPECT_EQ(1, FileWriteBytes(h, "X", 1));
  // This reader gets in because both sides agree: the first handle lets others read, and 0x40
  // accepts that another handle is writing.
  int32_t reader = FileOpenMode(path.c_str(), 0x40);
  EXPECT_NE(-1, reader);
  // FileOpenReadWrite also asks for write access, which the handle opened with 0x22 does not grant
  // to others.
  EXPECT_EQ(-1, FileOpenReadWrite(path.c_str()));
  FileClose(reader);
  FileClose(h);

  // 0: read only, not shared.
  h = FileOpenMode(path.c_str(), 0);
  ASSERT_NE(-1, h);
  char buffer[4] = {};
  EXPECT_EQ(3, FileRead(h, buffer, 3));
  EXPECT_EQ("Xbc", std::string(buffer, 3));
  EXPECT_EQ(-1, FileWriteBytes(h, "Y", 1));
  EXPECT_EQ(-1, FileOpenRead(path.c_str()));
  // A reader that shares everything is refused as well, since the first handle, opened with mode
  // 0, allows no one else in.
  EXPECT_EQ(-1, FileOpenMode(path.c_str(), 0x40));
  FileClose(h);

  // 1: write only; 0x41 with others reading and writing.
  h = FileOpenMode(path.c_str(), 0x41);
  ASSERT_NE(-1, h);
  EXPECT_EQ(-1, FileRead(h, buffer, 1));
  EXPECT_EQ(1, FileWriteBytes(h, "Z", 1));
  int32_t other = FileOpenRead(path.c_str());
  EXPECT_NE(-1, other);
  FileClose(other);
  FileClose(h);
  // Opening for writing did not empty the file: the Z replaced only the first byte of "Xbc".
  EXPECT_EQ("Zbc", testlib::ReadWholeFile(path));
}

TEST_F(FileWrappersTest, SeekFromEachOrigin) {
  std::string path = P("s.bin");
  ASSERT_TRUE(testlib::WriteWholeFile(path, "0123456789"));
  int32_t h = FileOpenRead(path.c_str());
  ASSERT_NE(-1, h);
  // The last argument is the origin: 0 for the start, 1 for the current position and 2 for the
  // end. The four calls build on one another: 4, then 4 + 2 = 6, then 6 - 3 = 3, and from the end
  // 10 - 2 = 8.
  EXPECT_EQ(4u, FileSeek(h, 4, 0));
  EXPECT_EQ(6u, FileSeek(h, 2, 1));
  EXPECT_EQ(3u, FileSeek(h, -3, 1));
  EXPECT_EQ(8u, FileSeek(h, -2, 2));
  char buffer[8];
  // Two bytes remain from offset 8. The next read returns 0, which marks the end, not an error.
  EXPECT_EQ(2, FileRead(h, buffer, 8));
  EXPECT_EQ(0, FileRead(h, buffer, 8));
  // A target before the start and an origin other than 0, 1 or 2 both give the failure value.
  EXPECT_EQ(0xFFFFFFFFu, FileSeek(h, -1, 0));
  EXPECT_EQ(0xFFFFFFFFu, FileSeek(h, 0, 3));
  FileClose(h);
}

TEST_F(FileWrappersTest, ExistsAndSizeLookAtTheFirstMatch) {
  ASSERT_TRUE(testlib::WriteWholeFile(P("dir\\one.cfg"), "12345"));
  ASSERT_TRUE(CreateOneDirectory(P("dir\\sub").c_str()));
  // An existing directory counts as failure here, unlike in CreatePathDirectories, which passes
  // over it.
  EXPECT_FALSE(CreateOneDirectory(P("dir\\sub").c_str()));
  EXPECT_TRUE(FileExists(P("dir\\one.cfg").c_str()));
  // The name may contain wildcards, and upper and lower case match each other.
  EXPECT_TRUE(FileExists(P("dir\\*.CFG").c_str()));
  EXPECT_FALSE(FileExists(P("dir\\sub").c_str()));
  EXPECT_FALSE(FileExists(P("dir\\*.txt").c_str()));
  EXPECT_FALSE(FileExists(nullptr));
  EXPECT_EQ(5u, FileSizeOf(P("dir\\one.cfg").c_str()));
  EXPECT_EQ(5u, FileSizeOf(P("dir\\o*.cfg").c_str()));
  // A size of 0 is also the answer for a directory, a missing name and an empty file. A caller
  // that must tell them apart needs FileExists or IsDirectory as well.
  EXPECT_EQ(0u, FileSizeOf(P("dir\\sub").c_str()));
  EXPECT_EQ(0u, FileSizeOf(P("dir").c_str()));
  EXPECT_EQ(0u, FileSizeOf(P("dir\\none").c_str()));
  EXPECT_TRUE(IsDirectory(P("dir\\sub").c_str()));
  EXPECT_FALSE(IsDirectory(P("dir\\one.cfg").c_str()));
  EXPECT_FALSE(IsDirectory(nullptr));
}

TEST_F(FileWrappersTest, MovePlacesTheFileUnderTheNewPathOnly) {
  ASSERT_TRUE(testlib::WriteWholeFile(P("a.txt"), "A"));
  ASSERT_TRUE(testlib::WriteWholeFile(P("taken.txt"), "T"));
  ASSERT_TRUE(CreateOneDirectory(P("other").c_str()));
  EXPECT_TRUE(FileMove(P("a.txt").c_str(), P("b.txt").c_str()));
  EXPECT_TRUE(FileMove(P("b.txt").c_str(), P("other\\c.txt").c_str()));
  EXPECT_EQ("A", testlib::ReadWholeFile(P("other\\c.txt")));
  EXPECT_FALSE(FileExists(P("b.txt").c_str()));
  // A move does not replace an existing file, so a caller who wants that has to delete the target
  // first.
  EXPECT_FALSE(FileMove(P("other\\c.txt").c_str(), P("taken.txt").c_str()));
  EXPECT_EQ("T", testlib::ReadWholeFile(P("taken.txt")));
  EXPECT_FALSE(FileMove(P("missing.txt").c_str(), P("x.txt").c_str()));
}

TEST_F(FileWrappersTest, CreatePathDirectoriesMakesAllButTheLastComponent) {
  // The part behind the last separator is taken as a file name and is not created. A path meant as
  // a directory has to end with a separator, as "A\B\C\" does below.
  EXPECT_TRUE(CreatePathDirectories(P("A\\B\\file.txt").c_str()));
  EXPECT_TRUE(Dir("A"));
  EXPECT_TRUE(Dir("A\\B"));
  EXPECT_FALSE(FileExists(P("A\\B\\file.txt").c_str()));
  EXPECT_FALSE(Dir("A\\B\\file.txt"));
  // Existing directories are passed over.
  EXPECT_TRUE(CreatePathDirectories(P("A\\B\\C\\").c_str()));
  EXPECT_TRUE(Dir("A\\B\\C"));

  // A component of 129 characters stops the walk after the directories before it.
  std::string longName(129, 'n');
  EXPECT_FALSE(CreatePathDirectories(P("X\\" + longName + "\\Y\\f.txt").c_str()));
  // A failure does not undo the directories made before it, so false does not mean that nothing
  // changed.
  EXPECT_TRUE(Dir("X"));
  EXPECT_FALSE(Dir("X\\" + longName));
  // 128 characters is the longest component that is accepted.
  EXPECT_TRUE(CreatePathDirectories(P("Z\\" + std::string(128, 'm') + "\\f.txt").c_str()));
  EXPECT_TRUE(Dir("Z\\" + std::string(128, 'm')));
  EXPECT_FALSE(CreatePathDirectories(nullptr));
}

TEST_F(FileWrappersTest, CreatePathDirectoriesOfARelativePathEndingWithSeparator) {
  if (!Relative()) GTEST_SKIP() << "relative paths would leave the test's folder";
  // Relative paths are taken from the current directory, drive C's root here.
  EXPECT_TRUE(CreatePathDirectories("A\\B\\"));
  EXPECT_TRUE(IsDirectory("C:\\A"));
  EXPECT_TRUE(IsDirectory("C:\\A\\B"));
  // A leading separator starts at the root of the current drive and is not treated as an empty
  // component.
  EXPECT_TRUE(CreatePathDirectories("\\R\\S\\f.txt"));
  EXPECT_TRUE(IsDirectory("C:\\R\\S"));
}

TEST_F(FileWrappersTest, MakeDirectoryTreeMakesEveryMissingDirectory) {
  // Here the last component is created too, even without a separator behind it. This is the
  // difference from CreatePathDirectories.
  EXPECT_TRUE(MakeDirectoryTree(P("A\\B").c_str()));
  EXPECT_TRUE(Dir("A"));
  EXPECT_TRUE(Dir("A\\B"));
  // With A present only the missing ones are made; what A holds stays.
  ASSERT_TRUE(testlib::WriteWholeFile(P("A\\keep.txt"), "k"));
  EXPECT_TRUE(MakeDirectoryTree(P("A\\C\\").c_str()));
  EXPECT_TRUE(Dir("A\\C"));
  EXPECT_EQ("k", testlib::ReadWholeFile(P("A\\keep.txt")));
  // A file in the way cannot become a directory.
  EXPECT_FALSE(MakeDirectoryTree(P("A\\keep.txt\\D").c_str()));

  // 1024 characters or more: nothing is made.
  std::string tooLong = P("L\\");
  // The prefix depends on the test's folder, so the padding is computed from it to reach exactly
  // 1024 characters.
  tooLong += std::string(1024 - tooLong.size(), 'x');
  ASSERT_EQ(1024u, tooLong.size());
  EXPECT_FALSE(MakeDirectoryTree(tooLong.c_str()));
  // The length is checked before the first directory is made, so this failure leaves nothing
  // behind.
  EXPECT_FALSE(Dir("L"));
  EXPECT_FALSE(MakeDirectoryTree(nullptr));
  // A drive or a single separator makes nothing.
  EXPECT_TRUE(MakeDirectoryTree("C:"));
  EXPECT_TRUE(MakeDirectoryTree("C:\\"));
  EXPECT_TRUE(MakeDirectoryTree("\\"));
}

TEST(FilePathParts, SplitAtTheLastSeparatorOrColon) {
  struct Case {
    const char* path;
    const char* name;
    const char* directory;
  };
  // The separator or colon stays with the directory part, so directory and name joined give the
  // path again. Whichever of the two comes last decides: "\A\B:C" is divided behind the colon.
  const Case cases[] = {
      {"C:\\DIR\\NAME.TXT", "NAME.TXT", "C:\\DIR\\"},
      {"X:NAME", "NAME", "X:"},
      {"NAME", "NAME", ""},
      {"", "", ""},
      {"C:\\DIR\\", "", "C:\\DIR\\"},
      {"\\A\\B:C", "C", "\\A\\B:"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.name, FileNamePart(c.path)) << c.path;
    EXPECT_STREQ(c.directory, DirectoryPart(c.path)) << c.path;
  }
  // A null path gives an empty string, not a null pointer, so the result can be used as text
  // without a check.
  EXPECT_STREQ("", FileNamePart(nullptr));
  EXPECT_STREQ("", DirectoryPart(nullptr));
  // Results are cut to 1023 characters.
  std::string longName(1500, 'n');
  // The joined path is a temporary that lives until the end of the statement, so the result is
  // measured within it. The name has 1500 characters before the cut, and the directory on the next
  // line has 1501 with its separator.
  EXPECT_EQ(1023u, std::string(FileNamePart(("C:\\" + longName).c_str())).size());
  EXPECT_EQ(1023u, std::string(DirectoryPart((longName + "\\x").c_str())).size());
}

}  // namespace
