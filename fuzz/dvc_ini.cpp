// Fuzz target: the DVC.INI reader (every key of its sections, ports, speeds, paths, character
// codes), the file or its backup, and the writer over what was read.
//
// Input: byte 0 bit 0: the file lies under its backup name (".~ni"); bit 1: the printer is
// connected (the writer then writes the file back); the rest is the file.
#include <cstdint>
#include <cstring>
#include <memory>

#include "device/connection_ini.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size < 1) return 0;
  const bool backup = (data[0] & 1) != 0;
  const uint8_t connected = (data[0] & 2) != 0 ? 1 : 0;
  fuzz::RemoveFile("C:\\pdv\\DVC.INI");
  fuzz::RemoveFile("C:\\pdv\\DVC.~ni");
  fuzz::WriteInput(backup ? "C:\\pdv\\DVC.~ni" : "C:\\pdv\\DVC.INI", data + 1, size - 1);

  auto settings = std::make_unique<ConnectionSettings>();
  std::memset(settings.get(), 0, sizeof *settings);
  uint16_t port = 0;
  int32_t speed = 0;
  ReadConnectionIni(settings.get(), "C:\\pdv\\DVC.INI", connected, &port, &speed);
  if (connected != 0) {
    ConnectionIniFacts facts;
    facts.printerConnected = 1;
    WriteConnectionIni(settings.get(), facts);
    ReadConnectionIni(settings.get(), "C:\\pdv\\DVC.INI", connected, &port, &speed);
  }
  return 0;
}
