// The compatibility entry points: names and argument lists of other libraries' exports mapped
// onto the library's own operations, and the ECF_Cfg option switches.
#pragma once
#include <cstdint>

// ECF_VendeItemTresDecimais: an item with a three-decimal price and an optional percentage
// adjustment ("D" a discount with the item, "A" a surcharge on it afterwards), the percentage's
// digits padded on the right to four (two decimals).
int32_t VendeItemTresDecimais(const char* code, const char* description, const char* tax,
                              const char* quantity, const char* price, const char* indicator,
                              const char* percentage);
// ECF_AbreRecebimentoNaoFiscal: a non-fiscal receipt on the totaliser of a legend number with its
// entry and an optional adjustment of the entry, left open for the payment (29: a withdrawal,
// 30: a supply). The text is only logged.
int32_t AbreRecebimentoNaoFiscal(const char* index, const char* kind, const char* type,
                                 const char* adjustment, const char* value, const char* text);
// ECF_FundoCaixa: the opening cash fund, a supply of value paid with form.
int32_t FundoCaixa(const char* value, const char* form);
// ECF_VerificaDocAutenticacao, polled after an authentication was started: 1 the document is in
// the station (or the printer is authenticating), 0 not; -1 once for an aborted or timed-out
// authentication; -27 the status not read; the status check's own negative answers.
int32_t VerificaDocAutenticacao();
// ECF_IdentificaConsumidor: the consumer's name, address and ID (command 12).
int32_t IdentificaConsumidor(const char* name, const char* address, const char* id);
// ECF_EfetuaFormaPagamentoNaoFiscal: a payment of the open non-fiscal receipt, which closes it
// once nothing is left to pay.
int32_t EfetuaFormaPagamentoNaoFiscal(const char* form, const char* value, const char* description);
// ECF_ReducaoZAjustaDataHora: the Z reduction with the date and time given.
int32_t ReducaoZAjustaDataHora(const char* date, const char* time);
// ECF_ProgramaFormasPagamento: the names separated by "," or ";", one command 36 each.
int32_t ProgramaFormasPagamento(const char* list);
// ECF_ProgramaOperador: the operator's name (command 56); not on dot-matrix printers.
int32_t ProgramaOperador(const char* name);
// The switches: a text of which the first character counts ("S", "s", "1" on; "N", "n", "0" off).
int32_t CfgFechaAutomaticoCupom(const char* flag);
int32_t CfgRedZAutomatico(const char* flag);
int32_t CfgHorarioVerao(const char* flag);
int32_t CfgCupomAdicional(const char* flag);
int32_t CfgPermMensPromoCNF();

// Tests: the state of the compatibility entries back to its value at load.
void ResetCompatibilityEntriesForTests();
