// The long records of totals: the printer's current partial totalisers and the data of the last
// Z reduction (from the Z snapshot), each in a normal and an extended form (a buffer that begins
// with "COMPLETO" asks for the extended one).
#pragma once
#include <cstdint>

// Lengths of the records without their NUL.
constexpr int kPartialTotalsLength = 445;
constexpr int kPartialTotalsExtendedLength = 807;
constexpr int kLastReductionLength = 631;
constexpr int kLastReductionExtendedLength = 1093;

// The record is written even when the printer does not answer: 1, or 0 with LastError 400.
int32_t VerificaTotalizadoresParciais(char* buffer);
// 1; without a usable Z snapshot 631 blanks and 0 (LastError 400), or -1 on a dot-matrix printer
// whose Z data file is missing (LastError 406).
int32_t DadosUltimaReducao(char* buffer);
