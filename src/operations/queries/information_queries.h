// Information queries of the older command set: counters, totals, identification data, status
// words, the clock, the programmed tax rates, payment forms and non-fiscal totalisers.
#pragma once
#include <cstddef>
#include <cstdint>

// Each operation takes the export's arguments unchanged and returns the export's value. Answers
// are written from the device's cached records before the communication guard, so a failed
// query still leaves the last cached values in the caller's buffer. Fixed-width answers get a NUL
// after their width only while g_nulTerminateOutputs is on; list answers always end with a NUL.

// ---- single values (output widths in brackets)
int32_t Acrescimos(char* buffer);                     // [14] ICMS surcharges
int32_t Cancelamentos(char* buffer);                  // [14] ICMS cancellations
int32_t Descontos(char* buffer);                      // [14] ICMS discounts
int32_t GrandeTotal(char* buffer);                    // [18] after a fresh read
int32_t NumeroCupom(char* buffer);                    // [6] COO
int32_t NumeroOperacoesNaoFiscais(char* buffer);      // [6] GNF
int32_t NumeroCuponsCancelados(char* buffer);         // [4]
int32_t NumeroIntervencoes(char* buffer);             // [4] CRO
int32_t NumeroReducoes(char* buffer);                 // [4] CRZ
int32_t NumeroLoja(char* buffer);                     // [4]
int32_t NumeroCaixa(char* buffer);                    // [4]
int32_t NumeroSubstituicoesProprietario(char* buffer);  // [4]
int32_t SubTotal(char* buffer);                       // [14] after a register refresh (MFD)
int32_t UltimoItemVendido(char* buffer);              // [4] after a register refresh (MFD)
int32_t ValorPagoUltimoCupom(char* buffer);           // [14]
int32_t NumeroSerie(char* buffer);                    // [15] after a fresh read
int32_t VersaoFirmware(char* buffer);                 // [4]
int32_t SimboloMoeda(char* buffer);                   // [2]
int32_t CGC_IE(char* cnpj, char* ie);                 // [18] and [15]
int32_t ClicheProprietario(char* buffer);             // [186]
// The owner's header as ClicheProprietario shows it before its width: the three header lines
// with CR LF after each, the printer's markup left out (at most 499 characters examined).
constexpr size_t kOwnerHeaderSize = 500;
void OwnerHeaderText(char* plain, size_t size);
int32_t DataHoraReducao(char* date, char* time);      // [6] and [6]
int32_t DataMovimento(char* date);                    // [6]
int32_t VerificaModoOperacao(char* buffer);           // [1]

// ---- not offered by these printers
int32_t MinutosImprimindo(char* buffer);  // "0000", -30
int32_t MinutosLigada(char* buffer);      // "0000", -30
int32_t MonitoramentoPapel(int32_t* value);

// ---- queries with their own shape
int32_t DataHoraImpressora(char* date, char* time);  // [6] and [6], up to three clock reads
int32_t FlagsFiscais(int32_t* flags);
int32_t VerificaEstadoImpressora(int32_t* ack, int32_t* st1, int32_t* st2);
int32_t VerificaTipoImpressora(int32_t* type);
int32_t VerificaTruncamento(char* buffer);  // [1], NUL always
// The payment form by name, or by its number 1..20 given as digits; [14].
int32_t ValorFormaPagamento(const char* name, char* buffer);
// The non-fiscal totaliser by name, a leading '-' asking for an outgoing one; [14].
int32_t ValorTotalizadorNaoFiscal(const char* name, char* buffer);

// ---- lists (a buffer that begins with "COMPLETO" asks the first three for their extended form)
int32_t RetornoAliquotas(char* buffer);                    // 79, extended 270
int32_t VerificaAliquotasIss(char* buffer);                // 79, extended 270
int32_t VerificaIndiceAliquotasIss(char* buffer);          // 47, extended 89
int32_t ContadoresTotalizadoresNaoFiscais(char* buffer);   // [44]
int32_t VerificaTotalizadoresNaoFiscais(char* buffer);     // [179]
int32_t VerificaRecebimentoNaoFiscal(char* buffer);        // 2199
int32_t VerificaFormasPagamento(char* buffer);             // 3015

// Sizes of the list answers without their NUL.
constexpr int kRateListLength = 79;
constexpr int kRateListExtendedLength = 270;
constexpr int kIndexListLength = 47;
constexpr int kIndexListExtendedLength = 89;
constexpr int kNonFiscalCountersLength = 44;
constexpr int kNonFiscalNamesLength = 179;
constexpr int kNonFiscalReceiptsLength = 2199;
constexpr int kPaymentFormListLength = 3015;
