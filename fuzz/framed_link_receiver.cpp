// Fuzz target: the frame receiver of FramedLink fed with line bytes (STX and ESC frames, DLE
// escapes, run counts, checksums, flow control, stray bytes), its frames read out into buffers of
// every size, the traces of its refusals taken.
//
// Input: byte 0 picks the reader's buffer size, the rest is what the printer sends.
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "link/framed_link.h"

namespace {

// The printer's end of the cable: gives the input's bytes one by one; what the link answers is
// dropped.
class LineDevice : public CharDevice {
 public:
  LineDevice(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint16_t GetChar() override { return at_ < size_ ? data_[at_++] : kNoChar; }
  void WriteChar(uint8_t) override {}
  void Drain() override {}
  bool Empty() const { return at_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Reads every byte of each trace line, so that a length past the text shows.
class TouchingTrace : public LinkTrace {
 public:
  void TraceLine(const char* prefix, const char* text, int32_t length) override {
    size_t n = length == 0 ? std::strlen(text) : static_cast<size_t>(length);
    for (size_t i = 0; i < n; ++i) sum += static_cast<uint8_t>(text[i]);
    sum += std::strlen(prefix);
  }
  uint32_t sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size < 1) return 0;
  // Reads into buffers of exactly this size (1 to 10201 bytes), so that a write past one shows.
  const int32_t readSize = 1 + static_cast<int32_t>(data[0]) * 40;
  LineDevice line(data + 1, size - 1);
  TouchingTrace trace;
  std::unique_ptr<FramedLink> link(new FramedLink());
  link->Attach(&line);
  link->SetTrace(&trace);
  std::unique_ptr<char[]> buffer(new char[readSize]);

  // As the driver does: the sender's waits take what arrives outside frames, the reader takes
  // the frames committed; alternately until the line has nothing more.
  for (int round = 0; round < 100000; ++round) {
    for (int i = 0; i < 8; ++i) link->ReceiveStep(false);
    int32_t n =
        (round & 1) != 0 ? link->ReadString(buffer.get(), readSize) : link->Read(buffer.get(), readSize);
    if (n < 0 || n > readSize) __builtin_trap();
    if (line.Empty() && n == 0 && link->GetChar() == kNoChar) break;
  }
  link->Drain();
  return 0;
}
