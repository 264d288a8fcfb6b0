// The emulated MFD printer's commands: the sale, non-fiscal, report and query paths, the register
// replies with their fixed widths, and the readings sent back as data blocks.
#include "mfd_printer.h"

#include <cstdlib>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace emulator {

namespace {

// Status bytes carry bit 7 always; these are the bits the emulator sets.
constexpr uint8_t kStatusBase = 0x80;
constexpr uint8_t kStatusDrawer = 0x04;  // byte 0 bit 2: cash drawer open
constexpr size_t kBlockText = 200;       // characters of a reading per data block

// Left-aligned text of exactly the given width: Pad("ABCDE", 3) gives "ABC" and Pad("A", 3) gives
// "A" with two blanks. The register replies depend on it, since their fields have no separators.
std::string Pad(const std::string& text, size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

std::string Number(int64_t value, size_t width) {
  return MfdDigits(value, width);
}

// Reads a decimal text of the library's forms: ',' before the decimals, '.' grouping digits.
// Returns false when no digit is there or a character is not part of a number.
bool ParseDecimal(const std::string& raw, int decimals, int64_t* out) {
  // The result is scaled by the number of decimals: "1.234,5" with 2 gives 123450, and "3,9" with
  // 0 gives 3. Extra decimals are dropped. Dots are skipped wherever they stand, so "1.5" reads as
  // 15.
  int64_t integer = 0, fraction = 0;
  int fractionDigits = 0;
  bool afterComma = false, digit = false;
  for (char c : raw) {
    // Blanks are accepted only before the first digit; a later one fails the digit test below.
    if (c == ' ' && !digit) continue;
    if (c == '.') continue;
    if (c == ',') {
      if (afterComma) return false;
      afterComma = true;
      continue;
    }
    // A minus sign is refused here as well, so a parsed value is never negative.
    if (!isdigit(static_cast<unsigned char>(c))) return false;
    digit = true;
    if (afterComma) {
      if (fractionDigits < decimals) {
        fraction = fraction * 10 + (c - '0');
        ++fractionDigits;
      }
    } else {
      integer = integer * 10 + (c - '0');
      // The limit leaves room for the scaling: 1000000000000 with three decimals is 10^15, well
      // within 64 bits.
      if (integer > 1000000000000LL) return false;
    }
  }
  // On every failure *out stays untouched, which lets callers keep a default in it.
  if (!digit) return false;
  for (; fractionDigits < decimals; ++fractionDigits) fraction *= 10;
  int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  *out = integer * scale + fraction;
  return true;
}

std::string Trim(const std::string& text) {
  size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  size_t b = text.find_last_not_of(' ');
  return text.substr(a, b - a + 1);
}

// "1800" -> "T18,00" (or 'S' for ISS): the rate text the library compares tax codes with.
std::string RateText(char kind, const std::string& digits) {
  // The padding guarantees four characters, so both cuts below stay inside the text even for a
  // shorter rate.
  std::string d = Pad(digits, 4);
  return std::string(1, kind) + d.substr(0, 2) + "," + d.substr(2, 2);
}

}  // namespace

// Fixed-width digits for the replies. A value too wide keeps its low digits, as a counter rolling
// over would: 12345 in width 4 gives "2345". A negative value becomes zeros, so callers with
// signed amounts must split off the sign themselves.
std::string MfdDigits(int64_t value, size_t width) {
  if (value < 0) value = 0;
  std::string text = std::to_string(value);
  if (text.size() > width) text = text.substr(text.size() - width);
  return std::string(width - text.size(), '0') + text;
}

// Sizes the running totals to match the configured tables. Other methods index both with the same
// number and do not check the totals' size, so the tables must not grow later without them.
MfdPrinter::MfdPrinter(const MfdConfig& config) : config_(config) {
  state_.icmsRateTotals.assign(config_.icmsRates.size(), 0);
  state_.issRateTotals.assign(config_.issRates.size(), 0);
  state_.paymentTotals.assign(config_.paymentMethods.size(), 0);
  state_.nonFiscalTotals.assign(config_.nonFiscalNames.size(), 0);
  state_.nonFiscalCounters.assign(config_.nonFiscalNames.size(), 0);
  state_.reportCounters.assign(config_.reportNames.size(), 0);
  state_.paidPerMethod.assign(config_.paymentMethods.size(), 0);
}

std::string MfdPrinter::ProbeAnswer() const {
  // ".+C" at 0..2, '1' at 6, '}' at 127; position 124 outside 'A'..'F' names the MFD family.
  std::string text = ".+C0001";
  // The 7 characters before it plus 117 make 124, which puts "MFD" at 124 and the closing brace at
  // 127.
  text += Pad(config_.modelName + " " + config_.fabrication, 117);
  text += "MFD}";
  return text;
}

// Arms a refusal for the next count commands, or only for those numbered onlyCommand when that is
// not negative. Execute answers them with this code and status without running them. A null status
// stands for the plain base bytes, and bit 7 is set in any case.
void MfdPrinter::RefuseNext(int count, int code, const uint8_t status[5], int onlyCommand) {
  refuseCount_ = count;
  refuseCode_ = code;
  refuseCommand_ = onlyCommand;
  for (int i = 0; i < 5; ++i)
    refuseStatus_[i] = static_cast<uint8_t>(status ? (status[i] | 0x80) : kStatusBase);
}

// Counts register reads only: ReadRegisters uses up one per call, and other commands do not look
// at it.
void MfdPrinter::BusyNext(int count) {
  busyCount_ = count;
}

// For the next count register reads, the letter is left out of the replies while the closing '+'
// reply still comes. The count goes down per read, even if the letter was not asked for.
void MfdPrinter::OmitRegister(char letter, int count) {
  omitLetter_ = letter;
  omitCount_ = count;
}

// Only cro moves. An open document, its items and the totals survive the power cycle.
void MfdPrinter::PowerCycle() {
  ++state_.cro;
}

// Sum of the items not cancelled, each with its own surcharge and discount but before the subtotal
// adjustment. An item of 1000 with a discount of 100 adds 900.
int64_t MfdPrinter::DocumentGross() const {
  int64_t sum = 0;
  for (const MfdItem& item : state_.items) {
    if (!item.cancelled) sum += item.total + item.surcharge - item.discount;
  }
  return sum;
}

int64_t MfdPrinter::DocumentSubtotal() const {
  return DocumentGross() + state_.subtotalAdjustment;
}

// Never negative: what is paid beyond the subtotal is change, not a debt.
int64_t MfdPrinter::DocumentDue() const {
  int64_t due = DocumentSubtotal() - state_.paid;
  return due > 0 ? due : 0;
}

std::string MfdPrinter::ClockText() const {
  time_t now = time(nullptr) + static_cast<time_t>(state_.clockOffsetSeconds);
  struct tm parts;
  gmtime_r(&now, &parts);
  char text[64];
  snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", parts.tm_mday, parts.tm_mon + 1,
           parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

// Builds the closing reply of a command: sequence byte, two command digits, kind, four code
// digits, the letters for fiscal state and document kind, five status bytes, then the data. The
// status therefore sits at bytes 10 to 14, and Execute overwrites it there for a forced refusal.
Bytes MfdPrinter::Header(uint8_t seq, int command, char kind, int code, const std::string& data) const {
  char head[16];
  // The remainders keep the numbers at their two and four digits, so the fields after them do not
  // move.
  snprintf(head, sizeof head, "%02d%c%04d%c%c", command % 100, kind, code % 10000, 'A' + state_.fiscalState,
           'A' + state_.documentKind);
  Bytes out;
  out.push_back(seq);
  out.insert(out.end(), head, head + strlen(head));
  // Each byte starts with just bit 7. The drawer bit is set here, and the two calls below get the
  // same array to work on.
  uint8_t status[5] = {kStatusBase, kStatusBase, kStatusBase, kStatusBase, kStatusBase};
  if (state_.drawerOpen) status[0] |= kStatusDrawer;
  AddStatusFaults(state_, status);
  ChequeStatusBits(status);
  out.insert(out.end(), status, status + 5);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The mask for a register asked for without a number. Where the masks are sums of bits, 7 means
// the parts 1, 2 and 4. Letters not listed get 0, which does no harm to those whose data ignores
// the mask.
int MfdPrinter::DefaultMask(char letter) {
  switch (letter) {
    case 'A':
      return 7;
    case 'B':
    case 'C':
    case 'D':
    case 'E':
    case 'H':
      return 15;
    case 'F':
      return 3;
    case 'G':
      return 64;
    case 'I':
      return 63;
    case 'J':
      return 2;
    case 'K':
      return 2;
    case 'L':
      return 31;
    case 'M':
      return 32;
    case 'N':
      return 7;
    case 'R':
      return 3;
    case 'U':
      return 7;
    default:
      return 0;
  }
}

// Returns the data of one register. For most letters each bit of the mask adds a part, lowest bit
// first, and the parts follow each other without separators. A changed width shifts everything
// after it for the reader. An unknown letter gives empty data.
std::string MfdPrinter::RegisterData(char letter, int mask) const {
  const MfdState& s = state_;
  std::string d;
  switch (letter) {
    case 'A':
      if (mask & 1) {
        int64_t icmsSum = 0;
        for (int64_t t : s.icmsRateTotals) icmsSum += t;
        // 18 + 14 + 14 digits. The last number is what the grand total gained since the latest
        // reduction, which stored dayStartGrandTotal.
        d += Number(s.grandTotal, 18) + Number(icmsSum, 14) + Number(s.grandTotal - s.dayStartGrandTotal, 14);
      }
      if (mask & 2) d += Pad(s.lastReduction, 84);
      if (mask & 4) {
        d += "0" + Number(s.cro, 3) + Number(s.crz, 4) + Number(s.gnf, 6) + Number(s.crg, 6) +
             Number(s.ccf, 6) + Number(s.cfd, 6) + Number(s.coo, 6) + Number(s.cdc, 4) + Number(s.nfne, 4) +
             Number(s.cnfc, 4) + Number(s.cfc, 4);
      }
      break;
    case 'B':
      if (mask & 1) d += Number(s.dayChange, 14);  // the day's change total
      if (mask & 14) {
        // The parts repeat per payment method rather than per column: with mask 14 each method
        // gives a kind digit, 21 characters of name and 13 digits of total, 35 in all.
        for (size_t i = 0; i < config_.paymentMethods.size() && i < 21; ++i) {
          // The table of kinds may be shorter than the list of methods; a method without a kind
          // reports 0.
          if (mask & 2) d += std::to_string(i < s.paymentKinds.size() ? s.paymentKinds[i] % 10 : 0);
          if (mask & 4) d += Pad(config_.paymentMethods[i], 21);
          if (mask & 8) d += Number(s.paymentTotals[i], 13);
        }
      }
      break;
    case 'C':
      if (mask & 1)
        d += Number(s.nonFiscalSurcharges, 13) + Number(s.nonFiscalDiscounts, 13) +
             Number(s.nonFiscalCancellations, 13);
      if (mask & 14) {
        for (size_t i = 0; i < config_.nonFiscalNames.size() && i < 31; ++i) {
          if (mask & 2) d += Number(s.nonFiscalTotals[i], 13);
          // The table entry as the printer keeps it: the sign byte, then the name.
          if (mask & 4) {
            const char sign = i < config_.nonFiscalSigns.size() ? config_.nonFiscalSigns[i] : '+';
            d += std::string(1, sign) + Pad(config_.nonFiscalNames[i], 19);
          }
          if (mask & 8) d += Number(s.nonFiscalCounters[i], 4);
        }
      }
      break;
    case 'D':
    case 'E': {
      // Both letters share one layout, 'D' over the ICMS tables and 'E' over the ISS ones.
      bool iss = letter == 'E';
      const int64_t* totalisers = iss ? s.issTotalisers : s.icmsTotalisers;
      const std::vector<std::string>& rates = iss ? config_.issRates : config_.icmsRates;
      const std::vector<int64_t>& totals = iss ? s.issRateTotals : s.icmsRateTotals;
      if (mask & 1) {
        // Twelve fixed totalisers of 13 digits. 0 to 2 take surcharges, discounts and
        // cancellations; 3 to 11 are the ones Sell picks for codes starting with F, N and I.
        for (int i = 0; i < 12; ++i) d += Number(totalisers[i], 13);
      }
      if (mask & 14) {
        for (size_t i = 0; i < rates.size() && i < 40; ++i) {
          if (mask & 2) d += Number(totals[i], 13);
          if (mask & 4) d += Pad(rates[i], 4);
          // Numbered from 1, the form in which Sell accepts a two-digit tax code for an ICMS rate.
          if (mask & 8) d += Number(static_cast<int64_t>(i) + 1, 2);
        }
      }
      break;
    }
    case 'F':
      if (mask & 3) {
        for (size_t i = 0; i < config_.reportNames.size() && i < 31; ++i) {
          if (mask & 1) d += Pad(config_.reportNames[i], 26);
          if (mask & 2) d += Number(s.reportCounters[i], 4);
        }
      }
      break;
    case 'G':
      // The mask is not read as bits here: 1 to 12 and 64 all give the same text, other values
      // give none.
      if ((mask >= 1 && mask <= 12) || mask == 64) {
        // The user number, then the identification text: the CNPJ, the state registration and
        // the municipal registration at its positions 0, 21 and 42.
        d += "01" + Pad(s.userCnpj, 21) + Pad(s.userIe, 21) + Pad(s.userIm, 26) + "S" + Pad("000000000000", 21) +
             Number(0, 18) + Pad("0001", 4) + Pad("LIAISON", 21);
      }
      break;
    case 'H':
      if (mask & 1) d += Pad("R$", 11) + Pad("", 11) + Pad("", 11);
      // Shop and terminal numbers (command 30), the extra decimal, the ISS discount and the
      // third flag of command 29; the cliché lines (command 31); the non-taxed totalizers (58).
      if (mask & 2)
        d += Pad(s.shopNumber, 4) + " " + Pad(s.terminalNumber, 3) + " " + std::string(1, s.extraDecimal) +
             std::string(1, s.issDiscount) + std::string(1, s.parameterFlag);
      if (mask & 4) d += Pad(s.clicheCompany, 71) + Pad(s.clicheTrade, 71) + Pad(s.clicheAddress, 71) + Pad("", 210);
      if (mask & 8)
        for (int n : s.nonTaxed) d += std::to_string(n % 10);
      break;
    case 'I':
      if (mask & 1) {
        d += Pad(config_.brand, 21) + Pad(config_.modelName, 21) + Pad(config_.printerType, 8) +
             Pad(config_.fabrication, 22) + Pad("", 9) + std::string(1, config_.modelLetter);
      }
      if (mask & 2)
        d += Pad("MF EMULADA", 27) + Number(s.grandTotal, 18) + " " + Pad("001", 3) + Pad("0001", 4) +
             Pad("", 42);
      if (mask & 4) d += Pad("", 16);
      // The 19 characters of the clock plus two for the daylight-saving mark, so the length is 21
      // either way.
      if (mask & 8) d += ClockText() + (s.daylightSaving ? "V " : "  ");
      if (mask & 16) d += "000000000000000";
      if (mask & 32) d += "01" + Pad(config_.fabrication, 43);
      break;
    case 'J':
      // 2: the version in use; any other mask: the list of versions, here the one version.
      d += Pad(config_.firmware, 30);
      break;
    case 'K':
      if (mask == 2)
        d += Pad("0123456789", 11);
      else
        d += Pad("0123456789", 32);
      break;
    case 'L': {
      // Null when there are no items; the fields below then report zeros and blanks. Closing a
      // document keeps its items, so the last item can still be read until another document is
      // opened.
      const MfdItem* last = s.items.empty() ? nullptr : &s.items.back();
      if (mask & 1) {
        // The document word (the kind letter), the phase digit (1 selling, 2 totalled or paying,
        // 3 paid) with the document's COO while one is open, the item count, then the five
        // amounts: the document's sales, the subtotal, the amount still to pay, the amount paid
        // and the change.
        const bool open = s.documentKind != kMfdNoDocument;
        // The COO field is six blanks while no document is open, which keeps the amounts after it
        // at the same positions.
        d += std::string(1, static_cast<char>('A' + s.documentKind)) +
             std::string(1, static_cast<char>('0' + (open ? s.phase : 0))) +
             (open ? Number(s.coo, 6) : Pad("", 6)) + Number(static_cast<int64_t>(s.items.size()), 4) +
             Number(DocumentGross(), 13) + Number(DocumentSubtotal(), 13) + Number(DocumentDue(), 13) +
             Number(s.paid, 13) + Number(s.change, 13);
      }
      if (mask & 2) {
        char qty[48];
        // Eight digits, five for whole units and three for thousandths: 1500 gives "00001500".
        int64_t q = last ? last->quantityMilli : 0;
        snprintf(qty, sizeof qty, "%05lld%03lld", static_cast<long long>(q / 1000),
                 static_cast<long long>(q % 1000));
        // The last item, three counters with two amounts, the payment kind digit, then the last
        // payment (method and amount) and the subtotal adjustments: the surcharge and the
        // discount, their totals, and a sixth amount this printer keeps at zero.
        const int64_t surcharge = s.subtotalAdjustment > 0 ? s.subtotalAdjustment : 0;
        // The signed adjustment becomes two non-negative fields, since Number would turn a
        // discount of -200 into zeros.
        const int64_t discount = s.subtotalAdjustment < 0 ? -s.subtotalAdjustment : 0;
        d += Number(last ? last->number : 0, 4) + Pad(last ? last->code : "", 26) + Pad(qty, 8) +
             Number(last ? last->total : 0, 12) + Number(0, 4) + Number(0, 12) + Number(0, 4) +
             Number(0, 12) + Number(0, 4) + "0" + Number(s.lastPaymentMethod, 2) +
             Number(s.lastPaymentAmount, 13) + Number(surcharge, 13) + Number(discount, 13) +
             Number(surcharge, 13) + Number(discount, 13) + Number(0, 13);
      }
      if (mask & 4) {
        d += Number(DocumentSubtotal(), 13) + "00000" + "0" + "0" +
             std::string(1, static_cast<char>('A' + s.documentKind)) +
             std::string(1, static_cast<char>(s.documentKind == kMfdFiscalReceipt
                                                  ? 'B'
                                                  : (s.documentKind == kMfdNonFiscalVoucher ? 'C' : 'A')));
      }
      // Three two-digit words after two digits: the last voucher (4 once a reversal voucher is
      // opened), the copy state (2 once the voucher's second copy was printed: a reprint may take
      // its place) and one this printer keeps at zero.
      if (mask & 8) {
        const bool reversal = s.documentKind == kMfdReversalVoucher || s.lastVoucherKind == kMfdReversalVoucher;
        d += "00" + Number(reversal ? 4 : 0, 2) + Number(s.secondCopyPrinted ? 2 : 0, 2) + "00";
      }
      if (mask & 16) {
        for (size_t i = 0; i < config_.paymentMethods.size() && i < 21; ++i)
          d += Number(s.paidPerMethod[i], 13);
      }
      break;
    }
    case 'M':
      if (mask == 1 || mask == 2 || mask == 4) d += "00000000000000000000000000A000000";
      break;
    case 'N':
      if (mask & 1) d += Pad("", 21);
      if (mask & 2) d += Pad(s.applicationId, 121);
      if (mask & 4) {
        d += Number(static_cast<int64_t>(config_.paymentMethods.size()), 2) +
             Number(config_.paymentCapacity, 2) + "00" + Number(config_.nonFiscalCapacity, 2) + "00" +
             Number(config_.reportCapacity, 2) + Number(static_cast<int64_t>(config_.icmsRates.size()), 2) +
             Number(config_.icmsCapacity, 2) + Number(static_cast<int64_t>(config_.issRates.size()), 2) +
             Number(config_.issCapacity, 2) + "SSS S";
      }
      break;
    case 'O':
    case 'P':
      // widths 3 3 2 2 2 2 2 2 2 3 2 3 3 2 3 1, then the bank name
      d += "001001"
           "01010101010101"
           "001"
           "01"
           "001001"
           "01"
           "001"
           "1" +
           Pad("BANCO EMULADO", 20);
      break;
    case 'o':
    case 'p':
      d += "000100010001000100010001000100010001000100010001000100010001" + std::string("1") +
           Pad("BANCO EMULADO", 20);
      break;
    case 'Q':
    case 'T':
      // Here the mask is an item number, not a set of bits. Numbers are unique within a document,
      // so at most one item matches, and 0 or an unknown number gives empty data.
      for (const MfdItem& item : s.items) {
        if (item.number != mask) continue;
        char qty[48];
        snprintf(qty, sizeof qty, "%05lld%03lld", static_cast<long long>(item.quantityMilli / 1000),
                 static_cast<long long>(item.quantityMilli % 1000));
        // The unit price goes out in cents, dropping its third decimal: 3459 thousandths are sent
        // as 345. The last field is the item's net amount.
        d += Pad(item.code, 26) + Pad(qty, 8) + Number(item.priceMilli / 10, 12) + Number(item.discount, 12) +
             Number(item.total + item.surcharge - item.discount, 12);
      }
      break;
    case 'R':
      // Flag d[13]: the printer has a cutter.
      if (mask & 1) d += std::string(13, '0') + (config_.hasCutter ? "1" : "0") + std::string(22, '0');
      if (mask & 2) d += Pad("EMULADA", 35) + " " + "00000000" + "0048" + "040" + "048" + "000000";
      break;
    case 'S':
      d += Pad("MFD EMULADA", 47) + "000" + Number(config_.mfdMegabytes, 4) + " " +
           Number(s.mfdUsedBytes, 9) + Number(s.memory.mfdSecondPartSize, 9) + Pad("", 127);
      break;
    case 'U':
      if (mask & 1) d += Pad("", 70);
      if (mask & 2) d += "0SS" + Pad("", 29);
      if (mask & 4) d += Pad(config_.serialSettings, 6);
      break;
    default:
      break;
  }
  return d;
}

// Answers command 34. The selection is a run of letters, each with an optional decimal mask, such
// as "A1D14Q". Each register gives a reply of its own, and a '+' reply closes the set.
std::vector<Bytes> MfdPrinter::ReadRegisters(uint8_t seq, const std::string& selection) {
  std::vector<Bytes> replies;
  // A busy answer replaces the whole set and leaves before the cheque station is advanced.
  if (busyCount_ > 0) {
    --busyCount_;
    replies.push_back(Header(seq, 34, '-', kMfdCodeBusy, ""));
    return replies;
  }
  AdvanceChequeStation();
  // Taken once at the start, so the omission holds for the whole selection even if the letter
  // comes up several times.
  bool omitting = omitCount_ > 0;
  size_t i = 0;
  while (i < selection.size()) {
    char letter = selection[i++];
    if (!isalpha(static_cast<unsigned char>(letter))) continue;
    bool hasNumber = false;
    int number = 0;
    while (i < selection.size() && isdigit(static_cast<unsigned char>(selection[i]))) {
      hasNumber = true;
      number = number * 10 + (selection[i++] - '0');
      // Capped while reading: a long run of digits cannot overflow, and the mask fits the four
      // digits of the reply head.
      if (number > 9999) number = 9999;
    }
    if (omitting && letter == omitLetter_) continue;
    std::vector<int> masks;
    // Without a number, 'Q' stands for every item not cancelled and 'T' for every cancelled one,
    // each in its own reply.
    if ((letter == 'Q' || letter == 'T') && !hasNumber) {
      for (const MfdItem& item : state_.items) {
        if (item.cancelled == (letter == 'T')) masks.push_back(item.number);
      }
      // With no such item there is still one reply, for number 0, and its data is empty.
      if (masks.empty()) masks.push_back(0);
    } else {
      masks.push_back(hasNumber ? number : DefaultMask(letter));
    }
    for (int mask : masks) {
      char head[8];
      snprintf(head, sizeof head, "%04d", mask);
      Bytes reply;
      // A register reply has no code or status bytes: sequence byte, "34", the letter, four mask
      // digits, then the data.
      reply.push_back(seq);
      reply.push_back('3');
      reply.push_back('4');
      reply.push_back(static_cast<uint8_t>(letter));
      reply.insert(reply.end(), head, head + 4);
      std::string data = RegisterData(letter, mask);
      reply.insert(reply.end(), data.begin(), data.end());
      replies.push_back(reply);
    }
  }
  if (omitting) --omitCount_;
  replies.push_back(Header(seq, 34, '+', 0, ""));
  return replies;
}

// Builds the text that either goes to paper or is sent back in blocks. It reads the state as it
// stands, so the caller must raise the counters first if the reading is to show its own number.
std::string MfdPrinter::ReadingText(int command, const std::vector<std::string>& fields) const {
  std::string title;
  switch (command) {
    case 15:
      title = "LEITURA X";
      break;
    case 17:
    case 18:
      title = "LEITURA DA MEMORIA FISCAL";
      break;
    case 19:
      title = "LEITURA DE PARAMETROS";
      break;
    default:
      title = "REPRODUCAO DA FITA-DETALHE";
      break;
  }
  std::string body;
  body += Pad(config_.brand + " " + config_.modelName, 48) + "\r\n";
  body += "FAB: " + config_.fabrication + "\r\n";
  body += std::string(48, '-') + "\r\n";
  body += Pad(title, 48) + "\r\n";
  char line[96];
  snprintf(line, sizeof line, "COO:%06d  CRZ:%04d  CRO:%03d\r\n", state_.coo, state_.crz, state_.cro);
  body += line;
  snprintf(line, sizeof line, "GRANDE TOTAL: %lld,%02lld\r\n",
           static_cast<long long>(state_.grandTotal / 100), static_cast<long long>(state_.grandTotal % 100));
  body += line;
  for (size_t i = 0; i < config_.icmsRates.size(); ++i) {
    int64_t t = state_.icmsRateTotals[i];
    snprintf(line, sizeof line, "%s  %lld,%02lld\r\n", RateText('T', config_.icmsRates[i]).c_str(),
             static_cast<long long>(t / 100), static_cast<long long>(t % 100));
    body += line;
  }
  body += "Leitura emulada com acentua\xE7\xE3o\r\n";
  bool rtf = false;
  // The format comes from a field equal to "RTF", at whatever position it stands.
  for (const std::string& f : fields) rtf = rtf || f == "RTF";
  if (!rtf) return body;
  std::string out = "{\\rtf1\\ansi\\ansicpg1252 ";
  for (char c : body) {
    // CR is dropped and LF alone makes the paragraph mark, so a CR LF pair does not count twice.
    // Backslash and braces are RTF syntax and get a backslash before them. Accented bytes pass as
    // they are, under the code page named in the opening.
    if (c == '\r') continue;
    if (c == '\n')
      out += "\\par\r\n";
    else if (c == '\\' || c == '{' || c == '}')
      (out += '\\') += c;
    else
      out += c;
  }
  return out + "}";
}

// A field "TXT" or "RTF" sends the reading back over the line; without one it goes to the paper
// and only the '+' reply is returned.
std::vector<Bytes> MfdPrinter::Reading(uint8_t seq, int command, const std::vector<std::string>& fields) {
  std::vector<Bytes> replies;
  bool overLine = false;
  for (const std::string& f : fields) overLine = overLine || f == "TXT" || f == "RTF";
  // Raised before the text is built, so the reading prints the number it took itself.
  ++state_.coo;
  ++state_.gnf;
  if (!overLine) paper_.PrintReading(ReadingText(command, fields));
  if (overLine) {
    std::string text = ReadingText(command, fields);
    // Blocks hold up to 200 characters: a text of 450 goes out as 200, 200 and 50.
    for (size_t at = 0; at < text.size(); at += kBlockText) {
      Bytes block;
      block.push_back(seq);
      block.push_back(static_cast<uint8_t>('0' + command / 10));
      block.push_back(static_cast<uint8_t>('0' + command % 10));
      block.push_back('>');
      block.push_back(static_cast<uint8_t>('0' + blockChar_));
      // The block digit runs from 0 to 9 and starts over. It is a member, so the next reading
      // carries on from here instead of restarting at 0.
      blockChar_ = (blockChar_ + 1) % 10;
      std::string part = text.substr(at, kBlockText);
      block.insert(block.end(), part.begin(), part.end());
      replies.push_back(block);
    }
    // The end of the blocks has its own '!' reply, ahead of the '+' that closes the command.
    replies.push_back(Header(seq, command, '!', kMfdCodeReadingEnd, ""));
  }
  replies.push_back(Header(seq, command, '+', 0, ""));
  return replies;
}

// Adds an amount to the one total the item belongs to: a fixed totaliser if it has one, else its
// rate. Cancellations and discounts pass a negative amount and must use the same item, so that
// they hit the total the sale went to. An item with neither index changes nothing.
void MfdPrinter::Book(MfdItem& item, int64_t amount) {
  if (item.totaliser >= 0) {
    (item.iss ? state_.issTotalisers : state_.icmsTotalisers)[item.totaliser] += amount;
  } else if (item.rateIndex >= 0) {
    (item.iss ? state_.issRateTotals : state_.icmsRateTotals)[item.rateIndex] += amount;
  }
}

// Takes quantity, code, price, tax code, description and an optional rounding mark from fields 0,
// 1, 2, 4, 5 and 6. All refusals come before the first change to the state, so a refused sale
// leaves no trace in the totals.
MfdPrinter::Reply MfdPrinter::Sell(const std::vector<std::string>& f) {
  if (state_.documentKind != kMfdFiscalReceipt || state_.phase != kMfdPhaseItems)
    return {'-', kMfdCodeWrongState, ""};
  // Item numbers are written with three digits, so 999 is the last one that fits.
  if (state_.items.size() >= 999) return {'-', kMfdCodeWrongState, ""};
  MfdItem item;
  if (f.size() < 6 || !ParseDecimal(f[0], 3, &item.quantityMilli) ||
      !ParseDecimal(f[2], 3, &item.priceMilli) || item.quantityMilli <= 0) {
    return {'-', kMfdCodeBadField, ""};
  }
  item.code = f[1];
  item.taxCode = Trim(f[4]);
  item.description = f[5];
  // "A" asks for rounding; anything else, or no field, cuts the total to whole cents.
  bool round = f.size() > 6 && f[6] == "A";
  // A rate may come with its percent sign ("T18,00%"), as the library sends it.
  std::string t = item.taxCode;
  if (t.size() > 1 && (t[0] == 'T' || t[0] == 'S') && t.back() == '%') t.pop_back();
  if (t.empty()) return {'-', kMfdCodeBadField, ""};
  // The S may come first, as in "S5,00", or second, as in "FS1".
  item.iss = t.size() > 1 && (t[0] == 'S' || t[1] == 'S');
  if (t[0] == 'F' || t[0] == 'I' || t[0] == 'N') {
    // The digit after the letters picks one of three totalisers. '1' & 3 is 1, less 1 gives 0, so
    // "F1", "F2" and "F3" give 0, 1 and 2. No digit, or one whose low bits are 0 such as '4',
    // falls to the first.
    int k = (t.size() > (item.iss ? 2u : 1u)) ? ((t[item.iss ? 2 : 1] & 3) - 1) : 0;
    if (k < 0) k = 0;
    // F takes totalisers 3 to 5, N 6 to 8 and I 9 to 11: "N2" lands on 6 + 1 = 7.
    int base = t[0] == 'F' ? 3 : (t[0] == 'N' ? 6 : 9);
    item.totaliser = base + k;
  } else if (t[0] == 'T' || t[0] == 'S') {
    // A rate as "T18,00" or "T1800" (ISS: 'S').
    const std::vector<std::string>& rates = item.iss ? config_.issRates : config_.icmsRates;
    // There is no early exit, so if two configured rates are equal the later one is booked.
    for (size_t i = 0; i < rates.size(); ++i) {
      if (RateText(item.iss ? 'S' : 'T', rates[i]) == t || t.substr(1) == rates[i])
        item.rateIndex = static_cast<int>(i);
    }
    if (item.rateIndex < 0) return {'-', kMfdCodeBadField, ""};
  } else if (t.size() == 2 && isdigit(static_cast<unsigned char>(t[0])) &&
             isdigit(static_cast<unsigned char>(t[1]))) {
    // A two-digit index into the ICMS rates, as register D bit 8 numbers them.
    int index = (t[0] - '0') * 10 + (t[1] - '0') - 1;
    // "01" is the first rate. "00" gives -1 and is refused, as is a number past the table.
    if (index < 0 || index >= static_cast<int>(config_.icmsRates.size())) return {'-', kMfdCodeBadField, ""};
    item.rateIndex = index;
  } else {
    return {'-', kMfdCodeBadField, ""};
  }
  // quantity (3 decimals) x price (3 decimals) has 6 decimals; cents keep 2 of them.
  int64_t product = item.quantityMilli * item.priceMilli;
  int64_t cents = product / 10000;
  // The third and fourth decimals decide the rounding, and an exact 50 goes to the even cent: one
  // unit at 0,125 gives 12 cents and stays, one at 0,135 gives 13 and becomes 14. The last two
  // decimals play no part.
  int dropped = static_cast<int>((product % 10000) / 100);
  if (round && (dropped > 50 || (dropped == 50 && (cents % 100) % 2 == 1))) ++cents;
  item.total = cents;
  // The number is the position in the list plus 1. Later commands find an item by number - 1, so
  // items must never be removed or reordered while the document is kept.
  item.number = static_cast<int>(state_.items.size()) + 1;
  Book(item, item.total);
  state_.grandTotal += item.total;
  state_.items.push_back(item);
  return {'+', 0, ""};
}

// Adds a surcharge to, or takes a discount off, an item already sold. Field 0 is an amount or a
// percentage, field 1 the item number.
MfdPrinter::Reply MfdPrinter::ItemAdjustment(const std::vector<std::string>& f, bool surcharge) {
  if (state_.phase != kMfdPhaseItems || state_.items.empty()) return {'-', kMfdCodeWrongState, ""};
  std::string amountText = f.empty() ? "" : Trim(f[0]);
  MfdItem* item = &state_.items.back();
  int64_t number = 0;
  // A missing, unreadable or zero number keeps the last item; only a number past the list is
  // refused.
  if (f.size() > 1 && ParseDecimal(f[1], 0, &number) && number > 0) {
    if (number > static_cast<int64_t>(state_.items.size())) return {'-', kMfdCodeBadField, ""};
    item = &state_.items[static_cast<size_t>(number - 1)];
  }
  if (item->cancelled) return {'-', kMfdCodeWrongState, ""};
  int64_t amount = 0;
  bool percent = !amountText.empty() && amountText.back() == '%';
  if (percent) amountText.pop_back();
  if (!ParseDecimal(amountText, 2, &amount)) return {'-', kMfdCodeBadField, ""};
  // The percentage was read with two decimals, hence the 10000: 10% is 1000, and on an item of
  // 2500 it gives 250. It is taken on the original total, without earlier adjustments.
  if (percent) amount = item->total * amount / 10000;
  // A discount must leave something of the item: on a net of 500, 499 is accepted and 500 is
  // refused.
  if (!surcharge && amount >= item->total + item->surcharge - item->discount)
    return {'-', kMfdCodeBadField, ""};
  if (surcharge) {
    item->surcharge += amount;
    // The amount counts twice on purpose: in the totaliser for surcharges and in the item's own
    // total, which has to match its net amount.
    state_.icmsTotalisers[0] += amount;
    Book(*item, amount);
    // Only surcharges move the grand total. Discounts and cancellations leave it where it is, so
    // it does not go down.
    state_.grandTotal += amount;
  } else {
    item->discount += amount;
    state_.icmsTotalisers[1] += amount;
    Book(*item, -amount);
  }
  return {'+', 0, ""};
}

MfdPrinter::Reply MfdPrinter::CancelItem(const std::vector<std::string>& f) {
  if (state_.phase != kMfdPhaseItems || state_.items.empty()) return {'-', kMfdCodeWrongState, ""};
  // The last item is the default, used when the number field is missing or empty.
  int64_t number = static_cast<int64_t>(state_.items.size());
  if (!f.empty() && !f[0].empty() && !ParseDecimal(f[0], 0, &number)) return {'-', kMfdCodeBadField, ""};
  if (number < 1 || number > static_cast<int64_t>(state_.items.size())) return {'-', kMfdCodeBadField, ""};
  MfdItem& item = state_.items[static_cast<size_t>(number - 1)];
  if (item.cancelled) return {'-', kMfdCodeWrongState, ""};
  int64_t net = item.total + item.surcharge - item.discount;
  // Takes back the net, not the original total, because surcharges and discounts went through Book
  // too: 1000 less a 100 discount returns 900.
  Book(item, -net);
  state_.icmsTotalisers[2] += net;
  // The item stays in the list, marked, so the numbers of the others remain valid.
  item.cancelled = true;
  char data[8];
  snprintf(data, sizeof data, "%03d", item.number);
  return {'+', 0, data};
}

MfdPrinter::Reply MfdPrinter::Payment(const std::vector<std::string>& f) {
  if (state_.documentKind != kMfdFiscalReceipt && state_.documentKind != kMfdNonFiscalVoucher) {
    return {'-', kMfdCodeWrongState, ""};
  }
  // Needs something sold and a total not yet covered; after full payment only closing or
  // cancelling remains.
  if (state_.phase == kMfdPhaseNone || state_.phase == kMfdPhasePaid || state_.items.empty()) {
    return {'-', kMfdCodeWrongState, ""};
  }
  int64_t method = 0, amount = 0;
  if (f.size() < 2 || !ParseDecimal(f[0], 0, &method) || !ParseDecimal(f[1], 2, &amount) || amount <= 0) {
    return {'-', kMfdCodeBadField, ""};
  }
  if (method < 1 || method > static_cast<int64_t>(config_.paymentMethods.size()))
    return {'-', kMfdCodeBadField, ""};
  // Set even by a partial payment. Sell wants the item phase, so no more items can be added from
  // here on.
  state_.phase = kMfdPhaseTotalled;
  state_.paid += amount;
  // Kept per document as well as per day, so that CancelDocument knows how much to take back from
  // each method.
  state_.paidPerMethod[static_cast<size_t>(method - 1)] += amount;
  state_.paymentTotals[static_cast<size_t>(method - 1)] += amount;
  state_.lastPaymentMethod = static_cast<int>(method);
  state_.lastPaymentAmount = amount;
  // With a subtotal of 1000, a payment of 700 leaves the document open; another 500 makes 1200
  // paid, completes it and gives 200 change.
  if (state_.paid >= DocumentSubtotal()) {
    state_.phase = kMfdPhasePaid;
    state_.change = state_.paid - DocumentSubtotal();
    state_.dayChange += state_.change;
  }
  return {'+', 0, ""};
}

MfdPrinter::Reply MfdPrinter::Close() {
  if (state_.documentKind == kMfdNoDocument) return {'-', kMfdCodeWrongState, ""};
  bool paying = state_.documentKind == kMfdFiscalReceipt || state_.documentKind == kMfdNonFiscalVoucher;
  // A receipt or non-fiscal voucher must be fully paid. Other kinds have no payment and close at
  // any time.
  if (paying && state_.phase != kMfdPhasePaid) return {'-', kMfdCodeWrongState, ""};
  if (paying && state_.subtotalAdjustment != 0) {
    // A subtotal discount or surcharge lands on the adjustment totalisers at the close.
    state_.icmsTotalisers[state_.subtotalAdjustment > 0 ? 0 : 1] +=
        state_.subtotalAdjustment > 0 ? state_.subtotalAdjustment : -state_.subtotalAdjustment;
    // Item surcharges entered the grand total when they were made; the one on the subtotal enters
    // only now, and a discount does not.
    if (state_.subtotalAdjustment > 0) state_.grandTotal += state_.subtotalAdjustment;
  }
  state_.lastReceiptCancellable = state_.documentKind == kMfdFiscalReceipt;
  // Items, payments and change are left in the state: a later cancellation and register L still
  // read them.
  state_.documentKind = kMfdNoDocument;
  state_.phase = kMfdPhaseNone;
  return {'+', 0, ""};
}

// Covers two situations: undoing the receipt just closed, and abandoning the document still open.
MfdPrinter::Reply MfdPrinter::CancelDocument() {
  if (state_.documentKind == kMfdNoDocument) {
    // The receipt just closed can still be cancelled: a cancellation document takes its sale
    // back out of the rates and payments.
    if (!state_.lastReceiptCancellable) return {'-', kMfdCodeWrongState, ""};
    for (MfdItem& item : state_.items) {
      if (item.cancelled) continue;
      Book(item, -(item.total + item.surcharge - item.discount));
      item.cancelled = true;
    }
    // Paid less change is what the receipt came to: 1200 - 200 = 1000. It already includes the
    // subtotal adjustment, which the items do not.
    state_.icmsTotalisers[2] += state_.paid - state_.change;
    for (size_t i = 0; i < state_.paidPerMethod.size(); ++i)
      state_.paymentTotals[i] -= state_.paidPerMethod[i];
    // Without this a second cancellation would subtract the same payments again.
    state_.lastReceiptCancellable = false;
    ++state_.cfc;
    // Cancelling a closed receipt is a document with its own number. Abandoning an open one takes
    // no new number.
    ++state_.coo;
    return {'+', 0, ""};
  }
  if (state_.documentKind == kMfdFiscalReceipt) {
    for (MfdItem& item : state_.items) {
      if (item.cancelled) continue;
      int64_t net = item.total + item.surcharge - item.discount;
      Book(item, -net);
      state_.icmsTotalisers[2] += net;
      item.cancelled = true;
    }
    // Payments may already have been made on the open receipt; they leave the day's totals with
    // it.
    for (size_t i = 0; i < state_.paidPerMethod.size(); ++i)
      state_.paymentTotals[i] -= state_.paidPerMethod[i];
    ++state_.cfc;
  } else if (state_.documentKind == kMfdNonFiscalVoucher) {
    ++state_.cnfc;
  }
  state_.documentKind = kMfdNoDocument;
  state_.phase = kMfdPhaseNone;
  return {'+', 0, ""};
}

MfdPrinter::Reply MfdPrinter::Reduction() {
  if (state_.documentKind != kMfdNoDocument) return {'-', kMfdCodeWrongState, ""};
  // The order matters: counters first, so the record is made with the new numbers, then the
  // record, and only after that the totals are zeroed.
  ++state_.crz;
  ++state_.coo;
  // The first 10 characters of the clock text are the date, dd/mm/yyyy.
  state_.reductionRecords.push_back(MfdReductionRecord(state_, config_, ClockText().substr(0, 10)));
  state_.lastReduction = ClockText();
  // The totals of that receipt are about to be zeroed, so cancelling it later would push the new
  // day's totals below zero.
  state_.lastReceiptCancellable = false;
  // The day's sales in register A are counted from this value; the grand total itself is not
  // reset.
  state_.dayStartGrandTotal = state_.grandTotal;
  for (int64_t& t : state_.icmsRateTotals) t = 0;
  for (int64_t& t : state_.issRateTotals) t = 0;
  for (int i = 0; i < 12; ++i) state_.icmsTotalisers[i] = state_.issTotalisers[i] = 0;
  for (int64_t& t : state_.paymentTotals) t = 0;
  for (int64_t& t : state_.nonFiscalTotals) t = 0;
  state_.nonFiscalSurcharges = state_.nonFiscalDiscounts = state_.nonFiscalCancellations = 0;
  state_.change = 0;
  state_.dayChange = 0;
  return {'+', 0, ""};
}

MfdPrinter::Reply MfdPrinter::NonFiscalOperation(const std::vector<std::string>& f) {
  if (state_.documentKind != kMfdNonFiscalVoucher || state_.phase != kMfdPhaseItems)
    return {'-', kMfdCodeWrongState, ""};
  int64_t amount = 0;
  if (f.size() < 2 || !ParseDecimal(f[1], 2, &amount) || amount <= 0) return {'-', kMfdCodeBadField, ""};
  std::string name = Trim(f[0]);
  for (size_t i = 0; i < config_.nonFiscalNames.size(); ++i) {
    // Blanks around either name do not count, so a padded field still finds its entry.
    if (Trim(config_.nonFiscalNames[i]) != name) continue;
    state_.nonFiscalTotals[i] += amount;
    // Runs from 1 to 9999 and then back to 1, since 9999 % 9999 + 1 is 1. It stays within the four
    // digits of register C.
    state_.nonFiscalCounters[i] = state_.nonFiscalCounters[i] % 9999 + 1;
    // The operation is also kept as an item, because the payment refuses an empty list and the
    // amount due is summed from the items.
    MfdItem item;
    item.number = static_cast<int>(state_.items.size()) + 1;
    item.code = name;
    item.quantityMilli = 1000;
    // Prices are in thousandths: 250 cents become 2500, with a quantity of 1000 for one unit.
    item.priceMilli = amount * 10;
    item.total = amount;
    state_.items.push_back(item);
    return {'+', 0, ""};
  }
  return {'-', kMfdCodeBadField, ""};
}

MfdPrinter::Reply MfdPrinter::Run(int command, const std::vector<std::string>& f) {
  MfdState& s = state_;
  // The common start for every document opened in this method. It refuses while another is open,
  // clears what belongs to the previous document and takes the next coo. Day totals are not
  // touched.
  auto openDocument = [&](int kind) -> Reply {
    if (s.documentKind != kMfdNoDocument) return {'-', kMfdCodeWrongState, ""};
    s.documentKind = kind;
    s.phase = kMfdPhaseItems;
    s.items.clear();
    s.subtotalAdjustment = 0;
    s.paid = 0;
    s.change = 0;
    s.lastPaymentMethod = 0;
    s.lastPaymentAmount = 0;
    for (int64_t& p : s.paidPerMethod) p = 0;
    // Once another document is opened, the previous receipt can no longer be cancelled.
    s.lastReceiptCancellable = false;
    ++s.coo;
    return {'+', 0, ""};
  };
  Reply extra;
  // These two see the command first, and a true result ends it here with their reply, so a case
  // below runs only for what they leave alone.
  if (RunChequeCommand(command, f, &extra)) return extra;
  if (RunExtra(command, f, &extra)) return extra;
  switch (command) {
    case 1: {
      Reply r = openDocument(kMfdFiscalReceipt);
      // The kind's own counter moves only if the document really opened; a refusal changes
      // nothing.
      if (r.kind == '+') ++s.ccf;
      return r;
    }
    case 2:
      return Sell(f);
    case 3:
      return ItemAdjustment(f, true);
    case 4:
      return ItemAdjustment(f, false);
    case 5:
      return CancelItem(f);
    case 6:
      return Payment(f);
    case 7:
      return Close();
    case 8:
      return CancelDocument();
    case 11:
      s.drawerOpen = true;
      return {'+', 0, ""};
    case 16:
      return Reduction();
    case 20: {
      Reply r = openDocument(kMfdNonFiscalVoucher);
      if (r.kind == '+') ++s.gnf;
      return r;
    }
    case 21:
      return NonFiscalOperation(f);
    case 23: {
      int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
      if (f.size() < 2 || sscanf(f[0].c_str(), "%d/%d/%d", &day, &month, &year) != 3 ||
          sscanf(f[1].c_str(), "%d:%d:%d", &hour, &minute, &second) != 3) {
        return {'-', kMfdCodeBadField, ""};
      }
      struct tm parts = {};
      parts.tm_mday = day;
      parts.tm_mon = month - 1;
      parts.tm_year = year - 1900;
      parts.tm_hour = hour;
      parts.tm_min = minute;
      parts.tm_sec = second;
      // Stores the difference from the host's clock, so the set time goes on running. timegm is
      // the counterpart of the gmtime_r in ClockText; mktime would mix in the host's time zone.
      s.clockOffsetSeconds = static_cast<int64_t>(timegm(&parts)) - static_cast<int64_t>(time(nullptr));
      s.daylightSaving = f[1].find('V') != std::string::npos || f[1].find('v') != std::string::npos;
      return {'+', 0, ""};
    }
    case 25:
      // The text itself is not kept in the state; once accepted, it goes to the paper through
      // Print.
      if (s.documentKind == kMfdNoDocument) return {'-', kMfdCodeWrongState, ""};
      return {'+', 0, ""};
    case 35:
      s.daylightSaving = !f.empty() && f[0] == "S";
      return {'+', 0, ""};
    case 39:
      s.applicationId = f.size() > 1 ? f[1] : "";
      return {'+', 0, ""};
    case 40:
      s.applicationId.clear();
      return {'+', 0, ""};
    case 43: {
      Reply r = openDocument(kMfdManagementReport);
      if (r.kind == '+') {
        ++s.crg;
        ++s.gnf;
        if (!s.reportCounters.empty()) ++s.reportCounters[0];
      }
      return r;
    }
    case 50: {
      Reply r = openDocument(kMfdCreditDebitVoucher);
      if (r.kind == '+') ++s.cdc;
      return r;
    }
    case 52:
      return openDocument(kMfdReversalVoucher);
    case 54:
    case 55: {
      if (s.documentKind != kMfdFiscalReceipt ||
          (s.phase != kMfdPhaseItems && s.phase != kMfdPhaseTotalled)) {
        return {'-', kMfdCodeWrongState, ""};
      }
      int64_t amount = 0;
      if (f.empty() || !ParseDecimal(f[0], 2, &amount) || amount <= 0) return {'-', kMfdCodeBadField, ""};
      // Compared with the items alone, without the present adjustment, because the new one
      // replaces it: on 1000, a discount of 999 is the largest accepted.
      if (command == 55 && amount >= DocumentGross()) return {'-', kMfdCodeBadField, ""};
      s.subtotalAdjustment = command == 54 ? amount : -amount;
      s.phase = kMfdPhaseTotalled;
      return {'+', 0, ""};
    }
    case 64:
      if (s.phase != kMfdPhaseItems && s.phase != kMfdPhaseTotalled) return {'-', kMfdCodeWrongState, ""};
      s.phase = kMfdPhaseTotalled;
      return {'+', 0, ""};
    case 68:
      // The adjustment can be dropped only before the first payment, since Payment compares what
      // is paid with the adjusted subtotal.
      if (s.phase != kMfdPhaseTotalled || s.paid != 0) return {'-', kMfdCodeWrongState, ""};
      s.subtotalAdjustment = 0;
      return {'+', 0, ""};
    case 66:
      return {'+', 0, f.empty() ? "" : f[0]};
    case 67: {
      // six settings: the speed second; register U bit 4 shows them back.
      if (f.size() < 6) return {'-', kMfdCodeBadField, ""};
      std::string speed = f[1];
      // Turns the speed into its one-digit code. A speed not listed, such as "0", keeps the digit
      // already in the settings.
      int code = speed == "9600"    ? 1
                 : speed == "19200" ? 2
                 : speed == "38400" ? 3
                 : speed == "57600" ? 4
                 : speed == "115200"
                     ? 5
                     : (config_.serialSettings.size() > 1 ? config_.serialSettings[1] - '0' : 5);
      // One character per setting, which keeps the text at the six characters register U sends,
      // provided no field is empty.
      config_.serialSettings = f[0].substr(0, 1) + std::to_string(code) + f[2].substr(0, 1) +
                               f[3].substr(0, 1) + f[4].substr(0, 1) + f[5].substr(0, 1);
      // The printer listens at the new speed from the next command on.
      uint32_t rate = static_cast<uint32_t>(std::strtoul(speed.c_str(), nullptr, 10));
      // A configured speed of 0 is left alone, and only the five listed speeds take effect.
      if (config_.baud != 0 && (rate == 9600 || rate == 19200 || rate == 38400 || rate == 57600 || rate == 115200))
        config_.baud = rate;
      return {'+', 0, speed == "0" ? "" : speed};
    }
    // These are acknowledged without any change to the state when they get this far.
    case 9:
    case 10:
    case 12:
    case 13:
    case 14:
    case 22:
    case 24:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
    case 33:
    case 36:
    case 37:
    case 38:
    case 41:
    case 42:
    case 46:
    case 47:
    case 49:
    case 51:
    case 53:
    case 56:
    case 57:
    case 58:
    case 59:
    case 60:
    case 61:
    case 62:
    case 63:
    case 69:
      return {'+', 0, ""};
    case 65:
      return ReductionRecords(f);
    default:
      return {'-', kMfdCodeUnknown, ""};
  }
}

// Takes one command from its bytes to its replies: sequence byte, two digits of number, then the
// fields, each after a '|'. Forced refusals come first, then the commands with several replies or
// their own checks, and last the ordinary ones, which give a single reply.
std::vector<Bytes> MfdPrinter::Execute(const Bytes& command) {
  std::vector<Bytes> replies;
  if (IsMemoryRequest(command)) return MemoryBlock(command);
  // Bytes that do not start like a command get no reply at all, not even a refusal.
  if (command.size() < 3 || !isdigit(command[1]) || !isdigit(command[2])) return replies;
  uint8_t seq = command[0];
  int number = (command[1] - '0') * 10 + (command[2] - '0');
  std::string rest(command.begin() + 3, command.end());
  while (!rest.empty() && rest.back() == '\0') rest.pop_back();
  std::vector<std::string> fields;
  // Empty fields are kept, so positions hold: "|a||b" gives "a", "" and "b". Data that does not
  // begin with a bar gives no fields.
  if (!rest.empty() && rest[0] == '|') {
    size_t at = 1;
    for (;;) {
      size_t bar = rest.find('|', at);
      // Command 25 carries document text, where a bar is an ordinary character, so everything
      // after the first bar is one field.
      if (bar == std::string::npos || number == 25) {
        fields.push_back(rest.substr(at));
        break;
      }
      fields.push_back(rest.substr(at, bar - at));
      at = bar + 1;
    }
  }
  // Checked before anything runs, so a forced refusal leaves the printer's state as it was. A
  // command that does not match the armed number does not use up the count.
  if (refuseCount_ > 0 && (refuseCommand_ < 0 || refuseCommand_ == number)) {
    --refuseCount_;
    Bytes reply = Header(seq, number, '-', refuseCode_, "");
    // Byte 10 is where Header puts the first of the five status bytes.
    for (int i = 0; i < 5; ++i) reply[10 + i] = refuseStatus_[i];
    replies.push_back(reply);
    return replies;
  }
  if (number == 34) return ReadRegisters(seq, fields.empty() ? std::string() : fields[0]);
  bool reading = number == 15 || number == 17 || number == 18 || number == 19 || number == 44 || number == 45;
  if (reading) {
    // A reading takes a document number of its own, so it is refused while a document is open.
    if (state_.documentKind != kMfdNoDocument) {
      replies.push_back(Header(seq, number, '-', kMfdCodeWrongState, ""));
      return replies;
    }
    return Reading(seq, number, fields);
  }
  if (number == 59) return StartLogo(seq, fields);
  if (number == 24) return MicrReading(seq, fields);
  if (TableChangeRefused(number, fields)) {
    replies.push_back(Header(seq, number, '-', kMfdCodeWrongState, ""));
    return replies;
  }
  // Saved before the command runs: Close and CancelDocument reset the kind, and the paper needs to
  // know what was closed.
  const int kindBefore = state_.documentKind;
  Reply r;
  // RunDocumentCommand has the first say; Run gets the command only when that returns false.
  if (!RunDocumentCommand(number, fields, &r)) r = Run(number, fields);
  // Refused commands leave nothing on the paper. Printing comes after the run because Print reads
  // the booked items, counters and change from the state.
  if (r.kind == '+') paper_.Print(number, fields, kindBefore, config_, state_);
  replies.push_back(Header(seq, number, r.kind, r.code, r.data));
  return replies;
}

}  // namespace emulator
