// The emulated dot-matrix printer's receipt closing with its fields (the card-method mark of the
// R-4200, the additional-receipt mark, the text lines), the additional receipt it prints when
// programmed to, and the control commands and state lines of the receipt model: the ISS part,
// the non-fiscal entries, the card transactions.
#include <sstream>

#include "matrix_printer.h"

namespace emulator {

namespace {

constexpr size_t kClosingLine = 41;  // a line-spacing character and 40 characters
constexpr size_t kClosingLines = 8;
const char kMsgBadParameters[] = "ERRO- PARAMETROS DO COMANDO INVALIDOS";

bool IsMark(char c) {
  return c == 'S' || c == 'N';
}

}  // namespace

// ".12}" closes as it is; ".12" with fields: on the R-4200 first 'S' or 'N' (a card method
// programmed), then 'S' or 'N' (print the additional receipt), then up to eight lines of 41
// characters. The additional receipt follows a fiscal receipt only, and only when the printer is
// programmed for it.
std::string MatrixPrinter::CloseWithFields(const std::string& args) {
  if (args.empty()) return CloseReceipt();
  const size_t marks = config_.family == MatrixFamily::kR4200 ? 2 : 1;
  if (args.size() < marks) return kMsgBadParameters;
  for (size_t i = 0; i < marks; ++i)
    if (!IsMark(args[i])) return kMsgBadParameters;
  const std::string lines = args.substr(marks);
  if (lines.size() % kClosingLine != 0 || lines.size() / kClosingLine > kClosingLines)
    return kMsgBadParameters;
  const bool receipt = state_.document == MatrixDocument::kReceipt;
  std::string refusal = CloseReceipt();
  if (!refusal.empty()) return refusal;
  state_.closingLines = lines;
  if (receipt && args[marks - 1] == 'S' && config_.additionalReceipt) state_.additionalReceipts += 1;
  return "";
}

bool MatrixReceiptControl(MatrixPrinter& printer, const std::string& line, std::string* reply) {
  std::istringstream in(line);
  std::string verb, a, b;
  in >> verb >> a >> b;
  if (verb == "additional-receipt" && (a == "on" || a == "off")) {
    printer.MutableConfig().additionalReceipt = a == "on";
    *reply = "ok\n";
    return true;
  }
  if (verb == "card-method" && (b == "on" || b == "off")) {
    int method = 0;
    for (char c : a) method = c >= '0' && c <= '9' && method < 100 ? method * 10 + (c - '0') : 100;
    if (method < 1 || method > 10) {
      *reply = "error the method is 1 to 10\n";
      return true;
    }
    std::vector<int>& cards = printer.MutableConfig().cardMethods;
    std::vector<int> kept;
    for (int m : cards)
      if (m != method) kept.push_back(m);
    if (b == "on") kept.push_back(method);
    cards = kept;
    *reply = "ok\n";
    return true;
  }
  return false;
}

std::string MatrixReceiptStateText(const MatrixPrinter& printer) {
  const MatrixState& s = printer.State();
  std::ostringstream out;
  out << "iss-gross " << s.issGross << "\niss-item-cancellations " << s.issItemCancellations
      << "\niss-receipt-cancellations " << s.issReceiptCancellations << "\niss-discounts " << s.issDiscounts
      << "\nadditional-receipt " << (printer.Config().additionalReceipt ? 1 : 0) << "\nadditional-receipts "
      << s.additionalReceipts << "\nnon-fiscal-items " << s.nonFiscalItems.size() << "\n";
  for (size_t i = 0; i < s.nonFiscalItems.size(); ++i)
    out << "non-fiscal-item-" << i + 1 << " " << s.nonFiscalItems[i].totaliser << " "
        << s.nonFiscalItems[i].amount << "\n";
  out << "transactions " << s.transactions.size() << "\n";
  for (size_t i = 0; i < s.transactions.size(); ++i) {
    const MatrixTransaction& t = s.transactions[i];
    out << "transaction-" << i + 1 << " " << t.coo << " " << t.method << " " << t.amount << " "
        << (t.fiscal ? 'C' : 'D') << "\n";
  }
  return out.str();
}

}  // namespace emulator
