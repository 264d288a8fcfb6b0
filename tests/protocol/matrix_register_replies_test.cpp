// Register group 27 of the dot-matrix printer into the counters and totals records.
#include "protocol/matrix_register_replies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "matrix_replies_fixture.h"

using namespace matrixreplies;

namespace {

// Each test reads one or more ".+C" replies, with the register character at position 6, and checks
// the counters, totals and driver fields they set. The reader gets a const string here, and the
// builder's default fill of '0' makes unplaced amounts and counters read as zero. State carries
// over between reads in a test.
class MatrixRegister27Test : public ::testing::Test, public RepliesTest {
 protected:
  void Read(const std::string& reply) { ReadMatrixRegister27(host, fields, reply.c_str()); }
};

TEST_F(MatrixRegister27Test, CountersAndGrandTotalGoToTheirSlotsAndTotals) {
  // Thirteen bytes copy the twelve digits and the terminator. This base of 900,00 has to be in
  // place before the read, which subtracts it from the gross sales: 987,65 - 900,00 = 87,65.
  std::memcpy(sale.captureBaseAmount, "000000090000", 13);
  // Amounts are digits in cents without a separator: "000000098765" at 44 becomes "987,65".
  // Counters are four digits copied as text, and the 'C' at 17 sets centsFlag.
  Read(Reply(".+C", {{6, "1"},
                     {7, "281226"},
                     {13, "0042"},
                     {17, "C"},
                     {19, "00000000000123456"},
                     {40, "0007"},
                     {44, "000000098765"},
                     {60, "000000000100"},
                     {72, "0003"},
                     {76, "000000000250"},
                     {92, "000000000500"},
                     {104, "000000090000"},
                     {116, "0011"},
                     {120, "0022"},
                     {124, "E"}}));
  const CountersRecord& c = Block().counters;
  const TotalsRecord& t = Block().totals;
  EXPECT_STREQ(c.slots[kCooSlot], "0042");
  EXPECT_STREQ(c.slots[kCrzSlot], "0007");
  EXPECT_STREQ(c.slots[kGnfSlot], "0011");
  EXPECT_STREQ(c.slots[kCcfSlot], "0022");
  EXPECT_STREQ(c.slots[kCancelledReceiptsSlot], "0003");
  EXPECT_EQ(V(Params().centsFlag), 1);
  EXPECT_STREQ(t.grandTotal, "1234,56");
  EXPECT_STREQ(t.grossSales, "987,65");
  EXPECT_STREQ(t.icmsTotalizers[2], "3,50");  // cancellations: 1,00 + 2,50
  EXPECT_STREQ(t.icmsTotalizers[1], "5,00");  // discounts
  EXPECT_STREQ(t.icmsRateSum, "900,00");
  // Kept as a number besides the text in the slot, because reading register '2' writes the slot
  // again from this field.
  EXPECT_EQ(fields.cancelledReceipts, 3);
  EXPECT_EQ(fields.mechanismLetter, 'E');
  EXPECT_STREQ(Area().lastDocumentDate, "28/12/2026");
  // The document amount: gross sales since the document began.
  EXPECT_STREQ(Block().sale.sums[kSaleDocumentTotal], "87,65");
}

TEST_F(MatrixRegister27Test, DateCheckSetsFlag0OnlyForAnotherDateWithStatusByteN) {
  // FixedToday supplies 281226 as the current date, so 271226 is another day. The third case has
  // that other date too, but its status byte 'F' keeps the flag at 0.
  struct Case {
    const char* date;
    char byte122;
    uint8_t flag0;
  } cases[] = {{"281226", 'N', 0}, {"271226", 'N', 1}, {"271226", 'F', 0}};
  for (const Case& k : cases) {
    fields.statusByte122 = k.byte122;
    // Seeded with 7 so that the expected 0 proves the read cleared the flag.
    Area().StatusFlags.flag0 = 7;
    Read(Reply(".+C", {{6, "1"}, {7, k.date}, {17, "N"}}));
    EXPECT_EQ(V(Area().StatusFlags.flag0), k.flag0) << k.date << " " << k.byte122;
    EXPECT_EQ(V(Params().centsFlag), 0);
  }
}

TEST_F(MatrixRegister27Test, IssTotalsAndTheirSum) {
  fields.cancelledReceipts = 12;
  // The two cancellation amounts add up, 1,00 + 2,00 = 3,00. The rate sum is what remains of the
  // total: 10,00 - 3,00 - 0,50 = 6,50.
  Read(Reply(
      ".+C",
      {{6, "2"}, {11, "000000000100"}, {27, "000000000200"}, {43, "000000000050"}, {55, "000000001000"}}));
  const TotalsRecord& t = Block().totals;
  EXPECT_STREQ(t.issTotalizers[2], "3,00");
  EXPECT_STREQ(t.issTotalizers[1], "0,50");
  EXPECT_STREQ(t.issTotal, "10,00");
  EXPECT_STREQ(t.issRateSum, "6,50");
  EXPECT_STREQ(Block().counters.slots[kCancelledReceiptsSlot], "0012");
}

// The printer reports no ICMS total: the ISS register's read sets it to the gross sales less the
// ISS total it brings (an ISS item sold without that read left it behind).
TEST_F(MatrixRegister27Test, TheIssRegisterSetsTheIcmsTotalToTheRestOfTheGrossSales) {
  std::strcpy(Block().totals.grossSales, "462,34");
  // A stale total, 5,00 too high. It must be replaced by 462,34 - 43,00 = 419,34, not adjusted.
  std::strcpy(Block().totals.icmsTotal, "424,34");
  Read(Reply(
      ".+C",
      {{6, "2"}, {11, "000000000800"}, {27, "000000000500"}, {43, "000000000000"}, {55, "000000004300"}}));
  EXPECT_STREQ(Block().totals.issTotal, "43,00");
  EXPECT_STREQ(Block().totals.icmsTotal, "419,34");
}

TEST_F(MatrixRegister27Test, TaxedTotalsRateEntriesRunOnAcrossRegisters3And4) {
  // A rate entry is 15 characters: a type letter, two digits and a twelve-digit amount. The one at
  // 93 is an S entry of 15,00 and takes ISS index 0.
  Read(Reply(".+C", {{6, "3"},
                     {12, "AB123456"},
                     {20, "X"},
                     {21, "000000000111"},
                     {33, "000000000222"},
                     {45, "000000000333"},
                     {93, "S01000000001500"}}));
  const DeviceSnapshot& b = Block();
  EXPECT_STREQ(b.fiscalMemory.characteristicsText + 4, "AB123456");
  EXPECT_EQ(b.fiscalMemory.characteristicsText[26], 'X');
  EXPECT_STREQ(b.identification.fabricationNumber, "AB123456");
  EXPECT_STREQ(b.totals.icmsTotalizers[9], "1,11");  // I1
  EXPECT_STREQ(b.totals.icmsTotalizers[6], "2,22");  // N1
  EXPECT_STREQ(b.totals.icmsTotalizers[3], "3,33");  // F1
  EXPECT_STREQ(b.totals.issRateTotals[0], "15,00");
  // Register '4': the ISS entries go on at index 1, the ICMS ones start at 0; other types skip.
  Read(Reply(".+C", {{6, "4"},
                     {7, "T01000000000100"},
                     {22, "S02000000000200"},
                     {37, "X03000000000900"},
                     {52, "T04000000000400"}}));
  EXPECT_STREQ(b.totals.icmsRateTotals[0], "1,00");
  // The slot comes from the running index, not from the digits in the entry: "T04" lands at 1
  // because it is the second T entry, and the X entry before it used up no index.
  EXPECT_STREQ(b.totals.icmsRateTotals[1], "4,00");
  EXPECT_STREQ(b.totals.issRateTotals[1], "2,00");
  EXPECT_EQ(fields.icmsRateIndex, 2);
  EXPECT_EQ(fields.issRateIndex, 2);
}

TEST_F(MatrixRegister27Test, RateEntriesBeyondTheRecordAreNotStored) {
  // Seven entries from index 30 would run on to 36. The first is stored at 30, the rest must leave
  // the guard text alone, and the index still advances to 37.
  fields.icmsRateIndex = 30;
  std::strcpy(Block().totals.icmsTotalizers[0], "guard");
  std::string reply = Reply(".+C", {{6, "5"}});
  for (int i = 0; i < 7; ++i) reply.replace(7 + 15 * i, 15, "T01000000000700");
  Read(reply);
  EXPECT_STREQ(Block().totals.icmsRateTotals[30], "7,00");
  EXPECT_STREQ(Block().totals.icmsTotalizers[0], "guard");
  EXPECT_EQ(fields.icmsRateIndex, 37);
}

TEST_F(MatrixRegister27Test, PaymentAndNonFiscalTotalisers) {
  std::string six = Reply(".+C", {{6, "6"}});
  const char* amounts[] = {"000000000101", "000000000202", "000000000303", "000000000404",
                           "000000000505", "000000000606", "000000000707"};
  // Seven amounts stand 16 characters apart, from 11 to 107.
  for (int i = 0; i < 7; ++i) six.replace(11 + 16 * i, 12, amounts[i]);
  Read(six);
  const TotalsRecord& t = Block().totals;
  EXPECT_STREQ(t.paymentAmounts[0], "1,01");
  EXPECT_STREQ(t.paymentAmounts[6], "7,07");
  // Register '7' goes on with payment amounts 7 to 9, then turns to non-fiscal totalisers at 87: a
  // four-digit counter followed by its amount. Totaliser k has its counter in slot 11 + k.
  Read(Reply(".+C", {{6, "7"},
                     {11, "000000000808"},
                     {27, "000000000909"},
                     {43, "000000001010"},
                     {87, "0005"},
                     {91, "000000002000"},
                     {103, "0006"},
                     {107, "000000003000"}}));
  EXPECT_STREQ(t.paymentAmounts[7], "8,08");
  EXPECT_STREQ(t.paymentAmounts[9], "10,10");
  EXPECT_STREQ(Block().counters.slots[11], "0005");
  EXPECT_STREQ(t.nonFiscalAmounts[0], "20,00");
  EXPECT_STREQ(Block().counters.slots[12], "0006");
  EXPECT_STREQ(t.nonFiscalAmounts[1], "30,00");
  // Register 'B' holds totalisers 23..29: counter at 7 + 16j, amount at 11 + 16j.
  Read(Reply(".+C", {{6, "B"}, {7, "0023"}, {11, "000000002300"}, {103, "0029"}, {107, "000000002900"}}));
  EXPECT_STREQ(Block().counters.slots[11 + 23], "0023");
  EXPECT_STREQ(t.nonFiscalAmounts[23], "23,00");
  EXPECT_STREQ(Block().counters.slots[11 + 29], "0029");
  EXPECT_STREQ(t.nonFiscalAmounts[29], "29,00");
  // The seventh pair, at 103, is totaliser 29 and the last in the reply; the next slot must stay
  // empty.
  EXPECT_STREQ(Block().counters.slots[11 + 30], "");
}

TEST_F(MatrixRegister27Test, SurchargesRestartCountAndFirmwareCode) {
  Read(Reply(".+C", {{6, "F"}, {11, "000000000150"}, {43, "000000000075"}}));
  EXPECT_STREQ(Block().totals.icmsTotalizers[0], "1,50");
  EXPECT_STREQ(Block().totals.issTotalizers[0], "0,75");
  // The '1' at 27 and '0' at 29 give firmware code 16, the value with which the programming
  // replies treat named payment methods as cards.
  Read(Reply(".+C", {{6, "G"}, {15, "0123"}, {27, "1"}, {29, "0"}}));
  EXPECT_STREQ(Block().counters.slots[kCroSlot], "0123");
  EXPECT_EQ(driver.firmwareCode, 16);
  // Registers C, D and E change nothing.
  DeviceSnapshot before = Block();
  // The fill of '1' puts nonzero digits where amounts and counters would stand, so storing one
  // would change the snapshot.
  Read(Reply(".+C", {{6, "D"}}, '1'));
  EXPECT_EQ(std::memcmp(&before, &Block(), sizeof before), 0);
}

TEST_F(MatrixRegister27Test, GarbageAndShortAndLongReplies) {
  // Non-digits in a counter are copied; an amount is formatted from the digits it holds.
  Read(Reply(".+C", {{6, "1"}, {7, "281226"}, {13, "00A0"}, {44, "0000000X1234"}}));
  EXPECT_STREQ(Block().counters.slots[kCooSlot], "00A0");
  EXPECT_STREQ(Block().totals.grossSales, "12,34");
  // A short reply fills what it reaches over and leaves the rest.
  std::strcpy(Block().counters.slots[kCrzSlot], "0099");
  // The reply ends at 15, one digit short of the counter at 13 to 16, so the old "00A0" stays
  // instead of a partial value.
  Read(".+C0001281226002");
  EXPECT_STREQ(Block().counters.slots[kCooSlot], "00A0");
  EXPECT_STREQ(Block().counters.slots[kCrzSlot], "0099");
  EXPECT_STREQ(Block().totals.grossSales, "12,34");
  // One more digit completes the counter, and it is stored although the reply stops right after
  // it.
  Read(".+C00012812260044");
  EXPECT_STREQ(Block().counters.slots[kCooSlot], "0044");
  // A reply longer than 128 characters: nothing past 127 is read.
  std::string longer = Reply(".+C", {{6, "G"}, {15, "0321"}}) + std::string(300, '9');
  // The 300 nines begin at 128, behind the closing brace, and must not reach the record.
  Read(longer);
  EXPECT_STREQ(Block().counters.slots[kCroSlot], "0321");
}

}  // namespace
