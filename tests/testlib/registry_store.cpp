/*
 * Empties the settings store by walking a fixed list of value names and handing each to
 * DeleteRegistryValue. The list is the whole scope: a value whose label is absent from it stays
 * stored for the next program.
 */
#include "testlib/registry_store.h"

#include "registry/registry_settings.h"

namespace testlib {

void ClearStoredRegistrySettings() {
  const char* const labels[] = {
      kRegPath,           kRegPathMfd,         kRegDaylightSaving, kRegLog,          kRegSpy,
      kRegDailyLog,       kRegAutoZ,           kRegApplicationId,  kRegCupomMania,   kRegCupomManiaOld,
      kRegCupomManiaText, kRegMinasLegal,      kRegMinasLegalText, kRegParaibaLegal, kRegParaibaLegalOld,
      kRegParaibaLegalText, kRegNotaLegal,     kRegParanaLegal,    kRegParanaLegalText, kRegSignWithEad,
      kRegRfd,            kRegSpeed115200,     kRegDrawer,         kRegDrawerControl, kRegFastText,
      kRegConnectBack,
  };
  for (const char* label : labels) DeleteRegistryValue(label);
}

}  // namespace testlib
