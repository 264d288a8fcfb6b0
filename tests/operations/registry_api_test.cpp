// The registry API: each change by its short key leaves its text in the store, the next load
// reads it back into the run-time settings, and the report answers the run-time value; the
// defaults, the key rules and the refusals with their log lines. Natively against the file
// store, under Wine against the registry.
#include "operations/settings/registry_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "frame/result_mapping.h"
#include "frame/startup_loader.h"
#include "operations/sale/sale_document_core.h"
#include "registry/registry_settings.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

// The store labels that SetUp and TearDown delete. A test that writes a label not listed here
// would leave its value for the next test and, under Wine, in the registry, so a new key has to be
// added here too.
const char* const kLabels[] = {
    kRegPath,
    kRegPathMfd,
    kRegDaylightSaving,
    kRegLog,
    kRegSpy,
    kRegDailyLog,
    kRegAutoZ,
    kRegApplicationId,
    kRegCupomMania,
    kRegCupomManiaOld,
    kRegCupomManiaText,
    kRegMinasLegal,
    kRegMinasLegalText,
    kRegParaibaLegal,
    kRegParaibaLegalOld,
    kRegParaibaLegalText,
    kRegNotaLegal,
    kRegParanaLegal,
    kRegParanaLegalText,
    kRegSignWithEad,
    kRegRfd,
    kRegSpeed115200,
    kRegDrawer,
    kRegDrawerControl,
    kRegFastText,
    kRegConnectBack,
};

// Answers "(absent)" for a label the store does not hold, which keeps a missing value apart from
// one stored as an empty text. The size passed is 512, less than the buffer's 600 bytes.
std::string Stored(const char* label) {
  char buffer[600];
  return ReadRegistryValue(label, buffer, 512) ? std::string(buffer) : std::string("(absent)");
}

// Takes the place of the loader's data file refresh, so that loading the settings in these tests
// does no work on data files.
void NoDataFiles() {}

// Fills with blanks up to the width: the 14 characters of "LOJA 7 CAIXA 2" get 28 blanks to reach
// 42. The text must not be longer than the width, because the unsigned subtraction would wrap to a
// huge count.
std::string Padded(const std::string& text, size_t width) {
  return text + std::string(width - text.size(), ' ');
}

// Gives each test an empty store, initial run-time settings and paths under a temporary root. The
// helpers follow a change along its way: Stored reads the text left in the store, LoadAgain turns
// it into settings, and Report asks for the run-time value.
class RegistryApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoaderServices services{};
    services.refreshDataFiles = NoDataFiles;
    SetLoaderServices(services);
    // Deleted before the test as well as after it, since a run that was broken off may have left
    // values behind.
    for (const char* label : kLabels) DeleteRegistryValue(label);
    ResetApiLogForTests();
    ResetResultMappingForTests();
    // Has to come before the paths and the identification below, which it would otherwise wipe.
    Settings() = ProcessSettings{};
    std::strcpy(Settings().paths.baseDirectory, "C:\\DUVRA\\");
    dataPath_ = root_.Path("dados") + "\\";
    // The data paths are kept with their final backslash, the form in which the path operations
    // store them.
    std::strcpy(Settings().paths.dataPath, dataPath_.c_str());
    std::strcpy(Settings().paths.mfdDataPath, (root_.Path("mfd") + "\\").c_str());
    // The text that Registry_AplMensagem2 adds to: "SEGUNDA" makes it "PDV 1 SEGUNDA".
    std::strcpy(Settings().options.applicationId, "PDV 1");
    // Report reads its answer as a C string, so the terminating NUL must be on unless a test
    // switches it off.
    g_nulTerminateOutputs = 1;
  }
  void TearDown() override {
    SetLoaderServices(LoaderServices{});
    // Leaves none of the listed labels in the store, which outlives the process when it is the
    // registry.
    for (const char* label : kLabels) DeleteRegistryValue(label);
    g_nulTerminateOutputs = 1;
  }

  // What a fresh start reads: the run-time settings back to their initial values, then the store.
  void LoadAgain() {
    // Without this reset a check after the load could pass on the value the change itself left in
    // memory, even if the store held nothing. The base directory is set again because the reset
    // clears it as well.
    Settings() = ProcessSettings{};
    std::strcpy(Settings().paths.baseDirectory, "C:\\DUVRA\\");
    ApplyRegistrySettings(nullptr);
  }

  // Asks for a key that must be answered with 1; the tests of refused keys call the operation
  // directly instead.
  std::string Report(const char* key) {
    char answer[300];
    // Bytes the query does not write stay '#', so a missing NUL shows as trailing '#' in the
    // comparison, and the NUL in the last byte keeps the string inside the array.
    std::memset(answer, '#', sizeof answer);
    answer[sizeof answer - 1] = '\0';
    EXPECT_EQ(1, Registry_RetornaValor("x", key, answer)) << key;
    return answer;
  }

  testlib::TempRoot root_;
  std::string dataPath_;

 private:
  testlib::SettingsScope settings_;
};

TEST_F(RegistryApiTest, EachChangeIsStoredReadBackByTheNextLoadAndReported) {
  // SetUp and LoadAgain assign into the same settings object, so this reference, which the lambdas
  // capture, stays valid and shows the new values.
  const ProcessSettings& s = Settings();
  // Each row follows one value through its three forms: the text in the store, the run-time field
  // and the reported text. "Sim" becomes 1 and is reported as "1". The drawer is kept inverted:
  // "N\xE3o" sets drawerDisabled to 1, yet the report is "0".
  const struct {
    const char* what;
    std::function<int32_t()> change;
    // Written out as text instead of through the kReg constants, so a changed constant would make
    // the row fail.
    const char* label;
    std::string stored;
    std::function<bool()> loaded;
    const char* reportKey;
    std::string reported;
  } cases[] = {
      {"ZAutomatica S", [] { return Registry_ZAutomatica("S"); }, "ZAutom\xE1tico (Sim/N\xE3o):", "Sim",
       [&] { return s.options.autoZFlag == 1; }, "ZAut", "1"},
      {"Verao 1", [] { return Registry_Verao("1"); }, "Ver\xE3o (Sim/N\xE3o):", "Sim",
       [&] { return s.options.daylightSavingSetting == 1; }, "Verao", "1"},
      {"Log n", [] { return Registry_Log("n"); }, "Log (Sim/N\xE3o):", "N\xE3o",
       [&] { return s.logs.logMode == 0; }, "Log", "0"},
      {"LogDiario S switches the daily log", [] { return Registry_LogDiario("S"); },
       "Log Diario (Sim/N\xE3o):", "Sim", [&] { return s.logs.logDaily == 1 && s.logs.logMode == 0; }, "LogD",
       "1"},
      {"Espiao 1", [] { return Registry_Espiao("1"); }, "Espiao (Sim/N\xE3o):", "Sim",
       [&] { return s.logs.spyLogFlag != 0; }, "Esp", "1"},
      {"AplMensagem1", [] { return Registry_AplMensagem1("LOJA 7 CAIXA 2"); }, "ID Aplicativo:",
       "LOJA 7 CAIXA 2", [&] { return std::string(s.options.applicationId) == "LOJA 7 CAIXA 2"; }, "Aplic",
       Padded("LOJA 7 CAIXA 2", 42)},
      {"AplMensagem2 adds after a blank", [] { return Registry_AplMensagem2("SEGUNDA"); }, "ID Aplicativo:",
       "PDV 1 SEGUNDA", [&] { return std::string(s.options.applicationId) == "PDV 1 SEGUNDA"; }, "Apl",
       Padded("PDV 1 SEGUNDA", 42)},
      // "2  " is written, and the store's write-back of the settings leaves its own "2".
      {"CupomMania X2", [] { return Registry_CupomMania("X2"); }, "Cupom MANIA (Sim/N\xE3o/2):", "2",
       [&] { return s.programmes.consumerProgramFlags.cupomMania == 2; }, "MANIA", "2"},
      {"CupomMania 1", [] { return Registry_CupomMania("1"); }, "Cupom MANIA (Sim/N\xE3o/2):", "Sim",
       [&] { return s.programmes.consumerProgramFlags.cupomMania == 1; }, "MANIA", "1"},
      {"CupomMania empty", [] { return Registry_CupomMania(""); }, "Cupom MANIA (Sim/N\xE3o/2):", "N\xE3o",
       [&] { return s.programmes.consumerProgramFlags.cupomMania == 0; }, "MANIA", "0"},
      {"MensagemMania <b>", [] { return Registry_MensagemMania("<b>"); },
       "Mensagem Cupom Mania:", "<b>CUPOM MANIA, CONCORRA A PR\xCAMIOS|ENVIE SMS P/ 6789:",
       [&] {
         // An argument of just "<b>" stores the default text with the tag in front. Cupom Mania
         // keeps the tag in lower case, while the Paraiba row expects "<B>".
         return std::string(s.programmes.cupomManiaText) ==
                "<b>CUPOM MANIA, CONCORRA A PR\xCAMIOS|ENVIE SMS P/ 6789:";
       },
       "MensMania", "<b>CUPOM MANIA, CONCORRA A PR\xCAMIOS|ENVIE SMS P/ 6789:"},
      {"MinasLegal S", [] { return Registry_MinasLegal("S"); }, "Minas Legal (Sim/N\xE3o):", "Sim",
       [&] { return s.programmes.consumerProgramFlags.minasLegal == 1; }, "LEGAL", "1"},
      {"MensagemLegal empty", [] { return Registry_MensagemLegal(nullptr); }, "Mensagem Minas Legal:",
       "MINAS LEGAL:", [&] { return std::string(s.programmes.minasLegalText) == "MINAS LEGAL:"; },
       "MensLegal", "MINAS LEGAL:"},
      {"ParaibaLegal 2", [] { return Registry_ParaibaLegal("2"); }, "Paraiba Legal (Sim/N\xE3o):", "2",
       [&] { return s.programmes.consumerProgramFlags.paraibaLegal == 2; }, "PBLEGAL", "2"},
      {"MensagemParaibaLegal <b>", [] { return Registry_MensagemParaibaLegal(" <b> "); },
       "Mensagem Paraiba Legal:",
       "<B>PARA\xCD"
       "BA LEGAL-RECEITA CIDAD\xC3|TORPEDO PREMIADO:",
       [&] {
         // The literal is split after \xCD because a hex escape takes in all hex digits that
         // follow, and the B and A of "BA" are such digits.
         return std::string(s.programmes.paraibaLegalText) ==
                "<B>PARA\xCD"
                "BA LEGAL-RECEITA CIDAD\xC3|TORPEDO PREMIADO:";
       },
       "MensPBLegal",
       "<B>PARA\xCD"
       "BA LEGAL-RECEITA CIDAD\xC3|TORPEDO PREMIADO:"},
      {"NotaLegal 2", [] { return Registry_NotaLegal("2"); }, "NOTA Legal (Sim/N\xE3o):", "2",
       [&] { return s.programmes.consumerProgramFlags.notaLegal == 2; }, "NOTALEGAL", "2"},
      {"ParanaLegal 2 is off", [] { return Registry_ParanaLegal("2"); }, "Paran\xE1 Legal (Sim/N\xE3o):",
       "Nao", [&] { return s.programmes.consumerProgramFlags.paranaLegal == 0; }, "PRLEGAL", "0"},
      {"ParanaLegal S", [] { return Registry_ParanaLegal("S"); }, "Paran\xE1 Legal (Sim/N\xE3o):", "Sim",
       [&] { return s.programmes.consumerProgramFlags.paranaLegal == 1; }, "PRLEGAL", "1"},
      {"MensagemParanaLegal", [] { return Registry_MensagemParanaLegal("  NOTA PR  "); },
       "Mensagem Paran\xE1 Legal:", "NOTA PR",
       [&] { return std::string(s.programmes.paranaLegalText) == "NOTA PR"; }, "MensPRLegal", "NOTA PR"},
      {"AssinarEAD S", [] { return Registry_AssinarEAD("S"); }, "Assinar EAD (Sim/N\xE3o):", "Sim",
       [&] { return s.options.signWithEad == 1; }, "Assinar", "1"},
      {"RFD 0", [] { return Registry_RFD("0"); }, "RFD (Sim/N\xE3o):", "N\xE3o",
       [&] { return s.options.rfdEnabled == 0; }, "RFD", "0"},
      {"Gaveta N", [] { return Registry_Gaveta("N"); }, "Gaveta (Sim/N\xE3o):", "N\xE3o",
       [&] { return s.options.drawerDisabled == 1; }, "Gaveta", "0"},
      {"ControlaGaveta empty is on", [] { return Registry_ControlaGaveta(""); },
       "Controla Gaveta (Sim/N\xE3o):", "Sim", [&] { return s.options.drawerControl == 1; }, "GAV2", "1"},
      {"TextoRapido s", [] { return Registry_TextoRapido("s"); }, "Texto R\xE1pido (Sim/N\xE3o):", "Sim",
       [&] { return s.link.fastText == 1; }, "RAPIDO", "1"},
      {"ConectaBack 1", [] { return Registry_ConectaBack("1"); }, "Conecta Back (Sim/N\xE3o):", "Sim",
       [&] { return s.options.connectBack == 1; }, "back", "1"},
      {"Veloc115200 without a device", [] { return Registry_Veloc115200("S"); },
       "Velocidade 115200 (Sim/N\xE3o):", "Sim", [&] { return s.link.speed115200 == 1; }, "115200", "1"},
      {"AlteraRegistry gaveta 1", [] { return Registry_AlteraRegistry("gaveta", "1"); },
       "Gaveta (Sim/N\xE3o):", "Sim", [&] { return s.options.drawerDisabled == 0; }, "Gav", "1"},
      {"AlteraRegistry GAV N", [] { return Registry_AlteraRegistry("GAV", "N"); },
       "Gaveta (Sim/N\xE3o):", "N\xE3o", [&] { return s.options.drawerDisabled == 1; }, "Gav", "0"},
      {"AlteraRegistry LogD", [] { return Registry_AlteraRegistry("LogD", "1"); },
       "Log Diario (Sim/N\xE3o):", "Sim", [&] { return s.logs.logDaily == 1; }, "LogD", "1"},
  };
  for (const auto& c : cases) {
    // The framework runs SetUp once for the whole test, but each row needs an empty store and the
    // identification "PDV 1"; otherwise the AplMensagem2 row would add to the "LOJA 7 CAIXA 2" of
    // the row before it.
    SetUp();
    EXPECT_EQ(1, c.change()) << c.what;
    // Read before the load, so the text is what the change left and not something the load wrote.
    EXPECT_EQ(c.stored, Stored(c.label)) << c.what;
    LoadAgain();
    EXPECT_TRUE(c.loaded()) << c.what;
    // Asked after the load, so the reported value has gone through the store and back.
    std::string reported = Report(c.reportKey);
    EXPECT_EQ(c.reported, reported) << c.what;
  }
}

TEST_F(RegistryApiTest, PathsAreCheckedStoredWithTheirBackslashAndReportedWithoutIt) {
  // Given without a final backslash, which the operation adds before it stores the path.
  const std::string dir = root_.Path("novo");
  EXPECT_EQ(1, Registry_Path(dir.c_str()));
  EXPECT_EQ(dir + "\\", Stored(kRegPath));
  LoadAgain();
  EXPECT_EQ(dir + "\\", std::string(Settings().paths.dataPath));
  // This one already ends in a backslash: it must be stored with one and not two, and the report
  // takes it off again.
  const std::string mfd = root_.Path("mfd2") + "\\";
  EXPECT_EQ(1, Registry_PathMFD(mfd.c_str()));
  EXPECT_EQ(mfd, Stored(kRegPathMfd));
  EXPECT_EQ(root_.Path("mfd2"), Report("PathMFD"));

  // A path that cannot be a directory: nothing written, the data path's own line.
  ResetApiLogForTests();
  // The '|' is not allowed in a Windows file name, so the path is refused, with -2 both as result
  // and as LastError.
  EXPECT_EQ(-2, Registry_Path("C:\\a|b"));
  EXPECT_EQ(-2, LastError);
  // The refused path has not replaced the one stored earlier in this test.
  EXPECT_EQ(dir + "\\", Stored(kRegPath));
  EXPECT_NE(std::string::npos, std::string(LogTrail).find("ERRO: CODIGO 2 = PATH INCORRETA\r\n"));
  // 300 characters are too long for a path. The log need not be emptied first, since the MFD line
  // has its own wording and the earlier refusal cannot match it.
  EXPECT_EQ(-2, Registry_PathMFD(std::string(300, 'x').c_str()));
  EXPECT_NE(std::string::npos, std::string(LogTrail).find("ERRO: CODIGO 2 = PATH MFD INCORRETA\r\n"));
}

TEST_F(RegistryApiTest, ThePathReportStopsAtFiftyCharactersUnlessAskedByLPa) {
  // The folder name alone has 60 characters, so the path passes the limit of fifty wherever the
  // temporary root lies.
  std::string longPath = root_.Path(std::string(60, 'p'));
  ASSERT_EQ(1, Registry_Path(longPath.c_str()));
  char answer[300];
  // Result and LastError differ here: the call returns -2 while LastError is set to -4.
  EXPECT_EQ(-2, Registry_RetornaValor(nullptr, "Path", answer));
  EXPECT_EQ(-4, LastError);
  EXPECT_NE(std::string::npos, std::string(LogTrail).find(
                                   "ERRO: STRING DA PATH EXCEDE 50 CARACTERES - USE ECF_Registry_Path()"));
  // The key "LPa" gets the same path in full, without the backslash it was stored with.
  EXPECT_EQ(longPath, Report("LPa"));
  // From three characters on the final backslash goes: "C:\" answers "C:".
  ASSERT_EQ(1, Registry_Path("C:\\"));
  EXPECT_EQ("C:", Report("LPath"));
}

TEST_F(RegistryApiTest, TheApplicationIdentificationIsReportedInThreeParts) {
  std::string id;
  // The alphabet repeats every 26 characters, so the parts begin with different letters: offset 0
  // with A, offset 42 with Q and offset 84 with G. A part cut at a wrong offset would not match.
  for (int k = 0; k < 120; ++k) id += static_cast<char>('A' + k % 26);
  ASSERT_EQ(1, Registry_AplMensagem1(id.c_str()));
  EXPECT_EQ(id.substr(0, 42), Report("Aplic"));
  EXPECT_EQ(id.substr(42, 42), Report("AplMensagem2"));
  // The third part is shorter than the others: 42 + 42 + 36 makes the 120 characters.
  EXPECT_EQ(id.substr(84, 36), Report("AplMensagem3"));
  // A short identification is padded with blanks.
  ASSERT_EQ(1, Registry_AplMensagem1("PDV"));
  EXPECT_EQ(std::string("PDV") + std::string(39, ' '), Report("Apl"));
  // The third part is filled with 36 blanks even though the identification ends long before offset
  // 84.
  EXPECT_EQ(std::string(36, ' '), Report("AplMensagem3"));
}

TEST_F(RegistryApiTest, WithoutTheNulSettingOnlyTheAnswerIsWritten) {
  // Report would read on past the answer without the NUL, so this test calls the operation with
  // its own buffer and compares single bytes.
  g_nulTerminateOutputs = 0;
  char answer[8];
  std::memset(answer, '#', sizeof answer);
  EXPECT_EQ(1, Registry_RetornaValor("x", "RFD", answer));
  // No value is stored for this key; the 1 is the initial run-time setting, so RFD is on until the
  // store says otherwise.
  EXPECT_EQ('1', answer[0]);
  EXPECT_EQ('#', answer[1]);
}

TEST_F(RegistryApiTest, KeysAreCutToTenCharactersAndWholeKeysComeFirst) {
  // "MensPBLegal" cut to ten is the whole key of the Paraiba text; "GAV2" is the drawer control,
  // not the drawer (whole keys are tried before the first three letters).
  EXPECT_EQ(1, Registry_AlteraRegistry("MensPBLegal", "TEXTO PB"));
  EXPECT_EQ("TEXTO PB", Stored(kRegParaibaLegalText));
  EXPECT_EQ(1, Registry_AlteraRegistry("GAV2", "N"));
  // Had "GAV2" been matched by its first three letters, the text would stand under kRegDrawer and
  // this label would be absent.
  EXPECT_EQ("N\xE3o", Stored(kRegDrawerControl));
  // Capitals and the accent do not matter here: the key reaches the same setting that "Verao"
  // reports.
  EXPECT_EQ(1, Registry_AlteraRegistry("VERÃO", "S"));
  EXPECT_EQ("Sim", Stored(kRegDaylightSaving));
}

TEST_F(RegistryApiTest, RefusedKeysAndArgumentsGiveTheirCodesAndLines) {
  // The returned code and LastError are separate columns because they can differ: a report without
  // a buffer returns -2 but sets LastError to -4.
  const struct {
    const char* what;
    std::function<int32_t()> call;
    int32_t result;
    int32_t lastError;
    const char* line;
  } cases[] = {
      {"change without key", [] { return Registry_AlteraRegistry(nullptr, "1"); }, -4, -4,
       "ERRO: CODIGO  4 =  CHAVE N\xC3O PODE SER NULL"},
      {"change of an unknown key", [] { return Registry_AlteraRegistry("XYZ", "1"); }, -4, -4,
       "ERRO: CODIGO  4 =  as 4 primeiras letras da CHAVE N\xC3O IDENTIFICADAS"},
      {"report without key",
       [] {
         // A real buffer is passed so that the null key is the only reason for the refusal.
         char a[8];
         return Registry_RetornaValor("x", nullptr, a);
       },
       -4, -4, "ERRO: CODIGO  4 =  CHAVE N\xC3O PODE SER NULL"},
      {"report without buffer", [] { return Registry_RetornaValor("x", "RFD", nullptr); }, -2, -4,
       "ERRO: CODIGO  4 =  VALOR DA CHAVE N\xC3O PODE SER NULL"},
      {"report of an unknown key",
       [] {
         char a[8];
         return Registry_RetornaValor("x", "XYZ", a);
       },
       -4, -4, "ERRO: CODIGO  4 =  CHAVE N\xC3O IDENTIFICADA"},
  };
  for (const auto& c : cases) {
    // Two rows expect the same text about a null key; without emptying the log, the later one
    // could pass on the line of the earlier.
    ResetApiLogForTests();
    EXPECT_EQ(c.result, c.call()) << c.what;
    EXPECT_EQ(c.lastError, LastError) << c.what;
    // The added line end makes the expected text reach to the end of its log line, so a longer
    // message does not match.
    EXPECT_NE(std::string::npos, std::string(LogTrail).find(std::string(c.line) + "\r\n")) << c.what << "\n"
                                                                                           << LogTrail;
  }
}

TEST_F(RegistryApiTest, OneKeyOperationsWriteOnlyTheirOwnCallLine) {
  ResetApiLogForTests();
  // A null argument is accepted, and the call line shows it as a single blank.
  EXPECT_EQ(1, Registry_Verao(nullptr));
  EXPECT_EQ(1, Registry_LogDiario("N"));
  const std::string trail = LogTrail;
  EXPECT_NE(std::string::npos, trail.find("fun\xE7\xE3o:  ECF_Registry_Verao(\" \")\r\n"));
  // Switching the daily log also writes a second line, a notice that the log may go on in another
  // file, directly after the call line.
  EXPECT_NE(std::string::npos, trail.find("fun\xE7\xE3o:  ECF_Registry_LogDiario(\"N\")\r\n"
                                          "Verifique se o Log nao ira' continuar em outro arquivo\r\n"));
  EXPECT_EQ(std::string::npos, trail.find("ECF_Registry_AlteraRegistry"));
}

TEST_F(RegistryApiTest, TheDefaultsWriteTheirValuesAndSwitchTheDailyLog) {
  // The default data path is built from this letter: 'C' gives "C:\".
  Settings().paths.localDrive = 'C';
  // Switched on first, so that the 0 checked at the end is the work of the defaults and not the
  // value the test began with.
  EXPECT_EQ(1, Registry_LogDiario("S"));
  ResetApiLogForTests();
  EXPECT_EQ(1, Registry_Default());
  // The texts are compared byte for byte: Paraiba Legal and Parana Legal are stored as "Nao"
  // without the accent, the others as "N\xE3o", and the identification as two blanks.
  const struct {
    const char* label;
    const char* text;
  } stored[] = {
      {kRegPath, "C:\\"},
      {kRegLog, "N\xE3o"},
      {kRegAutoZ, "N\xE3o"},
      {kRegApplicationId, "  "},
      {kRegCupomMania, "N\xE3o"},
      {kRegSpy, "N\xE3o"},
      {kRegSignWithEad, "N\xE3o"},
      {kRegDailyLog, "N\xE3o"},
      {kRegRfd, "Sim"},
      {kRegDrawer, "Sim"},
      {kRegSpeed115200, "N\xE3o"},
      {kRegDrawerControl, "Sim"},
      {kRegConnectBack, "N\xE3o"},
      {kRegFastText, "N\xE3o"},
      {kRegCupomManiaText, "CUPOM MANIA, CONCORRA A PR\xCAMIOS|ENVIE SMS P/ 6789:"},
      {kRegMinasLegal, "N\xE3o"},
      {kRegMinasLegalText, "MINAS LEGAL:"},
      {kRegParaibaLegal, "Nao"},
      {kRegParaibaLegalText,
       "PARA\xCD"
       "BA LEGAL-RECEITA CIDAD\xC3|TORPEDO PREMIADO:"},
      {kRegNotaLegal, "N\xE3o"},
      {kRegParanaLegal, "Nao"},
      {kRegParanaLegalText, "NOTA PR, CONCORRA A PR\xCAMIOS|ENVIE SMS P/ 8484:"},
  };
  for (const auto& e : stored) EXPECT_EQ(e.text, Stored(e.label)) << e.label;
  EXPECT_EQ(0, Settings().logs.logDaily);
  const std::string trail = LogTrail;
  // Position 0 means that the line must be the first in the log, before anything the single
  // defaults write; this is why the log is emptied after the Registry_LogDiario call.
  EXPECT_EQ(0u, trail.find("fun\xE7\xE3o:  ECF_Registry_Default() - LOG SER\xC1 DESABILITADO\r\n"));
}

TEST_F(RegistryApiTest, TheDefaultsReportTheirFirstFailure) {
  // The drive of the default path cannot hold a directory: that first step fails, the others run.
  Settings().paths.localDrive = '|';
  Settings().options.connectBack = 1;
  // The -2 of the path is still the result after later steps have succeeded, so a success does not
  // overwrite the first failure.
  EXPECT_EQ(-2, Registry_Default());
  EXPECT_EQ(-2, LastError);
  // SetUp deleted this label, so the stored text can only come from a step that ran in spite of
  // the failed path.
  EXPECT_EQ("N\xE3o", Stored(kRegConnectBack));
}

}  // namespace
