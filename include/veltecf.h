/* VELTECF (LIAISON/K): the C interface of the fiscal-printer driver library.
   Every function returns an int status and takes texts as 8-bit (Windows-1252) strings.
   The functions declared here are those the library holds; the DLL also offers each ECF_
   function under its numbered alias and its ordinal. */
#ifndef VELTECF_H
#define VELTECF_H

#include "veltecf_call.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The library's product name, a blank and its version ("LIAISON/K 1, 0, 0, 0") into output,
   which must hold 1026 bytes. Needs no connection and no lock: it answers at any time.
   The DLL exports it as _SistemaGetVersion@4 (ordinal 861). */
void VELTECF_CALL SistemaGetVersion(char* output);

#ifdef __cplusplus
}
#endif

#endif /* VELTECF_H */
