// The cheque layout file: a printer's table given back from CHEQUE-LEIAUTE.TXT (good, short,
// damaged and missing files), a programmed layout appended to it, and the listing of the
// printer's table into the result file.
#include "operations/cheque/cheque_layouts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cheque_test_device.h"
#include "frame/result_mapping.h"
#include "operations/cheque/cheque_operations.h"
#include "support/api_log.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

using chequetest::ChequeDriver;
using chequetest::Layout;

// Two file lines: "bbb|", the 15 positions of three digits, the layout's text.
const char kBradesco[] = "237|010020030040050060070080090100110120130140150BRADESCO";
// The positions run 1 to 15 here and 10 to 150 in the Bradesco line. As each position differs from
// its neighbours, a dropped, swapped or wrongly cut one shows up in the expected rows.
const char kItau[] = "341|001002003004005006007008009010011012013014015ITAU";

// Each test runs the operations against a recording driver, with the layout file and the result
// file in a data directory under a temporary root. Tests fill the printer's table by hand, call
// one operation, then compare the rows the driver received, the files' bytes and the log.
class ChequeLayoutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetApiLogForTests();
    ResetResultMappingForTests();
    ResetChequeOperationsForTests();
    // The trailing backslash is needed because the file names are joined straight onto this
    // string, here and in the two path helpers below.
    data_ = root_.Path("DADOS") + "\\";
    std::snprintf(Settings().paths.dataPath, sizeof Settings().paths.dataPath, "%s", data_.c_str());
    std::snprintf(Settings().paths.resultFilePath, sizeof Settings().paths.resultFilePath, "%sRETORNO.TXT",
                  data_.c_str());
  }
  // The cast holds only because sale_ is built with BuildChequeDriver, which makes a ChequeDriver.
  ChequeDriver& Driver() { return static_cast<ChequeDriver&>(sale_.Driver()); }
  ChequeLayoutTable& Table() { return sale_.Parameters().chequeLayouts; }
  // The whole table is cleared first, so no record of an earlier call stays behind the new count.
  // The list must fit the table's fixed array, as the loop does not check it.
  void SetTable(const std::vector<ChequeLayoutRecord>& records) {
    Table() = ChequeLayoutTable{};
    for (size_t i = 0; i < records.size(); ++i) Table().records[i] = records[i];
    Table().count = static_cast<uint16_t>(records.size());
  }
  std::string LayoutFile() const { return data_ + "CHEQUE-LEIAUTE.TXT"; }
  std::string ResultFile() const { return data_ + "RETORNO.TXT"; }

  testlib::SettingsScope settings_;
  testlib::TempRoot root_;
  saletest::SaleDevice sale_{&chequetest::BuildChequeDriver};
  std::string data_;
};

TEST_F(ChequeLayoutsTest, TheRestoreProgramsTheFilesGoodLinesThenTheMarker) {
  // Its positions are all 1 and its text is PADRAO, values that appear in no expected row. A
  // marker built from the printer's table instead of the file would therefore fail the comparison.
  const ChequeLayoutRecord printerDefault =
      Layout(1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, "PADRAO");
  // The marker is bank 999 with the positions of the first good line and that line's text behind
  // "(***) ". With Bradesco first and Itau second, it still carries 10 to 150 and BRADESCO.
  const std::string markerOfBradesco =
      "999|10,20,30,40,50,60,70,80,90,100,110,120,130,140,150|(***) BRADESCO";
  const std::string bradesco = "237|10,20,30,40,50,60,70,80,90,100,110,120,130,140,150|BRADESCO";
  const std::string itau = "341|1,2,3,4,5,6,7,8,9,10,11,12,13,14,15|ITAU";
  // The programmed rows are in the form the test driver records: the bank as a plain number, the
  // values split by commas, then the text. So "010020..." in the file is expected as "10,20,...".
  const struct {
    const char* name;
    const char* file;  // null: no file
    std::vector<std::string> programmed;
  } cases[] = {
      {"two good lines",
       "237|010020030040050060070080090100110120130140150BRADESCO\r\n"
       "341|001002003004005006007008009010011012013014015ITAU\r\n",
       {bradesco, itau, markerOfBradesco}},
      {"a last line without its line end",
       "237|010020030040050060070080090100110120130140150BRADESCO\r\n"
       "341|001002003004005006007008009010011012013014015ITAU",
       {bradesco, itau, markerOfBradesco}},
      // A line shorter than "bbb|" and 45 digits ends the restore: only the marker is programmed,
      // with empty positions.
      {"a short first line",
       "237|0100200300400500600700800901001101201301401\r\n"
       "341|001002003004005006007008009010011012013014015ITAU\r\n",
       {"999|0,0,0,0,0,0,0,0,0,0,0,0,0,0,0|(***) "}},
      // A letter among the positions: the line is damaged and ends the restore; nothing is
      // programmed from it.
      {"a damaged second line",
       "237|010020030040050060070080090100110120130140150BRADESCO\r\n"
       "341|0010020030040050060070080090100110120130140X5ITAU\r\n",
       {bradesco, markerOfBradesco}},
      {"no bar after the bank",
       "237-010020030040050060070080090100110120130140150BRADESCO\r\n",
       {"999|0,0,0,0,0,0,0,0,0,0,0,0,0,0,0|(***) "}},
      {"an empty file", "", {}},
  };
  // The table must be set again for each case: a restore leaves its marker there, and the next one
  // would then send nothing.
  for (const auto& c : cases) {
    SetTable({printerDefault});
    Driver().layouts.clear();
    testlib::WriteWholeFile(LayoutFile(), c.file);
    // The answer is 1 even when the file is damaged or empty, so only the recorded rows tell the
    // cases apart.
    EXPECT_EQ(1, RestoreChequeLayouts()) << c.name;
    EXPECT_EQ(c.programmed, Driver().layouts) << c.name;
    EXPECT_EQ(c.file, testlib::ReadWholeFile(LayoutFile())) << c.name;
  }
  // The restore is logged with the file's name.
  EXPECT_NE(std::string::npos, std::string(LogTrail).find(
                                   "Leiautes de cheque do ECF n\xE3o atualizado- recuperando do arquivo " +
                                   LayoutFile() + "\r\n"));
}

TEST_F(ChequeLayoutsTest, APrinterHoldingTheMarkerIsLeftAlone) {
  testlib::WriteWholeFile(LayoutFile(), std::string(kBradesco) + "\r\n");
  // Either sign is enough: bank 999 with another text, or another bank whose text starts with
  // "(***)". The marker stands second, so looking at the first record alone would miss it. The
  // file holds a good line, which would be sent if the marker were not seen.
  for (const ChequeLayoutRecord& marker : {Layout(999, {}, "QUALQUER"), Layout(104, {}, "(***) CAIXA")}) {
    SetTable({Layout(1, {}, "PADRAO"), marker});
    Driver().layouts.clear();
    EXPECT_EQ(1, RestoreChequeLayouts());
    EXPECT_TRUE(Driver().layouts.empty()) << marker.name;
  }
}

TEST_F(ChequeLayoutsTest, AMissingFileIsMadeFromThePrintersListing) {
  SetTable({Layout(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 1}, "BANCO EMULADO"),
            Layout(237, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 2}, "BRADESCO")});
  EXPECT_EQ(1, RestoreChequeLayouts());
  const std::string listing =
      "001|001002003004005006007008009010011012013014001BANCO EMULADO\r\n"
      "237|010020030040050060070080090100110120130140002BRADESCO\r\n";
  EXPECT_EQ(listing, testlib::ReadWholeFile(LayoutFile()));
  EXPECT_EQ("", testlib::ReadWholeFile(ResultFile()));  // the listing is moved, not left behind
  // The rows come back from the new file, so the numbers survive the trip through three digits: 1
  // is written as 001 and sent as 1. The marker copies the first row.
  EXPECT_EQ((std::vector<std::string>{"1|1,2,3,4,5,6,7,8,9,10,11,12,13,14,1|BANCO EMULADO",
                                      "237|10,20,30,40,50,60,70,80,90,100,110,120,130,140,2|BRADESCO",
                                      "999|1,2,3,4,5,6,7,8,9,10,11,12,13,14,1|(***) BANCO EMULADO"}),
            Driver().layouts);
  // The marker stands in the printer's table now: the next restore leaves it.
  Driver().layouts.clear();
  // The table is deliberately not set again here, since this call depends on the marker left by
  // the first restore.
  EXPECT_EQ(1, RestoreChequeLayouts());
  EXPECT_TRUE(Driver().layouts.empty());
}

TEST_F(ChequeLayoutsTest, AProgrammedLayoutIsSentAndAppendedToTheFile) {
  SetTable({Layout(999, {}, "(***) MARCA")});
  testlib::WriteWholeFile(LayoutFile(), std::string(kBradesco) + "\r\n");
  // The second argument is a file line without its "bbb|" part: 45 digits with the text directly
  // behind them. Only this layout is expected at the driver, although the file already holds
  // another.
  EXPECT_EQ(1, ProgramarLeiauteCheque("341", "001002003004005006007008009010011012013014015ITAU"));
  EXPECT_EQ((std::vector<std::string>{"341|1,2,3,4,5,6,7,8,9,10,11,12,13,14,15|ITAU"}), Driver().layouts);
  // A bank of one digit is written with zeros in front; control characters become blanks.
  EXPECT_EQ(1, ProgramarLeiauteCheque("1", "001002003004005006007008009010011012013014015A\tB"));
  EXPECT_EQ("1|1,2,3,4,5,6,7,8,9,10,11,12,13,14,15|A B", Driver().layouts.back());
  EXPECT_EQ(std::string(kBradesco) + "\r\n" + kItau + "\r\n" +
                "001|001002003004005006007008009010011012013014015A B\r\n",
            testlib::ReadWholeFile(LayoutFile()));
  EXPECT_NE(
      std::string::npos,
      std::string(LogTrail).find(
          "fun\xE7\xE3o:  "
          "ECF_ProgramarLeiauteCheque(\"341\",\"001002003004005006007008009010011012013014015ITAU\")\r\n"));

  // A layout the printer refuses is not written to the file.
  Driver().layoutCode = 2;
  EXPECT_NE(1, ProgramarLeiauteCheque("748", "001002003004005006007008009010011012013014015SICREDI"));
  EXPECT_EQ(std::string::npos, testlib::ReadWholeFile(LayoutFile()).find("748|"));
}

TEST_F(ChequeLayoutsTest, MissingArgumentsAndAnEmptyTableSendNoLayout) {
  SetTable({Layout(999, {}, "(***) MARCA")});
  const struct {
    const char* bank;
    const char* coordinates;
    const char* line;
  } cases[] = {
      {nullptr, "001002003", "ERRO:  CODIGO 130  = BANCO igual a NULL\r\n"},
      {"237", nullptr, "ERRO:  CODIGO 130  =  COORDENADAS igual a NULL\r\n"},
  };
  // Both cases give the same answer and the same LastError, so the log line alone names the
  // missing argument. The log is cleared each time to keep the other case's line out of the
  // search.
  for (const auto& c : cases) {
    ResetApiLogForTests();
    EXPECT_EQ(-2, ProgramarLeiauteCheque(c.bank, c.coordinates));
    EXPECT_EQ(-130, LastError);
    EXPECT_NE(std::string::npos, std::string(LogTrail).find(c.line)) << c.line;
  }
  EXPECT_TRUE(Driver().layouts.empty());
  EXPECT_EQ("", testlib::ReadWholeFile(LayoutFile()));

  // A printer with no layouts that does not take its default ones: nothing more is sent.
  SetTable({});
  Driver().resetCode = 9;
  ResetApiLogForTests();
  // Cutting four characters removes "237|" and leaves valid coordinates, so the failure comes from
  // the refused reset and not from the argument.
  EXPECT_NE(1, ProgramarLeiauteCheque("237", std::string(kBradesco).substr(4).c_str()));
  EXPECT_EQ(std::vector<int32_t>{1}, Driver().resets);
  EXPECT_TRUE(Driver().layouts.empty());
  EXPECT_NE(std::string::npos,
            std::string(LogTrail).find("ERRO - ECF N\xC3O PROGRAMOU O LEIAUTE DEFAULT DE CHEQUES !\r\n"));
}

TEST_F(ChequeLayoutsTest, TheListingWritesOneRowPerLayout) {
  // Three digits are a minimum width, not a limit: 1234 and 1000 are written whole, and -5 becomes
  // "-05" with its sign counted. The 13 values not given are written as 000. The record with bank
  // 0 gets no row.
  SetTable({Layout(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 1}, "BANCO EMULADO"),
            Layout(0, {}, "LIVRE"), Layout(1234, {1000, -5}, "LONGO")});
  EXPECT_EQ(1, LeituraLeiautesCheques());
  EXPECT_EQ(
      "001|001002003004005006007008009010011012013014001BANCO EMULADO\r\n"
      "1234|1000-05"
      "000"
      "000"
      "000"
      "000"
      "000"
      "000"
      "000"
      "000"
      "000"
      "000"
      "000"
      "000"
      "000"
      "LONGO\r\n",
      testlib::ReadWholeFile(ResultFile()));
  EXPECT_NE(
      std::string::npos,
      std::string(LogTrail).find("fun\xE7\xE3o:  ECF_LeituraLeiautesCheques() - dados gerados no arquivo \"" +
                                 ResultFile() + "\"\r\n"));

  // No layouts: the line, an empty file and 1.
  SetTable({});
  ResetApiLogForTests();
  EXPECT_EQ(1, LeituraLeiautesCheques());
  EXPECT_EQ("", testlib::ReadWholeFile(ResultFile()));
  EXPECT_NE(std::string::npos, std::string(LogTrail).find("SEM LEIAUTES DE CHEQUE\r\n"));

  // Off line: 0, nothing written.
  testlib::WriteWholeFile(ResultFile(), "antes");
  // A capacity of zero is how the test puts the device off line. Unlike the empty table above,
  // which leaves an empty file, this must keep the old content.
  sale_.Area().capacity.NonFiscalTotalizerCapacity = 0;
  EXPECT_EQ(0, LeituraLeiautesCheques());
  EXPECT_EQ("antes", testlib::ReadWholeFile(ResultFile()));
  EXPECT_EQ(0, RestoreChequeLayouts());
}

}  // namespace
