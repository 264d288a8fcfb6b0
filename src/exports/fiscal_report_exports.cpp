// The export of the Z reduction, whose row marks it as departing from the standard shape: the
// RFD step after a reduction runs in the leave step that the shape ends with.
#include <cstdint>

#include "exports/export_shape.h"
#include "operations/sale/fiscal_reports.h"
#include "veltecf_call.h"

extern "C" int32_t VELTECF_CALL ECF_ReducaoZ(const char* date, const char* time) noexcept {
  return RunExport(RowOf(ExportRow::kECF_ReducaoZ), {TextArgument(date), TextArgument(time)},
                   [&] { return ReducaoZ(date, time); });
}
