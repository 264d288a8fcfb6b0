// The spy log: the link trace file, one time-stamped line for every frame sent or received,
// every ACK, NAK and time-out, every port re-open and thread event, control bytes named.
// The device owns one SpyLog; OpenSpyLog opens or rotates its file, TraceLink writes a line.
#pragma once
#include <cstdint>
#include <memory>

#include "link/link_trace.h"
#include "support/file_stream.h"
#include "support/packed_date_time.h"

namespace platform {
class Semaphore;
}

constexpr int kSpyLogPathSize = 512;      // the file name, NUL included
constexpr int kSpyLogWorkPathSize = 512;  // the device's working path, NUL included
constexpr int kSpyLogLineSize = 4096;     // one line; what does not fit is dropped
// Longest wait for another writer's line; after it the line goes to the debugger output only.
constexpr uint32_t kSpyLogLockWaitMs = 5000;
// Open mode of the file between lines: read and write, others may read.
constexpr uint32_t kSpyLogOpenMode = 0x22;

class SpyLog : public LinkTrace {
 public:
  SpyLog();
  ~SpyLog() override;
  SpyLog(const SpyLog&) = delete;
  SpyLog& operator=(const SpyLog&) = delete;

  // TraceLink on this log.
  void TraceLine(const char* prefix, const char* text, int32_t length) override;
  // Copies the device's working path (cut to kSpyLogWorkPathSize - 1 characters; null: empty).
  void SetWorkPath(const char* path);
  // Whether the file is open between lines, asked under the writers' lock (the device thread and
  // the TX/RX thread close and reopen it around each line); false when the lock was not had.
  bool IsOpen();

  FileStream file;                          // the spy log file
  char path[kSpyLogPathSize] = {};          // its name; kept across opens unless rebuilt
  char workPath[kSpyLogWorkPathSize] = {};  // the device's working path (may be empty)
  PackedDate lastDate{};                    // date of the last traced line: a new day writes a header
  PackedDateTime lastTime{};                // time stamp of the last traced line

 private:
  friend class SpyLogLock;
  // Serialises the writers of the file; a writer waits at most kSpyLogLockWaitMs for it.
  std::unique_ptr<platform::Semaphore> lock_;
};

// Opens the spy log when SpyLogFlag is non-zero and the file is not open yet: builds its name,
// creates its folders, continues the file, or starts it afresh when it reached the size limit
// (SpyLogFlag, when it is 2 or more; not with LogDaily), tracing the deletion and daily notices.
void OpenSpyLog(SpyLog* log);
// Flushes and closes the file (the device closes it around the sibling library's calls).
void CloseSpyLog(SpyLog* log);
// Writes one line: "\t hh:mm:ss:mmm == " prefix text "\r\n", control bytes by name; length 0
// means a NUL-terminated text. Nothing when SpyLogFlag is 0, the log is null or not open.
void TraceLink(SpyLog* log, const char* prefix, const char* text, int32_t length);
// TraceLink of a text formatted by the library's engine (at most kSpyLogLineSize characters).
void TraceLinkFormat(SpyLog* log, const char* prefix, const char* format, ...);
// Writes bytes as they are (the device's blank lines), under the writers' lock.
void WriteSpyLogBytes(SpyLog* log, const char* bytes, int32_t count);
// With the file closed and named (else nothing, false): under the writers' lock continues it when
// it exists below limit bytes, else starts it afresh and traces freshNotice (prefix "! ") in it;
// then makes the next line begin with a day header.
bool RestartClosedSpyLog(SpyLog* log, uint32_t limit, const char* freshNotice);
