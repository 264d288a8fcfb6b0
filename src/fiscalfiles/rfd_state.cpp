// The RFD state.
#include "fiscalfiles/rfd_state.h"

#include <cstring>

// Holds one process-wide RFD state, built on first use and returned by reference, so every caller
// reads and changes the same object. A reset clears it but carries the two printer characters
// over.
RfdState& TheRfdState() {
  static RfdState state = [] {
    RfdState s;
    std::memset(&s, 0, sizeof s);
    s.statusChar = '0';
    s.familyChar = '0';
    s.modelClass = kNoModelClass;
    return s;
  }();
  return state;
}

void ResetRfdState() {
  RfdState& s = TheRfdState();
  const char status = s.statusChar;
  const char family = s.familyChar;
  std::memset(&s, 0, sizeof s);
  s.statusChar = status;
  s.familyChar = family;
  // Zero is not the mark for "no class", so the memset alone would leave a value that no check
  // against kNoModelClass matches.
  s.modelClass = kNoModelClass;
  s.registration.classLetter = kNoModelClass;
  for (int64_t& total : s.closingPayments) total = -1;
}

uint8_t ModelClassOfCode(int32_t modelCode) {
  switch (modelCode) {
    case 50:
    case 55:
      return 'D';
    case 51:
    case 56:
      return 'C';
    case 52:
      return 'F';
    case 54:
    case 57:
      return 'B';
    default:
      return 'E';
  }
}

void StepBackOneDay(int* day, int* month, int* year) {
  if (*day > 1) {
    --*day;
    return;
  }
  // Day 1 steps into the month before: 1 March 2024 becomes month 2 and, as 2024 % 4 is 0, day 29;
  // 1 January 2024 becomes 31 December 2023.
  if (--*month < 1) {
    *month = 12;
    --*year;
  }
  switch (*month) {
    case 4:
    case 6:
    case 9:
    case 11:
      *day = 30;
      break;
    case 2:
      *day = *year % 4 == 0 ? 29 : 28;
      break;
    default:
      *day = 31;
  }
}

const char* RfdStoredReductionCounter() {
  const RfdState& s = TheRfdState();
  if (s.statusChar == '0' || s.reductionCounter[0] == '\0') return nullptr;
  return s.reductionCounter;
}
