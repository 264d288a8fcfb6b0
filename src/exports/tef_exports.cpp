// The card-payment (TEF) exports, whose rows depart from the standard shape by the desktop's
// keyboard-and-mouse lock around their operations: the TEF mode's start locks it and its end
// releases it, the voucher and report texts hold it while they print, and the response-file
// printing, the wait for a file and the lock export follow the caller's lock flag ('1' locks).
#include <cstdint>

#include "exports/export_shape.h"
#include "operations/tef/tef_printing.h"
#include "support/message_box.h"
#include "veltecf_call.h"

namespace {

// With a lock flag given: the lock set ('1') or released before the operation; true when it was
// set, so that it is released again afterwards.
bool LockByFlag(const char* lock) {
  if (lock == nullptr) return false;
  const bool locked = lock[0] == '1';
  BlockUserInput(locked ? 1 : 0);
  return locked;
}

template <typename Operation>
int32_t WithFlaggedLock(const char* lock, Operation operation) {
  const bool locked = LockByFlag(lock);
  const int32_t result = operation();
  if (locked) BlockUserInput(0);
  return result;
}

template <typename Operation>
int32_t WithLockHeld(Operation operation) {
  BlockUserInput(1);
  const int32_t result = operation();
  BlockUserInput(0);
  return result;
}

}  // namespace

extern "C" int32_t VELTECF_CALL ECF_IniciaModoTEF() noexcept {
  return RunExport(RowOf(ExportRow::kECF_IniciaModoTEF), {}, [] {
    const int32_t result = IniciaModoTEF();
    BlockUserInput(1);
    return result;
  });
}

extern "C" int32_t VELTECF_CALL ECF_FinalizaModoTEF() noexcept {
  return RunExport(RowOf(ExportRow::kECF_FinalizaModoTEF), {}, [] {
    const int32_t result = FinalizaModoTEF();
    BlockUserInput(0);
    return result;
  });
}

extern "C" int32_t VELTECF_CALL ECF_TEF_TravarTeclado(const char* lock) noexcept {
  return RunExport(RowOf(ExportRow::kECF_TEF_TravarTeclado), {TextArgument(lock)}, [&] {
    LockByFlag(lock);
    return TEF_TravarTeclado(lock);
  });
}

extern "C" int32_t VELTECF_CALL ECF_UsaComprovanteNaoFiscalVinculadoTEF(const char* text) noexcept {
  return RunExport(RowOf(ExportRow::kECF_UsaComprovanteNaoFiscalVinculadoTEF), {TextArgument(text)},
                   [&] { return WithLockHeld([&] { return UsaComprovanteNaoFiscalVinculadoTEF(text); }); });
}

extern "C" int32_t VELTECF_CALL ECF_RelatorioGerencialTEF(const char* text) noexcept {
  return RunExport(RowOf(ExportRow::kECF_RelatorioGerencialTEF), {TextArgument(text)},
                   [&] { return WithLockHeld([&] { return RelatorioGerencialTEF(text); }); });
}

extern "C" int32_t VELTECF_CALL ECF_TEF_ImprimirRespostaCartao(const char* file, const char* form,
                                                               const char* lock, const char* value) noexcept {
  return RunExport(RowOf(ExportRow::kECF_TEF_ImprimirRespostaCartao),
                   {TextArgument(file), TextArgument(form), TextArgument(lock), TextArgument(value)}, [&] {
                     return WithFlaggedLock(
                         lock, [&] { return TEF_ImprimirRespostaCartao(file, form, lock, value); });
                   });
}

extern "C" int32_t VELTECF_CALL ECF_TEF_ImprimirResposta(const char* file, const char* form,
                                                         const char* lock) noexcept {
  return RunExport(RowOf(ExportRow::kECF_TEF_ImprimirResposta),
                   {TextArgument(file), TextArgument(form), TextArgument(lock)}, [&] {
                     return WithFlaggedLock(lock, [&] { return TEF_ImprimirResposta(file, form, lock); });
                   });
}

extern "C" int32_t VELTECF_CALL ECF_TEF_EsperarArquivo(const char* file, const char* seconds,
                                                       const char* lock) noexcept {
  return RunExport(RowOf(ExportRow::kECF_TEF_EsperarArquivo),
                   {TextArgument(file), TextArgument(seconds), TextArgument(lock)}, [&] {
                     return WithFlaggedLock(lock, [&] { return TEF_EsperarArquivo(file, seconds, lock); });
                   });
}
