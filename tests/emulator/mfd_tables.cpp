// The emulated MFD printer's programming: the rule of the tables of tax rates, payment methods,
// non-fiscal totalisers and report titles (commands 32, 36, 37, 42: outside the technical
// intervention a table that the printer holds is not erased, in it it may be; the tables
// themselves are programmed in mfd_documents.cpp), the operation parameters (29), the shop and
// terminal numbers (30), the cliché texts (31), the operator (56), the non-taxed totalisers (58)
// and the user logo: sent with the rows it asks for (59), stored (60) and deleted (61).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mfd_printer.h"

namespace emulator {

namespace {

constexpr int kTechnicalIntervention = 3;
constexpr int kMfdCodeSendingLogo = 195;     // notice: the rows follow on the line
constexpr int kMfdCodeLogoDimensions = 196;  // the logo's width or row count is not accepted
constexpr int kMfdCodeLogoFormat = 203;      // no logo to store
constexpr int kMaxLogoWidth = 240;
constexpr int kMaxLogoRows = 192;

std::string Hex(const uint8_t* bytes, size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

}  // namespace

void MfdPrinter::SetIntervention(bool on) {
  state_.fiscalState = on ? kTechnicalIntervention : 0;
}

bool MfdPrinter::TableChangeRefused(int command, const std::vector<std::string>& f) {
  MfdState& s = state_;
  if (command == 36 && s.fiscalState != kTechnicalIntervention && s.documentKind == kMfdNoDocument) {
    s.paymentKinds.clear();
    for (size_t i = 0; i + 1 < f.size(); i += 2) s.paymentKinds.push_back(std::atoi(f[i].c_str()));
  }
  if (s.fiscalState == kTechnicalIntervention || !f.empty()) return false;
  // An empty table erases the printer's: only in the technical intervention.
  switch (command) {
    case 32:
      return !config_.icmsRates.empty() || !config_.issRates.empty();
    case 36:
      return !config_.paymentMethods.empty();
    case 37:
      return !config_.nonFiscalNames.empty();
    case 42:
      return !config_.reportNames.empty();
    default:
      return false;
  }
}

bool MfdPrinter::RunTableCommand(int command, const std::vector<std::string>& f, Reply* reply) {
  MfdState& s = state_;
  auto field = [&](size_t n) { return n < f.size() ? f[n] : std::string(); };
  switch (command) {
    case 29:
      // extra decimal, ISS discount (S/N), quantity decimals, two more flags (S/N)
      if (f.size() < 2) {
        *reply = {'-', kMfdCodeBadField, ""};
        return true;
      }
      s.extraDecimal = field(0).empty() ? 'N' : field(0)[0];
      s.issDiscount = field(1).empty() ? 'N' : field(1)[0];
      if (f.size() > 2) s.quantityDecimals = std::atoi(field(2).c_str());
      if (f.size() > 3 && !field(3).empty()) s.parameterFlag = field(3)[0];
      *reply = {'+', 0, ""};
      return true;
    case 30:
      // shop number (4), terminal number (3) and three texts
      s.shopNumber = field(0).substr(0, 4);
      s.terminalNumber = field(1).substr(0, 3);
      *reply = {'+', 0, ""};
      return true;
    case 31:
      // company name, trade name, address
      s.clicheCompany = field(0);
      s.clicheTrade = field(1);
      s.clicheAddress = field(2);
      *reply = {'+', 0, ""};
      return true;
    case 56:
      s.operatorName = field(0);
      *reply = {'+', 0, ""};
      return true;
    case 58:
      // six counts of 1 to 3
      for (int i = 0; i < 6; ++i) {
        const int n = std::atoi(field(static_cast<size_t>(i)).c_str());
        if (f.size() < 6 || n < 1 || n > 3) {
          *reply = {'-', kMfdCodeBadField, ""};
          return true;
        }
      }
      for (int i = 0; i < 6; ++i) s.nonTaxed[i] = std::atoi(field(static_cast<size_t>(i)).c_str());
      *reply = {'+', 0, ""};
      return true;
    case 60:
      if (s.logoRowCount == 0) {
        *reply = {'-', kMfdCodeLogoFormat, ""};
        return true;
      }
      s.logoStored = true;
      s.logoRowsStored = s.logoRowCount;
      *reply = {'+', 0, ""};
      return true;
    case 61:
      s.logoStored = false;
      s.logoRowsStored = 0;
      s.logoRows.clear();
      s.logoWidth = s.logoRowCount = 0;
      *reply = {'+', 0, ""};
      return true;
    default:
      return false;
  }
}

std::vector<Bytes> MfdPrinter::StartLogo(uint8_t seq, const std::vector<std::string>& f) {
  // 59|width in dots|rows: the printer answers that it is taking the logo, then reads
  // (width + 7) / 8 bytes of each row from the line.
  const int width = f.size() > 0 ? std::atoi(f[0].c_str()) : 0;
  const int rows = f.size() > 1 ? std::atoi(f[1].c_str()) : 0;
  if (width < 1 || width > kMaxLogoWidth || rows < 1 || rows > kMaxLogoRows) {
    return {Header(seq, 59, '-', kMfdCodeLogoDimensions, "")};
  }
  state_.logoWidth = width;
  state_.logoRowCount = rows;
  state_.logoRows.clear();
  logoSeq_ = seq;
  logoBytesPending_ = static_cast<size_t>((width + 7) / 8) * static_cast<size_t>(rows);
  return {Header(seq, 59, '!', kMfdCodeSendingLogo, "")};
}

std::vector<Bytes> MfdPrinter::ReceiveLogo(const Bytes& rows) {
  const size_t rowBytes = static_cast<size_t>((state_.logoWidth + 7) / 8);
  for (size_t at = 0; rowBytes > 0 && at + rowBytes <= rows.size(); at += rowBytes)
    state_.logoRows.push_back(Hex(rows.data() + at, rowBytes));
  logoBytesPending_ = 0;
  return {Header(logoSeq_, 59, '+', 0, "")};
}

}  // namespace emulator

namespace emulator {

std::vector<std::string> MfdPrinter::ProgrammingLines() const {
  const MfdState& s = state_;
  std::vector<std::string> lines;
  lines.push_back("intervention " + std::string(s.fiscalState == kTechnicalIntervention ? "1" : "0"));
  lines.push_back("cutter " + std::string(1, s.cutterSetting));
  lines.push_back("company " + s.clicheCompany);
  lines.push_back("trade " + s.clicheTrade);
  lines.push_back("address " + s.clicheAddress);
  lines.push_back("shop " + s.shopNumber);
  lines.push_back("terminal " + s.terminalNumber);
  lines.push_back("parameters " + std::string(1, s.extraDecimal) + std::string(1, s.issDiscount) +
                  std::to_string(s.quantityDecimals) + std::string(1, s.parameterFlag));
  std::string nonTaxed;
  for (int n : s.nonTaxed) nonTaxed += std::to_string(n);
  lines.push_back("nontaxed " + nonTaxed);
  lines.push_back("operator " + s.operatorName);
  std::string kinds;
  for (int k : s.paymentKinds) kinds += std::to_string(k);
  lines.push_back("paymentkinds " + kinds);
  std::string names;
  for (const std::string& n : config_.paymentMethods) names += (names.empty() ? "" : ",") + n;
  lines.push_back("payments " + names);
  names.clear();
  for (const std::string& n : config_.nonFiscalNames) names += (names.empty() ? "" : ",") + n;
  lines.push_back("nonfiscal " + names);
  names.clear();
  for (const std::string& n : config_.reportNames) names += (names.empty() ? "" : ",") + n;
  lines.push_back("reports " + names);
  names.clear();
  for (const std::string& n : config_.icmsRates) names += (names.empty() ? "" : ",") + n;
  for (const std::string& n : config_.issRates) names += (names.empty() ? "" : ",") + std::string("S") + n;
  lines.push_back("rates " + names);
  lines.push_back("logo " + std::to_string(s.logoWidth) + "x" + std::to_string(s.logoRowCount) +
                  (s.logoStored ? " stored" : ""));
  for (const std::string& row : s.logoRows) lines.push_back("logorow " + row);
  return lines;
}

}  // namespace emulator
