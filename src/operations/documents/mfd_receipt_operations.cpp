// The MFD receipt operations. The adapters run the older set's operations with MuteCallLog set,
// so that the printer work, the closing rules and the error mapping stay in one place.
#include "operations/documents/mfd_receipt_operations.h"

#include <cstdio>
#include <cstring>

#include "exports/export_table.h"
#include "fiscalfiles/zreport_data_files.h"
#include "operations/documents/document_steps.h"
#include "operations/operation_log.h"
#include "operations/sale/sale_document_core.h"
#include "operations/sale/sale_receipt_operations.h"
#include "protocol/command_table.h"
#include "support/api_log.h"
#include "support/text_helpers.h"

using documents::FirstOf;
using documents::Muted;
using documents::Refuse;
using documents::Run;
using documents::Take;

namespace {

// Adjusts, cancels, pays and totalises receipts step by step. An operation writes its call line,
// refuses null arguments where the step needs them, cuts the texts to their field lengths and then
// either sends one device command through Run or hands over to an older operation with MuteCallLog
// set. LastError holds the command's code for FinishCommand, and several paths clear
// AuthenticationPending once a command has succeeded. SubtotalAdjustments and ItemAdjustment hold
// the rules that several exports share, so a change there reaches all of their callers.
constexpr int kValueTaken = 14;
constexpr int kItemTaken = 5;
constexpr int kCancelItemTaken = 3;
constexpr int kPercentDigits = 4;
constexpr int32_t kTefFlag = 2;
constexpr int32_t kPaymentTableRefused = -20;

// A missing character shows as a blank in the call lines.
char Shown(const char* text) {
  return text != nullptr && text[0] != '\0' ? text[0] : ' ';
}

// A null item is accepted and becomes an empty text, while kind, type and value are refused when
// null because their first characters are read below.
int32_t ItemAdjustment(const char* item, const char* kind, const char* type, const char* value) {
  char itemText[kItemTaken + 1];
  Take(itemText, sizeof itemText, item, kItemTaken);
  if (kind == nullptr) return Refuse(4, "ERRO: CODIGO  4 =  INDICADOR ACRESC/DESC NÃO PODE SER NULL");
  if (type == nullptr) return Refuse(4, "ERRO: CODIGO  4 =  INDICADOR %%/$ NÃO PODE SER NULL");
  if (value == nullptr) return Refuse(4, "ERRO: CODIGO  4 =  VALOR NÃO PODE SER NULL");
  char valueText[kValueTaken + 1];
  Take(valueText, sizeof valueText, value, kValueTaken);
  // Any first character but '%' means a value, an empty type included.
  const bool percentage = type[0] == '%';
  char amount[24];
  const int32_t r = ItemAdjustmentText(amount, sizeof amount, valueText, percentage);
  // A zero amount sends nothing to the printer. Both callers cleared LastError beforehand, so
  // FinishCommand answers for code 0 here; a new caller must clear it as well.
  if (r == 0) {
    LogTextLine(percentage ? "Percentual igual a zero - registro ignorado"
                           : "valor igual a zero - registro ignorado");
    return FinishCommand();
  }
  if (r != 1) {
    return Refuse(98, percentage ? "ERRO:  CODIGO 98  =  PERCENTUAL INCONSISTENTE"
                                 : "ERRO:  CODIGO 98  =  VALOR INCONSISTENTE");
  }
  // Every other letter, and an empty kind, takes the discount branch.
  if (kind[0] == 'A' || kind[0] == 'a') {
    Run(kCommandItemSurcharge, [&](DeviceFacade& d) { return d.AcrescimoItem(amount, itemText); });
  } else {
    Run(kCommandItemDiscount, [&](DeviceFacade& d) { return d.DescontoItem(amount, itemText); });
  }
  if (LastError == 0) AuthenticationPending = 0;
  return FinishCommand();
}

// The kind of an adjustment cancellation checked: its code, or -1 after the refusal was answered
// (the answer in *answer).
int32_t CancelledKind(const char* kind, const char* nullLine, int32_t* answer) {
  if (kind == nullptr) {
    *answer = Refuse(4, nullLine);
    return -1;
  }
  const int32_t code = AdjustmentKindCode(kind[0]);
  // The answer is written just for a negative code, so callers may read it only then.
  if (code < 0) *answer = Refuse(4, "ERRO: CODIGO  4 = Tipo de lançamento deve ser: A,D,U ou X");
  return code;
}

int32_t SubtotalAdjustments(const char* kind, const char* type, const char* surcharge, const char* discount) {
  char surchargeText[kValueTaken + 1];
  char discountText[kValueTaken + 1];
  Take(surchargeText, sizeof surchargeText, surcharge, kValueTaken);
  Take(discountText, sizeof discountText, discount, kValueTaken);
  // A one-character text built from the type; a null type gives an empty one.
  const char indicator[2] = {FirstOf(type), '\0'};
  const char k = FirstOf(kind);
  int32_t result = 0;
  MuteCallLog = 1;
  if (k == 'X' || k == 'x') {
    // The surcharge first; a refused one ends the call before the discount.
    result = IniciaFechamentoCupom("A", indicator, surchargeText);
    // Set again in case the first call left it cleared, as a Muted run does at its end. Without
    // this the second call could write its own call line.
    MuteCallLog = 1;
    if (result == 1) result = IniciaFechamentoCupom("D", indicator, discountText);
  } else {
    const char letter[2] = {k, '\0'};
    // A discount letter takes the discount text and any other letter the surcharge text, so the
    // amount not chosen is ignored.
    result = IniciaFechamentoCupom(letter, indicator, k == 'D' || k == 'd' ? discountText : surchargeText);
  }
  MuteCallLog = 0;
  return FinishQuery(result);
}

int32_t AdditionalReceipt() {
  LogCallLine("função:  ECF_CupomAdicionalMFD()");
  Run(kCommandAdditionalReceipt, [](DeviceFacade& d) { return d.CupomAdicional(); });
  if (LastError == 0) AuthenticationPending = 0;
  return FinishCommand();
}

// The instalments of a payment form recorded for the voucher openings.
void RecordInstalments(const char* form, const char* instalments) {
  char formText[16];
  Take(formText, sizeof formText, form, 15);
  int32_t position = ResolvePaymentForm(formText, true);
  // A form that is not found, or whose position lies past the table, is left unrecorded, and the
  // payment still goes on.
  if (position < 0 || position >= static_cast<int32_t>(sizeof DocumentData.installmentsPerForm)) return;
  int32_t count = 0;
  // At most two leading digits count: "3x" gives 3, "120" gives 12 and a text without a leading
  // digit gives 0. The NUL is not a digit, so a one-character text is not read past its end.
  for (int i = 0; i < 2 && instalments[i] >= '0' && instalments[i] <= '9'; ++i)
    count = count * 10 + (instalments[i] - '0');
  // A failed write is not reported: the payment goes on.
  const uint8_t value = static_cast<uint8_t>(count);
  // One byte is written, at the form's own position, so the counts of the other forms stay.
  StoreDocumentDataField(&value, 1, &DocumentData.installmentsPerForm[position]);
}

}  // namespace

int32_t AdjustmentKindCode(char kind) {
  switch (kind) {
    case 'U':
    case 'u':
      return 0;
    case 'A':
    case 'a':
      return 1;
    case 'D':
    case 'd':
      return 2;
    case 'X':
    case 'x':
      return 3;
    default:
      return -1;
  }
}

// Separators are dropped and the last two digits become the decimals. The value "1050" gives
// "10,50", but "10,5" has the digits 105 and gives "1,05", so callers must pass both decimals.
int32_t ItemAdjustmentText(char* target, int size, const char* value, bool percentage) {
  target[0] = '\0';
  char digits[kValueTaken + 1];
  int count = 0;
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p == ',' || *p == '.' || *p == ' ') continue;
    // A fifteenth digit is refused rather than cut, which also keeps the writes inside the buffer.
    if (*p < '0' || *p > '9' || count == kValueTaken) return -2;
    digits[count++] = *p;
  }
  digits[count] = '\0';
  // The extra digits of a percentage are cut from the right: "100000" keeps 1000 and gives
  // "10,00%".
  if (percentage && count > kPercentDigits) count = kPercentDigits;
  digits[count] = '\0';
  bool zero = true;
  for (int i = 0; i < count; ++i) zero = zero && digits[i] == '0';
  // No digits at all count as zero too, so "" and "," end here.
  if (zero) return 0;
  // Zero-filled on the left: to four digits for a percentage, to three for a value.
  const int width = percentage ? kPercentDigits : 3;
  char filled[kValueTaken + 4];
  // The field width puts blanks before the digits, and the loop below turns them into zeros. The
  // value "5" becomes "005" and then "0,05"; the percentage "5" becomes "0005" and then "00,05%".
  std::snprintf(filled, sizeof filled, "%*s%s", count < width ? width - count : 0, "", digits);
  for (char* p = filled; *p == ' '; ++p) *p = '0';
  const int length = static_cast<int>(std::strlen(filled));
  // The padding guarantees at least three characters, so at least one digit stands before the
  // comma. Fourteen digits with the comma, the '%' and the NUL need 17 bytes at most.
  std::snprintf(target, static_cast<size_t>(size), "%.*s,%s%s", length - 2, filled, filled + length - 2,
                percentage ? "%" : "");
  return 1;
}

int32_t AbreCupomMFD(const char* consumerId, const char* name, const char* address) {
  LogExportCallLine(RowOf(ExportRow::kECF_AbreCupomMFD),
                    {TextArgument(consumerId), TextArgument(name), TextArgument(address)});
  return OpenFiscalReceipt(consumerId, name, address);
}

int32_t AcrescimoDescontoItemMFD(const char* item, const char* kind, const char* type, const char* value) {
  LastError = 0;
  LogCallLine("função: ECF_AcrescimoDescontoItemMFD(\"%.3s\",\"%c\",\"%c\",\"%.14s\")", ShownText(item),
              Shown(kind), Shown(type), ShownText(value));
  return ItemAdjustment(item, kind, type, value);
}

int32_t DescontoSobreItemVendido(const char* item, const char* type, const char* value) {
  LastError = 0;
  // Written even inside another operation.
  LogFormattedLine("função: ECF_DescontoSobreItemVendido(\"%.3s\",\"%c\",\"%.14s\")", ShownText(item),
                   Shown(type), ShownText(value));
  // The fixed "D" sends the shared code down its discount branch.
  return ItemAdjustment(item, "D", type, value);
}

int32_t CancelaAcrescimoDescontoItemMFD(const char* kind, const char* item) {
  LogCallLine("função:  ECF_CancelaAcrescimoDescontoItemMFD(\"%c\",\"%.3s\")", Shown(kind), ShownText(item));
  int32_t answer = 0;
  // Tested here first, so the empty line handed to CancelledKind below is not used.
  if (kind == nullptr) {
    return Refuse(4, "ERRO: CODIGO 4 = REFERENCIA DO INDICADOR-'A','D','U' ou 'X' - NÃO PODE SER NULL");
  }
  if (item == nullptr) return Refuse(4, "ERRO: CODIGO  4 =  ITEM NÃO PODE SER NULL");
  const int32_t code = CancelledKind(kind, "", &answer);
  if (code < 0) return answer;
  char itemText[kCancelItemTaken + 1];
  Take(itemText, sizeof itemText, item, kCancelItemTaken);
  Run(kCommandCancelItem, [&](DeviceFacade& d) { return d.CancelaAcrescimoDescontoItem(itemText, code); });
  if (LastError == 0) AuthenticationPending = 0;
  return FinishCommand();
}

int32_t CancelaAcrescimoDescontoSubtotalMFD(const char* kind) {
  LogCallLine("função:  ECF_CancelaAcrescimoDescontoSubtotalMFD(\"%c\")", Shown(kind));
  int32_t answer = 0;
  const int32_t code = CancelledKind(
      kind, "ERRO: CODIGO 4 = REFERENCIA DO INDICADOR-'A','D','U' ou 'X' -NÃO PODE SER NULL", &answer);
  if (code < 0) return answer;
  Run(kCommandCancelSubtotalAdjustment,
      [&](DeviceFacade& d) { return d.CancelaAcrescimoDescontoSubtotal(code); });
  if (LastError == 0) {
    AuthenticationPending = 0;
    // Once something is paid the printer does not allow the cancellation.
    DeviceFacade* device = frame_device::Device();
    // The test follows an accepted command and reads the paid sum from the device's block. A paid
    // sum other than zero replaces the success with code 58, which FinishCommand then maps.
    if (device != nullptr && device->block != nullptr &&
        ParseInt64N(device->block->sale.sums[kSaleAmountPaid], 9) != 0) {
      LastError = 58;
    }
  }
  return FinishCommand();
}

int32_t IniciaFechamentoCupomMFD(const char* kind, const char* type, const char* surcharge,
                                 const char* discount) {
  LastError = 0;
  LogCallLine("função:  ECF_IniciaFechamentoCupomMFD(\"%c\",\"%c\",\"%.14s\",\"%.14s\")", Shown(kind),
              Shown(type), ShownText(surcharge), ShownText(discount));
  return SubtotalAdjustments(kind, type, surcharge, discount);
}

int32_t AcrescimoDescontoSubtotalMFD(const char* kind, const char* type, const char* value) {
  LogCallLine("função:  ECF_AcrescimoDescontoSubtotalMFD(\"%c\",\"%c\",\"%.14s\")", Shown(kind), Shown(type),
              ShownText(value));
  const char k = FirstOf(kind);
  // The value goes to the side its letter names and the other side gets an empty text: "d" with
  // "5,00" passes "" as surcharge and "5,00" as discount.
  const bool discount = k == 'D' || k == 'd';
  const uint8_t outer = MuteCallLog;
  MuteCallLog = 1;
  const int32_t result =
      discount ? SubtotalAdjustments(kind, type, "", value) : SubtotalAdjustments(kind, type, value, "");
  MuteCallLog = 0;
  static_cast<void>(outer);
  return FinishQuery(result);
}

int32_t ProgramaFormaPagamentoMFD(const char* name, const char* tef) {
  LastError = 0;
  LogCallLine("função:  ECF_ProgramaFormaPagamentoMFD(\"%.16s\",\"%c\")", ShownText(name), Shown(tef));
  if (name == nullptr) return Refuse(162, "ERRO: CODIGO  162 =  LEGENDA NÃO PODE SER NULL");
  if (tef == nullptr) return Refuse(4, "ERRO: CODIGO  4 =  INDIC TEF NÃO PODE SER NULL");
  // The lowest bit of the character decides: '1' (0x31) and 'S' (0x53) are odd and set the flag,
  // '0' (0x30) and 'N' (0x4E) are even and do not.
  const int32_t flag = (static_cast<uint8_t>(tef[0]) & 1) != 0 ? kTefFlag : 0;
  Run(kCommandPayment, [&](DeviceFacade& d) { return d.ProgramaFormaPagamento(name, flag); });
  // Every negative code becomes one refusal of the payment table; positive codes pass unchanged.
  if (LastError < 0) LastError = kPaymentTableRefused;
  if (LastError == 0) AuthenticationPending = 0;
  return FinishCommand();
}

int32_t EfetuaFormaPagamentoMFD(const char* form, const char* value, const char* instalments,
                                const char* description) {
  LogCallLine("função:  ECF_EfetuaFormaPagamentoMFD(\"%.16s\",\"%.14s\",\"%.4s\",\"%.80s\")", ShownText(form),
              ShownText(value), ShownText(instalments), ShownText(description));
  // Recorded before the payment is made, so the count stays even if the payment is refused. A null
  // argument keeps the count already stored.
  if (instalments != nullptr) RecordInstalments(form, instalments);
  return FinishQuery(Muted([&] { return EfetuaFormaPagamentoDescricaoForma(form, value, description); }));
}

int32_t SubTotalizaCupomMFD() {
  LogCallLine("função:  ECF_SubTotalizaCupomMFD() - função inexistente no ECF");
  LastError = 0;
  return FinishQuery(1);
}

int32_t TotalizaCupomMFD() {
  LogCallLine("função:  ECF_TotalizaCupomMFD()");
  Run(kCommandTotalize, [](DeviceFacade& d) { return d.TotalizaCupom(); });
  if (LastError == 0) AuthenticationPending = 0;
  return FinishCommand();
}

int32_t CupomAdicionalMFD() {
  return AdditionalReceipt();
}

int32_t EmitirCupomAdicional() {
  LogCallLine("função:  ECF_EmitirCupomAdicional()");
  LastError = 0;
  // Muted so that the line of the operation it borrows does not follow its own.
  return Muted([] { return AdditionalReceipt(); });
}

int32_t CancelaCupomMFD(const char* consumerId, const char* name, const char* address) {
  LogExportCallLine(RowOf(ExportRow::kECF_CancelaCupomMFD),
                    {TextArgument(consumerId), TextArgument(name), TextArgument(address)});
  // LogTextLine writes even when muted, so the test is made here.
  if (MuteCallLog == 0) LogTextLine("parâmetros ignorados");
  return Muted([] { return CancelaCupom(); });
}
