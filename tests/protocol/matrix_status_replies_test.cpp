// The dot-matrix status read and the cheque-layout replies into the cached records.
#include "protocol/matrix_status_replies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "matrix_replies_fixture.h"

using namespace matrixreplies;

namespace {

// Fixture for the status read. Host, reply fields, sale and driver state persist between reads
// inside one test, so a later Read starts from what the earlier one left behind.
class MatrixStatusTest : public ::testing::Test, public RepliesTest {
 protected:
  // Seeds the document counter before each test. The first test expects its leading four
  // characters, "0043", in stateText, a value that appears nowhere in the reply itself.
  MatrixStatusTest() { std::strcpy(Block().counters.slots[kCooSlot], "004321"); }
  // The reply is passed as a C string without a length, so the reader has to find the end of a
  // short reply by its terminator.
  void Read(const std::string& reply) { ReadMatrixStatus(host, fields, reply.c_str()); }
  // A status read: the fields not named are '0', the title blanks, state letters 'N'.
  static std::string Status(std::initializer_list<std::pair<int, const char*>> placed) {
    // The defaults keep neighbouring rules quiet: a blank at 45 instead of '@', a blank at 56
    // instead of 's', and "NNN01" across 122..126, which puts 'N' at 124, where the status
    // character is taken from.
    std::string r = Reply(".+", {{10, "        "}, {45, " "}, {56, " "}, {122, "NNN01"}});
    // Each field overwrites exactly as many characters as it has, so later positions never shift.
    // For example {122, "NNS"} changes 122..124 and leaves the default "01" at 125 and 126.
    for (const auto& field : placed)
      r.replace(static_cast<size_t>(field.first), std::strlen(field.second), field.second);
    return r;
  }
};

// One reply feeds every destination at once. Amounts are 12 digits with two implied decimals, so
// "000000001234" at 21 becomes "12,34" in the subtotal.
TEST_F(MatrixStatusTest, FieldsGoToTheClockTheSaleAndTheDriver) {
  // Twelve digits plus the terminator make the 13 bytes. With gross sales of 30,00 below, this
  // base of 10,00 gives the document total expected further down: 30,00 - 10,00 = 20,00.
  std::memcpy(sale.captureBaseAmount, "000000001000", 13);
  std::strcpy(Block().totals.grossSales, "30,00");
  driver.statusChar = 'N';
  Read(Status({{2, "0012"},
               {6, "005"},
               {9, "P"},
               {10, " VENDAS "},
               {18, "10"},
               {21, "000000001234"},
               {33, "000000000500"},
               {46, "281226"},
               {52, "1430"},
               {56, "s"},
               {92, "007"},
               {97, "000000001234"},
               {122, "NNN01"}}));
  const DeviceSnapshot& b = Block();
  EXPECT_EQ(fields.statusCopy[9], 'P');
  // The copy holds the whole 128-character reply, so its indexes are the reply positions:
  // statusCopy[9] is the letter at 9.
  EXPECT_EQ(std::strlen(fields.statusCopy), 128u);
  EXPECT_EQ(fields.statusByte122, 'N');
  EXPECT_EQ(fields.statusByte125, '0');
  EXPECT_EQ(fields.statusByte126, '1');
  EXPECT_EQ(driver.statusChar, 'N');
  EXPECT_STREQ(fields.lastItemNumber, "005");
  EXPECT_EQ(V(b.sale.lastItemNumber), 5);
  EXPECT_EQ(fields.documentOpen, 1);
  EXPECT_EQ(V(Area().StatusFlags.documentMode), 2);
  EXPECT_EQ(V(Area().FiscalState), 0);
  // The six digits at 46 are day, month and two-digit year: "281226" becomes 28/12/2026.
  EXPECT_STREQ(b.clock.dateTime, "28/12/2026");
  // Date and time share one buffer as two strings. The date takes 10 characters, its terminator
  // sits at index 10, and the time starts at 11, with seconds filled in as 00.
  EXPECT_STREQ(b.clock.dateTime + 11, "14:30:00");
  EXPECT_EQ(V(b.clock.daylightSaving), 1);
  EXPECT_STREQ(b.parameterSet.ecfNumber, "007");
  EXPECT_EQ(V(Area().OpenDocumentKind), 2);  // amount P is not zero
  EXPECT_EQ(V(b.sale.stateDigit), 2);
  EXPECT_STREQ(b.sale.stateText, "0043");
  EXPECT_EQ(V(b.sale.documentState), 2);
  EXPECT_STREQ(b.sale.sums[kSaleSubtotal], "12,34");
  EXPECT_STREQ(b.sale.sums[kSaleDocumentTotal], "20,00");
  // The amount from position 33 stays as raw digits here, unlike the formatted sums around it.
  EXPECT_STREQ(sale.pendingAmountText, "000000000500");
  EXPECT_STREQ(b.sale.sums[kSaleAmountDue], "12,34");
}

// The columns a, b and c go to positions 21, 97 and 109, called S, B and C in the row remarks. The
// first two rows differ only in the mark at 18, which moves the mode from 1 to 2. For letters 'C'
// and 'E' a non-zero amount gives 4, whatever the blank title.
TEST_F(MatrixStatusTest, DocumentModeFromTheAmountsAndTheMarks) {
  struct Case {
    const char* letter;
    const char* title;
    const char* marks;  // positions 18..19
    const char* a;
    const char* b;
    const char* c;
    uint16_t mode;
  } cases[] = {
      {"P", "        ", "10", "000000001234", "000000001234", "000000000000", 2},
      {"P", "        ", "00", "000000001234", "000000001234", "000000000000", 1},
      {"P", " VENDAS ", "10", "000000000000", "000000000000", "000000000000", 1},  // S = C = B
      {"P", "        ", "10", "000000001234", "000000000000", "000000000000", 3},  // B zero
      {"P", "        ", "10", "000000001234", "000000000100", "000000000000", 2},  // change zero
      {"P", "        ", "10", "000000000000", "000000000999", "000000000999", 2},  // S is amount C
      {"C", "CANCELOU", "00", "000000000000", "000000000000", "000000000000", 5},
      {"C", "        ", "00", "000000000100", "000000000000", "000000000000", 4},
      {"C", " VENDAS ", "00", "000000000000", "000000000000", "000000000000", 5},
      {"E", "        ", "00", "000000000100", "000000000000", "000000000000", 4},
      {"E", "LEIT. X ", "00", "000000000000", "000000000000", "000000000000", 0},
  };
  // All rows run on one fixture, so each mode must come from its own reply: the last row expects 0
  // straight after a 4.
  for (const Case& k : cases) {
    Read(Status({{9, k.letter}, {10, k.title}, {18, k.marks}, {21, k.a}, {97, k.b}, {109, k.c}}));
    EXPECT_EQ(V(Area().StatusFlags.documentMode), k.mode)
        << k.letter << "'" << k.title << "' " << k.a << " " << k.b;
  }
}

// Letter 'C' leaves no document open, so OpenDocumentKind reads 0 although the title is CANCELOU.
// The same title under letter 'E' shows kind 11 in the next test.
TEST_F(MatrixStatusTest, CancelledReceiptIsKind11WithNoDocumentOpen) {
  Read(Status({{9, "C"}, {10, "CANCELOU"}}));
  EXPECT_EQ(V(Area().StatusFlags.documentMode), 5);
  EXPECT_EQ(fields.documentOpen, 0);
  EXPECT_EQ(V(Area().OpenDocumentKind), 0);
  EXPECT_EQ(V(Block().sale.documentState), 2);
}

// The title decides first, together with the letter: REDUCAO is 8 under 'P' but 5 under 'E'. With
// a blank title the amounts decide: a non-zero P at 33 gives 2, a non-zero C at 109 gives 3.
// N.FISCAL turns from 3 into 6 when the status character is 'S'.
TEST_F(MatrixStatusTest, DocumentKindFromTitleAndAmounts) {
  struct Case {
    const char* letter;
    const char* title;
    const char* p;
    const char* c;
    char statusChar;
    uint16_t openKind;  // the kind shows while a document is open ('P', or 'E' with a title)
  } cases[] = {
      {"P", "        ", "000000000001", "000000000000", 'N', 2},
      {"P", "        ", "000000000000", "000000000001", 'N', 3},
      {"P", "LEIT. X ", "000000000000", "000000000000", 'N', 8},
      {"E", "N.FISCAL", "000000000000", "000000000000", 'N', 3},
      {"P", "N.FISCAL", "000000000000", "000000000000", 'S', 6},
      {"P", "REDUCAO ", "000000000000", "000000000000", 'N', 8},
      {"E", "REDUCAO ", "000000000000", "000000000000", 'N', 5},
      {"E", "LEIT. MF", "000000000000", "000000000000", 'N', 7},
      {"E", "CANCELOU", "000000000000", "000000000000", 'N', 11},
      {"E", " VENDAS ", "000000000000", "000000000000", 'N', 2},
      {"E", "OUTRO   ", "000000000000", "000000000000", 'N', 0},
  };
  for (const Case& k : cases) {
    driver.statusChar = k.statusChar;
    char marks[6] = "NNNS1";
    // Index 2 lands on position 124, the source of driver.statusChar. Reply and driver must agree,
    // or the read would replace the value set two lines earlier and the row would run under
    // another status.
    marks[2] = k.statusChar;
    Read(Status({{9, k.letter}, {10, k.title}, {33, k.p}, {109, k.c}, {122, marks}}));
    EXPECT_EQ(V(Area().OpenDocumentKind), k.openKind) << k.letter << " '" << k.title << "'";
  }
}

// Kind 6 depends on more than the title. With firmwareCode 16 and status 'S' it is expected even
// for a blank title and zero amounts. With isModel6400 set, position 125 matters as well: '1'
// gives 0 and '3' gives 6.
TEST_F(MatrixStatusTest, VoucherKindRulesOfTheFirmwareAndTheR6400) {
  driver.statusChar = 'S';
  driver.firmwareCode = 16;
  Read(Status({{9, "P"}, {122, "NNS01"}}));
  EXPECT_EQ(V(Area().OpenDocumentKind), 6);
  driver.isModel6400 = 1;
  Read(Status({{9, "P"}, {10, "N.FISCAL"}, {122, "NNS11"}}));
  EXPECT_EQ(V(Area().OpenDocumentKind), 0);
  Read(Status({{9, "P"}, {10, "N.FISCAL"}, {122, "NNS31"}}));
  EXPECT_EQ(V(Area().OpenDocumentKind), 6);
}

// Precedence matters here. 'S' at 123 gives 3 even when 122 is 'F' and 45 is '@', as the last row
// shows. 'F' or 'S' at 122 gives 2 or 1, and '@' at 45 gives 4 when both letters are 'N'.
TEST_F(MatrixStatusTest, FiscalStateFromPositions122123And45) {
  struct Case {
    const char* at122;
    const char* at45;
    uint16_t state;
  } cases[] = {{"NS", " ", 3}, {"FN", " ", 2}, {"SN", " ", 1},
               {"NN", "@", 4}, {"NN", " ", 0}, {"FS", "@", 3}};
  for (const Case& k : cases) {
    Read(Status({{9, "C"}, {45, k.at45}, {122, k.at122}}));
    EXPECT_EQ(V(Area().FiscalState), k.state) << k.at122 << k.at45;
  }
}

// Two separate conditions protect the stored character: a blank at 124 never replaces it, and with
// statusUpdate 0 even a real 'S' is ignored. Only the last read meets both.
TEST_F(MatrixStatusTest, StatusCharIsTakenOnlyWhenSetAndNotBlank) {
  driver.statusChar = 'N';
  Read(Status({{9, "C"}, {124, " "}}));
  EXPECT_EQ(driver.statusChar, 'N');
  driver.statusUpdate = 0;
  Read(Status({{9, "C"}, {124, "S"}}));
  EXPECT_EQ(driver.statusChar, 'N');
  driver.statusUpdate = 1;
  Read(Status({{9, "C"}, {124, "S"}}));
  EXPECT_EQ(driver.statusChar, 'S');
}

// The reply carries amounts that differ from the seeded ones, 50,00 against 1,00 and 9,00 against
// 0,77, so any write into the sale would show. Position 124 repeats 'S' to keep the status in
// force.
TEST_F(MatrixStatusTest, WhileStatusCharIsSTheSaleIsLeftAsItIs) {
  driver.statusChar = 'S';
  std::strcpy(sale.pendingAmountText, "000000000077");
  std::strcpy(Block().sale.sums[kSaleSubtotal], "1,00");
  Block().sale.documentState = 3;
  Read(Status({{9, "P"}, {21, "000000005000"}, {33, "000000000900"}, {122, "NNS01"}}));
  EXPECT_STREQ(sale.pendingAmountText, "000000000077");
  EXPECT_STREQ(Block().sale.sums[kSaleSubtotal], "1,00");
  EXPECT_EQ(V(Block().sale.documentState), 3);
}

// host.resets is cumulative. Still 1 after the second read means that the read with driverReady 1
// added none.
TEST_F(MatrixStatusTest, AnIdleReadResetsTheSaleAmountsOnceIdentified) {
  driver.driverReady = 0;
  Read(Status({{9, "C"}}));
  EXPECT_EQ(host.resets, 1);  // ResetSaleAmounts(0): the printer data without the document state
  driver.driverReady = 1;
  Read(Status({{9, "C"}}));
  EXPECT_EQ(host.resets, 1);
}

TEST_F(MatrixStatusTest, ShortAndLongReplies) {
  // This reply stops after the title: 2 header characters, 4, 3, the letter and 8 make the 18
  // expected below. Fields within that length are still read.
  Read(".+0012005P VENDAS ");
  EXPECT_EQ(fields.documentOpen, 1);
  EXPECT_STREQ(fields.lastItemNumber, "005");
  EXPECT_EQ(std::strlen(fields.statusCopy), 18u);
  // 128 + 500 characters arrive, but the copy must stop at 128, and the fields inside the first
  // 128 keep their positions.
  std::string longer = Status({{9, "C"}, {92, "042"}}) + std::string(500, 'S');
  Read(longer);
  EXPECT_STREQ(Block().parameterSet.ecfNumber, "042");
  EXPECT_EQ(std::strlen(fields.statusCopy), 128u);
}

class MatrixChequeLayoutTest : public ::testing::Test, public RepliesTest {
 protected:
  void Read(const char* reply) { ReadMatrixChequeLayout(host, fields, reply); }
};

TEST_F(MatrixChequeLayoutTest, LayoutValuesFromLinesAndColumns) {
  // 7..9 layout, 10..12 bank, then line, half-line mark and column of five fields, 33..36.
  Read(
      ".+L0000"
      "001"
      "237"
      "2N101S200N053s301N15"
      "0000}");
  const ChequeLayoutRecord& r = Params().chequeLayouts.records[0];
  EXPECT_EQ(V(r.bank), 237);
  const int16_t expected[15] = {41, 69, 60, 59, 31, 55, 79, 36, 107, 28, 128, 0, 0, 0, 4};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(V(r.values[i]), expected[i]) << "value " << i + 1;
  EXPECT_EQ(V(r.rank), 5);
  EXPECT_EQ(fields.downloadBlocked, 0);
}

// Layout numbers count from 1 and records from 0, so 100 lands in record 99. Number 000 is also
// accepted and shares record 0 with 001. downloadBlocked tells that the list has ended.
TEST_F(MatrixChequeLayoutTest, LayoutNumbersMapToRecordsAndTheListEnds) {
  Read(
      ".+L0000"
      "000"
      "209"
      "2N101S200N053s301N15"
      "0000}");
  EXPECT_EQ(V(Params().chequeLayouts.records[0].bank), 209);  // layout 000: record 0
  Read(
      ".+L0000"
      "100"
      "341"
      "2N101S200N053s301N15"
      "0000}");
  EXPECT_EQ(V(Params().chequeLayouts.records[99].bank), 341);
  EXPECT_EQ(fields.downloadBlocked, 0);
  // Layout 101 ends the list: the table has no record 100, nothing is written.
  ParameterBlock before = Params();
  Read(
      ".+L0000"
      "101"
      "999"
      "2N101S200N053s301N15"
      "0000}");
  EXPECT_EQ(fields.downloadBlocked, 1);
  // Compares the whole parameter block, not just the layouts, so a write beyond the last record
  // into neighbouring parameters would be noticed too.
  EXPECT_EQ(std::memcmp(&before, &Params(), sizeof before), 0);
  // Cleared by hand so that the next read has to raise the flag itself.
  fields.downloadBlocked = 0;
  // Five fields of only zeros also end the list. Bank 555 is not stored, so record 1 keeps bank 0.
  Read(
      ".+L0000"
      "002"
      "555"
      "00000000000000000000"
      "0000}");
  EXPECT_EQ(fields.downloadBlocked, 1);
  EXPECT_EQ(V(Params().chequeLayouts.records[1].bank), 0);
  // A short layout reply is no all-zero layout; its missing fields read as nothing.
  fields.downloadBlocked = 0;
  // Ends right after the bank, at 13 characters. The bank is stored and the list goes on, unlike
  // for the twenty zeros above.
  Read(
      ".+L0000"
      "003"
      "444");
  EXPECT_EQ(fields.downloadBlocked, 0);
  EXPECT_EQ(V(Params().chequeLayouts.records[2].bank), 444);
}

}  // namespace
