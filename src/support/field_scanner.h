// The reply-field scanner: takes printer replies and parameter-file lines apart, field by field,
// as a small format language describes (widths, checks and the stored form of each field).
//
// A field specification is, in this order, each part optional except the letter:
//   '{'        opens a group: its fields are stored one after the other at one destination,
//              each advancing it by its stored size; '}' after a field's letter closes it.
//              Outside a group every field takes the next destination from the arguments.
//   '*'        optional: the field may be empty or missing (a date or time then stores zeros)
//   '='        exact: the field fills its width (every digit place of a number)
//   '#'        trim: numbers skip leading blanks and zeros (not a '0' right before ','),
//              texts lose their leading and trailing blanks
//   '@'        not blank: a text fails when the input from the field's start holds only blanks
//              and control characters (an empty optional field is accepted)
//   '0'        a number of zeros only is accepted
//   width      decimal digits (the integer digits of a number)
//   ',' d      the decimal places of a number, stored implied (12,5 with 2 places gives 1250)
//   '&'        by reference: a text stores a pointer into the input instead of a copy; the '|'
//              after the field (and, with '#', the end of the kept text) becomes NUL
//   letter     'd' int16_t, 'h' uint8_t (low 8 bits), 'l' int32_t, 'i' 9-byte base-100 number
//              (14 digits in the first 7 bytes), 's' text ending at '|' (width + 1 bytes), 'T'
//              text that may hold '|', 't' as 's', 'c' one character (no NUL), 'D' PackedDate
//              (DD/MM/YY, DD/MM/YYYY or DDMMYYYY, century 20), 'H' hour, minute, second with
//              the summer-time bit (hh:mm, hh:mm:ss or hhmmss, then 'v' for summer time);
//              any other letter reads and stores nothing (a group still advances by its width)
// After the letter: '}' closes a group; '|' needs the input to stand at '|' (it is skipped),
// unless the rest of the format is optional ('*' or '?' follows) and the input has ended.
// '?' at the start of a field ends the scan successfully whatever input is left.
//
// The scanner writes into the input: control characters of text fields other than CR, LF, TAB,
// ETX and EOT become blanks, and fields by reference are cut with NUL characters.
#pragma once
#include <cstdarg>
#include <cstdint>

// Results of ScanFields.
constexpr uint16_t kScanOk = 0;
constexpr uint16_t kScanSynInText = 22;   // a SYN inside an 's' field
constexpr uint16_t kScanMismatch = 23;    // missing or empty field, wrong separator or width,
                                          // characters left over
constexpr uint16_t kScanZeroNumber = 25;  // a number of zeros only without '0'
constexpr uint16_t kScanBadDate = 27;     // no valid date, or a century other than 20
constexpr uint16_t kScanBadTime = 28;     // no valid time

// Scans the writable input after the format, storing each field at the next destination
// address of the arguments. Stops at the first failing field (the fields before it are stored,
// a failing date keeps 01/01/2004) and returns its code; kScanOk when every field was read and
// the input is used up, or the format reached '?'.
uint16_t ScanFields(char* input, const char* format, ...);
uint16_t VScanFields(char* input, const char* format, va_list args);
