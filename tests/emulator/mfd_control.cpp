// The emulated MFD printer's commands on its control directory.
#include "mfd_control.h"

#include <stdio.h>

#include <cstdlib>
#include <sstream>

namespace emulator {

namespace {

// A control command arrives as one line of text and is turned into a call on the wire or on the
// printer behind it, with a text reply. Execute splits the line into a verb and up to four words,
// tries the verbs from top to bottom and returns at the first match. Printer state is reached
// through WithPrinter, while line faults go to the wire's own methods. Log entries, paper lines
// and register data pass through Escaped, so that each keeps to one line of the reply.
std::string Escaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    // The '%' is escaped as well, as %25, so a reader can tell it from the start of an escape; a
    // line feed becomes %0A and cannot split an entry.
    if (c < 0x20 || c > 0x7E || c == '%') {
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

// Execute uses the wire without testing it for null, so it must be a valid object for as long as
// commands can arrive.
MfdControlServer::MfdControlServer(MfdWire* wire, const std::string& directory)
    : ControlDirectoryServer(directory), wire_(wire) {}

// Stop comes first, while Execute can still be reached as this class's override and wire_ still
// exists.
MfdControlServer::~MfdControlServer() {
  Stop();
}

// The order of the tests matters: a verb whose arguments do not fit is not refused on the spot but
// falls through to the later tests, and ends at the common error reply if none takes it.
std::string MfdControlServer::Execute(const std::string& line) {
  std::istringstream in(line);
  // Words the line does not have stay empty, which is how the optional arguments below are
  // recognised.
  std::string verb, a, b, c, d;
  in >> verb >> a >> b >> c >> d;
  long n = 0, m = 0;
  // Only the first six letters are compared, so every verb that starts with "memory" goes to the
  // printer with the whole line, and its reply is passed on unchanged.
  if (verb.compare(0, 6, "memory") == 0)
    return wire_->WithPrinter([&](MfdPrinter& p) { return p.MemoryControl(line); });
  if (verb == "clear-log") {
    wire_->ClearLog();
    return "ok\n";
  }
  if (verb == "paper") {
    std::string reply = "ok\n";
    // The lambda returns by value, so the loop walks a copy of the lines and not the printer's own
    // list. Inside the loop, line is a paper line and hides the command.
    for (const std::string& line : wire_->WithPrinter([](MfdPrinter& p) { return p.Paper().Lines(); }))
      reply += Escaped(line) + "\n";
    return reply;
  }
  if (verb == "clear-paper") {
    wire_->WithPrinter([](MfdPrinter& p) {
      p.MutablePaper().Clear();
      return 0;
    });
    return "ok\n";
  }
  if (verb == "executions") {
    std::string reply = "ok\n";
    // The count goes first, so the text behind it may contain spaces and is still simply the rest
    // of the line.
    for (const auto& counted : wire_->Executions())
      reply += std::to_string(counted.second) + " " + Escaped(counted.first) + "\n";
    return reply;
  }
  if (verb == "commands" || verb == "log") {
    std::string reply = "ok\n";
    // Both logs share the format; the verb only picks the one to list.
    for (const std::string& entry : verb == "log" ? wire_->Log() : wire_->Commands())
      reply += Escaped(entry) + "\n";
    return reply;
  }
  // The first number is the count of commands and the second the limit handed to WaitCommands; the
  // reply carries the number it returns.
  if (verb == "wait-commands" && ParseCount(a, &n) && ParseCount(b, &m)) {
    return "ok\n" + std::to_string(wire_->WaitCommands(static_cast<size_t>(n), static_cast<uint32_t>(m))) +
           "\n";
  }
  if (verb == "wait-idle" && ParseCount(a, &m)) {
    return std::string("ok\n") + (wire_->WaitIdle(static_cast<uint32_t>(m)) ? "idle" : "busy") + "\n";
  }
  // Verbs whose first word is a count. Other verbs with a number there, such as "speed 9600" or
  // "aim 14", also enter this block, leave known false and go on to their own tests below.
  if (ParseCount(a, &n)) {
    int count = static_cast<int>(n);
    bool known = true;
    if (verb == "drop-acks")
      wire_->DropAcks(count);
    else if (verb == "lose-acks")
      wire_->LoseAcks(count, ParseCount(b, &m) ? static_cast<int>(m) : -1);
    else if (verb == "lose-replies")
      wire_->LoseReplies(count, ParseCount(b, &m) ? static_cast<int>(m) : -1);
    else if (verb == "nak")
      wire_->NakFrames(count);
    else if (verb == "spoil")
      wire_->SpoilChecksums(count);
    else if (verb == "silence")
      wire_->Silence(count);
    else if (verb == "delay")
      wire_->SetReplyDelay(static_cast<uint32_t>(n));
    else if (verb == "busy")
      wire_->BusyNext(count);
    else if (verb == "duplicate")
      wire_->DuplicateReplies(count);
    else
      known = false;
    if (known) return "ok\n";
    // The form is refuse, count, code, then optionally the status bytes and a command number. The
    // words are taken by position, so a command number can be given only after the status bytes:
    // "refuse 2 142 8080808080 10" hands on count 2, code 142, five bytes of 0x80 and command 10.
    if (verb == "refuse" && ParseCount(b, &m)) {
      uint8_t status[5] = {0x80, 0x80, 0x80, 0x80, 0x80};
      if (!c.empty()) {
        Bytes bytes;
        // Two hex digits make one byte, so the five status bytes need exactly ten digits; with
        // another length nothing is armed.
        if (!ParseHex(c, &bytes) || bytes.size() != 5) return "error the status bytes are ten hex digits\n";
        for (int i = 0; i < 5; ++i) status[i] = bytes[static_cast<size_t>(i)];
      }
      // Without a fourth word, -1 is passed as the command number.
      long only = -1;
      if (!d.empty() && !ParseCount(d, &only)) return "error not a command number: " + d + "\n";
      wire_->RefuseNext(count, static_cast<int>(m), status, static_cast<int>(only));
      return "ok\n";
    }
  }
  if (verb == "aim") {
    // The value -1 is what "off" passes to AimFaults; otherwise the number must be a command of at
    // most two digits.
    long command = -1;
    if (a != "off" && (!ParseCount(a, &command) || command > 99))
      return "error not a command number: " + a + "\n";
    wire_->AimFaults(static_cast<int>(command));
    return "ok\n";
  }
  if (verb == "pull" || verb == "plug") {
    wire_->PullCable(verb == "pull");
    return "ok\n";
  }
  if (verb == "speed" && ParseCount(a, &m)) {
    wire_->SetSpeed(static_cast<uint32_t>(m));
    return "ok\n";
  }
  // The bare verb acts at once and "after-next" is a separate case; another word after it matches
  // neither and is answered as not understood.
  if (verb == "power-cycle" && a.empty()) {
    wire_->PowerCycle();
    return "ok\n";
  }
  if (verb == "power-cycle" && a == "after-next") {
    wire_->PowerCycleAfterNext();
    return "ok\n";
  }
  if (verb == "hang-up") {
    wire_->HangUp();
    return "ok\n";
  }
  if (verb == "reconnect") {
    std::string error;
    // Reconnect is evaluated first, so error holds what it wrote by the time the failing branch
    // reads it.
    return wire_->Reconnect(&error) ? "ok\n" : "error " + error + "\n";
  }
  if (verb == "omit" && a.size() == 1 && ParseCount(b, &n)) {
    wire_->OmitRegister(a[0], static_cast<int>(n));
    return "ok\n";
  }
  if (verb == "programming") {
    std::string reply = "ok\n";
    for (const std::string& entry : wire_->WithPrinter([](MfdPrinter& p) { return p.ProgrammingLines(); }))
      reply += Escaped(entry) + "\n";
    return reply;
  }
  if (verb == "intervention" && (a == "on" || a == "off")) {
    wire_->WithPrinter([&](MfdPrinter& p) {
      p.SetIntervention(a == "on");
      return 0;
    });
    return "ok\n";
  }
  // The call is part of the condition: when StatusFaultCommand returns false, the line falls
  // through to the error reply instead of answering ok.
  if (verb == "paper-out" && wire_->WithPrinter([&](MfdPrinter& p) { return StatusFaultCommand(p, verb, a); })) {
    return "ok\n";
  }
  if (verb == "cutter" && (a == "yes" || a == "no")) {
    wire_->WithPrinter([&](MfdPrinter& p) { return p.MutableConfig().hasCutter = a == "yes"; });
    return "ok\n";
  }
  if (verb == "model" && a.size() == 1) {
    wire_->WithPrinter([&](MfdPrinter& p) { return p.MutableConfig().modelLetter = a[0]; });
    return "ok\n";
  }
  if (verb == "name" || verb == "fabrication") {
    // The value is the rest of the line after one separator, not the word in a, so it keeps its
    // spaces: "name AB 20" gives "AB 20". The verb alone sets an empty value. The offset counts
    // from the start of the line, where the verb is expected.
    std::string value = line.size() > verb.size() + 1 ? line.substr(verb.size() + 1) : std::string();
    wire_->WithPrinter([&](MfdPrinter& p) {
      (verb == "name" ? p.MutableConfig().modelName : p.MutableConfig().fabrication) = value;
      return 0;
    });
    return "ok\n";
  }
  if (verb == "capacities") {
    // All five numbers are read and checked before the first is stored, so a bad line leaves the
    // configuration unchanged.
    long values[5];
    std::istringstream numbers(line.substr(verb.size()));
    for (long& v : values) {
      // Declared inside the loop, so that a missing number reaches ParseCount as an empty word and
      // not as the previous one.
      std::string word;
      numbers >> word;
      if (!ParseCount(word, &v) || v > 99) return "error capacities are five numbers of up to two digits\n";
    }
    wire_->WithPrinter([&](MfdPrinter& p) {
      MfdConfig& config = p.MutableConfig();
      config.paymentCapacity = static_cast<int>(values[0]);
      config.nonFiscalCapacity = static_cast<int>(values[1]);
      config.reportCapacity = static_cast<int>(values[2]);
      config.icmsCapacity = static_cast<int>(values[3]);
      config.issCapacity = static_cast<int>(values[4]);
      return 0;
    });
    return "ok\n";
  }
  if (verb == "register" && a.size() == 1 && ParseCount(b, &n)) {
    // Register data may hold bytes that are not printable, hence the escaping; the register is
    // named by one letter and a number, as in "register R 1".
    return "ok\n" + Escaped(wire_->WithPrinter([&](MfdPrinter& p) {
             return p.RegisterData(a[0], static_cast<int>(n));
           })) +
           "\n";
  }
  // The day left open past midnight: the printer asks for the Z reduction before any document.
  if (verb == "z-pending") {
    wire_->WithPrinter([](MfdPrinter& p) { return p.MutableState().fiscalState = 2; });
    return "ok\n";
  }
  // One more non-fiscal totaliser: its sign ('+' or '-') and its name as the rest of the line.
  if (verb == "non-fiscal" && line.size() > verb.size() + 2 && (line[verb.size() + 1] == '+' || line[verb.size() + 1] == '-')) {
    // The verb has 10 characters, so in "non-fiscal +Deposit" the sign is at 11 and the name
    // starts at 12; the size test above requires at least one character of name.
    const char sign = line[verb.size() + 1];
    const std::string name = line.substr(verb.size() + 2);
    // The four lists are indexed by the same totaliser number, so they must grow together; the
    // state listing reads a total for every name without testing the size of the totals.
    wire_->WithPrinter([&](MfdPrinter& p) {
      p.MutableConfig().nonFiscalNames.push_back(name);
      p.MutableConfig().nonFiscalSigns.push_back(sign);
      p.MutableState().nonFiscalTotals.push_back(0);
      p.MutableState().nonFiscalCounters.push_back(0);
      return 0;
    });
    return "ok\n";
  }
  // The printer splits the line again itself, since "micr" takes everything behind the verb as the
  // magnetic line. With "cheque-station insert 3" the next cheque filled waits for three register
  // reads.
  if (verb == "cheque-station" || verb == "micr")
    return wire_->WithPrinter([&](MfdPrinter& p) { return p.ChequeStationControl(line); });
  if (verb == "reset") {
    wire_->Reset();
    return "ok\n";
  }
  if (verb == "state") {
    // The whole listing is built in one WithPrinter call, as "name value" lines; the numbered
    // names count from 1 although the lists count from 0.
    return "ok\n" + wire_->WithPrinter([](MfdPrinter& p) {
      const MfdState& s = p.State();
      const MfdConfig& c = p.Config();
      std::ostringstream out;
      out << "coo " << s.coo << "\nccf " << s.ccf << "\ncrz " << s.crz << "\ncro " << s.cro << "\ngnf "
          << s.gnf << "\ncrg " << s.crg << "\ncfd " << s.cfd << "\ncdc " << s.cdc << "\nnfne " << s.nfne
          << "\ncnfc " << s.cnfc << "\ncfc " << s.cfc << "\ngrand-total " << s.grandTotal
          << "\nday-start-grand-total " << s.dayStartGrandTotal << "\ndocument " << s.documentKind
          << "\nphase " << s.phase << "\nitems " << s.items.size() << "\nsubtotal " << p.DocumentSubtotal()
          << "\npaid " << s.paid << "\nchange " << s.change << "\nday-change " << s.dayChange
          << "\nclock-offset " << s.clockOffsetSeconds << "\ndaylight-saving " << (s.daylightSaving ? 1 : 0)
          << "\n";
      out << "brand " << c.brand << "\nmodel-name " << c.modelName << "\nprinter-type " << c.printerType
          << "\nfabrication " << c.fabrication << "\nmodel-letter " << c.modelLetter << "\nfirmware "
          << c.firmware << "\npayment-capacity " << c.paymentCapacity << "\nnon-fiscal-capacity "
          << c.nonFiscalCapacity << "\nreport-capacity " << c.reportCapacity << "\nicms-capacity "
          << c.icmsCapacity << "\niss-capacity " << c.issCapacity << "\nmfd-megabytes " << c.mfdMegabytes
          << "\nmfd-used " << s.mfdUsedBytes << "\nserial-settings " << c.serialSettings << "\nspeed " << c.baud << "\n";
      for (size_t i = 0; i < s.icmsRateTotals.size(); ++i)
        out << "icms-rate-" << i + 1 << " " << s.icmsRateTotals[i] << "\n";
      for (size_t i = 0; i < s.issRateTotals.size(); ++i)
        out << "iss-rate-" << i + 1 << " " << s.issRateTotals[i] << "\n";
      // The totalisers are read as exactly 12 entries of each kind, unlike the rate totals above,
      // which follow the size of their lists.
      for (int i = 0; i < 12; ++i) out << "icms-totaliser-" << i + 1 << " " << s.icmsTotalisers[i] << "\n";
      for (int i = 0; i < 12; ++i) out << "iss-totaliser-" << i + 1 << " " << s.issTotalisers[i] << "\n";
      for (size_t i = 0; i < c.icmsRates.size(); ++i)
        out << "icms-rate-value-" << i + 1 << " " << c.icmsRates[i] << "\n";
      for (size_t i = 0; i < c.issRates.size(); ++i)
        out << "iss-rate-value-" << i + 1 << " " << c.issRates[i] << "\n";
      // Names come from the configuration and totals from the state, so paymentTotals needs at
      // least one entry for each payment method.
      for (size_t i = 0; i < c.paymentMethods.size(); ++i) {
        out << "payment-name-" << i + 1 << " " << c.paymentMethods[i] << "\n";
        out << "payment-total-" << i + 1 << " " << s.paymentTotals[i] << "\n";
      }
      for (size_t i = 0; i < c.nonFiscalNames.size(); ++i) {
        // A totaliser with a name but no sign of its own is listed as '+'.
        out << "non-fiscal-sign-" << i + 1 << " " << (i < c.nonFiscalSigns.size() ? c.nonFiscalSigns[i] : '+')
            << "\n";
        out << "non-fiscal-name-" << i + 1 << " " << c.nonFiscalNames[i] << "\n";
        out << "non-fiscal-total-" << i + 1 << " " << s.nonFiscalTotals[i] << "\n";
      }
      for (size_t i = 0; i < c.reportNames.size(); ++i)
        out << "report-name-" << i + 1 << " " << c.reportNames[i] << "\n";
      for (size_t i = 0; i < s.reportCounters.size(); ++i)
        out << "report-count-" << i + 1 << " " << s.reportCounters[i] << "\n";
      out << "fiscal-state " << s.fiscalState << "\nnon-fiscal-surcharges " << s.nonFiscalSurcharges
          << "\nnon-fiscal-discounts " << s.nonFiscalDiscounts << "\nnon-fiscal-cancellations "
          << s.nonFiscalCancellations << "\nlast-voucher " << s.lastVoucherKind << "\nsecond-copy "
          << (s.secondCopyPrinted ? 1 : 0) << "\nvoucher-reprints " << s.voucherReprints << "\nreversal-reprints "
          << s.reversalReprints << "\n";
      return out.str();
    });
  }
  if (verb == "quit") {
    RequestQuit();
    return "ok\n";
  }
  // Reached by an unknown verb and by a known one whose arguments failed its test; the line is
  // repeated as it came.
  return "error not understood: " + line + "\n";
}

}  // namespace emulator
