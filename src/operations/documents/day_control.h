// Day control and printer-state operations: the day's opening (an optional cash supply and the X
// reading) and closing (the Z reduction, which the automatic Z before a document runs), the close
// of a report left open, the configuration printout, whether the printer is on, its status
// bytes, and the operations of this group that no printer offers.
#pragma once
#include <cstdint>

// ECF_AberturaDoDia: a supply of value paid with form when the value is not zero, then the X
// reading.
int32_t AberturaDoDia(const char* value, const char* form);
// ECF_FechamentoDoDia: the Z reduction with the printer's own date and time (0 when the
// daylight-saving check stops it). The automatic Z runs it.
int32_t FechamentoDoDia();
// ECF_FechaRelatorioXouZ: closes an open document; always 1.
int32_t FechaRelatorioXouZ();
// ECF_ImprimeConfiguracoesImpressora: the printer's configuration on paper.
int32_t ImprimeConfiguracoesImpressora();
// ECF_VerificaImpressoraLigada: 1 when the printer answers a status refresh, else 0.
int32_t VerificaImpressoraLigada();
// ECF_RetornoImpressora: ACK, ST1 and ST2 of the last exchange; 1 when the printer is on line.
int32_t RetornoImpressora(int32_t* ack, int32_t* st1, int32_t* st2);
// ECF_ResetaImpressora: its line and 1; the export closes the port and leaves a reset pending.
int32_t ResetaImpressora();
// ECF_VersaoDll: the first 9 characters of the library's version that are not blanks into
// version (10 bytes: a NUL after them by the setting); 1.
int32_t VersaoDll(char* version);
// The operations no printer offers: -30 with LastError -999 (ECF_DadosSintegra: LastError 0).
int32_t AbreBilhetePassagem();
int32_t ContadorBilhetePassagem(char* counter);
int32_t ImpressaoCarne();
int32_t ImprimeDepartamentos();
int32_t InfoBalanca();
int32_t DadosSintegra();
