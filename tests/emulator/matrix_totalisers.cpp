// The emulated dot-matrix printer's tax totalisers: an item's amount goes to the totaliser its
// tax field names (a rate by its index, or the exempt I, non-incidence N and substitution F
// totalisers of register '3'), and leaves it again when the item or its receipt is cancelled, so
// that the day's totals hold the net amounts and the cancellations apart.
#include "matrix_printer.h"

namespace emulator {

namespace {

int64_t* TotaliserOf(MatrixState& state, const MatrixConfig& config, const std::string& tax) {
  if (tax.empty()) return nullptr;
  switch (tax[0]) {
    case 'I':
      return &state.specialTotals[0];
    case 'N':
      return &state.specialTotals[1];
    case 'F':
      return &state.specialTotals[2];
    default:
      break;
  }
  if (tax.size() < 3 || tax[1] < '0' || tax[1] > '9' || tax[2] < '0' || tax[2] > '9') return nullptr;
  const size_t n = static_cast<size_t>((tax[1] - '0') * 10 + (tax[2] - '0'));
  if (n < 1 || n > config.rates.size() || n > state.rateTotals.size()) return nullptr;
  return &state.rateTotals[n - 1];
}

}  // namespace

void BookSpecialItem(MatrixState& state, const MatrixConfig& config, const MatrixItem& item) {
  if (item.tax.empty() || (item.tax[0] != 'I' && item.tax[0] != 'N' && item.tax[0] != 'F')) return;
  int64_t* totaliser = TotaliserOf(state, config, item.tax);
  if (totaliser != nullptr) *totaliser += item.total;
}

void UnbookItem(MatrixState& state, const MatrixConfig& config, const MatrixItem& item) {
  if (item.cancelled) return;
  int64_t* totaliser = TotaliserOf(state, config, item.tax);
  if (totaliser != nullptr) *totaliser -= item.total;
}

}  // namespace emulator
