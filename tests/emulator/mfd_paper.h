// The paper of the emulated MFD printer: what it would print for the commands it carried out
// (receipts with their items, payments and message, cancellations, non-fiscal receipts,
// management reports, readings and reductions), kept as Windows-1252 text lines of 48 columns.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace emulator {

struct MfdConfig;
struct MfdState;

constexpr size_t kMfdPaperColumns = 48;

class MfdPaper {
 public:
  // One command the printer accepted: its number and fields, the kind of document open before
  // it, and the printer as it stands after it.
  void Print(int command, const std::vector<std::string>& fields, int documentKindBefore,
             const MfdConfig& config, const MfdState& after);
  // A marked line: what the printer prints besides the documents' text (a barcode with its
  // data, the cutter), "[...]" around its mark.
  void Mark(const std::string& line);
  // A reading printed on paper: its text as the printer formats it (CR LF lines).
  void PrintReading(const std::string& text);

  // Everything printed since the start or the last Clear, CR LF after every line.
  std::string Text() const;
  const std::vector<std::string>& Lines() const { return lines_; }
  void Clear();

 private:
  void Add(const std::string& line);
  void Pair(const std::string& left, const std::string& right);
  void Centred(const std::string& text);
  void Rule(char c = '-');
  void Header(const MfdConfig& config, const MfdState& state, const std::string& title);
  void Footer(const MfdConfig& config, const MfdState& state);
  void Totals(const MfdState& state);
  void Message(const std::string& text);

  std::vector<std::string> lines_;
  std::string consumerId_;     // command 12, printed with the next receipt
  bool totalPrinted_ = false;  // the open receipt's total went to paper
};

// An amount in cents as the printer writes it: "1.234,56", "-0,97".
std::string MfdPaperAmount(int64_t cents);

}  // namespace emulator
