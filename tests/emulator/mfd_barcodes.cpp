// The emulated MFD printer's barcodes and cutter: command 10 prints the code as a marked line
// with its symbology and data, command 62 switches the cutter; register R reports the cutter.
#include <cctype>
#include <string>
#include <vector>

#include "mfd_printer.h"

namespace emulator {

namespace {

// Codes of the printer for a barcode it cannot print: a character the symbology does not take,
// and a symbology it does not know.
constexpr int kMfdCodeBarcodeCharacter = 142;
constexpr int kMfdCodeBarcodeKind = 170;

struct Symbology {
  char letter;  // the first field of command 10
  const char* name;
  bool digitsOnly;
};

const Symbology kSymbologies[] = {
    {'A', "UPC-A", true},   {'B', "UPC-E", true}, {'C', "EAN-13", true},   {'D', "EAN-8", true},
    {'E', "CODE39", false}, {'F', "ITF", true},   {'G', "CODABAR", false}, {'H', "PDF417", false},
};

}  // namespace

void MfdPaper::Mark(const std::string& line) {
  Add("[" + line + "]");
}

MfdPrinter::Reply MfdPrinter::Barcode(const std::vector<std::string>& f) {
  // 10|kind|code|digit|height|width|digit|position letter|margin
  if (f.size() < 2 || f[0].size() != 1) return {'-', kMfdCodeBadField, ""};
  const Symbology* symbology = nullptr;
  for (const Symbology& s : kSymbologies) {
    if (s.letter == f[0][0]) symbology = &s;
  }
  if (symbology == nullptr) return {'-', kMfdCodeBarcodeKind, ""};
  const std::string& code = f[1];
  if (code.empty()) return {'-', kMfdCodeBarcodeCharacter, ""};
  for (char c : code) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E || (symbology->digitsOnly && !isdigit(u)))
      return {'-', kMfdCodeBarcodeCharacter, ""};
  }
  return {'+', 0, ""};
}

bool MfdPrinter::RunExtra(int command, const std::vector<std::string>& f, Reply* reply) {
  switch (command) {
    case 10: {
      *reply = Barcode(f);
      if (reply->kind == '+') {
        for (const Symbology& s : kSymbologies) {
          if (s.letter == f[0][0]) paper_.Mark(std::string("CODIGO DE BARRAS ") + s.name + ": " + f[1]);
        }
      }
      return true;
    }
    case 62:
      // 62 or 62|digit: the cutter acts (or not) at the end of the next documents.
      state_.cutterSetting = f.empty() || f[0].empty() ? '1' : f[0][0];
      *reply = {'+', 0, ""};
      return true;
    default:
      return RunTableCommand(command, f, reply);
  }
}

}  // namespace emulator
