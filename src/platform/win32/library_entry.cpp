// The DLL entry point: records the library's module handle; thread notifications are not wanted.
#include <windows.h>

#include "platform/win32/library_module.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    platform::RecordLibraryModule(instance);
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}
