// The national model-code table of the printers and the operations added late to the interface:
// the fiscal model code of the connected printer, the third fiscal-flag word and its text form,
// payment by form index, the index or name of a payment form, the Z-block indicator and the
// state of the last document.
#pragma once
#include <cstdint>

// One model of the table: national code (three two-digit groups separated by blanks), device
// type, maker, model name, firmware version and approval act.
struct ModelCodeRow {
  const char* code;
  const char* type;
  const char* maker;
  const char* model;
  const char* firmware;
  const char* approvalAct;
};
constexpr int kModelCodeRows = 43;
// The 43 models followed by an empty row that ends the table.
extern const ModelCodeRow ModelCodeTable[kModelCodeRows + 1];
// The row of a model name and firmware version (both compared exactly), or null.
const ModelCodeRow* FindModelCode(const char* model, const char* firmware);

// The log trail (at most min(size, 4095) - 1 characters and a NUL), which is then cleared: 1, or
// -2 (an empty text) for a size below 16. No log line, no LastError.
int32_t MsgLog(char* buffer, int32_t size);
// The last outcome text (at most 500 characters, a NUL at 500), LastMessage left as it was: 1, or
// -2 without a buffer.
int32_t ObterMensagemStatus(char* buffer);

// out1: "dd/mm/yyyy hh:mm:ss" of the latest owner registration, out2: that of the last
// basic-software recording (19 characters each, blanks for none), out3: the additional
// fiscal-memory letter and three blanks; each with a NUL. 1, or -1 while the printer does not
// answer.
int32_t DataHoraGravacaoUsuarioSWBasicoMFAdicional(char* out1, char* out2, char* out3);

// out6: the code without its blanks (6 characters); out128 (may be null): the description line.
// 1; 0 before the printer's data were read; -2 no output or a model the table does not hold.
int32_t CodigoModeloFiscal(char* out6, char* out128);
// 1, or 0 before the printer's data were read; the flag word.
int32_t FlagsFiscais3MFD(int32_t* flags);
// "%03d" of the flag word's low byte; FlagsFiscais3MFD's value.
int32_t FlagsFiscais3MFDStr(char* buffer);
// "%03d" of the cut flag's low byte; VerificaFlagCorteMFD's value.
int32_t VerificaFlagCorteMFDStr(char* buffer);
// "%03d" of the extended status word's low byte; StatusEstendidoMFD's value.
int32_t StatusEstendidoMFDStr(char* buffer);
// Payment with form n (index "01".."20") of the programmed table.
int32_t EfetuaFormaPagamentoIndiceDescricaoForma(const char* index, const char* value,
                                                 const char* description);
int32_t EfetuaFormaPagamentoIndice(const char* index, const char* value);
// The index ("%02d") of the named payment form, or the name of form n when name is its number.
// 1; 0 before the printer's data were read; -2 a missing argument; -24 no such form.
int32_t RetornaIndiceNomeMP(char* output, const char* name);
// "1" when the day is blocked for sales until a Z (or the printer does not answer: -27), "0"
// otherwise.
int32_t VerificaBloqueioZ(char* output);
// Day state (1 character), open-document kind (2), sale phase (1) and COO (6); -27 when the
// printer does not answer.
int32_t UltimoDocumento(char* out1, char* out2, char* out3, char* out4);
