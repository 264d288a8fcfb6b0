// The dot-matrix non-fiscal documents: the non-fiscal voucher with its entries and text lines, and
// the linked credit, debit and reversal vouchers with their reprints and second copies. While a
// linked voucher prints, its text is collected in workBuffer and kept in tef.txt at the closing so
// that a second copy can be printed from it.
#include <cstdio>
#include <cstring>

#include "protocol/matrix_fields.h"
#include "protocol/matrix_protocol.h"
#include "protocol/matrix_sale_state.h"
#include "records/cached_records.h"
#include "records/device_snapshot.h"
#include "records/parameter_set.h"
#include "support/library_codes.h"
#include "support/text_helpers.h"

namespace {

constexpr uint32_t kOperationWaitMs = 30000;
// These command numbers are handed to the send calls and to SetCommandStatus along with the text;
// they do not appear in the text sent to the printer.
constexpr uint16_t kReprintCommand = 27;
constexpr uint16_t kSecondCopyCommand = 28;
constexpr uint16_t kNonFiscalOpenCommand = 20;
constexpr uint16_t kNonFiscalEntryCommand = 21;
constexpr uint16_t kNonFiscalTextCommand = 25;
constexpr uint16_t kCreditVoucherCommand = 50;
constexpr uint16_t kCreditReprintCommand = 51;
constexpr uint16_t kReversalCommand = 52;
constexpr uint16_t kReversalReprintCommand = 53;
constexpr int32_t kCodeNotAllowed = 58;
constexpr int32_t kCodeInvalidTotalizer = 41;
constexpr int32_t kCodeWrongMethod = 19;
constexpr uint32_t kTextPollMs = 6000;
constexpr int kTotalizerEntries = 31;
constexpr int kGroupSearchEntries = 30;
// Sent as the group position when no group entry is found. Found positions end at 31 too, since
// the table index is at most 30.
constexpr int kGroupMissing = 31;
constexpr int kVoucherPaymentRecords = 16;
constexpr int kCaptureReserve = 16;
// commandArea holds three texts one after another: the identification at 0..20, the name from 21
// and the address from 52.
constexpr size_t kConsumerNameAt = 21;
constexpr size_t kConsumerAddressAt = 52;
constexpr uint16_t kOpenKindNonFiscal = 3;

constexpr char kTextEnd[] = "\x1B.08}";
constexpr char kReportOpen[] = "\x1B.13S}";
constexpr char kCloseDocument[] = "\x1B.12}";
constexpr char kVoucherReopen[] = "\x1B.1900}";
constexpr char kReprintAsk[] = "\x1B.41S}";
constexpr char kVoucherFeed[] = "\x1B.0899}";

// Only the low 16 bits say whether a command failed, so 0x00020000 counts as success. The upper
// half must be kept when a result is passed on.
bool Succeeded(int32_t r) {
  return (r & 0xFFFF) == 0;
}

// The 28 characters of the last voucher behind its two markers, as a text.
void VoucherFields(const char* voucher, char* out) {
  std::memcpy(out, voucher + 2, 28);
  out[28] = '\0';
}

}  // namespace

// ---- the non-fiscal voucher

int32_t MatrixProtocol::OpenNonFiscalVoucher(int32_t operation) {
  // Once BeginOperation has succeeded, each way out of the method goes through EndOperation; a new
  // early return must do the same. A failed begin returns its own code without it.
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  const char* id = commandArea;
  // The identification is printed when it stands alone; with a name or an address present the
  // field is left blank.
  const bool withId =
      id[0] != '\0' && commandArea[kConsumerNameAt] == '\0' && commandArea[kConsumerAddressAt] == '\0';
  DeviceSnapshot* block = device != nullptr ? device->Snapshot() : nullptr;
  const ParameterBlock* parameters = device != nullptr ? device->Parameters() : nullptr;
  int group = -1;
  if (parameters != nullptr) {
    const NonFiscalTotalizerTable& table = parameters->nonFiscalTotalizers;
    // operation counts from 1. With operation 5 the walk starts at entry 4 and goes down to the
    // nearest named entry with sign '&'; if that is entry 2, the position sent is 3. An unnamed
    // entry on the way stops the walk without a group.
    if (operation >= 1) {
      // The walk goes down to the first entry at most.
      int j = operation - 1 < kTotalizerEntries ? operation - 1 : kTotalizerEntries - 1;
      while (j > 0 && table.At(j).sign != '&' && table.At(j).name[0] != '\0') --j;
      if (table.At(j).sign == '&' && table.At(j).name[0] != '\0') group = j;
    }
    // Used for operation 0 and when the walk found nothing: the first entry whose name starts with
    // the wanted text is the group.
    if (group < 0) {
      const char* wanted = operation == 0 ? "_NAO_FISCAIS_1" : "_NAO_FISCAIS_2";
      for (int i = 0; i < kGroupSearchEntries && group < 0; ++i)
        if (std::strncmp(table.At(i).name, wanted, std::strlen(wanted)) == 0) group = i;
    }
  }
  const int position = group >= 0 ? group + 1 : kGroupMissing;
  char command[64];
  std::snprintf(command, sizeof command, "\x1B.19%02d%6s%-20.20s  }", position, "", withId ? id : "");
  const bool plain =
      statusChar == 'N' && device != nullptr && device->StatusArea().OpenDocumentKind == kOpenKindNonFiscal;
  const int32_t r =
      plain ? SendText(kNonFiscalOpenCommand, command) : SendWithRetry(kNonFiscalOpenCommand, command);
  if (Succeeded(r)) {
    // Everything from here on belongs to a document that really opened; a refused opening leaves
    // capture and saved state untouched.
    textCapture = 0;
    MatrixSaleState* sale = Sale();
    if (sale != nullptr && block != nullptr)
      FormatFixedDecimal(sale->captureBaseAmount, block->totals.grossSales, 14, 10, 2);
    // The identification has been used; clearing it keeps it off the next voucher.
    if (withId) std::memset(commandArea, 0, kConsumerNameAt);
    SaveWholeSale();
    SaveLocalTimeTexts();
    SaveConnectionState();
  }
  return EndOperation(r);
}

int32_t MatrixProtocol::RegisterNonFiscalOperation(const char* name, const char* amount) {
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  char wanted[16];
  // Both names are padded or cut to 15 characters, so they compare equal whatever their trailing
  // blanks or extra length.
  std::snprintf(wanted, sizeof wanted, "%-15.15s", name != nullptr ? name : "");
  int k = 0;
  bool stopped = false;
  const ParameterBlock* parameters = device != nullptr ? device->Parameters() : nullptr;
  // Ends at the matching name or at the first unnamed entry, and either index is sent. A name not
  // yet in the table therefore goes out under the number of the first free entry.
  for (; parameters != nullptr && k < kTotalizerEntries; ++k) {
    const NonFiscalTotalizerEntry& entry = parameters->nonFiscalTotalizers.At(k);
    if (entry.name[0] == '\0') {
      stopped = true;
      break;
    }
    char copied[24];
    // The table's name goes through the device's text encoding and ISO-8859-1 first, since
    // accented letters would otherwise not match the caller's name.
    CopyText(copied, sizeof copied, device->TextEncodingName(), "ISO-8859-1", entry.name);
    char entryName[16];
    std::snprintf(entryName, sizeof entryName, "%-15.15s", copied);
    // Entries with sign '&' are group headings for OpenNonFiscalVoucher and cannot take an amount,
    // so a name match on one is passed over.
    if (entry.sign != '&' && CompareNoCase(entryName, wanted) == 0) {
      stopped = true;
      break;
    }
  }
  // All 31 entries are named and none matches, or there are no parameters: the command ends with
  // code 41 before any entry is sent.
  if (!stopped) {
    CommandBase* link = CurrentLink() != nullptr ? CurrentLink() : linkB;
    return EndOperation(link->SetCommandStatus(kNonFiscalEntryCommand, kCodeInvalidTotalizer, "\x1B.07??"));
  }
  char amountField[16];
  FormatFixedDecimal(amountField, amount != nullptr ? amount : "", 12, 10, 2);
  char command[96];
  // The printer counts totalizers from 1, so index 3 is sent as 04; AddNonFiscalItem below gets
  // the index from 0.
  std::snprintf(command, sizeof command, "\x1B.07%02d%s%40s}", k + 1, amountField, "");
  const int32_t r = SendDocumentCommand(kNonFiscalEntryCommand, command, true);
  if (Succeeded(r)) {
    if (MatrixSaleState* sale = Sale()) sale->AddNonFiscalItem(k, amountField);
  }
  return EndOperation(r);
}

int32_t MatrixProtocol::PrintNonFiscalText(const char* text) {
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  const char* t = text != nullptr ? text : "";
  int32_t r = 0;
  const char* rest = t;
  // Each pass takes up to 40 columns from the text and moves rest to where the expansion stopped.
  // An empty text sends nothing and succeeds.
  while (*rest != '\0') {
    char mode = kLineModeNormal;
    char line[48] = {};
    const char* next = ExpandPrintMarkup(&mode, line, rest, 40, 40);
    r = SendExpect(kNonFiscalTextCommand, "\x1B.08%c%-40.40s}", mode, line);
    pollTimer.Start(kTextPollMs);
    // An expansion that consumed nothing would repeat the same line forever, so it ends the loop
    // just as a failed send does.
    if (!Succeeded(r) || next == rest) break;
    rest = next;
  }
  if (workBuffer != nullptr) {
    char* collected = reinterpret_cast<char*>(workBuffer.get());
    // strlen below needs an end inside the buffer, whatever it holds.
    collected[kMatrixWorkBufferSize - 1] = '\0';
    const size_t have = std::strlen(collected);
    const size_t add = std::strlen(t);
    // The text is kept whole or not at all: when it no longer fits with 16 bytes to spare, the
    // buffer is emptied and capture stops, so no truncated copy can be printed later.
    if (textCapture == 1 && have + add + kCaptureReserve < static_cast<size_t>(kMatrixWorkBufferSize)) {
      std::memcpy(collected + have, t, add + 1);
    } else {
      std::memset(collected, 0, kMatrixWorkBufferSize);
      textCapture = 0;
    }
  } else {
    textCapture = 0;
  }
  return EndOperation(r);
}

// ---- the linked vouchers

void MatrixProtocol::StartVoucherCapture() {
  // The kept text of the previous voucher goes first, so it cannot be taken for this one's.
  // Without a buffer capture is not switched on.
  if (MatrixSaleState* sale = Sale()) sale->DeleteTefText();
  if (workBuffer != nullptr) {
    std::memset(workBuffer.get(), 0, kMatrixWorkBufferSize);
    textCapture = 1;
  }
}

int32_t MatrixProtocol::OpenCreditDebitVoucher(int16_t method, const char*, int32_t instalments) {
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  MatrixLink* remembered = Current();
  Sale();
  char* voucher = replyFields.LastVoucher();
  const char* receipt = replyFields.LastReceiptNumber();
  int m = method;
  int i = instalments;
  // The last voucher belongs to this receipt when its COO at 2..5 matches. Method 0 or the stored
  // method then reuses the stored values: "02" at 6 and "03" at 28 give method 2 with 3
  // instalments. Another method takes the caller's figure, with 0 read as 1.
  if (voucher[0] != '\0' && std::strncmp(voucher + 2, receipt, 4) == 0) {
    const int stored = ParseIntN(voucher + 6, 2);
    if (m == 0 || m == stored) {
      m = stored;
      i = ParseIntN(voucher + 28, 2);
    } else if (i == 0) {
      i = 1;
    }
  } else if (i == 0) {
    i = 1;
  }
  char command[64];
  // Four COO characters, two method digits, twenty blanks and two instalment digits; the
  // remainders keep both numbers at two digits so that later positions do not shift.
  std::snprintf(command, sizeof command, "\x1B.1900%4.4s%02d%20s%02d}", receipt, m % 100, "", i % 100);
  int32_t r = SendText(kCreditVoucherCommand, command);
  DeviceSnapshot* block = device != nullptr ? device->Snapshot() : nullptr;
  if ((r & 0xFFFF) == kCodeWrongMethod && m != 0 && block != nullptr) {
    // A method the printer did not take yet: sent once more when its payment has no voucher.
    for (int k = 0; k < kVoucherPaymentRecords; ++k) {
      const PaymentRecord& record = block->documentState.records[k];
      if (record.method != m) continue;
      if (record.digit == 0) r = SendWithRetry(kCreditVoucherCommand, command);
      break;
    }
  }
  if (Succeeded(r)) {
    char* marks = replyFields.VoucherMarks();
    // Methods 1 to 10 have a mark of their own, which InsertMarkedVouchers reads later; the place
    // behind them counts vouchers for any method.
    if (m >= 1 && m < 11) marks[m - 1] = '1';
    marks[kVoucherMarkCount] = static_cast<char>(marks[kVoucherMarkCount] + 1);
    if (block != nullptr) {
      DocumentStateRecord& state = block->documentState;
      if (replyFields.paymentRecordsText[0] != '\0') {
        int found = -1;
        // A record of method 0 ends the search as well as a match, so default 2 can become an
        // unused record when the method is not listed.
        for (int k = 0; k < kVoucherPaymentRecords && found < 0; ++k)
          if (state.records[k].method == 0 || state.records[k].method == m) found = k;
        if (found >= 0) {
          state.defaultRecords[2] = state.records[found];
          if (found != kVoucherPaymentRecords - 1) {
            // The other of the first two records becomes default 0 if it still has copies to print
            // or no voucher yet.
            const PaymentRecord& other = state.records[found == 0 ? 1 : 0];
            if (other.secondCount < other.firstCount || other.digit == 0) state.defaultRecords[0] = other;
          }
        }
      }
      ++state.counts[0];
      // The test keeps the unsigned-style countdown from passing zero.
      if (state.counts[1] != 0) --state.counts[1];
    }
    SaveLocalTimeTexts();
    // Offset 4 skips ESC, '.', '1' and '9', so the text starts with the two '0' markers, then the
    // COO at 2 and the method at 6. A new voucher thereby starts with neither a second copy nor a
    // reprint marked.
    std::memcpy(voucher, command + 4, kLastVoucherSize);
    SaveConnectionState();
    StartVoucherCapture();
  }
  MakeCurrent(remembered);
  return EndOperation(r);
}

int32_t MatrixProtocol::ReprintCreditDebitVoucher() {
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  Sale();
  char* voucher = replyFields.LastVoucher();
  if (isModel6400 != 0) {
    Send("%s", kTextEnd);
    int32_t r = SendExpect(kCreditReprintCommand, "%s", kReprintAsk);
    const char s125 = replyFields.statusByte125;
    const char s126 = replyFields.statusByte126;
    // Above '2' at 125 the result is returned at once, failed or not. Otherwise the voucher is
    // sent again if the request failed, or if the status is still 'S' with 126 not above '1'; a
    // status of 'S' with '1' and '1' therefore goes on.
    if ((Succeeded(r) || s125 > '2') && (statusChar != 'S' || s125 > '2' || s126 > '1'))
      return EndOperation(r);
    char fields[29];
    VoucherFields(voucher, fields);
    // Repeats the stored COO, method, blanks and instalments behind the fixed "00", so the printer
    // gets the original opening even if the markers have changed.
    r = SendExpect(kCreditReprintCommand, "\x1B.1900%-28.28s}", fields);
    if (Succeeded(r)) {
      voucher[1] = '{';
      SaveLocalTimeTexts();
      SaveConnectionState();
      StartVoucherCapture();
    }
    return EndOperation(r);
  }
  const int32_t r = SendWithRetry(kCreditReprintCommand, kReportOpen);
  // Without a work buffer the report opens but no marker or capture is set, and the printer's
  // result is returned as it is.
  if (Succeeded(r) && workBuffer != nullptr) {
    voucher[1] = '{';
    std::memset(workBuffer.get(), 0, kMatrixWorkBufferSize);
    textCapture = 1;
    SaveConnectionState();
    // The feed's result is ignored: the document is already open, so the reprint counts as
    // successful.
    SendExpect(kCreditReprintCommand, "%s", kVoucherFeed);
    return EndOperation(0);
  }
  return EndOperation(r);
}

int32_t MatrixProtocol::ReversalVoucher(bool reprint) {
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  const uint16_t number = reprint ? kReversalReprintCommand : kReversalCommand;
  // Closes whatever is open before the report is opened; its result is ignored because there may
  // be nothing to close.
  Send("%s", kCloseDocument);
  const int32_t r = SendWithRetry(number, kReportOpen);
  if (Succeeded(r)) {
    SendExpect(number, "%s", kVoucherFeed);
    Sale();
    char* voucher = replyFields.LastVoucher();
    // A fresh reversal clears both markers. A reprint sets the second one and leaves the
    // second-copy mark as it was.
    if (!reprint) voucher[0] = '0';
    voucher[1] = reprint ? '{' : '0';
    SaveLocalTimeTexts();
    SaveConnectionState();
    StartVoucherCapture();
  }
  return EndOperation(r);
}

int32_t MatrixProtocol::OpenReversalVoucher(const char*) {
  return ReversalVoucher(false);
}

int32_t MatrixProtocol::ReprintReversalVoucher() {
  return ReversalVoucher(true);
}

int32_t MatrixProtocol::Reprint() {
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  if (isModel6400 != 1) {
    const int32_t r = NotOffered(kReprintCommand);
    SaveConnectionState();
    return EndOperation(r);
  }
  // Three attempts in turn: reopen the voucher, end a pending text and reopen, then ask for the
  // reprint. The marker is set if any of them succeeds.
  int32_t r = SendExpect(kReprintCommand, "%s", kVoucherReopen);
  if (!Succeeded(r)) {
    Send("%s", kTextEnd);
    r = SendExpect(kReprintCommand, "%s", kVoucherReopen);
  }
  if (!Succeeded(r)) r = SendExpect(kReprintCommand, "%s", kReprintAsk);
  if (Succeeded(r)) {
    Sale();
    replyFields.LastVoucher()[1] = '{';
  }
  SaveConnectionState();
  return EndOperation(r);
}

int32_t MatrixProtocol::PrintSecondCopy() {
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  Sale();
  char* voucher = replyFields.LastVoucher();
  const uint16_t openKind = device != nullptr ? device->StatusArea().OpenDocumentKind : 0;
  // Starts as a refusal, so a printer that is not asked to reopen falls through to the copy from
  // kept text.
  int32_t r = kCodeNotAllowed;
  if (isModel6400 == 0 && firmwareCode == 0x10) {
    r = kCodeNotAllowed;
  } else if (isModel6400 == 1 || openKind == 0) {
    r = SendExpect(kSecondCopyCommand, "%s", kVoucherReopen);
    if (!Succeeded(r)) {
      Send("%s", kTextEnd);
      r = SendExpect(kSecondCopyCommand, "%s", kVoucherReopen);
    }
  }
  // Without a buffer there is nowhere to load the kept text, so the printer's own answer is final.
  if (!Succeeded(r) && workBuffer == nullptr) {
    SaveConnectionState();
    return EndOperation(r);
  }
  if (!Succeeded(r)) {
    if (isModel6400 == 1) r = SendExpect(kSecondCopyCommand, "%s", kReprintAsk);
    if (!Succeeded(r)) {
      // The copy is printed from the voucher's text kept at its closing.
      char* text = reinterpret_cast<char*>(workBuffer.get());
      if (MatrixSaleState* sale = Sale()) sale->ReadTefText(text, kMatrixWorkBufferSize);
      // Nothing was kept for this voucher, so the command ends with code 58 before a document is
      // opened.
      if (text[0] == '\0') {
        CommandBase* link = CurrentLink() != nullptr ? CurrentLink() : linkB;
        return EndOperation(link->SetCommandStatus(kSecondCopyCommand, kCodeNotAllowed, ""));
      }
      bool reopened = false;
      // While the voucher is still current its own opening is sent again; if the printer refuses,
      // or on the other printers, a plain report carries the copy instead.
      if (isModel6400 == 0 && statusChar == 'S') {
        char fields[29];
        VoucherFields(voucher, fields);
        if (Succeeded(SendExpect(kSecondCopyCommand, "\x1B.1900%-28.28s}", fields))) {
          char* marks = replyFields.VoucherMarks();
          marks[kVoucherMarkCount] = static_cast<char>(marks[kVoucherMarkCount] + 1);
          reopened = true;
        }
      }
      if (!reopened) {
        const int32_t opened = SendWithRetry(kSecondCopyCommand, kReportOpen);
        if (!Succeeded(opened)) {
          SaveConnectionState();
          return EndOperation(opened);
        }
        SendExpect(kSecondCopyCommand, "%s", "\x1B.0898}");
      }
      SendExpect(kSecondCopyCommand, "%s", "\x1B.082     2a.  VIA  }");
      SendExpect(kSecondCopyCommand, "%s", "\x1B.0891}");
      SaveLocalTimeTexts();
      SaveConnectionState();
      // text is the work buffer itself. With capture off, PrintNonFiscalText empties the buffer
      // after printing instead of appending the text to itself.
      textCapture = 0;
      // The copy's lines go out as any non-fiscal text, under their own bracket; the closing
      // follows in a bracket of its own.
      EndOperation(0);
      const int32_t printed = PrintNonFiscalText(text);
      const int32_t again = BeginOperation(kOperationWaitMs);
      // The upper half comes from the failed begin and the lower half from the printing:
      // 0x00020005 and 0x0013 combine to 0x00020013.
      if (!Succeeded(again))
        return static_cast<int32_t>((static_cast<uint32_t>(again) & 0xFFFF0000u) |
                                    (static_cast<uint32_t>(printed) & 0xFFFFu));
      const int32_t closed = SendExpect(
          kSecondCopyCommand, "%s", isModel6400 == 0 && statusChar == 'S' ? "\x1B.0891}" : kCloseDocument);
      // A failure while printing the lines outranks the result of the closing, which is sent in
      // both cases.
      return EndOperation(Succeeded(printed) ? closed : printed);
    }
  }
  // Reached when the printer made the copy itself. BuildEntry later turns this marker into digit
  // '2' of the payment record.
  voucher[0] = '}';
  if (device != nullptr && device->Snapshot() != nullptr) {
    PaymentRecord& third = device->Snapshot()->documentState.defaultRecords[2];
    // Replaces the low byte and keeps the high one: 0x0101 becomes 0x0102.
    third.digit = static_cast<uint16_t>((third.digit & 0xFF00u) | 2u);
  }
  SaveLocalTimeTexts();
  SaveConnectionState();
  return EndOperation(0);
}
