// The exported entry points of the fiscal reports of the older command set: each takes the gate
// of its row of the export table, runs its operation and leaves through the frame's leave step.
#include <cstdint>

#include "exports/export_table.h"
#include "frame/api_frame.h"
#include "operations/operation_log.h"
#include "operations/sale/fiscal_reports.h"
#include "operations/sale/sale_document_core.h"
#include "veltecf_call.h"

namespace {

constexpr int kNotExecutedLineSize = 2048;

// The standard shape: gate (its not-executed line and "retorno: 0" on refusal), operation,
// LastReturn, leave step.
template <typename Operation>
int32_t RunExport(const char* name, const ExportArgument* arguments, int count,
                  Operation operation) noexcept {
  bool entered = false;
  try {
    const ExportEntry* entry = FindExport(name);
    if (entry == nullptr) return 0;
    if (TakeExportGate(*entry) <= 0) {
      char line[kNotExecutedLineSize];
      if (FormatNotExecutedLine(*entry, arguments, count, line, sizeof line) > 0) WriteLogText(line);
      return ReturnNotExecuted();
    }
    entered = true;
    LastReturn = operation();
    entered = false;
    return LeaveApiCall(LastReturn);
  } catch (...) {
    return entered ? LeaveFailedExport() : 0;
  }
}

}  // namespace

extern "C" {

int32_t VELTECF_CALL ECF_LeituraX() noexcept {
  return RunExport("ECF_LeituraX", nullptr, 0, [] { return LeituraX(); });
}

int32_t VELTECF_CALL ECF_LeituraXSerial() noexcept {
  return RunExport("ECF_LeituraXSerial", nullptr, 0, [] { return LeituraXSerial(); });
}

int32_t VELTECF_CALL ECF_LeituraMemoriaFiscalData(const char* startDate, const char* endDate) noexcept {
  const ExportArgument a[] = {TextArgument(startDate), TextArgument(endDate)};
  return RunExport("ECF_LeituraMemoriaFiscalData", a, 2,
                   [&] { return LeituraMemoriaFiscalData(startDate, endDate); });
}

int32_t VELTECF_CALL ECF_LeituraMemoriaFiscalReducao(const char* first, const char* last) noexcept {
  const ExportArgument a[] = {TextArgument(first), TextArgument(last)};
  return RunExport("ECF_LeituraMemoriaFiscalReducao", a, 2,
                   [&] { return LeituraMemoriaFiscalReducao(first, last); });
}

int32_t VELTECF_CALL ECF_LeituraMemoriaFiscalSerialData(const char* startDate, const char* endDate) noexcept {
  const ExportArgument a[] = {TextArgument(startDate), TextArgument(endDate)};
  return RunExport("ECF_LeituraMemoriaFiscalSerialData", a, 2,
                   [&] { return LeituraMemoriaFiscalSerialData(startDate, endDate); });
}

int32_t VELTECF_CALL ECF_LeituraMemoriaFiscalSerialReducao(const char* first, const char* last) noexcept {
  const ExportArgument a[] = {TextArgument(first), TextArgument(last)};
  return RunExport("ECF_LeituraMemoriaFiscalSerialReducao", a, 2,
                   [&] { return LeituraMemoriaFiscalSerialReducao(first, last); });
}

int32_t VELTECF_CALL ECF_ReducaoZ(const char* date, const char* time) noexcept {
  const ExportArgument a[] = {TextArgument(date), TextArgument(time)};
  return RunExport("ECF_ReducaoZ", a, 2, [&] { return ReducaoZ(date, time); });
}

int32_t VELTECF_CALL ECF_RelatorioGerencial(const char* text) noexcept {
  const ExportArgument a[] = {TextArgument(text)};
  return RunExport("ECF_RelatorioGerencial", a, 1, [&] { return RelatorioGerencial(text); });
}

int32_t VELTECF_CALL ECF_FechaRelatorioGerencial() noexcept {
  return RunExport("ECF_FechaRelatorioGerencial", nullptr, 0, [] { return FechaRelatorioGerencial(); });
}

}  // extern "C"
