// Field helpers of the dot-matrix command set: the fixed-width digit fields of the escape
// commands, the date and time texts, the cheque-layout position conversions, the reading-range
// command and the expansion of the print-text markup the API accepts for non-fiscal text.
#pragma once
#include <cstddef>
#include <cstdint>

// A fixed-width digit field without separator (output: width characters and a NUL at most).
// Digits of the source before its first ',' make the integer part, later ones the fraction;
// anything else is skipped. Without a ',' the source is taken as already scaled: it fills
// integerDigits + decimalDigits. The integer part is zero-filled or cut on the left to its
// digits, the fraction cut by the width; with a ',' the fraction is zero-filled to
// decimalDigits. "12,5" and "1250" (width 14, 10 and 2 digits) both give 000000001250.
void FormatFixedDecimal(char* output, const char* source, int32_t width, int32_t integerDigits,
                        int32_t decimalDigits);
// FormatFixedDecimal, but when decimals are asked for and the source has no ',', a ',' is first
// put behind integerDigits digits of it (at its end when it has fewer).
void FormatDecimalField(char* output, const char* source, int32_t width, int32_t integerDigits,
                        int32_t decimalDigits);

// "DD/MM/20YY" (10 characters and a NUL) from six digits DDMMYY.
void DateTextWithSlashes(const char* ddmmyy, char* output);
// "HH:MM:SS" (8 characters and a NUL) from six digits HHMMSS.
void TimeTextWithColons(const char* hhmmss, char* output);

// Cheque-layout conversions between the API's columns and lines and the printer's positions,
// in the printer's 16-bit arithmetic.
uint16_t ChequeColumnToPosition(uint16_t column);
uint16_t ChequeOffsetFromLine(uint8_t lineCode, uint16_t position, uint16_t length);
// "%02d" of the position as a column (output needs 8 bytes).
void ChequePositionText(char* output, uint16_t position, int16_t adjustment);
// A line digit and the half-line mark 'S' or 'N' (3 characters with the NUL).
void ChequeLineText(char* output, uint16_t offset, uint16_t length);

// The printed reading between two bounds: two dates (ESC ".16", kind 18) or two reduction
// numbers (ESC ".15", kind 17). kind in: non-zero asks for the printer's "#" variant; out: the
// command's kind. output needs 32 bytes.
void ReadingRangeCommand(int32_t* kind, const char* first, const char* last, char* output);

// Line modes of ExpandPrintMarkup.
constexpr char kLineModeNormal = '0';
constexpr char kLineModeDoubleWidth = '2';  // the line carries the LD attribute

// Copies one line of source into output without its markup, in the printer's character set,
// padded with spaces to the smaller of width and maximum (output needs that and a NUL); sets
// *lineMode. Returns the position in source behind the line and the line breaks it takes.
const char* ExpandPrintMarkup(char* lineMode, char* output, const char* source, int32_t width,
                              int32_t maximum);
