// The .so's attach and detach: the frame's process attach when the library is loaded and its
// detach when it is unloaded or the process ends (the DLL's entry point does the same on Windows).
#include "frame/api_frame.h"

namespace {

__attribute__((constructor)) void AttachLibrary() { LibraryAttach(); }

// Other threads still run when the destructors of the .so run, so the device thread can be stood
// by and the device destroyed as on an unload.
__attribute__((destructor)) void DetachLibrary() { LibraryDetach(false); }

}  // namespace
