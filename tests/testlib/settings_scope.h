// One scope around the process-wide settings: a test or fixture that changes settings holds one,
// and every setting is back to what it was when the scope ends.
#pragma once
#include "settings/settings.h"

namespace testlib {

class SettingsScope {
 public:
  SettingsScope() : saved_(Settings()) {}
  ~SettingsScope() { Settings() = saved_; }
  SettingsScope(const SettingsScope&) = delete;
  SettingsScope& operator=(const SettingsScope&) = delete;

 private:
  ProcessSettings saved_;
};

}  // namespace testlib
