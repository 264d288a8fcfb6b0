// The MFD command set: one printer command per operation of the driver interface, with its
// argument checks, the fields taken from the parameter set and the device's records, and the
// commands that the reduced models ('D', 'F') do not offer.
#include <cstdarg>
#include <cstring>

#include "link/link_selector.h"
#include "platform/clock.h"
#include "protocol/mfd_command_helpers.h"
#include "protocol/mfd_protocol.h"
#include "records/device_record_helpers.h"
#include "records/device_snapshot.h"
#include "support/config_text.h"
#include "support/deadline.h"
#include "support/format_engine.h"
#include "support/packed_date_time.h"
#include "support/text_helpers.h"
#include "support/thread_state.h"

namespace {

// Model letters: 'D' has the reduced command set, from 'E' the longer cheque, cutter and
// barcode forms, from 'G' numbered tax rates and unscaled cheque positions.
constexpr uint8_t kReducedModel = 'D';
// Compared for equality, not as the start of a range: the check against repeated registration in
// StoreUserIdentification applies to this letter alone.
constexpr uint8_t kBlockingModel = 'F';
constexpr uint8_t kLongFormsModel = 'E';
constexpr uint8_t kNumberedRatesModel = 'G';

// Set as the next reply's timeout before the non-fiscal text and cheque cancelling commands.
constexpr uint32_t kSlowCommandTimeoutMs = 25000;
// Must equal the piece size inside NonFiscalPieceLength, because PrintNonFiscalText recognises the
// shortened piece by comparing with this value minus one.
constexpr int32_t kNonFiscalPiece = 1190;

// The caller's texts pass the bounded copy into the printer's encoding.
constexpr const char* kPrinterEncoding = "ISO-8859-1";

// Cancel: with an ACK before it, it ends a transfer the printer is making.
constexpr uint8_t kCan = 0x18;

// Any nonzero value counts as yes, so callers can pass a masked bit such as options & 2 directly.
char YesNo(int32_t flag) {
  return flag != 0 ? 'S' : 'N';
}
char Digit(int32_t flag) {
  return flag != 0 ? '1' : '0';
}
bool IsEmpty(const char* text) {
  return text == nullptr || text[0] == '\0';
}
// Looks for the mark anywhere in the text. The callers use it to avoid adding a second mark to a
// time that already has one.
bool HasSummerMark(const char* text) {
  return text != nullptr && (std::strchr(text, 'V') != nullptr || std::strchr(text, 'v') != nullptr);
}

// A command built field by field (tables of the programming commands); output past the
// writer's buffer is cut.
class CommandText {
 public:
  void Append(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VFormatText(text_ + length_, sizeof(text_) - length_, format, args);
    va_end(args);
    // The length is measured from the text itself, so after a cut it still stands at the NUL and
    // the next Append has a valid place and remaining size.
    length_ += std::strlen(text_ + length_);
  }
  const char* Text() const { return text_; }

 private:
  char text_[kMfdCommandBufferSize + 1] = {};
  size_t length_ = 0;
};

// Decimal text of a number, empty for 0 (the optional numeric fields of command 10).
void NumberOrEmpty(char* target, size_t capacity, int32_t value) {
  // The field's separators are still sent, so a 0 appears in the command as nothing between two
  // bars and the later fields keep their places.
  if (value == 0) {
    target[0] = '\0';
  } else {
    FormatText(target, capacity, "%ld", value);
  }
}

}  // namespace

// ---- sale

int32_t MfdProtocol::OpenReceipt() {
  return ApplyStaleRule(SendCommand(0, "01"));
}

int32_t MfdProtocol::SellItem(const char* quantity, const char* code, const char* unitPrice, const char* unit,
                              const char* taxCode, const char* description, int32_t rounding) {
  // The description is cleaned in a copy, since CleanItemDescription writes into its argument and
  // the caller's text is const. The copy holds the 400 characters the command can carry and a NUL.
  char cleaned[401];
  CopyBounded(cleaned, description, 400);
  CleanItemDescription(cleaned);
  if (rounding != 0) {
    // The rounding form ends in an extra "|A". Model 'D' gets no command at all in this case, not
    // the plain sale: the item is not sold and the caller receives the result of
    // RecordWithoutSending.
    if (ModelLetter() == kReducedModel) return RecordWithoutSending(kCommandSellItem, kCodeNoRounding);
    return ApplyStaleRule(SendCommand(0, "02|%.10s|%.25s|%.20s|%.5s|%.10s|%.400s|A", quantity, code,
                                      unitPrice, unit, taxCode, cleaned));
  }
  return ApplyStaleRule(SendCommand(0, "02|%.10s|%.25s|%.20s|%.5s|%.10s|%.400s", quantity, code, unitPrice,
                                    unit, taxCode, cleaned));
}

int32_t MfdProtocol::ApplyItemSurcharge(const char* code, const char* value) {
  return ApplyStaleRule(SendCommand(0, "03|%.20s|%.10s", code, value));
}

int32_t MfdProtocol::ApplyItemDiscount(const char* code, const char* value) {
  return ApplyStaleRule(SendCommand(0, "04|%.20s|%.10s", code, value));
}

int32_t MfdProtocol::CancelSubtotalAdjustment(int32_t value) {
  // On model 'D' nothing goes to the line; the refusal is only recorded, under the command's own
  // number. The same pattern guards the other commands that this model does not offer.
  if (ModelLetter() == kReducedModel)
    return RecordWithoutSending(kCommandCancelSubtotalAdjustment, kCodeNotOffered);
  return ApplyStaleRule(SendCommand(0, "68|%d", value));
}

int32_t MfdProtocol::CancelItemAdjustment(const char* item, int32_t value) {
  if (ModelLetter() == kReducedModel)
    return RecordWithoutSending(kCommandCancelItemAdjustment, kCodeNotOffered);
  return ApplyStaleRule(SendCommand(0, "69|%.5s|%d", item, value));
}

int32_t MfdProtocol::CancelItem(const char* item) {
  // An item text that is no number (or 0) cancels the last item.
  if (item == nullptr || ParseIntN(item, 9) == 0) return ApplyStaleRule(SendCommand(0, "05"));
  // The parsed number only chooses between the two forms. What is sent is the caller's own text,
  // cut to 10 characters.
  return ApplyStaleRule(SendCommand(0, "05|%.10s", item));
}

int32_t MfdProtocol::RegisterPayment(int16_t method, const char* amount, const char* text) {
  // The method number is padded to two digits, so 3 is sent as "03".
  return ApplyStaleRule(SendCommand(0, "06|%02d|%.20s|%.84s", static_cast<int32_t>(method), amount, text));
}

int32_t MfdProtocol::EndDocument(const char* text, int32_t option) {
  // Only the three lowest bits of the option reach the printer: 9 is sent as 1.
  return SendCommand(0, "07|%.800s|%d", text, option & 7);
}

int32_t MfdProtocol::CancelDocument() {
  // Cancelling passes its status through a rule of its own, not through the ApplyStaleRule used by
  // the sale commands.
  return ApplyStaleRuleForCancel(SendCommand(0, "08"));
}

int32_t MfdProtocol::Authenticate(const char* text, const char* extraText, int32_t timeoutMs) {
  // The timeout travels as a field of the command; the driver's own wait for the reply is not
  // changed here.
  return SendCommand(0, "09|%.80s|%.800s|%ld", text, extraText, timeoutMs);
}

int32_t MfdProtocol::PrintBarcode(int32_t kind, const char* code, int32_t width, int32_t height,
                                  int32_t margin, int32_t legend, int32_t position, int32_t extra) {
  // Twelve bytes hold the longest 32-bit number, a sign and ten digits, with its NUL.
  char heightText[12], marginText[12], extraText[12];
  NumberOrEmpty(heightText, sizeof(heightText), height);
  NumberOrEmpty(marginText, sizeof(marginText), margin);
  NumberOrEmpty(extraText, sizeof(extraText), extra);
  // Any position other than 0 and 1 becomes 'P'.
  char positionLetter = position == 0 ? 'A' : position == 1 ? 'B' : 'P';
  // The kind is counted from 'A', so 2 is sent as 'C'. Kind 2, code "123", width 2, legend 1,
  // position 1 and zeros elsewhere give "10|C|123|2|||1|B|".
  return SendCommand(0, "10|%c|%.1000s|%01d|%.5s|%.5s|%01d|%c|%.3s", 'A' + kind, code, width, heightText,
                     marginText, legend, positionLetter, extraText);
}

int32_t MfdProtocol::OpenDrawer() {
  return SendCommand(0, "11");
}

int32_t MfdProtocol::IdentifyConsumer(const char* id, const char* name, const char* address, int32_t flag) {
  return SendCommand(0, "12|%.20s|%.30s|%.79s|%c", id, name, address, Digit(flag));
}

int32_t MfdProtocol::ReversePayment(int16_t fromMethod, const char* amount, int16_t toMethod,
                                    const char* text) {
  return SendCommand(0, "13|%02d|%.20s|%02d|%.20s", static_cast<int32_t>(fromMethod), amount,
                     static_cast<int32_t>(toMethod), text);
}

int32_t MfdProtocol::FillCheque(const char* bank, const char* amount, const char* payee, const char* city,
                                const char* date, const char* currencySingular, const char* currencyPlural,
                                const char* text8, const char* text9, int32_t options, int32_t value11,
                                int32_t value12) {
  const ParameterBlock* parameters = device->Parameters();
  // The configured currency names count only as a pair. If one of them is empty, both defaults
  // come from "REAL" and "REAIS", so a configured singular is never joined with a built-in plural.
  bool currencySet = parameters != nullptr && parameters->currencySingular[0] != '\0' &&
                     parameters->currencyPlural[0] != '\0';
  if (IsEmpty(currencySingular)) currencySingular = currencySet ? parameters->currencySingular : "REAL";
  if (IsEmpty(currencyPlural)) currencyPlural = currencySet ? parameters->currencyPlural : "REAIS";
  // Only a null payee is replaced by the configured one; an empty text is kept and sends an empty
  // field. The city differs: null and empty are both replaced.
  if (payee == nullptr && parameters != nullptr) payee = parameters->chequePayee;
  if (IsEmpty(city) && parameters != nullptr) city = parameters->chequeTown;
  // Declared outside the block below because date may point to it until the command is sent.
  char today[16];
  if (IsEmpty(date)) {
    PackedDateTime now{};
    now.SetNow();
    FormatText(today, sizeof(today), "%&d", &now.date);
    date = today;
  }

  uint8_t model = ModelLetter();
  // Bit 2 of the options chooses '0' or '1'. This is the whole choice for models before 'E'.
  char layoutDigit = static_cast<char>('0' + ((options >> 2) & 1));
  char tail[8] = {};
  if (model >= kLongFormsModel) {
    // From model 'E' the bits are tested in order and the first one set wins: options 0x0C give
    // '2', bit 2 being ignored, while 0x24 gives '5', because bit 5 selects '4' and bit 2 adds
    // one.
    if (options & 0x08) {
      layoutDigit = '2';
    } else if (options & 0x10) {
      layoutDigit = '3';
    } else if (options & 0x20) {
      layoutDigit = static_cast<char>('4' + ((options >> 2) & 1));
    }
    // The two extra fields exist only from model 'E': the low byte of value12 sent as a character,
    // and bit 6 of the options as '0' or '1'. For earlier models the tail stays empty and the
    // command ends with value11.
    FormatText(tail, sizeof(tail), "|%c|%c", value12 & 0xFF, '0' + ((options >> 6) & 1));
  }
  return SendCommand(0, "14|%.4s|%.20s|%.20s|%.20s|%.80s|%.30s|%.12s|%c|%c|%.80s|%.240s|%c|%ld%s", bank,
                     amount, currencySingular, currencyPlural, payee, city, date, YesNo(options & 2),
                     YesNo(options & 1), text8, text9, layoutDigit, value11, tail);
}

// ---- readings and reductions

int32_t MfdProtocol::PrintXReading() {
  // The printing form passes mode 0 with neither path nor buffer. The other forms give one of the
  // two and translate the caller's mode first; the parameter, fiscal-memory and detail-tape
  // readings are built the same way.
  return RunXReading(0, nullptr, nullptr, 0);
}

int32_t MfdProtocol::ReadXReadingToBuffer(int32_t mode, char* buffer, int32_t size) {
  // A negative size becomes 0. Cast directly to unsigned, -1 would announce a buffer of over four
  // billion bytes.
  return RunXReading(BufferReadingMode(mode), nullptr, buffer, size > 0 ? static_cast<uint32_t>(size) : 0);
}

int32_t MfdProtocol::ReadXReadingToFile(const char* path, int32_t mode) {
  return RunXReading(FileReadingMode(mode), path, nullptr, 0);
}

int32_t MfdProtocol::PrintZReduction(const char* date, const char* time, int32_t summerChar) {
  // The summer character is joined to the time without a separator, so "10:20:30" and 'V' are sent
  // as "10:20:30V". It is left out when there is no time to carry it, when the time already has a
  // mark, or when the caller passes -1.
  if (!IsEmpty(time) && !HasSummerMark(time) && summerChar != -1) {
    return SendCommand(0, "16|%.11s|%.10s%c", date, time, summerChar);
  }
  return SendCommand(0, "16|%.11s|%.10s", date, time);
}

int32_t MfdProtocol::PrintZReductionPlain() {
  // The bare command, without even the separators that PrintZReduction sends for an empty date and
  // time.
  return SendCommand(0, "16");
}

int32_t MfdProtocol::AbortCommand() {
  // ACK and CAN go to the line itself, outside the framing, to stop a transfer under way.
  CharDevice* member = device->DeviceLink() != nullptr ? device->DeviceLink()->ActiveMember() : nullptr;
  // Without a link or an active member nothing is written and the result is 0.
  if (member == nullptr) return 0;
  const uint8_t ack = kAck;
  const uint8_t can = kCan;
  // The order matters: the CAN ends a transfer only with an ACK before it. The returned value is
  // that of the CAN's write; the result of the ACK's write is not kept.
  member->Out().Write(&ack, 1);
  return member->Out().Write(&can, 1);
}

int32_t MfdProtocol::ReadFiscalMemoryToFile(const char* path, const char* start, const char* end,
                                            int32_t form, int32_t mode) {
  // Any form above 0 selects 'C'; 0 and negative values select 'S'. The three fiscal-memory
  // methods share this rule.
  return RunFiscalMemoryReading(start, end, form > 0 ? 'C' : 'S', FileReadingMode(mode), path, nullptr, 0);
}

int32_t MfdProtocol::PrintFiscalMemoryReading(const char* start, const char* end, int32_t form) {
  return RunFiscalMemoryReading(start, end, form > 0 ? 'C' : 'S', 0, nullptr, nullptr, 0);
}

int32_t MfdProtocol::ReadFiscalMemoryToBuffer(const char* start, const char* end, int32_t form, int32_t mode,
                                              char* buffer, int32_t size) {
  return RunFiscalMemoryReading(start, end, form > 0 ? 'C' : 'S', BufferReadingMode(mode), nullptr, buffer,
                                size > 0 ? static_cast<uint32_t>(size) : 0);
}

int32_t MfdProtocol::PrintParameterReading() {
  return RunParameterReading(0, nullptr, nullptr, 0);
}

int32_t MfdProtocol::ReadParametersToBuffer(int32_t mode, char* buffer, int32_t size) {
  return RunParameterReading(BufferReadingMode(mode), nullptr, buffer,
                             size > 0 ? static_cast<uint32_t>(size) : 0);
}

int32_t MfdProtocol::ReadParametersToFile(const char* path, int32_t mode) {
  return RunParameterReading(FileReadingMode(mode), path, nullptr, 0);
}

int32_t MfdProtocol::PrintDetailTape(const char* first, const char* last) {
  return RunDetailTapeReading(first, last, 0, nullptr, nullptr, 0);
}

int32_t MfdProtocol::ReadDetailTapeToBuffer(const char* first, const char* last, int32_t mode, char* buffer,
                                            int32_t size) {
  return RunDetailTapeReading(first, last, BufferReadingMode(mode), nullptr, buffer,
                              size > 0 ? static_cast<uint32_t>(size) : 0);
}

int32_t MfdProtocol::ReadDetailTapeToFile(const char* path, const char* first, const char* last,
                                          int32_t mode) {
  return RunDetailTapeReading(first, last, FileReadingMode(mode), path, nullptr, 0);
}

int32_t MfdProtocol::ReadReductionRecords(ReductionRecord* result, const char* first, const char* last,
                                          int32_t mode) {
  // A null result is refused before anything else, since every later path writes to the record or
  // reports through it.
  if (result == nullptr) return kMissingArgument;
  if (IsEmpty(first)) first = "9999";
  if (last == nullptr) last = "";
  // Cleared before the model check and the exchange, so a caller that ignores an error finds zeros
  // and not the data of an earlier call.
  std::memset(result, 0, sizeof(*result));
  if (ModelLetter() == kReducedModel) return RecordWithoutSending(kCommandReductionRecords, kCodeNotOffered);
  int32_t status = SendCommand(0, "65|%s|%s", first, last);
  if (status != 0) return status;
  // The records follow the 15-character reply header; only what was received is read.
  const CommandBase* link = CurrentLink();
  // The search is bounded by the buffer's size: if the reply text fills it without a NUL, the
  // whole buffer counts as the length.
  const void* end = std::memchr(link->replyText, '\0', sizeof(link->replyText));
  int32_t length = static_cast<int32_t>(end != nullptr ? static_cast<const char*>(end) - link->replyText
                                                       : static_cast<int32_t>(sizeof(link->replyText)));
  constexpr int32_t kHeader = 15;
  // A reply of 715 characters leaves 700 of data. One of 15 or fewer gives length 0, and the
  // record is then filled as from a reply made only of NULs.
  const char* data = length > kHeader ? link->replyText + kHeader : "";
  FillReductionRecord(result, data, length > kHeader ? length - kHeader : 0, mode);
  return status;
}

// ---- non-fiscal documents

int32_t MfdProtocol::OpenNonFiscalVoucher(int32_t) {
  // The argument is ignored; the command has no field for it.
  return ApplyStaleRule(SendCommand(0, "20"));
}

int32_t MfdProtocol::RegisterNonFiscalOperation(const char* name, const char* amount) {
  return ApplyStaleRule(SendCommand(0, "21|%.30s|%.20s", name, amount));
}

int32_t MfdProtocol::PrintNonFiscalText(const char* text) {
  if (text == nullptr) return 0;
  int32_t remaining = static_cast<int32_t>(std::strlen(text));
  int32_t status = 0;
  // Each piece is a command of its own: 2500 characters without a SYN at a cut go out as 1190,
  // 1190 and 120. An empty text sends nothing and returns 0.
  while (remaining > 0) {
    // Set again for every piece, before the command it is meant for.
    CurrentLink()->nextReplyTimeout = kSlowCommandTimeoutMs;
    int32_t piece = NonFiscalPieceLength(text, remaining);
    // The precision must match the piece length, or characters would be repeated or lost between
    // commands. A shorter last piece can use the 1190 form, because the text ends before the
    // limit.
    status = piece == kNonFiscalPiece - 1 ? SendCommand(0, "25|%.1189s", text)
                                          : SendCommand(0, "25|%.1190s", text);
    // Stops at the first failure and returns its status. Pieces already accepted are not taken
    // back, so repeating the whole text would send them again.
    if (status != 0) break;
    text += piece;
    remaining -= piece;
  }
  return status;
}

int32_t MfdProtocol::PrintAdditionalReceipt() {
  return SendCommand(0, "26");
}
int32_t MfdProtocol::Reprint() {
  return SendCommand(0, "27");
}
int32_t MfdProtocol::PrintSecondCopy() {
  return SendCommand(0, "28");
}

int32_t MfdProtocol::OpenManagementReport(const char* title) {
  // The text is converted first and cut to 30 afterwards, so the limit counts characters of the
  // printer's single-byte encoding and not bytes of the caller's.
  char converted[32];
  CopyText(converted, sizeof(converted), device->TextEncodingName(), kPrinterEncoding,
           title != nullptr ? title : "");
  return SendCommand(0, "43|%.30s", converted);
}

int32_t MfdProtocol::OpenCreditDebitVoucher(int16_t method, const char* text, int32_t instalments) {
  return SendCommand(0, "50|%02d|%s|%d", static_cast<int32_t>(method), text, instalments);
}

int32_t MfdProtocol::ReprintCreditDebitVoucher() {
  return SendCommand(0, "51");
}
int32_t MfdProtocol::OpenReversalVoucher(const char* document) {
  return SendCommand(0, "52|%.8s", document);
}
int32_t MfdProtocol::ReprintReversalVoucher() {
  return SendCommand(0, "53");
}

int32_t MfdProtocol::ApplySubtotalSurcharge(const char* value) {
  return ApplyStaleRule(SendCommand(0, "54|%.20s", value));
}

int32_t MfdProtocol::ApplySubtotalDiscount(const char* value) {
  return ApplyStaleRule(SendCommand(0, "55|%.20s", value));
}

int32_t MfdProtocol::TotalizeDocument() {
  return SendCommand(0, "64");
}

// ---- document station

int32_t MfdProtocol::ReadMicr(int32_t kind, int32_t option, int32_t waitMs, uint8_t* resultRecord) {
  if (resultRecord == nullptr) return kMissingArgument;
  // The caller must supply the full 385 bytes. The request is then stored at the start: kind at 0
  // and option at 2, both 16 bits, and the wait at 4 as 32 bits.
  std::memset(resultRecord, 0, kMicrRecordSize);
  uint16_t kind16 = static_cast<uint16_t>(kind);
  uint16_t option16 = static_cast<uint16_t>(option);
  std::memcpy(resultRecord, &kind16, sizeof(kind16));
  std::memcpy(resultRecord + 2, &option16, sizeof(option16));
  std::memcpy(resultRecord + 4, &waitMs, sizeof(waitMs));

  // Only the lowest bit of the option is sent, while the record keeps its low 16 bits: an option
  // of 3 is stored as 3 and sent as '1'.
  char optionDigit = static_cast<char>('0' + (option & 1));
  // A wait of 0 leaves the field out entirely instead of sending a zero.
  int32_t status = waitMs == 0 ? SendCommand(0, "24|%01d|%c", kind, optionDigit)
                               : SendCommand(0, "24|%01d|%c|%ld", kind, optionDigit, waitMs);
  if (status != 0) {
    // A failed command leaves its status in the record as well, cut to 16 bits; the return value
    // keeps the full status.
    uint16_t code = static_cast<uint16_t>(status);
    std::memcpy(resultRecord + kMicrResultOffset, &code, sizeof(code));
    return status;
  }
  if (waitMs > 0) {
    // Flag 8 (status byte 1, bit 3) stays set while the reader holds the cheque.
    Deadline wait;
    // One second longer than the wait given to the printer, so that the printer's own limit can
    // run out first: 5000 ms are watched for 6000.
    wait.Start(static_cast<uint32_t>(waitMs) + 1000);
    // The loop ends when the flag clears, when the time is over or when ThreadState becomes
    // nonzero. Messages are pumped in each turn because the calling thread stays in here for the
    // whole wait.
    while (device->StatusArea().StatusFlags.flag8 != 0 && wait.Remaining() > 0 && ThreadState == 0) {
      PumpMessages();
      platform::SleepMs(10);
    }
    // The cheque is ejected only if the flag is still set after the loop, whichever condition
    // ended it. The status of the ejection does not change this method's result.
    if (device->StatusArea().StatusFlags.flag8 != 0) EjectCheque();
  }
  uint16_t result = 0;
  // The return value is the code at position 128 of the record, not the command's status, which is
  // 0 at this point. It is copied bytewise because the record is a plain byte array.
  std::memcpy(&result, resultRecord + kMicrResultOffset, sizeof(result));
  return result;
}

int32_t MfdProtocol::CancelCheque() {
  // Must precede SendCommand, because the timeout applies to the next reply.
  CurrentLink()->nextReplyTimeout = kSlowCommandTimeoutMs;
  return SendCommand(0, "47");
}

int32_t MfdProtocol::EjectCheque() {
  // Ejecting and cancelling are the same printer command, 47, with the same long timeout.
  return CancelCheque();
}

int32_t MfdProtocol::FeedPaper() {
  return SendCommand(0, "46");
}

int32_t MfdProtocol::ActivateCutter(int32_t flag) {
  // Models before 'E' get the command without a field, and the flag is ignored. From 'E' it is
  // sent as a digit, 1 as '1'.
  if (ModelLetter() < kLongFormsModel) return SendCommand(0, "62");
  return SendCommand(0, "62|%c", '0' + flag);
}

// ---- programming

int32_t MfdProtocol::ProgramGtEncoding(const char* characters) {
  return SendCommand(0, "22|%.10s", characters);
}

int32_t MfdProtocol::SetClock(const char* date, const char* time, int32_t summerFlag) {
  char mark = 0;
  // Compared in 16 bits, so a caller may pass either -1 or 65535 for this choice.
  if (static_cast<uint16_t>(summerFlag) == 0xFFFF) {
    // The printer's own state decides.
    if (device->Snapshot() != nullptr && device->Snapshot()->clock.daylightSaving != 0) mark = 'V';
  } else if (summerFlag != 0) {
    mark = 'V';
  }
  // The mark is dropped when no time is given or when the time has its own, which then takes
  // precedence over summerFlag.
  if (mark != 0 && !IsEmpty(time) && !HasSummerMark(time)) {
    return SendCommand(0, "23|%.11s|%.10s%c", date, time, mark);
  }
  return SendCommand(0, "23|%.11s|%.10s", date, time);
}

int32_t MfdProtocol::ProgramOperationParameters(int32_t extraDecimals, int32_t issDiscount,
                                                int32_t quantityDecimals, int32_t flag4, int32_t flag5) {
  // Model 'D' takes only the first two fields; the quantity decimals and the last two flags are
  // discarded without an error.
  if (ModelLetter() == kReducedModel)
    return SendCommand(0, "29|%c|%c", YesNo(extraDecimals), YesNo(issDiscount));
  return SendCommand(0, "29|%c|%c|%d|%c|%c", YesNo(extraDecimals), YesNo(issDiscount), quantityDecimals,
                     YesNo(flag4), YesNo(flag5));
}

int32_t MfdProtocol::ProgramHeaderFooterParameters(const char* text1, const char* text2, const char* text3,
                                                   const char* text4, const char* text5) {
  char converted[8];
  // Only the first text passes through the encoding conversion; the other four go out as given,
  // cut to their lengths.
  CopyText(converted, sizeof(converted), device->TextEncodingName(), kPrinterEncoding,
           text1 != nullptr ? text1 : "");
  return SendCommand(0, "30|%.4s|%.3s|%.10s|%.10s|%.10s", converted, text2, text3, text4, text5);
}

int32_t MfdProtocol::ProgramUserNames(const char* companyName, const char* tradeName, const char* address) {
  struct Name {
    const char* text;
    int32_t limit;
  };
  // The limits bound the text after the markup replacement. The command's own limits, 70, 70 and
  // 280, are two characters above them, and both arrays are sized for the address, the longest.
  const Name names[3] = {{companyName, 68}, {tradeName, 68}, {address, 278}};
  char marked[3][281];
  char converted[3][283];
  for (int i = 0; i < 3; ++i) {
    // Markup is replaced before the conversion, while the text is still in the caller's encoding.
    // A missing name is sent as an empty field.
    ReplaceMarkupWords(names[i].text != nullptr ? names[i].text : "", marked[i], names[i].limit, false);
    CopyText(converted[i], sizeof(converted[i]), device->TextEncodingName(), kPrinterEncoding, marked[i]);
  }
  return SendCommand(0, "31|%.70s|%.70s|%.280s", converted[0], converted[1], converted[2]);
}

int32_t MfdProtocol::ProgramTaxRates(const TaxRateTable* rates) {
  if (rates == nullptr) return kMissingArgument;
  const CapacityRecord& capacity = device->StatusArea().capacity;
  bool numbered = ModelLetter() >= kNumberedRatesModel;
  CommandText command;
  command.Append("32");
  int icmsSent = 0, issSent = 0;
  // Bounded by the table's size, so that a count too large does not read past its arrays.
  int count = rates->count < TaxRateTable::kCapacity ? rates->count : TaxRateTable::kCapacity;
  for (int i = 0; i < count; ++i) {
    // The table's entries are fixed-length fields that need not end in a NUL; the copy, one byte
    // longer, adds it.
    char entry[sizeof(rates->rates[i]) + 1] = {};
    std::memcpy(entry, rates->rates[i], sizeof(rates->rates[i]));
    char kind = entry[0];
    // A reference to the counter of this kind. Every letter other than 'T' is counted against the
    // ISS capacity.
    int& sent = kind == 'T' ? icmsSent : issSent;
    // Skips the entry but goes on: with an ICMS capacity of 2, a third 'T' rate is left out while
    // an 'S' rate behind it is still sent.
    if (sent >= (kind == 'T' ? capacity.IcmsRateCapacity : capacity.IssRateCapacity)) continue;
    ++sent;
    command.Append("|");
    char position[3] = {};
    std::memcpy(position, rates->indexCodes[i], 2);
    // The position goes directly before the kind letter, with no separator, and only from model
    // 'G'. There "T07,00" at position "01" becomes "|01T7,00%"; on an earlier model it is
    // "|T7,00%".
    if (numbered && position[0] != '\0') command.Append("%.2s", position);
    // "07,00" is sent as "7,00"; "0,50" keeps its zero.
    const char* rate = entry + 1;
    if (rate[0] == '0' && rate[1] != ',') ++rate;
    command.Append("%c%.5s%%", kind, rate);
  }
  // The finished text is passed as an argument and not as the format, because the percent signs
  // behind the rates would otherwise be read as conversions.
  return SendCommand(0, "%s", command.Text());
}

int32_t MfdProtocol::StoreUserIdentification(const char* id1, const char* id2, const char* id3,
                                             const char* shortText, int32_t flag, const char* field) {
  // Comes first on every model, because the check below compares the arguments with the device's
  // records. If the reading fails, nothing is programmed.
  int32_t status = ReadRegistersOnLinkA("A2G64I1J2");
  if (status != 0) return status;
  if (ModelLetter() == kBlockingModel && device->Snapshot() != nullptr && device->Parameters() != nullptr) {
    // The same user again without a reduction since its registration: the printer would
    // record it twice in its fiscal memory.
    const DeviceSnapshot& block = *device->Snapshot();
    char version[sizeof(block.identification.firmwareVersion) + 1] = {};
    CopyTrimmedN(version, block.identification.firmwareVersion, sizeof(block.identification.firmwareVersion));
    const FiscalMemoryRecord& memory = block.fiscalMemory;
    // The last registered user: a count of 3 selects element 2. A count of 0 or beyond the table
    // gives null, and the check below then does not block.
    const UserRecord* user = memory.userCount > 0 && memory.userCount <= kUserRecordCount
                                 ? &memory.users[memory.userCount - 1]
                                 : nullptr;
    char userCnpj[sizeof(device->Parameters()->userCnpj)] = {};
    char userIe[sizeof(device->Parameters()->userIe)] = {};
    CopyBounded(userCnpj, device->Parameters()->userCnpj, sizeof(userCnpj) - 1);
    CopyBounded(userIe, device->Parameters()->userIe, sizeof(userIe) - 1);
    // All conditions must hold: firmware "100", a last reduction not later than the last
    // registration, and both identifiers equal to those in the parameters. Equal times also block.
    // A null identifier is compared as an empty text.
    if (std::strcmp(version, "100") == 0 && user != nullptr &&
        DateTimeOrder(block.statusArea.LastReductionText) <= DateTimeOrder(user->text3) &&
        std::strcmp(id1 != nullptr ? id1 : "", userCnpj) == 0 &&
        std::strcmp(id2 != nullptr ? id2 : "", userIe) == 0) {
      // Nothing is sent; the caller gets the recorded refusal, so the fiscal memory is not written
      // a second time.
      return RecordWithoutSending(kCommandUserIdentification, kCodeRecordingBlocked);
    }
  }
  // A field that begins with '!' is already in the calling program's scrambled form: the
  // characters after the '!' are sent as they are.
  char prepared[41] = {};
  // The '!' itself is removed before the limit is applied, so 40 characters remain available
  // behind it. A null field is sent empty.
  if (field != nullptr) CopyBounded(prepared, field[0] == '!' ? field + 1 : field, 40);
  return SendCommand(0, "33|%.20s|%.20s|%.20s|%.4s|%c|%.40s", id1, id2, id3, shortText, YesNo(flag),
                     prepared);
}

int32_t MfdProtocol::SwitchDaylightSaving(int32_t flag) {
  return SendCommand(0, "35|%c", YesNo(flag));
}

int32_t MfdProtocol::ProgramPaymentMethods(const PaymentMethodTable* methods) {
  if (methods == nullptr) return kMissingArgument;
  int limit = methods->count;
  // The count is reduced to the smallest of three values: what the caller filled in, what the
  // table can hold and what the printer reports. Entries beyond that are dropped without an error,
  // here and in the two methods that follow the same steps.
  if (limit > PaymentMethodTable::kSlots) limit = PaymentMethodTable::kSlots;
  if (limit > device->StatusArea().capacity.PaymentMethodCapacity)
    limit = device->StatusArea().capacity.PaymentMethodCapacity;
  CommandText command;
  command.Append("36");
  for (int i = 0; i < limit; ++i) {
    const PaymentMethodEntry& entry = methods->entries[i];
    char name[sizeof(entry.name) + 1] = {};
    // Names fill their fixed field without a guaranteed NUL; the zeroed extra byte ends the copy
    // before it is used as a string.
    std::memcpy(name, entry.name, sizeof(entry.name));
    char converted[28];
    CopyText(converted, sizeof(converted), device->TextEncodingName(), kPrinterEncoding, name);
    command.Append("|%d|%.26s", static_cast<int32_t>(entry.kind), converted);
  }
  return SendCommand(0, "%s", command.Text());
}

int32_t MfdProtocol::ProgramNonFiscalOperations(const NonFiscalTotalizerTable* totalizers) {
  if (totalizers == nullptr) return kMissingArgument;
  int limit = totalizers->count;
  if (limit > NonFiscalTotalizerTable::kSlots) limit = NonFiscalTotalizerTable::kSlots;
  if (limit > device->StatusArea().capacity.NonFiscalTotalizerCapacity) {
    limit = device->StatusArea().capacity.NonFiscalTotalizerCapacity;
  }
  CommandText command;
  command.Append("37");
  for (int i = 0; i < limit; ++i) {
    const NonFiscalTotalizerEntry& entry = totalizers->entries[i];
    char name[sizeof(entry.name) + 1] = {};
    std::memcpy(name, entry.name, sizeof(entry.name));
    char padded[16];
    // Names are brought to exactly 15 characters: "Sangria" gets eight spaces, a longer name is
    // cut.
    FormatText(padded, sizeof(padded), "%-15.15s", name);
    // The sign stands directly before the name, without a separator, so each totalizer is one
    // field of the command.
    command.Append("|%c%.26s", entry.sign, padded);
  }
  return SendCommand(0, "%s", command.Text());
}

int32_t MfdProtocol::ProgramManagementReportTitles(const ManagementReportTable* reports) {
  if (reports == nullptr) return kMissingArgument;
  int limit = reports->count;
  if (limit > ManagementReportTable::kSlots) limit = ManagementReportTable::kSlots;
  if (limit > device->StatusArea().capacity.ManagementReportCapacity) {
    limit = device->StatusArea().capacity.ManagementReportCapacity;
  }
  CommandText command;
  command.Append("42");
  for (int i = 0; i < limit; ++i) {
    char name[sizeof(reports->entries[i].name) + 1] = {};
    std::memcpy(name, reports->entries[i].name, sizeof(reports->entries[i].name));
    char padded[16];
    FormatText(padded, sizeof(padded), "%-15.15s", name);
    // Titles get the same 15-character form as the non-fiscal totalizers, but without a sign
    // before them.
    command.Append("|%s", padded);
  }
  return SendCommand(0, "%s", command.Text());
}

int32_t MfdProtocol::ProgramChequeLayout(const ChequeLayoutRecord* layout) {
  if (layout == nullptr) return kMissingArgument;
  int32_t numbers[16];
  // Element 0 is the bank and elements 1 to 15 are the table's values, which is also their order
  // in the command.
  numbers[0] = layout->bank;
  for (int i = 0; i < 15; ++i) numbers[i + 1] = layout->values[i];
  // Older models take positions in tenths of the unit the table keeps them in.
  if (ModelLetter() < kNumberedRatesModel && numbers[14] > 1000) {
    // Element 14 alone decides for the whole layout. If it is above 1000, elements 1 to 14 are
    // divided by ten and lose the remainder, so 1234 becomes 123; at 1000 or below nothing is
    // scaled. The bank and element 15 are never changed.
    for (int i = 1; i <= 14; ++i) numbers[i] /= 10;
  }
  char name[sizeof(layout->name) + 1] = {};
  std::memcpy(name, layout->name, sizeof(layout->name));
  return SendCommand(0, "38|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%.20s", numbers[0], numbers[1],
                     numbers[2], numbers[3], numbers[4], numbers[5], numbers[6], numbers[7], numbers[8],
                     numbers[9], numbers[10], numbers[11], numbers[12], numbers[13], numbers[14], numbers[15],
                     name);
}

int32_t MfdProtocol::ConnectExternalApplication(const char* application) {
  return SendCommand(0, "*39|D|%.120s", application);
}

int32_t MfdProtocol::DisconnectExternalApplication() {
  return SendCommand(0, "*40");
}

int32_t MfdProtocol::ResetChequeLayoutTable(int32_t flag) {
  // Unlike the other refusals for model 'D', this one is recorded with code 0 and not with
  // kCodeNotOffered.
  if (ModelLetter() == kReducedModel) return RecordWithoutSending(kCommandChequeLayoutReset, 0);
  // Only values above 0 mean yes here; a negative flag gives 'N', whereas YesNo would give 'S'.
  return SendCommand(0, "41|%c", flag > 0 ? 'S' : 'N');
}

int32_t MfdProtocol::RegisterOperatorName(const char* name) {
  char converted[22];
  CopyText(converted, sizeof(converted), device->TextEncodingName(), kPrinterEncoding,
           name != nullptr ? name : "");
  return SendCommand(0, "56|%.20s", converted);
}

int32_t MfdProtocol::EnableNonTaxedTotalizers(int16_t icmsSubstitution, int16_t icmsExemption,
                                              int16_t icmsNonIncidence, int16_t issSubstitution,
                                              int16_t issExemption, int16_t issNonIncidence) {
  return SendCommand(0, "58|%01d|%01d|%01d|%01d|%01d|%01d", static_cast<int32_t>(icmsSubstitution),
                     static_cast<int32_t>(icmsExemption), static_cast<int32_t>(icmsNonIncidence),
                     static_cast<int32_t>(issSubstitution), static_cast<int32_t>(issExemption),
                     static_cast<int32_t>(issNonIncidence));
}

int32_t MfdProtocol::PrintUserLogo(const char* logo) {
  if (logo == nullptr) return kMissingArgument;
  // The command carries only the dimensions, so the image is placed in LogoBlock before it is
  // sent. The caller's block must be kLogoBlockSize bytes long, because that many are copied
  // whatever the logo's size.
  std::memcpy(LogoBlock, logo, kLogoBlockSize);
  uint16_t width = 0, rows = 0;
  // Width and row count come from the block itself, as 16-bit values in the machine's byte order.
  // Copying avoids an unaligned read.
  std::memcpy(&width, LogoBlock + kLogoWidthOffset, sizeof(width));
  std::memcpy(&rows, LogoBlock + kLogoRowCountOffset, sizeof(rows));
  return SendCommand(0, "59|%d|%d", static_cast<int32_t>(width), static_cast<int32_t>(rows));
}

int32_t MfdProtocol::StoreUserLogo() {
  return SendCommand(0, "60");
}
int32_t MfdProtocol::DeleteUserLogo() {
  return SendCommand(0, "61");
}

int32_t MfdProtocol::ChangeBaudRate(int32_t value) {
  if (ModelLetter() == kReducedModel) return RecordWithoutSending(kCommandChangeSpeed, kCodeNotOffered);
  // Takes a code or a rate, so 3 and 38400 send the same field. An unknown value is not refused
  // here: it sends an empty field.
  const int32_t result = SendCommand(0, "66|%s", BaudRateField(value));
  // Runs whatever the command's status was. The status is kept beforehand so that the caller still
  // receives the printer's answer.
  CompleteSpeedChange();
  return result;
}

int32_t MfdProtocol::ChangePrinterSettings(int32_t value1, int32_t speed, int32_t value3, int32_t value4,
                                           int32_t value5, int32_t value6) {
  if (ModelLetter() == kReducedModel) return RecordWithoutSending(kCommandPrinterSettings, kCodeNotOffered);
  // Every value but the speed is reduced to its last digit, so 12 is sent as 2. The speed goes out
  // as given, without the mapping that ChangeBaudRate applies.
  const int32_t result = SendCommand(0, "67|%d|%ld|%d|%d|%d|%d", value1 % 10, speed, value3 % 10, value4 % 10,
                                     value5 % 10, value6 % 10);
  // These settings include the speed, so the command is completed in the same way as
  // ChangeBaudRate.
  CompleteSpeedChange();
  return result;
}
