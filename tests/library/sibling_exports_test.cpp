// The fiscal-file exports through the library's exported functions against the emulated MFD
// printer and the stand-in sibling library of tests/dvmfd/ (copied beside the program for this
// suite): the detail-tape and fiscal-memory downloads with the exact calls the library received,
// a refused argument that reaches nothing, the CAT52 export's routing, and the printer answering
// again after the library had its port.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "emulated_printer.h"

namespace {

using Text1 = int32_t(TEST_CALL*)(const char*);
using Text2 = int32_t(TEST_CALL*)(const char*, const char*);
using Text5 = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*);
using Buffer = int32_t(TEST_CALL*)(char*);

using library_tests::ReadFile;

class SiblingExportsTest : public library_tests::EmulatedPrinterSuite<SiblingExportsTest> {
 protected:
  static void SetUpTestSuite() {
    if (!StartPrinter("veltecf-sibling-exports-")) return;
    PlaceProgram();
    WriteProgramFile("VELTRANOX.INI", "[Sistema]\r\nLog=S\r\n");
    WriteProgramFile(VELTECF_DVMFD_STANDIN_NAME, ReadFile(VELTECF_DVMFD_STANDIN_FILE));
    WriteProgramFile("DVMFD-STANDIN.CFG", "dir=C:\\STANDIN\r\nmodel=MODELO-T\r\n");
    WriteProgramFile("DVMFD-STANDIN.LOG", "");
    WriteProgramFile("DVMFD-STANDIN.RES", "");
    ClearApiLog();
    LoadLibrary();
  }
  static void TearDownTestSuite() { StopPrinter("KEEP_SIBLING_ROOT"); }

  // The library's calls that capture or generate, without the record's part.
  static std::string Calls() {
    std::istringstream in(ReadFile(programFolder_ / "DVMFD-STANDIN.LOG"));
    std::string line, kept;
    while (std::getline(in, line))
      if (line.compare(0, 6, "DUVRA_") == 0) kept += line.substr(0, line.find("|cfg=")) + "\n";
    return kept;
  }
};

TEST_F(SiblingExportsTest, DownloadsRefusalsAndTheCat52Routes) {
  ASSERT_FALSE(ReadFile(programFolder_ / VELTECF_DVMFD_STANDIN_NAME).empty());
  char number[32] = {};
  ASSERT_EQ(1, Function<Buffer>("ECF_NumeroSerieMFD")(number));

  // The detail tape by COO: the capture, then the reading of its image.
  ASSERT_EQ(1, Function<Text5>("ECF_DownloadMFD")("FITA.TXT", "2", "000001", "000010", ""));
  // The fabrication number the library was handed in its record (its images are named after it).
  const std::string record = ReadFile(programFolder_ / "DVMFD-STANDIN.LOG");
  const size_t cfg = record.find("|cfg=C:\\STANDIN;", record.find("DUVRA_CapturarDispositivo|1|"));
  ASSERT_NE(std::string::npos, cfg) << record;
  const size_t at = cfg + std::strlen("|cfg=C:\\STANDIN;");
  const std::string fabrication = record.substr(at, record.find(';', at) - at);
  const std::string detail = "C:\\STANDIN\\" + fabrication + "\\MFDDV" + fabrication + ".MFD";
  std::string calls = Calls();
  EXPECT_EQ(0u, calls.find("DUVRA_CapturarDispositivo|1|0x4000|260|15000|0|0\nDUVRA_ReproduzirFitaDetalhe|" +
                           detail + "|"))
      << calls;
  EXPECT_NE(std::string::npos, calls.find("FITA.TXT|000001|000010|0x0|0|0\n")) << calls;

  // The fiscal memory: its image and the text reading of reductions 1 to 9999 beside it.
  ASSERT_EQ(1, Function<Text1>("ECF_DownloadMF")("MF.BIN"));
  calls = Calls();
  EXPECT_NE(std::string::npos, calls.find("DUVRA_CapturarDispositivo|2|0x4000|260|15000|0|0\n"
                                          "DUVRA_ReproduzirLeituraMemoriaFiscal|C:\\STANDIN\\" +
                                          fabrication + "\\MF" + fabrication + ".BIN|"))
      << calls;
  EXPECT_NE(std::string::npos, calls.find("MF.TXT|0001|9999|1|0x0|0|0\n")) << calls;

  // Refusals reach neither the library nor the printer's memories.
  const std::string before = Calls();
  EXPECT_EQ(-2, Function<Text5>("ECF_ReproduzirMemoriaFiscalMFD")("0", "0001", "0002", "MF.TXT", ""));
  EXPECT_EQ(-8, Function<Text2>("ECF_GeraRegistrosCAT52MFD")("MEMORIA.TXT", "010115"));
  EXPECT_EQ(-8, Function<Text2>("ECF_GeraRegistrosCAT52MFD")("RFD123.BIN", "010115"));
  EXPECT_EQ(before, Calls());
  const std::string log = ApiLog();
  EXPECT_NE(std::string::npos, log.find("ERRO:  4 = Arquivo binário MF não informado")) << log;
  EXPECT_NE(std::string::npos, log.find("ERRO:  CODIGO 3  = tipo de arquivo inválido")) << log;
  EXPECT_NE(std::string::npos, log.find("ERRO NA GERAÇÃO DO ARQUIVO RFD !!")) << log;

  // The printer answers again after the library had its port.
  ASSERT_EQ(1, Function<Buffer>("ECF_NumeroSerieMFD")(number));
}

}  // namespace

namespace {

// The MFD printer as model IF QM5100 (code 5) with the fabrication number EM010000000000012345,
// and the stand-in sibling library beside the program.
class MfdRfdAfterZTest : public library_tests::EmulatedPrinterSuite<MfdRfdAfterZTest> {
 protected:
  static void SetUpTestSuite() {
    if (!StartPrinter("veltecf-mfd-rfd-")) return;
    client_->Command("name IF QM5100");
    client_->Command("fabrication EM010000000000012345");
    PlaceProgram();
    WriteProgramFile("VELTRANOX.INI", "[Sistema]\r\nLog=S\r\n");
    WriteProgramFile(VELTECF_DVMFD_STANDIN_NAME, ReadFile(VELTECF_DVMFD_STANDIN_FILE));
    WriteProgramFile("DVMFD-STANDIN.CFG",
                     "dir=C:\\STANDIN\r\nmodel=IF QM5100\r\ncotepe=C:\\COTEPE-DIA.TXT\r\n");
    WriteProgramFile("DVMFD-STANDIN.LOG", "");
    WriteProgramFile("DVMFD-STANDIN.RES", "");
    ClearApiLog();
    LoadLibrary();
  }
  static void TearDownTestSuite() { StopPrinter("KEEP_MFD_RFD_ROOT"); }
};

// After a Z on the MFD printer, the day's RFD file is the sibling library's COTEPE file of that
// reduction under its final name (the COTEPE file's E01 names the day); a COTEPE file the
// sibling library fails to write is reported with its code's text and leaves the file as it was.
TEST_F(MfdRfdAfterZTest, TheReductionLeavesTheRfdFileOfItsCotepeFile) {
  auto reducaoZ = Function<Text2>("ECF_ReducaoZ");
  char number[32] = {};
  ASSERT_EQ(1, Function<Buffer>("ECF_NumeroSerieMFD")(number));
  ASSERT_STREQ("EM010000000000012345", number);
  // The day's records as the sibling library would write them: E01 with the start date (columns
  // 127 to 134) of 5 March 2015.
  const std::string records =
      "E01" + std::string(123, ' ') + "20150305" + "20150305" + "\r\n" + "E02RECORDS\r\n";
  ASSERT_TRUE(library_tests::WriteFile(std::filesystem::path(drive_) / "COTEPE-DIA.TXT", records));
  const long crz = std::strtol(StateOf("crz").c_str(), nullptr, 10);
  ASSERT_EQ(1, reducaoZ(nullptr, nullptr)) << ApiLog();

  const std::filesystem::path folder =
      std::filesystem::path(drive_) / "DUVRA" / "RFD" / "S E F A Z - ArqDigital = [CD] & [Transmitir]";
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    names.push_back(entry.path().filename().string());
  ASSERT_EQ(1u, names.size()) << ApiLog();
  // DV, 'E' for model code 5, characters 16 to 20 of the fabrication number, '.', the 5th of
  // March 2015 in base 36.
  EXPECT_EQ("DVE12345.53F", names[0]);
  const std::string file = ReadFile(folder / names[0]);
  char range[48];
  std::snprintf(range, sizeof range, "|%04ld|%04ld|", crz + 1, crz + 1);
  EXPECT_EQ(0u, file.find("DUVRA_ArquivoEletronicoCOTEPE|")) << file;
  EXPECT_NE(std::string::npos, file.substr(0, file.find('\n')).find(range)) << file;
  ASSERT_GE(file.size(), records.size());
  EXPECT_EQ(records, file.substr(file.size() - records.size()));

  // The next Z: the sibling library refuses the COTEPE file (11), and again when it is asked once
  // more from a fresh image (24, a code it does not name): the Z itself is done, the failure is
  // logged with the code's text and the day's file stays as it was.
  library_tests::WriteFile(programFolder_ / "DVMFD-STANDIN.RES", "DUVRA_ArquivoEletronicoCOTEPE 11 24\n");
  ASSERT_EQ(1, reducaoZ(nullptr, nullptr)) << ApiLog();
  const std::string log = ApiLog();
  EXPECT_NE(std::string::npos, log.find("Falha na geracao do arquivo COTEPE")) << log;
  EXPECT_NE(std::string::npos, log.find("== DVMFD-Erro desconhecido: 24\r\n")) << log;
  EXPECT_EQ(file, ReadFile(folder / names[0]));
}

// The sibling library's result codes through an export that hands them on: each code's log text
// and answer.
TEST_F(SiblingExportsTest, TheSiblingsResultCodesAreReportedWithTheirTexts) {
  auto reproduz = Function<Text5>("ECF_ReproduzirMemoriaFiscalMFD");
  const struct {
    int code;
    const char* text;
    int32_t answer;
  } cases[] = {
      {0, " ++ OK! ++ ", 1},
      {2, "DVMFD-Data invalida!", -2},
      {13, "DVMFD-O mes selecionado nao esta' encerrado!", 2},
      {16, "DVMFD-Falha de comunicacao com o ECF (Timeout)", 0},
      {25, "DVMFD-Não existe movimento!", -3},
      {28, "DVMFD-Assinatura invalida", -1},
      {24, "DVMFD-Erro desconhecido: 24", -8},
      {99, "DVMFD-Erro desconhecido: 99", -8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    library_tests::WriteFile(
        programFolder_ / "DVMFD-STANDIN.RES",
        "DUVRA_ArquivoEletronicoCOTEPE " + std::to_string(c.code) + " " + std::to_string(c.code) + "\n");
    ClearApiLog();
    EXPECT_EQ(c.answer, reproduz("2", "000001", "000002", "COTEPE.TXT", "C:\\STANDIN\\IMAGEM.MFD"));
    EXPECT_NE(std::string::npos, ApiLog().find(c.text)) << ApiLog();
  }
  library_tests::WriteFile(programFolder_ / "DVMFD-STANDIN.RES", "");
}

}  // namespace
