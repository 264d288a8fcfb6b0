// RemoteLinkBase: the base of the transports that reach the printer through a serving instance
// of the library (the clipboard and the shared files), each one a backend of the link selector.
// For now it holds what the selector uses: the open flag, the shared directory and the open that
// each backend gives its own exchange.
#pragma once
#include <cstdint>

#include "support/byte_stream.h"

constexpr int kRemoteWorkPathSize = 260;  // 259 characters and the NUL

class RemoteLinkBase : public CharDevice {
 public:
  RemoteLinkBase() = default;
  ~RemoteLinkBase() override = default;

  // Opens the exchange with the serving instance; true when the line is usable. A backend whose
  // exchange is not built answers false and stays closed, so that the selector reports the line
  // lost at once instead of letting every frame run out its acknowledgement wait.
  virtual bool Open() = 0;

  // Keeps at most 259 characters of the path (null: empty) without a final '\' or '/'.
  void SetWorkPath(const char* path) override;
  // True until the transport has been opened.
  bool IsLineLost() override { return open == 0; }

  uint8_t open = 0;
  char workPath[kRemoteWorkPathSize] = {};
};
