// The printer command table: the title and the short name of every printer command number (the
// MFD numbering, which the whole system uses for its commands, dot-matrix ones included).
#pragma once
#include <cstdint>

// Entries 0 to 70; entry 70 has neither text.
constexpr int kCommandTableSize = 71;

struct CommandTableEntry {
  const char* title;      // "NN-Title", or the empty text; null when the number has no entry
  const char* shortName;  // null when the number has no entry
};
extern const CommandTableEntry kCommandTable[kCommandTableSize];

// The title of command n without its "NN-" head: the empty text for the entries whose title is
// empty, null for 70 and every number from 71 up.
const char* CommandTitle(uint16_t n);
// The short name of command n; null for 70 and every number from 71 up.
const char* CommandShortName(uint16_t n);
