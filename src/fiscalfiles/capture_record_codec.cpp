// The capture record form and the capture check value.
#include "fiscalfiles/capture_record_codec.h"

#include <cstring>
#include <string>

#include "support/text_helpers.h"

namespace {

// Bytes of the packed body before the position shift.
constexpr uint8_t kEscapeControl = 0x1F;   // then the byte + 0x40 (0x40..0x5F)
constexpr uint8_t kEscapeHigh = 0x1E;      // then the byte - 0x60 (0x80..0xDF -> 0x20..0x7F)
constexpr uint8_t kEscapeTop = 0x1D;       // then the byte - 0xC0 (0xE0..0xFF -> 0x20..0x3F)
constexpr uint8_t kDigitPairFirst = 0x80;  // 0x80 + a two-digit number (0..99)
// Digit pairs end at 0x80 + 99 = 0xE3, so runs start right above them and the two kinds of element
// never share a byte value.
constexpr uint8_t kRunFirst = 0xE4;        // 0xE4 + (count - 4), then the byte repeated
constexpr int kRunShortest = 4;
// 4 + (0xFF - 0xE4) = 31, the longest count one byte can carry.
constexpr int kRunLongest = kRunShortest + (0xFF - kRunFirst);

bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}

// The position shift keeps each byte in its ring: printable bytes (0x20..0x7F) among
// themselves, bytes from 0x80 among themselves; the escape introducers stay as they are.
uint8_t Shift(uint8_t b, size_t position, bool forward) {
  if (b >= 0x20 && b <= 0x7F) {
    unsigned step = static_cast<unsigned>((position * 7 + 3) % 96);
    unsigned v = b - 0x20u;
    // Adding 96 before subtracting keeps the unsigned value from wrapping below zero, which would
    // give a wrong remainder. Forward at position 0 the step is 3, so 'A' (0x41) becomes 'D'
    // (0x44), and the reverse restores it.
    v = forward ? (v + step) % 96 : (v + 96 - step) % 96;
    return static_cast<uint8_t>(0x20 + v);
  }
  if (b >= 0x80) {
    unsigned step = static_cast<unsigned>((position * 5 + 11) % 128);
    unsigned v = b - 0x80u;
    v = forward ? (v + step) % 128 : (v + 128 - step) % 128;
    return static_cast<uint8_t>(0x80 + v);
  }
  return b;
}

// Writes one or two bytes: 0x0A becomes 0x1F 0x4A, and 0xE7 becomes 0x1D 0x27. The test for 0xE0
// must come before the one for 0x80, since 0xE0 - 0x60 would leave the printable range.
void PutSingle(std::string& body, uint8_t c) {
  if (c < 0x20) {
    body += static_cast<char>(kEscapeControl);
    body += static_cast<char>(c + 0x40);
  } else if (c >= 0xE0) {
    body += static_cast<char>(kEscapeTop);
    body += static_cast<char>(c - 0xC0);
  } else if (c >= 0x80) {
    body += static_cast<char>(kEscapeHigh);
    body += static_cast<char>(c - 0x60);
  } else {
    body += static_cast<char>(c);
  }
}

// One single-byte element at body[*at]: a literal or an escape; false when malformed.
bool TakeSingle(const std::string& body, size_t* at, uint8_t* c) {
  if (*at >= body.size()) return false;
  uint8_t b = static_cast<uint8_t>(body[(*at)++]);
  if (b == kEscapeControl || b == kEscapeHigh || b == kEscapeTop) {
    if (*at >= body.size()) return false;
    uint8_t v = static_cast<uint8_t>(body[(*at)++]);
    if (b == kEscapeControl && v >= 0x40 && v <= 0x5F)
      *c = static_cast<uint8_t>(v - 0x40);
    else if (b == kEscapeHigh && v >= 0x20 && v <= 0x7F)
      *c = static_cast<uint8_t>(v + 0x60);
    else if (b == kEscapeTop && v >= 0x20 && v <= 0x3F)
      *c = static_cast<uint8_t>(v + 0xC0);
    else
      return false;
    return true;
  }
  // A bare control byte is refused here, and so is a digit pair or second run standing where a
  // run's repeated byte belongs.
  if (b < 0x20 || b >= 0x80) return false;
  *c = b;
  return true;
}

}  // namespace

size_t EncodeCaptureRecord(uint8_t* output, size_t outputSize, const char* line) {
  if (output == nullptr || line == nullptr) return 0;
  size_t n = std::strlen(line);
  if (n < kCaptureLineShortest || n > kCaptureLineLongest) return 0;
  const uint8_t* text = reinterpret_cast<const uint8_t*>(line);
  std::string body;
  for (size_t i = 0; i < n;) {
    // Runs are tried before digit pairs, so "00000" takes two bytes instead of three. Forty equal
    // characters become a run of 31 and a run of 9.
    size_t run = 1;
    while (i + run < n && text[i + run] == text[i] && run < static_cast<size_t>(kRunLongest)) ++run;
    if (run >= static_cast<size_t>(kRunShortest)) {
      body += static_cast<char>(kRunFirst + (run - kRunShortest));
      PutSingle(body, text[i]);
      i += run;
    } else if (i + 1 < n && IsDigit(text[i]) && IsDigit(text[i + 1])) {
      // "12" becomes the single byte 0x8C (0x80 + 12).
      body += static_cast<char>(kDigitPairFirst + (text[i] - '0') * 10 + (text[i + 1] - '0'));
      i += 2;
    } else {
      PutSingle(body, text[i]);
      ++i;
    }
  }
  // The shift comes after packing and counts positions in the body alone, so the CR LF inserted
  // later does not disturb it.
  for (size_t p = 0; p < body.size(); ++p) {
    body[p] = static_cast<char>(Shift(static_cast<uint8_t>(body[p]), p, true));
  }
  size_t total = body.size() + 3;  // CR LF and EOT
  // Escapes can double a line: 511 control characters without runs give 1022 + 3 bytes, which is
  // refused.
  if (total > kCaptureRecordLimit || total > outputSize) return 0;
  // The break may fall between an escape and its byte; the decoder joins both halves before it
  // parses them.
  size_t middle = body.size() / 2;
  std::memcpy(output, body.data(), middle);
  output[middle] = '\r';
  output[middle + 1] = '\n';
  std::memcpy(output + middle + 2, body.data() + middle, body.size() - middle);
  output[total - 1] = kCaptureRecordEnd;
  return total;
}

int32_t DecodeCaptureRecord(const uint8_t* record, size_t size, char* output, size_t outputSize) {
  if (record == nullptr || output == nullptr || outputSize == 0) return -1;
  // From here on, a failing record leaves an empty text in the output.
  output[0] = '\0';
  std::string body;
  bool breakSeen = false;
  size_t i = 0;
  for (; i < size && record[i] != kCaptureRecordEnd; ++i) {
    // Only the first CR LF is dropped, wherever it stands. A later CR or LF stays in the body,
    // passes the shift unchanged and makes TakeSingle fail.
    if (!breakSeen && record[i] == '\r' && i + 1 < size && record[i + 1] == '\n') {
      breakSeen = true;
      ++i;
      continue;
    }
    body += static_cast<char>(record[i]);
  }
  if (!breakSeen) return -1;
  for (size_t p = 0; p < body.size(); ++p) {
    body[p] = static_cast<char>(Shift(static_cast<uint8_t>(body[p]), p, false));
  }
  std::string text;
  for (size_t at = 0; at < body.size();) {
    uint8_t b = static_cast<uint8_t>(body[at]);
    // Runs must be tested first because their bytes also satisfy the digit pair test below.
    if (b >= kRunFirst) {
      ++at;
      uint8_t c;
      if (!TakeSingle(body, &at, &c)) return -1;
      text.append(static_cast<size_t>(b - kRunFirst + kRunShortest), static_cast<char>(c));
    } else if (b >= kDigitPairFirst) {
      ++at;
      int v = b - kDigitPairFirst;
      text += static_cast<char>('0' + v / 10);
      text += static_cast<char>('0' + v % 10);
    } else {
      uint8_t c;
      if (!TakeSingle(body, &at, &c)) return -1;
      text += static_cast<char>(c);
    }
  }
  if (text.size() + 1 > outputSize) return -1;
  std::memcpy(output, text.data(), text.size());
  output[text.size()] = '\0';
  return static_cast<int32_t>(text.size());
}

uint32_t CaptureCheckOffset(int day, int month, int year, int hour, int minute, int second, int millisecond) {
  uint32_t stamp = static_cast<uint32_t>(((year % 100) * 12 + month) * 31 + day);
  // Unsigned arithmetic is needed: the largest valid date gives 37231 * 86400, about 3.2 billion,
  // which fits 32 bits unsigned but not signed.
  stamp = stamp * 86400u + static_cast<uint32_t>(hour * 3600 + minute * 60 + second);
  // The result is 0 to 96. Midnight on 1 January 2024 gives 8960 * 86400, hence 95; with 10
  // milliseconds it gives 77.
  return (stamp ^ static_cast<uint32_t>(millisecond * 37)) % 97u;
}

uint16_t CaptureCheckValue(const char* text, uint32_t offset) {
  if (text == nullptr) return RecordCheckValue("", offset);
  const char* brace = std::strchr(text, '}');
  if (brace == nullptr) return RecordCheckValue(text, offset);
  // The brace itself is counted, and whatever follows it has no effect: "{abc}12" gives the same
  // value as "{abc}".
  std::string frame(text, static_cast<size_t>(brace - text) + 1);
  return RecordCheckValue(frame.c_str(), offset);
}
