// The export table: every entry point of the library with its ordinal, gate, arguments and
// not-executed behaviour, generated from src/exports/exports.tab, and the steps built from it.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "export_rows.h"

// Whether the entry is in the library of this build (a Windows-only row is not in the .so).
enum class ExportBuilt : uint8_t { kNo, kYes };
enum class ExportKind : uint8_t { kNamed, kDecorated, kNumbered, kVersion, kCom };
// kApiCall: EnterApiCall(firstMode); kApiCallEx: EnterApiCallEx(firstMode, secondMode);
// kTwoGates: EnterApiCallEx(0, 0), then EnterApiCall(1) when that refuses.
enum class ExportGate : uint8_t { kApiCall, kApiCallEx, kTwoGates, kLockOnly, kNone, kAlias };
enum class ExportBody : uint8_t { kStandard, kUnavailable, kDeviates, kOwn, kAlias };
// What the shape does besides: kKeepDeferredRead keeps the flag of the deferred register read
// out of the gate (cleared before it, put back on a refusal, set again after the operation when
// it was set); kQuietLeave leaves without the "retorno" line; kKeepLastReturn leaves LastReturn
// as it was.
enum class ExportSteps : uint8_t { kNone, kKeepDeferredRead, kQuietLeave, kKeepLastReturn };

struct ExportEntry {
  uint16_t ordinal;
  const char* name;       // the DLL's name
  const char* linuxName;  // the .so's name: a decorated name without its '_' and "@N"
  ExportBuilt built;      // for an alias, its target's unless it has a mark of its own
  ExportKind kind;
  const char* target;     // a numbered export: the export it calls; else null
  const char* symbol;     // the C function that holds the body
  ExportGate gate;
  int8_t firstMode;
  int8_t secondMode;
  // One letter per argument (s text, c text shown by its first character, o text output,
  // i integer, n integer output, x accepted and not used), each with an optional width.
  const char* arguments;
  uint8_t argumentBytes;  // the stdcall size: 4 per argument
  // Caller buffers written by the export (upper case before the gate, lower case on refusal):
  // Ek empty text k, Zk integer k := 0, vk=N integer k := N, Tk=X text X, Bk=X one byte X.
  const char* outputs;
  const char* operation;
  ExportBody body;
  ExportSteps steps;
  // The line of a refused call: null built from the arguments, "" none, else a format over
  // the export's arguments (texts as %s, characters as %c, integers as %d, and %@ for the name
  // with the arguments as the built line shows them).
  const char* notExecutedFormat;
};

extern const ExportEntry kExportTable[];
extern const int kExportCount;

// The row of an export (the constants are generated from the table).
inline const ExportEntry& RowOf(ExportRow row) {
  return kExportTable[static_cast<int>(row)];
}

// Null when no entry has that name (the DLL's or the .so's) or ordinal.
const ExportEntry* FindExport(const char* name);
const ExportEntry* FindExportByOrdinal(uint16_t ordinal);
// The entry an alias calls (the entry itself when it is no alias); null for an unknown target.
const ExportEntry* ResolveExport(const ExportEntry& entry);
// True when the entry is in the library of this build.
bool IsExportBuilt(const ExportEntry& entry);
// Number of arguments of the entry.
int ExportArgumentCount(const ExportEntry& entry);

// One argument of an export as the caller passed it.
union ExportArgument {
  const char* text;
  char* buffer;
  int32_t value;
  int32_t* integer;
};

// The caller's arguments of each kind, as the tables of arguments passed to the steps below
// hold them.
inline ExportArgument TextArgument(const char* text) {
  ExportArgument a;
  a.text = text;
  return a;
}
inline ExportArgument BufferArgument(char* buffer) {
  ExportArgument a;
  a.buffer = buffer;
  return a;
}
inline ExportArgument ValueArgument(int32_t value) {
  ExportArgument a;
  a.value = value;
  return a;
}
inline ExportArgument IntegerArgument(int32_t* integer) {
  ExportArgument a;
  a.integer = integer;
  return a;
}

// The gate of the entry's row, taken through the frame's enter steps: the connect result (> 0)
// with the API lock held, or 0 (refused, the lock released). Rows without an enter step give 0.
int32_t TakeExportGate(const ExportEntry& entry);
// The leave step of an export whose operation failed unexpectedly after its gate or the API lock
// was taken: LeaveApiCall(0), so that the lock is never kept by a call that ended; 0.
int32_t LeaveFailedExport() noexcept;

enum class ExportOutputTime : uint8_t { kBeforeGate, kOnRefusal };
// Writes into the caller's buffers what the entry writes at that time (null pointers skipped).
void WriteExportOutputs(const ExportEntry& entry, ExportOutputTime time,
                        const ExportArgument* arguments, int count);

// The not-executed line of a refused call into output (size bytes, always NUL-terminated):
// the entry's own format over the arguments, or "função NÃO executada: NAME(...)" built from
// them (texts in double quotes cut to their width, a missing text as "null", characters as
// %c with a blank for a missing one, integers as %d, outputs as 0x00, unused ones as "...").
// Returns the length written; 0 when the entry writes no line.
int FormatNotExecutedLine(const ExportEntry& entry, const ExportArgument* arguments, int count,
                          char* output, int size);
// A row whose arguments are all outputs, called with one of them missing, runs no operation: its
// call line (unless MuteCallLog), "ERRO: CODIGO  4 =  BUFFER NÃO PODE SER NULL", LastError -4 and
// FinishQuery(-2) into value; true then. Rows with inputs leave their outputs to their
// operations' own checks.
bool RefuseMissingOutput(const ExportEntry& entry, const ExportArgument* arguments, int count, int32_t* value);
// The call line of the operation behind the entry: "função:  NAME(...)" with the arguments as
// the not-executed line built from them shows them (one width per argument, the row's).
int FormatExportCallLine(const ExportEntry& entry, const ExportArgument* arguments, int count, char* output,
                         int size);
// That call line into the API log, unless MuteCallLog is set (the call runs inside another
// operation). The arguments are the export's, one for each letter of its row.
void LogExportCallLine(const ExportEntry& entry, std::initializer_list<ExportArgument> arguments);
