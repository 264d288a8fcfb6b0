// PrinterMessageTable: the messages a dot-matrix printer shows on its display and sends in its
// refusals ('-' replies), with the codes of the printer error table they stand for; and the
// matching of a refusal's text against them on letters and digits only.
#pragma once
#include <cstdint>

struct PrinterMessage {
  int32_t code;
  const char* text;
};

// Searched in order; the last entry (code 0, the empty text) matches every message.
constexpr int kPrinterMessageCount = 120;
extern const PrinterMessage PrinterMessageTable[kPrinterMessageCount];

// Compares the pattern with the text on their letters and digits alone (other characters are
// skipped on both sides). The empty pattern matches; a pattern that ends right behind a matched
// letter or digit matches as a prefix; a pattern that ends in other characters matches only a
// text with no further letter or digit.
bool MatchAlnumText(const char* pattern, const char* text);

// The code of the first table entry that matches the reply's message (the text from its seventh
// character on); 0 when only the last entry matches (or the reply is shorter than that).
int32_t MatchPrinterMessage(const char* reply);
