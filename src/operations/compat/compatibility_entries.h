// The compatibility entry points: names and argument lists of other libraries' exports mapped
// onto the library's own operations, and the ECF_Cfg option switches.
#pragma once
#include <cstdint>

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
