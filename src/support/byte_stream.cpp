// Base operations of the byte streams: the input side's readers, the memory sink and the
// fronts of the formatted output.
#include "support/byte_stream.h"

#include <cstring>

#include "platform/clock.h"
#include "support/deadline.h"
#include "support/thread_state.h"

namespace {

// Silence that ends a drain.
constexpr uint32_t kDrainQuietMs = 10;

}  // namespace

int32_t DefaultLimitHook(OutStream* stream) {
  return stream == nullptr ? 0 : stream->LimitHint();
}

uint16_t InStream::GetChar() {
  return kNoChar;
}

uint16_t InStream::ReadChar() {
  return GetChar();
}

int32_t InStream::ReadString(char* buffer, int32_t n) {
  if (buffer == nullptr || n < 1) return 0;
  int32_t count = 0;
  while (count < n - 1) {
    uint16_t c = ReadChar();
    if (c == kNoChar || c == 0) break;
    buffer[count++] = static_cast<char>(c);
  }
  buffer[count] = '\0';
  return count;
}

int32_t InStream::Read(void* buffer, int32_t n) {
  if (buffer == nullptr || n < 1) return 0;
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  int32_t count = 0;
  while (count < n) {
    uint16_t c = GetChar();
    if (c == kNoChar) break;
    bytes[count++] = static_cast<uint8_t>(c);
  }
  return count;
}

uint32_t InStream::Seek(uint32_t) {
  return 0;
}

int32_t InStream::Spare(int32_t) {
  return -1;
}

void InStream::Drain() {
  if (GetChar() == kNoChar) return;
  Deadline limit{};
  limit.Start(kDrainLimitMs);
  Deadline quiet{};
  quiet.Start(kDrainQuietMs);
  // The line is polled before the quiet window is tested: on a coarse tick count the window
  // can run out in one step, just as the next byte arrives.
  while (ThreadState.load() == 0 && limit.Remaining() > 0) {
    if (GetChar() != kNoChar) {
      quiet.Start(kDrainQuietMs);
      continue;
    }
    if (quiet.Remaining() == 0) return;
    // A sleep of even 1 ms may last longer than the quiet window (and does under a test time
    // scale): yield instead.
    platform::YieldProcessor();
  }
}

bool InStream::WaitForInput(uint32_t) {
  return false;
}

void InStream::ClearErrors() {
  inStatus = 0;
}

bool InStream::IsLineLost() {
  return false;
}

bool InStream::KeepAlive() {
  return true;
}

int32_t InStream::Reopen(uint32_t) {
  return 0;
}

void InStream::SetWorkPath(const char*) {}

void OutStream::Rewind() {
  AttachBuffer(buffer, capacity);
}

void OutStream::PutChar(uint8_t byte) {
  WriteChar(byte);
}

void OutStream::WriteChar(uint8_t byte) {
  if (buffer == nullptr || position < 0 || static_cast<uint32_t>(position) >= capacity) return;
  buffer[position++] = byte;
}

int32_t OutStream::Write(const void* bytes, int32_t n) {
  if (bytes == nullptr || n < 1) return 0;
  const uint8_t* data = static_cast<const uint8_t*>(bytes);
  for (int32_t i = 0; i < n; ++i) WriteChar(data[i]);
  return n;
}

void OutStream::Flush() {}

void OutStream::BeginOutputBurst() {}

void OutStream::Spare() {}

bool OutStream::IsCtsReady() {
  return true;
}

bool OutStream::IsDsrReady() {
  return true;
}

int32_t OutStream::LimitHint() {
  return 0;
}

int32_t OutStream::PrintLine(const char* text) {
  return Format("%s\n", text);
}

void OutStream::AttachBuffer(void* target, uint32_t size) {
  if (target != nullptr && size < kNoClearCapacity) std::memset(target, 0, size);
  AttachBufferKeep(target, size);
}

void OutStream::AttachBufferKeep(void* target, uint32_t size) {
  buffer = static_cast<uint8_t*>(target);
  capacity = target == nullptr ? 0 : size;
  position = 0;
  outStatus &= static_cast<uint16_t>(~kStreamError);
}

int32_t OutStream::Format(const char* format, ...) {
  if ((outStatus & kStreamError) != 0 || format == nullptr) return 0;
  va_list args;
  va_start(args, format);
  int32_t result = VFormat(format, args);
  va_end(args);
  return result != 0 ? 1 : 0;
}

int32_t OutStream::Print(const char* text) {
  return Format("%s", text);
}

bool OutStream::WaitWritten(uint32_t milliseconds) {
  Deadline wait{};
  wait.Start(milliseconds);
  while ((outFlags & kOutByteSent) == 0 && wait.Remaining() > 0) WriteChar(pendingByte);
  return (outFlags & kOutByteSent) != 0;
}

void ByteStream::ClearErrors() {
  inStatus = 0;
  outStatus = 0;
}

CharDevice::CharDevice() {
  byteTimeout = kDefaultByteTimeout;
  inStatus = 0;
  outStatus = 0;
}
