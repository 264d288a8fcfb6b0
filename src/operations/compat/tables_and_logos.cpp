// Tables, logos, cliché and parameters: the operations over the device's table programming, its
// logo conversion and its parameter commands.
#include "operations/compat/tables_and_logos.h"

#include <cstring>
#include <memory>

#include "fiscalfiles/zreport_data_files.h"
#include "frame/legend_tables.h"
#include "operations/compat/compat_steps.h"
#include "operations/operation_log.h"
#include "operations/sale/consumer_footers.h"
#include "operations/sale/sale_document_core.h"
#include "protocol/command_table.h"
#include "records/records_lock.h"
#include "settings/settings.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

namespace {

constexpr uint16_t kTechnicalIntervention = 3;
// A fiscal receipt gets its own message in ErasureRefusal; other open kinds share a general one.
constexpr uint16_t kFiscalReceiptOpen = 2;
constexpr int32_t kAwaitingConfirmation = 99;
constexpr int32_t kCommandNotOffered = 49;
constexpr int32_t kOutsideIntervention = -10;
constexpr int32_t kDocumentOpen = -11;
constexpr int kTotalWidth = 14;

// The cliché fields as the printer's layout takes them.
constexpr int32_t kClicheNameField = 71;
// Room for 280 characters and the terminator, as the two name fields have room for 70.
constexpr int32_t kClicheAddressField = 281;

// Null both without a device and with a device that has no records yet, so callers need a single
// test. The pointer is fetched without a hold; callers take RecordsHold before they read through
// it.
const DeviceSnapshot* Block() {
  DeviceFacade* device = compat::Device();
  return device != nullptr ? device->block : nullptr;
}

// "%014.14s" of the digits of a total of the totals record.
template <size_t N>
void TotalText(char* target, size_t size, const char (&field)[N]) {
  // One more than the field, since a field filled to its last character has no terminator of its
  // own. The loop stops at N or at the first NUL, and "1.234,56" leaves "123456".
  char digits[N + 1];
  size_t n = 0;
  for (size_t i = 0; i < N && field[i] != '\0'; ++i) {
    if (field[i] >= '0' && field[i] <= '9') digits[n++] = field[i];
  }
  digits[n] = '\0';
  // Standard printf leaves the 0 flag undefined for %s, so this format belongs to FormatText and
  // must not be moved to snprintf.
  FormatText(target, size, "%014.14s", digits);
}

// The numbers are the slots of both totalizer arrays in the totals record, so they cannot be
// renumbered freely.
enum class TotalKind { kSurcharges = 0, kDiscounts = 1, kCancellations = 2 };

// Shared by the three total entries, which differ only in the logged name and the slot. The texts
// start as 14 zeros, and this is what the caller receives when there are no records.
int32_t AnswerTotals(const char* name, TotalKind kind, char* icms, char* iss) {
  LastError = 0;
  char icmsText[kTotalWidth + 1] = "00000000000000";
  char issText[kTotalWidth + 1] = "00000000000000";
  if (const DeviceSnapshot* block = Block()) {
    // One hold spans both reads, so the ICMS and ISS totals are taken together; it ends before the
    // caller's buffers are written.
    RecordsHold records;
    const int slot = static_cast<int>(kind);
    TotalText(icmsText, sizeof icmsText, block->totals.icmsTotalizers[slot]);
    TotalText(issText, sizeof issText, block->totals.issTotalizers[slot]);
  }
  compat::CopyFixedOutput(icms, icmsText, kTotalWidth);
  compat::CopyFixedOutput(iss, issText, kTotalWidth);
  // Validity decides only the log line, LastError and the answer. It is tested after the copies,
  // so a caller that gets the error must not take the filled outputs for current totals.
  if (frame_device::RecordsValidWord() != 0) {
    compat::Line("função:  %s(\"%.14s\",\"%.14s\")", name, icmsText, issText);
    return FinishQuery(1);
  }
  compat::Line("ERRO DE COMUNICAÇÃO - %s()", name);
  LastError = kCodePortError;
  return FinishQuery(kApiStatusError);
}

// The conditions of every erasure: technical intervention and no document open. 0 to go on,
// else the answer.
int32_t ErasureRefusal() {
  // Tested first: with a document open outside intervention the caller gets -10, not -11.
  if (frame_device::DayState() != kTechnicalIntervention) {
    return compat::Refuse(-1,
                          "ERRO:  CODIGO 1 - COMANDO INVÁLIDO - ECF não está em modo MIT - Modo intervenção",
                          kOutsideIntervention);
  }
  const uint16_t kind = frame_device::OpenDocumentKind();
  // The two document cases differ in code and message, but both answer -11.
  if (kind == kFiscalReceiptOpen)
    return compat::Refuse(-7, "ERRO:  CODIGO 7 - Cupom Fiscal aberto", kDocumentOpen);
  if (kind != 0) return compat::Refuse(-33, "ERRO:  CODIGO 33 - Documento aberto", kDocumentOpen);
  return 0;
}

// The legends may have a configuration file of their own; an empty path falls back to the general
// one. Only the text is tested, not whether the file exists.
const char* LegendIniPath() {
  const PathSettings& paths = Settings().paths;
  return paths.legendIniPath[0] != '\0' ? paths.legendIniPath : paths.iniPath;
}

// After the names of a kind were erased on the printer: the legend sections of the
// configuration file are written again from the printer's (now empty) tables.
void RewriteLegendsAfterErasure(LegendEntry* erased, bool reports) {
  if (Settings().options.insertLegends != 0) return;
  // When neither table has a first name, no legends are loaded and the file is left alone.
  if (CnfLegendTable[0].name[0] == '\0' && ReportLegendTable[0].name[0] == '\0') return;
  // Clears the full table, so erased must point to its first entry. This has to come before the
  // sections are written, or the old names would go back into the file.
  std::memset(erased, 0, sizeof(LegendEntry) * kLegendEntries);
  if (reports) CopyBounded(ReportLegendTable[0].name, " ", sizeof ReportLegendTable[0].name - 1);
  const char* path = LegendIniPath();
  RewriteLegendSections(kLegendKindCnf, path);
  RewriteLegendSections(kLegendKindReports, path);
  // The blank makes the first name non-empty again, so the test above still sees this table as
  // loaded at the next erasure.
  CopyBounded(erased[0].name, " ", sizeof erased[0].name - 1);
}

// Common path of the four erasures, which program an empty table over the existing one. The
// conditions are tested before anything is sent, and the legends are rewritten only after the
// printer accepted the command, so a failed erasure leaves memory and file as they were. A null
// legends pointer means that the table has no legend sections.
template <typename Program>
int32_t Erase(const char* name, int32_t command, Program program, LegendEntry* legends, bool reports) {
  compat::Line("função:  %s()", name);
  const int32_t refused = ErasureRefusal();
  if (refused != 0) return refused;
  compat::Run(command, program);
  if (LastError == 0 && legends != nullptr) RewriteLegendsAfterErasure(legends, reports);
  return FinishCommand();
}

// A logo file refused by the conversion.
int32_t BitmapRefused() {
  compat::Line("ERRO - ARQUIVO BITMAP INVÁLIDO");
  // A missing device or a null path ends here too, so this answer alone does not prove that the
  // file is bad.
  return FinishQuery(kApiNoDevice);
}

// Points into the shared document data, not to a copy: what is stored here stays for the later
// authentication.
char* AuthenticationPattern() {
  return reinterpret_cast<char*>(&DocumentData) + kAuthenticationPatternOffset;
}
// 436 + 300 = 736 uses the area to its last byte, so neither the offset nor the size can grow
// alone.
static_assert(kAuthenticationPatternOffset + kAuthenticationPatternSize <= 736,
              "pattern inside the sale area");

// Low bits of a text's first character, 0 for a missing or empty text.
int32_t LowBits(const char* text, int32_t mask) {
  // Works on the character code: "1" is 0x31 and gives 1 with mask 3, "4" is 0x34 and gives 0.
  // Characters after the first are ignored and letters are not refused.
  return text != nullptr && text[0] != '\0' ? (static_cast<uint8_t>(text[0]) & mask) : 0;
}

}  // namespace

int32_t AcrescimosICMSISS(char* icms, char* iss) {
  return AnswerTotals("ECF_AcrescimosICMSISS", TotalKind::kSurcharges, icms, iss);
}

int32_t CancelamentosICMSISS(char* icms, char* iss) {
  return AnswerTotals("ECF_CancelamentosICMSISS", TotalKind::kCancellations, icms, iss);
}

int32_t DescontosICMSISS(char* icms, char* iss) {
  return AnswerTotals("ECF_DescontosICMSISS", TotalKind::kDiscounts, icms, iss);
}

int32_t ApagaTabelaNomesNaoFiscais() {
  // The zeroed table lives in this frame and the lambda holds a reference to it, so the command
  // must be finished before the function returns. The other erasures follow the same pattern.
  NonFiscalTotalizerTable empty{};
  return Erase(
      "ECF_ApagaTabelaNomesNaoFiscais", kCommandNonFiscalTable,
      [&](DeviceFacade& device) { return device.ProgramaTabelaTotalizadoresNaoFiscais(&empty); },
      CnfLegendTable, false);
}

int32_t ApagaTabelaNomesFormasdePagamento() {
  PaymentMethodTable empty{};
  // Payment names have no legend table here, so no configuration file is rewritten.
  return Erase(
      "ECF_ApagaTabelaNomesFormasdePagamento", kCommandPaymentTable,
      [&](DeviceFacade& device) { return device.ProgramaTabelaFormasPagamento(&empty); }, nullptr, false);
}

int32_t ApagaTabelaAliquotas() {
  TaxRateTable empty{};
  return Erase(
      "ECF_ApagaTabelaAliquotas", kCommandTaxRates,
      [&](DeviceFacade& device) { return device.ProgramaTabelaAliquotas(&empty); }, nullptr, false);
}

int32_t ApagaTabelaNomesRelatoriosGerenciais() {
  ManagementReportTable empty{};
  int32_t answer = 0;
  // The printer type is tested before Erase, so a dot-matrix printer is refused whatever its
  // intervention state or open document.
  if (compat::RefusedOnMatrix("ECF_ApagaTabelaNomesRelatoriosGerenciais", &answer)) return answer;
  return Erase(
      "ECF_ApagaTabelaNomesRelatoriosGerenciais", kCommandReportTable,
      [&](DeviceFacade& device) { return device.ProgramaTabelaRelatoriosGerenciais(&empty); },
      ReportLegendTable, true);
}

int32_t EnviarLogotipoCliche(const char* path) {
  int32_t answer = 0;
  if (compat::RefusedOnMatrix("ECF_EnviarLogotipoCliche", &answer)) return answer;
  compat::CallLine("função:  ECF_EnviarLogotipoCliche(\"%s\")", ShownText(path));
  // This entry calls the device itself instead of using compat::Run, so it records the command
  // number here. That happens before the file is examined, and a refused bitmap leaves the number
  // set.
  CurrentCommand = kCommandPrintLogo;
  DeviceFacade* device = compat::Device();
  // The record is large: it lives on the heap, never on the caller's stack.
  std::unique_ptr<UserLogoArea> logo(new UserLogoArea());
  // The device receives this record as raw characters, so all its bytes start at zero.
  std::memset(logo.get(), 0, sizeof(UserLogoArea));
  // A picture the size rules refuse leaves the logo without rows: refused as well.
  if (device == nullptr || path == nullptr || !device->LoadClicheLogo(path, logo.get()) || logo->width == 0 ||
      logo->rowCount == 0) {
    return BitmapRefused();
  }
  LastError = static_cast<int16_t>(device->EnviarLogotipoCliche(reinterpret_cast<const char*>(logo.get())));
  return FinishCommand();
}

int32_t GravarLogotipoCliche() {
  int32_t answer = 0;
  if (compat::RefusedOnMatrix("ECF_GravarLogotipoCliche", &answer)) return answer;
  compat::CallLine("função:  ECF_GravarLogotipoCliche()");
  compat::Run(kCommandStoreLogo, [](DeviceFacade& device) { return device.GravarLogotipoCliche(); });
  answer = FinishCommand();
  // Waiting for the operator counts as success for the caller. The test comes after FinishCommand
  // and changes only the return value; LastError stays 99, which tells this case from a finished
  // one.
  return LastError == kAwaitingConfirmation ? 1 : answer;
}

int32_t ExcluirLogotipoCliche() {
  int32_t answer = 0;
  if (compat::RefusedOnMatrix("ECF_ExcluirLogotipoCliche", &answer)) return answer;
  compat::Line("função:  ECF_ExcluirLogotipoCliche()");
  compat::Run(kCommandDeleteLogo, [](DeviceFacade& device) { return device.ExcluirLogotipoCliche(); });
  return FinishCommand();
}

int32_t EnviarLogotipoAutenticacao(const char* path) {
  int32_t answer = 0;
  if (compat::RefusedOnMatrix("ECF_EnviarLogotipoAutenticacao", &answer)) return answer;
  // No command result is assigned to LastError further down, so an old error must be cleared
  // before FinishCommand looks at it.
  LastError = 0;
  compat::CallLine("função:  ECF_EnviarLogotipoAutenticacao(\"%.256s\")", ShownText(path));
  DeviceFacade* device = compat::Device();
  AuthenticationLogoRecord logo{};
  // An empty first column means that the conversion produced no pattern, and the stored one is
  // then left unchanged.
  if (device == nullptr || path == nullptr || !device->LoadAuthenticationLogo(path, &logo) ||
      logo.columns[0] == '\0') {
    return BitmapRefused();
  }
  // The columns go into a zeroed buffer of the full field size, so they must not be longer than
  // 300 bytes. The terminator takes the last byte of the columns.
  char pattern[kAuthenticationPatternSize] = {};
  std::memcpy(pattern, logo.columns, sizeof logo.columns);
  pattern[sizeof logo.columns - 1] = '\0';
  StoreDocumentDataField(pattern, kAuthenticationPatternSize, AuthenticationPattern());
  return FinishCommand();
}

int32_t ProgramarCliche(const char* company, const char* tradeName, const char* address) {
  compat::CallLine("função:  ECF_ProgramarCliche(\"%.70s\",\"%.70s\",\"%.280s\")", ShownText(company),
                   ShownText(tradeName), ShownText(address));
  // The arguments are tested in their order and the first null one is named; nothing has been sent
  // by then.
  if (company == nullptr) return compat::Refuse(kApiMissingArgument, "ERRO:  CODIGO 4  = RAZAO igual a NULL");
  if (tradeName == nullptr)
    return compat::Refuse(kApiMissingArgument, "ERRO:  CODIGO 4  = FANTASIA igual a NULL");
  if (address == nullptr)
    return compat::Refuse(kApiMissingArgument, "ERRO:  CODIGO 4  = ENDERECO igual a NULL");
  char companyField[kClicheNameField] = {};
  char tradeField[kClicheNameField] = {};
  char addressField[kClicheAddressField] = {};
  // The checks stop at the first text that cannot be formatted, so the printer never receives part
  // of the cliché.
  if (!FormatTextForPrinter(companyField, kClicheNameField, company) ||
      !FormatTextForPrinter(tradeField, kClicheNameField, tradeName) ||
      !FormatTextForPrinter(addressField, kClicheAddressField, address)) {
    LastError = kApiMissingArgument;
    return FinishQuery(kApiRefused);
  }
  compat::Run(kCommandUserNames, [&](DeviceFacade& device) {
    return device.ProgramarCliche(companyField, tradeField, addressField);
  });
  return FinishCommand();
}

int32_t ProgramarParametrosDiversos(const char* terminal, const char* shop, const char* extraDecimal,
                                    const char* quantityDecimals, const char* issDiscount) {
  // Three and four characters plus the terminator; longer arguments are cut by the precisions
  // below.
  char terminalText[4] = {};
  char shopText[5] = {};
  int32_t extra = 0, iss = 0, decimals = 0;
  // The printer's values are loaded first and the arguments laid over them. Without a parameter
  // block, a null argument sends zero or an empty text. The hold ends before the commands start.
  if (const ParameterBlock* parameters = frame_device::Parameters()) {
    RecordsHold records;
    // The precision also limits how much is read, so a field without a terminator does no harm.
    std::snprintf(terminalText, sizeof terminalText, "%.3s", parameters->ecfNumber);
    std::snprintf(shopText, sizeof shopText, "%.4s", parameters->shopNumber);
    extra = parameters->extraDecimalFlag & 1;
    iss = parameters->issDiscountFlag & 1;
    decimals = parameters->quantityDecimals;
  }
  compat::CallLine("função:  ECF_ProgramarParametrosDiversos(\"%.4s\",\"%.4s\",\"%.4s\",\"%.4s\",\"%.4s\")",
                   ShownText(terminal), ShownText(shop), ShownText(extraDecimal), ShownText(quantityDecimals),
                   ShownText(issDiscount));
  if (terminal != nullptr) std::snprintf(terminalText, sizeof terminalText, "%.3s", terminal);
  if (shop != nullptr) std::snprintf(shopText, sizeof shopText, "%.4s", shop);
  if (extraDecimal != nullptr) extra = static_cast<uint8_t>(extraDecimal[0]) & 1;
  // The low bits of the character are the value: "2" is 0x32 and gives 2. An empty text is not the
  // same as null: its first character is NUL, so it sends 0 instead of keeping the current value.
  if (quantityDecimals != nullptr) decimals = static_cast<uint8_t>(quantityDecimals[0]) & 3;
  if (issDiscount != nullptr) iss = static_cast<uint8_t>(issDiscount[0]) & 1;
  // The device takes the ISS flag before the decimals, unlike this function's own argument order.
  compat::Run(kCommandOperationParameters, [&](DeviceFacade& device) {
    return device.ProgramarParametrosDiversos(extra, iss, decimals, 0, 0);
  });
  // The texts are sent only if the first command succeeded. If this second one fails, the numeric
  // parameters have already been sent.
  if (LastError == 0) {
    compat::Run(kCommandHeaderFooterParameters, [&](DeviceFacade& device) {
      return device.ProgramarParametrosDiversosTextos(shopText, terminalText, "", "", "");
    });
  }
  return FinishCommand();
}

int32_t ProgramarTotalizadoresNaoTributados(const char* icmsSubstitution, const char* icmsExemption,
                                            const char* icmsNonIncidence, const char* issSubstitution,
                                            const char* issExemption, const char* issNonIncidence) {
  // Without valid records the answer comes before the printer type and the arguments are looked
  // at.
  if (frame_device::RecordsValidWord() == 0) {
    compat::Line("ERRO DE COMUNICAÇÃO - ECF_ProgramarTotalizadoresNaoTributados()");
    LastError = kCodePortError;
    return FinishQuery(0);
  }
  int32_t answer = 0;
  if (compat::RefusedOnMatrix("ECF_ProgramarTotalizadoresNaoTributados", &answer)) return answer;
  compat::Line(
      "função:  "
      "ECF_ProgramarTotalizadoresNaoTributados(\"%.4s\",\"%.4s\",\"%.4s\",\"%.4s\",\"%.4s\",\"%.4s\")",
      ShownText(icmsSubstitution), ShownText(icmsExemption), ShownText(icmsNonIncidence),
      ShownText(issSubstitution), ShownText(issExemption), ShownText(issNonIncidence));
  const char* counts[6] = {icmsSubstitution, icmsExemption, icmsNonIncidence,
                           issSubstitution,  issExemption,  issNonIncidence};
  int16_t values[6] = {};
  // All six are converted before the command, so one null argument means that nothing is sent.
  for (int i = 0; i < 6; ++i) {
    if (counts[i] == nullptr) {
      return compat::Refuse(kApiMissingArgument, "ERRO:  CODIGO 4  = um dos argumentos é igual a NULL");
    }
    // Only the first character counts: "3" (0x33) gives 3, "12" gives 1 and an empty text gives 0.
    values[i] = static_cast<int16_t>(static_cast<uint8_t>(counts[i][0]) & 0x0F);
  }
  compat::Run(kCommandNonTaxedTotalizers, [&](DeviceFacade& device) {
    return device.Command58(values[0], values[1], values[2], values[3], values[4], values[5]);
  });
  return FinishCommand();
}

int32_t ConfigurarECF(const char* first, const char* speed, const char* third, const char* fourth) {
  int32_t answer = 0;
  if (compat::RefusedOnMatrix("ECF_ConfigurarECF", &answer)) return answer;
  compat::CallLine("função:  ECF_ConfigurarECF(\"%.4s\",\"%.6s\",\"%.4s\",\"%.4s\")", ShownText(first),
                   ShownText(speed), ShownText(third), ShownText(fourth));
  const int32_t value1 = LowBits(first, 3);
  // Six characters are enough for a rate such as "115200"; a missing or empty text becomes 0.
  const int32_t rate = speed != nullptr && speed[0] != '\0' ? ParseIntN(speed, 6) : 0;
  int32_t value5 = LowBits(third, 3);
  int32_t value6 = LowBits(fourth, 3);
  // These two settings accept 0 to 2, and 3 falls back to 0: "7" is 0x37, gives 3 with the mask
  // and is sent as 0. The first setting keeps its 3.
  if (value5 == 3) value5 = 0;
  if (value6 == 3) value6 = 0;
  DeviceFacade* device = compat::Device();
  LastError = device != nullptr
                  ? static_cast<int16_t>(device->ConfigurarECF(value1, rate, 1, 1, value5, value6))
                  : kCodePortError;
  // The printer's own refusal is turned into the library's usual pair, LastError and -30, and
  // returns without FinishCommand.
  if (LastError == kCommandNotOffered) {
    LastError = kNotOffered;
    return kApiNotOffered;
  }
  return FinishCommand();
}

int32_t RetornaTipoEcf(char* type) {
  if (frame_device::RecordsValidWord() == 0) {
    compat::Line("ERRO DE COMUNICAÇÃO - ECF_RetornaTipoEcf()");
    LastError = kCodePortError;
    return FinishQuery(0);
  }
  if (type == nullptr) return compat::Refuse(kApiMissingArgument, "ERRO:  CODIGO 4  = TIPO igual a NULL");
  const char answer = IsMatrixPrinter() ? '0' : '1';
  type[0] = answer;
  // Without this option just one character is written, so the caller must not expect a terminator;
  // with it the buffer needs two bytes.
  if (g_nulTerminateOutputs != 0) type[1] = '\0';
  compat::Line("função:  ECF_RetornaTipoEcf(\"%c\")", answer);
  // Returned directly, without FinishQuery; this path does not set LastError.
  return 1;
}
