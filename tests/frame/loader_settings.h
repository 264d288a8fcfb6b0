// The settings a start-up load writes (drive, transport, work path, logs), put back to their
// values before any load, as the frame tests that run the loader leave them.
#pragma once
#include "frame/settings.h"
#include "frame/startup_loader.h"
#include "link/spy_log.h"
#include "support/api_log.h"

namespace frametest {

inline void ResetLoaderSettings() {
  LocalDrive = 'C';
  TransportChoice = 0;
  WorkPath[0] = '\0';
  LogMode = 0;
  LogDaily = 0;
  SpyLogFlag = 0;
  ApiLogDirectory[0] = '\0';
}

}  // namespace frametest
