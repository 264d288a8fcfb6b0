// What the emulated dot-matrix printer tells about itself: its cheque layouts (one per ESC ".46"
// command), the frames it sends on its own, and the identity the tests compare the library's
// records with. Positions count from the '.' at 0 of a reply.
#include <stdio.h>
#include <stdlib.h>

#include <sstream>

#include "matrix_printer.h"

namespace emulator {

namespace {

constexpr size_t kLayoutSize = 24;

std::string Digits3(int value) {
  char text[8];
  snprintf(text, sizeof text, "%03d", ((value % 1000) + 1000) % 1000);
  return text;
}

}  // namespace

// The cheque layout reply: '+' 'L' at 1..2, "0000" at 3..6, the layout number at 7..9, the bank
// at 10..12 and the layout at 13..36, '}' at 37. A number past the list (or 000) answers bank 000
// and an all-zero layout: the list has ended.
std::string MatrixPrinter::ChequeLayoutReply(const std::string& args) const {
  std::string number = args.size() >= 4 ? args.substr(1, 3) : std::string("000");
  number.resize(3, '0');
  int n = 0;
  for (char c : number) n = n * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
  std::string bank = "000";
  std::string layout(kLayoutSize, '0');
  if (n >= 1 && static_cast<size_t>(n) <= config_.chequeLayouts.size()) {
    const MatrixChequeLayout& held = config_.chequeLayouts[static_cast<size_t>(n) - 1];
    bank = Digits3(held.bank);
    layout = held.layout.substr(0, kLayoutSize);
    layout.resize(kLayoutSize, '0');
  }
  return ".+L0000" + number + bank + layout + "}";
}

std::string MatrixPrinter::IdentityText() const {
  const MatrixConfig& c = config_;
  std::ostringstream out;
  out << "family " << (c.family == MatrixFamily::kR6400 ? "6400" : "4200") << "\nmechanism " << c.mechanism
      << "\nfirmware " << c.firmware << "\nfabrication " << c.fabrication << "\nshop-number " << c.shopNumber
      << "\nuser-cnpj " << c.userCnpj << "\nuser-ie " << c.userIe << "\nuser-im " << c.userIm
      << "\npayment-methods " << c.paymentMethods.size() << "\nnon-fiscal-totalisers "
      << c.nonFiscalNames.size() << "\ncheque-layouts " << c.chequeLayouts.size() << "\n";
  size_t icms = 0, iss = 0;
  for (const MatrixRate& rate : c.rates) (rate.type == 'S' ? iss : icms) += 1;
  out << "icms-rates " << icms << "\niss-rates " << iss << "\n";
  // Each rate as programmed (its number is its place in the printer's list), each payment method
  // (card or not, then its name) and each non-fiscal totaliser (sign, then its name); the names
  // last, as they may hold blanks.
  for (size_t i = 0; i < c.rates.size(); ++i)
    out << "rate-" << i + 1 << " " << c.rates[i].type << " " << c.rates[i].rate << "\n";
  for (size_t i = 0; i < c.paymentMethods.size(); ++i)
    out << "payment-method-" << i + 1 << " " << (IsCardMethod(c, static_cast<int>(i) + 1) ? "card" : "plain")
        << " " << c.paymentMethods[i] << "\n";
  for (size_t i = 0; i < c.nonFiscalNames.size(); ++i)
    out << "non-fiscal-totaliser-" << i + 1 << " "
        << (i < c.nonFiscalSigns.size() ? c.nonFiscalSigns[i] : '+') << " " << c.nonFiscalNames[i] << "\n";
  for (size_t i = 0; i < c.chequeLayouts.size(); ++i)
    out << "cheque-layout-" << i + 1 << " " << c.chequeLayouts[i].bank << " " << c.chequeLayouts[i].layout
        << "\n";
  return out.str();
}

bool MatrixIdentityControl(MatrixPrinter& printer, const std::string& line, std::string* reply) {
  std::istringstream in(line);
  std::string verb, a, b;
  in >> verb >> a >> b;
  if (verb == "cheque-layout" && !a.empty() && b.size() == kLayoutSize) {
    MatrixChequeLayout layout;
    layout.bank = atoi(a.c_str());
    layout.layout = b;
    printer.MutableConfig().chequeLayouts.push_back(layout);
    *reply = "ok\n";
    return true;
  }
  if (verb == "cheque-layouts-clear") {
    printer.MutableConfig().chequeLayouts.clear();
    *reply = "ok\n";
    return true;
  }
  if (verb == "unsolicited" && a.size() >= 3 && a[0] == '.' && a.back() == '}') {
    printer.QueueUnsolicited(a);
    *reply = "ok\n";
    return true;
  }
  if (verb == "identity") {
    *reply = "ok\n" + printer.IdentityText();
    return true;
  }
  return false;
}

}  // namespace emulator
