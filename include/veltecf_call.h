/* VELTECF (LIAISON/K): the calling convention of the library's exported functions, the standard
   Windows one (the callee removes its arguments) in the DLL and the default one in the .so. */
#ifndef VELTECF_CALL_H
#define VELTECF_CALL_H

#if defined(_WIN32)
#define VELTECF_CALL __stdcall
#else
#define VELTECF_CALL
#endif

#endif /* VELTECF_CALL_H */
