// Sale receipt operations of the older command set: argument checks into the printer's fields,
// the device commands and their outcome through the common ends of the result mapping.
#include "operations/sale/sale_receipt_operations.h"

#include <cstdarg>
#include <cstring>

#include "device/device_facade.h"
#include "exports/export_table.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/connection_supervision.h"
#include "frame/device_snapshots.h"
#include "frame/frame_device.h"
#include "frame/legend_tables.h"
#include "frame/result_mapping.h"
#include "operations/operation_log.h"
#include "operations/sale/argument_fields.h"
#include "operations/sale/consumer_footers.h"
#include "operations/sale/sale_document_core.h"
#include "protocol/command_table.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

namespace {

// Values handed back as the operation's result. LastError carries a separate code: an unregistered
// form answers -24 with LastError -20, an open payment -36 with LastError -64.
constexpr int32_t kPaymentNotRegistered = -24;
constexpr int32_t kPaymentStillOpen = -36;
constexpr int32_t kNothingToPay = kApiStatusError;

// Up to kMessageTaken characters are copied so that a message over kMessageLimit is still seen as
// too long. A text of 700 characters arrives as 599 and is refused; a copy cut at 450 would pass
// and lose its end.
constexpr int kMessageLimit = 450;
constexpr int kMessageTaken = 599;
constexpr int kLaidOutMessageSize = 1024;
constexpr int kFieldSize = 40;

// Last-document types written after a cancellation or a reversal.
constexpr int32_t kLastWasFiscalReceipt = 2;
constexpr int32_t kCancelledFiscalReceipt = 11;
constexpr int32_t kCancelledOtherDocument = 12;
constexpr int32_t kPaymentReversal = 9;

// An argument refused: its "ERRO:" line (a format: "%%" prints one '%'), LastError -code, and
// FinishQuery of the operation's result.
int32_t Refuse(int32_t code, const char* line, int32_t result = kApiRefused) {
  FormatText(LogLine, sizeof LogLine, line);
  WriteLogLine(LogLine);
  // Set before FinishQuery and always negative for the codes used here, so code 85 is read back as
  // -85.
  LastError = -code;
  return FinishQuery(result);
}

// The on-line test: false (LastError kCodePortError, the line written) when the printer does not answer.
bool OffLine(const char* name) {
  if (frame_device::OnLineWord() != 0) return false;
  FormatText(LogLine, sizeof LogLine, "ERRO DE COMUNICAÇÃO - %s: impressora desligada ou sem comunicação", name);
  WriteLogLine(LogLine);
  LastError = kCodePortError;
  return true;
}

// May be null, so a caller outside Run tests the pointer before using it.
DeviceFacade* Device() { return frame_device::Device(); }

// A command through the device: CurrentCommand, then the code as a signed 16-bit value.
template <typename Call>
int32_t Run(int32_t command, Call call) {
  // Set before the call, so the command is on record even when there is no device to run it.
  CurrentCommand = command;
  DeviceFacade* device = Device();
  // Without a device nothing is sent and kCodePortError stands in for the printer's code.
  // LastError and the returned value are the same, which lets callers test either one after Run.
  LastError = device != nullptr ? static_cast<int16_t>(call(*device)) : kCodePortError;
  return LastError;
}

// A copy of at most n characters of text (null: empty).
void Take(char* target, size_t size, const char* text, size_t n) {
  // Written before size is looked at, so target needs room for at least one byte even in a call
  // that copies nothing.
  target[0] = '\0';
  if (text == nullptr || size == 0) return;
  if (n > size - 1) n = size - 1;
  // strnlen stops at n, so text needs no terminator within the part that is taken. The two buffers
  // must not overlap because of the memcpy.
  size_t length = strnlen(text, n);
  std::memcpy(target, text, length);
  target[length] = '\0';
}

// An empty text counts as blank too. The text must not be null.
bool IsBlankText(const char* text) {
  for (; *text != '\0'; ++text) {
    if (*text != ' ') return false;
  }
  return true;
}

bool IsServiceLetter(char c) { return c == 'S' || c == 's'; }

// A service (ISS) item: "S" as the first or second character of the tax code, or after the
// two-digit index of an indexed rate ("01S05,00%").
bool IsServiceTax(const char* code) {
  if (code == nullptr || code[0] == '\0') return false;
  // Reading code[1] is in bounds because the empty code has already left; for a one-letter code it
  // is the terminator.
  if (IsServiceLetter(code[0]) || IsServiceLetter(code[1])) return true;
  // code[2] is read after both index digits have been found, so a shorter code is not read past
  // its end. In "01S05,00%" the digits '0' and '1' lead to the 'S' at index 2.
  return code[1] != '\0' && code[0] >= '0' && code[0] <= '9' && code[1] >= '0' && code[1] <= '9' &&
         IsServiceLetter(code[2]);
}

// Without a parameter block the answer is no, so a discount on a service item is refused when the
// printer's settings are not known.
bool IssDiscountAllowed() {
  const ParameterBlock* parameters = frame_device::Parameters();
  return parameters != nullptr && parameters->issDiscountFlag != 0;
}

// Points into the device's own state, so a write through it changes the device. Null when there is
// no device or it has no family2 part, and the caller has to test for that.
uint8_t* AdditionalReceiptFlag() {
  DeviceFacade* device = Device();
  return device != nullptr && device->family2 ? &device->family2->additionalReceipt : nullptr;
}

// The tax code of an item; false after the refusal was answered (result in *answer).
bool ResolveItemTax(char* code, const char* tax, const char* syntaxText, int32_t* answer) {
  const int32_t r = ResolveTaxRate(code, tax);
  if (r == kFieldOk) return true;
  // The cause goes in through "%s", so syntaxText is plain text and not a format, unlike the lines
  // given to Refuse.
  FormatText(LogLine, sizeof LogLine, "ERRO:  CODIGO 14  =  %s",
             r == kTaxRateNotProgrammed ? "ALIQUOTA NÃO PROGRAMADA" : syntaxText);
  WriteLogLine(LogLine);
  // Both causes share LastError -14. They are told apart by the result, since r itself goes to
  // FinishQuery. *answer is written on this path alone.
  LastError = -14;
  *answer = FinishQuery(r);
  return false;
}

// The item's code field: the first width characters, or 13 blanks for a null code.
void CodeField(char* field, size_t size, const char* code, size_t width) {
  // The blanks make a null code look like a blank one to IsBlankText. The callers go back to the
  // code pointer to choose between the null refusal and the blank one.
  if (code == nullptr) {
    Take(field, size, "             ", 13);
  } else {
    Take(field, size, code, width);
  }
}

// Closes with an empty message once a payment has covered the receipt. The outcome is left in
// LastError as well as returned.
int32_t CloseReceiptAfterPayment() {
  CurrentCommand = kCommandClose;
  LastError = FinishReceiptWithFooter("", CloseArgument);
  // A failed close is tried once more, and only if the registers just read show nothing left to
  // pay. With an amount still open the first error stands.
  if (LastError != 0) {
    DeviceFacade* device = Device();
    if (device != nullptr) device->ReadRegisters("BL");
    if (AmountStillToPay() == 0) {
      CurrentCommand = kCommandClose;
      LastError = FinishReceiptWithFooter("", CloseArgument);
    }
  }
  return LastError;
}

// The amount-to-pay text for a payment of the whole rest: its digits.
void AmountStillToPayText(char* text, size_t size) {
  DeviceFacade* device = Device();
  text[0] = '\0';
  // Leaves the text empty when there is no device or no block; size must be at least 1, as one
  // byte is kept for the terminator.
  if (device == nullptr || device->block == nullptr) return;
  ExtractDigitsN(text, device->block->sale.sums[kSaleAmountDue], static_cast<int32_t>(size - 1));
}

}  // namespace

// Reads the amount from the block already in memory and sends nothing. Callers that must not act
// on an old amount call ReadRegisters("BL") and ask again. Without a device or block the answer is
// 0, the same as for a paid receipt.
int64_t AmountStillToPay() {
  DeviceFacade* device = Device();
  if (device == nullptr || device->block == nullptr) return 0;
  // The third amount of register L: what the open receipt still has to pay (the fifth is the change).
  const int64_t due = ParseAmount(device->block->sale.sums[kSaleAmountDue]);
  // A negative amount is answered as 0, so callers can test for "nothing to pay" with a plain
  // comparison to 0.
  return due > 0 ? due : 0;
}

// Turns a name or a position into the zero-based index in the payment table, or -1. With reread
// set, a name that is not found gets one more search after the registers have been read again.
int32_t ResolvePaymentForm(const char* form, bool reread) {
  const ParameterBlock* parameters = frame_device::Parameters();
  if (form == nullptr || parameters == nullptr) return -1;
  char name[16];
  Take(name, sizeof name, form, 15);
  // A text of digits only names the form by its position; a name with digits stays a name.
  char digits[16];
  const int64_t position = ParseDigits(digits, sizeof digits, name);
  // Positions count from 1: "3" takes the name at index 2, which is then looked up like a typed
  // name. Numbers outside 1 to 20, such as "0" or "21", are not replaced and are searched for as
  // names.
  if (digits[0] != '\0' && position >= 1 && position <= 20) {
    Take(name, sizeof name, parameters->paymentMethods.At(static_cast<int>(position - 1)).name, 15);
  }
  TrimRight(name, name);
  uint16_t found = parameters->paymentMethods.Find(name);
  // One reread at most, and only for a form that was not found, so a known form costs no traffic
  // with the printer.
  if (found == kNotFound && reread && Device() != nullptr) {
    Device()->ReadRegisters("BL");
    found = parameters->paymentMethods.Find(name);
  }
  return found == kNotFound ? -1 : found;
}

int32_t AbreCupom(const char* consumerId) {
  LogExportCallLine(RowOf(ExportRow::kECF_AbreCupom), {TextArgument(consumerId)});
  // The result of the opening is passed on as it is; the other two texts are sent empty.
  return OpenFiscalReceipt(consumerId, "", "");
}

int32_t AumentaDescricaoItem(const char* description) {
  LogExportCallLine(RowOf(ExportRow::kECF_AumentaDescricaoItem), {TextArgument(description)});
  if (description == nullptr) return Refuse(4, "ERRO: CODIGO 4  =  NOME NÃO PODE SER NULL");
  // Nothing is sent to the printer here. The text waits for the next VendeItem, which uses it in
  // place of its own description. A longer text is cut without a refusal, and an empty one leaves
  // VendeItem with its own description.
  Take(ItemDescriptionExtension, sizeof ItemDescriptionExtension, description, kItemDescriptionExtensionLength);
  LastError = 0;
  return FinishQuery(1);
}

int32_t UsaUnidadeMedida(const char* unit) {
  // Written even inside another operation.
  const ExportArgument shown[] = {TextArgument(unit)};
  // The line is formatted and written directly instead of through LogExportCallLine, which the
  // other operations use.
  FormatExportCallLine(RowOf(ExportRow::kECF_UsaUnidadeMedida), shown, 1, LogLine, sizeof LogLine);
  WriteLogLine(LogLine);
  if (unit == nullptr) return Refuse(4, "ERRO: CODIGO 4 =  UNIDADE NÃO PODE SER NULL");
  if (std::strlen(unit) > kUnitOfMeasureLength) {
    return Refuse(4, "ERRO:  CODIGO 4  =  TAMANHO DA UNIDADE EXCEDE LIMITE (ATÉ 2 BYTES)");
  }
  // Padded with blanks on the right to two characters, so "L" is kept as "L " and "kg" as it is.
  // VendeItem picks it up and clears it after a sale.
  FormatText(UnitOfMeasure, sizeof UnitOfMeasure, "%-2.2s", unit);
  LastError = 0;
  return FinishQuery(1);
}

// Sells one item and, if asked, sends its discount as a second command. The arguments are turned
// into printer fields and checked first, so a refusal leaves the printer untouched and keeps the
// waiting description and unit for another try.
int32_t VendeItem(const char* code, const char* description, const char* tax, const char* quantityType,
                  const char* quantity, int32_t priceDecimals, const char* price, const char* discountType,
                  const char* discount) {
  LogExportCallLine(RowOf(ExportRow::kECF_VendeItem),
                    {TextArgument(code), TextArgument(description), TextArgument(tax),
                     TextArgument(quantityType), TextArgument(quantity), ValueArgument(priceDecimals),
                     TextArgument(price), TextArgument(discountType), TextArgument(discount)});
  // An unreachable printer answers 0 before any argument is looked at, whereas a bad argument goes
  // through Refuse.
  if (OffLine("ECF_VendeItem")) return FinishQuery(0);
  // Only the low four bits count: 18 (0x12) is taken as 2 decimals, while -1 becomes 15 and is
  // refused.
  const int32_t decimals = priceDecimals & 0x0F;
  if (decimals > 3) return Refuse(4, "ERRO: CODIGO  4  = CASAS DECIMAIS INVÁLIDA - Informar INTEIRO");
  char codeField[16];
  // A null or blank code is not refused yet, because a service item may go without one and the tax
  // code is not resolved at this point.
  CodeField(codeField, sizeof codeField, code, 14);
  if (description == nullptr) return Refuse(4, "ERRO: CODIGO  4 =  DESCRIÇÃO NÃO PODE SER NULL");
  if (tax == nullptr) return Refuse(4, "ERRO: CODIGO  4  = ALIQUOTA NÃO PODE SER NULL");
  char taxText[10];
  Take(taxText, sizeof taxText, tax, 9);
  if (quantityType == nullptr) return Refuse(4, "ERRO: CODIGO  4  = TIPO DE QUANTIDADE NÃO PODE SER NULL");
  if (quantity == nullptr) return Refuse(4, "ERRO: CODIGO  4 =  QUANTIDADE NÃO PODE SER NULL");
  if (price == nullptr) return Refuse(4, "ERRO:  CODIGO  4 =  PREÇO NÃO PODE SER NULL");

  // Only the first character of the type matters. A null type, or any character other than '%' and
  // '$', means no kind of discount was named.
  const char kind = discountType != nullptr ? discountType[0] : '\0';
  const bool percent = kind == '%';
  const bool amount = kind == '$';
  char discountText[16];
  Take(discountText, sizeof discountText, discount, 14);
  char percentField[kFieldSize] = {};
  int64_t percentHundredths = 0;
  // A percentage without a digit is zero: no discount.
  char probe[kFieldSize];
  // Runs for '%' alone. It fills percentField, which is what the discount command sends, and
  // percentHundredths, which is used to work out what the percentage is worth.
  if (percent && ParseDigits(probe, sizeof probe, discountText) != 0) {
    const int32_t r = FormatPercentageField(percentField, sizeof percentField, discountText, &percentHundredths);
    if (r == kFieldMalformed) {
      return Refuse(119, "ERRO:  CODIGO 119  =  DESCONTO EM PERCENTUAL EXCEDE 4 DIGITOS OU NÃO NUMÉRICO");
    }
  }

  char itemDescription[kItemDescriptionExtensionSize];
  // A text left by AumentaDescricaoItem replaces the description argument entirely, and it may be
  // longer than the 29 characters taken from the argument.
  if (ItemDescriptionExtension[0] != '\0') {
    Take(itemDescription, sizeof itemDescription, ItemDescriptionExtension, kItemDescriptionExtensionLength);
  } else {
    Take(itemDescription, sizeof itemDescription, description, 29);
  }

  char taxCode[kTaxCodeSize];
  int32_t answer = 0;
  // On failure the refusal has already been logged and finished, so answer is returned as it is.
  if (!ResolveItemTax(taxCode, taxText, "SINTAXE ALÍQUOTA/INDIC. TRIBUTÁRIO INCORRETO", &answer)) return answer;

  char quantityField[kFieldSize];
  const int32_t q = FormatQuantityField(quantityField, sizeof quantityField, quantityType, quantity, 1);
  // The formatter's own code q becomes the result here, where most refusals answer kApiRefused.
  if (q != kFieldOk) return Refuse(4, "ERRO:  CODIGO 4  =  QUANTIDADE INVÁLIDA", q);

  char priceField[kFieldSize];
  const int32_t p = FormatAmountField(priceField, sizeof priceField, price, 8, decimals, 1);
  // A zero price is kept apart from a malformed one: LastError is -85 for the first and -98 for
  // the second.
  if (p == kFieldZeroRefused) return Refuse(85, "ERRO:  CODIGO 85  =  PREÇO NULO");
  if (p != kFieldOk) return Refuse(98, "ERRO:  CODIGO 98  =  PREÇO INCONSISTENTE");

  char digits[kFieldSize];
  const int64_t discountValue = ParseDigits(digits, sizeof digits, discountText);
  // Needs both a known kind and a value other than zero. A '%' or '$' with no value sells the item
  // without a discount, while a value with no known kind is refused further down.
  const bool withDiscount = (percent || amount) && discountValue != 0;
  char amountField[kFieldSize] = {};
  int64_t percentAmount = 0;
  if (withDiscount) {
    // Tested on the resolved taxCode, not on the tax argument, so it has to come after
    // ResolveItemTax.
    if (!IssDiscountAllowed() && IsServiceTax(taxCode)) {
      return Refuse(120, "ERRO:  CODIGO 120 =  DESCONTO ISSQN NÃO PERMITIDO");
    }
    // A percentage goes through this check as well, although percentField and not amountField is
    // sent for it.
    const int32_t d = FormatAmountField(amountField, sizeof amountField, discountText, 8, 2, 1);
    if (d == kFieldZeroRefused) return Refuse(175, "ERRO:  CODIGO 175  =  DESCONTO NULO");
    if (d != kFieldOk) return Refuse(98, "ERRO:  CODIGO 98  =  DESCONTO INCONSISTENTE");
    const char type = quantityType[0];
    // The total is worked out from the formatted fields, so it is based on the same texts that go
    // to the printer. The last argument says whether the quantity type is 'F' or 'f'.
    const int64_t total = ComputeItemTotal(priceField, decimals, quantityField, type == 'F' || type == 'f');
    if (percent) {
      // The percentage sent decides whether the discount is sent at all.
      percentAmount = PercentageOfTotal(total, percentHundredths);
    } else if (discountValue >= total) {
      // A discount equal to the total is refused too: against a total of 1000, a value of 1000
      // fails and 999 passes.
      return Refuse(119, "ERRO:  CODIGO 119 =  DESCONTO EXCEDE VALOR DO ITEM");
    }
  } else if (!percent && !amount && discountValue != 0) {
    return Refuse(98, "ERRO:  CODIGO 98  =  DESCONTO INCONSISTENTE");
  }

  // A blank code is accepted for a service item alone, which is why this waits until the tax code
  // is known.
  if (IsBlankText(codeField) && !IsServiceTax(taxCode)) {
    if (code != nullptr) return Refuse(116, "ERRO:  CODIGO 116  =  CÓDIGO DO PRODUTO IGUAL A ESPAÇOS");
    return Refuse(4, "ERRO: CODIGO  4 =  CODIGO DO PRODUTO NÃO PODE SER NULL");
  }
  if (IsBlankText(itemDescription)) return Refuse(117, "ERRO:  CODIGO 117  =  FALTA A DESCRIÇÃO DO PRODUTO");

  // Empty when no unit was set through UsaUnidadeMedida since the last sale made here.
  char unit[kUnitOfMeasureLength + 1];
  Take(unit, sizeof unit, UnitOfMeasure, kUnitOfMeasureLength);
  if (Run(kCommandSellItem, [&](DeviceFacade& d) {
        return d.VendeItem(quantityField, codeField, priceField, unit, taxCode, itemDescription,
                           Settings().options.abntRounding);
      }) != 0) {
    // The waiting description and unit are not cleared on this path, so a repeated call after a
    // printer error still finds them.
    return FinishCommand();
  }
  AuthenticationPending = 0;
  // Both texts serve one sale. They are dropped once the printer has taken the item, so they
  // cannot slip into the next one.
  ItemDescriptionExtension[0] = '\0';
  UnitOfMeasure[0] = '\0';
  if (!withDiscount) return FinishCommand();
  // The item is already sold at this point. If the discount command fails, its error is what the
  // caller gets, but the item stays on the receipt at full price.
  if (amount) {
    Run(kCommandItemDiscount, [&](DeviceFacade& d) { return d.DescontoItem(amountField, ""); });
    return FinishCommand();
  }
  // A percentage that comes to nothing on this total is not sent, and the sale counts as complete.
  if (percentAmount == 0) return FinishCommand();
  Run(kCommandItemDiscount, [&](DeviceFacade& d) { return d.DescontoItem(percentField, ""); });
  return FinishCommand();
}

// Sells an item with its own unit, surcharge and discount in one call. A long code runs over into
// the description. Up to three commands go out in a fixed order: sale, surcharge, discount.
int32_t VendeItemDepartamento(const char* code, const char* description, const char* tax, const char* price,
                              const char* quantity, const char* surcharge, const char* discount,
                              const char* department, const char* unit) {
  LogExportCallLine(RowOf(ExportRow::kECF_VendeItemDepartamento),
                    {TextArgument(code), TextArgument(description), TextArgument(tax), TextArgument(price),
                     TextArgument(quantity), TextArgument(surcharge), TextArgument(discount),
                     TextArgument(department), TextArgument(unit)});
  if (OffLine("ECF_VendeItemDepartamento")) return FinishQuery(0);
  if (description == nullptr) return Refuse(4, "ERRO: CODIGO  4 =  NOME DO DEPARTAMENTO NÃO PODE SER NULL");
  if (tax == nullptr) return Refuse(4, "ERRO: CODIGO  4 =  ALIQUOTA DO DEPARTAMENTO NÃO PODE SER NULL");
  if (price == nullptr) return Refuse(4, "ERRO: CODIGO 85 =  PREÇO DO DEPARTAMENTO NÃO PODE SER NULL");
  if (quantity == nullptr) return Refuse(4, "ERRO: CODIGO  4 =  QUANTIDADE NÃO PODE SER NULL");
  char surchargeText[12];
  char discountText[12];
  Take(surchargeText, sizeof surchargeText, surcharge, 10);
  Take(discountText, sizeof discountText, discount, 10);
  char unitText[6];
  // Up to five characters are taken, more than the limit, so that a unit that is too long is
  // noticed and refused instead of being cut to fit.
  Take(unitText, sizeof unitText, unit, 5);
  if (std::strlen(unitText) > kUnitOfMeasureLength) {
    return Refuse(4, "ERRO:  CODIGO 4  =  TAMANHO DA UNIDADE EXCEDE LIMITE <ATÉ 2 BYTES>");
  }
  LastError = 0;
  // Texts left by AumentaDescricaoItem and UsaUnidadeMedida are dropped, as this call brings its
  // own. This comes before the length checks, so even a call refused by them loses the waiting
  // texts.
  ItemDescriptionExtension[0] = '\0';
  UnitOfMeasure[0] = '\0';
  if (std::strlen(description) > 201) {
    return Refuse(4, "ERRO:  CODIGO 4  =  DESCRIÇÃO DO PRODUTO EXCEDE COMPRIMENTO LIMITE <ATÉ 200>");
  }
  if (code != nullptr && std::strlen(code) > 49) {
    return Refuse(4, "ERRO:  CODIGO 4  =  CODIGO DO PRODUTO EXCEDE COMPRIMENTO LIMITE <ATÉ 49>");
  }
  // The code field takes what the printer's field holds; the rest leads the description.
  const size_t width = IsMatrixPrinter() ? 13 : 14;
  char codeField[16];
  CodeField(codeField, sizeof codeField, code, width);
  // Room for a full code, the longest accepted description and the terminator, so joining the two
  // cannot cut the description.
  char itemDescription[49 + 201 + 1];
  // Empties the buffer, so the strlen below gives 0 when no part of the code is carried over.
  Take(itemDescription, sizeof itemDescription, "", 0);
  if (code != nullptr && std::strlen(code) > width) {
    // With a width of 13, a code of 20 characters leaves its last 7 here. The length check above
    // keeps the code within 49, so 49 - width covers the whole rest.
    Take(itemDescription, sizeof itemDescription, code + width, 49 - width);
  }
  const size_t used = std::strlen(itemDescription);
  // Appended straight after the code's rest with no blank between them.
  Take(itemDescription + used, sizeof itemDescription - used, description, 201);

  char taxText[11];
  Take(taxText, sizeof taxText, tax, 10);
  char taxCode[kTaxCodeSize];
  int32_t answer = 0;
  if (!ResolveItemTax(taxCode, taxText, "SINTAXE ALÍQUOTA/INDIC.TRIBUTÁRIO INCORRETO", &answer)) return answer;
  if (IsBlankText(codeField) && !IsServiceTax(taxCode)) {
    if (code != nullptr) return Refuse(116, "ERRO:  CODIGO 116  =  CÓDIGO DO PRODUTO IGUAL A ESPAÇOS");
    return Refuse(4, "ERRO: CODIGO  4 =  CODIGO DO PRODUTO NÃO PODE SER NULL");
  }

  char quantityField[kFieldSize];
  // The quantity type is fixed to "F", and the total below is computed to match. Any failure
  // answers kApiRefused; the formatter's own code is not passed on as it is in VendeItem.
  if (FormatQuantityField(quantityField, sizeof quantityField, "F", quantity, 1) != kFieldOk) {
    return Refuse(4, "ERRO:  CODIGO 4  =  QUANTIDADE INCONSISTENTE");
  }
  char priceField[kFieldSize];
  // Three decimals always, as this call has no argument for them; ComputeItemTotal is given the
  // same 3 further down and the two must stay equal.
  const int32_t p = FormatAmountField(priceField, sizeof priceField, price, 9, 3, 1);
  if (p == kFieldZeroRefused) return Refuse(85, "ERRO:  CODIGO 85  =  PREÇO NULO");
  if (p != kFieldOk) return Refuse(98, "ERRO:  CODIGO 98  =  PREÇO INCONSISTENTE");

  char digits[kFieldSize];
  char surchargeField[kFieldSize] = {};
  // A null, empty or zero surcharge means none and is not refused. The discount below follows the
  // same rule.
  const bool withSurcharge = ParseDigits(digits, sizeof digits, surchargeText) != 0;
  if (withSurcharge) {
    const int32_t s = FormatAmountField(surchargeField, sizeof surchargeField, surchargeText, 10, 2, 1);
    if (s == kFieldZeroRefused) return Refuse(174, "ERRO:  CODIGO 174  =  ACRÉSCIMO NULO");
    if (s != kFieldOk) return Refuse(98, "ERRO:  CODIGO 98  =  ACRÉSCIMO INCONSISTENTE");
  }
  char discountField[kFieldSize] = {};
  const int64_t discountValue = ParseDigits(digits, sizeof digits, discountText);
  const bool withDiscount = discountValue != 0;
  if (withDiscount) {
    if (!IssDiscountAllowed() && IsServiceTax(taxCode)) {
      return Refuse(120, "ERRO:  CODIGO 120 =  DESCONTO ISSQN NÃO PERMITIDO");
    }
    const int32_t d = FormatAmountField(discountField, sizeof discountField, discountText, 10, 2, 1);
    if (d == kFieldZeroRefused) return Refuse(175, "ERRO:  CODIGO 175  =  DESCONTO NULO");
    if (d != kFieldOk) return Refuse(98, "ERRO:  CODIGO 98  =  DESCONTO INCONSISTENTE");
    // Compared with price times quantity alone; a surcharge in the same call does not raise the
    // limit. A discount equal to the total is refused.
    if (discountValue >= ComputeItemTotal(priceField, 3, quantityField, 1)) {
      return Refuse(119, "ERRO:  CODIGO 119 =  DESCONTO EXCEDE VALOR DO ITEM");
    }
  }

  if (Run(kCommandSellItem, [&](DeviceFacade& d) {
        return d.VendeItem(quantityField, codeField, priceField, unitText, taxCode, itemDescription,
                           Settings().options.abntRounding);
      }) != 0) {
    return FinishCommand();
  }
  AuthenticationPending = 0;
  if (withSurcharge) {
    Run(kCommandItemSurcharge, [&](DeviceFacade& d) { return d.AcrescimoItem(surchargeField, ""); });
  }
  // LastError is still 0 from the sale if no surcharge was sent. After a failed surcharge the
  // discount is skipped, so the caller gets the surcharge's error while the item stays sold.
  if (LastError == 0 && withDiscount) {
    Run(kCommandItemDiscount, [&](DeviceFacade& d) { return d.DescontoItem(discountField, ""); });
  }
  return FinishCommand();
}

int32_t CancelaItemAnterior() {
  LogExportCallLine(RowOf(ExportRow::kECF_CancelaItemAnterior), {});
  if (OffLine("ECF_CancelaItemAnterior")) return FinishQuery(0);
  // Set before the command goes out and not taken back here if it fails.
  ItemCancelMark = 1;
  // The empty number stands for the last item, as in CancelaItemGenerico.
  if (Run(kCommandCancelItem, [](DeviceFacade& d) { return d.CancelaItem(""); }) == 0) AuthenticationPending = 0;
  return FinishCommand();
}

int32_t CancelaItemGenerico(const char* item) {
  LogExportCallLine(RowOf(ExportRow::kECF_CancelaItemGenerico), {TextArgument(item)});
  if (OffLine("ECF_CancelaItemGenerico")) return FinishQuery(0);
  char number[5];
  Take(number, sizeof number, item, 4);
  // Number 0 (or none) cancels the last item.
  if (ParseIntN(number, 4) == 0) number[0] = '\0';
  ItemCancelMark = 1;
  if (Run(kCommandCancelItem, [&](DeviceFacade& d) { return d.CancelaItem(number); }) == 0) {
    AuthenticationPending = 0;
  }
  return FinishCommand();
}

int32_t CancelaCupom() {
  LogExportCallLine(RowOf(ExportRow::kECF_CancelaCupom), {});
  if (OffLine("ECF_CancelaCupom")) return FinishQuery(0);
  ItemCancelMark = 1;
  if (Run(kCommandCancelReceipt, [](DeviceFacade& d) { return d.CancelaCupom(); }) == 0) {
    // The saved consumer and the last-document type change only when the printer has accepted the
    // cancellation; after a failure they still describe the receipt as it was.
    ClearSavedConsumerId();
    const int32_t last = FrameLastDocumentKind();
    // A last document of type 2 becomes 11, and 11 stays 11, so a repeated cancellation does not
    // change the type. Any other type becomes 12.
    StoreLastDocumentType(last == kLastWasFiscalReceipt || last == kCancelledFiscalReceipt ? kCancelledFiscalReceipt
                                                                                            : kCancelledOtherDocument);
    AuthenticationPending = 0;
    LastError = 0;
  }
  // The refresh runs after a failure too. LastError is put back afterwards so that the caller gets
  // the cancellation's outcome, whatever the refresh leaves there.
  const int32_t kept = LastError;
  RefreshPrinterDateTime();
  LastError = kept;
  return FinishCommand();
}

// Sends the surcharge or discount on the subtotal. With nothing to adjust it answers 1 without a
// command, and FechaCupom relies on this to go on to the payment.
int32_t IniciaFechamentoCupom(const char* adjustment, const char* type, const char* value) {
  LogExportCallLine(RowOf(ExportRow::kECF_IniciaFechamentoCupom),
                    {TextArgument(adjustment), TextArgument(type), TextArgument(value)});
  if (OffLine("ECF_IniciaFechamentoCupom")) return FinishQuery(0);
  LastError = 0;
  char valueText[16];
  Take(valueText, sizeof valueText, value, 14);
  char digits[kFieldSize];
  const int64_t number = ParseDigits(digits, sizeof digits, valueText);
  const char kind = type != nullptr ? type[0] : '\0';
  const bool surcharge = adjustment != nullptr && (adjustment[0] == 'A' || adjustment[0] == 'a');
  const bool discount = adjustment != nullptr && (adjustment[0] == 'D' || adjustment[0] == 'd');
  // Without a valid type, a zero or missing value means there is no adjustment. A real value with
  // no valid type is refused, because it could be either an amount or a percentage.
  if (kind != '%' && kind != '$') {
    if (number != 0) return Refuse(103, "ERRO:  CODIGO 103  =  INDICADOR DIFERENTE DE \"%%\" e  \"$\"");
    FormatText(LogLine, sizeof LogLine, "Concluído porque tipo não é \"%%\" e nem \"$\"");
    WriteLogLine(LogLine);
    return FinishQuery(1);
  }
  // Comes before the adjustment letter is judged, so a zero value with an unknown letter still
  // answers 1.
  if (number == 0) {
    FormatText(LogLine, sizeof LogLine, "registro de acréscimo/desconto concluído: igual a zero");
    WriteLogLine(LogLine);
    return FinishQuery(1);
  }
  char field[kFieldSize];
  if (kind == '$') {
    const int32_t r = FormatAmountField(field, sizeof field, valueText, 14, 2, 1);
    if (r == kFieldZeroRefused) {
      // The letter only chooses the wording and code here: 174 for a surcharge, 175 for a discount
      // and also for an unknown letter, which has not been refused yet.
      return surcharge ? Refuse(174, "ERRO:  CODIGO 174  =  VALOR DO ACRÉSCIMO NULO")
                       : Refuse(175, "ERRO:  CODIGO 175  =  VALOR DO DESCONTO NULO");
    }
    if (r != kFieldOk) return Refuse(98, "ERRO:  CODIGO 173  =  VALOR INCONSISTENTE");
  } else {
    // Four digits, padded on the left: "5" is 0,05 %, "1000" is 10,00 %. A text with a letter
    // or a control byte is no percentage.
    char four[8];
    FormatText(four, sizeof four, "%04.4s", digits);
    // The length is tested on digits because four has already been cut: "10000" would become
    // "1000" and pass as 10,00 %.
    const int32_t r = number < 0 || std::strlen(digits) > 4 ? kFieldMalformed
                                                            : FormatAmountField(field, sizeof field, four, 4, 2, 1);
    if (r == kFieldZeroRefused) {
      return surcharge ? Refuse(174, "ERRO:  CODIGO 174  =  PERCENTUAL ACRÉSCIMO NULO")
                       : Refuse(175, "ERRO:  CODIGO 175  =  PERCENTUAL DESCONTO NULO");
    }
    if (r != kFieldOk) return Refuse(98, "ERRO:  CODIGO 98  =  PERCENTUAL INCONSISTENTE");
    // The device call takes a single text, so the trailing '%' is what tells a percentage from an
    // amount. Without it the value would be sent in the form used for '$'.
    const size_t length = std::strlen(field);
    if (length + 1 < sizeof field) {
      field[length] = '%';
      field[length + 1] = '\0';
    }
  }
  if (surcharge) {
    Run(kCommandSubtotalSurcharge, [&](DeviceFacade& d) { return d.AcrescimoSubtotal(field); });
  } else if (discount) {
    Run(kCommandSubtotalDiscount, [&](DeviceFacade& d) { return d.DescontoSubtotal(field); });
  } else {
    // Reached with a value other than zero and a letter that is neither A nor D; no command has
    // been sent.
    return Refuse(103, "ERRO:  CODIGO 103  =  INDICADOR DIFERENTE DE \"A\" e  \"D\"");
  }
  if (LastError == 0) AuthenticationPending = 0;
  return FinishCommand();
}

// Registers one payment with an optional description. If CloseWhenPaid is set and the payment
// covers the receipt, it also closes the receipt, and the outcome of that close becomes the
// result.
int32_t EfetuaFormaPagamentoDescricaoForma(const char* form, const char* value, const char* description) {
  LogExportCallLine(RowOf(ExportRow::kECF_EfetuaFormaPagamentoDescricaoForma),
                    {TextArgument(form), TextArgument(value), TextArgument(description)});
  if (OffLine("ECF_EfetuaFormaPagamentoDescricaoForma")) return FinishQuery(0);
  if (form == nullptr) return Refuse(162, "ERRO: CODIGO 162  = LEGENDA NÃO PODE SER NULL");
  if (value == nullptr) return Refuse(90, "ERRO: CODIGO 90  = VALOR NÃO PODE SER NULL");
  char text[81];
  // A null description becomes an empty text; a longer one is cut at 80 characters without a
  // refusal.
  Take(text, sizeof text, description, 80);
  LastError = 0;
  const int32_t position = ResolvePaymentForm(form, true);
  if (position < 0) {
    // The result is kPaymentNotRegistered, not kApiRefused, so the caller can tell an unknown form
    // from a bad value.
    return Refuse(20, "ERRO:  CODIGO 20  =  FORMA DE PAGAMENTO NÃO CADASTRADA", kPaymentNotRegistered);
  }
  char amountField[kFieldSize];
  const int32_t r = FormatAmountField(amountField, sizeof amountField, value, 14, 2, 1);
  if (r == kFieldZeroRefused) return Refuse(90, "ERRO:  CODIGO 90  =  VALOR NULO");
  if (r != kFieldOk) return Refuse(98, "ERRO:  CODIGO 98  =  VALOR INCONSISTENTE");
  Run(kCommandPayment, [&](DeviceFacade& d) {
    // ResolvePaymentForm counts from 0 and the command from 1, so the form at index 0 is sent as
    // 1.
    return d.EfetuaFormaPagamento(static_cast<int16_t>(position + 1), amountField, text);
  });
  if (LastError == 0 && CloseWhenPaid == 1) {
    RefreshPrinterDateTime();
    if (AmountStillToPay() == 0) {
      CloseReceiptAfterPayment();
      // The close's outcome is kept across the refresh, since it decides the result of the whole
      // call from here on.
      const int32_t kept = LastError;
      RefreshPrinterDateTime();
      LastError = kept;
      // Cleared even if the close failed. ClosePaidReceipt reads the change from 1 to 0 as the
      // sign that the payment has already dealt with the close.
      CloseWhenPaid = 0;
    }
  }
  if (LastError == 0) AuthenticationPending = 0;
  return FinishCommand();
}

int32_t EfetuaFormaPagamento(const char* form, const char* value) {
  LogExportCallLine(RowOf(ExportRow::kECF_EfetuaFormaPagamento), {TextArgument(form), TextArgument(value)});
  // Keeps the inner operation from writing a second call line. The flag is set to 0 afterwards,
  // not back to its former value, so a caller that had muted the log finds it unmuted on return
  // and must set it again if it still needs it.
  MuteCallLog = 1;
  const int32_t r = EfetuaFormaPagamentoDescricaoForma(form, value, "");
  MuteCallLog = 0;
  return FinishQuery(r);
}

int32_t EfetuaFormaPagamentoImpAntiga(const char* form, const char* value) {
  LogExportCallLine(RowOf(ExportRow::kECF_EfetuaFormaPagamentoImpAntiga),
                    {TextArgument(form), TextArgument(value)});
  MuteCallLog = 1;
  const int32_t r = EfetuaFormaPagamento(form, value);
  MuteCallLog = 0;
  return r;
}

// Closes the receipt with the promotional message, and prints the additional receipt where that is
// set. Nothing is closed while an amount is open or the message is too long.
int32_t TerminaFechamentoCupom(const char* message) {
  LogExportCallLine(RowOf(ExportRow::kECF_TerminaFechamentoCupom), {TextArgument(message)});
  if (OffLine("ECF_TerminaFechamentoCupom")) return FinishQuery(0);
  char text[kMessageTaken + 1];
  Take(text, sizeof text, message, kMessageTaken);
  LastError = 0;
  if (AmountStillToPay() != 0) {
    // The amount in memory may be out of date, so it is read once more before the close is refused
    // as still open.
    if (Device() != nullptr) Device()->ReadRegisters("BL");
    if (AmountStillToPay() != 0) {
      return Refuse(64, "ERRO:  CODIGO 64  =  FORMA DE PAGAMENTO ABERTA", kPaymentStillOpen);
    }
  }
  if (std::strlen(text) > kMessageLimit) {
    return Refuse(4, "ERRO:  CODIGO 4  =  MENSAGEM PROMOCIONAL EXCEDE LIMITE (450 bytes)");
  }
  char laidOut[kLaidOutMessageSize];
  // A text that cannot be laid out is refused with LastError -4, the same code as a message over
  // the limit.
  if (!FormatTextForPrinter(laidOut, sizeof laidOut, text)) {
    LastError = -4;
    return FinishQuery(kApiRefused);
  }
  uint8_t* flag = AdditionalReceiptFlag();
  // Needs three things: an open document of kind 2, the option switched on, and a device that has
  // the flag.
  const bool additional = frame_device::OpenDocumentKind() == 2 && AdditionalReceiptOption != 0 && flag != nullptr;
  // The flag belongs to the device and is changed for this close only. Each way out after this
  // point has to put the saved value back first.
  const uint8_t savedFlag = flag != nullptr ? *flag : 0;
  if (additional) *flag = 1;
  // A kind chosen earlier is kept; 2 is only the default.
  if (ClosingDocumentKind == 0) ClosingDocumentKind = 2;
  CurrentCommand = kCommandClose;
  LastError = FinishReceiptWithFooter(laidOut, CloseArgument);
  // Leaves early with the flag restored. CloseWhenPaid is not cleared on this path, unlike after
  // any other outcome of the close.
  if (LastError == kFooterDoesNotFit) {
    if (flag != nullptr) *flag = savedFlag;
    LastError = -4;
    return FinishQuery(kApiRefused);
  }
  CloseWhenPaid = 0;
  int32_t kept = LastError;
  RefreshPrinterDateTime();
  LastError = kept;
  // Restored before LastError is tested, so a failed close does not leave the flag set.
  if (flag != nullptr) *flag = savedFlag;
  if (LastError != 0) return FinishCommand();
  if (additional) {
    // Sent after the receipt is closed. If it fails, the caller gets its error although the
    // receipt itself has been closed.
    Run(kCommandAdditionalReceipt, [](DeviceFacade& d) { return d.CupomAdicional(); });
    kept = LastError;
    RefreshPrinterDateTime();
    LastError = kept;
  }
  if (LastError == 0) AuthenticationPending = 0;
  return FinishCommand();
}

// ---- the one-call closings

namespace {

// The receipt's close inside a one-call closing: no call line of its own.
int32_t CloseMuted(const char* message) {
  // Callers need not mute the log themselves, and must expect to find it unmuted afterwards.
  MuteCallLog = 1;
  const int32_t result = TerminaFechamentoCupom(message);
  MuteCallLog = 0;
  return result;
}

// A payment the one-call closing could not take: the receipt is still closed when the printer
// lets it (1, LastError 0); otherwise the payment's result with its LastError.
int32_t CloseAfterRefusedPayment(int32_t paid, const char* message) {
  // Closing overwrites LastError, so the payment's error is saved here and comes back together
  // with paid if the close fails as well.
  const int32_t paymentError = LastError;
  if (CloseMuted(message) == 1) {
    LastError = 0;
    return 1;
  }
  LastError = paymentError;
  return paid;
}

// The end of a paid one-call closing: 1 when the payment already closed a receipt that was to
// close when paid, else the close.
int32_t ClosePaidReceipt(uint8_t closeWhenPaidAtEntry, const char* message) {
  MuteCallLog = 0;
  // The entry value has to be read before the payment, which sets CloseWhenPaid to 0 when it
  // closes the receipt. From 1 to 0 means there is nothing left to close; a second close would be
  // sent to a finished receipt.
  if (closeWhenPaidAtEntry == 1 && CloseWhenPaid == 0) return 1;
  // Set outright, where TerminaFechamentoCupom would keep a kind already chosen.
  ClosingDocumentKind = 2;
  return CloseMuted(message);
}

}  // namespace

// Adjustment, payment and close in one call, each through its own operation. The adjustment is
// sent first because it changes what there is to pay.
int32_t FechaCupom(const char* form, const char* adjustment, const char* type, const char* adjustmentValue,
                   const char* paidValue, const char* message) {
  const uint8_t closeWhenPaidAtEntry = CloseWhenPaid;
  LogExportCallLine(RowOf(ExportRow::kECF_FechaCupom),
                    {TextArgument(form), TextArgument(adjustment), TextArgument(type),
                     TextArgument(adjustmentValue), TextArgument(paidValue), TextArgument(message)});
  if (OffLine("ECF_FechaCupom")) return FinishQuery(0);
  if (form == nullptr) return Refuse(162, "ERRO: CODIGO 162  = LEGENDA NÃO PODE SER NULL");
  // The form, the value and the message are checked here although the inner operations check them
  // again. Those checks would come after the adjustment has been sent, and a bad argument would
  // leave the receipt half closed.
  if (ResolvePaymentForm(form, true) < 0) {
    return Refuse(20, "ERRO:  CODIGO 20  =  FORMA DE PAGAMENTO NÃO CADASTRADA", kPaymentNotRegistered);
  }
  if (paidValue == nullptr) return Refuse(90, "ERRO: CODIGO 90  = VALOR NÃO PODE SER NULL");
  char field[kFieldSize];
  // field serves this check only; the payment gets paidValue itself and formats it again.
  const int32_t r = FormatAmountField(field, sizeof field, paidValue, 14, 2, 1);
  if (r == kFieldZeroRefused) return Refuse(90, "ERRO:  CODIGO 90  =  VALOR NULO");
  if (r != kFieldOk) return Refuse(98, "ERRO:  CODIGO 98  =  VALOR INCONSISTENTE");
  if (message != nullptr && std::strlen(message) > kMessageLimit) {
    return Refuse(4, "ERRO:  CODIGO 4  =  MENSAGEM PROMOCIONAL EXCEDE LIMITE (450 bytes)");
  }

  MuteCallLog = 1;
  const int32_t started = IniciaFechamentoCupom(adjustment, type, adjustmentValue);
  MuteCallLog = 0;
  // A refused adjustment ends the call before any payment is registered.
  if (started != 1) return started;
  MuteCallLog = 1;
  const int32_t paid = EfetuaFormaPagamento(form, paidValue);
  MuteCallLog = 0;
  if (paid != 1) return CloseAfterRefusedPayment(paid, message);
  // A payment below the total is completed in cash: with 10,00 due and 7,00 paid, the remaining
  // 3,00 goes to the form named by CashPaymentName(). Its result is not looked at, since the close
  // tests the open amount again and refuses if something is left.
  if (AmountStillToPay() != 0) {
    char rest[kFieldSize];
    AmountStillToPayText(rest, sizeof rest);
    MuteCallLog = 1;
    EfetuaFormaPagamento(CashPaymentName(), rest);
    MuteCallLog = 0;
  }
  return ClosePaidReceipt(closeWhenPaidAtEntry, message);
}

// Pays the whole open amount with one form and closes the receipt.
int32_t FechaCupomResumido(const char* form, const char* message) {
  const uint8_t closeWhenPaidAtEntry = CloseWhenPaid;
  LogExportCallLine(RowOf(ExportRow::kECF_FechaCupomResumido), {TextArgument(form), TextArgument(message)});
  if (OffLine("ECF_FechaCupomResumido")) return FinishQuery(0);
  // A zero may just mean that the registers in memory are old, so they are read before the receipt
  // is taken as having nothing to pay.
  if (AmountStillToPay() == 0) {
    if (Device() != nullptr) Device()->ReadRegisters("BL");
  }
  if (AmountStillToPay() == 0) {
    // Nothing to pay can also mean the receipt is already paid, so a close is tried first. The
    // zero-total refusal is given only when that close does not succeed.
    if (CloseMuted(message) == 1) return 1;
    return Refuse(85, "ERRO:  CODIGO 85 =  TOTAL DA VENDA IGUAL A ZERO !!!", kNothingToPay);
  }
  char rest[kFieldSize];
  AmountStillToPayText(rest, sizeof rest);
  MuteCallLog = 1;
  int32_t paid = EfetuaFormaPagamentoDescricaoForma(form, rest, "");
  // The first try used the amount in memory. After a refusal the registers are read and the
  // payment is tried once more with the new amount; any cause leads here, including a form that is
  // not registered.
  if (paid != 1) {
    if (Device() != nullptr) Device()->ReadRegisters("BL");
    AmountStillToPayText(rest, sizeof rest);
    MuteCallLog = 1;
    paid = EfetuaFormaPagamentoDescricaoForma(form, rest, "");
  }
  MuteCallLog = 0;
  if (paid != 1) return CloseAfterRefusedPayment(paid, message);
  return ClosePaidReceipt(closeWhenPaidAtEntry, message);
}

// Moves an amount from one payment form to another.
int32_t EstornoFormasPagamento(const char* origin, const char* destination, const char* value) {
  LogExportCallLine(RowOf(ExportRow::kECF_EstornoFormasPagamento),
                    {TextArgument(origin), TextArgument(destination), TextArgument(value)});
  if (OffLine("ECF_EstornoFormasPagamento")) return FinishQuery(0);
  if (origin == nullptr || destination == nullptr) {
    return Refuse(162, "ERRO: CODIGO  162 =  LEGENDA NÃO PODE SER NULL");
  }
  if (value == nullptr) return Refuse(86, "ERRO: CODIGO 86 =  VALOR NÃO PODE SER NULL");
  char amountField[kFieldSize];
  const int32_t r = FormatAmountField(amountField, sizeof amountField, value, 14, 2, 1);
  if (r == kFieldZeroRefused) return Refuse(86, "ERRO:  CODIGO 86  = VALOR A ESTORNAR NULO");
  if (r != kFieldOk) return Refuse(98, "ERRO:  CODIGO 98  = VALOR A ESTORNAR INCONSISTENTE");
  const ParameterBlock* parameters = frame_device::Parameters();
  // Looks up the forms in the table already in memory; with reread false, an unknown name is
  // refused without asking the printer.
  const int32_t from = ResolvePaymentForm(origin, false);
  if (from < 0 || parameters == nullptr) {
    return Refuse(20, "ERRO:  CODIGO 20  =  FORMA DE PAGAMENTO ORIGEM NÃO CADASTRADA", kPaymentNotRegistered);
  }
  const int32_t to = ResolvePaymentForm(destination, false);
  if (to < 0) {
    return Refuse(20, "ERRO:  CODIGO 20  =  FORMA DE PAGAMENTO DESTINO NÃO CADASTRADA", kPaymentNotRegistered);
  }
  char fromName[21];
  char toName[21];
  // The command takes names, so the table's own names are sent and not the caller's texts: an
  // origin of "2" is sent as the name at index 1. The copies are made before the steps below and
  // no longer depend on the table.
  Take(fromName, sizeof fromName, parameters->paymentMethods.At(from).name, 20);
  Take(toName, sizeof toName, parameters->paymentMethods.At(to).name, 20);
  EnsureDefaultNames();
  FinishPendingReceipt();
  // The same amount is passed for both forms, so what leaves the origin equals what reaches the
  // destination.
  Run(kCommandPaymentReversal,
      [&](DeviceFacade& d) { return d.EstornoFormasPagamento(fromName, amountField, toName, amountField); });
  if (LastError == 0) {
    StoreLastDocumentType(kPaymentReversal);
    AuthenticationPending = 0;
    LastError = 0;
  }
  return FinishCommand();
}
