// A device for the cheque operations' tests: a test driver that records the cheque commands
// (filling, MICR reading, layouts, release) as text and answers each with a code the test sets,
// over the sale tests' device with its data files under a temporary root.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "records/parameter_set.h"
#include "sale_test_device.h"

namespace chequetest {

class ChequeDriver : public saletest::SaleDriver {
 public:
  ChequeDriver(DeviceFacade* device, int32_t kind) : SaleDriver(device, kind), device_(device) {}

  int32_t FillCheque(const char* bank, const char* amount, const char* payee, const char* city,
                     const char* date, const char* singular, const char* plural, const char* shortText,
                     const char* longText, int32_t options, int32_t timeoutMs, int32_t option) override {
    cheques.push_back(std::string(bank) + "|" + amount + "|" + payee + "|" + city + "|" + date + "|" +
                      singular + "|" + plural + "|" + shortText + "|" + longText + "|" +
                      std::to_string(options) + "|" + std::to_string(timeoutMs) + "|" +
                      std::string(1, static_cast<char>(option)));
    return fillCode;
  }
  int32_t ReadMicr(int32_t kind, int32_t option, int32_t waitMs, uint8_t*) override {
    readings.push_back(std::to_string(kind) + "|" + std::to_string(option) + "|" + std::to_string(waitMs));
    std::snprintf(device_->statusArea.MicrText, sizeof device_->statusArea.MicrText, "%s", micrLine.c_str());
    return 0;
  }
  int32_t ProgramChequeLayout(const ChequeLayoutRecord* layout) override {
    std::string row = std::to_string(layout->bank) + "|";
    for (int k = 0; k < 15; ++k) row += (k == 0 ? "" : ",") + std::to_string(layout->values[k]);
    layouts.push_back(row + "|" + std::string(layout->name));
    return layoutCode;
  }
  int32_t ResetChequeLayoutTable(int32_t flag) override {
    resets.push_back(flag);
    return resetCode;
  }
  int32_t CancelCheque() override {
    ++releases;
    return releaseCode;
  }

  std::vector<std::string> cheques;
  std::vector<std::string> readings;
  std::vector<std::string> layouts;
  std::vector<int32_t> resets;
  int releases = 0;
  int32_t fillCode = 0;
  int32_t layoutCode = 0;
  int32_t resetCode = 0;
  int32_t releaseCode = 0;
  std::string micrLine;

 private:
  DeviceFacade* device_;
};

inline std::unique_ptr<ProtocolDriver> BuildChequeDriver(DeviceFacade* device, int32_t kind, const char*) {
  return std::make_unique<ChequeDriver>(device, kind);
}

// A layout of the printer's table: bank, the 15 values, the text.
inline ChequeLayoutRecord Layout(uint16_t bank, std::vector<int16_t> values, const char* name) {
  ChequeLayoutRecord r{};
  r.bank = bank;
  for (size_t k = 0; k < values.size() && k < 15; ++k) r.values[k] = values[k];
  std::snprintf(r.name, sizeof r.name, "%s", name);
  return r;
}

}  // namespace chequetest
