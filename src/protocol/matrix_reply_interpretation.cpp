// The frame of the dot-matrix reply interpretation: the reply's kind, whether it answers the
// waiting command, the refusal codes, the reply kinds that carry no record data, the data blocks
// of a reading, and the reply area with the links' results.
#include <cstring>

#include "link/link_selector.h"
#include "protocol/matrix_protocol.h"
#include "protocol/matrix_reply_classes.h"
#include "protocol/matrix_reply_fields.h"
#include "protocol/matrix_transaction_records.h"
#include "protocol/mfd_reply_header.h"
#include "protocol/printer_error_table.h"
#include "protocol/printer_message_table.h"
#include "records/cached_records.h"
#include "settings/settings.h"
#include "support/decimal_text.h"
#include "support/library_codes.h"
#include "support/text_helpers.h"

namespace {

constexpr uint32_t kReplyTimerMs = 10000;
constexpr uint16_t kFiscalStateBlocked = 4;
// A refusal whose message is not in the table.
constexpr int32_t kUnknownRefusal = 23;
// Position of the printer's status character in a status reply.
constexpr int kStatusCharPosition = 124;
// Conditions of the document station and the mechanism (codes of the condition table).
constexpr int16_t kConditionInsertCheque = 109;
constexpr int16_t kConditionInsertDocument = 206;
constexpr int16_t kConditionNoPaper = 125;
constexpr int16_t kConditionCoverOpen = 124;
constexpr int16_t kConditionCheckPrinter = 121;
constexpr char kFiscalDateRead[] = "\x1B.271}";
constexpr char kStatusRead[] = "\x1B.28}";

// Printer commands whose '.+dddd}' reply is not their answer (they expect a reply of their own).
bool ExpectsOwnReply(uint16_t command) {
  switch (command) {
    case 21:
    case 22:
    case 23:
    case 27:
    case 28:
    case 29:
    case 42:
    case 43:
    case 46:
      return true;
    default:
      return false;
  }
}

char At(const char* r, size_t n, size_t i) {
  return i < n ? r[i] : '\0';
}

}  // namespace

int32_t MatrixProtocol::CaptureExchange(int32_t command, const char* commandText, int32_t kind,
                                        const char* reply) {
  return capture.CaptureExchange(command, commandText, kind, reply);
}

void MatrixProtocol::CaptureRegistersAfterRefusal(uint16_t command, uint16_t second) {
  if (Settings().options.rfdEnabled == 0) return;
  if ((command >= 7 && command <= 9) || (command >= 20 && command <= 29) || command == 41 ||
      (command == 19 && second == 0))
    return;
  const struct {
    const char* text;
    int32_t kind;
  } reads[] = {{kFiscalDateRead, kMatrixReplyRegisters}, {kStatusRead, kMatrixReplyStatus}};
  for (const auto& read : reads) {
    char reply[kReplyTextMax + 1];
    if (QueryDirect(read.text, reply, sizeof reply) == 1 && ClassifyMatrixReply(reply) == read.kind)
      CaptureExchange(read.kind, read.text, read.kind, reply);
  }
}

int32_t MatrixProtocol::InterpretReply(char* r, int32_t* length) {
  if (r == nullptr) return 0;
  MatrixLink* pending = Current();
  const int16_t transferAtStart = linkB->transferCode.load();
  // Every command sent while the reply is interpreted goes through link A.
  MakeCurrent(linkA);
  LinkSelector* selector = device != nullptr ? device->DeviceLink() : nullptr;
  const int32_t n = length != nullptr ? *length : static_cast<int32_t>(std::strlen(r));
  if (selector != nullptr && selector->replyMonitor != nullptr) selector->replyMonitor(r, n);
  Trace("< ", r);
  replyTimer.Start(kReplyTimerMs);

  uint16_t count = printerCommandCount;
  // A reply's shape can be ambiguous: the waiting command decides (an R-6400 'C' page).
  const int32_t kind = MatrixReplyKindForCommand(ClassifyMatrixReply(r, &count), pending->commandText);
  printerCommandCount = count;
  const size_t size = std::strlen(r);
  DeviceStatusArea* area = device != nullptr ? &device->StatusArea() : nullptr;

  if (kind == kMatrixReplyUnknown) {
    // Not a reply of the printer's: a refusal for the waiting link.
    if (size > 2) {
      r[1] = '-';
      r[2] = '0';
    }
  } else {
    const uint16_t command = DigitsToWord(pending->commandText + 2, 2);
    if (MatrixReplyAnswers(kind, pending->commandText, r)) pending->awaitingReply = 0;
    if (kind == kMatrixReplyMechanism && (command == 20 || command == 24 || command == 25 || command == 26))
      lastResult = 0;
    CaptureExchange(command, pending->commandText, kind, r);
    if (kind != kMatrixReplyRefused && kind != kMatrixReplyMechanism) lastResult = 0;

    switch (kind) {
      case kMatrixReplyDrawer:
        if (area != nullptr) area->StatusFlags.flag2 = At(r, size, 5) != '1' ? 1 : 0;
        break;
      case kMatrixReplyMechanism:
        if (area != nullptr) {
          MfdStatusFlags& flags = area->StatusFlags;
          flags.flag3 = flags.flag4 = At(r, size, 5) == '5' ? 1 : 0;
          flags.flag5 = At(r, size, 5) == '1' ? 1 : 0;
          flags.flag6 = flags.flag7 = flags.flag13 = (r[3] == '0' || r[4] == '0') ? 1 : 0;
          flags.flag12 = (r[1] == '-' && pollStatusFlag == 1) ? 1 : 0;
        }
        lastReplyKind = r[1];
        statusDigit1 = r[3];
        statusDigit2 = r[4];
        break;
      case kMatrixReplyMicr:
        if (area != nullptr) {
          // The line runs to the reply's closing brace, which is framing, not part of the line
          // (the magnetic characters hold no brace).
          CopyBounded(area->MicrText, r + 2, 119);
          const size_t end = std::strlen(area->MicrText);
          if (end > 0 && area->MicrText[end - 1] == '}') area->MicrText[end - 1] = '\0';
          area->StatusFlags.flag8 = 0;
        }
        break;
      case kMatrixReplyDone:
        if (area != nullptr) area->StatusFlags.flag12 = 0;
        if (!ExpectsOwnReply(command)) {
          lastResult = 0;
          pending->awaitingReply = 0;
          if (command != 25) DocumentStationCode = 0;
        }
        break;
      case kMatrixReplyRefused: {
        const int32_t old = lastResult;
        int32_t code = MatchPrinterMessage(r);
        if (code == 0) code = kUnknownRefusal;
        bool decided = true;
        if (command == 11 && code == 50) code = 14;
        if (command == 7 && code == 50) code = 41;
        if (command == 3 && (code == 13 || code == 11)) {
          // The remapped refusal of a subtotal discount is the answer at once.
          code = code == 13 ? 18 : 16;
          decided = false;
          pending->awaitingReply = 0;
        }
        if ((command == 20 || command == 26) && code == 92) code = 208;
        lastResult = code;
        if (decided && area != nullptr) {
          // The same refusal twice in a row (or a blocked printer) answers the command.
          if (area->FiscalState == kFiscalStateBlocked || code == old)
            pending->awaitingReply = 0;
          else if (At(r, size, kMatrixMessageOffset) == '^')
            area->FiscalState = kFiscalStateBlocked;
        }
        break;
      }
      case kMatrixReplyStatus:
        linkB->SetInterrupt(0);
        if (device == nullptr && statusUpdate == 1) statusChar = At(r, size, kStatusCharPosition);
        [[fallthrough]];
      default:
        if (device != nullptr) ReadMatrixDataReply(*device, replyFields, kind, r);
        break;
    }

    if (kind != kMatrixReplyDone) StoreMatrixReplyArea(r, n);
    if (area != nullptr && device != nullptr &&
        (area->StatusFlags.flag12 != 0 || area->PrinterErrorText[0] != '\0' ||
         area->OpenDocumentKindText[0] != '\0')) {
      if (operationCommand != 9 && operationCommand != 14) device->StatusDisplay(r, n);
      PumpMessages();
    }
    if (kind == kMatrixReplyDone) {
      // The command was carried out, and that is its result. A read of its read-back that fails
      // (refused, unanswered) is logged, marks the link trouble and leaves the records it would
      // have refreshed; what that read recorded is not stored as the command's result below.
      const int32_t accepted = lastResult;
      const uint8_t pendingErrorRecorded = pending->errorRecorded;
      ReadBackAfterAccepted(pending, r);
      lastResult = accepted;
      pending->errorRecorded = pendingErrorRecorded;
    } else if (kind == kMatrixReplyRefused || (kind == kMatrixReplyMechanism && command != 23))
      CaptureRegistersAfterRefusal(command, DigitsToWord(pending->commandText + 4, 2));
  }

  StoreMatrixReplyArea(r, n);
  MakeCurrent(pending);

  if (kind == kMatrixReplyOther) {
    if (transferAtStart == 0) {
      // A data-shaped reply outside a reading: a refusal for the waiting link.
      if (size > 2) {
        r[1] = '-';
        r[2] = '0';
      }
      return 0;
    }
    pending->awaitingReply = 0;
    if (area != nullptr) {
      area->PrinterCode = static_cast<uint16_t>(transferAtStart);
      area->SetReplyData(size > static_cast<size_t>(kMatrixMessageOffset) ? kMatrixMessageOffset
                                                                          : kNoReplyData);
    }
  }
  if (device != nullptr) device->StatusDisplay(r, n);
  if (device != nullptr && (checkingOnLinkA == 0 || operationFlag == 1)) {
    CommandBase* before = device->CurrentLink();
    device->SetCurrentLink(linkB);
    device->CallUserHook(r, n);
    device->SetCurrentLink(before);
  }
  return 0;
}

void MatrixProtocol::StoreMatrixReplyArea(const char* r, int32_t length) {
  (void)length;
  if (device == nullptr || r == nullptr) return;
  DeviceStatusArea& area = device->StatusArea();
  const char* codePage = device->TextEncodingName();
  std::memset(area.ReplyText, 0, sizeof area.ReplyText);
  CopyBounded(area.ReplyText, r, static_cast<int32_t>(sizeof area.ReplyText) - 1);
  area.PrinterErrorText[0] = '\0';
  area.OpenDocumentKindText[0] = '\0';
  area.SetReplyData(kNoReplyData);

  area.ReplyCommand = checkingOnLinkA == 0 ? linkB->pendingCommand : 0;
  area.ReplySign = r[0] != '\0' ? r[1] : '\0';
  area.PrinterCode = static_cast<uint16_t>(lastResult & 0xFFFF);
  if (statusChar == 'S' && area.ReplyCommand == 28 && isModel6400 == 0 && firmwareCode == 16)
    area.OpenDocumentKind = 6;
  const bool named = area.OpenDocumentKind < kOpenDocumentKindCount;
  if (named)
    CopyText(area.OpenDocumentKindText, sizeof area.OpenDocumentKindText, "ISO-8859-1", codePage,
             kOpenDocumentKindNames[area.OpenDocumentKind]);

  const char* condition = nullptr;
  MfdStatusFlags& flags = area.StatusFlags;
  if (readingTransferActive == 1) {
    condition = LibraryCodeText(kCodeBlockReceived);
  } else if (operationCommand == 14 || operationCommand == 9 || operationCommand == 47) {
    if (operationCommand == 14 && statusDigit2 != '0') condition = device->ErrorText(kConditionInsertCheque);
    if (operationCommand == 9 && statusDigit1 != '0') condition = device->ErrorText(kConditionInsertDocument);
    flags.flag12 = condition != nullptr ? 1 : 0;
  } else if (flags.flag12 == 1 && pollStatusFlag == 1) {
    const int16_t code = (flags.flag4 == 1 || flags.flag3 == 1) ? kConditionNoPaper
                         : flags.flag5 == 1                     ? kConditionCoverOpen
                                                                : kConditionCheckPrinter;
    condition = device->ErrorText(code);
  } else {
    condition = device->ErrorText(static_cast<int16_t>(area.PrinterCode));
  }
  if (condition != nullptr)
    CopyText(area.PrinterErrorText, sizeof area.PrinterErrorText, "ISO-8859-1", codePage, condition);

  std::memset(linkA->replyText, 0, sizeof linkA->replyText);
  CopyBounded(linkA->replyText, r, kReplyTextMax);
  if (checkingOnLinkA == 0) linkB->replyFields = linkB->replyText;
  linkB->secondaryCode = area.OpenDocumentKind;
  linkB->replyWord = area.FiscalState;
  if (named) CopyBounded(linkB->secondaryText, area.OpenDocumentKindText, kContextTextSize - 1);

  const char* resultText = device->ErrorText(static_cast<int16_t>(lastResult));
  MatrixLink* targets[2] = {linkA, checkingOnLinkA == 0 ? linkB : nullptr};
  for (MatrixLink* link : targets) {
    if (link == nullptr) continue;
    link->statusCode = static_cast<uint16_t>(lastResult);
    CopyText(link->statusText, kContextTextSize, "ISO-8859-1", codePage,
             resultText != nullptr ? resultText : "");
  }
  linkA->statusFlags = flags;
  linkB->statusFlags = flags;
  linkB->expectedSequence = 0xFFFF;
}
