// Helpers that the reply interpreters use to fill the printer records: the decimal and amount
// formatting of digit fields, the addition to an amount text, and the payment-record parser.
#pragma once
#include <cstdint>

// Longest digit text that FormatDecimal18 takes.
constexpr int kDecimalDigitsLimit = 40;
// Room that modes 2 and 3 of FormatDecimal18 need: 18 characters and a NUL.
constexpr int kDecimal18Size = 19;

// Formats the first length characters of the digit text (at most kDecimalDigitsLimit) into the
// output of outputSize bytes, always NUL-terminated and never written past outputSize.
// decimals -1 means 2. Modes 2 and 3: the digits right-aligned in 18 with '0' ("%018.18s");
// mode 3 then packs the 18 digits pairwise into the first 9 bytes (first digit in the high four
// bits) and zeroes bytes 9 to 17 (outputSize below kDecimal18Size: nothing is packed, the
// output is empty). Other modes: FormatAmount with that many decimals, grouped unless the mode
// is 0; with centsFlag 0 and 2 decimals the text is cut at its ','.
void FormatDecimal18(const char* digits, char* output, int outputSize, int16_t length, int16_t decimals,
                     uint8_t centsFlag, int32_t mode);

// Adds the 9-byte base-100 addend to the amount written in the text (up to 18 of its digit
// characters; others are skipped) and writes the sum back as an amount of 2 decimals through
// FormatDecimal18 with the cents flag and mode given; textSize bounds the text.
void AddToAmountText(char* text, int textSize, const uint8_t* addend, uint8_t centsFlag, int32_t mode);
