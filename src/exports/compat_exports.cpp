// The Z reduction with date and time of the compatibility entry points, whose row departs from
// the standard shape as the Z reduction's does: the RFD step after a reduction belongs to the
// leave step that the shape ends with.
#include <cstdint>

#include "exports/export_shape.h"
#include "operations/compat/compatibility_entries.h"
#include "veltecf_call.h"

extern "C" int32_t VELTECF_CALL ECF_ReducaoZAjustaDataHora(const char* date, const char* time) noexcept {
  return RunExport(RowOf(ExportRow::kECF_ReducaoZAjustaDataHora), {TextArgument(date), TextArgument(time)},
                   [&] { return ReducaoZAjustaDataHora(date, time); });
}
