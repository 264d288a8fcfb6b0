// The fiscal reports against a recording driver: the date checks of the fiscal-memory readings
// with their lines and codes, the dates the printer receives, the Z reduction's temporary
// snapshot (written before the command, with CRZ and COO advanced) and its fate, and the
// management report's opening, text and close.
#include "operations/sale/fiscal_reports.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fiscalfiles/zreport_data_files.h"
#include "frame/api_frame.h"
#include "frame/result_mapping.h"
#include "operations/sale/sale_document_core.h"
#include "operations/sale_test_device.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "testlib/settings_scope.h"

namespace {

std::string T(const char* text) { return text != nullptr ? text : "<null>"; }

// The sale driver that also records the reading, reduction and report commands, each with the
// command number the operation had set.
class ReportDriver : public saletest::RecordingSaleDriver {
 public:
  using RecordingSaleDriver::RecordingSaleDriver;
  int32_t PrintXReading() override { return Record("XReading"); }
  int32_t ReadXReadingToFile(const char* path, int32_t mode) override {
    return Record("XReadingToFile(" + T(path) + "|" + std::to_string(mode) + ")");
  }
  int32_t PrintFiscalMemoryReading(const char* start, const char* end, int32_t form) override {
    return Record("MemoryReading(" + T(start) + "|" + T(end) + "|" + std::to_string(form) + ")");
  }
  int32_t ReadFiscalMemoryToFile(const char* path, const char* start, const char* end, int32_t form,
                                 int32_t mode) override {
    return Record("MemoryReadingToFile(" + T(path) + "|" + T(start) + "|" + T(end) + "|" + std::to_string(form) +
                  "|" + std::to_string(mode) + ")");
  }
  int32_t PrintZReduction(const char* date, const char* time, int32_t summer) override {
    // What the printer finds on disk when it is asked to reduce.
    temporaryAtZ = testlib::ReadWholeFile(std::string(Settings().paths.reductionFileStem) + "TMP");
    const int32_t r = Record("ZReduction(" + T(date) + "|" + T(time) + "|" + std::to_string(summer) + ")");
    if (advanceCrz && device_ != nullptr && device_->block != nullptr) {
      std::snprintf(device_->block->counters.Slot(kCrzSlot), kCounterSlotSize, "%s", "0008");
    }
    return r;
  }
  int32_t OpenManagementReport(const char* title) override {
    if (openResult != 0) nextResult = openResult;
    const int32_t r = Record("OpenReport(" + T(title) + ")");
    if (r == 0) SetOpenDocument(8, 1);
    return r;
  }
  int32_t PrintNonFiscalText(const char* text) override { return Record("Text(" + T(text) + ")"); }
  int32_t EndDocument(const char*, int32_t option) override {
    const int32_t r = Record("End(" + std::to_string(option) + ")");
    if (r == 0) SetOpenDocument(0, 0);
    return r;
  }
  int32_t ReadStatus() override { return 0; }

  void Attach(DeviceFacade* device) { device_ = device; }

  // The printer's CRZ moves on at the Z even when it answers with an error.
  bool advanceCrz = false;
  // Every opening of a report refused with this code.
  int32_t openResult = 0;
  std::string temporaryAtZ;

 private:
  DeviceFacade* device_ = nullptr;
};

class FiscalReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetApiLogForTests();
    ResetResultMappingForTests();
    ResetSaleDocumentCoreForTests();
    ResetFiscalReportsForTests();
    device_.reset(new saletest::SaleDevice());
    DeviceFacade& device = device_->Device();
    device.driver = std::make_unique<ReportDriver>(&device, kMfdProtocolKind);
    // The device takes the new driver's links: those it held went with the replaced driver.
    device.AdoptDriverLinks();
    Driver().Attach(&device);
    ParameterBlock& p = device_->Parameters();
    p.paymentMethods.Add("Dinheiro", 1);
    p.nonFiscalTotalizers.Add("SANGRIA", '-');
    p.managementReports.Add("RELAT.GERENCIAL");
    std::snprintf(p.userCnpj, sizeof p.userCnpj, "%s", "12345678000199");
    SetCounters("0007", "000123");
    Settings().options.daylightSavingSetting = -1;
    Settings().start.legendCheckResult = 1;
    ResetApiLogForTests();
  }
  void TearDown() override {
    device_.reset();
    ResetFiscalReportsForTests();
  }

  void SetCounters(const char* crz, const char* coo) {
    CountersRecord& c = device_->Block().counters;
    std::snprintf(c.Slot(kCrzSlot), kCounterSlotSize, "%s", crz);
    std::snprintf(c.Slot(kCooSlot), kCounterSlotSize, "%s", coo);
    // The counter of the day's snapshot, as the loader reads it: no reduction is pending.
    std::snprintf(Settings().start.storedReductionCounter, sizeof Settings().start.storedReductionCounter,
                  "%s", crz);
  }
  ReportDriver& Driver() { return *static_cast<ReportDriver*>(device_->Device().driver.get()); }
  std::string Trail() const { return LogTrail; }
  static std::string Slot(const std::string& snapshot, int slot) {
    const size_t at = 114765 + static_cast<size_t>(slot) * kCounterSlotSize;
    if (snapshot.size() < at + kCounterSlotSize) return "<short>";
    return std::string(snapshot.c_str() + at);
  }

  std::unique_ptr<saletest::SaleDevice> device_;
  testlib::SettingsScope settings_;
};

// ---- the date checks of the fiscal-memory readings

struct DateRefusal {
  const char* start;
  const char* end;
  int32_t lastError;
  const char* line;
};

const DateRefusal kDateRefusals[] = {
    {nullptr, "01012025", -52, "ERRO: CODIGO  52 =  DATA INICIAL NÃO PODE SER NULL"},
    {"01012025", nullptr, -53, "ERRO: CODIGO  53 =  DATA FINAL NÃO PODE SER NULL"},
    {"01015", "01012025", -52, "ERRO:  CODIGO 52  = DATA INICIAL INVÁLIDA"},
    {"", "01012025", -52, "ERRO:  CODIGO 52  = DATA INICIAL INVÁLIDA"},
    {"01012025", "010120251", -53, "ERRO:  CODIGO 53  = DATA FINAL INVÁLIDA"},
    {"01012025", "31/12", -53, "ERRO:  CODIGO 53  = DATA FINAL INVÁLIDA"},
    // Only the first 30 characters are looked at: the year's digits lie beyond them.
    {"01 02                         2025", "01012025", -52, "ERRO:  CODIGO 52  = DATA INICIAL INVÁLIDA"},
};

TEST_F(FiscalReportsTest, RefusedReadingDatesAnswerWithTheirLineAndCodeAndSendNothing) {
  using Reading = int32_t (*)(const char*, const char*);
  const Reading readings[] = {&LeituraMemoriaFiscalData, &LeituraMemoriaFiscalSerialData};
  for (Reading reading : readings) {
    for (const DateRefusal& c : kDateRefusals) {
      SCOPED_TRACE(T(c.start) + " / " + T(c.end));
      ResetApiLogForTests();
      Driver().sent.clear();
      EXPECT_EQ(-2, reading(c.start, c.end));
      EXPECT_EQ(c.lastError, LastError);
      EXPECT_NE(std::string::npos, Trail().find(c.line)) << Trail();
      EXPECT_TRUE(Driver().sent.empty());
    }
  }
}

struct DateAccepted {
  const char* given;
  const char* sent;
};

const DateAccepted kDatesAccepted[] = {
    {"010195", "01/01/1995"},      // a year beginning with 9: century 19
    {"010125", "01/01/2025"},      // any other: century 20
    {"0101025", "01/01/2025"},     // seven digits: a 2 before the year
    {"01022024", "01/02/2024"},    // eight digits unchanged
    {"01/02/2024", "01/02/2024"},  // with slashes
    {"01/02/24", "01/02/2024"},
};

TEST_F(FiscalReportsTest, AcceptedReadingDatesReachThePrinterAsDayMonthAndFourDigitYear) {
  for (const DateAccepted& c : kDatesAccepted) {
    SCOPED_TRACE(c.given);
    Driver().sent.clear();
    Driver().sentCommands.clear();
    EXPECT_EQ(1, LeituraMemoriaFiscalData(c.given, "31122099"));
    EXPECT_EQ(std::vector<std::string>{"MemoryReading(" + std::string(c.sent) + "|31/12/2099|1)"}, Driver().sent);
    EXPECT_EQ(std::vector<int32_t>{18}, Driver().sentCommands);
  }
  Driver().sent.clear();
  EXPECT_EQ(1, LeituraMemoriaFiscalSerialData("010125", "02/01/25"));
  EXPECT_EQ(std::vector<std::string>{"MemoryReadingToFile(" + std::string(Settings().paths.resultFilePath) +
                                     "|01/01/2025|02/01/2025|1|0)"},
            Driver().sent);
  EXPECT_NE(std::string::npos, Trail().find("função:  ECF_LeituraMemoriaFiscalSerialData(\"010125\",\"02/01/25\")"));
}

TEST_F(FiscalReportsTest, ReductionRangeReadingsPassTheirTextsUnchanged) {
  EXPECT_EQ(1, LeituraMemoriaFiscalReducao("0001", "0007"));
  EXPECT_EQ(1, LeituraMemoriaFiscalSerialReducao("12", "x"));
  const std::vector<std::string> expected = {
      "MemoryReading(0001|0007|1)",
      "MemoryReadingToFile(" + std::string(Settings().paths.resultFilePath) + "|12|x|1|0)",
  };
  EXPECT_EQ(expected, Driver().sent);
  EXPECT_EQ(17, Driver().sentCommands[0]);
  EXPECT_NE(std::string::npos, Trail().find("função:  ECF_LeituraMemoriaFiscalReducao(\"0001\",\"0007\")\r\n"));
}

// A missing bound of a reduction-range reading, printed or into the result file, reaches the
// device, whose pointer error is answered as a refusal: nothing is sent.
TEST_F(FiscalReportsTest, AMissingReductionBoundIsTheDevicesPointerErrorAndSendsNothing) {
  const struct {
    int32_t (*reading)(const char*, const char*);
    const char* first;
    const char* last;
    const char* line;
  } cases[] = {
      {&LeituraMemoriaFiscalReducao, nullptr, "0002",
       "função:  ECF_LeituraMemoriaFiscalReducao(\"null\",\"0002\")\r\n"},
      {&LeituraMemoriaFiscalReducao, "0001", nullptr,
       "função:  ECF_LeituraMemoriaFiscalReducao(\"0001\",\"null\")\r\n"},
      {&LeituraMemoriaFiscalSerialReducao, nullptr, "0002",
       "função:  ECF_LeituraMemoriaFiscalSerialReducao(\"null\",\"0002\")\r\n"},
      {&LeituraMemoriaFiscalSerialReducao, "0001", nullptr,
       "função:  ECF_LeituraMemoriaFiscalSerialReducao(\"0001\",\"null\")\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    LastError = 0;
    EXPECT_EQ(-2, c.reading(c.first, c.last));
    EXPECT_EQ(-300, LastError);
    EXPECT_EQ(std::vector<std::string>{}, Driver().sent);
    EXPECT_NE(std::string::npos, Trail().find(c.line)) << Trail();
  }
}

TEST_F(FiscalReportsTest, TheXReadingOnPaperAndIntoTheResultFile) {
  AuthenticationPending = 1;
  EXPECT_EQ(1, LeituraX());
  EXPECT_EQ(0, AuthenticationPending);
  EXPECT_EQ(1, LeituraXSerial());
  const std::vector<std::string> expected = {
      "XReading", "XReadingToFile(" + std::string(Settings().paths.resultFilePath) + "|0)"};
  EXPECT_EQ(expected, Driver().sent);
  EXPECT_EQ(15, Driver().sentCommands[0]);
  EXPECT_NE(std::string::npos, Trail().find("função:  ECF_LeituraX()\r\n"));
  EXPECT_NE(std::string::npos, Trail().find("função:  ECF_LeituraXSerial()\r\n"));
  // A refused reading leaves AuthenticationPending as it was.
  AuthenticationPending = 1;
  Driver().nextResult = 58;
  EXPECT_NE(1, LeituraX());
  EXPECT_EQ(1, AuthenticationPending);
}

// ---- the Z reduction

TEST_F(FiscalReportsTest, TheZSnapshotIsOnDiskBeforeTheCommandAndStoredAfterIt) {
  AuthenticationPending = 1;
  EXPECT_EQ(1, ReducaoZ(nullptr, nullptr));
  // A null date and time: empty texts, and no daylight-saving character.
  EXPECT_EQ(std::vector<std::string>{"ZReduction(||-1)"}, Driver().sent);
  EXPECT_EQ(std::vector<int32_t>{16}, Driver().sentCommands);
  const std::string& atZ = Driver().temporaryAtZ;
  ASSERT_EQ(140020u, atZ.size());
  EXPECT_EQ("0008", Slot(atZ, kCrzSlot));
  EXPECT_EQ("000124", Slot(atZ, kCooSlot));
  EXPECT_EQ(1, static_cast<uint8_t>(atZ[140019]));  // taken by the Z reduction
  // The temporary file became the Z snapshot.
  const std::string stem = Settings().paths.reductionFileStem;
  EXPECT_EQ("", testlib::ReadWholeFile(stem + "TMP"));
  const std::string stored = testlib::ReadWholeFile(stem + "TXT");
  ASSERT_EQ(140020u, stored.size());
  EXPECT_EQ("0008", Slot(stored, kCrzSlot));
  EXPECT_NE(std::string::npos, Trail().find("função:  ECF_ReducaoZ(\"null\",\"null\")\r\n")) << Trail();
  // After the Z the detail memory is captured (here the sibling library does not answer).
  EXPECT_EQ(std::string::npos, Trail().find("not produced")) << Trail();
  EXPECT_NE(std::string::npos, Trail().find("DVMFD-ERRO: ECF off-line ou não detectado!!!")) << Trail();
}

TEST_F(FiscalReportsTest, TheZDateIsSentWithSlashesAndAFourDigitYear) {
  EXPECT_EQ(1, ReducaoZ("010195", "12:00:00"));
  EXPECT_EQ(1, ReducaoZ("31122025", ""));
  const std::vector<std::string> expected = {"ZReduction(01/01/1995|12:00:00|-1)", "ZReduction(31/12/2025||-1)"};
  EXPECT_EQ(expected, Driver().sent);
}

TEST_F(FiscalReportsTest, AFiveDigitZDateIsRefusedAfterTheSnapshotWasWritten) {
  EXPECT_EQ(-2, ReducaoZ("01012", "10:00:00"));
  EXPECT_EQ(-177, LastError);
  EXPECT_NE(std::string::npos, Trail().find("ERRO:  CODIGO 177  = DATA INVÁLIDA"));
  EXPECT_TRUE(Driver().sent.empty());
  EXPECT_EQ(140020u, testlib::ReadWholeFile(std::string(Settings().paths.reductionFileStem) + "TMP").size());
}

TEST_F(FiscalReportsTest, NoReductionWithoutItsSnapshotFile) {
  // The stem's directory is a plain file: the snapshot cannot be written.
  std::string stem = Settings().paths.reductionFileStem;
  const std::string directory = stem.substr(0, stem.rfind('\\'));
  ASSERT_TRUE(testlib::WriteWholeFile(directory + "\\BLOCK", "x"));
  std::snprintf(Settings().paths.reductionFileStem, sizeof Settings().paths.reductionFileStem,
                "%s\\BLOCK\\DUVRAZ.", directory.c_str());
  ForgetDataFileIdentification();
  EXPECT_EQ(-8, ReducaoZ("01012025", ""));
  EXPECT_TRUE(Driver().sent.empty());
  EXPECT_NE(std::string::npos, Trail().find("ERRO NA CRIAÇÃO DO ARQUIVO QUE ARMAZENARÁ OS DADOS DA REDUÇÃO Z"));
}

TEST_F(FiscalReportsTest, ARefusedReductionKeepsTheFilesUnlessTheCounterMovedOn) {
  Driver().nextResult = 58;
  EXPECT_NE(1, ReducaoZ("", ""));
  const std::string stem = Settings().paths.reductionFileStem;
  EXPECT_EQ(140020u, testlib::ReadWholeFile(stem + "TMP").size());
  EXPECT_EQ("", testlib::ReadWholeFile(stem + "TXT"));
  EXPECT_EQ(58, LastError);

  // The printer answered with an error, but its CRZ went from 0007 to 0008: the day was closed.
  Driver().nextResult = 58;
  Driver().advanceCrz = true;
  EXPECT_NE(1, ReducaoZ("", ""));
  EXPECT_EQ(58, LastError);
  EXPECT_EQ("", testlib::ReadWholeFile(stem + "TMP"));
  EXPECT_EQ("0008", Slot(testlib::ReadWholeFile(stem + "TXT"), kCrzSlot));
}

struct CounterCase {
  const char* fabrication;  // 1 to 9 characters: a dot-matrix printer
  const char* crz;
  const char* coo;
  const char* crzAfter;
  const char* cooAfter;
};

const CounterCase kCounterCases[] = {
    {"123456789", "0010", "009999", "0011", "000001"},      // dot-matrix limit 9999
    {"BE091010100011234567", "0010", "009999", "0011", "010000"},
    {"123456789", "9999", "000005", "0001", "000006"},
    {"BE091010100011234567", "0000", "999999", "0001", "000001"},  // MFD limit 999999
};

TEST_F(FiscalReportsTest, TheSnapshotCountersAdvanceAndStartAgainAboveTheLimit) {
  for (const CounterCase& c : kCounterCases) {
    SCOPED_TRACE(std::string(c.fabrication) + " " + c.crz + " " + c.coo);
    std::snprintf(device_->Block().identification.fabricationNumber,
                  sizeof device_->Block().identification.fabricationNumber, "%s", c.fabrication);
    SetCounters(c.crz, c.coo);
    Driver().temporaryAtZ.clear();
    EXPECT_EQ(1, ReducaoZ("", ""));
    const std::string& snapshot = Driver().temporaryAtZ;
    EXPECT_EQ(c.crzAfter, Slot(snapshot, kCrzSlot));
    EXPECT_EQ(c.cooAfter, Slot(snapshot, kCooSlot));
  }
}

TEST_F(FiscalReportsTest, TheZIsNotAttemptedOffLine) {
  device_->Area().capacity.NonFiscalTotalizerCapacity = 0;
  EXPECT_EQ(0, ReducaoZ("", ""));
  EXPECT_EQ(400, LastError);
  EXPECT_TRUE(Driver().sent.empty());
  EXPECT_NE(std::string::npos, Trail().find("ERRO DE COMUNICAÇÃO"));
}

// ---- the management report

TEST_F(FiscalReportsTest, TheReportIsOpenedOncePrintedIntoAndClosed) {
  EXPECT_EQ(1, RelatorioGerencial("LINHA 1"));
  EXPECT_EQ(1, ManagementReportOpened);
  EXPECT_EQ(1, RelatorioGerencial("LINHA 2"));
  ClosingDocumentKind = 0;
  EXPECT_EQ(1, FechaRelatorioGerencial());
  EXPECT_EQ(8, ClosingDocumentKind);
  // The texts as the layout sends them: the attribute sequence of a normal line in front.
  const std::vector<std::string> expected = {"OpenReport(RELAT.GERENCIAL)", "Text(\x16@LINHA 1\n)", "Text(\x16@LINHA 2\n)",
                                             "End(" + std::to_string(CloseArgument) + ")"};
  EXPECT_EQ(expected, Driver().sent);
  EXPECT_NE(std::string::npos, Trail().find("função:  ECF_RelatorioGerencial(\"LINHA 1\")\r\n"));
  // The opening runs muted: only the outer call lines are written.
  EXPECT_EQ(std::string::npos, Trail().find("ECF_AbreRelatorioGerencial"));
}

TEST_F(FiscalReportsTest, AnotherOpenDocumentIsClosedBeforeReportOneIsOpened) {
  Driver().SetOpenDocument(2, 3);
  EXPECT_EQ(1, RelatorioGerencial("TEXTO"));
  ASSERT_GE(Driver().sent.size(), 3u);
  EXPECT_EQ("End(" + std::to_string(CloseArgument) + ")", Driver().sent[0]);
  EXPECT_EQ("OpenReport(RELAT.GERENCIAL)", Driver().sent[1]);
  EXPECT_EQ("Text(\x16@TEXTO\n)", Driver().sent[2]);
}

TEST_F(FiscalReportsTest, AnOpenDocumentThatCannotBeClosedGetsNoReportText) {
  Driver().SetOpenDocument(3, 1);
  Driver().nextResult = 58;  // the close refused: the non-fiscal receipt stays open
  Driver().openResult = 58;  // and the printer refuses a report while it is
  EXPECT_NE(1, RelatorioGerencial("TEXTO"));
  const std::vector<std::string>& sent = Driver().sent;
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ("End(" + std::to_string(CloseArgument) + ")", sent[0]);
  // The opening is tried (its steps may try the close once more first) and its refusal answered.
  EXPECT_EQ("OpenReport(RELAT.GERENCIAL)", sent.back()) << ::testing::PrintToString(sent);
  for (const std::string& s : sent) EXPECT_NE(0, s.compare(0, 5, "Text(")) << s;
  EXPECT_EQ(0, ManagementReportOpened);
}

TEST_F(FiscalReportsTest, ARefusedOpeningIsAnsweredAndNoTextIsSent) {
  Driver().openResult = 58;
  EXPECT_NE(1, RelatorioGerencial("TEXTO"));
  ASSERT_FALSE(Driver().sent.empty());
  EXPECT_EQ("OpenReport(RELAT.GERENCIAL)", Driver().sent[0]);
  for (const std::string& s : Driver().sent) EXPECT_NE(0, s.compare(0, 5, "Text(")) << s;
  EXPECT_EQ(0, ManagementReportOpened);
}

TEST_F(FiscalReportsTest, ClosingWithNothingOpenIsThePrintersRefusalAsMessage101) {
  Driver().nextResult = 58;
  const int32_t refused = FechaRelatorioGerencial();
  EXPECT_TRUE(refused == -2 || refused == -27) << refused;
  EXPECT_EQ(101, MapErrorToApiCode());
  EXPECT_NE(std::string::npos,
            Trail().find("|    101 = SEM RELATÓRIO GERENCIAL OU COMPROVANTE DE CRÉDITO OU DÉBITO ABERTO"))
      << Trail();
}

TEST_F(FiscalReportsTest, APrinterNotReadyStillGetsTheCloseAndIsAnswered27) {
  device_->Area().capacity.NonFiscalTotalizerCapacity = 0;
  EXPECT_EQ(-27, FechaRelatorioGerencial());
  EXPECT_EQ(402, LastError);
  EXPECT_EQ(std::vector<std::string>{"End(" + std::to_string(CloseArgument) + ")"}, Driver().sent);
  EXPECT_NE(std::string::npos, Trail().find("ERRO: impressora com erro"));
  Driver().sent.clear();
  EXPECT_EQ(0, RelatorioGerencial("TEXTO"));
  EXPECT_EQ(400, LastError);
  EXPECT_TRUE(Driver().sent.empty());
}

}  // namespace
