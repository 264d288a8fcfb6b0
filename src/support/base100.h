// Base-100 numbers (fixed-width byte arrays, most significant first, two decimal digits per
// byte): addition, multiplication, long division and conversion to and from digit text.
#pragma once
#include <cstdint>

// The widths in use: 7 bytes (14 digits, as the printers send money and counters) and 9 bytes
// (18 digits, for totals, products and every value that is compared or divided).
constexpr uint8_t kBase100Width7 = 7;
constexpr uint8_t kBase100Width9 = 9;

// Counts n are bytes. Every n of the type (0..255) is handled without touching memory outside
// the n (or 2n) bytes of the arguments; the printers' values need at most 20. Bytes above 99
// are not rejected: they give meaningless digits, never a fault.

// result = a + b modulo 100^n (a carry out of the first byte is dropped). result may be a or b.
// Returns result.
uint8_t* AddBase100(uint8_t* result, const uint8_t* a, const uint8_t* b, uint8_t n);

// product (2n bytes) = a x b, the full product. product may overlap a or b. Returns product.
uint8_t* MultiplyBase100Full(uint8_t* product, const uint8_t* a, const uint8_t* b, uint8_t n);

// value (9 bytes) = the low 9 bytes of value x b (9 bytes); b may be value. Returns value.
uint8_t* MultiplyBase100(uint8_t* value, const uint8_t* b);

// quotient (n bytes) = dividend / divisor, truncated. Returns the remainder (n bytes) in a work
// area of this function, overwritten by its next call on the same thread. A zero divisor leaves the quotient as it
// is and returns an all-zero area. The arguments may overlap one another.
const uint8_t* DivideBase100(uint8_t* quotient, const uint8_t* dividend, const uint8_t* divisor, uint8_t n);

// The two digits of b as one 16-bit value, the tens character in the low byte.
uint16_t ByteToDigitPair(uint8_t b);
// (low four bits of pair[0]) x 10 + (low four bits of pair[1]).
uint8_t DigitPairToByte(const char* pair);

// The 14 (18) digits of a 7-byte (9-byte) number without its leading zeros (zero gives "0").
// The text lies in a result area of each function, overwritten by its next call on the same thread.
const char* Base100ToText7(const uint8_t* number);
const char* Base100ToText9(const uint8_t* number);

// out (9 bytes) = the digit text right-aligned in 18 digits with '0' fill (a longer text gives
// its first 18 characters). Every character counts its low four bits. Returns out.
uint8_t* DigitsToBase100(uint8_t* out, const char* text);
// The text as a 14-digit number in out's first 7 bytes, out's last 2 bytes 0 (the 9-byte value
// is the 14-digit value times 10^4). Returns out.
uint8_t* TextToBase100Scaled7(uint8_t* out, const char* text);
// out (9 bytes) = the 7-byte number with two zero bytes in front; out may be number. Returns out.
uint8_t* Widen7To9(uint8_t* out, const uint8_t* number);
// The first count characters of the text as an 18-digit number (of 19 characters the first 18
// are used); a count of 20 or more (or below 0) gives zero. Returns out.
uint8_t* AmountTextToBase100(uint8_t* out, const char* text, int count);
// True when the first 18 digit characters of the text (others skipped) make zero, also when
// the text holds no digit.
bool IsZeroAmountText(const char* text);
