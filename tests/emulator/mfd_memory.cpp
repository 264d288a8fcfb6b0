// The emulated MFD printer's fiscal memory of its reductions: at each Z the day's record is kept,
// and command 65 ("65|first|last") answers the record of one reduction by its counter. The
// reply data (behind the 15-character header) are laid out by position: 75 characters, 21 (the
// fabrication number and the additional-memory letter), two digits, 68, the flag character, 4
// (the reduction counter), 27 (the COO of the reduction, six digits), 17 (the date of movement
// dd/mm/yyyy), 4, 4, 27, 17, 4, five amounts of 18 digits (the grand total, the gross sales, then
// zeros), and from position 361 the totaliser entries of 23 characters each: a five-character
// code ("GT", "VB", "T1800", "S0500", "F1", "DT", "CS", ...) and an 18-digit amount.
#include <stdio.h>
#include <stdlib.h>

#include "mfd_printer.h"

namespace emulator {

namespace {

std::string Field(const std::string& text, size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

std::string Entry(const std::string& code, int64_t amount) {
  return Field(code, 5) + MfdDigits(amount, 18);
}

}  // namespace

std::string MfdReductionRecord(const MfdState& s, const MfdConfig& c, const std::string& movementDate) {
  std::string d;
  d += std::string(75, ' ');
  d += Field(c.fabrication + " ", 21);
  d += "00";
  d += std::string(68, ' ');
  d += "S";
  d += MfdDigits(s.crz, 4);
  d += Field(MfdDigits(s.coo, 6), 27);
  d += Field(movementDate, 17);
  d += std::string(4 + 4 + 27 + 17 + 4, ' ');
  int64_t gross = 0;
  for (int64_t t : s.icmsRateTotals) gross += t;
  for (int64_t t : s.issRateTotals) gross += t;
  for (int i = 1; i < 12; ++i) gross += s.icmsTotalisers[i] + s.issTotalisers[i];
  d += MfdDigits(s.grandTotal, 18) + MfdDigits(gross, 18) + MfdDigits(0, 18) + MfdDigits(0, 18) +
       MfdDigits(0, 18);
  d += Entry("GT", s.grandTotal);
  d += Entry("VB", gross);
  static const char* const kIcms[12] = {"AT", "DT", "CT", "F1", "F2", "F3",
                                        "N1", "N2", "N3", "I1", "I2", "I3"};
  static const char* const kIss[12] = {"AS",  "DS",  "CS",  "FS1", "FS2", "FS3",
                                       "NS1", "NS2", "NS3", "IS1", "IS2", "IS3"};
  for (size_t i = 0; i < c.icmsRates.size() && i < s.icmsRateTotals.size(); ++i)
    d += Entry("T" + c.icmsRates[i], s.icmsRateTotals[i]);
  for (size_t i = 0; i < c.issRates.size() && i < s.issRateTotals.size(); ++i)
    d += Entry("S" + c.issRates[i], s.issRateTotals[i]);
  for (int i = 0; i < 12; ++i) d += Entry(kIcms[i], s.icmsTotalisers[i]);
  for (int i = 0; i < 12; ++i) d += Entry(kIss[i], s.issTotalisers[i]);
  return d;
}

MfdPrinter::Reply MfdPrinter::ReductionRecords(const std::vector<std::string>& f) const {
  const int crz = f.empty() ? 0 : atoi(f[0].c_str());
  if (crz < 1 || static_cast<size_t>(crz) > state_.reductionRecords.size())
    return {'-', kMfdCodeBadField, ""};
  return {'+', 0, state_.reductionRecords[static_cast<size_t>(crz - 1)]};
}

}  // namespace emulator
