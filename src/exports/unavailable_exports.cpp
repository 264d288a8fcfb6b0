// The exports of settings and departments that no printer of the library offers: the shape of
// their rows around ReportFunctionUnavailable, with a line of their own after the gate. (The
// table-service exports, which write none, are generated from their rows.)
#include <cstdint>

#include "exports/export_shape.h"
#include "operations/operation_log.h"
#include "operations/sale/sale_document_core.h"
#include "veltecf_call.h"

namespace {

// The line, then the answer of an unavailable function (LastError -999) and value.
int32_t Unavailable(const char* line, int32_t value) {
  LogTextLine(line);
  const int32_t unavailable = ReportFunctionUnavailable(1);
  return value != 0 ? value : unavailable;
}

}  // namespace

// The three spacing settings answer 1 and leave LastReturn as it was (their rows say keeplast).
extern "C" int32_t VELTECF_CALL ECF_EspacoEntreLinhas(int32_t lines) noexcept {
  return RunExport(RowOf(ExportRow::kECF_EspacoEntreLinhas), {ValueArgument(lines)},
                   [] { return Unavailable("função:  ECF_EspacoEntreLinhas(...) inválida no ECF", 1); });
}

extern "C" int32_t VELTECF_CALL ECF_ForcaImpactoAgulhas(int32_t force) noexcept {
  return RunExport(RowOf(ExportRow::kECF_ForcaImpactoAgulhas), {ValueArgument(force)},
                   [] { return Unavailable("função:  ECF_ForcaImpactoAgulhas(...) inválida no ECF", 1); });
}

extern "C" int32_t VELTECF_CALL ECF_LinhasEntreCupons(int32_t lines) noexcept {
  return RunExport(RowOf(ExportRow::kECF_LinhasEntreCupons), {ValueArgument(lines)},
                   [] { return Unavailable("função:  ECF_LinhasEntreCupons(...) inválida no ECF", 1); });
}

extern "C" int32_t VELTECF_CALL ECF_NomeiaDepartamento(int32_t index, const char* name) noexcept {
  return RunExport(RowOf(ExportRow::kECF_NomeiaDepartamento), {ValueArgument(index), TextArgument(name)},
                   [] { return Unavailable("função:  ECF_NomeiaDepartamento(...) inválida no ECF", 0); });
}

// The output is emptied before the gate (its row's outputs).
extern "C" int32_t VELTECF_CALL ECF_VerificaDepartamentos(char* departments) noexcept {
  return RunExport(RowOf(ExportRow::kECF_VerificaDepartamentos), {BufferArgument(departments)},
                   [] { return Unavailable("função:  ECF_VerificaDepartamentos(...) inválida no ECF", 0); });
}

// The output holds "1" before the gate; the call clears LastError and answers 1.
extern "C" int32_t VELTECF_CALL ECF_VerificaEpromConectada(char* connected) noexcept {
  return RunExport(RowOf(ExportRow::kECF_VerificaEpromConectada), {BufferArgument(connected)}, [] {
    LogTextLine("função:  ECF_VerificaEpromConectada(\"1\")");
    ReportFunctionUnavailable(0);
    return 1;
  });
}
