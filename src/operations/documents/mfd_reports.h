// The MFD reports and non-fiscal documents: management reports named and opened by their index
// with text into them, the fiscal-memory readings of the MFD set, the linked voucher with its
// reprint, second copy and reversal, and the non-fiscal receipt done step by step (its entries,
// adjustments, totalising, close and cancellation are adapters onto the receipt operations).
#pragma once
#include <cstdint>

// The index given to the last ECF_AbreRelatorioGerencialMFD (0 none).
extern uint8_t LastOpenedReport;

int32_t NomeiaRelatorioGerencialMFD(const char* index, const char* title);
int32_t AbreRelatorioGerencialMFD(const char* index);
int32_t UsaRelatorioGerencialMFD(const char* text);
int32_t UsaRelatorioGerencialMFDTEF(const char* text);
int32_t AbreRelatorioGerencial();
int32_t EnviarTextoCNF(const char* text);
// 30 entries of 20 characters ("NN" and the title, blank-padded, then a comma) into a 601-byte
// buffer.
int32_t VerificaRelatorioGerencialProgMFD(char* reports);

// The fiscal-memory readings between two dates (6 to 8 characters: DDMMYY, DDMMYYY, DDMMYYYY) or
// two reduction numbers, on paper or into the result file; type "S" the simplified reading.
int32_t LeituraMemoriaFiscalDataMFD(const char* start, const char* end, const char* type);
int32_t LeituraMemoriaFiscalReducaoMFD(const char* first, const char* last, const char* type);
int32_t LeituraMemoriaFiscalSerialDataMFD(const char* start, const char* end, const char* type);
int32_t LeituraMemoriaFiscalSerialReducaoMFD(const char* first, const char* last, const char* type);

// The linked voucher of the MFD set.
int32_t AbreComprovanteNaoFiscalVinculadoMFD(const char* form, const char* value, const char* coo,
                                             const char* consumerId, const char* name, const char* address);
int32_t ReimpressaoNaoFiscalVinculadoMFD();
int32_t SegundaViaNaoFiscalVinculadoMFD();
int32_t SegundaViaCNFV();
int32_t EstornoNaoFiscalVinculadoMFD(const char* consumerId, const char* name, const char* address);
int32_t CancelamentoCNFV(const char* unused);

// The non-fiscal receipt step by step.
int32_t AbreRecebimentoNaoFiscalMFD(const char* consumerId, const char* name, const char* address);
int32_t EfetuaRecebimentoNaoFiscalMFD(const char* index, const char* value);
int32_t AcrescimoItemNaoFiscalMFD(const char* item, const char* kind, const char* type, const char* value);
int32_t CancelaAcrescimoNaoFiscalMFD(const char* item, const char* kind);
int32_t CancelaItemNaoFiscalMFD(const char* item);
int32_t SubTotalizaRecebimentoMFD();
int32_t AcrescimoDescontoSubtotalRecebimentoMFD(const char* kind, const char* type, const char* value);
int32_t CancelaAcrescimoDescontoSubtotalRecebimentoMFD(const char* kind);
int32_t TotalizaRecebimentoMFD();
int32_t IniciaFechamentoRecebimentoNaoFiscalMFD(const char* kind, const char* type, const char* surcharge,
                                                const char* discount);
int32_t FechaRecebimentoNaoFiscalMFD(const char* message);
int32_t CancelaRecebimentoNaoFiscalMFD(const char* consumerId, const char* name, const char* address);

// Tests: the state of this file back to its values at load.
void ResetMfdReportsForTests();
