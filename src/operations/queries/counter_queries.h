// Counter and register queries: the printer's counters, single totals, the day totals of the
// payment forms, the tax rates with their indices, the status word, the extended error, the
// non-fiscal totalisers and the two long register lists.
#pragma once
#include <cstdint>

// Each operation takes the export's arguments unchanged and returns the export's value. The
// answers come from the device's cached records and are written before the guard; a failed
// guard answers -27 (LastError 400) with the cached values in the buffer. Fixed-width answers
// get their NUL by the output setting, the lists always end with a NUL.

// ---- single values (output widths in brackets)
int32_t VendaBruta(char* buffer);                        // [18]
int32_t UltimaFormaPagamento(char* name, char* amount);  // [16] and [14]
int32_t RetornaAcrescimoNF(char* buffer);                // [14]
int32_t RetornaDescontoNF(char* buffer);                 // [14]
int32_t RetornaCancelamentoNF(char* buffer);             // [14]
int32_t RetornaTroco(char* buffer);                      // [14]
int32_t RetornaCOO(char* buffer);                        // [6]
int32_t RetornaGNF(char* buffer);                        // [6]
int32_t RetornaCRO(char* buffer);                        // [4]
int32_t RetornaCRZ(char* buffer);                        // [4]
int32_t RetornaCFCancelados(char* buffer);               // [4]
int32_t RetornaCNFCancelados(char* buffer);              // [4]
int32_t RetornaCRZRestante(char* buffer);                // [4] reductions left of 3693

// ---- own shapes
int32_t COO(char* first, char* last);                         // [6] and [6]
int32_t LerAliquotasComIndice(char* buffer);                  // list; "ÍNDICE NUMERICO" asks numbers
int32_t PalavraStatus(char* buffer);                          // [12] hexadecimal digits
int32_t PalavraStatusBinario(char* buffer);                   // [50] '0' and '1'
int32_t RetornaErroExtendido(char* buffer);                   // [4]
int32_t RetornaTotalPagamentos(char* buffer, int32_t count);  // 16 or 20 amounts
int32_t RetornaCNFNV(char* buffer);                           // [303], "COMPLETO" [569]
int32_t RetornaValorComprovanteNaoFiscal(const char* index, char* buffer);  // [14]
int32_t RetornaIndiceComprovanteNaoFiscal(const char* name, char* buffer);  // [2]
int32_t RetornaRegistradoresNaoFiscais(char* buffer);                       // 950, extended 1258
int32_t RetornaRegistradoresFiscais(char* buffer);                          // 333, extended 725
int32_t CasasDecimaisProgramada(char* quantity, char* price);               // [2] and [2]

// ---- not offered by these printers (-30, LastError -999)
int32_t RetornaCLX(char* buffer);
int32_t RetornaTempoImprimindo(char* buffer);
int32_t RetornaTempoLigado(char* buffer);
int32_t RetornaCNFV(char* buffer);

// Sizes of the answers without their NUL.
constexpr int kPaymentTotalsLength = 239;
constexpr int kPaymentTotals20Length = 299;
constexpr int kCnfnvLength = 303;
constexpr int kCnfnvExtendedLength = 569;
constexpr int kNonFiscalRegistersLength = 950;
constexpr int kNonFiscalRegistersExtendedLength = 1258;
constexpr int kFiscalRegistersLength = 333;
constexpr int kFiscalRegistersExtendedLength = 725;
// The longest rate list with indices: 62 entries of 7 characters and their commas.
constexpr int kRatesWithIndexMaxLength = 495;
