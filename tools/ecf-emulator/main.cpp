// ecf-emulator: the emulated MFD printer on a pseudo-terminal, as a program. It links the
// pseudo-terminal where it is told, prints where, takes orders through a control directory, and
// either serves until told to quit (or interrupted) or runs one command against it.
//
//   ecf-emulator [--port N] [--link PATH] [--control DIR] [--model LETTER] [--name TEXT]
//                [--fabrication TEXT] [--speed BAUD] [--wine] [-- COMMAND ARGS...]
//
// --port N         the COM number the POS program opens (default 1); passed on as
//                  VELTECF_EMULATOR_PORT
// --link PATH      where the link to the pseudo-terminal goes; default $VELTECF_PORT_LINKS/comN,
//                  else /tmp/ecf-emulator/comN; passed on as VELTECF_EMULATOR_LINK
// --control DIR    the control directory (default: a new one under /tmp, removed at the end);
//                  passed on as VELTECF_EMULATOR_DIR
// --model LETTER   the model letter ('D', 'F', 'G', 'H'; default 'G')
// --name TEXT      the model name; --fabrication TEXT the fabrication number (20 characters)
// --speed BAUD     the line speed the printer listens at (default 9600; 0 hears every speed):
//                  at another speed it answers neither commands nor the detection probe
// --wine           the command is a Windows program: the control directory is passed as Z:<DIR>
// With a command the exit status is the command's; the link and the directory are removed.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "emulator/mfd_control.h"
#include "emulator/mfd_wire.h"
#include "emulator/peer_program.h"
#include "emulator/pty_port.h"

namespace {

int Usage() {
  fprintf(stderr,
          "usage: ecf-emulator [--port N] [--link PATH] [--control DIR] [--model LETTER] [--name TEXT]\n"
          "                    [--fabrication TEXT] [--speed BAUD] [--wine] [-- COMMAND ARGS...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 1;
  std::string link, control;
  bool wine = false;
  char** command = nullptr;
  emulator::MfdConfig config;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      port = atoi(argv[++i]);
      if (port < 1 || port > 20) return Usage();
    } else if (arg == "--link" && i + 1 < argc) {
      link = argv[++i];
    } else if (arg == "--control" && i + 1 < argc) {
      control = argv[++i];
    } else if (arg == "--model" && i + 1 < argc && strlen(argv[i + 1]) == 1) {
      config.modelLetter = argv[++i][0];
    } else if (arg == "--name" && i + 1 < argc) {
      config.modelName = argv[++i];
    } else if (arg == "--fabrication" && i + 1 < argc) {
      config.fabrication = argv[++i];
    } else if (arg == "--speed" && i + 1 < argc) {
      char* end = nullptr;
      unsigned long baud = strtoul(argv[++i], &end, 10);
      if (end == nullptr || *end != '\0' || baud > 4000000) return Usage();
      config.baud = static_cast<uint32_t>(baud);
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
    std::string base = links != nullptr && *links != '\0' ? links : "/tmp/ecf-emulator";
    link = base + "/com" + std::to_string(port);
  }
  bool ownControl = control.empty();
  if (ownControl && !emulator::MakeControlDirectory("ecf-emulator", &control)) return 1;

  emulator::InstallStopSignals();

  emulator::PtyPort pty;
  std::string error;
  if (!pty.Open(&error) || !pty.LinkAt(link, &error)) {
    fprintf(stderr, "ecf-emulator: %s\n", error.c_str());
    if (ownControl) emulator::RemoveControlDirectory(control);
    return 1;
  }
  emulator::MfdWire wire(&pty, config);
  emulator::MfdControlServer server(&wire, control);
  wire.Start();
  server.Start();
  printf("ecf-emulator: MFD printer '%s' model %c on %s, linked at %s (COM%d) at %u baud, control %s\n",
         config.modelName.c_str(), config.modelLetter, pty.SlavePath().c_str(), link.c_str(), port,
         static_cast<unsigned>(config.baud), control.c_str());
  fflush(stdout);

  int status = 0;
  if (command != nullptr) {
    status = emulator::RunCommandWithPeer("ecf-emulator", command, "VELTECF_EMULATOR",
                                          wine ? "Z:" + control : control, port, link);
  } else {
    printf("ready %s\n", control.c_str());
    fflush(stdout);
    while (!emulator::StopRequested() && !server.QuitRequested()) usleep(10000);
  }
  server.Stop();
  wire.Stop();
  pty.Close();
  if (ownControl) emulator::RemoveControlDirectory(control);
  return status;
}
