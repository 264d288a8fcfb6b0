// A device object for the sale operations' tests: a UiDevice over a test driver that records the
// printer commands of a document in order and plays the printer's document state (a receipt
// opened, closed or cancelled), registered as TheDevice with its data files under a temporary
// root.
#pragma once
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/test_driver.h"
#include "device/ui_device.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/result_mapping.h"
#include "frame/the_device.h"
#include "platform/sync.h"
#include "settings/settings.h"
#include "support/format_engine.h"
#include "support/thread_state.h"
#include "testlib/temp_root.h"

namespace saletest {

class SaleDriver : public testlib::TestDriver {
 public:
  SaleDriver(DeviceFacade* device, int32_t kind)
      : TestDriver(device, kind), device_(device), testThread_(platform::CurrentThreadId()) {}

  // The commands in the order they reached the printer.
  std::vector<std::string> commands;
  // The result of a command by its name (0 when not given).
  std::map<std::string, int32_t> results;
  // The daylight-saving indicator the printer's clock reports after a clock read.
  int32_t clockIndicator = -1;

  int32_t OpenReceipt() override {
    const int32_t code = Note("OpenReceipt");
    if (code == 0) SetOpenDocument(2, 1);
    return code;
  }
  int32_t EndDocument(const char* text, int32_t option) override {
    const int32_t code = Note("EndDocument(" + Text(text) + "|" + std::to_string(option) + ")", "EndDocument");
    if (code == 0) SetOpenDocument(0, 0);
    return code;
  }
  int32_t CancelDocument() override {
    const int32_t code = Note("CancelDocument");
    if (code == 0) SetOpenDocument(0, 0);
    return code;
  }
  int32_t IdentifyConsumer(const char* id, const char* name, const char* address, int32_t flag) override {
    return Note("IdentifyConsumer(" + Text(id) + "|" + Text(name) + "|" + Text(address) + "|" + std::to_string(flag) +
                    ")",
                "IdentifyConsumer");
  }
  int32_t OpenNonFiscalVoucher(int32_t operation) override {
    const int32_t code = Note("OpenNonFiscalVoucher(" + std::to_string(operation) + ")", "OpenNonFiscalVoucher");
    if (code == 0) SetOpenDocument(3, 1);
    return code;
  }
  int32_t SwitchDaylightSaving(int32_t flag) override {
    return Note("SwitchDaylightSaving(" + std::to_string(flag) + ")", "SwitchDaylightSaving");
  }
  int32_t ReadDateTime() override {
    if (platform::CurrentThreadId() != testThread_) return 0;
    if (clockIndicator >= 0 && device_->block != nullptr) {
      device_->block->clock.daylightSaving = static_cast<uint8_t>(clockIndicator);
    }
    return 0;
  }
  int32_t ReadRegisters(const char* selection) override {
    return Note("ReadRegisters(" + Text(selection) + ")", "ReadRegisters");
  }
  int32_t ProgramPaymentMethods(const PaymentMethodTable* methods) override {
    std::string names;
    for (int i = 0; i < methods->count && i < PaymentMethodTable::kSlots; ++i) {
      names += (i == 0 ? "" : ",") + std::string(methods->entries[i].name);
    }
    return Note("ProgramPaymentMethods(" + names + ")", "ProgramPaymentMethods");
  }
  int32_t ProgramNonFiscalOperations(const NonFiscalTotalizerTable* totalizers) override {
    std::string names;
    for (int i = 0; i < totalizers->count && i < NonFiscalTotalizerTable::kSlots; ++i) {
      names += (i == 0 ? "" : ",") + std::string(1, totalizers->entries[i].sign) + totalizers->entries[i].name;
    }
    return Note("ProgramNonFiscalOperations(" + names + ")", "ProgramNonFiscalOperations");
  }
  int32_t ProgramManagementReportTitles(const ManagementReportTable* reports) override {
    std::string names;
    for (int i = 0; i < reports->count && i < ManagementReportTable::kSlots; ++i) {
      names += (i == 0 ? "" : ",") + std::string(reports->entries[i].name);
    }
    return Note("ProgramManagementReportTitles(" + names + ")", "ProgramManagementReportTitles");
  }
  int32_t PrintZReductionPlain() override { return Note("PrintZReductionPlain"); }

  void SetOpenDocument(uint16_t kind, uint16_t phase) {
    device_->statusArea.OpenDocumentKind = kind;
    if (device_->block != nullptr) device_->block->sale.stateDigit = phase;
  }

 private:
  static std::string Text(const char* text) { return text != nullptr ? text : "<null>"; }
  // Commands of the test's own thread are recorded; the device thread's reconnection (its
  // register and clock reads) is answered without touching the test's containers.
  int32_t Note(const std::string& command, const std::string& name = std::string()) {
    if (platform::CurrentThreadId() != testThread_) return 0;
    commands.push_back(command);
    auto found = results.find(name.empty() ? command : name);
    return found != results.end() ? found->second : 0;
  }

  DeviceFacade* device_;
  uint32_t testThread_;
};

// A sale driver whose operations a test overrides to record them: each recorded command's text
// in order, the command number the frame had set for it, and one result for the next recorded
// command (then 0 again).
class RecordingSaleDriver : public SaleDriver {
 public:
  using SaleDriver::SaleDriver;

  std::vector<std::string> sent;
  std::vector<int32_t> sentCommands;
  int32_t nextResult = 0;

 protected:
  static std::string T(const char* text) { return text != nullptr ? text : "<null>"; }
  int32_t Record(const std::string& command) {
    sent.push_back(command);
    sentCommands.push_back(CurrentCommand);
    const int32_t r = nextResult;
    nextResult = 0;
    return r;
  }
};

inline std::unique_ptr<ProtocolDriver> BuildSaleDriver(DeviceFacade* device, int32_t kind, const char*) {
  return std::make_unique<SaleDriver>(device, kind);
}

// The MFD printer's fabrication number that names the data files.
constexpr char kMfdId[] = "BE091010100011234567";

class SaleDevice {
 public:
  // A test may give the factory of its own driver (derived from SaleDriver), so that the driver
  // is in place from the start and never replaced under a running device.
  explicit SaleDevice(DriverFactory factory = &BuildSaleDriver) {
    SetDriverFactory(factory);
    device_ = new UiDevice(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0, root_.Path("work").c_str());
    TheDevice = device_;
    Area().capacity.NonFiscalTotalizerCapacity = 30;
    Area().capacity.PaymentMethodCapacity = 20;
    Area().capacity.ModelLetter = 'H';
    std::snprintf(Block().identification.fabricationNumber, sizeof Block().identification.fabricationNumber, "%s",
                  kMfdId);
    std::snprintf(Block().identification.modelName, sizeof Block().identification.modelName, "%s", "IF QM310");
    directory_ = root_.Path("DADOS");
    FormatText(Settings().paths.reductionFileStem, sizeof Settings().paths.reductionFileStem, "%s\\DUVRAZ.",
               directory_.c_str());
    FormatText(Settings().paths.documentFileStem, sizeof Settings().paths.documentFileStem, "%s\\DUVRAD.",
               directory_.c_str());
    FormatText(Settings().paths.snapshotFileStem, sizeof Settings().paths.snapshotFileStem, "%s\\DUVRAV.",
               directory_.c_str());
    ForgetDataFileIdentification();
    LoadDocumentData();
  }
  ~SaleDevice() {
    ForgetDataFileIdentification();
    if (TheDevice == device_) TheDevice = nullptr;
    delete device_;
    ThreadState = 0;
    SetDriverFactory(nullptr);
  }
  SaleDevice(const SaleDevice&) = delete;
  SaleDevice& operator=(const SaleDevice&) = delete;

  UiDevice& Device() { return *device_; }
  DeviceStatusArea& Area() { return device_->statusArea; }
  DeviceSnapshot& Block() { return *device_->block; }
  ParameterBlock& Parameters() { return *device_->parameters; }
  SaleDriver& Driver() { return *static_cast<SaleDriver*>(device_->driver.get()); }
  // The document-data file of the printer.
  std::string DocumentFile() const { return directory_ + "\\DUVRAD." + kMfdId + ".TXT"; }

 private:
  testlib::TempRoot root_;
  UiDevice* device_ = nullptr;
  std::string directory_;
};

}  // namespace saletest
