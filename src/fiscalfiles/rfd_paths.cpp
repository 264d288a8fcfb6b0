// The RFD paths.
#include "fiscalfiles/rfd_paths.h"

#include <mutex>

#include "support/format_engine.h"

namespace {

// These spellings are part of the capture file names; changing one would leave files already saved
// under the old name unfound.
const char* const kMonthNames[] = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                                   "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};

struct PathSlot {
  char (RfdPathSet::*field)[kRfdPathSize];
  const char* suffix;
};

// A new member of RfdPathSet needs a row here, as Build fills only the fields listed and any other
// stays empty.
const PathSlot kSlots[] = {
    {&RfdPathSet::directory, "\\DUVRA\\RFD\\"},
    {&RfdPathSet::captureTemplate, "\\DUVRA\\RFD\\RFD-%02d-%s-%04d.bin"},
    {&RfdPathSet::workFile1, "\\DUVRA\\RFD\\DUVRA.TMP"},
    {&RfdPathSet::workFile2, "\\DUVRA\\RFD\\DUVRA2.TMP"},
    {&RfdPathSet::fileBeingBuilt, "\\DUVRA\\RFD\\DUVRA.TXT"},
    {&RfdPathSet::registrationFile, "\\DUVRA\\RFD\\E00.BIN"},
    {&RfdPathSet::registrationPresetFile, "\\DUVRA\\RFD\\EXX.BIN"},
    {&RfdPathSet::controlFile, "\\DUVRA\\RFD\\CONTROLE.bin"},
    {&RfdPathSet::swapFile, "\\DUVRA\\RFD\\ARQ.TMP"},
};

RfdPathSet& Paths() {
  static RfdPathSet paths;
  return paths;
}

std::once_flag& FirstSet() {
  static std::once_flag once;
  return once;
}

void Build(const char* base) {
  RfdPathSet& paths = Paths();
  for (const PathSlot& slot : kSlots) {
    // Plain concatenation: the template's own '%' directives stay for the writer to fill.
    char* target = paths.*slot.field;
    FormatText(target, kRfdPathSize, "%s%s", base != nullptr ? base : "c:", slot.suffix);
  }
}

}  // namespace

void SetRfdPaths(const char* base) {
  // The empty action uses up the once flag, so that a later RfdPaths does not replace the chosen
  // base with "c:". Build itself runs at each call, so the base can be changed again.
  std::call_once(FirstSet(), [] {});
  Build(base);
}

const RfdPathSet& RfdPaths() {
  std::call_once(FirstSet(), [] { Build("c:"); });
  return Paths();
}

const char* RfdMonthName(int month) {
  return month >= 1 && month <= 12 ? kMonthNames[month - 1] : "";
}
