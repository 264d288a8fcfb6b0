// What each system's module file provides to the shared module service.
#pragma once
#include <string>

namespace platform {

// The calling program's executable as the system reports it (no test override).
std::string SystemProgramPath();

}  // namespace platform
