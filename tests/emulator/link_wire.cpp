// Frame encoder and line decoder of the emulated printer side, from the wire description.
#include "link_wire.h"

namespace emulator {

// Converts between frame bodies and line bytes, and between bytes and hexadecimal text. The
// encoder escapes and optionally compresses a body while summing what it emits; the decoder is a
// state machine that undoes this byte by byte and reports frames, ESC commands and stray bytes as
// events. Both sides use this escape list, so a change to it alters what is sent and what is
// accepted.
bool NeedsEscape(uint8_t b) {
  static const uint8_t kEscaped[] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x10, 0x11, 0x13, 0x15, 0x18, 0x1B};
  for (uint8_t e : kEscaped)
    if (e == b) return true;
  return false;
}

namespace {

void Put(Bytes* line, uint32_t* sum, uint8_t b) {
  line->push_back(b);
  *sum += b;
}

// Body byte 03 goes out as 10 83; sent raw, it would end the frame at the receiver.
void PutBodyByte(Bytes* line, uint32_t* sum, uint8_t b) {
  if (NeedsEscape(b)) {
    Put(line, sum, kDle);
    Put(line, sum, static_cast<uint8_t>(b | 0x80));
  } else {
    Put(line, sum, b);
  }
}

}  // namespace

// Body 41 41 41 41 with compressRuns gives 02 41 1B 22 03 83: one literal, then 3 repeats coded as
// 3 + 31 = 0x22.
Bytes EncodeFrame(const Bytes& body, const EncodeOptions& options) {
  Bytes line;
  uint32_t sum = 0;
  Put(&line, &sum, kStx);
  size_t i = 0;
  while (i < body.size()) {
    uint8_t b = body[i];
    PutBodyByte(&line, &sum, b);
    ++i;
    if (!options.compressRuns) continue;
    size_t repeats = 0;
    while (i + repeats < body.size() && body[i + repeats] == b && repeats < 224) ++repeats;
    // The marker takes two bytes, so fewer than 3 repeats stay literal. The limit of 224 keeps
    // repeats + 31 within a byte (255); a longer run goes on with a new literal.
    if (repeats >= 3) {
      Put(&line, &sum, kEsc);
      Put(&line, &sum, static_cast<uint8_t>(repeats + 31));
      i += repeats;
    }
  }
  Put(&line, &sum, kEtx);
  uint8_t checksum = static_cast<uint8_t>(sum & 0xFF);
  if (options.wrongChecksum) checksum = static_cast<uint8_t>(checksum + 1);
  // Pushed directly rather than through Put, as the checksum is not part of its own sum.
  line.push_back(checksum);
  return line;
}

Bytes EncodeEscFrame(const Bytes& body) {
  Bytes line;
  line.reserve(body.size() + 3);
  line.push_back(kEsc);
  line.push_back(kEscOpen);
  for (uint8_t b : body) line.push_back(b);
  line.push_back(kEscClose);
  return line;
}

void FrameDecoder::Reset() {
  state_ = State::kIdle;
  raw_.clear();
  body_.clear();
  malformed_ = false;
  sum_ = 0;
}

void FrameDecoder::EmitFrame(std::vector<WireEvent>* out, bool checksumOk) {
  WireEvent e;
  e.kind = WireEvent::kFrame;
  e.body = body_;
  e.raw = raw_;
  e.checksumOk = checksumOk;
  e.malformed = malformed_;
  out->push_back(e);
  // Must follow the copies above, since it clears body_ and raw_ and returns to idle.
  Reset();
}

// State is kept between calls, so a frame may arrive split over several reads.
void FrameDecoder::Feed(uint8_t b, std::vector<WireEvent>* out) {
  switch (state_) {
    case State::kIdle:
      if (b == kStx) {
        Reset();
        raw_.push_back(b);
        sum_ = b;
        state_ = State::kBody;
      } else if (b == kEsc) {
        raw_.assign(1, b);
        state_ = State::kEscStart;
      } else {
        WireEvent e;
        e.kind = WireEvent::kStray;
        e.raw.push_back(b);
        out->push_back(e);
      }
      return;
    case State::kEscStart:
      if (b == kEscOpen) {
        raw_.push_back(b);
        state_ = State::kEscBody;
        return;
      }
      // A lone ESC: report it, then take this byte afresh.
      {
        WireEvent e;
        e.kind = WireEvent::kStray;
        e.raw.push_back(kEsc);
        out->push_back(e);
        Reset();
        // Reset has set the state to idle, so this call goes one level deep; if b is another ESC,
        // it opens a new sequence.
        Feed(b, out);
      }
      return;
    case State::kEscBody:
      raw_.push_back(b);
      if (b == kEscClose) {
        WireEvent e;
        e.kind = WireEvent::kEscCommand;
        e.body = body_;
        e.raw = raw_;
        e.checksumOk = true;
        out->push_back(e);
        Reset();
      } else {
        body_.push_back(b);
      }
      return;
    case State::kBody:
      if (b == kStx) {
        // A new frame before this one ended: report the broken one, start again.
        malformed_ = true;
        EmitFrame(out, false);
        // EmitFrame left the decoder idle, so this STX now opens the new frame.
        Feed(b, out);
        return;
      }
      raw_.push_back(b);
      sum_ += b;
      if (b == kEtx) {
        state_ = State::kChecksum;
      } else if (b == kDle) {
        state_ = State::kAfterDle;
      } else if (b == kEsc) {
        state_ = State::kAfterEsc;
      } else {
        body_.push_back(b);
      }
      return;
    case State::kAfterDle:
      raw_.push_back(b);
      sum_ += b;
      // A wrong escape only marks the frame: 10 41 still stores 41, and decoding goes on to the
      // checksum.
      if ((b & 0x80) == 0 || !NeedsEscape(static_cast<uint8_t>(b & 0x7F))) malformed_ = true;
      body_.push_back(static_cast<uint8_t>(b & 0x7F));
      state_ = State::kBody;
      return;
    case State::kAfterEsc:
      raw_.push_back(b);
      sum_ += b;
      // 34 stands for the smallest run, 3 repeats, and a run needs an earlier body byte to repeat.
      if (b < 34 || body_.empty()) {
        malformed_ = true;
      } else {
        uint8_t last = body_.back();
        // Adds b - 31 copies to the one already there, so 0x22 adds 3 and 0xFF adds 224.
        body_.insert(body_.end(), static_cast<size_t>(b - 31), last);
      }
      state_ = State::kBody;
      return;
    case State::kChecksum:
      // Any value is taken as the checksum here, so one equal to STX does not start a new frame.
      raw_.push_back(b);
      EmitFrame(out, b == static_cast<uint8_t>(sum_ & 0xFF));
      return;
  }
}

std::string HexText(const Bytes& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  return text;
}

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// Blanks are skipped even between the two digits of a byte, so "0 2" gives 02. *out is written
// only on success.
bool ParseHex(const std::string& text, Bytes* out) {
  Bytes bytes;
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    int d = HexDigit(c);
    if (d < 0) return false;
    if (high < 0) {
      high = d;
    } else {
      bytes.push_back(static_cast<uint8_t>(high * 16 + d));
      high = -1;
    }
  }
  // A digit left without its partner makes the whole text invalid.
  if (high >= 0) return false;
  *out = bytes;
  return true;
}

}  // namespace emulator
