// The record form of the dot-matrix daily capture files, shared by the driver that writes the
// records and the RFD generator that reads them back: one capture line packed into a record
// (digit pairs and runs packed, control and high bytes escaped, every byte shifted by its
// position, a CR LF in the middle and EOT at the end), and the check value that guards each
// line against tampering.
//
// A record holds printable bytes, the three escape introducers 0x1D..0x1F and bytes from 0x80
// up; CR, LF and EOT appear only where the form puts them.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kCaptureRecordBufferSize = 1280;  // what the writer's buffer holds
constexpr size_t kCaptureRecordLimit = 1020;       // the longest record, EOT included
constexpr size_t kCaptureLineShortest = 18;
constexpr size_t kCaptureLineLongest = 511;
constexpr uint8_t kCaptureRecordEnd = 0x04;  // EOT

// Packs the line (18 to 511 characters) into output (outputSize bytes, at least 1280 for any
// line); the number of bytes of the record, EOT included, or 0 when the line cannot be encoded
// (its length, a record beyond kCaptureRecordLimit, or too small an output).
size_t EncodeCaptureRecord(uint8_t* output, size_t outputSize, const char* line);

// Unpacks a record of size bytes (its EOT, when present, ends it) into output as a NUL-ended
// text; the text's length, or -1 when the bytes are not a record of this form or the text does
// not fit.
int32_t DecodeCaptureRecord(const uint8_t* record, size_t size, char* output, size_t outputSize);

// The offset of the check value, derived from the time stamp of the line that carries it.
uint32_t CaptureCheckOffset(int day, int month, int year, int hour, int minute, int second, int millisecond);
// The check value of a capture text: RecordCheckValue of the text from its start to its first
// '}' (all of it when it has none), with the offset of the line's time stamp.
uint16_t CaptureCheckValue(const char* text, uint32_t offset);
