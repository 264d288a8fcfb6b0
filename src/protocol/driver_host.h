// DriverHost: what a protocol driver needs of the device that owns it. The device object
// implements it; a driver reaches its device only through it, and tests host a driver on a
// small implementation of their own.
#pragma once
#include <cstdint>

#include "protocol/command_base.h"

class LinkSelector;
struct DeviceSnapshot;
struct DeviceStatusArea;
struct ParameterBlock;
struct PaymentRecord;

// The line's keep-alive: started again by every reply that comes in.
constexpr uint32_t kKeepAliveMs = 30000;

class DriverHost : public CommandDevice {
 public:
  // ---- the records the replies go into

  // The data block in use; null when the device has none.
  virtual DeviceSnapshot* Snapshot() = 0;
  // The parameters proper inside the data block; null with it.
  virtual ParameterBlock* Parameters() = 0;
  // The device's cached-records area: the last reply's fields, the status flags, the capacities.
  virtual DeviceStatusArea& StatusArea() = 0;

  // ---- the command contexts (the driver owns its two links; the device keeps the current one)

  virtual CommandBase* CurrentLink() const = 0;
  virtual void SetCurrentLink(CommandBase* link) = 0;

  // ---- transport and text encoding

  // The device's link selector; null when it has none.
  virtual LinkSelector* DeviceLink() = 0;
  // The code page of the caller's texts, into which printer texts are converted.
  virtual const char* TextEncodingName() const = 0;

  // ---- the connection state

  virtual bool IsPrinterConnected() const = 0;
  // True while the connect procedure runs (commands then go to a printer not yet connected).
  virtual bool IsConnecting() const = 0;
  // The line was lost or the printer's data went stale: the link is re-opened at the next poll
  // and, unless the threads are being stopped, the printer is taken off line with the poll due
  // in a second. True when it was taken off line.
  virtual bool ReopenAtNextPoll() = 0;
  // The printer asked to be connected again: unless the line is lost or a reconnection was just
  // made, it is taken off line and the device thread's next poll, due at once, reconnects it.
  virtual void RequestReconnect() = 0;
  virtual void RestartKeepAlive(uint32_t ms) = 0;
  // Sets the device thread's permission to reconnect the printer and returns the one it replaces
  // (a host without a device thread keeps none).
  virtual uint8_t SwapPollEnabled(uint8_t value) { return value; }
  // The receipt family's additional-receipt option, which the dot-matrix programming data set and
  // the closing reads; null when the host keeps none.
  virtual uint8_t* AdditionalReceiptOption() { return nullptr; }

  // ---- the memory capture

  // The device's working path ("" when none is set): the base directory of the work files.
  virtual const char* WorkPath() const { return ""; }
  // True while a port detection runs: the device thread's poll asks the printer for nothing.
  virtual bool PollSuspended() const { return false; }

  // ---- the device thread, traces and messages

  // Suspends the device thread around one exchange; EnableThread resumes it.
  virtual void InterruptThread() = 0;
  virtual void EnableThread() = 0;
  // One spy-log line behind its prefix.
  virtual void TraceLine(const char* prefix, const char* text) = 0;
  // Pumps the window messages and runs the idle hook while a wait goes on.
  virtual void PumpUiMessages() = 0;

  // ---- the user hooks and the pending document work

  // The reply and document hooks, and the refresh of the data block's mirror areas.
  virtual void CallUserHook(const char* reply, int32_t length) = 0;
  // The status-display hook, when one is set.
  virtual void StatusDisplay(const char* reply, int32_t length) = 0;
  // After an MFD reply: the pending additional receipt and the pending family report.
  virtual void AfterReply() = 0;
  // The pending family report is looked at again after the next reply.
  virtual void SetFamilyReportCheck() = 0;
  // A register read of the selection that the next exported call runs before its operation
  // (the API layer keeps the request).
  virtual void DeferRegisterRead(const char* selection) = 0;

  // ---- record helpers

  virtual const char* ErrorText(int16_t code) = 0;
  // The first length digits as an amount text of 2 decimals (the device's cents flag and mode).
  virtual void FormatAmount18(const char* digits, char* output, int outputSize, int16_t length) = 0;
  // Adds a 9-byte base-100 addend to an amount text of textSize bytes.
  virtual void AddToAmountText(char* text, int textSize, const uint8_t* addend) = 0;
  // Parses 33-character payment records into records; the number parsed.
  virtual int16_t ParsePaymentRecords(const char* source, PaymentRecord* records, int16_t maximum) = 0;
  // Clears the sale record; with all = 1 also the document state.
  virtual void ResetPrinterData(uint8_t all) = 0;
  // Clears the document state to its defaults; the document-state hook's result.
  virtual int32_t InitDocumentState() = 0;
};
