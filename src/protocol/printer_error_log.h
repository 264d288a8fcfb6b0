// The printer error log "ECF DUVRA.ERR" in the system directory: one line per new printer
// condition, under a header that names the printer and the codes last logged per source.
//
// File layout (Windows-1252, lines separated by CR LF): a 54-character header at the very start,
// rewritten in place at every new line ("[", the fabrication number left-aligned in 21
// characters, a blank, 10 three-digit codes, "]"); on a new file the title line; then one line
// per logged condition: model (13), fabrication number (21), detail-tape memory (16), firmware
// (9), CNPJ (20), CRO (4), date, time, code (3 digits) and message (200), separated by blanks.
#pragma once
#include <cstdint>
#include <string>

#include "records/cached_records.h"

// Source slots of the log: 0 the reply's code, 1 to 5 the five condition codes of the records.
constexpr int kLoggedCodeSlots = 10;

// What a log line reads of the device's records.
struct PrinterLogSources {
  const IdentificationRecord* identification;
  const MfdRecord* mfd;
  const ClockRecord* clock;
  const CountersRecord* counters;
  const char* userCnpj;  // the first field of the parameter set (21 bytes); null for none
};

class PrinterErrorLog {
 public:
  // The last code written to the log per source slot; all 0 at the start.
  int16_t LoggedCodes[kLoggedCodeSlots] = {};

  // Appends a line for a code whose first loggable row of the printer error table it finds,
  // unless the slot (0..9) has logged that code already, another slot has, or the file's header
  // names this printer with that code first. When the fabrication number, the detail-tape
  // memory's serial number and the CNPJ are all empty the slot takes the code but nothing is
  // written. A file that cannot be written loses the line and nothing else.
  void WritePrinterErrorLog(int16_t code, int32_t slot, const PrinterLogSources& sources);

  // All 10 slots to 0 (the printer reports its conditions cleared).
  void ClearLoggedCodes();

  // The log's path: the system directory followed by "\ECF DUVRA.ERR".
  static std::string FilePath();
};
