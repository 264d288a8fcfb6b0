// The dot-matrix receipt path: opening, item sale, item discount and cancellation, subtotal
// adjustments, payments and their reversal, the closing and the cancellation of the document,
// and the consumer identification kept for the next document. Each operation sends its escape
// command and, when the printer carried it out, books what it changed in the sale record and the
// sale-state files (the printer's registers are read back by the reply interpretation).
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "protocol/matrix_fields.h"
#include "protocol/matrix_protocol.h"
#include "protocol/matrix_sale_state.h"
#include "records/cached_records.h"
#include "records/device_snapshot.h"
#include "records/parameter_set.h"
#include "support/format_engine.h"
#include "support/library_codes.h"
#include "support/system_log.h"
#include "support/text_helpers.h"

namespace {

// Carries a receipt from opening to closing or cancellation. Each printer operation takes the link
// with BeginOperation, formats its arguments into fixed-width fields, sends one escape command and
// releases the link with EndOperation. Commands that change the account mostly go through
// SendDocumentCommand, which first settles an earlier command of unknown outcome and can keep the
// new text on record until an answer arrives. Only after success are the amounts booked in the
// shared sale record and written to the state files. Consumer data waits in commandArea until an
// opening or closing prints it.
constexpr uint32_t kOperationWaitMs = 30000;
// Layout of commandArea: the id takes 20 characters and a NUL (0 to 20), the name 30 and a NUL (21
// to 51), and the address starts at 52.
constexpr size_t kConsumerIdAt = 0;
constexpr size_t kConsumerNameAt = 21;
constexpr size_t kConsumerAddressAt = 52;
// SaleRecord pieces the payment and the closing write to the sale-state file.
constexpr size_t kSaleHeadBytes = 121;
// The pieces adjoin, 227 + 30 = 257, 257 + 110 = 367 and 367 + 33 = 400, so a change to one size
// moves those that follow.
constexpr size_t kSalePaymentAt = 227;
constexpr size_t kSalePaymentBytes = 30;
constexpr size_t kSaleAdjustmentsAt = 257;
constexpr size_t kSaleAdjustmentsBytes = 110;
constexpr size_t kSaleLastAmountAt = 367;
constexpr size_t kSaleLastAmountBytes = 33;
constexpr size_t kSaleSlotsAt = 400;
// Slot k starts at 400 + 26 * k, so slot 3 starts at 478.
constexpr size_t kSaleSlotBytes = 26;
// The subtotal adjustments: the last surcharge and discount, their totals.
constexpr int kSurchargeAmount = 0;
// These are indices into paymentAmounts.
constexpr int kDiscountAmount = 1;
constexpr int kSurchargeTotal = 2;
constexpr int kDiscountTotal = 3;
constexpr int kCancelledTotal = 4;
constexpr uint8_t kTefCardKind = 2;
constexpr int kPaymentMethodsScanned = 10;
constexpr int kClosingLines = 8;
// The item cancellation has room for three digits.
constexpr int kLastItemNumber = 999;
// The refusal of an item number the printer cannot be given ("Item inválido!").
constexpr int32_t kInvalidItem = 6;
// Document modes of the status flags.
constexpr uint16_t kModePaid = 3;
// CancelDocument takes this mode as proof of a cancelled receipt, whatever the reply code was.
constexpr uint16_t kModeCancelled = 5;

bool IsBlank(const char* text) {
  return IsFilledWith(text, ' ', static_cast<int32_t>(std::strlen(text)));
}

// A digit field of the amount text (the subtotal, the amount paid) for comparisons.
void AmountDigits(char* out, const char* amount) {
  // Both texts come out at the same width, so strcmp orders them as numbers.
  FormatFixedDecimal(out, amount, 12, 10, 2);
}

// The last width decimal digits of a value (negative values as 0) and a NUL.
void DigitsOf(char* out, int64_t value, int width) {
  if (value < 0) value = 0;
  // Fills from the right: 1250 at width 12 gives 000000001250, and 1234567 at width 5 gives 34567.
  // The buffer needs width + 1 bytes.
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out[width] = '\0';
}

bool Succeeded(int32_t r) {
  // Only the low 16 bits carry the code; the upper bits do not affect success.
  return (r & 0xFFFF) == 0;
}

}  // namespace

// ---- shared steps

MatrixSaleState* MatrixProtocol::Sale() {
  return SaleState();
}

// Records the refusal on a link without sending anything, using link B when no link is current.
int32_t MatrixProtocol::NotOffered(uint16_t command) {
  CommandBase* link = CurrentLink();
  if (link == nullptr) link = linkB;
  return link->SetCommandStatus(command, kCodeNotOffered, "");
}

void MatrixProtocol::SaveConnectionState() {
  MatrixSaleState* sale = Sale();
  if (sale == nullptr) return;
  // commandArea and isModel6400 are the working copies, and they must reach the sale record before
  // it is saved. Changes to the consumer data are therefore made before this call.
  std::memcpy(sale->consumerArea, commandArea, sizeof sale->consumerArea);
  sale->isModel6400 = isModel6400;
  sale->SaveSaleState();
}

void MatrixProtocol::SaveWholeSale() {
  if (MatrixSaleState* sale = Sale()) sale->SaleFileIo(kSaleFileOpen | kSaleFileWrite | kSaleFileClose);
}

// Several pieces share one opening of the file: the first call passes the open flag, the last one
// the close flag, and those between pass 0.
void MatrixProtocol::WriteSalePiece(size_t offset, size_t length, uint32_t flags) {
  if (MatrixSaleState* sale = Sale()) sale->SaleFileIo(flags | kSaleFileWrite, offset, length);
}

void MatrixProtocol::ClearConsumer() {
  std::memset(commandArea, 0, sizeof commandArea);
}

// With no command text on record there is nothing to settle. Otherwise the printer data is loaded
// again, and only a result of 1 allows the next command.
bool MatrixProtocol::SettleUnknownCommand() {
  MatrixSaleState* sale = Sale();
  if (sale == nullptr || sale->lastCommandText[0] == '\0') return true;
  return ReloadPrinterData(1) == 1;
}

// Reports the new command as unanswered although it was never sent, so the caller sees a failure
// and books nothing.
int32_t MatrixProtocol::UnsettledCommand(uint16_t command) {
  WriteSystemLog("***** COMANDO NAO ENVIADO - resultado do comando anterior desconhecido");
  CommandBase* link = CurrentLink() != nullptr ? CurrentLink() : linkB;
  return link->SetCommandStatus(command, kCodeNoReply, "");
}

int32_t MatrixProtocol::SendDocumentCommand(uint16_t command, const char* text, bool keepText) {
  // The account must hold what the printer did before the next command changes it.
  if (!SettleUnknownCommand()) return UnsettledCommand(command);
  MatrixSaleState* sale = Sale();
  if (keepText && sale != nullptr) {
    // Saved before the send, so the record exists even if the program ends while waiting for the
    // answer.
    CopyBounded(sale->lastCommandText, text, static_cast<int32_t>(sizeof sale->lastCommandText) - 1);
    SaveConnectionState();
  }
  const int32_t r = SendChecked(command, text);
  // The command stays on record while its outcome is unknown (no reply, the line lost or the
  // command not written): the printer may have carried it out, and the reconciliation after the
  // next reading of the printer data judges it from the printer's totals. The printer's answer,
  // accepted or refused, settles it here, and the text is cleared whole: the state file keeps no
  // trace of a command that is no longer under way.
  const bool settled = (r & 0xFFFF) < kFirstLibraryCode;
  if (keepText && sale != nullptr && settled) {
    std::memset(sale->lastCommandText, 0, sizeof sale->lastCommandText);
    SaveConnectionState();
  }
  return r;
}

// ---- the receipt

int32_t MatrixProtocol::OpenReceipt() {
  // A failed begin returns at once without EndOperation. After a successful one every exit, errors
  // included, has to pass through EndOperation.
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  const char* id = commandArea + kConsumerIdAt;
  // The id goes out with the opening only when neither name nor address was given. Otherwise the
  // field is sent blank, and the closing prints all the consumer data as lines.
  const bool withId =
      id[0] != '\0' && commandArea[kConsumerNameAt] == '\0' && commandArea[kConsumerAddressAt] == '\0';
  char text[64];
  std::snprintf(text, sizeof text, "\x1B.17%-20.20s}", withId ? id : "");
  DeviceSnapshot* block = device != nullptr ? device->Snapshot() : nullptr;
  const bool openKind = device != nullptr && device->StatusArea().OpenDocumentKind == 2;
  int32_t r;
  // With this status, a receipt already held as open and a state digit below 2, the opening is
  // sent without the retry procedure.
  if (statusChar == 'N' && openKind && block != nullptr && block->sale.stateDigit < 2)
    r = SendText(1, text);
  else
    r = SendWithRetry(1, text);
  if (Succeeded(r)) {
    textCapture = 0;
    MatrixSaleState* sale = Sale();
    if (sale != nullptr) FormatFixedDecimal(sale->captureBaseAmount, block->totals.grossSales, 14, 10, 2);
    // The id has been sent with the opening, so it is removed here; otherwise EndDocument would
    // add it again as a CPF line.
    if (withId) std::memset(commandArea + kConsumerIdAt, 0, kConsumerNameAt);
    SaveWholeSale();
    SaveLocalTimeTexts();
    SaveConnectionState();
  }
  return EndOperation(r);
}

// Converts the arguments to the fields of one fixed-width command: code 13, quantity 7, price 9,
// total 12, description 24, tax 3, an optional class code of 2 and up to 40 more characters of
// description. The total is computed here, and the same total is booked after success.
int32_t MatrixProtocol::SellItem(const char* quantity, const char* code, const char* unitPrice,
                                 const char* unit, const char* taxCode, const char* description, int32_t) {
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  quantity = quantity != nullptr ? quantity : "";
  code = code != nullptr ? code : "";
  unitPrice = unitPrice != nullptr ? unitPrice : "";
  unit = unit != nullptr ? unit : "";
  taxCode = taxCode != nullptr ? taxCode : "";
  const char* d = description != nullptr ? description : "";

  // Prefixes: "_AB_" gives the class code AB; "?+" and "?-" round a three-decimal total.
  const char* text = d;
  // A leading '_' always costs the first four characters, or the whole text when it is shorter
  // than that.
  if (d[0] == '_') text = std::strlen(d) >= 4 ? d + 4 : d + std::strlen(d);
  char converted[65];
  AnsiToPrinterText(converted, text, sizeof converted);
  char classCode[3] = {};
  const size_t convertedLength = std::strlen(converted);
  // The code counts only with its closing '_' and 4 to 24 characters of remaining text. "_12_Cafe"
  // gives class 12; "_12_Pao" loses the prefix but gives no class.
  if (d[0] == '_' && std::strlen(d) >= 4 && d[3] == '_' && convertedLength >= 4 && convertedLength <= 24) {
    classCode[0] = d[1];
    classCode[1] = d[2];
  }
  int rounding = 0;
  if (d[0] == '?' && convertedLength >= 3) {
    rounding = d[1] == '+' ? 1 : d[1] == '-' ? -1 : 0;
    // Moves the text over the two prefix characters; length - 1 bytes are the remaining characters
    // plus the NUL.
    if (rounding != 0) std::memmove(converted, converted + 2, convertedLength - 1);
  }

  char quantityField[16];
  FormatDecimalField(quantityField, quantity, 7, 4, 3);
  const char* comma = std::strchr(unitPrice, ',');
  // Only exactly three digits after the comma select the three-decimal format; the field stays 9
  // digits wide in both cases.
  const bool threeDecimals = comma != nullptr && std::strlen(comma + 1) == 3;
  char priceField[16];
  FormatFixedDecimal(priceField, unitPrice, 9, threeDecimals ? 6 : 7, threeDecimals ? 3 : 2);
  // The quantity is in thousandths and division truncates: 1,500 at 2,50 is 1500 * 250 / 1000 =
  // 375, or 3,75. At 2,599 the product gives 3898, which the next line cuts to 389; the prefix
  // "?+" makes it 390.
  int64_t total = DigitFieldCents(quantityField, 7) * DigitFieldCents(priceField, 9) / 1000;
  if (threeDecimals) total = total / 10 + rounding;
  // Rounding down a total of zero would give -1.
  if (total < 0) total = 0;
  char totalField[16];
  DigitsOf(totalField, total, 12);

  // The tax field: the letter of a non-taxed code, or the printer's index of the rate.
  char taxField[4] = "   ";
  const char t = taxCode[0];
  if (t == 'I' || t == 'N' || t == 'F') {
    taxField[0] = t;
  } else if (t != '\0' && device != nullptr && device->Snapshot() != nullptr) {
    char rate[5] = {};
    int digits = 0;
    // Keeps only the digits, so "T18,00" becomes 1800. A code without four digits matches no rate.
    for (const char* p = taxCode + 1; *p != '\0' && digits < 4; ++p)
      if (*p >= '0' && *p <= '9') rate[digits++] = *p;
    const ParameterBlock& parameters = device->Snapshot()->parameterSet;
    const CapacityRecord& capacity = device->StatusArea().capacity;
    // Any letter other than 'T' that gets this far is looked up among the ISS rates.
    const TaxRateTable& table = t == 'T' ? parameters.icmsRates : parameters.issRates;
    const int limit = t == 'T' ? capacity.IcmsRateCapacity : capacity.IssRateCapacity;
    bool found = false;
    for (int i = 0; i < limit && i < TaxRateTable::kCapacity && digits == 4; ++i) {
      const char* entry = table.rates[i];
      if (entry[0] == '\0') break;
      char entryDigits[5] = {};
      int n = 0;
      for (const char* p = entry; *p != '\0' && n < 4; ++p)
        if (*p >= '0' && *p <= '9') entryDigits[n++] = *p;
      if (n == 4 && std::strcmp(entryDigits, rate) == 0) {
        found = true;
        break;
      }
    }
    // The rate must first be found in the parameter table; this second table then gives the
    // printer's index. An entry holds the index in its first 3 characters and the rate after them:
    // "T031800" yields "T03" for 1800. Without a match the field stays blank.
    const char type = t == 'T' ? 'T' : 'S';
    for (int i = 0; found && i < kMatrixTaxTableEntries; ++i) {
      const char* entry = replyFields.taxTable[i];
      if (entry[0] == type && std::strncmp(entry + 3, rate, 4) == 0) {
        std::memcpy(taxField, entry, 3);
        break;
      }
    }
  }

  // The unit marker leads the description field.
  char marker[2] = {};
  // The unit is tested first, and each unit has one marker for two-decimal prices and another for
  // three. Other units get '~' with three decimals and no marker with two.
  if (CompareNoCase(unit, "kg") == 0)
    marker[0] = threeDecimals ? '>' : '!';
  else if (unit[0] == 'l' || unit[0] == 'L')
    marker[0] = threeDecimals ? ']' : '@';
  else if (unit[0] == 'm' || unit[0] == 'M')
    marker[0] = threeDecimals ? '|' : ')';
  else if (threeDecimals)
    marker[0] = '~';
  char descriptionField[72];
  if (classCode[0] != '\0')
    std::snprintf(descriptionField, sizeof descriptionField, "%s%-24.24s", marker, converted);
  else
    std::snprintf(descriptionField, sizeof descriptionField, "%s%-64.64s", marker, converted);
  const char* tail = "";
  // The marker takes one of the first 24 positions and pushes the text right by one. What lies
  // beyond position 24 is sent after the tax and class fields; an all-blank tail is left out only
  // when there is neither class code nor marker.
  if (std::strlen(descriptionField) >= 25) {
    tail = descriptionField + 24;
    if (classCode[0] == '\0' && marker[0] == '\0' &&
        IsFilledWith(tail, ' ', static_cast<int32_t>(std::strlen(tail))))
      tail = "";
  }

  // Set before the send, because the read-back that follows an accepted item checks it to decide
  // on register 72.
  lastItemIss = taxField[0] == 'S' ? 1 : 0;
  // Once raised, the flag is not lowered by a later item without ISS.
  if (receiptHasIss == 0) receiptHasIss = lastItemIss;

  char command[kMatrixCommandBufferSize];
  std::snprintf(command, sizeof command, "\x1B.01%13.13s%s%s%s%.24s%3.3s%s%.40s}", code, quantityField,
                priceField, totalField, descriptionField, taxField, classCode, tail);
  const int32_t r = SendDocumentCommand(2, command, true);
  if (Succeeded(r)) {
    // An item is booked only when accepted; after an unknown outcome the kept command text is what
    // remains for the reconciliation.
    if (MatrixSaleState* sale = Sale()) sale->AddSaleItem(code, quantityField, totalField, taxField[0]);
  }
  return EndOperation(r);
}

int32_t MatrixProtocol::ApplyItemDiscount(const char* value, const char* item) {
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  value = value != nullptr ? value : "";
  if (item != nullptr && item[0] != '\0') {
    const int32_t n = ParseIntN(item, 9);
    // The command carries no item number, so a number is accepted only if it names the last item.
    // 0 or an empty text also means the last item.
    if (n != 0 && n != ParseIntN(replyFields.lastItemNumber, 3)) return EndOperation(NotOffered(4));
  }
  char percent[8] = "0000";
  char amount[16];
  if (std::strchr(value, '%') != nullptr) {
    // The percentage of the item the printer holds last.
    if (!SettleUnknownCommand()) return EndOperation(UnsettledCommand(4));
    FormatFixedDecimal(percent, value, 4, 2, 2);
    int64_t last = 0;
    if (device != nullptr && device->Snapshot() != nullptr) {
      const SaleRecord& sale = device->Snapshot()->sale;
      // Without a usable last item the base stays 0, and so does the computed amount.
      if (sale.itemCount >= 1 && sale.itemCount <= kSaleItemCount)
        last = AmountTextCents(sale.items[sale.itemCount - 1].total);
    }
    // The percentage has two decimals, hence the 10000: 10% (1000) of 25,00 (2500) is 250, or
    // 2,50. Fractions of a cent are dropped.
    DigitsOf(amount, last * DigitFieldCents(percent, 4) / 10000, 12);
  } else {
    FormatFixedDecimal(amount, value, 12, 10, 2);
  }
  char command[64];
  // Only the 6400 receives the percentage beside the amount; the others get ten blanks and the
  // amount computed here.
  if (isModel6400 != 0)
    std::snprintf(command, sizeof command, "\x1B.02%4.4s%s}", percent, amount);
  else
    std::snprintf(command, sizeof command, "\x1B.02%10s%s}", "", amount);
  const int32_t r = SendDocumentCommand(4, command, true);
  if (Succeeded(r)) {
    if (MatrixSaleState* sale = Sale()) sale->ApplyLastItemAdjustment(amount);
  }
  return EndOperation(r);
}

int32_t MatrixProtocol::CancelItem(const char* item) {
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  int32_t n = item != nullptr ? ParseIntN(item, 9) : 0;
  char command[16];
  if (n == 0) {
    std::snprintf(command, sizeof command, "\x1B.04}");
    // Taken before the send, so the booking below cancels the item the printer held last at that
    // moment.
    n = ParseIntN(replyFields.lastItemNumber, 3);
  } else if (n < 0 || n > kLastItemNumber) {
    // Never cut to three digits: another item would be cancelled.
    WriteSystemLog("***** CANCELAMENTO DE ITEM: numero de item invalido");
    CommandBase* link = CurrentLink() != nullptr ? CurrentLink() : linkB;
    return EndOperation(link->SetCommandStatus(5, kInvalidItem, ""));
  } else {
    std::snprintf(command, sizeof command, "\x1B.04%03d}", static_cast<int>(n));
  }
  const int32_t r = SendDocumentCommand(5, command, true);
  if (Succeeded(r) && n >= 1 && n <= kLastItemNumber) {
    // Items are numbered from 1 for the printer and from 0 in the sale record: item 5 is entry 4.
    if (MatrixSaleState* sale = Sale()) sale->CancelSaleItem(n - 1);
  }
  return EndOperation(r);
}

int32_t MatrixProtocol::RegisterPayment(int16_t method, const char* amount, const char* text) {
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  // k counts from 0, and method 0 is treated as method 1, so both send "01".
  const int k = method != 0 ? method - 1 : 0;
  char amountField[16];
  FormatFixedDecimal(amountField, amount != nullptr ? amount : "", 12, 10, 2);
  char command[kMatrixCommandBufferSize];
  int length = std::snprintf(command, sizeof command, "\x1B.10%02d%.12s", k + 1, amountField);
  if (text != nullptr && text[0] != '\0' && !IsBlank(text)) {
    char lines[81] = {};
    // The text fills two 40-column lines, and mode carries over, so a style begun in the first
    // line continues in the second.
    char mode = kLineModeNormal;
    const char* rest = ExpandPrintMarkup(&mode, lines, text, 40, 40);
    ExpandPrintMarkup(&mode, lines + 40, rest, 40, 40);
    length +=
        std::snprintf(command + length, sizeof command - static_cast<size_t>(length), "{%-80.80s", lines);
  }
  std::snprintf(command + length, sizeof command - static_cast<size_t>(length), "}");
  // The text of a payment is not kept on record, so an unanswered payment leaves no command for a
  // later call to settle.
  const int32_t r = SendDocumentCommand(6, command, false);
  DeviceSnapshot* block = device != nullptr ? device->Snapshot() : nullptr;
  MatrixSaleState* sale = Sale();
  if (Succeeded(r) && block != nullptr && sale != nullptr) {
    SaleRecord& record = block->sale;
    char paymentAmount[kAmountTextSize];
    device->FormatAmount18(amountField, paymentAmount, kAmountTextSize, 12);
    // Only methods 1 to 10 are added to the sums; for others just the last-amount fields below are
    // updated.
    if (k >= 0 && k < kPaymentMethodsScanned) {
      const PaymentMethodEntry& entry = block->parameterSet.paymentMethods.At(k);
      record.paymentDigit = entry.kind;
      record.paymentMethodNameSlot = PaymentNameSlot(k);
      record.paymentMethodNumber = static_cast<uint16_t>(k + 1);
      CopyBounded(record.paymentAmount, paymentAmount, kAmountTextSize - 1);
      // Added rather than assigned, because a receipt can be paid in several parts and by several
      // methods.
      sale->AddAmountText(record.paymentSlots[k].amount, paymentAmount);
      sale->AddAmountText(record.sums[kSaleAmountPaid], paymentAmount);
      char paid[16], subtotal[16];
      AmountDigits(paid, record.sums[kSaleAmountPaid]);
      AmountDigits(subtotal, record.sums[kSaleSubtotal]);
      // Once the payments cover the subtotal, the difference becomes change and nothing is due:
      // 50,00 paid on 20,00 leaves 30,00 change and sets the paid mode.
      if (std::strcmp(paid, subtotal) >= 0) {
        sale->AbsDifferenceText(record.sums[kSaleChange], record.sums[kSaleAmountPaid],
                                record.sums[kSaleSubtotal]);
        CopyBounded(record.sums[kSaleAmountDue], "0", kAmountTextSize - 1);
        device->StatusArea().StatusFlags.documentMode = kModePaid;
        record.stateDigit = 3;
      }
    }
    // The block is cleared first so that no characters of a longer earlier amount remain behind
    // the new texts.
    std::memset(record.lastItemAmount, 0, kSaleLastAmountBytes);
    CopyBounded(record.lastItemRate, "0,00", sizeof record.lastItemRate - 1);
    CopyBounded(record.lastItemAmount, paymentAmount, kAmountTextSize - 1);
    record.documentKind = record.documentState;
    record.documentLetter = 3;
    WriteSalePiece(0, kSaleHeadBytes, kSaleFileOpen);
    WriteSalePiece(kSalePaymentAt, kSalePaymentBytes, 0);
    WriteSalePiece(kSaleLastAmountAt, kSaleLastAmountBytes, 0);
    // A method without a slot falls back to slot 0. The write keeps within the record and still
    // takes place, which matters because it closes the file.
    const int slot = k >= 0 && k < kPaymentSlotCount ? k : 0;
    WriteSalePiece(kSaleSlotsAt + kSaleSlotBytes * static_cast<size_t>(slot), kSaleSlotBytes, kSaleFileClose);
  }
  SaveConnectionState();
  return EndOperation(r);
}

int32_t MatrixProtocol::EndDocument(const char* text, int32_t) {
  DeviceSnapshot* block = device != nullptr ? device->Snapshot() : nullptr;
  // Captured before anything is sent, since the replies can move the state digit; it decides after
  // the closing whether card payments are counted.
  const bool paymentUnfinished = block != nullptr && block->sale.stateDigit < 4;
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  MatrixSaleState* sale = Sale();
  if (workBuffer != nullptr && workBuffer[0] != 0 && textCapture == 1) {
    // The buffer is handed over as a C string, so its last byte is forced to NUL.
    workBuffer[kMatrixWorkBufferSize - 1] = 0;
    if (sale != nullptr) sale->WriteTefText(reinterpret_cast<const char*>(workBuffer.get()));
    std::memset(workBuffer.get(), 0, kMatrixWorkBufferSize);
    textCapture = 0;
  }
  const uint16_t state = block != nullptr ? block->sale.documentState : 0;
  bool withClosingText = true;
  if (statusChar == 'S') {
    char* voucher = replyFields.LastVoucher();
    if (isModel6400 == 0 && firmwareCode == 0x10 && (state == 2 || state == 3) && voucher[0] != '\0') {
      // The first call only sets the mark '!' and reports success as command 7 without sending
      // anything. The next call finds the mark and goes on to the bare closing below.
      if (voucher[1] != '!') {
        voucher[1] = '!';
        SaveConnectionState();
        if (CommandBase* link = CurrentLink()) link->pendingCommand = 7;
        return EndOperation(0);
      }
      withClosingText = false;
    } else {
      // In this state other documents are closed with ".08", which takes no closing text.
      return EndOperation(SendExpect(7, "%s", "\x1B.08}"));
    }
  }

  const uint16_t mode = device != nullptr ? device->StatusArea().StatusFlags.documentMode : 0;
  const uint8_t vouchers = static_cast<uint8_t>(replyFields.VoucherMarks()[kVoucherMarkCount]);
  // The full closing needs a document state of 2 or 3, mode 1 to 3 and no vouchers counted.
  // Everything else ends with the bare ".12}" at the bottom.
  if (withClosingText && (state == 2 || state == 3) && mode >= 1 && mode <= 3 && vouchers == 0 &&
      block != nullptr) {
    char command[kMatrixCommandBufferSize];
    size_t length = static_cast<size_t>(std::snprintf(command, sizeof command, "\x1B.12"));
    // 0 means that no card letter was written; when present it stands at index 4, right after ESC
    // ".12".
    size_t tefAt = 0;
    if (isModel6400 == 0) {
      const PaymentMethodTable& methods = block->parameterSet.paymentMethods;
      int i = 0;
      for (; i < kPaymentMethodsScanned; ++i) {
        const PaymentMethodEntry& entry = methods.At(i);
        // The scan ends at the first card method or the first empty name, so a card method listed
        // behind a gap is not seen.
        if (entry.name[0] == '\0' || entry.kind == kTefCardKind) break;
      }
      tefAt = length;
      command[length++] = methods.At(i).kind == kTefCardKind ? 'S' : 'N';
    }
    const uint8_t* option = replyFields.additionalReceipt != nullptr ? replyFields.additionalReceipt
                            : device != nullptr                      ? device->AdditionalReceiptOption()
                                                                     : nullptr;
    const uint8_t additional = option != nullptr ? *option : 0;
    // CloseReadBack looks at this letter to decide on the prompt, so its position must agree
    // there.
    command[length++] = state == 2 && additional == 1 ? 'S' : 'N';
    command[length] = '\0';
    int lines = 0;
    // Each line added counts towards the limit of 8, consumer lines included: an id, a name and a
    // two-line address leave 4 lines for the closing text.
    auto add = [&](const char* line) {
      length += static_cast<size_t>(std::snprintf(command + length, sizeof command - length, "%s", line));
      ++lines;
    };
    char line[64];
    const char* id = commandArea + kConsumerIdAt;
    const char* name = commandArea + kConsumerNameAt;
    const char* address = commandArea + kConsumerAddressAt;
    if (id[0] != '\0' && !IsBlank(id)) {
      // The leading '0' is the line's mode character and the rest fills 40 columns, here 5 for the
      // label and 35 for the id.
      std::snprintf(line, sizeof line, "0CPF: %-35.20s", id);
      add(line);
    }
    if (name[0] != '\0') {
      char converted[31];
      AnsiToPrinterText(converted, name, 30);
      std::snprintf(line, sizeof line, "0%-40.30s", converted);
      if (!IsFilledWith(line + 1, ' ', 40)) add(line);
    }
    if (address[0] != '\0') {
      char converted[81];
      AnsiToPrinterText(converted, address, 80);
      std::snprintf(line, sizeof line, "0%-40.40s", converted);
      add(line);
      // The second half of the address becomes a line of its own only if it holds more than
      // blanks.
      if (std::strlen(converted) > 40 && !IsBlank(converted + 40)) {
        std::snprintf(line, sizeof line, "0%-40.40s", converted + 40);
        add(line);
      }
    }
    const char* rest = text != nullptr ? text : "";
    while (*rest != '\0' && lines < kClosingLines) {
      // Unlike the payment text, each closing line starts again in normal mode.
      char mode41[2] = {kLineModeNormal, '\0'};
      char body[48] = {};
      rest = ExpandPrintMarkup(&mode41[0], body, rest, 40, 40);
      std::snprintf(line, sizeof line, "%c%-40.40s", mode41[0], body);
      add(line);
    }
    std::snprintf(command + length, sizeof command - length, "}");
    int32_t r = SendDocumentCommand(7, command, false);
    // When the closing with the card letter 'S' fails, the same command is sent once more with 'N'
    // in its place.
    if (!Succeeded(r) && tefAt != 0 && command[tefAt] == 'S') {
      command[tefAt] = 'N';
      r = SendDocumentCommand(7, command, false);
    }
    if (!Succeeded(r)) return EndOperation(r);
    SaleRecord& record = block->sale;
    if (paymentUnfinished) {
      for (int k = 0; k < kPaymentMethodsScanned; ++k) {
        // Counts card methods that hold an amount, not single payments: two payments by the same
        // method count once.
        if (AmountTextCents(record.paymentSlots[k].amount) != 0 &&
            block->parameterSet.paymentMethods.At(k).kind == kTefCardKind)
          ++block->documentState.counts[1];
      }
    }
    WriteSalePiece(0, kSaleHeadBytes, kSaleFileOpen);
    std::memset(record.lastItemAmount, 0, kSaleLastAmountBytes);
    if (state == 2 || state == 3) {
      CopyBounded(record.lastItemRate, "0,00", sizeof record.lastItemRate - 1);
      CopyBounded(record.lastItemAmount, record.sums[kSaleSubtotal], 20);
      record.documentKind = record.documentState;
      record.documentLetter = 4;
    }
    WriteSalePiece(kSaleLastAmountAt, kSaleLastAmountBytes, kSaleFileClose);
    // The consumer data was printed on this receipt. It is cleared before the save, which copies
    // commandArea, so that it does not reappear on the next one.
    ClearConsumer();
    SaveConnectionState();
    return EndOperation(r);
  }
  const int32_t r = SendExpect(7, "%s", "\x1B.12}");
  SaveConnectionState();
  return EndOperation(r);
}

int32_t MatrixProtocol::CancelDocument() {
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  int32_t r = SendExpect(8, "%s", "\x1B.05}");
  DeviceSnapshot* block = device != nullptr ? device->Snapshot() : nullptr;
  // Read after the send, so that it reflects what the printer reported with its answer.
  const uint16_t mode = device != nullptr ? device->StatusArea().StatusFlags.documentMode : 0;
  // Only the printer's own refusal sends the payment and the closing: after no reply or a busy
  // answer the printer may hold the receipt still open, or already cancelled, and the caller has
  // to learn that the cancellation failed instead of a receipt sold on its behalf.
  const int32_t code = r & 0xFFFF;
  // Code 0 is success, and codes above 318 are not taken as the printer's refusal.
  const bool refused = code >= 1 && code <= 318;
  if (mode == kModeCancelled) {
    r = 0;
  } else if (refused && block != nullptr) {
    const SaleRecord& record = block->sale;
    const bool nothingDue = AmountTextCents(record.sums[kSaleAmountDue]) == 0;
    if (record.documentState == 3 || !nothingDue) {
      // These printers cancel nothing in the payment state: the amount due is paid in cash and
      // the receipt closed.
      WriteSystemLog("***** CANCELAMENTO RECUSADO - valor devido pago em dinheiro e cupom encerrado");
      // The cash payment is skipped only when the receipt is already in the payment state with
      // nothing due. With 12,50 due, method 01 is sent with 000000001250. The result of the
      // closing, not that of the payment, becomes the result of the operation.
      if (!(record.documentState == 3 && nothingDue)) {
        char due[16];
        FormatFixedDecimal(due, record.sums[kSaleAmountDue], 12, 10, 2);
        SendExpect(8, "\x1B.1001%s}", due);
      }
      r = SendExpect(8, "%s", "\x1B.12}");
    }
  }
  if (!Succeeded(r)) {
    if (block != nullptr)
      if (MatrixSaleState* sale = Sale()) sale->LoadSaleState();
    return EndOperation(r);
  }
  if (block != nullptr) {
    // The document total is noted as the cancelled amount before the whole record is written.
    CopyBounded(block->sale.paymentAmounts[kCancelledTotal], block->sale.sums[kSaleDocumentTotal],
                kAmountTextSize - 1);
  }
  SaveWholeSale();
  ClearConsumer();
  SaveConnectionState();
  return EndOperation(r);
}

// Sends nothing and takes no link: it replaces the stored identification and saves it for the next
// opening or closing. The old data is cleared first, so a null argument leaves its field empty,
// and longer texts are cut to 20, 30 and 79 characters.
int32_t MatrixProtocol::IdentifyConsumer(const char* id, const char* name, const char* address, int32_t) {
  ClearConsumer();
  std::snprintf(commandArea + kConsumerIdAt, kConsumerNameAt, "%.20s", id != nullptr ? id : "");
  std::snprintf(commandArea + kConsumerNameAt, kConsumerAddressAt - kConsumerNameAt, "%.30s",
                name != nullptr ? name : "");
  std::snprintf(commandArea + kConsumerAddressAt, sizeof commandArea - kConsumerAddressAt, "%.79s",
                address != nullptr ? address : "");
  SaveConnectionState();
  return 0;
}

int32_t MatrixProtocol::ReversePayment(int16_t fromMethod, const char* amount, int16_t toMethod,
                                       const char*) {
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  char amountField[16];
  FormatFixedDecimal(amountField, amount != nullptr ? amount : "", 12, 10, 2);
  char command[48];
  // Source method, amount and target method follow each other: 5,00 moved from method 1 to 2 sends
  // 01, 000000000500 and 02. The remainder keeps the numbers to two digits.
  std::snprintf(command, sizeof command, "\x1B.06%02d%.12s%02d}", static_cast<int>(fromMethod) % 100,
                amountField, static_cast<int>(toMethod) % 100);
  int32_t r = SendText(13, command);
  if (!Succeeded(r)) r = SendWithRetry(13, command);
  // On models other than the 6400 a failure of both sends is reported as an operation not offered;
  // the 6400 keeps its own code.
  if (!Succeeded(r) && isModel6400 == 0) r = NotOffered(13);
  if (!Succeeded(r)) return EndOperation(r);
  if (MatrixSaleState* sale = Sale()) sale->ResetSaleAmounts(1);
  SaveWholeSale();
  ClearConsumer();
  SaveConnectionState();
  return EndOperation(r);
}

int32_t MatrixProtocol::ApplySubtotalAdjustment(bool surcharge, const char* value) {
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  value = value != nullptr ? value : "";
  // The surcharge command has an 11-digit amount field and the discount a 12-digit one;
  // formatting, computing and booking all use this width.
  const int digits = surcharge ? 11 : 12;
  char percent[8] = "0000";
  char amount[16];
  if (std::strchr(value, '%') != nullptr) {
    // The percentage of the subtotal the printer holds.
    if (!SettleUnknownCommand()) return EndOperation(UnsettledCommand(surcharge ? 54 : 55));
    FormatFixedDecimal(percent, value, 4, 2, 2);
    int64_t subtotal = 0;
    if (device != nullptr && device->Snapshot() != nullptr)
      subtotal = AmountTextCents(device->Snapshot()->sale.sums[kSaleSubtotal]);
    // 10% (1000) of a subtotal of 80,00 (8000) is 800, or 8,00, with fractions of a cent dropped.
    DigitsOf(amount, subtotal * DigitFieldCents(percent, 4) / 10000, digits);
  } else {
    FormatFixedDecimal(amount, value, digits, digits - 2, 2);
  }
  char command[64];
  // The surcharge sends its percentage on every model; the discount sends it only on the 6400 and
  // leaves ten blanks on the others.
  if (surcharge)
    std::snprintf(command, sizeof command, "\x1B.1151%.4s%.11sS}", percent, amount);
  else if (isModel6400 != 0)
    std::snprintf(command, sizeof command, "\x1B.03%4.4s%sS}", percent, amount);
  else
    std::snprintf(command, sizeof command, "\x1B.03%10s%sS}", "", amount);
  const int32_t r = SendDocumentCommand(surcharge ? 54 : 55, command, false);
  DeviceSnapshot* block = device != nullptr ? device->Snapshot() : nullptr;
  MatrixSaleState* sale = Sale();
  if (Succeeded(r) && block != nullptr && sale != nullptr) {
    SaleRecord& record = block->sale;
    WriteSalePiece(0, kSaleHeadBytes, kSaleFileOpen);
    // The newest adjustment replaces the last amount of its kind and is then added to the running
    // total of that kind, two entries further on. Both are in place before their piece is written
    // and the file closed.
    char* last = record.paymentAmounts[surcharge ? kSurchargeAmount : kDiscountAmount];
    device->FormatAmount18(amount, last, kAmountTextSize, static_cast<int16_t>(digits));
    sale->AddAmountText(record.paymentAmounts[surcharge ? kSurchargeTotal : kDiscountTotal], last);
    WriteSalePiece(kSaleAdjustmentsAt, kSaleAdjustmentsBytes, kSaleFileClose);
  }
  SaveConnectionState();
  return EndOperation(r);
}

int32_t MatrixProtocol::ApplySubtotalSurcharge(const char* value) {
  return ApplySubtotalAdjustment(true, value);
}

int32_t MatrixProtocol::ApplySubtotalDiscount(const char* value) {
  return ApplySubtotalAdjustment(false, value);
}

int32_t MatrixProtocol::TotalizeDocument() {
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  // The payment command without method or amount registers no payment. It runs as operation 64,
  // after which only the status is read.
  return EndOperation(SendExpect(64, "%s", "\x1B.10}"));
}

int32_t MatrixProtocol::PrintAdditionalReceipt() {
  // Nothing is sent from here: the poll timer is restarted with a short interval and the call
  // reports success.
  pollTimer.Start(100);
  return 0;
}
