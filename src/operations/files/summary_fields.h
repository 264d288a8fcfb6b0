// Field texts of the last-reduction answers and the summary files: the digits of a stored total,
// zero-filled and blank-filled fields, the sums of three totals as amount digits, the rate digits
// and the date parts of a movement date, and the snapshot's groups of special totals.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "records/device_snapshot.h"

namespace summary {

// The decimal digits of a stored text of at most n bytes (it may lack its NUL).
std::string Digits(const char* text, size_t n);
template <size_t N>
std::string Digits(const char (&field)[N]) {
  return Digits(field, N);
}
// The digits of a stored amount by their significant width: leading zeros dropped, at least
// three digits kept (the two decimals and a unit), so that a fixed-width field that cuts on the
// right keeps the decimals: "0000000000000250,00" gives "25000".
std::string Significant(const char* text, size_t n);
template <size_t N>
std::string Significant(const char (&field)[N]) {
  return Significant(field, N);
}
// A stored text of at most n bytes as it stands.
std::string Raw(const char* text, size_t n);
template <size_t N>
std::string Raw(const char (&field)[N]) {
  return Raw(field, N);
}

// "%0W.Ws": the first width characters, filled on the left with '0' to width.
std::string ZeroFilled(const std::string& text, size_t width);
// "%W.Ws": the first width characters, filled on the left with blanks to width.
std::string RightAligned(const std::string& text, size_t width);
// "%-W.Ws": the first width characters, filled on the right with blanks to width.
std::string LeftAligned(const std::string& text, size_t width);
// "%Ws": the whole text, filled on the left with blanks to width (never cut).
std::string PaddedLeft(const std::string& text, size_t width);

// The value of a text's digits (at most 18 of them count; no digits: 0).
int64_t DigitValue(const std::string& digits);
// An amount in hundredths as the amount field makes it (at most 14 digits with two decimals,
// zero allowed), by its digits: 25000 gives "25000", 0 gives "000".
std::string AmountDigits(int64_t hundredths);
// The sum of the three totals of a group, as amount digits.
std::string SumDigits(const char* first, const char* second, const char* third);

// The special totals of a snapshot: each group's three totals.
enum class Group { F, N, I, FS, NS, IS };
std::string GroupSum(const DeviceSnapshot& snapshot, Group group);
int64_t GroupValue(const DeviceSnapshot& snapshot, Group group);

// The four digits of a rate text ("T18,00" gives "1800"): the first two digits of its digits and
// the first two digits after its separator.
std::string RateDigits(const char* rate, size_t n);

// Characters 1, 2, 4, 5, 9 and 10 of a dd/mm/yyyy date (ddmmyy); yyyymmdd; dd/mm/yy.
std::string ShortDate(const char* date);
std::string IsoDate(const char* date);
std::string SlashedShortDate(const char* date);

// A buffer that begins with "COMPLETO" (case ignored) asks for the extended answer.
bool AsksComplete(const char* buffer);

}  // namespace summary
