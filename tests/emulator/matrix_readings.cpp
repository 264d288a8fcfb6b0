// The emulated dot-matrix printer's day: the X reading, the Z reduction that closes the day into
// the fiscal memory, the fiscal-memory readings by reduction number or by date, and the refusals
// that keep the day in order (a day left open on an earlier date must be reduced first, a
// reduced day takes no further documents and no second reduction).
#include <stdio.h>

#include <cstdlib>

#include "matrix_printer.h"

namespace emulator {

namespace {

// The printer's messages of the day (sent from position 6 of a '-' reply).
const char kMsgMustClose[] = "ERRO-DEVE ENCERRAR";
const char kMsgBadParameters[] = "ERRO- PARAMETROS DO COMANDO INVALIDOS";
const char kMsgDateDiffers[] = "ERRO-DATA INFORMADA NAO CONFERE COM A DATA-ECF-CORRIGIR ";
const char kMsgEndTheDay[] = "ENCERRAR O DIA !";
const char kMsgDayEnded[] = "DIA ENCERRADO !!";
const char kMsgAlreadyReduced[] = "JA FEZ REDUCAO";
const char kMsgFirstReductionAbove[] = "ERRO-REDUCAO INICIAL MAIOR";
const char kMsgFirstDateAbove[] = "ERRO-DATA INICIAL MAIOR";
const char kMsgBadDate[] = "ERRO-DATA INFORMADA INVALIDA";

bool Digits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string Amount(int64_t cents) {
  char text[32];
  snprintf(text, sizeof text, "%lld,%02lld", static_cast<long long>(cents / 100),
           static_cast<long long>(cents % 100));
  return text;
}

// DDMMYY as YYMMDD, which orders as the dates do.
std::string Ordered(const std::string& ddmmyy) {
  return ddmmyy.substr(4, 2) + ddmmyy.substr(2, 2) + ddmmyy.substr(0, 2);
}

bool ValidDate(const std::string& ddmmyy) {
  if (ddmmyy.size() != 6 || !Digits(ddmmyy)) return false;
  int day = std::atoi(ddmmyy.substr(0, 2).c_str());
  int month = std::atoi(ddmmyy.substr(2, 2).c_str());
  return day >= 1 && day <= 31 && month >= 1 && month <= 12;
}

std::string Slashed(const std::string& ddmmyy) {
  return ddmmyy.substr(0, 2) + "/" + ddmmyy.substr(2, 2) + "/" + ddmmyy.substr(4, 2);
}

// The '#' of a reading returned over the line, dropped from its arguments.
std::string WithoutTransferMark(const std::string& args) {
  if (!args.empty() && args.back() == '#') return args.substr(0, args.size() - 1);
  return args;
}

// Whether the command opens a document of the day (a receipt, a non-fiscal voucher).
bool OpensDayDocument(int code) {
  return code == 17 || code == 19;
}

}  // namespace

std::string MatrixPrinter::DayRefusal(int code) const {
  if (!OpensDayDocument(code) || state_.document != MatrixDocument::kNone) return "";
  const std::string today = DateText();
  if (!state_.dayDate.empty() && state_.dayDate != today) return kMsgEndTheDay;
  if (state_.lastReductionDate == today) return kMsgDayEnded;
  return "";
}

void MatrixPrinter::NoteDay(int code) {
  if (OpensDayDocument(code) && state_.dayDate.empty()) state_.dayDate = DateText();
}

// ".13N" prints the X reading, ".13S" opens the management report.
std::string MatrixPrinter::XReading(const std::string& args) {
  if (state_.document != MatrixDocument::kNone) return kMsgMustClose;
  if (args != "N" && args != "S") return kMsgBadParameters;
  if (args == "S") {
    state_.document = MatrixDocument::kReport;
    state_.letter = 'P';
  } else {
    state_.letter = 'C';
  }
  state_.title = "LEIT. X ";
  state_.coo += 1;
  return "";
}

// ".14N" alone reduces the printer's own day; ".14N" with a date DDMMYY (and, when given, the
// time) reduces only when that date is the printer's own. The day's totals go into the fiscal
// memory and start again; the grand total stays.
std::string MatrixPrinter::Reduction(const std::string& args) {
  if (state_.document != MatrixDocument::kNone) return kMsgMustClose;
  if (args.empty() || args[0] != 'N') return kMsgBadParameters;
  const std::string date = args.substr(1);
  if (!date.empty() && (date.size() < 6 || !Digits(date))) return kMsgBadParameters;
  const std::string today = DateText();
  if (!date.empty() && date.substr(0, 6) != today) return kMsgDateDiffers;
  if (state_.lastReductionDate == today) return kMsgAlreadyReduced;
  state_.crz += 1;
  state_.coo += 1;
  MatrixReduction z;
  z.crz = state_.crz;
  z.coo = state_.coo;
  z.date = today;
  z.grandTotal = state_.grandTotal;
  z.grossSales = state_.grossSales;
  state_.reductions.push_back(z);
  state_.lastReductionDate = today;
  state_.dayDate.clear();
  state_.grossSales = state_.cancellations = state_.discounts = state_.surcharges = 0;
  state_.cancelledReceipts = 0;
  for (int64_t& t : state_.paymentTotals) t = 0;
  for (int64_t& t : state_.rateTotals) t = 0;
  for (int64_t& t : state_.specialTotals) t = 0;
  for (int64_t& t : state_.nonFiscalTotals) t = 0;
  for (int& n : state_.nonFiscalCounts) n = 0;
  state_.issGross = state_.issItemCancellations = state_.issReceiptCancellations = state_.issDiscounts = 0;
  state_.transactions.clear();
  state_.letter = 'C';
  state_.title = "REDUCAO ";
  state_.lastSubtotal = 0;
  return "";
}

// ".15" first and last reduction (four digits each), ".16" first and last date (DDMMYY each),
// ".18" the parameters; '#' behind them returns the reading over the line instead of printing it.
std::string MatrixPrinter::MemoryReading(int code, const std::string& args) {
  if (state_.document != MatrixDocument::kNone) return kMsgMustClose;
  const std::string range = WithoutTransferMark(args);
  if (code == 18) {
    if (!range.empty()) return kMsgBadParameters;
  } else if (code == 15) {
    if (range.size() != 8 || !Digits(range)) return kMsgBadParameters;
    if (std::atoi(range.substr(0, 4).c_str()) > std::atoi(range.substr(4, 4).c_str()))
      return kMsgFirstReductionAbove;
  } else {
    if (range.size() != 12 || !Digits(range)) return kMsgBadParameters;
    if (!ValidDate(range.substr(0, 6)) || !ValidDate(range.substr(6, 6))) return kMsgBadDate;
    if (Ordered(range.substr(0, 6)) > Ordered(range.substr(6, 6))) return kMsgFirstDateAbove;
  }
  // A printed fiscal-memory reading is a document of its own.
  if (code != 18 && range.size() == args.size()) {
    state_.letter = 'C';
    state_.title = "LEIT. MF";
    state_.coo += 1;
  }
  return "";
}

std::vector<std::string> MatrixPrinter::ReadingLines(int code, const std::string& args) const {
  std::vector<std::string> lines;
  char text[128];
  if (code == 13) {
    lines.push_back("              LEITURA X");
    snprintf(text, sizeof text, "COO: %06d  CRZ: %04d  CRO: %04d", state_.coo, state_.crz, state_.cro);
    lines.push_back(text);
    lines.push_back("GT: " + Amount(state_.grandTotal));
    lines.push_back("VENDA BRUTA: " + Amount(state_.grossSales));
    lines.push_back("CANCELAMENTOS: " + Amount(state_.cancellations));
    lines.push_back("DESCONTOS: " + Amount(state_.discounts));
    for (size_t i = 0; i < config_.rates.size() && i < state_.rateTotals.size(); ++i) {
      const std::string& rate = config_.rates[i].rate;
      snprintf(text, sizeof text, "%c%02d %.2s,%.2s%%  ", config_.rates[i].type, static_cast<int>(i + 1),
               rate.c_str(), rate.size() >= 4 ? rate.c_str() + 2 : "00");
      lines.push_back(text + Amount(state_.rateTotals[i]));
    }
    return lines;
  }
  if (code == 18) {
    lines.push_back("        LEITURA DE PARAMETROS");
    lines.push_back("FABRICACAO: " + config_.fabrication);
    for (size_t i = 0; i < config_.paymentMethods.size(); ++i) {
      snprintf(text, sizeof text, "%02d %s", static_cast<int>(i + 1), config_.paymentMethods[i].c_str());
      lines.push_back(text);
    }
    return lines;
  }
  // The fiscal memory between the bounds: by reduction number (".15") or by date (".16").
  const std::string range = WithoutTransferMark(args);
  lines.push_back("      LEITURA DA MEMORIA FISCAL");
  if (code == 15 && range.size() == 8) {
    snprintf(text, sizeof text, "REDUCOES %.4s A %.4s", range.c_str(), range.c_str() + 4);
  } else if (code == 16 && range.size() == 12) {
    snprintf(text, sizeof text, "DATAS %s A %s", Slashed(range.substr(0, 6)).c_str(),
             Slashed(range.substr(6, 6)).c_str());
  } else {
    snprintf(text, sizeof text, "REDUCOES: %04d", state_.crz);
  }
  lines.push_back(text);
  int64_t gross = 0;
  for (const MatrixReduction& z : state_.reductions) {
    bool inside = true;
    if (code == 15 && range.size() == 8) {
      inside =
          z.crz >= std::atoi(range.substr(0, 4).c_str()) && z.crz <= std::atoi(range.substr(4, 4).c_str());
    } else if (code == 16 && range.size() == 12) {
      inside =
          Ordered(z.date) >= Ordered(range.substr(0, 6)) && Ordered(z.date) <= Ordered(range.substr(6, 6));
    }
    if (!inside) continue;
    snprintf(text, sizeof text, "Z %04d %s COO %06d VB ", z.crz, Slashed(z.date).c_str(), z.coo);
    lines.push_back(text + Amount(z.grossSales));
    gross += z.grossSales;
  }
  lines.push_back("TOTAL VB: " + Amount(gross));
  lines.push_back("GT: " + Amount(state_.grandTotal));
  return lines;
}

}  // namespace emulator
