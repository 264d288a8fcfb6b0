// The exports of the sale-document core's own small operations: the automatic Z switch and the
// NUL after fixed-width answers.
#include <cstdint>

#include "exports/export_table.h"
#include "frame/api_frame.h"
#include "operations/sale/sale_document_core.h"
#include "support/api_log.h"
#include "veltecf_call.h"

namespace {

// A call the gate refused: the export's not-executed line, then "retorno: 0".
int32_t NotExecuted(const char* name, const ExportArgument* arguments, int count) {
  const ExportEntry* entry = FindExport(name);
  char line[kLogLineSize];
  if (entry != nullptr && FormatNotExecutedLine(*entry, arguments, count, line, sizeof line) > 0) {
    WriteLogLine(line);
  }
  return ReturnNotExecuted();
}

}  // namespace

extern "C" int32_t VELTECF_CALL ECF_ZAUTO(const char* flag) noexcept {
  bool entered = false;
  try {
    if (EnterApiCall(0) <= 0) {
      ExportArgument arguments[1];
      arguments[0].text = flag;
      return NotExecuted("ECF_ZAUTO", arguments, 1);
    }
    entered = true;
    LastReturn = ZAUTO(flag);
    entered = false;
    return LeaveApiCall(LastReturn);
  } catch (...) {
    return entered ? LeaveFailedExport() : 0;
  }
}

// No line is written for it, not even the "retorno" line.
extern "C" int32_t VELTECF_CALL ECF_NULL(int32_t flag) noexcept {
  bool entered = false;
  try {
    if (EnterApiCallEx(3, 0) <= 0) {
      ExportArgument arguments[1];
      arguments[0].value = flag;
      return NotExecuted("ECF_NULL", arguments, 1);
    }
    entered = true;
    LastReturn = SetNulTerminatedOutput(flag);
    entered = false;
    return LeaveApiCall(LastReturn, true);
  } catch (...) {
    return entered ? LeaveFailedExport() : 0;
  }
}
