// The exports of the document and day operations whose rows mark them as departing from the
// standard shape: the voucher text keeps the deferred register read out of its gate (its row's
// keepread step), and the day closing's RFD step after the reduction runs in the leave step.
#include <cstdint>

#include "exports/export_shape.h"
#include "operations/documents/day_control.h"
#include "operations/documents/nonfiscal_documents.h"
#include "veltecf_call.h"

extern "C" int32_t VELTECF_CALL ECF_UsaComprovanteNaoFiscalVinculado(const char* text) noexcept {
  return RunExport(RowOf(ExportRow::kECF_UsaComprovanteNaoFiscalVinculado), {TextArgument(text)},
                   [&] { return UsaComprovanteNaoFiscalVinculado(text); });
}

extern "C" int32_t VELTECF_CALL ECF_FechamentoDoDia() noexcept {
  return RunExport(RowOf(ExportRow::kECF_FechamentoDoDia), {}, [] { return FechamentoDoDia(); });
}
