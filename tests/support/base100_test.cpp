// Tests of base-100 numbers: arithmetic against a wider reference on many random operands
// (fixed seed), the division's add-back step, the fixed cases and the text conversions.
#include "support/base100.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Reference arithmetic on decimal numbers held in limbs of 10^9 (least significant first),
// independent of the base-100 code.
using Limbs = std::vector<uint64_t>;
// A limb stays below 10^9, so limb x limb plus a stored limb and a carry is at most 10^18 - 1,
// which fits in uint64_t.
constexpr uint64_t kLimb = 1000000000u;

// Drops zero limbs at the top so that a value has one form; zero is the empty vector. Compare
// relies on this because it looks at the sizes first.
void Trim(Limbs& x) {
  while (!x.empty() && x.back() == 0) x.pop_back();
}

Limbs FromDigits(const std::string& digits) {
  Limbs x;
  for (size_t end = digits.size(); end > 0;) {
    // Groups are cut from the right, so the top one may be short: "1234567890123" gives 567890123,
    // then 1234.
    const size_t begin = end >= 9 ? end - 9 : 0;
    x.push_back(std::stoull(digits.substr(begin, end - begin)));
    end = begin;
  }
  Trim(x);
  return x;
}

// The low `width` digits, zero-filled.
std::string ToDigits(const Limbs& x, size_t width) {
  std::string digits;
  for (size_t i = x.size(); i-- > 0;) {
    char part[16];
    // The top limb is printed bare and the lower ones padded to nine digits, since a limb of 5
    // under a limb of 1 means 1000000005, not 15.
    std::snprintf(part, sizeof part, i + 1 == x.size() ? "%llu" : "%09llu",
                  static_cast<unsigned long long>(x[i]));
    digits += part;
  }
  // Cutting off the high digits reduces the value modulo 10^width, the same wrap that a
  // fixed-width base-100 result has. Without it a sum that carries out of its top byte could not
  // be compared.
  if (digits.size() > width) return digits.substr(digits.size() - width);
  return std::string(width - digits.size(), '0') + digits;
}

Limbs Add(const Limbs& a, const Limbs& b) {
  // The extra limb takes the last carry, so none is left when the loop ends.
  Limbs sum(std::max(a.size(), b.size()) + 1, 0);
  uint64_t carry = 0;
  for (size_t i = 0; i < sum.size(); ++i) {
    const uint64_t t = (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0) + carry;
    sum[i] = t % kLimb;
    carry = t / kLimb;
  }
  Trim(sum);
  return sum;
}

// Schoolbook multiplication: each limb of a is multiplied by the whole of b and added in at its
// own offset, with carries settled at once so that stored limbs stay below kLimb.
Limbs Multiply(const Limbs& a, const Limbs& b) {
  Limbs product(a.size() + b.size() + 1, 0);
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t carry = 0;
    for (size_t j = 0; j < b.size(); ++j) {
      const uint64_t t = product[i + j] + a[i] * b[j] + carry;
      product[i + j] = t % kLimb;
      carry = t / kLimb;
    }
    // The carry can ripple through limbs filled by earlier rows, so it is followed until it is
    // gone; the product's size leaves room for that.
    for (size_t k = i + b.size(); carry != 0; ++k) {
      const uint64_t t = product[k] + carry;
      product[k] = t % kLimb;
      carry = t / kLimb;
    }
  }
  Trim(product);
  return product;
}

// Both operands must be trimmed: a leading zero limb would make the smaller number look longer and
// so larger. Returns -1, 0 or 1.
int Compare(const Limbs& a, const Limbs& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// Base-100 bytes from an even number of digits, and back.
Bytes Pack(const std::string& digits) {
  // A trailing odd digit would be dropped by the halving, hence the need for an even count;
  // callers pass 2 * n digits or 18.
  Bytes bytes(digits.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>((digits[2 * i] - '0') * 10 + (digits[2 * i + 1] - '0'));
  }
  return bytes;
}

// Bytes above 99 come out as characters beyond '9' in the tens place. The filler 0xEE (238) gives
// "G8", so a result byte that was not written cannot pass for a digit pair.
std::string Unpack(const uint8_t* bytes, size_t n) {
  std::string digits;
  for (size_t i = 0; i < n; ++i) {
    digits += static_cast<char>('0' + bytes[i] / 10);
    digits += static_cast<char>('0' + bytes[i] % 10);
  }
  return digits;
}

// std::stoull throws on an empty string, so that case is answered here. It also throws when the
// value exceeds 64 bits; the 18 digits of a 9-byte number fit.
uint64_t ToU64(const std::string& digits) {
  return digits.empty() ? 0 : std::stoull(digits);
}

// The value must have no more than `width` digits, otherwise the unsigned subtraction wraps and
// asks for an enormous string.
std::string U64Digits(uint64_t value, size_t width) {
  std::string digits = std::to_string(value);
  return std::string(width - digits.size(), '0') + digits;
}

// Random operands of `digits` digits: a random count of significant digits (so leading zeros
// vary), sometimes mostly nines to force long carries and borrows.
class Operands {
 public:
  // The seed fixes the generator's raw output, but std::uniform_int_distribution may map it
  // differently in another standard library, so the operands can differ between toolchains.
  explicit Operands(uint32_t seed) : random_(seed) {}
  std::string Number(size_t digits) {
    // Zero significant digits is possible and gives an all-zero number, so callers that need a
    // divisor must replace that case.
    const size_t significant = Uniform(0, digits);
    const bool nines = Uniform(0, 3) == 0;
    std::string text(digits - significant, '0');
    for (size_t i = 0; i < significant; ++i) {
      // In a "nines" number seven digits in eight are forced to 9; the rest are drawn from 0 to 9,
      // which varies where a carry chain stops.
      text += static_cast<char>(nines && Uniform(0, 7) != 0 ? '9' : '0' + Uniform(0, 9));
    }
    return text;
  }
  // Both ends are included. Each draw advances the shared generator, so adding or reordering calls
  // changes all later operands of that test.
  size_t Uniform(size_t low, size_t high) {
    return std::uniform_int_distribution<size_t>(low, high)(random_);
  }

 private:
  std::mt19937 random_;
};

TEST(Base100Arithmetic, AdditionMatchesReference) {
  Operands gen(1001);
  for (int round = 0; round < 20000; ++round) {
    const uint8_t n = static_cast<uint8_t>(gen.Uniform(1, 20));
    const std::string a = gen.Number(2 * n), b = gen.Number(2 * n);
    SCOPED_TRACE(a + " + " + b);
    Bytes x = Pack(a), y = Pack(b), sum(n, 0xEE);
    // The rounds take turns writing over the first operand, over the second and into separate
    // storage. The expected sum is built from the strings a and b, so overwriting x or y does not
    // disturb it.
    uint8_t* target = round % 3 == 0 ? x.data() : round % 3 == 1 ? y.data() : sum.data();
    ASSERT_EQ(AddBase100(target, x.data(), y.data(), n), target);
    ASSERT_EQ(Unpack(target, n), ToDigits(Add(FromDigits(a), FromDigits(b)), 2 * n));
    if (n == 9) {
      // Two 18-digit numbers add up to less than 2 x 10^18, which uint64_t holds, so this second
      // check does not depend on the limb code.
      const uint64_t expected = (ToU64(a) + ToU64(b)) % 1000000000000000000u;
      ASSERT_EQ(Unpack(target, n), U64Digits(expected, 18));
    }
  }
}

TEST(Base100Arithmetic, FullProductMatchesReference) {
  Operands gen(2002);
  for (int round = 0; round < 20000; ++round) {
    const uint8_t n = static_cast<uint8_t>(gen.Uniform(1, 20));
    const std::string a = gen.Number(2 * n), b = gen.Number(2 * n);
    SCOPED_TRACE(a + " x " + b);
    const Bytes x = Pack(a), y = Pack(b);
    // The full product of two n-byte numbers needs 2n bytes, or 4n digits, so nothing is cut off
    // here, unlike in the 9-byte product.
    Bytes product(2 * n, 0xEE);
    ASSERT_EQ(MultiplyBase100Full(product.data(), x.data(), y.data(), n), product.data());
    ASSERT_EQ(Unpack(product.data(), 2 * n), ToDigits(Multiply(FromDigits(a), FromDigits(b)), 4 * n));
  }
}

#ifdef __SIZEOF_INT128__
std::string U128Digits(unsigned __int128 value, size_t width) {
  std::string digits;
  // The loop body runs before the test so that zero yields "0" rather than an empty string.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  return std::string(width - digits.size(), '0') + digits;
}
#endif

// The 9-byte product keeps the low 18 digits; checked against 128-bit arithmetic where the
// compiler has it and against the limb reference everywhere.
TEST(Base100Arithmetic, NineByteProductKeepsLowDigits) {
  Operands gen(3003);
  for (int round = 0; round < 20000; ++round) {
    const std::string a = gen.Number(18), b = gen.Number(18);
    SCOPED_TRACE(a + " x " + b);
    Bytes x = Pack(a);
    const Bytes y = Pack(b);
    ASSERT_EQ(MultiplyBase100(x.data(), y.data()), x.data());
    ASSERT_EQ(Unpack(x.data(), 9), ToDigits(Multiply(FromDigits(a), FromDigits(b)), 18));
#ifdef __SIZEOF_INT128__
    // The cast comes before the multiplication; otherwise the product would wrap at 64 bits. Two
    // 18-digit factors stay below 10^36, well inside 128 bits.
    const unsigned __int128 wide = static_cast<unsigned __int128>(ToU64(a)) * ToU64(b);
    ASSERT_EQ(Unpack(x.data(), 9), U128Digits(wide % 1000000000000000000u, 18));
#endif
  }
}

// Quotient and remainder satisfy q x d + r = x with r < d (any width), and equal 64-bit
// division for 9 bytes.
void CheckDivision(const std::string& a, const std::string& b, uint8_t n) {
  // The divisor must not be zero: the remainder could not be below it, and the 64-bit check would
  // itself divide by zero.
  SCOPED_TRACE(a + " / " + b);
  const Bytes x = Pack(a), d = Pack(b);
  Bytes q(n, 0xEE);
  const uint8_t* r = DivideBase100(q.data(), x.data(), d.data(), n);
  // The remainder is reached through a returned pointer to storage the caller did not supply, so
  // it is turned into a string before anything else runs.
  const std::string quotient = Unpack(q.data(), n), remainder = Unpack(r, n);
  // The rebuilt value is compared in full, not cut to n bytes, so a quotient that is too large
  // cannot pass by wrapping. Together with r < d this admits exactly one quotient and remainder.
  const Limbs rebuilt = Add(Multiply(FromDigits(quotient), FromDigits(b)), FromDigits(remainder));
  EXPECT_EQ(Compare(rebuilt, FromDigits(a)), 0) << "q " << quotient << " r " << remainder;
  EXPECT_LT(Compare(FromDigits(remainder), FromDigits(b)), 0) << "r " << remainder;
  if (n == 9) {
    EXPECT_EQ(quotient, U64Digits(ToU64(a) / ToU64(b), 18));
    EXPECT_EQ(remainder, U64Digits(ToU64(a) % ToU64(b), 18));
  }
}

TEST(Base100Arithmetic, DivisionMatchesReference) {
  Operands gen(4004);
  for (int round = 0; round < 20000; ++round) {
    const uint8_t n = static_cast<uint8_t>(gen.Uniform(1, 20));
    const std::string a = gen.Number(2 * n);
    std::string b = gen.Number(2 * n);
    // A zero divisor has its own test; here it becomes 7.
    if (b.find_first_not_of('0') == std::string::npos) b.back() = '7';
    CheckDivision(a, b, n);
    // CheckDivision uses non-fatal checks, so the loop stops itself after the first bad operands
    // instead of reporting thousands of rounds.
    if (HasFailure()) return;
  }
}

// How many quotient digits of x / d (9 bytes) start from a trial digit one too large, by the
// rule that the trial divides the window's first three bytes by the divisor's first two.
int TrialDigitsTooLarge(uint64_t x, uint64_t d) {
  // Counts the significant base-100 digits of d. With fewer than two there is no second divisor
  // byte, so the rule does not apply and the count is 0.
  int ld = 0;
  for (uint64_t t = d; t != 0; t /= 100) ++ld;
  if (ld < 2) return 0;
  uint64_t scale = 1;
  for (int i = 0; i < ld - 2; ++i) scale *= 100;
  // The divisor's first two bytes as one number, at least 100. The window is below 100 x d, so
  // dropping the divisor's tail raises the unrounded quotient by less than one, and the trial
  // digit by at most one.
  const uint64_t d2 = d / scale;
  int tooLarge = 0;
  uint64_t rest = x;
  for (int s = 0; s <= 9 - ld; ++s) {
    uint64_t weight = 1;
    for (int i = 0; i < 9 - ld - s; ++i) weight *= 100;
    const uint64_t window = rest / weight;
    const uint64_t digit = window / d;
    if (window / scale / d2 > digit) ++tooLarge;
    // Subtracts the true digit, not the trial one, so that the next window starts from a correct
    // remainder.
    rest -= digit * d * weight;
  }
  return tooLarge;
}

// Divisors whose first two bytes say little of the rest (1 00 99 99 ...) make the trial digit
// too large often: the add-back step must put those right.
TEST(Base100Arithmetic, DivisionNeedingAddBack) {
  Operands gen(5005);
  int addBacks = 0;
  for (int round = 0; round < 5000; ++round) {
    const size_t ld = gen.Uniform(2, 9);
    // Zeros first, then `ld` significant bytes: 01 to 03, 00 to 02, and the rest from 90 to 99.
    // With `ld` 2 there is no tail, so the trial digit is exact and such rounds add nothing to the
    // count.
    std::string b(18 - 2 * ld, '0');
    b += "0" + std::to_string(gen.Uniform(1, 3));
    b += "0" + std::to_string(gen.Uniform(0, 2));
    while (b.size() < 18) b += std::to_string(gen.Uniform(90, 99));
    const std::string a = gen.Uniform(0, 1) == 0 ? gen.Number(18) : std::string(18, '9');
    addBacks += TrialDigitsTooLarge(ToU64(a), ToU64(b));
    CheckDivision(a, b, 9);
    if (HasFailure()) return;
  }
  // Guards the operands rather than the division: if they stopped provoking trial digits that are
  // too large, the rounds above would pass without reaching the case they are meant for.
  EXPECT_GT(addBacks, 1000);
  // 100 x divisor - 1 over the divisor 01 00 99 99: the trial digits 1 (for a window one below
  // the divisor) and 100 are both one too large; the quotient is 99.
  CheckDivision("000000000100999899", "000000000001009999", 9);
  // With scale 10000 and first bytes 100, the window 1009998 gives 100 / 100 = 1 where 0 is right;
  // the next window, 100999899, gives 10099 / 100 = 100 where 99 is right.
  EXPECT_EQ(TrialDigitsTooLarge(100999899u, 1009999u), 2);
}

TEST(Base100Arithmetic, FixedCases) {
  uint8_t a[2] = {99, 99};
  uint8_t b[2] = {0, 1};
  uint8_t sum[2] = {7, 7};
  // 9999 + 1 is 10000; the carry out of the top byte is dropped and 0000 remains.
  AddBase100(sum, a, b, 2);
  EXPECT_EQ(Unpack(sum, 2), "0000");
  uint8_t c[2] = {12, 99};
  // Target and both operands are one array. 99 + 99 = 198 leaves 98 and carries 1, then 12 + 12 +
  // 1 = 25.
  AddBase100(c, c, c, 2);
  EXPECT_EQ(Unpack(c, 2), "2598");

  // The 1 has three bytes below it, so it stands for 100^3 = 10^6, and its square 10^12 still fits
  // in 18 digits.
  uint8_t million[9] = {0, 0, 0, 0, 0, 1, 0, 0, 0};
  MultiplyBase100(million, million);
  EXPECT_EQ(Unpack(million, 9), "000001000000000000");
  // Here the 1 stands for 100^5 = 10^10. The square is 10^20, whose low 18 digits are all zero.
  uint8_t tenTo10[9] = {0, 0, 0, 1, 0, 0, 0, 0, 0};
  const uint8_t tenTo10b[9] = {0, 0, 0, 1, 0, 0, 0, 0, 0};
  MultiplyBase100(tenTo10, tenTo10b);
  EXPECT_EQ(Unpack(tenTo10, 9), "000000000000000000");

  // A divisor with one significant byte: 1234 = 176 x 7 + 2.
  const uint8_t dividend6[6] = {0, 0, 0, 0, 12, 34};
  const uint8_t seven[6] = {0, 0, 0, 0, 0, 7};
  uint8_t q6[6];
  const uint8_t* r6 = DivideBase100(q6, dividend6, seven, 6);
  EXPECT_EQ(Unpack(q6, 6), "000000000176");
  EXPECT_EQ(Unpack(r6, 6), "000000000002");

  const Bytes x = Pack("000000000123456789"), d = Pack("000000000000012345");
  uint8_t q9[9];
  const uint8_t* r9 = DivideBase100(q9, x.data(), d.data(), 9);
  EXPECT_EQ(Unpack(q9, 9), "000000000000010000");
  EXPECT_EQ(Unpack(r9, 9), "000000000000006789");
}

TEST(Base100Arithmetic, ZeroDivisorLeavesQuotientAndGivesZero) {
  const Bytes x = Pack("000000000123456789"), seven = Pack("000000000000000007");
  uint8_t q[9];
  DivideBase100(q, x.data(), seven.data(), 9);  // leaves a remainder of 5 in the work area
  // The pattern shows whether a zero divisor leaves the quotient alone. The division before it
  // left a non-zero remainder, so the zeros expected below must have been set by this call.
  std::memset(q, 0x42, sizeof q);
  const uint8_t zero[9] = {};
  const uint8_t* r = DivideBase100(q, x.data(), zero, 9);
  EXPECT_EQ(Unpack(r, 9), "000000000000000000");
  for (uint8_t b : q) EXPECT_EQ(b, 0x42);
}

TEST(Base100Arithmetic, OperandsMayShareStorage) {
  Bytes x = Pack("000000000123456789");
  const Bytes d = Pack("000000000000012345");
  // The quotient is written over the dividend, so x holds 10000 from here on and serves as the
  // dividend of the next division.
  const uint8_t* r = DivideBase100(x.data(), x.data(), d.data(), 9);
  EXPECT_EQ(Unpack(x.data(), 9), "000000000000010000");
  EXPECT_EQ(Unpack(r, 9), "000000000000006789");
  Bytes y = Pack("000000000000012345");
  // This time the quotient replaces the divisor; 10000 is smaller than 12345, so it is zero.
  DivideBase100(y.data(), x.data(), y.data(), 9);  // 10000 / 12345
  EXPECT_EQ(Unpack(y.data(), 9), "000000000000000000");

  // The full product written over its operands.
  Bytes both = Pack("12345678");
  // The operands are the first four bytes and the product needs eight. Resizing may move the
  // storage, so data() is taken only afterwards.
  both.resize(8);
  MultiplyBase100Full(both.data(), both.data(), both.data(), 4);
  EXPECT_EQ(Unpack(both.data(), 8), "0152415765279684");
}

// Widths beyond the printers' 20 bytes up to the count's limit stay exact and in bounds (the
// sanitizer build checks the bounds).
TEST(Base100Arithmetic, WidestCountsStayInBounds) {
  Operands gen(6006);
  for (int round = 0; round < 20; ++round) {
    // 255 is the largest count a uint8_t can hold; the first ten rounds use it and the others draw
    // from 21 to 254.
    const uint8_t n = round < 10 ? 255 : static_cast<uint8_t>(gen.Uniform(21, 254));
    const std::string a = gen.Number(2 * n);
    std::string b = gen.Number(2 * n);
    if (b.find_first_not_of('0') == std::string::npos) b.back() = '3';
    // A uint8_t would be streamed as a character, so it is converted to print as a number.
    SCOPED_TRACE(testing::Message() << "n " << int(n));
    // The buffers have exactly the size needed, so one byte too many falls outside the allocation,
    // where a sanitizer can see it.
    Bytes x = Pack(a), y = Pack(b), sum(n), product(2 * n);
    AddBase100(sum.data(), x.data(), y.data(), n);
    EXPECT_EQ(Unpack(sum.data(), n), ToDigits(Add(FromDigits(a), FromDigits(b)), 2 * n));
    MultiplyBase100Full(product.data(), x.data(), y.data(), n);
    EXPECT_EQ(Unpack(product.data(), 2 * n), ToDigits(Multiply(FromDigits(a), FromDigits(b)), 4 * n));
    CheckDivision(a, b, n);
  }
  uint8_t none[1] = {5};
  uint8_t q[1] = {9};
  // With a count of 0 the returned pointer must still be readable and its first byte 0, while the
  // quotient is not written.
  EXPECT_EQ(DivideBase100(q, none, none, 0)[0], 0);
  EXPECT_EQ(q[0], 9);
  AddBase100(none, none, none, 0);
  EXPECT_EQ(none[0], 5);
}

// Bytes above 99 are not valid digits: any result will do, but nothing may fault.
TEST(Base100Arithmetic, InvalidBytesDoNotFault) {
  Bytes x(20, 0xFF), y(20, 0xFF), out(40);
  y[0] = 1;
  AddBase100(out.data(), x.data(), y.data(), 20);
  MultiplyBase100Full(out.data(), x.data(), y.data(), 20);
  // The product goes back into x, so the division below takes whatever these nine bytes became,
  // followed by the remaining 0xFF bytes.
  MultiplyBase100(x.data(), y.data());
  const uint8_t* r = DivideBase100(out.data(), x.data(), y.data(), 20);
  EXPECT_NE(r, nullptr);
}

TEST(Base100Conversions, DigitPairs) {
  // The tens character is in the low byte and the units in the high byte: 7 gives 0x3730, that is
  // '0' (0x30) then '7' (0x37). Stored little-endian, the pair reads "07".
  EXPECT_EQ(ByteToDigitPair(0), 0x3030);
  EXPECT_EQ(ByteToDigitPair(7), 0x3730);
  EXPECT_EQ(ByteToDigitPair(42), 0x3234);
  EXPECT_EQ(ByteToDigitPair(99), 0x3939);
  EXPECT_EQ(DigitPairToByte("42"), 42);
  EXPECT_EQ(DigitPairToByte("09"), 9);
  // ':' is 0x3A, whose low four bits are 10, so the result is 4 x 10 + 10 = 50.
  EXPECT_EQ(DigitPairToByte("4:"), 50);  // every character counts its low four bits
}

// Leading zeros are dropped by digit, not by byte: a top byte of 5 prints as "5", while the zero
// bytes after it print as "00". A number of all zeros still prints one "0".
TEST(Base100Conversions, NumbersToText) {
  const uint8_t zero9[9] = {};
  EXPECT_STREQ(Base100ToText9(zero9), "0");
  const uint8_t one9[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_STREQ(Base100ToText9(one9), "1");
  const uint8_t full9[9] = {12, 34, 56, 78, 90, 12, 34, 56, 78};
  EXPECT_STREQ(Base100ToText9(full9), "123456789012345678");
  const uint8_t tens9[9] = {0, 0, 0, 0, 0, 0, 0, 10, 0};
  EXPECT_STREQ(Base100ToText9(tens9), "1000");
  const uint8_t zero7[7] = {};
  EXPECT_STREQ(Base100ToText7(zero7), "0");
  const uint8_t value7[7] = {0, 0, 5, 0, 0, 0, 1};
  EXPECT_STREQ(Base100ToText7(value7), "500000001");
  const uint8_t full7[7] = {99, 99, 99, 99, 99, 99, 99};
  EXPECT_STREQ(Base100ToText7(full7), "99999999999999");
}

TEST(Base100Conversions, TextToNumbers) {
  uint8_t out[9];
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(DigitsToBase100(out, "123"), out);
  // Digits are aligned to the right, so an odd count leaves a zero in the top half of its first
  // byte: "123" becomes 01 23.
  EXPECT_EQ(Unpack(out, 9), "000000000000000123");
  DigitsToBase100(out, "");
  EXPECT_EQ(Unpack(out, 9), "000000000000000000");
  DigitsToBase100(out, "12345678901234567899");  // the first 18 characters
  EXPECT_EQ(Unpack(out, 9), "123456789012345678");

  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(TextToBase100Scaled7(out, "1"), out);
  // The text fills seven bytes and two zero bytes follow, which multiplies the number by 10^4: "1"
  // becomes 10000.
  const uint8_t scaledOne[9] = {0, 0, 0, 0, 0, 0, 1, 0, 0};
  EXPECT_EQ(0, std::memcmp(out, scaledOne, 9));
  TextToBase100Scaled7(out, "12345678901234");
  EXPECT_EQ(Unpack(out, 9), "123456789012340000");

  uint8_t wide[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The seven bytes move up by two places within one array. Copying from the first byte onward
  // would overwrite the 3 with the 1 before the 3 had been read; the old last two bytes are not
  // part of the number.
  EXPECT_EQ(Widen7To9(wide, wide), wide);  // in place
  const uint8_t widened[9] = {0, 0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(0, std::memcmp(wide, widened, 9));
}

TEST(Base100Conversions, AmountTextTakesCountCharacters) {
  struct Case {
    const char* text;
    int count;
    const char* digits;
  };
  // A count beyond the end of the text stops at the text's end. A count of 19 still yields the
  // first 18 digits, while the counts 20 and 25, like 0 and -1, give zero.
  const Case cases[] = {
      {"123456", 4, "000000000000001234"},
      {"12", 10, "000000000000000012"},
      {"1234567890123456789", 19, "123456789012345678"},
      {"1234567890123456789", 18, "123456789012345678"},
      {"99999999999999999999", 20, "000000000000000000"},
      {"123", 25, "000000000000000000"},
      {"123", 0, "000000000000000000"},
      {"123", -1, "000000000000000000"},
  };
  for (const Case& c : cases) {
    uint8_t out[9];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(AmountTextToBase100(out, c.text, c.count), out);
    EXPECT_EQ(Unpack(out, 9), c.digits) << c.text << " count " << c.count;
  }
}

TEST(Base100Conversions, ZeroAmountText) {
  struct Case {
    const char* text;
    bool zero;
  };
  // Characters other than digits do not count, so a text without digits is zero. In the last case
  // the 1 comes after the first 18 digits and has no effect.
  const Case cases[] = {
      {"0,00", true},
      {"", true},
      {"0,01", false},
      {"R$ 0.000,00", true},
      {"abc", true},
      {"1.000,00", false},
      {"00000000000000000000001", true},  // 19th digit on
  };
  for (const Case& c : cases) EXPECT_EQ(IsZeroAmountText(c.text), c.zero) << c.text;
}

}  // namespace
