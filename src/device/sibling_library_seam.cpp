// Finding, loading and letting go of the sibling library, with its entry-point table.
#include "device/sibling_library_seam.h"

#include <cstring>
#include <string>

#include "link/link_trace.h"
#include "platform/current_directory.h"
#include "platform/files.h"
#include "platform/module.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"
#include "veltecf.h"

// Finds the sibling library, loads it, resolves its entry points by the names in this table and
// hands their addresses out by index. Load tries a list of directories, then the plain names,
// resolves the entries, has the library fill config and publishes the path in SiblingLibraryPath.
// Unload lets the library go and clears the entries. Version and Log2 reach the library through
// Entry, which gives null while nothing is loaded. The table's order must match SiblingEntryIndex,
// since one index serves both the table and entries_.
const SiblingEntry kSiblingEntries[kSiblingEntryCount] = {
    {"DUVRA_ExtrairInformacoesECF", SiblingEntryNeed::Required},
    {"DUVRA_ReproduzirLeituraMemoriaFiscal", SiblingEntryNeed::Required},
    {"DUVRA_ReproduzirFitaDetalhe", SiblingEntryNeed::Required},
    {"DUVRA_ArquivoEletronicoCOTEPE", SiblingEntryNeed::Required},
    {"DUVRA_InterromperGeracaoArquivoSINTEGRA", SiblingEntryNeed::Required},
    {"DUVRA_CapturarDispositivo", SiblingEntryNeed::Required},
    {"DUVRA_DVMFDVersao", SiblingEntryNeed::Required},
    {"DUVRA_ArquivoSINTEGRA", SiblingEntryNeed::Required},
    {"DUVRA_TabelaMercadoriasServicos", SiblingEntryNeed::Required},
    {"DUVRA_DetectarECF", SiblingEntryNeed::Required},
    {"DUVRA_EmitirLeituraX", SiblingEntryNeed::Required},
    {"DUVRA_EmitirLeituraMemoriaFiscal", SiblingEntryNeed::Required},
    {"DUVRA_EmitirLeituraParametros", SiblingEntryNeed::Required},
    {"DUVRA_ImprimirFitaDetalhe", SiblingEntryNeed::Required},
    {"DUVRA_ConectarECF", SiblingEntryNeed::Required},
    {"DVMFD_ObterParametrosConfiguracao", SiblingEntryNeed::Required},
    {"DVMFD_AlterarParametrosConfiguracao", SiblingEntryNeed::Required},
    {"DVMFD_DEATTACH", SiblingEntryNeed::Silent},
    {"DVMFD_AbrirPortaFiscal", SiblingEntryNeed::Required},
    {"DVMFD_FecharPortaFiscal", SiblingEntryNeed::Required},
    {"DUVRA_ArquivoSPED", SiblingEntryNeed::Optional},
    {"DVMFD_LOG2", SiblingEntryNeed::Silent},
};

char SiblingLibraryPath[kSiblingPathSize] = {};

namespace {

using VersionEntry = int16_t(VELTECF_CALL*)();
using RecordEntry = int16_t(VELTECF_CALL*)(uint8_t* record, int32_t size);
using DeattachEntry = void(VELTECF_CALL*)();
using Log2Entry = void(VELTECF_CALL*)(const char* apiLogFile, const char* spyLogFile);

// The library's file on each system; a system never loads the other's file, so trying both
// names at each place finds the one that belongs here.
const char* const kSiblingFileNames[] = {"DVMFD.DLL", "libdvmfd.so"};
const char kSiblingDisplayName[] = "DVMFD.DLL";
const char kNotFoundText[] = "O arquivo .DLL requerido, DVMFD.DLL, não foi encontrado.";
const char kMissingEntryFormat[] =
    "O arquivo %s está vinculado ao %s de exportacao que nao foi encontrado: %s.";
// At most this much of a caller's path names the directory to look in.
constexpr size_t kCallerPathLimit = 309;

void LogSiblingText(const char* text, LinkTrace* trace) {
  WriteLogLine(text);
  if (trace != nullptr) trace->TraceLine("! ", text, 0);
}

// The name after the last '\' or '/'.
const char* FileNamePart(const std::string& path) {
  // For C:\app\pos.exe the last separator is at 6, so the result starts at 7: pos.exe. The pointer
  // runs into the string's own buffer and is good only while that string lives unchanged.
  size_t cut = path.find_last_of("\\/");
  return path.c_str() + (cut == std::string::npos ? 0 : cut + 1);
}

std::string WithoutTrailingSeparator(std::string directory) {
  while (!directory.empty() && (directory.back() == '\\' || directory.back() == '/')) directory.pop_back();
  return directory;
}

}  // namespace

CurrentDirectoryGuard::CurrentDirectoryGuard() {
  std::string current = platform::ProcessDirectory();
  length_ = static_cast<int32_t>(current.size());
  // The buffer starts zeroed and has one byte more than the limit, so a directory of exactly 260
  // characters still ends in a terminator. With 261 nothing is copied, and the empty first byte
  // tells the destructor to restore nothing.
  if (length_ > 0 && length_ <= kDirectoryLimit) std::memcpy(directory_, current.data(), current.size());
}

CurrentDirectoryGuard::~CurrentDirectoryGuard() {
  if (directory_[0] != '\0') platform::SetProcessDirectory(directory_);
}

SiblingLibrarySeam::SiblingLibrarySeam() : config{}, entries_{}, loadedPath_{} {}

SiblingLibrarySeam::~SiblingLibrarySeam() {
  Unload();
}

bool SiblingLibrarySeam::TryLoad(const char* path) {
  if (!library_.Load(path)) return false;
  // The path is recorded only after a successful load. strncpy adds no terminator when it fills
  // its count, hence the explicit one on the last byte.
  std::strncpy(loadedPath_, path, sizeof(loadedPath_) - 1);
  loadedPath_[sizeof(loadedPath_) - 1] = '\0';
  return true;
}

bool SiblingLibrarySeam::Load(const char* path, LinkTrace* trace) {
  // Taken before the first attempt, because loading runs the library's start-up code, which may
  // change the directory; each return below restores it.
  CurrentDirectoryGuard guard;
  if (IsLoaded()) return true;
  struct Place {
    std::string directory;
    bool onlyWhenThere;  // tried only when the file exists
  };
  Place places[6];
  int count = 0;
  // Only the directory part counts: C:\app\pos.exe gives C:\app. The second check is needed
  // because the path is first cut to 309 characters, and its only backslash may lie beyond the
  // cut.
  if (path != nullptr && std::strchr(path, '\\') != nullptr) {
    std::string given(path, strnlen(path, kCallerPathLimit));
    size_t cut = given.find_last_of('\\');
    if (cut != std::string::npos) places[count++] = {given.substr(0, cut), false};
  }
  // The program's own folders come before any folder a local user may create (C:\duvra2), so
  // that nobody can slip a library of theirs into the POS program ahead of its own.
  places[count++] = {WithoutTrailingSeparator(platform::ProgramDirectory()), false};
  places[count++] = {WithoutTrailingSeparator(platform::LibraryDirectory()), false};
  places[count++] = {"C:\\duvra2", true};
  places[count++] = {platform::SystemDirectory(), false};
  places[count++] = {std::string(1, Settings().paths.localDrive) + ":\\WINDOWS\\SYSTEM", false};

  bool loaded = false;
  for (int i = 0; i < count && !loaded; ++i) {
    // An empty directory is skipped, since it would turn the candidate into a path from the root
    // of the current drive.
    if (places[i].directory.empty()) continue;
    for (const char* name : kSiblingFileNames) {
      std::string candidate = places[i].directory + "\\" + name;
      if (places[i].onlyWhenThere && !platform::PathIsFile(candidate.c_str())) continue;
      if (TryLoad(candidate.c_str())) {
        loaded = true;
        break;
      }
    }
  }
  // The plain name last, by the system's search without the current directory.
  bool plainName = false;
  // The first pass leaves at once when a directory already gave the library. loadedPath_ is
  // emptied here because no full path is known for a library found by its plain name.
  for (const char* name : kSiblingFileNames) {
    if (loaded) break;
    if (library_.LoadByName(name)) {
      loaded = plainName = true;
      loadedPath_[0] = '\0';
    }
  }
  if (!loaded) {
    LogSiblingText(kNotFoundText, trace);
    return false;
  }
  // Entries are checked once, for the library that loaded; a missing required one frees it and
  // ends the call.
  if (!ResolveEntries(trace)) {
    Unload();
    return false;
  }
  if (auto fill = reinterpret_cast<RecordEntry>(entries_[kObterParametrosConfiguracao])) {
    fill(config, kSiblingConfigSize);
  }
  CopyBounded(SiblingLibraryPath, plainName ? "" : loadedPath_,
              static_cast<int32_t>(sizeof(SiblingLibraryPath)) - 1);
  Version();
  return true;
}

// Goes through the whole table even after a required entry is missing, so that the log names each
// absent one that is not silent. An optional entry is logged without changing the result.
bool SiblingLibrarySeam::ResolveEntries(LinkTrace* trace) {
  bool complete = true;
  std::string program = platform::ProgramPath();
  for (int i = 0; i < kSiblingEntryCount; ++i) {
    entries_[i] = library_.Resolve(kSiblingEntries[i].name);
    if (entries_[i] != nullptr || kSiblingEntries[i].need == SiblingEntryNeed::Silent) continue;
    char text[1024];
    FormatText(text, sizeof(text), kMissingEntryFormat, FileNamePart(program), kSiblingDisplayName,
               kSiblingEntries[i].name);
    LogSiblingText(text, trace);
    if (kSiblingEntries[i].need == SiblingEntryNeed::Required) complete = false;
  }
  return complete;
}

void SiblingLibrarySeam::Unload() {
  // Declared first so that it is destroyed last: the directory is restored after both the deattach
  // call and the unloading.
  CurrentDirectoryGuard guard;
  if (IsLoaded()) {
    // The deattach entry is code inside the library, so it has to run before the library is freed.
    if (auto deattach = reinterpret_cast<DeattachEntry>(entries_[kDeattach])) deattach();
    library_.Unload();
    SiblingLibraryPath[0] = '\0';
  }
  // Done even when nothing was loaded, so that entries_ keeps no address from a freed library.
  for (void*& entry : entries_) entry = nullptr;
  loadedPath_[0] = '\0';
}

void* SiblingLibrarySeam::Entry(int index) const {
  if (!IsLoaded() || index < 0 || index >= kSiblingEntryCount) return nullptr;
  return entries_[index];
}

int16_t SiblingLibrarySeam::Version() const {
  CurrentDirectoryGuard guard;
  auto version = reinterpret_cast<VersionEntry>(Entry(kDvmfdVersao));
  return version != nullptr ? version() : 0;
}

void SiblingLibrarySeam::Log2(const char* apiLogFile, const char* spyLogFile) const {
  // Without the entry nothing of the library runs: there is no directory to restore.
  auto log = reinterpret_cast<Log2Entry>(Entry(kLog2));
  if (log == nullptr) return;
  CurrentDirectoryGuard guard;
  log(apiLogFile != nullptr ? apiLogFile : "", spyLogFile != nullptr ? spyLogFile : "");
}
