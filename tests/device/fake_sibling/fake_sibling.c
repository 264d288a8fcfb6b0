/* A stand-in for the sibling library in the device tests: every entry point records its call and
   arguments in a text the test reads (FAKE_CallLog), keeps the last configuration record it was
   handed, and calls the test's hook first so that the test sees the device's state during a call.
   Built with FAKE_SIBLING_MINIMAL it lacks the optional entries (detach, log hook, SPED). */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
/* On 32-bit Windows a __stdcall function removes its own arguments from the stack, so a caller's
   function pointer types must match both the convention and the parameter list. The FAKE_
   functions do not carry this macro and use the compiler's default convention. */
#define FAKE_CALL __stdcall
#define FAKE_EXPORT __declspec(dllexport)
#else
#define FAKE_CALL
/* Keeps the entry points visible to dynamic lookup even in a build that hides symbols by default. */
#define FAKE_EXPORT __attribute__((visibility("default")))
#endif

/* The smallest size both configuration entries accept. A larger record is allowed, but only this
   many bytes of it are read or written. */
#define FAKE_RECORD_SIZE 6034

typedef void (*FakeHook)(const char* entry);

/* Holds at most 32767 characters plus the terminating NUL; text beyond that is dropped. */
static char g_log[32768];
static size_t g_logLength;
/* All zero until DVMFD_AlterarParametrosConfiguracao first accepts a record. FAKE_Reset does not
   clear it, so a record can outlast the test that sent it. */
static unsigned char g_record[FAKE_RECORD_SIZE];
/* Returned by the entries that call the hook, except DVMFD_AlterarParametrosConfiguracao, which
   reports its own outcome. */
static int16_t g_result;
static int16_t g_version = 321;
static FakeHook g_hook;

/* Passing NULL to %s is undefined, so a missing text is logged as "(null)". An empty text leaves
   nothing between the bars, which keeps the two cases apart in the log. */
static const char* Text(const char* text) {
  return text != NULL ? text : "(null)";
}

/* Appends to the log and keeps g_logLength on its terminating NUL. vsnprintf returns the length it
   wanted, not the length it wrote, hence the clamp. With g_logLength at 32760, 8 bytes remain: a
   20-character entry stores 7 characters and a NUL, the sum becomes 32780, and the clamp brings it
   back to 32767. */
static void Record(const char* format, ...) {
  va_list args;
  int n;
  if (g_logLength >= sizeof(g_log) - 1) return;
  va_start(args, format);
  n = vsnprintf(g_log + g_logLength, sizeof(g_log) - g_logLength, format, args);
  va_end(args);
  /* On a formatting error the length stays put, so the next entry overwrites whatever was written. */
  if (n < 0) return;
  g_logLength += (size_t)n;
  if (g_logLength > sizeof(g_log) - 1) g_logLength = sizeof(g_log) - 1;
}

/* Runs before Record in the entries that use it, so a hook that reads the log does not yet find
   the current call there. The hook gets the entry's name without its prefix. */
static void Enter(const char* entry) {
  if (g_hook != NULL) g_hook(entry);
}

/* A NUL-terminated text of at most width bytes of the buffer. */
static void Field(char* out, const unsigned char* at, size_t width) {
  /* The caller's out needs width + 1 bytes, because the NUL is added even when the field fills its
     whole width. */
  size_t i = 0;
  while (i < width && at[i] != 0) {
    out[i] = (char)at[i];
    ++i;
  }
  out[i] = 0;
}

/* ---- the test's side */

FAKE_EXPORT void FAKE_Reset(void) {
  g_logLength = 0;
  g_log[0] = 0;
  g_result = 0;
  g_hook = NULL;
}

/* Returns the full log length even when the copy was cut, so a result of size or more means out
   holds only the beginning. A NULL out gives 0, not the length. */
FAKE_EXPORT int FAKE_CallLog(char* out, int size) {
  if (out == NULL || size <= 0) return 0;
  snprintf(out, (size_t)size, "%s", g_log);
  return (int)g_logLength;
}

FAKE_EXPORT void FAKE_LastRecord(unsigned char* out, int size) {
  /* When size exceeds the record, the bytes of out past the record are left untouched. */
  if (out != NULL && size > 0) memcpy(out, g_record, size < FAKE_RECORD_SIZE ? (size_t)size : FAKE_RECORD_SIZE);
}

FAKE_EXPORT void FAKE_SetResult(int result) {
  /* Stays in force for every later call until it is set again or FAKE_Reset returns it to 0.
     Values outside the int16_t range do not survive the narrowing. */
  g_result = (int16_t)result;
}

FAKE_EXPORT void FAKE_SetHook(FakeHook hook) {
  g_hook = hook;
}

/* ---- the library's entry points */

FAKE_EXPORT int16_t FAKE_CALL DUVRA_ExtrairInformacoesECF(const char* fileName, char* buffer, int32_t size,
                                                          int32_t reserved) {
  Enter("ExtrairInformacoesECF");
  Record("ExtrairInformacoesECF|%s|%d|%d\n", Text(fileName), (int)size, (int)reserved);
  /* Filled whatever g_result says, so a test can combine a failure code with a filled buffer. A
     short buffer gets a cut, terminated text: size 5 yields "FAB=". */
  if (buffer != NULL && size > 0) snprintf(buffer, (size_t)size, "%s", "FAB=BE0102030405060708");
  return g_result;
}

FAKE_EXPORT int16_t FAKE_CALL DUVRA_ReproduzirLeituraMemoriaFiscal(const char* image, const char* output,
                                                                   const char* first, const char* last,
                                                                   int32_t kind, int32_t flags, int32_t reserved1,
                                                                   int32_t reserved2) {
  Enter("ReproduzirLeituraMemoriaFiscal");
  Record("ReproduzirLeituraMemoriaFiscal|%s|%s|%s|%s|%d|0x%X|%d|%d\n", Text(image), Text(output), Text(first),
         Text(last), (int)kind, (unsigned)flags, (int)reserved1, (int)reserved2);
  return g_result;
}

FAKE_EXPORT int16_t FAKE_CALL DUVRA_ReproduzirFitaDetalhe(const char* image, const char* output, const char* start,
                                                          const char* end, int32_t flags, int32_t reserved1,
                                                          int32_t reserved2) {
  Enter("ReproduzirFitaDetalhe");
  Record("ReproduzirFitaDetalhe|%s|%s|%s|%s|0x%X|%d|%d\n", Text(image), Text(output), Text(start), Text(end),
         (unsigned)flags, (int)reserved1, (int)reserved2);
  return g_result;
}

FAKE_EXPORT int16_t FAKE_CALL DUVRA_ArquivoEletronicoCOTEPE(const char* input1, const char* input2,
                                                            const char* output, const char* rangeStart,
                                                            const char* rangeEnd, int32_t options) {
  Enter("ArquivoEletronicoCOTEPE");
  Record("ArquivoEletronicoCOTEPE|%s|%s|%s|%s|%s|%d\n", Text(input1), Text(input2), Text(output), Text(rangeStart),
         Text(rangeEnd), (int)options);
  return g_result;
}

FAKE_EXPORT int16_t FAKE_CALL DUVRA_InterromperGeracaoArquivoSINTEGRA(void) {
  Enter("InterromperGeracaoArquivoSINTEGRA");
  Record("InterromperGeracaoArquivoSINTEGRA\n");
  return g_result;
}

FAKE_EXPORT int16_t FAKE_CALL DUVRA_CapturarDispositivo(int32_t kind, int32_t options, char* nameBuffer,
                                                        int32_t bufferSize, int32_t timeoutMs, int32_t reserved1,
                                                        int32_t reserved2) {
  Enter("CapturarDispositivo");
  Record("CapturarDispositivo|%d|0x%X|%d|%d|%d|%d\n", (int)kind, (unsigned)options, (int)bufferSize,
         (int)timeoutMs, (int)reserved1, (int)reserved2);
  /* Only the path text is handed out; no file is created here. */
  if (nameBuffer != NULL && bufferSize > 0) snprintf(nameBuffer, (size_t)bufferSize, "%s", "C:\\MFD\\MFDDV0001.MFD");
  return g_result;
}

FAKE_EXPORT int16_t FAKE_CALL DUVRA_DVMFDVersao(void) {
  /* Skips the hook and returns g_version, so FAKE_SetResult has no effect on it. */
  Record("DVMFDVersao\n");
  return g_version;
}

/* The identification record is logged by its CNPJ and its five converted texts. */
FAKE_EXPORT int16_t FAKE_CALL DUVRA_ArquivoSINTEGRA(const char* output, const char* periodStart, const char* periodEnd,
                                                    const void* identification, int32_t selection, int32_t mode,
                                                    const char* listFile, const char* text, int32_t reserved1,
                                                    int32_t reserved2, int32_t reserved3) {
  /* Byte offsets into the identification record, paired by index with widths. Some fields touch:
     63 + 51 = 114 and 207 + 41 = 248, so a text that fills its field has no NUL before the next
     one, and only the width ends it. */
  static const int positions[5] = {63, 114, 207, 248, 350};
  static const int widths[5] = {51, 51, 41, 41, 41};
  /* Must stay larger than the widest field, 51 bytes plus the NUL. */
  char field[64];
  int i;
  Enter("ArquivoSINTEGRA");
  /* The log line is built in pieces and only the last Record ends it. A NULL identification adds
     one column where a real one adds six, so the later columns shift. */
  Record("ArquivoSINTEGRA|%s|%s|%s|", Text(output), Text(periodStart), Text(periodEnd));
  if (identification == NULL) {
    Record("(null)|");
  } else {
    const unsigned char* id = (const unsigned char*)identification;
    Field(field, id, 21);
    Record("%s|", field);
    for (i = 0; i < 5; ++i) {
      Field(field, id + positions[i], (size_t)widths[i]);
      Record("%s|", field);
    }
  }
  Record("0x%X|0x%X|%s|%s|%d|%d|%d\n", (unsigned)selection, (unsigned)mode, Text(listFile), Text(text),
         (int)reserved1, (int)reserved2, (int)reserved3);
  return g_result;
}

FAKE_EXPORT int16_t FAKE_CALL DUVRA_TabelaMercadoriasServicos(const char* destination, const char* rangeStart,
                                                              const char* rangeEnd, int32_t options,
                                                              int32_t reserved1, int32_t reserved2) {
  Enter("TabelaMercadoriasServicos");
  Record("TabelaMercadoriasServicos|%s|%s|%s|%d|%d|%d\n", Text(destination), Text(rangeStart), Text(rangeEnd),
         (int)options, (int)reserved1, (int)reserved2);
  return g_result;
}

/* Entries the system resolves and never calls. */
FAKE_EXPORT int16_t FAKE_CALL DUVRA_DetectarECF(void) { Record("DetectarECF\n"); return 0; }
/* Like its neighbours, it ignores both the hook and g_result. */
FAKE_EXPORT int16_t FAKE_CALL DUVRA_EmitirLeituraX(void) { Record("EmitirLeituraX\n"); return 0; }
FAKE_EXPORT int16_t FAKE_CALL DUVRA_EmitirLeituraMemoriaFiscal(void) { Record("EmitirLeituraMemoriaFiscal\n"); return 0; }
FAKE_EXPORT int16_t FAKE_CALL DUVRA_EmitirLeituraParametros(void) { Record("EmitirLeituraParametros\n"); return 0; }
FAKE_EXPORT int16_t FAKE_CALL DUVRA_ImprimirFitaDetalhe(void) { Record("ImprimirFitaDetalhe\n"); return 0; }
FAKE_EXPORT int16_t FAKE_CALL DUVRA_ConectarECF(void) { Record("ConectarECF\n"); return 0; }
FAKE_EXPORT int16_t FAKE_CALL DVMFD_AbrirPortaFiscal(void) { Record("AbrirPortaFiscal\n"); return 0; }
FAKE_EXPORT int16_t FAKE_CALL DVMFD_FecharPortaFiscal(void) { Record("FecharPortaFiscal\n"); return 0; }

/* The library's configuration: its own directory and a mark of its own at position 400. */
FAKE_EXPORT int16_t FAKE_CALL DVMFD_ObterParametrosConfiguracao(unsigned char* record, int32_t size) {
  /* Logged before the size check, so refused calls appear too. The hook is not called. */
  Record("ObterParametrosConfiguracao|%d\n", (int)size);
  if (record == NULL || size < FAKE_RECORD_SIZE) return 1;
  memset(record, 0, FAKE_RECORD_SIZE);
  /* The counts 9 here and 4 below include the terminating NUL. */
  memcpy(record, "E:\\DVMFD", 9);
  /* Lies outside the fields that DVMFD_AlterarParametrosConfiguracao decodes, which end at byte
     309. FAKE_LastRecord can therefore show whether a caller kept bytes it did not set itself. */
  memcpy(record + 400, "OWN", 4);
  return 0;
}

/* Logged: size, directory, fabrication number, memory number, port and speed. */
FAKE_EXPORT int16_t FAKE_CALL DVMFD_AlterarParametrosConfiguracao(unsigned char* record, int32_t size) {
  /* Each buffer is one byte longer than the width passed to Field below. */
  char directory[260], fabrication[23], memory[23];
  unsigned port;
  unsigned long speed;
  Enter("AlterarParametrosConfiguracao");
  /* A refused call logs only the size and leaves the previously stored record in place. */
  if (record == NULL || size < FAKE_RECORD_SIZE) {
    Record("AlterarParametrosConfiguracao|%d\n", (int)size);
    return 1;
  }
  memcpy(g_record, record, FAKE_RECORD_SIZE);
  Field(directory, record, 259);
  Field(fabrication, record + 260, 22);
  Field(memory, record + 282, 22);
  /* Port and speed are assembled byte by byte, lowest first, so the result does not depend on the
     host's byte order or on alignment. Speed bytes 00 C2 01 00 give 0xC200 + 0x10000 = 115200. */
  port = (unsigned)record[304] | ((unsigned)record[305] << 8);
  speed = (unsigned long)record[306] | ((unsigned long)record[307] << 8) | ((unsigned long)record[308] << 16) |
          ((unsigned long)record[309] << 24);
  Record("AlterarParametrosConfiguracao|%d|%s|%s|%s|%u|%lu\n", (int)size, directory, fabrication, memory, port,
         speed);
  return 0;
}

#if !defined(FAKE_SIBLING_MINIMAL)

FAKE_EXPORT void FAKE_CALL DVMFD_DEATTACH(void) {
  Record("DEATTACH\n");
}

FAKE_EXPORT void FAKE_CALL DVMFD_LOG2(const char* apiLogFile, const char* spyLogFile) {
  /* Only the two names are logged; neither file is opened. */
  Record("LOG2|%s|%s\n", Text(apiLogFile), Text(spyLogFile));
}

FAKE_EXPORT int16_t FAKE_CALL DUVRA_ArquivoSPED(const char* detailImage, const char* output, const char* rangeStart,
                                                const char* rangeEnd, const void* parameters, int32_t parameterSize,
                                                int32_t options, int32_t reserved1, int32_t reserved2) {
  Enter("ArquivoSPED");
  /* The parameter block is logged only as present or absent. Its contents are never read, so a
     test can check just its size here. */
  Record("ArquivoSPED|%s|%s|%s|%s|%s|%d|0x%X|%d|%d\n", Text(detailImage), Text(output), Text(rangeStart),
         Text(rangeEnd), parameters != NULL ? "params" : "(null)", (int)parameterSize, (unsigned)options,
         (int)reserved1, (int)reserved2);
  return g_result;
}

#endif
