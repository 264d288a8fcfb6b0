// The exports of the document and day operations whose rows mark them as departing from the
// standard shape: the voucher text and the item discount keep the deferred register read out of
// their gate (their rows' keepread step), the TEF report text blocks the desktop's input around
// its operation, and the day closing's RFD step after the reduction runs in the leave step.
#include <cstdint>

#include "exports/export_shape.h"
#include "frame/api_frame.h"
#include "frame/the_device.h"
#include "operations/documents/day_control.h"
#include "operations/documents/mfd_receipt_operations.h"
#include "operations/documents/mfd_reports.h"
#include "operations/documents/nonfiscal_documents.h"
#include "support/message_box.h"
#include "veltecf_call.h"

extern "C" int32_t VELTECF_CALL ECF_FechaPortaSerial() noexcept;

extern "C" int32_t VELTECF_CALL ECF_UsaComprovanteNaoFiscalVinculado(const char* text) noexcept {
  return RunExport(RowOf(ExportRow::kECF_UsaComprovanteNaoFiscalVinculado), {TextArgument(text)},
                   [&] { return UsaComprovanteNaoFiscalVinculado(text); });
}

extern "C" int32_t VELTECF_CALL ECF_FechamentoDoDia() noexcept {
  return RunExport(RowOf(ExportRow::kECF_FechamentoDoDia), {}, [] { return FechamentoDoDia(); });
}

extern "C" int32_t VELTECF_CALL ECF_DescontoSobreItemVendido(const char* item, const char* type,
                                                             const char* value) noexcept {
  return RunExport(RowOf(ExportRow::kECF_DescontoSobreItemVendido),
                   {TextArgument(item), TextArgument(type), TextArgument(value)},
                   [&] { return DescontoSobreItemVendido(item, type, value); });
}

extern "C" int32_t VELTECF_CALL ECF_UsaRelatorioGerencialMFDTEF(const char* text) noexcept {
  return RunExport(RowOf(ExportRow::kECF_UsaRelatorioGerencialMFDTEF), {TextArgument(text)}, [&] {
    BlockUserInput(1);
    const int32_t result = UsaRelatorioGerencialMFDTEF(text);
    BlockUserInput(0);
    return result;
  });
}

// Its own gate and leave step (LastReturn untouched), then the whole port close with its own
// lock, then the reset that makes the next gated call return 0 and the one after it start anew.
extern "C" int32_t VELTECF_CALL ECF_ResetaImpressora() noexcept {
  const ExportEntry& row = RowOf(ExportRow::kECF_ResetaImpressora);
  int32_t value = 0;
  try {
    if (TakeExportGate(row) == 0) return ReturnExportNotExecuted(row, nullptr, 0);
  } catch (...) {
    return 0;
  }
  try {
    value = LeaveApiCall(ResetaImpressora());
  } catch (...) {
    return LeaveFailedExport();
  }
  ECF_FechaPortaSerial();
  ResetPending = 1;
  return value;
}
