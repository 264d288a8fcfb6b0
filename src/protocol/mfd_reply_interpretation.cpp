// The MFD reply interpretation: every reply frame into the device's records, the printer's
// work-in-progress codes, the error log, and after each accepted command the register read that
// refreshes what it changed or the local booking of the item sold.
#include <cstring>
#include <initializer_list>

#include "link/link_selector.h"
#include "platform/clock.h"
#include "protocol/command_base.h"
#include "protocol/mfd_protocol.h"
#include "protocol/mfd_register_replies.h"
#include "records/device_snapshot.h"
#include "support/base100.h"
#include "support/decimal_text.h"
#include "support/field_scanner.h"
#include "support/format_engine.h"
#include "support/library_codes.h"
#include "support/text_helpers.h"


namespace {

constexpr uint8_t kCaptureBlockMark = 0x1D;  // GS: a memory capture block, not a reply
// Stored in ProgressPercent when a reply carries no percentage. A percentage is read from three
// digits, so it cannot exceed 999 or be mistaken for this value.
constexpr uint16_t kNoProgress = 0xFFFF;
// Added to the link's active reply timeout by ExtendReplyDeadline, not used in place of it.
constexpr uint32_t kLongWorkExtraMs = 40000;
constexpr uint32_t kRegisterReplyRefreshMs = 10000;
constexpr uint32_t kReductionTimeoutMs = 90000;
constexpr uint32_t kLogoRowPauseMs = 5;
constexpr uint16_t kCodeReadingEnded = 228;
constexpr int kMicrTextMax = 119;
constexpr int kSelectionSize = 32;

bool IsOneOf(uint16_t value, std::initializer_list<uint16_t> list) {
  for (uint16_t v : list) {
    if (v == value) return true;
  }
  return false;
}

// The waiting context's outcome, kept across a nested register read so that the command that
// caused the read still reports its own result.
struct SavedOutcome {
  // Copies the outcome at construction and puts it back at destruction, so the object's scope must
  // enclose the nested read. A null link turns both ends into no-ops.
  explicit SavedOutcome(CommandBase* link) : link_(link) {
    if (link_ == nullptr) return;
    statusCode_ = link_->statusCode;
    std::memcpy(statusText_, link_->statusText, sizeof statusText_);
    std::memcpy(replyText_, link_->replyText, sizeof replyText_);
    // The pointer itself is kept, not the text behind it. The reply text is restored to the same
    // array, so a pointer into that array is good again after the destructor.
    replyFields_ = link_->replyFields;
    awaiting_ = link_->awaitingReply;
  }
  ~SavedOutcome() {
    if (link_ == nullptr) return;
    link_->statusCode = statusCode_;
    std::memcpy(link_->statusText, statusText_, sizeof statusText_);
    std::memcpy(link_->replyText, replyText_, sizeof replyText_);
    link_->replyFields = replyFields_;
    link_->awaitingReply = awaiting_;
  }
  // A copy would run the destructor a second time and could overwrite a newer outcome with the old
  // one.
  SavedOutcome(const SavedOutcome&) = delete;
  SavedOutcome& operator=(const SavedOutcome&) = delete;

 private:
  CommandBase* link_;
  uint16_t statusCode_ = 0;
  char statusText_[kContextTextSize] = {};
  char replyText_[kReplyTextMax + 1] = {};
  const char* replyFields_ = nullptr;
  uint8_t awaiting_ = 0;
};

// The read's result reaches the caller through the return value alone: it is taken before the
// destructor of saved puts the old status and texts back into the waiting context.
int32_t ReadPreserving(MfdInterpreterHost& host, CommandBase* waiting, const char* selection) {
  SavedOutcome saved(waiting);
  return host.ReadRegisters(selection);
}

// ---- follow-up reads of accepted commands

struct FollowUpRead {
  // A null selection marks a command whose read is chosen at run time. FixedSelection gives null
  // for such a row as well as for a command without a row, so callers cannot tell the two apart.
  uint16_t command;
  const char* selection;
};

// Commands whose '+' reply is followed by one fixed register read.
const FollowUpRead kFollowUpReads[] = {
    {kCommandOpenReceipt, "A6L"},
    {kCommandPayment, nullptr},
    {kCommandPaymentReversal, "B9LMM1M2M4"},
    {kCommandXReading, "A6L"},
    {kCommandMemoryByReduction, "A6L"},
    {kCommandMemoryByDate, "A6L"},
    {kCommandParameterReading, "A6L"},
    {kCommandOpenNonFiscal, "A6L"},
    {kCommandGtEncoding, "KN4"},
    {kCommandSetClock, "I24"},
    {kCommandDaylightSaving, "I24"},
    {kCommandOperationParameters, "H3N4"},
    {kCommandHeaderFooterParameters, "H3N4"},
    {kCommandUserNames, "H4N4"},
    {kCommandUserIdentification, "G64GISN4"},
    {kCommandPaymentTable, "BN4"},
    {kCommandNonFiscalTable, "CN4"},
    {kCommandConnectApplication, "N2"},
    {kCommandReportTable, "FN4"},
    {kCommandOpenReport, "A6F2L"},
    {kCommandDetailTapeByCounter, "A4L"},
    {kCommandDetailTapeByDate, "A4L"},
    {kCommandNewMfdDevice, "I18"},
    {kCommandOperatorName, "N1"},
    {kCommandNonTaxedTotalizers, "D1E1H8"},
    {kCommandMemoryRecovery, "SI16"},
    {kCommandTotalize, "L"},
    {kCommandPrinterSettings, "U4"},
};

// A linear search that stops at the first row for the command, so a second row for the same
// command would have no effect.
const char* FixedSelection(uint16_t command) {
  for (const FollowUpRead& read : kFollowUpReads) {
    if (read.command == command) return read.selection;
  }
  return nullptr;
}

// ---- the item accounting

#pragma pack(push, 1)
// The fields of a sale command as the scanner stores them, one after the other.
struct SaleFields {
  // The whole struct is handed to ScanFields as one output, so order and sizes must follow the
  // format string in MfdAccountItem: a text of width 20 takes 21 bytes with its terminator, 2
  // takes 3, 7 takes 8 and 233 takes 234. Change one side and the other has to change with it.
  uint8_t quantity[9];
  char code[21];
  uint8_t unitPrice[9];
  char unit[3];
  char taxCode[8];
  char description[234];
  char rounding;
};
struct NonFiscalFields {
  // Filled through two separate pointers, unlike SaleFields. The 16 bytes hold the 15 characters
  // that the format "#15s" allows and the terminator.
  char name[16];
  uint8_t amount[9];
};
#pragma pack(pop)

// The 14-digit value that the scanner keeps in the first 7 bytes, as a 9-byte number.
void ScannedValue(uint8_t* out, const uint8_t* scanned) {
  Widen7To9(out, scanned);
}

// quantity x price (3 decimals each) with 2 decimals: rounded half to even on the first dropped
// pair when rounding is 'A', else truncated.
void ItemTotal(uint8_t* total, const uint8_t* quantity, const uint8_t* price, char rounding) {
  // Each byte holds two decimal digits, the most significant first. The product has six decimals,
  // so bytes 6, 7 and 8 are the decimal pairs and byte 6 is the last one kept. Example: 1.500 x
  // 2.350 = 3.525000 gives 3, 52, 50, 0 in bytes 5 to 8.
  uint8_t product[kBase100Width9];
  std::memcpy(product, quantity, sizeof product);
  MultiplyBase100(product, price);
  if (rounding == 'A') {
    uint8_t dropped = product[7];
    uint8_t kept = product[6];
    // A dropped pair of exactly 50 goes to the even neighbour: 3.525000 has 52 kept and stays at
    // 3.52, while 3.555000 has 55 kept and becomes 3.56.
    if (dropped > 50 || (dropped == 50 && (kept % 2) == 1)) {
      uint8_t one[kBase100Width9] = {};
      // One unit in byte 6 is one hundredth of the product. It is added through AddBase100 so that
      // a kept pair of 99 carries into the units.
      one[6] = 1;
      AddBase100(product, product, one, kBase100Width9);
    }
  }
  // Moving the number two bytes to the right drops the last four digits: 3.520000, held as
  // 3520000, becomes 352, which is 3.52 with two decimals. The two leading bytes are then zero, so
  // a total has at most 14 digits.
  std::memset(total, 0, kBase100Width9);
  std::memcpy(total + 2, product, kBase100Width9 - 2);
}

// digits14 must have room for 15 bytes, the terminator included. A total of 3.52 comes out as
// 00000000000352. ItemTotal leaves at most 14 significant digits, so the width is enough.
void TotalDigits(const uint8_t* total, char* digits14) {
  char aligned[24];
  RightAlign(aligned, Base100ToText9(total), 14, '0');
  std::memcpy(digits14, aligned, 14);
  digits14[14] = '\0';
}

// Index of the rate whose six-character text equals the tax code's first six, or -1.
int FindRate(const TaxRateTable& rates, const char* taxCode) {
  // The first empty entry ends the search, so rates have to be stored without gaps. The -1 for an
  // unknown rate is passed on to IssRateTotal or IcmsRateTotal, and the callers test the pointer
  // that comes back.
  for (int i = 0; i < TaxRateTable::kCapacity && rates.rates[i][0] != '\0'; ++i) {
    if (std::strncmp(rates.rates[i], taxCode, 6) == 0) return i;
  }
  return -1;
}

int TotalizerNumber(char c) {
  // Takes the low two bits of the character: '1', '2' and '3' give 0, 1 and 2, and '0' gives 0
  // like '1'. The result stays within 0 to 2 for any character, so it cannot leave the group of
  // three that BookTax selects with its base.
  int bits = c & 3;
  return bits == 0 ? 0 : bits - 1;
}

void BookTax(MfdInterpreterHost& host, TotalsRecord& totals, const ParameterBlock& parameters,
             const char* tax, const uint8_t* total) {
  // An 'S' in the first or second position selects the ISS totals, anything else the ICMS totals.
  // The totalizer digit therefore sits one place further right in an ISS code: "FS2" gives base 3
  // plus 1, entry 4, while "F2" reaches the same entry of the ICMS table through tax[1].
  if (tax[0] == 'S' || tax[1] == 'S') {
    host.AddToAmountText(totals.issRateSum, kAmountTextSize, total);
    host.AddToAmountText(totals.issTotal, kAmountTextSize, total);
    int k = TotalizerNumber(tax[2]);
    int base = tax[0] == 'F' ? 3 : tax[0] == 'N' ? 6 : tax[0] == 'I' ? 9 : -1;
    if (base >= 0) {
      host.AddToAmountText(totals.issTotalizers[base + k], kAmountTextSize, total);
    } else if (tax[0] == 'S') {
      char* rateTotal = totals.IssRateTotal(FindRate(parameters.issRates, tax));
      if (rateTotal != nullptr) host.AddToAmountText(rateTotal, kAmountTextSize, total);
    }
  } else {
    host.AddToAmountText(totals.icmsRateSum, kAmountTextSize, total);
    host.AddToAmountText(totals.icmsTotal, kAmountTextSize, total);
    int k = TotalizerNumber(tax[1]);
    int base = tax[0] == 'F' ? 3 : tax[0] == 'N' ? 6 : tax[0] == 'I' ? 9 : -1;
    // A code with another first letter, or a rate that is not in the table, has already been added
    // to the two sums above but goes into no individual total.
    if (base >= 0) {
      host.AddToAmountText(totals.icmsTotalizers[base + k], kAmountTextSize, total);
    } else if (tax[0] == 'T') {
      char* rateTotal = totals.IcmsRateTotal(FindRate(parameters.icmsRates, tax));
      if (rateTotal != nullptr) host.AddToAmountText(rateTotal, kAmountTextSize, total);
    }
  }
}

// The fallback of MfdAccountItem when an item cannot be booked locally: the registers are read for
// that item number instead. Item 7 gives "C8A1L7Q007" and item 1000 gives "C8A1L7Q1000".
int32_t ReadItemRegisters(MfdInterpreterHost& host, CommandBase* waiting, int32_t itemNumber) {
  char selection[kSelectionSize];
  // Three digits; the engine's width also cuts, so a larger number keeps its four.
  FormatText(selection, sizeof selection, itemNumber > 999 ? "C8A1L7Q%04d" : "C8A1L7Q%03d",
             static_cast<int>(itemNumber));
  return ReadPreserving(host, waiting, selection);
}

// Counter texts of four digits wrap from 9999 to 0001.
void IncrementCounter(char* slot) {
  // The counter is rewritten in place with leading zeros: "0041" becomes "0042", and "9999" gives
  // 10000, which is over the limit and becomes "0001".
  uint32_t value = DigitsToNumber(slot, 4) + 1;
  if (value > 9999) value = 1;
  FormatText(slot, kCounterSlotSize, "%04u", static_cast<unsigned>(value));
}

// The interpretation of one reply: what each step needs besides the state.
struct Reply {
  // The kind, command and code are copies taken once the header has been checked. Later steps may
  // change the device's status area, through nested replies or CodeEffects, without changing what
  // this reply is taken to be. rememberedLink is the link that was current on entry, and the text
  // is not owned.
  char* text;
  int32_t length;
  char kind;
  uint16_t command;
  uint16_t code;
  CommandBase* rememberedLink;
};

void LogErrors(MfdInterpreterState& state, MfdInterpreterHost& host, const Reply& reply) {
  const PrinterErrorRow* row = state.replyState->ErrorRow;
  // The register read below can bring further replies through this same function. The guard makes
  // those nested calls return at once, so nothing between setting and clearing it may return
  // early.
  if (row == nullptr || state.errorLoggingGuard == nullptr || *state.errorLoggingGuard != 0) return;
  *state.errorLoggingGuard = 1;
  int16_t* logged = state.target.loggedCodes;
  DeviceStatusArea& area = *state.target.area;
  // A refusal whose error row belongs to group 1 gets no line for its own code. The condition
  // slots further down are still passed on.
  const bool clockRefusal = reply.kind == kReplyRefused && row->group == 1;
  // Bit 0 of the flags marks the codes that are to be logged. The last logged code is compared
  // with both the row's code and the printer's code, so the same condition reported reply after
  // reply does not fill the log.
  if ((row->flags & 1) != 0 && logged != nullptr && logged[0] != row->code &&
      logged[0] != static_cast<int16_t>(area.PrinterCode) && !clockRefusal) {
    // The read's own replies clear PrinterCode: the line logs the code of this reply.
    const uint16_t code = area.PrinterCode;
    ReadPreserving(host, reply.rememberedLink, kErrorLogSelection);
    host.WritePrinterErrorLog(code, 0);
    // Resetting the remembered code lets the next refusal with the same code be logged again,
    // since each refusal stands for a separate failed command. Repeated codes in other kinds of
    // reply stay suppressed.
    if (reply.kind == kReplyRefused) logged[0] = -1;
  }
  DeviceSnapshot& block = *state.target.block;
  // The position in this array decides the log slot: entries 0 to 4 go to slots 1 to 5, and slot 0
  // belongs to the reply's own code. Reordering the entries would move conditions to other slots.
  const ConditionField* conditions[] = {&block.mfd.condition, &block.fiscalMemory.condition,
                                        &block.printing.condition, &block.clock.condition,
                                        &block.identification.condition};
  for (int i = 0; i < 5; ++i) host.WritePrinterErrorLog(conditions[i]->code, i + 1);
  *state.errorLoggingGuard = 0;
}

// Works from the code copied into the reply, so the changes it makes to area.PrinterCode do not
// affect which case is chosen. The user hook and the error log run later and do see the changed
// value.
void CodeEffects(MfdInterpreterState& state, MfdInterpreterHost& host, const Reply& reply) {
  DeviceStatusArea& area = *state.target.area;
  const char* data = area.ReplyData();
  switch (reply.code) {
    case 98:
      if (reply.command == kCommandStoreLogo && state.logoBlock != nullptr) {
        std::memcpy(&state.target.parameters->userLogo, state.logoBlock, kLogoBlockSize);
      }
      break;
    case 110:
    case 111:
      CopyBounded(area.MicrText, data, kMicrTextMax);
      break;
    case 112:
    case 113:
    case 114:
    case 115:
    case 116:
    case 117:
      area.ChequeReadError = reply.code;
      break;
    case 187:
      host.RequestReconnect();
      break;
    case 195:
      if (state.logoBlock != nullptr) {
        uint16_t width;
        uint16_t rows;
        // Copied bytewise because the logo block is a plain byte array with no promise of
        // alignment for 16-bit values.
        std::memcpy(&width, state.logoBlock + kLogoWidthOffset, sizeof width);
        std::memcpy(&rows, state.logoBlock + kLogoRowCountOffset, sizeof rows);
        // Rounds the width up to whole bytes: a width of 9 gives (9 + 7) / 8 = 2. The two limits
        // that follow keep each row within its fixed stride and the loop within the stored rows,
        // whatever the block's header says.
        int bytes = (width + 7) / 8;
        if (bytes > kLogoRowBytes) bytes = kLogoRowBytes;
        if (rows > kLogoRowCapacity) rows = kLogoRowCapacity;
        for (int r = 0; r < rows; ++r)
          host.SendLogoRow(state.logoBlock + kLogoRowsOffset + r * kLogoRowBytes, bytes);
      }
      break;
    case kCodeReadingEnded:
      // The file test comes second on purpose of order: with both a buffer and a file present, the
      // file's code replaces the buffer's. If the file has lost a line, the code set so far stays.
      if (state.replyState->readingBuffer.address != nullptr) area.PrinterCode = kCodeReadingIntoBuffer;
      if (state.replyState->readingFile != nullptr && !state.replyState->readingFile->IsLineLost()) {
        area.PrinterCode = kCodeReadingIntoFile;
      }
      state.replyState->LastBlockChar = -1;
      break;
    default:
      break;
  }
}

void ProgressCodes(MfdInterpreterHost& host, DeviceStatusArea& area, uint16_t code) {
  CommandBase* link = host.CurrentLink();
  // ExtendReplyDeadline restarts the wait with the active timeout plus the extra time, so a long
  // job does not end in a timeout on the host side.
  if (IsOneOf(code, {54, 200, 159})) host.ExtendReplyDeadline(kLongWorkExtraMs);
  if (code == 74 && link != nullptr) link->RefreshDeadline(0);
  if (IsOneOf(code, {24, 217, 220})) {
    if (link != nullptr) link->RefreshDeadline(0);
    // The first three characters of the reply data are the percentage: "045" gives 45. A reply
    // with a code outside these three resets the field, so an old percentage does not outlive the
    // work it belonged to.
    area.ProgressPercent = DigitsToWord(area.ReplyData(), 3);
  } else {
    area.ProgressPercent = kNoProgress;
  }
}

}  // namespace

// ---- free functions over the host

int32_t MfdAccountItem(MfdInterpreterState& state, MfdInterpreterHost& host, uint16_t command,
                       const char* fields, CommandBase* waiting) {
  // Link B's sequence serves as a one-time permit. It is cleared before booking, so the same
  // command accepted or interpreted twice is booked once. Without link B, or with the permit
  // already used, nothing is booked and the result is 0.
  uint16_t* sequence = host.LinkBSequence();
  if (sequence == nullptr || *sequence == kNoSequence) return 0;
  *sequence = kNoSequence;
  DeviceSnapshot& block = *state.target.block;
  SaleRecord& sale = block.sale;
  TotalsRecord& totals = block.totals;
  ParameterBlock& parameters = *state.target.parameters;
  const int32_t next = sale.itemCount + 1;

  // The scanner writes into its input: it works on a copy of the fields after the '|'.
  char input[kCommandTextMax + 1] = {};
  if (fields != nullptr) CopyBounded(input, fields, kCommandTextMax);
  SaleFields sold{};
  NonFiscalFields operation{};
  uint8_t quantity[kBase100Width9];
  uint8_t price[kBase100Width9];
  char rounding = 0;
  const char* code = "";
  int totalizer = -1;
  int32_t readResult = 0;
  if (command == kCommandSellItem) {
    // Fields that cannot be scanned are not guessed at: the registers of the item are read, and
    // that read's result becomes the result of the booking.
    if (ScanFields(input, "{#4,3i|*#@20s|#8,3i|*#@2s|#@7s|#@233s|*c}", &sold) != kScanOk) {
      return ReadItemRegisters(host, waiting, next);
    }
    ScannedValue(quantity, sold.quantity);
    ScannedValue(price, sold.unitPrice);
    rounding = sold.rounding;
    code = sold.code;
  } else {
    if (ScanFields(input, "#15s|#8,3i", operation.name, operation.amount) != kScanOk) {
      return ReadItemRegisters(host, waiting, next);
    }
    // A non-fiscal operation has an amount but no quantity. "1000" is 1.000 with three decimals,
    // so ItemTotal returns the amount itself: 1.000 x 12.500 = 12.500000, cut to 12.50. The
    // rounding character stays 0 here, which means truncation.
    DigitsToBase100(quantity, "1000");
    ScannedValue(price, operation.amount);
    uint16_t found = parameters.nonFiscalTotalizers.Find(operation.name);
    if (found == kNotFound) {
      // An unknown operation name does not stop the booking. The item is still recorded below, but
      // totalizer stays -1, so no counter is raised and sums[2] is left alone. The result of this
      // read is returned at the end.
      readResult = ReadPreserving(host, waiting, "C8");
    } else {
      totalizer = found;
      char* slot = block.counters.Slot(kNonFiscalCounterSlot + totalizer);
      if (slot != nullptr) IncrementCounter(slot);
    }
  }
  // An item number the record cannot hold is never booked: the registers tell instead.
  SaleItem* item = sale.Item(next);
  if (item == nullptr) return ReadItemRegisters(host, waiting, next);

  uint8_t total[kBase100Width9];
  ItemTotal(total, quantity, price, rounding);
  char digits[15];
  TotalDigits(total, digits);
  uint8_t quantity7[kBase100Width7];
  // FormatText takes the 7-byte form. The scanned quantity already has it in its first 7 bytes,
  // while the 9-byte number has to skip its two leading bytes.
  std::memcpy(quantity7, command == kCommandSellItem ? sold.quantity : quantity + 2, sizeof quantity7);

  *item = SaleItem{};
  // The slot was cleared just above, so nothing of an earlier document's item with the same number
  // remains in fields that are not set here.
  item->number = static_cast<uint16_t>(next);
  CopyBounded(item->code, code, 20);
  host.FormatAmount("0", item->amount1, kAmountTextSize, 1);
  host.FormatAmount("0", item->amount2, kAmountTextSize, 1);
  host.FormatAmount(digits, item->total, kAmountTextSize, 14);
  FormatText(item->quantity, sizeof item->quantity, "%,#3i", quantity7);

  const uint16_t kind = state.target.area->OpenDocumentKind;
  sale.lastItemNumber = static_cast<uint16_t>(next);
  CopyBounded(sale.lastItemCode, code, 20);
  std::memset(sale.lastItemQuantity, 0, sizeof sale.lastItemQuantity);
  // One byte less than the field is copied, so the zero written by the memset stays as terminator
  // even when the quantity fills the field.
  std::memcpy(sale.lastItemQuantity, item->quantity, sizeof sale.lastItemQuantity - 1);
  std::memcpy(sale.lastItemTotal, item->total, sizeof sale.lastItemTotal);
  std::memcpy(sale.lastItemAmount, item->total, sizeof sale.lastItemAmount);
  std::memset(sale.lastItemRate, 0, sizeof sale.lastItemRate);
  // Four characters without a terminator; the memset above supplies it.
  std::memcpy(sale.lastItemRate, "0,00", 4);
  sale.documentKind = kind;
  sale.documentLetter = kind == 2 ? 1 : kind == 3 ? 2 : 0;

  // Sales and non-fiscal operations both grow the first two sums. The third takes every sale, but
  // a non-fiscal operation only if its totalizer is known and neither its name nor its table entry
  // carries a minus sign.
  host.AddToAmountText(sale.sums[0], kAmountTextSize, total);
  host.AddToAmountText(sale.sums[1], kAmountTextSize, total);
  if (command == kCommandSellItem) {
    host.AddToAmountText(sale.sums[2], kAmountTextSize, total);
    host.AddToAmountText(totals.grossSales, kAmountTextSize, total);
    BookTax(host, totals, parameters, sold.taxCode, total);
    host.AddToAmountText(totals.grandTotal, sizeof totals.grandTotal, total);
  } else if (totalizer >= 0 && operation.name[0] != '-' &&
             parameters.nonFiscalTotalizers.entries[totalizer].sign != '-') {
    host.AddToAmountText(sale.sums[2], kAmountTextSize, total);
  }
  // Raised last, when the item and the totals are complete. The next call derives its item number
  // from this count.
  ++sale.itemCount;
  return readResult;
}

// Compares the first seven digits of the reply data with the offered speeds, so "0115200" selects
// 115200. True means a change was handed to the host, and with the driver's host the line is
// re-opened later, in CompleteSpeedChange. Any other number leaves the speed alone and returns
// false.
bool MfdApplySpeedChange(MfdInterpreterHost& host, const char* replyData) {
  static const uint32_t kSpeeds[] = {9600, 19200, 38400, 57600, 115200, 921600};
  uint32_t speed = DigitsToNumber(replyData != nullptr ? replyData : "", 7);
  for (uint32_t offered : kSpeeds) {
    if (offered == speed) {
      host.ChangeSpeed(speed);
      return true;
    }
  }
  return false;
}

// Has to be kept in step with MfdFollowUp and the table of fixed reads: a command given a built or
// deferred read there must be listed here too.
bool MfdCommandChangesRecords(uint16_t command) {
  if (FixedSelection(command) != nullptr) return true;
  switch (command) {
    // The commands of MfdFollowUp below that build their read, book the item or defer the read.
    case kCommandPayment:
    // Payment is named in this list because its table row has a null selection, which
    // FixedSelection cannot tell from a command without a row.
    case kCommandSellItem:
    case kCommandNonFiscalOperation:
    case kCommandItemSurcharge:
    case kCommandItemDiscount:
    case kCommandOpenCreditVoucher:
    case kCommandReprintCreditVoucher:
    case kCommandOpenReversalVoucher:
    case kCommandReprintReversalVoucher:
    case kCommandCancelItem:
    case kCommandSubtotalSurcharge:
    case kCommandSubtotalDiscount:
    case kCommandCancelSubtotalAdjustment:
    case kCommandClose:
    case kCommandCancelReceipt:
    case kCommandZReduction:
    case kCommandAdditionalReceipt:
    case kCommandReprint:
    case kCommandSecondCopy:
    case kCommandTaxRates:
    case kCommandCancelItemAdjustment:
      return true;
    default:
      return false;
  }
}

// Starts with the fixed selection and lets the switch replace it. A case that breaks goes on to
// the read at the end; a case that returns has booked the item, deferred the read or needs none.
// The result is 0 or whatever the read or the booking returned, and the caller takes a nonzero
// value as a failure.
int32_t MfdFollowUp(MfdInterpreterState& state, MfdInterpreterHost& host, uint16_t command,
                    CommandBase* waiting) {
  DeviceStatusArea& area = *state.target.area;
  DeviceSnapshot& block = *state.target.block;
  const uint16_t kind = area.OpenDocumentKind;
  const char* data = area.ReplyData();
  const char* selection = FixedSelection(command);
  char built[kSelectionSize] = {};

  switch (command) {
    case kCommandOpenReceipt:
    case kCommandXReading:
    case kCommandMemoryByReduction:
    case kCommandMemoryByDate:
    case kCommandParameterReading:
    case kCommandOpenNonFiscal:
      // The reset has to come before the register read at the end, otherwise it would act on the
      // records that the read has just brought in.
      host.ResetPrinterData(1);
      break;
    case kCommandSellItem:
    case kCommandNonFiscalOperation: {
      // The fields of the item come from the command text kept on link B, after its '|'. Without a
      // link or a '|' the pointer stays null, and MfdAccountItem then scans an empty input.
      CommandBase* linkB = host.LinkB();
      const char* fields = nullptr;
      if (linkB != nullptr) {
        const char* bar = std::strchr(linkB->commandText, '|');
        fields = bar != nullptr ? bar + 1 : nullptr;
      }
      return MfdAccountItem(state, host, command, fields, waiting);
    }
    case kCommandItemSurcharge:
    case kCommandItemDiscount:
      // The read is left to the host for later instead of being sent from within this reply.
      // Returning 0 keeps the caller from treating the missing read as a failed one.
      host.DeferRegisterRead(kItemAdjustSelection);
      return 0;
    case kCommandOpenCreditVoucher:
    case kCommandReprintCreditVoucher:
    case kCommandOpenReversalVoucher:
    case kCommandReprintReversalVoucher:
      host.DeferRegisterRead(kVoucherSelection);
      return 0;
    case kCommandCancelItem:
      // The reply data begins with the three-digit number of the cancelled item, so "012" marks
      // item 12. The mark is set before the read that refreshes the totals.
      block.sale.MarkItemCancelled(static_cast<int32_t>(DigitsToWord(data, 3)));
      selection = kind == 2 ? "A1D3E3L7" : "A1C3L7";
      break;
    case kCommandSubtotalSurcharge:
    case kCommandSubtotalDiscount:
    case kCommandCancelSubtotalAdjustment:
      selection = kind == 2 ? "A1D3E3L7" : "A1C3L7";
      break;
    case kCommandPayment:
      selection = data[0] == '2' ? "B9LMM1" : "B9L";
      break;
    case kCommandClose:
      // The document kind was copied at the top of the function, so resetting the document state
      // here cannot change the choice of selection.
      if (kind == 11 || kind == 12) {
        host.InitDocumentState();
        selection = "AB9C3D3E3L";
      } else {
        selection = kind == 2 ? "AB9C3D3E3L" : kind == 3 ? "AB9C3L" : "AB9C3D3E3";
      }
      break;
    case kCommandCancelReceipt:
      host.InitDocumentState();
      selection = "AB9C3D3E3L";
      break;
    case kCommandZReduction:
      host.ResetPrinterData(1);
      // Set before the read so that the read already waits with the longer time. The driver's host
      // stores it as the link's default as well, so it also holds for later commands until
      // something sets another value.
      host.SetReplyTimeout(kReductionTimeoutMs);
      selection = "AB9C11D3E3F2I8L";
      break;
    case kCommandAdditionalReceipt:
    case kCommandReprint:
    case kCommandSecondCopy:
      selection = (kind == 6 || kind == 14) ? kVoucherSelection : kind == 8 ? "A6F2" : "A6";
      break;
    case kCommandTaxRates:
      // The comparison is on the character: model letters from 'G' onward use the registers
      // numbered 14, earlier ones those numbered 6.
      selection = state.target.area->capacity.ModelLetter >= 'G' ? "D14E14N4" : "D6E6N4";
      break;
    case kCommandConnectApplication:
      area.ApplicationConnected = 1;
      break;
    case kCommandDisconnectApplication:
      std::memset(area.ApplicationIdText, 0, sizeof area.ApplicationIdText);
      area.ApplicationConnected = 0;
      return 0;
    case kCommandChangeSpeed:
    case kCommandPrinterSettings:
      // At a new speed the settings are read back after the line is re-opened there.
      if (MfdApplySpeedChange(host, data)) return 0;
      break;
    case kCommandCancelItemAdjustment: {
      char item[4];
      // Three digits and a terminator fill the four bytes. Data beginning with "007" gives the
      // selection "A1L7Q007".
      CopyBounded(item, data, 3);
      FormatText(built, sizeof built, "A1L7Q%s", item);
      selection = built;
      break;
    }
    default:
      break;
  }
  if (selection == nullptr) return 0;
  return ReadPreserving(host, waiting, selection);
}

// The order of the steps matters: the reply is matched to the waiting links, checked and stored in
// the records first, so the user hook, the error log and the follow-up read all work on updated
// data. The follow-up can call back into this function through the replies to its own read.
void InterpretMfdReply(MfdInterpreterState& state, MfdInterpreterHost& host, char* text, int32_t* length) {
  if (text == nullptr || length == nullptr || state.target.area == nullptr || state.target.block == nullptr)
    return;
  Reply reply{text, *length, 0, 0, 0, host.CurrentLink()};
  if (reply.length <= 0) return;
  if (static_cast<uint8_t>(text[0]) == kCaptureBlockMark) {
    host.CaptureBlock(text, reply.length);
    return;
  }
  // A final or notice reply shorter than its header is malformed: nothing past the received
  // bytes is read.
  const char kind = reply.length > 3 ? text[3] : 0;
  const bool headed = kind == kReplyAccepted || kind == kReplyRefused || kind == kReplyNotice;
  if (reply.length < 4 || (headed && reply.length < kReplyHeaderLength)) return;

  CommandBase* linkA = host.LinkA();
  CommandBase* linkB = host.LinkB();
  // Both links are offered the reply before the header is checked, and so are the monitor and the
  // trace below. A reply that the check then rejects has still passed through them.
  if (linkA != nullptr) MatchPendingReply(linkA, text, reply.length, host, host.LastReplySequence(linkA));
  if (linkB != nullptr) MatchPendingReply(linkB, text, reply.length, host, host.LastReplySequence(linkB));
  host.ReplyMonitor(text, reply.length);
  host.TraceReply(text);

  DeviceStatusArea& area = *state.target.area;
  if (!CheckReplyHeader(*state.replyState, area, state.target.block->printing, host, text, reply.length))
    return;
  *length = reply.length;
  // These values come from the status area, which the header check has to have filled first.
  // Reading them earlier would give those of the previous reply.
  reply.kind = area.ReplySign;
  reply.command = area.ReplyCommand;
  // A register reply carries no printer code, whatever its letter: a late one never replays the
  // previous reply's code.
  if (reply.command == kCommandReadRegisters && !headed && reply.kind != kReplyDataBlock) {
    area.PrinterCode = 0;
    state.replyState->ErrorRow = nullptr;
  }
  reply.code = area.PrinterCode;

  // The remembered MFD usage is dropped after an accepted command, since the command may have
  // written to the memory. The five listed commands leave the figure as it is.
  if (reply.kind == kReplyAccepted &&
      !IsOneOf(reply.command, {kCommandFillCheque, kCommandMicr, kCommandReadRegisters, kCommandFeedPaper,
                               kCommandCancelCheque}) &&
      state.target.mfdUsedBytes) {
    *state.target.mfdUsedBytes = kNoMfdUsage;
  }
  ProgressCodes(host, area, reply.code);
  host.StatusDisplay(text, reply.length);

  if (reply.command == kCommandReadRegisters && !headed && reply.kind != kReplyDataBlock &&
      reply.length >= 8) {
    // A register reply has its letter at position 3, four digits from position 4 and its data from
    // position 8. With "A0003" from position 3 on, the letter is A and the mask 3. A length of
    // exactly 8 passes an empty data part.
    uint16_t mask = DigitsToWord(text + 4, 4);
    if (CommandBase* link = host.CurrentLink()) link->RefreshDeadline(kRegisterReplyRefreshMs);
    ParseMfdRegister(state.target, host, text[3], mask, text + 8, reply.length - 8);
  }
  if (area.StatusFlags.documentMode == 1 || area.StatusFlags.documentMode == 2) host.SetFamilyReportCheck();
  CodeEffects(state, host, reply);

  // Covers a refused connect or disconnect that arrived while link A was current. The link switch
  // is skipped too, and link A simply stays current for the steps below.
  const bool skipHook =
      (reply.command == kCommandConnectApplication || reply.command == kCommandDisconnectApplication) &&
      reply.rememberedLink == linkA && reply.kind == kReplyRefused;
  if (!skipHook) {
    // The hook runs with link B current, so commands it issues use that link's context and not the
    // one of the exchange in progress. Link A is set afterwards whatever the hook did.
    host.SetCurrentLink(linkB);
    host.CallUserHook(text, reply.length);
    host.SetCurrentLink(linkA);
  }
  if (area.StatusFlags.flag12 != 0) {
    if (CommandBase* link = host.CurrentLink()) link->RefreshDeadline(0);
  }
  LogErrors(state, host, reply);

  int32_t readResult = 0;
  if (reply.kind != kReplyAccepted) {
    // For these two commands the listed notices already decide the outcome, so the wait is ended
    // here with the notice's code instead of running on until a final reply or a timeout.
    if (reply.kind == kReplyNotice &&
        (reply.command == kCommandAuthenticate || reply.command == kCommandFillCheque) &&
        IsOneOf(reply.code, {103, 104, 105, 159, 172, 206, 207})) {
      host.EndWait(reply.rememberedLink, reply.code);
    }
  } else {
    // The follow-up reads go out with link A current, as the user-hook step left it; the
    // context that waited for this reply keeps its outcome across them.
    readResult = MfdFollowUp(state, host, reply.command, reply.rememberedLink);
  }
  if (state.mfdDevice != 0) host.AfterReply();
  // Undoes the link switches made for the hook and the follow-up read, so the caller finds the
  // same current link as before the reply.
  host.SetCurrentLink(reply.rememberedLink);

  // A nonzero result means the follow-up read failed and the records may no longer match the
  // printer. Clearing the loaded flag and the capacities marks them as not loaded.
  if (reply.kind == kReplyAccepted && readResult != 0 && reply.command != kCommandOpenCreditVoucher) {
    if (state.recordsLoaded != nullptr) *state.recordsLoaded = 0;
    CapacityRecord& capacity = area.capacity;
    capacity.IssRateCapacity = 0;
    capacity.IcmsRateCapacity = 0;
    capacity.PaymentMethodCapacity = 0;
    capacity.NonFiscalTotalizerCapacity = 0;
  }
}

// ---- the MFD driver over its device

namespace {

// The host of the interpretation over the driver and the device that hosts it.
class DriverInterpreterHost : public MfdInterpreterHost {
 public:
  // Dereferences the driver's device, so whoever builds this host has to check it for null first.
  // It keeps references and owns nothing; the methods below build it on the stack for a single
  // call.
  explicit DriverInterpreterHost(MfdProtocol& driver) : driver_(driver), device_(*driver.device) {}

  void FormatAmount(const char* digits, char* output, int outputSize, int16_t length) override {
    device_.FormatAmount18(digits, output, outputSize, length);
  }
  const char* ErrorText(int16_t code) override { return device_.ErrorText(code); }
  const char* CodePage() override { return device_.TextEncodingName(); }
  int16_t ParsePaymentRecords(const char* source, PaymentRecord* records, int16_t maximum) override {
    return device_.ParsePaymentRecords(source, records, maximum);
  }
  void InterruptCapture() override { driver_.InterruptCapture(); }
  void RefreshReplyDeadline() override {
    if (CommandBase* link = device_.CurrentLink()) link->RefreshDeadline(0);
  }
  CommandBase* CurrentLink() override { return device_.CurrentLink(); }
  void SetCurrentLink(CommandBase* link) override { device_.SetCurrentLink(link); }
  CommandBase* LinkA() override { return driver_.linkA; }
  CommandBase* LinkB() override { return driver_.linkB; }
  // The links are compared by address. A null link or one that belongs to neither role gives null,
  // so no sequence slot is available for it.
  uint16_t* LastReplySequence(CommandBase* link) override {
    if (link != nullptr && link == driver_.linkA) return &driver_.linkA->lastReplySequence;
    if (link != nullptr && link == driver_.linkB) return &driver_.linkB->lastReplySequence;
    return nullptr;
  }
  uint16_t* LinkBSequence() override {
    // Null without link B, which makes MfdAccountItem return without booking.
    return driver_.linkB != nullptr ? &driver_.linkB->currentSequence : nullptr;
  }
  int32_t ReadRegisters(const char* selection) override { return driver_.ReadRegisters(selection); }
  void DeferRegisterRead(const char* selection) override { device_.DeferRegisterRead(selection); }
  void ResetPrinterData(uint8_t all) override { device_.ResetPrinterData(all); }
  void InitDocumentState() override { device_.InitDocumentState(); }
  void AddToAmountText(char* text, int textSize, const uint8_t* addend) override {
    device_.AddToAmountText(text, textSize, addend);
  }
  void CallUserHook(const char* reply, int32_t length) override { device_.CallUserHook(reply, length); }
  void StatusDisplay(const char* reply, int32_t length) override { device_.StatusDisplay(reply, length); }
  void ReplyMonitor(const char* reply, int32_t length) override {
    LinkSelector* line = device_.DeviceLink();
    if (line != nullptr && line->replyMonitor != nullptr) line->replyMonitor(reply, length);
  }
  void TraceReply(const char* reply) override { driver_.Trace("< ", reply); }
  void CaptureBlock(const char* reply, int32_t length) override {
    CaptureChannel::OfferToList(reinterpret_cast<const uint8_t*>(reply), length);
  }
  void AfterReply() override { device_.AfterReply(); }
  void RequestReconnect() override { device_.RequestReconnect(); }
  void ChangeSpeed(uint32_t speed) override {
    // Only notes the request, because the reply that caused it is still being interpreted on the
    // open line. The command is kept with the speed since CompleteSpeedChange uses it to find the
    // read that follows.
    driver_.pendingSpeed.store(speed);
    driver_.pendingSpeedCommand.store(device_.StatusArea().ReplyCommand);
  }
  void SendLogoRow(const uint8_t* row, int count) override {
    CharDevice* line = device_.DeviceLink() != nullptr ? device_.DeviceLink()->ActiveMember() : nullptr;
    // Without a line the row is dropped silently.
    if (line == nullptr) return;
    for (int i = 0; i < count; ++i) line->WriteChar(row[i]);
    // The pause follows each row, so a logo of 100 rows adds about half a second to the handling
    // of the reply.
    platform::SleepMs(kLogoRowPauseMs);
  }
  void WritePrinterErrorLog(uint16_t code, int slot) override {
    ParameterBlock* parameters = device_.Parameters();
    WriteMfdPrinterErrorLog(driver_.errorLog, *device_.Snapshot(),
                            parameters != nullptr ? parameters->userCnpj : nullptr,
                            static_cast<int16_t>(code), slot);
  }
  void ExtendReplyDeadline(uint32_t extraMs) override {
    // The deadline starts afresh from now: with an active timeout of 10000 ms the link waits
    // another 50000 ms.
    if (CommandBase* link = device_.CurrentLink())
      link->linkDeadline.Start(link->activeReplyTimeout + extraMs);
  }
  void SetReplyTimeout(uint32_t ms) override {
    if (CommandBase* link = device_.CurrentLink()) {
      link->defaultReplyTimeout = ms;
      link->nextReplyTimeout = ms;
    }
  }
  void EndWait(CommandBase* link, uint16_t code) override {
    if (link == nullptr) return;
    // Clears the waiting flag and leaves the notice's code and text as the command's outcome. The
    // copy is limited to one character less than the field to leave room for the terminator.
    link->awaitingReply = 0;
    link->statusCode = code;
    CopyBounded(link->statusText, device_.ErrorText(static_cast<int16_t>(code)), kContextTextSize - 1);
  }
  void SetFamilyReportCheck() override { device_.SetFamilyReportCheck(); }

 private:
  MfdProtocol& driver_;
  DriverHost& device_;
};

// A fresh state for each call, but made of pointers into the driver and its device, so changes go
// straight to them and nested calls share the same data. That matters for the error-logging guard,
// which must be seen as set by replies arriving during the log's own read. The callers have
// already checked the device and its records for null.
MfdInterpreterState DriverState(MfdProtocol& driver) {
  DriverHost& device = *driver.device;
  MfdInterpreterState state{};
  state.replyState = &driver.replyState;
  state.target.block = device.Snapshot();
  state.target.area = &device.StatusArea();
  state.target.parameters = device.Parameters();
  state.target.loggedCodes = driver.errorLog.LoggedCodes;
  state.target.usedSizeParts = driver.usedSizeParts;
  state.target.mfdUsedBytes = &driver.MfdUsedBytes;
  state.recordsLoaded = &driver.RecordsLoaded;
  state.errorLoggingGuard = &driver.errorLoggingGuard;
  state.logoBlock = driver.LogoBlock;
  state.mfdDevice = 1;
  return state;
}

}  // namespace

// Returns 0 in every case. A failed follow-up read shows up in the cleared loaded flag and
// capacities, not in the result.
int32_t MfdProtocol::InterpretReply(char* reply, int32_t* length) {
  if (device == nullptr || device->Snapshot() == nullptr || device->Parameters() == nullptr) return 0;
  MfdInterpreterState state = DriverState(*this);
  DriverInterpreterHost host(*this);
  InterpretMfdReply(state, host, reply, length);
  return 0;
}

// Runs the follow-up alone, with the current link as the waiting context. The read's result goes
// back to the caller; the capacities are not cleared here as InterpretMfdReply does.
int32_t MfdProtocol::FollowUpAccepted(uint16_t command, const char*, int32_t) {
  if (device == nullptr || device->Snapshot() == nullptr || device->Parameters() == nullptr) return 0;
  MfdInterpreterState state = DriverState(*this);
  DriverInterpreterHost host(*this);
  return MfdFollowUp(state, host, command, device->CurrentLink());
}

// Needs link B in addition to the device's records, since the fields to book are taken from that
// link's command text. With any of them missing, 0 is returned and nothing is booked.
int32_t MfdProtocol::AccountItem(uint16_t command) {
  if (device == nullptr || device->Snapshot() == nullptr || device->Parameters() == nullptr ||
      linkB == nullptr)
    return 0;
  MfdInterpreterState state = DriverState(*this);
  DriverInterpreterHost host(*this);
  const char* bar = std::strchr(linkB->commandText, '|');
  return MfdAccountItem(state, host, command, bar != nullptr ? bar + 1 : nullptr, device->CurrentLink());
}

int32_t MfdProtocol::CompleteSpeedChange() {
  // Zero means that no change is waiting. During an exchange the request is left in place, so a
  // later call can still carry it out.
  if (pendingSpeed.load() == 0) return 0;
  // Never inside an exchange: the line it reads is the one that would be re-opened.
  for (MfdLink* link : {linkA, linkB})
    if (link != nullptr && link->InExchange()) return 0;
  // The exchange with zero takes the request out, so it is carried out once. It is used up even if
  // the device then turns out to have no line.
  const uint32_t speed = pendingSpeed.exchange(0);
  const uint16_t command = pendingSpeedCommand.exchange(0);
  LinkSelector* line = device != nullptr ? device->DeviceLink() : nullptr;
  if (speed == 0 || line == nullptr) return 0;
  // The setting has to be in place before Open for the line to come up at the new speed. The pause
  // after it comes before the first command at that speed.
  line->speedSetting = static_cast<int32_t>(speed);
  line->Open();
  platform::SleepMs(kSpeedChangePauseMs);
  // Printer settings are read back here with "U4", the read that MfdFollowUp skipped. A plain
  // speed change has no fixed selection and ends with the line re-opened.
  const char* selection = FixedSelection(command);
  if (selection == nullptr || device->Snapshot() == nullptr || device->Parameters() == nullptr) return 0;
  DriverInterpreterHost host(*this);
  const int32_t result = ReadPreserving(host, device->CurrentLink(), selection);
  if (result != 0) {
    RecordsLoaded = 0;
    ZeroCapacities();
  }
  return result;
}
