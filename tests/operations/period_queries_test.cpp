// The last Z's answers, the cut flag, the time left for the open voucher and the text variants
// against records a test sets: answers at their widths with the NUL setting on and off, the
// call lines, and -1 / 0 with the texts of a missing last Z.
#include "operations/queries/period_queries.h"

#include <functional>

#include "frame/connection_supervision.h"
#include "operations/query_test_device.h"

namespace {

using query_tests::Put;

// Adds document numbers, grand totals and a printer clock to the base fixture's device, so each
// query has known data to answer from.
class PeriodQueriesTest : public query_tests::QueryFixture {
 protected:
  void SetUp() override {
    QueryFixture::SetUp();
    // First and last differ, as do the two grand totals below, so an answer written to the wrong
    // output shows.
    Put(DocumentData.firstDocumentNumber, "000120");
    Put(DocumentData.lastDocumentNumber, "000199");
    Put(DocumentData.grandTotal, "000000000000123456");
    Put(DocumentData.previousGrandTotal, "000000000000100000");
    // An empty snapshot's movement date is taken from this clock: "27/12/2026 14:03:09" is
    // answered as "271226", day, month and the last two digits of the year.
    Put(Block().clock.dateTime, "27/12/2026 14:03:09");
  }
  void TearDown() override {
    // DocumentData is global and not part of the device the base class deletes; without this reset
    // its numbers would reach later tests.
    DocumentData = DocumentDataRecord{};
    QueryFixture::TearDown();
  }
};

// Without a snapshot of the last Z the outputs are written all the same and the MFD printer's
// answer is 0 with LastError 400.
TEST_F(PeriodQueriesTest, LastZAnswersWithoutTheSnapshot) {
  // One row fits queries of one and of two outputs: the lambdas of the one-output queries ignore
  // the second buffer, and a null second text marks them.
  struct Case {
    const char* name;
    std::function<int32_t(char*, char*)> query;
    const char* first;
    const char* second;
    const char* failureLine;
  } cases[] = {
      {"InicioFimGTsMFD", [](char* a, char* b) { return InicioFimGTsMFD(a, b); }, "000000000000100000",
       "000000000000123456", "função:  ECF_InicioFimGTsMFD() - ERRO DE COMUNICAÇÃO - sem dados retornados."},
      {"InicioFimCOOsMFD", [](char* a, char* b) { return InicioFimCOOsMFD(a, b); }, "000120", "000199",
       "função:  ECF_InicioFimCOOsMFD() - ERRO DE COMUNICAÇÃO - sem dados retornados."},
      {"GrandeTotalUltimaReducaoMFD", [](char* a, char*) { return GrandeTotalUltimaReducaoMFD(a); },
       "000000000000000000", nullptr,
       "ECF_GrandeTotalUltimaReducaoMFD() - ERRO DE COMUNICAÇÃO - sem dados retornados."},
      // The movement date of an empty snapshot is the printer's date.
      {"DataMovimentoUltimaReducaoMFD", [](char* a, char*) { return DataMovimentoUltimaReducaoMFD(a); },
       "271226", nullptr,
       "ECF_DataMovimentoUltimaReducaoMFD() - ERRO DE COMUNICAÇÃO - sem dados retornados."},
  };
  // An all-empty snapshot stands for the missing last Z; the grand total of the last reduction
  // then comes out as eighteen zeros.
  SnapshotBuffer = DeviceSnapshot{};
  for (const Case& c : cases) {
    for (bool nul : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (nul ? " NUL on" : " NUL off"));
      g_nulTerminateOutputs = nul ? 1 : 0;
      // Emptied on each turn, or the failure line of the NUL-on run would satisfy the check of the
      // NUL-off run.
      ResetApiLogForTests();
      char first[32];
      char second[32];
      // The 'x' filling makes untouched bytes visible: with the NUL setting off, the byte after
      // the answer must still be 'x'.
      std::memset(first, 'x', sizeof first);
      std::memset(second, 'x', sizeof second);
      EXPECT_EQ(0, c.query(first, second));
      EXPECT_EQ(400, LastError);
      // The expected text gives the width: "000120" takes bytes 0 to 5, so first[6] shows whether
      // a NUL was added.
      const size_t width = std::strlen(c.first);
      EXPECT_EQ(std::string(c.first), std::string(first, width));
      EXPECT_EQ(nul ? '\0' : 'x', first[width]);
      if (c.second != nullptr) {
        EXPECT_EQ(std::string(c.second), std::string(second, std::strlen(c.second)));
        EXPECT_EQ(nul ? '\0' : 'x', second[std::strlen(c.second)]);
      }
      EXPECT_TRUE(Logged(c.failureLine)) << Trail();
    }
  }
}

TEST_F(PeriodQueriesTest, FirstAndLastDocumentCorrections) {
  // A last number below the first is answered as the first: 000130 with 000120 gives 000130 twice,
  // and a last number of zero falls under the same rule. 000100 with 000150 passes unchanged.
  struct Case {
    const char* first;
    const char* last;
    const char* answerFirst;
    const char* answerLast;
  } cases[] = {
      {"000120", "000000", "000120", "000120"},
      {"000130", "000120", "000130", "000130"},
      {"000100", "000150", "000100", "000150"},
  };
  for (const Case& c : cases) {
    Put(DocumentData.firstDocumentNumber, c.first);
    Put(DocumentData.lastDocumentNumber, c.last);
    char first[16];
    char last[16];
    // The outputs are compared as C strings, which relies on the NUL setting the base fixture
    // switches on.
    InicioFimCOOsMFD(first, last);
    EXPECT_EQ(std::string(c.answerFirst), std::string(first));
    EXPECT_EQ(std::string(c.answerLast), std::string(last));
  }
}

TEST_F(PeriodQueriesTest, CutFlagSwapsOneAndTwo) {
  // The fixture does not reset this global, so the test puts it back itself; the EXPECT checks do
  // not leave early, so the last line is reached even after a mismatch.
  const int8_t saved = CloseArgument;
  struct Case {
    int8_t argument;
    int32_t reported;
    const char* line;
  } cases[] = {{2, 1, "função:  ECF_VerificaFlagCorteMFD(0x1)"},
               {1, 2, "função:  ECF_VerificaFlagCorteMFD(0x2)"},
               {0, 0, "função:  ECF_VerificaFlagCorteMFD(0x0)"}};
  for (const Case& c : cases) {
    CloseArgument = c.argument;
    // Starting from -1 shows that the query writes the flag even when the reported value is 0.
    int32_t flag = -1;
    ResetApiLogForTests();
    // No printer record tells of a paper cutter: the flag is reported with -30.
    EXPECT_EQ(-30, VerificaFlagCorteMFD(&flag));
    // The stored 2 is reported as 1 and the stored 1 as 2, while 0 stays; the call line carries
    // the reported value, not the stored one.
    EXPECT_EQ(c.reported, flag);
    EXPECT_EQ(0, LastError);
    EXPECT_TRUE(Logged(c.line)) << Trail();
  }
  CloseArgument = saved;
}

// The open time seconds before now, as the stamp keeps it.
void OpenedSecondsAgo(int seconds) {
  // The stamp leaves the present time as the digits HHMMSS in DocumentOpenTime, which are read
  // back as seconds of the day: 140309 gives 14 * 3600 + 3 * 60 + 9 = 50589.
  StampLocalTime();
  const int now = ((DocumentOpenTime[0] - '0') * 10 + DocumentOpenTime[1] - '0') * 3600 +
                  ((DocumentOpenTime[2] - '0') * 10 + DocumentOpenTime[3] - '0') * 60 +
                  (DocumentOpenTime[4] - '0') * 10 + DocumentOpenTime[5] - '0';
  // Just after midnight a subtraction would go below zero: at second 10 with 30 seconds asked, the
  // stamp becomes second 40, still 30 away.
  const int then = now >= seconds ? now - seconds : now + seconds;  // the difference counts, not its sign
  char text[32];
  std::snprintf(text, sizeof text, "%02d%02d%02d", then / 3600 % 100, then / 60 % 60, then % 60);
  // Only the field's own size is copied out of the larger text buffer.
  std::memcpy(DocumentOpenTime, text, kDocumentOpenTimeSize);
}

TEST_F(PeriodQueriesTest, TimeLeftForTheOpenVoucher) {
  // Kind 6 after 30 seconds leaves 85, so it counts from 115; kind 14 after 117 seconds leaves 3,
  // so it counts from 120. Kind 8 after 121 seconds answers zero and not a negative number, and
  // kinds 0 and 2 answer zero after only 30.
  struct Case {
    uint16_t kind;
    int ago;
    const char* answer;
  } cases[] = {{6, 30, "0085"}, {14, 117, "0003"}, {8, 121, "0000"}, {0, 30, "0000"}, {2, 30, "0000"}};
  for (const Case& c : cases) {
    for (bool nul : {true, false}) {
      SCOPED_TRACE(c.ago);
      g_nulTerminateOutputs = nul ? 1 : 0;
      Area().OpenDocumentKind = c.kind;
      OpenedSecondsAgo(c.ago);
      // Kept to prove below that asking for the time left does not change the open time.
      char kept[kDocumentOpenTimeSize];
      std::memcpy(kept, DocumentOpenTime, sizeof kept);
      char buffer[16];
      std::memset(buffer, 'x', sizeof buffer);
      ResetApiLogForTests();
      EXPECT_EQ(1, TempoRestanteComprovanteMFD(buffer));
      // A second may pass between the stamp and the query.
      const std::string answer(buffer, 4);
      // A row of "0085" also accepts 0084. The zero rows get no such margin, because a further
      // second cannot take them below zero.
      if (std::string(c.answer) != "0000") {
        EXPECT_TRUE(answer == c.answer || std::stoi(answer) + 1 == std::stoi(c.answer)) << answer;
      } else {
        EXPECT_EQ("0000", answer);
      }
      EXPECT_EQ(nul ? '\0' : 'x', buffer[4]);
      EXPECT_EQ(std::string(kept, 6), std::string(DocumentOpenTime, 6));
      // The line is built from the answer received, not from the table, so it still matches when a
      // second has passed.
      EXPECT_TRUE(Logged("função:  ECF_TempoRestanteComprovanteMFD(\"" + answer + "\")")) << Trail();
    }
  }
}

TEST_F(PeriodQueriesTest, TextVariantsOfTheStatusQueries) {
  Put(Block().identification.modelName, "IF QM3100 MFD");
  for (bool nul : {true, false}) {
    g_nulTerminateOutputs = nul ? 1 : 0;
    ResetApiLogForTests();
    char type[8];
    std::memset(type, 'x', sizeof type);
    EXPECT_EQ(1, VerificaTipoImpressoraStr(type));
    EXPECT_EQ("001", std::string(type, 3));
    EXPECT_EQ(nul ? '\0' : 'x', type[3]);
    EXPECT_TRUE(Logged("função:  ECF_VerificaTipoImpressoraStr(\"001\")")) << Trail();

    Area().OpenDocumentKind = 2;
    char flags[8];
    std::memset(flags, 'x', sizeof flags);
    // Set before the call to show that the text variant leaves the mark as it was; it is put back
    // to 0 by hand because the fixture does not reset it.
    ItemCancelMark = 1;
    EXPECT_EQ(1, FlagsFiscaisStr(flags));
    EXPECT_EQ(1, ItemCancelMark);
    ItemCancelMark = 0;
    EXPECT_EQ("001", std::string(flags, 3));
    EXPECT_EQ(nul ? '\0' : 'x', flags[3]);
    EXPECT_TRUE(Logged("função:  ECF_FlagsFiscaisStr(001)")) << Trail();
    // The numeric query must not log a line of its own. The bracket in the search text keeps
    // "ECF_FlagsFiscaisStr(" from matching.
    EXPECT_EQ(std::string::npos, Trail().find("ECF_FlagsFiscais(")) << Trail();

    char ack[8];
    char st1[8];
    char st2[8];
    std::memset(ack, 'x', sizeof ack);
    std::memset(st1, 'x', sizeof st1);
    std::memset(st2, 'x', sizeof st2);
    // The result is kept and checked last, since both 1 and -27 are accepted; the two status texts
    // are likewise not fixed but must agree with the logged line.
    const int32_t result = VerificaEstadoImpressoraStr(ack, st1, st2);
    EXPECT_EQ("006", std::string(ack, 3));
    EXPECT_EQ(nul ? '\0' : 'x', st2[3]);
    EXPECT_TRUE(Logged("função:  ECF_VerificaEstadoImpressoraStr(006," + std::string(st1, 3) + "," +
                       std::string(st2, 3) + ")"))
        << Trail();
    EXPECT_TRUE(result == 1 || result == -27) << result;

    // Refilled so that the acknowledgement and the guard byte come from the next call and not from
    // the one before.
    std::memset(ack, 'x', sizeof ack);
    std::memset(st2, 'x', sizeof st2);
    // From here the trail holds one call only, so the final search proves that this call did not
    // log the numeric variant's line.
    ResetApiLogForTests();
    ItemCancelMark = 1;
    RetornoImpressoraStr(ack, st1, st2);
    EXPECT_EQ(1, ItemCancelMark);
    ItemCancelMark = 0;
    EXPECT_EQ("006", std::string(ack, 3));
    EXPECT_EQ(nul ? '\0' : 'x', st2[3]);
    EXPECT_TRUE(Logged("função:  ECF_RetornoImpressoraStr(006," + std::string(st1, 3) + "," +
                       std::string(st2, 3) + ")"))
        << Trail();
    EXPECT_EQ(std::string::npos, Trail().find("ECF_RetornoImpressora(")) << Trail();
  }
}

}  // namespace
