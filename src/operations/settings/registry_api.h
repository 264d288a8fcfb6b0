// The registry API: the calling program reads and changes the library's registry settings by
// short keys instead of their long value labels, brings the stored values into force at once and
// writes the defaults. Registry_AlteraRegistry is the back end of every change; each one-key
// operation calls it with its fixed key.
#pragma once
#include <cstdint>

// Applies the whole store: 1, or -8 (LastError -2) when a value could not be written back.
int32_t Registry();
// Changes one value by its short key (cut to 10 characters, case ignored): 1 written and
// applied; -4 no key, a key no rule knows or a failed write; -2 a refused path; -8 written but
// the store not applied.
int32_t Registry_AlteraRegistry(const char* key, const char* value);
// Writes the default of every value but the daylight saving and the MFD path; every step runs
// and the first failure is reported.
int32_t Registry_Default();
// The run-time value of one setting by its short key into answer (one character, a path, or 42
// or 36 characters of the application identification); the first argument is only logged.
int32_t Registry_RetornaValor(const char* any, const char* key, char* answer);

// The one-key operations: Registry_AlteraRegistry with their key, under their own call line.
int32_t Registry_Path(const char* value);
int32_t Registry_PathMFD(const char* value);
int32_t Registry_ZAutomatica(const char* value);
int32_t Registry_Verao(const char* value);
int32_t Registry_Log(const char* value);
int32_t Registry_AplMensagem1(const char* value);
int32_t Registry_AplMensagem2(const char* value);
int32_t Registry_CupomMania(const char* value);
int32_t Registry_MensagemMania(const char* value);
int32_t Registry_MinasLegal(const char* value);
int32_t Registry_MensagemLegal(const char* value);
int32_t Registry_ParaibaLegal(const char* value);
int32_t Registry_MensagemParaibaLegal(const char* value);
int32_t Registry_NotaLegal(const char* value);
int32_t Registry_ParanaLegal(const char* value);
int32_t Registry_MensagemParanaLegal(const char* value);
int32_t Registry_Espiao(const char* value);
int32_t Registry_AssinarEAD(const char* value);
int32_t Registry_LogDiario(const char* value);
int32_t Registry_RFD(const char* value);
int32_t Registry_Gaveta(const char* value);
int32_t Registry_Veloc115200(const char* value);
int32_t Registry_ControlaGaveta(const char* value);
int32_t Registry_TextoRapido(const char* value);
int32_t Registry_ConectaBack(const char* value);
