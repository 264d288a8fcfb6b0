// What the last (or the open) fiscal receipt added to the printer's totalisers: each amount the
// growth of one totaliser since the receipt was opened, from the device's totals and the copy the
// sale-document core took at the opening.
#pragma once
#include <cstdint>

// The place tables of the extended answers (totaliser positions 1 to 30), rebuilt by
// ValorAliquotaUltimoCupom and TotaisVenda and written by the other extended queries.
constexpr int kRatePlaces = 30;
extern char RateAmountEntries[kRatePlaces][50];
extern char RateCodeEntries[kRatePlaces][5];
void ResetRateCodeEntries();

// 13 digits each (a NUL after them by the setting); 1, or -27 before the printer's data were
// read (the buffer is written all the same).
int32_t ValorAcrescimosUltimoCupom(char* buffer);
int32_t ValorDescontosUltimoCupom(char* buffer);
int32_t ValorCancelamentosUltimoCupom(char* buffer);
int32_t ValorCancelamentosUltimoCupomISS(char* buffer);
// Comma lists (a buffer that begins with "COMPLETO" asks for the extended one), always ended by
// a NUL.
int32_t ValorAliquotaUltimoCupom(char* buffer);
int32_t TotaisVenda(char* buffer);

// Lengths of the lists without their NUL.
constexpr int kRateGrowthListLength = 417;
constexpr int kRateGrowthListExtendedLength = 803;
constexpr int kSaleTotalsLength = 602;
constexpr int kSaleTotalsExtendedLength = 988;
