// Card-payment (TEF) printing: a text into the open linked voucher or into management report 01,
// a TEF response file printed three lines at a time into a linked voucher opened for its payment
// form (or into report 01 when no form is named), the close of either, the wait for a response
// file to appear, and the three calls of the TEF mode that only log. The keyboard and mouse lock
// around them is the exports' own step; these operations never touch it.
#pragma once
#include <cstdint>

// The TEF mode's start and end and the keyboard lock flag: their call line (always), LastError
// 0, 1.
int32_t IniciaModoTEF();
int32_t FinalizaModoTEF();
int32_t TEF_TravarTeclado(const char* lock);
// Text into the open linked voucher (its call line always written): 1, -2, -27.
int32_t UsaComprovanteNaoFiscalVinculadoTEF(const char* text);
// Text into management report 01, which it opens (closing another open document first) unless
// a report is open: 1, -2, -27, or the opening's result.
int32_t RelatorioGerencialTEF(const char* text);
// The response file printed into the linked voucher of the form (value: its amount, "" the
// amount the form paid in the last receipt) or, for a form of blanks, into report 01. The last
// print call's answer; -2 for a missing argument, -8 for a file that is missing or empty, -9
// without memory; the voucher's opening answer when it is refused.
int32_t TEF_ImprimirRespostaCartao(const char* file, const char* form, const char* lock, const char* value);
// The same with an empty value.
int32_t TEF_ImprimirResposta(const char* file, const char* form, const char* lock);
// The close of the open voucher or report: FinishCommand's value, or -27.
int32_t TEF_FechaRelatorio();
// Waits up to the leading number of seconds (0: one look) for the file to exist with a size
// other than 0, looking once a second: 1 found, 0 not found, -2 for a missing argument.
int32_t TEF_EsperarArquivo(const char* file, const char* seconds, const char* lock);

// The clock the wait reads and sleeps on (the platform's clock unless a test puts its own).
struct TefWaitClock {
  uint32_t (*tickCount)();
  void (*sleepMs)(uint32_t milliseconds);
};
// Tests: the wait's clock (null: the platform's again).
void SetTefWaitClockForTests(const TefWaitClock* clock);
