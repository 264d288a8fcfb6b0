// The dot-matrix document station: the authentication, the cheque filling and its ejection, the
// magnetic cheque reading, the cheque layout, and the printer's clock. The station operations
// watch the station on link A with the mechanism and status reads until the document is done or
// ejected, and leave their outcome in DocumentStationCode for the API's station queries.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "link/link_selector.h"
#include "platform/clock.h"
#include "protocol/matrix_fields.h"
#include "protocol/matrix_protocol.h"
#include "protocol/printer_error_table.h"
#include "records/cached_records.h"
#include "records/device_snapshot.h"
#include "records/parameter_set.h"
#include "support/deadline.h"
#include "support/library_codes.h"
#include "support/text_helpers.h"

namespace {

// Runs the document station and clock commands, each as one bracketed operation that checks its
// arguments, calls BeginOperation, sends, and returns through EndOperation. Authenticate and
// FillCheque send on the caller's link, then switch to link A to watch the station until it
// answers or a deadline passes. CancelCheque ejects on link B and watches on link A. While they
// watch, lastReplyKind '+' or a successful status read is taken as the end of the document. Before
// leaving they set localCommandCount back to the printer's count and make the remembered link
// current again.
constexpr uint32_t kOperationWaitMs = 30000;
constexpr uint32_t kShortOperationWaitMs = 5000;
constexpr uint16_t kAuthenticationCommand = 9;
constexpr uint16_t kChequeCommand = 14;
constexpr uint16_t kStationCommand = 47;
constexpr uint16_t kStationSetupCommand = 29;
constexpr uint16_t kChequeLayoutCommand = 38;
constexpr uint16_t kMicrCommand = 24;
constexpr uint16_t kClockCommand = 23;
constexpr int32_t kCodeInvalid = 23;
constexpr int32_t kCodeNotAllowed = 58;
constexpr int32_t kCodeBankUnknown = 87;
constexpr int32_t kCodeRepeatLimit = 208;
// Codes from here up count as trouble on the line: FillCheque repeats its command and ejects the
// document for these, while a lower code is taken as the printer's answer.
constexpr int32_t kLineCodesFrom = 400;
// The station outcomes (codes of the error table).
constexpr uint32_t kStationInsertCheque = 105;
constexpr uint32_t kStationFillingCheque = 159;
constexpr uint32_t kStationChequeDone = 172;
constexpr uint32_t kStationAuthenticationAborted = 205;
constexpr uint32_t kStationInsertDocument = 206;
constexpr uint32_t kStationAuthenticating = 207;
// Authentication time-outs: the shortest caller's value taken, the defaults per mechanism.
constexpr int32_t kAuthenticationMinimumMs = 20000;
constexpr uint32_t kAuthenticationSlowMechanismMs = 90000;
constexpr uint32_t kStationPauseMs = 250;
constexpr uint32_t kEjectWatchMs = 15000;
// With kStationPauseMs between rounds, 40 rounds make at least 10 s.
constexpr int kDoneWatchRounds = 40;
constexpr int kCancelWatchRounds = 20;
// Cheque filling: the pause before the fill command, its repetition deadlines, the watch.
constexpr uint32_t kChequeFirstPauseMs = 1000;
constexpr int32_t kChequeMinimumMs = 3000;
constexpr uint32_t kChequeDefaultMs = 15000;
constexpr uint32_t kChequeWatchMs = 40000;
constexpr uint32_t kChequeWatchExtraMs = 80000;
constexpr uint32_t kChequeStatusPauseMs = 50;
// The magnetic reading: the shortest reply time-out, the record's size and result position.
constexpr int32_t kMicrMinimumMs = 20000;
constexpr size_t kMicrRecordBytes = 385;
// The two-byte result code occupies bytes 128 and 129 of the record.
constexpr size_t kMicrResultAt = 128;
// SaleRecord pieces written after an authentication.
constexpr size_t kSaleLastAmountAt = 367;
constexpr size_t kSaleLastAmountBytes = 33;

constexpr char kStationOptions[] = "\x1B.50NNSN}";
constexpr char kMechanismRead[] = "\x1B.23}";
constexpr char kEject[] = "\x1B.25}";
constexpr char kAuthenticationRetry[] = "\x1B.26}";
constexpr char kStatusRead[] = "\x1B.28}";

// Only the low 16 bits carry the code, so a result such as 0x10000 still counts as success.
bool Succeeded(int32_t r) {
  return (r & 0xFFFF) == 0;
}

int32_t CodeOf(int32_t r) {
  return r & 0xFFFF;
}

// An empty text counts as blank too.
bool IsBlankText(const char* text) {
  for (; *text != '\0'; ++text)
    if (*text != ' ') return false;
  return true;
}

// The decimal digits of text, at most max of them, and a NUL.
void DigitsOfText(char* out, const char* text, int max) {
  // out needs max + 1 bytes. "25/12/2024" with max 10 becomes "25122024", and a null text gives an
  // empty string.
  int n = 0;
  for (; text != nullptr && *text != '\0' && n < max; ++text)
    if (*text >= '0' && *text <= '9') out[n++] = *text;
  out[n] = '\0';
}

const char* OrEmpty(const char* text) {
  return text != nullptr ? text : "";
}

}  // namespace

// Sends the optional extra text, repeats the authentication until it is accepted, refused for good
// or out of time, then watches the station on link A. The return value is the printer's or line's
// code; DocumentStationCode separately tells how the station was left.
int32_t MatrixProtocol::Authenticate(const char* text, const char* extraText, int32_t timeoutMs) {
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  MatrixLink* remembered = Current();
  // The result is not checked: the authentication goes ahead even if the options were not
  // accepted.
  SendWithRetry(kAuthenticationCommand, kStationOptions);
  char converted[80];
  AnsiToPrinterText(converted, OrEmpty(text), sizeof converted);
  const char* extra = OrEmpty(extraText);
  const bool withExtra = extra[0] != '\0';
  int32_t r = 0;
  if (withExtra) {
    // The text is preceded by its length in three digits, so "ABC" goes out as "003ABC".
    r = SendExpect(kAuthenticationCommand, "\x1B.40%03d%.200s}", static_cast<int>(std::strlen(extra)), extra);
    localCommandCount = printerCommandCount;
    // Nothing has been asked of the station yet, so this exit needs no ejection and no change of
    // link.
    if (!Succeeded(r)) return EndOperation(r);
  }
  // A caller's value under 20 s, zero included, is replaced: 90 s for mechanism 'D' and 20 s for
  // the others.
  const uint32_t wait = timeoutMs >= kAuthenticationMinimumMs ? static_cast<uint32_t>(timeoutMs)
                        : replyFields.mechanismLetter == 'D'
                            ? kAuthenticationSlowMechanismMs
                            : static_cast<uint32_t>(kAuthenticationMinimumMs);
  Deadline deadline;
  deadline.Start(wait);
  // The text goes out in two fields. With 22 characters the first takes 15 and the second the
  // other 7; with 15 or fewer the second is empty, and anything past 35 is cut.
  const char* second = std::strlen(converted) > 15 ? converted + 15 : "";
  bool firstOtherError = true;
  int32_t code = 0;
  do {
    Current()->nextReplyTimeout = wait;
    r = SendExpect(kAuthenticationCommand, "\x1B.200%c%15.15s0N%.20s}", withExtra ? 'S' : 'N', converted,
                   second);
    code = CodeOf(r);
    // Success and the repeat limit end the loop at once, since sending again could not improve
    // either.
    if (code == 0 || code == kCodeRepeatLimit) break;
    // These two refusals get one try with the repeat command. If it is refused in the same way,
    // the loop condition ends the attempts.
    if ((code == kCodeInvalid || code == kCodeNotAllowed) && deadline.Remaining() != 0) {
      Current()->nextReplyTimeout = wait;
      r = SendExpect(kAuthenticationCommand, "%s", kAuthenticationRetry);
      code = CodeOf(r);
      if (code == kCodeRepeatLimit) break;
    }
    MatrixLink* here = Current();
    MakeCurrent(linkA);
    if (code != 0 && code != kCodeInvalid && code != kCodeNotAllowed && firstOtherError) {
      // The first other error: wait for the station to become idle; once it is, the deadline
      // starts again and the authentication is tried once more.
      firstOtherError = false;
      bool idle = false;
      // If the station never reports '0', this wait uses up the deadline, and the outer loop then
      // ends with the error it has.
      while (deadline.Remaining() != 0) {
        platform::SleepMs(kStationPauseMs);
        SendExpect(kAuthenticationCommand, "%s", kMechanismRead);
        if (statusDigit1 == '0') {
          idle = true;
          break;
        }
      }
      if (idle) {
        deadline.Start(linkA->nextReplyTimeout);
        r = kCodeNoReply;
        code = kCodeNoReply;
      }
    }
    // The next attempt must go out on the link that carried the first one, not on link A.
    MakeCurrent(here);
  } while (deadline.Remaining() != 0 && code != 0 && code != kCodeInvalid && code != kCodeNotAllowed);

  // Each send moved the local count whether or not the printer executed it, so the printer's own
  // count is taken over.
  localCommandCount = printerCommandCount;
  MakeCurrent(linkA);
  operationFlag = 1;
  MfdStatusFlags* flags = device != nullptr ? &device->StatusArea().StatusFlags : nullptr;
  if (code != 0) {
    // The document is ejected and the station watched until it is free.
    checkingOnLinkA = 1;
    SendExpect(kStationCommand, "%s", kEject);
    if (flags != nullptr) flags->flag12 = 0;
    DocumentStationCode = 0;
    Deadline watch;
    watch.Start(kEjectWatchMs);
    while (watch.Remaining() != 0) {
      SendExpect(kStationCommand, "%s", kMechanismRead);
      // The status read is sent only when the mechanism read did not bring '+'; either one shows
      // that the station is free.
      if (lastReplyKind == '+' || Succeeded(SendExpect(kStationCommand, "%s", kStatusRead))) {
        DocumentStationCode = kStationAuthenticationAborted;
        break;
      }
      platform::SleepMs(kStationPauseMs);
    }
    // When the 15 s pass without such an answer the outcome is 206 instead of 205.
    if (DocumentStationCode != kStationAuthenticationAborted) DocumentStationCode = kStationInsertDocument;
  } else {
    DocumentStationCode = 0;
    for (int round = 0; round < kDoneWatchRounds; ++round) {
      checkingOnLinkA = 1;
      platform::SleepMs(kStationPauseMs);
      SendExpect(kAuthenticationCommand, "%s", kMechanismRead);
      if (Succeeded(SendExpect(kAuthenticationCommand, "%s", kStatusRead)) || lastReplyKind == '+') {
        DocumentStationCode = kStationAuthenticating;
        break;
      }
    }
    if (flags != nullptr) flags->flag12 = 0;
    SendExpect(kStationCommand, "%s", kMechanismRead);
  }
  checkingOnLinkA = 0;
  localCommandCount = printerCommandCount;
  // Must come before SetCommandError below, which records the error on the current link.
  MakeCurrent(remembered);

  if (code != 0) {
    // The refusals 23, 58 and 208 are not overwritten. Other failures are recorded as no reply,
    // while the caller still gets the original code in r.
    if (code != kCodeInvalid && code != kCodeNotAllowed && code != kCodeRepeatLimit && device != nullptr)
      device->SetCommandError(Current(), kCodeNoReply, "");
    operationFlag = 0;
    return EndOperation(r);
  }
  if (device != nullptr && device->Snapshot() != nullptr) {
    // Reached only after a successful authentication, so a failed one neither advances the digit
    // nor writes the record piece, bytes 367 to 399.
    ++device->Snapshot()->sale.documentDigit;
    WriteSalePiece(kSaleLastAmountAt, kSaleLastAmountBytes, kSaleFileOpen | kSaleFileClose);
  }
  // An accepted authentication leaves 207 even if the watch above ran through its rounds without
  // an answer.
  DocumentStationCode = kStationAuthenticating;
  operationFlag = 0;
  return EndOperation(0);
}

// Sends the layout text, then the fill command, and watches on link A until the cheque is done. A
// failed layout skips the fill but still goes through the closing steps, so the station options,
// the count and the link are restored on that path too.
int32_t MatrixProtocol::FillCheque(const char* bank, const char* amount, const char* payee, const char* city,
                                   const char* date, const char* currencySingular, const char* currencyPlural,
                                   const char* text8, const char* text9, int32_t options, int32_t value11,
                                   int32_t) {
  const char mechanism = replyFields.mechanismLetter;
  // These mechanisms are refused before BeginOperation, so there is no lock to release here.
  if (mechanism == 'B' || mechanism == 'D') {
    CommandBase* link = CurrentLink() != nullptr ? CurrentLink() : linkB;
    return link->SetCommandStatus(kChequeCommand, kCodeNotAllowed, "");
  }
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  MatrixLink* remembered = Current();
  ParameterBlock* parameters = device != nullptr ? device->Parameters() : nullptr;
  static const char kNoText[1] = "";
  const char* storedSingular = kNoText;
  const char* storedPlural = kNoText;
  const char* storedTown = kNoText;
  const char* storedPayee = kNoText;
  if (parameters != nullptr) {
    for (char* word : {parameters->currencySingular, parameters->currencyPlural}) {
      for (int i = 0; i < 26 && word[i] != '\0'; ++i) {
        const uint8_t c = static_cast<uint8_t>(word[i]);
        // Upper-cases in place, so the parameter block itself changes: 'a' (97) becomes 'A' (65).
        // Bytes from 128 up, such as accented letters, stay as they are.
        if (c >= 97 && c <= 127) word[i] = static_cast<char>(c - 32);
      }
    }
    storedSingular = parameters->currencySingular;
    storedPlural = parameters->currencyPlural;
    storedTown = parameters->chequeTown;
    storedPayee = parameters->chequePayee;
  }
  // The stored words count only as a pair. If one is missing, both give way to REAL and REAIS, so
  // that a stored singular is never combined with a default plural. A word passed by the caller
  // still wins on its own.
  const bool wordsSet = storedSingular[0] != '\0' && storedPlural[0] != '\0';
  char plural[27];
  char singular[27];
  CopyBounded(plural,
              currencyPlural != nullptr && currencyPlural[0] != '\0' ? currencyPlural
              : wordsSet                                             ? storedPlural
                                                                     : "REAIS",
              26);
  CopyBounded(singular,
              currencySingular != nullptr && currencySingular[0] != '\0' ? currencySingular
              : wordsSet                                                 ? storedSingular
                                                                         : "REAL",
              26);
  char town[30];
  // An empty city falls back to the stored town, whereas only a null payee falls back to the
  // stored one: an empty payee stays empty.
  AnsiToPrinterText(town, city != nullptr && city[0] != '\0' ? city : storedTown, sizeof town);
  char payeeText[80];
  AnsiToPrinterText(payeeText, payee != nullptr ? payee : storedPayee, sizeof payeeText);

  char layout[200];
  // Fixed-width fields make this 155 characters, which fits the buffer; the currency words are cut
  // to 20 here.
  std::snprintf(layout, sizeof layout, "\x1B.44%-80.80s%-30.30s%-20.20s%-20.20s}", payeeText, town, singular,
                plural);
  int32_t r = SendWithRetry(kChequeLayoutCommand, layout);
  localCommandCount = printerCommandCount;
  bool extraUsed = false;
  if (Succeeded(r)) {
    // The amount: its last 12 digits, 10 integer and 2 decimal places.
    const char* a = OrEmpty(amount);
    int digits = 0;
    for (const char* p = a; *p != '\0'; ++p)
      if (*p >= '0' && *p <= '9') ++digits;
    // Drops characters from the front until 12 digits remain. "12345678901,23" has 13 digits, so
    // the leading 1 goes and 2345678901,23 is formatted.
    while (digits > 12 && *a != '\0') {
      if (*a >= '0' && *a <= '9') --digits;
      ++a;
    }
    char amountField[16];
    FormatFixedDecimal(amountField, a, 12, 10, 2);
    char text[121];
    char flag = ' ';
    // A non-blank text9 replaces text8, sets the flag from bit 4 of options and doubles the watch
    // to 80 s. With text8 the flag stays a space.
    if (text9 != nullptr && text9[0] != '\0' && !IsBlankText(text9)) {
      AnsiToPrinterText(text, text9, sizeof text);
      flag = (options & 4) != 0 ? 'S' : 'N';
      extraUsed = true;
    } else {
      AnsiToPrinterText(text, OrEmpty(text8), sizeof text);
    }
    char dateDigits[11];
    DigitsOfText(dateDigits, date, 10);
    // A six-digit date gets its century: "251224" becomes "25122024". Other lengths pass
    // unchanged.
    if (std::strlen(dateDigits) == 6) {
      char full[11];
      std::snprintf(full, sizeof full, "%.4s20%.2s", dateDigits, dateDigits + 4);
      std::memcpy(dateDigits, full, sizeof full);
    }
    if (value11 != 0) Current()->nextReplyTimeout = static_cast<uint32_t>(value11);
    platform::SleepMs(kChequeFirstPauseMs);
    Deadline deadline;
    // A value11 of 0 gives 15 s and one below 3000 is raised to 3 s; otherwise the value itself
    // limits the repetition.
    deadline.Start(value11 >= kChequeMinimumMs ? static_cast<uint32_t>(value11)
                   : value11 != 0              ? static_cast<uint32_t>(kChequeMinimumMs)
                                               : kChequeDefaultMs);
    do {
      r = SendExpect(kChequeCommand, "\x1B.24%03.3s%12.12s%c%-120.120s4%8.8s}", OrEmpty(bank), amountField,
                     flag, text, dateDigits);
    } while (CodeOf(r) >= kLineCodesFrom && deadline.Remaining() != 0);
  }
  localCommandCount = printerCommandCount;
  if (device != nullptr) device->StatusArea().StatusFlags.flag12 = 0;
  MakeCurrent(linkA);
  checkingOnLinkA = 1;
  operationFlag = 1;
  const int32_t code = CodeOf(r);
  if (code >= kLineCodesFrom) SendExpect(kStationSetupCommand, "%s", kEject);
  uint32_t state = 0;
  if (code != 0) {
    SendExpect(kStationCommand, "%s", kMechanismRead);
    // The refusals 23, 58 and 87 leave outcome 0, while any other error leaves 105, asking for the
    // cheque again.
    state = (code == kCodeInvalid || code == kCodeNotAllowed || code == kCodeBankUnknown)
                ? 0
                : kStationInsertCheque;
  } else {
    // This outcome remains if the watch runs out before the station reports that the cheque is
    // done.
    state = kStationFillingCheque;
    Deadline watch;
    watch.Start(extraUsed ? kChequeWatchExtraMs : kChequeWatchMs);
    while (watch.Remaining() != 0) {
      SendExpect(kStationCommand, "%s", kMechanismRead);
      if (lastReplyKind == '+') {
        state = kStationChequeDone;
        break;
      }
      platform::SleepMs(kChequeStatusPauseMs);
      if (Succeeded(SendExpect(kStationCommand, "%s", kStatusRead))) {
        state = kStationChequeDone;
        break;
      }
    }
  }
  SendExpect(kStationSetupCommand, "%s", kStationOptions);
  checkingOnLinkA = 0;
  DocumentStationCode = state;
  localCommandCount = printerCommandCount;
  MakeCurrent(remembered);
  operationFlag = 0;
  if (code >= kLineCodesFrom && device != nullptr) device->SetCommandError(Current(), kCodeNoReply, "");
  return EndOperation(r);
}

int32_t MatrixProtocol::CancelCheque() {
  LinkSelector* line = device != nullptr ? device->DeviceLink() : nullptr;
  // Checked before BeginOperation, so a printer that is not ready costs no wait for the lock.
  if (line == nullptr || !line->IsDsrReady()) return kCodeNotSent;
  const int32_t begun = BeginOperation(kShortOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  MatrixLink* remembered = Current();
  MakeCurrent(linkB);
  const int32_t r = SendExpect(kStationCommand, "%s", kEject);
  MakeCurrent(linkA);
  // Cleared so that a '+' left by an earlier reply cannot end the watch when a mechanism read gets
  // no answer.
  lastReplyKind = 0;
  for (int round = 0; round < kCancelWatchRounds; ++round) {
    SendExpect(kStationCommand, "%s", kMechanismRead);
    if (lastReplyKind == '+') break;
    platform::SleepMs(kStationPauseMs);
  }
  localCommandCount = printerCommandCount;
  MakeCurrent(remembered);
  // The result is that of the ejection command; a watch that ends without '+' does not turn it
  // into a failure.
  return EndOperation(r);
}

// The caller's record must hold at least 385 bytes. It is cleared only once the operation has
// begun, so a null argument or a failed begin leaves it untouched.
int32_t MatrixProtocol::ReadMicr(int32_t kind, int32_t option, int32_t waitMs, uint8_t* resultRecord) {
  if (resultRecord == nullptr) return kMissingArgument;
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  std::memset(resultRecord, 0, kMicrRecordBytes);
  const uint16_t kind16 = static_cast<uint16_t>(kind);
  const uint16_t option16 = static_cast<uint16_t>(option);
  // The record starts with the request: kind in bytes 0 and 1, option in 2 and 3, the wait in 4 to
  // 7. It is a plain byte array, so memcpy avoids any demand on its alignment.
  std::memcpy(resultRecord, &kind16, sizeof kind16);
  std::memcpy(resultRecord + 2, &option16, sizeof option16);
  std::memcpy(resultRecord + 4, &waitMs, sizeof waitMs);
  MfdStatusFlags* flags = device != nullptr ? &device->StatusArea().StatusFlags : nullptr;
  // flag8 is set for the duration of the reading and must be cleared on success and failure alike,
  // hence before the result is examined.
  if (flags != nullptr) flags->flag8 = 1;
  // A wait of 5000 is raised to 20000 for the reply, but the record keeps the caller's 5000.
  Current()->nextReplyTimeout = static_cast<uint32_t>(waitMs >= kMicrMinimumMs ? waitMs : kMicrMinimumMs);
  const int32_t r = SendExpect(kMicrCommand, "\x1B.49%c}", (option & 1) != 0 ? '1' : '2');
  if (flags != nullptr) flags->flag8 = 0;
  uint16_t code = 0;
  std::memcpy(&code, resultRecord + kMicrResultAt, sizeof code);
  if (code == 0 && !Succeeded(r)) {
    // A reading that failed on the line or was refused keeps its code in the record.
    code = static_cast<uint16_t>(r);
    std::memcpy(resultRecord + kMicrResultAt, &code, sizeof code);
  }
  return EndOperation(code);
}

int32_t MatrixProtocol::ProgramChequeLayout(const ChequeLayoutRecord* layout) {
  if (layout == nullptr) return kMissingArgument;
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  const int16_t* v = layout->values;  // v[k - 1] is value k
  char command[64];
  size_t length = static_cast<size_t>(
      std::snprintf(command, sizeof command, "\x1B.45%03d", static_cast<int>(layout->bank)));
  // Each round takes a pair: the position in v[k - 1] and the line in v[k], so values 1 to 10 are
  // used. The line goes out first and is converted together with the line of the previous pair, 0
  // for the first: at k = 3 that is v[3] with v[1].
  for (int k = 1; k <= 9; k += 2) {
    char line[4];
    char column[8];
    ChequeLineText(line, static_cast<uint16_t>(v[k]), k == 1 ? 0 : static_cast<uint16_t>(v[k - 2]));
    ChequePositionText(column, static_cast<uint16_t>(v[k - 1]), 0);
    length +=
        static_cast<size_t>(std::snprintf(command + length, sizeof command - length, "%s%s", line, column));
  }
  char column9[8];
  char column5[8];
  ChequePositionText(column9, static_cast<uint16_t>(v[8]), 0);
  ChequePositionText(column5, static_cast<uint16_t>(v[4]), 0);
  // Values 9 and 5 are converted again and parsed, so the width is worked out in the same units as
  // the columns sent above.
  const int c9 = ParseIntN(column9, 7);
  const int c5 = ParseIntN(column5, 7);
  int width = 8;
  // The width stays 8 unless position 5 lies beyond position 9. With 60 and 40 the difference 20
  // loses 6 and then 11, giving 3; a difference of 5 is used as it is.
  if (c5 > c9) {
    width = c5 - c9;
    if (width > 6) width -= 6;
    if (width > 11) width -= 11;
  }
  std::snprintf(command + length, sizeof command - length, "%02d0105%02d}", c9 - 30, width);
  return EndOperation(SendText(kChequeLayoutCommand, command));
}

int32_t MatrixProtocol::SetClock(const char* date, const char* time, int32_t summerFlag) {
  if (device != nullptr && device->Snapshot() != nullptr) {
    const uint8_t stored = device->Snapshot()->clock.daylightSaving;
    // Switches only when the stored state and the requested one differ. A negative summerFlag with
    // stored 0 changes nothing, and this step is done before the bracket is taken.
    if ((stored == 1 && summerFlag == 0) || (stored == 0 && summerFlag >= 1))
      SwitchDaylightSaving(summerFlag != 0 ? 1 : 0);
  }
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  char dateDigits[11];
  DigitsOfText(dateDigits, date, 10);
  // Moves the last two year digits and the NUL over the century, so "25122024" becomes "251224".
  if (std::strlen(dateDigits) == 8) std::memmove(dateDigits + 4, dateDigits + 6, 3);  // ddmmyyyy -> ddmmyy
  char timeDigits[11];
  DigitsOfText(timeDigits, time, 10);
  // The time goes first: 14:30:05 on 25/12/2024 is sent as "143005251224".
  return EndOperation(SendExpect(kClockCommand, "\x1B.35%s%s}", timeDigits, dateDigits));
}
