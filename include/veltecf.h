/* VELTECF (LIAISON/K): the C interface of the fiscal-printer driver library.
   Every function returns an int status and takes texts as 8-bit (Windows-1252) strings. */
#ifndef VELTECF_H
#define VELTECF_H

#if defined(_WIN32)
#define VELTECF_CALL __stdcall
#else
#define VELTECF_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* VELTECF_H */
