// The emulated MFD printer's memory images, the blocks it answers a capture's requests with,
// and the control orders of the memories.
#include <stdio.h>

#include <sstream>

#include "control_directory.h"
#include "mfd_printer.h"

namespace emulator {

namespace {

constexpr uint8_t kMarker0 = 0x1D, kMarker1 = 0x74;
constexpr size_t kHeaderSize = 11;
constexpr uint16_t kEndOfTransfer = 0xFFFF;

uint32_t Le32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

void PutLe16(Bytes* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v & 0xFF));
  b->push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void PutLe32(Bytes* b, uint32_t v) {
  PutLe16(b, v & 0xFFFF);
  PutLe16(b, v >> 16);
}

// A block of the memory: the header, then the data.
Bytes Block(int type, uint32_t offset, uint32_t length, const Bytes& data, bool badSum) {
  uint32_t sum = 0;
  for (uint8_t b : data) sum += b;
  if (badSum) sum += 1;
  Bytes block = {kMarker0, kMarker1, static_cast<uint8_t>('0' + type)};
  PutLe32(&block, offset);
  PutLe16(&block, length);
  PutLe16(&block, sum & 0xFFFF);
  block.insert(block.end(), data.begin(), data.end());
  return block;
}

bool KnownType(int type) {
  return type == kMfdMemorySb || type == kMfdMemoryFirstPart || type == kMfdMemorySecondPart ||
         type == kMfdMemoryMf || type == kMfdMemoryFmfd;
}

}  // namespace

uint8_t MfdMemoryByte(int type, uint32_t offset) {
  // A run of 40 equal bytes (a control byte among them) at the start of every 4 KB, mixed bytes
  // elsewhere: every value occurs, the framing's escapes and run lengths with them.
  if (offset % 4096 < 40)
    return static_cast<uint8_t>(0x10 + ((offset / 4096 + static_cast<uint32_t>(type)) % 16));
  uint32_t x = offset * 2654435761u + static_cast<uint32_t>(type + 1) * 40503u;
  x ^= x >> 13;
  x *= 0x5BD1E995u;
  x ^= x >> 15;
  return static_cast<uint8_t>(x & 0xFF);
}

std::vector<uint8_t> MfdMemoryImage(int type, uint32_t size) {
  std::vector<uint8_t> image(size);
  for (uint32_t i = 0; i < size; ++i) image[i] = MfdMemoryByte(type, i);
  return image;
}

uint32_t MfdMemorySum(int type, uint32_t size) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < size; ++i) sum += MfdMemoryByte(type, i);
  return sum;
}

bool MfdPrinter::IsMemoryRequest(const Bytes& body) {
  return body.size() >= 2 && body[0] == kMarker0 && body[1] == kMarker1;
}

uint32_t MfdPrinter::MemorySize(int type) const {
  const MfdMemoryState& m = state_.memory;
  switch (type) {
    case kMfdMemorySb:
      return m.sbSize;
    case kMfdMemoryFirstPart:
      return static_cast<uint32_t>(state_.mfdUsedBytes);
    case kMfdMemorySecondPart:
      return m.mfdSecondPartSize;
    case kMfdMemoryMf:
      return m.mfSize;
    case kMfdMemoryFmfd:
      return m.fmfdSize;
    default:
      return 0;
  }
}

std::vector<Bytes> MfdPrinter::MemoryBlock(const Bytes& request) {
  MfdMemoryState& m = state_.memory;
  // A request is the header alone: shorter ones are not answered.
  if (request.size() < kHeaderSize) return {};
  const int type = request[2] - '0';
  const uint32_t offset = Le32(request, 3);
  const uint32_t asked = static_cast<uint32_t>(request[7] | (request[8] << 8));
  m.requests.push_back({type, offset, asked});
  const bool cancelled = m.cancelled;
  m.cancelled = false;
  if (!KnownType(type) || cancelled || (type == m.endType && offset >= m.endOffset)) {
    m.transferUnderWay = false;
    return {Block(type, offset, kEndOfTransfer, {}, false)};
  }
  const uint32_t size = MemorySize(type);
  if (offset >= size) {
    m.transferUnderWay = false;
    return {Block(type, offset, 0, {}, false)};
  }
  uint32_t length = asked;
  if (length > size - offset) length = size - offset;
  Bytes data(length);
  for (uint32_t i = 0; i < length; ++i) data[i] = MfdMemoryByte(type, offset + i);
  const bool badSum = m.badSums > 0;
  if (badSum) --m.badSums;
  m.transferUnderWay = offset + length < size;
  return {Block(type, offset, length, data, badSum)};
}

void MfdPrinter::CancelMemoryTransfer() {
  if (state_.memory.transferUnderWay) state_.memory.cancelled = true;
  state_.memory.transferUnderWay = false;
}

// "memory TYPE SIZE": the image's size (types 2 and 3: the used sizes register S reports);
// "memory-info TYPE": data line "size N sum S"; "memory-image TYPE PATH": the image written to a
// host file; "memory-requests": data lines "TYPE OFFSET LENGTH" of the requests since the last
// "memory-clear"; "memory-end TYPE OFFSET": the transfer ended (0xFFFF) at the first request at
// or past OFFSET, "memory-end off" none; "memory-bad-sum N": the next N blocks with a wrong sum.
std::string MfdPrinter::MemoryControl(const std::string& line) {
  std::istringstream in(line);
  std::string verb, a, b;
  in >> verb >> a >> b;
  long type = -1, n = 0;
  MfdMemoryState& m = state_.memory;
  if (verb == "memory-requests") {
    std::string reply = "ok\n";
    for (const MfdMemoryRequest& r : m.requests)
      reply +=
          std::to_string(r.type) + " " + std::to_string(r.offset) + " " + std::to_string(r.length) + "\n";
    return reply;
  }
  if (verb == "memory-clear") {
    m.requests.clear();
    return "ok\n";
  }
  if (verb == "memory-end" && a == "off") {
    m.endType = -1;
    return "ok\n";
  }
  if (verb == "memory-bad-sum" && ParseCount(a, &n)) {
    m.badSums = static_cast<int>(n);
    return "ok\n";
  }
  if (!ParseCount(a, &type) || !KnownType(static_cast<int>(type)))
    return "error not a memory type: " + a + "\n";
  const int t = static_cast<int>(type);
  if (verb == "memory" && ParseCount(b, &n)) {
    const uint32_t size = static_cast<uint32_t>(n);
    if (t == kMfdMemorySb) m.sbSize = size;
    if (t == kMfdMemoryFirstPart) state_.mfdUsedBytes = size;
    if (t == kMfdMemorySecondPart) m.mfdSecondPartSize = size;
    if (t == kMfdMemoryMf) m.mfSize = size;
    if (t == kMfdMemoryFmfd) m.fmfdSize = size;
    return "ok\n";
  }
  if (verb == "memory-info") {
    return "ok\nsize " + std::to_string(MemorySize(t)) + " sum " +
           std::to_string(MfdMemorySum(t, MemorySize(t))) + "\n";
  }
  if (verb == "memory-image" && !b.empty()) {
    const std::vector<uint8_t> image = MfdMemoryImage(t, MemorySize(t));
    FILE* f = fopen(b.c_str(), "wb");
    if (f == nullptr) return "error cannot write " + b + "\n";
    const size_t written = image.empty() ? 0 : fwrite(image.data(), 1, image.size(), f);
    fclose(f);
    return written == image.size() ? "ok\n" : "error short write to " + b + "\n";
  }
  if (verb == "memory-end" && ParseCount(b, &n)) {
    m.endType = t;
    m.endOffset = static_cast<uint32_t>(n);
    return "ok\n";
  }
  return "error not understood: " + line + "\n";
}

}  // namespace emulator
