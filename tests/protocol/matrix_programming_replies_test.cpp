// Register group 29 of the dot-matrix printer into the parameter set and the fiscal-memory users.
#include "protocol/matrix_programming_replies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "matrix_replies_fixture.h"
#include "support/text_helpers.h"

using namespace matrixreplies;

namespace {

// Each test builds a 128-character reply, hands it to ReadMatrixProgramming and checks what landed
// in the parameter block, the driver fields or the fiscal-memory record. RepliesTest gives every
// test a fresh host and driver, but replies read within one test share state, and several tests
// depend on their order.
class MatrixProgrammingTest : public ::testing::Test, public RepliesTest {
 protected:
  MatrixProgrammingTest() { fields.additionalReceipt = &additionalReceipt; }
  // Taken by value because the reader needs a writable buffer and converts characters in place;
  // the caller's string stays as it was.
  void Read(std::string reply) { ReadMatrixProgramming(host, fields, &reply[0]); }
  // The six head characters go to positions 1 to 6, so the register character stands at 6. Blanks
  // fill whatever is not placed.
  static std::string Programming(char reg, std::initializer_list<std::pair<int, const char*>> placed) {
    const char head[] = {'+', 'T', ' ', ' ', ' ', reg, '\0'};
    return Reply(head, placed, ' ');
  }
  static std::string Padded(const char* text, size_t width) {
    std::string s(text);
    s.resize(width, ' ');
    return s;
  }
  // Starts at 7, neither of the values 0 and 1 the tests expect, so a reply that left it alone
  // would show.
  uint8_t additionalReceipt = 7;
};

TEST_F(MatrixProgrammingTest, CompanyAndTradeNameWithTheDoubleWidthTag) {
  // Each line is a tag character and 40 of text: 10 with 11 to 50, then 51 with 52 to 91. A '2'
  // puts "<ld>" before the text, a '0' adds nothing.
  Read(Programming('1', {{10, "2"}, {11, "EMPRESA TESTE LTDA"}, {51, "0"}, {52, "LOJA CENTRO"}}));
  EXPECT_EQ(std::string(Params().companyName), "<ld>" + Padded("EMPRESA TESTE LTDA", 40));
  EXPECT_EQ(std::string(Params().tradeName), Padded("LOJA CENTRO", 40));
  EXPECT_EQ(additionalReceipt, 0);
  // The 423 bytes run on from companyName through the trade name and the address, so these fields
  // must stay adjacent and in the order clichePrint has them.
  EXPECT_EQ(std::memcmp(Params().clichePrint, Params().companyName, 423), 0);
}

TEST_F(MatrixProgrammingTest, ABlankFirstLineMakesTheSecondTheCompanyName) {
  std::strcpy(Params().tradeName, "OLD");
  Read(Programming('1', {{10, "S"}, {51, "2"}, {52, "SEGUNDA LINHA"}}));
  EXPECT_EQ(std::string(Params().companyName), "<ld>" + Padded("SEGUNDA LINHA", 40));
  EXPECT_STREQ(Params().tradeName, "");
  EXPECT_EQ(additionalReceipt, 1);
}

TEST_F(MatrixProgrammingTest, AddressFromReplies2And3) {
  // With a trade name present both lines of reply '2' are address lines; without one the first
  // becomes the trade name.
  std::strcpy(Params().tradeName, "LOJA");
  Read(Programming('2', {{7, "0"}, {8, "RUA A 1"}, {48, "2"}, {49, "CENTRO"}}));
  const std::string first = Padded("RUA A 1", 40) + "<ld>" + Padded("CENTRO", 40);
  EXPECT_EQ(std::string(Params().address), first);
  EXPECT_EQ(fields.addressContinues, 1);
  // This reply is appended because reply '2' left addressContinues at 1. The address grows from 84
  // characters (40, the tag's 4, 40) to 124.
  Read(Programming('3', {{7, "0"}, {8, "SAO PAULO SP"}}));
  EXPECT_EQ(std::string(Params().address), first + Padded("SAO PAULO SP", 40));
  EXPECT_EQ(fields.addressContinues, 0);
  EXPECT_EQ(std::memcmp(Params().clichePrint + 142, Params().address, 281), 0);
}

TEST_F(MatrixProgrammingTest, WithoutATradeNameReply2GivesTradeNameAndAddress) {
  Read(Programming('2', {{7, "0"}, {8, "LOJA CENTRO"}, {48, "0"}, {49, "RUA B 2"}}));
  EXPECT_EQ(std::string(Params().tradeName), Padded("LOJA CENTRO", 40));
  EXPECT_EQ(std::string(Params().address), Padded("RUA B 2", 40));
}

// An entry is a type letter, two index digits and four rate digits: "T011800" becomes rate
// "T18,00" with index "01". T entries fill the ICMS table and S entries the ISS one; X and blank
// entries appear just in taxTable. The three replies move modeChar from 'S' through 's' and 'Y' to
// 'N'.
TEST_F(MatrixProgrammingTest, TaxRatesAcrossReplies345) {
  driver.modeChar = 'S';
  // A leftover rate that has to be gone afterwards: the eight rates expected below do not include
  // it.
  Params().icmsRates.Add("T99,00", 0);
  Read(Programming('3', {{48, "T011800S020500T030700X041200"}}));
  EXPECT_EQ(driver.modeChar, 's');
  Read(Programming('4', {{7, "T041200S050300T061500T072500S080200T090100T100400"}}));
  EXPECT_EQ(driver.modeChar, 'Y');
  Read(Programming('5', {{7, "T110600S120900       X130000"}}));
  EXPECT_EQ(driver.modeChar, 'N');
  const TaxRateTable& icms = Params().icmsRates;
  const TaxRateTable& iss = Params().issRates;
  const char* icmsRates[] = {"T18,00", "T07,00", "T12,00", "T15,00", "T25,00", "T01,00", "T04,00", "T06,00"};
  const char* icmsIndexes[] = {"01", "03", "04", "06", "07", "09", "10", "11"};
  ASSERT_EQ(V(icms.count), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_STREQ(icms.rates[i], icmsRates[i]) << i;
    EXPECT_STREQ(icms.indexCodes[i], icmsIndexes[i]) << i;
  }
  const char* issRates[] = {"S05,00", "S03,00", "S02,00", "S09,00"};
  ASSERT_EQ(V(iss.count), 4);
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(iss.rates[i], issRates[i]) << i;
  EXPECT_STREQ(fields.taxTable[0], "T011800");
  EXPECT_STREQ(fields.taxTable[3], "X041200");
  EXPECT_STREQ(fields.taxTable[4], "T041200");
  // Entries number on across the replies: 0 to 3 from '3', 4 to 10 from '4', 11 to 14 from '5',
  // the blank one at 13 included.
  EXPECT_STREQ(fields.taxTable[10], "T100400");
  EXPECT_STREQ(fields.taxTable[13], "       ");
  EXPECT_STREQ(fields.taxTable[14], "X130000");
}

TEST_F(MatrixProgrammingTest, RatesOutOfStepAddNothing) {
  Params().icmsRates.Add("T18,00", 0);
  // With 'N' no rate sequence is running, so neither reply may add a rate or clear the one already
  // held.
  driver.modeChar = 'N';
  Read(Programming('4', {{7, "T041200S050300"}}));
  Read(Programming('3', {{48, "T011800"}}));
  EXPECT_EQ(V(Params().icmsRates.count), 1);
  EXPECT_EQ(V(Params().issRates.count), 0);
  EXPECT_EQ(driver.modeChar, 'N');
}

TEST_F(MatrixProgrammingTest, PaymentMethodsWithFlagsOrKindCharacters) {
  Params().paymentMethods.entries[2].kind = 4;
  std::strcpy(Params().paymentMethods.entries[2].name, "OLD");
  // Three 15-character names fill 35 to 79 and their flags follow at 80: '0' gives kind 0, '1'
  // gives kind 2. The third flag is '1' as well, but its name is blank.
  Read(Programming('5', {{35, "DINHEIRO       CARTAO CREDITO "}, {80, "011"}}));
  const PaymentMethodTable& t = Params().paymentMethods;
  EXPECT_STREQ(t.entries[0].name, "DINHEIRO       ");
  EXPECT_EQ(t.entries[0].kind, 0);
  EXPECT_STREQ(t.entries[1].name, "CARTAO CREDITO ");
  EXPECT_EQ(t.entries[1].kind, 2);
  EXPECT_STREQ(t.entries[2].name, "");  // 15 blanks: the name goes, the kind stays
  EXPECT_EQ(t.entries[2].kind, 4);
  // With the firmware variant every named method is a card.
  driver.firmwareCode = 16;
  Read(Programming('6', {{7, "TICKET         "}, {112, "0000000"}}));
  EXPECT_STREQ(t.entries[3].name, "TICKET         ");
  EXPECT_EQ(t.entries[3].kind, 2);
  // The R-6400 family sends a kind character before each 15-character name.
  driver.isModel6400 = 1;
  // Entries are now 16 characters apart, at 7 and 23. 'S' gives kind 2 and 'N' kind 0, even though
  // firmwareCode is still 16.
  Read(Programming('6', {{7, "SCARTAO DEBITO  NCHEQUE         "}}));
  EXPECT_STREQ(t.entries[3].name, "CARTAO DEBITO  ");
  EXPECT_EQ(t.entries[3].kind, 2);
  EXPECT_STREQ(t.entries[4].name, "CHEQUE         ");
  EXPECT_EQ(t.entries[4].kind, 0);
}

TEST_F(MatrixProgrammingTest, NonFiscalEntriesOfRegister7EndAt126) {
  std::string reply =
      Programming('7', {{37, "+SANGRIA       "}, {52, "-SUPRIMENTO    "}, {112, "+ULTIMO NOME AB"}});
  // Entry 5 starts at 37 + 15 x 5 = 112 and its sign and 14 characters end at 126. A longer text
  // here would overwrite the brace and spoil the check.
  ASSERT_EQ(reply[127], '}');
  Read(reply);
  const NonFiscalTotalizerTable& t = Params().nonFiscalTotalizers;
  EXPECT_EQ(t.entries[0].sign, '+');
  EXPECT_STREQ(t.entries[0].name, "SANGRIA       ");
  EXPECT_EQ(t.entries[1].sign, '-');
  EXPECT_STREQ(t.entries[1].name, "SUPRIMENTO    ");
  EXPECT_STREQ(t.entries[2].name, "");
  EXPECT_EQ(t.entries[5].sign, '+');
  EXPECT_STREQ(t.entries[5].name, "ULTIMO NOME AB");
  EXPECT_STREQ(t.entries[6].name, "");
}

TEST_F(MatrixProgrammingTest, NonFiscalEntryWithItsSignAtTheFirstCharacter) {
  // Register '8' entries: e at 8 + 15 i; a sign at e itself leaves 13 characters of name.
  Read(Programming('8', {{8, "+SANGRIA"}, {23, "-RETIRADA DE CAIXA"}}));
  const NonFiscalTotalizerTable& t = Params().nonFiscalTotalizers;
  EXPECT_EQ(t.entries[6].sign, '+');
  EXPECT_STREQ(t.entries[6].name, "SANGRIA       ");
  EXPECT_EQ(t.entries[7].sign, '-');
  // The sign is at 23, so the name is read from 24 to 36, and a blank makes up the fourteenth
  // character.
  EXPECT_STREQ(t.entries[7].name, "RETIRADA DE C ");
  // Here the sign stands one before e (8 + 15 x 7 = 113), which leaves all 14 characters for the
  // name.
  Read(Programming('A', {{112, "+TRINTA"}}));
  EXPECT_EQ(t.entries[29].sign, '+');
  EXPECT_STREQ(t.entries[29].name, "TRINTA        ");
}

TEST_F(MatrixProgrammingTest, CurrenciesSymbolAndIssqnDiscountFlag) {
  Read(Programming('F', {{7, "REAL"}, {27, "REAIS"}, {47, "SAO PAULO"}}));
  EXPECT_STREQ(Params().currencySingular, Padded("REAL", 20).c_str());
  EXPECT_STREQ(Params().currencyPlural, Padded("REAIS", 20).c_str());
  EXPECT_STREQ(Params().chequeTown, Padded("SAO PAULO", 30).c_str());
  EXPECT_STREQ(Params().currencySymbol, "R$");
  EXPECT_EQ(V(Params().issDiscountFlag), 1);  // the option character is a blank
  // The symbol takes four characters and its digit '1' comes out as a blank. The 'N' at 90 clears
  // the flag.
  Read(Programming('F', {{80, "US$1      N"}}));
  EXPECT_STREQ(Params().currencySymbol, "US$ ");
  EXPECT_EQ(V(Params().issDiscountFlag), 0);
  Read(Programming('F', {{80, "R$  S"}}));
  EXPECT_EQ(V(Params().issDiscountFlag), 1);
  driver.isModel6400 = 1;
  Read(Programming('F', {{80, "R$        N"}}));
  EXPECT_EQ(V(Params().issDiscountFlag), 0);
}

TEST_F(MatrixProgrammingTest, PayeeLegendsAndGrandTotalCoding) {
  std::strcpy(Params().cnpjLegend, "KEEP");
  // The payee fills 80 characters from 7. Blank legends leave the stored ones alone, whereas a
  // blank coding gives "PERNAMBUCO".
  Read(Programming('G', {{7, "FULANO DE TAL"}}));
  EXPECT_STREQ(Params().chequePayee, Padded("FULANO DE TAL", 80).c_str());
  EXPECT_STREQ(Params().cnpjLegend, "KEEP");
  EXPECT_STREQ(Params().gtEncoding, "PERNAMBUCO");
  Read(Programming('G', {{87, "CNPJ      IE        IM"}}));
  EXPECT_STREQ(Params().cnpjLegend, "CNPJ      ");
  EXPECT_STREQ(Params().ieLegend, "IE        ");
  EXPECT_STREQ(Params().imLegend, "IM        ");
}

TEST_F(MatrixProgrammingTest, UsersCountTheLastUserReadOnce) {
  const auto user = [](char reg, const char* name) {
    return Programming(reg,
                       {{7, name}, {29, "12345678000199"}, {50, "ABCDEF"}, {66, "281226"}, {72, "1430"}});
  };
  Read(user('H', " JOAO DA SILVA"));
  const FiscalMemoryRecord& m = Block().fiscalMemory;
  // The record is checked by byte offset: texts at 0, 21 and 42, each with its terminator, the
  // date at 127 and the time at 138.
  const char* u = reinterpret_cast<const char*>(&m.users[0]);
  EXPECT_EQ(std::string(u), Padded("JOAO DA SILVA", 20));
  EXPECT_EQ(std::string(u + 21), Padded("12345678000199", 20));
  EXPECT_EQ(std::string(u + 42), Padded("ABCDEF", 16));
  EXPECT_STREQ(u + 127, "28/12/2026");
  EXPECT_STREQ(u + 138, "14:30:00");
  EXPECT_EQ(V(m.userCount), 1);
  // The identification reads the users again: the count stays the number of the last user.
  Read(user('H', "  JOAO DA SILVA"));
  EXPECT_EQ(std::string(u), Padded("JOAO DA SILVA", 20));
  EXPECT_EQ(V(m.userCount), 1);
  Read(user('I', "MARIA"));
  EXPECT_EQ(V(m.userCount), 2);
  // A blank user register ends the list: it sets noMoreData and must not raise the count.
  Read(Programming('J', {}));
  EXPECT_EQ(fields.noMoreData, 1);
  EXPECT_EQ(V(m.userCount), 2);
}

TEST_F(MatrixProgrammingTest, ThePrinterCharacterCodesAreConvertedInPlace) {
  const char printerC = static_cast<char>(AnsiToPrinterChar(0xC7));
  std::string reply = Programming('G', {{7, "ACO"}});
  reply[8] = printerC;
  // Called directly, not through Read, because Read would convert its own copy and the change in
  // reply could not be seen.
  ReadMatrixProgramming(host, fields, &reply[0]);
  EXPECT_EQ(static_cast<uint8_t>(reply[8]), 0xC7);
  EXPECT_EQ(static_cast<uint8_t>(Params().chequePayee[1]), 0xC7);
}

TEST_F(MatrixProgrammingTest, ShortAndLongReplies) {
  Read(".+T   G");
  EXPECT_STREQ(Params().gtEncoding, "PERNAMBUCO");
  EXPECT_STREQ(Params().chequePayee, "");
  // The reply ends inside the name, so the company name is stored without padding to 40.
  Read(".+T   1   2EMPRESA");
  EXPECT_EQ(std::string(Params().companyName), "<ld>EMPRESA");
  std::string longer = Programming('7', {{37, "+SANGRIA"}}) + std::string(400, 'X');
  Read(longer);
  EXPECT_STREQ(Params().nonFiscalTotalizers.entries[0].name, "SANGRIA       ");
  EXPECT_STREQ(Params().nonFiscalTotalizers.entries[6].name, "");
}

}  // namespace
