// Tests of the device's operations with a recording driver: every operation reaches its driver
// operation with the caller's arguments (texts bounded and marked up where the printer takes
// them), a cheque left in the document station is released first where the operation does so,
// a missing pointer sends nothing, and the operations with rules of their own (the item
// guard, the automatic openings, the table entries, the sold-item search, the cheques, the text
// file, the buffered fast text, the detail-tape usage) behave as the device defines them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/device_facade.h"
#include "device/recording_driver.h"
#include "platform/files.h"
#include "platform/module.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/format_engine.h"
#include "support/packed_date_time.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

using testlib::RecordingDriver;

// The factory below reads this while a device is being built, so a test has to set it before
// Build(); changing it later does not turn an existing device into another kind. SetUp puts it
// back to the MFD kind, so a matrix test leaves nothing behind for the next.
std::atomic<int32_t> g_driverKind{kMfdProtocolKind};

// The factory's last two parameters are not used: whatever the device is opened with, it gets a
// recording driver. The unique_ptr hands the driver over to the caller, and the fixture later
// finds it in the device's driver member.
std::unique_ptr<ProtocolDriver> BuildRecordingDriver(DeviceFacade* device, int32_t, const char*) {
  return std::make_unique<RecordingDriver>(device, g_driverKind);
}

using Calls = std::vector<std::string>;

// A text of n copies of c.
std::string Text(size_t n, char c) {
  return std::string(n, c);
}

// Each test works on a program directory of its own below a temporary root and on a device whose
// driver only records. A test calls Build(), sets status, parameters or driver answers by hand,
// runs operations and compares Sent() with the calls it expects. The recording driver does not
// play the printer's state, so the tests write document kinds and flags into the status area
// themselves.
class FacadeOperationsTest : public ::testing::Test {
 protected:
  // The order matters for the directory: the program file is written first, then its path is
  // announced, and only then does SetApplicationDirectory take the directory from it. The settings
  // and the driver factory must be in place before a test calls Build().
  void SetUp() override {
    ASSERT_TRUE(testlib::WriteWholeFile(root.Path("pdv\\PDV.EXE"), "program"));
    platform::SetProgramPathForTests(root.Path("pdv\\PDV.EXE").c_str());
    SetApplicationDirectory();
    Settings().windows.windowSwitch1 = Settings().windows.windowSwitch2 = 0;
    Settings().windows.silentMode = 1;
    // With the fast text off, a non-fiscal text goes to the driver at once, which the table of
    // operations relies on. The test of the buffered text switches it on again before it builds
    // its device.
    Settings().link.fastText = 0;
    Settings().link.dsrTestEnabled = 0;
    ResetApiLogForTests();
    g_driverKind = kMfdProtocolKind;
    SetDriverFactory(&BuildRecordingDriver);
  }
  // The device goes first, while the factory and the directory it was built with are still in
  // place; as a member it would otherwise live on until the fixture is destroyed. Clearing the
  // program path has an effect on the application directory only through the second
  // SetApplicationDirectory call, without which the next user would still see the temporary root.
  void TearDown() override {
    device.reset();
    SetDriverFactory(nullptr);
    platform::SetProgramPathForTests("");
    SetApplicationDirectory();
  }

  // A device whose adapters open nothing by themselves, with an empty record of calls.
  DeviceFacade& Build() {
    // The new device is complete before the assignment destroys the old one, so a second Build()
    // in a test makes the references from the first one invalid. Automatic openings are switched
    // off to keep an item or entry to one driver call, and the record is cleared last to drop
    // whatever was called during construction.
    device = std::make_unique<DeviceFacade>(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0, nullptr);
    EXPECT_TRUE(device->IsUsable());
    device->family2->autoOpen = 0;
    device->family3->autoOpen = 0;
    Driver().Clear();
    return *device;
  }
  // The cast holds only because SetUp installs BuildRecordingDriver as the factory; with another
  // factory the driver would be of a different type. The driver is looked up anew on each call and
  // so belongs to the device built last.
  RecordingDriver& Driver() { return *static_cast<RecordingDriver*>(device->driver.get()); }
  // A copy of the record is returned, so a result kept by a test is not changed by later calls or
  // by Clear().
  Calls Sent() { return Driver().calls; }

  testlib::TempRoot root;
  std::unique_ptr<DeviceFacade> device;

 private:
  // Members are built before SetUp runs, so this scope begins before the settings are changed
  // there. Being the last member it is also the first to be destroyed, after TearDown has released
  // the device.
  testlib::SettingsScope settings_;
};

// ---- every operation ----

using Operation = std::function<int32_t(DeviceFacade&)>;

// When an operation first ejects a cheque or document left in the document station.
enum Ejection {
  kNoEjection,        // never
  kEjectsOnDocument,  // also when the station holds a document (flag 13), as most commands do
  kEjectsOnJam,       // only on flag 7 or 8, as the authentication does
};

// The lambdas turn each operation's own result, be it a flag, a size or a 16-bit code, into one
// 32-bit number, so that a single loop can check them all. A row may leave out the last field,
// which then means no ejection, and a nullptr for the missing-pointer call gives an empty
// std::function that the loop skips.
struct OperationCase {
  const char* name;
  Operation call;     // with every argument given
  Calls expected;     // what reaches the driver
  int32_t result;     // what the operation gives (the driver answers 7)
  Operation missing;  // with a required pointer missing (none: the operation takes no pointer)
  Ejection ejects = kNoEjection;
};

// The table is the list of what each operation sends and returns, and the loop at the end gives
// its rows their meaning. A new operation needs a row for each overload, as the text, pointer and
// number forms are separate functions that could differ in their bounds or in the arguments they
// require.
TEST_F(FacadeOperationsTest, EveryOperationReachesItsDriverOperation) {
  // 2100 characters exceed the largest bound met in the table: item descriptions, payment texts
  // and the like are cut at 1198, the closing text of a document at 1998. Sending the same text
  // everywhere shows which bound each operation applies.
  const std::string longText = Text(2100, 'x');
  const std::string cut1198 = Text(1198, 'x');
  // These objects are static so that lambdas without a capture can use them; a local such as
  // longText needs the [&] form. The address ends in the mark-up "<E>", which must reach the
  // driver as the two bytes 0x16 0x80.
  static const ClicheTexts cliche = {"EMPRESA", "FANTASIA", "RUA UM <E>"};
  static AuthenticationLogoRecord logoRecord = {"LOGO.BMP", "A0B1"};
  static ChequeLayoutRecord layout = {341, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 5}, "BANCO", 0};
  static TaxRateTable rates{};
  static PaymentMethodTable methods{};
  static NonFiscalTotalizerTable totalizers{};
  static ManagementReportTable reports{};
  // The null pointer has the type ReductionRecord**, so it fits the parameter of
  // ReadReductionData. Unlike the pointers tested in the missing column it is no reason to refuse:
  // the call goes out and is recorded with "<null>".
  static ReductionRecord* noReduction = nullptr;
  static char buffer[64];
  // Static tables keep their entries when the test is run again in the same process. Clearing them
  // first keeps each at exactly one entry, as the expected calls require.
  rates.Clear();
  rates.Add("T18,00", 'G');
  methods.Clear();
  methods.Add("Dinheiro", 1);
  totalizers.Clear();
  totalizers.Add("Sangria", '-');
  reports.Clear();
  reports.Add("Conferencia");
  // The path lies in the temporary program directory, so the two rows that write a parameter file
  // succeed and give 1 without leaving anything elsewhere.
  const std::string sqlPath = root.Path("pdv\\SAIDA.CFG");
  // The buffer must be filled before the table is built: the rows of the memory captures copy its
  // text into their expected calls at that moment, while their lambdas pass the buffer itself at
  // each run. Both agree only as long as no row that runs earlier writes into the buffer.
  std::strcpy(buffer, "CAPTURA.BIN");

  // A result of 7 shows that the driver's answer comes back unchanged. Other values come from
  // elsewhere, such as -400 from the operations of the sibling library, 404 for a text file that
  // does not exist, or 0 and 1 from functions that give a flag. The casts of nullptr and the
  // int16_t values pick the overload that the row is about.
  const std::vector<OperationCase> cases = {
      // Detail-tape memory and status.
      {"MfdTotalSize", [](DeviceFacade& d) { return static_cast<int32_t>(d.MfdTotalSize()); }, {"GetMfdCapacity()"}, 0, nullptr},
      {"ReadMfdUsedSize", [](DeviceFacade& d) { return static_cast<int32_t>(d.ReadMfdUsedSize()); }, {"ReadMfdUsage()"}, 0, nullptr},
      // Not connected: the usage is not read.
      {"MfdUsedPercent", [](DeviceFacade& d) { return static_cast<int32_t>(d.MfdUsedPercent()); }, {}, 0, nullptr},
      {"DataHoraImpressora", [](DeviceFacade& d) { return d.DataHoraImpressora(); }, {"ReadDateTime()"}, 7, nullptr},
      {"StringOverload23", [](DeviceFacade& d) { return d.StringOverload23(std::string("x"), 1); }, {}, 0, nullptr},
      {"RefreshStatus", [](DeviceFacade& d) { return d.RefreshStatus() ? 1 : 0; }, {"RefreshStatus()"}, 0, nullptr},
      {"ReadStatus", [](DeviceFacade& d) { return d.ReadStatus(); }, {"ReadStatus()"}, 7, nullptr},
      {"NumeroSerie", [](DeviceFacade& d) { return d.NumeroSerie(); }, {"ReadSerialNumber()"}, 7, nullptr},
      {"GrandeTotal", [](DeviceFacade& d) { return d.GrandeTotal(); }, {"ReadGrandTotal()"}, 7, nullptr},
      {"StringOverload193", [](DeviceFacade& d) { return d.StringOverload193(std::string("x")); }, {}, 0, nullptr},
      {"StringOverload194", [](DeviceFacade& d) { return d.StringOverload194(std::string("x")); }, {}, 0, nullptr},
      // The sibling library is not loaded: its operations answer without the driver.
      {"DVMFDVersao", [](DeviceFacade& d) { return d.DVMFDVersao(); }, {}, 0, nullptr},
      {"ArquivoSINTEGRA",
       [](DeviceFacade& d) { return d.ArquivoSINTEGRA("o", "01/01/2024", "31/01/2024", nullptr, 0, 0, "", "", 0, 0, 0); },
       {}, -400, nullptr},
      {"InterromperGeracaoArquivoSINTEGRA", [](DeviceFacade& d) { return d.InterromperGeracaoArquivoSINTEGRA(); }, {}, 0, nullptr},
      {"CapturarDispositivo", [](DeviceFacade& d) { return d.CapturarDispositivo(1, 0, buffer, sizeof buffer, 0, 0, 0); }, {}, -400, nullptr},
      {"ReproduzirFitaDetalhe", [](DeviceFacade& d) { return d.ReproduzirFitaDetalhe("i", "o", "1", "2", 0, 0, 0); }, {}, -400, nullptr},
      {"ExtrairInformacoesECF", [](DeviceFacade& d) { return d.ExtrairInformacoesECF("i", buffer, sizeof buffer); }, {}, -400, nullptr},
      {"ReproduzirLeituraMemoriaFiscal",
       [](DeviceFacade& d) { return d.ReproduzirLeituraMemoriaFiscal("i", "o", "1", "2", 0, 0, 0, 0); }, {}, -400, nullptr},
      {"TabelaMercadoriasServicos", [](DeviceFacade& d) { return d.TabelaMercadoriasServicos("o", "1", "2", 0, 0, 0); }, {}, -400, nullptr},
      {"ArquivoEletronicoCOTEPE", [](DeviceFacade& d) { return d.ArquivoEletronicoCOTEPE("a", "b", "o", "1", "2", 0); }, {}, -400, nullptr},
      {"ArquivoSPED", [](DeviceFacade& d) { return d.ArquivoSPED("i", "o", "1", "2", nullptr, 0, 0, 0, 0); }, {}, -400, nullptr},
      // Parameter files and logos send nothing; without their record they fail.
      {"ReadParameterFile(set, name, size)",
       [](DeviceFacade& d) { ParameterSet set; char name[8] = "NADA"; return d.ReadParameterFile(&set, name, 8) ? 1 : 0; }, {}, 0,
       [](DeviceFacade& d) { char name[8] = ""; return d.ReadParameterFile(nullptr, name, 8) ? 1 : -300; }},
      {"ReadParameterFile(set, name)", [](DeviceFacade& d) { ParameterSet set; return d.ReadParameterFile(&set, "NADA") ? 1 : 0; }, {}, 0,
       [](DeviceFacade& d) { return d.ReadParameterFile(nullptr, "NADA") ? 1 : -300; }},
      {"WriteParameterFile", [&](DeviceFacade& d) { ParameterSet set; return d.WriteParameterFile(&set, sqlPath.c_str()) ? 1 : 0; }, {}, 1,
       [](DeviceFacade& d) { return d.WriteParameterFile(nullptr, "X") ? 1 : -300; }},
      {"WriteParameterFileAlias", [&](DeviceFacade& d) { ParameterSet set; return d.WriteParameterFileAlias(&set, sqlPath.c_str()) ? 1 : 0; }, {}, 1,
       [](DeviceFacade& d) { return d.WriteParameterFileAlias(nullptr, "X") ? 1 : -300; }},
      {"LoadParameterFile", [](DeviceFacade& d) { return d.LoadParameterFile("C:\\NADA.CFG", 2); }, {}, 0, nullptr},
      {"LoadConfiguredParameterFile",
       [](DeviceFacade& d) { std::strcpy(d.connection.cfgName, "NENHUM"); return d.LoadConfiguredParameterFile(2); }, {}, 1, nullptr},
      {"StoreParameterFile", [](DeviceFacade& d) { return d.StoreParameterFile() ? 1 : 0; }, {}, 0, nullptr},
      {"ApplyParameters", [](DeviceFacade& d) { ParameterSet set; return d.ApplyParameters(&set, 0) ? 1 : 0; }, {}, 0, nullptr},
      {"ApplyParametersAlias", [](DeviceFacade& d) { ParameterSet set; return d.ApplyParametersAlias(&set, 0) ? 1 : 0; }, {}, 0, nullptr},
      {"LoadAuthenticationLogo", [](DeviceFacade& d) { AuthenticationLogoRecord r{}; return d.LoadAuthenticationLogo("C:\\NADA.BMP", &r) ? 1 : 0; }, {}, 0,
       [](DeviceFacade& d) { return d.LoadAuthenticationLogo("C:\\NADA.BMP", nullptr) ? 1 : -300; }},
      {"LoadAuthenticationLogoAlias", [](DeviceFacade& d) { AuthenticationLogoRecord r{}; return d.LoadAuthenticationLogoAlias("C:\\NADA.BMP", &r) ? 1 : 0; }, {}, 0,
       [](DeviceFacade& d) { return d.LoadAuthenticationLogoAlias("C:\\NADA.BMP", nullptr) ? 1 : -300; }},
      {"LoadClicheLogo", [](DeviceFacade& d) { UserLogoArea a{}; return d.LoadClicheLogo("C:\\NADA.BMP", &a) ? 1 : 0; }, {}, 0,
       [](DeviceFacade& d) { return d.LoadClicheLogo("C:\\NADA.BMP", nullptr) ? 1 : -300; }},
      {"LoadClicheLogoAlias", [](DeviceFacade& d) { UserLogoArea a{}; return d.LoadClicheLogoAlias("C:\\NADA.BMP", &a) ? 1 : 0; }, {}, 0,
       [](DeviceFacade& d) { return d.LoadClicheLogoAlias("C:\\NADA.BMP", nullptr) ? 1 : -300; }},
      // Table entries: a copy of the table, with the entry, sent whole.
      {"ProgramaAliquota", [](DeviceFacade& d) { return d.ProgramaAliquota("T18"); }, {"ProgramTaxRates(T18,00)"}, 7,
       [](DeviceFacade& d) { return d.ProgramaAliquota(nullptr); }, kEjectsOnDocument},
      {"ProgramaAliquotaIcms(string)", [](DeviceFacade& d) { return d.ProgramaAliquotaIcms(std::string("7")); }, {"ProgramTaxRates(T07,00)"}, 7, nullptr, kEjectsOnDocument},
      {"ProgramaAliquotaIcms", [](DeviceFacade& d) { return d.ProgramaAliquotaIcms("7"); }, {"ProgramTaxRates(T07,00)"}, 7,
       [](DeviceFacade& d) { return d.ProgramaAliquotaIcms(nullptr); }, kEjectsOnDocument},
      {"ProgramaAliquotaIss(string)", [](DeviceFacade& d) { return d.ProgramaAliquotaIss(std::string("5")); }, {"ProgramTaxRates(S05,00)"}, 7, nullptr, kEjectsOnDocument},
      {"ProgramaAliquotaIss", [](DeviceFacade& d) { return d.ProgramaAliquotaIss("5"); }, {"ProgramTaxRates(S05,00)"}, 7,
       [](DeviceFacade& d) { return d.ProgramaAliquotaIss(nullptr); }, kEjectsOnDocument},
      {"ProgramaFormaPagamento(string)", [](DeviceFacade& d) { return d.ProgramaFormaPagamento(std::string("Cheque"), 4); },
       {"ProgramPaymentMethods(Cheque/4)"}, 7, nullptr, kEjectsOnDocument},
      {"ProgramaFormaPagamento", [](DeviceFacade& d) { return d.ProgramaFormaPagamento("Cheque", 4); }, {"ProgramPaymentMethods(Cheque/4)"}, 7,
       [](DeviceFacade& d) { return d.ProgramaFormaPagamento(nullptr, 4); }, kEjectsOnDocument},
      {"NomeiaRelatorioGerencial(string)", [](DeviceFacade& d) { return d.NomeiaRelatorioGerencial(std::string("Caixa")); },
       {"ProgramManagementReportTitles(Caixa)"}, 7, nullptr, kEjectsOnDocument},
      {"NomeiaRelatorioGerencial", [](DeviceFacade& d) { return d.NomeiaRelatorioGerencial("Caixa"); }, {"ProgramManagementReportTitles(Caixa)"}, 7,
       [](DeviceFacade& d) { return d.NomeiaRelatorioGerencial(nullptr); }, kEjectsOnDocument},
      {"NomeiaTotalizadorNaoSujeitoIcms(string)", [](DeviceFacade& d) { return d.NomeiaTotalizadorNaoSujeitoIcms(std::string("Troco"), 0); },
       {"ProgramNonFiscalOperations(+Troco)"}, 7, nullptr, kEjectsOnDocument},
      {"NomeiaTotalizadorNaoSujeitoIcms", [](DeviceFacade& d) { return d.NomeiaTotalizadorNaoSujeitoIcms("Troco", 0); },
       {"ProgramNonFiscalOperations(+Troco)"}, 7, [](DeviceFacade& d) { return d.NomeiaTotalizadorNaoSujeitoIcms(nullptr, 0); }, kEjectsOnDocument},
      // The fiscal receipt.
      {"AbreCupom", [](DeviceFacade& d) { return d.AbreCupom(); }, {"OpenReceipt()"}, 7, nullptr, kEjectsOnDocument},
      {"VendeItem(string)",
       [&](DeviceFacade& d) { return d.VendeItem(std::string("1"), std::string("001"), std::string("2,50"), std::string("UN"),
                                                 std::string("T18,00"), longText, 2); },
       {"SellItem(1|001|2,50|UN|T18,00|" + cut1198 + "|2)"}, 7, nullptr, kEjectsOnDocument},
      {"VendeItem", [&](DeviceFacade& d) { return d.VendeItem("1", nullptr, "2,50", nullptr, "T18,00", longText.c_str(), 2); },
       {"SellItem(1||2,50||T18,00|" + cut1198 + "|2)"}, 7,
       [](DeviceFacade& d) { return d.VendeItem("1", "001", "2,50", "UN", "T18,00", nullptr, 2); }, kEjectsOnDocument},
      {"AcrescimoItem(string, i16)", [](DeviceFacade& d) { return d.AcrescimoItem(std::string("0,10"), int16_t{3}); },
       {"ApplyItemSurcharge(0,10|3)"}, 7, nullptr, kEjectsOnDocument},
      {"AcrescimoItem(string, string)", [](DeviceFacade& d) { return d.AcrescimoItem(std::string("0,10"), std::string("3")); },
       {"ApplyItemSurcharge(0,10|3)"}, 7, nullptr, kEjectsOnDocument},
      {"AcrescimoItem", [](DeviceFacade& d) { return d.AcrescimoItem("0,10", static_cast<const char*>(nullptr)); }, {"ApplyItemSurcharge(0,10|)"}, 7,
       [](DeviceFacade& d) { return d.AcrescimoItem(static_cast<const char*>(nullptr), "3"); }, kEjectsOnDocument},
      {"AcrescimoItem(i16)", [](DeviceFacade& d) { return d.AcrescimoItem("0,10", int16_t{-4}); }, {"ApplyItemSurcharge(0,10|-4)"}, 7,
       [](DeviceFacade& d) { return d.AcrescimoItem(static_cast<const char*>(nullptr), int16_t{4}); }, kEjectsOnDocument},
      {"CancelaAcrescimoDescontoSubtotal", [](DeviceFacade& d) { return d.CancelaAcrescimoDescontoSubtotal(1); },
       {"CancelSubtotalAdjustment(1)"}, 7, nullptr, kEjectsOnDocument},
      {"CancelaAcrescimoDescontoItem(string)", [](DeviceFacade& d) { return d.CancelaAcrescimoDescontoItem(std::string("2"), 0); },
       {"CancelItemAdjustment(2|0)"}, 7, nullptr, kEjectsOnDocument},
      {"CancelaAcrescimoDescontoItem", [](DeviceFacade& d) { return d.CancelaAcrescimoDescontoItem("2", 1); }, {"CancelItemAdjustment(2|1)"}, 7, nullptr, kEjectsOnDocument},
      {"CancelaAcrescimoDescontoItem(i16)", [](DeviceFacade& d) { return d.CancelaAcrescimoDescontoItem(int16_t{12}, 1); },
       {"CancelItemAdjustment(12|1)"}, 7, nullptr, kEjectsOnDocument},
      {"DescontoItem(string, i16)", [](DeviceFacade& d) { return d.DescontoItem(std::string("0,50"), int16_t{1}); },
       {"ApplyItemDiscount(0,50|1)"}, 7, nullptr, kEjectsOnDocument},
      {"DescontoItem(string, string)", [](DeviceFacade& d) { return d.DescontoItem(std::string("0,50"), std::string("1")); },
       {"ApplyItemDiscount(0,50|1)"}, 7, nullptr, kEjectsOnDocument},
      {"DescontoItem", [](DeviceFacade& d) { return d.DescontoItem("0,50", "1"); }, {"ApplyItemDiscount(0,50|1)"}, 7,
       [](DeviceFacade& d) { return d.DescontoItem(static_cast<const char*>(nullptr), "1"); }, kEjectsOnDocument},
      {"DescontoItem(i16)", [](DeviceFacade& d) { return d.DescontoItem("0,50", int16_t{1}); }, {"ApplyItemDiscount(0,50|1)"}, 7,
       [](DeviceFacade& d) { return d.DescontoItem(static_cast<const char*>(nullptr), int16_t{1}); }, kEjectsOnDocument},
      {"CancelaItem(string)", [](DeviceFacade& d) { return d.CancelaItem(std::string("3")); }, {"CancelItem(3)"}, 7, nullptr, kEjectsOnDocument},
      {"CancelaItem(i16)", [](DeviceFacade& d) { return d.CancelaItem(int16_t{3}); }, {"CancelItem(3)"}, 7, nullptr, kEjectsOnDocument},
      {"CancelaItem", [](DeviceFacade& d) { return d.CancelaItem(static_cast<const char*>(nullptr)); }, {"CancelItem()"}, 7, nullptr, kEjectsOnDocument},
      {"FindSoldItem(string)", [](DeviceFacade& d) { return d.FindSoldItem(std::string("1"), std::string()); }, {}, kNoSoldItem, nullptr},
      {"FindSoldItem", [](DeviceFacade& d) { return d.FindSoldItem("1", nullptr); }, {}, kNoSoldItem,
       [](DeviceFacade& d) { return d.FindSoldItem(nullptr, nullptr); }},
      {"EfetuaFormaPagamento(i16, string)", [&](DeviceFacade& d) { return d.EfetuaFormaPagamento(int16_t{2}, std::string("5,00"), longText); },
       {"RegisterPayment(2|5,00|" + cut1198 + ")"}, 7, nullptr, kEjectsOnDocument},
      {"EfetuaFormaPagamento(string, string)",
       [](DeviceFacade& d) { return d.EfetuaFormaPagamento(std::string("Dinheiro"), std::string("5,00"), std::string("")); },
       {"RegisterPayment(0|5,00|)"}, 7, nullptr, kEjectsOnDocument},
      {"EfetuaFormaPagamento", [&](DeviceFacade& d) { return d.EfetuaFormaPagamento(int16_t{2}, "5,00", longText.c_str()); },
       {"RegisterPayment(2|5,00|" + cut1198 + ")"}, 7, nullptr, kEjectsOnDocument},
      {"EfetuaFormaPagamento(name)", [](DeviceFacade& d) { return d.EfetuaFormaPagamento("Dinheiro", "5,00", nullptr); },
       {"RegisterPayment(0|5,00|)"}, 7, [](DeviceFacade& d) { return d.EfetuaFormaPagamento(static_cast<const char*>(nullptr), "5,00", ""); }, kEjectsOnDocument},
      {"EncerraDocumento(string)", [](DeviceFacade& d) { return d.EncerraDocumento(std::string("FIM <E>"), 1); },
       {"EndDocument(FIM \x16\x80|1)"}, 7, nullptr, kEjectsOnDocument},
      {"EncerraDocumento", [&](DeviceFacade& d) { return d.EncerraDocumento(longText.c_str(), 0); },
       {"EndDocument(" + Text(1998, 'x') + "|0)"}, 7, nullptr, kEjectsOnDocument},
      {"EncerraDocumento(flag)", [](DeviceFacade& d) { return d.EncerraDocumento(2); }, {"EndDocument(|2)"}, 7, nullptr, kEjectsOnDocument},
      {"CancelaCupom", [](DeviceFacade& d) { return d.CancelaCupom(); }, {"CancelDocument()"}, 7, nullptr, kEjectsOnDocument},
      {"TotalizaCupom", [](DeviceFacade& d) { return d.TotalizaCupom(); }, {"TotalizeDocument()"}, 7, nullptr, kEjectsOnDocument},
      {"CupomAdicional", [](DeviceFacade& d) { return d.CupomAdicional(); }, {"PrintAdditionalReceipt()"}, 7, nullptr},
      {"Command27", [](DeviceFacade& d) { return d.Command27(); }, {"Reprint()"}, 7, nullptr},
      {"AcrescimoSubtotal(string)", [](DeviceFacade& d) { return d.AcrescimoSubtotal(std::string("1,00")); }, {"ApplySubtotalSurcharge(1,00)"}, 7, nullptr, kEjectsOnDocument},
      {"AcrescimoSubtotal", [](DeviceFacade& d) { return d.AcrescimoSubtotal("1,00"); }, {"ApplySubtotalSurcharge(1,00)"}, 7,
       [](DeviceFacade& d) { return d.AcrescimoSubtotal(static_cast<const char*>(nullptr)); }, kEjectsOnDocument},
      {"DescontoSubtotal(string)", [](DeviceFacade& d) { return d.DescontoSubtotal(std::string("1,00")); }, {"ApplySubtotalDiscount(1,00)"}, 7, nullptr, kEjectsOnDocument},
      {"DescontoSubtotal", [](DeviceFacade& d) { return d.DescontoSubtotal("1,00"); }, {"ApplySubtotalDiscount(1,00)"}, 7,
       [](DeviceFacade& d) { return d.DescontoSubtotal(static_cast<const char*>(nullptr)); }, kEjectsOnDocument},
      {"IdentificaConsumidor(string)",
       [&](DeviceFacade& d) { return d.IdentificaConsumidor(std::string("123"), longText, std::string("RUA"), 1); },
       {"IdentifyConsumer(123|" + cut1198 + "|RUA|1)"}, 7, nullptr, kEjectsOnDocument},
      {"IdentificaConsumidor", [&](DeviceFacade& d) { return d.IdentificaConsumidor(nullptr, "JOSE", longText.c_str(), 0); },
       {"IdentifyConsumer(|JOSE|" + cut1198 + "|0)"}, 7, nullptr, kEjectsOnDocument},
      {"EstornoFormasPagamento(string names)",
       [](DeviceFacade& d) { return d.EstornoFormasPagamento(std::string("Dinheiro"), std::string("1,00"), std::string("Cheque"), std::string("t")); },
       {"ReversePayment(0|1,00|0|t)"}, 7, nullptr, kEjectsOnDocument},
      {"EstornoFormasPagamento(i16, string)",
       [](DeviceFacade& d) { return d.EstornoFormasPagamento(int16_t{1}, std::string("1,00"), int16_t{2}, std::string("t")); },
       {"ReversePayment(1|1,00|2|t)"}, 7, nullptr, kEjectsOnDocument},
      {"EstornoFormasPagamento", [](DeviceFacade& d) { return d.EstornoFormasPagamento(int16_t{1}, "1,00", int16_t{2}, "t"); },
       {"ReversePayment(1|1,00|2|t)"}, 7, [](DeviceFacade& d) { return d.EstornoFormasPagamento(int16_t{1}, "1,00", int16_t{2}, nullptr); }, kEjectsOnDocument},
      {"EstornoFormasPagamento(names)", [](DeviceFacade& d) { return d.EstornoFormasPagamento("Dinheiro", "1,00", "Cheque", "t"); },
       {"ReversePayment(0|1,00|0|t)"}, 7, [](DeviceFacade& d) { return d.EstornoFormasPagamento("Dinheiro", nullptr, "Cheque", "t"); }, kEjectsOnDocument},
      // Authentication, barcode, drawer.
      {"Autenticacao(string)", [](DeviceFacade& d) { return d.Autenticacao(std::string("AUT"), uint8_t{0}, 5); }, {"Authenticate(AUT||5)"}, 7, nullptr, kEjectsOnJam},
      {"Autenticacao(text, logo)", [](DeviceFacade& d) { return d.Autenticacao(nullptr, "FF", 5); }, {"Authenticate(|FF|5)"}, 7, nullptr, kEjectsOnJam},
      {"Autenticacao(record)", [&](DeviceFacade& d) { return d.Autenticacao(longText.c_str(), 0u, &logoRecord, 5); },
       {"Authenticate(" + cut1198 + "|A0B1|5)"}, 7, nullptr, kEjectsOnJam},
      {"CodigoBarras(string)", [](DeviceFacade& d) { return d.CodigoBarras(1, std::string("789"), 2, 3, 4, 5, 6, 7); },
       {"PrintBarcode(1|789|2|3|4|5|6|7)"}, 7, nullptr, kEjectsOnDocument},
      {"CodigoBarras", [](DeviceFacade& d) { return d.CodigoBarras(1, "789", 2, 3, 4, 5, 6, 7); }, {"PrintBarcode(1|789|2|3|4|5|6|7)"}, 7,
       [](DeviceFacade& d) { return d.CodigoBarras(1, static_cast<const char*>(nullptr), 2, 3, 4, 5, 6, 7); }, kEjectsOnDocument},
      {"AcionaGaveta", [](DeviceFacade& d) { return d.AcionaGaveta(); }, {"OpenDrawer()"}, 7, nullptr, kEjectsOnDocument},
      // Cheques.
      {"ImprimeCheque(string)",
       [](DeviceFacade& d) {
         // All texts are given, so none of the defaults for town, date or currency words comes
         // into play and the driver sees exactly the caller's values. The bank 001 has no layout
         // on a new device, so no layout is programmed before the filling.
         return d.ImprimeCheque(std::string("001"), std::string("10,00"), std::string("FULANO"), std::string("SAO PAULO"),
                                std::string("01/02/2024"), std::string("DOLAR"), std::string("DOLARES"), std::string("8"),
                                std::string("9"), 1, 2, 3);
       },
       {"FillCheque(001|10,00|FULANO|SAO PAULO|01/02/2024|DOLAR|DOLARES|8|9|1|2|3)"}, 7, nullptr},
      {"ImprimeCheque",
       [&](DeviceFacade& d) {
         // The payee is cut at 1198 characters, and the two null texts near the end are sent as
         // empty ones. A null amount, on the other hand, is refused, as the last column of this
         // row shows.
         return d.ImprimeCheque("001", "10,00", longText.c_str(), "SP", "01/02/2024", "DOLAR", "DOLARES", nullptr, nullptr, 1, 2, 3);
       },
       {"FillCheque(001|10,00|" + cut1198 + "|SP|01/02/2024|DOLAR|DOLARES|||1|2|3)"}, 7,
       [](DeviceFacade& d) { return d.ImprimeCheque("001", nullptr, "", "", "", "", "", "", "", 0, 0, 0); }},
      {"LeituraCheque", [](DeviceFacade& d) { uint8_t r[kChequeReadingSize]; return d.LeituraCheque(1, 0, 500, r); },
       {"ReadMicr(1|0|500|buffer)"}, 0, nullptr},
      {"ProgramarLeiauteCheque", [](DeviceFacade& d) { return d.ProgramarLeiauteCheque(&layout); },
       {"ProgramChequeLayout(341|1,2,3,4,5,6,7,8,9,10,11,12,13,14,5)"}, 7,
       [](DeviceFacade& d) { return d.ProgramarLeiauteCheque(nullptr); }},
      {"Command41", [](DeviceFacade& d) { return d.Command41(1); }, {"ResetChequeLayoutTable(1)"}, 7, nullptr},
      {"LiberaCheque", [](DeviceFacade& d) { return d.LiberaCheque(); }, {"CancelCheque()"}, 7, nullptr},
      {"EjectCheque", [](DeviceFacade& d) { return d.EjectCheque(); }, {"EjectCheque()"}, 7, nullptr},
      // Readings.
      {"LeituraX", [](DeviceFacade& d) { return d.LeituraX(); }, {"PrintXReading()"}, 7, nullptr, kEjectsOnDocument},
      {"LeituraX(buffer)", [](DeviceFacade& d) { return d.LeituraX(1, buffer, 64); }, {"ReadXReadingToBuffer(1|buffer|64)"}, 7, nullptr, kEjectsOnDocument},
      {"LeituraXSerial(string)", [](DeviceFacade& d) { return d.LeituraXSerial(std::string("X.TXT"), 0); }, {"ReadXReadingToFile(X.TXT|0)"}, 7, nullptr, kEjectsOnDocument},
      {"LeituraXSerial", [](DeviceFacade& d) { return d.LeituraXSerial("X.TXT", 0); }, {"ReadXReadingToFile(X.TXT|0)"}, 7,
       [](DeviceFacade& d) { return d.LeituraXSerial(static_cast<const char*>(nullptr), 0); }, kEjectsOnDocument},
      {"ReducaoZ(string)", [](DeviceFacade& d) { return d.ReducaoZ(std::string("01/02/24"), std::string("10:00:00"), 0); },
       {"PrintZReduction(01/02/24|10:00:00|0)"}, 7, nullptr, kEjectsOnDocument},
      {"ReducaoZ(texts)", [](DeviceFacade& d) { return d.ReducaoZ(nullptr, nullptr, 0); }, {"PrintZReduction(||0)"}, 7, nullptr, kEjectsOnDocument},
      {"ReducaoZ", [](DeviceFacade& d) { return d.ReducaoZ(); }, {"PrintZReductionPlain()"}, 7, nullptr, kEjectsOnDocument},
      {"SendAbort", [](DeviceFacade& d) { return d.SendAbort(); }, {"AbortCommand()"}, 7, nullptr, kEjectsOnDocument},
      {"LeituraMemoriaFiscalSerial(string)",
       [](DeviceFacade& d) { return d.LeituraMemoriaFiscalSerial(std::string("F.TXT"), std::string("1"), std::string("2"), 1, 0); },
       {"ReadFiscalMemoryToFile(F.TXT|1|2|1|0)"}, 7, nullptr, kEjectsOnDocument},
      {"LeituraMemoriaFiscalSerial", [](DeviceFacade& d) { return d.LeituraMemoriaFiscalSerial("F.TXT", "1", "2", 1, 0); },
       {"ReadFiscalMemoryToFile(F.TXT|1|2|1|0)"}, 7,
       [](DeviceFacade& d) { return d.LeituraMemoriaFiscalSerial(static_cast<const char*>(nullptr), "1", "2", 1, 0); }, kEjectsOnDocument},
      {"LeituraMemoriaFiscalSerial without the start", [](DeviceFacade& d) { return d.LeituraMemoriaFiscalSerial("F.TXT", "1", "2", 1, 0); },
       {"ReadFiscalMemoryToFile(F.TXT|1|2|1|0)"}, 7,
       [](DeviceFacade& d) { return d.LeituraMemoriaFiscalSerial("F.TXT", static_cast<const char*>(nullptr), "2", 1, 0); }, kEjectsOnDocument},
      {"LeituraMemoriaFiscalSerial without the end", [](DeviceFacade& d) { return d.LeituraMemoriaFiscalSerial("F.TXT", "1", "2", 1, 0); },
       {"ReadFiscalMemoryToFile(F.TXT|1|2|1|0)"}, 7,
       [](DeviceFacade& d) { return d.LeituraMemoriaFiscalSerial("F.TXT", "1", static_cast<const char*>(nullptr), 1, 0); }, kEjectsOnDocument},
      {"LeituraMemoriaFiscal(string)", [](DeviceFacade& d) { return d.LeituraMemoriaFiscal(std::string("1"), std::string("2"), 0); },
       {"PrintFiscalMemoryReading(1|2|0)"}, 7, nullptr, kEjectsOnDocument},
      {"LeituraMemoriaFiscal", [](DeviceFacade& d) { return d.LeituraMemoriaFiscal("1", "2", 0); }, {"PrintFiscalMemoryReading(1|2|0)"}, 7,
       [](DeviceFacade& d) { return d.LeituraMemoriaFiscal(static_cast<const char*>(nullptr), "2", 0); }, kEjectsOnDocument},
      {"LeituraMemoriaFiscal without the end", [](DeviceFacade& d) { return d.LeituraMemoriaFiscal("1", "2", 0); }, {"PrintFiscalMemoryReading(1|2|0)"}, 7,
       [](DeviceFacade& d) { return d.LeituraMemoriaFiscal("1", static_cast<const char*>(nullptr), 0); }, kEjectsOnDocument},
      {"LeituraMemoriaFiscalArquivo(string)",
       [](DeviceFacade& d) { return d.LeituraMemoriaFiscalArquivo(std::string("1"), std::string("2"), 0, 1, buffer, 64); },
       {"ReadFiscalMemoryToBuffer(1|2|0|1|buffer|64)"}, 7, nullptr, kEjectsOnDocument},
      {"LeituraMemoriaFiscalArquivo", [](DeviceFacade& d) { return d.LeituraMemoriaFiscalArquivo("1", "2", 0, 1, buffer, 64); },
       {"ReadFiscalMemoryToBuffer(1|2|0|1|buffer|64)"}, 7, nullptr, kEjectsOnDocument},
      {"ImprimeConfiguracoesImpressora", [](DeviceFacade& d) { return d.ImprimeConfiguracoesImpressora(); }, {"PrintParameterReading()"}, 7, nullptr, kEjectsOnDocument},
      {"ImprimeConfiguracoesImpressora(buffer)", [](DeviceFacade& d) { return d.ImprimeConfiguracoesImpressora(0, buffer, 64); },
       {"ReadParametersToBuffer(0|buffer|64)"}, 7, nullptr, kEjectsOnDocument},
      {"LeituraParametrosSerial(string)", [](DeviceFacade& d) { return d.LeituraParametrosSerial(std::string("P.TXT"), 1); },
       {"ReadParametersToFile(P.TXT|1)"}, 7, nullptr, kEjectsOnDocument},
      {"LeituraParametrosSerial", [](DeviceFacade& d) { return d.LeituraParametrosSerial("P.TXT", 1); }, {"ReadParametersToFile(P.TXT|1)"}, 7,
       [](DeviceFacade& d) { return d.LeituraParametrosSerial(static_cast<const char*>(nullptr), 1); }, kEjectsOnDocument},
      {"LeituraMfd(string)", [](DeviceFacade& d) { return d.LeituraMfd(std::string("1"), std::string("9")); }, {"PrintDetailTape(1|9)"}, 7, nullptr, kEjectsOnDocument},
      {"LeituraMfd", [](DeviceFacade& d) { return d.LeituraMfd("1", "9"); }, {"PrintDetailTape(1|9)"}, 7, nullptr, kEjectsOnDocument},
      {"LeituraMfdArquivo(string)", [](DeviceFacade& d) { return d.LeituraMfdArquivo(std::string("1"), std::string("9"), 2, buffer, 64); },
       {"ReadDetailTapeToBuffer(1|9|2|buffer|64)"}, 7, nullptr, kEjectsOnDocument},
      {"LeituraMfdArquivo", [](DeviceFacade& d) { return d.LeituraMfdArquivo("1", "9", 2, buffer, 64); },
       {"ReadDetailTapeToBuffer(1|9|2|buffer|64)"}, 7, nullptr, kEjectsOnDocument},
      {"LeituraMfdSerial(string)", [](DeviceFacade& d) { return d.LeituraMfdSerial(std::string("M.TXT"), std::string("1"), std::string("9"), 2); },
       {"ReadDetailTapeToFile(M.TXT|1|9|2)"}, 7, nullptr, kEjectsOnDocument},
      {"LeituraMfdSerial", [](DeviceFacade& d) { return d.LeituraMfdSerial("M.TXT", "1", "9", 2); }, {"ReadDetailTapeToFile(M.TXT|1|9|2)"}, 7,
       [](DeviceFacade& d) { return d.LeituraMfdSerial(static_cast<const char*>(nullptr), "1", "9", 2); }, kEjectsOnDocument},
      {"ReadReductionData(string)", [](DeviceFacade& d) { return d.ReadReductionData(noReduction, std::string("1"), std::string("2"), 0); },
       {"ReadReductionRecords(<null>|1|2|0)"}, 7, nullptr},
      {"ReadReductionData", [](DeviceFacade& d) { return d.ReadReductionData(noReduction, "1", "2", 0); }, {"ReadReductionRecords(<null>|1|2|0)"}, 7, nullptr},
      // Non-fiscal documents.
      {"AbreRecebimentoNaoFiscal", [](DeviceFacade& d) { return d.AbreRecebimentoNaoFiscal(3); }, {"OpenNonFiscalVoucher(3)"}, 7, nullptr, kEjectsOnDocument},
      {"EfetuaRecebimentoNaoFiscal(string)",
       [](DeviceFacade& d) { return d.EfetuaRecebimentoNaoFiscal(Text(50, 'n'), std::string("2,00")); },
       {"RegisterNonFiscalOperation(" + Text(38, 'n') + "|2,00)"}, 7, nullptr, kEjectsOnDocument},
      {"EfetuaRecebimentoNaoFiscal", [](DeviceFacade& d) { return d.EfetuaRecebimentoNaoFiscal("Troco", "2,00"); },
       {"RegisterNonFiscalOperation(Troco|2,00)"}, 7, [](DeviceFacade& d) { return d.EfetuaRecebimentoNaoFiscal("Troco", nullptr); }, kEjectsOnDocument},
      {"ImprimeTextoNaoFiscal(string)", [&](DeviceFacade& d) { return d.ImprimeTextoNaoFiscal(longText); },
       {"PrintNonFiscalText(" + cut1198 + ")"}, 7, nullptr, kEjectsOnDocument},
      {"ImprimeTextoNaoFiscal", [](DeviceFacade& d) { return d.ImprimeTextoNaoFiscal("AÇÃO\r\n"); }, {"PrintNonFiscalText(A\xC7\xC3O\r\n)"}, 7,
       [](DeviceFacade& d) { return d.ImprimeTextoNaoFiscal(static_cast<const char*>(nullptr)); }, kEjectsOnDocument},
      {"ImprimeArquivoTexto(string)", [](DeviceFacade& d) { return d.ImprimeArquivoTexto(std::string("C:\\NADA.TXT")); }, {}, 404, nullptr},
      {"ImprimeArquivoTexto", [](DeviceFacade& d) { return d.ImprimeArquivoTexto("C:\\NADA.TXT"); }, {}, 404,
       [](DeviceFacade& d) { return d.ImprimeArquivoTexto(static_cast<const char*>(nullptr)); }},
      {"SegundaViaNaoFiscalVinculado", [](DeviceFacade& d) { return d.SegundaViaNaoFiscalVinculado(); }, {"PrintSecondCopy()"}, 7, nullptr},
      {"AbreRelatorioGerencial(string)", [](DeviceFacade& d) { return d.AbreRelatorioGerencial(std::string("Caixa")); },
       {"OpenManagementReport(Caixa)"}, 7, nullptr, kEjectsOnDocument},
      {"AbreRelatorioGerencial", [](DeviceFacade& d) { return d.AbreRelatorioGerencial("Caixa"); }, {"OpenManagementReport(Caixa)"}, 7,
       [](DeviceFacade& d) { return d.AbreRelatorioGerencial(static_cast<const char*>(nullptr)); }, kEjectsOnDocument},
      {"AbreComprovanteNaoFiscalVinculado(i16, string)",
       [](DeviceFacade& d) { return d.AbreComprovanteNaoFiscalVinculado(int16_t{2}, std::string("50,00"), 1); },
       {"OpenCreditDebitVoucher(2|50,00|1)"}, 7, nullptr, kEjectsOnDocument},
      {"AbreComprovanteNaoFiscalVinculado(string, string)",
       [](DeviceFacade& d) { return d.AbreComprovanteNaoFiscalVinculado(std::string("Dinheiro"), std::string("50,00"), 1); },
       {"OpenCreditDebitVoucher(0|50,00|1)"}, 7, nullptr, kEjectsOnDocument},
      {"AbreComprovanteNaoFiscalVinculado", [](DeviceFacade& d) { return d.AbreComprovanteNaoFiscalVinculado(int16_t{2}, "50,00", 1); },
       {"OpenCreditDebitVoucher(2|50,00|1)"}, 7,
       [](DeviceFacade& d) { return d.AbreComprovanteNaoFiscalVinculado(int16_t{2}, static_cast<const char*>(nullptr), 1); }, kEjectsOnDocument},
      {"AbreComprovanteNaoFiscalVinculado(name)", [](DeviceFacade& d) { return d.AbreComprovanteNaoFiscalVinculado("Dinheiro", "50,00", 1); },
       {"OpenCreditDebitVoucher(0|50,00|1)"}, 7,
       [](DeviceFacade& d) { return d.AbreComprovanteNaoFiscalVinculado(static_cast<const char*>(nullptr), "50,00", 1); }, kEjectsOnDocument},
      {"ReimpressaoNaoFiscalVinculado", [](DeviceFacade& d) { return d.ReimpressaoNaoFiscalVinculado(); }, {"ReprintCreditDebitVoucher()"}, 7, nullptr},
      {"EstornoNaoFiscalVinculado(string)", [](DeviceFacade& d) { return d.EstornoNaoFiscalVinculado(std::string("123")); },
       {"OpenReversalVoucher(123)"}, 7, nullptr},
      {"EstornoNaoFiscalVinculado", [](DeviceFacade& d) { return d.EstornoNaoFiscalVinculado(static_cast<const char*>(nullptr)); },
       {"OpenReversalVoucher()"}, 7, nullptr},
      {"Command53", [](DeviceFacade& d) { return d.Command53(); }, {"ReprintReversalVoucher()"}, 7, nullptr},
      // Paper, cutter, logos.
      {"Command46", [](DeviceFacade& d) { return d.Command46(); }, {"FeedPaper()"}, 7, nullptr, kEjectsOnDocument},
      {"AtivaDesativaCorteProximo", [](DeviceFacade& d) { return d.AtivaDesativaCorteProximo(1); }, {"ActivateCutter(1)"}, 7, nullptr},
      {"EnviarLogotipoCliche", [](DeviceFacade& d) { return d.EnviarLogotipoCliche("L.BMP"); }, {"PrintUserLogo(L.BMP)"}, 7,
       [](DeviceFacade& d) { return d.EnviarLogotipoCliche(nullptr); }, kEjectsOnDocument},
      {"EnviarLogotipoClicheAlias", [](DeviceFacade& d) { return d.EnviarLogotipoClicheAlias("L.BMP"); }, {"PrintUserLogo(L.BMP)"}, 7,
       [](DeviceFacade& d) { return d.EnviarLogotipoClicheAlias(nullptr); }, kEjectsOnDocument},
      {"GravarLogotipoCliche", [](DeviceFacade& d) { return d.GravarLogotipoCliche(); }, {"StoreUserLogo()"}, 7, nullptr},
      {"ExcluirLogotipoCliche", [](DeviceFacade& d) { return d.ExcluirLogotipoCliche(); }, {"DeleteUserLogo()"}, 7, nullptr, kEjectsOnDocument},
      // Programming.
      {"Command22(string)", [](DeviceFacade& d) { return d.Command22(std::string("ABCDEFGHIJ")); }, {"ProgramGtEncoding(ABCDEFGHIJ)"}, 7, nullptr, kEjectsOnDocument},
      {"Command22", [](DeviceFacade& d) { return d.Command22("ABCDEFGHIJ"); }, {"ProgramGtEncoding(ABCDEFGHIJ)"}, 7,
       [](DeviceFacade& d) { return d.Command22(static_cast<const char*>(nullptr)); }, kEjectsOnDocument},
      {"ProgramarRelogio(string)", [](DeviceFacade& d) { return d.ProgramarRelogio(std::string("01/02/24"), std::string("10:00"), 1); },
       {"SetClock(01/02/24|10:00|1)"}, 7, nullptr, kEjectsOnDocument},
      {"ProgramarRelogio", [](DeviceFacade& d) { return d.ProgramarRelogio("01/02/24", "10:00", 1); }, {"SetClock(01/02/24|10:00|1)"}, 7, nullptr, kEjectsOnDocument},
      {"ProgramarParametrosDiversos", [](DeviceFacade& d) { return d.ProgramarParametrosDiversos(1, 2, 3, 4, 5); },
       {"ProgramOperationParameters(1|2|3|4|5)"}, 7, nullptr},
      {"ProgramarParametrosDiversosTextos(string)",
       [](DeviceFacade& d) {
         // In this form the five texts are strings and cannot be missing. The pointer form in the
         // next row accepts null for the last three and sends them as empty, but refuses a null
         // second text.
         return d.ProgramarParametrosDiversosTextos(std::string("a"), std::string("b"), std::string("c"), std::string("d"), std::string("e"));
       },
       {"ProgramHeaderFooterParameters(a|b|c|d|e)"}, 7, nullptr},
      {"ProgramarParametrosDiversosTextos", [](DeviceFacade& d) { return d.ProgramarParametrosDiversosTextos("a", "b", nullptr, nullptr, nullptr); },
       {"ProgramHeaderFooterParameters(a|b|||)"}, 7,
       [](DeviceFacade& d) { return d.ProgramarParametrosDiversosTextos("a", nullptr, "c", "d", "e"); }},
      {"ProgramarCliche(string)",
       [](DeviceFacade& d) { return d.ProgramarCliche(Text(80, 'e'), std::string("F <E>"), Text(300, 'r')); },
       {"ProgramUserNames(" + Text(68, 'e') + "|F \x16\x80|" + Text(278, 'r') + ")"}, 7, nullptr},
      {"ProgramarCliche", [](DeviceFacade& d) { return d.ProgramarCliche("EMPRESA", nullptr, "RUA"); }, {"ProgramUserNames(EMPRESA||RUA)"}, 7,
       [](DeviceFacade& d) { return d.ProgramarCliche("EMPRESA", "F", nullptr); }},
      {"ProgramarCliche(record)", [](DeviceFacade& d) { return d.ProgramarCliche(&cliche); },
       {"ProgramUserNames(EMPRESA|FANTASIA|RUA UM \x16\x80)"}, 7,
       [](DeviceFacade& d) { return d.ProgramarCliche(static_cast<const ClicheTexts*>(nullptr)); }},
      {"ProgramaTabelaAliquotas", [](DeviceFacade& d) { return d.ProgramaTabelaAliquotas(&rates); }, {"ProgramTaxRates(T18,00)"}, 7,
       [](DeviceFacade& d) { return d.ProgramaTabelaAliquotas(nullptr); }, kEjectsOnDocument},
      {"ProgramaTabelaAliquotasAlias", [](DeviceFacade& d) { return d.ProgramaTabelaAliquotasAlias(&rates); }, {"ProgramTaxRates(T18,00)"}, 7,
       [](DeviceFacade& d) { return d.ProgramaTabelaAliquotasAlias(nullptr); }, kEjectsOnDocument},
      {"ProgramaUsuario(string)",
       [](DeviceFacade& d) {
         // The fifth argument is a number between texts. The pointer form below shows that each of
         // the texts may be null: the call then goes out as "||||5|", so this operation has no
         // required pointer and no entry in the missing column.
         return d.ProgramaUsuario(std::string("1"), std::string("2"), std::string("3"), std::string("4"), 5, std::string("6"));
       },
       {"StoreUserIdentification(1|2|3|4|5|6)"}, 7, nullptr},
      {"ProgramaUsuario", [](DeviceFacade& d) { return d.ProgramaUsuario(nullptr, nullptr, nullptr, nullptr, 5, nullptr); },
       {"StoreUserIdentification(||||5|)"}, 7, nullptr},
      {"ReadRegisters(string)", [](DeviceFacade& d) { return d.ReadRegisters(std::string("A6L")); }, {"ReadRegisters(A6L)"}, 7, nullptr},
      {"ReadRegisters", [](DeviceFacade& d) { return d.ReadRegisters("A6L"); }, {"ReadRegisters(A6L)"}, 7, nullptr},
      {"ProgramaHorarioVerao", [](DeviceFacade& d) { return d.ProgramaHorarioVerao(1); }, {"SwitchDaylightSaving(1)"}, 7, nullptr},
      {"EntraHorarioVerao", [](DeviceFacade& d) { return d.EntraHorarioVerao(); }, {"SwitchDaylightSaving(1)"}, 7, nullptr},
      {"SaiHorarioVerao", [](DeviceFacade& d) { return d.SaiHorarioVerao(); }, {"SwitchDaylightSaving(0)"}, 7, nullptr},
      {"ProgramaTabelaFormasPagamento", [](DeviceFacade& d) { return d.ProgramaTabelaFormasPagamento(&methods); },
       {"ProgramPaymentMethods(Dinheiro/1)"}, 7, [](DeviceFacade& d) { return d.ProgramaTabelaFormasPagamento(nullptr); }, kEjectsOnDocument},
      {"ProgramaTabelaFormasPagamentoAlias", [](DeviceFacade& d) { return d.ProgramaTabelaFormasPagamentoAlias(&methods); },
       {"ProgramPaymentMethods(Dinheiro/1)"}, 7, [](DeviceFacade& d) { return d.ProgramaTabelaFormasPagamentoAlias(nullptr); }, kEjectsOnDocument},
      {"ProgramaTabelaTotalizadoresNaoFiscaisAlias", [](DeviceFacade& d) { return d.ProgramaTabelaTotalizadoresNaoFiscaisAlias(&totalizers); },
       {"ProgramNonFiscalOperations(-Sangria)"}, 7, [](DeviceFacade& d) { return d.ProgramaTabelaTotalizadoresNaoFiscaisAlias(nullptr); }, kEjectsOnDocument},
      {"ProgramaTabelaTotalizadoresNaoFiscais", [](DeviceFacade& d) { return d.ProgramaTabelaTotalizadoresNaoFiscais(&totalizers); },
       {"ProgramNonFiscalOperations(-Sangria)"}, 7, [](DeviceFacade& d) { return d.ProgramaTabelaTotalizadoresNaoFiscais(nullptr); }, kEjectsOnDocument},
      {"IdentifyApplication(string)", [](DeviceFacade& d) { return d.IdentifyApplication(Text(130, 'a')); },
       {"ConnectExternalApplication(" + Text(118, 'a') + ")"}, 7, nullptr},
      {"IdentifyApplication", [](DeviceFacade& d) { return d.IdentifyApplication("PDV 1.0"); }, {"ConnectExternalApplication(PDV 1.0)"}, 7,
       [](DeviceFacade& d) { return d.IdentifyApplication(static_cast<const char*>(nullptr)); }},
      {"DisconnectApplication", [](DeviceFacade& d) { return d.DisconnectApplication(); }, {"DisconnectExternalApplication()"}, 7, nullptr},
      {"ProgramaTabelaRelatoriosGerenciaisAlias", [](DeviceFacade& d) { return d.ProgramaTabelaRelatoriosGerenciaisAlias(&reports); },
       {"ProgramManagementReportTitles(Conferencia)"}, 7, [](DeviceFacade& d) { return d.ProgramaTabelaRelatoriosGerenciaisAlias(nullptr); }, kEjectsOnDocument},
      {"ProgramaTabelaRelatoriosGerenciais", [](DeviceFacade& d) { return d.ProgramaTabelaRelatoriosGerenciais(&reports); },
       {"ProgramManagementReportTitles(Conferencia)"}, 7, [](DeviceFacade& d) { return d.ProgramaTabelaRelatoriosGerenciais(nullptr); }, kEjectsOnDocument},
      {"ProgramaOperador(string)", [](DeviceFacade& d) { return d.ProgramaOperador(std::string("ANA")); }, {"RegisterOperatorName(ANA)"}, 7, nullptr, kEjectsOnDocument},
      {"ProgramaOperador", [](DeviceFacade& d) { return d.ProgramaOperador("ANA"); }, {"RegisterOperatorName(ANA)"}, 7,
       [](DeviceFacade& d) { return d.ProgramaOperador(static_cast<const char*>(nullptr)); }, kEjectsOnDocument},
      {"Command58", [](DeviceFacade& d) { return d.Command58(1, 2, 3, 1, 2, 3); }, {"EnableNonTaxedTotalizers(1|2|3|1|2|3)"}, 7, nullptr, kEjectsOnDocument},
      {"ProgramaVelocidadeSerial(string)", [](DeviceFacade& d) { return d.ProgramaVelocidadeSerial(std::string("115200")); },
       {"ChangeBaudRate(115200)"}, 7, nullptr},
      {"ProgramaVelocidadeSerial(text)", [](DeviceFacade& d) { return d.ProgramaVelocidadeSerial("9600"); }, {"ChangeBaudRate(9600)"}, 7,
       [](DeviceFacade& d) { return d.ProgramaVelocidadeSerial(static_cast<const char*>(nullptr)); }},
      {"ProgramaVelocidadeSerial", [](DeviceFacade& d) { return d.ProgramaVelocidadeSerial(int32_t{38400}); }, {"ChangeBaudRate(38400)"}, 7, nullptr},
      {"ConfigurarECF", [](DeviceFacade& d) { return d.ConfigurarECF(1, 9600, 3, 4, 5, 6); }, {"ChangePrinterSettings(1|9600|3|4|5|6)"}, 7, nullptr},
      // Memory captures.
      {"StartCaptureFmfd", [](DeviceFacade& d) { return d.StartCaptureFmfd(1, buffer, nullptr, nullptr) ? 1 : 0; },
       {"StartFmfdCapture(1|" + std::string(buffer) + ")"}, 0, nullptr},
      {"StartCaptureSb", [](DeviceFacade& d) { return d.StartCaptureSb(1, buffer, nullptr, nullptr) ? 1 : 0; },
       {"StartSbCapture(1|" + std::string(buffer) + ")"}, 0, nullptr},
      {"StartCaptureMf", [](DeviceFacade& d) { return d.StartCaptureMf(1, buffer, nullptr, nullptr) ? 1 : 0; },
       {"StartMfCapture(1|" + std::string(buffer) + ")"}, 0, nullptr},
      {"StartCaptureBin", [](DeviceFacade& d) { return d.StartCaptureBin(1, buffer, nullptr, nullptr) ? 1 : 0; },
       {"StartMfdCapture(1|" + std::string(buffer) + ")"}, 0, nullptr},
      {"StopCaptureSb", [](DeviceFacade& d) { return d.StopCaptureSb(), 0; }, {"StopSbCapture()"}, 0, nullptr},
      {"StopCaptureFmfd", [](DeviceFacade& d) { return d.StopCaptureFmfd(), 0; }, {"StopFmfdCapture()"}, 0, nullptr},
      {"StopCaptureMf", [](DeviceFacade& d) { return d.StopCaptureMf(), 0; }, {"StopMfCapture()"}, 0, nullptr},
      {"StopCaptureBin", [](DeviceFacade& d) { return d.StopCaptureBin(), 0; }, {"StopMfdCapture()"}, 0, nullptr},
      {"InterruptCapture", [](DeviceFacade& d) { return static_cast<int32_t>(d.InterruptCapture()); }, {"InterruptCapture()"}, 7, nullptr},
  };

  // Each operation runs with the document station empty, holding a document (status flag 13) and
  // jammed (flag 8): an ejection is the cheque release ("CancelCheque()") before the command, and
  // a missing pointer sends nothing, not even the release.
  enum Station { kEmpty, kDocument, kJammed };
  // Indexed by the value of Station, so the names have to stand in the order of the enumerators.
  const char* const stationNames[] = {"empty", "document", "jammed"};
  for (const OperationCase& c : cases) {
    // Each state gets a device of its own from Build(), so nothing an operation leaves in the
    // device, such as an open fast text, can influence the next run.
    for (Station station : {kEmpty, kDocument, kJammed}) {
      SCOPED_TRACE(std::string(c.name) + ", station " + stationNames[station]);
      DeviceFacade& d = Build();
      // The flags are written after Build(), into the new device's status area. In the empty state
      // both are 0, and at most one of them is set in the other two.
      d.statusArea.StatusFlags.flag13 = station == kDocument ? 1 : 0;
      d.statusArea.StatusFlags.flag8 = station == kJammed ? 1 : 0;
      // The answer belongs to the driver of the device just built and therefore has to be set anew
      // each time. A value other than 0 and 1 cannot be mistaken for a default or a flag.
      Driver().result = 7;
      EXPECT_EQ(c.result, c.call(d));
      // AbreCupom, marked kEjectsOnDocument, expects a release in the document and in the jammed
      // state. Autenticacao, marked kEjectsOnJam, expects it in the jammed state only, and
      // LeituraCheque, with no mark, in neither.
      const bool ejected = (station == kDocument && c.ejects == kEjectsOnDocument) ||
                           (station == kJammed && c.ejects != kNoEjection);
      // The release stands before the operation's own calls, so a release sent too late fails just
      // like one left out. The driver's answer is 7 during the release too, and the command is
      // still expected to follow it.
      Calls expected = ejected ? Calls{"CancelCheque()"} : Calls{};
      expected.insert(expected.end(), c.expected.begin(), c.expected.end());
      EXPECT_EQ(expected, Sent());
      // The same device is used without a rebuild, and only the record is emptied. That puts the
      // check of the pointers to the test in each of the three states: it has to come before the
      // release, or "CancelCheque()" would show up here.
      if (c.missing) {
        Driver().Clear();
        EXPECT_EQ(kMissingArgument, c.missing(d));
        EXPECT_EQ(Calls{}, Sent());
      }
    }
  }
}

// ---- the cheque left in the station, and link A ----

TEST_F(FacadeOperationsTest, ACommandFirstReleasesAChequeLeftInTheStation) {
  DeviceFacade& d = Build();
  d.statusArea.StatusFlags.flag13 = 1;
  // The driver has been given no other answer in this test, so the operation returns 0, and the
  // release leaves no trace in that result.
  EXPECT_EQ(0, d.AcionaGaveta());
  EXPECT_EQ((Calls{"CancelCheque()", "OpenDrawer()"}), Sent());
  // An authentication does not look at the document-station flag 13.
  Driver().Clear();
  EXPECT_EQ(0, d.Autenticacao("AUT", "", 1));
  EXPECT_EQ(Calls{"Authenticate(AUT||1)"}, Sent());
  // Flag 8 is set on top of flag 13, which alone had no effect on the authentication just before.
  // The release that now appears can therefore come only from flag 8.
  d.statusArea.StatusFlags.flag8 = 1;
  Driver().Clear();
  EXPECT_EQ(0, d.Autenticacao("AUT", "", 1));
  EXPECT_EQ((Calls{"CancelCheque()", "Authenticate(AUT||1)"}), Sent());
}

TEST_F(FacadeOperationsTest, AnItemOrAnEntryOpensItsDocumentOnLinkAFirst) {
  DeviceFacade& d = Build();
  // Build() had switched this off. Receipts and non-fiscal vouchers have separate switches, on
  // family2 and family3, and the second one is turned on only further down.
  d.family2->autoOpen = 1;
  EXPECT_EQ(0, d.VendeItem("1", "001", "2,50", "UN", "T18,00", "ITEM", 0));
  // "@A" marks a call recorded on link A. The opening goes there while the item itself goes out on
  // the usual link, so the caller's command context is not overwritten by a command the caller did
  // not ask for.
  EXPECT_EQ((Calls{"OpenReceipt()@A", "SellItem(1|001|2,50|UN|T18,00|ITEM|0)"}), Sent());
  EXPECT_EQ(1, d.receiptOpened);
  EXPECT_EQ(1, d.familyReportCheck);
  // Link A is in use for the opening only; afterwards link B has to be the current one again, or
  // the item and the commands after it would run on the wrong context.
  EXPECT_EQ(d.linkB, d.currentLink);
  // A document already open, a fiscal state, or an empty price: the item alone.
  const struct {
    // Each row breaks one condition and leaves the others met: a document of kind 2 is open, the
    // fiscal state is 3, or the price is empty. One recorded call instead of two means that the
    // opening was left out.
    uint16_t openKind, fiscalState;
    const char* price;
  } alone[] = {{2, 0, "2,50"}, {0, 3, "2,50"}, {0, 0, ""}};
  for (const auto& c : alone) {
    d.statusArea.OpenDocumentKind = c.openKind;
    d.statusArea.FiscalState = c.fiscalState;
    Driver().Clear();
    d.VendeItem("1", "001", c.price, "UN", "T18,00", "ITEM", 0);
    EXPECT_EQ(1u, Sent().size()) << c.openKind << " " << c.fiscalState;
  }
  // The loop has left its last values behind. Both are put back to 0 so that the voucher meets the
  // conditions under which it is opened automatically.
  d.statusArea.OpenDocumentKind = 0;
  d.statusArea.FiscalState = 0;
  d.family3->autoOpen = 1;
  Driver().Clear();
  EXPECT_EQ(0, d.EfetuaRecebimentoNaoFiscal("Troco", "2,00"));
  EXPECT_EQ((Calls{"OpenNonFiscalVoucher(0)@A", "RegisterNonFiscalOperation(Troco|2,00)"}), Sent());
  Driver().Clear();
  // An entry without a value follows the rule of the item without a price: nothing is opened for
  // it, although the switch is on and no document is open.
  d.EfetuaRecebimentoNaoFiscal("Troco", "");
  EXPECT_EQ(Calls{"RegisterNonFiscalOperation(Troco|)"}, Sent());
}

// The mark is set even though SetUp has turned the fast text off in the settings, so it does not
// depend on that setting. It is put back to 0 before each opener, since otherwise the first one
// would hide a failure of the other two.
TEST_F(FacadeOperationsTest, OpeningAReportOrAVoucherStartsAFreshFastText) {
  DeviceFacade& d = Build();
  const std::function<void()> openers[] = {
      [&] { d.AbreRelatorioGerencial("Caixa"); },
      [&] { d.AbreComprovanteNaoFiscalVinculado(int16_t{1}, "1,00", 1); },
      [&] { d.EstornoNaoFiscalVinculado("12"); },
  };
  for (const auto& open : openers) {
    d.fastText.freshStart = 0;
    open();
    EXPECT_EQ(1, d.fastText.freshStart);
  }
}

// With no amount given, the operation takes sums[2] of the sale, here "12,34". The name is looked
// up without regard to case, and "cheque" in entries[1] goes out as number 2 because the printer's
// numbers start at 1. In the table of operations no method is known, and the names there give 0.
TEST_F(FacadeOperationsTest, APaymentWithoutAmountPaysWhatTheSaleOwes) {
  DeviceFacade& d = Build();
  std::strcpy(d.block->sale.sums[2], "12,34");
  std::strcpy(d.parameters->paymentMethods.entries[0].name, "Dinheiro");
  std::strcpy(d.parameters->paymentMethods.entries[1].name, "Cheque");
  // The names were copied straight into the entries, past Add, so the count has to be set by hand
  // for the search to see them.
  d.parameters->paymentMethods.count = 2;
  EXPECT_EQ(0, d.EfetuaFormaPagamento("cheque", nullptr, nullptr));
  EXPECT_EQ(Calls{"RegisterPayment(2|12,34|)"}, Sent());
}

// ---- the edge cases ----

TEST_F(FacadeOperationsTest, IcmsRateTextsTakeTheLetterWhenTheyLackIt) {
  DeviceFacade& d = Build();
  // Both spellings end as the same entry. A short text is completed as well: in the table of
  // operations "7" becomes "T07,00", and through the ISS operation "5" becomes "S05,00".
  EXPECT_EQ(0, d.ProgramaAliquotaIcms("T18,00"));
  EXPECT_EQ(0, d.ProgramaAliquotaIcms("18,00"));
  EXPECT_EQ((Calls{"ProgramTaxRates(T18,00)", "ProgramTaxRates(T18,00)"}), Sent());
  // The copy holds the rates the device knows of both taxes; the device's own table stays.
  d.parameters->icmsRates.Add("T12,00", 'G');
  // The list sent has the ICMS rates first, then the ISS rates, then the new one: T12,00, S05,00,
  // T18,00. As the new rate goes into a copy, the device's own ICMS table still counts one entry
  // afterwards.
  d.parameters->issRates.Add("S05,00", 'G');
  Driver().Clear();
  EXPECT_EQ(0, d.ProgramaAliquota("T18,00"));
  EXPECT_EQ(Calls{"ProgramTaxRates(T12,00,S05,00,T18,00)"}, Sent());
  EXPECT_EQ(1, d.parameters->icmsRates.count);
  // A rate the table refuses, or already holds, sends nothing.
  Driver().Clear();
  // The two refusals have different reasons: T12,00 is already in the table, and "TAXA" is not a
  // rate text at all. Both give kEntryRefused, so the caller cannot tell them apart by the code.
  EXPECT_EQ(kEntryRefused, d.ProgramaAliquota("T12,00"));
  EXPECT_EQ(kEntryRefused, d.ProgramaAliquota("TAXA"));
  EXPECT_EQ(Calls{}, Sent());
}

TEST_F(FacadeOperationsTest, TableEntriesFollowTheirTablesRules) {
  DeviceFacade& d = Build();
  d.parameters->paymentMethods.Add("Dinheiro", 1);
  d.parameters->managementReports.Add("Caixa");
  // Known with the same kind, or a known report: 0 and nothing sent.
  EXPECT_EQ(0, d.ProgramaFormaPagamento("DINHEIRO", 1));
  // Names are compared without regard to case, for the reports as for the payment methods. Such an
  // entry needs no programming, and the 0 returned here does not come from the printer.
  EXPECT_EQ(0, d.NomeiaRelatorioGerencial("caixa"));
  EXPECT_EQ(Calls{}, Sent());
  // Another kind changes the entry of the copy.
  EXPECT_EQ(0, d.ProgramaFormaPagamento("Dinheiro", 2));
  // One entry with the kind 2 is sent, not a second "Dinheiro" beside the first. The device's own
  // entry keeps the kind 1, as the change was made in the copy alone.
  EXPECT_EQ(Calls{"ProgramPaymentMethods(Dinheiro/2)"}, Sent());
  EXPECT_EQ(1, d.parameters->paymentMethods.At(0).kind);
  // Full tables and bad kinds are refused.
  for (int i = 1; i < PaymentMethodTable::kCapacity; ++i)
    d.parameters->paymentMethods.Add(("Forma " + std::to_string(i)).c_str(), 1);
  // The loops begin at 1 because each table already holds one entry, "Dinheiro" and "Caixa", and
  // they fill it to exactly its capacity.
  for (int i = 1; i < ManagementReportTable::kCapacity; ++i)
    d.parameters->managementReports.Add(("Relatorio " + std::to_string(i)).c_str());
  Driver().Clear();
  EXPECT_EQ(kEntryRefused, d.ProgramaFormaPagamento("Vale", 1));
  EXPECT_EQ(kEntryRefused, d.NomeiaRelatorioGerencial("Outro"));
  // The table is emptied first, so the refusal of kind 5 can come only from the kind and not from
  // a full table.
  d.parameters->paymentMethods.Clear();
  EXPECT_EQ(kEntryRefused, d.ProgramaFormaPagamento("Vale", 5));
  EXPECT_EQ(Calls{}, Sent());
}

TEST_F(FacadeOperationsTest, TotaliserFlagsOfTheDotMatrixPrinters) {
  DeviceFacade& d = Build();
  // A fabrication number of up to 9 characters: the flag gets 0xFF80, a new entry even for a
  // known name.
  std::memcpy(d.block->identification.fabricationNumber, "123456789", 9);
  d.parameters->nonFiscalTotalizers.Add("Sangria", '-');
  EXPECT_EQ(0, d.NomeiaTotalizadorNaoSujeitoIcms("Sangria", '-'));
  // With 20 characters the ordinary rule applies: the known name is found and no second entry is
  // made. The table is sent even when nothing in it has changed, unlike with payment methods. A
  // different sign changes the entry in the copy, while the device's own stays '-', so the order
  // of the last two calls does not matter to their results.
  std::memcpy(d.block->identification.fabricationNumber, "EM010000000000000001", 20);
  EXPECT_EQ(0, d.NomeiaTotalizadorNaoSujeitoIcms("Sangria", '-'));
  EXPECT_EQ(0, d.NomeiaTotalizadorNaoSujeitoIcms("Sangria", '+'));
  // The record is not cleared between the three calls, so one comparison covers their texts and
  // their order.
  EXPECT_EQ((Calls{"ProgramNonFiscalOperations(-Sangria,-Sangria)", "ProgramNonFiscalOperations(-Sangria)",
                   "ProgramNonFiscalOperations(+Sangria)"}),
            Sent());
}

TEST_F(FacadeOperationsTest, TheSaleOf999ItemsRefusesTheNextItem) {
  struct Case {
    uint16_t stateDigit, items;
    bool refused;
  };
  // Only the first row is refused. 998 items leave room for one more, and with a state digit of 2
  // or 0 the count of 999 is not held against the next item, so both fields have to be looked at
  // together.
  const Case cases[] = {{1, 999, true}, {1, 998, false}, {2, 999, false}, {0, 999, false}};
  for (const Case& c : cases) {
    DeviceFacade& d = Build();
    d.block->sale.stateDigit = c.stateDigit;
    d.block->sale.itemCount = c.items;
    int16_t item = d.VendeItem("1", "001", "1,00", "UN", "T18,00", "ITEM", 0);
    int16_t entry = d.EfetuaRecebimentoNaoFiscal("Troco", "1,00");
    if (c.refused) {
      // The same guard stands before a sold item and a non-fiscal entry. It records 408 on link B
      // as a failed command would, but without any call to the driver, so not even a release or an
      // opening may appear in the record.
      EXPECT_EQ(408, item);
      EXPECT_EQ(408, entry);
      EXPECT_EQ(Calls{}, Sent());
      EXPECT_EQ(408, +d.linkB->statusCode);
      EXPECT_STREQ("Mem\xF3ria Insuficiente", d.linkB->statusText);
    } else {
      EXPECT_EQ(0, item) << c.stateDigit << " " << c.items;
      // One call for the item and one for the entry: the automatic openings are off, so nothing
      // else may be recorded.
      EXPECT_EQ(2u, Sent().size());
    }
  }
}

TEST_F(FacadeOperationsTest, FindSoldItemSearchesFromTheLastItem) {
  DeviceFacade& d = Build();
  const struct {
    const char* code;
    const char* quantity;
  } items[] = {{"7891", "1,5"}, {"1234", "1,5"}, {"7891", "2"}, {"5555", "1,5"}};
  SaleRecord& sale = d.block->sale;
  // Items of a sale are numbered from 1 while the array starts at 0, hence the n - 1. The records
  // are written directly, and itemCount stays 0 until the first search has been checked.
  for (int n = 1; n <= 4; ++n) {
    std::strcpy(sale.Item(n)->code, items[n - 1].code);
    std::strcpy(sale.Item(n)->quantity, items[n - 1].quantity);
  }
  EXPECT_EQ(kNoSoldItem, d.FindSoldItem("7891", nullptr));  // the sale has no item
  sale.itemCount = 4;
  // Items 1 and 3 share the code 7891. The search starts at the last item, so 3 is found first,
  // and a null or an empty quantity accepts it as it is.
  EXPECT_EQ(3, d.FindSoldItem("7891", nullptr));
  EXPECT_EQ(3, d.FindSoldItem("7891", ""));
  // Quantities are compared by value: "001,500" equals "1,5". Item 3 has the right code but the
  // quantity 2, so the search goes on past it to item 1. In the same way "0002" matches "2" on the
  // next line.
  EXPECT_EQ(1, d.FindSoldItem("7891", "001,500"));
  EXPECT_EQ(3, d.FindSoldItem("7891", "0002"));
  EXPECT_EQ(kNoSoldItem, d.FindSoldItem("7891", "3"));
  // A code has to match as a whole; "789" is only the beginning of 7891 and finds nothing.
  EXPECT_EQ(kNoSoldItem, d.FindSoldItem("789", nullptr));
  // The answer for nothing found is 0xFFFF, which reads as -1 in the signed 16-bit result. Item
  // numbers start at 1 and cannot be confused with it.
  EXPECT_EQ(static_cast<int16_t>(0xFFFF), d.FindSoldItem("0000", nullptr));
  EXPECT_EQ(kMissingArgument, d.FindSoldItem(nullptr, "1"));
  // A code that fills its field without a NUL is read within the field.
  std::memset(sale.Item(4)->code, '9', sizeof(sale.Item(4)->code));
  EXPECT_EQ(4, d.FindSoldItem(std::string(21, '9').c_str(), nullptr));
  EXPECT_EQ(Calls{}, Sent());
}

TEST_F(FacadeOperationsTest, ChequeReadingTimeOuts) {
  struct Case {
    int32_t options, timeout;
    bool record;
    const char* expected;
  };
  // A time-out of 0 becomes 10000, except when option 0x1000 is set and the caller gives no
  // record; then the 0 goes through. A time-out other than 0 is passed on as it is, like the 300
  // in the last row. The record shows the options in decimal, so 0x1000 appears as 4096.
  const Case cases[] = {
      {0x1000, 0, false, "ReadMicr(1|4096|0|buffer)"},
      {0x1000, 0, true, "ReadMicr(1|4096|10000|buffer)"},
      {0, 0, false, "ReadMicr(1|0|10000|buffer)"},
      {0x1000, 300, false, "ReadMicr(1|4096|300|buffer)"},
  };
  for (const Case& c : cases) {
    DeviceFacade& d = Build();
    Driver().micrCode = 117;
    // Four spare bytes follow the space for the reading, and everything is set to 0xEE, a value
    // that shows whether a byte was written at all.
    uint8_t record[kChequeReadingSize + 4];
    std::memset(record, 0xEE, sizeof(record));
    EXPECT_EQ(117, d.LeituraCheque(1, c.options, c.timeout, c.record ? record : nullptr));
    EXPECT_EQ(Calls{c.expected}, Sent());
    if (c.record) {
      // The reading's code, 117 here, is found again at offset 128 of the record. The last byte is
      // 0 instead of 0xEE, which shows that the copy reaches the end of the record.
      EXPECT_EQ(117, record[128]);
      EXPECT_EQ(0, record[kChequeReadingSize - 1]);
      EXPECT_EQ(0xEE, record[kChequeReadingSize]);  // 386 bytes copied, no more
    }
  }
}

TEST_F(FacadeOperationsTest, NonFiscalTextWaitsInTheFastTextUntilTheDocumentCloses) {
  Settings().link.fastText = 1;
  DeviceFacade& d = Build();
  // The opening of a management report starts a fresh buffer; the report collects its text.
  EXPECT_EQ(0, d.AbreRelatorioGerencial("Caixa"));
  // Opening the report through the recording driver does not change the status area, so the test
  // itself states that a document of kind 6 is open. That kind makes the text wait in the buffer.
  d.statusArea.OpenDocumentKind = 6;
  Driver().Clear();
  EXPECT_EQ(0, d.ImprimeTextoNaoFiscal("LINHA 1\r\n"));
  EXPECT_EQ(0, d.ImprimeTextoNaoFiscal("LINHA 2\r\n"));
  EXPECT_EQ(Calls{}, Sent());
  EXPECT_EQ(0, d.EncerraDocumento("", 0));
  // The two lines arrive as one text in a single call, and they arrive before the document is
  // closed. Closing first would leave them without a document to be printed in.
  EXPECT_EQ((Calls{"PrintNonFiscalText(LINHA 1\r\nLINHA 2\r\n)", "EndDocument(|0)"}), Sent());
  // A failing flush stops the closing, paper-feed or cutter command with the flush's code.
  const struct {
    const char* name;
    std::function<int16_t()> call;
  } stopped[] = {
      {"EncerraDocumento", [&] { return d.EncerraDocumento("", 0); }},
      {"Command46", [&] { return d.Command46(); }},
      {"AtivaDesativaCorteProximo", [&] { return d.AtivaDesativaCorteProximo(1); }},
  };
  for (const auto& c : stopped) {
    SCOPED_TRACE(c.name);
    // The answer is 0 while the line is being buffered, and only then turned to 12, so that the
    // failure hits the flush. The line itself has sent nothing yet when the record is cleared.
    Driver().result = 0;
    EXPECT_EQ(0, d.ImprimeTextoNaoFiscal("LINHA 3\r\n"));
    Driver().Clear();
    Driver().result = 12;
    EXPECT_EQ(12, c.call());
    // The command itself is missing from the record, as it must not run after a failed flush.
    // "LINHA 3" stands there once in each of the three rounds, which shows that a failed flush
    // empties the buffer too: the text is not kept for a second attempt.
    EXPECT_EQ(Calls{"PrintNonFiscalText(LINHA 3\r\n)"}, Sent());
  }
  Driver().result = 0;
  EXPECT_EQ(0, d.ImprimeTextoNaoFiscal("LINHA 4\r\n"));
  Driver().Clear();
  EXPECT_EQ(0, d.AtivaDesativaCorteProximo(1));
  // When the flush succeeds, the cutter command follows it. Only "LINHA 4" is sent, without any
  // rest of the lines that failed before.
  EXPECT_EQ((Calls{"PrintNonFiscalText(LINHA 4\r\n)", "ActivateCutter(1)"}), Sent());
  // The dot-matrix driver prints the text at once.
  g_driverKind = kMatrixProtocolKind;
  // This Build() destroys the device that d refers to, so from here on only matrix may be used.
  // The fast text is still on in the settings; it is the driver's kind that makes the text go out
  // at once.
  DeviceFacade& matrix = Build();
  matrix.statusArea.OpenDocumentKind = 6;
  EXPECT_EQ(0, matrix.ImprimeTextoNaoFiscal("LINHA\r\n"));
  EXPECT_EQ(Calls{"PrintNonFiscalText(LINHA\r\n)"}, Sent());
}

TEST_F(FacadeOperationsTest, TextFilePrintedInPiecesOf1190Bytes) {
  DeviceFacade& d = Build();
  std::string file;
  // The letters repeat every 26 bytes, and 1190 is not a multiple of 26: the second piece starts
  // with 'u' and the third with 'o'. A piece that starts at the wrong place therefore cannot pass
  // for the right one.
  for (int i = 0; i < 2500; ++i) file += static_cast<char>('a' + i % 26);
  const std::string path = root.Path("pdv\\TEXTO.TXT");
  ASSERT_TRUE(testlib::WriteWholeFile(path, file));
  EXPECT_EQ(0, d.ImprimeArquivoTexto(path.c_str()));
  // 2500 bytes give two pieces of 1190 and a rest of 120. Joined together they are the file again,
  // with nothing added between the pieces.
  EXPECT_EQ((Calls{"PrintNonFiscalText(" + file.substr(0, 1190) + ")",
                   "PrintNonFiscalText(" + file.substr(1190, 1190) + ")",
                   "PrintNonFiscalText(" + file.substr(2380) + ")"}),
            Sent());
  // A piece the printer refuses ends the printing with its code.
  Driver().Clear();
  Driver().result = 9;
  EXPECT_EQ(9, d.ImprimeArquivoTexto(path.c_str()));
  // Only the first piece is on record, so the two others were not tried after the refusal.
  EXPECT_EQ(1u, Sent().size());
  // An empty file prints nothing.
  Driver().Clear();
  ASSERT_TRUE(testlib::WriteWholeFile(root.Path("pdv\\VAZIO.TXT"), ""));
  EXPECT_EQ(0, d.ImprimeArquivoTexto(root.Path("pdv\\VAZIO.TXT").c_str()));
  EXPECT_EQ(Calls{}, Sent());
  // A missing file: 404 with its name.
  EXPECT_EQ(404, d.ImprimeArquivoTexto("C:\\NAO\\EXISTE.TXT"));
  // The code is recorded on link B as well as returned, although no command was sent to the
  // printer.
  EXPECT_EQ(404, +d.linkB->statusCode);
  EXPECT_STREQ("Arquivo n\xE3o encontrado!", d.linkB->statusText);
}

TEST_F(FacadeOperationsTest, DetailTapeUsageInHundredthsOfAPercent) {
  struct Case {
    uint8_t connected;
    uint32_t capacity, used;
    uint16_t expected;
    bool reads;
  };
  // 500000 of 2000000 bytes give 2500, a quarter in hundredths of a percent, and 7 of 10000 give
  // 7. More used than the capacity is held at 10000. A capacity of 9999 gives 0 without asking the
  // printer, while 10000 is enough. Multiplying 500000 by 10000 gives 5000000000, which no longer
  // fits in 32 bits, so the calculation needs a wider type.
  const Case cases[] = {
      {1, 9999, 500, 0, false}, {0, 2000000, 500000, 0, false},     {1, 2000000, 500000, 2500, true},
      {1, 10000, 7, 7, true},   {1, 2000000, 2000000, 10000, true}, {1, 2000000, 3000000, 10000, true},
  };
  for (const Case& c : cases) {
    DeviceFacade& d = Build();
    // A new device is not connected, which alone would give 0 without a reading, so the first of
    // the rows has to set this to show the effect of the capacity.
    d.printerConnected = c.connected;
    d.block->mfd.capacityBytes = c.capacity;
    Driver().usage = c.used;
    EXPECT_EQ(c.expected, d.MfdUsedPercent()) << c.capacity << " " << c.used;
    // The usage is read from the printer once, or not at all when the answer is already settled by
    // the connection or the capacity.
    EXPECT_EQ(c.reads ? Calls{"ReadMfdUsage()"} : Calls{}, Sent());
  }
}

// ---- cheques ----

TEST_F(FacadeOperationsTest, ChequeFillingDefaultsAndTheKnownLayout) {
  DeviceFacade& d = Build();
  std::strcpy(d.parameters->chequePayee, "FAVORECIDO");
  std::strcpy(d.parameters->chequeTown, "CURITIBA");
  // Both currency words set: they are the defaults; the date defaults to today.
  std::strcpy(d.parameters->currencySingular, "DOLAR");
  // The two words are used as a pair. Further down the plural is emptied while the singular stays
  // "DOLAR", and the operation then falls back to REAL and REAIS for both.
  std::strcpy(d.parameters->currencyPlural, "DOLARES");
  ChequeLayoutRecord layout = {
      237, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 0, 0, 0, 500, 3}, "BRADESCO", 0};
  ASSERT_TRUE(d.parameters->chequeLayouts.Store(layout, ChequeLayoutTable::kParameterFileRank, false));
  ChequeLayoutRecord stored{};
  // This copy is taken before the cheque is printed, to be compared byte by byte with what the
  // table holds afterwards.
  ASSERT_TRUE(d.parameters->chequeLayouts.FindByBank(237, &stored));
  char today[16];
  // The expected date is made with the same formatter from the current clock, as the operation
  // fills in today's date when it gets none.
  PackedDateTime now{};
  now.SetNow();
  FormatText(today, sizeof(today), "%&d", &now.date);
  // With the fine position unit a second store would multiply the kept positions by ten.
  const uint16_t savedFlags = ConnectFlags;
  // ConnectFlags is a global, so the value is saved and put back right after the call; left at 32
  // it would rescale the layouts that are stored later on.
  ConnectFlags = 32;
  // Null and empty are not the same for each argument. The null payee takes the stored one, but an
  // empty payee would stay empty, as the second call shows. The town is taken from the parameters
  // although it is given as empty, and so is the plural of the currency.
  EXPECT_EQ(0, d.ImprimeCheque("237", "5,00", nullptr, "", nullptr, nullptr, "", nullptr, nullptr, 0, 0, 0));
  ConnectFlags = savedFlags;
  const Calls expected = {
      "ProgramChequeLayout(237|10,20,30,40,50,60,70,80,90,100,0,0,0,500,3)",
      "FillCheque(237|5,00|FAVORECIDO|CURITIBA|" + std::string(today) + "|DOLAR|DOLARES|||0|0|0)"};
  // The layout has to be sent before the filling, as the printer places the cheque's texts by it.
  EXPECT_EQ(expected, Sent());
  // Teaching the printer a layout it keeps does not rescale the kept one.
  ChequeLayoutRecord after{};
  ASSERT_TRUE(d.parameters->chequeLayouts.FindByBank(237, &after));
  EXPECT_EQ(0, std::memcmp(&stored, &after, sizeof(after)));
  // An empty payee stays empty; one currency word missing gives REAL and REAIS; an unknown bank
  // programs no layout.
  d.parameters->currencyPlural[0] = '\0';
  Driver().Clear();
  EXPECT_EQ(0, d.ImprimeCheque("001", "5,00", "", "SP", "02/03/2024", "", "", "", "", 1, 0, 0));
  EXPECT_EQ(Calls{"FillCheque(001|5,00||SP|02/03/2024|REAL|REAIS|||1|0|0)"}, Sent());
  // The dot-matrix printers are not taught layouts.
  g_driverKind = kMatrixProtocolKind;
  DeviceFacade& matrix = Build();
  // The layout for bank 237 is known to this device too, so the missing layout call below comes
  // from the kind of driver and not from an unknown bank.
  ASSERT_TRUE(matrix.parameters->chequeLayouts.Store(layout, ChequeLayoutTable::kParameterFileRank, false));
  EXPECT_EQ(0, matrix.ImprimeCheque("237", "5,00", "A", "B", "01/01/2024", "C", "D", "", "", 0, 0, 0));
  EXPECT_EQ(Calls{"FillCheque(237|5,00|A|B|01/01/2024|C|D|||0|0|0)"}, Sent());
}

TEST_F(FacadeOperationsTest, AnAcceptedLayoutIsKeptUnderItsBank) {
  DeviceFacade& d = Build();
  ChequeLayoutRecord layout = {341, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 5}, "ITAU", 0};
  // The printer's answer comes before the storing: after the refusal with 3 the table must not
  // know bank 341, for otherwise it would hold a layout that the printer does not have.
  Driver().result = 3;
  EXPECT_EQ(3, d.ProgramarLeiauteCheque(&layout));
  ChequeLayoutRecord kept{};
  EXPECT_FALSE(d.parameters->chequeLayouts.FindByBank(341, &kept));
  Driver().result = 0;
  EXPECT_EQ(0, d.ProgramarLeiauteCheque(&layout));
  ASSERT_TRUE(d.parameters->chequeLayouts.FindByBank(341, &kept));
  // The last of the 15 values is checked, so the record must have been kept to its end.
  EXPECT_EQ(5, kept.values[14]);
}

TEST_F(FacadeOperationsTest, AuthenticationLogoTexts) {
  DeviceFacade& d = Build();
  std::strcpy(d.parameters->authenticationLogo, "FF00FF");
  AuthenticationLogoRecord record{};
  std::strcpy(record.columns, "A1A2");
  // The switch 1 takes the logo stored in the parameters, "FF00FF", and 2 takes none. With a
  // record the switch works differently: 1 sends no logo although the record holds "A1A2", while 0
  // sends the record's columns, as the table of operations shows with "A0B1". A null record at 0
  // gives an empty logo and no refusal.
  EXPECT_EQ(0, d.Autenticacao(std::string("AUT"), uint8_t{1}, 3));
  EXPECT_EQ(0, d.Autenticacao(std::string("AUT"), uint8_t{2}, 3));
  EXPECT_EQ(0, d.Autenticacao("AUT", 1u, &record, 3));
  EXPECT_EQ(0, d.Autenticacao("AUT", 0u, nullptr, 3));
  EXPECT_EQ((Calls{"Authenticate(AUT|FF00FF|3)", "Authenticate(AUT||3)", "Authenticate(AUT||3)",
                   "Authenticate(AUT||3)"}),
            Sent());
}

// ---- the parameter file ----

TEST_F(FacadeOperationsTest, ParameterFileWrittenReadAndLoadedIntoTheDevice) {
  DeviceFacade& d = Build();
  // The message belongs to the device and not to the set. It still has to be in the file, because
  // writing adds the device's own messages to the values of the set; reading brings it back as
  // receiptText.
  std::strcpy(d.family2->message, "VOLTE SEMPRE");
  std::strcpy(d.statusArea.ApplicationIdText, "PDV EXEMPLO");
  ParameterSet set;
  std::strcpy(set.userCnpj, "12.345.678/0001-90");
  std::strcpy(set.currencySingular, "DOLAR");
  std::strcpy(set.currencyPlural, "DOLARES");
  std::strcpy(set.chequePayee, "FULANO");
  std::strcpy(set.sintegraCompany, "EMPRESA LTDA");
  const std::string path = root.Path("pdv\\PARAM.CFG");
  ASSERT_TRUE(d.WriteParameterFile(&set, path.c_str()));

  ParameterSet read;
  char name[600] = "";
  // The name of the configured file is used because the caller's buffer is empty. The buffer then
  // receives the name of the file that was read.
  std::strcpy(d.connection.cfgName, path.c_str());
  ASSERT_TRUE(d.ReadParameterFile(&read, name, sizeof(name)));  // an empty name reads cfgName
  EXPECT_STREQ("DOLAR", read.currencySingular);
  EXPECT_STREQ("VOLTE SEMPRE", read.receiptText);
  // The device's application identification is one of the file's trailing fields.
  EXPECT_NE(std::string::npos, testlib::ReadWholeFile(path).find("PDV EXEMPLO"));
  EXPECT_NE('\0', name[0]);
  ParameterSet missing;
  std::strcpy(missing.currencySingular, "KEPT");
  // A failed read must leave the caller's set as it was, which the word "KEPT" makes visible.
  EXPECT_FALSE(d.ReadParameterFile(&missing, root.Path("pdv\\NENHUM.CFG").c_str()));
  EXPECT_STREQ("KEPT", missing.currencySingular);

  // Loading takes the cheque, SINTEGRA, logo and currency areas and, with option 2, the
  // messages; nothing reaches the printer.
  d.family2->message[0] = '\0';
  EXPECT_EQ(1, d.LoadParameterFile(path.c_str(), kLoadMessagesOnly));
  EXPECT_STREQ("DOLAR", d.parameters->currencySingular);
  EXPECT_STREQ("FULANO", d.parameters->chequePayee);
  EXPECT_STREQ("EMPRESA LTDA", d.parameters->sintegraCompany);
  EXPECT_STREQ("VOLTE SEMPRE", d.family2->message);
  // A file loaded by name switches the default-file marker off, and its name is remembered in the
  // device.
  EXPECT_EQ(0, d.defaultParameterFile);
  EXPECT_NE('\0', d.parameterFileName[0]);
  EXPECT_EQ(0, d.LoadParameterFile(root.Path("pdv\\NENHUM.CFG").c_str(), kLoadMessagesOnly));
  EXPECT_EQ(Calls{}, Sent());
}

TEST_F(FacadeOperationsTest, ConfiguredParameterFileNenhumLoadsNothing) {
  DeviceFacade& d = Build();
  std::strcpy(d.connection.cfgName, "NENHUM");
  std::strcpy(d.parameters->currencySingular, "ANTES");
  // "NENHUM" asks for no file at all, and that counts as a success: the result is 1 although
  // nothing was loaded.
  EXPECT_EQ(1, d.LoadConfiguredParameterFile(kLoadMessagesOnly));
  EXPECT_STREQ("ANTES", d.parameters->currencySingular);
  // An empty name loads the default file only while the default-file marker is on.
  d.connection.cfgName[0] = '\0';
  // With the marker off, an empty configured name is treated like "NENHUM": 1 is returned and the
  // currency keeps its old value.
  d.defaultParameterFile = 0;
  EXPECT_EQ(1, d.LoadConfiguredParameterFile(kLoadMessagesOnly));
  EXPECT_STREQ("ANTES", d.parameters->currencySingular);
}

TEST_F(FacadeOperationsTest, NoNameOrPadraoLoadsTheDefaultFileOfTheUsersCnpj) {
  // The Windows directory is created first because the system directory lies inside it.
  platform::DirectoryCreate(platform::WindowsDirectory().c_str());
  platform::DirectoryCreate(platform::SystemDirectory().c_str());
  // The default file: the system directory, "\DV", the digits of the user's CNPJ, ".CFG".
  const std::string defaultPath = platform::SystemDirectory() + "\\DV55443322000177.CFG";
  // The default file and its backup are outside the temporary root, so nothing removes them with
  // it. They are deleted before the test, in case an earlier run was cut short, and again at its
  // end.
  const std::string defaultBackup = platform::SystemDirectory() + "\\DV55443322000177.~FG";
  platform::FileDelete(defaultPath.c_str());
  platform::FileDelete(defaultBackup.c_str());
  DeviceFacade& d = Build();
  ParameterSet set;
  std::strcpy(set.userCnpj, "55.443.322/0001-77");
  std::strcpy(set.currencySingular, "DOLAR");
  std::strcpy(set.currencyPlural, "DOLARES");
  // A null name writes the default file. It is named after the CNPJ in the set, as the device has
  // not been given one yet; only the digits go into the name, without dots, slash and hyphen.
  ASSERT_TRUE(d.WriteParameterFile(&set, nullptr));
  ASSERT_NE("", testlib::ReadWholeFile(defaultPath));

  struct Case {
    const char* name;
    const char* deviceCnpj;  // the device's user CNPJ, which names the default file
    int32_t result;
    uint8_t marker;  // the default-file marker afterwards
  };
  // Null, an empty text and "PADRAO" with or without the accent all mean the default file. The
  // file's own full name loads the same contents but leaves the marker at 0. The last row asks for
  // the default file of another CNPJ, which does not exist.
  const Case cases[] = {
      {nullptr, "55.443.322/0001-77", 1, 1},
      {"PADRAO", "55.443.322/0001-77", 1, 1},
      {"PADR\xC3O", "55.443.322/0001-77", 1, 1},
      {"", "55.443.322/0001-77", 1, 1},
      // The same file by its own name is not the default file.
      {defaultPath.c_str(), "55.443.322/0001-77", 1, 0},
      // A failed read clears the marker.
      {"C:\\NAO\\EXISTE.CFG", "55.443.322/0001-77", 0, 0},
      {"PADRAO", "11.111.111/0001-11", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "<null>");
    std::strcpy(d.parameters->userCnpj, c.deviceCnpj);
    std::strcpy(d.parameters->currencySingular, "ANTES");
    d.parameterFileName[0] = '\0';
    // The marker starts at the opposite of what is expected, so each row shows that the load has
    // set it. For the empty name this means starting at 0: here the empty name loads the default
    // file whatever the marker says, unlike in LoadConfiguredParameterFile.
    d.defaultParameterFile = c.marker != 0 ? 0 : 1;
    EXPECT_EQ(c.result, d.LoadParameterFile(c.name, kLoadMessagesOnly));
    EXPECT_EQ(c.marker, d.defaultParameterFile);
    if (c.result == 1) {
      EXPECT_STREQ("DOLAR", d.parameters->currencySingular);
      // Each row that succeeds has read the same file, so the remembered name is the full default
      // path even where the caller gave a word or nothing.
      EXPECT_EQ(defaultPath, d.parameterFileName);
    } else {
      EXPECT_STREQ("ANTES", d.parameters->currencySingular);
    }
  }
  EXPECT_EQ(Calls{}, Sent());
  platform::FileDelete(defaultPath.c_str());
  platform::FileDelete(defaultBackup.c_str());
}

TEST_F(FacadeOperationsTest, WithoutOptionTwoTheLoadedFileIsProgrammedIntoThePrinter) {
  DeviceFacade& d = Build();
  // The message goes into the file through the device's own field. Later the device gets another
  // one, so it is plain whether the file's message was taken.
  std::strcpy(d.family2->message, "DO ARQUIVO");
  ParameterSet set;
  set.icmsRates.Add("T12,00", 0);
  const std::string path = root.Path("pdv\\ALIQUOTA.CFG");
  ASSERT_TRUE(d.WriteParameterFile(&set, path.c_str()));
  // An MFD printer open for the day (fiscal state 1) with room for rates; its parameters are the
  // defaults, without any rate.
  d.parameters->SetDefaults();
  // These values describe a printer that accepts new rates: the day is open and both rate tables
  // have room. Together with the cleared parameters they make T12,00 a rate that the printer
  // lacks.
  d.statusArea.FiscalState = 1;
  d.statusArea.capacity.IcmsRateCapacity = 16;
  d.statusArea.capacity.IssRateCapacity = 16;

  struct Case {
    uint8_t connected;
    uint32_t options;
    int32_t answer;  // what the printer answers to every command
    Calls sent;
    int32_t result;
  };
  // In the second row the printer answers 7 to the programming, and the load as a whole gives 0.
  // In the last row nothing is sent and the result is 0 too, although the file was read. A result
  // of 0 therefore does not mean that the device's areas are unchanged.
  const Case cases[] = {
      // The rate the printer lacks is programmed on link A; the result is the programming's.
      {1, 0, 0, {"ProgramTaxRates(T12,00)@A"}, 1},
      {1, 0, 7, {"ProgramTaxRates(T12,00)@A"}, 0},
      // The option bits go with the set: bit 4 prints the configuration after a change.
      {1, 4, 0, {"ProgramTaxRates(T12,00)@A", "PrintParameterReading()@A"}, 1},
      // A printer that is not connected is not programmed.
      {0, 0, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.connected) + " " + std::to_string(c.options) + " " + std::to_string(c.answer));
    d.printerConnected = c.connected;
    // One device serves all the rows, so the values that the previous load has replaced are put
    // back before each one.
    std::strcpy(d.family2->message, "PROPRIA");
    std::strcpy(d.parameters->currencySingular, "ANTES");
    Driver().Clear();
    Driver().result = c.answer;
    EXPECT_EQ(c.result, d.LoadParameterFile(path.c_str(), c.options));
    EXPECT_EQ(c.sent, Sent());
    // The file's areas are loaded all the same; its messages are taken only with option 2.
    EXPECT_STREQ("REAL", d.parameters->currencySingular);
    EXPECT_STREQ("PROPRIA", d.family2->message);
    // Programming the printer does not enter the rate into the device's own table. That is also
    // why the next row finds the rate missing again and sends it once more.
    EXPECT_EQ(0, d.parameters->icmsRates.count);
  }
}

TEST_F(FacadeOperationsTest, AConnectedDeviceKeepsItsChequeDataAndTakesTheFilesLayoutsOnce) {
  DeviceFacade& d = Build();
  ParameterSet set;
  std::strcpy(set.chequePayee, "DO ARQUIVO");
  const ChequeLayoutRecord fileLayouts[] = {
      {237, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 500, 1}, "BRADESCO", 0},
      {341, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 500, 2}, "ITAU", 0},
  };
  for (const ChequeLayoutRecord& layout : fileLayouts)
    ASSERT_TRUE(set.chequeLayouts.Store(layout, ChequeLayoutTable::kParameterFileRank, false));
  const std::string path = root.Path("pdv\\CHEQUES.CFG");
  // The file is written before ConnectFlags is changed, so it holds the positions as they stand
  // above: 7, 9 and 500.
  ASSERT_TRUE(d.WriteParameterFile(&set, path.c_str()));

  // The connection is what protects the payee here. In the earlier test the device was not
  // connected, and the file's payee replaced the stored one.
  d.printerConnected = 1;
  std::strcpy(d.parameters->chequePayee, "DO DISPOSITIVO");
  ChequeLayoutRecord own = {341, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 500, 3}, "PROPRIO", 0};
  // The device's own layout for bank 341 gets the rank 20, higher than that of a layout from a
  // parameter file. It is stored before the flag is set, so its positions are not multiplied.
  ASSERT_TRUE(d.parameters->chequeLayouts.Store(own, 20, false));
  // The file is read with the fine position unit: its positions are rescaled once, at the read.
  const uint16_t savedFlags = ConnectFlags;
  ConnectFlags = 32;
  // The global flag is set only for the load and restored at once, so the checks below read the
  // tables under the usual setting.
  EXPECT_EQ(1, d.LoadParameterFile(path.c_str(), kLoadMessagesOnly));
  ConnectFlags = savedFlags;
  EXPECT_STREQ("DO DISPOSITIVO", d.parameters->chequePayee);
  ChequeLayoutRecord layout{};
  ASSERT_TRUE(d.parameters->chequeLayouts.FindByBank(237, &layout));
  // The positions are multiplied by ten once, 7 to 70 and 500 to 5000; a second scaling when the
  // layout moves into the device would give 700. The last value is no position and stays 1.
  EXPECT_EQ(70, layout.values[0]);
  EXPECT_EQ(5000, layout.values[13]);
  EXPECT_EQ(1, layout.values[14]);
  // A layout stored with a higher rank stays.
  ASSERT_TRUE(d.parameters->chequeLayouts.FindByBank(341, &layout));
  EXPECT_EQ(1, layout.values[0]);
  // Bank 237 was added and bank 341 was already there, so the table ends with two layouts: the
  // refused one has not been stored beside the device's own.
  EXPECT_EQ(2, +d.parameters->chequeLayouts.count);
  EXPECT_EQ(Calls{}, Sent());
}

TEST_F(FacadeOperationsTest, TheNameOfTheFileReadFitsTheCallersBuffer) {
  DeviceFacade& d = Build();
  ParameterSet set;
  const std::string path = root.Path("pdv\\NOME.CFG");
  ASSERT_TRUE(d.WriteParameterFile(&set, path.c_str()));
  std::strcpy(d.connection.cfgName, path.c_str());
  char name[8];
  // The fill byte shows how far the function writes. The first byte is then set to NUL, as only an
  // empty name makes the function use cfgName and write the name back.
  std::memset(name, 'z', sizeof(name));
  name[0] = '\0';
  ParameterSet read;
  ASSERT_TRUE(d.ReadParameterFile(&read, name, 5));
  // The stated size of 5 covers four characters and the closing NUL. The buffer is really 8 bytes
  // long, so name[5], the first byte past the stated size, can be checked for its old value.
  EXPECT_EQ(4u, std::strlen(name));
  EXPECT_EQ(std::string(read.fileName).substr(0, 4), name);
  EXPECT_EQ('z', name[5]);
  // A name given is not overwritten.
  char given[600];
  std::strcpy(given, path.c_str());
  // Here the buffer names the file to read, so it is an input and keeps the caller's spelling,
  // even though there would be room to write in it.
  ASSERT_TRUE(d.ReadParameterFile(&read, given, sizeof(given)));
  EXPECT_EQ(path, given);
}

}  // namespace
