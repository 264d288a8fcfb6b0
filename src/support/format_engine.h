// The formatted-output engine behind OutStream::VFormat, its fronts into memory buffers
// (FormatText, VFormatText) and the scrambling of format texts.
//
// Format language: '%', then optional parts in this order, then one conversion character:
//   '@'        left-justified, NUL fill, one NUL written after the field
//   '-'        left-justified
//   '0'        pad with '0' (texts included)
//   W1         digits: the text length (at most W1 characters of the text are written)
//   '.' W2     the field width
//   '>' '_'    W2 := the target's limit hook (OutStream::LimitHint)
//   ',' ['#'] d  amount with d decimals (d = low three bits of the character); ',#' drops
//              trailing zero decimals. ',#' does not set the '#' flag below.
//   '#'        trims blanks (the field length is taken after the trim); amounts without
//              thousands points; '&d' and '&h' stop after the day and the hour
//   '$'        currency amount: 2 decimals unless ',' gave them, at least 2 kept with ',#'
//   'x' 'X'    radix 16 for 'd', 'u' and 'c' (lower- or upper-case digits). 'X' is a prefix,
//              not a conversion: "0x%X)" writes "0x%)"; hexadecimal is "%04Xd".
//   'h' 'l'    argument of 16 bits (default) or 32 bits
// Conversions: 's' text; 'd' 'u' number (without 'l' the low 16 bits, so -1 prints 65535);
// 'c' character (or its code in radix 16); 'b' one raw byte; 'I' 'i' base-100 number by
// pointer (7 bytes, 9 with 'l'); 'a' letters and digits of a text; 'n' digits of a text;
// '&d' PackedDate*; '&h' PackedDateTime* (its time); '&p' int16_t* hundredths as a percentage;
// '&t' a text written as a line; '*' the rest of the format, formatted with the remaining
// arguments, as this field's text; '%' a '%'. Null pointers give empty fields.
//
// Arguments: 'b', 'c', 'd', 'u' read an int with va_arg, whatever the size letter; 'I', 'i', 'a',
// 'n', 's' and '&' read a pointer. On the 64-bit build an int and a pointer are different slots:
// pass int, int32_t or uint32_t for every number (never long, int64_t or size_t) and a pointer
// for every pointer conversion.
//
// Scrambled format texts begin with the three bytes of kScrambledFormatMarker; every byte after
// them has its two 4-bit halves exchanged. ScrambleFormat makes one.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "support/byte_stream.h"

// Bytes that CP1252 leaves unassigned, so no plain text begins with them.
constexpr uint8_t kScrambledFormatMarker[3] = {0x81, 0x8D, 0x8F};

// Longest field text of '*', 'a' and 'n'.
constexpr int kFieldTextLimit = 255;

// Runs the engine: formats into the target through its PutChar. Returns the position in the
// format where the engine stopped (the terminating NUL, or the end of the format consumed by
// '*'); a null format gives a pointer to an empty text. args is read from a copy.
const char* RunFormatEngine(OutStream* target, const char* format, va_list args);

// Formats into target, writing at most capacity - 1 characters and then a NUL (nothing at all
// when capacity is 0 or target is null); output past the capacity is dropped. The bytes after
// the NUL are left as they were. Returns 0.
int FormatText(char* target, size_t capacity, const char* format, ...);
int VFormatText(char* target, size_t capacity, const char* format, va_list args);

// Writes the scrambled form of format (marker, then each byte with its halves exchanged) and a
// NUL into target; a form that does not fit in capacity - 1 bytes gives an empty target.
// Returns the length written (0 when it did not fit).
size_t ScrambleFormat(char* target, size_t capacity, const char* format);
