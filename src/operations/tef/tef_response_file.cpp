// The chunks of a TEF response file: each line read with the line reader into the chunk's end,
// then kept, rewritten to its voucher value (field 029) or taken out again (other records).
#include "operations/tef/tef_response_file.h"

#include <cstring>

#include "support/text_helpers.h"

namespace tef {
namespace {

constexpr int kVoucherField = 29;
// The value of a record starts at its 11th character.
constexpr int kValueStart = 10;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

bool IsControl(char c) {
  return static_cast<unsigned char>(c) < 32;
}

// A field-029 line in place: its first double quote and then its last remaining one made blanks,
// the value moved to the line's start up to its first control character (at most 48 of them),
// the run of line-end characters after it kept when it stopped at one. The new length.
int32_t KeepVoucherValue(char* line) {
  char* quote = std::strchr(line, '"');
  if (quote != nullptr) *quote = ' ';
  quote = std::strrchr(line, '"');
  if (quote != nullptr) *quote = ' ';
  const char* value = line + kValueStart;
  int32_t n = 0;
  while (n < kVoucherValueLimit && value[n] != '\0' && !IsControl(value[n])) {
    line[n] = value[n];
    ++n;
  }
  int32_t end = n;
  if (IsLineEnd(value[n])) {
    for (int32_t k = n; IsLineEnd(value[k]); ++k) line[end++] = value[k];
  }
  line[end] = '\0';
  return end;
}

}  // namespace

bool IsResponseRecord(const char* line, int* field) {
  for (int i = 0; i < 10; ++i) {
    if (line[i] == '\0') return false;
  }
  const bool record = IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]) && line[3] == '-' &&
                      IsDigit(line[4]) && IsDigit(line[5]) && IsDigit(line[6]) && line[7] == ' ' &&
                      line[8] == '=' && line[9] == ' ';
  if (record && field != nullptr) *field = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
  return record;
}

bool TefResponseReader::Next(TefResponseChunk* chunk) {
  chunk->text[0] = '\0';
  chunk->length = 0;
  chunk->lines = 0;
  while (chunk->lines < kChunkLines && remaining_ > 0) {
    char* line = chunk->text + chunk->length;
    const int32_t length = CopyLine(line, kLineBufferSize, next_);
    if (length == 0) break;
    next_ += length;
    remaining_ = remaining_ > length ? remaining_ - length : 0;
    int field = 0;
    if (!IsResponseRecord(line, &field)) {
      chunk->length += length;
      ++chunk->lines;
    } else if (field == kVoucherField) {
      chunk->length += KeepVoucherValue(line);
      ++chunk->lines;
    } else {
      line[0] = '\0';
    }
  }
  return chunk->length > 0;
}

}  // namespace tef
