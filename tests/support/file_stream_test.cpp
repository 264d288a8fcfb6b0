// Tests of the file stream: buffered writes and the 16384-byte flush, reads, seeks, re-use of
// one stream for several files, and the open-failure and write-failure hooks.
#include "support/file_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "testlib/temp_root.h"

namespace {

// The tests push bytes through a FileStream and compare its counters, status bits and buffer fill
// with the file's contents, read back separately through testlib. Written bytes wait in the buffer
// until it fills or until a flush, a seek, a close or the opening of another file sends them on,
// so a test has to cause one of these before it looks at the file. The failure hooks are free
// functions and leave their results in these file-level variables, which the fixture resets before
// each test.
int openFailures = 0;
int writeFailures = 0;
FileStream* lastFailedStream = nullptr;

int32_t CountOpenFailure(FileStream* stream) {
  ++openFailures;
  lastFailedStream = stream;
  return -1;
}

int32_t CountWriteFailure(FileStream* stream) {
  ++writeFailures;
  lastFailedStream = stream;
  return -1;
}

// Only the ASCII letters a to z change, for example 97 - 32 = 65; bytes above 0x7F pass through
// unchanged.
uint8_t ToUpper(uint8_t byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<uint8_t>(byte - 32) : byte;
}

// Googletest builds a new fixture object for each test, so root is new each time as well. It is
// destroyed after the test body, when the streams declared there are already gone.
class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    openFailures = 0;
    writeFailures = 0;
    lastFailedStream = nullptr;
  }
  // Writing one byte at a time lets a test stop exactly one byte short of a full buffer.
  void WriteRepeated(FileStream* stream, char c, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) stream->WriteChar(static_cast<uint8_t>(c));
  }

  testlib::TempRoot root;
};

TEST_F(FileStreamTest, NewStreamIsClosedAndIgnoresWrites) {
  FileStream stream;
  EXPECT_TRUE(stream.IsLineLost());
  EXPECT_EQ(stream.Handle(), -1);
  EXPECT_NE(stream.inStatus & kStreamError, 0);
  EXPECT_NE(stream.outStatus & kStreamError, 0);
  EXPECT_EQ(stream.byteTimeout, 3000);
  // Format answers 0 when the output is refused and 1 when it is accepted, not a number of
  // characters.
  EXPECT_EQ(stream.Format("abc"), 0);
  EXPECT_EQ(stream.GetChar(), kNoChar);
  char buffer[4];
  EXPECT_EQ(stream.Read(buffer, 4), -1);
  EXPECT_EQ(stream.Close(), 0);
  EXPECT_EQ(stream.Close(), 0);  // closing a closed stream does nothing

  // Even with its status cleared a closed stream keeps nothing and never faults.
  stream.ClearErrors();
  stream.Rewind();
  // 20000 is more than the buffer holds, so a closed stream that still buffered would reach a
  // flush without a file.
  WriteRepeated(&stream, 'a', 20000);
  EXPECT_EQ(stream.BytesWritten(), 0u);
  EXPECT_EQ(stream.BufferedBytes(), 0u);
}

TEST_F(FileStreamTest, CreateWritesThroughTheBufferOnClose) {
  const std::string path = root.Path("out.txt");
  FileStream stream;
  ASSERT_NE(stream.Create(path.c_str()), -1);
  EXPECT_FALSE(stream.IsLineLost());
  EXPECT_EQ(stream.outStatus & kStreamError, 0);
  EXPECT_STREQ(stream.FileName(), path.c_str());
  EXPECT_EQ(stream.Format("%05d|%s", 42, "x\xE7"), 1);
  EXPECT_EQ(stream.Write("AB", 2), 2);
  // Eight bytes come from Format ("00042", the bar, the x and 0xE7) and two from Write. The
  // counter includes bytes that are still in the buffer.
  EXPECT_EQ(stream.BytesWritten(), 10u);
  // Running sum of the bytes written: '0'*3 + '4' + '2' + '|' + 'x' + 0xE7 + 'A' + 'B'.
  EXPECT_EQ(stream.outSum, 0x30 * 3 + 0x34 + 0x32 + 0x7C + 0x78 + 0xE7 + 0x41 + 0x42);
  EXPECT_EQ(stream.Close(), 0);
  EXPECT_TRUE(stream.IsLineLost());
  // The expected text is split after \xE7 because A and B are hex digits and would be read as part
  // of the escape.
  EXPECT_EQ(testlib::ReadWholeFile(path),
            "00042|x\xE7"
            "AB");
}

TEST_F(FileStreamTest, CreateTruncatesAnExistingFile) {
  const std::string path = root.Path("old.txt");
  // The old contents are longer than the new, so any part that survived would show behind "new".
  ASSERT_TRUE(testlib::WriteWholeFile(path, "previous contents"));
  FileStream stream;
  ASSERT_NE(stream.Create(path.c_str()), -1);
  EXPECT_EQ(stream.FileSize(), 0u);
  stream.Print("new");
  stream.Close();
  EXPECT_EQ(testlib::ReadWholeFile(path), "new");
}

TEST_F(FileStreamTest, FlushesExactlyAtTheLastByteOfTheBuffer) {
  const std::string path = root.Path("big.bin");
  // Open does not create a missing file, so an empty one has to exist first.
  ASSERT_TRUE(testlib::WriteWholeFile(path, ""));
  FileStream stream;
  // Others may read while it is open, so the file's contents can be looked at meanwhile.
  ASSERT_NE(stream.Open(path.c_str(), kFileModeReadWrite | kFileShareReadWrite), -1);
  WriteRepeated(&stream, 'a', kFileStreamBufferSize - 1);
  EXPECT_EQ(stream.BufferedBytes(), kFileStreamBufferSize - 1);
  EXPECT_EQ(testlib::ReadWholeFile(path).size(), 0u);
  // The byte that fills the buffer triggers the flush itself; it does not wait for the next write.
  stream.WriteChar('b');
  EXPECT_EQ(stream.BufferedBytes(), 0u);
  EXPECT_EQ(testlib::ReadWholeFile(path).size(), kFileStreamBufferSize);
  stream.WriteChar('c');  // 16385 bytes: one stays buffered until the close
  EXPECT_EQ(stream.BufferedBytes(), 1u);
  EXPECT_EQ(testlib::ReadWholeFile(path).size(), kFileStreamBufferSize);
  EXPECT_EQ(stream.BytesWritten(), kFileStreamBufferSize + 1);
  stream.Close();
  const std::string bytes = testlib::ReadWholeFile(path);
  ASSERT_EQ(bytes.size(), kFileStreamBufferSize + 1);
  // The a's end at offset 16382, with b at 16383 and c at 16384, so the last three bytes show that
  // nothing was lost or doubled at the flush.
  EXPECT_EQ(bytes.substr(kFileStreamBufferSize - 2), "abc");
  EXPECT_EQ(writeFailures, 0);
}

TEST_F(FileStreamTest, OpenOfAMissingFileCallsTheHookOnce) {
  const std::string path = root.Path("missing.txt");
  FileStream stream;
  stream.openFailureHook = CountOpenFailure;
  EXPECT_EQ(stream.Open(path.c_str(), kFileModeReadWrite), -1);
  EXPECT_EQ(openFailures, 1);
  EXPECT_EQ(lastFailedStream, &stream);
  EXPECT_TRUE(stream.IsLineLost());
  // The name is kept although the open failed, so a hook or an error message can still use it.
  EXPECT_STREQ(stream.FileName(), path.c_str());
  EXPECT_EQ(stream.Format("ignored"), 0);
  stream.WriteChar('x');
  EXPECT_EQ(stream.BytesWritten(), 0u);
  stream.Close();
  EXPECT_EQ(openFailures, 1);
  EXPECT_EQ(testlib::ReadWholeFile(path), "");

  // Create never calls the open-failure hook, and a null name fails cleanly.
  EXPECT_EQ(stream.Create(nullptr), -1);
  EXPECT_EQ(stream.Open(nullptr, 0), -1);
  // The count rises from 1 to 2 through the Open with a null name alone.
  EXPECT_EQ(openFailures, 2);
  EXPECT_STREQ(stream.FileName(), "");
}

TEST_F(FileStreamTest, AFailedFlushDropsOutputUntilTheNextOpen) {
  const std::string path = root.Path("readonly.txt");
  ASSERT_TRUE(testlib::WriteWholeFile(path, "keep"));
  FileStream stream;
  stream.writeFailureHook = CountWriteFailure;
  // A handle opened for reading only: every write of the flush fails.
  ASSERT_NE(stream.Open(path.c_str(), kFileModeRead), -1);
  EXPECT_EQ(stream.FileSize(), 4u);
  // This only fills the buffer. The failure cannot show before the flush, so a successful Print
  // does not mean that the data reached the file.
  stream.Print("lost");
  stream.Flush();
  EXPECT_EQ(writeFailures, 1);
  EXPECT_EQ(lastFailedStream, &stream);
  EXPECT_NE(stream.outFlags & kOutWriteFailed, 0);
  // The failed bytes are discarded, not kept for another attempt.
  EXPECT_EQ(stream.BufferedBytes(), 0u);

  // Later writes are accepted but dropped, and the hook is not called again.
  WriteRepeated(&stream, 'z', kFileStreamBufferSize + 10);
  // 4 + 16384 + 10 = 16398 bytes are counted although none were stored. The counter tells what was
  // accepted, and only kOutWriteFailed tells that it was lost.
  EXPECT_EQ(stream.BytesWritten(), 4u + kFileStreamBufferSize + 10);
  stream.Close();
  EXPECT_EQ(writeFailures, 1);
  EXPECT_EQ(testlib::ReadWholeFile(path), "keep");

  // Opening again clears the failure.
  ASSERT_NE(stream.Open(path.c_str(), kFileModeReadWrite), -1);
  EXPECT_EQ(stream.outFlags & kOutWriteFailed, 0);
  EXPECT_EQ(stream.BytesWritten(), 0u);
  stream.Print("KE");
  stream.Close();
  // Open neither truncates nor moves to the end, so the two new bytes replace the first two of
  // "keep".
  EXPECT_EQ(testlib::ReadWholeFile(path), "KEep");
  EXPECT_EQ(writeFailures, 1);
}

TEST_F(FileStreamTest, ReadsBytesAndTheEnd) {
  const std::string path = root.Path("in.bin");
  // The length is given because the text contains a NUL, which would otherwise end the string
  // after one byte.
  ASSERT_TRUE(testlib::WriteWholeFile(path, std::string("\xFF\x00"
                                                        "AB",
                                                        4)));
  FileStream stream;
  ASSERT_NE(stream.Open(path.c_str(), kFileModeRead), -1);
  EXPECT_EQ(stream.FileSize(), 4u);
  EXPECT_EQ(stream.GetChar(), 255);  // a byte 0xFF is not the end
  EXPECT_EQ(stream.ReadChar(), 0);
  char buffer[8] = {};
  EXPECT_EQ(stream.Read(buffer, 8), 2);
  EXPECT_EQ(std::string(buffer, 2), "AB");
  // At the end of an open file Read gives 0, while a closed stream gives -1.
  EXPECT_EQ(stream.Read(buffer, 8), 0);
  EXPECT_EQ(stream.GetChar(), kNoChar);
  EXPECT_EQ(stream.Seek(2), 2u);
  EXPECT_EQ(stream.GetChar(), 'A');
  // The second argument is the origin, and 2 means the end: 4 - 1 = 3, the position of the B.
  EXPECT_EQ(stream.SeekFrom(-1, 2), 3u);
  EXPECT_EQ(stream.GetChar(), 'B');
}

TEST_F(FileStreamTest, SeekFlushesPendingWritesFirst) {
  const std::string path = root.Path("seek.txt");
  FileStream stream;
  ASSERT_NE(stream.Create(path.c_str()), -1);
  stream.Print("abc");
  // "abc" has to reach the file before the position moves, or it would be written at offset 1. The
  // X then replaces the b, and the d goes to the end, which gives "aXcd".
  EXPECT_EQ(stream.Seek(1), 1u);
  EXPECT_EQ(stream.BufferedBytes(), 0u);
  stream.Print("X");
  EXPECT_EQ(stream.SeekFrom(0, 2), 3u);
  stream.Print("d");
  stream.Close();
  EXPECT_EQ(testlib::ReadWholeFile(path), "aXcd");
}

TEST_F(FileStreamTest, OneStreamServesSeveralFiles) {
  const std::string first = root.Path("first.txt");
  const std::string second = root.Path("second.txt");
  FileStream stream;
  ASSERT_NE(stream.Create(first.c_str()), -1);
  stream.Print("one");
  ASSERT_NE(stream.Create(second.c_str()), -1);  // closes the first with a flush
  EXPECT_EQ(stream.BytesWritten(), 0u);
  EXPECT_EQ(testlib::ReadWholeFile(first), "one");
  stream.Print("two");
  ASSERT_NE(stream.Open(first.c_str(), kFileModeReadWrite), -1);
  EXPECT_EQ(stream.FileSize(), 3u);
  EXPECT_EQ(testlib::ReadWholeFile(second), "two");
  // A newly opened file starts at offset 0, so without this seek the '!' would overwrite the first
  // letter.
  EXPECT_EQ(stream.SeekFrom(0, 2), 3u);
  stream.Print("!");
  stream.Close();
  EXPECT_EQ(testlib::ReadWholeFile(first), "one!");
}

TEST_F(FileStreamTest, TranslateHookMapsEveryByte) {
  const std::string path = root.Path("upper.txt");
  FileStream stream;
  // The hook is set before Create and stays in force, so opening a file does not reset it.
  stream.translateHook = ToUpper;
  ASSERT_NE(stream.Create(path.c_str()), -1);
  stream.Format("ab%sc", "xy");
  // The sum is taken after translation, over the bytes as they go to the file: 65 + 66 + 88 + 89 +
  // 67 = 375.
  EXPECT_EQ(stream.outSum, 'A' + 'B' + 'X' + 'Y' + 'C');
  stream.Close();
  EXPECT_EQ(testlib::ReadWholeFile(path), "ABXYC");
}

TEST_F(FileStreamTest, LongNamesAreCutInTheKeptCopy) {
  const std::string path = root.Path(std::string(600, 'n'));
  FileStream stream;
  stream.Create(path.c_str());  // too long for most systems: may fail, never faults
  EXPECT_EQ(std::string(stream.FileName()).size(), static_cast<size_t>(kFileStreamNameLength));
  // The kept copy is the start of the path, so for names beyond the limit it cannot be used to
  // open the file again.
  EXPECT_EQ(std::string(stream.FileName()), path.substr(0, kFileStreamNameLength));
}

}  // namespace
