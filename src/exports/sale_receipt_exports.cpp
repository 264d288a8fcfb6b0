// The exported entry points of the sale receipt operations: each takes the gate of its row of
// the export table, runs its operation and leaves through the frame's leave step.
#include <cstdint>

#include "exports/export_table.h"
#include "frame/api_frame.h"
#include "operations/operation_log.h"
#include "operations/sale/sale_document_core.h"
#include "operations/sale/sale_receipt_operations.h"
#include "protocol/mfd_register_replies.h"
#include "veltecf_call.h"

namespace {

constexpr int kNotExecutedLineSize = 2048;

// Ends a refused call: the line is logged only if the formatter produced text, while the value
// returned comes from ReturnNotExecuted in either case.
int32_t NotExecuted(const ExportEntry& entry, const ExportArgument* arguments, int count) {
  char line[kNotExecutedLineSize];
  if (FormatNotExecutedLine(entry, arguments, count, line, sizeof line) > 0) WriteLogText(line);
  return ReturnNotExecuted();
}

// The standard shape: gate, operation, LastReturn, leave step. keepDeferredRead: the sale items
// keep a pending deferred register read out of their own gate.
template <typename Operation>
int32_t RunExport(const char* name, const ExportArgument* arguments, int count, Operation operation,
                  bool keepDeferredRead = false) noexcept {
  // Tells the handler whether the gate is held. An exception in the operation leaves through
  // LeaveFailedExport; one before the gate is passed, or after the flag is cleared, just answers
  // 0.
  bool entered = false;
  try {
    const ExportEntry* entry = FindExport(name);
    // A name missing from the export table answers 0 with no gate, no log line and no operation.
    if (entry == nullptr) return 0;
    // Saved before the gate, since the flag is cleared below and its old value is needed on both
    // the refused and the normal way out.
    const uint8_t savedDeferred = DeferredRegisterRead.armed;
    // With the flag down, the gate finds no pending read to carry out in front of a sale item.
    // Clearing it after the gate would be too late.
    if (keepDeferredRead) DeferredRegisterRead.armed = 0;
    if (TakeExportGate(*entry) == 0) {
      // A refused item must leave the pending read as it was, so the saved value goes back before
      // returning.
      if (keepDeferredRead) DeferredRegisterRead.armed = savedDeferred;
      return NotExecuted(*entry, arguments, count);
    }
    entered = true;
    const int32_t value = operation();
    entered = false;
    // Only a read that was pending beforehand is armed again: 1 before the call is 0 through gate
    // and operation, then 1. If it was 0, whatever the operation left stays.
    if (keepDeferredRead && savedDeferred == 1) DeferredRegisterRead.armed = 1;
    // Set before the leave step, with the same value that is handed to it.
    LastReturn = value;
    return LeaveApiCall(value);
  } catch (...) {
    return entered ? LeaveFailedExport() : 0;
  }
}

}  // namespace

extern "C" {

// The pattern of the exports below: the array describes the arguments for a not-executed line, and
// the lambda passes the same pointers to the operation. Capturing by reference is sound because
// RunExport calls it before returning. The last parameter is left out, so a pending register read
// stays visible to the gate.
int32_t VELTECF_CALL ECF_AbreCupom(const char* consumerId) noexcept {
  const ExportArgument a[] = {TextArgument(consumerId)};
  return RunExport("ECF_AbreCupom", a, 1, [&] { return AbreCupom(consumerId); });
}

int32_t VELTECF_CALL ECF_AumentaDescricaoItem(const char* description) noexcept {
  const ExportArgument a[] = {TextArgument(description)};
  return RunExport("ECF_AumentaDescricaoItem", a, 1, [&] { return AumentaDescricaoItem(description); });
}

int32_t VELTECF_CALL ECF_UsaUnidadeMedida(const char* unit) noexcept {
  const ExportArgument a[] = {TextArgument(unit)};
  return RunExport("ECF_UsaUnidadeMedida", a, 1, [&] { return UsaUnidadeMedida(unit); });
}

int32_t VELTECF_CALL ECF_VendeItem(const char* code, const char* description, const char* tax,
                                   const char* quantityType, const char* quantity, int32_t priceDecimals,
                                   const char* price, const char* discountType,
                                   const char* discount) noexcept {
  // Entries follow the parameter order and number nine, the count given below; a change to the
  // signature must change the array, the count and the call together. The decimals are the one
  // entry passed by value.
  const ExportArgument a[] = {
      TextArgument(code),         TextArgument(description),  TextArgument(tax),
      TextArgument(quantityType), TextArgument(quantity),     ValueArgument(priceDecimals),
      TextArgument(price),        TextArgument(discountType), TextArgument(discount)};
  // The trailing true marks this as a sale item, so a pending deferred read is held back from its
  // gate and armed again afterwards.
  return RunExport(
      "ECF_VendeItem", a, 9,
      [&] {
        return VendeItem(code, description, tax, quantityType, quantity, priceDecimals, price, discountType,
                         discount);
      },
      true);
}

// Price comes before quantity here, the reverse of ECF_VendeItem. Both are plain text pointers, so
// the compiler would not notice a swap.
int32_t VELTECF_CALL ECF_VendeItemDepartamento(const char* code, const char* description, const char* tax,
                                               const char* price, const char* quantity, const char* surcharge,
                                               const char* discount, const char* department,
                                               const char* unit) noexcept {
  const ExportArgument a[] = {TextArgument(code),     TextArgument(description), TextArgument(tax),
                              TextArgument(price),    TextArgument(quantity),    TextArgument(surcharge),
                              TextArgument(discount), TextArgument(department),  TextArgument(unit)};
  // The other export that holds back a pending read; cancelling an item does not.
  return RunExport(
      "ECF_VendeItemDepartamento", a, 9,
      [&] {
        return VendeItemDepartamento(code, description, tax, price, quantity, surcharge, discount, department,
                                     unit);
      },
      true);
}

int32_t VELTECF_CALL ECF_CancelaItemAnterior() noexcept {
  // With no arguments the array is null and the count 0, so the formatter has no entry to read.
  return RunExport("ECF_CancelaItemAnterior", nullptr, 0, [] { return CancelaItemAnterior(); });
}

int32_t VELTECF_CALL ECF_CancelaItemGenerico(const char* item) noexcept {
  const ExportArgument a[] = {TextArgument(item)};
  return RunExport("ECF_CancelaItemGenerico", a, 1, [&] { return CancelaItemGenerico(item); });
}

int32_t VELTECF_CALL ECF_CancelaCupom() noexcept {
  return RunExport("ECF_CancelaCupom", nullptr, 0, [] { return CancelaCupom(); });
}

int32_t VELTECF_CALL ECF_IniciaFechamentoCupom(const char* adjustment, const char* type,
                                               const char* value) noexcept {
  const ExportArgument a[] = {TextArgument(adjustment), TextArgument(type), TextArgument(value)};
  // The count of 3 is written by hand and must match the array, since only a pointer reaches
  // RunExport.
  return RunExport("ECF_IniciaFechamentoCupom", a, 3,
                   [&] { return IniciaFechamentoCupom(adjustment, type, value); });
}

int32_t VELTECF_CALL ECF_EfetuaFormaPagamento(const char* form, const char* value) noexcept {
  const ExportArgument a[] = {TextArgument(form), TextArgument(value)};
  return RunExport("ECF_EfetuaFormaPagamento", a, 2, [&] { return EfetuaFormaPagamento(form, value); });
}

int32_t VELTECF_CALL ECF_EfetuaFormaPagamentoImpAntiga(const char* form, const char* value) noexcept {
  const ExportArgument a[] = {TextArgument(form), TextArgument(value)};
  // Same arguments as ECF_EfetuaFormaPagamento, but its own row name and operation, so the two
  // must not be merged.
  return RunExport("ECF_EfetuaFormaPagamentoImpAntiga", a, 2,
                   [&] { return EfetuaFormaPagamentoImpAntiga(form, value); });
}

int32_t VELTECF_CALL ECF_EfetuaFormaPagamentoDescricaoForma(const char* form, const char* value,
                                                            const char* description) noexcept {
  // The description comes last, after the value, in the array and the call alike.
  const ExportArgument a[] = {TextArgument(form), TextArgument(value), TextArgument(description)};
  return RunExport("ECF_EfetuaFormaPagamentoDescricaoForma", a, 3,
                   [&] { return EfetuaFormaPagamentoDescricaoForma(form, value, description); });
}

int32_t VELTECF_CALL ECF_TerminaFechamentoCupom(const char* message) noexcept {
  const ExportArgument a[] = {TextArgument(message)};
  return RunExport("ECF_TerminaFechamentoCupom", a, 1, [&] { return TerminaFechamentoCupom(message); });
}

int32_t VELTECF_CALL ECF_FechaCupom(const char* form, const char* adjustment, const char* type,
                                    const char* adjustmentValue, const char* paidValue,
                                    const char* message) noexcept {
  const ExportArgument a[] = {TextArgument(form),      TextArgument(adjustment),
                              TextArgument(type),      TextArgument(adjustmentValue),
                              TextArgument(paidValue), TextArgument(message)};
  // Adjustment value and paid value are neighbouring texts of the same type; their order has to
  // agree in the signature, the array and this call.
  return RunExport("ECF_FechaCupom", a, 6,
                   [&] { return FechaCupom(form, adjustment, type, adjustmentValue, paidValue, message); });
}

int32_t VELTECF_CALL ECF_FechaCupomResumido(const char* form, const char* message) noexcept {
  const ExportArgument a[] = {TextArgument(form), TextArgument(message)};
  return RunExport("ECF_FechaCupomResumido", a, 2, [&] { return FechaCupomResumido(form, message); });
}

int32_t VELTECF_CALL ECF_EstornoFormasPagamento(const char* origin, const char* destination,
                                                const char* value) noexcept {
  const ExportArgument a[] = {TextArgument(origin), TextArgument(destination), TextArgument(value)};
  // Origin precedes destination in the array and the call; exchanging them would still compile but
  // reverse what the operation receives.
  return RunExport("ECF_EstornoFormasPagamento", a, 3,
                   [&] { return EstornoFormasPagamento(origin, destination, value); });
}

}  // extern "C"
