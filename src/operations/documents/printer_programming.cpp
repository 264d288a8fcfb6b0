// Printer programming operations of the older set. The tax rate is brought into the printer's
// code here and added to the table the printer knows; the totaliser naming checks the printer's
// names and the [CNF] legends before it sends the new table.
#include "operations/documents/printer_programming.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "exports/export_table.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/legend_tables.h"
#include "frame/printer_identity.h"
#include "operations/documents/document_steps.h"
#include "operations/operation_log.h"
#include "protocol/command_table.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

using documents::Refuse;
using documents::Run;
using documents::Take;

namespace {

// Turns the older programming calls into printer commands or library settings. Arguments are
// checked first, and an unusable one ends the call through Refuse with nothing programmed. Run
// then hands the command to the device, and its outcome is read from the shared LastError, where a
// negative code is replaced by the operation's own code before FinishCommand builds the answer.
// Naming a totaliser also edits the legend table in memory, and the configuration file follows
// only after the printer accepted the name. The two rounding calls change a library option and
// send nothing.
constexpr int kCurrencySymbolOffset = 1;
constexpr int kNameColumns = 13;
constexpr int32_t kRateRefused = -14;
constexpr int32_t kNamingRefused = -34;
constexpr int32_t kFirstMatrixModel = 50;
constexpr int32_t kOldRoundingModel = 1;
constexpr int32_t kNoRoundingModel = 2;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Without a capacity record the letter is 0, which sorts below 'G' and 'H', so ProgramaAliquota
// then treats the printer as an old model with 15 rate indexes.
uint8_t ModelLetter() {
  const CapacityRecord* capacities = frame_device::Capacities();
  return capacities != nullptr ? capacities->ModelLetter : 0;
}

// The name without trailing blanks, compared regardless of case.
bool SameName(const char* a, const char* b) {
  char left[32];
  char right[32];
  CopyBounded(left, a, sizeof left - 1);
  CopyBounded(right, b, sizeof right - 1);
  TrimRight(left, left);
  TrimRight(right, right);
  return CompareNoCase(left, right) == 0;
}

// The [CNF] legends in memory: the name with its sign keeps its entry (others lose the index),
// otherwise the first free entry takes it. True when the table changed.
bool RecordCnfLegend(const char* name, char sign, int32_t index) {
  bool changed = false;
  int kept = -1;
  int free = -1;
  for (int i = 0; i < kLegendEntries; ++i) {
    LegendEntry& entry = CnfLegendTable[i];
    if (entry.name[0] == '\0') {
      if (free < 0) free = i;
      continue;
    }
    // A stored name without a sign counts as '+', while '&' stays a sign of its own and so matches
    // neither kind the caller passes. "-VALE" is compared as sign '-' and name "VALE".
    const char entrySign = entry.name[0] == '-' || entry.name[0] == '&' ? entry.name[0] : '+';
    const char* entryName =
        entry.name[0] == '-' || entry.name[0] == '+' || entry.name[0] == '&' ? entry.name + 1 : entry.name;
    // Only the first match is kept. A second entry of the same name that holds the index falls to
    // the branch below and loses it, so an index ends up on one entry at most.
    if (kept < 0 && entrySign == sign && SameName(entryName, name)) {
      kept = i;
      if (entry.index != index) {
        entry.index = static_cast<int8_t>(index);
        changed = true;
      }
    } else if (entry.index == index) {
      entry.index = kLegendNoNumber;
      changed = true;
    }
  }
  // With the table full nothing is added, yet the result can still be true because another entry
  // gave up the index.
  if (kept < 0 && free >= 0) {
    std::snprintf(CnfLegendTable[free].name, sizeof CnfLegendTable[free].name, "%c%.19s", sign, name);
    CnfLegendTable[free].index = static_cast<int8_t>(index);
    changed = true;
  }
  return changed;
}

}  // namespace

int32_t TaxRateCode(char* code, const char* rate, bool iss, int32_t limit) {
  code[0] = '\0';
  const char* p = rate;
  char prefix[4] = "";
  // An index in brackets within the first four characters: "[", blanks, the number, at most two
  // blanks, "]", at most two blanks.
  const char* bracket = nullptr;
  for (int i = 0; i < 4 && rate[i] != '\0'; ++i) {
    if (rate[i] == '[') {
      bracket = rate + i;
      break;
    }
  }
  if (bracket != nullptr) {
    p = bracket + 1;
    while (*p == ' ') ++p;
    int32_t number = 0;
    int digits = 0;
    // At most three digits are taken, so "[003]" is index 3, while in "[1234]" the 4 stands where
    // "]" is expected and the result is -2.
    for (; IsDigit(*p) && digits < 3; ++p, ++digits) number = number * 10 + (*p - '0');
    for (int i = 0; i < 2 && *p == ' '; ++i) ++p;
    if (digits == 0 || *p != ']') return -2;
    ++p;
    for (int i = 0; i < 2 && *p == ' '; ++i) ++p;
    if (!IsDigit(*p)) return -2;
    if (number < 1 || number > limit) return -3;
    // With the limits of 15 and 30 passed by ProgramaAliquota the remainder changes nothing; it
    // holds the index to the two digits that prefix has room for.
    std::snprintf(prefix, sizeof prefix, "%02d", static_cast<int>(number % 100));
  }
  if (!IsDigit(p[0])) return -1;
  char integer[3];
  const char* after = nullptr;
  // Exactly three digits mean one integer digit and two decimals: "750" becomes 07,50, while
  // "1800" has a fourth digit and becomes 18,00. The tests run left to right and stop at the
  // terminator, so a short text is not read past its end. A lone "7" fits no form and gives -1.
  const bool threeDigits = IsDigit(p[1]) && IsDigit(p[2]) && !IsDigit(p[3]) && p[3] != '.' && p[3] != ',';
  if (p[1] == '.' || p[1] == ',' || threeDigits) {
    integer[0] = '0';
    integer[1] = p[0];
    after = p + 1;
  } else if (IsDigit(p[1])) {
    integer[0] = p[0];
    integer[1] = p[1];
    after = p + 2;
  } else {
    return -1;
  }
  integer[2] = '\0';
  if (*after != '\0' && !IsDigit(*after) && *after != '.' && *after != ',') return -1;
  if (*after == '.' || *after == ',') ++after;
  char decimals[3] = {'0', '0', '\0'};
  // Decimals start as "00" and are overwritten from the left, so "7,5" gives 07,50. Digits after
  // the second are cut, not rounded: "7,559" gives 07,55.
  for (int i = 0; i < 2 && after[i] != '\0'; ++i) {
    if (!IsDigit(after[i])) return -1;
    decimals[i] = after[i];
  }
  // The code starts with a digit only when an index was given, which ProgramaAliquota relies on.
  // "[3]1800" gives "03T18,00%" for ICMS and "03S18,00%" for ISS.
  std::snprintf(code, 16, "%s%c%s,%s%%", prefix, iss ? 'S' : 'T', integer, decimals);
  return 1;
}

int32_t AlteraSimboloMoeda(const char* symbol) {
  ItemCancelMark = 0;
  // A missing symbol shows as "null" in full.
  char shown[5];
  Take(shown, sizeof shown, symbol != nullptr ? symbol : "null", symbol != nullptr ? 3 : 4);
  FormatText(
      LogLine, sizeof LogLine,
      "função:  ECF_AlteraSimboloMoeda(\"%s\") - não efetua a programação. Chamar a ASSISTÊNCIA TÉCNICA.",
      shown);
  WriteLogLine(LogLine);
  if (symbol != nullptr) {
    char field[5] = {};
    const size_t length = strnlen(symbol, 3);
    std::memcpy(field, symbol, length);
    // The '$' goes right after the symbol, and the zeroed field fills the rest of the four bytes:
    // "R" is stored as 'R', '$' and two zero bytes.
    field[length] = '$';
    StoreDocumentDataField(field, 4, DocumentData.headArea + kCurrencySymbolOffset);
  }
  LastError = kNotOffered;
  return kApiNotOffered;
}

int32_t NomeiaTotalizadorNaoSujeitoIcms(int32_t index, const char* legend) {
  LogExportCallLine(RowOf(ExportRow::kECF_NomeiaTotalizadorNaoSujeitoIcms),
                    {ValueArgument(index), TextArgument(legend)});
  if (legend == nullptr) return Refuse(70, "ERRO:  CODIGO 70  =  legenda igual a NULL");
  if (documents::OffLine("ECF_NomeiaTotalizadorNaoSujeitoIcms")) return FinishQuery(0);
  char blanks[21];
  Take(blanks, sizeof blanks, legend, 20);
  // An empty legend leaves this true as well, which is why the refusal also asks for the full
  // twenty characters.
  bool allBlank = true;
  for (const char* c = blanks; *c != '\0'; ++c) allBlank = allBlank && *c == ' ';
  if (allBlank && std::strlen(blanks) == 20)
    return Refuse(111, "ERRO:  CODIGO 111  =  NOME NÃO PODE SER ESPAÇOS");

  const char sign = legend[0] == '-' ? '-' : legend[0] == '+' ? '+' : 0;
  char name[32];
  Take(name, sizeof name, sign != 0 ? legend + 1 : legend, sizeof name - 1);
  char trimmed[32];
  TrimRight(trimmed, name);
  // The length is taken before trimming, so trailing blanks count: "VALE" followed by ten blanks
  // has 14 characters and is refused.
  if (std::strlen(name) > kNameColumns) {
    return Refuse(39, "ERRO:  CODIGO 39  =  LEGENDA EXCEDE LIMITE 13 CARACTERES");
  }
  if (CompareNoCase(trimmed, "SANGRIA") == 0) return Refuse(39, "ERRO:  CODIGO 39  =  LEGENDA == SANGRIA");
  if (CompareNoCase(trimmed, "SUPRIMENTO") == 0)
    return Refuse(39, "ERRO:  CODIGO 111  =  LEGENDA == SUPRIMENTO");

  LoadLegendSections(Settings().paths.legendIniPath);
  LastError = 0;
  // Only the low 16 bits count, so -1 is checked as 65535 and 65537 as 1.
  const int32_t legendIndex = index & 0xFFFF;
  char code[2] = {};
  char secondCode[2] = {};
  if (!LegendIndexToCode(code, secondCode, legendIndex)) {
    return Refuse(102, legendIndex == 0 ? "ERRO:  CODIGO 102  =  INDICE NÃO PODE SER ZERO"
                                        : "ERRO:  CODIGO 102  =  INDICE EXCEDE LIMITE MAX (LIM=28)");
  }
  const ParameterBlock* parameters = frame_device::Parameters();
  // Comparison and legend table know two kinds, and a legend without a sign counts as '+'. The
  // printer call gets the sign as given, 0 when there was none.
  const char kind = sign == '-' ? '-' : '+';
  for (int i = 0; parameters != nullptr && i < parameters->nonFiscalTotalizers.count; ++i) {
    const NonFiscalTotalizerEntry& entry = parameters->nonFiscalTotalizers.At(i);
    if (entry.name[0] == '\0') break;
    // Entries of the other direction are passed over before both tests, so the same name may exist
    // once as incoming and once as outgoing.
    if ((entry.sign == '-') != (kind == '-')) continue;
    char head[kNameColumns + 1];
    // Only the 13 name columns are compared, because the name sent below carries the index code
    // right after them.
    CopyBounded(head, entry.name, kNameColumns);
    const bool sameName = SameName(head, trimmed);
    const int32_t entryIndex = CnfLegendIndex(kLegendSourcePrinter, i, 30);
    // CnfLegendIndex counts from 0 and the caller's index from 1, so a found 4 matches legend
    // index 5.
    const bool sameCode = entryIndex != kLegendNoIndex && entryIndex + 1 == legendIndex;
    if (sameName && sameCode) {
      LogTextLine("AVISO: IGNORADO PORQUE TOTALIZADOR JÁ PROGRAMADO!");
      return FinishCommand();
    }
    if (sameName && entryIndex != kLegendNoIndex) {
      return Refuse(6, "ERRO:  CODIGO 6  =  TOTALIZADOR JÁ PROGRAMADO/NÚMERO INVÁLIDO");
    }
    if (!sameName && sameCode)
      return Refuse(6, "ERRO:  CODIGO 6  =  JÁ EXISTE TOTALIZADOR COM O ÍNDICE INFORMADO");
  }
  // The table in memory changes before the command is sent; changed decides afterwards whether the
  // file has to be written.
  const bool changed = RecordCnfLegend(trimmed, kind, legendIndex);

  char printerName[kNameColumns + 4];
  // The name is padded or cut to 13 columns so that the code lands in column 14 and a second code
  // character, if there is one, in column 15.
  std::snprintf(printerName, sizeof printerName, "%-13.13s%c", trimmed, code[0]);
  if (secondCode[0] != '\0') {
    const size_t at = std::strlen(printerName);
    printerName[at] = secondCode[0];
    printerName[at + 1] = '\0';
  }
  Run(0, [&](DeviceFacade& d) { return d.NomeiaTotalizadorNaoSujeitoIcms(printerName, sign); });
  if (LastError < 0) LastError = kNamingRefused;
  if (LastError == 0 && changed &&
      (CnfLegendTable[0].name[0] != '\0' || ReportLegendTable[0].name[0] != '\0')) {
    RewriteLegendSections(kLegendKindCnf, Settings().paths.legendIniPath);
    RewriteLegendSections(kLegendKindReports, Settings().paths.legendIniPath);
  }
  return FinishCommand();
}

int32_t ProgramaAliquota(const char* rate, int32_t kind) {
  const int32_t limit = ModelLetter() < 'H' ? 15 : 30;
  LogExportCallLine(RowOf(ExportRow::kECF_ProgramaAliquota), {TextArgument(rate), ValueArgument(kind)});
  if (rate == nullptr) return Refuse(195, "ERRO:  CODIGO 195  =  TAXA NÃO PODE SER NULL");
  const bool oldModel = ModelLetter() < 'G';
  // The registers are read before the rate is parsed, so a printer that does not answer ends the
  // call here, even when the rate is malformed too.
  Run(0, [&](DeviceFacade& d) { return d.ReadRegisters(oldModel ? "DE" : "D15E15"); });
  if (LastError != 0) return FinishQuery(0);
  char text[17];
  Take(text, sizeof text, rate, 16);
  char code[24];
  const int32_t r = TaxRateCode(code, text, (kind & 1) != 0, limit);
  if (r == -2 || r == -3)
    return Refuse(195, "ERRO:  CODIGO 195  =  INDICE INVALIDO (caracter '[' encontrado)");
  if (r != 1) return Refuse(195, "ERRO:  CODIGO 195  =  TAXA INVALIDA");
  // A leading digit is the index prefix of TaxRateCode; models below 'G' are refused here, before
  // anything is programmed.
  if (oldModel && IsDigit(code[0])) {
    LogTextLine("ERRO: ECF nao reconhece indice - atualizar programa da impressora ECF");
    LastError = kNotOffered;
    return kApiNotOffered;
  }
  Run(kCommandTaxRates, [&](DeviceFacade& d) { return d.ProgramaAliquota(code); });
  if (LastError < 0) LastError = kRateRefused;
  return FinishCommand();
}

int32_t ProgramaArredondamento() {
  const int32_t model = ModelCode();
  if (frame_device::OnLineWord() == 0 || model == 0) {
    LogTextLine("ERRO DE COMUNICAÇÃO - ECF_ProgramaArredondamento()");
    LastError = kCodePortError;
    return FinishQuery(0);
  }
  char firmware[16] = "";
  DeviceFacade* device = frame_device::Device();
  if (device != nullptr && device->block != nullptr) {
    CopyTrimmedN(firmware, device->block->identification.firmwareVersion, sizeof firmware - 1);
  }
  // Three cases have no ABNT rounding: model 1 with exactly this firmware, model 2, and models
  // from 50 up. Without a device block the firmware text stays empty, so model 1 passes. A refusal
  // leaves the option as it was.
  if ((model == kOldRoundingModel && std::strcmp(firmware, "01.00.04") == 0) || model == kNoRoundingModel ||
      model >= kFirstMatrixModel) {
    LogTextLine("função:  ECF_ProgramaArredondamento() ABNT não implementado!");
    LastError = kNotOffered;
    return kApiNotOffered;
  }
  LogTextLine("função:  ECF_ProgramaArredondamento() ABNT");
  Settings().options.abntRounding = 1;
  LastError = 0;
  return FinishQuery(1);
}

int32_t ProgramaTruncamento() {
  LogTextLine("função:  ECF_ProgramaTruncamento() - arredondamento ABNT desabilitado");
  // Clears the option that ProgramaArredondamento sets. It needs no printer and so answers 1
  // whatever the connection state.
  Settings().options.abntRounding = 0;
  LastError = 0;
  return FinishQuery(1);
}

int32_t ProgramaHorarioVerao() {
  LogCallLine("função:  ECF_ProgramaHorarioVerao()");
  DeviceFacade* device = frame_device::Device();
  // The direction comes from the clock record held in memory, so that record must be current for
  // the switch to go the right way. Without a record the call asks to enter daylight saving.
  const bool on = device != nullptr && device->block != nullptr && device->block->clock.daylightSaving != 0;
  Run(kCommandDaylightSaving,
      [on](DeviceFacade& d) { return on ? d.SaiHorarioVerao() : d.EntraHorarioVerao(); });
  return FinishCommand();
}
