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
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "emulator/link_peer.h"
#include "emulator/peer_control.h"
#include "emulator/peer_program.h"
#include "emulator/pty_port.h"

namespace {

int Usage() {
  fprintf(stderr,
          "usage: link-peer [--port N] [--link PATH] [--control DIR] [--wine] [-- COMMAND ARGS...]\n");
  return 2;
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
  if (ownControl && !emulator::MakeControlDirectory("link-peer", &control)) return 1;

  emulator::InstallStopSignals();

  emulator::PtyPort pty;
  std::string error;
  if (!pty.Open(&error) || !pty.LinkAt(link, &error)) {
    fprintf(stderr, "link-peer: %s\n", error.c_str());
    if (ownControl) emulator::RemoveControlDirectory(control);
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
    status = emulator::RunCommandWithPeer("link-peer", command, "VELTECF_LINK_PEER",
                                          wine ? "Z:" + control : control, port, link);
  } else {
    printf("ready %s\n", control.c_str());
    fflush(stdout);
    while (!emulator::StopRequested() && !server.QuitRequested()) usleep(10000);
  }
  server.Stop();
  peer.Stop();
  pty.Close();
  if (ownControl) emulator::RemoveControlDirectory(control);
  return status;
}
