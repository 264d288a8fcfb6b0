// Document and day status queries: which document is open, whether the day is open or a Z is
// due, daylight-saving time, the printer model, and the longer listings of the payment forms,
// their totals, the non-fiscal totaliser names and the owner's header.
#pragma once
#include <cstdint>

// The status answers: '1' or '0' from the state cached before the printer is asked whether it
// answers (their guard); -27 with the character left in the buffer when it does not.
int32_t StatusCupomFiscal(char* buffer);
int32_t StatusRelatorioGerencial(char* buffer);
int32_t StatusComprovanteNaoFiscalVinculado(char* buffer);
int32_t StatusComprovanteNaoFiscalNaoVinculado(char* buffer);
int32_t VerificaHorarioVerao(char* buffer);
int32_t VerificaZPendente(char* buffer);
int32_t VerificaDiaAberto(char* buffer);
int32_t VerificaXPendente(char* buffer);  // always '0', no guard

// The model code of the connected printer as the result.
int32_t VerificaModeloEcf();

// count 16 or 20 (the exports with "20" in their names).
int32_t VerificaDescricaoFormasPagamento(char* buffer, int32_t count);  // [271] or [339]
int32_t VerificaFormasPagamentoEx(char* buffer, int32_t count);         // 1043 or 1275
int32_t VerificaTotalizadoresNaoFiscaisEx(char* buffer);                // [300]
int32_t ClicheProprietarioEx(char* buffer);                             // [400]

constexpr int kPaymentFormsExLength = 1043;
constexpr int kPaymentForms20ExLength = 1275;
