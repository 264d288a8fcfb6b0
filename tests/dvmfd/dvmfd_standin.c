/* A stand-in for the sibling library (DVMFD), for the tests only: a shop uses the maker's library.
   It accepts the 22 entry points with the arguments the device passes, records every call in a
   text log beside its own file, and writes small deterministic files in a form of its own:

   - its state lives in the folder of its own file (libdvmfd.so or DVMFD.DLL):
       DVMFD-STANDIN.LOG  one line per call: the entry, its arguments separated by '|', then
                          "cfg=" with the directory, fabrication number, memory number, port and
                          speed of the last configuration record it was handed;
       DVMFD-STANDIN.RES  the results asked for: lines "<entry> <code> <code> ...", each call of
                          the entry takes the first code of its line (0 when none is left);
       DVMFD-STANDIN.CFG  optional lines "dir=<folder>" (the working folder it reports in the
                          configuration record), "model=<text>" (the model its images name) and
                          "root=<host folder>" (natively, the file root; else VELTECF_ROOT) and
                          "cotepe=<file>" (records a COTEPE file gets after its header line in
                          place of the images' bytes: the day's records a test prepared);
   - a captured image (DUVRA_CapturarDispositivo) is the line
       "DVMFD-STANDIN-IMAGE kind=<n> fab=<number> model=<text>" CR LF
     and 2048 bytes (byte i is (i * 7 + kind) & 0xFF), named MFDDV<number>.MFD (kind 1),
     MF<number>.BIN (2) or SB<number>.BIN (4) in <working folder>\<number>\;
   - DUVRA_ExtrairInformacoesECF describes such an image in the buffer as an identification
     record: the fabrication number at 0 (NUL-terminated), the model's first 9 characters at 400,
     the rest of the model (its suffix letters, at most 4) at 409 and "TIPO=MFD" or "TIPO=MF" at
     1000, the rest zero; it answers 1 for a detail-tape image, 2 for any other image, 7 for a
     file it cannot open and 11 for one it cannot read;
   - every file it generates starts with one line naming the entry and its arguments, then, for
     each image it read, the line "imagem=<name> bytes=<size>" and up to 16 lines of the image's
     first bytes in hex (32 a line); a failure code writes nothing.
   Natively the Windows paths it is handed are read below the file root as the library reads them
   (drive X: is <root>/drive_x). */
#if !defined(_WIN32) && !defined(_GNU_SOURCE)
#define _GNU_SOURCE /* dladdr */
#endif
#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <direct.h>
#include <windows.h>
#define STANDIN_CALL __stdcall
#define STANDIN_EXPORT __declspec(dllexport)
#else
#include <dlfcn.h>
#include <sys/stat.h>
#define STANDIN_CALL
#define STANDIN_EXPORT __attribute__((visibility("default")))
#endif

#define RECORD_SIZE 6034
#define PATH_SIZE 1024
#define IMAGE_DATA_SIZE 2048
#define VERSION 177

static unsigned char g_record[RECORD_SIZE];

static const char* Text(const char* text) {
  return text != NULL ? text : "(null)";
}

/* The folder of this library's own file, with a trailing separator. */
static void OwnFolder(char* out, size_t size) {
  char path[PATH_SIZE] = {0};
  char* cut;
#if defined(_WIN32)
  HMODULE module = NULL;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     (LPCSTR)(void*)&OwnFolder, &module);
  GetModuleFileNameA(module, path, sizeof(path) - 1);
  cut = strrchr(path, '\\');
#else
  Dl_info info;
  if (dladdr((void*)&OwnFolder, &info) != 0 && info.dli_fname != NULL)
    snprintf(path, sizeof(path), "%s", info.dli_fname);
  cut = strrchr(path, '/');
#endif
  if (cut != NULL) cut[1] = 0;
  snprintf(out, size, "%s", path);
}

static void StateFile(char* out, size_t size, const char* name) {
  char folder[PATH_SIZE];
  size_t folderLength, nameLength;
  OwnFolder(folder, sizeof(folder));
  folderLength = strlen(folder);
  nameLength = strlen(name);
  out[0] = 0;
  if (folderLength + nameLength + 1 > size) return;
  memcpy(out, folder, folderLength);
  memcpy(out + folderLength, name, nameLength + 1);
}

static void Setting(const char* key, char* out, size_t size);

/* A Windows path as this system's file name. */
static void HostName(char* out, size_t size, const char* path) {
#if defined(_WIN32)
  snprintf(out, size, "%s", Text(path));
#else
  char rootSetting[PATH_SIZE];
  const char* root = getenv("VELTECF_ROOT");
  size_t n = 0;
  size_t i = 0;
  out[0] = 0;
  if (path == NULL) return;
  Setting("root", rootSetting, sizeof(rootSetting));
  if (rootSetting[0] != 0) root = rootSetting;
  if (root != NULL && *root != 0 && ((path[0] != 0 && path[1] == ':') || path[0] == '\\')) {
    char drive = path[1] == ':' ? path[0] : 'c';
    if (drive >= 'A' && drive <= 'Z') drive = (char)(drive - 'A' + 'a');
    n = (size_t)snprintf(out, size, "%s/drive_%c", root, drive);
    i = path[1] == ':' ? 2 : 0;
    if (path[i] != '\\') {
      if (n + 1 < size) out[n++] = '/';
    }
  }
  for (; path[i] != 0 && n + 1 < size; ++i) out[n++] = path[i] == '\\' ? '/' : path[i];
  out[n] = 0;
#endif
}

static FILE* OpenHost(const char* windowsPath, const char* mode) {
  char host[PATH_SIZE];
  HostName(host, sizeof(host), windowsPath);
  return fopen(host, mode);
}

/* Every folder of the path (a Windows path) up to its last separator. */
static void MakeFolders(const char* windowsPath) {
  char host[PATH_SIZE];
  size_t i;
  HostName(host, sizeof(host), windowsPath);
  for (i = 1; host[i] != 0; ++i) {
    if (host[i] != '/' && host[i] != '\\') continue;
    if (i == 2 && host[1] == ':') continue;
    host[i] = 0;
#if defined(_WIN32)
    _mkdir(host);
    host[i] = '\\';
#else
    mkdir(host, 0777);
    host[i] = '/';
#endif
  }
}

static void Log(const char* format, ...) {
  char name[PATH_SIZE];
  FILE* file;
  va_list args;
  StateFile(name, sizeof(name), "DVMFD-STANDIN.LOG");
  file = fopen(name, "ab");
  if (file == NULL) return;
  va_start(args, format);
  vfprintf(file, format, args);
  va_end(args);
  fclose(file);
}

static void Field(char* out, size_t size, const unsigned char* at, size_t width) {
  size_t i = 0;
  while (i < width && i + 1 < size && at[i] != 0) {
    out[i] = (char)at[i];
    ++i;
  }
  out[i] = 0;
}

/* The configuration record as the call log shows it. */
static void LogRecord(void) {
  char directory[260];
  char fabrication[23];
  char memory[23];
  unsigned port = (unsigned)g_record[304] | ((unsigned)g_record[305] << 8);
  unsigned long speed = (unsigned long)g_record[306] | ((unsigned long)g_record[307] << 8) |
                        ((unsigned long)g_record[308] << 16) | ((unsigned long)g_record[309] << 24);
  Field(directory, sizeof(directory), g_record, 259);
  Field(fabrication, sizeof(fabrication), g_record + 260, 22);
  Field(memory, sizeof(memory), g_record + 282, 22);
  Log("|cfg=%s;%s;%s;%u;%lu\n", directory, fabrication, memory, port, speed);
}

/* A value of the control file ("key=value" lines); empty when absent. */
static void Setting(const char* key, char* out, size_t size) {
  char name[PATH_SIZE];
  char line[PATH_SIZE];
  size_t keyLength = strlen(key);
  FILE* file;
  out[0] = 0;
  StateFile(name, sizeof(name), "DVMFD-STANDIN.CFG");
  file = fopen(name, "rb");
  if (file == NULL) return;
  while (fgets(line, sizeof(line), file) != NULL) {
    size_t length = strcspn(line, "\r\n");
    line[length] = 0;
    if (strncmp(line, key, keyLength) == 0 && line[keyLength] == '=') {
      snprintf(out, size, "%s", line + keyLength + 1);
      break;
    }
  }
  fclose(file);
}

/* The next code asked for the entry (taken off the results file); 0 when none is left. */
static int16_t NextResult(const char* entry) {
  char name[PATH_SIZE];
  char text[8192];
  char rewritten[8192];
  size_t length;
  size_t entryLength = strlen(entry);
  size_t at = 0;
  size_t out = 0;
  int16_t result = 0;
  int taken = 0;
  FILE* file;
  StateFile(name, sizeof(name), "DVMFD-STANDIN.RES");
  file = fopen(name, "rb");
  if (file == NULL) return 0;
  length = fread(text, 1, sizeof(text) - 1, file);
  fclose(file);
  text[length] = 0;
  while (at < length) {
    size_t end = at + strcspn(text + at, "\n");
    size_t lineEnd = end;
    if (lineEnd > at && text[lineEnd - 1] == '\r') --lineEnd;
    if (!taken && lineEnd - at > entryLength && strncmp(text + at, entry, entryLength) == 0 &&
        text[at + entryLength] == ' ') {
      char* rest;
      char line[1024];
      size_t lineLength = lineEnd - at;
      if (lineLength >= sizeof(line)) lineLength = sizeof(line) - 1;
      memcpy(line, text + at, lineLength);
      line[lineLength] = 0;
      rest = line + entryLength;
      while (*rest == ' ') ++rest;
      if (*rest != 0) {
        char* next;
        result = (int16_t)strtol(rest, &next, 10);
        taken = 1;
        out += (size_t)snprintf(rewritten + out, sizeof(rewritten) - out, "%s%s\n", entry, next);
        at = end + 1;
        continue;
      }
    }
    if (end > at) {
      memcpy(rewritten + out, text + at, end - at);
      out += end - at;
      rewritten[out++] = '\n';
    }
    at = end + 1;
  }
  file = fopen(name, "wb");
  if (file != NULL) {
    fwrite(rewritten, 1, out, file);
    fclose(file);
  }
  return result;
}

static long FileSize(FILE* file) {
  long size;
  if (fseek(file, 0, SEEK_END) != 0) return -1;
  size = ftell(file);
  fseek(file, 0, SEEK_SET);
  return size;
}

/* The image's name, its size and its first bytes in hex, into the generated file. */
static void WriteImageRecords(FILE* out, const char* image) {
  FILE* in;
  unsigned char bytes[32];
  long size;
  int line;
  if (image == NULL || *image == 0) return;
  in = OpenHost(image, "rb");
  if (in == NULL) {
    fprintf(out, "imagem=%s bytes=-1\r\n", image);
    return;
  }
  size = FileSize(in);
  fprintf(out, "imagem=%s bytes=%ld\r\n", image, size);
  for (line = 0; line < 16; ++line) {
    size_t n = fread(bytes, 1, sizeof(bytes), in), i;
    if (n == 0) break;
    for (i = 0; i < n; ++i) fprintf(out, "%02X", bytes[i]);
    fprintf(out, "\r\n");
  }
  fclose(in);
}

/* The generated file: its header line, then the records of the images read. */
static void WriteOutput(const char* output, const char* header, const char* image1, const char* image2) {
  FILE* out;
  if (output == NULL || *output == 0) return;
  MakeFolders(output);
  out = OpenHost(output, "wb");
  if (out == NULL) return;
  fprintf(out, "%s\r\n", header);
  WriteImageRecords(out, image1);
  WriteImageRecords(out, image2);
  fclose(out);
}

/* The bytes of a file (a Windows path) appended to the generated file. */
static void AppendFile(const char* output, const char* source) {
  char bytes[4096];
  size_t n;
  FILE* in = OpenHost(source, "rb");
  FILE* out;
  if (in == NULL) return;
  out = OpenHost(output, "ab");
  if (out != NULL) {
    while ((n = fread(bytes, 1, sizeof(bytes), in)) > 0) fwrite(bytes, 1, n, out);
    fclose(out);
  }
  fclose(in);
}

/* The image files named one a line in a list file. */
static void WriteListedImages(const char* output, const char* listFile) {
  FILE* list;
  FILE* out;
  char line[PATH_SIZE];
  if (listFile == NULL || output == NULL) return;
  list = OpenHost(listFile, "rb");
  if (list == NULL) return;
  out = OpenHost(output, "ab");
  if (out != NULL) {
    while (fgets(line, sizeof(line), list) != NULL) {
      line[strcspn(line, "\r\n")] = 0;
      if (line[0] != 0) WriteImageRecords(out, line);
    }
    fclose(out);
  }
  fclose(list);
}

/* ---- the library's entry points */

STANDIN_EXPORT int16_t STANDIN_CALL DUVRA_ExtrairInformacoesECF(const char* fileName, char* buffer,
                                                                int32_t size, int32_t reserved) {
  char line[256] = {0};
  char fabrication[64] = {0};
  char model[64] = {0};
  int kind = 0;
  int16_t result;
  FILE* in;
  Log("DUVRA_ExtrairInformacoesECF|%s|%d|%d", Text(fileName), (int)size, (int)reserved);
  LogRecord();
  result = NextResult("DUVRA_ExtrairInformacoesECF");
  if (result != 0) return result;
  in = fileName != NULL ? OpenHost(fileName, "rb") : NULL;
  if (in == NULL) return 7;
  if (fgets(line, sizeof(line), in) == NULL ||
      sscanf(line, "DVMFD-STANDIN-IMAGE kind=%d fab=%63s model=%63s", &kind, fabrication, model) != 3) {
    fclose(in);
    return 11;
  }
  fclose(in);
  if (buffer != NULL && size >= 1000 + 16) {
    /* The identification record: fabrication number at 0, model name at 400 (9 characters),
       its suffix letters at 409, the kind of image as a text at 1000. */
    size_t modelLength = strlen(model);
    memset(buffer, 0, (size_t)size);
    snprintf(buffer, 22, "%s", fabrication);
    memcpy(buffer + 400, model, modelLength < 9 ? modelLength : 9);
    if (modelLength > 9) memcpy(buffer + 409, model + 9, modelLength - 9 < 4 ? modelLength - 9 : 4);
    snprintf(buffer + 1000, 16, "TIPO=%s", kind == 1 ? "MFD" : "MF");
  }
  return (int16_t)(kind == 1 ? 1 : 2);
}

STANDIN_EXPORT int16_t STANDIN_CALL DUVRA_ReproduzirLeituraMemoriaFiscal(
    const char* image, const char* output, const char* first, const char* last, int32_t kind, int32_t flags,
    int32_t reserved1, int32_t reserved2) {
  char header[2048];
  int16_t result;
  snprintf(header, sizeof(header), "DUVRA_ReproduzirLeituraMemoriaFiscal|%s|%s|%s|%s|%d|0x%X|%d|%d",
           Text(image), Text(output), Text(first), Text(last), (int)kind, (unsigned)flags, (int)reserved1,
           (int)reserved2);
  Log("%s", header);
  LogRecord();
  result = NextResult("DUVRA_ReproduzirLeituraMemoriaFiscal");
  if (result == 0) WriteOutput(output, header, image, NULL);
  return result;
}

STANDIN_EXPORT int16_t STANDIN_CALL DUVRA_ReproduzirFitaDetalhe(const char* image, const char* output,
                                                                const char* start, const char* end,
                                                                int32_t flags, int32_t reserved1,
                                                                int32_t reserved2) {
  char header[2048];
  int16_t result;
  snprintf(header, sizeof(header), "DUVRA_ReproduzirFitaDetalhe|%s|%s|%s|%s|0x%X|%d|%d", Text(image),
           Text(output), Text(start), Text(end), (unsigned)flags, (int)reserved1, (int)reserved2);
  Log("%s", header);
  LogRecord();
  result = NextResult("DUVRA_ReproduzirFitaDetalhe");
  if (result == 0) WriteOutput(output, header, image, NULL);
  return result;
}

STANDIN_EXPORT int16_t STANDIN_CALL DUVRA_ArquivoEletronicoCOTEPE(const char* input1, const char* input2,
                                                                  const char* output, const char* rangeStart,
                                                                  const char* rangeEnd, int32_t options) {
  char header[2048];
  int16_t result;
  snprintf(header, sizeof(header), "DUVRA_ArquivoEletronicoCOTEPE|%s|%s|%s|%s|%s|0x%X", Text(input1),
           Text(input2), Text(output), Text(rangeStart), Text(rangeEnd), (unsigned)options);
  Log("%s", header);
  LogRecord();
  result = NextResult("DUVRA_ArquivoEletronicoCOTEPE");
  if (result == 0) {
    char records[PATH_SIZE];
    Setting("cotepe", records, sizeof(records));
    if (records[0] != 0) {
      WriteOutput(output, header, NULL, NULL);
      AppendFile(output, records);
    } else {
      WriteOutput(output, header, input1, input2);
    }
  }
  return result;
}

STANDIN_EXPORT int16_t STANDIN_CALL DUVRA_InterromperGeracaoArquivoSINTEGRA(void) {
  Log("DUVRA_InterromperGeracaoArquivoSINTEGRA");
  LogRecord();
  return NextResult("DUVRA_InterromperGeracaoArquivoSINTEGRA");
}

STANDIN_EXPORT int16_t STANDIN_CALL DUVRA_CapturarDispositivo(int32_t kind, int32_t options, char* nameBuffer,
                                                              int32_t bufferSize, int32_t timeoutMs,
                                                              int32_t reserved1, int32_t reserved2) {
  char directory[260];
  char fabrication[23];
  char model[64];
  char name[PATH_SIZE];
  const char* pattern =
      kind == 1 ? "%s%s%s\\MFDDV%s.MFD" : (kind == 2 ? "%s%s%s\\MF%s.BIN" : "%s%s%s\\SB%s.BIN");
  size_t length;
  int16_t result;
  FILE* out;
  int i;
  Log("DUVRA_CapturarDispositivo|%d|0x%X|%d|%d|%d|%d", (int)kind, (unsigned)options, (int)bufferSize,
      (int)timeoutMs, (int)reserved1, (int)reserved2);
  LogRecord();
  result = NextResult("DUVRA_CapturarDispositivo");
  if (result != 0) return result;
  Field(directory, sizeof(directory), g_record, 259);
  Field(fabrication, sizeof(fabrication), g_record + 260, 22);
  Setting("model", model, sizeof(model));
  if (model[0] == 0) snprintf(model, sizeof(model), "%s", "MODELO");
  length = strlen(directory);
  snprintf(name, sizeof(name), pattern, directory, length > 0 && directory[length - 1] != '\\' ? "\\" : "",
           fabrication, fabrication);
  MakeFolders(name);
  out = OpenHost(name, "wb");
  if (out == NULL) return 10;
  fprintf(out, "DVMFD-STANDIN-IMAGE kind=%d fab=%s model=%s\r\n", (int)kind, fabrication, model);
  for (i = 0; i < IMAGE_DATA_SIZE; ++i) fputc((i * 7 + kind) & 0xFF, out);
  fclose(out);
  if (nameBuffer != NULL && bufferSize > 0) snprintf(nameBuffer, (size_t)bufferSize, "%s", name);
  return 0;
}

STANDIN_EXPORT int16_t STANDIN_CALL DUVRA_DVMFDVersao(void) {
  return VERSION;
}

/* The 14 texts of the establishment record, one after the other in its 391 bytes. */
static void LogIdentification(const unsigned char* record) {
  static const int widths[14] = {21, 21, 21, 51, 51, 11, 31, 41, 41, 3, 16, 21, 21, 41};
  int at = 0;
  int i;
  Log("|ident=");
  for (i = 0; i < 14; ++i) {
    char text[64];
    Field(text, sizeof(text), record + at, (size_t)widths[i]);
    Log("%s%s", i > 0 ? "/" : "", text);
    at += widths[i];
  }
}

STANDIN_EXPORT int16_t STANDIN_CALL DUVRA_ArquivoSINTEGRA(const char* output, const char* periodStart,
                                                          const char* periodEnd, const void* identification,
                                                          int32_t selection, int32_t mode,
                                                          const char* listFile, const char* text,
                                                          int32_t reserved1, int32_t reserved2,
                                                          int32_t reserved3) {
  char header[2048];
  int16_t result;
  snprintf(header, sizeof(header), "DUVRA_ArquivoSINTEGRA|%s|%s|%s|0x%X|0x%X|%s|%s|%d|%d|%d", Text(output),
           Text(periodStart), Text(periodEnd), (unsigned)selection, (unsigned)mode, Text(listFile),
           Text(text), (int)reserved1, (int)reserved2, (int)reserved3);
  Log("%s", header);
  if (identification != NULL) LogIdentification((const unsigned char*)identification);
  LogRecord();
  result = NextResult("DUVRA_ArquivoSINTEGRA");
  if (result == 0) {
    WriteOutput(output, header, NULL, NULL);
    WriteListedImages(output, listFile);
  }
  return result;
}

STANDIN_EXPORT int16_t STANDIN_CALL DUVRA_TabelaMercadoriasServicos(const char* destination,
                                                                    const char* rangeStart,
                                                                    const char* rangeEnd, int32_t options,
                                                                    int32_t reserved1, int32_t reserved2) {
  char header[2048];
  int16_t result;
  snprintf(header, sizeof(header), "DUVRA_TabelaMercadoriasServicos|%s|%s|%s|0x%X|%d|%d", Text(destination),
           Text(rangeStart), Text(rangeEnd), (unsigned)options, (int)reserved1, (int)reserved2);
  Log("%s", header);
  LogRecord();
  result = NextResult("DUVRA_TabelaMercadoriasServicos");
  if (result == 0) WriteOutput(destination, header, NULL, NULL);
  return result;
}

STANDIN_EXPORT int16_t STANDIN_CALL DUVRA_ArquivoSPED(const char* detailImage, const char* output,
                                                      const char* rangeStart, const char* rangeEnd,
                                                      const void* parameters, int32_t parameterSize,
                                                      int32_t options, int32_t reserved1, int32_t reserved2) {
  char header[2048];
  size_t n;
  int i;
  int16_t result;
  n = (size_t)snprintf(header, sizeof(header), "DUVRA_ArquivoSPED|%s|%s|%s|%s|", Text(detailImage),
                       Text(output), Text(rangeStart), Text(rangeEnd));
  for (i = 0; parameters != NULL && i < parameterSize && i < 64 && n + 3 < sizeof(header); ++i)
    n += (size_t)snprintf(header + n, sizeof(header) - n, "%02X", ((const unsigned char*)parameters)[i]);
  snprintf(header + n, sizeof(header) - n, "|%d|0x%X|%d|%d", (int)parameterSize, (unsigned)options,
           (int)reserved1, (int)reserved2);
  Log("%s", header);
  LogRecord();
  result = NextResult("DUVRA_ArquivoSPED");
  if (result == 0) WriteOutput(output, header, detailImage, NULL);
  return result;
}

/* The entries the device resolves but never calls: their call is recorded all the same. */
#define NEVER_CALLED(name)                         \
  STANDIN_EXPORT int16_t STANDIN_CALL name(void) { \
    Log("%s", #name);                              \
    LogRecord();                                   \
    return 0;                                      \
  }
NEVER_CALLED(DUVRA_DetectarECF)
NEVER_CALLED(DUVRA_EmitirLeituraX)
NEVER_CALLED(DUVRA_EmitirLeituraMemoriaFiscal)
NEVER_CALLED(DUVRA_EmitirLeituraParametros)
NEVER_CALLED(DUVRA_ImprimirFitaDetalhe)
NEVER_CALLED(DUVRA_ConectarECF)
NEVER_CALLED(DVMFD_AbrirPortaFiscal)
NEVER_CALLED(DVMFD_FecharPortaFiscal)

STANDIN_EXPORT int16_t STANDIN_CALL DVMFD_ObterParametrosConfiguracao(unsigned char* record, int32_t size) {
  char directory[260];
  Setting("dir", directory, sizeof(directory));
  if (directory[0] != 0) snprintf((char*)g_record, 260, "%s", directory);
  if (record != NULL && size > 0) memcpy(record, g_record, size < RECORD_SIZE ? (size_t)size : RECORD_SIZE);
  Log("DVMFD_ObterParametrosConfiguracao|%d", (int)size);
  LogRecord();
  return 0;
}

STANDIN_EXPORT int16_t STANDIN_CALL DVMFD_AlterarParametrosConfiguracao(const unsigned char* record,
                                                                        int32_t size) {
  if (record != NULL && size > 0) memcpy(g_record, record, size < RECORD_SIZE ? (size_t)size : RECORD_SIZE);
  Log("DVMFD_AlterarParametrosConfiguracao|%d", (int)size);
  LogRecord();
  return 0;
}

STANDIN_EXPORT void STANDIN_CALL DVMFD_DEATTACH(void) {
  Log("DVMFD_DEATTACH\n");
}

STANDIN_EXPORT void STANDIN_CALL DVMFD_LOG2(const char* apiLogFile, const char* spyLogFile) {
  Log("DVMFD_LOG2|%s|%s\n", Text(apiLogFile), Text(spyLogFile));
}
