// Decimal and hexadecimal text conversions shared by the drivers, the reply-field scanner and
// the formatted-output engine: digits to numbers, amount formatting, alignment and fill.
#pragma once
#include <cstdint>

// The value of the decimal digits among the first n characters (ending earlier at the end of
// the text); other characters are skipped; n <= 0 gives 0. Modulo 2^32.
uint32_t DigitsToNumber(const char* text, int n);
// The same, modulo 65536.
uint16_t DigitsToWord(const char* text, int n);

// *out = the value of the first n hexadecimal digits (either case; n = 0: the whole text),
// modulo 65536. True when all n characters were hexadecimal digits (an empty text with n = 0
// too); false at the first other character, including the end of a text shorter than n, with
// *out holding the value so far.
bool HexToWord(const char* text, uint16_t* out, int n);

// Capacity of FormatAmount's result area, the NUL included.
constexpr int kFormatAmountArea = 52;

// The digit text as an amount with `decimals` decimals after a ',' and '.' between thousands
// (left out when noGrouping is set). Leading '0' and blank characters are skipped, and zeros
// are added so that one digit stands before the comma ("5" with 2 decimals: "0,05").
// widthBudget (0 or below: 50) is the width the caller has room for: a thousands point is written only
// while the characters written so far, the point and the remaining digits and comma fit in it.
// Digits are never dropped for the budget; once it is used up no more points are written. The
// text lies in a result area of kFormatAmountArea bytes, overwritten by the next call on the same thread; an
// amount of more than kFormatAmountArea - 1 characters is cut there.
const char* FormatAmount(const char* digits, int decimals, bool noGrouping, int widthBudget);

// True when every character is a control character or blank (code 32 or below), or '0' when
// zeroIsBlank is set; the character after a SYN (22) counts as blank. An empty text is blank.
bool IsBlankText(const char* text, bool zeroIsBlank);

// Writes the source right-aligned in width characters with fill on the left and a NUL after
// (target holds width + 1 bytes); a longer source gives its first width characters. target
// may be source. Returns target.
char* RightAlign(char* target, const char* source, int width, char fill);

// Flags of StripFillChar.
constexpr int kStripLeft = 1;
constexpr int kStripRight = 2;

// Removes fill characters from the left (kStripLeft) and/or the right (kStripRight) of the first
// n characters of the text (n = 0: the whole text). With a null target the result is moved to
// the start of the text and ended with a NUL; otherwise the target is cleared over its whole
// size and receives at most targetSize - 1 characters (a size of 0 or below does nothing).
// Returns the length of the result.
int StripFillChar(char* text, int n, char* target, int targetSize, int flags, char fill);

// Sum of the n bytes (the block check of the memory capture).
uint32_t ByteSum(const uint8_t* data, uint16_t n);
