// Tests of the sale-document core on a recording test printer: the receipt opening with its
// consumer identification and start-of-document snapshot (in memory and in the document-data
// file), documents left open, daylight saving, the automatic Z, the default names, the
// non-fiscal opening and the small shared operations.
#include "operations/sale/sale_document_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frame/frame_services.h"
#include "frame/result_mapping.h"
#include "operations/operation_log.h"
#include "operations/sale_test_device.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/text_helpers.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

// Fixture for the sale-core tests. Each test calls an operation and then compares three things:
// the commands the test printer recorded, the process-wide state the operation left behind, and in
// some tests the bytes of the document-data file. That state outlives a single test, so SetUp puts
// it into a known condition and TearDown clears it again.
class SaleCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSaleDocumentCoreForTests();
    ResetResultMappingForTests();
    ResetApiLogForTests();
    // The command lists compared below are exact, so daylight saving and the automatic Z must add
    // nothing to them by default. Tests that need either one turn it on themselves.
    Settings().start.legendCheckResult = 1;
    Settings().options.daylightSavingSetting = -1;
    Settings().options.autoZFlag = 0;
    Settings().windows.windowSwitch1 = 0;
    Settings().windows.windowSwitch2 = 0;
    // Dialogs must not wait for an operator in a test run; the daylight-saving test relies on the
    // silenced box answering yes.
    Settings().windows.silentMode = 1;
    ParameterBlock& p = device_.Parameters();
    std::snprintf(p.paymentMethods.entries[0].name, sizeof p.paymentMethods.entries[0].name, "%s", "Dinheiro ");
    p.paymentMethods.count = 1;
    p.nonFiscalTotalizers.entries[0] = NonFiscalTotalizerEntry{'-', "SANGRIA"};
    p.nonFiscalTotalizers.entries[1] = NonFiscalTotalizerEntry{'+', "SUPRIMENTO"};
    p.nonFiscalTotalizers.count = 2;
    std::snprintf(p.managementReports.entries[0].name, sizeof p.managementReports.entries[0].name, "%s",
                  "RELAT.GERENCIAL");
    p.managementReports.count = 1;
  }
  void TearDown() override {
    // The day-closing function is held outside the fixture, so a replacement installed by a test
    // is taken out here before another test can meet it.
    SetDayClosingOperation(nullptr);
    ResetSaleDocumentCoreForTests();
  }

  // The document commands sent, without the table programming of the default names.
  std::vector<std::string> DocumentCommands() const {
    std::vector<std::string> kept;
    for (const std::string& c : device_.Driver().commands) {
      // rfind with start position 0 is a prefix test: "ProgramPaymentMethods(...)" gives 0 and is
      // dropped, while "OpenReceipt" gives npos and is kept.
      if (c.rfind("Program", 0) != 0) kept.push_back(c);
    }
    return kept;
  }
  // Matches a whole recorded command including its arguments: "SwitchDaylightSaving" alone does
  // not find "SwitchDaylightSaving(1)".
  bool Sent(const std::string& command) const {
    const std::vector<std::string>& all = device_.Driver().commands;
    return std::find(all.begin(), all.end(), command) != all.end();
  }
  // Searches the whole trail, so a text left by an earlier call in the same test would satisfy it
  // too. Tests that need a fresh trail call ResetApiLogForTests first.
  static bool Logged(const std::string& text) { return std::string(LogTrail).find(text) != std::string::npos; }
  // The pointer carries no size, so the field passed must have room for at least kAmountTextSize
  // bytes.
  void SetAmount(char* field, const char* text) { std::snprintf(field, kAmountTextSize, "%s", text); }

  // Mutable because the const helpers above read the commands through the same Driver() that the
  // tests use to change the printer's state.
  mutable saletest::SaleDevice device_;
  // Constructed before SetUp runs and destroyed after TearDown, so its scope encloses every
  // settings change a test makes.
  testlib::SettingsScope settings_;
};

using Commands = std::vector<std::string>;

// Every total gets a different amount, so two values swapped in the snapshot show up as a mismatch
// at a known offset.
TEST_F(SaleCoreTest, OpeningIdentifiesTheConsumerAndTakesTheSnapshot) {
  TotalsRecord& t = device_.Block().totals;
  SetAmount(t.nonFiscalDiscounts, "0000000000009,99");  // not part of a fiscal snapshot
  SetAmount(t.icmsTotalizers[1], "0000000000001,11");   // ICMS discounts
  SetAmount(t.issTotalizers[1], "0000000000002,22");
  SetAmount(t.icmsTotalizers[0], "0000000000003,33");   // ICMS surcharges
  SetAmount(t.issTotalizers[0], "0000000000004,44");
  SetAmount(t.icmsTotalizers[2], "0000000000005,55");   // ICMS cancellations
  SetAmount(t.issTotalizers[2], "0000000000006,66");
  SetAmount(t.issRateSum, "0000000000010,01");
  SetAmount(t.issTotal, "0000000000020,02");
  SetAmount(t.icmsRateSum, "0000000000030,03");
  SetAmount(t.icmsTotal, "0000000000040,04");
  SetAmount(t.icmsRateTotals[0], "0000000000100,00");
  SetAmount(t.icmsTotalizers[3], "0000000000007,01");   // F1
  SetAmount(t.issTotalizers[11], "0000000000008,03");   // IS3
  SetAmount(t.issRateTotals[30], "0000000000200,00");
  ParameterBlock& p = device_.Parameters();
  std::snprintf(p.icmsRates.rates[0], sizeof p.icmsRates.rates[0], "%s", "T18,00");
  std::snprintf(p.icmsRates.indexCodes[0], sizeof p.icmsRates.indexCodes[0], "%s", "01");
  p.icmsRates.count = 1;
  // Leftovers from an earlier sale: the opening has to clear both this text and the pending
  // authentication, which the checks after the call confirm.
  std::snprintf(ItemDescriptionExtension, sizeof ItemDescriptionExtension, "%s", "LONGA");
  AuthenticationPending = 1;

  // Blanks are removed inside the identification as well as at its ends, giving 123.456.789-09 in
  // the command and in the file.
  EXPECT_EQ(1, OpenFiscalReceipt(" 123.456. 789-09 ", "", ""));
  EXPECT_EQ((Commands{"IdentifyConsumer(123.456.789-09|||0)", "OpenReceipt"}), DocumentCommands());
  EXPECT_EQ(2, ClosingDocumentKind);
  EXPECT_EQ(0, AuthenticationPending);
  EXPECT_STREQ("", ItemDescriptionExtension);

  // The record as the file holds it, field by field at its offset.
  const std::string file = testlib::ReadWholeFile(device_.DocumentFile());
  // An assertion rather than an expectation, because substr throws when an offset lies past the
  // end of a shorter file.
  ASSERT_EQ(4370u, file.size());
  auto at = [&file](size_t offset, size_t n) { return file.substr(offset, n); };
  const std::string zeros23(23, '\0');
  EXPECT_EQ(zeros23, at(1361, 23));  // non-fiscal slots 0..2 are zero in a fiscal snapshot
  EXPECT_EQ(zeros23, at(1361 + 2 * 23, 23));
  // The explicit length 17 keeps the terminating NUL in the expected text; built from the literal
  // alone, the string would stop after 16 characters. Slots are 23 bytes apart, so slot 3 starts
  // at 1361 + 69 = 1430. Slots 3 to 8 alternate ICMS and ISS.
  EXPECT_EQ(std::string("0000000000001,11\0", 17), at(1361 + 3 * 23, 17));
  EXPECT_EQ(std::string("0000000000002,22\0", 17), at(1361 + 4 * 23, 17));
  EXPECT_EQ(std::string("0000000000003,33\0", 17), at(1361 + 5 * 23, 17));
  EXPECT_EQ(std::string("0000000000004,44\0", 17), at(1361 + 6 * 23, 17));
  EXPECT_EQ(std::string("0000000000005,55\0", 17), at(1361 + 7 * 23, 17));
  EXPECT_EQ(std::string("0000000000006,66\0", 17), at(1361 + 8 * 23, 17));
  // Slots 9 to 12 follow neither the order of the record nor that of the setup above: they hold
  // icmsRateSum, issRateSum, icmsTotal and issTotal.
  EXPECT_EQ(std::string("0000000000030,03\0", 17), at(1361 + 9 * 23, 17));   // third sales total
  EXPECT_EQ(std::string("0000000000010,01\0", 17), at(1361 + 10 * 23, 17));  // first
  EXPECT_EQ(std::string("0000000000040,04\0", 17), at(1361 + 11 * 23, 17));  // fourth
  EXPECT_EQ(std::string("0000000000020,02\0", 17), at(1361 + 12 * 23, 17));  // second
  // The thirteen accumulator slots end exactly here: 1361 + 13 * 23 = 1660.
  EXPECT_EQ(std::string("01\0", 3), at(1660, 3));
  EXPECT_EQ(std::string("T18,00\0", 7), at(1753, 7));
  EXPECT_EQ(std::string("0000000000100,00\0", 17), at(2094, 17));
  EXPECT_EQ(std::string("0000000000007,01\0", 17), at(2807, 17));
  // These slots are 22 bytes apart, not 23. Totalizer 11 lands in slot 8 because the first three
  // went to the accumulators, so it starts at 4152 + 176 = 4328.
  EXPECT_EQ(std::string("0000000000008,03\0", 17), at(4152 + 8 * 22, 17));
  // Slot 30 starts at 3439 + 690 = 4129 and its 23 bytes end at 4152, where the totalizers checked
  // above begin.
  EXPECT_EQ(std::string("0000000000200,00\0", 17), at(3439 + 30 * 23, 17));
  // Fourteen characters and five NULs: the rest of the field must be zero, not merely terminated.
  EXPECT_EQ(std::string("123.456.789-09\0\0\0\0\0", 19), at(4350, 19));
}

TEST_F(SaleCoreTest, ConsumerIdentificationTexts) {
  struct Case {
    const char* id;
    const char* name;
    const char* address;
    // An empty or blank identification with no name and address sends no command at all, and null
    // counts as empty.
    const char* identification;  // null: none sent
  };
  // Both texts are longer than the command accepts, 40 against 30 and 100 against 79, so the cuts
  // can be seen.
  const std::string name40(40, 'N');
  const std::string address100(100, 'E');
  // In the first case the literal is split after \xC9 because the digits that follow would
  // otherwise be read as part of the hex escape. That byte is dropped and does not count towards
  // the limit: 17 digits before it and 2 after it make the 19 that are sent.
  const Case cases[] = {
      {"12345678901234567\xC9" "890123456", "", "", "IdentifyConsumer(1234567890123456789|||0)"},
      {nullptr, "", "", nullptr},
      {"   ", nullptr, nullptr, nullptr},
      {"", name40.c_str(), address100.c_str(),
       nullptr},  // filled below: name cut to 30, address to 79
  };
  for (const Case& c : cases) {
    device_.Driver().commands.clear();
    // Each pass opens a receipt, so the printer is set back to having none open; otherwise the
    // next opening would first have to deal with the one before.
    device_.Driver().SetOpenDocument(0, 0);
    EXPECT_EQ(1, OpenFiscalReceipt(c.id, c.name, c.address));
    const Commands sent = DocumentCommands();
    std::string expected = c.identification != nullptr ? c.identification : "";
    // Compares addresses, not text: only the last case points into name40, and its expected
    // command is built here.
    if (c.name == name40.c_str()) expected = "IdentifyConsumer(|" + name40.substr(0, 30) + "|" + address100.substr(0, 79) + "|0)";
    if (expected.empty()) {
      EXPECT_EQ((Commands{"OpenReceipt"}), sent) << (c.id != nullptr ? c.id : "null");
      EXPECT_TRUE(IsFilledWith(SavedConsumerId(), 0, kSavedConsumerIdSize));
    } else {
      EXPECT_EQ((Commands{expected, "OpenReceipt"}), sent);
    }
  }
}

TEST_F(SaleCoreTest, OffLineOrRefusedOpeningsLeaveTheSnapshotAlone) {
  // A fill that no snapshot would produce, so any write to the accumulators can be detected.
  std::memset(SaleAccumulators(), 'k', sizeof(SaleAccumulators()));
  // A capacity of zero makes the opening fail with a communication error: it returns 0, sets
  // LastError to 400 and sends nothing.
  device_.Area().capacity.NonFiscalTotalizerCapacity = 0;
  EXPECT_EQ(0, OpenFiscalReceipt("123", "", ""));
  EXPECT_EQ(400, LastError);
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO"));
  EXPECT_TRUE(device_.Driver().commands.empty());

  device_.Area().capacity.NonFiscalTotalizerCapacity = 30;
  // Entries in results give the printer's answer by command name, without the arguments. Here the
  // identification is accepted and only the opening is refused.
  device_.Driver().results["OpenReceipt"] = 78;
  EXPECT_NE(1, OpenFiscalReceipt("123", "", ""));
  EXPECT_EQ(78, LastError);
  // The snapshot and the saved consumer follow a successful OpenReceipt; a refused one changes
  // neither.
  EXPECT_EQ('k', SaleAccumulators()[5][0]);
  EXPECT_TRUE(IsFilledWith(SavedConsumerId(), 0, kSavedConsumerIdSize));

  device_.Driver().results["OpenReceipt"] = 0;
  // With the roles reversed, a refused identification ends the operation before OpenReceipt is
  // sent.
  device_.Driver().results["IdentifyConsumer"] = 12;
  device_.Driver().SetOpenDocument(0, 0);
  device_.Driver().commands.clear();
  EXPECT_NE(1, OpenFiscalReceipt("123", "", ""));
  EXPECT_EQ(12, LastError);
  EXPECT_FALSE(Sent("OpenReceipt"));
}

TEST_F(SaleCoreTest, AReceiptLeftOpenIsClosedOrCancelled) {
  struct Case {
    const char* name;
    uint32_t options;
    int32_t closeResult;
    Commands expected;
  };
  // In the second case both EndDocument attempts are answered with 100, and OpenReceipt still goes
  // out but without the identification. In the third, CancelDocument removes the old receipt
  // first, so the identification is sent again.
  const Case cases[] = {
      {"closed with its footer", 0, 0, {"EndDocument(|2)", "IdentifyConsumer(123|||0)", "OpenReceipt"}},
      {"close refused, auto-cancel off: the printer decides", 0, 100,
       {"EndDocument(|2)", "EndDocument(|2)", "OpenReceipt"}},
      {"close refused, auto-cancel on: cancelled", kAutoCancelPendingReceipt, 100,
       {"EndDocument(|2)", "EndDocument(|2)", "CancelDocument", "IdentifyConsumer(123|||0)", "OpenReceipt"}},
  };
  for (const Case& c : cases) {
    device_.Driver().commands.clear();
    device_.Driver().results["EndDocument"] = c.closeResult;
    device_.Driver().SetOpenDocument(2, 1);
    DocumentOptions = c.options;
    // The return value is not compared; the exact order of the commands is what tells the cases
    // apart.
    OpenFiscalReceipt("123", "", "");
    EXPECT_EQ(c.expected, DocumentCommands()) << c.name;
  }
}

TEST_F(SaleCoreTest, DaylightSavingIsBroughtInLineBeforeTheOpening) {
  Settings().options.daylightSavingSetting = 1;
  device_.Area().FiscalState = 1;
  device_.Driver().clockIndicator = 1;
  EXPECT_TRUE(CheckDaylightSaving());
  EXPECT_TRUE(Sent("SwitchDaylightSaving(1)"));
  EXPECT_TRUE(Logged("Indicador de horário de Verão atualizado no ECF !!!"));

  // Now in agreement: nothing more is sent.
  device_.Driver().commands.clear();
  // The setting is unchanged, so this call depends on the state left by the first switch; a
  // repeated command would mean the agreement was not noticed.
  EXPECT_TRUE(CheckDaylightSaving());
  EXPECT_TRUE(device_.Driver().commands.empty());

  // Leaving it within the hour: the operator is asked; the silenced box answers yes.
  Settings().options.daylightSavingSetting = 0;
  // The printer refuses the switch with 55, yet the check still returns true, so the opening may
  // go on once the question has been answered.
  device_.Driver().results["SwitchDaylightSaving"] = 55;
  device_.Driver().clockIndicator = 1;
  EXPECT_TRUE(CheckDaylightSaving());
  EXPECT_TRUE(Sent("SwitchDaylightSaving(0)"));
  EXPECT_TRUE(Logged("Operador pediu para cancelar verão hoje e imprimir cupom."));

  // Not while a Z reduction is due or a document is open.
  device_.Driver().commands.clear();
  device_.Area().FiscalState = 2;
  EXPECT_TRUE(CheckDaylightSaving());
  // Back to the state in which switching worked above, so the open document is the only thing left
  // to hold it back.
  device_.Area().FiscalState = 1;
  device_.Driver().SetOpenDocument(2, 1);
  EXPECT_TRUE(CheckDaylightSaving());
  // One check covers both calls, since nothing clears the commands between them.
  EXPECT_TRUE(device_.Driver().commands.empty());
}

// Stands in for the day closing and fails without touching the printer.
int32_t FailedDayClosing() {
  return -2;
}

// Three openings with a reduction due: with the flag off no Z is printed, with it on the Z is the
// first command, and when the day closing fails the receipt is not opened.
TEST_F(SaleCoreTest, AutomaticZBeforeTheOpening) {
  device_.Area().FiscalState = 2;
  EXPECT_EQ(1, OpenFiscalReceipt(nullptr, nullptr, nullptr));
  EXPECT_FALSE(Sent("PrintZReductionPlain"));

  Settings().options.autoZFlag = 1;
  device_.Driver().commands.clear();
  EXPECT_EQ(1, OpenFiscalReceipt(nullptr, nullptr, nullptr));
  EXPECT_EQ("PrintZReductionPlain", device_.Driver().commands.at(0));
  EXPECT_TRUE(Logged("Emissão automática da REDUÇÃO Z-conforme parametrização"));

  SetDayClosingOperation(&FailedDayClosing);
  device_.Driver().commands.clear();
  device_.Driver().SetOpenDocument(0, 0);
  // The closing's own result comes back unchanged as the result of the opening.
  EXPECT_EQ(-2, OpenFiscalReceipt(nullptr, nullptr, nullptr));
  EXPECT_TRUE(device_.Driver().commands.empty());
}

TEST_F(SaleCoreTest, DefaultNamesAreInsertedWhereMissing) {
  ParameterBlock& p = device_.Parameters();
  // Twenty names, none of them DINHEIRO: the table is left as it is.
  for (int i = 0; i < 20; ++i) {
    std::snprintf(p.paymentMethods.entries[i].name, sizeof p.paymentMethods.entries[i].name, "FORMA %02d", i);
  }
  p.paymentMethods.count = 20;
  EXPECT_EQ(0, EnsureDefaultNames());
  // Adding a name sends the whole table again, so this is the command an insertion would have
  // produced. The loop below also rules out any other payment-method command.
  EXPECT_FALSE(Sent("ProgramPaymentMethods(FORMA 00,FORMA 01,FORMA 02,FORMA 03,FORMA 04,FORMA 05,FORMA 06,"
                    "FORMA 07,FORMA 08,FORMA 09,FORMA 10,FORMA 11,FORMA 12,FORMA 13,FORMA 14,FORMA 15,FORMA 16,"
                    "FORMA 17,FORMA 18,FORMA 19,DINHEIRO)"));
  for (const std::string& c : device_.Driver().commands) EXPECT_NE(0u, c.rfind("ProgramPaymentMethods", 0)) << c;

  // Empty tables: DINHEIRO, the two non-fiscal totalizers and the management report.
  std::memset(&p.paymentMethods, 0, sizeof p.paymentMethods);
  // The memsets clear the counts along with the entries, since both are in the same structures.
  std::memset(&p.nonFiscalTotalizers, 0, sizeof p.nonFiscalTotalizers);
  std::memset(&p.managementReports, 0, sizeof p.managementReports);
  device_.Driver().commands.clear();
  EXPECT_EQ(0, EnsureDefaultNames());
  EXPECT_TRUE(Sent("ProgramPaymentMethods(DINHEIRO)"));
  // Each name is preceded by the sign character of its entry type.
  EXPECT_TRUE(Sent("ProgramNonFiscalOperations(-SANGRIA,+SUPRIMENTO)"));
  EXPECT_TRUE(Sent("ProgramManagementReportTitles(RELAT.GERENCIAL)"));

  // A refused insertion is logged and returned; LastError of a library refusal becomes -20.
  device_.Driver().results["ProgramPaymentMethods"] = 5;
  EXPECT_EQ(5, EnsureDefaultNames());
  EXPECT_TRUE(Logged(" Não consegui ainda inserir a forma de pagamento \"DINHEIRO\""));
}

TEST_F(SaleCoreTest, NonFiscalOpeningTakesItsOwnSnapshot) {
  TotalsRecord& t = device_.Block().totals;
  SetAmount(t.nonFiscalDiscounts, "0000000000001,00");
  SetAmount(t.nonFiscalSurcharges, "0000000000002,00");
  SetAmount(t.nonFiscalCancellations, "0000000000003,00");
  // Old contents in the accumulators, the ICMS base totals and the saved consumer show that the
  // opening clears what it does not fill.
  std::memset(SaleAccumulators(), 'k', sizeof(SaleAccumulators()));
  std::memset(SaleDocument().icmsBaseTotals, 'k', sizeof SaleDocument().icmsBaseTotals);
  std::snprintf(SavedConsumerId(), kSavedConsumerIdSize, "%s", "123");
  // Success is 0 here, whereas OpenFiscalReceipt reports it as 1.
  EXPECT_EQ(0, OpenNonFiscalReceipt("02"));
  // The code is sent as a number: "02" becomes 2.
  EXPECT_EQ("OpenNonFiscalVoucher(2)", DocumentCommands().back());
  EXPECT_STREQ("0000000000001,00", SaleAccumulators()[0]);
  EXPECT_STREQ("0000000000003,00", SaleAccumulators()[2]);
  // Slots 3 to 12, ten of 23 bytes, belong to the fiscal snapshot and stay zero here, just as
  // slots 0 to 2 do in a fiscal one.
  EXPECT_TRUE(IsFilledWith(SaleAccumulators()[3], 0, 23 * 10));
  EXPECT_TRUE(IsFilledWith(SaleDocument().icmsBaseTotals, 0, sizeof SaleDocument().icmsBaseTotals));
  EXPECT_TRUE(IsFilledWith(SavedConsumerId(), 0, kSavedConsumerIdSize));
  const std::string file = testlib::ReadWholeFile(device_.DocumentFile());
  ASSERT_EQ(4370u, file.size());
  EXPECT_EQ(std::string("0000000000002,00\0", 17), file.substr(1361 + 23, 17));

  device_.Driver().SetOpenDocument(0, 0);
  device_.Driver().results["OpenNonFiscalVoucher"] = 30;
  // The printer's refusal code is returned as it is.
  EXPECT_EQ(30, OpenNonFiscalReceipt("01"));
}

TEST_F(SaleCoreTest, ZautoCharacters) {
  struct Case {
    const char* flag;
    int32_t result;
    // -1 means that the setting must keep its previous value.
    int32_t autoZ;
    const char* callLine;
  };
  // Only the first character counts, so "Sim" acts as "S". S and N are matched in either case; for
  // the other characters the value expected equals the low four bits of the code: 'X' is 0x58 and
  // gives 8, '@' is 0x40 and gives 0. Null and empty text are refused although they are logged as
  // a blank, while a real blank is accepted and gives 0.
  const Case cases[] = {
      {"S", 1, 1, "função:  ECF_ZAUTO(\"S\")"}, {"s", 1, 1, "função:  ECF_ZAUTO(\"s\")"},
      {"1", 1, 1, "função:  ECF_ZAUTO(\"1\")"}, {"N", 1, 0, "função:  ECF_ZAUTO(\"N\")"},
      {"n", 1, 0, "função:  ECF_ZAUTO(\"n\")"}, {"0", 1, 0, "função:  ECF_ZAUTO(\"0\")"},
      {"Sim", 1, 1, "função:  ECF_ZAUTO(\"S\")"}, {nullptr, -2, -1, "função:  ECF_ZAUTO(\" \")"},
      {"", -2, -1, "função:  ECF_ZAUTO(\" \")"}, {"X", 1, 8, "função:  ECF_ZAUTO(\"X\")"},
      {"2", 1, 2, "função:  ECF_ZAUTO(\"2\")"}, {"@", 1, 0, "função:  ECF_ZAUTO(\"@\")"},
      {" ", 1, 0, "função:  ECF_ZAUTO(\" \")"},
  };
  for (const Case& c : cases) {
    ResetApiLogForTests();
    // No case expects 7, so a setting left untouched can be told from one that was written.
    Settings().options.autoZFlag = 7;
    EXPECT_EQ(c.result, ZAUTO(c.flag)) << c.callLine;
    EXPECT_EQ(c.autoZ < 0 ? 7 : c.autoZ, Settings().options.autoZFlag) << c.callLine;
    EXPECT_TRUE(Logged(c.callLine)) << c.callLine;
    if (c.result == -2) {
      EXPECT_EQ(-4, LastError);
      EXPECT_TRUE(Logged("ERRO:")) << c.callLine;
    }
  }
  ResetApiLogForTests();
  MuteCallLog = 1;
  ZAUTO("S");
  EXPECT_FALSE(Logged("ECF_ZAUTO"));
  // The flag is global, so it is put back before other tests depend on the call log.
  MuteCallLog = 0;
  EXPECT_TRUE(device_.Driver().commands.empty());
}

TEST_F(SaleCoreTest, SmallSharedOperations) {
  ResetApiLogForTests();
  EXPECT_EQ(1, SetNulTerminatedOutput(0));
  EXPECT_EQ(0, g_nulTerminateOutputs);
  EXPECT_EQ(1, SetNulTerminatedOutput(5));
  // Any value other than zero is stored as 1; 5 is not kept.
  EXPECT_EQ(1, g_nulTerminateOutputs);
  // Neither call leaves a line in the log.
  EXPECT_STREQ("", LogTrail);

  // The result is -30 either way; the argument only decides whether LastError becomes -999 or 0.
  EXPECT_EQ(-30, ReportFunctionUnavailable(1));
  EXPECT_EQ(-999, LastError);
  EXPECT_EQ(-30, ReportFunctionUnavailable(0));
  EXPECT_EQ(0, LastError);

  // %% is reduced to a single percent sign, but %s stays as text, because there is no argument to
  // put in its place.
  WriteLogText("desconto de 10%% e %s sem argumentos");
  EXPECT_TRUE(Logged("desconto de 10% e %s sem argumentos"));

  // The result mapping reads the kind of document being closed through the frame's services.
  ClosingDocumentKind = 6;
  EXPECT_EQ(6, CurrentFrameServices().closingDocumentKind());

  // With no receipt pending, finishing one sends nothing but still clears an older error.
  LastError = 5;
  FinishPendingReceipt();
  EXPECT_EQ(0, LastError);
  EXPECT_TRUE(device_.Driver().commands.empty());
}

}  // namespace
