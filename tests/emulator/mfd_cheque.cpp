// The emulated MFD printer's cheque station: command 14 fills a cheque (at once, or after the
// station waited for it during a scripted number of register reads, the notice " INSERIR
// CHEQUE" answering the command meanwhile), command 24 reads the magnetic line, 38 keeps a
// layout, 41 resets the layout table and 47 releases the cheque. While the station waits, the
// status byte 2 (second of the five) has its bit 2 set.
#include <sstream>
#include <string>
#include <vector>

#include "mfd_printer.h"

namespace emulator {

namespace {

constexpr int kCodeInsertCheque = 105;  // " INSERIR CHEQUE": a notice while the cheque is awaited
constexpr int kCodeMicrRead = 110;      // the reading's notice: its data are the magnetic line
constexpr uint8_t kStationBusy = 0x04;  // second status byte, bit 2: a document in the station

std::string Joined(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) out += (i == 0 ? "" : "|") + fields[i];
  return out;
}

}  // namespace

bool MfdPrinter::RunChequeCommand(int command, const std::vector<std::string>& f, Reply* reply) {
  MfdChequeStation& station = state_.cheque;
  switch (command) {
    case 14:
      // 14|bank|amount|singular|plural|payee|city|date|S/N|S/N|text|text|digit|time-out|...
      if (f.size() < 13 || f[0].empty() || f[1].empty()) {
        *reply = {'-', kMfdCodeBadField, ""};
        return true;
      }
      if (station.waitingReads > 0) {
        *reply = {'-', kMfdCodeWrongState, ""};
        return true;
      }
      station.filled.push_back(Joined(f));
      if (station.insertReads > 0) {
        station.waitingReads = station.insertReads;
        station.insertReads = 0;
        *reply = {'!', kCodeInsertCheque, ""};
      } else {
        paper_.Mark("CHEQUE " + f[0] + " " + f[1]);
        *reply = {'+', 0, ""};
      }
      return true;
    case 38:
      // 38|bank|15 positions|text
      if (f.size() < 17) {
        *reply = {'-', kMfdCodeBadField, ""};
        return true;
      }
      station.layouts.push_back(Joined(f));
      *reply = {'+', 0, ""};
      return true;
    case 41:
      ++station.resets;
      *reply = {'+', 0, ""};
      return true;
    case 47:
      ++station.releases;
      station.waitingReads = 0;
      *reply = {'+', 0, ""};
      return true;
    default:
      return false;
  }
}

std::vector<Bytes> MfdPrinter::MicrReading(uint8_t seq, const std::vector<std::string>& f) {
  // 24|reader|option[|wait]: the notice carries the magnetic line, then the command ends.
  std::vector<Bytes> replies;
  if (f.size() < 2) {
    replies.push_back(Header(seq, 24, '-', kMfdCodeBadField, ""));
    return replies;
  }
  replies.push_back(Header(seq, 24, '!', kCodeMicrRead, state_.cheque.micrLine));
  replies.push_back(Header(seq, 24, '+', 0, ""));
  return replies;
}

void MfdPrinter::ChequeStatusBits(uint8_t status[5]) const {
  if (state_.cheque.waitingReads > 0) status[1] |= kStationBusy;
}

void MfdPrinter::AdvanceChequeStation() {
  MfdChequeStation& station = state_.cheque;
  if (station.waitingReads == 0) return;
  // The operator put the cheque in: the last waiting read sees it filled and taken out.
  if (--station.waitingReads == 0 && !station.filled.empty()) {
    std::string bankAndAmount = station.filled.back();
    bankAndAmount = bankAndAmount.substr(0, bankAndAmount.find('|', bankAndAmount.find('|') + 1));
    bankAndAmount[bankAndAmount.find('|')] = ' ';
    paper_.Mark("CHEQUE " + bankAndAmount);
  }
}

std::string MfdPrinter::ChequeStationControl(const std::string& line) {
  MfdChequeStation& station = state_.cheque;
  std::istringstream in(line);
  std::string verb, order;
  int count = -1;
  in >> verb >> order >> count;
  if (verb == "micr") {
    station.micrLine = line.size() > verb.size() + 1 ? line.substr(verb.size() + 1) : std::string();
    return "ok\n";
  }
  if (order == "in") {
    // The operator puts the cheque in: the waiting filling is done at the next register read.
    if (station.waitingReads > 0) station.waitingReads = 1;
    return "ok\n";
  }
  if (order == "insert" && count > 0) {
    station.insertReads = count;
    return "ok\n";
  }
  if (!order.empty()) return "error not understood: " + line + "\n";
  std::string reply = "ok\nwaiting " + std::to_string(station.waitingReads) + "\nresets " +
                      std::to_string(station.resets) + "\nreleases " + std::to_string(station.releases) +
                      "\n";
  for (const std::string& cheque : station.filled) reply += "filled " + cheque + "\n";
  for (const std::string& layout : station.layouts) reply += "layout " + layout + "\n";
  return reply;
}

}  // namespace emulator
