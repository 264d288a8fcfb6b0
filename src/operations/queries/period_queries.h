// Queries of the last Z reduction and of the period it closed, the cut flag, the time left for
// an open voucher or report, and the text variants of the numeric status queries.
#pragma once
#include <cstdint>

// ---- the last Z (outputs written also when no usable snapshot exists: -1 on a dot-matrix
// printer without its Z data file, LastError 406; 0 otherwise, LastError 400)
int32_t GrandeTotalUltimaReducaoMFD(char* buffer);    // [18]
int32_t DataMovimentoUltimaReducaoMFD(char* buffer);  // [6] ddmmyy
int32_t InicioFimGTsMFD(char* first, char* last);     // [18] and [18]
int32_t InicioFimCOOsMFD(char* first, char* last);    // [6] and [6]

// ---- the open document
int32_t SubTotalComprovanteNaoFiscalMFD(char* buffer);  // [14]
int32_t VerificaFlagCorteMFD(int32_t* flag);            // the cut argument (1 and 2 swapped)
int32_t TempoRestanteComprovanteMFD(char* buffer);      // [4] seconds

// ---- text variants: each integer's low byte as three digits
int32_t FlagsFiscaisStr(char* flags);                                  // [3]
int32_t VerificaEstadoImpressoraStr(char* ack, char* st1, char* st2);  // [3] each
int32_t VerificaTipoImpressoraStr(char* type);                         // [3]
// LastError as the status operation left it.
int32_t RetornoImpressoraStr(char* ack, char* st1, char* st2);  // [3] each
