// The cheque operations: the currency words and the default city and payee kept for cheques,
// the cheque filling with its wait for the station and its copy, the station's status, the
// release of a cheque, the magnetic (MICR) reading, and the cheque exports no printer offers.
#pragma once
#include <cstdint>

// 1: the next cheque's message goes into the command's short text field (cut to 80 characters);
// 0: into its long field. Set by ECF_ImprimeChequeMFD and ECF_ImprimeCopiaCheque, cleared after
// every cheque command.
extern uint8_t ChequeShortMessage;
// The option character passed with every cheque command; blank initially.
extern uint8_t ChequeOptionChar;
// Status checks made, modulo 256: every 32nd reads the printer's registers again.
extern uint8_t ChequeStatusPollCount;

// The currency words and the default city and payee, kept in the document data: 1; -8 the
// record not written; -2 a missing word; 0 off line (the words are kept all the same).
int32_t ProgramaMoedaSingular(const char* word);
int32_t ProgramaMoedaPlural(const char* word);
int32_t IncluiCidadeFavorecido(const char* city, const char* payee);

// The station's status into *status: 1 none of the others, 2 the cheque being filled or ejected,
// 3 a document held in the station, 4 the printer waits for the cheque. 1; 0 the printer's data
// not loaded; -27 the registers not read or a paper condition; -30 no cheque mechanism.
int32_t VerificaStatusCheque(int32_t* status);
// The same as three digits ("%03d").
int32_t VerificaStatusChequeStr(char* status);

// Fills a cheque after waiting for the station. 1 (also while the printer waits for the cheque,
// LastError -166); -2 a refused argument; -7 a bank the printer does not know; -30 no cheque
// filling; FinishCommand's value otherwise.
int32_t ImprimeCheque(const char* bank, const char* value, const char* payee, const char* city,
                      const char* date, const char* message);
// flag "0"/"N": the message in the short field, "1"/"S": in the long one; option: the character
// passed with the cheque.
int32_t ImprimeChequeMFD(const char* bank, const char* value, const char* payee, const char* city,
                         const char* date, const char* message, const char* flag, const char* option);
// The alternative name: the position argument is ignored, no message.
int32_t ImprimirCheque(const char* bank, const char* city, const char* date, const char* payee,
                       const char* value, const char* position);
// The last cheque again, with its fields as the document data kept them.
int32_t ImprimeCopiaCheque();
// The cheque left in the station is released (command 47): FinishCommand's value.
int32_t CancelaImpressaoCheque();
int32_t LiberarCheque();
int32_t CancelarCheque();

// The cheque's magnetic line: at most 36 characters into output (and a NUL when the NUL setting
// is on). 1; 0 the reading refused (the printer's code in LastError) or the data not loaded;
// -9 an empty line.
int32_t LeituraChequeMFD(char* output);
int32_t LeituraCodigoMICR(char* output);

// Exports no connected printer offers: LastError -999; -30 (ECF_TempoEsperaCheque: 1).
int32_t ImprimeInformacaoChequeMFD(int32_t first, int32_t second, const char* third);
int32_t ImprimirVersoCheque(const char* text);
int32_t StatusCheque(char* output);
int32_t TempoEsperaCheque(const char* time);

// Tests: the cheque state back to its values at load.
void ResetChequeOperationsForTests();
