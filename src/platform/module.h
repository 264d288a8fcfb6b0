// Module service: where this library and the calling program lie.
#pragma once
#include <string>

namespace platform {

// Full Windows paths (on POSIX, the host path mapped back under the file root when it lies
// there, else the host path as it stands).
std::string LibraryPath();  // this library (the .so or the DLL; the test program when linked in)
std::string ProgramPath();  // the calling program's executable
// The folder part of those paths, ending with '\' (with '/' for a host path left unmapped).
std::string LibraryDirectory();
std::string ProgramDirectory();

// Test setting: pretend the calling program lies at this Windows path (empty text: the real one).
void SetProgramPathForTests(const char* path);

}  // namespace platform
