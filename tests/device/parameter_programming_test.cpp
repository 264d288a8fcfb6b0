// Tests of the parameter programming: the commands sent for a set that differs from the
// printer's (and none for an equal one), the state, capacity and ownership rules, and the
// parameter file refreshed from the printer's tables.
#include "device/parameter_programming.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/device_facade.h"
#include "device/parameter_file.h"
#include "device/test_driver.h"
#include "platform/module.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

// The test printer's programming commands, each written out with what it carried and "@A"
// when it went on link A.
class ProgrammingDriver : public testlib::TestDriver {
 public:
  ProgrammingDriver(DeviceFacade* device, int32_t kind) : TestDriver(device, kind), device_(device) {}

  // Texts in the order the commands arrived, so comparing the whole list checks order as well as
  // content.
  std::vector<std::string> sent;
  std::vector<uint8_t> programmingFlag;  // ParameterProgrammingActive at each command
  // Matched against the part of a command text before its colon: "payments" refuses
  // "payments:DINHEIRO/1" and leaves "reports:GERAL" alone. Empty refuses nothing.
  std::string refuse;                    // a command of this name answers with an error
  // One-time flags the printer clears once the command is accepted (its refreshed registers).
  bool clearsOneTimeFlags = true;

  // The entries are joined with single spaces in table order, so a test sees both which rates were
  // sent and in what sequence. A table with no entries is recorded as the bare "rates:".
  int32_t ProgramTaxRates(const TaxRateTable* rates) override {
    std::string text = "rates:";
    for (int i = 0; i < rates->count; ++i) text += std::string(i > 0 ? " " : "") + rates->rates[i];
    return Record(text);
  }
  int32_t ProgramPaymentMethods(const PaymentMethodTable* methods) override {
    std::string text = "payments:";
    for (int i = 0; i < methods->count; ++i) {
      text += std::string(i > 0 ? " " : "") + methods->entries[i].name + "/" +
              std::to_string(methods->entries[i].kind);
    }
    return Record(text);
  }
  // The sign goes straight before the name, so SANGRIA with '-' is recorded as "-SANGRIA".
  int32_t ProgramNonFiscalOperations(const NonFiscalTotalizerTable* totalizers) override {
    std::string text = "nonfiscal:";
    for (int i = 0; i < totalizers->count; ++i) {
      text += std::string(i > 0 ? " " : "") + totalizers->entries[i].sign + totalizers->entries[i].name;
    }
    return Record(text);
  }
  int32_t ProgramManagementReportTitles(const ManagementReportTable* reports) override {
    std::string text = "reports:";
    for (int i = 0; i < reports->count; ++i) text += std::string(i > 0 ? " " : "") + reports->entries[i].name;
    return Record(text);
  }
  // The six values are written without separators, so the text reads unambiguously only while each
  // is a single digit: 1, 3, 1, 1, 1, 1 gives "nontaxed:131111".
  int32_t EnableNonTaxedTotalizers(int16_t a, int16_t b, int16_t c, int16_t d, int16_t e,
                                   int16_t f) override {
    return Record("nontaxed:" + std::to_string(a) + std::to_string(b) + std::to_string(c) +
                  std::to_string(d) + std::to_string(e) + std::to_string(f));
  }
  // Stands in for the printer's reply: the pending flag drops only when the command was accepted,
  // so a refused command leaves the item pending as it was. The next two one-time commands work
  // the same way on their own flags.
  int32_t ProgramGtEncoding(const char* characters) override {
    int32_t result = Record(std::string("coding:") + characters);
    if (result == 0 && clearsOneTimeFlags) device_->statusArea.capacity.GtEncodingNotProgrammed = 0;
    return result;
  }
  int32_t ProgramOperationParameters(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) override {
    int32_t result = Record("operation:" + std::to_string(a) + "," + std::to_string(b) + "," +
                            std::to_string(c) + "," + std::to_string(d) + "," + std::to_string(e));
    if (result == 0 && clearsOneTimeFlags) device_->statusArea.capacity.OperationParametersNotProgrammed = 0;
    return result;
  }
  int32_t ProgramUserNames(const char* company, const char* trade, const char* address) override {
    int32_t result = Record(std::string("cliche:") + company + "|" + trade + "|" + address);
    if (result == 0 && clearsOneTimeFlags) device_->statusArea.capacity.HeaderNotProgrammed = 0;
    return result;
  }
  // This text has no colon, so a value in refuse cannot match it and the command is accepted in
  // these tests.
  int32_t PrintParameterReading() override { return Record("report"); }

 private:
  // Common end of the overrides above: notes the command and answers 0 for accepted or 1 for
  // refused. A refused command is still recorded, which is why it appears in the expected lists.
  int32_t Record(const std::string& text) {
    sent.push_back(device_->currentLink == device_->linkA ? text + "@A" : text);
    // Sampled while the command is running, because the flag is back to 0 by the time
    // ApplyParameterSet has returned and a test could no longer see it.
    programmingFlag.push_back(ParameterProgrammingActive);
    // Comparing one character more than the name takes in the colon, so refuse must be the full
    // command name and not just a prefix of it.
    return text.compare(0, refuse.size() + 1, refuse + ":") == 0 && !refuse.empty() ? 1 : 0;
  }
  DeviceFacade* device_;
};

// Read when the driver is built, so a test that wants another kind must set it before it
// constructs the DeviceFacade.
int32_t g_driverKind = kMfdProtocolKind;

// Ignores the kind it is asked for and uses g_driverKind. It must go on returning a
// ProgrammingDriver, since the fixture's Driver() casts to that type unchecked.
std::unique_ptr<ProtocolDriver> BuildProgrammingDriver(DeviceFacade* device, int32_t, const char*) {
  return std::make_unique<ProgrammingDriver>(device, g_driverKind);
}

int32_t g_hookCalls = 0;
int32_t CountHook(DeviceFacade*) {
  return ++g_hookCalls;
}

// Gives each test a connected device whose driver records commands instead of sending them,
// together with a small known set of printer parameters. Tests change either the device's status
// or the set and then look at what was recorded.
class ParameterProgrammingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testlib::WriteWholeFile(root.Path("pdv\\PDV.EXE"), "program"));
    platform::SetProgramPathForTests(root.Path("pdv\\PDV.EXE").c_str());
    SetApplicationDirectory();
    Settings().windows.windowSwitch1 = Settings().windows.windowSwitch2 = 0;
    Settings().windows.silentMode = 1;
    ResetApiLogForTests();
    g_driverKind = kMfdProtocolKind;
    g_hookCalls = 0;
    // Must come before the DeviceFacade is constructed, otherwise the device would not get the
    // recording driver.
    SetDriverFactory(&BuildProgrammingDriver);
    device = std::make_unique<DeviceFacade>(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0, nullptr);
    ASSERT_TRUE(device->IsUsable());
    device->printerConnected = 1;
    device->parametersChangedHook = &CountHook;
    // The printer: state 1, room in every table, the user's CNPJ, one rate of each tax, one
    // payment method, one totaliser and one report.
    device->statusArea.FiscalState = 1;
    CapacityRecord& capacity = device->statusArea.capacity;
    capacity.IcmsRateCapacity = 16;
    capacity.IssRateCapacity = 16;
    // These counts have to agree with the rates added below, one ICMS and one ISS, because the
    // free room is judged from capacity and count: 16 less 1 leaves 15 of each.
    capacity.IcmsRateCount = 1;
    capacity.IssRateCount = 1;
    capacity.PaymentMethodCapacity = 20;
    capacity.NonFiscalTotalizerCapacity = 30;
    capacity.ManagementReportCapacity = 30;
    ParameterBlock& printer = *device->parameters;
    printer.SetDefaults();
    std::strcpy(printer.userCnpj, "11222333000181");
    printer.icmsRates.Add("T18,00", 0);
    printer.issRates.Add("S05,00", 0);
    printer.paymentMethods.Add("DINHEIRO", 1);
    printer.nonFiscalTotalizers.Add("SANGRIA", '-');
    printer.managementReports.Add("GERAL");
    // Kept so that tests can check that the link in use before programming is selected again
    // afterwards.
    currentBefore = device->currentLink;
  }
  void TearDown() override {
    // The device goes first, while the factory, program path and temporary directory it was built
    // with are still in place.
    device.reset();
    SetDriverFactory(nullptr);
    platform::SetProgramPathForTests("");
    SetApplicationDirectory();
  }
  // Looks the driver up on each call, so it stays correct after a test replaces the device. The
  // reference is valid only as long as that device lives.
  ProgrammingDriver& Driver() { return *static_cast<ProgrammingDriver*>(device->driver.get()); }
  // A set equal to the printer's parameters.
  std::unique_ptr<ParameterSet> SameSet() {
    std::unique_ptr<ParameterSet> set(new ParameterSet());
    // Copies only the ParameterBlock part. The cast makes the destination that base part, and
    // whatever ParameterSet adds to it keeps its constructed values.
    std::memcpy(static_cast<ParameterBlock*>(set.get()), device->parameters, kParameterBlockSize);
    return set;
  }
  // Returns a copy, so emptying the record has to go through Driver().sent.
  std::vector<std::string> Sent() { return Driver().sent; }

  testlib::TempRoot root;
  std::unique_ptr<DeviceFacade> device;
  CommandBase* currentBefore = nullptr;

 private:
  testlib::SettingsScope settings_;
};

using Commands = std::vector<std::string>;

// The report is asked for here, yet with nothing to change neither it nor the hook is triggered,
// and the call still counts as a success.
TEST_F(ParameterProgrammingTest, EqualSetSendsNothing) {
  std::unique_ptr<ParameterSet> set = SameSet();
  EXPECT_TRUE(ApplyParameterSet(*device, set.get(), kApplyPrintReport));
  EXPECT_EQ(Commands{}, Sent());
  EXPECT_EQ(0, g_hookCalls);
  EXPECT_EQ(currentBefore, device->currentLink);
}

TEST_F(ParameterProgrammingTest, DifferingSetIsProgrammedOnLinkA) {
  std::unique_ptr<ParameterSet> set(new ParameterSet());
  // No CNPJ: the set is applied to any printer.
  set->icmsRates.Add("T18,00", 0);
  set->icmsRates.Add("T07,00", 0);
  set->issRates.Add("S02,00", 0);
  set->paymentMethods.Add("dinheiro", 1);  // known regardless of case
  set->paymentMethods.Add("CARTAO", 2);
  set->nonFiscalTotalizers.Add("SUPRIMENTO", '+');
  set->managementReports.Add("GERAL");
  set->managementReports.Add("VENDAS");
  set->exemptIcms = 3;  // above the printer's 1; the other five stay at 1
  EXPECT_TRUE(ApplyParameterSet(*device, set.get(), kApplyPrintReport));
  // Each table goes out whole, with the printer's entries first and the new ones after them.
  // S05,00 and SANGRIA are absent from the set but stay, T18,00 is not repeated, and "dinheiro"
  // matches the printer's DINHEIRO, whose spelling is the one sent. The report comes last.
  EXPECT_EQ(
      (Commands{"nontaxed:131111@A", "rates:T18,00 S05,00 T07,00 S02,00@A", "payments:DINHEIRO/1 CARTAO/2@A",
                "nonfiscal:-SANGRIA +SUPRIMENTO@A", "reports:GERAL VENDAS@A", "report@A"}),
      Sent());
  EXPECT_EQ((std::vector<uint8_t>{1, 1, 1, 1, 1, 1}), Driver().programmingFlag);
  EXPECT_EQ(0, ParameterProgrammingActive);
  EXPECT_EQ(currentBefore, device->currentLink);
  // One call for the whole run, not one for each of the six commands.
  EXPECT_EQ(1, g_hookCalls);
  // The device's own tables change only through the printer's replies.
  EXPECT_EQ(1, +device->parameters->paymentMethods.count);
}

// Each case breaks a single condition on an otherwise acceptable request.
TEST_F(ParameterProgrammingTest, RefusedWithoutACommand) {
  struct Case {
    const char* name;
    void (*prepare)(DeviceFacade&, ParameterSet&);
  } cases[] = {
      {"another user's set",
       [](DeviceFacade&, ParameterSet& set) { std::strcpy(set.userCnpj, "99888777000166"); }},
      {"programming blocked",
       [](DeviceFacade& d, ParameterSet&) { d.statusArea.capacity.ProgrammingBlocked = 1; }},
      {"not connected", [](DeviceFacade& d, ParameterSet&) { d.printerConnected = 0; }},
      {"one-time item pending",
       [](DeviceFacade& d, ParameterSet&) { d.statusArea.capacity.HeaderNotProgrammed = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ParameterSet> set = SameSet();
    // Gives the call something to program. With an equal set no command would be sent anyway, and
    // the empty list would prove nothing.
    set->paymentMethods.Add("CARTAO", 2);
    c.prepare(*device, *set);
    EXPECT_FALSE(ApplyParameterSet(*device, set.get(), 0));
    EXPECT_EQ(Commands{}, Sent());
    EXPECT_EQ(currentBefore, device->currentLink);
    // Undoes whatever the case changed on the device, so that the next one fails for its own
    // reason only. The set needs no undoing, as it is built anew each time.
    device->printerConnected = 1;
    device->statusArea.capacity.ProgrammingBlocked = 0;
    device->statusArea.capacity.HeaderNotProgrammed = 0;
  }
  EXPECT_FALSE(ApplyParameterSet(*device, nullptr, 0));
}

TEST_F(ParameterProgrammingTest, StateRefusingTablesSendsNothing) {
  std::unique_ptr<ParameterSet> set = SameSet();
  set->icmsRates.Add("T12,00", 0);
  device->statusArea.FiscalState = 2;
  EXPECT_FALSE(ApplyParameterSet(*device, set.get(), 0));
  EXPECT_EQ(Commands{}, Sent());

  // State 0 takes tables only on a day without movement.
  device->statusArea.FiscalState = 0;
  EXPECT_FALSE(ApplyParameterSet(*device, set.get(), 0));
  EXPECT_EQ(Commands{}, Sent());
  device->statusArea.StatusFlags.flag1 = 1;
  EXPECT_TRUE(ApplyParameterSet(*device, set.get(), 0));
  // The two refused calls recorded nothing, so this list holds just the command of the third call.
  EXPECT_EQ((Commands{"rates:T18,00 S05,00 T12,00@A"}), Sent());
}

TEST_F(ParameterProgrammingTest, CapacitiesStopOnlyTheirTable) {
  std::unique_ptr<ParameterSet> set = SameSet();
  device->statusArea.capacity.PaymentMethodCapacity = 3;
  set->paymentMethods.Add("A", 2);
  set->paymentMethods.Add("B", 3);
  set->paymentMethods.Add("C", 4);
  // The printer holds one ICMS rate of two.
  device->statusArea.capacity.IcmsRateCapacity = 2;
  set->icmsRates.Add("T01,00", 0);
  set->icmsRates.Add("T02,00", 0);
  set->managementReports.Add("NOVO");
  // Payments have 3 places with 1 taken, so A and B fit and C is left out. ICMS has 2 with 1
  // taken, so T01,00 fits and T02,00 does not; S05,00 counts against the ISS capacity. The entries
  // that fit are still sent and the reports are unaffected, but the result is false because
  // something was left out.
  EXPECT_FALSE(ApplyParameterSet(*device, set.get(), 0));
  EXPECT_EQ(
      (Commands{"rates:T18,00 S05,00 T01,00@A", "payments:DINHEIRO/1 A/2 B/3@A", "reports:GERAL NOVO@A"}),
      Sent());
}

TEST_F(ParameterProgrammingTest, FailedCommandDoesNotStopTheOthers) {
  std::unique_ptr<ParameterSet> set = SameSet();
  set->paymentMethods.Add("CARTAO", 2);
  set->managementReports.Add("NOVO");
  Driver().refuse = "payments";
  EXPECT_FALSE(ApplyParameterSet(*device, set.get(), kApplyPrintReport));
  // The refused payments command is followed by the reports table and even the printed report;
  // only the return value tells of the failure.
  EXPECT_EQ((Commands{"payments:DINHEIRO/1 CARTAO/2@A", "reports:GERAL NOVO@A", "report@A"}), Sent());
}

TEST_F(ParameterProgrammingTest, InitialStateProgramsTheOneTimeItemsFirst) {
  device->statusArea.FiscalState = 3;
  CapacityRecord& capacity = device->statusArea.capacity;
  capacity.GtEncodingNotProgrammed = 1;
  capacity.OperationParametersNotProgrammed = 1;
  capacity.HeaderNotProgrammed = 1;
  // The GT coding is sent for this firmware version; the next test shows that 01.00.04 does not
  // get it.
  std::strcpy(device->block->identification.firmwareVersion, "01.00.03");
  std::unique_ptr<ParameterSet> set = SameSet();
  std::strcpy(set->gtEncoding, "PERNAMBUCO");
  set->extraDecimalFlag = 1;
  set->issDiscountFlag = 0;
  set->quantityDecimals = 2;
  std::strcpy(set->companyName, "LOJA <e>X</e>");
  std::strcpy(set->address, "RUA A");
  set->managementReports.Add("NOVO");
  EXPECT_TRUE(ApplyParameterSet(*device, set.get(), 0));
  std::vector<std::string> sent = Sent();
  // An assertion that ends the test, because the indexing below needs all four elements.
  ASSERT_EQ(4u, sent.size());
  EXPECT_EQ("coding:PERNAMBUCO@A", sent[0]);
  // The 1 is extraDecimalFlag and the 2 is quantityDecimals, as set above.
  EXPECT_EQ("operation:1,0,2,0,0@A", sent[1]);
  EXPECT_EQ(0u, sent[2].find("cliche:LOJA "));  // markup words become attribute codes
  EXPECT_EQ(std::string::npos, sent[2].find("<e>"));
  // The table follows only once the three one-time flags have been cleared, which the driver does
  // as it accepts each command.
  EXPECT_EQ("reports:GERAL NOVO@A", sent[3]);
}

TEST_F(ParameterProgrammingTest, OneTimeItemsThatStayPendingStopTheTables) {
  device->statusArea.FiscalState = 3;
  device->statusArea.capacity.GtEncodingNotProgrammed = 1;
  // Another firmware: the coding is not sent, the flag stays and no table follows.
  std::strcpy(device->block->identification.firmwareVersion, "01.00.04");
  std::unique_ptr<ParameterSet> set = SameSet();
  std::strcpy(set->gtEncoding, "PERNAMBUCO");
  set->managementReports.Add("NOVO");
  EXPECT_FALSE(ApplyParameterSet(*device, set.get(), 0));
  EXPECT_EQ(Commands{}, Sent());
}

TEST_F(ParameterProgrammingTest, ReplaceModeSendsEveryTable) {
  device->statusArea.FiscalState = 3;
  std::unique_ptr<ParameterSet> set(new ParameterSet());
  set->icmsRates.Add("T17,00", 0);
  set->paymentMethods.Add("DINHEIRO", 1);
  EXPECT_TRUE(ApplyParameterSet(*device, set.get(), kApplyReplaceTables));
  // In replace mode the set's tables go out as they are: S05,00 is gone from the rates, DINHEIRO
  // is sent although the printer has it, and the empty tables are sent with no entries.
  EXPECT_EQ((Commands{"rates:T17,00@A", "payments:DINHEIRO/1@A", "nonfiscal:@A", "reports:@A"}), Sent());

  // Outside state 3 the replace bit is not honoured: the tables are extended.
  Driver().sent.clear();
  device->statusArea.FiscalState = 1;
  EXPECT_TRUE(ApplyParameterSet(*device, set.get(), kApplyReplaceTables));
  // The printer's T18,00 and S05,00 are back in front of the new rate, and payments are not sent
  // because DINHEIRO is already known.
  EXPECT_EQ((Commands{"rates:T18,00 S05,00 T17,00@A"}), Sent());
}

// The state, the connection and the room for payment methods are all in order and the set names no
// CNPJ, which leaves the protocol kind as the ground for refusal.
TEST_F(ParameterProgrammingTest, OnlyMfdPrinters) {
  device.reset();
  // Has to precede the construction on the next line, which is also why the device made by SetUp
  // is dropped and built again.
  g_driverKind = kMatrixProtocolKind;
  device = std::make_unique<DeviceFacade>(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0, nullptr);
  device->printerConnected = 1;
  device->statusArea.FiscalState = 1;
  device->statusArea.capacity.PaymentMethodCapacity = 20;
  std::unique_ptr<ParameterSet> set(new ParameterSet());
  set->paymentMethods.Add("CARTAO", 2);
  EXPECT_FALSE(ApplyParameterSet(*device, set.get(), 0));
  EXPECT_EQ(Commands{}, Sent());
}

// The file is merged: the printer's entries come first, then those only the old file had. DINHEIRO
// is in both and appears once, while a single value such as chequePayee is taken from the device.
TEST_F(ParameterProgrammingTest, StoreKeepsTheTableEntriesOnlyTheFileKnows) {
  std::string path = root.Path("LOJA.CFG");
  std::unique_ptr<ParameterSet> old(new ParameterSet());
  std::strcpy(old->userCnpj, "11222333000181");
  old->paymentMethods.Add("VALE", 3);
  old->paymentMethods.Add("DINHEIRO", 1);
  old->icmsRates.Add("T25,00", 0);
  std::strcpy(old->chequePayee, "ANTIGO");
  ASSERT_TRUE(WriteParameterFileText(old.get(), path.c_str()));

  std::strcpy(device->parameters->chequePayee, "NOVO");
  // This message is what comes back below as receiptText.
  std::strcpy(device->family2->message, "VOLTE SEMPRE");
  std::strcpy(device->statusArea.ApplicationIdText, "PDV 2.0");
  ASSERT_TRUE(StoreParameterFileFromDevice(*device, path.c_str()));

  std::unique_ptr<ParameterSet> read(new ParameterSet());
  ASSERT_TRUE(ReadParameterFileText(read.get(), path.c_str()));
  ASSERT_EQ(2, +read->paymentMethods.count);
  EXPECT_STREQ("DINHEIRO", read->paymentMethods.entries[0].name);
  EXPECT_STREQ("VALE", read->paymentMethods.entries[1].name);
  ASSERT_EQ(2, +read->icmsRates.count);
  EXPECT_STREQ("T18,00", read->icmsRates.rates[0]);
  EXPECT_STREQ("T25,00", read->icmsRates.rates[1]);
  EXPECT_STREQ("NOVO", read->chequePayee);
  EXPECT_STREQ("VOLTE SEMPRE", read->receiptText);
  // The application's identification is checked in the raw text of the file, including its CRLF
  // line end.
  std::string text = testlib::ReadWholeFile(path);
  EXPECT_NE(std::string::npos, text.find("IDENTIFICAÇÃO DO APLICATIVO EXTERNO: PDV 2.0\r\n"));
  // Storing works from what the device already holds and sends the printer no programming command.
  EXPECT_EQ(Commands{}, Sent());

  // Without the old file only the printer's own parameters go in.
  std::string fresh = root.Path("NOVO.CFG");
  ASSERT_TRUE(StoreParameterFileFromDevice(*device, fresh.c_str()));
  ASSERT_TRUE(ReadParameterFileText(read.get(), fresh.c_str()));
  // The same object still held two payment methods from the first reading, so a count of 1 also
  // shows that reading replaces the table instead of adding to it.
  EXPECT_EQ(1, +read->paymentMethods.count);

  device->printerConnected = 0;
  // The path was stored to successfully above, so here it is the missing connection that makes the
  // call fail.
  EXPECT_FALSE(StoreParameterFileFromDevice(*device, path.c_str()));
}

}  // namespace
