// The one shape of an export's body, run from its row of the export table: the outputs written
// before the gate, the gate, the operation with its value kept in LastReturn, the leave step; on
// a refusal the outputs of a refused call, the not-executed line and "retorno: 0".
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "exports/export_table.h"
#include "frame/api_frame.h"
#include "operations/operation_log.h"
#include "support/api_log.h"

// A refused call: the row's not-executed line (unless it has none), then "retorno: 0"; 0. The
// caller does not hold the lock, so its line is built and written in its own buffer ("%%" read
// as "%", as WriteLogText does), never in the lock holder's shared LogLine.
inline int32_t ReturnExportNotExecuted(const ExportEntry& row, const ExportArgument* arguments, int count) {
  char line[kLogLineSize];
  if (FormatNotExecutedLine(row, arguments, count, line, sizeof line) > 0) {
    size_t out = 0;
    for (const char* p = line; *p != '\0'; ++p) {
      if (p[0] == '%' && p[1] == '%') ++p;
      line[out++] = *p;
    }
    line[out] = '\0';
    WriteLogLine(line);
  }
  return ReturnNotExecuted();
}

// The arguments are those of the export in their order, one for each letter of the row (an
// unused one as ExportArgument{}). An operation that fails unexpectedly after the gate leaves
// the call with 0, so that the lock is never kept by a call that ended.
template <typename Operation>
int32_t RunExport(const ExportEntry& row, std::initializer_list<ExportArgument> arguments,
                  Operation operation) noexcept {
  const ExportArgument* argument = arguments.begin();
  const int count = static_cast<int>(arguments.size());
  const bool keepDeferredRead = row.steps == ExportSteps::kKeepDeferredRead;
  bool entered = false;
  try {
    WriteExportOutputs(row, ExportOutputTime::kBeforeGate, argument, count);
    // The gate holds the deferred read back under the lock (the shared flag is the lock holder's
    // until then) and keeps what it found.
    KeepDeferredRead().keep = keepDeferredRead;
    const int32_t gate = TakeExportGate(row);
    KeepDeferredRead().keep = false;
    if (gate == 0) {
      WriteExportOutputs(row, ExportOutputTime::kOnRefusal, argument, count);
      return ReturnExportNotExecuted(row, argument, count);
    }
    const uint8_t savedDeferred = KeepDeferredRead().savedArmed;
    entered = true;
    int32_t value = 0;
    if (!RefuseMissingOutput(row, argument, count, &value)) value = operation();
    entered = false;
    if (keepDeferredRead && savedDeferred == 1) DeferredRegisterRead.armed = 1;
    if (row.steps != ExportSteps::kKeepLastReturn) LastReturn = value;
    return LeaveApiCall(value, row.steps == ExportSteps::kQuietLeave);
  } catch (...) {
    if (!entered) return 0;
    if (row.steps != ExportSteps::kKeepLastReturn) LastReturn = 0;
    return LeaveFailedExport();
  }
}
