// Information queries of the MFD command set: the owner's registrations, the newer counters,
// the identification and the detail-tape memory, the status bytes with their text, the tables
// of payment forms, non-fiscal totalisers and management reports in the MFD layouts, the
// partial totalisers and the data of the last Z.
#pragma once
#include <cstdint>

// ---- single values (widths in brackets; a failed guard answers 0 with the cached values)
int32_t CNPJMFD(char* buffer);                                               // [20]
int32_t InscricaoEstadualMFD(char* buffer);                                  // [20]
int32_t InscricaoMunicipalMFD(char* buffer);                                 // [20]
int32_t ContadorCupomFiscalMFD(char* buffer);                                // [6]
int32_t ContadorFitaDetalheMFD(char* buffer);                                // [6]
int32_t ContadorRelatoriosGerenciaisMFD(char* buffer);                       // [6]
int32_t ContadorComprovantesCreditoMFD(char* buffer);                        // [4]
int32_t ComprovantesNaoFiscaisNaoEmitidosMFD(char* buffer);                  // [4]
int32_t ContadorOperacoesNaoFiscaisCanceladasMFD(char* buffer);              // [4]
int32_t ReducoesRestantesMFD(char* buffer);                                  // [4]
int32_t DataHoraUltimoDocumentoMFD(char* buffer);                            // [12] ddmmyyhhmmss
int32_t VersaoFirmwareMFD(char* buffer);                                     // [6], [3] for a short text
int32_t MarcaModeloTipoImpressoraMFD(char* maker, char* model, char* type);  // [15], [20], [7]

// ---- identification and memory (-30 on a dot-matrix printer for the memory's)
int32_t NumeroSerieMFD(char* buffer);                       // [20] after a fresh read
int32_t NumeroSerieMemoriaMFD(char* buffer);                // [20]
int32_t TamanhoTotalMFD(char* buffer);                      // [10]
int32_t TotalLivreMFD(char* buffer);                        // [10]
int32_t PercentualLivreMFD(char* buffer);                   // [6] "dd,dd%"
int32_t MinutosEmitindoDocumentosFiscaisMFD(char* buffer);  // not offered
int32_t TempoOperacionalMFD(char* buffer);                  // not offered

// ---- the older queries under their MFD names
int32_t ValorFormaPagamentoMFD(const char* form, char* buffer);
int32_t ValorTotalizadorNaoFiscalMFD(const char* name, char* buffer);

// ---- status and tables
int32_t VerificaEstadoImpressoraMFD(int32_t* ack, int32_t* st1, int32_t* st2, int32_t* st3);
int32_t ContadoresTotalizadoresNaoFiscaisMFD(char* buffer);  // [149]
int32_t VerificaFormasPagamentoMFD(char* buffer);            // [919]
int32_t VerificaRecebimentoNaoFiscalMFD(char* buffer);       // 1019 (NUL on) or 1020 (off)
int32_t VerificaRelatorioGerencialMFD(char* buffer);         // [659]
int32_t VerificaTotalizadoresNaoFiscaisMFD(char* buffer);    // [599]
int32_t VerificaTotalizadoresParciaisMFD(char* buffer);      // 889, "COMPLETO" 1206
int32_t DadosUltimaReducaoMFD(char* buffer);                 // 1278, "COMPLETO" 1652

constexpr int kMfdPartialTotalsLength = 889;
constexpr int kMfdPartialTotalsExtendedLength = 1206;
constexpr int kMfdLastReductionLength = 1278;
constexpr int kMfdLastReductionExtendedLength = 1652;
