// link-peer: the printer's side of the link on a pseudo-terminal, as a program. It links the
// pseudo-terminal where it is told, takes its orders through a control directory, and either
// serves until told to quit or runs one command (a test program, under Wine or not) against it.
//
//   link-peer [--port N] [--link PATH] [--control DIR] [--wine] [-- COMMAND ARGS...]
//
// --port N      the COM number the test opens (default 9); passed on as VELTECF_LINK_PEER_PORT
// --link PATH   where the link to the pseudo-terminal goes; default $VELTECF_PORT_LINKS/comN;
//               passed on as VELTECF_LINK_PEER_LINK
// --control DIR the control directory (default: a new one under /tmp, removed at the end);
//               passed on as VELTECF_LINK_PEER_DIR
// --wine        the command is a Windows program: the control directory is passed as Z:<DIR>
// With a command the exit status is the command's; the link and the directory are removed.
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "emulator/link_peer.h"
#include "emulator/peer_control.h"
#include "emulator/pty_port.h"

namespace {

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) {
  g_stop = 1;
}

void RemoveDirectory(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d != nullptr) {
    while (dirent* e = readdir(d)) {
      if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
      unlink((dir + "/" + e->d_name).c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

int Usage() {
  fprintf(stderr,
          "usage: link-peer [--port N] [--link PATH] [--control DIR] [--wine] [-- COMMAND ARGS...]\n");
  return 2;
}

int RunCommand(char** argv, const std::string& controlForChild, int port, const std::string& link) {
  pid_t child = fork();
  if (child < 0) {
    perror("link-peer: fork");
    return 1;
  }
  if (child == 0) {
    setenv("VELTECF_LINK_PEER_DIR", controlForChild.c_str(), 1);
    setenv("VELTECF_LINK_PEER_PORT", std::to_string(port).c_str(), 1);
    setenv("VELTECF_LINK_PEER_LINK", link.c_str(), 1);
    execvp(argv[0], argv);
    fprintf(stderr, "link-peer: cannot run %s: %s\n", argv[0], strerror(errno));
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 1;
    if (g_stop) kill(child, SIGTERM);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

int main(int argc, char** argv) {
  int port = 9;
  std::string link, control;
  bool wine = false;
  char** command = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      port = atoi(argv[++i]);
      if (port < 1 || port > 20) return Usage();
    } else if (arg == "--link" && i + 1 < argc) {
      link = argv[++i];
    } else if (arg == "--control" && i + 1 < argc) {
      control = argv[++i];
    } else if (arg == "--wine") {
      wine = true;
    } else if (arg == "--") {
      if (i + 1 < argc) command = argv + i + 1;
      break;
    } else {
      return Usage();
    }
  }
  if (link.empty()) {
    const char* links = getenv("VELTECF_PORT_LINKS");
    if (links == nullptr || *links == '\0') {
      fprintf(stderr, "link-peer: give --link PATH or set VELTECF_PORT_LINKS\n");
      return 2;
    }
    link = std::string(links) + "/com" + std::to_string(port);
  }
  bool ownControl = control.empty();
  if (ownControl) {
    char pattern[] = "/tmp/link-peer.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      perror("link-peer: mkdtemp");
      return 1;
    }
    control = pattern;
  }

  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  signal(SIGPIPE, SIG_IGN);

  emulator::PtyPort pty;
  std::string error;
  if (!pty.Open(&error) || !pty.LinkAt(link, &error)) {
    fprintf(stderr, "link-peer: %s\n", error.c_str());
    if (ownControl) RemoveDirectory(control);
    return 1;
  }
  emulator::LinkPeer peer(&pty);
  emulator::PeerControlServer server(&peer, control);
  peer.Start();
  server.Start();
  fprintf(stderr, "link-peer: %s linked at %s, COM%d, control %s\n", pty.SlavePath().c_str(), link.c_str(),
          port, control.c_str());

  int status = 0;
  if (command != nullptr) {
    status = RunCommand(command, wine ? "Z:" + control : control, port, link);
  } else {
    printf("ready %s\n", control.c_str());
    fflush(stdout);
    while (!g_stop && !server.QuitRequested()) usleep(10000);
  }
  server.Stop();
  peer.Stop();
  pty.Close();
  if (ownControl) RemoveDirectory(control);
  return status;
}
