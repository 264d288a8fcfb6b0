// The module handle of this library as the DLL entry point recorded it (Windows build only).
#pragma once
#include <windows.h>

namespace platform {

void RecordLibraryModule(HMODULE module);
// The recorded handle, or (in a program where no DLL entry point ran) the module that holds
// this code.
HMODULE LibraryModule();

}  // namespace platform
