// The other MFD operations: the cut switch for the next documents, the extended return (always
// on), the status answer with the extended code and the extended status word.
#pragma once
#include <cstdint>

// ECF_AtivaDesativaCorteProximoMFD: low four bits 0 no cut (close argument 0), 1 cut (2), 2 the
// printer's partial cut (1); any other value -2 with nothing changed.
int32_t AtivaDesativaCorteProximoMFD(int32_t value);
// ECF_HabilitaDesabilitaRetornoEstendidoMFD: the argument is not read; 1.
int32_t HabilitaDesabilitaRetornoEstendidoMFD();
// ECF_RetornoImpressoraMFD: ACK, ST1, ST2 and the extended code (11 paper out, else the API
// message code of the last outcome; 13 for a status fault without one). 1 while the printer
// answers and the last outcome is no library code, else 0.
int32_t RetornoImpressoraMFD(int32_t* ack, int32_t* st1, int32_t* st2, int32_t* extended);
// ECF_StatusEstendidoMFD: the extended status word from the cached records; 1.
int32_t StatusEstendidoMFD(int32_t* status);
