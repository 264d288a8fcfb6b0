// The reads that follow a command the dot-matrix printer carried out. Such a printer answers an
// accepted command with its command count only, so the driver books some accounts itself and
// reads the status and the registers the command can have changed. The plan is chosen by the
// pending system command number of the link that sent the command (the operation), not by the
// printer's own command code inside the escape sequence.
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "protocol/matrix_protocol.h"
#include "protocol/matrix_sale_state.h"
#include "protocol/matrix_transaction_records.h"
#include "records/cached_records.h"
#include "records/device_snapshot.h"
#include "records/parameter_set.h"
#include "settings/settings.h"
#include "support/format_engine.h"
#include "support/message_box.h"
#include "support/system_log.h"
#include "support/text_helpers.h"

namespace {

// Brings the cached status and registers up to date once a command has been accepted.
// ReadBackAfterAccepted switches on the link's pendingCommand, sets the open-document kind, resets
// or books sale data where that command calls for it, and then runs a chain of reads. The reads go
// through ReadBack, which repeats a failed send, logs the final failure and normally raises
// linkTrouble; a chain ends at its first failed read. Closings, long readings and vouchers have
// completion steps of their own, which also show prompts, wait for the printer and rebuild the
// payment records.
constexpr char kStatusRead[] = "\x1B.28}";
constexpr uint32_t kCompletionRoundMs = 5000;
constexpr uint32_t kCompletionReplyMs = 10000;
constexpr int kCompletionRounds = 16;
constexpr uint32_t kReductionPauseMs = 30000;
constexpr uint32_t kPrintingRoundMs = 500;
constexpr uint32_t kVoucherPauseMs = 5000;
constexpr uint32_t kInformationIcon = 0x40;
constexpr uint32_t kForeground = 0x10000;
constexpr char kCaption[] = "Impressora Fiscal Duvra";

// Open-document kinds the plan sets.
constexpr uint16_t kKindReceipt = 2;
constexpr uint16_t kKindNonFiscal = 3;
constexpr uint16_t kKindVoucher = 6;
constexpr uint16_t kKindReport = 8;
constexpr uint16_t kKindReversal = 9;
constexpr uint16_t kKindCancelled = 11;

// Byte offsets into the sale record, end exclusive: command 8 zeroes 946 - 33 = 913 bytes and
// keeps the 33 at the head. They must be adjusted whenever the record's layout changes.
constexpr size_t kSaleClearFrom = 33;
constexpr size_t kSaleClearEnd = 946;

}  // namespace

void MatrixProtocol::NoteFailedRead(const char* command, int32_t code) {
  if (command == nullptr) command = "";
  // The escape character is skipped so that the log line holds only the readable part of the
  // command.
  if (command[0] == '\x1B') ++command;
  char line[96];
  std::snprintf(line, sizeof line, "***** LEITURA FALHOU - dados nao atualizados: %.40s codigo %d", command,
                static_cast<int>(code & 0xFFFF));
  WriteSystemLog(line);
}

// Sends until one attempt returns 0, at most attempts times. ignoreFailure only spares
// linkTrouble: the failure is still logged and false is still returned, so a caller's chain stops
// either way.
bool MatrixProtocol::ReadBack(const char* command, int attempts, bool ignoreFailure) {
  int32_t s = 0;
  for (int i = 0; i < attempts; ++i)
    if ((s = Send("%s", command)) == 0) return true;
  NoteFailedRead(command, s);
  if (!ignoreFailure) linkTrouble = 1;
  return false;
}

// Builds the read for one register: group '7' and reg '1' give ESC followed by ".271}".
bool MatrixProtocol::ReadBackRegister(char group, char reg, int attempts, bool ignoreFailure) {
  char command[8] = {'\x1B', '.', '2', group, reg, '}', '\0'};
  return ReadBack(command, attempts, ignoreFailure);
}

// Copies whatever the counter cache holds at that moment, so callers run their reads first.
// Without a snapshot or a counter text it changes nothing.
void MatrixProtocol::CopyReceiptNumber() {
  DeviceSnapshot* block = device != nullptr ? device->Snapshot() : nullptr;
  MatrixSaleState* sale = Sale();
  if (block == nullptr) return;
  const char* coo = block->counters.Slot(kCooSlot);
  if (coo == nullptr) return;
  if (sale != nullptr)
    CopyBounded(sale->lastReceiptNumber, coo, static_cast<int32_t>(sizeof sale->lastReceiptNumber) - 1);
  CopyBounded(block->sale.stateText, coo, static_cast<int32_t>(sizeof block->sale.stateText) - 1);
}

// The fiscal-date register and the status: what a document command changes in the counters.
bool MatrixProtocol::ReadCounters() {
  // A failure in either read leaves the receipt number and lastItemIss as they were.
  if (!ReadBackRegister('7', '1', 3)) return false;
  if (!ReadBack(kStatusRead, 3)) return false;
  CopyReceiptNumber();
  lastItemIss = 0;
  return true;
}

// Register 72 is read only on request, 73 and 74 on each call, and 75 only when the two rate
// counts exceed 8 together: 5 + 4 rates read it, 4 + 4 do not.
bool MatrixProtocol::ReadRateRegisters(bool withIss) {
  const CapacityRecord& capacity = device->StatusArea().capacity;
  if (withIss && !ReadBackRegister('7', '2', 1)) return false;
  if (!ReadBackRegister('7', '3', 1) || !ReadBackRegister('7', '4', 1)) return false;
  if (capacity.IcmsRateCount + capacity.IssRateCount > 8 && !ReadBackRegister('7', '5', 1)) return false;
  return true;
}

bool MatrixProtocol::ReadNonFiscalRegisters() {
  const uint16_t count = device->StatusArea().capacity.NonFiscalTotalizerCount;
  // Each register is needed only when the totalizer count exceeds its threshold. A count of 10
  // reads 78 and 79, and a count of 2 reads none.
  const struct {
    uint16_t above;
    char reg;
  } groups[] = {{2, '8'}, {9, '9'}, {16, 'A'}, {23, 'B'}};
  for (const auto& g : groups)
    if (count > g.above && !ReadBackRegister('7', g.reg, 1)) return false;
  return true;
}

// Reads the status, then group 7, then group 9. The adjustments 54 and 55 stop after register 7F
// and read 72 only if the receipt has an ISS item. The first failure ends the read without a
// result for the caller; ReadBack has logged it and raised linkTrouble.
void MatrixProtocol::FullRead(uint16_t command) {
  const bool adjustment = command == 54 || command == 55;
  const CapacityRecord& capacity = device->StatusArea().capacity;
  if (!ReadBack(kStatusRead, 3) || !ReadBackRegister('7', '1', 1)) return;
  if ((!adjustment || receiptHasIss == 1) && !ReadBackRegister('7', '2', 1)) return;
  if (!ReadBackRegister('7', '3', 1) || !ReadBackRegister('7', '4', 1)) return;
  if (capacity.IcmsRateCount + capacity.IssRateCount > 8 && !ReadBackRegister('7', '5', 1)) return;
  for (char reg : {'6', '7', 'F'})
    if (!ReadBackRegister('7', reg, 1)) return;
  if (adjustment) return;
  if (!ReadNonFiscalRegisters() || !ReadBackRegister('7', 'G', 1)) return;
  for (char reg = '1'; reg <= '9'; ++reg)
    if (!ReadBackRegister('9', reg, 1)) return;
  // 'A' needs its own read because it does not follow '9' in the character set, so the loop above
  // cannot reach it.
  if (!ReadBackRegister('9', 'A', 1)) return;
  for (char reg = 'F'; reg <= 'L'; ++reg)
    if (!ReadBackRegister('9', reg, 1)) return;
}

void MatrixProtocol::ShowReplyState(const char* reply) {
  const int32_t n = reply != nullptr ? static_cast<int32_t>(std::strlen(reply)) : 0;
  StoreMatrixReplyArea(reply != nullptr ? reply : "", n);
  device->StatusDisplay(reply != nullptr ? reply : "", n);
  PumpMessages();
}

// Runs the paper prompts, waits until the printer no longer reports an open document, and only
// then reads the registers. The payment records are rebuilt and saved only if these reads succeed.
void MatrixProtocol::CloseReadBack(MatrixLink* pending) {
  receiptHasIss = 1;
  const char* text = pending->commandText;
  // Positions 2 and 3 hold the printer's command digits after ESC and the dot. A document closed
  // with ".08" therefore gets no prompt.
  if (text[2] == '1' && text[3] == '2') {
    if (isModel6400 == 0 && replyFields.extendedStatus == 0 && statusChar == 'S') {
      const uint8_t issued = static_cast<uint8_t>(replyFields.VoucherMarks()[kVoucherMarkCount]);
      // One prompt and one resend for each mark beyond the first: a count of 3 gives two rounds, 0
      // or 1 gives none, and the loop never exceeds 15.
      for (int i = 1; i < issued && i < 16; ++i) {
        platform::SleepMs(kVoucherPauseMs);
        ShowMessageBox(0, "Destaque o comprovante e aperte o botão OK", kCaption,
                       kInformationIcon | kForeground);
        char resend[sizeof "\x1B.23}"] = "\x1B.23}";
        Current()->WriteEscape(resend);
      }
    } else {
      const size_t length = std::strlen(text);
      // EndDocument writes the additional-receipt letter right after "12" on a 6400 (index 4) and
      // after the card letter on the others (index 5). The bare closing ESC ".12}" is 5 characters
      // long, so the length test keeps index 5 from being read.
      const size_t at = isModel6400 == 1 ? 4 : 5;
      if (length > at && text[at] == 'S')
        ShowMessageBox(0, "Destaque o cupom fiscal e aperte o botão OK", kCaption,
                       kInformationIcon | kForeground);
    }
  }
  if (!ReadBack(kStatusRead, 3)) return;
  // Polls every 500 ms while the document is still open. While the status text shows "PLEIT. X",
  // failed sends are tolerated and the wait runs to round 120, about 60 seconds of pauses;
  // otherwise a failed send or round 11 ends it.
  for (int round = 1; replyFields.documentOpen == 1; ++round) {
    platform::SleepMs(kPrintingRoundMs);
    const bool sent = Send("%s", kStatusRead) == 0;
    if (std::strncmp(replyFields.statusCopy + 9, "PLEIT. X", 8) == 0) {
      if (round > 119) break;
    } else if (!sent || round > 10) {
      break;
    }
  }
  for (char reg : {'F', '2', '3', '4'})
    if (!ReadBackRegister('7', reg, 1)) return;
  const CapacityRecord& capacity = device->StatusArea().capacity;
  if (capacity.IcmsRateCount + capacity.IssRateCount > 8 && !ReadBackRegister('7', '5', 1)) return;
  BuildPaymentRecords();
  SaveConnectionState();
}

// Waits out a long reading or reduction by polling register 71 until it answers, then drops the
// busy state and reads what the command changed.
void MatrixProtocol::ReadingCompletion(uint16_t command, const char* reply) {
  DeviceStatusArea& area = device->StatusArea();
  area.OpenDocumentKind = command == 15 ? 4 : command == 16 ? 5 : command == 19 ? 13 : 7;
  if (command == 16) {
    ShowReplyState(reply);
    platform::SleepMs(kReductionPauseMs);
  }
  if (MatrixSaleState* sale = Sale()) {
    sale->ResetSaleAmounts(1);
    sale->SaleFileIo(kSaleFileOpen | kSaleFileWrite | kSaleFileClose);
    sale->DeleteTefText();
  }
  // The counter is held at 0 while polling and put back as a flag, so any nonzero value returns as
  // 1.
  const bool downloading = downloadCounter != 0;
  downloadCounter = 0;
  for (int round = 0; round < kCompletionRounds; ++round) {
    ShowReplyState(reply);
    Current()->nextReplyTimeout = kCompletionReplyMs;
    Deadline deadline{};
    // The deadline starts before the send, so time spent waiting for the reply counts towards the
    // 5 seconds. Sixteen failed rounds therefore take at least 80 seconds.
    deadline.Start(kCompletionRoundMs);
    // Cleared before the send so that a '-' left by an earlier reply is not taken for this
    // round's.
    lastReplyKind = 0;
    if (Send("%s", "\x1B.271}") == 0) break;
    if (lastReplyKind != '-') area.StatusFlags.flag12 = 0;
    ShowReplyState(reply);
    while (deadline.Remaining() != 0) platform::SleepMs(20);
  }
  downloadCounter = downloading ? 1 : 0;
  area.OpenDocumentKind = 0;
  // Cleared before the closing reads, so that a failure in those reads can raise linkTrouble
  // again.
  linkTrouble = 0;
  linkB->SetInterrupt(0);
  area.StatusFlags.flag12 = 0;
  if (command == 16) {
    FullRead(command);
  } else if (ReadBack(kStatusRead, 1)) {
    ReadBackRegister('7', 'G', 1);
  }
}

void MatrixProtocol::VoucherCompletion(MatrixLink* pending, const char* reply) {
  device->StatusArea().OpenDocumentKind = kKindVoucher;
  ShowReplyState(reply);
  const char* text = pending->commandText;
  // Only a command 50 carrying ".1900" and enough text supplies the voucher fields. Exactly 28
  // characters, blank padded, go to bytes 2 to 29 without a terminator; bytes 0 and 1 keep the
  // marks set by the callers.
  if (std::strncmp(text + 2, "1900", 4) == 0 && pending->pendingCommand == 50 && text[6] != '}' &&
      std::strlen(text) > 20) {
    char field[32];
    FormatText(field, sizeof field, "%-28.28s", text + 6);
    std::memcpy(replyFields.LastVoucher() + 2, field, 28);
  }
  if (!ReadBackRegister('7', '1', 3) || !ReadBack(kStatusRead, 1)) return;
  BuildPaymentRecords();
  SaveConnectionState();
}

void MatrixProtocol::ReadBackAfterAccepted(MatrixLink* pending, const char* reply) {
  // The references taken below depend on this check.
  if (device == nullptr || device->Snapshot() == nullptr || pending == nullptr) return;
  const uint16_t systemCommand = pending->pendingCommand;
  DeviceSnapshot& block = *device->Snapshot();
  DeviceStatusArea& area = device->StatusArea();
  CapacityRecord& capacity = area.capacity;
  MatrixSaleState* sale = Sale();
  const char* text = pending->commandText;
  auto twoDigits = [](const char* t, size_t at) {
    // A text too short for both digits yields 0 instead of reading past its end.
    return std::strlen(t) >= at + 2 ? ParseIntN(t + at, 2) : 0;
  };
  switch (systemCommand) {
    case 1:
      area.OpenDocumentKind = kKindReceipt;
      if (sale != nullptr) {
        sale->ResetSaleAmounts(1);
        sale->SaleFileIo(kSaleFileOpen | kSaleFileWrite | kSaleFileClose);
        SaveConnectionState();
        sale->DeleteTefText();
      }
      // SellItem raises this flag with the first ISS item; the later reads use it to decide
      // whether register 72 is needed.
      receiptHasIss = 0;
      ReadCounters();
      break;
    case 2:
      // With a connect mode set, the item refreshes the counters, and register 72 first if it was
      // an ISS item. Otherwise only the RFD option asks for register 71, and without either
      // nothing is read.
      if (Settings().link.connectMode != 0) {
        if (lastItemIss == 1 && !ReadBackRegister('7', '2', 3)) break;
        ReadCounters();
      } else if (Settings().options.rfdEnabled != 0) {
        if (!ReadBackRegister('7', '1', 3)) break;
        CopyReceiptNumber();
        lastItemIss = 0;
      }
      break;
    case 4:
    case 5:
      if (ReadBackRegister('7', '2', 3)) ReadCounters();
      break;
    case 6: {
      if (!ReadBack(kStatusRead, 1)) break;
      if (area.OpenDocumentKind == kKindReceipt) {
        if (!ReadBackRegister('7', '1', 1) || !ReadRateRegisters(receiptHasIss == 1)) break;
        // Characters 4 and 5 of the payment command are the method number: 07 reads register 76,
        // 08 and above read 77.
        ReadBackRegister('7', twoDigits(text, 4) < 8 ? '6' : '7', 1);
      } else {
        ReadNonFiscalRegisters();
      }
      break;
    }
    case 7:
      CloseReadBack(pending);
      break;
    case 8:
      area.OpenDocumentKind = kKindCancelled;
      if (sale != nullptr) sale->DeleteTefText();
      std::memset(reinterpret_cast<uint8_t*>(&block.sale) + kSaleClearFrom, 0,
                  kSaleClearEnd - kSaleClearFrom);
      // The payment slots lie in the range just zeroed, so their name references have to be set
      // again.
      for (int k = 0; k < kPaymentSlotCount; ++k) block.sale.paymentSlots[k].nameSlot = PaymentNameSlot(k);
      block.sale.paymentMethodNameSlot = 0;
      device->InitDocumentState();
      FullRead(systemCommand);
      break;
    case 11:
      ReadBack(replyFields.mechanismLetter == 'B' || replyFields.mechanismLetter == 'E' ||
                       Settings().options.matrixModelVariant == 1
                   ? "\x1B.22}"
                   : "\x1B.43}",
               1);
      break;
    case 13:
      area.OpenDocumentKind = kKindReversal;
      if (!ReadBackRegister('7', '1', 2) || !ReadBackRegister('7', '6', 1) || !ReadBackRegister('7', '7', 1))
        break;
      ReadBack(kStatusRead, 1);
      break;
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
      ReadingCompletion(systemCommand, reply);
      break;
    case 20:
    case 23:
    case 35:
    case 43:
      // Only 20 restarts the sale amounts here. The report opening, 43, does so itself in
      // OpenManagementReport after its send succeeds.
      if (systemCommand == 20) {
        area.OpenDocumentKind = kKindNonFiscal;
        if (sale != nullptr) {
          sale->ResetSaleAmounts(1);
          sale->SaleFileIo(kSaleFileOpen | kSaleFileWrite | kSaleFileClose);
          SaveConnectionState();
        }
        receiptHasIss = 0;
      } else {
        area.OpenDocumentKind = kKindReport;
      }
      if (sale != nullptr) sale->DeleteTefText();
      if (!ReadBackRegister('7', '1', 3) || !ReadBack(kStatusRead, 3)) break;
      if (systemCommand == 20) CopyReceiptNumber();
      break;
    case 21: {
      if (!ReadBack(kStatusRead, 3)) break;
      // The number comes from the command text on record, which SendDocumentCommand clears only
      // after the send returns. 12 reads register 79, 0 (also without a sale record) reads 77, and
      // above 30 no register is read.
      const int n = sale != nullptr ? twoDigits(sale->lastCommandText, 4) : 0;
      const char reg = n < 3 ? '7' : n < 10 ? '8' : n < 17 ? '9' : n < 24 ? 'A' : n < 31 ? 'B' : '\0';
      if (reg != '\0' && !ReadBackRegister('7', reg, 1)) break;
      CopyReceiptNumber();
      break;
    }
    case 27:
    case 51:
    case 53:
      replyFields.LastVoucher()[1] = '{';
      VoucherCompletion(pending, reply);
      break;
    case 28: {
      char* voucher = replyFields.LastVoucher();
      voucher[0] = '}';
      block.documentState.defaultRecords[2].digit = 2;
      // The range check protects the mark array, whose entry at kVoucherMarkCount holds the count:
      // voucher 3 sets entry 2, and 0 or a number above the limit sets nothing.
      const int m = ParseIntN(voucher + 6, 2);
      if (m >= 1 && m <= static_cast<int>(kVoucherMarkCount)) replyFields.VoucherMarks()[m - 1] = '2';
      VoucherCompletion(pending, reply);
      break;
    }
    case 29:
      // The reads after the setting commands pass ignoreFailure, so a failure is logged without
      // marking the link as troubled.
      if (ReadBackRegister('9', 'F', 1, true)) ReadBackRegister('9', 'G', 1, true);
      break;
    case 30:
      if (ReadBack(kStatusRead, 1)) ReadBackRegister('9', 'G', 1, true);
      break;
    case 31:
      modeChar = 'N';
      for (char reg : {'1', '2', '3'})
        if (!ReadBackRegister('9', reg, 1, true)) break;
      break;
    case 32: {
      modeChar = 'S';
      bool all = true;
      for (char reg : {'3', '4', '5'})
        if (!(all = ReadBackRegister('9', reg, 1, true))) break;
      // Capacities and counts change only when all three registers were read; a partial read
      // leaves the previous figures.
      if (all) {
        auto leading = [](const TaxRateTable& table, int limit) {
          uint16_t n = 0;
          while (n < limit && n < TaxRateTable::kCapacity && table.rates[n][0] != '\0') ++n;
          return n;
        };
        capacity.IcmsRateCapacity = 15;
        capacity.IcmsRateCount = leading(block.parameterSet.icmsRates, 15);
        capacity.IssRateCapacity = 15;
        capacity.IssRateCount = leading(block.parameterSet.issRates, 15);
      }
      // Reached after a failed read as well, so modeChar does not stay at 'S'.
      modeChar = 'N';
      break;
    }
    case 36: {
      modeChar = 'N';
      if (!ReadBackRegister('9', '5', 1, true) || !ReadBackRegister('9', '6', 1, true)) break;
      const PaymentMethodTable& methods = block.parameterSet.paymentMethods;
      uint16_t n = 0;
      while (n < capacity.PaymentMethodCapacity && n < PaymentMethodTable::kCapacity) {
        const char* name = methods.At(n).name;
        // A name of exactly 15 blanks ends the list just as an empty one does.
        if (name[0] == '\0' || (std::strlen(name) == 15 && std::strspn(name, " ") == 15)) break;
        ++n;
      }
      capacity.PaymentMethodCount = n;
      block.parameterSet.paymentMethods.count = n;
      break;
    }
    case 37: {
      bool all = true;
      for (char reg : {'7', '8', '9', 'A'})
        if (!(all = ReadBackRegister('9', reg, 1, true))) break;
      if (!all) break;
      const NonFiscalTotalizerTable& table = block.parameterSet.nonFiscalTotalizers;
      uint16_t n = 0;
      while (n < capacity.NonFiscalTotalizerCapacity && table.At(n).name[0] != '\0') ++n;
      // The count is kept in two places, and both must be set together.
      capacity.NonFiscalTotalizerCount = n;
      block.parameterSet.nonFiscalTotalizers.count = n;
      break;
    }
    case 50:
    case 52:
      VoucherCompletion(pending, reply);
      break;
    case 54:
    case 55:
      FullRead(systemCommand);
      break;
    case 64:
      ReadBack(kStatusRead, 1);
      break;
    default:
      break;
  }
}
