// The DLL entry point: records the library's module handle, gives the frame the automation
// server's attach and detach, and runs the frame's attach and detach; thread notifications are
// not wanted.
#include <windows.h>

#include "com/com_server.h"
#include "frame/api_frame.h"
#include "platform/win32/library_module.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    platform::RecordLibraryModule(instance);
    DisableThreadLibraryCalls(instance);
    InstallComServer();
    LibraryAttach();
  } else if (reason == DLL_PROCESS_DETACH) {
    // A non-null reserved pointer: the process is ending, not the library being unloaded.
    LibraryDetach(reserved != nullptr);
  }
  return TRUE;
}
