// The emulated dot-matrix printer's tax totalisers: an item's amount goes to the totaliser its
// tax field names (a rate by its index, or the exempt I, non-incidence N and substitution F
// totalisers of register '3'), and leaves it again when the item or its receipt is cancelled, so
// that the day's totals hold the net amounts and the cancellations apart. Discounts leave the
// totalisers too: the day's totals are net of them, and the discounts are kept apart.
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
  if (totaliser != nullptr) *totaliser -= NetAmount(item);
}

int64_t NetAmount(const MatrixItem& item) {
  return item.total - item.discount - item.subtotalShare;
}

void BookItemDiscount(MatrixState& state, const MatrixConfig& config, MatrixItem& item, int64_t value) {
  item.discount += value;
  (IsIssItem(item) ? state.issDiscounts : state.discounts) += value;
  int64_t* totaliser = TotaliserOf(state, config, item.tax);
  if (totaliser != nullptr) *totaliser -= value;
}

// The subtotal discount is shared among the items not cancelled in proportion to what each
// leaves in its totaliser; the last of them takes what the rounding leaves.
void BookSubtotalDiscount(MatrixState& state, const MatrixConfig& config, int64_t value) {
  int64_t base = 0;
  MatrixItem* last = nullptr;
  for (MatrixItem& item : state.items) {
    if (item.cancelled) continue;
    base += NetAmount(item);
    last = &item;
  }
  if (last == nullptr || base <= 0) return;
  int64_t left = value;
  for (MatrixItem& item : state.items) {
    if (item.cancelled) continue;
    const int64_t share = &item == last ? left : value * NetAmount(item) / base;
    left -= share;
    item.subtotalShare += share;
    (IsIssItem(item) ? state.issDiscounts : state.discounts) += share;
    int64_t* totaliser = TotaliserOf(state, config, item.tax);
    if (totaliser != nullptr) *totaliser -= share;
  }
}

}  // namespace emulator
