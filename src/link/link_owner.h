// LinkOwner: what the link selector, the device thread and the buffered fast text need of the
// device object that owns them. The device implements it; tests use a small device of their own.
#pragma once
#include <cstdint>

#include "link/fast_text.h"
#include "support/deadline.h"

class DeviceThread;
class LinkSelector;
class LinkTrace;

// Transport modes; any other value is the serial port too.
constexpr int32_t kTransportSerial = 0;
constexpr int32_t kTransportClipboard = 1;
constexpr int32_t kTransportFiles = 2;

// The value of a status word that keeps the fast text back (the printer's cover is open).
constexpr int32_t kStatusCoverOpen = 124;

class LinkOwner {
 public:
  virtual ~LinkOwner() = default;

  // ---- the link selector

  // kTransportClipboard, kTransportFiles, or the serial port.
  virtual int32_t TransportMode() const = 0;
  // The device's polling thread, null until the connect procedure starts it. The device thread
  // reads it while it starts, so the device keeps it where another thread may read it.
  virtual DeviceThread* HeldDeviceThread() const = 0;
  // False while the device is not connected: its link then reports the line lost.
  virtual bool HasDeviceThread() const { return HeldDeviceThread() != nullptr; }
  // The device's spy log; null writes no trace.
  virtual LinkTrace* LinkTraceTarget() = 0;

  // ---- the device thread and its stand-by

  // The UI device's message pump (its windows and its idle hook).
  virtual void PumpUiMessages() = 0;
  // The device deadline that the stand-by before shut-down starts.
  virtual Deadline& StandbyDeadline() = 0;

  // ---- the buffered fast text

  virtual FastTextState& FastTextFields() = 0;
  // The device's link selector (its DSR line is tested before buffered text is taken).
  virtual LinkSelector* DeviceLink() = 0;
  // ProtocolDriver::GetProtocolKind of the driver: 1 MFD, 2 dot-matrix, 0 without a driver.
  virtual int32_t ProtocolKind() = 0;
  // ProtocolDriver::PrintNonFiscalText in the current command context; its low 16 bits count.
  virtual int32_t PrintNonFiscalText(const char* text) = 0;
  // The same in the device's first command context (link A), the current one restored after.
  virtual int32_t PrintNonFiscalTextOnFirstLink(const char* text) = 0;
  // The kind of the document open in the printer (OpenDocumentKind of the reply header).
  virtual uint16_t OpenDocumentKind() const = 0;
  // The status word of the current command record and the device's own.
  virtual int32_t CurrentCommandStatus() const = 0;
  virtual int32_t DeviceStatusWord() const = 0;
  // The two device flags that hold buffered text back (index 0 or 1).
  virtual bool HoldFlag(int index) const = 0;
};
