// ecf-emulator: an emulated printer (MFD, or dot-matrix with --family matrix) on a
// pseudo-terminal, as a program. It links the
// pseudo-terminal where it is told, prints where, takes orders through a control directory, and
// either serves until told to quit (or interrupted) or runs one command against it.
//
//   ecf-emulator [--port N] [--link PATH] [--control DIR] [--model LETTER] [--name TEXT]
//                [--fabrication TEXT] [--speed BAUD] [--also-port N:BAUD]... [--wine]
//                [--paper FILE] [--family mfd|matrix] [--variant 6400|4200] [-- COMMAND ARGS...]
//
// --family NAME    mfd (the default) or matrix: the dot-matrix printer of tests/emulator/matrix_*,
//                  whose control directory takes the commands of matrix_control.h; --model then
//                  names its mechanism letter ('B'..'F', default 'C') and --fabrication its eight
//                  characters
// --variant N      the dot-matrix family: 6400 (R-6400, the default) or 4200 (R-4200)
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
// --also-port N:BAUD  one more printer (of the same model) on COMN, listening at BAUD (1200, which
//                  no detection sweeps, keeps it silent until a test sets its speed): linked
//                  beside the first one (<directory of PATH>/comN), its control directory
//                  <DIR>/comN; VELTECF_EMULATOR_PORTS lists every port served, the first one first
// --wine           the command is a Windows program: the control directory is passed as Z:<DIR>
// --paper FILE     at the end, what the (first) printer printed goes to FILE: receipts, reports
//                  and readings as Windows-1252 text, CR LF lines
// --serve files DIR  also a serving instance of the shared-file transport: it owns the (first)
//                  printer's line and serves a library in transport mode 2 whose shared
//                  directory is DIR (DVCOMANDO.TXT, DVSTATUS.TXT and the lock files there);
//                  passed on as VELTECF_SERVE_DIR
// --serve clipboard DIR  the same for transport mode 1 through the POSIX clipboard stand-in whose
//                  directory is DIR (a library's $VELTECF_ROOT/clipboard); passed on as
//                  VELTECF_SERVE_CLIPBOARD
// With a command the exit status is the command's; the link and the directory are removed.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "emulator/matrix_control.h"
#include "emulator/matrix_wire.h"
#include "emulator/mfd_control.h"
#include "emulator/mfd_wire.h"
#include "emulator/peer_program.h"
#include "emulator/pty_port.h"
#include "emulator/serving_instance.h"

namespace {

int Usage() {
  fprintf(stderr,
          "usage: ecf-emulator [--port N] [--link PATH] [--control DIR] [--model LETTER] [--name TEXT]\n"
          "                    [--fabrication TEXT] [--speed BAUD] [--also-port N:BAUD]... [--wine]\n"
          "                    [--paper FILE] [--family mfd|matrix] [--variant 6400|4200]\n"
          "                    [--serve files|clipboard DIR]\n"
          "                    [-- COMMAND ARGS...]\n");
  return 2;
}

bool ParseBaud(const char* text, uint32_t* baud) {
  char* end = nullptr;
  unsigned long value = strtoul(text, &end, 10);
  if (end == text || *end != '\0' || value > 4000000) return false;
  *baud = static_cast<uint32_t>(value);
  return true;
}

// One emulated printer: its pseudo-terminal, its line and its control server.
struct Printer {
  int port = 0;
  uint32_t baud = 0;
  std::string link, control;
  emulator::PtyPort pty;
  std::unique_ptr<emulator::MfdWire> wire;
  std::unique_ptr<emulator::MatrixWire> matrixWire;
  std::unique_ptr<emulator::ControlDirectoryServer> server;

  // A dot-matrix printer when matrix is given, else an MFD printer.
  bool Start(const emulator::MfdConfig& config, const emulator::MatrixConfig* matrix, std::string* error) {
    if (!pty.Open(error) || !pty.LinkAt(link, error)) return false;
    if (matrix != nullptr) {
      matrixWire.reset(new emulator::MatrixWire(&pty, *matrix));
      server.reset(new emulator::MatrixControlServer(matrixWire.get(), control));
      matrixWire->Start();
    } else {
      wire.reset(new emulator::MfdWire(&pty, config));
      server.reset(new emulator::MfdControlServer(wire.get(), control));
      wire->Start();
    }
    server->Start();
    return true;
  }
  void Stop() {
    if (server) server->Stop();
    if (wire) wire->Stop();
    if (matrixWire) matrixWire->Stop();
    pty.Close();
  }
};

bool WritePaper(emulator::MfdWire& wire, const std::string& path) {
  std::string text = wire.WithPrinter([](emulator::MfdPrinter& p) { return p.Paper().Text(); });
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && written;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  int port = 1;
  std::string link, control, paper;
  bool wine = false;
  char** command = nullptr;
  emulator::MfdConfig config;
  emulator::MatrixConfig matrixConfig;
  emulator::PrinterFamily family = emulator::PrinterFamily::kMfd;
  bool modelGiven = false, fabricationGiven = false;
  std::vector<std::unique_ptr<Printer>> others;
  std::string serveChannel, serveDirectory;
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
      modelGiven = true;
    } else if (arg == "--name" && i + 1 < argc) {
      config.modelName = argv[++i];
    } else if (arg == "--fabrication" && i + 1 < argc) {
      config.fabrication = argv[++i];
      fabricationGiven = true;
    } else if (arg == "--speed" && i + 1 < argc) {
      if (!ParseBaud(argv[++i], &config.baud)) return Usage();
    } else if (arg == "--also-port" && i + 1 < argc) {
      std::string spec = argv[++i];
      size_t colon = spec.find(':');
      if (colon == std::string::npos) return Usage();
      auto other = std::make_unique<Printer>();
      other->port = atoi(spec.substr(0, colon).c_str());
      if (other->port < 1 || other->port > 20 || !ParseBaud(spec.c_str() + colon + 1, &other->baud))
        return Usage();
      others.push_back(std::move(other));
    } else if (arg == "--paper" && i + 1 < argc) {
      paper = argv[++i];
    } else if (arg == "--family" && i + 1 < argc) {
      if (!emulator::ParsePrinterFamily(argv[++i], &family)) return Usage();
    } else if (arg == "--variant" && i + 1 < argc) {
      std::string variant = argv[++i];
      if (variant != "6400" && variant != "4200") return Usage();
      matrixConfig.family =
          variant == "6400" ? emulator::MatrixFamily::kR6400 : emulator::MatrixFamily::kR4200;
    } else if (arg == "--serve" && i + 2 < argc &&
               (std::string(argv[i + 1]) == "files" || std::string(argv[i + 1]) == "clipboard")) {
      serveChannel = argv[i + 1];
      serveDirectory = argv[i + 2];
      i += 2;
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

  const bool matrix = family == emulator::PrinterFamily::kMatrix;
  if (matrix) {
    if (!paper.empty()) return Usage();  // the dot-matrix printer keeps no paper
    if (modelGiven) matrixConfig.mechanism = config.modelLetter;
    if (fabricationGiven) matrixConfig.fabrication = config.fabrication;
    matrixConfig.baud = config.baud;
  }

  Printer first;
  first.port = port;
  first.baud = config.baud;
  first.link = link;
  first.control = control;
  std::string ports = std::to_string(port);
  for (auto& other : others) {
    other->link = DirectoryOf(link) + "/com" + std::to_string(other->port);
    other->control = control + "/com" + std::to_string(other->port);
    ports += " " + std::to_string(other->port);
  }
  auto cleanUp = [&] {
    first.Stop();
    for (auto& other : others) {
      other->Stop();
      emulator::RemoveControlDirectory(other->control);
    }
    if (ownControl) emulator::RemoveControlDirectory(control);
  };
  std::string error;
  bool started = first.Start(config, matrix ? &matrixConfig : nullptr, &error);
  for (size_t n = 0; started && n < others.size(); ++n) {
    Printer& other = *others[n];
    emulator::MfdConfig otherConfig = config;
    otherConfig.baud = other.baud;
    emulator::MatrixConfig otherMatrix = matrixConfig;
    otherMatrix.baud = other.baud;
    if (mkdir(other.control.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot make " + other.control + ": " + strerror(errno);
      started = false;
    } else {
      started = other.Start(otherConfig, matrix ? &otherMatrix : nullptr, &error);
    }
  }
  if (!started) {
    fprintf(stderr, "ecf-emulator: %s\n", error.c_str());
    cleanUp();
    return 1;
  }
  if (matrix) {
    printf(
        "ecf-emulator: dot-matrix printer R-%s mechanism %c on %s, linked at %s (COM%d) at %u baud, "
        "control %s\n",
        matrixConfig.family == emulator::MatrixFamily::kR6400 ? "6400" : "4200", matrixConfig.mechanism,
        first.pty.SlavePath().c_str(), link.c_str(), port, static_cast<unsigned>(matrixConfig.baud),
        control.c_str());
  } else {
    printf("ecf-emulator: MFD printer '%s' model %c on %s, linked at %s (COM%d) at %u baud, control %s\n",
           config.modelName.c_str(), config.modelLetter, first.pty.SlavePath().c_str(), link.c_str(), port,
           static_cast<unsigned>(config.baud), control.c_str());
  }
  for (auto& other : others)
    printf("ecf-emulator: another printer on %s, linked at %s (COM%d) at %u baud, control %s\n",
           other->pty.SlavePath().c_str(), other->link.c_str(), other->port,
           static_cast<unsigned>(other->baud), other->control.c_str());
  std::unique_ptr<emulator::ServingInstance> serving;
  if (!serveDirectory.empty()) {
    const bool files = serveChannel == "files";
    std::unique_ptr<emulator::ServingChannel> channel;
    if (files) {
      channel.reset(new emulator::SharedFileChannel(serveDirectory));
    } else {
      channel.reset(new emulator::ClipboardChannel(serveDirectory));
    }
    serving.reset(new emulator::ServingInstance(std::move(channel), first.pty.SlavePath(), port,
                                                config.baud != 0 ? config.baud : 9600));
    if (!serving->Start(&error)) {
      fprintf(stderr, "ecf-emulator: %s\n", error.c_str());
      cleanUp();
      return 1;
    }
    printf("ecf-emulator: serving %s through %s\n", files ? "the shared directory" : "the clipboard",
           serveDirectory.c_str());
    setenv(files ? "VELTECF_SERVE_DIR" : "VELTECF_SERVE_CLIPBOARD", serveDirectory.c_str(), 1);
  }
  fflush(stdout);
  setenv("VELTECF_EMULATOR_PORTS", ports.c_str(), 1);

  int status = 0;
  if (command != nullptr) {
    status = emulator::RunCommandWithPeer("ecf-emulator", command, "VELTECF_EMULATOR",
                                          wine ? "Z:" + control : control, port, link);
  } else {
    printf("ready %s\n", control.c_str());
    fflush(stdout);
    while (!emulator::StopRequested() && !first.server->QuitRequested()) usleep(10000);
  }
  if (serving) serving->Stop();
  if (!paper.empty() && !WritePaper(*first.wire, paper)) {
    fprintf(stderr, "ecf-emulator: cannot write the paper to %s\n", paper.c_str());
    if (status == 0) status = 1;
  }
  cleanUp();
  return status;
}
