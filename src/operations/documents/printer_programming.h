// Printer programming operations of the older set: the currency symbol (kept in the document
// data, never programmed), the names of the non-fiscal totalisers with the legend table of the
// configuration file kept in step, the tax rates, ABNT rounding or truncation of item totals and
// the daylight-saving indicator.
#pragma once
#include <cstdint>

// ECF_AlteraSimboloMoeda: always -30 (LastError -999); the symbol goes to the document data.
int32_t AlteraSimboloMoeda(const char* symbol);
// ECF_NomeiaTotalizadorNaoSujeitoIcms: the totaliser of legend index (1..28) named legend (a
// leading "-" makes it an outgoing one).
int32_t NomeiaTotalizadorNaoSujeitoIcms(int32_t index, const char* legend);
// ECF_ProgramaAliquota: a rate ("1800", "7,5", an index in brackets first: "[3]1800"); kind bit
// 0 set: ISS, clear: ICMS.
int32_t ProgramaAliquota(const char* rate, int32_t kind);
// ECF_ProgramaArredondamento / ECF_ProgramaTruncamento: how the library rounds item totals.
int32_t ProgramaArredondamento();
int32_t ProgramaTruncamento();
// ECF_ProgramaHorarioVerao: the printer's daylight-saving indicator switched to the other state.
int32_t ProgramaHorarioVerao();

// The printer's code of a rate argument into code (16 bytes or more): "T18,00%", "02S05,00%".
// 1; -1 a malformed rate; -2 a malformed index; -3 an index above limit.
int32_t TaxRateCode(char* code, const char* rate, bool iss, int32_t limit);
