// The printer error table: its size, the four codes that stand twice and which row each lookup
// takes, a sample of rows byte for byte, and the document-station codes.
#include "protocol/printer_error_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Walks the whole table once, counting rows per code, rows that are not logged and rows of the
// clock group, then compares the totals. Adding or removing a row means updating these figures
// together.
TEST(PrinterErrorTable, HoldsNinetyNineRowsWithFourCodesTwice) {
  ASSERT_EQ(kPrinterErrorRowCount, 99);
  std::map<int, int> seen;
  int notLogged = 0;
  int clockRows = 0;
  for (const PrinterErrorRow& row : PrinterErrorTable) {
    ++seen[row.code];
    EXPECT_GE(row.group, 1);
    EXPECT_LE(row.group, 19);
    // No bit other than kLogCondition may be set in the flags.
    EXPECT_EQ(row.flags & ~kLogCondition, 0) << row.code;
    if ((row.flags & kLogCondition) == 0) ++notLogged;
    if (row.group == kClockConditionGroup) ++clockRows;
    // This must stop the test, because building a std::string from a null pointer on the next line
    // is undefined.
    ASSERT_NE(row.message, nullptr);
    EXPECT_LE(std::string(row.message).size(), 255u);
  }
  std::map<int, int> twice;
  for (const auto& [code, count] : seen) {
    if (count != 1) twice[code] = count;
  }
  // Four codes standing twice turn 99 rows into 95 distinct codes; with 25 rows not logged, 74
  // remain loggable.
  EXPECT_EQ(twice, (std::map<int, int>{{240, 2}, {242, 2}, {245, 2}, {246, 2}}));
  EXPECT_EQ(seen.size(), 95u);
  EXPECT_EQ(notLogged, 25);
  EXPECT_EQ(clockRows, 7);
}

// One expected row with its position in the table. The position matters because lookups of
// duplicated codes depend on row order.
struct SampleRow {
  int index;
  int code;
  const char* message;
  int group;
  int flags;
};

// Some literals are split right after an escape: a hex escape swallows following hex digits, so
// "\xE7" joined directly to "a" would be read as one longer escape.
TEST(PrinterErrorTable, SampleRowsAreTranscribedByteForByte) {
  const SampleRow samples[] = {
      {0, 45, "O ajuste \xE9 inferior ao conjunto data e hora de emiss\xE3o do \xFAltimo documento!", 1, 1},
      {6, 219,
       "Fa\xE7"
       "a o ajuste do rel\xF3gio de modo progressivo!",
       1, 0},
      {19, 210,
       "Os n\xFAmeros de fabrica\xE7\xE3o registrados no dispositivo MF e no dispositivo MFD s\xE3o "
       "diverg\xEAntes!",
       2, 1},
      {24, 245, "Esgotada a capacidade da tabela para registro de indicador de erro de acesso \xE0 MFD", 4,
       1},
      {35, 240, "Mem\xF3ria 'suja'!", 6, 1},
      {41, 240, "MFD suja!", 7, 1},
      {49, 86,
       "Registros de inicializa\xE7\xE3o da MF corrompidos!(Simbolo do GT, Logotipo Fiscal, "
       "Identifica\xE7\xE3o do Equipamento)",
       8, 1},
      {52, 24, "Recuperando dados da mem\xF3ria de trabalho...", 10, 0},
      {73, 146,
       "N\xFAmero seq\xFC"
       "encial do ECF inv\xE1lido!",
       11, 0},
      {74, 245, "Esgotamento dos indicadores de erro de acesso a MFD", 11, 0},
      {86, 186,
       "A MFD instalada \xE9 um dispostivo j\xE1 inicializado, pertencente a outro equipamento. O "
       "acesso ao dispositivo, portanto, fica restrito a leitura de informa\xE7\xF5"
       "es.",
       16, 0},
      {98, 318, "ERRO - CERTIFICADO DIGITAL NAO PROGRAMADO", 19, 1},
  };
  for (const SampleRow& s : samples) {
    const PrinterErrorRow& row = PrinterErrorTable[s.index];
    EXPECT_EQ(row.code, s.code) << s.index;
    // Wrapping both sides in std::string compares the characters rather than the two pointers.
    EXPECT_EQ(std::string(row.message), std::string(s.message)) << s.index;
    EXPECT_EQ(row.group, s.group) << s.index;
    EXPECT_EQ(row.flags, s.flags) << s.index;
  }
}

// Addresses are compared, since the code alone cannot tell two rows of 240 apart. 73 stands once,
// so both lookups must give row 3.
TEST(PrinterErrorTable, FirstAndLastLookupsTakeTheRowsOfDuplicatedCodes) {
  struct Case {
    int code;
    int firstIndex;
    int lastIndex;
  };
  const Case cases[] = {{240, 35, 41}, {242, 36, 42}, {245, 24, 74}, {246, 34, 37}, {73, 3, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(FindFirstPrinterError(c.code), &PrinterErrorTable[c.firstIndex]) << c.code;
    EXPECT_EQ(FindLastPrinterError(c.code), &PrinterErrorTable[c.lastIndex]) << c.code;
  }
  // A code without a row gives a null pointer, so callers have to test the result before reading
  // it.
  EXPECT_EQ(FindFirstPrinterError(0), nullptr);
  EXPECT_EQ(FindLastPrinterError(401), nullptr);
  EXPECT_EQ(FindFirstPrinterError(-1), nullptr);
  // The later row of 245 is not logged, the earlier one is.
  EXPECT_EQ(FindLastPrinterError(245)->flags & kLogCondition, 0);
  // For 245 the choice of lookup decides the outcome: row 24 is loggable, row 74 is not.
  EXPECT_EQ(FindFirstPrinterError(245)->flags & kLogCondition, kLogCondition);
}

TEST(PrinterErrorTable, DocumentStationCodesAreTheStationNotices) {
  for (int code : {74, 103, 104, 105, 157, 159, 172, 205, 206, 207}) {
    EXPECT_TRUE(IsDocumentStationCode(code)) << code;
  }
  // Mostly the neighbours of the station codes, such as 73 below 74, 158 between 157 and 159, and
  // 208 above 207, so a test written as a range would fail here.
  for (int code : {0, 9, 14, 73, 106, 158, 204, 208, 401}) {
    EXPECT_FALSE(IsDocumentStationCode(code)) << code;
  }
}

}  // namespace
