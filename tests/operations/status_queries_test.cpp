// The document and day status queries against records a test sets: each status character from
// the state cached before the refresh, its NUL, call line and -27 when the printer does not
// answer; the model code; the payment-form listings, the non-fiscal names and the long header.
#include "operations/queries/status_queries.h"

#include <functional>

#include "operations/queries/information_queries.h"
#include "operations/query_test_device.h"

namespace {

using query_tests::Put;

// The tests write fields straight into the printer state held in memory through Area(), Block()
// and Parameters(), call a query, and check its return value, its line in the API log and, where
// it fills a buffer, the bytes that changed. An 'x' that survives in a buffer marks a byte the
// query left alone. g_nulTerminateOutputs is a global, so a test that depends on it sets it before
// the call. Offline() turns the answers of later calls into -27 and so stands after the successful
// calls of a test.
class StatusQueriesTest : public query_tests::QueryFixture {};

struct StatusCase {
  const char* name;
  int32_t (*query)(char*);
  const char* communicationLine;
};

// The order matters: the answers string of a state is indexed by the position in this table. A
// query added in the middle needs a character at the same place in every answers string.
const StatusCase kStatus[] = {
    {"StatusCupomFiscal", &StatusCupomFiscal, "ERRO DE COMUNICAÇÃO - ECF_StatusCupomFiscal()"},
    {"StatusRelatorioGerencial", &StatusRelatorioGerencial,
     "ERRO DE COMUNICAÇÃO - ECF_StatusRelatorioGerencial()"},
    {"StatusComprovanteNaoFiscalVinculado", &StatusComprovanteNaoFiscalVinculado,
     "ERRO DE COMUNICAÇÃO - ECF_StatusComprovanteNaoFiscalVinculado()"},
    {"StatusComprovanteNaoFiscalNaoVinculado", &StatusComprovanteNaoFiscalNaoVinculado,
     "ERRO DE COMUNICAÇÃO - ECF_StatusComprovanteNaoFiscalNaoVinculado()"},
    {"VerificaHorarioVerao", &VerificaHorarioVerao, "ERRO DE COMUNICAÇÃO - ECF_VerificaHorarioVerao()"},
    {"VerificaZPendente", &VerificaZPendente, "ERRO DE COMUNICAÇÃO - ECF_VerificaZPendente()"},
    {"VerificaDiaAberto", &VerificaDiaAberto, "ERRO DE COMUNICAÇÃO - ECF_VerificaDiaAberto()"},
};

TEST_F(StatusQueriesTest, EachStatusFromTheCachedState) {
  // (state, the answers of the seven queries in the order of kStatus)
  struct State {
    const char* what;
    uint16_t kind;
    // With kind 2, phase 0 still answers '0' for the receipt; phases 1 and 3 answer '1'. Opening a
    // receipt is therefore not enough, something must have been sold.
    uint16_t phase;
    uint16_t day;
    uint8_t summer;
    // One character per entry of kStatus. "1000101" expects '1' from StatusCupomFiscal (0),
    // VerificaHorarioVerao (4) and VerificaDiaAberto (6), and '0' from the other four.
    const char* answers;
  } states[] = {
      {"nothing open, day open", 0, 0, 0, 0, "0000001"},
      {"receipt opened, nothing sold", 2, 0, 0, 0, "0000001"},
      {"receipt selling", 2, 1, 0, 0, "1000001"},
      {"receipt paying", 2, 3, 0, 1, "1000101"},
      {"report open", 8, 0, 0, 0, "0100001"},
      {"linked voucher (6)", 6, 0, 0, 0, "0010001"},
      {"linked voucher (14)", 14, 0, 0, 0, "0010001"},
      {"unlinked voucher, Z pending", 3, 0, 2, 0, "0001010"},
  };
  for (const State& s : states) {
    Area().OpenDocumentKind = s.kind;
    Block().sale.stateDigit = s.phase;
    Area().FiscalState = s.day;
    Block().clock.daylightSaving = s.summer;
    for (size_t q = 0; q < sizeof kStatus / sizeof kStatus[0]; ++q) {
      for (bool nul : {true, false}) {
        SCOPED_TRACE(std::string(s.what) + ": " + kStatus[q].name + (nul ? " NUL on" : " NUL off"));
        g_nulTerminateOutputs = nul ? 1 : 0;
        // Emptied before the call, so that the line looked for below can only come from this query
        // and not from the one before it.
        ResetApiLogForTests();
        char buffer[4] = {'x', 'x', 'x', 'x'};
        EXPECT_EQ(1, kStatus[q].query(buffer));
        EXPECT_EQ(s.answers[q], buffer[0]);
        EXPECT_EQ('\0', buffer[1]);  // on success whatever the setting
        EXPECT_EQ('x', buffer[2]);
        EXPECT_TRUE(Logged(std::string("função:  ECF_") + kStatus[q].name + "(\"" + s.answers[q] + "\")"))
            << Trail();
      }
    }
  }
}

TEST_F(StatusQueriesTest, PrinterNotAnsweringKeepsTheCharacter) {
  // A report is open and daylight saving is on, so the cached state itself would give a normal
  // answer; the -27 below comes from the refresh alone.
  Area().OpenDocumentKind = 8;
  Block().clock.daylightSaving = 1;
  for (bool loaded : {true, false}) {
    device_->refreshAnswers = !loaded;  // loaded but silent, or not loaded (not asked)
    // A payment-form capacity of 0 is what makes the state count as not loaded. In that pass the
    // device would answer, so the failure shows that the query gave up without asking it.
    Area().capacity.PaymentMethodCapacity = loaded ? 20 : 0;
    for (bool nul : {true, false}) {
      g_nulTerminateOutputs = nul ? 1 : 0;
      for (const StatusCase& c : kStatus) {
        SCOPED_TRACE(c.name);
        // The device's counter runs on through the loops, so the check compares with its value
        // just before the call: one more when loaded, the same when not.
        const int refreshes = device_->refreshes;
        ResetApiLogForTests();
        char buffer[4] = {'x', 'x', 'x', 'x'};
        EXPECT_EQ(-27, c.query(buffer));
        EXPECT_EQ(400, LastError);
        EXPECT_EQ(loaded ? refreshes + 1 : refreshes, device_->refreshes);
        // A caller that ignores the -27 still finds a character written here, not its own old
        // byte.
        EXPECT_NE('x', buffer[0]);
        // Only the daylight-saving answer has its NUL by the setting.
        const bool summer = std::string(c.name) == "VerificaHorarioVerao";
        EXPECT_EQ(summer && nul ? '\0' : 'x', buffer[1]);
        EXPECT_TRUE(Logged(c.communicationLine)) << Trail();
      }
    }
  }
  // The X pending answer has no guard.
  char buffer[4] = {'x', 'x', 'x', 'x'};
  // The loops above end with the state not loaded and the NUL setting off, yet this call succeeds.
  // The comparison as a string also needs a NUL after the '0', so that NUL does not depend on the
  // setting.
  EXPECT_EQ(1, VerificaXPendente(buffer));
  EXPECT_EQ(std::string("0"), std::string(buffer));
  EXPECT_TRUE(Logged("função:  ECF_VerificaXPendente(sempre 0)")) << Trail();
}

TEST_F(StatusQueriesTest, ModelCodeAsTheResult) {
  Put(Block().identification.modelName, "IF QM5100 MFD");
  // Here the return value carries the answer itself instead of 1. The codes are positive, so -27
  // cannot be mistaken for one.
  const int32_t code = VerificaModeloEcf();
  EXPECT_GE(code, 1);
  EXPECT_LE(code, 7);
  EXPECT_TRUE(Logged(" " + std::to_string(code) + " = ECF_VerificaModeloEcf() (IF QM5100 MFD)")) << Trail();
  Offline();
  EXPECT_EQ(-27, VerificaModeloEcf());
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO - ECF_VerificaModeloEcf()")) << Trail();
}

TEST_F(StatusQueriesTest, PaymentFormNamesSixteenOrTwenty) {
  Put(Parameters().paymentMethods.entries[0].name, "DINHEIRO");
  Parameters().paymentMethods.count = 1;
  for (bool nul : {true, false}) {
    g_nulTerminateOutputs = nul ? 1 : 0;
    for (int count : {16, 20}) {
      SCOPED_TRACE(count);
      std::string expected = "DINHEIRO        ";
      // The loop starts at 1 because the one named form is already in the string. Forms without a
      // name still take their 16 blanks, and commas stand only between fields: 16 * 16 + 15 = 271
      // characters, 20 * 16 + 19 = 339.
      for (int i = 1; i < count; ++i) expected += "," + std::string(16, ' ');
      ASSERT_EQ(count == 16 ? 271u : 339u, expected.size());
      std::vector<char> buffer(400, 'x');
      ResetApiLogForTests();
      EXPECT_EQ(1, VerificaDescricaoFormasPagamento(buffer.data(), count));
      EXPECT_EQ(expected, std::string(buffer.data(), expected.size()));
      EXPECT_EQ(nul ? '\0' : 'x', buffer[expected.size()]);
      // One function serves two logged names: a count of 20 is logged as
      // Verifica20DescricaoFormasPagamento, 16 without the number.
      EXPECT_TRUE(Logged(std::string("função: ECF_") + (count == 20 ? "Verifica20" : "Verifica") +
                         "DescricaoFormasPagamento(\"" + expected + "\")"))
          << Trail();
    }
  }
  Offline();
  std::vector<char> buffer(400, 'x');
  EXPECT_EQ(-27, VerificaDescricaoFormasPagamento(buffer.data(), 20));
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO - ECF_Verifica20DescricaoFormasPagamento()")) << Trail();
}

TEST_F(StatusQueriesTest, PaymentRecordsWithReceivedAndChange) {
  ParameterBlock& p = Parameters();
  Put(p.paymentMethods.entries[0].name, "Dinheiro");
  Put(p.paymentMethods.entries[1].name, "Cheque");
  TotalsRecord& t = Block().totals;
  Put(t.paymentAmounts[0], "100,00");
  Put(t.paymentAmounts[1], "25,50");
  Put(t.paymentAmounts[18], "1,00");  // a form without a name still counts in the sum
  Put(t.change, "4,50");
  Put(Block().sale.paymentSlots[1].amount, "30,00");
  Put(Block().sale.sums[kSaleAmountPaid], "80,00");
  Put(Block().sale.sums[kSaleChange], "2,90");
  Put(Block().documentState.records[0].amount, "30,00");
  Block().documentState.records[0].method = 2;
  Block().documentState.records[0].state = 3;
  // The setting is off, yet the answer is read below as a NUL-terminated string and its size is
  // checked, so this listing ends in a NUL regardless.
  g_nulTerminateOutputs = 0;
  for (int count : {16, 20}) {
    SCOPED_TRACE(count);
    std::vector<char> buffer(1400, 'x');
    EXPECT_EQ(1, VerificaFormasPagamentoEx(buffer.data(), count));
    const std::string answer(buffer.data());
    // A record is a 16-character name, two amounts of 20 digits in cents, one flag digit and a
    // comma, 58 in all. Two records follow the forms and the last has no comma: 18 * 58 - 1 = 1043
    // and 22 * 58 - 1 = 1275.
    ASSERT_EQ(count == 16 ? 1043u : 1275u, answer.size());
    EXPECT_EQ("Dinheiro        00000000000000010000000000000000000000000,", answer.substr(0, 58));
    EXPECT_EQ("Cheque          00000000000000002550000000000000000030001,", answer.substr(58, 58));
    EXPECT_EQ(std::string(16, ' ') + std::string(40, '0') + "0,", answer.substr(2 * 58, 58));
    // The sum runs over the forms asked for. 10000 + 2550 gives 12550 cents for 16; entry 18 lies
    // beyond those and adds its 100 cents only when 20 are asked for.
    const std::string received = count == 20 ? "00000000000000012650" : "00000000000000012550";
    EXPECT_EQ("Valor Recebido  " + received + "000000000000000080000,", answer.substr(count * 58, 58));
    EXPECT_EQ("Troco           00000000000000000450000000000000000002900", answer.substr((count + 1) * 58));
  }
}

TEST_F(StatusQueriesTest, NonFiscalNamesAndTheLongHeader) {
  NonFiscalTotalisers();
  for (bool nul : {true, false}) {
    g_nulTerminateOutputs = nul ? 1 : 0;
    char buffer[400];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(1, VerificaTotalizadoresNaoFiscaisEx(buffer));
    // SANGRIA and SUPRIMENTO in fields 0 and 1, then RECEBIMENTO (number 1) over field 0 and
    // the outgoing PAGAMENTO (number 4) in field 3.
    std::string expected = "RECEBIMENTO    ,SUPRIMENTO     ," + std::string(15, ' ') + ",-PAGAMENTO     ";
    for (int k = 4; k < 16; ++k) expected += "," + std::string(15, ' ');
    // Sixteen names of 15 characters and 15 commas make 255; the 45 blanks fill the answer to its
    // fixed 300.
    expected += std::string(45, ' ');
    ASSERT_EQ(300u, expected.size());
    EXPECT_EQ(expected, std::string(buffer, 300));
    EXPECT_EQ(nul ? '\0' : 'x', buffer[300]);
  }
  // The 'A' is written as \x41 because a hex escape takes every hex digit that follows, and
  // "\x16A" would be one escape. The byte 0x16 and the character after it are missing from the
  // expected header, as is the <ld> tag.
  Put(Parameters().companyName, "LOJA DO \x16\x41JOAO");
  Put(Parameters().tradeName, "<ld>MERCADO");
  Put(Parameters().address, "RUA A, 1");
  g_nulTerminateOutputs = 1;
  char shortHeader[200];
  ClicheProprietario(shortHeader);
  std::vector<char> buffer(420, 'x');
  EXPECT_EQ(1, ClicheProprietarioEx(buffer.data()));
  const std::string header = "LOJA DO JOAO\r\nMERCADO\r\nRUA A, 1\r\n";
  // The three lines with their line ends take 33 characters, so 367 blanks follow before the NUL.
  EXPECT_EQ(header + std::string(400 - header.size(), ' '), std::string(buffer.data()));
  // The short header must equal the first 186 characters of the long one, which ties the two
  // queries to the same text and padding.
  EXPECT_EQ(std::string(shortHeader), std::string(buffer.data(), 186));
  Offline();
  EXPECT_EQ(-27, ClicheProprietarioEx(buffer.data()));
  EXPECT_EQ(-27, VerificaTotalizadoresNaoFiscaisEx(buffer.data()));
  EXPECT_TRUE(Logged("ERRO DE COMUNICAÇÃO - ECF_ClicheProprietarioEx()")) << Trail();
}

}  // namespace
