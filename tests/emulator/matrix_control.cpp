// The emulated dot-matrix printer's commands on its control directory.
#include "matrix_control.h"

#include <stdio.h>
#include <time.h>

#include <sstream>

namespace emulator {

namespace {

// Two digits make one byte, so "FF00" gives the bytes FF and 00, and an odd number of digits is
// refused. The caller's string is set only once the whole text has been read, so a failure leaves
// it as it was; an empty text succeeds with no bytes.
bool ParseHexBytes(const std::string& text, std::string* out) {
  if (text.size() % 2 != 0) return false;
  std::string bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    if (sscanf(text.substr(i, 2).c_str(), "%2x", &value) != 1) return false;
    bytes += static_cast<char>(value);
  }
  *out = bytes;
  return true;
}

// The rest of the line after its first n words.
std::string Rest(const std::string& line, int words) {
  // Runs of blanks before a word are skipped, but after the last counted word only one blank is
  // dropped, so the text keeps its own spacing. For "refuse 2 HELLO" and two words, at stops at 6,
  // then at 8, and the rest starts at 9.
  size_t at = 0;
  for (int i = 0; i < words; ++i) {
    at = line.find_first_not_of(' ', at);
    if (at == std::string::npos) return "";
    at = line.find(' ', at);
    if (at == std::string::npos) return "";
  }
  return at + 1 <= line.size() ? line.substr(at + 1) : std::string();
}

// A text as one word of a state line: escaped as the commands are, blanks as %20.
std::string Word(const std::string& text) {
  // The escaping has already turned '%' into %XX, so a %20 here can only mean a blank. A tax field
  // of 'I' and two blanks becomes "I%20%20" and stays one word of the item line.
  std::string out;
  for (char c : MatrixEscaped(text)) out += c == ' ' ? std::string("%20") : std::string(1, c);
  return out;
}

const char* DocumentName(MatrixDocument d) {
  switch (d) {
    case MatrixDocument::kReceipt:
      return "receipt";
    case MatrixDocument::kNonFiscal:
      return "non-fiscal";
    case MatrixDocument::kReport:
      return "report";
    case MatrixDocument::kNone:
      break;
  }
  return "none";
}

std::string StateText(const MatrixPrinter& p) {
  const MatrixState& s = p.State();
  const MatrixConfig& c = p.Config();
  std::ostringstream out;
  out << "count " << s.commandCount << "\ncoo " << s.coo << "\nccf " << s.ccf << "\ngnf " << s.gnf << "\ncrz "
      << s.crz << "\ncro " << s.cro << "\ncancelled-receipts " << s.cancelledReceipts << "\nfiscal-state "
      << s.fiscalState << "\ndocument " << DocumentName(s.document) << "\nletter " << s.letter << "\ntitle "
      << s.title << "\ntotalised " << (s.totalised ? 1 : 0) << "\nitems " << s.items.size()
      << "\nitems-total " << p.ItemsTotal() << "\nsubtotal " << p.Subtotal() << "\npaid " << p.Paid()
      << "\ndue " << p.Due() << "\npayments " << s.payments.size() << "\nnon-fiscal-amount "
      << s.nonFiscalAmount << "\ngrand-total " << s.grandTotal << "\ngross-sales " << s.grossSales
      << "\ncancellations " << s.cancellations << "\ndiscounts " << s.discounts << "\nsurcharges "
      << s.surcharges << "\ndaylight-saving " << (s.daylightSaving ? 1 : 0) << "\ndrawer "
      << (s.drawerOpen ? "open" : "closed") << "\ntransfer " << (p.TransferActive() ? 1 : 0) << "\n";
  // Numbers start at 1, as in the printer's ".04nnn" command. CancelItem only marks an item, so a
  // cancelled one keeps its line and the later numbers do not shift.
  for (size_t i = 0; i < s.items.size(); ++i) {
    const MatrixItem& item = s.items[i];
    // The texts last: the description may hold blanks.
    out << "item-" << i + 1 << " " << item.total << " " << item.discount << " " << (item.cancelled ? 1 : 0)
        << " " << Word(item.tax) << " " << Word(item.code) << " " << MatrixEscaped(item.description) << "\n";
  }
  // CloseReceipt leaves the payments in place, so they can still be read after a closing; opening
  // the next receipt or voucher, or cancelling the receipt, clears them.
  for (size_t i = 0; i < s.payments.size(); ++i)
    out << "payment-" << i + 1 << " " << s.payments[i].method << " " << s.payments[i].amount << "\n";
  for (size_t i = 0; i < s.paymentTotals.size(); ++i)
    out << "payment-total-" << i + 1 << " " << s.paymentTotals[i] << "\n";
  // Stops at the shorter list: totals without a programmed name are left out, and a name beyond
  // the last total is never used as an index.
  for (size_t i = 0; i < c.nonFiscalNames.size() && i < s.nonFiscalTotals.size(); ++i)
    out << "non-fiscal-total-" << i + 1 << " " << s.nonFiscalTotals[i] << " " << s.nonFiscalCounts[i] << "\n";
  for (size_t i = 0; i < c.rates.size() && i < s.rateTotals.size(); ++i)
    out << "rate-total-" << i + 1 << " " << s.rateTotals[i] << "\n";
  // The exempt (I), non-incidence (N) and substitution (F) totalisers of the day.
  out << "special-totals " << s.specialTotals[0] << " " << s.specialTotals[1] << " " << s.specialTotals[2] << "\n";
  out << "family " << (c.family == MatrixFamily::kR6400 ? "6400" : "4200") << "\nmechanism " << c.mechanism
      << "\nfirmware " << c.firmware << "\nfabrication " << c.fabrication << "\nspeed " << c.baud << "\n";
  // A '-' stands for an empty date, so the line still has a value after its key.
  out << "day-date " << (s.dayDate.empty() ? "-" : s.dayDate) << "\nlast-reduction-date "
      << (s.lastReductionDate.empty() ? "-" : s.lastReductionDate) << "\nreductions " << s.reductions.size()
      << "\n";
  // The receipt text begins with its first key and no line break, so it relies on the one written
  // just before.
  out << MatrixReceiptStateText(p);
  return out.str();
}

}  // namespace

// The wire is borrowed: nothing here deletes it, so it must outlive the server.
MatrixControlServer::MatrixControlServer(MatrixWire* wire, const std::string& directory)
    : ControlDirectoryServer(directory), wire_(wire) {}

MatrixControlServer::~MatrixControlServer() {
  // Stopping has to happen here, while the object is whole: once the base destructor runs, a call
  // to Execute no longer reaches this override.
  Stop();
}

// Verbs are tried from top to bottom and the first match returns. Missing words leave a and b
// empty, and a known verb with unfit arguments is not reported on the spot but falls through to
// the last line.
std::string MatrixControlServer::Execute(const std::string& line) {
  std::istringstream in(line);
  std::string verb, a, b;
  in >> verb >> a >> b;
  long n = 0, m = 0;
  if (verb == "clear-log") {
    wire_->ClearLog();
    return "ok\n";
  }
  if (verb == "commands" || verb == "log") {
    std::string reply = "ok\n";
    // The commands hold control bytes such as ESC, so they are escaped to fit a text line; the log
    // lines go out as they are.
    for (const std::string& entry : verb == "log" ? wire_->Log() : wire_->Commands())
      reply += (verb == "log" ? entry : MatrixEscaped(entry)) + "\n";
    return reply;
  }
  // Running out of time is no error: the reply is "ok" either way, and the test has to compare the
  // count with the one it wanted.
  if (verb == "wait-commands" && ParseCount(a, &n) && ParseCount(b, &m))
    return "ok\n" + std::to_string(wire_->WaitCommands(static_cast<size_t>(n), static_cast<uint32_t>(m))) +
           "\n";
  if (verb == "wait-idle" && ParseCount(a, &m))
    return std::string("ok\n") + (wire_->WaitIdle(static_cast<uint32_t>(m)) ? "idle" : "busy") + "\n";
  // Commands such as "family 6400" also enter this block, since their argument is a number; they
  // match no verb in it and go on to their own test below.
  if (ParseCount(a, &n)) {
    int count = static_cast<int>(n);
    // busy, silence and lose take an optional command code: only that command's next ones.
    const int only = b.size() == 2 && ParseCount(b, &m) ? static_cast<int>(m) : -1;
    // A code of -1 matches every command. "busy 2 10" answers the next two ".10" commands busy,
    // while other codes pass without using up the count. A new order replaces what was left of the
    // earlier one.
    if (verb == "busy") {
      wire_->WithPrinter([&](MatrixPrinter& p) {
        p.BusyNext(count, only);
        return 0;
      });
      return "ok\n";
    }
    if (verb == "refuse") {
      // The message may hold blanks, so it is cut from the line instead of taken from b. "refuse 1
      // 12 ERRO-X" refuses only ".12", while "refuse 1 ERRO-X" refuses any command; a message
      // cannot therefore begin with a two-digit word. RefuseNext replaces an empty message with
      // its default.
      std::string message = Rest(line, 2);
      int only = -1;
      if (b.size() == 2 && ParseCount(b, &m)) {
        only = static_cast<int>(m);
        message = Rest(line, 3);
      }
      wire_->WithPrinter([&](MatrixPrinter& p) {
        p.RefuseNext(count, message, only);
        return 0;
      });
      return "ok\n";
    }
    if (verb == "silence") {
      wire_->Silence(count, only);
      return "ok\n";
    }
    if (verb == "lose") {
      wire_->LoseReplies(count, only);
      return "ok\n";
    }
    if (verb == "delay") {
      wire_->SetReplyDelay(static_cast<uint32_t>(n));
      return "ok\n";
    }
    if (verb == "late" && ParseCount(b, &m)) {
      wire_->LateReplies(count, static_cast<uint32_t>(m));
      return "ok\n";
    }
    if (verb == "garbage") {
      // The length is given because the second byte is zero, where a plain C string would end.
      std::string bytes("\xFF\x00\x13\x41\x42", 5);
      if (!b.empty() && !ParseHexBytes(b, &bytes)) return "error the garbage is given as hex digits\n";
      wire_->Garbage(count, bytes);
      return "ok\n";
    }
    // The number means a block for one verb and a count for the other. With "repeat-block 2" the
    // asks bring blocks 1, 2, 2, 3, and the order is then used up.
    if (verb == "repeat-block" || verb == "not-ready") {
      wire_->WithPrinter([&](MatrixPrinter& p) {
        if (verb == "repeat-block")
          p.RepeatBlock(count);
        else
          p.NotReady(count);
        return 0;
      });
      return "ok\n";
    }
    if (verb == "speed") {
      wire_->SetSpeed(static_cast<uint32_t>(n));
      return "ok\n";
    }
    // In the status reply, 1 and 2 show as 'S' and 'F' at 122, 3 as 'S' at 123, and 4 as '@' at
    // 45.
    if (verb == "fiscal-state" && n <= 4) {
      wire_->WithPrinter([&](MatrixPrinter& p) { return p.MutableState().fiscalState = count; });
      return "ok\n";
    }
  }
  // StartTransfer takes these lines in place of the printer's own as soon as there is one. A
  // reading already under way keeps the lines it began with.
  if (verb == "reading-line" || verb == "reading-clear") {
    std::string text = Rest(line, 1);
    wire_->WithPrinter([&](MatrixPrinter& p) {
      if (verb == "reading-clear")
        p.ClearReadingLines();
      else
        p.AddReadingLine(text);
      return 0;
    });
    return "ok\n";
  }
  if (verb == "pull" || verb == "plug") {
    wire_->PullCable(verb == "pull");
    return "ok\n";
  }
  if (verb == "hang-up") {
    wire_->HangUp();
    return "ok\n";
  }
  if (verb == "reconnect") {
    std::string error;
    return wire_->Reconnect(&error) ? "ok\n" : "error " + error + "\n";
  }
  if (verb == "power-cycle") {
    wire_->PowerCycle();
    return "ok\n";
  }
  if (verb == "family" && (a == "6400" || a == "4200")) {
    wire_->WithPrinter([&](MatrixPrinter& p) {
      // The next command is already judged by the new family: an item discount, for example, must
      // have 16 characters on the R-6400 and 22 on the R-4200.
      p.MutableConfig().family = a == "6400" ? MatrixFamily::kR6400 : MatrixFamily::kR4200;
      return 0;
    });
    return "ok\n";
  }
  if (verb == "mechanism" && a.size() == 1) {
    wire_->WithPrinter([&](MatrixPrinter& p) { return p.MutableConfig().mechanism = a[0]; });
    return "ok\n";
  }
  // Register 'G' has three places for the version. On the R-4200 it also decides an answer: with
  // "1.0" the transaction pages W to Z are refused.
  if (verb == "firmware" && a.size() == 3 && a[1] == '.') {
    wire_->WithPrinter([&](MatrixPrinter& p) {
      p.MutableConfig().firmware = a;
      return 0;
    });
    return "ok\n";
  }
  if (verb == "fabrication" && !a.empty()) {
    wire_->WithPrinter([&](MatrixPrinter& p) {
      p.MutableConfig().fabrication = a;
      return 0;
    });
    return "ok\n";
  }
  if (verb == "clock" && a == "live") {
    // The offset left by an earlier ".35" command is kept, so the clock resumes at the system time
    // plus that offset.
    wire_->WithPrinter([&](MatrixPrinter& p) { return p.MutableState().clockFrozen = false; });
    return "ok\n";
  }
  // The date comes first here, unlike in the printer's ".35" command. "311225235900" gives day 31,
  // month 11 counted from 0, year 125 counted from 1900, and 23:59:00.
  if (verb == "clock" && a.size() == 12 && ParseCount(a, &n)) {
    tm parts = {};
    parts.tm_mday = std::stoi(a.substr(0, 2));
    parts.tm_mon = std::stoi(a.substr(2, 2)) - 1;
    parts.tm_year = std::stoi(a.substr(4, 2)) + 100;
    parts.tm_hour = std::stoi(a.substr(6, 2));
    parts.tm_min = std::stoi(a.substr(8, 2));
    parts.tm_sec = std::stoi(a.substr(10, 2));
    // Lets mktime work out whether daylight saving applies on that date; a fixed value could move
    // the time by an hour.
    parts.tm_isdst = -1;
    time_t when = mktime(&parts);
    wire_->WithPrinter([&](MatrixPrinter& p) {
      p.MutableState().clockFrozen = true;
      p.MutableState().frozenClock = when;
      return 0;
    });
    return "ok\n";
  }
  if (verb == "drawer" && (a == "open" || a == "closed")) {
    wire_->WithPrinter([&](MatrixPrinter& p) { return p.MutableState().drawerOpen = a == "open"; });
    return "ok\n";
  }
  // The reply is built directly, not through the printer's Execute, so looking at it uses up no
  // busy or refuse order and leaves the command counter alone.
  if (verb == "status")
    return "ok\n" + MatrixEscaped(wire_->WithPrinter([](MatrixPrinter& p) { return p.StatusReply(); })) +
           "\n";
  if ((verb == "register" || verb == "programming") && a.size() == 1) {
    std::string reply = wire_->WithPrinter([&](MatrixPrinter& p) {
      return verb == "register" ? p.RegisterReply(a[0]) : p.ProgrammingReply(a[0]);
    });
    // Both reply functions return an empty text for a register they do not know.
    if (reply.empty()) return "error no such register: " + a + "\n";
    return "ok\n" + MatrixEscaped(reply) + "\n";
  }
  if (verb == "reset") {
    wire_->Reset();
    return "ok\n";
  }
  if (verb == "state") return "ok\n" + wire_->WithPrinter([](MatrixPrinter& p) { return StateText(p); });
  if (verb == "quit") {
    RequestQuit();
    return "ok\n";
  }
  // Each of these functions returns true when the line was its own, even if the reply is an error,
  // as for "card-method 11 on"; false passes the line to the next.
  std::string identityReply;
  if (wire_->WithPrinter([&](MatrixPrinter& p) { return MatrixIdentityControl(p, line, &identityReply); }))
    return identityReply;
  if (wire_->WithPrinter([&](MatrixPrinter& p) { return MatrixStationControl(p, line, &identityReply); }))
    return identityReply;
  if (wire_->WithPrinter([&](MatrixPrinter& p) { return MatrixReceiptControl(p, line, &identityReply); }))
    return identityReply;
  if (wire_->WithPrinter(
          [&](MatrixPrinter& p) { return MatrixChosenRefusalControl(p, line, &identityReply); }))
    return identityReply;
  return "error not understood: " + line + "\n";
}

}  // namespace emulator
