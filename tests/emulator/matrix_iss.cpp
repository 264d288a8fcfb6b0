// The emulated dot-matrix printer's ISS part of the day: the items sold with an ISS tax field
// ('S' and the rate's index) are booked apart from the ICMS totals, with their discounts and
// cancellations, and register '2' reports them. Positions count from the '.' at 0 of a reply.
#include "matrix_printer.h"

namespace emulator {

bool IsIssItem(const MatrixItem& item) {
  return !item.tax.empty() && item.tax[0] == 'S';
}

void BookIssSale(MatrixState& state, const MatrixItem& item) {
  if (IsIssItem(item)) state.issGross += item.total;
}

// A cancelled receipt's ISS items (those not cancelled before) leave the ICMS cancellations for
// the ISS receipt cancellations.
void BookIssReceiptCancellation(MatrixState& state, const MatrixItem& item) {
  if (!IsIssItem(item) || item.cancelled) return;
  const int64_t net = NetAmount(item);
  state.issReceiptCancellations += net;
  state.cancellations -= net;
}

// Register '2': the item cancellations at 11..22 and the receipt cancellations at 27..38 (the
// two make the ISS cancellations), the item discounts at 43..54, the ISS items' gross amount at
// 55..66.
void PutIssRegister(const MatrixState& state, std::string& reply) {
  reply.replace(11, 12, MatrixDigits(state.issItemCancellations, 12));
  reply.replace(27, 12, MatrixDigits(state.issReceiptCancellations, 12));
  reply.replace(43, 12, MatrixDigits(state.issDiscounts, 12));
  reply.replace(55, 12, MatrixDigits(state.issGross, 12));
}

}  // namespace emulator
