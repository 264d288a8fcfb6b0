// Fiscal summary files of the last Z reduction, written to the result file (RETORNO.TXT) from the
// Z snapshot (the printer is not asked): the Mapa Resumo in its older and its MFD form, the
// type-60 records (one 60M master record and the 60A analytic records) and the readable master
// and analytic type-60 reports.
#pragma once
#include <cstdint>

// Each replaces the result file. 1 when it was written; 0 (MFD) or -1 (dot-matrix) without a
// usable Z snapshot, the Mapa Resumo also 0 before the printer's data were read; -8 when the
// file cannot be created or any of its lines written (no FinishQuery then).
int32_t MapaResumo();
int32_t MapaResumoMFD();
int32_t RegistrosTipo60();
int32_t RelatorioTipo60Mestre();
int32_t RelatorioTipo60Analitico();  // dd/mm/yy, or dd/mm/yyyy once for the MFD export
int32_t RelatorioTipo60AnaliticoMFD();

// Set by RelatorioTipo60AnaliticoMFD: the next analytic report writes a four-digit year (and
// clears it).
extern uint8_t Type60FourDigitYear;
