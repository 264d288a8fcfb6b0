// The device's hold on the sibling library (DVMFD.DLL; libdvmfd.so on POSIX): where it is looked
// for, its entry points resolved by name, and a missing or incomplete library logged and left out.
#pragma once
#include <cstdint>

#include "platform/shared_library.h"

class LinkTrace;

// Saves the process's current directory and restores it when it ends (nothing to restore when
// the query failed or the directory was longer than the library's path limit): the sibling
// library may leave the process in a directory of its own.
class CurrentDirectoryGuard {
 public:
  CurrentDirectoryGuard();
  ~CurrentDirectoryGuard();
  CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
  CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;

  static constexpr int kDirectoryLimit = 260;

 private:
  int32_t length_ = 0;
  char directory_[kDirectoryLimit + 1] = {};
};

// The configuration record exchanged with the library; its positions belong to the library's
// interface (working directory at 0, fabrication number at 260, memory number at 282, port at
// 304, speed at 306).
constexpr int kSiblingConfigSize = 6034;
constexpr int kSiblingPathSize = 512;

// The library's entry points, in the order of the library's table.
enum SiblingEntryIndex : int {
  kExtrairInformacoesECF,
  kReproduzirLeituraMemoriaFiscal,
  kReproduzirFitaDetalhe,
  kArquivoEletronicoCOTEPE,
  kInterromperGeracaoArquivoSINTEGRA,
  kCapturarDispositivo,
  kDvmfdVersao,
  kArquivoSINTEGRA,
  kTabelaMercadoriasServicos,
  kDetectarECF,
  kEmitirLeituraX,
  kEmitirLeituraMemoriaFiscal,
  kEmitirLeituraParametros,
  kImprimirFitaDetalhe,
  kConectarECF,
  kObterParametrosConfiguracao,
  kAlterarParametrosConfiguracao,
  kDeattach,
  kAbrirPortaFiscal,
  kFecharPortaFiscal,
  kArquivoSPED,
  kLog2,
  kSiblingEntryCount
};

// How the load treats an entry point that the library lacks.
enum class SiblingEntryNeed : uint8_t {
  Required,  // the library is refused without it
  Optional,  // its absence is logged, the library is kept
  Silent,    // looked up without a word
};

struct SiblingEntry {
  const char* name;
  SiblingEntryNeed need;
};
extern const SiblingEntry kSiblingEntries[kSiblingEntryCount];

// The path with which the library was loaded; empty when it was loaded by its plain name or is
// not loaded.
extern char SiblingLibraryPath[kSiblingPathSize];

class SiblingLibrarySeam {
 public:
  SiblingLibrarySeam();
  ~SiblingLibrarySeam();  // Unload
  SiblingLibrarySeam(const SiblingLibrarySeam&) = delete;
  SiblingLibrarySeam& operator=(const SiblingLibrarySeam&) = delete;

  // Looks for the library beside the given path (when it holds a '\'), in the calling program's
  // directory, in this library's own directory, in C:\duvra2 (only when the file is there), in
  // the system directory, in <LocalDrive>:\WINDOWS\SYSTEM and by its plain name (a search that
  // never includes the current directory), and keeps the first that loads with all its required entry points; the
  // library then fills the configuration record. A library that is not found, or lacks a
  // required entry, is logged (API log and the trace, when given) and not kept: false.
  bool Load(const char* path, LinkTrace* trace);
  // Tells the library it is let go (when it offers that) and frees it.
  void Unload();
  bool IsLoaded() const { return library_.IsLoaded(); }
  // Address of an entry point; null while not loaded or when the library lacks it.
  void* Entry(int index) const;
  // The library's version (0 when not loaded).
  int16_t Version() const;
  // Tells the library where the API log and the spy log are (nothing when it has no log hook).
  void Log2(const char* apiLogFile, const char* spyLogFile) const;

  uint8_t config[kSiblingConfigSize];

 private:
  bool TryLoad(const char* path);
  bool ResolveEntries(LinkTrace* trace);

  platform::SharedLibrary library_;
  void* entries_[kSiblingEntryCount];
  char loadedPath_[kSiblingPathSize];
};
