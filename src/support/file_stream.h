// FileStream: the byte stream over a disk file, with a 16384-byte write buffer, the running
// sum of the bytes written and replaceable hooks for failed opens and short writes.
#pragma once
#include <cstdint>

#include "support/byte_stream.h"

class FileStream;

// Called with the stream when an open fails or a flush writes fewer bytes than it holds.
using FileStreamHook = int32_t (*)(FileStream* stream);
// Maps each byte before it is buffered.
using ByteTranslateHook = uint8_t (*)(uint8_t byte);

// The default of both hooks: does nothing, returns -1.
int32_t IgnoreFileStreamFailure(FileStream* stream);

constexpr uint32_t kFileStreamBufferSize = 16384;
// Longest file name kept (the file itself is opened with the whole name).
constexpr int kFileStreamNameLength = 511;

// Open modes of FileStream::Open (as FileOpenMode): access in bits 0-1, sharing in bits 4-7.
constexpr uint32_t kFileModeRead = 0x00;
constexpr uint32_t kFileModeWrite = 0x01;
constexpr uint32_t kFileModeReadWrite = 0x02;
constexpr uint32_t kFileShareRead = 0x20;
constexpr uint32_t kFileShareWrite = 0x30;
constexpr uint32_t kFileShareReadWrite = 0x40;

// One file at a time; the object is reused for many files (Create and Open close the previous
// one first). Closed while no file is open: both status words have bit 0 set and writes are
// ignored. After a short write (flags bit 1) output is dropped until the next Create or Open.
// Used by one thread at a time.
class FileStream : public CharDevice {
 public:
  FileStream();
  ~FileStream() override;

  // Creates or truncates the file for reading and writing, not shared. Returns the handle, -1
  // on failure (the open-failure hook is not called).
  int32_t Create(const char* name);
  // Opens an existing file with FileOpenMode's mode, records its size and moves to its start.
  // Returns the handle; on failure -1, after calling the open-failure hook.
  int32_t Open(const char* name, uint32_t mode);
  // Flushes and closes; nothing when no file is open. Returns FileClose's result (0 when
  // nothing was open).
  int32_t Close();
  // Flushes, then moves relative to origin (0 start, 1 current, 2 end). Returns the new
  // position, 0xFFFFFFFF on failure.
  uint32_t SeekFrom(int32_t offset, int origin);

  uint16_t GetChar() override;
  // Reads up to n bytes straight from the file (the write buffer is not flushed first): the
  // count, 0 at the end, -1 on failure.
  int32_t Read(void* buffer, int32_t n) override;
  // Flushes, then moves to the absolute position; returns the new position.
  uint32_t Seek(uint32_t position) override;
  bool IsLineLost() override;

  void WriteChar(uint8_t byte) override;
  void Flush() override;

  int32_t Handle() const { return handle_; }
  // Size found by the last Open (0 after Create).
  uint32_t FileSize() const { return fileSize_; }
  // Name given to the last Create or Open (at most kFileStreamNameLength characters).
  const char* FileName() const { return fileName_; }
  // Bytes written since the last Create or Open (the output side's position).
  uint32_t BytesWritten() const { return static_cast<uint32_t>(position); }
  // Bytes waiting in the write buffer.
  uint32_t BufferedBytes() const { return writePosition_; }

  FileStreamHook writeFailureHook = IgnoreFileStreamFailure;
  FileStreamHook openFailureHook = IgnoreFileStreamFailure;
  ByteTranslateHook translateHook = nullptr;

 private:
  // Closes the previous file and takes the new handle and name: status, flags, counters.
  void Adopt(int32_t handle, const char* name);

  int32_t handle_ = -1;
  uint32_t fileSize_ = 0;
  char fileName_[kFileStreamNameLength + 1] = {};
  uint32_t writePosition_ = 0;
  uint8_t writeBuffer_[kFileStreamBufferSize];
};
