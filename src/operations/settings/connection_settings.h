// Small operations about the connection, the windows and the configured paths rather than the
// fiscal data: the window switches, the port and speed in use, the type of the last document,
// the printer's clock, the basic-software image saved to a file and the two data directories.
// Outputs get a NUL after their fixed width while g_nulTerminateOutputs is on.
#pragma once
#include <cstdint>

// The serial link's speed index: 1 = 9600, 2 = 19200, 3 = 38400, 4 = 57600, 5 = 115200; 0 for
// any other rate, without a device object or without a link.
int32_t LinkSpeedIndex();

// Sets the two window switches to the low four bits of each argument's first character: 1, -2
// (a missing argument), -27 (the printer's data are not loaded; the switches are kept).
int32_t LigaDesligaJanelas(const char* switch1, const char* switch2);
// The port digit (empty without a port) and the speed text ("9600" ... "115200", or "0"): 1, or
// -27 with "0" and "0" while the printer's data are not loaded.
int32_t RetornaPortaVelocidade(char* port, char* speed);
// The three-character code of the last document ("LX ", "LRZ", "CF " ...): 1, or -27 with three
// blanks while the printer's data are not loaded.
int32_t TipoUltimoDocumento(char* code);
// Sets the printer's clock: date DDMMYY or DDMMYYYY, the time as given (at most 10 characters),
// the daylight-saving flag (2 for -1, else the low four bits; without one 86 while the printer's
// clock is in daylight saving, else 0). FinishCommand's value, or -2 for refused arguments.
int32_t ProgramarRelogio(const char* date, const char* time, const char* flag);
// The basic-software image captured by the sibling library and copied to the target (a bare
// name lands in the data directory): FinishCommand's value, -2 without a target, -8 on the
// simulator, -30 on a dot-matrix printer.
int32_t DownloadSB(const char* target);
// The data directory (RetornaPath) or the MFD data directory without trailing blanks and without
// the final backslash from three characters on: 1. At most 261 bytes are written.
int32_t RetornaPath(char* buffer);
int32_t RetornaPathMFD(char* buffer);
