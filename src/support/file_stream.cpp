// FileStream: buffered writes with a running sum, unbuffered reads, and the hooks that report
// failed opens and short writes.
#include "support/file_stream.h"

#include <cstring>

#include "support/file_wrappers.h"

namespace {

constexpr int kSeekStart = 0;
constexpr int kSeekEnd = 2;
constexpr uint32_t kSeekFailed = 0xFFFFFFFF;

}  // namespace

int32_t IgnoreFileStreamFailure(FileStream*) {
  return -1;
}

// A new stream has no file, so both directions start in the error state and WriteChar ignores
// bytes until Adopt clears it.
FileStream::FileStream() {
  inStatus = kStreamError;
  outStatus = kStreamError;
  byteTimeout = kDefaultByteTimeout;
}

FileStream::~FileStream() {
  Close();
}

// Does not close anything itself: Create and Open call Close first, otherwise the previous handle
// would be lost. A handle of -1 is adopted too, which leaves the stream closed but with the new
// name.
void FileStream::Adopt(int32_t handle, const char* name) {
  handle_ = handle;
  fileName_[0] = '\0';
  if (name != nullptr) {
    std::strncpy(fileName_, name, kFileStreamNameLength);
    // strncpy adds no NUL when the name has 511 characters or more.
    fileName_[kFileStreamNameLength] = '\0';
  }
  outFlags &= static_cast<uint16_t>(~kOutWriteFailed);
  if (handle_ == -1) {
    inStatus |= kStreamError;
    outStatus |= kStreamError;
  } else {
    inStatus &= static_cast<uint16_t>(~kStreamError);
    outStatus &= static_cast<uint16_t>(~kStreamError);
  }
  writePosition_ = 0;
  position = 0;
  outSum = 0;
  fileSize_ = 0;
}

int32_t FileStream::Create(const char* name) {
  Close();
  Adopt(CreateFileForWrite(name), name);
  return handle_;
}

int32_t FileStream::Open(const char* name, uint32_t mode) {
  Close();
  Adopt(FileOpenMode(name, mode), name);
  if (handle_ == -1) {
    // Called after Adopt, so the hook can read the failed file's name from FileName().
    if (openFailureHook != nullptr) openFailureHook(this);
    return handle_;
  }
  // The position at the file's end is its size; a failed seek records 0.
  uint32_t end = FileSeek(handle_, 0, kSeekEnd);
  fileSize_ = end == kSeekFailed ? 0 : end;
  FileSeek(handle_, 0, kSeekStart);
  return handle_;
}

int32_t FileStream::Close() {
  if (handle_ == -1) return 0;
  // Must come before FileClose, while the handle can still take the buffered bytes.
  Flush();
  int32_t result = FileClose(handle_);
  handle_ = -1;
  inStatus |= kStreamError;
  outStatus |= kStreamError;
  return result;
}

uint32_t FileStream::SeekFrom(int32_t offset, int origin) {
  // Writes the buffered bytes at the old position; after the move they would land in the wrong
  // place.
  Flush();
  if (handle_ == -1) return kSeekFailed;
  return FileSeek(handle_, offset, origin);
}

uint16_t FileStream::GetChar() {
  if (handle_ == -1) return kNoChar;
  uint8_t byte = 0;
  return FileRead(handle_, &byte, 1) == 1 ? byte : kNoChar;
}

int32_t FileStream::Read(void* buffer, int32_t n) {
  if (handle_ == -1) return -1;
  if (buffer == nullptr || n < 1) return 0;
  return FileRead(handle_, buffer, static_cast<uint32_t>(n));
}

uint32_t FileStream::Seek(uint32_t offset) {
  return SeekFrom(static_cast<int32_t>(offset), kSeekStart);
}

bool FileStream::IsLineLost() {
  return handle_ == -1;
}

void FileStream::WriteChar(uint8_t byte) {
  // The handle is tested too: ClearErrors or Rewind may clear the status of a closed stream.
  if ((outStatus & kStreamError) != 0 || handle_ == -1) return;
  // Translated before the sum, so outSum covers the bytes as they go to the file.
  if (translateHook != nullptr) byte = translateHook(byte);
  writeBuffer_[writePosition_++] = byte;
  outSum = static_cast<uint16_t>(outSum + byte);
  position = static_cast<int32_t>(static_cast<uint32_t>(position) + 1u);
  // Flushing at the 16384th byte leaves the buffer with room for one more byte at each entry.
  if (writePosition_ >= kFileStreamBufferSize) Flush();
}

void FileStream::Flush() {
  if (handle_ == -1) return;
  if ((outFlags & kOutWriteFailed) == 0 && writePosition_ > 0) {
    int32_t written = FileWriteBytes(handle_, writeBuffer_, writePosition_);
    // The negative test comes first: as an unsigned number -1 would look like a complete write.
    if (written < 0 || static_cast<uint32_t>(written) < writePosition_) {
      // The hook runs while writePosition_ still counts the bytes of the failed write, so
      // BufferedBytes() reports them.
      if (writeFailureHook != nullptr) writeFailureHook(this);
      outFlags |= kOutWriteFailed;
    }
  }
  // Cleared after a failure too, so WriteChar keeps room in the buffer while output is being
  // dropped.
  writePosition_ = 0;
}
