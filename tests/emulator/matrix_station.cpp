// The emulated dot-matrix printer's document station and table programming: the authentication
// (".20", its retry ".26" and the text ".40"), the cheque (its words ".44", the filling ".24",
// the layouts ".45"), the ejection ".25", the magnetic reading ".49", the station options ".50",
// and the programming commands ".30", ".31", ".33", ".38" and ".39". A document is put into the
// station on a script: at once, after a number of asks, or never; a failure script makes the
// station refuse to print with a chosen message until the document is ejected.
#include <stdio.h>

#include <cstdlib>
#include <sstream>

#include "matrix_printer.h"

namespace emulator {

namespace {

const char kMsgNotAllowed[] = "ERRO-COMANDO NAO PERMITIDO";
const char kMsgBankUnknown[] = "ERRO-BANCO NAO CADASTRADO";
const char kMsgBankNotNumeric[] = "ERRO-BANCO NAO NUMERICO";
const char kMsgBadParameters[] = "ERRO- PARAMETROS DO COMANDO INVALIDOS";
const char kMsgTableFull[] = "ERRO-TABELA CHEIA";
const char kMsgBadType[] = "ERRO-TIPO INVALIDO";

constexpr size_t kNonFiscalCapacity = 30;
constexpr size_t kPaymentCapacity = 10;

bool Digits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string Trimmed(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

}  // namespace

// A document for the station: there, or it comes now when the script says so (each ask counts).
bool MatrixPrinter::StationHasDocument() {
  if (station_.document) return true;
  ++station_.asks;
  if (station_.arrivesAfter >= 0 && station_.asks >= station_.arrivesAfter) station_.document = true;
  return station_.document;
}

bool MatrixPrinter::RunStation(int code, const std::string& args, std::string* reply, std::string* refusal,
                               bool* silent) {
  switch (code) {
    case 20:
    case 26: {
      // ".20" '0', the extra-text flag, the text (15), '0', 'N', the rest of the text (20 at
      // most); ".26" prints the last one again.
      if (code == 20) {
        if (args.size() < 19 || args[0] != '0' || (args[1] != 'S' && args[1] != 'N')) {
          *refusal = kMsgBadParameters;
          return true;
        }
        station_.pendingAuthentication = args;
      } else if (station_.pendingAuthentication.empty()) {
        *refusal = kMsgNotAllowed;
        return true;
      }
      if (!station_.failure.empty()) {
        *refusal = station_.failure;
        return true;
      }
      if (!StationHasDocument()) {
        *refusal = kMsgNotAllowed;
        return true;
      }
      const std::string& a = station_.pendingAuthentication;
      station_.lastAuthentication = Trimmed(a.substr(2, 15)) + a.substr(19);
      while (!station_.lastAuthentication.empty() && station_.lastAuthentication[0] == ' ')
        station_.lastAuthentication.erase(0, 1);
      station_.authentications += 1;
      station_.pendingAuthentication.clear();
      return true;
    }
    case 40:
      // Three digits of length and the text.
      if (args.size() < 3 || !Digits(args.substr(0, 3))) {
        *refusal = kMsgBadParameters;
        return true;
      }
      station_.extraText = args.substr(3);
      return true;
    case 50:
      station_.options = args;
      return true;
    case 25:
      // The ejection ends a failure too: the next document starts afresh.
      station_.document = false;
      station_.failure.clear();
      station_.asks = 0;
      station_.ejects += 1;
      return true;
    case 44:
      // Payee (80), town (30), singular and plural currency words (20 each).
      if (args.size() != 150) {
        *refusal = kMsgBadParameters;
        return true;
      }
      station_.chequeWords = args;
      return true;
    case 24: {
      // Bank (3), amount (12), text flag, text (120), '4', date DDMMYYYY.
      if (args.size() != 145 || args[136] != '4') {
        *refusal = kMsgBadParameters;
        return true;
      }
      const std::string bank = args.substr(0, 3);
      if (!Digits(bank)) {
        *refusal = kMsgBankNotNumeric;
        return true;
      }
      // Without any layout the printer knows every bank.
      bool known = config_.chequeLayouts.empty() && station_.layouts.empty();
      for (const MatrixChequeLayout& layout : config_.chequeLayouts)
        if (layout.bank == atoi(bank.c_str())) known = true;
      for (const auto& programmed : station_.layouts)
        if (programmed.first == atoi(bank.c_str())) known = true;
      if (!known) {
        *refusal = kMsgBankUnknown;
        return true;
      }
      if (!station_.failure.empty()) {
        *refusal = station_.failure;
        return true;
      }
      if (!StationHasDocument()) {
        // The printer waits for the cheque: no answer until it is asked again with one in.
        *silent = true;
        return true;
      }
      station_.lastCheque = args;
      station_.cheques += 1;
      return true;
    }
    case 45:
      if (args.size() < 3 || !Digits(args.substr(0, 3))) {
        *refusal = kMsgBankNotNumeric;
        return true;
      }
      station_.layouts.push_back({atoi(args.substr(0, 3).c_str()), args.substr(3)});
      return true;
    case 49:
      *reply = ".{" + station_.micrLine + "}";
      return true;
    case 41:
      // ".41S" prints the printer's copy of the last linked voucher.
      if (args == "S" && station_.voucherCopyLost) *refusal = kMsgNotAllowed;
      return true;
    case 30:
      station_.operationParameters = args;
      return true;
    case 31:
      station_.userNames = args;
      return true;
    case 33: {
      // Entries of 7: type, index (2), rate (4); blanks for the rate leave the register alone.
      if (args.size() % 7 != 0) {
        *refusal = kMsgBadParameters;
        return true;
      }
      for (size_t at = 0; at < args.size(); at += 7) {
        const char type = args[at];
        const std::string index = args.substr(at + 1, 2);
        const std::string rate = args.substr(at + 3, 4);
        if ((type != 'T' && type != 'S') || !Digits(index)) {
          *refusal = kMsgBadType;
          return true;
        }
        if (!Digits(rate)) continue;
        // The index counts the registers of the same type from 1.
        int seen = 0;
        bool stored = false;
        for (MatrixRate& r : config_.rates) {
          if (r.type != type) continue;
          if (++seen == atoi(index.c_str())) {
            r.rate = rate;
            stored = true;
            break;
          }
        }
        if (!stored) config_.rates.push_back({type, rate});
      }
      station_.taxRateCommands += 1;
      return true;
    }
    case 38: {
      // 'S' programs the table anew, 'N' adds to it; entries of 15: sign and name (14).
      if (args.empty() || (args[0] != 'S' && args[0] != 'N') || (args.size() - 1) % 15 != 0) {
        *refusal = kMsgBadParameters;
        return true;
      }
      std::vector<std::string> names = args[0] == 'S' ? std::vector<std::string>() : config_.nonFiscalNames;
      std::vector<char> signs = args[0] == 'S' ? std::vector<char>() : config_.nonFiscalSigns;
      for (size_t at = 1; at < args.size(); at += 15) {
        const char sign = args[at];
        if (sign != '+' && sign != '-' && sign != '&') {
          *refusal = kMsgBadParameters;
          return true;
        }
        names.push_back(Trimmed(args.substr(at + 1, 14)));
        signs.push_back(sign);
      }
      if (names.size() > kNonFiscalCapacity) {
        *refusal = kMsgTableFull;
        return true;
      }
      config_.nonFiscalNames = names;
      config_.nonFiscalSigns = signs;
      station_.nonFiscalCommands += 1;
      return true;
    }
    case 39: {
      // Names of 15, each after its TEF flag 'S'/'N' on the R-6400 family and the R-4200 from
      // firmware 1.1 on.
      const bool flagged = config_.family == MatrixFamily::kR6400 || config_.firmware != "1.0";
      const size_t width = flagged ? 16 : 15;
      if (args.size() % width != 0) {
        *refusal = kMsgBadParameters;
        return true;
      }
      std::vector<std::string> names;
      for (size_t at = 0; at < args.size(); at += width) {
        if (flagged && args[at] != 'S' && args[at] != 'N') {
          *refusal = kMsgBadParameters;
          return true;
        }
        names.push_back(Trimmed(args.substr(at + (flagged ? 1 : 0), 15)));
      }
      if (names.size() > kPaymentCapacity) {
        *refusal = kMsgTableFull;
        return true;
      }
      config_.paymentMethods = names;
      station_.paymentCommands += 1;
      return true;
    }
    default:
      return false;
  }
}

std::string MatrixPrinter::StationText() const {
  std::ostringstream out;
  out << "document " << (station_.document ? 1 : 0) << "\n";
  out << "asks " << station_.asks << "\n";
  out << "authentications " << station_.authentications << "\n";
  out << "last-authentication " << station_.lastAuthentication << "\n";
  out << "extra " << station_.extraText << "\n";
  out << "cheques " << station_.cheques << "\n";
  out << "last-cheque " << station_.lastCheque << "\n";
  out << "cheque-words " << station_.chequeWords << "\n";
  out << "ejects " << station_.ejects << "\n";
  out << "layouts " << station_.layouts.size() << "\n";
  out << "operation-parameters " << station_.operationParameters << "\n";
  out << "user-names " << station_.userNames << "\n";
  out << "tax-rate-commands " << station_.taxRateCommands << "\n";
  out << "non-fiscal-commands " << station_.nonFiscalCommands << "\n";
  out << "payment-commands " << station_.paymentCommands << "\n";
  return out.str();
}

bool MatrixStationControl(MatrixPrinter& printer, const std::string& line, std::string* reply) {
  std::istringstream in(line);
  std::string verb, what;
  in >> verb >> what;
  if (verb != "station") return false;
  MatrixStation& station = printer.MutableStation();
  std::string rest;
  std::getline(in, rest);
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  *reply = "ok\n";
  if (what.empty()) {
    *reply += printer.StationText();
  } else if (what == "insert") {
    station.document = true;
  } else if (what == "remove") {
    station.document = false;
    station.asks = 0;
  } else if (what == "arrive" && Digits(rest)) {
    // The document comes in at the given ask of the station (counting from 1).
    station.document = false;
    station.asks = 0;
    station.arrivesAfter = atoi(rest.c_str());
  } else if (what == "never") {
    station.document = false;
    station.arrivesAfter = -1;
  } else if (what == "fail" && !rest.empty()) {
    station.failure = rest;
  } else if (what == "micr" && !rest.empty()) {
    station.micrLine = rest;
  } else if (what == "non-fiscal" && rest.size() >= 2 && (rest[0] == '+' || rest[0] == '-')) {
    // One more non-fiscal totaliser: its sign and name.
    printer.MutableConfig().nonFiscalSigns.resize(printer.Config().nonFiscalNames.size(), '+');
    printer.MutableConfig().nonFiscalSigns.push_back(rest[0]);
    printer.MutableConfig().nonFiscalNames.push_back(rest.substr(1));
  } else if (what == "copy" && (rest == "lost" || rest == "kept")) {
    station.voucherCopyLost = rest == "lost";
  } else {
    *reply = "error not understood: " + line + "\n";
  }
  return true;
}

}  // namespace emulator
