// The emulated dot-matrix printer's card transactions: each payment made with a card method is
// kept for the day, and the transaction pages list them. Positions count from the '.' at 0 of a
// reply.
#include <algorithm>

#include "matrix_printer.h"

namespace emulator {

namespace {

constexpr size_t kPageEntries = 3;
constexpr size_t kEntrySize = 32;

// One entry: the COO at 0..3, the method at 4..5, the amount at 18..29, at 30 a character whose
// bit 0 is set for a fiscal receipt and clear for a non-fiscal voucher.
std::string Entry(const MatrixTransaction& t) {
  return MatrixDigits(t.coo, 4) + MatrixDigits(t.method, 2) + std::string(12, '0') +
         MatrixDigits(t.amount, 12) + (t.fiscal ? '1' : '0') + ' ';
}

}  // namespace

bool IsCardMethod(const MatrixConfig& config, int method) {
  return std::find(config.cardMethods.begin(), config.cardMethods.end(), method) != config.cardMethods.end();
}

void NoteTransaction(MatrixState& state, const MatrixConfig& config, int method, int64_t amount) {
  if (!IsCardMethod(config, method)) return;
  state.transactions.push_back(
      MatrixTransaction{state.coo, method, amount, state.document == MatrixDocument::kReceipt});
}

// '+' at 1, the page letter at 2 and '}' at 127: the R-6400's pages C, D, E, F answer as they are
// asked (the first one 'c' while a credit or debit voucher is open: its copies due at 9..10 and
// printed at 13..14, the entries from 15), the extended pages W, X, Y, Z in lower case. Three
// entries of 32 characters each from 3, the newest transaction first; blanks where there is
// none.
std::string TransactionPage(const MatrixState& state, const MatrixConfig& config, char letter) {
  std::string reply(128, ' ');
  reply[0] = '.';
  reply[1] = '+';
  reply[2] = letter;
  reply[127] = '}';
  if (letter == 'B') return reply;
  const bool extended = letter >= 'W' && letter <= 'Z';
  const size_t page = static_cast<size_t>(extended ? letter - 'W' : letter - 'C');
  char answered = extended ? static_cast<char>(letter - 'A' + 'a') : letter;
  size_t first = 3;
  if (letter == 'C' && config.family == MatrixFamily::kR6400 &&
      state.document == MatrixDocument::kNonFiscal && state.creditVoucher) {
    answered = 'c';
    reply.replace(9, 2, "01");
    reply.replace(13, 2, "01");
    first = 15;
  }
  reply[2] = answered;
  for (size_t i = 0; i < kPageEntries; ++i) {
    const size_t n = page * kPageEntries + i;  // counted from the newest
    if (n >= state.transactions.size()) break;
    reply.replace(first + kEntrySize * i, kEntrySize,
                  Entry(state.transactions[state.transactions.size() - 1 - n]));
  }
  return reply;
}

}  // namespace emulator
