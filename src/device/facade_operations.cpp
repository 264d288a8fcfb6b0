// The device's printer-command operations: the pointer checks, the cheque ejection, the text
// conversions into the printer's character set and the driver operation each one hands on to,
// with the item guard, the automatic openings, the fast-text routing and the cheque handling.
#include <cstdlib>
#include <cstring>

#include "device/device_facade.h"
#include "device/facade_internal.h"
#include "link/fast_text.h"
#include "support/config_text.h"
#include "support/format_engine.h"
#include "support/packed_date_time.h"
#include "support/text_helpers.h"

namespace {

// Converted sizes of the texts whose room differs from kMessageSize.
constexpr int32_t kClosingMessageSize = 2000;
// Sizes of whole buffers, handed on with sizeof. The cliché rooms below leave out the terminator
// instead, and their buffers are declared one byte larger.
constexpr int32_t kNonFiscalNameSize = 40;
constexpr int32_t kApplicationTextSize = 120;
// Room of the three cliché lines after the markup words: 68, 68 and 278 characters.
constexpr int32_t kClicheNameRoom = 68;
constexpr int32_t kClicheAddressRoom = 278;

// The sale state whose item count the 999-item guard watches.
constexpr uint16_t kSaleInProgressDigit = 1;

// Lets an optional text be null for the caller while the driver receives a valid pointer.
// Arguments that must be present are tested against null before this is used.
const char* OrEmpty(const char* text) {
  return text != nullptr ? text : "";
}

// Treats null and the empty text alike, for the cheque arguments whose missing value is replaced
// by a default.
bool IsEmpty(const char* text) {
  return text == nullptr || *text == '\0';
}

}  // namespace

// ---- shared steps

void DeviceFacade::ToPrinterText(char* target, int32_t size, const char* text) const {
  // The source encoding is read from the connection on each call, so a changed charCode takes
  // effect with the next text. A null text is converted as an empty one.
  CopyText(target, size, connection.charCode, kPrinterEncoding, OrEmpty(text));
}

// Calls the fast-text routine in its synchronous mode with no new text. Callers whose command must
// follow the text already buffered run this first and return at once on a nonzero code, without
// sending their own command.
int16_t DeviceFacade::FlushFastText() {
  return static_cast<int16_t>(SendThroughThread(this, kFastTextSynchronous, nullptr));
}

// Guards the operations that add an item to the sale. It records the error itself, so the caller
// only has to return kCodeOutOfMemory and must not send the item.
bool DeviceFacade::SaleIsFull() {
  if (block == nullptr) return false;
  // The limit counts only in the sale state; in another state, or with fewer items, the operation
  // goes ahead. The comparison includes the limit itself, since the next item would be one too
  // many.
  if (block->sale.stateDigit != kSaleInProgressDigit || block->sale.itemCount < kSaleItemCount) return false;
  SetError(kCodeOutOfMemory, "");
  return true;
}

// Turns a name into the one-based number that the driver operations take: the first table entry,
// index 0, becomes 1. The result 0 stands for an unknown name or missing parameters, and callers
// pass it on without a check.
int16_t DeviceFacade::PaymentMethodNumber(const char* name) const {
  if (parameters == nullptr) return 0;
  uint16_t index = parameters->paymentMethods.Find(name);
  return index == kNotFound ? 0 : static_cast<int16_t>(index + 1);
}

// ---- the detail-tape memory

uint32_t DeviceFacade::MfdTotalSize() {
  // A missing driver reads as a size of 0, the same value that MfdUsedPercent treats as nothing to
  // measure.
  return driver != nullptr ? driver->GetMfdCapacity() : 0;
}

uint32_t DeviceFacade::ReadMfdUsedSize() {
  return driver != nullptr ? driver->ReadMfdUsage() : 0;
}

// Returns hundredths of a percent. With a capacity of 64,000,000 bytes and 16,000,000 in use the
// divisor is 6,400 and the result 2500, which is 25.00 percent.
uint16_t DeviceFacade::MfdUsedPercent() {
  constexpr uint32_t kHundredths = 10000;
  if (block == nullptr || printerConnected == 0) return 0;
  uint32_t capacity = block->mfd.capacityBytes;
  // A capacity below 10,000, zero included, would make the divisor below zero and the division
  // invalid.
  if (capacity < kHundredths) return 0;
  // The capacity is divided first because the used size times 10,000 would overflow 32 bits from
  // about 430,000 bytes on. The rounded-down divisor can only push the result up, which the cap
  // below also contains.
  uint32_t used = ReadMfdUsedSize() / (capacity / kHundredths);
  // A printer that reports more in use than it holds still reads as full, not beyond.
  return static_cast<uint16_t>(used < kHundredths ? used : kHundredths);
}

// ---- status and identification

int16_t DeviceFacade::DataHoraImpressora() {
  // The driver method is not called directly: Drive receives its address with the arguments, and
  // what Drive returns goes back to the caller unchanged. Most operations in this file end in this
  // way.
  return Drive(&ProtocolDriver::ReadDateTime);
}

int16_t DeviceFacade::StringOverload23(const std::string&, int32_t) {
  return 0;
}

bool DeviceFacade::RefreshStatus() {
  // Calls the driver itself instead of going through Drive, so the answer is a plain yes or no and
  // a missing driver has to be handled here.
  return driver != nullptr && driver->RefreshStatus();
}

int16_t DeviceFacade::ReadStatus() {
  return Drive(&ProtocolDriver::ReadStatus);
}

int16_t DeviceFacade::NumeroSerie() {
  return Drive(&ProtocolDriver::ReadSerialNumber);
}

int16_t DeviceFacade::GrandeTotal() {
  return Drive(&ProtocolDriver::ReadGrandTotal);
}

int16_t DeviceFacade::StringOverload193(const std::string&) {
  return 0;
}

int16_t DeviceFacade::StringOverload194(const std::string&) {
  return 0;
}

// ---- the fiscal receipt

int16_t DeviceFacade::AbreCupom() {
  // Comes before the command, so that a cheque still pending is dealt with first. Operations with
  // required arguments check those before this step, so a refused call leaves the cheque alone.
  EjectPendingCheque(1);
  // Set before the command and whatever its outcome, as in AbreRecebimentoNaoFiscal.
  familyReportCheck = 1;
  int16_t result = Drive(&ProtocolDriver::OpenReceipt);
  // Also set when the opening was refused, so it records that an opening was sent; whether it
  // succeeded is told only by the result.
  receiptOpened = 1;
  return result;
}

// The string forms only forward. The pointers from c_str stay valid for the whole call and are
// never null, so the null checks of the pointer forms cannot refuse a call made through here.
int16_t DeviceFacade::VendeItem(const std::string& quantity, const std::string& code,
                                const std::string& unitPrice, const std::string& unit,
                                const std::string& taxCode, const std::string& description,
                                int32_t rounding) {
  return VendeItem(quantity.c_str(), code.c_str(), unitPrice.c_str(), unit.c_str(), taxCode.c_str(),
                   description.c_str(), rounding);
}

// Sells one item, opening the receipt first when that is enabled and no document is open. The code
// and the unit may be null and are then sent as empty texts.
int16_t DeviceFacade::VendeItem(const char* quantity, const char* code, const char* unitPrice,
                                const char* unit, const char* taxCode, const char* description,
                                int32_t rounding) {
  if (quantity == nullptr || unitPrice == nullptr || taxCode == nullptr || description == nullptr)
    return kMissingArgument;
  EjectPendingCheque(1);
  // Tested before the automatic opening, so a sale that is already full causes no command at all.
  if (SaleIsFull()) return kCodeOutOfMemory;
  // All conditions must hold. The texts are tested because an item lacking one of them would
  // otherwise open a receipt and then perhaps leave it empty; the last two make sure that no
  // document is open and the fiscal state is 0.
  if (family2 != nullptr && family2->autoOpen != 0 && *quantity != '\0' && *unitPrice != '\0' &&
      *taxCode != '\0' && *description != '\0' && OpenDocumentKind() == 0 && statusArea.FiscalState == 0) {
    // The result of the opening is not returned. The item is sent in any case, and its own result
    // is what the caller gets.
    OnFirstLink([&] { AbreCupom(); });
  }
  char converted[kMessageSize];
  // Only the description is free text and goes through the character conversion; the other fields
  // are passed on as they came.
  ToPrinterText(converted, sizeof(converted), description);
  return Drive(&ProtocolDriver::SellItem, quantity, OrEmpty(code), unitPrice, OrEmpty(unit), taxCode,
               converted, rounding);
}

int16_t DeviceFacade::AcrescimoItem(const std::string& code, int16_t value) {
  return AcrescimoItem(code.c_str(), value);
}

int16_t DeviceFacade::AcrescimoItem(const std::string& code, const std::string& value) {
  return AcrescimoItem(code.c_str(), value.c_str());
}

// The form that the other three overloads end in. A null code is refused, while a null value goes
// on as the empty text.
int16_t DeviceFacade::AcrescimoItem(const char* code, const char* value) {
  if (code == nullptr) return kMissingArgument;
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::ApplyItemSurcharge, code, OrEmpty(value));
}

// The number is written in decimal, so 250 becomes "250". The temporary string lives until the
// full call has returned, which keeps its pointer valid.
int16_t DeviceFacade::AcrescimoItem(const char* code, int16_t value) {
  return AcrescimoItem(code, std::to_string(value).c_str());
}

int16_t DeviceFacade::CancelaAcrescimoDescontoSubtotal(int32_t value) {
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::CancelSubtotalAdjustment, value);
}

int16_t DeviceFacade::CancelaAcrescimoDescontoItem(const std::string& item, int32_t value) {
  return CancelaAcrescimoDescontoItem(item.c_str(), value);
}

// The item is optional here: null becomes the empty text and is left to the driver instead of
// being refused.
int16_t DeviceFacade::CancelaAcrescimoDescontoItem(const char* item, int32_t value) {
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::CancelItemAdjustment, OrEmpty(item), value);
}

// The item number is passed on as decimal text, 12 as "12", so both forms share one driver
// operation.
int16_t DeviceFacade::CancelaAcrescimoDescontoItem(int16_t item, int32_t value) {
  return CancelaAcrescimoDescontoItem(std::to_string(item).c_str(), value);
}

int16_t DeviceFacade::DescontoItem(const std::string& code, int16_t value) {
  return DescontoItem(code.c_str(), value);
}

int16_t DeviceFacade::DescontoItem(const std::string& code, const std::string& value) {
  return DescontoItem(code.c_str(), value.c_str());
}

// Keeps the same rules as AcrescimoItem: a null code is refused and a null value is sent as the
// empty text.
int16_t DeviceFacade::DescontoItem(const char* code, const char* value) {
  if (code == nullptr) return kMissingArgument;
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::ApplyItemDiscount, code, OrEmpty(value));
}

int16_t DeviceFacade::DescontoItem(const char* code, int16_t value) {
  return DescontoItem(code, std::to_string(value).c_str());
}

int16_t DeviceFacade::CancelaItem(const std::string& item) {
  return CancelaItem(item.c_str());
}

int16_t DeviceFacade::CancelaItem(int16_t item) {
  return CancelaItem(std::to_string(item).c_str());
}

// A null item is not refused but sent as the empty text, unlike the null code in DescontoItem and
// AcrescimoItem.
int16_t DeviceFacade::CancelaItem(const char* item) {
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::CancelItem, OrEmpty(item));
}

int16_t DeviceFacade::EfetuaFormaPagamento(int16_t method, const std::string& amount,
                                           const std::string& text) {
  return EfetuaFormaPagamento(method, amount.c_str(), text.c_str());
}

int16_t DeviceFacade::EfetuaFormaPagamento(const std::string& name, const std::string& amount,
                                           const std::string& text) {
  return EfetuaFormaPagamento(name.c_str(), amount.c_str(), text.c_str());
}

// Registers a payment by its one-based method number; the forms that take a name come here after
// the lookup. The text may be null and is then empty.
int16_t DeviceFacade::EfetuaFormaPagamento(int16_t method, const char* amount, const char* text) {
  EjectPendingCheque(1);
  char converted[kMessageSize];
  ToPrinterText(converted, sizeof(converted), text);
  // Without an amount the payment covers what the sale still owes.
  char due[kAmountTextSize + 1] = {};
  // Only a null amount asks for the sum due; an empty one is passed on as empty. The string
  // overloads therefore never use this default. Without a block the amount stays empty.
  if (amount == nullptr && block != nullptr)
    CopyBounded(due, block->sale.sums[kSaleAmountDue], kAmountTextSize);
  return Drive(&ProtocolDriver::RegisterPayment, method, amount != nullptr ? amount : due, converted);
}

// An unknown name becomes method 0 and is still sent, so the refusal is left to the driver
// operation.
int16_t DeviceFacade::EfetuaFormaPagamento(const char* name, const char* amount, const char* text) {
  if (name == nullptr) return kMissingArgument;
  return EfetuaFormaPagamento(PaymentMethodNumber(name), amount, text);
}

int16_t DeviceFacade::EncerraDocumento(const std::string& message, int32_t flag) {
  return EncerraDocumento(message.c_str(), flag);
}

// Closes the open document with a message. The steps keep a fixed order: buffered text first, then
// the conversion of the message, then its markup words, and the closing command last.
int16_t DeviceFacade::EncerraDocumento(const char* message, int32_t flag) {
  EjectPendingCheque(1);
  // Text that ImprimeTextoNaoFiscal handed over in buffered mode belongs to this document and has
  // to be out before it closes. If that fails, the document is left open and the code returned.
  int16_t flushed = FlushFastText();
  if (flushed != 0) return flushed;
  char converted[kClosingMessageSize];
  ToPrinterText(converted, sizeof(converted), message);
  char marked[kClosingMessageSize];
  // Runs after the conversion, so whatever the markup words are replaced with does not pass
  // through the character conversion. The room leaves out the terminator: 1999 characters in a
  // buffer of 2000.
  ReplaceMarkupWords(converted, marked, kClosingMessageSize - 1, false);
  return Drive(&ProtocolDriver::EndDocument, marked, flag);
}

int16_t DeviceFacade::EncerraDocumento(int32_t flag) {
  return EncerraDocumento("", flag);
}

int16_t DeviceFacade::CancelaCupom() {
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::CancelDocument);
}

int16_t DeviceFacade::TotalizaCupom() {
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::TotalizeDocument);
}

// Sent without the cheque step that the receipt operations above begin with; the same holds for
// Command27.
int16_t DeviceFacade::CupomAdicional() {
  return Drive(&ProtocolDriver::PrintAdditionalReceipt);
}

int16_t DeviceFacade::Command27() {
  return Drive(&ProtocolDriver::Reprint);
}

int16_t DeviceFacade::AcrescimoSubtotal(const std::string& value) {
  return AcrescimoSubtotal(value.c_str());
}

// A null value is refused here, whereas AcrescimoItem sends a null value as the empty text.
int16_t DeviceFacade::AcrescimoSubtotal(const char* value) {
  if (value == nullptr) return kMissingArgument;
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::ApplySubtotalSurcharge, value);
}

int16_t DeviceFacade::DescontoSubtotal(const std::string& value) {
  return DescontoSubtotal(value.c_str());
}

// Follows AcrescimoSubtotal: null is refused before the cheque step, and an empty text goes on to
// the driver.
int16_t DeviceFacade::DescontoSubtotal(const char* value) {
  if (value == nullptr) return kMissingArgument;
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::ApplySubtotalDiscount, value);
}

int16_t DeviceFacade::IdentificaConsumidor(const std::string& id, const std::string& name,
                                           const std::string& address, int32_t flag) {
  return IdentificaConsumidor(id.c_str(), name.c_str(), address.c_str(), flag);
}

// No field is required: a null id, name or address is sent as the empty text. Name and address are
// converted into separate buffers because the driver needs both at the same time.
int16_t DeviceFacade::IdentificaConsumidor(const char* id, const char* name, const char* address,
                                           int32_t flag) {
  EjectPendingCheque(1);
  char convertedName[kMessageSize];
  char convertedAddress[kMessageSize];
  ToPrinterText(convertedName, sizeof(convertedName), name);
  ToPrinterText(convertedAddress, sizeof(convertedAddress), address);
  return Drive(&ProtocolDriver::IdentifyConsumer, OrEmpty(id), convertedName, convertedAddress, flag);
}

int16_t DeviceFacade::EstornoFormasPagamento(const std::string& fromName, const std::string& amount,
                                             const std::string& toName, const std::string& text) {
  return EstornoFormasPagamento(fromName.c_str(), amount.c_str(), toName.c_str(), text.c_str());
}

int16_t DeviceFacade::EstornoFormasPagamento(int16_t fromMethod, const std::string& amount, int16_t toMethod,
                                             const std::string& text) {
  return EstornoFormasPagamento(fromMethod, amount.c_str(), toMethod, text.c_str());
}

// The amount must be given, as there is no default taken from the sale like the one in
// EfetuaFormaPagamento.
int16_t DeviceFacade::EstornoFormasPagamento(int16_t fromMethod, const char* amount, int16_t toMethod,
                                             const char* text) {
  if (amount == nullptr || text == nullptr) return kMissingArgument;
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::ReversePayment, fromMethod, amount, toMethod, text);
}

// Each name is looked up on its own and may become 0. Amount and text are checked by the numbered
// form.
int16_t DeviceFacade::EstornoFormasPagamento(const char* fromName, const char* amount, const char* toName,
                                             const char* text) {
  return EstornoFormasPagamento(PaymentMethodNumber(fromName), amount, PaymentMethodNumber(toName), text);
}

// ---- authentication, barcode, drawer

int16_t DeviceFacade::Autenticacao(const std::string& text, uint8_t useLogo, int32_t value) {
  // Only the value 1 selects the stored logo; any other value, 2 for instance, prints without one,
  // as does a device without parameters.
  const char* logo = useLogo == 1 && parameters != nullptr ? parameters->authenticationLogo : "";
  return Autenticacao(text.c_str(), logo, value);
}

int16_t DeviceFacade::Autenticacao(const char* text, const char* logoText, int32_t value) {
  // Passes 0 where the other operations in this file pass 1, so the line must not be copied from
  // or replaced by its neighbours.
  EjectPendingCheque(0);
  return Drive(&ProtocolDriver::Authenticate, OrEmpty(text), OrEmpty(logoText), value);
}

// Converts the text and the logo of a record, then goes on to the form that takes plain texts,
// which also does the cheque step.
int16_t DeviceFacade::Autenticacao(const char* text, uint32_t options, const AuthenticationLogoRecord* logo,
                                   int32_t value) {
  char converted[kMessageSize];
  ToPrinterText(converted, sizeof(converted), text);
  char logoText[kMessageSize] = {};
  // Bit 0 of the options suppresses the logo: the values 1 and 3 leave it out, 0 and 2 keep it.
  // The text then stays empty, as it does without a record.
  if ((options & 1) == 0 && logo != nullptr) {
    // The record's column text is not trusted to end inside the record.
    char columns[sizeof(logo->columns) + 1];
    // The local buffer is one byte larger than the field, so a field filled to its last byte is
    // taken whole and still gets a terminator.
    CopyBounded(columns, logo->columns, sizeof(logo->columns));
    ToPrinterText(logoText, sizeof(logoText), columns);
  }
  return Autenticacao(converted, logoText, value);
}

int16_t DeviceFacade::CodigoBarras(int32_t kind, const std::string& code, int32_t width, int32_t height,
                                   int32_t margin, int32_t legend, int32_t position, int32_t extra) {
  return CodigoBarras(kind, code.c_str(), width, height, margin, legend, position, extra);
}

// Only the code is checked. The numbers for size, position and legend reach the driver as given.
int16_t DeviceFacade::CodigoBarras(int32_t kind, const char* code, int32_t width, int32_t height,
                                   int32_t margin, int32_t legend, int32_t position, int32_t extra) {
  if (code == nullptr) return kMissingArgument;
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::PrintBarcode, kind, code, width, height, margin, legend, position, extra);
}

int16_t DeviceFacade::AcionaGaveta() {
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::OpenDrawer);
}

// ---- cheques

int16_t DeviceFacade::ImprimeCheque(const std::string& bank, const std::string& amount,
                                    const std::string& payee, const std::string& town,
                                    const std::string& date, const std::string& currencySingular,
                                    const std::string& currencyPlural, const std::string& text8,
                                    const std::string& text9, int32_t options, int32_t value11,
                                    int32_t value12) {
  return ImprimeCheque(bank.c_str(), amount.c_str(), payee.c_str(), town.c_str(), date.c_str(),
                       currencySingular.c_str(), currencyPlural.c_str(), text8.c_str(), text9.c_str(),
                       options, value11, value12);
}

// Fills in what the caller left out, from the device's parameters or fixed defaults, and converts
// the free texts. On a printer of the MFD protocol the bank's layout is sent ahead of the cheque.
int16_t DeviceFacade::ImprimeCheque(const char* bank, const char* amount, const char* payee, const char* town,
                                    const char* date, const char* currencySingular,
                                    const char* currencyPlural, const char* text8, const char* text9,
                                    int32_t options, int32_t value11, int32_t value12) {
  char today[16];
  PackedDateTime now{};
  now.SetNow();
  // The format %&d belongs to the library's own FormatText and takes the address of a packed date,
  // so this line cannot be handed to printf.
  FormatText(today, sizeof(today), "%&d", &now.date);
  // Bank and amount are the only arguments without a fallback.
  if (bank == nullptr || amount == nullptr) return kMissingArgument;

  if (driver != nullptr && driver->GetProtocolKind() == kMfdProtocolKind && parameters != nullptr) {
    ChequeLayoutRecord layout{};
    // Reads the leading digits of the text: "237" gives 237. A text without digits gives 0, which
    // is not a bank number that StoreReadLayout would put in the table.
    uint16_t bankNumber = static_cast<uint16_t>(std::strtol(bank, nullptr, 10));
    // The layout already sits in the table: it is taught to the printer, not stored again.
    if (parameters->chequeLayouts.FindByBank(bankNumber, &layout)) SendChequeLayout(&layout, false);
  }

  if (parameters != nullptr) {
    // The two defaults differ: the payee is replaced only when null, so an empty text keeps the
    // cheque without a payee, while the town is replaced when null or empty.
    if (payee == nullptr) payee = parameters->chequePayee;
    if (IsEmpty(town)) town = parameters->chequeTown;
  }
  // The configured currency counts only when both names are present, so a configured singular is
  // never paired with the built-in plural.
  bool currencySet = parameters != nullptr && parameters->currencySingular[0] != '\0' &&
                     parameters->currencyPlural[0] != '\0';
  char singular[kMessageSize], plural[kMessageSize], payeeText[kMessageSize], townText[kMessageSize];
  // Without parameters payee and town may still be null at this point; the conversion turns them
  // into empty texts.
  ToPrinterText(payeeText, kMessageSize, payee);
  ToPrinterText(townText, kMessageSize, town);
  // The order is the caller's text, then the configured name, then the fixed word. Singular and
  // plural are chosen separately, so a caller who gives only one of them gets the default for the
  // other.
  ToPrinterText(
      singular, kMessageSize,
      IsEmpty(currencySingular) ? (currencySet ? parameters->currencySingular : "REAL") : currencySingular);
  ToPrinterText(
      plural, kMessageSize,
      IsEmpty(currencyPlural) ? (currencySet ? parameters->currencyPlural : "REAIS") : currencyPlural);
  // The bank goes on as the text that was given, not as the number parsed above. The last two
  // texts are optional and are not converted.
  return Drive(&ProtocolDriver::FillCheque, bank, amount, payeeText, townText, IsEmpty(date) ? today : date,
               singular, plural, OrEmpty(text8), OrEmpty(text9), options, value11, value12);
}

// Reads the cheque into the device's chequeReading and returns the status stored in that record. A
// caller who gives a result record gets a copy of all of it.
int16_t DeviceFacade::LeituraCheque(int32_t kind, int32_t options, int32_t timeoutMs, uint8_t* resultRecord) {
  // A timeout of 0 stays 0 only when no record is asked for and the option kChequeKeepZeroTimeout
  // is set; in the other cases it becomes the default. Other values are used as given.
  if (timeoutMs == 0 && (resultRecord != nullptr || (options & kChequeKeepZeroTimeout) == 0))
    timeoutMs = kChequeDefaultTimeoutMs;
  // The result of Drive is dropped on purpose of the interface: the caller's code is taken from
  // the record below.
  Drive(&ProtocolDriver::ReadMicr, kind, options, timeoutMs, chequeReading);
  // The caller's buffer has no size argument and must hold the full size of chequeReading.
  if (resultRecord != nullptr) std::memcpy(resultRecord, chequeReading, sizeof(chequeReading));
  uint16_t status = 0;
  // The status is copied bytewise because its place in the byte array need not be aligned for a
  // 16-bit read. It is taken in the byte order of the machine.
  std::memcpy(&status, chequeReading + kChequeReadingResult, sizeof(status));
  return static_cast<int16_t>(status);
}

// Sends a layout to the printer and, if asked, keeps it in the device's table. ImprimeCheque
// passes false, since its layout came from that table.
int16_t DeviceFacade::SendChequeLayout(const ChequeLayoutRecord* layout, bool store) {
  if (layout == nullptr) return kMissingArgument;
  int16_t result = Drive(&ProtocolDriver::ProgramChequeLayout, layout);
  // The table is touched only after the printer has accepted the layout, so a refused one does not
  // replace the record in use. Bit 32 of ConnectFlags is handed to the table's own Store.
  if (result == 0 && store && parameters != nullptr)
    parameters->chequeLayouts.Store(*layout, ChequeLayoutTable::kParameterFileRank, (ConnectFlags & 32) != 0);
  return result;
}

int16_t DeviceFacade::ProgramarLeiauteCheque(const ChequeLayoutRecord* layout) {
  return SendChequeLayout(layout, true);
}

int16_t DeviceFacade::Command41(int32_t flag) {
  return Drive(&ProtocolDriver::ResetChequeLayoutTable, flag);
}

int16_t DeviceFacade::LiberaCheque() {
  return Drive(&ProtocolDriver::CancelCheque);
}

int16_t DeviceFacade::EjectCheque() {
  return Drive(&ProtocolDriver::EjectCheque);
}

// ---- readings

int16_t DeviceFacade::LeituraX() {
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::PrintXReading);
}

// Returns the reading in the caller's buffer instead of on paper, through a different driver
// operation. Buffer and size are passed on without a check.
int16_t DeviceFacade::LeituraX(int32_t mode, char* buffer, int32_t size) {
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::ReadXReadingToBuffer, mode, buffer, size);
}

int16_t DeviceFacade::LeituraXSerial(const std::string& path, int32_t mode) {
  return LeituraXSerial(path.c_str(), mode);
}

// The file form needs a path, so null is refused before a pending cheque is touched.
int16_t DeviceFacade::LeituraXSerial(const char* path, int32_t mode) {
  if (path == nullptr) return kMissingArgument;
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::ReadXReadingToFile, path, mode);
}

int16_t DeviceFacade::ReducaoZ(const std::string& date, const std::string& time, int32_t summerChar) {
  return ReducaoZ(date.c_str(), time.c_str(), summerChar);
}

// Null date and time are sent as empty texts. This is a different driver operation from the one
// behind the form without arguments, so the two are not interchangeable.
int16_t DeviceFacade::ReducaoZ(const char* date, const char* time, int32_t summerChar) {
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::PrintZReduction, OrEmpty(date), OrEmpty(time), summerChar);
}

int16_t DeviceFacade::ReducaoZ() {
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::PrintZReductionPlain);
}

int16_t DeviceFacade::SendAbort() {
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::AbortCommand);
}

int16_t DeviceFacade::LeituraMemoriaFiscalSerial(const std::string& path, const std::string& start,
                                                 const std::string& end, int32_t form, int32_t mode) {
  return LeituraMemoriaFiscalSerial(path.c_str(), start.c_str(), end.c_str(), form, mode);
}

int16_t DeviceFacade::LeituraMemoriaFiscalSerial(const char* path, const char* start, const char* end,
                                                 int32_t form, int32_t mode) {
  // As the printed reading: no file, or a range with no start or end, is not sent.
  if (path == nullptr || start == nullptr || end == nullptr) return kMissingArgument;
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::ReadFiscalMemoryToFile, path, start, end, form, mode);
}

int16_t DeviceFacade::LeituraMemoriaFiscal(const std::string& start, const std::string& end, int32_t form) {
  return LeituraMemoriaFiscal(start.c_str(), end.c_str(), form);
}

int16_t DeviceFacade::LeituraMemoriaFiscal(const char* start, const char* end, int32_t form) {
  // Both bounds are required: a reading over a range with no start or end is not sent.
  if (start == nullptr || end == nullptr) return kMissingArgument;
  EjectPendingCheque(1);
  // Only null bounds were refused above; empty ones are sent as they are.
  return Drive(&ProtocolDriver::PrintFiscalMemoryReading, OrEmpty(start), OrEmpty(end), form);
}

int16_t DeviceFacade::LeituraMemoriaFiscalArquivo(const std::string& start, const std::string& end,
                                                  int32_t form, int32_t mode, char* buffer, int32_t size) {
  return LeituraMemoriaFiscalArquivo(start.c_str(), end.c_str(), form, mode, buffer, size);
}

// The bounds are optional here: null becomes the empty text, while the printed and the file forms
// refuse it.
int16_t DeviceFacade::LeituraMemoriaFiscalArquivo(const char* start, const char* end, int32_t form,
                                                  int32_t mode, char* buffer, int32_t size) {
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::ReadFiscalMemoryToBuffer, OrEmpty(start), OrEmpty(end), form, mode, buffer,
               size);
}

int16_t DeviceFacade::ImprimeConfiguracoesImpressora() {
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::PrintParameterReading);
}

// Like the buffer form of LeituraX, it passes the caller's buffer and size straight to the driver.
int16_t DeviceFacade::ImprimeConfiguracoesImpressora(int32_t mode, char* buffer, int32_t size) {
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::ReadParametersToBuffer, mode, buffer, size);
}

int16_t DeviceFacade::LeituraParametrosSerial(const std::string& path, int32_t mode) {
  return LeituraParametrosSerial(path.c_str(), mode);
}

int16_t DeviceFacade::LeituraParametrosSerial(const char* path, int32_t mode) {
  if (path == nullptr) return kMissingArgument;
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::ReadParametersToFile, path, mode);
}

int16_t DeviceFacade::LeituraMfd(const std::string& first, const std::string& last) {
  return LeituraMfd(first.c_str(), last.c_str());
}

// Both bounds may be null and are sent as empty texts, in contrast to LeituraMemoriaFiscal, which
// requires them.
int16_t DeviceFacade::LeituraMfd(const char* first, const char* last) {
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::PrintDetailTape, OrEmpty(first), OrEmpty(last));
}

int16_t DeviceFacade::LeituraMfdArquivo(const std::string& first, const std::string& last, int32_t mode,
                                        char* buffer, int32_t size) {
  return LeituraMfdArquivo(first.c_str(), last.c_str(), mode, buffer, size);
}

int16_t DeviceFacade::LeituraMfdArquivo(const char* first, const char* last, int32_t mode, char* buffer,
                                        int32_t size) {
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::ReadDetailTapeToBuffer, OrEmpty(first), OrEmpty(last), mode, buffer, size);
}

int16_t DeviceFacade::LeituraMfdSerial(const std::string& path, const std::string& first,
                                       const std::string& last, int32_t mode) {
  return LeituraMfdSerial(path.c_str(), first.c_str(), last.c_str(), mode);
}

// Only the path is required. The bounds may be null, as in the other two detail-tape readings.
int16_t DeviceFacade::LeituraMfdSerial(const char* path, const char* first, const char* last, int32_t mode) {
  if (path == nullptr) return kMissingArgument;
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::ReadDetailTapeToFile, path, OrEmpty(first), OrEmpty(last), mode);
}

int16_t DeviceFacade::ReadReductionData(ReductionRecord* result, const std::string& first,
                                        const std::string& last, int32_t mode) {
  return ReadReductionData(result, first.c_str(), last.c_str(), mode);
}

// Leaves a pending cheque alone, unlike the printed readings. The result pointer goes to the
// driver unchecked, so the caller must provide the record.
int16_t DeviceFacade::ReadReductionData(ReductionRecord* result, const char* first, const char* last,
                                        int32_t mode) {
  return Drive(&ProtocolDriver::ReadReductionRecords, result, OrEmpty(first), OrEmpty(last), mode);
}

// ---- non-fiscal documents

int16_t DeviceFacade::AbreRecebimentoNaoFiscal(int32_t value) {
  EjectPendingCheque(1);
  // The same mark as in AbreCupom, set before the command; receiptOpened is left as it is, since
  // this is no fiscal receipt.
  familyReportCheck = 1;
  return Drive(&ProtocolDriver::OpenNonFiscalVoucher, value);
}

int16_t DeviceFacade::EfetuaRecebimentoNaoFiscal(const std::string& name, const std::string& amount) {
  return EfetuaRecebimentoNaoFiscal(name.c_str(), amount.c_str());
}

// Works like VendeItem for non-fiscal operations: arguments, cheque, item guard, automatic
// opening, conversion and command, in that order.
int16_t DeviceFacade::EfetuaRecebimentoNaoFiscal(const char* name, const char* amount) {
  if (name == nullptr || amount == nullptr) return kMissingArgument;
  EjectPendingCheque(1);
  // Uses the same guard as VendeItem, so a fiscal sale at its limit refuses this operation too.
  if (SaleIsFull()) return kCodeOutOfMemory;
  // The switch belongs to family3 here, not to family2 as in VendeItem. Only the amount is tested
  // for content; an empty name does not prevent the opening.
  if (family3 != nullptr && family3->autoOpen != 0 && *amount != '\0' && OpenDocumentKind() == 0 &&
      statusArea.FiscalState == 0) {
    OnFirstLink([&] { AbreRecebimentoNaoFiscal(0); });
  }
  // Much smaller than the other text buffers. The conversion gets this size, so the name has to
  // fit in 40 bytes with its terminator.
  char converted[kNonFiscalNameSize];
  ToPrinterText(converted, sizeof(converted), name);
  return Drive(&ProtocolDriver::RegisterNonFiscalOperation, converted, amount);
}

int16_t DeviceFacade::ImprimeTextoNaoFiscal(const std::string& text) {
  return ImprimeTextoNaoFiscal(text.c_str());
}

// Prints free text in an open document. Depending on the protocol the text goes straight to the
// driver or to the fast-text routine.
int16_t DeviceFacade::ImprimeTextoNaoFiscal(const char* text) {
  if (text == nullptr) return kMissingArgument;
  EjectPendingCheque(1);
  char converted[kMessageSize];
  ToPrinterText(converted, sizeof(converted), text);
  // Other protocols print at once. With the MFD protocol the text is handed over in buffered mode,
  // which is why EncerraDocumento, Command46 and AtivaDesativaCorteProximo call FlushFastText
  // before their own command.
  if (ProtocolKind() != kMfdProtocolKind) return Drive(&ProtocolDriver::PrintNonFiscalText, converted);
  return static_cast<int16_t>(SendThroughThread(this, kFastTextBuffered, converted));
}

int16_t DeviceFacade::SegundaViaNaoFiscalVinculado() {
  return Drive(&ProtocolDriver::PrintSecondCopy);
}

int16_t DeviceFacade::AbreRelatorioGerencial(const std::string& title) {
  return AbreRelatorioGerencial(title.c_str());
}

int16_t DeviceFacade::AbreRelatorioGerencial(const char* title) {
  if (title == nullptr) return kMissingArgument;
  EjectPendingCheque(1);
  // Set before the opening is sent and whatever its result. The voucher and the reversal opening
  // do the same, so a further opening that free text follows would need it too.
  fastText.freshStart = 1;
  return Drive(&ProtocolDriver::OpenManagementReport, title);
}

int16_t DeviceFacade::AbreComprovanteNaoFiscalVinculado(int16_t method, const std::string& text,
                                                        int32_t instalments) {
  return AbreComprovanteNaoFiscalVinculado(method, text.c_str(), instalments);
}

int16_t DeviceFacade::AbreComprovanteNaoFiscalVinculado(const std::string& name, const std::string& text,
                                                        int32_t instalments) {
  return AbreComprovanteNaoFiscalVinculado(name.c_str(), text.c_str(), instalments);
}

// The text is required but may be empty. Both name and number forms end here, so freshStart is set
// in this one place for them.
int16_t DeviceFacade::AbreComprovanteNaoFiscalVinculado(int16_t method, const char* text,
                                                        int32_t instalments) {
  if (text == nullptr) return kMissingArgument;
  EjectPendingCheque(1);
  fastText.freshStart = 1;
  return Drive(&ProtocolDriver::OpenCreditDebitVoucher, method, text, instalments);
}

int16_t DeviceFacade::AbreComprovanteNaoFiscalVinculado(const char* name, const char* text,
                                                        int32_t instalments) {
  // Checked before the lookup so that a null name is refused instead of being searched for. An
  // unknown name still goes on, as method 0.
  if (name == nullptr || text == nullptr) return kMissingArgument;
  return AbreComprovanteNaoFiscalVinculado(PaymentMethodNumber(name), text, instalments);
}

int16_t DeviceFacade::ReimpressaoNaoFiscalVinculado() {
  return Drive(&ProtocolDriver::ReprintCreditDebitVoucher);
}

int16_t DeviceFacade::EstornoNaoFiscalVinculado(const std::string& document) {
  return EstornoNaoFiscalVinculado(document.c_str());
}

// Unlike the two openings above, it skips the cheque step and accepts a null document, which is
// sent as the empty text.
int16_t DeviceFacade::EstornoNaoFiscalVinculado(const char* document) {
  fastText.freshStart = 1;
  return Drive(&ProtocolDriver::OpenReversalVoucher, OrEmpty(document));
}

int16_t DeviceFacade::Command53() {
  return Drive(&ProtocolDriver::ReprintReversalVoucher);
}

// ---- paper, cutter, logos

int16_t DeviceFacade::Command46() {
  EjectPendingCheque(1);
  // The paper may move only after the buffered text has been sent, or the feed would come before
  // lines that the application printed earlier.
  int16_t flushed = FlushFastText();
  if (flushed != 0) return flushed;
  return Drive(&ProtocolDriver::FeedPaper);
}

int16_t DeviceFacade::AtivaDesativaCorteProximo(int32_t flag) {
  // Flushed first for the same reason as the paper feed: the cutter command must keep its place
  // behind the text. A failed flush leaves the cutter setting unchanged.
  int16_t flushed = FlushFastText();
  if (flushed != 0) return flushed;
  return Drive(&ProtocolDriver::ActivateCutter, flag);
}

// A null logo is refused. An empty text is passed on, so its meaning is left to the driver
// operation.
int16_t DeviceFacade::EnviarLogotipoCliche(const char* logo) {
  if (logo == nullptr) return kMissingArgument;
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::PrintUserLogo, logo);
}

int16_t DeviceFacade::EnviarLogotipoClicheAlias(const char* logo) {
  return EnviarLogotipoCliche(logo);
}

int16_t DeviceFacade::GravarLogotipoCliche() {
  return Drive(&ProtocolDriver::StoreUserLogo);
}

int16_t DeviceFacade::ExcluirLogotipoCliche() {
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::DeleteUserLogo);
}

// ---- programming

int16_t DeviceFacade::Command22(const std::string& characters) {
  return Command22(characters.c_str());
}

// Null is refused before the cheque step; the characters themselves are neither counted nor
// converted here.
int16_t DeviceFacade::Command22(const char* characters) {
  if (characters == nullptr) return kMissingArgument;
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::ProgramGtEncoding, characters);
}

int16_t DeviceFacade::ProgramarRelogio(const std::string& date, const std::string& time, int32_t summerFlag) {
  return ProgramarRelogio(date.c_str(), time.c_str(), summerFlag);
}

// Date and time are optional: null is sent as the empty text rather than refused.
int16_t DeviceFacade::ProgramarRelogio(const char* date, const char* time, int32_t summerFlag) {
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::SetClock, OrEmpty(date), OrEmpty(time), summerFlag);
}

// The five values have the same type and are passed in this order, so the compiler would not
// notice two of them being swapped. They are not checked for range here.
int16_t DeviceFacade::ProgramarParametrosDiversos(int32_t extraDecimals, int32_t issDiscount,
                                                  int32_t quantityDecimals, int32_t flag4, int32_t flag5) {
  return Drive(&ProtocolDriver::ProgramOperationParameters, extraDecimals, issDiscount, quantityDecimals,
               flag4, flag5);
}

int16_t DeviceFacade::ProgramarParametrosDiversosTextos(const std::string& text1, const std::string& text2,
                                                        const std::string& text3, const std::string& text4,
                                                        const std::string& text5) {
  return ProgramarParametrosDiversosTextos(text1.c_str(), text2.c_str(), text3.c_str(), text4.c_str(),
                                           text5.c_str());
}

// The first two texts are required; the last three may be null and are then sent empty.
int16_t DeviceFacade::ProgramarParametrosDiversosTextos(const char* text1, const char* text2,
                                                        const char* text3, const char* text4,
                                                        const char* text5) {
  if (text1 == nullptr || text2 == nullptr) return kMissingArgument;
  return Drive(&ProtocolDriver::ProgramHeaderFooterParameters, text1, text2, OrEmpty(text3), OrEmpty(text4),
               OrEmpty(text5));
}

int16_t DeviceFacade::ProgramarCliche(const std::string& companyName, const std::string& tradeName,
                                      const std::string& address) {
  return ProgramarCliche(companyName.c_str(), tradeName.c_str(), address.c_str());
}

// Replaces the markup words in the three lines and programs them together. The trade name may be
// missing; the company name and the address may not.
int16_t DeviceFacade::ProgramarCliche(const char* companyName, const char* tradeName, const char* address) {
  if (companyName == nullptr || address == nullptr) return kMissingArgument;
  char company[kClicheNameRoom + 1], trade[kClicheNameRoom + 1], place[kClicheAddressRoom + 1];
  // The room leaves out the terminator, and the buffers above are one byte larger: 68 characters
  // in 69 bytes.
  ReplaceMarkupWords(companyName, company, kClicheNameRoom, false);
  ReplaceMarkupWords(OrEmpty(tradeName), trade, kClicheNameRoom, false);
  ReplaceMarkupWords(address, place, kClicheAddressRoom, false);
  return Drive(&ProtocolDriver::ProgramUserNames, company, trade, place);
}

// Form for a record of fixed fields. It makes terminated copies and passes them to the text form,
// so both obey the same rules.
int16_t DeviceFacade::ProgramarCliche(const ClicheTexts* texts) {
  if (texts == nullptr) return kMissingArgument;
  // The record's lines are not trusted to end inside their fields.
  ClicheTexts lines{};
  // A field of N bytes yields at most N - 1 characters, since the last byte is kept for the
  // terminator.
  CopyBounded(lines.companyName, texts->companyName, sizeof(lines.companyName) - 1);
  CopyBounded(lines.tradeName, texts->tradeName, sizeof(lines.tradeName) - 1);
  CopyBounded(lines.address, texts->address, sizeof(lines.address) - 1);
  return ProgramarCliche(lines.companyName, lines.tradeName, lines.address);
}

int16_t DeviceFacade::ProgramaUsuario(const std::string& id1, const std::string& id2, const std::string& id3,
                                      const std::string& shortText, int32_t flag, const std::string& field) {
  return ProgramaUsuario(id1.c_str(), id2.c_str(), id3.c_str(), shortText.c_str(), flag, field.c_str());
}

// Each of the texts is optional and a null one is sent empty, so this method refuses nothing by
// itself.
int16_t DeviceFacade::ProgramaUsuario(const char* id1, const char* id2, const char* id3,
                                      const char* shortText, int32_t flag, const char* field) {
  return Drive(&ProtocolDriver::StoreUserIdentification, OrEmpty(id1), OrEmpty(id2), OrEmpty(id3),
               OrEmpty(shortText), flag, OrEmpty(field));
}

int16_t DeviceFacade::ReadRegisters(const std::string& selection) {
  return ReadRegisters(selection.c_str());
}

int16_t DeviceFacade::ReadRegisters(const char* selection) {
  return Drive(&ProtocolDriver::ReadRegisters, OrEmpty(selection));
}

// The flag is 1 to enter daylight saving time and 0 to leave it, as the two methods below use it.
// Other values are passed on unchecked.
int16_t DeviceFacade::ProgramaHorarioVerao(int32_t flag) {
  return Drive(&ProtocolDriver::SwitchDaylightSaving, flag);
}

int16_t DeviceFacade::EntraHorarioVerao() {
  return ProgramaHorarioVerao(1);
}

int16_t DeviceFacade::SaiHorarioVerao() {
  return ProgramaHorarioVerao(0);
}

int16_t DeviceFacade::IdentifyApplication(const std::string& application) {
  return IdentifyApplication(application.c_str());
}

// Uses a buffer of 120 bytes instead of kMessageSize, terminator included, which bounds the
// converted identification.
int16_t DeviceFacade::IdentifyApplication(const char* application) {
  if (application == nullptr) return kMissingArgument;
  char converted[kApplicationTextSize];
  ToPrinterText(converted, sizeof(converted), application);
  return Drive(&ProtocolDriver::ConnectExternalApplication, converted);
}

int16_t DeviceFacade::DisconnectApplication() {
  return Drive(&ProtocolDriver::DisconnectExternalApplication);
}

int16_t DeviceFacade::ProgramaOperador(const std::string& name) {
  return ProgramaOperador(name.c_str());
}

// The name is required and goes to the driver as given, without conversion to the printer's
// character set.
int16_t DeviceFacade::ProgramaOperador(const char* name) {
  if (name == nullptr) return kMissingArgument;
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::RegisterOperatorName, name);
}

// The order is substitution, exemption and non-incidence, first for ICMS and then for ISS. All six
// have the same type, so a swapped pair would compile and switch the wrong totalizer.
int16_t DeviceFacade::Command58(int16_t icmsSubstitution, int16_t icmsExemption, int16_t icmsNonIncidence,
                                int16_t issSubstitution, int16_t issExemption, int16_t issNonIncidence) {
  EjectPendingCheque(1);
  return Drive(&ProtocolDriver::EnableNonTaxedTotalizers, icmsSubstitution, icmsExemption, icmsNonIncidence,
               issSubstitution, issExemption, issNonIncidence);
}

int16_t DeviceFacade::ProgramaVelocidadeSerial(const std::string& speed) {
  return ProgramaVelocidadeSerial(speed.c_str());
}

int16_t DeviceFacade::ProgramaVelocidadeSerial(const char* speed) {
  if (speed == nullptr) return kMissingArgument;
  // Only the leading digits count: "9600" gives 9600, and "9600 bps" gives the same. A text
  // without digits gives 0, which is sent on without a check.
  return ProgramaVelocidadeSerial(static_cast<int32_t>(std::strtol(speed, nullptr, 10)));
}

int16_t DeviceFacade::ProgramaVelocidadeSerial(int32_t speed) {
  return Drive(&ProtocolDriver::ChangeBaudRate, speed);
}

int16_t DeviceFacade::ConfigurarECF(int32_t value1, int32_t speed, int32_t value3, int32_t value4,
                                    int32_t value5, int32_t value6) {
  // The speed is the second value, not the first. As all six are plain integers, their order here
  // has to match the driver method exactly.
  return Drive(&ProtocolDriver::ChangePrinterSettings, value1, speed, value3, value4, value5, value6);
}

// ---- memory captures

bool DeviceFacade::StartCaptureFmfd(int32_t mode, char* fileName, CaptureCallback progress,
                                    CaptureCallback final) {
  // Without a driver the start reports false and neither callback is handed on. The other three
  // starts behave in the same way.
  return driver != nullptr && driver->StartFmfdCapture(mode, fileName, progress, final);
}

bool DeviceFacade::StartCaptureSb(int32_t mode, char* fileName, CaptureCallback progress,
                                  CaptureCallback final) {
  return driver != nullptr && driver->StartSbCapture(mode, fileName, progress, final);
}

bool DeviceFacade::StartCaptureMf(int32_t mode, char* fileName, CaptureCallback progress,
                                  CaptureCallback final) {
  return driver != nullptr && driver->StartMfCapture(mode, fileName, progress, final);
}

bool DeviceFacade::StartCaptureBin(int32_t mode, char* fileName, CaptureCallback progress,
                                   CaptureCallback final) {
  // The names differ between the layers: Bin here is the driver's MFD capture, while Fmfd above is
  // a capture of its own.
  return driver != nullptr && driver->StartMfdCapture(mode, fileName, progress, final);
}

void DeviceFacade::StopCaptureSb() {
  // Without a driver there is nothing to stop, and the call has no effect; the other three stops
  // follow the same rule.
  if (driver != nullptr) driver->StopSbCapture();
}

void DeviceFacade::StopCaptureFmfd() {
  if (driver != nullptr) driver->StopFmfdCapture();
}

void DeviceFacade::StopCaptureMf() {
  if (driver != nullptr) driver->StopMfCapture();
}

void DeviceFacade::StopCaptureBin() {
  // Counterpart of StartCaptureBin, so it must stop the driver's MFD capture and not the FMFD one.
  if (driver != nullptr) driver->StopMfdCapture();
}

uint32_t DeviceFacade::InterruptCapture() {
  // Takes no capture kind, unlike the four separate stops. A missing driver gives 0.
  return driver != nullptr ? driver->InterruptCapture() : 0;
}
