// The paper of the emulated MFD printer: each accepted command turned into the lines the printer
// would print for it, in 48 columns of Windows-1252 text.
#include "mfd_paper.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "mfd_printer.h"

namespace emulator {
namespace {

// Printer command numbers that print something.
constexpr int kOpenReceipt = 1;
constexpr int kSellItem = 2;
constexpr int kItemSurcharge = 3;
constexpr int kItemDiscount = 4;
constexpr int kCancelItem = 5;
constexpr int kPayment = 6;
constexpr int kCloseDocument = 7;
constexpr int kCancelDocument = 8;
constexpr int kConsumerId = 12;
constexpr int kReduction = 16;
constexpr int kOpenNonFiscal = 20;
constexpr int kNonFiscalItem = 21;
constexpr int kDocumentText = 25;
constexpr int kOpenReport = 43;
constexpr int kSubtotalSurcharge = 54;
constexpr int kSubtotalDiscount = 55;
constexpr int kSubtotal = 64;

// SYN: the printer's attribute sequence; it and the byte after it print nothing.
constexpr char kSyn = 0x16;

// Pads with zeros up to the width but never cuts: Digits(7, 3) gives "007", and Digits(1234, 3)
// gives "1234".
std::string Digits(int value, int width) {
  char text[16];
  snprintf(text, sizeof text, "%0*d", width, value);
  return text;
}

// A quantity in thousandths: "2" when whole, else "0,750".
std::string Quantity(int64_t milli) {
  char text[32];
  if (milli % 1000 == 0) {
    snprintf(text, sizeof text, "%lld", static_cast<long long>(milli / 1000));
  } else {
    snprintf(text, sizeof text, "%lld,%03lld", static_cast<long long>(milli / 1000),
             static_cast<long long>(milli % 1000));
  }
  return text;
}

// A unit price in thousandths of the currency: two decimals unless the third is used.
std::string Price(int64_t milli) {
  // Grouping dots appear in the two-decimal form alone: 1234560 prints as "1.234,56", but 1234567
  // as "1234,567".
  if (milli % 10 == 0) return MfdPaperAmount(milli / 10);
  char text[32];
  snprintf(text, sizeof text, "%lld,%03lld", static_cast<long long>(milli / 1000),
           static_cast<long long>(milli % 1000));
  return text;
}

// The state keeps the clock as an offset in seconds from the host's time. gmtime_r splits the sum
// as UTC, so the host's time zone does not shift what is printed.
std::string ClockText(const MfdState& state) {
  time_t now = time(nullptr) + static_cast<time_t>(state.clockOffsetSeconds);
  struct tm parts;
  gmtime_r(&now, &parts);
  char text[64];
  snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", parts.tm_mday, parts.tm_mon + 1,
           parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

// Methods count from 1. A number outside the configured table still gets a name: method 0 prints
// as "FORMA 00".
std::string PaymentName(const MfdConfig& config, int method) {
  if (method >= 1 && method <= static_cast<int>(config.paymentMethods.size()))
    return config.paymentMethods[static_cast<size_t>(method - 1)];
  return "FORMA " + Digits(method, 2);
}

// Reads an amount with ',' before the decimals, ignoring dots and blanks: "1.234,5" gives 123450.
// Decimals after the second are dropped, not rounded. A foreign character returns early and leaves
// *cents as it was, so callers set it to 0 first.
bool ParseCents(const std::string& text, int64_t* cents) {
  int64_t whole = 0, fraction = 0;
  int fractionDigits = 0;
  bool comma = false, any = false;
  for (char c : text) {
    if (c == ',') {
      comma = true;
    } else if (c >= '0' && c <= '9') {
      any = true;
      if (!comma) {
        whole = whole * 10 + (c - '0');
      } else if (fractionDigits < 2) {
        fraction = fraction * 10 + (c - '0');
        ++fractionDigits;
      }
    } else if (c != '.' && c != ' ') {
      return false;
    }
  }
  while (fractionDigits++ < 2) fraction *= 10;
  *cents = whole * 100 + fraction;
  return any;
}

}  // namespace

std::string MfdPaperAmount(int64_t cents) {
  // The sign is taken off before dividing, because -97 / 100 is 0 and the minus of "-0,97" would
  // be lost.
  bool negative = cents < 0;
  uint64_t value = negative ? static_cast<uint64_t>(-cents) : static_cast<uint64_t>(cents);
  std::string whole = std::to_string(value / 100);
  // Dots go in from right to left so that the positions still to come stay valid: "1234567"
  // becomes "1234.567", then "1.234.567".
  for (size_t at = whole.size(); at > 3; at -= 3) whole.insert(at - 3, ".");
  char fraction[8];
  snprintf(fraction, sizeof fraction, ",%02u", static_cast<unsigned>(value % 100));
  return (negative ? "-" : "") + whole + fraction;
}

// Longer text is cut at column 48, not wrapped. One byte is one column, which holds because the
// text is in a single-byte code page.
void MfdPaper::Add(const std::string& line) {
  lines_.push_back(line.size() > kMfdPaperColumns ? line.substr(0, kMfdPaperColumns) : line);
}

// Puts one text at the left edge and one at the right. The right one, mostly an amount, is kept
// whole and the left one gives way, keeping at least one blank between them: with 7 characters on
// the right, the left gets at most 40.
void MfdPaper::Pair(const std::string& left, const std::string& right) {
  if (right.empty()) return Add(left);
  size_t room = kMfdPaperColumns > right.size() ? kMfdPaperColumns - right.size() : 0;
  std::string l = left.size() >= room ? left.substr(0, room > 0 ? room - 1 : 0) : left;
  Add(l + std::string(kMfdPaperColumns - l.size() - right.size(), ' ') + right);
}

void MfdPaper::Centred(const std::string& text) {
  // "CUPOM FISCAL" has 12 characters, so it gets (48 - 12) / 2 = 18 blanks before it. Text of 48
  // or more gets none, and Add cuts it.
  size_t pad = text.size() < kMfdPaperColumns ? (kMfdPaperColumns - text.size()) / 2 : 0;
  Add(std::string(pad, ' ') + text);
}

void MfdPaper::Rule(char c) {
  Add(std::string(kMfdPaperColumns, c));
}

// Runs on the state after the command, so coo already counts the document being opened.
void MfdPaper::Header(const MfdConfig& config, const MfdState& state, const std::string& title) {
  Rule('=');
  Centred(config.brand + " " + config.modelName);
  Pair(ClockText(state), "COO:" + Digits(state.coo, 6));
  Rule();
  Centred(title);
}

void MfdPaper::Footer(const MfdConfig& config, const MfdState& state) {
  Rule();
  // crz counts the reductions already made, so a document carries the number the next one will
  // take: "CRZ:0001" before the first.
  Pair("FAB: " + config.fabrication, "CRZ:" + Digits(state.crz + 1, 4));
}

// The receipt's subtotal, its adjustment and the total, once per receipt.
void MfdPaper::Totals(const MfdState& state) {
  // Payments and subtotal commands both lead here, and the flag lets the first one print. Opening
  // a receipt or Clear resets it.
  if (totalPrinted_) return;
  totalPrinted_ = true;
  int64_t gross = 0;
  for (const MfdItem& item : state.items) {
    // Net amount of the items still standing, the same sum as MfdPrinter::DocumentGross. Items of
    // 10,00 with a 1,00 discount and an adjustment of -200 print 9,00, -2,00 and 7,00.
    if (!item.cancelled) gross += item.total + item.surcharge - item.discount;
  }
  Pair("SUBTOTAL R$", MfdPaperAmount(gross));
  if (state.subtotalAdjustment < 0) Pair("DESCONTO R$", MfdPaperAmount(state.subtotalAdjustment));
  if (state.subtotalAdjustment > 0) Pair("ACR\xC9SCIMO R$", MfdPaperAmount(state.subtotalAdjustment));
  Pair("TOTAL R$", MfdPaperAmount(gross + state.subtotalAdjustment));
}

// A message as the library sends it: lines split at LF, attribute sequences left out.
void MfdPaper::Message(const std::string& text) {
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == kSyn) {
      // Skips the byte after SYN too. With SYN as the last byte the index just passes the end and
      // the loop stops.
      ++i;
    } else if (c == '\n') {
      // An empty line is added as well, so blank lines in the message stay on the paper.
      Add(line);
      line.clear();
    } else if (static_cast<unsigned char>(c) >= 0x20) {
      line += c;
      // A full line goes out at once, so longer text wraps here before Add could cut it.
      if (line.size() == kMfdPaperColumns) {
        Add(line);
        line.clear();
      }
    }
  }
  if (!line.empty()) Add(line);
}

// Expects a command that was accepted and has already run. The earlier document kind comes
// separately because closing or cancelling has by then reset the one in the state.
void MfdPaper::Print(int command, const std::vector<std::string>& f, int documentKindBefore,
                     const MfdConfig& config, const MfdState& s) {
  auto field = [&](size_t n) { return n < f.size() ? f[n] : std::string(); };
  switch (command) {
    case kConsumerId:
      // Nothing is printed yet: the number waits for the next receipt, which prints it once and
      // clears it.
      consumerId_ = field(0);
      break;
    case kOpenReceipt:
      totalPrinted_ = false;
      Header(config, s, "CUPOM FISCAL");
      Pair("CCF:" + Digits(s.ccf, 6), "");
      if (!consumerId_.empty()) Add("CPF/CNPJ consumidor: " + consumerId_);
      consumerId_.clear();
      // The literal is split after \xD3 because a hex escape takes every hex digit that follows,
      // and the D of "DIGO" is one.
      Add("ITEM C\xD3" "DIGO        DESCRI\xC7\xC3O");
      Add("QTD. x UNIT\xC1RIO                ST       VALOR R$");
      Rule();
      break;
    case kSellItem:
      if (!s.items.empty()) {
        // The sale has already been booked, so the last item is the one just sold.
        const MfdItem& item = s.items.back();
        Add(Digits(item.number, 3) + " " + item.code + " " + item.description);
        Pair("    " + Quantity(item.quantityMilli) + " x " + Price(item.priceMilli) + "   " + item.taxCode,
             MfdPaperAmount(item.total));
      }
      break;
    case kItemSurcharge:
    case kItemDiscount: {
      int64_t cents = 0;
      std::string amount = field(0);
      bool percent = !amount.empty() && amount.back() == '%';
      if (percent) amount.pop_back();
      std::string what = command == kItemSurcharge ? "    acr\xE9scimo item" : "    desconto item";
      if (percent && ParseCents(amount, &cents)) what += " " + MfdPaperAmount(cents) + "%";
      // The amount itself is the item's last adjustment, as the printer booked it.
      int64_t booked = 0;
      if (!s.items.empty()) {
        const MfdItem* item = &s.items.back();
        long number = std::strtol(field(1).c_str(), nullptr, 10);
        // Item numbers count from 1. A missing or unreadable field gives 0 and leaves the last
        // item chosen.
        if (number >= 1 && number <= static_cast<long>(s.items.size())) item = &s.items[static_cast<size_t>(number - 1)];
        booked = command == kItemSurcharge ? item->surcharge : -item->discount;
      }
      Pair(what, MfdPaperAmount(booked));
      break;
    }
    case kCancelItem:
      for (auto it = s.items.rbegin(); it != s.items.rend(); ++it) {
        if (!it->cancelled) continue;
        Pair("    cancelado item " + Digits(it->number, 3), MfdPaperAmount(-(it->total + it->surcharge - it->discount)));
        break;
      }
      break;
    case kSubtotal:
    case kSubtotalSurcharge:
    case kSubtotalDiscount:
      Rule();
      Totals(s);
      break;
    case kPayment: {
      // A non-fiscal voucher prints its payments without a subtotal and total.
      if (documentKindBefore == kMfdFiscalReceipt) {
        if (!totalPrinted_) Rule();
        Totals(s);
      }
      int64_t cents = 0;
      ParseCents(field(1), &cents);
      Pair(PaymentName(config, s.lastPaymentMethod), MfdPaperAmount(cents));
      if (!field(2).empty()) Add("  " + field(2));
      // The payment that covers the total is the last one accepted, so the change is printed once.
      if (s.phase == kMfdPhasePaid && s.change > 0) Pair("TROCO R$", MfdPaperAmount(s.change));
      break;
    }
    case kCloseDocument:
      Rule();
      Message(field(0));
      if (documentKindBefore == kMfdManagementReport) Centred("FIM DO RELAT\xD3RIO");
      Footer(config, s);
      Add("");
      break;
    case kCancelDocument:
      // With no document open, the cancellation is a document of its own and needs a header.
      // Otherwise the mark goes on the document already on the paper.
      if (documentKindBefore == kMfdNoDocument) {
        Header(config, s, "CUPOM FISCAL CANCELADO");
        Pair("COO do cupom: " + Digits(s.coo - 1, 6), "");
      } else {
        Rule();
        Centred("CANCELADO");
      }
      Footer(config, s);
      Add("");
      break;
    case kOpenNonFiscal:
      Header(config, s, "COMPROVANTE N\xC3O FISCAL");
      break;
    case kNonFiscalItem: {
      int64_t cents = 0;
      ParseCents(field(1), &cents);
      Pair(field(0), MfdPaperAmount(cents));
      break;
    }
    case kOpenReport:
      Header(config, s, "RELAT\xD3RIO GERENCIAL");
      Rule();
      break;
    case kDocumentText:
      Message(field(0));
      break;
    case kReduction: {
      Header(config, s, "REDU\xC7\xC3O Z");
      // The reduction has already raised crz, so it prints its own number without the + 1 of
      // Footer.
      Pair("CRZ:" + Digits(s.crz, 4), "CRO:" + Digits(s.cro, 3));
      Pair("GRANDE TOTAL R$", MfdPaperAmount(s.grandTotal));
      Rule();
      Add("FAB: " + config.fabrication);
      Add("");
      break;
    }
    default:
      break;
  }
}

// Unlike Message, this neither wraps nor filters: lines end at LF, CR is dropped, and Add cuts
// what passes column 48.
void MfdPaper::PrintReading(const std::string& text) {
  Rule('=');
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      // The printer pads its titles to the width; the paper keeps no trailing blanks.
      while (!line.empty() && line.back() == ' ') line.pop_back();
      Add(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) Add(line);
  Add("");
}

std::string MfdPaper::Text() const {
  std::string all;
  for (const std::string& line : lines_) all += line + "\r\n";
  return all;
}

// Also forgets a consumer number still waiting for its receipt.
void MfdPaper::Clear() {
  lines_.clear();
  consumerId_.clear();
  totalPrinted_ = false;
}

}  // namespace emulator
