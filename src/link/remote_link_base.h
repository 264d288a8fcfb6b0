// RemoteLinkBase: the base of the transports that reach the printer through a serving instance
// of the library (the clipboard and the shared files). For now it holds only what the link
// selector uses: the open flag and the shared directory.
#pragma once
#include <cstdint>

#include "support/byte_stream.h"

constexpr int kRemoteWorkPathSize = 260;  // 259 characters and the NUL

class RemoteLinkBase : public CharDevice {
 public:
  RemoteLinkBase() = default;
  ~RemoteLinkBase() override = default;

  // Keeps at most 259 characters of the path (null: empty) without a final '\' or '/'.
  void SetWorkPath(const char* path) override;
  // True until the transport has been opened.
  bool IsLineLost() override { return open == 0; }

  uint8_t open = 0;
  char workPath[kRemoteWorkPathSize] = {};
};
