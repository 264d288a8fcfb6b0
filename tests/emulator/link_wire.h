// The printer's side of the link framing, written from the wire description alone: the frame
// encoder the emulated printers send with, and the decoder of what the library puts on the line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace emulator {

using Bytes = std::vector<uint8_t>;

// Control bytes of the link.
constexpr uint8_t kStx = 0x02, kEtx = 0x03, kAck = 0x06, kDle = 0x10, kDc1 = 0x11, kDc3 = 0x13, kNak = 0x15,
                  kEsc = 0x1B, kGs = 0x1D, kEscOpen = '.', kEscClose = '}';

// True for the bytes that never travel raw inside a frame body: they go as DLE, byte | 0x80.
bool NeedsEscape(uint8_t b);

struct EncodeOptions {
  bool compressRuns = false;   // runs of 3..224 repeats of the byte sent before go as ESC, r + 31
  bool wrongChecksum = false;  // the checksum byte is off by one
};

// STX, the escaped (and optionally run-compressed) body, ETX, checksum: the low byte of the sum
// of everything from STX to ETX as it goes on the line.
Bytes EncodeFrame(const Bytes& body, const EncodeOptions& options = EncodeOptions());

// ESC '.', body, '}': the printer's unframed reply form.
Bytes EncodeEscFrame(const Bytes& body);

// What the decoder found on the line.
struct WireEvent {
  enum Kind { kFrame, kStray, kEscCommand };
  Kind kind;
  Bytes body;  // frame: escapes and runs undone; escape command: between '.' and '}'
  Bytes raw;   // the bytes as they came, STX .. checksum (stray: the one byte)
  bool checksumOk = false;
  bool malformed = false;  // a DLE or ESC run with nothing sensible after it, or STX inside a frame
};

// Decodes the library's output one byte at a time: STX frames, the ESC '.' ... '}' commands the
// dot-matrix driver writes unframed, and every other byte outside a frame (ACK, NAK, ...).
class FrameDecoder {
 public:
  // Feeds one byte; appends what it completed to out.
  void Feed(uint8_t b, std::vector<WireEvent>* out);
  void Reset();
  bool InsideFrame() const { return state_ != State::kIdle; }

 private:
  enum class State { kIdle, kBody, kAfterDle, kAfterEsc, kChecksum, kEscStart, kEscBody };
  void EmitFrame(std::vector<WireEvent>* out, bool checksumOk);

  State state_ = State::kIdle;
  Bytes raw_;
  Bytes body_;
  bool malformed_ = false;
  uint32_t sum_ = 0;
};

// Upper-case hexadecimal text of bytes ("024103") and back (blanks allowed; false on bad text).
std::string HexText(const Bytes& bytes);
bool ParseHex(const std::string& text, Bytes* out);

}  // namespace emulator
