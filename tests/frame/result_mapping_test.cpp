// The result mapping: the printer codes' return values, LastError, LastMessage and the "ERRO:"
// lines; the mapping to API message codes; the status words; the text tables.
#include "frame/result_mapping.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fiscalfiles/zreport_data_files.h"
#include "frame/frame_services.h"
#include "frame_test_device.h"
#include "operations/sale/sale_document_core.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "testlib/settings_scope.h"

namespace {

// The trail's lines written since the test began.
std::string Trail() {
  return std::string(LogTrail);
}

// Sets up the globals that the mapping reads and writes: LastError, LastMessage, LogLine, the
// marks and DocumentData. Members are destroyed in reverse order, so the device goes before the
// directory that holds its data files.
class ResultMappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetApiLogForTests();
    ResetResultMappingForTests();
    // FinishQuery builds LastMessage from LogLine, so a line left by an earlier test would show up
    // in this one's result.
    LogLine[0] = '\0';
    device_.SetHealthy();
    // The data files that the finishing steps keep lie in the test's own directory.
    std::snprintf(Settings().paths.reductionFileStem, sizeof Settings().paths.reductionFileStem, "%s",
                  root_.Path("DUVRAZ.").c_str());
    std::snprintf(Settings().paths.documentFileStem, sizeof Settings().paths.documentFileStem, "%s",
                  root_.Path("DUVRAD.").c_str());
    std::snprintf(Settings().paths.snapshotFileStem, sizeof Settings().paths.snapshotFileStem, "%s",
                  root_.Path("DUVRAV.").c_str());
    std::memset(&DocumentData, 0, sizeof DocumentData);
  }
  void TearDown() override {
    // The status test installs a service of its own. Empty services are put back so that its
    // memory word does not reach later tests.
    SetFrameServices(FrameServices{});
    ResetResultMappingForTests();
    ClosingDocumentKind = 0;
    std::memset(&DocumentData, 0, sizeof DocumentData);
  }
  testlib::TempRoot root_;
  frametest::FrameDevice device_;

 private:
  testlib::SettingsScope settings_;
};

// One row: the state before FinishCommand (error, command, open document, cancel mark) and the
// four things checked afterwards, namely the return value, LastError, LastMessage and the trail.
struct FinishCase {
  int32_t lastError;
  int32_t command;
  uint16_t documentKind;
  int32_t result;
  int32_t lastErrorAfter;
  const char* lastMessage;  // null: LastMessage untouched
  const char* trail;        // what the trail holds afterwards
  uint8_t itemCancelMark = 0;  // set by a cancel operation before its command; kept by a refusal
};

TEST_F(ResultMappingTest, FinishCommandMapsEachKindOfCode) {
  // Message and trail differ in form: LastMessage has a line feed before the text of the mapped
  // code, while the trail keeps both on one line ended by CR LF. Error 408 is the only row that
  // also rewrites LastError, to -183, the negative of the code its text names.
  const FinishCase cases[] = {
      {0, 2, 0, 1, 0, " ++ OK! ++ ", ""},
      {400, 2, 0, 0, 400,
       "ERRO ECF   O F F:    DESLIGADO ?    CASO SOLTO ?    PORTA OCUPADA     FALTA PAPEL?...",
       "ERRO ECF   O F F:    DESLIGADO ?    CASO SOLTO ?    PORTA OCUPADA     FALTA PAPEL?...\r\n"},
      {402, 2, 0, 0, 402,
       "ERRO ECF   O F F:    DESLIGADO ?    CASO SOLTO ?    PORTA OCUPADA     FALTA PAPEL?...",
       "ERRO ECF   O F F:    DESLIGADO ?    CASO SOLTO ?    PORTA OCUPADA     FALTA PAPEL?...\r\n"},
      // A refusal answers -2: the error pending (value 1 of the second status byte) does not
      // block by itself. The line shows the row's own code (7); the text that follows is that of
      // the mapped code.
      {1, 1, 3, -2, 1, " H\xE1 documento aberto!\n|    33 =  COMPROVANTE N\xC3O FISCAL J\xC1 ABERTO",
       "ERRO:  CODIGO 0007  =   H\xE1 documento aberto!|    33 =  COMPROVANTE N\xC3O FISCAL J\xC1 ABERTO\r\n"},
      {58, 64, 2, -2, 58, " ERRO-COMANDO NAO PERMITIDO\n|    17    CUPOM FISCAL SEM ITEM VENDIDO",
       "ERRO:  CODIGO 0001  =   ERRO-COMANDO NAO PERMITIDO|    17    CUPOM FISCAL SEM ITEM VENDIDO\r\n"},
      {414, 2, 0, -30, 414, "ERRO - Fun\xE7\xE3o n\xE3o dispon\xEDvel!  - ",
       "ERRO - Fun\xE7\xE3o n\xE3o dispon\xEDvel!  - \r\n"},
      {415, 2, 0, -30, 415, "ERRO - Recurso de arredondamento indispon\xEDvel!  - ",
       "ERRO - Recurso de arredondamento indispon\xEDvel!  - \r\n"},
      {408, 2, 0, -2, -183,
       "ERRO - Mem\xF3ria Insuficiente  - N\xFAmero m\xE1ximo de itens na venda \xE9 999 !!!  |    183 = N\xDAMERO "
       "M\xC1XIMO DE \xCDTENS ATINGIDO",
       "ERRO - Mem\xF3ria Insuficiente  - N\xFAmero m\xE1ximo de itens na venda \xE9 999 !!!  |    183 = N\xDAMERO "
       "M\xC1XIMO DE \xCDTENS ATINGIDO\r\n"},
      // Codes outside every table: nothing logged, LastMessage kept.
      {-5, 2, 0, -2, -5, nullptr, ""},
      {350, 2, 0, -2, 350, nullptr, ""},
      // A refusal whose status shows no blocking bit answers -2; a cancel's refusal answers -27
      // through the item-cancel bit alone; not offered stays -30.
      {-166, 2, 0, -2, -166, nullptr, ""},
      {-166, 13, 0, -27, -166, nullptr, "", 1},
      {415, 13, 0, -30, 415, "ERRO - Recurso de arredondamento indispon\xEDvel!  - ",
       "ERRO - Recurso de arredondamento indispon\xEDvel!  - \r\n", 1},
  };
  for (const FinishCase& c : cases) {
    SCOPED_TRACE(c.lastError);
    // The trail accumulates, so it is emptied for each row. Otherwise the exact comparison at the
    // end of the loop would also see the lines of the rows before.
    ResetApiLogForTests();
    // A marker text: rows with a null lastMessage pass only if FinishCommand leaves it standing.
    std::strcpy(LastMessage, "kept");
    LastError = c.lastError;
    CurrentCommand = c.command;
    device_.Area().OpenDocumentKind = c.documentKind;
    // Set before each call because FinishCommand has to lift the muting whatever the outcome. If
    // it stayed set after one path, later calls would find it still on.
    MuteCallLog = 1;
    ItemCancelMark = c.itemCancelMark;
    EXPECT_EQ(c.result, FinishCommand());
    EXPECT_EQ(c.lastErrorAfter, LastError);
    EXPECT_EQ(c.itemCancelMark, ItemCancelMark);
    EXPECT_EQ(0, MuteCallLog);
    EXPECT_EQ(std::string(c.lastMessage != nullptr ? c.lastMessage : "kept"), LastMessage);
    EXPECT_EQ(std::string(c.trail), Trail());
  }
}

TEST_F(ResultMappingTest, FinishCommandClearsTheMarksOnSuccessAndOffLine) {
  // Both marks are set again for each code, since the call before has just cleared them. A refusal
  // behaves differently and keeps the cancel mark, as the rows with itemCancelMark 1 in the test
  // above show.
  for (int32_t code : {0, 400, 403, 410}) {
    ItemCancelMark = 1;
    OpeningInProgress = 1;
    LastError = code;
    FinishCommand();
    EXPECT_EQ(0, ItemCancelMark) << code;
    EXPECT_EQ(0, OpeningInProgress) << code;
  }
}

TEST_F(ResultMappingTest, FinishQueryKeepsOrCopiesTheLogLine) {
  std::strcpy(LastMessage, "kept");
  std::strcpy(LogLine, "a line");
  ItemCancelMark = 1;
  // A positive result is handed back unchanged and leaves LastMessage alone even though LogLine
  // holds text. The cancel mark is still cleared.
  EXPECT_EQ(5, FinishQuery(5));
  EXPECT_STREQ("kept", LastMessage);
  EXPECT_EQ(0, ItemCancelMark);

  // A line of 300 characters is not cut to fit: LastMessage ends up empty.
  std::memset(LogLine, 'x', 300);
  LogLine[300] = '\0';
  EXPECT_EQ(0, FinishQuery(0));
  EXPECT_STREQ("", LastMessage);

  // A negative result copies the line and adds, after a line feed, the table text for the code in
  // LastError. Here -102 selects entry 102, and LastError itself stays as it was.
  std::strcpy(LogLine, "ERRO:  CODIGO 102  =  INDICE N\xC3O PODE SER ZERO");
  LastError = -102;
  EXPECT_EQ(-2, FinishQuery(-2));
  EXPECT_EQ(-102, LastError);
  EXPECT_STREQ("ERRO:  CODIGO 102  =  INDICE N\xC3O PODE SER ZERO\n|    102   N\xDAMERO DO TOTALIZADOR N\xC3O FISCAL INV\xC1LIDO",
               LastMessage);
}

// The kind kept in the packed record, read by value.
uint16_t KeptDocumentKind() {
  // EXPECT_EQ takes its arguments by reference, and a member of a packed record may lie at an
  // unaligned address. Returning a copy avoids binding a reference to it.
  return DocumentData.lastDocumentKind;
}

TEST_F(ResultMappingTest, FinishQueryStoresANewOpenDocumentKind) {
  device_.Area().OpenDocumentKind = 2;
  FinishQuery(1);
  EXPECT_EQ(2, KeptDocumentKind());
  // The record is written with it: a reload gives the same kind.
  std::memset(&DocumentData, 0, sizeof DocumentData);
  // The record was zeroed in memory just before, so the 2 that comes back can only be from the
  // file.
  EXPECT_EQ(1, LoadDocumentData());
  EXPECT_EQ(2, KeptDocumentKind());
  // No open document leaves the kept kind alone.
  device_.Area().OpenDocumentKind = 0;
  // Kind 0 means that nothing is open. Storing it would wipe out the last kind known, so
  // FinishQuery skips it.
  FinishQuery(1);
  EXPECT_EQ(2, KeptDocumentKind());
}

TEST_F(ResultMappingTest, LogPrinterErrorLogsOnlyPrinterErrors) {
  // Error 6 leads through its table row to API code 115, the number that appears in the logged
  // line. The argument -7 plays no part in the mapping and is returned as given.
  LastError = 6;
  MuteCallLog = 1;
  EXPECT_EQ(-7, LogPrinterError(-7));
  EXPECT_EQ(0, MuteCallLog);
  EXPECT_EQ("ERRO:  CODIGO 0115  =   ERRO-ITEM INEXISTE|    115 = \xCDTEM N\xC3O EXISTE OU J\xC1 CANCELADO\r\n", Trail());
  ResetApiLogForTests();
  // An off-line code writes no line here, unlike in FinishCommand, which logs a text for 402. The
  // cancel mark is cleared all the same.
  LastError = 402;
  ItemCancelMark = 1;
  EXPECT_EQ(3, LogPrinterError(3));
  EXPECT_EQ("", Trail());
  EXPECT_EQ(0, ItemCancelMark);
}

// The inputs that can steer the mapping, in the order error, command, open document kind, phase of
// the sale and day state, followed by the API code expected.
struct MapCase {
  int32_t lastError;
  int32_t command;
  uint16_t kind;
  uint16_t phase;
  uint16_t dayState;
  int32_t code;
};

TEST_F(ResultMappingTest, MapErrorToApiCodeFollowsItsRules) {
  // Negative errors give their absolute value (-14 becomes 14), except -999, which gives 1. Codes
  // 400, 405 and 410 give 13, and plain printer errors take the code of their table row, as 6
  // gives 115. Codes 1 and 58 need the context: with 58, command 99 and kind 2, phase 2 gives 170
  // but phase 3 gives 7.
  const MapCase cases[] = {
      {-999, 0, 0, 0, 0, 1},  {-14, 0, 0, 0, 0, 14},   {0, 0, 0, 0, 0, 0},     {405, 0, 0, 0, 0, 13},
      {400, 0, 0, 0, 0, 13},  {410, 0, 0, 0, 0, 13},   {411, 0, 0, 0, 0, 0},   {319, 0, 0, 0, 0, 0},
      {350, 0, 0, 0, 0, 0},   {500, 0, 0, 0, 0, 0},    {6, 0, 0, 0, 0, 115},   {187, 0, 0, 0, 0, 1},
      // Code 1 by the open document.
      {1, 0, 2, 0, 0, 7},     {1, 0, 3, 0, 0, 33},     {1, 0, 6, 0, 0, 31},    {1, 0, 14, 0, 0, 31},
      {1, 0, 8, 0, 0, 48},
      // A special code whose rules do not apply goes on through the code-58 table.
      {1, 64, 0, 0, 0, 1},    {1, 99, 0, 0, 0, 7},     {1, 99, 9, 0, 0, 154},  {8, 1, 0, 0, 0, 98},
      {8, 2, 0, 0, 0, 85},    {8, 54, 0, 0, 0, 174},   {8, 3, 0, 0, 0, 174},   {8, 55, 0, 0, 0, 175},
      {13, 3, 0, 0, 0, 118},  {13, 4, 0, 0, 0, 119},   {18, 54, 3, 0, 0, 36},  {18, 55, 0, 0, 0, 16},
      {25, 0, 0, 0, 0, 90},   {30, 36, 0, 0, 0, 19},   {30, 1, 2, 0, 0, 7},    {44, 13, 0, 0, 0, 86},
      {44, 14, 0, 0, 0, 180}, {44, 6, 0, 0, 0, 90},    {53, 0, 0, 5, 0, 27},   {53, 0, 0, 0, 0, 26},
      // Code 58 by the command under way.
      {58, 64, 2, 0, 0, 17},  {58, 64, 3, 0, 0, 35},   {58, 64, 0, 0, 0, 1},   {58, 1, 6, 0, 0, 82},
      {58, 19, 3, 0, 0, 48},  {58, 2, 0, 0, 0, 8},     {58, 2, 2, 3, 0, 170},  {58, 6, 3, 0, 0, 35},
      {58, 8, 0, 5, 0, 27},   {58, 8, 0, 0, 0, 26},    {58, 16, 0, 0, 3, 88},  {58, 16, 0, 0, 0, 63},
      {58, 20, 6, 0, 0, 82},  {58, 22, 0, 0, 0, 142},  {58, 22, 0, 0, 3, 1},   {58, 25, 0, 0, 0, 101},
      {58, 52, 3, 0, 0, 48},  {58, 21, 2, 0, 0, 7},    {58, 99, 2, 2, 0, 170}, {58, 99, 3, 3, 0, 48},
      {58, 99, 2, 3, 0, 7},   {58, 54, 0, 0, 0, 1},    {58, 99, 8, 0, 0, 42},  {58, 99, 10, 0, 0, 68},
      {58, 99, 13, 0, 0, 152}, {58, 99, 6, 0, 0, 28},  {58, 7, 0, 0, 0, 8},
  };
  // Fixed for the whole table because the last row, command 7, depends on it: a closing kind of 2
  // gives 8. The loop after the table runs through other kinds.
  ClosingDocumentKind = 2;
  for (const MapCase& c : cases) {
    LastError = c.lastError;
    CurrentCommand = c.command;
    device_.Area().OpenDocumentKind = c.kind;
    device_.Block().sale.stateDigit = c.phase;
    device_.Area().FiscalState = c.dayState;
    EXPECT_EQ(c.code, MapErrorToApiCode()) << "E " << c.lastError << " C " << c.command << " K " << c.kind
                                           << " P " << c.phase << " D " << c.dayState;
  }
  LastError = 58;
  CurrentCommand = 7;
  device_.Area().OpenDocumentKind = 0;
  // For error 58 on command 7 with no document open, the kind being closed decides: 6 gives 28, 8
  // gives 101, 3 gives 30, and 0 falls back to the general code 1.
  for (auto [closing, code] : {std::pair<int32_t, int32_t>{6, 28}, {8, 101}, {3, 30}, {2, 8}, {0, 1}}) {
    ClosingDocumentKind = static_cast<uint8_t>(closing);
    EXPECT_EQ(code, MapErrorToApiCode()) << closing;
  }
}

// Read by the service lambda below, which captures nothing. The row for exhausted memory sets it,
// and the loop puts it back to 0 before each row.
uint16_t g_memoryWord = 0;

// A row changes the healthy device through arrange, a plain function pointer. The lambdas in the
// table therefore cannot capture and work on their argument and on globals.
struct StatusCase {
  const char* what;
  void (*arrange)(frametest::FrameDevice& d);
  int32_t st1;
  int32_t st2;
  int32_t result;
};

TEST_F(ResultMappingTest, ComputeStatusBytesReadsBlockingBitsAsValues) {
  // Each condition has a value of its own and the values add up: error -14 gives 16 for the rate
  // plus 1 for the error pending, so 17. In this table the result is -27 once st1 holds 4, 16, 32,
  // 64 or 128, or st2 holds 2 or 64. The values 1, 4, 8 and 16 in st2 only inform, and so does 2
  // in st1, the open receipt.
  const StatusCase cases[] = {
      {"healthy", [](frametest::FrameDevice&) {}, 0, 0, 1},
      {"fiscal receipt open", [](frametest::FrameDevice& d) { d.Area().OpenDocumentKind = 2; }, 2, 0, 1},
      {"not offered", [](frametest::FrameDevice&) { LastError = -999; }, 4, 1, -27},
      {"no authentication", [](frametest::FrameDevice&) { LastError = -92; }, 4, 1, -27},
      {"flag 6", [](frametest::FrameDevice& d) { d.Area().StatusFlags.flag6 = 1; }, 16, 0, -27},
      {"clock condition", [](frametest::FrameDevice& d) { d.Block().clock.condition.code = 81; }, 32, 0, -27},
      {"flag 4", [](frametest::FrameDevice& d) { d.Area().StatusFlags.flag4 = 1; }, 64, 0, -27},
      {"flag 5", [](frametest::FrameDevice& d) { d.Area().StatusFlags.flag5 = 1; }, 128, 0, -27},
      {"waiting for a cheque", [](frametest::FrameDevice&) { LastError = -166; }, 0, 0, 1},
      // An error pending sets value 1 of the second byte, which does not block by itself.
      {"any error", [](frametest::FrameDevice&) { LastError = 58; }, 0, 1, 1},
      {"no user identification", [](frametest::FrameDevice& d) { d.Parameters().userCnpj[0] = '\0'; }, 0, 2,
       -27},
      {"item cancel mark", [](frametest::FrameDevice&) { ItemCancelMark = 1; }, 0, 4, 1},
      {"item cancel mark, code 319",
       [](frametest::FrameDevice&) {
         // With error 319 pending the mark adds nothing: st2 is 1 and not 1 + 4 = 5.
         ItemCancelMark = 1;
         LastError = 319;
       },
       0, 1, 1},
      {"ICMS table full", [](frametest::FrameDevice& d) { d.Parameters().icmsRates.count = 16; }, 0, 8, 1},
      {"ISS table full", [](frametest::FrameDevice& d) { d.Parameters().issRates.count = 16; }, 0, 8, 1},
      {"no rates", [](frametest::FrameDevice& d) { d.Parameters().icmsRates.count = 0; }, 0, 16, 1},
      {"rate not programmed", [](frametest::FrameDevice&) { LastError = -14; }, 0, 17, 1},
      {"error pending, no user identification",
       [](frametest::FrameDevice& d) {
         LastError = 58;
         d.Parameters().userCnpj[0] = '\0';
       },
       0, 3, -27},
      {"error pending, flag 5",
       [](frametest::FrameDevice& d) {
         LastError = 58;
         d.Area().StatusFlags.flag5 = 1;
       },
       128, 1, -27},
      {"memory exhausted", [](frametest::FrameDevice&) { g_memoryWord = 80; }, 0, 64, -27},
  };
  FrameServices services{};
  services.memoryStateWord = [] { return g_memoryWord; };
  SetFrameServices(services);
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.what);
    frametest::FrameDevice& d = device_;
    // Everything that a row may have changed is put back before arrange runs, so each row differs
    // from the healthy device in its own condition only and the order of the rows does not matter.
    LastError = 0;
    ItemCancelMark = 0;
    g_memoryWord = 0;
    d.Area().OpenDocumentKind = 0;
    d.Area().StatusFlags = MfdStatusFlags{};
    d.Block().clock.condition.code = 0;
    d.SetHealthy();
    c.arrange(d);
    // Starting from -1 shows that all three outputs are written, also when the result is -27.
    int32_t ack = -1, st1 = -1, st2 = -1;
    EXPECT_EQ(c.result, ComputeStatusBytes(&ack, &st1, &st2));
    EXPECT_EQ(6, ack);
    EXPECT_EQ(c.st1, st1);
    EXPECT_EQ(c.st2, st2);
  }
}

TEST_F(ResultMappingTest, CheckCommunicationErrorAsksTheDeviceForItsStatus) {
  int32_t ack = 0, st1 = 0, st2 = 0;
  EXPECT_EQ(1, CheckCommunicationError(&ack, &st1, &st2));
  EXPECT_EQ(0, st1);
  EXPECT_EQ("", Trail());

  // A printer that does not answer: both refreshes fail.
  ResetResultMappingForTests();
  // With no printer answering, the call returns 0 rather than a negative code, sets LastError to
  // 400 and reports 16 in the first status byte. The logged line tells the caller to ignore the
  // status values.
  device_.Driver().printerPresent = false;
  EXPECT_EQ(0, CheckCommunicationError(&ack, &st1, &st2));
  EXPECT_EQ(400, LastError);
  EXPECT_EQ(16, st1);
  EXPECT_EQ("ERRO DE COMUNICA\xC7\xC3O - ignorar ack st1 st2... retornados.\r\n", Trail());

  // Records never read: no refresh is asked.
  ResetResultMappingForTests();
  ResetApiLogForTests();
  // The printer is present again, so a refresh could succeed. The failure that follows therefore
  // comes from the payment method capacity of 0 alone.
  device_.Driver().printerPresent = true;
  device_.Area().capacity.PaymentMethodCapacity = 0;
  EXPECT_EQ(0, CheckCommunicationError(&ack, &st1, &st2));
  EXPECT_EQ(400, LastError);
}

// Like StatusCase, with two additions: the status code that the link reports before the call, and
// LastError after it, because the check may replace the pending error.
struct CommunicationCase {
  const char* what;
  void (*arrange)(frametest::FrameDevice& d);
  int16_t linkStatus;
  int32_t st1;
  int32_t st2;
  int32_t result;
  int32_t lastErrorAfter;
};

// Each source of a status bit sets it once: a bit named by two sources is still that one bit.
TEST_F(ResultMappingTest, CheckCommunicationErrorSetsEachStatusBitOnce) {
  // Adding a bit twice would turn it into another one. Off line and flag 6 both stand for 16, and
  // 16 + 16 = 32 would read as the clock condition. In st2, 1 + 1 = 2 would read as a missing user
  // identification, which blocks with -27.
  const CommunicationCase cases[] = {
      {"off line before, records never read",
       [](frametest::FrameDevice& d) {
         LastError = 400;
         d.Area().capacity.PaymentMethodCapacity = 0;
       },
       0, 16, 1, 0, 400},
      {"off line before, records never read, flag 6",
       [](frametest::FrameDevice& d) {
         LastError = 400;
         d.Area().capacity.PaymentMethodCapacity = 0;
         d.Area().StatusFlags.flag6 = 1;
       },
       0, 16, 1, 0, 400},
      {"port error, printer answers", [](frametest::FrameDevice&) { LastError = 402; }, 0, 16, 1, 1, 402},
      {"flag 6 and code 403, printer answers",
       [](frametest::FrameDevice& d) {
         LastError = 403;
         d.Area().StatusFlags.flag6 = 1;
       },
       0, 16, 1, -27, 403},
      {"authentication aborted, an error pending", [](frametest::FrameDevice&) { LastError = 58; }, 205, 0, 1,
       1, -93},
      {"authentication still aborted", [](frametest::FrameDevice&) { LastError = -93; }, 205, 0, 1, 1, -93},
  };
  for (const CommunicationCase& c : cases) {
    SCOPED_TRACE(c.what);
    ResetResultMappingForTests();
    frametest::FrameDevice& d = device_;
    d.Area().StatusFlags = MfdStatusFlags{};
    d.SetHealthy();
    // The link is chosen and its status written before arrange, so that a row's lambda has the
    // last word on the state the check sees.
    d.Device().currentLink = d.Device().linkB;
    d.Device().currentLink->statusCode = c.linkStatus;
    c.arrange(d);
    int32_t ack = -1, st1 = -1, st2 = -1;
    EXPECT_EQ(c.result, CheckCommunicationError(&ack, &st1, &st2));
    EXPECT_EQ(6, ack);
    EXPECT_EQ(c.st1, st1);
    EXPECT_EQ(c.st2, st2);
    EXPECT_EQ(c.lastErrorAfter, LastError);
  }
}

TEST_F(ResultMappingTest, CheckCommunicationErrorReadsTheDocumentStation) {
  DeviceFacade& d = device_.Device();
  d.currentLink = d.linkB;
  int32_t ack = 0, st1 = 0, st2 = 0;
  // Link status 104 becomes LastError -166, which raises no error bit and does not block. Status
  // 205 becomes -93, which counts as an error pending and sets value 1 in st2.
  d.currentLink->statusCode = 104;
  EXPECT_EQ(1, CheckCommunicationError(&ack, &st1, &st2));
  EXPECT_EQ(-166, LastError);
  d.currentLink->statusCode = 205;
  EXPECT_EQ(1, CheckCommunicationError(&ack, &st1, &st2));
  EXPECT_EQ(-93, LastError);
  EXPECT_EQ(1, st2 & 1);
  // Asked again while the station still reports it: the same one bit, which does not block.
  EXPECT_EQ(1, CheckCommunicationError(&ack, &st1, &st2));
  EXPECT_EQ(-93, LastError);
  // The mask 3 takes in value 2 as well. Had the repeated call added the error bit again, 1 + 1
  // would leave 2 here and the comparison would fail.
  EXPECT_EQ(1, st2 & 3);
  d.currentLink->statusCode = 0;
  EXPECT_EQ(1, CheckCommunicationError(&ack, &st1, &st2));  // the -93 was still set when computed
  // Once the station reports 0, the -93 that came from it is withdrawn, so one further call starts
  // without an error pending.
  EXPECT_EQ(0, LastError);
  EXPECT_EQ(1, CheckCommunicationError(&ack, &st1, &st2));
}

TEST(ResultMappingTables, TextsAndSeparatorsAsWritten) {
  // The texts are compared byte for byte because their separators are not uniform: entry 7 has an
  // equals sign with two blanks after it, entry 100 has one blank, and entry 102 has no sign at
  // all. Code that takes the number or the text out of an entry cannot count on one layout.
  EXPECT_STREQ("|    7 =  CUPOM FISCAL ABERTO", kApiMessageTable[7]);
  EXPECT_STREQ("|    2    ERRO DESCONHECIDO", kApiMessageTable[2]);
  EXPECT_STREQ("|    102   N\xDAMERO DO TOTALIZADOR N\xC3O FISCAL INV\xC1LIDO", kApiMessageTable[102]);
  EXPECT_STREQ("|    100 = DATA E HORA INV\xC1LIDA", kApiMessageTable[100]);
  EXPECT_STREQ("|    213   RETORNO_CLICHE_GRAFICO_NAO_DISPONIVEL_PARA_CONFIRMACAO", kApiMessageTable[213]);
  EXPECT_EQ(0, kErrorCodeTable[0].apiCode);
  EXPECT_STREQ(" ok", kErrorCodeTable[0].text);
  EXPECT_STREQ(" ", kErrorCodeTable[48].text);
  EXPECT_STREQ(" CONECTAR\t- FALTA IDENTIF APLIC", kErrorCodeTable[187].text);
  EXPECT_EQ(217, kErrorCodeTable[247].apiCode);
  EXPECT_EQ(95, kErrorCodeTable[318].apiCode);
  EXPECT_STREQ("ERRO - CERTIFICADO DIGITAL NAO PROGRAMADO", kErrorCodeTable[318].text);
  // Entry 319 holds code 0 and an empty text, which fits the mapping test above, where error 319
  // gives 0.
  EXPECT_EQ(0, kErrorCodeTable[319].apiCode);
  EXPECT_STREQ("", kErrorCodeTable[319].text);
  EXPECT_STREQ("Erro ao abrir a porta de comunica\xE7\xE3o!", LibraryStatusText(400));
  // An empty text and a null pointer are different answers: 413 is known but has nothing to say,
  // while 416 has no text at all. Callers must check for null before using the result.
  EXPECT_STREQ("", LibraryStatusText(413));
  EXPECT_EQ(nullptr, LibraryStatusText(416));
}

TEST(ResultMappingTables, GetApiErrorTextBoundsItsBuffer) {
  char buffer[16];
  std::strcpy(buffer, "x");
  // The code comes back unchanged even when there is no text for it. An empty buffer, not the
  // return value, tells that 214 and -1 have none.
  EXPECT_EQ(214, GetApiErrorText(214, buffer, sizeof buffer));
  EXPECT_STREQ("", buffer);
  std::strcpy(buffer, "x");
  // A size of 1 leaves room for the terminator only, so the x is replaced by an empty text.
  EXPECT_EQ(7, GetApiErrorText(7, buffer, 1));
  EXPECT_STREQ("", buffer);
  // The size counts the terminator: 10 bytes hold the first 9 characters of the text, cut right
  // after the blank that follows the equals sign.
  EXPECT_EQ(7, GetApiErrorText(7, buffer, 10));
  EXPECT_STREQ("|    7 = ", buffer);
  EXPECT_EQ(-1, GetApiErrorText(-1, buffer, sizeof buffer));
  EXPECT_STREQ("", buffer);
}

}  // namespace
