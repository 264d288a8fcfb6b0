// Non-fiscal legend tables: the sections read and checked, the consistency check's results, the
// sections rewritten to their exact text (the rest of the file kept), the missing names named in
// the printer, and the lookups between legend numbers and printer slots.
#include "frame/legend_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device/recording_driver.h"
#include "device/ui_device.h"
#include "frame/result_mapping.h"
#include "frame/startup_loader.h"
#include "frame/the_device.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/thread_state.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

using testlib::RecordingDriver;

// Checks how legend numbers are tied to the printer's non-fiscal totalizers and management reports
// through an INI file. Tests fill the printer tables and the file by hand, load the sections into
// two global tables, then run the check, the rewrite or the lookups. Results are seen in return
// values, the exact file text, the log trail and the calls kept by a recording driver. This
// builder gives every test device that driver, always as the MFD kind whatever kind is asked for.
// The lookups use the tables as last loaded, so a changed file has to be loaded again first.
std::unique_ptr<ProtocolDriver> BuildRecordingDriver(DeviceFacade* device, int32_t, const char*) {
  return std::make_unique<RecordingDriver>(device, kMfdProtocolKind);
}

// The exact head of a rewritten [CNF] section, including the blank after the bracket and the empty
// line at the end. It is spelled out here so that a change in the written format fails the
// comparisons.
const char kCnfHeader[] =
    "[CNF] \r\n"
    ";; SANGRIA = 29      SUPRIMENTO=30\r\n"
    ";; O indice valido varia de 01 a 30\r\n"
    ";; O indice 00 significa que o nome nao sera' acessado\r\n"
    "\r\n";
const char kReportHeader[] =
    "[GERENCIAL] \r\n"
    ";; PARAMETROS ECF= 30    RELAT.GERENCIAL= 01\r\n"
    ";; O indice valido varia de 01 a 30\r\n"
    ";; O indice 00 significa que o nome nao sera' acessado\r\n"
    "\r\n";

// Holds one device per test and an INI path inside a temporary folder. The file itself is not
// created here, so a test that skips WriteIni starts without one.
class LegendTablesTest : public ::testing::Test {
 protected:
  // The driver factory is set before the device is constructed, as the device gets its driver
  // through it. SetMfd and the capacities write into the device and so have to follow. Insertion
  // and index generation start off, and tests switch on what they need.
  void SetUp() override {
    Settings().windows.silentMode = 1;
    Settings().windows.windowSwitch1 = Settings().windows.windowSwitch2 = 0;
    Settings().options.insertLegends = 0;
    Settings().options.generateIndices = 0;
    Settings().link.transportChoice = 0;
    LastError = 0;
    ResetApiLogForTests();
    ResetLegendTablesForTests();
    SetDriverFactory(&BuildRecordingDriver);
    device_ = new UiDevice(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0, root_.Path("work").c_str());
    TheDevice = device_;
    SetMfd();
    device_->statusArea.capacity.NonFiscalTotalizerCapacity = 30;
    device_->statusArea.capacity.PaymentMethodCapacity = 20;
    // A ManagementReportCapacity of zero is how the tests say that the printer data are not
    // loaded; the check then returns -1 and a rewrite is refused.
    device_->statusArea.capacity.ManagementReportCapacity = 30;
    ini_ = root_.Path("pdv\\VELTRANOX.INI");
    platform::DirectoryCreate(root_.Path("pdv").c_str());
  }
  // TheDevice is cleared before the delete so that the global does not point at a destroyed
  // object, and the factory is removed so that later tests do not inherit the recording driver.
  void TearDown() override {
    TheDevice = nullptr;
    delete device_;
    ThreadState = 0;
    SetDriverFactory(nullptr);
    ResetLegendTablesForTests();
    LastError = 0;
  }

  ParameterBlock& Parameters() { return *device_->parameters; }
  // The cast holds because SetUp installs BuildRecordingDriver before the device is built.
  RecordingDriver& Driver() { return *static_cast<RecordingDriver*>(device_->driver.get()); }

  // The fabrication number decides the printer kind, and with it which tags at the end of a name
  // count as numbers. Tests switch kind in the middle by calling SetMfd or SetMatrix.
  void SetMfd() { SetFabricationNumber("BE091010100011223344"); }
  void SetMatrix() { SetFabricationNumber("4711"); }
  void SetFabricationNumber(const char* number) {
    std::snprintf(device_->block->identification.fabricationNumber,
                  sizeof device_->block->identification.fabricationNumber, "%s", number);
  }
  // The printer's non-fiscal totalizers, each a sign and a name.
  void SetTotalizers(const std::vector<std::pair<char, std::string>>& names) {
    NonFiscalTotalizerTable& t = Parameters().nonFiscalTotalizers;
    // Clearing the table also sets count back to zero, so a second call replaces the names. The
    // loop does not check the table's capacity; callers pass lists that fit, and longer names are
    // cut to the field.
    std::memset(&t, 0, sizeof t);
    for (const auto& n : names) {
      t.entries[t.count].sign = n.first;
      std::snprintf(t.entries[t.count].name, sizeof t.entries[t.count].name, "%s", n.second.c_str());
      ++t.count;
    }
  }
  void SetReports(const std::vector<std::string>& names) {
    ManagementReportTable& t = Parameters().managementReports;
    std::memset(&t, 0, sizeof t);
    for (const std::string& n : names) {
      std::snprintf(t.entries[t.count].name, sizeof t.entries[t.count].name, "%s", n.c_str());
      ++t.count;
    }
  }
  // A failed ASSERT in this helper leaves the helper only, and the test that called it carries on.
  void WriteIni(const std::string& text) { ASSERT_TRUE(testlib::WriteWholeFile(ini_, text)); }
  std::string ReadIni() const { return testlib::ReadWholeFile(ini_); }
  static std::string Trail() { return std::string(LogTrail); }
  // Searches everything logged since the last reset, so loops over cases call ResetApiLogForTests
  // before each one.
  static bool InTrail(const std::string& text) { return Trail().find(text) != std::string::npos; }

  testlib::TempRoot root_;
  UiDevice* device_ = nullptr;
  std::string ini_;

 private:
  // Built with the fixture, before SetUp changes any setting, and destroyed after TearDown, so its
  // lifetime covers all changes made by a test.
  testlib::SettingsScope settings_;
};

// ---- reading the sections

TEST_F(LegendTablesTest, CnfValuesReadAsTheirNumbers) {
  // 99 stands for a name without a usable number. An empty value gives 99 quietly, while 123 and
  // 5x also raise the inconsistency box. The number counts and not its length: 005 has three
  // digits as well and reads as 5.
  struct Case {
    const char* line;
    int8_t index;
    bool box;
  } const cases[] = {
      {"TROCO=05", 5, false}, {"TROCO=  7", 7, false}, {"TROCO=005", 5, false}, {"TROCO=000", 0, false},
      {"TROCO=", 99, false},  {"TROCO=123", 99, true}, {"TROCO=5x", 99, true},  {"TROCO=30  ", 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ResetApiLogForTests();
    // The DEPOIS line after the tested one shows whether reading went on past it.
    WriteIni(std::string("[CNF]\r\n") + c.line + "\r\nDEPOIS=06\r\n");
    LoadLegendSections(ini_.c_str());
    EXPECT_STREQ("TROCO", CnfLegendTable[0].name);
    EXPECT_EQ(c.index, CnfLegendTable[0].index);
    EXPECT_EQ(c.box, InTrail("VELTRANOX.INI - LEGENDAS NAO FISCAIS INCONSISTENTES"));
    // An inconsistent value ends the reading of the section.
    EXPECT_EQ(c.box ? "" : std::string("DEPOIS"), CnfLegendTable[1].name);
  }
}

TEST_F(LegendTablesTest, SectionLinesCommentsSignsAndTags) {
  // Mixes the line forms a section may hold: comments, leading blanks, signs, a tag after the
  // name, a line without "=", and a section of another name that repeats TROCO.
  WriteIni(
      "[Sistema]\r\nLog=S\r\n[CNF]\r\n;; comentario\r\n   +TROCO = 05\r\n-RETIRADA=11\r\n&OCULTO=00\r\n"
      "CONTA LUZ    #7=07\r\nsem igual\r\n[GERENCIAL]\r\nVENDAS=02\r\nFECHA        "
      "#3=\r\nRUIM=x\r\n[Outra]\r\n"
      "TROCO=09\r\n");
  LoadLegendSections(ini_.c_str());
  // The sign stays part of the stored name, while the blanks around name and value are dropped.
  EXPECT_STREQ("+TROCO", CnfLegendTable[0].name);
  EXPECT_EQ(5, CnfLegendTable[0].index);
  EXPECT_STREQ("-RETIRADA", CnfLegendTable[1].name);
  EXPECT_EQ(11, CnfLegendTable[1].index);
  EXPECT_STREQ("&OCULTO", CnfLegendTable[2].name);
  EXPECT_EQ(0, CnfLegendTable[2].index);
  // The tag is blanked: the name is compared over its first 13 characters.
  EXPECT_STREQ("CONTA LUZ       ", CnfLegendTable[3].name);
  EXPECT_EQ(7, CnfLegendTable[3].index);
  // Four entries and no fifth: the line without "=" is skipped, and the TROCO=09 below [Outra]
  // does not belong to [CNF].
  EXPECT_EQ('\0', CnfLegendTable[4].name[0]);

  EXPECT_STREQ("VENDAS", ReportLegendTable[0].name);
  EXPECT_EQ(2, ReportLegendTable[0].index);
  EXPECT_STREQ("FECHA        ", ReportLegendTable[1].name);
  // The tag #3 is blanked from the name and does not stand in for the missing value, so the number
  // is 99. In this section the bad value of RUIM is also stored as 99.
  EXPECT_EQ(99, ReportLegendTable[1].index);
  EXPECT_STREQ("RUIM", ReportLegendTable[2].name);
  EXPECT_EQ(99, ReportLegendTable[2].index);
  EXPECT_FALSE(InTrail("R E P E T I D O"));
}

TEST_F(LegendTablesTest, NoFileLeavesBothTablesEmpty) {
  WriteIni("[CNF]\r\nTROCO=05\r\n[GERENCIAL]\r\nVENDAS=02\r\n");
  LoadLegendSections(ini_.c_str());
  // The tables have to be filled first; otherwise the empty path below would pass without showing
  // that old content is cleared.
  ASSERT_STREQ("VENDAS", ReportLegendTable[0].name);
  LoadLegendSections("");
  EXPECT_EQ('\0', CnfLegendTable[0].name[0]);
  EXPECT_EQ('\0', ReportLegendTable[0].name[0]);
}

// A number may not be shared by two names, and the same name under + and - counts as two. "A" and
// "+a  " are one name, as case, trailing blanks and a plus sign make no difference. 00 may repeat,
// since it means not accessed.
TEST_F(LegendTablesTest, RepeatedNumbersShowTheirBoxes) {
  struct Case {
    const char* text;
    const char* box;  // null: none
  } const cases[] = {
      {"[CNF]\r\nA=05\r\nB=05\r\n", "I N D I C E  [CNF]    R E P E T I D O"},
      {"[CNF]\r\nX=01\r\nA=05\r\nB=03\r\nc=05\r\n", "I N D I C E  [CNF]    R E P E T I D O"},
      {"[CNF]\r\n+A=05\r\n-A=05\r\n", "I N D I C E  [CNF]    R E P E T I D O"},
      {"[CNF]\r\nA=05\r\n+a  =05\r\n", nullptr},
      {"[CNF]\r\nA=00\r\nB=00\r\n", nullptr},
      {"[GERENCIAL]\r\nX=03\r\nY=03\r\n", "INDICE  [GERENCIAL]    R E P E T I D O"},
      {"[GERENCIAL]\r\nX=03\r\nY=04\r\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ResetApiLogForTests();
    WriteIni(c.text);
    LoadLegendSections(ini_.c_str());
    if (c.box != nullptr) {
      EXPECT_TRUE(InTrail(c.box));
    } else {
      EXPECT_FALSE(InTrail("R E P E T I D O"));
    }
  }
}

TEST_F(LegendTablesTest, MoreNamesThanTheTableHoldsStopAtThirty) {
  std::string text = "[CNF]\r\n";
  // All names get 00 so that no repeated-number box is mixed in. Of NOME0 to NOME34, the 30
  // entries take up to NOME29, and the surplus is reported through the inconsistency box.
  for (int i = 0; i < 35; ++i) text += "NOME" + std::to_string(i) + "=00\r\n";
  WriteIni(text);
  LoadLegendSections(ini_.c_str());
  EXPECT_STREQ("NOME29", CnfLegendTable[kLegendEntries - 1].name);
  EXPECT_TRUE(InTrail("VELTRANOX.INI - LEGENDAS NAO FISCAIS INCONSISTENTES"));
}

// ---- the consistency check

TEST_F(LegendTablesTest, ConsistencyCheckGivesEachResult) {
  // Results of the check: 1 when all is numbered, 0 when a number is missing or sits on the wrong
  // sign, -1 without printer data, -2 when the printer refuses an insertion. TROCO=45 counts as
  // missing because numbers end at 30.
  struct Case {
    const char* name;
    bool printerData;
    std::vector<std::pair<char, std::string>> totalizers;
    std::vector<std::string> reports;
    const char* ini;
    // With 1, a totalizer without a number still gives 0, but no box is shown. The sign errors of
    // SANGRIA and SUPRIMENTO raise their box even then.
    uint8_t generate;
    uint8_t insert;
    // What the recording driver answers to a programming call; it matters in the rows that ask for
    // insertion.
    int32_t driverResult;
    int32_t expected;
    const char* box;  // a text of the notice box, null: no box
  } const cases[] = {
      {"no printer data", false, {{'+', "TROCO"}}, {}, "[CNF]\r\nTROCO=05\r\n", 0, 0, 0, -1, nullptr},
      {"consistent",
       true,
       {{'-', "SANGRIA"}, {'+', "TROCO"}, {'&', "INTERNO"}},
       {"RELAT.GERENCIAL", "VENDAS"},
       "[CNF]\r\nTROCO=05\r\n[GERENCIAL]\r\nVENDAS=02\r\n",
       0,
       0,
       0,
       1,
       nullptr},
      {"totalizer without number",
       true,
       {{'+', "TROCO"}, {'+', "TAXA"}},
       {},
       "[CNF]\r\nTROCO=05\r\n",
       0,
       0,
       0,
       0,
       "Existem totalizadores nao fiscais SEM indice !\r\nVerificar arquivo VELTRANOX.INI!\r\nLocal:   "},
      {"settled by GerarIndices",
       true,
       {{'+', "TROCO"}, {'+', "TAXA"}},
       {},
       "[CNF]\r\nTROCO=05\r\n",
       1,
       0,
       0,
       0,
       nullptr},
      {"report without number",
       true,
       {},
       {"VENDAS"},
       "[CNF]\r\n",
       0,
       0,
       0,
       0,
       "Existem Contadores de RELATORIO GERENCIAL  SEM indice !\r\n"},
      {"number out of range",
       true,
       {{'+', "TROCO"}},
       {},
       "[CNF]\r\nTROCO=45\r\n",
       0,
       0,
       0,
       0,
       "Existem totalizadores nao fiscais SEM indice !\r\n"},
      {"sangria on a positive totalizer",
       true,
       {{'+', "RETIRADA"}},
       {},
       "[CNF]\r\nRETIRADA=29\r\n",
       1,
       0,
       0,
       0,
       "ERRO - SANGRIA aponta acumulador positivo ?!?! \r\nVerificar"},
      {"suprimento on a negative totalizer",
       true,
       {{'-', "ENTRADA"}},
       {},
       "[CNF]\r\n-ENTRADA=30\r\n",
       1,
       0,
       0,
       0,
       "ERRO - SUPRIMENTO aponta acumulador negativo ?!?! \r\n"},
      {"insertion refused",
       true,
       {{'+', "TROCO"}},
       {},
       "[CNF]\r\nTROCO=05\r\nRECARGA=12\r\n",
       0,
       1,
       30,
       -2,
       nullptr},
      {"insertion accepted",
       true,
       {{'+', "TROCO"}},
       {},
       "[CNF]\r\nTROCO=05\r\nRECARGA=12\r\n",
       0,
       1,
       0,
       1,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetApiLogForTests();
    device_->statusArea.capacity.ManagementReportCapacity = c.printerData ? 30 : 0;
    SetTotalizers(c.totalizers);
    SetReports(c.reports);
    Settings().options.generateIndices = c.generate;
    Settings().options.insertLegends = c.insert;
    Driver().result = c.driverResult;
    WriteIni(c.ini);
    EXPECT_EQ(c.expected, CheckLegendConsistency(ini_.c_str()));
    if (c.box != nullptr) {
      EXPECT_TRUE(InTrail(c.box)) << Trail();
      // A box names the full path of the file to correct, so the path is checked along with the
      // text.
      EXPECT_TRUE(InTrail("Local:   " + ini_)) << Trail();
    } else {
      EXPECT_FALSE(InTrail("Verificar arquivo VELTRANOX.INI!")) << Trail();
    }
    if (!c.printerData) {
      // Without printer data there is nothing to rebuild the sections from, so the file must stay
      // exactly as it was.
      EXPECT_EQ(c.ini, ReadIni());
    }
  }
}

TEST_F(LegendTablesTest, NothingIsWrittenWhenTheFileHoldsNoLegendAndAllIsNumbered) {
  // Every name here has its number without the file: SANGRIA and SUPRIMENTO by their fixed names,
  // TROCO by its tag #5, and the report by its name. No section has to be added.
  SetTotalizers({{'-', "SANGRIA"}, {'+', "SUPRIMENTO"}, {'+', "TROCO        #5"}});
  SetReports({"RELAT.GERENCIAL"});
  WriteIni("[Sistema]\r\nLog=S\r\n");
  EXPECT_EQ(1, CheckLegendConsistency(ini_.c_str()));
  EXPECT_EQ("[Sistema]\r\nLog=S\r\n", ReadIni());
}

// ---- the sections rewritten

TEST_F(LegendTablesTest, SectionsAreRewrittenToTheirExactText) {
  // The numbers come from different sources: fixed names for 29 and 30, the file for TROCO, the
  // tag #7 for CONTA LUZ, and 00 for the & entry.
  SetTotalizers(
      {{'-', "SANGRIA"}, {'+', "SUPRIMENTO"}, {'+', "TROCO"}, {'&', "INTERNO"}, {'+', "CONTA LUZ    #7"}});
  SetReports({"RELAT.GERENCIAL", "VENDAS", "FECHAMENTO   #3"});
  WriteIni(
      "[Sistema]\r\nLog=S\r\n\r\n[CNF]\r\n;; comentario\r\nTROCO= 05\r\n+RECARGA=12\r\n\r\n[GERENCIAL]\r\n"
      "VENDAS=02\r\n[Outra]\r\nChave=1\r\n");
  EXPECT_EQ(1, CheckLegendConsistency(ini_.c_str()));
  // Printer names come first, in slot order with their signs, then names found only in the file.
  // The tag of CONTA LUZ is dropped once its number is written out. The old comment line inside
  // [CNF] gives way to the fixed header, while [Sistema] and [Outra] are kept.
  EXPECT_EQ(std::string("[Sistema]\r\nLog=S\r\n\r\n") + kCnfHeader +
                "-SANGRIA= 29\r\n"
                "+SUPRIMENTO= 30\r\n"
                "+TROCO= 05\r\n"
                "&INTERNO= 00\r\n"
                "+CONTA LUZ= 07\r\n"
                "+RECARGA= 12\r\n"
                "\r\n" +
                kReportHeader +
                "RELAT.GERENCIAL= 01\r\n"
                "VENDAS= 02\r\n"
                "FECHAMENTO= 03\r\n"
                "\r\n\r\n"
                "[Outra]\r\nChave=1\r\n",
            ReadIni());
  // RECARGA has no printer name and insertion is off: the notice says how to switch it on.
  EXPECT_TRUE(
      InTrail("Inserção de legendas não fiscais desabilitada. Para habilitar, inclua a chave "
              "\"InserirLegendas=Sim\" na "
              "secção [Sistema]."));
  // With insertion off, RECARGA stays in the file with its 12 and nothing is sent to the printer.
  EXPECT_TRUE(Driver().calls.empty());
  // The tables hold what the rewritten file says.
  EXPECT_STREQ("-SANGRIA", CnfLegendTable[0].name);
  EXPECT_EQ(29, CnfLegendTable[0].index);
  // TROCO is the third totalizer, slot 2 counted from zero, so the lookup already works on the
  // rewritten content.
  EXPECT_EQ(2, FindCnfSlot(5));
}

TEST_F(LegendTablesTest, EmptyOrMissingFileGetsTheSection) {
  SetTotalizers({{'+', "TROCO"}, {'+', "TAXA"}, {'+', "TARIFA"}});
  Settings().options.generateIndices = 1;
  // Called without loading any section, so the legend tables are empty and the names come from the
  // printer alone. The file does not exist yet and is created.
  ASSERT_TRUE(RewriteLegendSections(kLegendKindCnf, ini_.c_str()));
  // Without numbers, GerarIndices marks the second and later names as not accessed.
  EXPECT_EQ(std::string(kCnfHeader) + "+TROCO= \r\n+TAXA= 00\r\n+TARIFA= 00\r\n\r\n\r\n", ReadIni());
}

TEST_F(LegendTablesTest, SangriaClaimedByAnotherNameIsNotAccessed) {
  SetTotalizers({{'-', "SANGRIA"}, {'-', "RETIRADA"}});
  // RETIRADA takes 29, the number SANGRIA has by default. Writing 29 for both would create a
  // repeated number, so SANGRIA gets 00 and a lookup of 29 leads to RETIRADA in slot 1.
  WriteIni("[CNF]\r\n-RETIRADA=29\r\n");
  LoadLegendSections(ini_.c_str());
  ASSERT_TRUE(RewriteLegendSections(kLegendKindCnf, ini_.c_str()));
  EXPECT_EQ(std::string(kCnfHeader) + "-SANGRIA= 00\r\n-RETIRADA= 29\r\n\r\n\r\n", ReadIni());
  EXPECT_EQ(1, FindCnfSlot(29));
}

TEST_F(LegendTablesTest, LargerFileKeepsEverythingElseByteForByte) {
  std::string before = "[Sistema]\r\n";
  for (int i = 0; i < 200; ++i)
    before += "Chave" + std::to_string(i) + "=valor de teste numero " + std::to_string(i) + "\r\n";
  std::string after = "[Zeta]\r\n";
  // Bytes above 7F and a last line without a line end have to come through a rewrite unchanged.
  for (int i = 0; i < 150; ++i)
    after += "Outra" + std::to_string(i) + "=\xE7\xE3o " + std::to_string(i) + "\r\n";
  after += "ultima linha sem fim";
  ASSERT_GT(before.size(), 4096u);
  SetTotalizers({{'+', "TROCO"}});
  WriteIni(before + "\r\n[CNF]\r\nTROCO=05\r\nVELHO=07\r\n" + after);
  LoadLegendSections(ini_.c_str());
  ASSERT_TRUE(RewriteLegendSections(kLegendKindCnf, ini_.c_str()));
  // The text before the section keeps its one blank line and does not gain another. VELHO, unknown
  // to the printer, stays with its number and without a sign.
  EXPECT_EQ(before.substr(0, before.size() - 2) + "\r\n\r\n" + kCnfHeader +
                "+TROCO= 05\r\nVELHO= 07\r\n\r\n\r\n" + after,
            ReadIni());
}

TEST_F(LegendTablesTest, FailedRebuildLeavesTheFileAsItWas) {
  const std::string text = "[Sistema]\r\nLog=S\r\n[CNF]\r\nTROCO=05\r\n";
  SetTotalizers({{'+', "TROCO"}, {'+', "NOVO"}});
  WriteIni(text);
  LoadLegendSections(ini_.c_str());

  // Printer data not loaded.
  device_->statusArea.capacity.ManagementReportCapacity = 0;
  // Two names wait to be written, so the unchanged text is due to the refusal and not to a lack of
  // changes.
  EXPECT_FALSE(RewriteLegendSections(kLegendKindCnf, ini_.c_str()));
  EXPECT_EQ(text, ReadIni());
  device_->statusArea.capacity.ManagementReportCapacity = 30;

  // The new text cannot be written: the temporary file's place is taken by a folder.
  ASSERT_TRUE(platform::DirectoryCreate((ini_ + ".tmp").c_str()));
  // The rewrite goes through a file beside the INI, with ".tmp" added to its name. When that file
  // cannot be created, the INI has not been touched yet.
  EXPECT_FALSE(RewriteLegendSections(kLegendKindCnf, ini_.c_str()));
  EXPECT_EQ(text, ReadIni());
  platform::DirectoryRemove((ini_ + ".tmp").c_str());

  // A served base directory is not changed.
  Settings().link.transportChoice = 2;
  // With transportChoice 2 the \DUVRA folder on the local drive counts as shared, so the rewrite
  // is refused and a notice gives the reason.
  const std::string shared = std::string(1, Settings().paths.localDrive) + ":\\DUVRA\\VELTRANOX.INI";
  EXPECT_FALSE(RewriteLegendSections(kLegendKindCnf, shared.c_str()));
  EXPECT_TRUE(InTrail("N\xE3o posso alterar VELTRANOX.INI no caminho \"\\DUVRA\" \r\nporque pode existir"));
  Settings().link.transportChoice = 0;
}

TEST_F(LegendTablesTest, OverLongSectionIsRefusedBeforeAnythingIsSent) {
  SetTotalizers({{'+', "TROCO"}});
  WriteIni("[CNF]\r\nTROCO=05\r\nRECARGA=12\r\n");
  LoadLegendSections(ini_.c_str());
  Settings().options.insertLegends = 1;
  std::vector<char> buffer(kLegendSectionSize, '\0');
  // Leaves 100 bytes, terminator included, which is less than the fixed [CNF] header alone needs.
  const std::string filled(kLegendSectionSize - 100, 'x');
  std::memcpy(buffer.data(), filled.c_str(), filled.size() + 1);
  EXPECT_FALSE(BuildCnfSection(buffer.data(), buffer.size()));
  // A refused build leaves the caller's text as it was, with no half-written section behind it.
  EXPECT_EQ(filled, std::string(buffer.data()));
  // Insertion is on and RECARGA is missing in the printer, so a call would be expected. The space
  // check has to come first, or the printer would be given a name whose section cannot be written.
  EXPECT_TRUE(Driver().calls.empty());
  EXPECT_TRUE(InTrail("SEM ESPAÇO PARA INSERÇÃO DE PARÂMETROS"));

  // The same section fits a buffer with room and appends to its text.
  std::memcpy(buffer.data(), "texto\r\n\r\n\r\n", 12);
  ASSERT_TRUE(BuildCnfSection(buffer.data(), buffer.size()));
  // The three line ends after "texto" become two, so one blank line separates the sections however
  // many stood there before.
  EXPECT_EQ(std::string("texto\r\n\r\n") + kCnfHeader + "+TROCO= 05\r\nRECARGA= 12\r\n\r\n\r\n",
            std::string(buffer.data()));
}

// ---- missing names named in the printer

TEST_F(LegendTablesTest, MissingNamesAreInsertedWhenTheSettingAsks) {
  SetTotalizers({{'+', "TROCO"}});
  SetReports({"RELAT.GERENCIAL"});
  Settings().options.insertLegends = 1;
  // RETIRADA has no sign in the file and the printer needs one: number 29 makes it negative.
  // OCULTO is marked & and is therefore never sent.
  WriteIni(
      "[CNF]\r\nTROCO=05\r\n+RECARGA=12\r\nRETIRADA=29\r\n&OCULTO=08\r\n"
      "[GERENCIAL]\r\nVENDAS=02\r\n");
  EXPECT_EQ(1, CheckLegendConsistency(ini_.c_str()));
  // Each call sends the names the device holds plus one new name. The second call lacks RECARGA
  // because the device's table still holds TROCO alone after the first.
  const std::vector<std::string> expected = {
      "ProgramNonFiscalOperations(+TROCO,+RECARGA)",
      "ProgramNonFiscalOperations(+TROCO,-RETIRADA)",
      "ProgramManagementReportTitles(RELAT.GERENCIAL,VENDAS)",
  };
  EXPECT_EQ(expected, Driver().calls);
  EXPECT_TRUE(InTrail("Inserindo CNF:   \"+RECARGA\""));
  // The log shows the name as it stands in the file, without the minus sign that was sent.
  EXPECT_TRUE(InTrail("Inserindo CNF:   \"RETIRADA\""));
  EXPECT_TRUE(InTrail("Inserindo Relat Gerencial:   \"VENDAS\""));
  EXPECT_FALSE(InTrail("desabilitada"));
  EXPECT_FALSE(InTrail("OCULTO\""));
}

// The printer's refusal and a missing answer both end in -2, and the log tells them apart.
// LastError keeps the driver's own result, 30, while the message shows code 0005.
TEST_F(LegendTablesTest, RefusedInsertionLogsTheErrorAndShowsTheBox) {
  SetTotalizers({{'+', "TROCO"}});
  Settings().options.insertLegends = 1;
  WriteIni("[CNF]\r\nTROCO=05\r\nRECARGA=12\r\n");
  Driver().result = 30;  // table full
  EXPECT_EQ(-2, CheckLegendConsistency(ini_.c_str()));
  EXPECT_EQ(30, LastError);
  EXPECT_TRUE(InTrail("ERRO:  CODIGO 0005  =   ERRO-TABELA CHEIA"));
  EXPECT_TRUE(InTrail(
      "Inclusão de Totalizador CNF recusado\r\nInserindo CNF:   \"RECARGA\"\r\nERRO:  CODIGO 0005  =  "));

  ResetApiLogForTests();
  Driver().result = 400;  // a library code: the printer did not answer
  // RECARGA is still in the file after the first refusal, so a second check tries the insertion
  // again.
  EXPECT_EQ(-2, CheckLegendConsistency(ini_.c_str()));
  EXPECT_TRUE(InTrail("ERRO ECF   O F F:    DESLIGADO ?    CASO SOLTO ?    PORTA OCUPADA ?..."));
}

TEST_F(LegendTablesTest, DisabledNoticeIsKeptQuietByTheNameOperations) {
  SetTotalizers({{'+', "TROCO"}});
  WriteIni("[CNF]\r\nTROCO=05\r\nRECARGA=12\r\n");
  LoadLegendSections(ini_.c_str());
  // The same missing name raises the notice in SectionsAreRewrittenToTheirExactText; this flag
  // turns off the message and not the rewrite.
  LegendNoticeEnabled = 0;
  ASSERT_TRUE(RewriteLegendSections(kLegendKindCnf, ini_.c_str()));
  EXPECT_FALSE(InTrail("desabilitada"));
}

// ---- lookups

TEST_F(LegendTablesTest, NumbersOfNamesAndTags) {
  // Indices count from zero, so tag #5 gives 4, and 255 means none. The tag is the two characters
  // after a name padded to 13. Tag _8 is number 28: index 27 with a maximum of 30, but 255 with a
  // maximum of 20. The matrix rows use one character followed by FF, and neither kind reads the
  // other's tags.
  struct Case {
    bool matrix;
    std::string name;
    int32_t maximum;
    int32_t index;
  } const cases[] = {
      {false, "TROCO        #5", 30, 4},
      {false, "TROCO        -0", 30, 9},
      {false, "TROCO        _8", 30, 27},
      {false, "TROCO        #0", 30, 255},
      {false, "TROCO        _8", 20, 255},
      {false, "TROCO        _9", 30, 255},  // 29 has no tag
      {false, "SANGRIA", 30, 28},
      {false, "suprimento  ", 30, 29},
      {false, "TROCO", 30, 255},
      {true, std::string("TROCO        |\xFF", 15), 30, 4},
      {true, std::string("TROCO        !\xFF", 15), 30, 0},
      {true, std::string("TROCO        :\xFF", 15), 30, 15},
      {true, std::string("TROCO        [\xFF", 15), 30, 22},
      {true, "TROCO        #5", 30, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.matrix)
      SetMatrix();
    else
      SetMfd();
    EXPECT_EQ(c.index, LegendIndexOfName(c.name.c_str(), c.maximum));
    SetTotalizers({{'+', c.name}, {'&', c.name}});
    EXPECT_EQ(c.index, CnfLegendIndex(kLegendSourcePrinter, 0, c.maximum));
    // The same name marked & has no number, whatever its tag says.
    EXPECT_EQ(255, CnfLegendIndex(kLegendSourcePrinter, 1, c.maximum));
  }
}

TEST_F(LegendTablesTest, ReportNumbersAndTags) {
  SetReports({"RELAT.GERENCIAL", "PARÂMETROS ECF", "FECHA        #0", "FECHA        -0", "FECHA        _9",
              "OUTRO"});
  EXPECT_EQ(0, ReportLegendIndex(kLegendSourcePrinter, 0, 30));
  EXPECT_EQ(28, ReportLegendIndex(kLegendSourcePrinter, 1, 30));
  // Report tags differ from totalizer tags: #0 is number 10 here, index 9, while a totalizer's 10
  // is written -0.
  EXPECT_EQ(9, ReportLegendIndex(kLegendSourcePrinter, 2, 30));
  EXPECT_EQ(19, ReportLegendIndex(kLegendSourcePrinter, 3, 30));
  EXPECT_EQ(28, ReportLegendIndex(kLegendSourcePrinter, 4, 30));
  EXPECT_EQ(255, ReportLegendIndex(kLegendSourcePrinter, 5, 30));
  EXPECT_EQ(255, ReportLegendIndex(kLegendSourcePrinter, 9, 30));

  // The reverse direction: the sign gives the range, # up to 10, - for 11 to 20 and _ from 21, and
  // the digit is the number's last one. So 20 becomes -0 and 21 becomes _1. Numbers 1 and 30 have
  // no tag.
  struct Tag {
    int32_t number;
    const char* tag;  // null: none
  } const tags[] = {{1, nullptr}, {2, "#2"},  {10, "#0"}, {11, "-1"},
                    {20, "-0"},   {21, "_1"}, {29, "_9"}, {30, nullptr}};
  for (const Tag& t : tags) {
    char tag[2] = {'x', 'x'};
    EXPECT_EQ(t.tag != nullptr, MakeLegendIndexTag(t.number, tag)) << t.number;
    if (t.tag != nullptr) {
      // The tag is two characters without a terminator, so the length has to be given.
      EXPECT_EQ(std::string(t.tag), std::string(tag, 2));
    }
  }
  SetMatrix();
  char tag[2];
  EXPECT_FALSE(MakeLegendIndexTag(5, tag));
}

TEST_F(LegendTablesTest, CnfSlotsByNumberAndByName) {
  // Slots 0 to 6 in this order. SANGRIA appears under both signs, and TROCO twice under the same
  // one, to separate lookups that heed the sign from those that take the first match.
  SetTotalizers({{'+', "SANGRIA"},
                 {'-', "SANGRIA"},
                 {'+', "TROCO"},
                 {'+', "CONTA        #7"},
                 {'+', "TROCO"},
                 {'&', "OCULTO"},
                 {'+', "SUPRIMENTO"}});
  WriteIni("[CNF]\r\nTROCO=05\r\nOCULTO=09\r\n&OCULTO=00\r\n");
  LoadLegendSections(ini_.c_str());
  // The two failures differ: -1 is a number outside 1 to 30, -2 a valid number that no slot holds.
  EXPECT_EQ(-1, FindCnfSlot(0));
  EXPECT_EQ(-1, FindCnfSlot(31));
  EXPECT_EQ(2, FindCnfSlot(5));   // the file's name, untagged
  EXPECT_EQ(3, FindCnfSlot(7));   // the tag
  EXPECT_EQ(0, FindCnfSlot(29));  // no legend of 29: the first totalizer of that name
  EXPECT_EQ(6, FindCnfSlot(30));
  EXPECT_EQ(-2, FindCnfSlot(12));

  // Gives another slot with the same sign and name, so the two TROCO slots point at each other.
  // The +SANGRIA of slot 0 finds none, as the other SANGRIA is negative.
  EXPECT_EQ(4, FindCnfSlotByName(kLegendSourcePrinter, 2));
  EXPECT_EQ(2, FindCnfSlotByName(kLegendSourcePrinter, 4));
  EXPECT_EQ(-2, FindCnfSlotByName(kLegendSourcePrinter, 0));
  EXPECT_EQ(-1, FindCnfSlotByName(kLegendSourcePrinter, 30));

  EXPECT_EQ(4, CnfIndexOfSlot(kLegendSourcePrinter, 2, 30));
  EXPECT_EQ(6, CnfIndexOfSlot(kLegendSourcePrinter, 3, 30));
  // From slot to number the sign matters: the negative SANGRIA has 29, index 28, although
  // FindCnfSlot(29) above gives the positive one in slot 0.
  EXPECT_EQ(28, CnfIndexOfSlot(kLegendSourcePrinter, 1, 30));
  EXPECT_EQ(-1, CnfIndexOfSlot(kLegendSourcePrinter, 5, 30));  // not accessed
  EXPECT_EQ(-1, CnfIndexOfSlot(kLegendSourcePrinter, 12, 30));

  // Another parameter set, as kept with the document data.
  ParameterBlock other = Parameters();
  std::snprintf(other.nonFiscalTotalizers.entries[2].name, sizeof other.nonFiscalTotalizers.entries[2].name,
                "%s", "OUTRO");
  SetDocumentLegendParameters(&other);
  // Source 0 reads the document's parameter set, where slot 2 was renamed to OUTRO and so has no
  // number. The printer's own set still answers 4.
  EXPECT_EQ(-1, CnfIndexOfSlot(0, 2, 30));
  EXPECT_EQ(4, CnfIndexOfSlot(kLegendSourcePrinter, 2, 30));
  // The set is kept by pointer and "other" is local to this test, so it has to be withdrawn before
  // the test ends.
  SetDocumentLegendParameters(nullptr);
}

TEST_F(LegendTablesTest, OnlyASlotOfTheSameNameTakesAFileNumberByItsTag) {
  // Two conflicts between file and tag: 05 belongs to VENDA in the file and to CONTA by tag, while
  // 07 belongs to a name that fills two slots, one of them tagged.
  SetTotalizers({{'+', "VENDA"}, {'+', "CONTA        #5"}, {'+', "TROCO"}, {'+', "TROCO        #7"}});
  WriteIni("[CNF]\r\nVENDA=05\r\nTROCO=07\r\n");
  LoadLegendSections(ini_.c_str());
  struct Case {
    int32_t slot;
    int32_t index;   // CnfIndexOfSlot
    int32_t number;  // the number whose FindCnfSlot gives this slot, 0 none
  } const cases[] = {
      {0, 4, 5},   // VENDA: its file number; CONTA's tag #5 belongs to another name
      {2, -1, 0},  // TROCO: the TROCO tagged #7 takes 07
      {3, 6, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(c.index, CnfIndexOfSlot(kLegendSourcePrinter, c.slot, 30));
    if (c.number != 0) {
      EXPECT_EQ(c.slot, FindCnfSlot(c.number));
    }
  }

  SetReports({"VENDAS", "FECHA        #3"});
  WriteIni("[GERENCIAL]\r\nVENDAS=03\r\n");
  LoadLegendSections(ini_.c_str());
  // Reports behave differently here: VENDAS by the file and FECHA by its tag both report index 2,
  // while the lookup by number settles on the file's VENDAS in slot 0.
  EXPECT_EQ(2, ReportIndexOfSlot(kLegendSourcePrinter, 0, 30));
  EXPECT_EQ(0, FindReportSlot(3));
  EXPECT_EQ(2, ReportIndexOfSlot(kLegendSourcePrinter, 1, 30));
}

TEST_F(LegendTablesTest, ReportSlotsByNumber) {
  SetReports({"RELAT.GERENCIAL", "VENDAS", "FECHA        #3"});
  WriteIni("[GERENCIAL]\r\nvendas=02\r\nOUTRO=04\r\n");
  LoadLegendSections(ini_.c_str());
  EXPECT_EQ(1, FindReportSlot(2));
  EXPECT_EQ(2, FindReportSlot(3));
  EXPECT_EQ(-2, FindReportSlot(4));
  // Number 1 is refused as out of range, although slot 0 itself reports index 0 below. OUTRO is in
  // the file but not in the printer, hence -2 for number 4.
  EXPECT_EQ(-1, FindReportSlot(1));
  EXPECT_EQ(1, ReportIndexOfSlot(kLegendSourcePrinter, 1, 30));
  EXPECT_EQ(2, ReportIndexOfSlot(kLegendSourcePrinter, 2, 30));
  EXPECT_EQ(0, ReportIndexOfSlot(kLegendSourcePrinter, 0, 30));
  EXPECT_EQ(-1, ReportIndexOfSlot(kLegendSourcePrinter, 7, 30));
}

TEST_F(LegendTablesTest, SangriaAndSuprimentoNumbers) {
  // A legend is valid as long as the file does not give its name another number, so leaving it out
  // is fine. Sign matters for SUPRIMENTO: +SUPRIMENTO=06 makes it invalid, while -SUPRIMENTO=06 is
  // taken as a different name.
  struct Case {
    const char* ini;
    bool sangria;
    bool suprimento;
  } const cases[] = {
      {"[CNF]\r\n-SANGRIA=29\r\nSUPRIMENTO=30\r\n", true, true},
      {"[CNF]\r\n&SANGRIA=05\r\n", false, true},
      {"[CNF]\r\n+SUPRIMENTO=06\r\n", true, false},
      {"[CNF]\r\n-SUPRIMENTO=06\r\n", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    WriteIni(c.ini);
    LoadLegendSections(ini_.c_str());
    EXPECT_EQ(c.sangria, SangriaLegendValid());
    EXPECT_EQ(c.suprimento, SuprimentoLegendValid());
  }
}

TEST_F(LegendTablesTest, SectionTextSearch) {
  const char text[] = "[Sistema]\r\nLog=S\r\n\r\n  [cnf]\r\nA=01\r\n";
  char before[64] = "x";
  // The position is the start of the line holding the heading, 11 + 7 + 2 = 20, before its two
  // leading blanks. Case is ignored, and the text ahead of the heading is appended to what the
  // buffer already holds.
  EXPECT_EQ(20, FindInSectionText(before, sizeof before, text, "[CNF]"));
  EXPECT_STREQ("x[Sistema]\r\nLog=S\r\n\r\n", before);
  EXPECT_EQ(-1, FindInSectionText(nullptr, 0, text, "[GERENCIAL]"));
  char small[8] = "";
  EXPECT_EQ(20, FindInSectionText(small, sizeof small, text, "[CNF]"));
  // The copy is cut to seven characters and a terminator, while the returned position stays the
  // same.
  EXPECT_STREQ("[Sistem", small);
}

TEST_F(LegendTablesTest, CashPaymentNameAndAutomaticZLine) {
  PaymentMethodTable& forms = Parameters().paymentMethods;
  std::memset(&forms, 0, sizeof forms);
  // With no payment methods a fixed name is returned, so the caller always has a text to use.
  EXPECT_STREQ("DINHEIRO", CashPaymentName());
  std::snprintf(forms.entries[0].name, sizeof forms.entries[0].name, "%s", "CARTAO");
  std::snprintf(forms.entries[1].name, sizeof forms.entries[1].name, "%s", "Dinheiro");
  forms.count = 1;
  // Entry 1 is already filled in, but count is 1, so it must not be seen; without a cash entry the
  // first method is returned. Once count is 2, "Dinheiro" is found whatever its case and wins over
  // the first.
  EXPECT_STREQ("CARTAO", CashPaymentName());
  forms.count = 2;
  EXPECT_STREQ("Dinheiro", CashPaymentName());
  LogAutomaticZ();
  EXPECT_TRUE(InTrail("Emiss\xE3o autom\xE1tica da REDU\xC7\xC3O Z-conforme parametriza\xE7\xE3o"));
}

TEST_F(LegendTablesTest, FitsTheLoaderSeam) {
  // Starts from the current services and replaces one pointer, so the others stay as they are. The
  // assignment also proves at compile time that the check has the signature the loader calls.
  LoaderServices services = CurrentLoaderServices();
  services.checkLegends = &CheckLegendConsistency;
  SetLoaderServices(services);
  SetTotalizers({{'+', "TROCO        #5"}});
  SetReports({"RELAT.GERENCIAL"});
  WriteIni("[CNF]\r\n");
  EXPECT_EQ(1, CurrentLoaderServices().checkLegends(ini_.c_str()));
  // The services are global and outlive the test, so the pointer is cleared again.
  services.checkLegends = nullptr;
  SetLoaderServices(services);
}

}  // namespace
