// A device for the query tables: its cached records hold what a test puts there, its refreshing
// reads answer as the test says, and the fixture resets the API state the queries read and set.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/test_driver.h"
#include "device/ui_device.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/frame_services.h"
#include "frame/legend_tables.h"
#include "frame/result_mapping.h"
#include "frame/the_device.h"
#include "operations/sale/sale_document_core.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/thread_state.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace query_tests {

inline std::unique_ptr<ProtocolDriver> BuildTestDriver(DeviceFacade* device, int32_t kind, const char*) {
  return std::make_unique<testlib::TestDriver>(device, kind);
}

class QueryDevice : public UiDevice {
 public:
  explicit QueryDevice(const char* workPath)
      : UiDevice(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0, workPath) {}

  using UiDevice::ReadRegisters;
  int16_t GrandeTotal() override { return 0; }
  int16_t NumeroSerie() override {
    ++serialReads;
    return serialCode;
  }
  int16_t ReadRegisters(const char*) override { return registerCode; }
  bool RefreshStatus() override {
    ++refreshes;
    return refreshAnswers;
  }

  int16_t serialCode = 0;
  int16_t registerCode = 0;
  bool refreshAnswers = true;
  int refreshes = 0;
  int serialReads = 0;
};

template <size_t N>
void Put(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::snprintf(field, N, "%s", text);
}

// A query of one text output: the answer it gives from the test's records, its call line, and
// the line it logs when the printer's data are not loaded.
struct SingleCase {
  const char* name;
  int32_t (*query)(char*);
  const char* answer;
  const char* callLine;
  const char* communicationLine;
};

// The NUL setting of a parameterised table in its test names.
inline std::string NulSettingName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "NulOn" : "NulOff";
}

class QueryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDriverFactory(&BuildTestDriver);
    device_ = new QueryDevice(root_.Path("work").c_str());
    TheDevice = device_;
    ResetApiLogForTests();
    ResetResultMappingForTests();
    ResetLegendTablesForTests();
    g_nulTerminateOutputs = 1;
    MuteCallLog = 0;
    LastError = 0;
    DocumentOptions = 0;
    Area().capacity.PaymentMethodCapacity = 20;
    Area().capacity.NonFiscalTotalizerCapacity = 30;
    Area().capacity.ManagementReportCapacity = 30;
  }
  void TearDown() override {
    TheDevice = nullptr;
    delete device_;
    ThreadState = 0;
    SetDriverFactory(nullptr);
    g_nulTerminateOutputs = 1;
    MuteCallLog = 0;
    DocumentOptions = 0;
    ResetResultMappingForTests();
  }

  DeviceSnapshot& Block() { return *device_->block; }
  ParameterBlock& Parameters() { return *device_->parameters; }
  DeviceStatusArea& Area() { return device_->statusArea; }
  void Counter(int slot, const char* text) {
    std::snprintf(Block().counters.Slot(slot), kCounterSlotSize, "%s", text);
  }
  // The printer's data not loaded and off line: the guards fail.
  void Offline() {
    Area().capacity.PaymentMethodCapacity = 0;
    Area().capacity.NonFiscalTotalizerCapacity = 0;
    Area().capacity.ManagementReportCapacity = 0;
  }
  // Non-fiscal totalisers: SANGRIA (number 29), SUPRIMENTO (30), RECEBIMENTO (1), an outgoing
  // PAGAMENTO (4) and one not listed.
  void NonFiscalTotalisers() {
    NonFiscalTotalizerTable& t = Parameters().nonFiscalTotalizers;
    struct Slot {
      char sign;
      const char* name;
      const char* counter;
      const char* amount;
    } slots[] = {
        {'-', "SANGRIA", "0011", "10,00"},         {'+', "SUPRIMENTO", "0012", "20,00"},
        {'+', "RECEBIMENTO  #1", "0013", "30,00"}, {'&', "OCULTO       #5", "0014", "40,00"},
        {'-', "PAGAMENTO    #4", "0015", "5,00"},
    };
    t.count = 5;
    for (int i = 0; i < 5; ++i) {
      t.entries[i].sign = slots[i].sign;
      Put(t.entries[i].name, slots[i].name);
      Counter(kNonFiscalCounterSlot + i, slots[i].counter);
      Put(Block().totals.nonFiscalAmounts[i], slots[i].amount);
    }
  }

  std::string Trail() const { return std::string(LogTrail); }
  bool Logged(const std::string& line) const { return Trail().find(line + "\r\n") != std::string::npos; }

  // Each case run with the printer's data loaded and not loaded, into a buffer of 'x' with the
  // log emptied first; check(case, loaded, result, buffer) holds what the table's queries expect.
  template <size_t N, typename Check>
  void RunSingles(const SingleCase (&cases)[N], Check check) {
    for (bool loaded : {true, false}) {
      Area().capacity.PaymentMethodCapacity = loaded ? 20 : 0;
      for (const SingleCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (loaded ? " loaded" : " not loaded"));
        ResetApiLogForTests();
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        const int32_t result = c.query(buffer);
        check(c, loaded, result, buffer);
      }
    }
  }
  // The case's answer at its width, the NUL after it when the setting is on, the next byte untouched.
  static void ExpectAnswerAtItsWidth(const SingleCase& c, const char* buffer, bool nul) {
    const size_t width = std::strlen(c.answer);
    EXPECT_EQ(std::string(c.answer), std::string(buffer, width));
    EXPECT_EQ(nul ? '\0' : 'x', buffer[width]);
    EXPECT_EQ('x', buffer[width + 1]);
  }

  testlib::TempRoot root_;
  QueryDevice* device_ = nullptr;

 private:
  testlib::SettingsScope settings_;
};

// One table row: the operation run into buffers that carry a guard byte after the width.
struct Answer {
  std::vector<std::string> outputs;
  int32_t result;
};

}  // namespace query_tests
