// The dot-matrix programming commands: the operation and header parameters (".30"), the user's
// names (".31"), the tax rates (".33"), the non-fiscal totalisers (".38") and the payment methods
// (".39"), each built from the caller's table and the printer's state as the driver knows it.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "protocol/matrix_fields.h"
#include "protocol/matrix_protocol.h"
#include "records/cached_records.h"
#include "records/device_snapshot.h"
#include "records/parameter_set.h"
#include "support/library_codes.h"
#include "support/text_helpers.h"

namespace {

// Milliseconds given to BeginOperation by each method below; when that call fails, its code is
// returned at once and EndOperation is not called.
constexpr uint32_t kOperationWaitMs = 30000;
// These are the pending command numbers the replies are matched under, not the two digits on the
// wire: 29 and 30 both go out as ".30", 32 as ".33", 36 as ".39" and 37 as ".38".
constexpr uint16_t kOperationParametersCommand = 29;
constexpr uint16_t kHeaderParametersCommand = 30;
constexpr uint16_t kUserNamesCommand = 31;
constexpr uint16_t kTaxRatesCommand = 32;
constexpr uint16_t kPaymentMethodsCommand = 36;
constexpr uint16_t kNonFiscalCommand = 37;
constexpr int32_t kCodeTableFull = 30;
constexpr uint16_t kFiscalStateIntervention = 3;
// Counting this many names means refusal, so at most 10 payment methods go out in one command.
constexpr int kPaymentMethodsSent = 11;
constexpr int kNonFiscalEntries = 31;
// With 25 lines to a command, a full table of 30 leaves as one command of 25 and a second of 5.
constexpr int kNonFiscalSent = 30;
constexpr int kNonFiscalPerCommand = 25;
constexpr int kTaxTableIndexMax = 15;
constexpr uint8_t kTefCardKind = 2;

// Judges only the low 16 bits, so 0x10000 counts as success while -1 and 30 are failures.
bool Succeeded(int32_t r) {
  return (r & 0xFFFF) == 0;
}

// True for an empty text as well, since the scan ends at the NUL; text must not be null.
bool Blank(const char* text, int n) {
  for (int i = 0; i < n && text[i] != '\0'; ++i)
    if (text[i] != ' ') return false;
  return true;
}

// The ECF number of the commands: a non-zero number as given, else "001".
const char* EcfNumberText(const char* text) {
  // The result points into the caller's text or at a literal, so it must not outlive the text
  // passed in.
  return text != nullptr && ParseIntN(text, 9) > 0 ? text : "001";
}

// One line of 41 characters (line spacing and 40 characters) from text; the rest of the text.
const char* MarkupLine(char* line, const char* text) {
  char mode = kLineModeNormal;
  char body[48] = {};
  const char* rest = ExpandPrintMarkup(&mode, body, text, 40, 40);
  // The limit of 42 is the mode character, 40 characters padded with blanks and the NUL; line must
  // have room for all of them.
  std::snprintf(line, 42, "%c%-40.40s", mode, body);
  return rest;
}

// One line of the ".38" command: kind is '+' or '-' for a totaliser and '&' for a group heading;
// name is padded with blanks to 15 characters.
struct TotalizerLine {
  char kind;
  char name[16];
};

}  // namespace

// Only issDiscount is taken from the caller, and only its low byte; the cents flag and the ECF
// number are repeated from the stored parameters because the command carries all of them together.
// Once BeginOperation has succeeded, each return must pass through EndOperation.
int32_t MatrixProtocol::ProgramOperationParameters(int32_t, int32_t issDiscount, int32_t, int32_t, int32_t) {
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  const ParameterBlock* parameters = device != nullptr ? device->Parameters() : nullptr;
  const char cents = parameters != nullptr && parameters->centsFlag == 1 ? 'S' : 'N';
  const char* ecf = EcfNumberText(parameters != nullptr ? parameters->ecfNumber : nullptr);
  const char last = (issDiscount & 0xFF) == 1 ? 'S' : 'N';
  // The models differ only in the width of the blank field between the ECF number and the last
  // flag: 52 characters here, 12 otherwise.
  if (isModel6400 == 1)
    return EndOperation(
        SendExpect(kOperationParametersCommand, "\x1B.30%c%03.3s%52s%c}", cents, ecf, "", last));
  return EndOperation(
      SendExpect(kOperationParametersCommand, "\x1B.30%c%03.3s%12s%c}", cents, ecf, "", last));
}

// Sends the same ".30" command as the operation parameters, but here the caller may give the ECF
// number and the ISS flag comes from the stored parameters. A text2 that is null or not above zero
// falls back to the stored number, then to "001".
int32_t MatrixProtocol::ProgramHeaderFooterParameters(const char*, const char* text2, const char*,
                                                      const char*, const char*) {
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  const ParameterBlock* parameters = device != nullptr ? device->Parameters() : nullptr;
  const char cents = parameters != nullptr && parameters->centsFlag == 1 ? 'S' : 'N';
  const char* ecf = text2 != nullptr && ParseIntN(text2, 9) > 0
                        ? text2
                        : EcfNumberText(parameters != nullptr ? parameters->ecfNumber : nullptr);
  const char last = parameters != nullptr && parameters->issDiscountFlag > 0 ? 'S' : 'N';
  if (isModel6400 == 1)
    return EndOperation(SendExpect(kHeaderParametersCommand, "\x1B.30%c%03.3s%52s%c}", cents, ecf, "", last));
  return EndOperation(SendExpect(kHeaderParametersCommand, "\x1B.30%c%03.3s%12s%c}", cents, ecf, "", last));
}

int32_t MatrixProtocol::ProgramUserNames(const char* companyName, const char* tradeName,
                                         const char* address) {
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  const char* encoding = device != nullptr ? device->TextEncodingName() : "";
  char a[122], b[122], c[122];
  CopyText(a, sizeof a, encoding, "ISO-8859-1", companyName != nullptr ? companyName : "");
  CopyText(b, sizeof b, encoding, "ISO-8859-1", tradeName != nullptr ? tradeName : "");
  CopyText(c, sizeof c, encoding, "ISO-8859-1", address != nullptr ? address : "");
  const char mechanism = replyFields.mechanismLetter;
  // Both layouts come to five lines of 41 characters, 205 in all: either a blank line, two names
  // and two address lines, or two names and three address lines.
  const bool shortAddress = mechanism == 'D' || (mechanism == 'B' && isModel6400 == 0);
  char first[48] = {};
  if (shortAddress) std::snprintf(first, sizeof first, "0%40s", "");
  char lineA[42], lineB[42];
  MarkupLine(lineA, a);
  MarkupLine(lineB, b);
  // Each MarkupLine call puts its NUL where the next line begins and the next call overwrites it,
  // which joins the lines into one text; the extra byte holds the last NUL.
  char addressLines[3 * 41 + 1] = {};
  const char* rest = c;
  // Each line continues where the previous one stopped in the address; what is left after the last
  // line is not sent.
  for (int i = 0; i < (shortAddress ? 2 : 3); ++i) rest = MarkupLine(addressLines + 41 * i, rest);
  char command[256];
  std::snprintf(command, sizeof command, "\x1B.31S4N%s%s%s%s}", first, lineA, lineB, addressLines);
  return EndOperation(SendText(kUserNamesCommand, command));
}

// Sends the caller's rates as entries of kind, two-digit index and four-digit value. The fiscal
// state decides which rates are left out, and the printer's own table decides which indexes are
// free.
int32_t MatrixProtocol::ProgramTaxRates(const TaxRateTable* rates) {
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  const uint16_t fiscalState = device != nullptr ? device->StatusArea().FiscalState : 0;
  if (fiscalState == kFiscalStateIntervention) {
    // The rates the printer holds go first, without their values.
    char existing[kMatrixTaxTableEntries * 7 + 1] = {};
    size_t n = 0;
    for (int i = 0; i < kMatrixTaxTableEntries; ++i) {
      const char* entry = replyFields.taxTable[i];
      if (Blank(entry, 3) || entry[0] == '\0') continue;
      // Seven characters an entry, the same width as an entry with its value: "T01" becomes "T01"
      // and four blanks.
      std::snprintf(existing + n, sizeof existing - n, "%.3s    ", entry);
      n += 7;
    }
    if (n != 0) SendExpect(kTaxRatesCommand, "\x1B.33%s}", existing);
  }
  char command[400];
  size_t length = static_cast<size_t>(std::snprintf(command, sizeof command, "\x1B.33"));
  // Highest position used so far for each kind, 'T' and 'S'; skipped rates count too.
  int icms = 0;
  int iss = 0;
  const ParameterBlock* parameters = device != nullptr ? device->Parameters() : nullptr;
  const CapacityRecord* capacity = device != nullptr ? &device->StatusArea().capacity : nullptr;
  // The table's count is used only to tell an empty table; all slots are looked at, and those of
  // another kind are passed over.
  for (int e = 0; rates != nullptr && rates->count != 0 && e < TaxRateTable::kCapacity; ++e) {
    const char* text = rates->rates[e];
    const char kind = text[0];
    if (kind != 'T' && kind != 'S') continue;
    char rate[8];
    FormatFixedDecimal(rate, text + 1, 4, 2, 2);
    int& count = kind == 'T' ? icms : iss;
    const int capacityOfKind = capacity == nullptr ? 0
                               : kind == 'T'       ? capacity->IcmsRateCapacity
                                                   : capacity->IssRateCapacity;
    // Without a device both capacities are 0, so no rate gets past this test.
    if (count >= capacityOfKind) continue;
    bool found = false;
    if (parameters != nullptr) {
      const TaxRateTable& known = kind == 'T' ? parameters->icmsRates : parameters->issRates;
      for (int j = 0; j < TaxRateTable::kCapacity && !found; ++j) {
        if (known.rates[j][0] == '\0') continue;
        char knownRate[8];
        // Both sides are compared after the same formatting, so that two spellings of one value
        // still match.
        FormatFixedDecimal(knownRate, known.rates[j] + 1, 4, 2, 2);
        found = std::strcmp(knownRate, rate) == 0;
      }
    }
    // Counted before the skip below, because a rate that is not sent still holds its position.
    ++count;
    // In state 3 only zero rates are left out and known ones are sent again; in other states the
    // known ones are left out.
    const bool zero = std::strcmp(rate, "0000") == 0;
    if ((fiscalState == kFiscalStateIntervention && zero) ||
        (fiscalState != kFiscalStateIntervention && found))
      continue;
    // The printer's entries may be in any order, so the table is scanned again after each step.
    // With T01 and T02 taken, a first new rate tries 1, then 2, and settles on 3; the search goes
    // no further than 15.
    int index = count;
    for (bool taken = true; taken && index < kTaxTableIndexMax;) {
      taken = false;
      for (int i = 0; i < kMatrixTaxTableEntries; ++i) {
        const char* entry = replyFields.taxTable[i];
        if (entry[0] == kind && ParseIntN(entry + 1, 2) == index) taken = true;
      }
      if (taken) ++index;
    }
    // The next rate of this kind must start after the index just given, or it would get the same
    // one; rate "1200" at index 3 is written as "T031200".
    count = index;
    length += static_cast<size_t>(
        std::snprintf(command + length, sizeof command - length, "%c%02d%.4s", kind, index % 100, rate));
  }
  std::snprintf(command + length, sizeof command - length, "}");
  return EndOperation(SendText(kTaxRatesCommand, command));
}

int32_t MatrixProtocol::ProgramPaymentMethods(const PaymentMethodTable* methods) {
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  const char* encoding = device != nullptr ? device->TextEncodingName() : "";
  // Decides whether each name is preceded by an 'S' or 'N' letter, making an entry 16 characters
  // long instead of 15.
  const bool withKind = isModel6400 == 1 || firmwareCode != 0x10;
  char command[400];
  size_t length = static_cast<size_t>(std::snprintf(command, sizeof command, "\x1B.39"));
  int n = 0;
  for (; methods != nullptr && n < PaymentMethodTable::kSlots && n < kPaymentMethodsSent; ++n) {
    const PaymentMethodEntry& entry = methods->entries[n];
    // The first empty or blank name ends the list, so methods after a gap are not sent.
    if (entry.name[0] == '\0' || Blank(entry.name, 15)) break;
    char copied[24];
    CopyText(copied, 23, encoding, "ISO-8859-1", entry.name);
    char name[20];
    AnsiToPrinterText(name, copied, sizeof name);
    if (withKind)
      length += static_cast<size_t>(std::snprintf(command + length, sizeof command - length, "%c%-15.15s",
                                                  entry.kind == kTefCardKind ? 'S' : 'N', name));
    else
      length +=
          static_cast<size_t>(std::snprintf(command + length, sizeof command - length, "%-15.15s", name));
  }
  std::snprintf(command + length, sizeof command - length, "}");
  // Tested before sending, so a table that is too long changes nothing in the printer.
  if (n == kPaymentMethodsSent) return EndOperation(kCodeTableFull);
  return EndOperation(SendText(kPaymentMethodsCommand, command));
}

// Works in three steps: copies the caller's entries, arranges them under group headings in table,
// then sends table in commands of up to 25 lines. Nothing is sent if the arranged list is too
// long.
int32_t MatrixProtocol::ProgramNonFiscalOperations(const NonFiscalTotalizerTable* totalizers) {
  const int32_t begun = BeginOperation(kOperationWaitMs);
  if (!Succeeded(begun)) return begun;
  const uint16_t fiscalState = device != nullptr ? device->StatusArea().FiscalState : 0;
  char flag = fiscalState == kFiscalStateIntervention ? 'S' : 'N';
  const char* encoding = device != nullptr ? device->TextEncodingName() : "";
  TotalizerLine given[kNonFiscalEntries] = {};
  int count = 0;
  bool withHeader = false;
  for (; totalizers != nullptr && count < kNonFiscalEntries; ++count) {
    const NonFiscalTotalizerEntry& entry = totalizers->entries[count];
    if (entry.sign == 0 || entry.name[0] == '\0') break;
    char copied[24];
    CopyText(copied, 23, encoding, "ISO-8859-1", entry.name);
    given[count].kind = entry.sign;
    std::snprintf(given[count].name, sizeof given[count].name, "%-15.15s", copied);
    if (entry.sign == '&') withHeader = true;
  }
  // Records the refusal on the current link, or on link B when there is none, so that it is
  // reported like a printer's answer, and closes the operation.
  auto tableFull = [this]() {
    CommandBase* link = CurrentLink() != nullptr ? CurrentLink() : linkB;
    return EndOperation(link->SetCommandStatus(kNonFiscalCommand, kCodeTableFull, ""));
  };
  // Compares 15 characters, the 14 of the name and one blank, so it matches only names already
  // padded.
  auto isGroupName = [](const char* name) {
    return std::strncmp(name, "_NAO_FISCAIS_1 ", 15) == 0 || std::strncmp(name, "_NAO_FISCAIS_2 ", 15) == 0;
  };
  TotalizerLine table[kNonFiscalEntries + 2] = {};
  int size = 0;
  // When the caller's list already has headings and the state is not 3, only its last entry is
  // sent, under a heading chosen by its sign unless it is a heading itself. A list ending in a '-'
  // entry gives "_NAO_FISCAIS_2" and that entry.
  if (flag == 'N' && withHeader) {
    if (count == kNonFiscalEntries) return tableFull();
    if (count > 0) {
      const TotalizerLine& lastEntry = given[count - 1];
      if (lastEntry.kind != '&') {
        table[size].kind = '&';
        std::snprintf(table[size].name, sizeof table[size].name, "%-15.15s",
                      lastEntry.kind == '-' ? "_NAO_FISCAIS_2" : "_NAO_FISCAIS_1");
        ++size;
      }
      table[size++] = lastEntry;
    }
  } else {
    // Rebuilds the order, '+' entries first; the caller's own '&' lines match neither pass and are
    // replaced by new headings. Entries -A, +B, -C become heading 1, +B, heading 2, -A, -C.
    for (char pass : {'+', '-'}) {
      bool headed = false;
      for (int i = 0; i < count; ++i) {
        if (given[i].kind != pass || isGroupName(given[i].name)) continue;
        // The heading is written with the first entry of its kind, so a kind without entries gets
        // none.
        if (!headed) {
          if (size >= kNonFiscalEntries) return tableFull();
          table[size].kind = '&';
          std::snprintf(table[size].name, sizeof table[size].name, "%-15.15s",
                        pass == '+' ? "_NAO_FISCAIS_1" : "_NAO_FISCAIS_2");
          ++size;
          headed = true;
        }
        if (size >= kNonFiscalEntries) return tableFull();
        table[size++] = given[i];
      }
    }
    // Leaves at most 30 lines, headings included: 29 '+' entries and their heading fit, 30 do not.
    if (size >= kNonFiscalEntries) return tableFull();
  }

  int32_t r = 0;
  int next = 0;
  int sent = 0;
  bool ended = false;
  do {
    char command[512];
    size_t length = static_cast<size_t>(std::snprintf(command, sizeof command, "\x1B.38%c", flag));
    int inCommand = 0;
    while (inCommand < kNonFiscalPerCommand && next < size && sent < kNonFiscalSent) {
      const TotalizerLine& entry = table[next];
      if (entry.name[0] == '\0' || Blank(entry.name, 15) ||
          (entry.kind != '+' && entry.kind != '-' && entry.kind != '&')) {
        ended = true;
        break;
      }
      char name[16];
      AnsiToPrinterText(name, entry.name, sizeof name);
      // Only 14 characters of the name are sent, so a line takes 15 with its kind and 25 lines fit
      // the buffer easily.
      length += static_cast<size_t>(
          std::snprintf(command + length, sizeof command - length, "%c%-14.14s", entry.kind, name));
      ++inCommand;
      ++next;
      ++sent;
    }
    // With exactly 25 lines the second round finds nothing and stops here, keeping the first
    // result. An empty table has next at 0 and still sends one command without lines.
    if (inCommand == 0 && next != 0) break;  // nothing left for a further command
    std::snprintf(command + length, sizeof command - length, "}");
    r = SendText(kNonFiscalCommand, command);
    // A command that is not full was the last one; a failed one stops the rest, and its code
    // becomes the result.
    if (!Succeeded(r) || inCommand < kNonFiscalPerCommand) break;
    // Only the first command may carry 'S'; those that follow continue the same table.
    flag = 'N';
  } while (!ended);
  return EndOperation(r);
}
