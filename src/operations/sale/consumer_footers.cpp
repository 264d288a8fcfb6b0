// Consumer-programme footers, the message layout and the close of a fiscal receipt.
#include "operations/sale/consumer_footers.h"

bool FormatTextForPrinter(char* output, int32_t size, const char*) {
  if (output != nullptr && size > 0) output[0] = '\0';
  return false;
}
bool BuildReceiptFooter(char* footer, size_t capacity) {
  if (footer != nullptr && capacity > 0) footer[0] = '\0';
  return true;
}
int16_t FinishReceiptWithFooter(const char*, int32_t) { return 0; }
const char* ComputeIcmsDue() { return "0000000000000,"; }
const char* ComputeIssDue() { return "0000000000000,"; }
