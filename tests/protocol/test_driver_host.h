// A driver host for the protocol tests: a zeroed data block with the default parameters, the
// cached-records area, the current link and, when given, a transport. The connection state,
// the hooks and the traces are plain fields; a library error is recorded in its context as a
// context without a device records it.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

#include "protocol/driver_host.h"
#include "records/device_snapshot.h"

namespace testlib {

class TestDriverHost : public DriverHost {
 public:
  explicit TestDriverHost(LinkSelector* line = nullptr) : line_(line), block_(new DeviceSnapshot()) {
    block_->parameterSet.SetDefaults();
  }

  DeviceSnapshot* Snapshot() override { return block_.get(); }
  ParameterBlock* Parameters() override { return &block_->parameterSet; }
  DeviceStatusArea& StatusArea() override { return area_; }
  CommandBase* CurrentLink() const override { return current; }
  void SetCurrentLink(CommandBase* link) override { current = link; }
  LinkSelector* DeviceLink() override { return line_; }
  const char* TextEncodingName() const override { return "ISO-8859-1"; }
  bool IsPrinterConnected() const override { return connected; }
  bool IsConnecting() const override { return false; }
  bool ReopenAtNextPoll() override {
    connected = false;
    return true;
  }
  void RequestReconnect() override { connected = false; }
  void RestartKeepAlive(uint32_t) override {}
  void InterruptThread() override {}
  void EnableThread() override {}
  void TraceLine(const char*, const char*) override {}
  void PumpUiMessages() override {}
  void CallUserHook(const char*, int32_t) override {}
  void StatusDisplay(const char*, int32_t) override {}
  void AfterReply() override {}
  void SetFamilyReportCheck() override {}
  void DeferRegisterRead(const char*) override {}
  const char* ErrorText(int16_t) override { return ""; }
  void FormatAmount18(const char*, char* output, int outputSize, int16_t) override {
    if (outputSize > 0) output[0] = '\0';
  }
  void AddToAmountText(char*, int, const uint8_t*) override {}
  int16_t ParsePaymentRecords(const char*, PaymentRecord*, int16_t) override { return 0; }
  void ResetPrinterData(uint8_t) override {}
  int32_t InitDocumentState() override { return 0; }
  int16_t SetCommandError(CommandBase* context, int16_t code, const char*) override {
    if (context == nullptr || code == 0) return code;
    context->statusCode = static_cast<uint16_t>(code);
    context->errorRecorded = 1;
    context->awaitingReply = 0;
    return code;
  }

  uint8_t* AdditionalReceiptOption() override { return &additionalReceipt; }

  CommandBase* current = nullptr;
  bool connected = false;
  uint8_t additionalReceipt = 0;

 private:
  LinkSelector* line_;
  std::unique_ptr<DeviceSnapshot> block_;
  DeviceStatusArea area_{};
};

}  // namespace testlib
