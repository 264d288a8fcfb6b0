// The refusal table: one row per export of a feature the printers do not offer, with its line
// and how it answers.
#include "operations/compat/refusal_entries.h"

#include <cstddef>

#include "frame/result_mapping.h"
#include "operations/operation_log.h"

namespace {

// How a refusal ends. The choice decides the returned number and whether FinishQuery runs; the log
// line and LastError are the same for each of them, because AnswerRefusal sets both before it
// looks at this value.
enum class Answer : uint8_t {
  kNotOffered,          // -30, LastMessage untouched
  kNotOfferedFinished,  // FinishQuery(-30), which also fills LastMessage
  kOneFinished,         // FinishQuery(1): 1
  kOne,                 // 1, directly
};

// One refused export. The entry field is not needed for the lookup, which goes by position; it is
// there so that the compile-time check below can prove that the position is right.
struct RefusalRow {
  RefusalEntry entry;
  // Complete text, passed to the log with no arguments: the "(...)" in a line is printed as it
  // stands and does not stand for values.
  const char* line;
  Answer answer;
};

// The index of a row is the numeric value of its entry. A new export therefore needs its
// enumerator before kCount and its row at the same place here; appending to just one of the two
// stops the build.
constexpr RefusalRow kRefusals[] = {
    {RefusalEntry::kUFProprietarioMFD, "função:  ECF_UFProprietarioMFD(...) inválida no ECF",
     Answer::kNotOffered},
    {RefusalEntry::kConfiguraHorarioVerao, "função:  ECF_ConfiguraHorarioVerao(...) inválida no ECF",
     Answer::kNotOffered},
    {RefusalEntry::kEqualizaFormasPgto, "função:  ECF_EqualizaFormasPgto() inválida no ECF",
     Answer::kNotOfferedFinished},
    {RefusalEntry::kProgramaVinculados, "função:  ECF_ProgramaVinculados() inválida no ECF",
     Answer::kNotOfferedFinished},
    {RefusalEntry::kProgramaPgtoSemVincular, "função:  ECF_ProgramaPgtoSemVincular() inválida no ECF",
     Answer::kNotOfferedFinished},
    {RefusalEntry::kCfgImpEstGavVendas, "função:  ECF_CfgImpEstGavVendas() inválida no ECF",
     Answer::kNotOffered},
    {RefusalEntry::kCfgLeituraXAuto, "função:  ECF_CfgLeituraXAuto() inválida no ECF", Answer::kNotOffered},
    {RefusalEntry::kCfgCalcArredondamento, "função:  ECF_CfgCalcArredondamento() inválida no ECF",
     Answer::kNotOffered},
    {RefusalEntry::kCfgSensorAut, "função:  ECF_CfgSensorAut() inválida no ECF", Answer::kNotOffered},
    {RefusalEntry::kCfgEspacamentoCupons, "função:  ECF_CfgEspacamentoCupons() inválida no ECF",
     Answer::kNotOffered},
    {RefusalEntry::kCfgHoraMinReducaoZ, "função:  ECF_CfgHoraMinReducaoZ() inválida no ECF",
     Answer::kNotOffered},
    {RefusalEntry::kCfgLimiarNearEnd, "função:  ECF_CfgLimiarNearEnd() inválida no ECF", Answer::kNotOffered},
    {RefusalEntry::kCodigoBarrasCODE128MFD, "função:  ECF_CodigoBarrasCODE128MFD() - inválida no ECF",
     Answer::kNotOffered},
    {RefusalEntry::kCodigoBarrasCODE93MFD, "função:  ECF_CodigoBarrasCODE93MFD() - inválida no ECF",
     Answer::kNotOffered},
    {RefusalEntry::kCodigoBarrasISBNMFD, "função:  ECF_CodigoBarrasISBNMFD(...) - inválida no ECF",
     Answer::kNotOffered},
    {RefusalEntry::kCodigoBarrasMSIMFD, "função:  ECF_CodigoBarrasMSIMFD(...) - inválida no ECF",
     Answer::kNotOffered},
    {RefusalEntry::kCodigoBarrasPLESSEYMFD, "função:  ECF_CodigoBarrasPLESSEYMFD(...) - inválida no ECF",
     Answer::kNotOffered},
    {RefusalEntry::kAbreBilhetePassagemMFD, "função:  ECF_AbreBilhetePassagemMFD(...) - inválida no ECF",
     Answer::kNotOffered},
    {RefusalEntry::kTerminaFechamentoCupomCodigoBarrasMFD,
     "função:  ECF_TerminaFechamentoCupomCodigoBarrasMFD(...) inválida no ECF", Answer::kNotOffered},
    {RefusalEntry::kImprimeClicheMFD, "função:  ECF_ImprimeClicheMFD() - inválida no ECF",
     Answer::kOneFinished},
    {RefusalEntry::kAtivaDesativaAlinhamentoEsquerdaMFD,
     "função:  ECF_AtivaDesativaAlinhamentoEsquerdaMFD(...) inválida no ECF", Answer::kOne},
    {RefusalEntry::kAtivaDesativaTratamentoONOFFLineMFD,
     "função:  ECF_AtivaDesativaTratamentoONOFFLineMFD(...) inválida no ECF", Answer::kOne},
    {RefusalEntry::kLeituraInformacaoUltimoDoc, "função:  ECF_LeituraInformacaoUltimoDoc() inválida no ECF",
     Answer::kNotOffered},
    {RefusalEntry::kLeituraInformacaoUltimosCNF, "função:  ECF_LeituraInformacaoUltimosCNF() inválida no ECF",
     Answer::kNotOffered},
};
// Catches a missing or surplus row: with 24 enumerators before kCount, the table must have 24
// rows.
static_assert(sizeof kRefusals / sizeof kRefusals[0] == static_cast<size_t>(RefusalEntry::kCount),
              "one row per refusal entry");

// The size check alone would accept two exchanged rows. If rows 5 and 6 changed places, row 5
// would carry entry 6 and the result would be false at i = 5.
constexpr bool RowsInEntryOrder() {
  for (size_t i = 0; i < sizeof kRefusals / sizeof kRefusals[0]; ++i) {
    if (static_cast<size_t>(kRefusals[i].entry) != i) return false;
  }
  return true;
}
static_assert(RowsInEntryOrder(), "rows in the order of their entries");

}  // namespace

// The entry is used as an index without a range check, so callers must pass a real enumerator;
// kCount is a size and has no row.
int32_t AnswerRefusal(RefusalEntry entry) {
  const RefusalRow& row = kRefusals[static_cast<size_t>(entry)];
  LogTextLine(row.line);
  // Set before the answer is chosen, so that FinishQuery already finds it, and set even for the
  // rows that answer 1: a caller that looks only at the return value does not notice those
  // refusals.
  LastError = kNotOffered;
  // There is no default case, so an Answer added later without a case of its own would end in the
  // plain 1 below.
  switch (row.answer) {
    case Answer::kNotOffered:
      return kApiNotOffered;
    case Answer::kNotOfferedFinished:
      return FinishQuery(kApiNotOffered);
    case Answer::kOneFinished:
      return FinishQuery(1);
    case Answer::kOne:
      break;
  }
  return 1;
}
