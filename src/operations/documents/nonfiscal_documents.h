// Non-fiscal documents of the older command set: the linked credit/debit voucher (opening, text,
// close), the cash withdrawal and supply and the non-fiscal receipt, each of the last three in
// one call (open, entry, payment, close). Each answers as the API does (1, 0, -2, -24, -27).
#pragma once
#include <cstdint>

// Set by the step-by-step MFD non-fiscal receipt before it calls RecebimentoNaoFiscal: the
// receipt is open already, and the entry is paid and closed only when a payment form is given.
// RecebimentoNaoFiscal reads and clears it.
extern uint8_t NonFiscalStepMode;

// ECF_AbreComprovanteNaoFiscalVinculado: the voucher of a payment form (name or 1-based
// position); an empty or zero value takes the amount the last receipt paid with the form. The
// receipt number is taken and not sent.
int32_t AbreComprovanteNaoFiscalVinculado(const char* form, const char* value, const char* receipt);
// ECF_UsaComprovanteNaoFiscalVinculado: text into the open voucher (-27 when refused).
int32_t UsaComprovanteNaoFiscalVinculado(const char* text);
// ECF_FechaComprovanteNaoFiscalVinculado: the voucher's close.
int32_t FechaComprovanteNaoFiscalVinculado();
// ECF_Sangria: a withdrawal of value (zero allowed) on the SANGRIA totaliser.
int32_t Sangria(const char* value);
// ECF_Suprimento: a supply of value paid with form (empty: cash; null: the receipt stays open
// after the entry).
int32_t Suprimento(const char* value, const char* form);
// ECF_RecebimentoNaoFiscal: a receipt on the totaliser of a legend index (01..28), paid with
// form. A document left open with a total is cancelled first.
int32_t RecebimentoNaoFiscal(const char* index, const char* value, const char* form);

// Tests: the state of this file back to its values at load.
void ResetNonFiscalDocumentsForTests();
