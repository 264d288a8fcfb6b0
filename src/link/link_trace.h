// Where the link layer writes its trace lines: the device's spy log, or whatever a test or tool
// sets in its place. A link without a trace target writes none.
#pragma once
#include <cstdint>

class LinkTrace {
 public:
  virtual ~LinkTrace() = default;
  // One trace line: the prefix ("> ", "<= ", "! " ...) and the text; length 0 means the text is
  // NUL-terminated, otherwise it is that many bytes (received or sent bytes, NULs included).
  virtual void TraceLine(const char* prefix, const char* text, int32_t length) = 0;
};
