// ScopedFile: one handle of the files service, closed when the owner goes.
#pragma once
#include <cstdint>

#include "platform/files.h"

// Opens a file on construction and closes it on destruction, so each return path releases the
// handle. A failed open leaves kInvalidFile, so callers test IsOpen() before using Handle().
class ScopedFile {
 public:
  ScopedFile(const char* path, uint32_t access, uint32_t share, platform::FileDisposition how)
      : handle_(platform::FileOpen(path, access, share, how)) {}
  ~ScopedFile() {
    if (handle_ != platform::kInvalidFile) platform::FileCloseRaw(handle_);
  }
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;
  bool IsOpen() const { return handle_ != platform::kInvalidFile; }
  platform::FileHandle Handle() const { return handle_; }

 private:
  platform::FileHandle handle_;
};
