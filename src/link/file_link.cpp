// FileLink: the shared-file exchange with the serving instance.
#include "link/file_link.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/files.h"
#include "support/file_wrappers.h"
#include "support/format_engine.h"
#include "support/thread_state.h"

namespace {

constexpr char kCommandName[] = "\\DVCOMANDO.TXT";
constexpr char kStatusName[] = "\\DVSTATUS.TXT";
constexpr char kCommandReadingName[] = "\\DVCOMANDO.DV";
constexpr char kStatusReadingName[] = "\\DVSTATUS.DV";
constexpr char kLockName[] = "\\DVLOCK.DV";
constexpr char kUnlockName[] = "\\DVUNLOCK.DV";
// The 32 extra characters hold the longest name above, 14 with its backslash, and the terminating
// NUL.
constexpr int kPathSize = kRemoteWorkPathSize + 32;

constexpr uint32_t kReplyWaitMs = 3000;
constexpr uint32_t kReplyWaitAtOpenMs = 1500;
constexpr uint32_t kReadThrottleMs = 200;
constexpr uint32_t kWriteRetryMs = 200;
constexpr uint32_t kWriteRetryLimitMs = 2000;
constexpr uint32_t kAnnouncedWritePauseMs = 250;
constexpr uint32_t kPortWaitBeforeSendMs = 300;
constexpr uint32_t kPortWaitAtOpenMs = 500;
constexpr uint32_t kPortWaitStepMs = 50;

// Non-zero covers both stopping states, so file traffic already ends when StandbyThread sets 1,
// not first at the acknowledgement 2.
bool Stopped() {
  return ThreadState.load() != 0;
}

}  // namespace

void FileLink::PathOf(const char* name, char* path) const {
  FormatText(path, kPathSize, "%s%s", workPath, name);
}

// Any value other than kStatusFile selects the command file pair.
void FileLink::FileNames(int which, char* path, char* readingPath) const {
  PathOf(which == kStatusFile ? kStatusName : kCommandName, path);
  PathOf(which == kStatusFile ? kStatusReadingName : kCommandReadingName, readingPath);
}

// Announces a write; it does not wait for the other side. When the rename fails, for instance
// because no marker exists yet, the lock marker is created empty instead.
void FileLink::Lock() {
  if (Stopped()) return;
  char from[kPathSize], to[kPathSize];
  PathOf(kUnlockName, from);
  PathOf(kLockName, to);
  if (platform::FileMoveTo(from, to, true)) return;
  int32_t h = FileCreate(to);
  if (h < 0) {
    char text[kPathSize + 32];
    FormatText(text, sizeof text, "ERRO - criação %s ", to);
    ReportWin32Error(text);
    return;
  }
  FileClose(h);
}

void FileLink::Unlock() {
  if (Stopped()) return;
  char from[kPathSize], to[kPathSize];
  PathOf(kLockName, from);
  PathOf(kUnlockName, to);
  if (platform::FileMoveTo(from, to, true)) return;
  int32_t h = FileCreate(to);
  if (h < 0) {
    char text[kPathSize + 32];
    FormatText(text, sizeof text, "ERRO - criação %s ", to);
    ReportWin32Error(text);
    return;
  }
  FileClose(h);
}

// Only the unlock marker counts: with neither marker in the directory the answer is false, as
// during a write.
bool FileLink::IsUnlocked() const {
  char path[kPathSize];
  PathOf(kUnlockName, path);
  return platform::PathIsFile(path);
}

// Removes only the .TXT name; a copy already moved to its reading name stays.
void FileLink::DeleteFile(int which) {
  char path[kPathSize], reading[kPathSize];
  FileNames(which, path, reading);
  platform::FileDelete(path);
}

// On success the caller owns the open handle and must close it; on a short write it is closed here
// before -1 is returned.
int32_t FileLink::WriteFile(int which, const char* text) {
  if (Stopped()) return -1;
  char path[kPathSize], reading[kPathSize];
  FileNames(which, path, reading);
  int32_t h = FileCreate(path);
  if (h < 0) {
    char line[kPathSize + 32];
    FormatText(line, sizeof line, "ERRO - criação %s ", path);
    ReportWin32Error(line);
    return -1;
  }
  const int32_t length = static_cast<int32_t>(std::strlen(text));
  const int32_t written = FileWriteBytes(h, text, static_cast<uint32_t>(length));
  if (written != length) {
    char line[kPathSize + 80];
    FormatText(line, sizeof line, "extensao gravacao nao bate! inf=%d  ret=%d  ==%s", length, written, path);
    ReportWin32Error(line);
    FileClose(h);
    return -1;
  }
  platform::FileFlushHandle(h);
  return h;
}

int32_t FileLink::ReadFile(int which, char* output, int32_t size) {
  char path[kPathSize], reading[kPathSize];
  FileNames(which, path, reading);
  if (!platform::FileMoveTo(path, reading, true)) {
    // No file is the usual case between answers: nothing to report.
    if (platform::PathIsFile(path)) {
      char line[2 * kPathSize + 40];
      FormatText(line, sizeof line, "erro rename file %s --> %s", path, reading);
      ReportWin32Error(line);
    }
    return 0;
  }
  int32_t h = FileOpenRead(reading);
  if (h < 0) return 0;
  char line[kPathSize + 40];
  FormatText(line, sizeof line, "erro - tamanho zero do arquivo %s", reading);
  if (FileSizeOf(reading) < 2) {
    Trace("@ ", line);
    FileClose(h);
    return -1;
  }
  // One byte is held back for the NUL stored at output[got] below.
  int32_t got = FileRead(h, output, static_cast<uint32_t>(size - 1));
  FileClose(h);
  if (got <= 0) {
    Trace("@ ", line);
    return 0;
  }
  platform::FileDelete(reading);
  output[got] = '\0';
  return got;
}

int32_t FileLink::WriteCommand(const char* text) {
  if (Stopped()) return -1;
  Lock();
  int32_t h = WriteFile(kCommandFile, text);
  Deadline retry{};
  retry.Start(kWriteRetryLimitMs);
  // The first attempt has already been made; further ones follow 200 ms apart while the 2000 ms
  // last, with the lock marker standing throughout. A stop ends the loop early.
  while (h < 0 && retry.Remaining() > 0 && !Stopped()) {
    platform::SleepMs(kWriteRetryMs);
    h = WriteFile(kCommandFile, text);
  }
  if (h < 0) {
    // The lock is given back all the same: the serving instance must not wait on a write that
    // never comes.
    Unlock();
    return -1;
  }
  // An old answer is never read for a new command.
  DeleteFile(kStatusFile);
  FileClose(h);
  // This comes after the old answer is deleted: the other way round, the deletion could hit the
  // answer to this very command.
  Unlock();
  return static_cast<int32_t>(std::strlen(text));
}

int32_t FileLink::ReadStatus(int which, char* output, int32_t size) {
  if (size < kRemoteBufferSize || Stopped()) return -1;
  // The pause slows down a caller that polls during an announced write. The status file is read
  // without looking at the markers.
  if (which == kCommandFile && !IsUnlocked()) {
    platform::SleepMs(kAnnouncedWritePauseMs);
    return -3;
  }
  int32_t n = ReadFile(which, output, size);
  if (n < 1) return n;
  char* brace = static_cast<char*>(std::memchr(output, '}', static_cast<size_t>(n)));
  if (brace == nullptr) return 0;
  // Cuts off whatever follows the first brace: "{AB}xy" gives n = 6, a brace at index 3 and a
  // result of 4. With the brace as last byte this rewrites the NUL that ReadFile stored, so it
  // stays inside the buffer.
  brace[1] = '\0';
  return static_cast<int32_t>(brace + 1 - output);
}

int32_t FileLink::SendStep(const uint8_t* frame, int32_t length) {
  // A read made before this send must not delay the look for its answer.
  readThrottle = Deadline{};
  // Length 0 means a NUL-terminated frame; one that contains zero bytes needs its real length.
  if (length == 0) length = static_cast<int32_t>(std::strlen(reinterpret_cast<const char*>(frame)));
  char text[2 * kRemoteBufferSize + 8];
  if (EncodeRemoteFrame(false, text, sizeof text, frame, length) < 1) return -2;
  if (Stopped()) return -1;
  int32_t result = WriteCommand(text);
  const bool statusRequest = length == static_cast<int32_t>(sizeof kStatusRequestFrame) &&
                             std::memcmp(frame, kStatusRequestFrame, sizeof kStatusRequestFrame) == 0;
  RestartAfterTraffic();
  // A status request sent while the port is known opens no reply window, so reads stay throttled
  // after it.
  if (!(statusRequest && serverPort >= 0)) replyWait.Start(kReplyWaitMs);
  return result;
}

// The file is read before any status request goes out, because a command write deletes the status
// file and would take a waiting answer with it.
int32_t FileLink::ReceiveStep(uint8_t* output, int32_t size) {
  if (size < kRemoteBufferSize) return -1;
  char text[kRemoteBufferSize];
  int32_t n = ReadStatus(kStatusFile, text, sizeof text);
  // Asks again in two cases: the port is still unknown and the poll time has run out, or a reply
  // is awaited and the keep-alive time has run out.
  if ((statusPoll.Remaining() == 0 && serverPort < 0) ||
      (replyWait.Remaining() > 0 && keepAlive.Remaining() == 0)) {
    SendStatusRequest();
  }
  if (n < 1) return n;
  int32_t decoded = TakeReceivedText(text, n, output, size);
  // Each decoded piece renews the 3000 ms window, so the rest of a long answer is read without the
  // throttle.
  if (decoded > 0) replyWait.Start(kReplyWaitMs);
  return decoded;
}

// Inside the reply window every call may read. Outside it a true result also starts the throttle:
// after a read at 0 ms, a call at 50 ms is refused and one at 200 ms passes.
bool FileLink::MayReceiveNow() {
  if (Stopped()) return false;
  if (replyWait.Remaining() > 0) return true;
  if (readThrottle.Remaining() > 0) return false;
  readThrottle.Start(kReadThrottleMs);
  return true;
}

void FileLink::BeforeHandOver() {
  // Waits only while the port is unknown and the poll time still runs; the outcome is not checked,
  // so the hand-over goes on either way.
  if (serverPort < 0 && statusPoll.Remaining() > 0) {
    WaitForPort(kPortWaitBeforeSendMs, kPortWaitStepMs, "Aguardando informações da porta serial remota");
  }
}

uint16_t FileLink::GetChar() {
  if (Stopped()) return kNoChar;
  return RemoteLinkBase::GetChar();
}

bool FileLink::IsCtsReady() {
  // A ready answer is reused for 3000 ms, but only while ctsFlag stays set; once the flag is 0 the
  // base class is asked again at once.
  if (ctsFlag != 0 && ctsCache.Remaining() > 0) return true;
  bool ready = RemoteLinkBase::IsCtsReady();
  ctsCache.Start(ready ? 3000 : 100);
  return ready;
}

bool FileLink::IsDsrReady() {
  // Works like the CTS test, with a ready answer reused for only 1000 ms.
  if (dsrFlag != 0 && dsrCache.Remaining() > 0) return true;
  bool ready = RemoteLinkBase::IsDsrReady();
  dsrCache.Start(ready ? 1000 : 200);
  return ready;
}

// Clears the line caches so that no state from an earlier opening is reused, then requests the
// status and gives the port a short time to arrive. The result is true even if it does not;
// BeforeHandOver can wait for it again.
bool FileLink::Open() {
  ResetForOpen();
  replyWait.Start(kReplyWaitAtOpenMs);
  readThrottle = Deadline{};
  dsrCache = Deadline{};
  ctsCache = Deadline{};
  keepAlive.Start(kRemoteKeepAliveMs);
  statusPoll.Start(kRemoteStatusPollMs);
  SendStatusRequest();
  WaitForPort(kPortWaitAtOpenMs, kPortWaitStepMs, nullptr);
  return true;
}
