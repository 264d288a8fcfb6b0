// A known day kept in a Z snapshot for the tests of the last-reduction answers and the summary
// files: a healthy MFD printer at reduction 7 whose data files live under a temporary root, and
// the day's snapshot, which a test may change before writing it to its place.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "fiscalfiles/zreport_data_files.h"
#include "frame/frame_test_device.h"
#include "frame/legend_tables.h"
#include "frame/reduction_rebuild.h"
#include "frame/result_mapping.h"
#include "operations/files/fiscal_summary_files.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/format_engine.h"
#include "testlib/temp_root.h"

namespace reductionday {

template <size_t N>
void Put(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::snprintf(field, N, "%s", text);
}

constexpr char kSerial[] = "BE091010100011234567";
constexpr char kZero[] = "0000000000000000,00";

class ReductionDayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_.SetHealthy();
    Put(device_.Block().identification.fabricationNumber, kSerial);
    Put(device_.Parameters().userCnpj, "12345678000199");
    // The analytic report's ISS sum counts the printer's current ISS rates.
    device_.Parameters().issRates.count = 1;
    directory_ = root_.Path("DADOS");
    const std::string base = directory_ + "\\";
    PathSettings& paths = Settings().paths;
    FormatText(paths.reductionFileStem, sizeof paths.reductionFileStem, "%sDUVRAZ.", base.c_str());
    FormatText(paths.documentFileStem, sizeof paths.documentFileStem, "%sDUVRAD.", base.c_str());
    FormatText(paths.snapshotFileStem, sizeof paths.snapshotFileStem, "%sDUVRAV.", base.c_str());
    FormatText(paths.resultFilePath, sizeof paths.resultFilePath, "%sRETORNO.TXT", base.c_str());
    ForgetDataFileIdentification();
    // No rebuild through the sibling library unless a test installs one; the library's own
    // services come back at the end.
    savedRebuild_ = ReductionRebuildServicesInUse();
    SetReductionRebuildServices(ReductionRebuildServices{});
    ResetApiLogForTests();
    LastError = 0;
    MuteCallLog = 0;
    Type60FourDigitYear = 0;
    std::snprintf(device_.Block().counters.Slot(kCrzSlot), kCounterSlotSize, "%s", "0007");
    UpdateDataFileNames();
    Put(DocumentData.firstDocumentNumber, "000101");
    StoreDocumentDataField(nullptr, 0, nullptr);
    // The legend numbers of the non-fiscal totalisers: SANGRIA 29, SUPRIMENTO 30, CONTA 2.
    ResetLegendTablesForTests();
    const std::string legends = root_.Path("LEGENDAS.INI");
    testlib::WriteWholeFile(legends, "[CNF]\r\n-SANGRIA=29\r\n+SUPRIMENTO=30\r\n+CONTA=02\r\n");
    LoadLegendSections(legends.c_str());
    FillDay();
  }
  void TearDown() override {
    SetReductionRebuildServices(savedRebuild_);
    ForgetDataFileIdentification();
    ResetLegendTablesForTests();
  }

  // The day: ICMS 18,00 (100,00) and 7,00 (50,00), ISS 5,00 (30,00); surcharges 2,00, discounts
  // 5,00, cancellations 10,00; F 3,00, N 1,00, I 250,00; ISS discounts 1,00, FS 2,00. The stored
  // sums agree: ICMS net 404,00, gross 419,00; ISS net 32,00, gross 33,00; gross sales 452,00.
  void FillDay() {
    DeviceSnapshot& s = *snapshot_;
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    Put(s.identification.fabricationNumber, kSerial);
    std::snprintf(s.counters.Slot(kCroSlot), kCounterSlotSize, "%s", "002");
    std::snprintf(s.counters.Slot(kCrzSlot), kCounterSlotSize, "%s", "0007");
    std::snprintf(s.counters.Slot(kCooSlot), kCounterSlotSize, "%s", "000150");
    ParameterBlock& p = s.parameterSet;
    Put(p.userCnpj, "12345678000199");
    Put(p.userIe, "123456789");
    Put(p.userIm, "98765");
    Put(p.companyName, "EMPRESA TESTE LTDA");
    Put(p.tradeName, "LOJA \x16\x01TESTE<LD>");
    Put(p.address, "RUA A,\t10");
    Put(p.ecfNumber, "001");
    p.icmsRates.count = 2;
    Put(p.icmsRates.rates[0], "T18,00");
    Put(p.icmsRates.rates[1], "T07,00");
    p.issRates.count = 1;
    Put(p.issRates.rates[0], "S05,00");
    TotalsRecord& t = s.totals;
    Put(t.grandTotal, "0000000000001234,50");
    for (auto& field : t.icmsTotalizers) Put(field, kZero);
    for (auto& field : t.issTotalizers) Put(field, kZero);
    Put(t.icmsRateTotals[0], "0000000000000100,00");
    Put(t.icmsRateTotals[1], "0000000000000050,00");
    Put(t.issRateTotals[0], "0000000000000030,00");
    Put(t.icmsTotalizers[0], "0000000000000002,00");
    Put(t.icmsTotalizers[1], "0000000000000005,00");
    Put(t.icmsTotalizers[2], "0000000000000010,00");
    Put(t.icmsTotalizers[3], "0000000000000003,00");
    Put(t.icmsTotalizers[6], "0000000000000001,00");
    Put(t.icmsTotalizers[9], "0000000000000250,00");
    Put(t.issTotalizers[1], "0000000000000001,00");
    Put(t.issTotalizers[3], "0000000000000002,00");
    Put(t.grossSales, "0000000000000452,00");
    Put(t.icmsTotal, "0000000000000419,00");
    Put(t.icmsRateSum, "0000000000000404,00");
    Put(t.issTotal, "0000000000000033,00");
    Put(t.issRateSum, "0000000000000032,00");
    // Non-fiscal totalisers: SANGRIA 20,00, SUPRIMENTO 100,00, CONTA 15,00 in 3 receipts.
    s.statusArea.capacity.NonFiscalTotalizerCapacity = 30;
    p.nonFiscalTotalizers.count = 3;
    p.nonFiscalTotalizers.entries[0] = {'-', "SANGRIA"};
    p.nonFiscalTotalizers.entries[1] = {'+', "SUPRIMENTO"};
    p.nonFiscalTotalizers.entries[2] = {'+', "CONTA"};
    Put(t.nonFiscalAmounts[0], "0000000000000020,00");
    Put(t.nonFiscalAmounts[1], "0000000000000100,00");
    Put(t.nonFiscalAmounts[2], "0000000000000015,00");
    std::snprintf(s.counters.Slot(kNonFiscalCounterSlot + 2), kCounterSlotSize, "%s", "000003");
    std::snprintf(s.counters.Slot(kGnfSlot), kCounterSlotSize, "%s", "000012");
    std::memcpy(SnapshotMovementDate(&s), "27/12/2026", 11);
    SetSnapshotValidMarker(&s, 0, 30);
  }
  void WriteZSnapshot() { ASSERT_TRUE(WriteSnapshotFile(ZFile().c_str(), *snapshot_)); }
  std::string ZFile() const { return directory_ + "\\DUVRAZ." + kSerial + ".TXT"; }
  std::string Result() const { return testlib::ReadWholeFile(Settings().paths.resultFilePath); }
  bool ResultExists() const { return platform::PathIsFile(Settings().paths.resultFilePath); }
  std::string Log() const { return std::string(LogTrail); }

  frametest::FrameDevice device_;
  testlib::TempRoot root_;
  std::string directory_;
  ReductionRebuildServices savedRebuild_{};
  std::unique_ptr<DeviceSnapshot> snapshot_ = std::make_unique<DeviceSnapshot>();
};

}  // namespace reductionday
