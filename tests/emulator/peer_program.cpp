// Stop signals, control directories and the command runner of the peer programs.
#include "emulator/peer_program.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

namespace emulator {
namespace {

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) {
  g_stop = 1;
}

}  // namespace

// Returns false for an unknown name and leaves *family as it was.
bool ParsePrinterFamily(const std::string& name, PrinterFamily* family) {
  if (name == "mfd") {
    *family = PrinterFamily::kMfd;
  } else if (name == "matrix") {
    *family = PrinterFamily::kMatrix;
  } else {
    return false;
  }
  return true;
}

void InstallStopSignals() {
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  // With SIGPIPE ignored, writing to a pipe or socket whose reader has gone fails with EPIPE
  // instead of ending the program.
  signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() {
  return g_stop != 0;
}

bool MakeControlDirectory(const char* program, std::string* directory) {
  std::string pattern = std::string("/tmp/") + program + ".XXXXXX";
  // mkdtemp overwrites the six X's in place, so it needs this writable copy; *directory is set
  // only on success.
  if (mkdtemp(&pattern[0]) == nullptr) {
    fprintf(stderr, "%s: mkdtemp: %s\n", program, strerror(errno));
    return false;
  }
  *directory = pattern;
  return true;
}

void RemoveControlDirectory(const std::string& directory) {
  DIR* d = opendir(directory.c_str());
  if (d != nullptr) {
    while (dirent* e = readdir(d)) {
      if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
      // unlink removes files but not subdirectories, so the directory must be flat for the rmdir
      // below to succeed.
      unlink((directory + "/" + e->d_name).c_str());
    }
    closedir(d);
  }
  rmdir(directory.c_str());
}

int RunCommandWithPeer(const char* program, char** argv, const char* envPrefix,
                       const std::string& controlForChild, int port, const std::string& link) {
  pid_t child = fork();
  if (child < 0) {
    fprintf(stderr, "%s: fork: %s\n", program, strerror(errno));
    return 1;
  }
  if (child == 0) {
    // Set after the fork, so only the child's environment changes; a prefix "PEER" would give
    // PEER_DIR, PEER_PORT and PEER_LINK.
    const std::string prefix = envPrefix;
    setenv((prefix + "_DIR").c_str(), controlForChild.c_str(), 1);
    setenv((prefix + "_PORT").c_str(), std::to_string(port).c_str(), 1);
    setenv((prefix + "_LINK").c_str(), link.c_str(), 1);
    execvp(argv[0], argv);
    fprintf(stderr, "%s: cannot run %s: %s\n", program, argv[0], strerror(errno));
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent; 127 is the shell's code for a command not found.
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 1;
    if (g_stop) kill(child, SIGTERM);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Follows the shell's convention for a child ended by a signal: SIGTERM (15) gives 143.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace emulator
