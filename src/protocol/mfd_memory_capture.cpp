// The memory-capture channels: their start and end, the requests of the device thread's poll,
// the blocks taken into the work file, and the work-file names.
#include "protocol/mfd_memory_capture.h"

#include <cstring>
#include <mutex>

#include "link/link_selector.h"
#include "platform/clock.h"
#include "protocol/driver_host.h"
#include "records/cached_records.h"
#include "support/decimal_text.h"
#include "support/file_wrappers.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"
#include "support/thread_state.h"

namespace {

constexpr uint8_t kNoData[1] = {0};
constexpr int32_t kSerialMaxLength = 39;
constexpr uint32_t kWaitStepMs = 10;

// Written under CaptureMutex; read without it only to see whether any channel runs.
std::atomic<CaptureChannel*> g_listHead{nullptr};

// The channels and their list are reached from the caller's thread (start, stop), the device
// thread (requests, blocks between commands) and the TX/RX thread (blocks during a command). The
// threads that deliver blocks never wait for the lock: a request or a block they cannot take now
// is asked for again, so that a caller's callback that talks to the printer cannot lock them out.
std::recursive_mutex& CaptureMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsSerialCharacter(char c) {
  return IsLetter(c) || (c >= '0' && c <= '9') || c == '-';
}

LinkSelector* TransportOf(DriverHost* host) {
  return host != nullptr ? host->DeviceLink() : nullptr;
}

}  // namespace

CaptureChannel* CaptureListHead() {
  return g_listHead.load();
}

void ClearCaptureList() {
  std::lock_guard<std::recursive_mutex> hold(CaptureMutex());
  g_listHead = nullptr;
}

// ---- the list

void CaptureChannel::Link() {
  next = g_listHead.load();
  g_listHead.store(this);
}

void CaptureChannel::Unlink() {
  if (g_listHead.load() == this) {
    g_listHead.store(next);
  } else {
    for (CaptureChannel* at = g_listHead.load(); at != nullptr; at = at->next) {
      if (at->next == this) {
        at->next = next;
        break;
      }
    }
  }
  next = nullptr;
}

// ---- start and end

CaptureChannel::CaptureChannel() : lastData(kNoData) {}

CaptureChannel::~CaptureChannel() {
  std::lock_guard<std::recursive_mutex> hold(CaptureMutex());
  Finish(kCaptureIdle);
  // A channel never started has no device, and Finish left it alone: it is never linked.
  Unlink();
  file.Close();
}

bool CaptureChannel::OpenWorkFile(int32_t appendFlag, uint32_t startOffset, uint32_t size) {
  CreatePathDirectories(fileName);
  file.Close();
  if ((appendFlag & kCaptureAppend) != 0 && FileExists(fileName) &&
      file.Open(fileName, kFileModeReadWrite) != -1) {
    const uint32_t already = file.FileSize();
    if (already >= startOffset && already <= startOffset + size) {
      // A capture that stopped part-way is continued behind what it wrote.
      file.SeekFrom(0, 2);
      const uint32_t part = already - startOffset;
      remaining -= part;
      received += part;
      nextOffset = already;
      return true;
    }
  }
  file.Create(fileName);
  return file.Handle() != -1;
}

void CaptureChannel::Begin(DriverHost* host, uint8_t memoryType, int32_t modeWord, const char* name,
                           CaptureCallback progress, CaptureCallback final, CaptureCallback completion,
                           int32_t appendFlag, uint32_t startOffset, uint32_t size, uint32_t receivedBefore,
                           uint32_t totalArgument) {
  std::lock_guard<std::recursive_mutex> hold(CaptureMutex());
  device = host;
  Finish(kCaptureRunning);
  ++starts_;
  // Kept before the line is looked at: a stop of a start that found the line lost ends this
  // capture, with its own callbacks and file.
  type = memoryType;
  mode = static_cast<uint16_t>(modeWord);
  progressCallback = progress;
  finalCallback = final;
  completionCallback = completion;
  CopyBounded(fileName, name != nullptr ? name : "", kCaptureNameSize - 1);
  LinkSelector* transport = TransportOf(host);
  if (transport == nullptr || transport->IsLineLost()) return;

  nextOffset = startOffset;
  remaining = size;
  received = receivedBefore;
  total = totalArgument == kCaptureTotalIsSize ? size : totalArgument;
  magic = kCaptureMagic;
  lastData = kNoData;
  lastLength = 0;
  requestDeadline.duration = 0;
  if (fileName[0] != '\0' && !OpenWorkFile(appendFlag, startOffset, size)) {
    Finish(kCaptureNotOpened);
    return;
  }
  Link();
  // Still under the lock: the channel is on the list, and the threads that deliver blocks would
  // otherwise rewrite the fields that the callback reads.
  if (progressCallback != nullptr) progressCallback(this);
}

void CaptureChannel::Start(DriverHost* host, uint8_t memoryType, int32_t modeWord, const char* name,
                           CaptureCallback progress, CaptureCallback final, CaptureCallback completion,
                           int32_t appendFlag, uint32_t startOffset, uint32_t size, uint32_t receivedBefore,
                           uint32_t totalArgument) {
  Begin(host, memoryType, modeWord, name, progress, final, completion, appendFlag, startOffset, size,
        receivedBefore, totalArgument);
  if ((modeWord & kCaptureWaitMask) != kCaptureWaitForEnd) return;
  // The blocks come through the device thread; a stop of the library's threads ends the wait.
  while ((state.load() == kCaptureIdle || state.load() == kCaptureRunning) && ThreadState.load() == 0) {
    if (device != nullptr) device->PumpUiMessages();
    platform::SleepMs(kWaitStepMs);
  }
}

void CaptureChannel::Refuse(DriverHost* host, uint8_t memoryType, int32_t modeWord, CaptureCallback final) {
  std::lock_guard<std::recursive_mutex> hold(CaptureMutex());
  device = host;
  Finish(kCaptureRunning);
  type = memoryType;
  mode = static_cast<uint16_t>(modeWord);
  progressCallback = nullptr;
  finalCallback = final;
  completionCallback = nullptr;
  fileName[0] = '\0';
  Finish(kCaptureNotOpened);
}

void CaptureChannel::Finish(int16_t newState) {
  std::lock_guard<std::recursive_mutex> hold(CaptureMutex());
  if (device == nullptr) return;
  file.Close();
  if (state.load() == kCaptureRunning && newState != kCaptureRunning) {
    state.store(newState);
    const uint32_t run = starts_;
    if (completionCallback != nullptr) completionCallback(this);
    // The completion started the channel again: that run ends on its own (also when its start
    // failed at once, and its end then called the final callback).
    if (starts_ != run) return;
    if (finalCallback != nullptr) finalCallback(this);
  }
  state.store(newState);
  Unlink();
}

// ---- requests

void CaptureChannel::AskForBlock() {
  if (requestDeadline.Remaining() != 0) return;
  LinkSelector* transport = TransportOf(device);
  if (transport == nullptr) return;
  requestDeadline.Start(kCaptureRepeatMs);
  uint32_t length = kCaptureBoundary - (nextOffset % kCaptureBoundary);
  if (remaining < length) length = remaining;
  uint8_t request[kCaptureHeaderSize];
  PutLe16(request, magic);
  request[2] = static_cast<uint8_t>('0' + type);
  PutLe32(request + 3, nextOffset);
  PutLe16(request + 7, static_cast<uint16_t>(length));
  PutLe16(request + 9, 0);
  if (transport->Write(request, kCaptureHeaderSize) == 0) requestDeadline.Start(kCaptureWriteFailedRepeatMs);
}

void CaptureChannel::PollList() {
  std::unique_lock<std::recursive_mutex> hold(CaptureMutex(), std::try_to_lock);
  if (hold.owns_lock()) Poll(g_listHead.load());
}

void CaptureChannel::Poll(CaptureChannel* head) {
  std::unique_lock<std::recursive_mutex> hold(CaptureMutex(), std::try_to_lock);
  if (!hold.owns_lock() || head == nullptr) return;
  DriverHost* host = head->device;
  LinkSelector* transport = TransportOf(host);
  if (host == nullptr || transport == nullptr || transport->IsLineLost()) return;
  // A command awaits its reply, or a port detection runs: the line is not the capture's now.
  if (host->StatusArea().ReplyCommand != 0 || host->PollSuspended()) return;
  if (head->remaining == 0) {
    head->Finish(kCaptureComplete);
    return;
  }
  Poll(head->next);
  head->AskForBlock();
}

// ---- blocks

void CaptureChannel::TakeBlock(const uint8_t* block, int32_t length) {
  if (length < kCaptureHeaderSize || Le16(block) != magic || block[2] != static_cast<uint8_t>('0' + type) ||
      Le32(block + 3) != nextOffset)
    return;
  requestDeadline.duration = 0;
  const uint16_t count = Le16(block + 7);
  if (count == kCaptureEndOfTransfer) {
    Finish(kCapturePrinterEnded);
    return;
  }
  if (count == 0) {
    Finish(kCaptureComplete);
    return;
  }
  // A block that does not add up, or one longer than what is still asked for (it would run
  // the count of what remains round), is asked for again.
  if (length != count + kCaptureHeaderSize ||
      (ByteSum(block + kCaptureHeaderSize, count) & 0xFFFF) != Le16(block + 9) || count > remaining)
    return;
  const uint8_t* data = block + kCaptureHeaderSize;
  if (file.Handle() != -1) {
    if ((nextOffset >> kCaptureSectionShift) != ((nextOffset + count) >> kCaptureSectionShift)) {
      file.Close();
      if (file.Open(fileName, kFileModeReadWrite) != -1) file.SeekFrom(0, 2);
    }
    file.Write(data, count);
    file.Flush();
    if (file.Handle() == -1 || (file.outFlags & kOutWriteFailed) != 0) {
      Finish(kCaptureWriteFailed);
      return;
    }
  }
  nextOffset += count;
  received += count;
  remaining -= count;
  lastData = data;
  lastLength = count;
  if (progressCallback != nullptr) progressCallback(this);
  if (remaining == 0) Finish(kCaptureComplete);
}

void CaptureChannel::OfferToList(const uint8_t* block, int32_t length) {
  std::unique_lock<std::recursive_mutex> hold(CaptureMutex(), std::try_to_lock);
  if (hold.owns_lock()) ReceiveBlock(g_listHead.load(), block, length);
}

void CaptureChannel::ReceiveBlock(CaptureChannel* head, const uint8_t* block, int32_t length) {
  std::unique_lock<std::recursive_mutex> hold(CaptureMutex(), std::try_to_lock);
  if (!hold.owns_lock() || head == nullptr || block == nullptr) return;
  // The rest of the list first: a channel that ends here unlinks itself.
  CaptureChannel* rest = head->next;
  ReceiveBlock(rest, block, length);
  head->TakeBlock(block, length);
}

// ---- work-file names

bool CaptureSerialText(const char* number, int32_t width, char* serial, int32_t size, char* trailingLetter) {
  if (trailingLetter != nullptr) *trailingLetter = '\0';
  if (serial == nullptr || size < 1) return false;
  serial[0] = '\0';
  if (number == nullptr) return false;
  int32_t n = 0;
  while (n < width && n < kSerialMaxLength && number[n] != '\0') ++n;
  while (n > 0 && number[n - 1] == ' ') --n;
  if (trailingLetter != nullptr && n > 0 && IsLetter(number[n - 1])) {
    *trailingLetter = number[n - 1];
    --n;
  }
  int32_t from = 0;
  while (from < n && number[from] == ' ') ++from;
  while (n > from && number[n - 1] == ' ') --n;
  if (n == from || n - from > size - 1) return false;
  for (int32_t i = from; i < n; ++i)
    if (!IsSerialCharacter(number[i])) return false;
  std::memcpy(serial, number + from, static_cast<size_t>(n - from));
  serial[n - from] = '\0';
  return true;
}

void CaptureBaseDirectory(const char* workPath, char localDrive, char* base, int32_t size) {
  if (workPath != nullptr && workPath[0] != '\0') {
    CopyBounded(base, workPath, size - 1);
    const size_t length = std::strlen(base);
    if (length > 1 && base[length - 1] == '\\') base[length - 1] = '\0';
    return;
  }
  FormatText(base, static_cast<size_t>(size), "%c:\\Duvra", localDrive);
}

void SecondPartFileName(const char* first, char* second, int32_t size) {
  CopyBounded(second, first != nullptr ? first : "", size - 1);
  const size_t length = std::strlen(second);
  if (length >= 6 && second[length - 3] != 'M') {
    second[length - 3] = 'M';
    return;
  }
  AppendSized(second, static_cast<size_t>(size), ".MIN");
}

bool CompletedFileName(const char* workFile, char* completed, int32_t size) {
  CopyBounded(completed, workFile != nullptr ? workFile : "", size - 1);
  char* at = std::strstr(completed, ".TMP");
  if (at == nullptr) return false;
  std::memcpy(at, ".BIN", 4);
  return true;
}
