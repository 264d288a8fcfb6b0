// Register group 29 of the dot-matrix printer into the parameter set and the fiscal-memory users.
// Positions count from the reply's '.' at 0; the register character is at 6.
#include "protocol/matrix_programming_replies.h"

#include <cstdio>
#include <cstring>

#include "protocol/driver_host.h"
#include "protocol/matrix_fields.h"
#include "protocol/matrix_reply_fields.h"
#include "records/device_snapshot.h"
#include "support/text_helpers.h"

namespace {

constexpr int kRegisterCharAt = 6;
// With its attribute a part takes 41 reply characters, so a part at 10 is followed by one at 51,
// and one at 7 by one at 48.
constexpr int kClicheTextLength = 40;
constexpr char kDoubleWidthTag[] = "<ld>";
constexpr int kAddressLimit = 120;
constexpr int kPaymentNameLength = 15;
// One sign and 14 name characters.
constexpr int kNonFiscalEntrySize = 15;
// With this firmware code every named payment method gets kind 2 and the reply's flag characters
// are not looked at.
constexpr uint16_t kFirmwareVariant = 16;
// Rates are appended into the first 15 entries of each table.
constexpr int kRateSearchLimit = 15;
constexpr char kPrinterEncoding[] = "ISO-8859-1";
constexpr char kGtEncodingDefault[] = "PERNAMBUCO";

// Works on one reply during one ReadMatrixProgramming call. The methods are mostly const, yet they
// write through the references into the caller's records; what must survive between registers
// (addressContinues, modeChar) lives in fields, not here.
struct Programming {
  DriverHost& host;
  MatrixReplyFields& fields;
  ParameterBlock& parameters;
  const char* r;

  // A printer text converted into the caller's code page (out holds size bytes).
  void Convert(const char* text, char* out, int32_t size) const {
    // CopyText keeps one byte more than the text needs: convert into room of that, then copy.
    char converted[kMatrixLongReplySize + 2];
    CopyText(converted, sizeof converted, kPrinterEncoding, host.TextEncodingName(), text);
    CopySized(out, static_cast<size_t>(size), converted);
  }

  // A cliché part: the attribute at `at` ('2': double width) and 40 characters of text behind it.
  void Part(int at, char* out, size_t size) const {
    char text[kClicheTextLength + 1];
    MatrixFieldText(r, at + 1, kClicheTextLength, text);
    char converted[kClicheTextLength + 2];
    Convert(text, converted, sizeof converted);
    // The precision holds the text to 40 characters after conversion, so a part is at most 44
    // characters with its tag.
    std::snprintf(out, size, "%s%.40s", r[at] == '2' ? kDoubleWidthTag : "", converted);
  }

  void AppendPart(int at, char* target, size_t size) const {
    char part[sizeof kDoubleWidthTag + kClicheTextLength + 1];
    Part(at, part, sizeof part);
    const size_t used = std::strlen(target);
    // The target must already be a terminated string. One with no room left stays as it is, and a
    // part that fits only partly is cut.
    if (used + 1 < size) std::snprintf(target + used, size - used, "%s", part);
  }

  void RefreshClichePrint() const {
    static_assert(sizeof(ParameterBlock::companyName) + sizeof(ParameterBlock::tradeName) +
                          sizeof(ParameterBlock::address) ==
                      sizeof(ParameterBlock::clichePrint),
                  "the printable copy holds the three cliché lines");
    // Reads on past companyName through tradeName and address, so the three must stay adjacent and
    // in this order; the assertion checks only their sizes. The zero bytes inside each field are
    // copied too, hence a call after every change to one of them.
    std::memcpy(parameters.clichePrint, parameters.companyName, sizeof parameters.clichePrint);
  }

  // An empty tradeName left here is a message to register 2: its first part is then the trade
  // name, not the address.
  void CompanyAndTradeName() const {
    uint8_t* option =
        fields.additionalReceipt != nullptr ? fields.additionalReceipt : host.AdditionalReceiptOption();
    // Position 10 is read twice: compared with 'S' for this option, then as the attribute of the
    // first part.
    if (option != nullptr) *option = r[10] == 'S' ? 1 : 0;
    std::memset(parameters.companyName, 0, sizeof parameters.companyName);
    std::memset(parameters.tradeName, 0, sizeof parameters.tradeName);
    Part(10, parameters.companyName, sizeof parameters.companyName);
    // A blank first line is replaced by the second, so the company name moves up and tradeName
    // stays empty.
    if (MatrixAllAre(parameters.companyName, 0, kClicheTextLength, ' '))
      Part(51, parameters.companyName, sizeof parameters.companyName);
    else
      Part(51, parameters.tradeName, sizeof parameters.tradeName);
    RefreshClichePrint();
  }

  // Relies on register 1 having been read just before, since that clears tradeName. Run twice
  // without it, the second pass would find the name filled by the first and store the same part as
  // address.
  void TradeNameAndAddress() {
    fields.addressContinues = 1;
    std::memset(parameters.address, 0, sizeof parameters.address);
    if (parameters.tradeName[0] == '\0') {
      Part(7, parameters.tradeName, sizeof parameters.tradeName);
      Part(48, parameters.address, sizeof parameters.address);
    } else {
      Part(7, parameters.address, sizeof parameters.address);
      AppendPart(48, parameters.address, sizeof parameters.address);
    }
    parameters.address[kAddressLimit] = '\0';
    RefreshClichePrint();
  }

  // count rate entries of 7 characters from `at`, appended to the ICMS ('T') and ISS ('S')
  // tables and copied, whatever their type, into taxTable from entry `first` on.
  void ReadRates(int at, int count, int first) const {
    for (int i = 0; i < count; ++i) {
      const char* e = r + at + kMatrixRateEntrySize * i;
      // Registers 3, 4 and 5 fill entries 0 to 3, 4 to 10 and 11 to 14, so the table keeps the
      // printer's own order, including entries that are neither 'T' nor 'S'.
      if (first + i < kMatrixTaxTableEntries)
        MatrixFieldText(r, at + kMatrixRateEntrySize * i, kMatrixRateEntrySize, fields.taxTable[first + i]);
      TaxRateTable* table = e[0] == 'T'   ? &parameters.icmsRates
                            : e[0] == 'S' ? &parameters.issRates
                                          : nullptr;
      if (table == nullptr) continue;
      // The first empty rate text marks the free place, so rates pile up across the three
      // registers until FirstRates clears the tables. A full table drops the entry.
      int next = 0;
      while (next < kRateSearchLimit && table->rates[next][0] != '\0') ++next;
      if (next == kRateSearchLimit) continue;
      char index[3];
      MatrixFieldText(r, at + kMatrixRateEntrySize * i + 1, 2, index);
      char whole[3];
      char fraction[3];
      MatrixFieldText(r, at + kMatrixRateEntrySize * i + 3, 2, whole);
      MatrixFieldText(r, at + kMatrixRateEntrySize * i + 5, 2, fraction);
      std::memset(table->indexCodes[next], 0, sizeof table->indexCodes[next]);
      std::memcpy(table->indexCodes[next], index, std::strlen(index));
      // An entry is type, two index digits, two whole digits and two decimals: "T011800" gives
      // index "01" and rate "T18,00".
      std::snprintf(table->rates[next], sizeof table->rates[next], "%c%.2s,%.2s", e[0], whole, fraction);
      ++table->count;
    }
  }

  void FirstRates() {
    // The flag is used up here, otherwise a second reading of register 3 would append the same
    // address part again. That part fills 7 to 47, right before the rates at 48.
    if (fields.addressContinues == 1) {
      fields.addressContinues = 0;
      AppendPart(7, parameters.address, sizeof parameters.address);
      RefreshClichePrint();
    }
    // modeChar walks 'S', 's', 'Y', 'N' through registers 3, 4 and 5. Unless it starts at 'S', the
    // rate tables stay untouched; clearing them without the later registers following would leave
    // them incomplete.
    if (fields.modeChar != 'S') return;
    fields.modeChar = 's';
    parameters.icmsRates.Clear();
    parameters.issRates.Clear();
    ReadRates(48, 4, 0);
  }

  // count payment methods from `at` into the table from entry `first` (flags from flagsAt).
  void ReadPaymentMethods(int at, int count, int first, int flagsAt) const {
    const bool extended = fields.isModel6400 == 1;
    // The R-6400 layout puts a kind character before each name; the other one keeps the kinds
    // together behind the names, at flagsAt.
    const int size = extended ? kPaymentNameLength + 1 : kPaymentNameLength;
    for (int i = 0; i < count; ++i) {
      PaymentMethodEntry& entry = parameters.paymentMethods.entries[first + i];
      const int entryAt = at + size * i;
      const int nameAt = extended ? entryAt + 1 : entryAt;
      uint8_t kind = 0;
      if (extended) {
        kind = r[entryAt] == 'S' ? 2 : 0;
      } else {
        // The lowest bit of the character decides: '1' (0x31) gives 2, '0' (0x30) gives 0.
        kind = fields.firmwareCode == kFirmwareVariant ? 2 : static_cast<uint8_t>(2 * (r[flagsAt + i] & 1));
      }
      char name[kPaymentNameLength + 1];
      MatrixFieldText(r, nameAt, kPaymentNameLength, name);
      char padded[kPaymentNameLength + 1];
      // Padding to 15 characters keeps the blank test below inside the string when the name is
      // shorter.
      std::snprintf(padded, sizeof padded, "%-15.15s", name);
      if (MatrixAllAre(padded, 0, kPaymentNameLength, ' ')) {
        // Only the name is emptied; kind keeps its earlier value, so an unused entry is recognised
        // by its name.
        entry.name[0] = '\0';
        continue;
      }
      entry.kind = kind;
      Convert(padded, entry.name, sizeof entry.name);
    }
  }

  // count non-fiscal totalisers into the table from entry `first`; e is each entry's first
  // character, its sign before it or at it.
  void ReadNonFiscal(int eAt, int count, int first) const {
    for (int i = 0; i < count; ++i) {
      NonFiscalTotalizerEntry& entry = parameters.nonFiscalTotalizers.entries[first + i];
      const int e = eAt + kNonFiscalEntrySize * i;
      if (MatrixAllAre(r, e - 1, kNonFiscalEntrySize, ' ')) {
        entry.name[0] = '\0';
        continue;
      }
      // A sign at e shortens the name to 13 characters from e + 1. Otherwise the sign is taken
      // from e - 1 and the name has 14 from e; both end at e + 13.
      const bool signed0 = r[e] == '+' || r[e] == '-';
      entry.sign = signed0 ? r[e] : r[e - 1];
      char text[kNonFiscalEntrySize];
      MatrixFieldText(r, signed0 ? e + 1 : e, signed0 ? 13 : 14, text);
      char padded[kNonFiscalEntrySize + 1];
      std::snprintf(padded, sizeof padded, "%-14s", text);
      Convert(padded, entry.name, sizeof entry.name);
    }
  }

  // Takes the frame writable because it blanks digits in it before reading the symbol.
  void CurrenciesAndOptions(char* frame) const {
    char text[31];
    MatrixFieldText(frame, 7, 20, text);
    Convert(text, parameters.currencySingular, sizeof parameters.currencySingular);
    MatrixFieldText(frame, 27, 20, text);
    Convert(text, parameters.currencyPlural, sizeof parameters.currencyPlural);
    MatrixFieldText(frame, 47, 30, text);
    Convert(text, parameters.chequeTown, sizeof parameters.chequeTown);
    char option = frame[90];
    if (fields.isModel6400 == 0) {
      option = frame[79];
      // Outside the R-6400 family the option is the rightmost non-space from 80 to 90, and 79 only
      // if all of those are blank. The search must precede the blanking of digits below, which
      // would change what it finds.
      for (int i = 90; i >= 80; --i) {
        if (frame[i] != ' ') {
          option = frame[i];
          break;
        }
      }
      // Digits do not count as a currency symbol: a field of "12  " becomes blank and so yields
      // "R$".
      for (int i = 80; i <= 84; ++i)
        if (frame[i] >= '0' && frame[i] <= '9') frame[i] = ' ';
    }
    if (MatrixAllAre(frame, 80, 4, ' ')) {
      CopySized(parameters.currencySymbol, sizeof parameters.currencySymbol, "R$");
    } else {
      MatrixFieldText(frame, 80, 4, text);
      Convert(text, parameters.currencySymbol, sizeof parameters.currencySymbol);
    }
    // A blank option counts as switched on, like 'S'.
    parameters.issDiscountFlag = (option == ' ' || option == 'S') ? 1 : 0;
  }

  void PayeeAndLegends() const {
    char text[81];
    if (MatrixHas(r, 7, 80)) {
      MatrixFieldText(r, 7, 80, text);
      Convert(text, parameters.chequePayee, sizeof parameters.chequePayee);
    }
    // A blank first legend leaves all three as they were.
    if (MatrixHas(r, 87, 30) && !MatrixAllAre(r, 87, 10, ' ')) {
      char* legends[] = {parameters.cnpjLegend, parameters.ieLegend, parameters.imLegend};
      for (int i = 0; i < 3; ++i) {
        MatrixFieldText(r, 87 + 10 * i, 10, text);
        // The size of cnpjLegend serves for all three, so the other two fields must not be
        // smaller.
        Convert(text, legends[i], sizeof parameters.cnpjLegend);
      }
    }
    // Runs for each register G reply, even one that changed neither payee nor legends.
    CopySized(parameters.gtEncoding, sizeof parameters.gtEncoding, kGtEncodingDefault);
  }

  void User(int u) const {
    // Positions 7 to 65 span the three texts. When they are blank the user's stored record is left
    // alone and noMoreData reports the end of the list.
    if (MatrixAllAre(r, 7, 59, ' ')) {
      fields.noMoreData = 1;
      return;
    }
    DeviceSnapshot* block = host.Snapshot();
    if (block == nullptr) return;
    FiscalMemoryRecord& memory = block->fiscalMemory;
    UserRecord& user = memory.users[u];
    std::memset(&user, 0, sizeof user);
    char* base = reinterpret_cast<char*>(&user);
    char text[21];
    // The text may begin up to two places late; 20 characters from 9 still end at 28, before the
    // second text.
    const int first = r[7] != ' ' ? 7 : r[8] != ' ' ? 8 : 9;
    MatrixFieldText(r, first, 20, text);
    Convert(text, base + 0, 21);
    MatrixFieldText(r, r[29] != ' ' ? 29 : 30, 20, text);
    Convert(text, base + 21, 21);
    MatrixFieldText(r, 50, 16, text);
    Convert(text, base + 42, 17);
    char digits[7];
    MatrixFieldText(r, 66, 6, digits);
    // An incomplete date, like an incomplete time below, leaves its field zeroed by the memset.
    if (std::strlen(digits) == 6) DateTextWithSlashes(digits, base + 127);
    MatrixFieldText(r, 72, 4, digits);
    if (std::strlen(digits) == 4) {
      // The printer sends hours and minutes only: "1430" becomes "143000", which just fits digits
      // with its terminator.
      std::strcat(digits, "00");
      TimeTextWithColons(digits, base + 138);
    }
    // The count is the number of the last user read, however often the users are read again.
    memory.UpdateUserCount();
  }
};

// User writes by byte offset, so a change to the record's layout must be carried over there; this
// check pins the date's offset alone.
static_assert(offsetof(UserRecord, text3) == 127, "the user's date lies at 127, its time at 138");

}  // namespace

void ReadMatrixProgramming(DriverHost& host, MatrixReplyFields& fields, char* reply) {
  ParameterBlock* parameters = host.Parameters();
  if (reply == nullptr || parameters == nullptr) return;
  // Changes the caller's buffer, so the same reply passed in again would be converted twice.
  for (int i = 0; i < kMatrixLongReplySize && reply[i] != '\0'; ++i)
    reply[i] = static_cast<char>(PrinterToAnsiChar(static_cast<uint8_t>(reply[i])));
  char r[kMatrixLongReplySize + 1];
  // The handlers work on this copy, so the digits blanked for register F stay in the caller's
  // reply.
  CopyMatrixFrame(r, reply);
  Programming p{host, fields, *parameters, r};
  const char reg = r[kRegisterCharAt];
  switch (reg) {
    case '1':
      p.CompanyAndTradeName();
      break;
    case '2':
      p.TradeNameAndAddress();
      break;
    case '3':
      p.FirstRates();
      break;
    case '4':
      if (fields.modeChar == 's') {
        fields.modeChar = 'Y';
        p.ReadRates(7, 7, 4);
      }
      break;
    case '5':
      if (fields.modeChar == 'Y') p.ReadRates(7, 4, 11);
      // Ends the rate sequence whether or not rates were taken, so a later register 4 or 5 adds
      // none until modeChar is 'S' again.
      fields.modeChar = 'N';
      // The names end where the flags begin: 35 + 3 * 15 = 80, and for register 6, 7 + 7 * 15 =
      // 112.
      p.ReadPaymentMethods(35, 3, 0, 80);
      break;
    case '6':
      p.ReadPaymentMethods(7, 7, 3, 112);
      break;
    case '7':
      // Sign and 14-character name each: the first sign at 37, the last name ending at 126.
      p.ReadNonFiscal(38, 6, 0);
      break;
    case '8':
      p.ReadNonFiscal(8, 8, 6);
      break;
    case '9':
      p.ReadNonFiscal(8, 8, 14);
      break;
    case 'A':
      p.ReadNonFiscal(8, 8, 22);
      break;
    case 'F':
      p.CurrenciesAndOptions(r);
      break;
    case 'G':
      p.PayeeAndLegends();
      break;
    case 'H':
    case 'I':
    case 'J':
    case 'K':
    case 'L':
      // 'H' to 'L' become users 0 to 4.
      p.User(reg - 'H');
      break;
    default:
      break;
  }
}
