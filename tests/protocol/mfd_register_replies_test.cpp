// Register replies of the MFD printers taken apart into the records, field by field.
#include <gtest/gtest.h>

#include "mfd_register_fixture.h"

namespace {

std::string Repeat(char c, size_t n) {
  return std::string(n, c);
}

// Each test hands one literal register reply to Parse as register letter, mask and data, then
// reads the record fields it should have filled. For some registers the mask is a set of bits
// naming the groups of fields present, for others it is a number, such as the user in G or the
// item in Q and T. The fields have no separators, so a literal of the wrong width shifts
// everything after it.
class MfdRegisterRepliesTest : public ::testing::Test, public MfdRecordsFixture {};

TEST_F(MfdRegisterRepliesTest, FiscalDataCountersAndTotals) {
  // Mask 4: d[0] unused, then CRO (3), CRZ (4), GNF (6) ... cancelled receipts (4).
  Parse('A', 4,
        "0"
        "012"
        "0034"
        "000012"
        "000003"
        "000004"
        "000005"
        "000006"
        "0007"
        "0008"
        "0009"
        "0011");
  EXPECT_STREQ(block->counters.Slot(kCroSlot), "012");
  EXPECT_STREQ(block->counters.Slot(kCrzSlot), "0034");
  EXPECT_STREQ(block->counters.Slot(kGnfSlot), "000012");
  EXPECT_STREQ(block->counters.Slot(kManagementReportsSlot), "000003");
  // The COO comes after the GNF and three more six-digit counters, so it is the eighth piece of
  // the reply, "000006". The values all differ, so a slot that took a neighbour's field would show
  // up here.
  EXPECT_STREQ(block->counters.Slot(kCooSlot), "000006");
  EXPECT_STREQ(block->counters.Slot(kCdcSlot), "0007");
  EXPECT_STREQ(block->counters.Slot(kCancelledReceiptsSlot), "0011");

  // Mask 3: grand total (18), ICMS rate sum (14), gross sales (14), then the last reduction.
  Parse('A', 3,
        "000000000000123456"
        "00000000001000"
        "00000000002000"
        "01/02/2026 03:04:05" +
            Repeat(' ', 65));
  // The last two digits are the decimals and leading zeros go: 000000000000123456 becomes 1234,56,
  // and the 14-digit 00000000001000 becomes 10,00.
  EXPECT_STREQ(block->totals.grandTotal, "1234,56");
  EXPECT_STREQ(block->totals.icmsRateSum, "10,00");
  EXPECT_STREQ(block->totals.grossSales, "20,00");
  // The reply pads this text with 65 blanks, so the check compares just the 19 characters of date
  // and time.
  EXPECT_EQ(std::string(area->LastReductionText, 19), "01/02/2026 03:04:05");
}

TEST_F(MfdRegisterRepliesTest, PaymentMethodListReplacesTheTableAndClearsTheRest) {
  // Five old methods with an amount of 9,99 each are put in first. The reply brings two, so slots
  // 2 to 4 hold stale values that the parser has to remove.
  for (int i = 0; i < 5; ++i) {
    block->parameterSet.paymentMethods.Add(("Metodo" + std::to_string(i)).c_str(), 1);
    std::strcpy(block->totals.paymentAmounts[i], "9,99");
  }
  // One digit of kind, 21 characters of name (8 letters and 13 blanks) and 13 digits of amount, 35
  // characters in all. The second entry needs 15 blanks after the six letters of its name, or its
  // amount would be read from the wrong place.
  std::string entry1 = "1" + std::string("Dinheiro") + Repeat(' ', 13) + "0000000001050";
  std::string entry2 = "2" + std::string("Cartao") + Repeat(' ', 15) + "0000000000200";
  Parse('B', 14, entry1 + entry2);
  const PaymentMethodTable& methods = block->parameterSet.paymentMethods;
  EXPECT_EQ(V(methods.count), 2);
  EXPECT_EQ(V(methods.entries[0].kind), 1);
  EXPECT_STREQ(methods.entries[0].name, "Dinheiro            ");
  EXPECT_EQ(V(methods.entries[1].kind), 2);
  EXPECT_STREQ(block->totals.paymentAmounts[0], "10,50");
  EXPECT_STREQ(block->totals.paymentAmounts[1], "2,00");
  // A cleared slot is recognised by an empty first character, in the name as well as in the
  // amount. Clearing one table and not the other would leave old amounts beside methods that no
  // longer exist.
  for (int i = 2; i < kPaymentSlotCount; ++i) {
    EXPECT_EQ(V(methods.entries[i].name[0]), '\0') << i;
    EXPECT_EQ(V(block->totals.paymentAmounts[i][0]), '\0') << i;
  }
}

TEST_F(MfdRegisterRepliesTest, TaxRatesAndTheirSums) {
  // Two rates of four digits each: 1800 becomes T18,00 and 0700 becomes T07,00, with the leading
  // zero kept.
  Parse('D', 4, "18000700");
  const TaxRateTable& icms = block->parameterSet.icmsRates;
  EXPECT_EQ(V(icms.count), 2);
  EXPECT_STREQ(icms.rates[0], "T18,00");
  EXPECT_STREQ(icms.rates[1], "T07,00");

  // Bits 1, 2 and 8: 12 totalisers, then per rate its total and index. S1 is the sum of
  // totalisers 2 to 12, S2 of the rate totals; the total is S1 + S2 and the net sum S2 plus the
  // nine substitution, non-incidence and exemption totalisers (4 to 12).
  std::string totalizers = "0000000009999";  // totaliser 1 (surcharges) is not summed
  for (int k = 1; k < 12; ++k) totalizers += "0000000000100";
  // Each rate entry is 13 digits of total and two of index: 000000000100001 is 10,00 with index
  // 01, and 000000000020002 is 2,00 with index 02.
  Parse('E', 11, totalizers + "000000000100001" + "000000000020002");
  const TotalsRecord& totals = block->totals;
  EXPECT_STREQ(totals.issTotalizers[0], "99,99");
  EXPECT_STREQ(totals.issRateTotals[0], "10,00");
  EXPECT_STREQ(totals.issRateTotals[1], "2,00");
  // S1 is 11 x 1,00 = 11,00 and S2 is 10,00 + 2,00 = 12,00. The net sum is therefore 12,00 + 9 x
  // 1,00 = 21,00 and the total 11,00 + 12,00 = 23,00. The 99,99 of totaliser 1 would stand out in
  // either.
  EXPECT_STREQ(totals.issRateSum, "21,00");
  EXPECT_STREQ(totals.issTotal, "23,00");
  EXPECT_STREQ(block->parameterSet.issRates.indexCodes[1], "02");
  // Bit 4 was not asked: the ISS table's rates are empty, its count the list's.
  EXPECT_EQ(V(block->parameterSet.issRates.count), 2);
}

TEST_F(MfdRegisterRepliesTest, RateTotalsBeyondTheRecordAreNotKept) {
  std::string data;
  for (int i = 0; i < 40; ++i)
    data +=
        "0000000000100"
        "1800";
  Parse('D', 6, data);
  // The count tells how many rates the reply listed, not how many totals were kept. With 40 rates
  // and room for 31 totals, it cannot serve as the bound of a loop over icmsRateTotals.
  EXPECT_EQ(V(block->parameterSet.icmsRates.count), 40);
  EXPECT_STREQ(block->totals.icmsRateTotals[30], "1,00");
  // The ICMS totalisers follow the 31 rate totals: nothing spilled into them.
  EXPECT_EQ(V(block->totals.icmsTotalizers[0][0]), '\0');
}

TEST_F(MfdRegisterRepliesTest, NonFiscalOperationsWithCountersAndSums) {
  std::string adjustments =
      "0000000000100"
      "0000000000200"
      "0000000000300";
  // An entry is the 13-digit sum, the sign, the name padded with blanks and a four-digit counter.
  // The sign is stored apart from the name, which then starts at "SANGRIA".
  std::string entry = "0000000001000" + std::string("+SANGRIA") + Repeat(' ', 12) + "0042";
  Parse('C', 15, adjustments + entry);
  EXPECT_STREQ(block->totals.nonFiscalSurcharges, "1,00");
  EXPECT_STREQ(block->totals.nonFiscalDiscounts, "2,00");
  EXPECT_STREQ(block->totals.nonFiscalCancellations, "3,00");
  EXPECT_STREQ(block->totals.nonFiscalAmounts[0], "10,00");
  EXPECT_STREQ(block->totals.nonFiscalSum, "10,00");
  // The total adds discounts and cancellations back to the sum: 10,00 + 2,00 + 3,00 = 15,00. The
  // surcharge of 1,00 is left out; with it the total would be 16,00.
  EXPECT_STREQ(block->totals.nonFiscalTotal, "15,00");
  EXPECT_EQ(V(block->parameterSet.nonFiscalTotalizers.count), 1);
  EXPECT_EQ(V(block->parameterSet.nonFiscalTotalizers.entries[0].sign), '+');
  EXPECT_EQ(std::string(block->parameterSet.nonFiscalTotalizers.entries[0].name, 7), "SANGRIA");
  EXPECT_STREQ(block->counters.Slot(kNonFiscalCounterSlot), "0042");
  EXPECT_EQ(V(area->capacity.NonFiscalTotalizerCount), 1);
}

TEST_F(MfdRegisterRepliesTest, CurrentUserGoesToTheParameterSetOnly) {
  std::string user = "01" + std::string("12345678000199") + Repeat(' ', 54) + "S" + Repeat('x', 21) +
                     "000000000000001000" + "abcd" + Repeat('y', 21);
  // Number 64 asks for the current user. Its CNPJ goes into the parameter set, and the user list
  // of the fiscal memory must stay empty.
  Parse('G', 64, user);
  EXPECT_EQ(std::string(block->parameterSet.userCnpj, 14), "12345678000199");
  EXPECT_EQ(V(block->fiscalMemory.userCount), 0);
  EXPECT_EQ(V(block->fiscalMemory.users[0].userNumber), 0);

  // The number asked for picks the slot, not the "01" inside the data: user 2 goes to index 1. The
  // count becomes 2 although users[0] was not filled.
  Parse('G', 2, user);
  const UserRecord& second = block->fiscalMemory.users[1];
  EXPECT_EQ(V(second.userNumber), 1);
  EXPECT_EQ(V(second.flag), 1);
  EXPECT_STREQ(second.amount, "10,00");
  // The stored text ends after four characters, so none of the 21 filler letters that follow may
  // appear.
  EXPECT_STREQ(second.text2, "abcd");
  EXPECT_EQ(V(block->fiscalMemory.userCount), 2);
}

TEST_F(MfdRegisterRepliesTest, SoftwareVersionAndGtKeys) {
  // The old entry is there to show that a reply to J with number 2 sets the firmware version and
  // leaves the first software version alone.
  std::strcpy(block->fiscalMemory.softwareVersions[0], "old");
  Parse('J', 2, "01.02.03" + Repeat(' ', 22));
  EXPECT_EQ(std::string(block->identification.firmwareVersion, 8), "01.02.03");
  EXPECT_STREQ(block->fiscalMemory.softwareVersions[0], "old");

  // Two keys of 32 characters each, 10 letters and 22 blanks. The last key in the reply becomes
  // the current GT encoding, without its padding.
  Parse('K', 0, "ABCDEFGHIJ" + Repeat(' ', 22) + "KLMNOPQRST" + Repeat(' ', 22));
  EXPECT_EQ(V(block->fiscalMemory.gtEncodingKeyCount), 2);
  EXPECT_STREQ(block->parameterSet.gtEncoding, "KLMNOPQRST");
}

TEST_F(MfdRegisterRepliesTest, ItemRegistersTakeOnlyNumbersOneTo999) {
  std::string item = "7891234567890" + Repeat(' ', 13) +
                     "00002500"
                     "000000000150"
                     "000000000000"
                     "000000000375";
  // Item n is stored at index n - 1, so 0 would fall before the table and 1000 is just past the
  // last number accepted.
  for (uint16_t mask : {0, 1000}) {
    Parse('Q', mask, item);
  }
  EXPECT_EQ(V(block->sale.items[0].number), 0);
  // A valid number with empty data must not mark the item as present, so its number stays 0.
  Parse('Q', 3, "");
  EXPECT_EQ(V(block->sale.items[2].number), 0);

  // Register T fills the same item table, with number 3 at index 2, and sets the cancelled mark.
  // The quantity has three decimals and loses its trailing zeros, 00002500 becoming 2,5, while
  // amounts keep two decimals.
  Parse('T', 3, item);
  const SaleItem& third = block->sale.items[2];
  EXPECT_EQ(V(third.number), 3);
  EXPECT_STREQ(third.code, "7891234567890       ");
  EXPECT_STREQ(third.quantity, "2,5");
  EXPECT_STREQ(third.amount1, "1,50");
  EXPECT_STREQ(third.total, "3,75");
  EXPECT_EQ(V(third.cancelled), 1);
}

TEST_F(MfdRegisterRepliesTest, DetailTapeMemory) {
  std::string data = "MFD " + std::string("0123456789ABCDEF") + Repeat(' ', 27) + "000" + "0004" + " " +
                     "000001000"
                     "000000024" +
                     "fim";
  Parse('S', 0, data);
  // The capacity field 0004 counts units of 1024 x 1024 bytes: 4 x 1048576 = 4194304.
  EXPECT_EQ(V(block->mfd.capacityBytes), 4194304u);
  // The used size arrives in two parts that are added, 1000 + 24 = 1024. The parts and the sum are
  // also kept outside the record, in usedSizeParts and mfdUsedBytes.
  EXPECT_EQ(V(block->mfd.usedBytes), 1024u);
  EXPECT_EQ(usedSizeParts[0], 1000u);
  EXPECT_EQ(usedSizeParts[1], 24u);
  EXPECT_EQ(mfdUsedBytes, 1024u);
  EXPECT_STREQ(block->mfd.text2, "fim");
  // Room for the 16 characters of the serial number and the terminating zero.
  char serial[17];
  block->mfd.SerialNumber(serial);
  EXPECT_STREQ(serial, "0123456789ABCDEF");
}

TEST_F(MfdRegisterRepliesTest, CharacteristicsAndConditions) {
  std::string id = "MARCA" + Repeat(' ', 16) + "MODELO" + Repeat(' ', 15) + "ECF-IF  " +
                   "BE091010100011223344" + "  " + Repeat(' ', 9) + "G";
  // Starts from a non-zero code so that the clearing checked at the end is visible.
  loggedCodes[0] = 240;
  // After the date, the "v" stands for daylight saving time. Then come five condition codes of
  // three digits, 000, 181, 000, 073 and 000: the second belongs to the MFD and the fourth to the
  // clock.
  Parse('I', 25, id + "25/12/2026 10:20:30v " + "000181000073000");
  EXPECT_EQ(std::string(block->identification.fabricationNumber, 20), "BE091010100011223344");
  EXPECT_EQ(V(area->capacity.ModelLetter), 'G');
  EXPECT_EQ(V(block->clock.daylightSaving), 1);
  EXPECT_EQ(V(block->mfd.condition.code), 181);
  EXPECT_EQ(V(block->clock.condition.code), 73);
  // The reply carries just the code, so this text comes from a lookup by code and not from the
  // data.
  EXPECT_STREQ(block->clock.condition.text, "texto");
  EXPECT_EQ(V(block->identification.condition.code), 0);
  EXPECT_EQ(loggedCodes[0], 0);  // the last condition is 0: the logged codes are cleared
}

TEST_F(MfdRegisterRepliesTest, CapacitiesAndPendingFlags) {
  Parse('N', 4,
        "05"
        "20"
        "xx"
        "30"
        "00"
        "xx"
        "03"
        "16"
        "01"
        "15"
        "NSNxN");
  // Fields are found by position. The "xx" pairs hold the places of values not checked here;
  // without them 30 and everything after it would move. In the letters at the end, N sets a "not
  // programmed" flag to 1.
  const CapacityRecord& cap = area->capacity;
  EXPECT_EQ(V(cap.PaymentMethodCount), 5);
  EXPECT_EQ(V(cap.PaymentMethodCapacity), 20);
  EXPECT_EQ(V(cap.NonFiscalTotalizerCapacity), 30);
  EXPECT_EQ(V(cap.IcmsRateCount), 3);
  EXPECT_EQ(V(cap.IssRateCapacity), 15);
  EXPECT_EQ(V(cap.HeaderNotProgrammed), 1);
  EXPECT_EQ(V(cap.ProgrammingBlocked), 0);
  EXPECT_EQ(V(cap.GtEncodingNotProgrammed), 1);
  EXPECT_EQ(V(cap.OperationParametersNotProgrammed), 1);
}

TEST_F(MfdRegisterRepliesTest, SaleInformation) {
  std::string bit1 =
      "B3ABCDEF0012"
      "0000000001000"
      "0000000002000"
      "0000000003000"
      "0000000000000"
      "0000000000000";
  Parse('L', 9,
        bit1 +
            "00"
            "01"
            "02"
            "03");
  // State letters count from 'A', so B gives 1. The digit, six characters of text and the
  // four-digit item count follow.
  EXPECT_EQ(V(block->sale.documentState), 1);
  EXPECT_EQ(V(block->sale.stateDigit), 3);
  EXPECT_STREQ(block->sale.stateText, "ABCDEF");
  EXPECT_EQ(V(block->sale.itemCount), 12);
  EXPECT_STREQ(block->sale.sums[2], "30,00");
  // The first of the four pairs, 00, is not in counts: counts[0] takes the second pair, 01, and
  // counts[2] the fourth, 03.
  EXPECT_EQ(V(block->documentState.counts[0]), 1);
  EXPECT_EQ(V(block->documentState.counts[2]), 3);

  // Bit 4: last item amount (13), the rate in five digits, then d[18] digit and two letters.
  Parse('L', 4, std::string("0000000000350") + "01800" + "7xCB");
  EXPECT_STREQ(block->sale.lastItemAmount, "3,50");
  EXPECT_EQ(std::string(block->sale.lastItemRate, 5), "18,00");
  EXPECT_EQ(V(block->sale.documentDigit), 7);
  // The "x" after the digit is skipped. Both letters count from 'A': C gives kind 2 and B gives
  // letter 1.
  EXPECT_EQ(V(block->sale.documentKind), 2);
  EXPECT_EQ(V(block->sale.documentLetter), 1);
}

TEST_F(MfdRegisterRepliesTest, ProgrammingOptionsAndHeaderLines) {
  // Bit 1: the three legends; bit 2: currency symbol, ECF number and three option flags.
  std::string legends = std::string("CNPJ") + Repeat(' ', 7) + "IE" + Repeat(' ', 9) + "IM" + Repeat(' ', 9);
  Parse('H', 11, legends + "US$  007 NSS" + "123123");
  const ParameterBlock& p = block->parameterSet;
  // Each legend is 11 characters wide in the reply, and the stored legend has one blank fewer.
  EXPECT_STREQ(p.cnpjLegend, "CNPJ      ");
  EXPECT_STREQ(p.currencySymbol, "US$ ");
  EXPECT_STREQ(p.ecfNumber, "007");
  EXPECT_EQ(V(p.centsFlag), 0);
  EXPECT_EQ(V(p.extraDecimalFlag), 1);
  EXPECT_EQ(V(p.issDiscountFlag), 1);
  EXPECT_EQ(V(p.quantityDecimals), 3);  // the limit comes with register U only
  EXPECT_EQ(V(p.notLeviedIcms), 3);
  EXPECT_EQ(V(p.taxSubstitutionIss), 1);

  // Bit 4: company name, trade name and address as sent; the printable copy without
  // attribute pairs and with line breaks as blanks.
  std::string lines =
      "EMPRESA\x16"
      "B LTDA" +
      Repeat(' ', 57) + "FANTASIA" + Repeat(' ', 63) + "RUA 1\r\n" + Repeat(' ', 274);
  // The name and the trade name take 71 characters each and the address 281. In the name, \x16 and
  // the B after it form an attribute pair; the literal is split there because B would otherwise be
  // read as another hex digit.
  Parse('H', 4, lines);
  EXPECT_EQ(std::string(p.companyName, 7), "EMPRESA");
  EXPECT_EQ(std::string(p.tradeName, 8), "FANTASIA");
  EXPECT_EQ(std::string(p.clichePrint, 14), "EMPRESA LTDA  ");
  // The address starts at 71 + 71 = 142 as sent. Taking out the attribute pair moves it to 140,
  // and the CR and LF become two blanks.
  EXPECT_EQ(std::string(p.clichePrint + 140, 7), "RUA 1  ");  // two characters shorter
}

TEST_F(MfdRegisterRepliesTest, ChequeLayoutStoredOnlyWhenItScans) {
  // A full copy, so that the comparison also catches a reply that wrote some fields before the
  // scan failed.
  const ChequeLayoutTable before = block->parameterSet.chequeLayouts;
  Parse('O', 0, "not a layout");
  EXPECT_EQ(std::memcmp(&before, &block->parameterSet.chequeLayouts, sizeof before), 0);

  Parse('O', 0,
        "001"
        "010"
        "02"
        "03"
        "04"
        "05"
        "06"
        "07"
        "08"
        "009"
        "10"
        "011"
        "012"
        "13"
        "014"
        "1"
        "BANCO");
  // The reply gives the bank, 15 numbers and the name. The numbers have two, three or one digits,
  // so values[0] is 10 from "010" and values[14] is 1 from the last single digit.
  const ChequeLayoutRecord& stored = block->parameterSet.chequeLayouts.records[0];
  EXPECT_EQ(V(stored.bank), 1);
  EXPECT_EQ(V(stored.values[0]), 10);
  EXPECT_EQ(V(stored.values[14]), 1);
  EXPECT_STREQ(stored.name, "BANCO");
  EXPECT_EQ(V(block->parameterSet.chequeLayouts.count), 1);
}

TEST_F(MfdRegisterRepliesTest, ShortDataNeverReadsPastItsEnd) {
  // Every register with every mask bit and a one-byte reply (run under the address sanitizer).
  for (char letter : std::string("ABCDEFGHIJKLMNOPQRSTUop")) {
    // The list covers both uses of the mask: single bits and all six low bits together, but also
    // numbers such as 64 for the current user and 9999, which is out of range for an item.
    for (uint16_t mask : {0, 1, 2, 4, 8, 16, 32, 63, 64, 9999}) Parse(letter, mask, "1");
  }
  EXPECT_EQ(V(block->sale.itemCount), 0);
}

}  // namespace
