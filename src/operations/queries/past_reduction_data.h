// The data of a past Z reduction of an MFD printer, named by its reduction counter: the
// reduction is rebuilt into the device snapshot from the printer's memories, then written out as
// one comma-separated record (identification, counters, grand totals, totalisers, non-fiscal
// totalisers, payment forms and the date of movement).
#pragma once
#include <cstdint>

// Lengths of the record without its NUL; the caller's area holds 3000 characters.
constexpr int kPastReductionLength = 2530;
constexpr int kPastReductionExtendedLength = 2918;

// crz: the reduction counter as a text (its decimal value counts); out: the caller's area, which
// asks for the extended record when it begins with "COMPLETO" (case ignored). 1 written; 2 written
// from the fiscal-memory data alone; -2 refused arguments or a counter out of range; -30 a
// dot-matrix printer or a grand total that cannot be read; 0 no data while the printer answers;
// -27 the printer off line. Every failure but a missing area leaves the area empty.
int32_t DadosReducaoMFD(const char* crz, char* out);
