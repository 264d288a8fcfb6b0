// The dot-matrix document station, voucher and programming commands against the scripted
// printer: the exact commands on the wire, the replies and refusals each one takes, and the
// station outcome left in DocumentStationCode. The host has no data block, so that no read-back
// of the printer's registers comes between the commands under test.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "protocol/matrix_fixture.h"
#include "protocol/printer_error_table.h"
#include "records/cached_records.h"
#include "records/parameter_set.h"

namespace {

using testlib::Done;
using testlib::StatusReply;
using Frames = std::vector<std::string>;

const std::string kEsc = "\x1B";
const std::string kMechanismIdle = ".+P000.+0001}";
const std::string kNotAllowed = ".-0001ERRO-COMANDO NAO PERMITIDO}";

std::string Blanks(size_t n) {
  return std::string(n, ' ');
}

// A host without a data block: the driver books nothing and reads nothing back.
class BlocklessHost : public testlib::TestDriverHost {
 public:
  using TestDriverHost::TestDriverHost;
  DeviceSnapshot* Snapshot() override { return nullptr; }
};

class MatrixStationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings().options.rfdEnabled = 0;
    // Built in order of dependence: the host needs the selector, the driver needs the host, and
    // the host's current link comes from the driver.
    host = std::make_unique<BlocklessHost>(&line.selector);
    host->connected = true;
    driver = std::make_unique<MatrixProtocol>(host.get(), "");
    host->current = driver->linkB;
    // Without this mark BeginOperation answers 410.
    driver->identified = 1;
    driver->replyFields.mechanismLetter = 'C';
    DocumentStationCode = 0;
    Answer({});
  }
  void TearDown() override {
    // The driver goes first, while the host and the line it works with still exist.
    driver.reset();
    ThreadState = 0;
    DocumentStationCode = 0;
  }
  // The printer answers the listed commands as given, the station reads as idle, the status
  // read with its count, a magnetic reading with its line, and every other command as done.
  void Answer(std::map<std::string, Frames> replies) {
    // The map is copied into the responder because the printer's thread uses it after Answer has
    // returned. It is searched first, so a listed command overrides the defaults below, and a new
    // Answer replaces the whole earlier list.
    line.SetResponder([replies](const std::string& command) {
      auto found = replies.find(command);
      if (found != replies.end()) return found->second;
      if (command == kEsc + ".23}") return Frames{kMechanismIdle};
      if (command == kEsc + ".28}") return Frames{StatusReply("0001")};
      if (command.compare(0, 4, kEsc + ".49") == 0) return Frames{".{" + std::string(30, '0') + "}"};
      return Frames{Done("0001")};
    });
  }
  // The commands sent, ESC written as "^".
  std::vector<std::string> Sent() {
    // The list covers the whole test and not one case; loops note its size beforehand and look at
    // what follows.
    std::vector<std::string> out;
    for (std::string c : line.Commands()) {
      if (!c.empty() && c[0] == '\x1B') c[0] = '^';
      out.push_back(c);
    }
    return out;
  }
  ParameterBlock& Parameters() { return *host->Parameters(); }

  testlib::TempRoot root;
  testlib::SettingsScope settings;
  testlib::MatrixScriptedLine line;
  std::unique_ptr<BlocklessHost> host;
  std::unique_ptr<MatrixProtocol> driver;
};

// ---- authentication

TEST_F(MatrixStationTest, AnAuthenticationSendsItsTextInTwoFieldsAndEndsAuthenticating) {
  // The text is split into a right-aligned field of 15 and the remainder: 11 blanks and "PAGO", or
  // "ABCDEFGHIJKLMNO" with "PQRST" behind the "0N". An extra text travels ahead in a command of
  // its own.
  struct Case {
    const char* text;
    const char* extra;
    std::vector<std::string> wire;
  } cases[] = {
      {"PAGO", "", {"^.50NNSN}", "^.200N           PAGO0N}", "^.23}", "^.28}", "^.23}"}},
      {"ABCDEFGHIJKLMNOPQRST",
       "0F0F",
       {"^.50NNSN}", "^.400040F0F}", "^.200SABCDEFGHIJKLMNO0NPQRST}", "^.23}", "^.28}", "^.23}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    line.port.TakeSent();
    const size_t before = line.Commands().size();
    EXPECT_EQ(0, driver->Authenticate(c.text, c.extra, 0) & 0xFFFF);
    std::vector<std::string> sent = Sent();
    EXPECT_EQ(c.wire, std::vector<std::string>(sent.begin() + static_cast<long>(before), sent.end()));
    EXPECT_EQ(207u, DocumentStationCode);
  }
}

TEST_F(MatrixStationTest, AnAuthenticationTheStationRefusesIsTriedOnceMoreThenEjected) {
  // A refused authentication leads to ".26}", asked again if that is refused as well: two refusals
  // give 58, an acceptance gives 0. The limit reply gives 208 without a ".26}". The failing cases
  // send ".25}" once and leave 205; success leaves 207.
  struct Case {
    const char* name;
    std::string authenticationReply;
    std::string retryReply;
    int result;
    int retries;  // ".26}" on the wire (a refusal is asked twice before it counts)
  } cases[] = {
      {"no document, none comes", kNotAllowed, kNotAllowed, 58, 2},
      {"no document, then it comes", kNotAllowed, Done("0001"), 0, 1},
      {"the printer's repetition limit", ".-0001ERRO-LIMITE DE VIAS EXCEDEU}", kNotAllowed, 208, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int retriesBefore = line.Count(kEsc + ".26}");
    const int ejectsBefore = line.Count(kEsc + ".25}");
    // The key must match the wire to the blank, 11 of them; otherwise the default reply would
    // accept the authentication and the refusal would never be played.
    Answer({{kEsc + ".200N           PAGO0N}", {c.authenticationReply}}, {kEsc + ".26}", {c.retryReply}}});
    EXPECT_EQ(c.result, driver->Authenticate("PAGO", "", 0) & 0xFFFF);
    EXPECT_EQ(c.retries, line.Count(kEsc + ".26}") - retriesBefore);
    EXPECT_EQ(c.result == 0 ? 0 : 1, line.Count(kEsc + ".25}") - ejectsBefore);
    EXPECT_EQ(c.result == 0 ? 207u : 205u, DocumentStationCode);
  }
}

// ---- cheques

TEST_F(MatrixStationTest, AChequeIsLaidOutAndFilledWithItsFieldsAsThePrinterTakesThem) {
  Parameters().currencySingular[0] = '\0';
  Parameters().currencyPlural[0] = '\0';
  // Bank "1" is filled to "001", of the 14 digits the last 12 remain (345678901234), and "010524"
  // becomes 01052024. The layout fields are 80, 30, 20 and 20 wide: FULANO and 74 blanks, SAO
  // PAULO and 21, then the words REAL and REAIS, used because none are stored.
  EXPECT_EQ(
      0, driver->FillCheque("1", "12345678901234", "FULANO", "SAO PAULO", "010524", "", "", "", "", 0, 0, 0) &
             0xFFFF);
  const std::vector<std::string> expected = {
      "^.44FULANO" + Blanks(74) + "SAO PAULO" + Blanks(21) + "REAL" + Blanks(16) + "REAIS" + Blanks(15) + "}",
      "^.24001345678901234 " + Blanks(120) + "401052024}",
      "^.23}",
      "^.50NNSN}",
  };
  EXPECT_EQ(expected, Sent());
  EXPECT_EQ(172u, DocumentStationCode);
}

TEST_F(MatrixStationTest, AChequeWithAnExtraTextFlagsItByTheOptionAndTakesTheStoredWords) {
  // Stored in lower case, the words go out in capitals, and the stored copy is changed too, as the
  // last check shows. The empty town argument gives way to the stored RIO.
  std::strcpy(Parameters().currencySingular, "dolar");
  std::strcpy(Parameters().currencyPlural, "dolares");
  std::strcpy(Parameters().chequeTown, "RIO");
  EXPECT_EQ(0, driver->FillCheque("237", "1500,00", "X", "", "01/05/2024", "", "", "MSG", "VERSO", 4, 0, 0) &
                   0xFFFF);
  const std::vector<std::string> sent = Sent();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ("^.44X" + Blanks(79) + "RIO" + Blanks(27) + "DOLAR" + Blanks(15) + "DOLARES" + Blanks(13) + "}",
            sent[0]);
  // "1500,00" loses its comma and is filled to 12 digits, 000000150000. The S, where the previous
  // test has a blank, flags the extra text; VERSO and 115 blanks fill its 120 columns.
  EXPECT_EQ("^.24237000000150000SVERSO" + Blanks(115) + "401052024}", sent[1]);
  EXPECT_STREQ("DOLAR", Parameters().currencySingular);
}

TEST_F(MatrixStationTest, TheStationRefusalsOfACheque) {
  struct Case {
    const char* name;
    std::string fillReply;
    int result;
    uint32_t station;
  } cases[] = {
      {"bank unknown", ".-0001ERRO-BANCO NAO CADASTRADO}", 87, 0},
      {"not allowed", kNotAllowed, 58, 0},
      {"invalid value", ".-0001ERRO-VALOR INVALIDO}", 23, 0},
      {"another refusal: the cheque is still awaited", ".-0001ERRO-FALTA NOME}", 50, 105},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 99 is no expected outcome, so a code left untouched fails the check. The three refusals with
    // results of their own clear it to 0; the other one gives 50 and leaves 105.
    DocumentStationCode = 99;
    Answer({{kEsc + ".24001000000000100 " + Blanks(120) + "401052024}", {c.fillReply}}});
    EXPECT_EQ(c.result,
              driver->FillCheque("1", "1,00", "P", "C", "01052024", "", "", "", "", 0, 0, 0) & 0xFFFF);
    EXPECT_EQ(c.station, DocumentStationCode);
  }
}

TEST_F(MatrixStationTest, TheMechanismsWithoutChequesRefuseWithNothingSent) {
  for (char mechanism : {'B', 'D'}) {
    driver->replyFields.mechanismLetter = mechanism;
    EXPECT_EQ(58, driver->FillCheque("1", "1,00", "P", "C", "010524", "", "", "", "", 0, 0, 0) & 0xFFFF);
    EXPECT_EQ(14, driver->linkB->commandNumber);
  }
  EXPECT_TRUE(line.Commands().empty());
}

TEST_F(MatrixStationTest, AChequeLayoutGoesOutAsLinesColumnsAndTheWidth) {
  struct Case {
    int16_t value5;
    std::string wire;
  } cases[] = {
      // columns 10, 10, 45, 10, 40: the width is 45 - 40
      {107,
       "^.45237"
       "0N10"
       "0N10"
       "0N45"
       "0N10"
       "0N40"
       "10"
       "0105"
       "05}"},
      // value 5's column (10) not beyond value 9's (40): width 08
      {20,
       "^.45237"
       "0N10"
       "0N10"
       "0N10"
       "0N10"
       "0N40"
       "10"
       "0105"
       "08}"},
  };
  for (const Case& c : cases) {
    ChequeLayoutRecord layout = {};
    layout.bank = 237;
    // Entries 0, 2, 4, 6 and 8 give the five columns on the wire: 20 becomes 10, 107 becomes 45
    // and 98 becomes 40.
    const int16_t values[10] = {20, 77, 20, 77, c.value5, 77, 20, 77, 98, 77};
    std::memcpy(layout.values, values, sizeof values);
    const size_t before = line.Commands().size();
    EXPECT_EQ(0, driver->ProgramChequeLayout(&layout) & 0xFFFF);
    EXPECT_EQ(c.wire, Sent().at(before));
  }
}

TEST_F(MatrixStationTest, AMagneticReadingAsksByTheOptionAndKeepsItsArgumentsInTheRecord) {
  uint8_t record[386];
  // A fill of 0xAA shows which bytes the driver writes: the zeros expected at 2 and 128 cannot be
  // leftovers.
  std::memset(record, 0xAA, sizeof record);
  // Without a record the call ends before the line is used, and the -300 is compared in full
  // width, not cut to 16 bits.
  EXPECT_EQ(-300, driver->ReadMicr(1, 0, 0, nullptr));
  EXPECT_TRUE(line.Commands().empty());
  EXPECT_EQ(0, driver->ReadMicr(3, 1, 30000, record) & 0xFFFF);
  EXPECT_EQ(0, driver->ReadMicr(3, 0, 0, record) & 0xFFFF);
  EXPECT_EQ((std::vector<std::string>{"^.491}", "^.492}"}), Sent());
  EXPECT_EQ(3, record[0]);
  EXPECT_EQ(0, record[2]);
  EXPECT_EQ(0, record[128]);
  EXPECT_EQ(0, host->StatusArea().StatusFlags.flag8);

  Answer({{kEsc + ".491}", {kNotAllowed}}});
  EXPECT_EQ(58, driver->ReadMicr(1, 1, 0, record) & 0xFFFF);
  // The outcome is kept in the record as well: byte 128 turns from 0 to 58.
  EXPECT_EQ(58, record[128]);
}

TEST_F(MatrixStationTest, TheMagneticLineIsKeptWithoutTheRepliesClosingBrace) {
  uint8_t record[386];
  Answer({{kEsc + ".491}", {".{<23412345<0010000015>712345678901:}"}}});
  EXPECT_EQ(0, driver->ReadMicr(1, 1, 0, record) & 0xFFFF);
  EXPECT_STREQ("<23412345<0010000015>712345678901:", host->StatusArea().MicrText);
}

TEST_F(MatrixStationTest, TheClockGoesOutTimeFirst) {
  // Separators are dropped and the year is cut to two digits, so both spellings give 102030
  // followed by 281226.
  EXPECT_EQ(0, driver->SetClock("28/12/2026", "10:20:30", 0) & 0xFFFF);
  EXPECT_EQ(0, driver->SetClock("281226", "102030", 0) & 0xFFFF);
  EXPECT_EQ((std::vector<std::string>{"^.35102030281226}", "^.35102030281226}"}), Sent());
}

// ---- non-fiscal documents

TEST_F(MatrixStationTest, ANonFiscalVoucherOpensUnderTheGroupOfItsOperation) {
  NonFiscalTotalizerTable& table = Parameters().nonFiscalTotalizers;
  table.Clear();
  table.entries[0] = {'&', "GRUPO"};
  table.entries[1] = {'+', "RECEBIMENTO"};
  table.entries[2] = {'+', "SUPRIMENTO"};
  table.entries[3] = {'&', "_NAO_FISCAIS_1"};
  // Operations count from 1: number 3 is SUPRIMENTO in entries[2], and the nearest '&' entry
  // before it is the first, hence "01". Number 0 names no operation, so the group is found by its
  // name, fourth in the table, hence "04".
  struct Case {
    int32_t operation;
    const char* group;
  } cases[] = {{3, "01"}, {0, "04"}, {1, "01"}};
  for (const Case& c : cases) {
    const size_t before = line.Commands().size();
    EXPECT_EQ(0, driver->OpenNonFiscalVoucher(c.operation) & 0xFFFF);
    EXPECT_EQ("^.19" + std::string(c.group) + Blanks(28) + "}", Sent().at(before)) << c.operation;
  }
  // Without a group entry nor the group's name: the group number 31.
  table.entries[0] = {'+', "OUTRO"};
  table.entries[3] = {'+', "MAIS"};
  const size_t before = line.Commands().size();
  driver->OpenNonFiscalVoucher(0);
  EXPECT_EQ("^.1931" + Blanks(28) + "}", Sent().at(before));
}

TEST_F(MatrixStationTest, ANonFiscalEntryGoesToTheTotaliserOfItsNameOrIsRefusedWithoutIt) {
  NonFiscalTotalizerTable& table = Parameters().nonFiscalTotalizers;
  table.Clear();
  table.entries[0] = {'-', "SANGRIA"};
  table.entries[1] = {'+', "SUPRIMENTO"};
  // The name is matched without regard to case, and its place in the table counts from 1, so
  // entries[1] gives "02". The amount 12,50 becomes 000000001250, in 12 digits.
  EXPECT_EQ(0, driver->RegisterNonFiscalOperation("suprimento", "12,50") & 0xFFFF);
  EXPECT_EQ("^.0702000000001250" + Blanks(40) + "}", Sent().at(0));

  // Every slot now holds another name, so there is neither a match nor a free slot: 41 comes back
  // with nothing written.
  for (int i = 0; i < NonFiscalTotalizerTable::kSlots; ++i) table.entries[i] = {'+', "TOTAL"};
  const size_t before = line.Commands().size();
  EXPECT_EQ(41, driver->RegisterNonFiscalOperation("OUTRA", "1,00") & 0xFFFF);
  EXPECT_EQ(before, line.Commands().size());
  EXPECT_EQ(21, driver->linkB->commandNumber);
}

TEST_F(MatrixStationTest, NonFiscalTextGoesOutLineByLineAndIsCollectedForTheVoucher) {
  char* collected = reinterpret_cast<char*>(driver->workBuffer.get());
  std::strcpy(collected, "ANTES|");
  driver->textCapture = 1;
  EXPECT_EQ(0, driver->PrintNonFiscalText("LINHA 1\r\nLINHA 2") & 0xFFFF);
  // Each line is filled to 40 columns, 7 characters and 33 blanks, while the collected copy keeps
  // the text as given, line break included.
  EXPECT_EQ((std::vector<std::string>{"^.080LINHA 1" + Blanks(33) + "}", "^.080LINHA 2" + Blanks(33) + "}"}),
            Sent());
  EXPECT_STREQ("ANTES|LINHA 1\r\nLINHA 2", collected);

  // Outside a voucher the text is not kept.
  driver->textCapture = 0;
  driver->PrintNonFiscalText("X");
  EXPECT_STREQ("", collected);

  // A text that would not fit ends the collection.
  driver->textCapture = 1;
  // Five more characters and the terminator would still lie within the buffer (size - 20 + 6), so
  // the collection stops some way before its end.
  std::memset(collected, 'A', kMatrixWorkBufferSize - 20);
  collected[kMatrixWorkBufferSize - 20] = '\0';
  driver->PrintNonFiscalText("BCDEF");
  EXPECT_EQ(0, driver->textCapture);
  EXPECT_STREQ("", collected);
}

TEST_F(MatrixStationTest, ASecondCopyWithoutTheVoucherTextIsRefusedWithNothingSent) {
  driver->isModel6400 = 0;
  driver->firmwareCode = 0x10;
  EXPECT_EQ(58, driver->PrintSecondCopy() & 0xFFFF);
  EXPECT_EQ(28, driver->linkB->commandNumber);
  EXPECT_TRUE(line.Commands().empty());
}

TEST_F(MatrixStationTest, AReprintIsOnlyOfferedByTheR6400Family) {
  driver->isModel6400 = 0;
  EXPECT_EQ(414, driver->Reprint() & 0xFFFF);
  EXPECT_TRUE(line.Commands().empty());
  driver->isModel6400 = 1;
  // ".1900}" is refused each time, and still Reprint returns 0: two attempts, ".08}", two more
  // attempts, then ".41S}" closes the sequence.
  Answer({{kEsc + ".1900}", {kNotAllowed}}});
  EXPECT_EQ(0, driver->Reprint() & 0xFFFF);
  EXPECT_EQ((std::vector<std::string>{"^.1900}", "^.1900}", "^.08}", "^.1900}", "^.1900}", "^.41S}"}),
            Sent());
}

// ---- programming

TEST_F(MatrixStationTest, TheOperationAndHeaderParametersByFamily) {
  // The number is filled to three digits: the stored "7" gives 007, a given "12" goes before the
  // stored one, and "000" is sent as 001. The first letter follows centsFlag, S for 1 and N for 0.
  std::strcpy(Parameters().ecfNumber, "7");
  Parameters().centsFlag = 1;
  Parameters().issDiscountFlag = 1;
  driver->isModel6400 = 1;
  driver->ProgramOperationParameters(0, 1, 0, 0, 0);
  driver->isModel6400 = 0;
  driver->ProgramOperationParameters(0, 0, 0, 0, 0);
  driver->ProgramHeaderFooterParameters("", "12", "", "", "");
  std::strcpy(Parameters().ecfNumber, "000");
  Parameters().centsFlag = 0;
  driver->ProgramHeaderFooterParameters("", "", "", "", "");
  EXPECT_EQ((std::vector<std::string>{"^.30S007" + Blanks(52) + "S}", "^.30S007" + Blanks(12) + "N}",
                                      "^.30S012" + Blanks(12) + "S}", "^.30N001" + Blanks(12) + "S}"}),
            Sent());
}

TEST_F(MatrixStationTest, TheUserNamesTakeTwoOrThreeAddressLinesByTheMechanism) {
  // Each field is "0" and 40 columns, so the blanks make up the difference: 7 + 33, 8 + 32, 5 +
  // 35. Mechanism D begins with an empty field; five fields go out either way.
  const std::string a = "0EMPRESA" + Blanks(33);
  const std::string b = "0FANTASIA" + Blanks(32);
  const std::string c = "0RUA A" + Blanks(35);
  const std::string empty = "0" + Blanks(40);
  driver->ProgramUserNames("EMPRESA", "FANTASIA", "RUA A");
  driver->replyFields.mechanismLetter = 'D';
  driver->ProgramUserNames("EMPRESA", "FANTASIA", "RUA A");
  EXPECT_EQ((std::vector<std::string>{"^.31S4N" + a + b + c + empty + empty + "}",
                                      "^.31S4N" + empty + a + b + c + empty + "}"}),
            Sent());
}

TEST_F(MatrixStationTest, TaxRatesLeaveOutWhatThePrinterHoldsAndTakeTheFreeIndexes) {
  std::strcpy(driver->replyFields.taxTable[0], "T011800");
  std::strcpy(driver->replyFields.taxTable[1], "T021200");
  host->StatusArea().capacity.IcmsRateCapacity = 16;
  host->StatusArea().capacity.IssRateCapacity = 16;
  Parameters().icmsRates.Clear();
  std::strcpy(Parameters().icmsRates.rates[0], "T18,00");
  Parameters().icmsRates.count = 1;
  TaxRateTable rates = {};
  std::strcpy(rates.rates[0], "T18,00");
  std::strcpy(rates.rates[1], "T05,00");
  std::strcpy(rates.rates[2], "S02,00");
  std::strcpy(rates.rates[3], "T00,00");
  rates.count = 4;
  // T18,00 is already held and is left out. Indexes T01 and T02 are taken, so T05,00 gets 03 and
  // the zero rate 04; the S rate counts on its own from 01.
  driver->ProgramTaxRates(&rates);
  // In intervention the held rates go first without values, then every non-zero rate.
  host->StatusArea().FiscalState = 3;
  // Now T18,00 is sent as well, at index 03, and T00,00 is not. The new indexes still begin after
  // 01 and 02, though the first command has just listed those without values.
  driver->ProgramTaxRates(&rates);
  EXPECT_EQ((std::vector<std::string>{"^.33T030500S010200T040000}", "^.33T01    T02    }",
                                      "^.33T031800T040500S010200}"}),
            Sent());
}

TEST_F(MatrixStationTest, APaymentTableOfTenIsSentAndOneOfElevenIsFull) {
  PaymentMethodTable table = {};
  for (int i = 0; i < 10; ++i) {
    table.entries[i].kind = i == 2 ? 2 : 1;
    std::snprintf(table.entries[i].name, sizeof table.entries[i].name, "FORMA %02d", i + 1);
  }
  driver->isModel6400 = 1;
  EXPECT_EQ(0, driver->ProgramPaymentMethods(&table) & 0xFFFF);
  std::string expected = "^.39";
  for (int i = 0; i < 10; ++i)
    expected +=
        std::string(i == 2 ? "S" : "N") + "FORMA " + (i < 9 ? "0" : "") + std::to_string(i + 1) + Blanks(7);
  expected += "}";
  EXPECT_EQ(std::vector<std::string>{expected}, Sent());

  // No count is set: filling the eleventh entry is enough to make the table full, and 30 comes
  // back before anything is written.
  table.entries[10] = {1, "FORMA 11"};
  EXPECT_EQ(30, driver->ProgramPaymentMethods(&table) & 0xFFFF);
  EXPECT_EQ(1u, line.Commands().size());
}

TEST_F(MatrixStationTest, ANonFiscalTableOfTwentySixGoesOutInTwoCommandsTheSecondFlaggedN) {
  host->StatusArea().FiscalState = 3;
  NonFiscalTotalizerTable table = {};
  // The driver puts its own group entry in front, so 25 entries make 26. The first command takes
  // 25 of them, the group and REC01 to REC24; REC25 is left for the second.
  for (int i = 0; i < 25; ++i) {
    table.entries[i].sign = '+';
    std::snprintf(table.entries[i].name, sizeof table.entries[i].name, "REC%02d", i + 1);
  }
  EXPECT_EQ(0, driver->ProgramNonFiscalOperations(&table) & 0xFFFF);
  // The group's name is itself 14 characters long, the width to which the REC names are filled (5
  // + 9), hence no blanks after it.
  std::string first = "^.38S&_NAO_FISCAIS_1";
  for (int i = 1; i <= 24; ++i)
    first += "+REC" + std::string(i < 10 ? "0" : "") + std::to_string(i) + Blanks(9);
  first += "}";
  EXPECT_EQ((std::vector<std::string>{first, "^.38N+REC25" + Blanks(9) + "}"}), Sent());

  // 30 entries and their group make 31: full, nothing sent.
  for (int i = 25; i < 30; ++i) {
    table.entries[i].sign = '+';
    std::snprintf(table.entries[i].name, sizeof table.entries[i].name, "REC%02d", i + 1);
  }
  EXPECT_EQ(30, driver->ProgramNonFiscalOperations(&table) & 0xFFFF);
  EXPECT_EQ(37, driver->linkB->commandNumber);
  EXPECT_EQ(2u, line.Commands().size());
}

}  // namespace
