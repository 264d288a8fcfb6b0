// A card-payment (TEF) response file as the voucher printing reads it: lines ended by CR, LF or
// both, taken at most 52 characters at a time; a record line "NNN-NNN = value" names its field
// with its first three digits. Field 029 carries the voucher's lines (the value, its double
// quotes turned into blanks); records of other fields are left out; any other line is printed as
// it stands. The lines are handed out three at a time, as one text for the printer.
#pragma once
#include <cstdint>

namespace tef {

// At most this many bytes of a response file are read.
constexpr int32_t kResponseFileReadLimit = 32752;
// The read buffer: the bytes read and their NUL.
constexpr int32_t kResponseBufferSize = 32784;
// Lines kept in one chunk, and the buffer each line is read with.
constexpr int kChunkLines = 3;
constexpr int32_t kLineBufferSize = 55;
// Characters of a field-029 value kept at most.
constexpr int kVoucherValueLimit = 48;
// Room for three lines read with the line buffer.
constexpr int kChunkSize = kChunkLines * kLineBufferSize + 1;

// The text of one print call: up to three kept lines, each with the line end it kept.
struct TefResponseChunk {
  char text[kChunkSize];
  int32_t length;
  int lines;
};

// Reads the chunks of a response file's bytes (NUL-ended, count bytes) in their order. The bytes
// are the caller's and must outlive the reader.
class TefResponseReader {
 public:
  TefResponseReader(const char* bytes, int32_t count) : next_(bytes), remaining_(count > 0 ? count : 0) {}
  // True while bytes remain to be read.
  bool BytesRemain() const { return remaining_ > 0; }
  // The next chunk into chunk; false when it holds no text (the printing ends there).
  bool Next(TefResponseChunk* chunk);

 private:
  const char* next_;
  int32_t remaining_;
};

// True when the line (1-based characters 1-3 digits, 4 '-', 5-7 digits, 8 blank, 9 '=', 10 blank)
// is a record; its field number into *field.
bool IsResponseRecord(const char* line, int* field);

}  // namespace tef
