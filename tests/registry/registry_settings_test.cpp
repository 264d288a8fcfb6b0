// Registry settings store: the texts written back for every value, the reading rules and their
// log lines, the loader's flags, the directory check and a key that cannot be written.
#include "registry/registry_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/startup_loader.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "protocol/mfd_protocol.h"
#include "support/api_log.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// Every label the fixture deletes before and after a test, the two older spellings included. A
// label that a test writes but that is not listed here would survive into the next test, where the
// loader would read it instead of the setting made in SetUp.
const char* const kAllLabels[] = {
    kRegPath,           kRegPathMfd,        kRegDaylightSaving,   kRegLog,           kRegSpy,
    kRegDailyLog,       kRegAutoZ,          kRegApplicationId,    kRegCupomMania,    kRegCupomManiaOld,
    kRegCupomManiaText, kRegMinasLegal,     kRegMinasLegalText,   kRegParaibaLegal,  kRegParaibaLegalOld,
    kRegParaibaLegalText, kRegNotaLegal,    kRegParanaLegal,      kRegParanaLegalText, kRegSignWithEad,
    kRegRfd,            kRegSpeed115200,    kRegDrawer,           kRegDrawerControl, kRegFastText,
    kRegConnectBack,
};

// Turns a failed read into the text "(absent)", so an expectation can tell a deleted value from
// one stored as an empty string.
std::string Value(const char* label) {
  char buffer[600];
  return ReadRegistryValue(label, buffer, 512) ? std::string(buffer) : std::string("(absent)");
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Takes the place of the loader's data file refresh, so applying settings in these tests does no
// work beyond the registry and the paths.
void NoDataFiles() {}

class RegistrySettingsTest : public ::testing::Test {
 protected:
  // Gives each test the same start: no stored values, an empty log and known settings. With
  // nothing stored the loader falls back on these settings, so the texts expected in the
  // write-back test follow directly from the numbers set here. The log is reset after the
  // deletions, so the trail begins with the test's own actions.
  void SetUp() override {
    LoaderServices services{};
    services.refreshDataFiles = NoDataFiles;
    SetLoaderServices(services);
    for (const char* label : kAllLabels) DeleteRegistryValue(label);
    ResetApiLogForTests();
    Settings().logs.logMode = 0;
    Settings().logs.logDaily = 0;
    Settings().logs.spyLogFlag = 0;
    Settings().options.daylightSavingSetting = -1;
    Settings().options.autoZFlag = 0;
    std::strcpy(Settings().options.applicationId, "PDV 1");
    // Filled by position: Cupom Mania, Minas, Paraiba, Nota, Parana. The values 2, 1, 2, 0, 1 are
    // written back as "2", "Sim", "2", "N\xE3o", "Sim".
    Settings().programmes.consumerProgramFlags = ConsumerProgrammes{2, 1, 2, 0, 1};
    std::strcpy(Settings().programmes.cupomManiaText, "MANIA");
    std::strcpy(Settings().programmes.minasLegalText, "MINAS");
    std::strcpy(Settings().programmes.paraibaLegalText, "PARAIBA");
    std::strcpy(Settings().programmes.paranaLegalText, "PARANA");
    Settings().options.signWithEad = 1;
    Settings().options.rfdEnabled = 0;
    Settings().link.speed115200 = 1;
    // The sense is inverted against the registry: 0 here is stored as "Sim" under the drawer
    // label, and a stored "N" sets the flag to 1.
    Settings().options.drawerDisabled = 0;
    Settings().options.drawerControl = 1;
    Settings().link.fastText = 0;
    Settings().options.connectBack = 1;
    std::strcpy(Settings().paths.baseDirectory, "C:\\DUVRA\\");
    // The trailing backslash is the form in which the loader keeps a path, so the text written
    // back equals this string exactly.
    dataPath_ = root_.Path("dados") + "\\";
    mfdPath_ = root_.Path("mfd") + "\\";
    std::strcpy(Settings().paths.dataPath, dataPath_.c_str());
    std::strcpy(Settings().paths.mfdDataPath, mfdPath_.c_str());
  }
  // Puts empty services back so that the stub does not stay installed for tests outside this
  // fixture. The members are still alive here, which the deletions need where the hive is a file
  // below root_.
  void TearDown() override {
    SetLoaderServices(LoaderServices{});
    for (const char* label : kAllLabels) DeleteRegistryValue(label);
  }

  testlib::TempRoot root_;
  std::string dataPath_;
  std::string mfdPath_;

 private:
  testlib::SettingsScope settings_;
};

// Nothing is stored at first, so each text comes from a setting made in SetUp. The labels are
// spelled out instead of using the constants, so a changed constant fails here. The accented
// letters are single bytes; a hex escape takes in every hex digit after it, so a letter from a to
// f directly behind one would need a split literal.
TEST_F(RegistrySettingsTest, WriteBackStoresTheTextOfEveryValue) {
  ASSERT_TRUE(ApplyRegistrySettings(nullptr));
  const struct {
    const char* label;
    std::string text;
  } expected[] = {
      {"Path:", dataPath_},
      {"PathMFD (Se for consolidar usar dir da REDE):", mfdPath_},
      {"Ver\xE3o (Sim/N\xE3o):", "N\xE3o"},
      {"Log (Sim/N\xE3o):", "N\xE3o"},
      {"Espiao (Sim/N\xE3o):", "N\xE3o"},
      {"Log Diario (Sim/N\xE3o):", "N\xE3o"},
      {"ZAutom\xE1tico (Sim/N\xE3o):", "N\xE3o"},
      {"ID Aplicativo:", "PDV 1"},
      {"Cupom MANIA (Sim/N\xE3o/2):", "2"},
      {"Mensagem Cupom Mania:", "MANIA"},
      {"Minas Legal (Sim/N\xE3o):", "Sim"},
      {"Mensagem Minas Legal:", "MINAS"},
      {"Paraiba Legal (Sim/N\xE3o):", "2"},
      {"Mensagem Paraiba Legal:", "PARAIBA"},
      {"NOTA Legal (Sim/N\xE3o):", "N\xE3o"},
      {"Paran\xE1 Legal (Sim/N\xE3o):", "Sim"},
      {"Mensagem Paran\xE1 Legal:", "PARANA"},
      {"Assinar EAD (Sim/N\xE3o):", "Sim"},
      {"RFD (Sim/N\xE3o):", "N\xE3o"},
      {"Velocidade 115200 (Sim/N\xE3o):", "Sim"},
      {"Gaveta (Sim/N\xE3o):", "Sim"},
      {"Controla Gaveta (Sim/N\xE3o):", "Sim"},
      {"Texto R\xE1pido (Sim/N\xE3o):", "N\xE3o"},
      {"Conecta Back (Sim/N\xE3o):", "Sim"},
  };
  for (const auto& e : expected) EXPECT_EQ(e.text, Value(e.label)) << e.label;
  platform::RegistryKey key;
  // Only the backslash separates registry keys, so "LIAISON/K" is one key name with a slash in it,
  // not two levels.
  ASSERT_EQ(platform::RegistryStatus::Ok, key.Open(platform::RegistryRoot::LocalMachine,
                                                   "Software\\DUVRA\\ECF\\LIAISON/K", platform::RegistryAccess::Read));
  char description[64];
  ASSERT_EQ(platform::RegistryStatus::Ok, key.QueryString(nullptr, description, sizeof description));
  EXPECT_STREQ("Par\xE2metros da DLL/ECF", description);
  // The next run reads them back: daylight saving not managed has become "off".
  ASSERT_TRUE(ApplyRegistrySettings(nullptr));
  // The -1 was written as "N\xE3o", which reads as 0, so it does not survive a round trip.
  EXPECT_EQ(0, Settings().options.daylightSavingSetting);
}

// The off text differs by value: Paraiba and Parana use "Nao" without the accent, the others
// "N\xE3o". Making them uniform would change what is stored. The single 2 sits in the fourth
// place, Nota Legal.
TEST_F(RegistrySettingsTest, OffTextsOfTheProgrammeValues) {
  Settings().programmes.consumerProgramFlags = ConsumerProgrammes{0, 0, 0, 2, 0};
  ASSERT_TRUE(ApplyRegistrySettings(nullptr));
  EXPECT_EQ("N\xE3o", Value(kRegCupomMania));
  EXPECT_EQ("N\xE3o", Value(kRegMinasLegal));
  EXPECT_EQ("Nao", Value(kRegParaibaLegal));
  EXPECT_EQ("2", Value(kRegNotaLegal));
  EXPECT_EQ("Nao", Value(kRegParanaLegal));
}

// A reader gives 1, 0 or -1, where -1 means no usable value. An unknown single letter such as "x"
// counts as 0, but an empty text or the four characters "Sim1" give -1, the same as a missing
// value.
TEST_F(RegistrySettingsTest, FlagReaders) {
  EXPECT_EQ(-1, RegistryLogFlag());
  const struct {
    const char* text;
    int32_t flag;
  } cases[] = {{"Sim", 1}, {"S", 1}, {"1", 1}, {"s", 1}, {"N\xE3o", 0}, {"N", 0}, {"0", 0}, {"x", 0}, {"", -1},
               {"Sim1", -1}};
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteRegistryValue(kRegLog, c.text));
    EXPECT_EQ(c.flag, RegistryLogFlag()) << c.text;
  }
  // The log label still holds "Sim1" from the last row, which reads as -1, so none of these three
  // readers could pass by looking at that label.
  ASSERT_TRUE(WriteRegistryValue(kRegSpy, "S"));
  ASSERT_TRUE(WriteRegistryValue(kRegDailyLog, "N"));
  ASSERT_TRUE(WriteRegistryValue(kRegSpeed115200, "1"));
  EXPECT_EQ(1, RegistrySpyFlag());
  EXPECT_EQ(0, RegistryDailyLogFlag());
  EXPECT_EQ(1, RegistrySpeedFlag());
}

// Stores raw texts first, then applies them once and checks three results: the settings, the
// normalised registry texts and the log lines.
TEST_F(RegistrySettingsTest, ReadingRulesAndTheirLines) {
  ASSERT_TRUE(WriteRegistryValue(kRegLog, "Sim"));
  ASSERT_TRUE(WriteRegistryValue(kRegDailyLog, "S"));
  ASSERT_TRUE(WriteRegistryValue(kRegCupomManiaOld, "Sim"));
  ASSERT_TRUE(WriteRegistryValue(kRegCupomMania, "02"));
  ASSERT_TRUE(WriteRegistryValue(kRegParaibaLegalOld, "2"));
  ASSERT_TRUE(WriteRegistryValue(kRegParaibaLegal, "Sim"));
  ASSERT_TRUE(WriteRegistryValue(kRegNotaLegal, "02"));
  ASSERT_TRUE(WriteRegistryValue(kRegCupomManiaText, "   "));
  ASSERT_TRUE(WriteRegistryValue(kRegParanaLegalText, "  NOTA PR  "));
  ASSERT_TRUE(WriteRegistryValue(kRegDrawer, "N"));
  ASSERT_TRUE(WriteRegistryValue(kRegApplicationId, "LOJA 9"));
  ASSERT_TRUE(ApplyRegistrySettings(nullptr));
  EXPECT_EQ(1, Settings().logs.logMode);
  EXPECT_EQ(1, Settings().logs.logDaily);
  EXPECT_EQ(1, Settings().logs.spyLogFlag);  // the daily log turns the size limit off
  // The current label's "02" decides here, not the older label's "Sim"; the older value is still
  // removed. Paraiba goes the other way: its older "2" replaces the current "Sim".
  EXPECT_EQ(2, Settings().programmes.consumerProgramFlags.cupomMania);
  EXPECT_EQ("(absent)", Value(kRegCupomManiaOld));
  // The older Paraiba value is taken over and deleted.
  EXPECT_EQ(2, Settings().programmes.consumerProgramFlags.paraibaLegal);
  EXPECT_EQ("(absent)", Value(kRegParaibaLegalOld));
  EXPECT_EQ("2", Value(kRegParaibaLegal));
  // The same "02" that gives 2 for Cupom Mania gives 0 for Nota Legal, so the two values do not
  // share one parsing rule.
  EXPECT_EQ(0, Settings().programmes.consumerProgramFlags.notaLegal);
  // A message of blanks only is replaced by the built-in text, not by the "MANIA" set before. The
  // Parana message below is merely trimmed at both ends.
  EXPECT_STREQ("CUPOM MANIA, CONCORRA A PR\xCAMIOS|ENVIE SMS P/ 6789:", Settings().programmes.cupomManiaText);
  EXPECT_STREQ("NOTA PR", Settings().programmes.paranaLegalText);
  EXPECT_EQ(1, Settings().options.drawerDisabled);
  EXPECT_STREQ("LOJA 9", Settings().options.applicationId);
  std::string trail = LogTrail;
  EXPECT_TRUE(Contains(trail, "LEITURA DO REGISTRY LOG: Sim !!!"));
  // Nothing was stored for this label, so the read text is empty and two spaces meet before the
  // marks.
  EXPECT_TRUE(Contains(trail, "LEITURA DO REGISTRY Espiao:  !!!"));
  EXPECT_TRUE(Contains(trail, "LEITURA DO REGISTRY Log Diario: S !!!"));
  EXPECT_TRUE(Contains(trail, "LEITURA DO REGISTRY CUPOM MANIA: 02 !!!"));
  EXPECT_TRUE(Contains(trail, "LEITURA DO REGISTRY Gaveta: N !!!"));
  // The read line shows the raw "N", the write line the normalised word after two spaces.
  EXPECT_TRUE(Contains(trail, "GRAVA\xC7\xC3O ok REGISTRY Gaveta:  N\xE3o !!!"));
  EXPECT_TRUE(Contains(trail, "GRAVA\xC7\xC3O ok REGISTRY MENSAGEM DO PARANA LEGAL:  NOTA PR !!!"));
}

// The label argument filters the log only. RFD is still read from "S", set to 1 and rewritten as
// "Sim" without a line.
TEST_F(RegistrySettingsTest, LabelSelectsTheLinesButEveryValueIsWritten) {
  ASSERT_TRUE(WriteRegistryValue(kRegDrawer, "S"));
  ASSERT_TRUE(WriteRegistryValue(kRegRfd, "S"));
  ResetApiLogForTests();
  ASSERT_TRUE(ApplyRegistrySettings(kRegDrawer));
  EXPECT_EQ(1, Settings().options.rfdEnabled);
  // Compares the whole trail, so one extra line from another value would fail.
  EXPECT_STREQ("LEITURA DO REGISTRY Gaveta: S !!!\r\nGRAVA\xC7\xC3O ok REGISTRY Gaveta:  Sim !!!\r\n", LogTrail);
  EXPECT_EQ("Sim", Value(kRegRfd));
  EXPECT_EQ("Sim", Value(kRegConnectBack));
}

TEST_F(RegistrySettingsTest, PathValues) {
  // Has no trailing backslash and is not created by the test: the loader must append the one and
  // create the other.
  std::string accepted = root_.Path("novo\\dados");
  ASSERT_TRUE(WriteRegistryValue(kRegPath, accepted.c_str()));
  ASSERT_TRUE(ApplyRegistrySettings(kRegPath));
  EXPECT_EQ(accepted + "\\", std::string(Settings().paths.dataPath));
  EXPECT_EQ(accepted + "\\RETORNO.TXT", std::string(Settings().paths.resultFilePath));
  // This stem follows the base directory, while the result file above follows the new data path.
  EXPECT_STREQ("C:\\DUVRA\\DUVRAZ.", Settings().paths.reductionFileStem);
  EXPECT_TRUE(platform::PathIsDirectory(accepted.c_str()));
  std::string trail = LogTrail;
  EXPECT_TRUE(Contains(trail, "LEITURA DO REGISTRY PATH: " + accepted + " !!!"));
  EXPECT_TRUE(Contains(trail, "DIRET\xD3RIO DO LOG SER\xC1 \"  C:\\DUVRA  \"!!!"));
  EXPECT_TRUE(Contains(trail, "GRAVA\xC7\xC3O ok REGISTRY PATH:  " + accepted + "\\ !!!"));

  // 260 characters: refused, logged, the setting kept.
  std::string tooLong = "C:\\" + std::string(257, 'p');
  ASSERT_TRUE(WriteRegistryValue(kRegPath, tooLong.c_str()));
  ResetApiLogForTests();
  ASSERT_TRUE(ApplyRegistrySettings(kRegPath));
  EXPECT_EQ(accepted + "\\", std::string(Settings().paths.dataPath));
  EXPECT_TRUE(Contains(LogTrail, "ERRO: LEITURA DO REGISTRY PATH - FORMATO INCORRETO: " + tooLong.substr(0, 300) + " !!!"));
}

TEST(ValidateWorkPathTest, ProbesWithoutTouchingTheUsersFiles) {
  testlib::TempRoot root;
  std::string directory = root.Path("loja\\dados");
  ASSERT_TRUE(testlib::WriteWholeFile(directory + "\\teste.txt", "do usuario"));
  EXPECT_TRUE(ValidateWorkPath(directory.c_str()));
  EXPECT_EQ("do usuario", testlib::ReadWholeFile(directory + "\\teste.txt"));
  // Only the user's own file may be listed, so anything the check wrote has to be gone again.
  std::vector<platform::FoundFile> left = platform::FindFiles((directory + "\\*").c_str());
  ASSERT_EQ(1u, left.size());
  EXPECT_EQ("teste.txt", left[0].name);
  // A new directory is created.
  std::string fresh = root.Path("nova\\pasta");
  EXPECT_TRUE(ValidateWorkPath(fresh.c_str()));
  EXPECT_TRUE(platform::PathIsDirectory(fresh.c_str()));
  EXPECT_FALSE(ValidateWorkPath(""));
  EXPECT_FALSE(ValidateWorkPath(std::string(260, 'a').c_str()));
  EXPECT_FALSE(ValidateWorkPath(nullptr));
}

#ifndef _WIN32
// A hive without write rights: every write fails with its error line, reads still work.
TEST_F(RegistrySettingsTest, ReadOnlyStoreGivesTheFailureLines) {
  // Stored while the hive is still writable; the rights are given back at the end, before TearDown
  // deletes the labels.
  ASSERT_TRUE(WriteRegistryValue(kRegRfd, "S"));
  std::string hive = root_.HostDirectory() + "/registry/hklm.reg";
  ASSERT_EQ(0, ::chmod(hive.c_str(), 0444));
  ResetApiLogForTests();
  EXPECT_FALSE(ApplyRegistrySettings(nullptr));
  EXPECT_EQ(1, Settings().options.rfdEnabled);
  EXPECT_EQ(1, RegistryLogFlag() == -1 ? 1 : 0);
  // Still the raw "S": the rewrite to "Sim" failed although the setting was read as 1.
  EXPECT_EQ("S", Value(kRegRfd));
  std::string trail = LogTrail;
  EXPECT_TRUE(Contains(trail, "ERRO: GRAVA\xC7\xC3O REGISTRY RFD:  Sim !!!"));
  // The failure line spells this name "Gaverta", unlike the "Gaveta" of the success line, and the
  // match is exact. The three lines together show that one failed write does not stop the later
  // ones.
  EXPECT_TRUE(Contains(trail, "ERRO: GRAVA\xC7\xC3O REGISTRY Gaverta:  Sim !!!"));
  EXPECT_TRUE(Contains(trail, "ERRO: GRAVA\xC7\xC3O REGISTRY Conecta Back:  Sim !!!"));
  EXPECT_FALSE(Contains(trail, "GRAVA\xC7\xC3O ok"));
  ::chmod(hive.c_str(), 0644);
}
#endif

}  // namespace
