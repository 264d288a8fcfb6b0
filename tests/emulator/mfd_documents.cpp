// The emulated MFD printer's day documents and programming: the tables it is programmed with
// (tax rates, payment forms, non-fiscal totalisers, management-report titles), the linked
// vouchers with their reprint, second copy and reversal, the non-fiscal receipt's adjustments,
// cancellations and close (an outgoing totaliser closes without a payment), the management
// report opened by its title, and the openings refused while a Z reduction is pending.
#include <cctype>
#include <cstdio>

#include "mfd_printer.h"

namespace emulator {

namespace {

// Only spaces are cut, not tabs or line ends. The early return covers text of nothing but spaces:
// there the first search gives npos, and substr from npos would throw.
std::string Trimmed(const std::string& text) {
  size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  size_t b = text.find_last_not_of(' ');
  return text.substr(a, b - a + 1);
}

std::string Upper(std::string text) {
  // The cast to unsigned char matters because toupper is undefined for negative values, which a
  // plain char can hold for bytes above 0x7F.
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

bool SameName(const std::string& a, const std::string& b) {
  return Upper(Trimmed(a)) == Upper(Trimmed(b));
}

// Digits with an optional comma before decimals ("10,50", "5") in hundredths; false when it
// does not read.
bool Hundredths(const std::string& text, int64_t* out) {
  int64_t integer = 0, fraction = 0;
  int decimals = 0;
  bool comma = false, digit = false;
  for (char c : Trimmed(text)) {
    // Dots are skipped as thousands separators, so "1.234,56" reads as 123456. Signs and inner
    // spaces fail the digit test below, so the result is never negative.
    if (c == '.') continue;
    if (c == ',') {
      if (comma) return false;
      comma = true;
      continue;
    }
    if (!isdigit(static_cast<unsigned char>(c))) return false;
    digit = true;
    if (!comma) {
      integer = integer * 10 + (c - '0');
      // The cap keeps the later multiplication by 100 far inside 64 bits, however many digits
      // come.
      if (integer > 1000000000000LL) return false;
    } else if (decimals < 2) {
      fraction = fraction * 10 + (c - '0');
      ++decimals;
    }
  }
  // Empty text or a lone comma holds no digit and is refused, while ",5" reads as 50.
  if (!digit) return false;
  // Missing decimals are filled up with zeros: "10,5" has the fraction 5 after one decimal,
  // becomes 50 here and gives 1050.
  for (; decimals < 2; ++decimals) fraction *= 10;
  *out = integer * 100 + fraction;
  return true;
}

// A tax-rate field of command 32: an optional two-digit position, 'T' or 'S', the rate with
// its comma and the percent sign ("T18,00%", "02S5,00%"). The rate as four digits ("1800").
bool RateField(const std::string& field, char* kind, int* position, std::string* digits) {
  std::string f = field;
  *position = 0;
  // The position is taken only when both leading characters are digits. Without one it stays 0,
  // which command 32 reads as "next free place".
  if (f.size() > 2 && isdigit(static_cast<unsigned char>(f[0])) &&
      isdigit(static_cast<unsigned char>(f[1]))) {
    *position = (f[0] - '0') * 10 + (f[1] - '0');
    f = f.substr(2);
  }
  if (f.size() < 3 || (f[0] != 'T' && f[0] != 'S') || f.back() != '%') return false;
  *kind = f[0];
  int64_t value = 0;
  // The letter and the percent sign are cut off before reading. "S5,00%" leaves "5,00", reads as
  // 500 and is written "0500" below. The range 1 to 9999 keeps the rate above zero, below 100 %
  // and within four digits.
  if (!Hundredths(f.substr(1, f.size() - 2), &value) || value <= 0 || value >= 10000) return false;
  char text[8];
  snprintf(text, sizeof text, "%04lld", static_cast<long long>(value));
  *digits = text;
  return true;
}

}  // namespace

// Brings the per-entry totals and counters to the length of the configured tables. Amounts stay by
// index: entries added start at 0, and those past a shortened table's end are lost. Each
// programming command calls this after replacing its table, since other code indexes the totals by
// table position.
void MfdPrinter::FitStateToTables() {
  state_.icmsRateTotals.resize(config_.icmsRates.size(), 0);
  state_.issRateTotals.resize(config_.issRates.size(), 0);
  state_.paymentTotals.resize(config_.paymentMethods.size(), 0);
  state_.paidPerMethod.resize(config_.paymentMethods.size(), 0);
  state_.nonFiscalTotals.resize(config_.nonFiscalNames.size(), 0);
  state_.nonFiscalCounters.resize(config_.nonFiscalNames.size(), 0);
  state_.reportCounters.resize(config_.reportNames.size(), 0);
}

// Returns true when the command was dealt with here and reply is filled in, and false when the
// caller has to carry it out, with reply untouched. Some cases check the state first and then hand
// the work to Run, correcting the counts around it. Refusals come in two kinds, wrongState for the
// moment and badField for the data.
bool MfdPrinter::RunDocumentCommand(int command, const std::vector<std::string>& f, Reply* reply) {
  MfdState& s = state_;
  const Reply wrongState{'-', kMfdCodeWrongState, ""};
  const Reply badField{'-', kMfdCodeBadField, ""};
  const Reply done{'+', 0, ""};
  const bool open = s.documentKind != kMfdNoDocument;
  const bool nonFiscal = s.documentKind == kMfdNonFiscalVoucher;
  // The totaliser an entry of the non-fiscal receipt went to (its name), -1 when none.
  auto totaliserOf = [&](const MfdItem& item) -> int {
    // The match goes by name without regard to case or outer spaces, and the first totaliser of
    // that name wins.
    for (size_t i = 0; i < config_.nonFiscalNames.size(); ++i) {
      if (SameName(config_.nonFiscalNames[i], item.code)) return static_cast<int>(i);
    }
    return -1;
  };
  auto outgoing = [&](int totaliser) {
    // The bounds test also covers -1 from totaliserOf, so an entry without a known totaliser does
    // not count as outgoing.
    return totaliser >= 0 && static_cast<size_t>(totaliser) < config_.nonFiscalSigns.size() &&
           config_.nonFiscalSigns[static_cast<size_t>(totaliser)] == '-';
  };
  // The item a field names (empty or 0: the last one), null when there is none.
  auto itemOf = [&](const std::string& text) -> MfdItem* {
    if (s.items.empty()) return nullptr;
    int64_t number = 0;
    // Item numbers count from 1, so "003" means items[2]. Empty text leaves the number at 0 and
    // picks the last item. The pointer goes into s.items and holds only while that vector is not
    // resized.
    for (char c : Trimmed(text)) {
      if (!isdigit(static_cast<unsigned char>(c))) return nullptr;
      number = number * 10 + (c - '0');
    }
    if (number == 0) return &s.items.back();
    if (number > static_cast<int64_t>(s.items.size())) return nullptr;
    return &s.items[static_cast<size_t>(number - 1)];
  };

  switch (command) {
    // ---- a pending Z reduction: no document opens until the day is closed
    case 1:
    case 20:
      if (s.fiscalState == 2) {
        *reply = wrongState;
        return true;
      }
      break;
    case 16:
      // Command 16 lifts the pending state only with no document open, then returns false so that
      // the caller still does the command's own work.
      if (!open && s.fiscalState == 2) s.fiscalState = 0;
      return false;

    // ---- programming: only with no document open
    case 32: {
      // Rates are programmed while the day has no sale since the last reduction.
      if (open || s.grandTotal != s.dayStartGrandTotal) {
        *reply = wrongState;
        return true;
      }
      // The new tables are built aside and assigned after the last check, so a refused field
      // leaves the old rates whole. An empty field list clears both tables.
      std::vector<std::string> icms, iss;
      for (const std::string& field : f) {
        char kind = 0;
        int position = 0;
        std::string digits;
        if (!RateField(field, &kind, &position, &digits)) {
          *reply = badField;
          return true;
        }
        std::vector<std::string>& table = kind == 'T' ? icms : iss;
        // A given position must be the next place in the field's own table, as ICMS and ISS count
        // separately. After "T18,00%" the field "02T12,00%" fits, but "02S5,00%" as the first S
        // rate is refused.
        if (position != 0 && position != static_cast<int>(table.size()) + 1) {
          *reply = badField;
          return true;
        }
        table.push_back(digits);
      }
      if (static_cast<int>(icms.size()) > config_.icmsCapacity ||
          static_cast<int>(iss.size()) > config_.issCapacity) {
        *reply = badField;
        return true;
      }
      config_.icmsRates = icms;
      config_.issRates = iss;
      FitStateToTables();
      *reply = done;
      return true;
    }
    case 36: {
      if (open || f.size() % 2 != 0 || static_cast<int>(f.size() / 2) > config_.paymentCapacity) {
        *reply = open ? wrongState : badField;
        return true;
      }
      std::vector<std::string> names;
      // Fields come in pairs, and only the second of each is kept, as the name. The form's number
      // is its place in the list, which command 50 later counts from 1.
      for (size_t i = 0; i + 1 < f.size(); i += 2) {
        if (Trimmed(f[i + 1]).empty()) {
          *reply = badField;
          return true;
        }
        names.push_back(Trimmed(f[i + 1]));
      }
      config_.paymentMethods = names;
      FitStateToTables();
      *reply = done;
      return true;
    }
    case 37: {
      if (open || static_cast<int>(f.size()) > config_.nonFiscalCapacity) {
        *reply = open ? wrongState : badField;
        return true;
      }
      std::vector<std::string> names;
      std::vector<char> signs;
      for (const std::string& field : f) {
        if (field.size() < 2 || (field[0] != '+' && field[0] != '-' && field[0] != '&')) {
          *reply = badField;
          return true;
        }
        // Of the three signs only '-' marks an outgoing totaliser; '&' is stored as '+'.
        signs.push_back(field[0] == '-' ? '-' : '+');
        names.push_back(Trimmed(field.substr(1)));
      }
      config_.nonFiscalNames = names;
      config_.nonFiscalSigns = signs;
      FitStateToTables();
      *reply = done;
      return true;
    }
    case 42: {
      if (open || static_cast<int>(f.size()) > config_.reportCapacity) {
        *reply = open ? wrongState : badField;
        return true;
      }
      std::vector<std::string> names;
      for (const std::string& field : f) {
        // Only trailing spaces are cut; leading ones stay and count toward the 15 characters. For
        // a blank title the search gives npos, npos + 1 wraps to 0, and the name comes out empty
        // and is refused.
        const std::string name = field.substr(0, field.find_last_not_of(' ') + 1);
        if (name.empty() || name.size() > 15) {
          *reply = badField;
          return true;
        }
        names.push_back(name);
      }
      config_.reportNames = names;
      FitStateToTables();
      *reply = done;
      return true;
    }

    // ---- the management report by its title
    case 43: {
      if (s.fiscalState == 2 || open) {
        *reply = wrongState;
        return true;
      }
      const std::string title = f.empty() ? "" : f[0];
      for (size_t i = 0; i < config_.reportNames.size(); ++i) {
        if (!SameName(config_.reportNames[i], title)) continue;
        *reply = Run(43, f);
        // The counts move only after a successful opening. For the first title the two steps
        // cancel out.
        if (reply->kind == '+' && !s.reportCounters.empty()) {
          // Run counts every report as the first one: the count moves to the title's own.
          --s.reportCounters[0];
          ++s.reportCounters[i];
        }
        return true;
      }
      *reply = badField;
      return true;
    }

    // ---- the linked vouchers
    case 51:
    case 53:
      // A reprint needs the last closed voucher to be of the matching kind, which command 7
      // records.
      if (open || s.lastVoucherKind != (command == 51 ? kMfdCreditDebitVoucher : kMfdReversalVoucher)) {
        *reply = wrongState;
        return true;
      }
      ++(command == 51 ? s.voucherReprints : s.reversalReprints);
      *reply = done;
      return true;
    case 52:
      // Once a reversal voucher has been closed, lastVoucherKind no longer names a credit or debit
      // voucher, so a second reversal of the same voucher is refused here.
      if (open || s.fiscalState == 2 || s.lastVoucherKind != kMfdCreditDebitVoucher) {
        *reply = wrongState;
        return true;
      }
      *reply = Run(52, f);
      return true;
    case 28:
      // One second copy goes with each voucher: the flag set below blocks another until command 7
      // closes the next voucher and clears it.
      if (open || s.lastVoucherKind == kMfdNoDocument || s.secondCopyPrinted) {
        *reply = wrongState;
        return true;
      }
      s.secondCopyPrinted = true;
      *reply = done;
      return true;

    // ---- the close: vouchers remembered, an outgoing non-fiscal receipt needs no payment
    case 7: {
      // Taken before Run(7), because the check after it needs the kind of the document that was
      // open.
      const int kind = s.documentKind;
      if (nonFiscal) {
        // An empty receipt does not pass as outgoing. Cancelled items are ignored, but a single
        // live item of an incoming or unknown totaliser makes payment necessary.
        bool allOutgoing = !s.items.empty();
        for (const MfdItem& item : s.items)
          allOutgoing = allOutgoing && (item.cancelled || outgoing(totaliserOf(item)));
        // The exception holds in the item phase only: after a subtotal adjustment the phase is
        // totalled, and even an outgoing receipt then has to be paid.
        if (s.phase != kMfdPhasePaid && !(allOutgoing && s.phase == kMfdPhaseItems)) {
          *reply = wrongState;
          return true;
        }
        // The receipt's subtotal adjustment lands on the non-fiscal adjustment totals.
        if (s.subtotalAdjustment > 0) s.nonFiscalSurcharges += s.subtotalAdjustment;
        // The adjustment is negative for a discount, so subtracting it raises the discount total:
        // -50 adds 50. It is then zeroed so that it is not counted again.
        if (s.subtotalAdjustment < 0) s.nonFiscalDiscounts -= s.subtotalAdjustment;
        s.subtotalAdjustment = 0;
        s.phase = kMfdPhasePaid;
      }
      *reply = Run(7, f);
      if (reply->kind == '+' && (kind == kMfdCreditDebitVoucher || kind == kMfdReversalVoucher)) {
        s.lastVoucherKind = kind;
        s.secondCopyPrinted = false;
      }
      return true;
    }
    case 50: {
      // A voucher names a programmed payment form.
      int64_t method = 0;
      // The number is read with the amount reader, which gives hundredths: "2" and "2,00" become
      // 200 and then 2, while "2,50" leaves a remainder and is refused. The field is checked
      // before the state, so a bad form gets badField even with a document open.
      if (f.empty() || !Hundredths(f[0], &method) || method % 100 != 0) {
        *reply = badField;
        return true;
      }
      method /= 100;
      if (method < 1 || method > static_cast<int64_t>(s.paidPerMethod.size())) {
        *reply = badField;
        return true;
      }
      if (open || s.fiscalState == 2) {
        *reply = wrongState;
        return true;
      }
      *reply = Run(50, f);
      return true;
    }

    // ---- the item adjustments' cancellation (fiscal and non-fiscal receipts)
    case 69: {
      if ((s.documentKind != kMfdFiscalReceipt && !nonFiscal) || s.phase != kMfdPhaseItems) {
        *reply = wrongState;
        return true;
      }
      MfdItem* item = itemOf(f.empty() ? "" : f[0]);
      int64_t code = -1;
      // The code is also read in hundredths, so the limit of 300 stands for code 3.
      if (item == nullptr || f.size() < 2 || !Hundredths(f[1], &code) || code % 100 != 0 || code > 300) {
        *reply = badField;
        return true;
      }
      code /= 100;
      // 1 the surcharge, 2 the discount, 0 and 3 both.
      const int64_t surcharge = code == 2 ? 0 : item->surcharge;
      const int64_t discount = code == 1 ? 0 : item->discount;
      // Nothing is left to cancel when the chosen adjustments are already zero, so repeating the
      // command is refused.
      if (item->cancelled || surcharge + discount == 0) {
        *reply = wrongState;
        return true;
      }
      item->surcharge -= surcharge;
      item->discount -= discount;
      if (nonFiscal) {
        s.nonFiscalSurcharges -= surcharge;
        s.nonFiscalDiscounts -= discount;
      } else {
        s.icmsTotalisers[0] -= surcharge;
        s.icmsTotalisers[1] -= discount;
        // The item's net adjustment is booked back: a surcharge of 200 and a discount of 50, both
        // cancelled, book -150. The grand total falls by the surcharge alone; a cancelled discount
        // does not change it.
        Book(*item, discount - surcharge);
        s.grandTotal -= surcharge;
      }
      *reply = done;
      return true;
    }

    // ---- the non-fiscal receipt's item adjustments, cancellations and subtotal
    case 3:
    case 4: {
      // Adjustments of other documents are left to the caller.
      if (!nonFiscal) return false;
      MfdItem* item = itemOf(f.size() > 1 ? f[1] : "");
      if (s.phase != kMfdPhaseItems || item == nullptr || item->cancelled) {
        *reply = item == nullptr ? badField : wrongState;
        return true;
      }
      std::string amountText = f.empty() ? "" : Trimmed(f[0]);
      const bool percent = !amountText.empty() && amountText.back() == '%';
      if (percent) amountText.pop_back();
      int64_t amount = 0;
      if (!Hundredths(amountText, &amount) || amount <= 0) {
        *reply = badField;
        return true;
      }
      // The percentage is in hundredths too, hence the division by 10000: "10%" reads as 1000, and
      // on an item of 2000 gives 200. It is taken from the item's plain total, without earlier
      // adjustments, and fractions are cut off.
      if (percent) amount = item->total * amount / 10000;
      // A discount must leave the item above zero, counting its earlier adjustments. With a total
      // of 1000, a surcharge of 100 and a discount of 50, the new discount may be 1049 at most.
      if (command == 4 && amount >= item->total + item->surcharge - item->discount) {
        *reply = badField;
        return true;
      }
      (command == 3 ? item->surcharge : item->discount) += amount;
      (command == 3 ? s.nonFiscalSurcharges : s.nonFiscalDiscounts) += amount;
      *reply = done;
      return true;
    }
    case 5: {
      if (!nonFiscal) return false;
      MfdItem* item = itemOf(f.empty() ? "" : f[0]);
      if (s.phase != kMfdPhaseItems || item == nullptr || item->cancelled) {
        *reply = item == nullptr ? badField : wrongState;
        return true;
      }
      const int totaliser = totaliserOf(*item);
      // The totaliser holds the plain item total and the adjustments have totals of their own, so
      // each is taken back separately. The cancellation total gets the net value: 1000 with a
      // surcharge of 100 and a discount of 50 adds 1050.
      if (totaliser >= 0) s.nonFiscalTotals[static_cast<size_t>(totaliser)] -= item->total;
      s.nonFiscalSurcharges -= item->surcharge;
      s.nonFiscalDiscounts -= item->discount;
      s.nonFiscalCancellations += item->total + item->surcharge - item->discount;
      // The item stays in the list with its mark, so the numbers of the other items do not shift.
      item->cancelled = true;
      char data[8];
      snprintf(data, sizeof data, "%03d", item->number);
      *reply = {'+', 0, data};
      return true;
    }
    case 54:
    case 55: {
      if (!nonFiscal) return false;
      // The totalled phase is allowed too, so a second adjustment can follow the first; it
      // replaces it, as the value is assigned and not added.
      if (s.phase != kMfdPhaseItems && s.phase != kMfdPhaseTotalled) {
        *reply = wrongState;
        return true;
      }
      int64_t amount = 0;
      if (f.empty() || !Hundredths(f[0], &amount) || amount <= 0 ||
          (command == 55 && amount >= DocumentGross())) {
        *reply = badField;
        return true;
      }
      // One signed field holds either adjustment, positive for a surcharge and negative for a
      // discount. It reaches the non-fiscal totals only when command 7 closes the receipt.
      s.subtotalAdjustment = command == 54 ? amount : -amount;
      s.phase = kMfdPhaseTotalled;
      *reply = done;
      return true;
    }
    default:
      break;
  }
  // Reached by commands not listed above and by 1 and 20 when no reduction is pending; the caller
  // carries them out.
  return false;
}

}  // namespace emulator
