// What the peer programs (tools/link-peer, tools/ecf-emulator) share: stop signals, their
// temporary control directory, and running one command against the peer with the peer's
// whereabouts in its environment.
#pragma once
#include <string>

namespace emulator {

// The printer families the emulator program plays: "mfd" and "matrix" (dot-matrix).
enum class PrinterFamily { kMfd, kMatrix };
bool ParsePrinterFamily(const std::string& name, PrinterFamily* family);

// Installs SIGINT and SIGTERM handlers that set the stop request, and ignores SIGPIPE.
void InstallStopSignals();
bool StopRequested();

// Makes a fresh directory /tmp/<program>.XXXXXX; false (with a message) when it cannot.
bool MakeControlDirectory(const char* program, std::string* directory);
// Removes the control directory and the files in it.
void RemoveControlDirectory(const std::string& directory);

// Runs argv with <envPrefix>_DIR, <envPrefix>_PORT and <envPrefix>_LINK set; returns its exit
// status (128 + signal when it was killed). A stop request is passed on to it as SIGTERM.
int RunCommandWithPeer(const char* program, char** argv, const char* envPrefix,
                       const std::string& controlForChild, int port, const std::string& link);

}  // namespace emulator
