// The settings a start-up load writes (drive, transport, work path, logs), put back to their
// values before any load, as the frame tests that run the loader leave them.
#pragma once
#include "link/spy_log.h"
#include "settings/settings.h"
#include "support/api_log.h"

namespace frametest {

inline void ResetLoaderSettings() {
  Settings().paths.localDrive = 'C';
  Settings().link.transportChoice = 0;
  Settings().paths.workPath[0] = '\0';
  Settings().logs.logMode = 0;
  Settings().logs.logDaily = 0;
  Settings().logs.spyLogFlag = 0;
  Settings().paths.apiLogDirectory[0] = '\0';
}

}  // namespace frametest
