// The fiscal-file exports through the library's exported functions against the emulated MFD
// printer and the stand-in sibling library of tests/dvmfd/ (copied beside the program for this
// suite): the detail-tape and fiscal-memory downloads with the exact calls the library received,
// a refused argument that reaches nothing, the CAT52 export's routing, and the printer answering
// again after the library had its port.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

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
