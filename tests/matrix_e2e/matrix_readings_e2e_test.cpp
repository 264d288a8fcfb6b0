// The dot-matrix readings, reductions and status commands against the emulated printer: the X
// reading, the reports and the fiscal-memory readings on paper and over the line with their exact
// commands, the Z reduction with its reads before it (a refused read sends no Z), its date and
// time, the fallback to the computer's date and what it leaves in the records; the day that a
// reduction closes; the status and register reads; and the X and Z under the line's and the
// printer's faults, with the printer's executions counted and the records against its state.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "matrix_e2e_fixture.h"
#include "platform/clock.h"
#include "protocol/matrix_sale_state.h"
#include "records/device_snapshot.h"

namespace {

using matrix_e2e::MatrixPrinterTest;

// The day of these tests: Wednesday 01/05/2024 12:30:00 on the computer and in the printer.
const platform::LocalTime kFirstOfMay = {2024, 5, 1, 12, 30, 0, 0, 3};
const platform::LocalTime kSecondOfMay = {2024, 5, 2, 9, 0, 0, 0, 4};
constexpr uint32_t kTimeScale = 10;

// The reads before a reduction, as they go on the line.
const std::vector<std::string> kReadsBeforeZ = {
    "\x1B.27G}", "\x1B.291}", "\x1B.292}", "\x1B.293}", "\x1B.294}", "\x1B.295}",
    "\x1B.296}", "\x1B.297}", "\x1B.298}", "\x1B.299}", "\x1B.29A}", "\x1B.29F}",
    "\x1B.29G}", "\x1B.29H}", "\x1B.29I}", "\x1B.29J}", "\x1B.29K}", "\x1B.29L}"};
// The printer's data read again after it: the status and every register.
const std::vector<std::string> kReadsAfterZ = {
    "\x1B.28}",  "\x1B.271}", "\x1B.272}", "\x1B.273}", "\x1B.274}", "\x1B.275}", "\x1B.276}",
    "\x1B.277}", "\x1B.278}", "\x1B.279}", "\x1B.27A}", "\x1B.27B}", "\x1B.27F}", "\x1B.27G}"};

// A receipt of one item of 5,00 paid in cash, as the receipt commands send it.
const std::vector<std::string> kReceipt = {std::string("\x1B.17") + std::string(20, ' ') + "}",
                                           std::string("\x1B.01") + "7891000200202" + "0001000" +
                                               "000000500" + "000000000500" + "FEIJAO 1KG              " +
                                               "F  " + "}",
                                           "\x1B.1001000000000500}", "\x1B.12}"};

class MatrixReadingsTest : public MatrixPrinterTest {
 protected:
  void SetUp() override {
    MatrixPrinterTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The library's time runs ten times faster: the pause after each reduction and the faults'
    // waits take a tenth (the printer keeps real time).
    platform::SetTimeScale(kTimeScale);
    SetDay(kFirstOfMay);
  }
  void TearDown() override {
    platform::SetTimeScale(1);
    platform::ClearFixedLocalTime();
    MatrixPrinterTest::TearDown();
  }

  // The computer's and the printer's clocks at t.
  void SetDay(const platform::LocalTime& t) {
    platform::SetFixedLocalTime(t);
    char clock[64];
    std::snprintf(clock, sizeof clock, "clock %02d%02d%02d%02d%02d%02d", t.day, t.month, t.year % 100, t.hour,
                  t.minute, t.second);
    Control(clock);
  }

  void SellOneReceipt() {
    for (const std::string& command : kReceipt) ASSERT_EQ(0, driver_->Send("%s", command.c_str())) << command;
  }

  // The commands sent since the last clear-log that begin so.
  std::vector<std::string> CommandsBeginning(const std::string& begin) {
    std::vector<std::string> kept;
    for (const std::string& c : Commands())
      if (c.compare(0, begin.size(), begin) == 0) kept.push_back(c);
    return kept;
  }

  // The printer's executions of the command: the lines of the log without a refusal, a busy
  // answer or silence (a lost reply was executed).
  int Executions(const std::string& command) {
    int n = 0;
    for (const std::string& c : Commands())
      if (c == command || c == command + " (lost)") ++n;
    return n;
  }

  // The records' counters and totals against the printer's.
  void ExpectRecordsMatchThePrinter() {
    char crz[8];
    char coo[8];
    std::snprintf(crz, sizeof crz, "%04ld", StateNumber("crz"));
    std::snprintf(coo, sizeof coo, "%04ld", StateNumber("coo"));
    EXPECT_STREQ(crz, Block().counters.Slot(kCrzSlot));
    EXPECT_STREQ(coo, Block().counters.Slot(kCooSlot));
    EXPECT_EQ(StateNumber("grand-total"), AmountTextCents(Block().totals.grandTotal));
    EXPECT_EQ(StateNumber("gross-sales"), AmountTextCents(Block().totals.grossSales));
  }
};

// True when wanted appears in commands in its order (other commands may come between).
bool InOrder(const std::vector<std::string>& commands, const std::vector<std::string>& wanted) {
  size_t at = 0;
  for (const std::string& c : commands)
    if (at < wanted.size() && c == wanted[at]) ++at;
  return at == wanted.size();
}

TEST_F(MatrixReadingsTest, PrintedReadingsAndTheReportSendTheirCommandsAndPrintADocument) {
  struct Case {
    const char* name;
    int32_t (*run)(MatrixProtocol&);
    const char* command;
    long documents;  // what the reading adds to COO
  };
  const Case cases[] = {
      {"X", [](MatrixProtocol& d) { return d.PrintXReading(); }, "\x1B.13N}", 1},
      {"parameters", [](MatrixProtocol& d) { return d.PrintParameterReading(); }, "\x1B.18}", 0},
      {"memory by reduction", [](MatrixProtocol& d) { return d.PrintFiscalMemoryReading("0001", "0010", 0); },
       "\x1B.1500010010}", 1},
      {"memory by date",
       [](MatrixProtocol& d) { return d.PrintFiscalMemoryReading("01/05/2024", "31/05/2024", 0); },
       "\x1B.16010524310524}", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const long coo = StateNumber("coo");
    Control("clear-log");
    EXPECT_EQ(0, c.run(*driver_));
    // The reading's command, sent once; the reads that follow an accepted command come after it.
    const std::vector<std::string> commands = Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(c.command, commands[0]);
    EXPECT_EQ(1, Executions(c.command));
    EXPECT_EQ(coo + c.documents, StateNumber("coo"));
    // The reading ends the sale account: tvenda.txt and tduvraconnect.txt are written, the last
    // document stamped with the computer's date.
    EXPECT_EQ(sizeof(SaleRecord), testlib::ReadWholeFile(WorkPath() + "\\tvenda.txt").size());
    EXPECT_EQ(kConnectionStateSize, testlib::ReadWholeFile(WorkPath() + "\\tduvraconnect.txt").size());
    EXPECT_STREQ("01/05/2024", host_->StatusArea().lastDocumentDate);
  }

  Control("clear-log");
  EXPECT_EQ(0, driver_->OpenManagementReport(""));
  EXPECT_EQ("\x1B.13S}", Commands().at(0));
  EXPECT_EQ(1, Executions("\x1B.13S}"));
  EXPECT_EQ("report", State()["document"]);
}

TEST_F(MatrixReadingsTest, ReadingsReturnedOverTheLineWriteThePrintersBlocks) {
  SellOneReceipt();
  ASSERT_EQ(0, driver_->PrintZReductionPlain());
  const std::string path = root_.Path("LEITURA.TXT");
  const std::string memory =
      "      LEITURA DA MEMORIA FISCAL\r\n%s\r\nZ 0001 01/05/24 COO 000002 VB 5,00\r\nTOTAL VB: 5,00\r\nGT: "
      "5,00\r\n";
  char byReduction[256];
  char byDate[256];
  std::snprintf(byReduction, sizeof byReduction, memory.c_str(), "REDUCOES 0001 A 0001");
  std::snprintf(byDate, sizeof byDate, memory.c_str(), "DATAS 01/05/24 A 31/05/24");

  Control("clear-log");
  ASSERT_EQ(0, driver_->ReadFiscalMemoryToFile(path.c_str(), "1", "1", 0, 0));
  EXPECT_EQ(byReduction, testlib::ReadWholeFile(path));
  std::vector<std::string> commands = Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ("\x1B.1500010001#}", commands[0]);
  for (size_t i = 1; i < commands.size(); ++i) EXPECT_EQ("\x1B.++}", commands[i]) << i;

  char buffer[512];
  Control("clear-log");
  ASSERT_EQ(0, driver_->ReadFiscalMemoryToBuffer("01/05/2024", "31/05/2024", 0, 0, buffer, sizeof buffer));
  EXPECT_EQ(byDate, std::string(buffer));
  EXPECT_EQ("\x1B.16010524310524#}", Commands().at(0));

  Control("clear-log");
  ASSERT_EQ(0, driver_->ReadXReadingToFile(path.c_str(), 0));
  EXPECT_EQ("\x1B.13#}", Commands().at(0));
  EXPECT_EQ(0u, testlib::ReadWholeFile(path).find("              LEITURA X\r\nCOO: 000002  CRZ: 0001"));

  Control("clear-log");
  ASSERT_EQ(0, driver_->ReadParametersToBuffer(0, buffer, sizeof buffer));
  EXPECT_EQ("\x1B.18#}", Commands().at(0));
  EXPECT_EQ(0u, std::string(buffer).find("        LEITURA DE PARAMETROS\r\nFABRICACAO: EM000001\r\n"));

  // A range the printer refuses ends the reading with its code; nothing was printed.
  const long coo = StateNumber("coo");
  Control("clear-log");
  EXPECT_EQ(31, driver_->ReadFiscalMemoryToFile(path.c_str(), "0010", "0001", 0, 0));
  EXPECT_EQ("\x1B.1500100001#} (refused)", Commands().at(0));
  EXPECT_EQ(coo, StateNumber("coo"));
}

TEST_F(MatrixReadingsTest, TheZReadsTheTotalsFirstThenReducesWithTheDateAndTime) {
  SellOneReceipt();
  Control("clear-log");
  ASSERT_EQ(0, driver_->PrintZReduction("01/05/2024", "12:30:00", -1));
  const std::vector<std::string> commands = Commands();
  std::vector<std::string> wanted = kReadsBeforeZ;
  wanted.push_back("\x1B.14N010524123000}");
  ASSERT_GE(commands.size(), wanted.size());
  EXPECT_EQ(wanted, std::vector<std::string>(commands.begin(), commands.begin() + wanted.size()));
  EXPECT_TRUE(
      InOrder(std::vector<std::string>(commands.begin() + wanted.size(), commands.end()), kReadsAfterZ));

  EXPECT_EQ(1, StateNumber("crz"));
  EXPECT_EQ("REDUCAO ", State()["title"]);
  ExpectRecordsMatchThePrinter();
  EXPECT_STREQ("0001", Block().counters.Slot(kCrzSlot));
  EXPECT_EQ(500, AmountTextCents(Block().totals.grandTotal));
  EXPECT_EQ(0, AmountTextCents(Block().totals.grossSales));
  // The day's reduction is stamped "dd/mm/yyyy hh:mm:ss" from the date and the time fields; the
  // connection state keeps its first 21 bytes.
  const DeviceStatusArea& area = host_->StatusArea();
  // (The library's time runs faster than the printer's: the minutes may have moved on.)
  EXPECT_EQ(0, std::string(area.LastReductionText).compare(0, 14, "01/05/2024 12:"))
      << area.LastReductionText;
  EXPECT_EQ(':', area.LastReductionText[16]);
  EXPECT_EQ(19u, std::strlen(area.LastReductionText));
  const std::string state = testlib::ReadWholeFile(WorkPath() + "\\tduvraconnect.txt");
  ASSERT_EQ(kConnectionStateSize, state.size());
  EXPECT_EQ(std::string(area.LastReductionText, 19) + std::string(2, '\0'), state.substr(0, 21));
  EXPECT_EQ("000000000000", state.substr(42, 12));  // the capture base: gross sales 0 after the Z
}

TEST_F(MatrixReadingsTest, TheZWithoutDateCarriesTheComputersDate) {
  Control("clear-log");
  ASSERT_EQ(0, driver_->PrintZReductionPlain());
  EXPECT_EQ(1u, CommandsBeginning("\x1B.14").size());
  EXPECT_EQ("\x1B.14N010524}", CommandsBeginning("\x1B.14").at(0));
  EXPECT_EQ(1, StateNumber("crz"));
}

// The day's close passes no date and no time: the printer reduces its own day at the first
// command, with no refusal and no close or status resynchronisation between.
TEST_F(MatrixReadingsTest, TheZWithAnEmptyDateAndTimeIsTakenAtItsFirstSend) {
  SellOneReceipt();
  Control("clear-log");
  ASSERT_EQ(0, driver_->PrintZReduction("", "", -1));
  EXPECT_EQ(std::vector<std::string>{"\x1B.14N}"}, CommandsBeginning("\x1B.14"));
  EXPECT_TRUE(CommandsBeginning("\x1B.12").empty());
  for (const std::string& c : Commands()) EXPECT_EQ(std::string::npos, c.find(" (refused)")) << c;
  EXPECT_EQ(1, StateNumber("crz"));
  ExpectRecordsMatchThePrinter();
}

TEST_F(MatrixReadingsTest, ARefusedReadBeforeTheZSendsNoZ) {
  struct Case {
    const char* refusal;
    const char* refused;
  };
  const Case cases[] = {{"refuse 2 27 ERRO-COMANDO NAO PERMITIDO", "\x1B.27G} (refused)"},
                        {"refuse 2 29 ERRO-COMANDO NAO PERMITIDO", "\x1B.291} (refused)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    Control("clear-log");
    Control(c.refusal);
    EXPECT_EQ(58, driver_->PrintZReduction("01/05/2024", "12:30:00", -1));
    EXPECT_EQ(c.refused, Commands().back());
    EXPECT_TRUE(CommandsBeginning("\x1B.14").empty());
    EXPECT_EQ(0, StateNumber("crz"));
  }
}

TEST_F(MatrixReadingsTest, ARefusedDatedZIsSentAgainWithTheComputersDate) {
  Control("clear-log");
  // The printer's day is the 1st: a reduction dated the 2nd is refused, then sent dated today.
  ASSERT_EQ(0, driver_->PrintZReduction("02/05/2024", "08:00:00", -1));
  const std::vector<std::string> reductions = CommandsBeginning("\x1B.14");
  ASSERT_GE(reductions.size(), 2u);
  for (size_t i = 0; i + 1 < reductions.size(); ++i)
    EXPECT_EQ("\x1B.14N020524080000} (refused)", reductions[i]) << i;
  EXPECT_EQ("\x1B.14N010524}", reductions.back());
  EXPECT_EQ(1, StateNumber("crz"));
}

TEST_F(MatrixReadingsTest, TheReductionClosesThePrintersDay) {
  const std::string open = kReceipt[0];
  SellOneReceipt();
  // A day left open on an earlier date takes no document until it is reduced.
  SetDay(kSecondOfMay);
  EXPECT_EQ(60, driver_->Send("%s", open.c_str()));  // "ENCERRAR O DIA !"
  ASSERT_EQ(0, driver_->PrintZReductionPlain());
  EXPECT_EQ("0205", State()["last-reduction-date"].substr(0, 4));
  // The reduced day takes neither a document nor a second reduction.
  EXPECT_EQ(59, driver_->Send("%s", open.c_str()));  // "DIA ENCERRADO !!"
  Control("clear-log");
  EXPECT_EQ(233, driver_->PrintZReductionPlain());  // "JA FEZ REDUCAO"
  EXPECT_EQ(1, StateNumber("crz"));
  ExpectRecordsMatchThePrinter();
}

TEST_F(MatrixReadingsTest, StatusAndRegisterReads) {
  SellOneReceipt();
  Control("clear-log");
  EXPECT_EQ(0, driver_->ReadDateTime());
  EXPECT_EQ(0, driver_->ReadSerialNumber());
  EXPECT_EQ(0, driver_->ReadGrandTotal());
  EXPECT_EQ((std::vector<std::string>{"\x1B.28}", "\x1B.273}", "\x1B.271}"}), Commands());
  EXPECT_EQ("01/05/2024", std::string(Block().clock.dateTime, 10));
  EXPECT_STREQ("EM000001", Block().identification.fabricationNumber);
  EXPECT_EQ(500, AmountTextCents(Block().totals.grandTotal));

  // ReadStatus answers 1 when every read was accepted; the records are the printer's.
  Control("clear-log");
  EXPECT_EQ(1, driver_->ReadStatus() & 0xFFFF);
  EXPECT_EQ(kReadsAfterZ, Commands());
  ExpectRecordsMatchThePrinter();

  // The register reads of the API layer: seven counters, or two without a selection; a refused
  // read answers 193.
  Control("clear-log");
  EXPECT_EQ(0, driver_->ReadRegisters("1"));
  EXPECT_EQ((std::vector<std::string>{"\x1B.28}", "\x1B.271}", "\x1B.272}", "\x1B.273}", "\x1B.274}",
                                      "\x1B.275}", "\x1B.276}", "\x1B.277}"}),
            Commands());
  Control("clear-log");
  EXPECT_EQ(0, driver_->ReadRegisters(nullptr));
  EXPECT_EQ((std::vector<std::string>{"\x1B.28}", "\x1B.271}", "\x1B.272}"}), Commands());
  Control("refuse 2 27 ERRO-COMANDO NAO PERMITIDO");
  EXPECT_EQ(193, driver_->ReadRegisters("1"));

  // The caller's own command, formatted.
  Control("clear-log");
  EXPECT_EQ(0, driver_->SendCommand(0, "\x1B.36%c}", 'S'));
  EXPECT_EQ(std::vector<std::string>{"\x1B.36S}"}, Commands());
  EXPECT_EQ("1", State()["daylight-saving"]);

  // The abort goes out as it is, and the interrupt flag of link B is down afterwards.
  Control("clear-log");
  EXPECT_EQ(0, driver_->AbortCommand());
  EXPECT_EQ(std::vector<std::string>{"\x1B.41N}"}, Commands());
  EXPECT_EQ(0, driver_->linkB->interruptRequested.load());
}

TEST_F(MatrixReadingsTest, TheQuickStatusCheck) {
  ASSERT_EQ(0, driver_->Send("%s", "\x1B.28}"));
  // Within ten seconds of the printer's last reply nothing is sent.
  Control("clear-log");
  EXPECT_TRUE(driver_->RefreshStatus());
  EXPECT_TRUE(Commands().empty());
  // Later the status is read.
  driver_->replyTimer.Start(1);
  platform::SleepMs(5);
  EXPECT_TRUE(driver_->RefreshStatus());
  EXPECT_EQ(std::vector<std::string>{"\x1B.28}"}, Commands());
  // A mechanism the driver does not know counts as a failure.
  Control("mechanism G");
  ASSERT_EQ(0, driver_->ReadRegisters(nullptr));
  driver_->replyTimer.Start(1);
  platform::SleepMs(5);
  EXPECT_FALSE(driver_->RefreshStatus());
  // Not identified: nothing is sent.
  driver_->identified = 0;
  driver_->replyTimer.Start(1);
  platform::SleepMs(5);
  Control("clear-log");
  EXPECT_FALSE(driver_->RefreshStatus());
  EXPECT_TRUE(Commands().empty());
}

// The X and the Z under each fault at their command: the result, how often the printer carried
// the command out, and (for the Z, after which the driver reads the counters) the records
// against the printer's state. A reading books nothing: an X whose answer was lost is printed
// once more by the retry, a Z is refused the second time by the printer itself.
TEST_F(MatrixReadingsTest, FaultsAtTheXAndTheZ) {
  struct Case {
    const char* name;
    const char* fault;  // %s: the command's code
    int32_t xResult;
    int xExecutions;
    int32_t zResult;
    int zExecutions;
  };
  const Case cases[] = {
      {"lost reply after execution", "lose 1 %s", 0, 2, 233, 1},
      {"no reply", "silence 1 %s", 0, 1, 0, 1},
      {"busy", "busy 1 %s", 0, 1, 0, 1},
      {"refusal", "refuse 8 %s ERRO-COMANDO NAO PERMITIDO", 58, 0, 58, 0},
      {"pulled cable", "pull", 402, 0, 402, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Control("reset");
    SetDay(kFirstOfMay);
    SellOneReceipt();
    ASSERT_EQ(0, driver_->ReadRegisters("1"));
    ShortReplyWaits(7000);  // 700 ms of the printer's time
    char fault[96];

    Control("clear-log");
    std::snprintf(fault, sizeof fault, c.fault, "13");
    Control(fault);
    EXPECT_EQ(c.xResult, driver_->PrintXReading());
    Control("plug");
    EXPECT_EQ(c.xExecutions, Executions("\x1B.13N}"));

    Control("clear-log");
    std::snprintf(fault, sizeof fault, c.fault, "14");
    Control(fault);
    EXPECT_EQ(c.zResult, driver_->PrintZReductionPlain());
    Control("plug");
    EXPECT_EQ(c.zExecutions, Executions("\x1B.14N010524}"));
    EXPECT_EQ(c.zExecutions, StateNumber("crz"));
    ExpectRecordsMatchThePrinter();
  }
}

}  // namespace
