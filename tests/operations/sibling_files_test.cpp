// The fiscal-file operations against the stand-in sibling library of tests/dvmfd/ (copied beside
// the test's program): the exact arguments the library receives (its call log), the files it
// writes, the one retry below code 25, the argument refusals that reach nothing, and the
// library missing.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "device/test_driver.h"
#include "device/ui_device.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/reduction_rebuild.h"
#include "frame/result_mapping.h"
#include "frame/the_device.h"
#include "operations/fiscalfiles/memory_downloads.h"
#include "operations/fiscalfiles/memory_image_lookup.h"
#include "operations/fiscalfiles/sibling_fiscal_files.h"
#include "operations/settings/connection_settings.h"
#include "platform/files.h"
#include "platform/module.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/thread_state.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

using testlib::ReadWholeFile;
using testlib::WriteWholeFile;

// A plain test driver is enough for this suite: its assertions read the library's call log, the
// written files and the operations' own trail, not printer commands. The third parameter belongs
// to the factory signature and is not used.
std::unique_ptr<ProtocolDriver> BuildTestDriver(DeviceFacade* device, int32_t kind, const char*) {
  return std::make_unique<testlib::TestDriver>(device, kind);
}

// Binary mode matters because the bytes are those of a loadable library: in text mode Windows
// would turn CRLF into LF and corrupt the copy. A path that cannot be opened gives an empty
// string, not an error.
std::string HostFileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// BuildDevice gives the device this number, and the images lie in a folder of that name, e.g.
// MFD\BE0912345678\MFBE0912345678.BIN. The tests spell it out in their file names, so a new value
// has to be carried into those literals too.
constexpr char kNumber[] = "BE0912345678";

// SetUp prepares the process-wide state but builds no device; each test calls BuildDevice itself,
// because the library, its scripted results and its configuration are chosen per test.
class SiblingFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The factory is set before BuildDevice constructs the UiDevice, which is to get its driver
    // from it.
    SetDriverFactory(&BuildTestDriver);
    // The dummy program creates the pdv folder, and the program path then points there, so that
    // "beside the program" means a folder of this test's own root.
    ASSERT_TRUE(WriteWholeFile(root.Path("pdv\\PDV.EXE"), "program"));
    platform::SetProgramPathForTests(root.Path("pdv\\PDV.EXE").c_str());
    Settings().windows.windowSwitch1 = Settings().windows.windowSwitch2 = 0;
    Settings().windows.silentMode = 0;
    Settings().options.signWithEad = 0;
    // The trailing backslash belongs to the setting: the expected paths are this value followed
    // directly by the printer's number or the file's name.
    std::snprintf(Settings().paths.mfdDataPath, sizeof Settings().paths.mfdDataPath, "%s",
                  root.Path("MFD\\").c_str());
    std::snprintf(Settings().paths.dataPath, sizeof Settings().paths.dataPath, "%s",
                  root.Path("DADOS\\").c_str());
    ResetApiLogForTests();
    ResetResultMappingForTests();
    MuteCallLog = 0;
    LastError = 0;
    // DocumentData outlives a test; zeroing it ensures that the names checked later were put there
    // by the call under test. The cast to void* keeps compilers from warning about memset on a
    // class type.
    std::memset(static_cast<void*>(&DocumentData), 0, sizeof DocumentData);
  }
  // TheDevice is cleared before the object is deleted, so the global never points to a destroyed
  // device. A null device is accepted, since delete ignores it: the first round of the retry test
  // gets here before it has built one.
  void TearDown() override {
    TheDevice = nullptr;
    delete device;
    ThreadState = 0;
    SetDriverFactory(nullptr);
    platform::SetProgramPathForTests("");
    ResetResultMappingForTests();
  }
  // The device with (or without) the stand-in beside the program, the printer's number given.
  void BuildDevice(bool withLibrary = true, const std::string& results = "", const std::string& config = "") {
    // These files are written before the device is constructed, so that they are in place whenever
    // the library is loaded or first called.
    if (withLibrary) {
      ASSERT_TRUE(WriteWholeFile(root.Path(std::string("pdv\\") + VELTECF_DVMFD_STANDIN_NAME),
                                 HostFileBytes(VELTECF_DVMFD_STANDIN_FILE)));
      // The caller's config text is appended last and unchanged, so it must bring its own line
      // ends, as the cotepe= line of the reduction test does.
      ASSERT_TRUE(WriteWholeFile(root.Path("pdv\\DVMFD-STANDIN.CFG"),
                                 "dir=" + root.Path("MFD") +
                                     "\r\nmodel=MODELO-T\r\nroot=" + root.HostDirectory() + "\r\n" + config));
      ASSERT_TRUE(WriteWholeFile(root.Path("pdv\\DVMFD-STANDIN.RES"), results));
    }
    device = new UiDevice(nullptr, 0, 0, withLibrary ? 0u : kDeviceSkipSiblingLibrary, 0, 0,
                          root.Path("work").c_str());
    // The operations under test take no device argument; they find it through this global.
    TheDevice = device;
    std::snprintf(device->connection.fabricationNumber, sizeof device->connection.fabricationNumber, "%s",
                  kNumber);
    std::snprintf(device->block->identification.fabricationNumber,
                  sizeof device->block->identification.fabricationNumber, "%s", kNumber);
    device->connection.charCode[0] = '\0';
    // A capacity above zero marks the printer's data as present: in
    // station_text_variants_test.cpp, setting it to 0 turns the drawer query into a communication
    // error.
    device->statusArea.capacity.PaymentMethodCapacity = 20;
  }
  std::string CallLog() const { return ReadWholeFile(root.Path("pdv\\DVMFD-STANDIN.LOG")); }
  // The calls of the log that generate a file or capture (the record's own entries left out).
  std::string Calls() const {
    std::istringstream in(CallLog());
    std::string line, kept;
    while (std::getline(in, line)) {
      // Six is the length of "DUVRA_"; a shorter line simply compares unequal and is dropped.
      if (line.compare(0, 6, "DUVRA_") != 0) continue;
      // Cuts the line before its "|cfg=" part, so the expected texts need not contain it:
      // "DUVRA_X|1|0|cfg=..." is kept as "DUVRA_X|1|0". Without that part find returns npos, and
      // substr keeps the whole line.
      kept += line.substr(0, line.find("|cfg=")) + "\n";
    }
    return kept;
  }
  std::string Trail() const { return std::string(LogTrail); }
  std::string Image(const char* name) const {
    return root.Path(std::string("MFD\\") + kNumber + "\\" + name);
  }

  testlib::TempRoot root;
  // Owned by the fixture: allocated in BuildDevice, deleted in TearDown.
  UiDevice* device = nullptr;

 private:
  testlib::SettingsScope settings_;
};

// Type "1" selects by date: 010115 and 311215 reach the library as 01/01/2015 and 31/12/2015. The
// whole call list is compared, so the order (capture first, then the reading of the captured
// image) and the absence of further calls are checked too. The bare name FITA.TXT ends up in the
// data folder.
TEST_F(SiblingFilesTest, DownloadMfdCapturesAndReadsThePeriod) {
  BuildDevice();
  ASSERT_EQ(1, DownloadMFD("FITA.TXT", "1", "010115", "311215", "1"));
  const std::string image = Image("MFDDVBE0912345678.MFD");
  const std::string output = root.Path("DADOS\\FITA.TXT");
  EXPECT_EQ(
      "DUVRA_CapturarDispositivo|1|0x4000|260|15000|0|0\n"
      "DUVRA_ReproduzirFitaDetalhe|" +
          image + "|" + output + "|01/01/2015|31/12/2015|0x0|0|0\n",
      Calls());
  // The file must begin with the call's own text: position 0 proves both that it was written and
  // which image it was read from.
  EXPECT_EQ(0u, ReadWholeFile(output).find("DUVRA_ReproduzirFitaDetalhe|" + image));
  EXPECT_STREQ(image.c_str(), DocumentData.detailImageName);
  EXPECT_STREQ(output.c_str(), DocumentData.downloadOutputName);
  EXPECT_NE(std::string::npos, Trail().find("função:  ECF_DownloadMFD() - dados TXT gerados no arquivo \"" +
                                            output + "\")\r\n"));
}

// One call gives two results: the image copied under the requested name, and a reading of it under
// the same stem with .TXT, over the full range 0001 to 9999. The capture code here is 2, where
// DownloadMFD uses 1 and DownloadSB 4.
TEST_F(SiblingFilesTest, DownloadMfWritesTheImageAndItsTextReading) {
  BuildDevice();
  ASSERT_EQ(1, DownloadMF("MF.BIN"));
  const std::string image = Image("MFBE0912345678.BIN");
  EXPECT_EQ(ReadWholeFile(image), ReadWholeFile(root.Path("DADOS\\MF.BIN")));
  EXPECT_EQ(
      "DUVRA_CapturarDispositivo|2|0x4000|260|15000|0|0\n"
      "DUVRA_ReproduzirLeituraMemoriaFiscal|" +
          image + "|" + root.Path("DADOS\\MF.TXT") + "|0001|9999|1|0x0|0|0\n",
      Calls());
}

TEST_F(SiblingFilesTest, AFailedReadingIsRepeatedOnceBelowCode25) {
  // Each results text names a library function and the codes of its successive calls. With "24 0"
  // the first reading fails, one capture follows and the second reading succeeds: answer 1. With
  // "24 24" the second failure is final: -8. Code 25 ends at once with -3. Code -2 is answered
  // with 1 after one reading, so being below 25 is not by itself enough for a retry.
  struct Case {
    const char* results;
    int32_t result;
    int readings;
    int captures;
  } cases[] = {
      {"DUVRA_ReproduzirLeituraMemoriaFiscal 24 0\n", 1, 2, 1},
      {"DUVRA_ReproduzirLeituraMemoriaFiscal 24 24\n", -8, 2, 1},
      {"DUVRA_ReproduzirLeituraMemoriaFiscal 25\n", -3, 1, 0},
      {"DUVRA_ReproduzirLeituraMemoriaFiscal -2\n", 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.results);
    // The framework runs SetUp once per test, but each case needs a new device and reset globals,
    // so the fixture is cycled by hand.
    TearDown();
    SetUp();
    // The temporary root is the same for all cases, so the log of the previous one would otherwise
    // be added to this one's counts.
    platform::FileDelete(root.Path("pdv\\DVMFD-STANDIN.LOG").c_str());
    BuildDevice(true, c.results);
    // The operation is handed an existing image and reads it directly; a capture in the log
    // therefore comes from the retry.
    ASSERT_TRUE(WriteWholeFile(root.Path("MF.BIN"), "imagem"));
    EXPECT_EQ(c.result, ReproduzirMemoriaFiscalMFD("0", "0001", "0010", root.Path("MF.TXT").c_str(),
                                                   root.Path("MF.BIN").c_str()));
    const std::string calls = Calls();
    int readings = 0, captures = 0;
    // Advancing by one past the start of a match keeps the search from finding it again; npos ends
    // the loop.
    for (size_t at = 0; (at = calls.find("DUVRA_ReproduzirLeituraMemoriaFiscal|", at)) != std::string::npos;
         ++at)
      ++readings;
    for (size_t at = 0; (at = calls.find("DUVRA_CapturarDispositivo|2|", at)) != std::string::npos; ++at)
      ++captures;
    EXPECT_EQ(c.readings, readings) << calls;
    EXPECT_EQ(c.captures, captures) << calls;
    if (c.result != 1) {
      EXPECT_EQ(-4, LastError);
    }
  }
}

TEST_F(SiblingFilesTest, RefusedArgumentsReachNothing) {
  BuildDevice();
  struct Case {
    // Lambdas without captures convert to plain function pointers, which lets calls of different
    // signatures share one table.
    int32_t (*call)();
    int32_t result;
    int32_t lastError;
    const char* line;
  } cases[] = {
      {[] { return DownloadMFD(nullptr, "1", "010115", "311215", ""); }, -2, -4,
       "ERRO: Argumento 1 = NÃO PODE SER NULL ou vazio"},
      {[] { return DownloadMFD("F.TXT", "1", nullptr, "311215", ""); }, -2, -4,
       "ERRO: Argumento 3 = NÃO PODE SER NULL ou vazio"},
      {[] { return DownloadMF(""); }, -2, -4, "ERRO: ARQUIVO NÃO PODE SER NULL ou vazio"},
      {[] { return ReproduzirMemoriaFiscalMFD("1", "0001", "0002", "O.TXT", ""); }, -2, -4,
       "ERRO:  4 = Arquivo binário MF não informado"},
      {[] { return ReproduzirMemoriaFiscalMFD("2", "01015", "0002", "O.TXT", "I.BIN"); }, -2, -52,
       "ERRO:  CODIGO 52  = DATA INICIAL INVÁLIDA"},
      {[] {
         return GeraRegistrosSPEDMFD("0", "0", "MF.BIN", "S.TXT", "0001", "0002", "C401", "5102", "", "0165",
                                     "0165");
       },
       -2, -4, "ERRO:  4 = PERFIL INVÁLIDO C401"},
      {[] {
         // A four-character rate must be all digits: "1,65" has the right length but a comma. Five
         // characters with a comma are accepted, as "01,65" in the next test shows.
         return GeraRegistrosSPEDMFD("0", "0", "MF.BIN", "S.TXT", "0001", "0002", "A", "5102", "", "1,65",
                                     "0165");
       },
       -2, -4, "ERRO:  4 = PIS extensão 4 mas formato inválido (=9999)"},
      {[] {
         // "165" has three characters, and a rate must have four or five.
         return GeraRegistrosSPEDMFD("0", "0", "MF.BIN", "S.TXT", "0001", "0002", "A", "5102", "", "0165",
                                     "165");
       },
       -2, -4, "ERRO:  4 = COFINS - extensao não é 4 e nem 5"},
      {[] { return TabelaMercadoriasServicos3404("T.TXT", nullptr, "9"); }, -2, -4,
       "ERRO:  CODIGO 4  = faixas igual a NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ResetApiLogForTests();
    EXPECT_EQ(c.result, c.call());
    EXPECT_EQ(c.lastError, LastError);
    EXPECT_NE(std::string::npos, Trail().find(std::string(c.line) + "\r\n")) << Trail();
  }
  // Checked once after the loop: none of the refused calls may have left an entry in the library's
  // log.
  EXPECT_EQ("", Calls());
}

TEST_F(SiblingFilesTest, SpedHandsTheFifteenByteBlock) {
  BuildDevice();
  char image[260] = {};
  ASSERT_EQ(1, DownloadMF("MF.BIN"));
  std::snprintf(image, sizeof image, "%s", Image("MFBE0912345678.BIN").c_str());
  const std::string output = root.Path("SPED.TXT");
  // The image argument is the .BIN captured by DownloadMF, yet the library call names the .MFD
  // image. The block is 2+7+2+2+2 = 15 bytes, the length logged after it; "01,65" and "0165" both
  // become 165.
  ASSERT_EQ(1, GeraRegistrosSPEDMFD("1", "1", image, output.c_str(), "0001", "0002", "C400,C470", "5102",
                                    "ABC", "01,65", "0165"));
  // selection 0x4041, "ABC" in 7 bytes, CFOP 5102 (0x13EE), COFINS 165, PIS 165, little-endian.
  EXPECT_NE(std::string::npos,
            Calls().find("DUVRA_ArquivoSPED|" + Image("MFDDVBE0912345678.MFD") + "|" + output +
                         "|0001|0002|414041424300000000EE13A500A500|15|0x0|0|0\n"))
      << Calls();
}

TEST_F(SiblingFilesTest, WithoutTheLibraryTheOperationsAnswerItsCode) {
  BuildDevice(false);
  ASSERT_TRUE(WriteWholeFile(root.Path("MF.BIN"), "imagem"));
  EXPECT_EQ(-8, ReproduzirMemoriaFiscalMFD("0", "0001", "0010", root.Path("MF.TXT").c_str(),
                                           root.Path("MF.BIN").c_str()));
  EXPECT_EQ(-4, LastError);
  // -400 is below 25: a fresh capture is tried, which the missing library refuses too; its
  // LastError (400) is the code the common end reports.
  EXPECT_NE(std::string::npos, Trail().find("DVMFD-ERRO: ECF off-line ou não detectado!!!\r\n"));
  EXPECT_NE(std::string::npos, Trail().find("DVMFD-Erro desconhecido: 400\r\n"));
  // DownloadMFD answers 0 for the missing library where the reproduction above answers -8, so the
  // two operations do not share one failure code.
  EXPECT_EQ(0, DownloadMFD("FITA.TXT", "2", "000001", "000010", ""));
  EXPECT_NE(std::string::npos, Trail().find("DVMFD-ERRO: ECF off-line ou não detectado!!!\r\n"));
}

TEST_F(SiblingFilesTest, DownloadSbChecksItsCopy) {
  BuildDevice();
  ASSERT_TRUE(WriteWholeFile(root.Path("DADOS\\OUTRO.TXT"), "x"));  // the data folder is there
  ASSERT_EQ(1, DownloadSB("SB.BIN"));
  const std::string image = Image("SBBE0912345678.BIN");
  EXPECT_NE(std::string::npos, Calls().find("DUVRA_CapturarDispositivo|4|"));
  EXPECT_EQ(ReadWholeFile(image), ReadWholeFile(root.Path("DADOS\\SB.BIN")));
  // A copy into a folder that is not there: 405 and -2.
  EXPECT_EQ(-2, DownloadSB(root.Path("NAO\\EXISTE\\SB.BIN").c_str()));
  // The failed copy leaves a positive code in LastError, unlike the negative ones of the refused
  // arguments.
  EXPECT_EQ(405, LastError);
}

TEST_F(SiblingFilesTest, APastReductionIsRebuiltThroughTheLibrary) {
  // The day's records the library writes into the COTEPE file (its E01 with the printer's number).
  std::string e01 = "E01BE0912345678        AECF-IF DUVRA";
  ASSERT_TRUE(WriteWholeFile(root.Path("E.TXT"), e01 + "\r\n"));
  std::snprintf(Settings().paths.cotepeWorkFile, sizeof Settings().paths.cotepeWorkFile, "%s",
                root.Path("DADOS\\DUV.TXT").c_str());
  // The cotepe= entry names the prepared file whose records the library is to deliver, in place of
  // a real printer's day.
  BuildDevice(true, "", "cotepe=" + root.Path("E.TXT") + "\r\n");
  auto snapshot = std::make_unique<DeviceSnapshot>();
  char second[32] = {};
  // The single reduction number becomes both ends of the range in the library call: 0003|0003.
  EXPECT_EQ(1, RecoverReductionData("0003", snapshot.get(), second));
  const std::string calls = Calls();
  EXPECT_NE(std::string::npos, calls.find("DUVRA_CapturarDispositivo|2|0x4000|260|15000|0|0\n")) << calls;
  EXPECT_NE(std::string::npos, calls.find("DUVRA_ArquivoEletronicoCOTEPE|" + Image("MFBE0912345678.BIN") +
                                          "|" + Image("MFDDVBE0912345678.MFD") + "|" +
                                          root.Path("DADOS\\DUV.TXT") + "|0003|0003|0x4\n"))
      << calls;
  // The work file is gone once read.
  EXPECT_EQ("", ReadWholeFile(root.Path("DADOS\\DUV.TXT")));
}

}  // namespace
