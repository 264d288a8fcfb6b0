// The MFD reply interpretation fed with literal reply frames: follow-up reads after accepted
// commands, the local booking of items sold, work-in-progress codes and malformed replies, on a
// scripted host and through the MFD driver with its device object.
#include <gtest/gtest.h>

#include "device/device_facade.h"
#include "mfd_register_fixture.h"
#include "platform/module.h"
#include "protocol/mfd_protocol.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/thread_state.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

// A reply frame: sequence character, command, kind, code, fiscal-state and document letters,
// five status bytes 0x80, then the data.
std::string Frame(const char* command, char kind, const char* code, char documentLetter,
                  const std::string& data = "", char sequence = '0') {
  // The header takes 1 + 2 + 1 + 4 + 2 + 5 = 15 characters, so the data starts at index 15.
  // Command and code must be given with exactly two and four digits, or the fields after them
  // shift.
  std::string frame;
  frame += sequence;
  frame += command;
  frame += kind;
  frame += code;
  frame += 'A';
  frame += documentLetter;
  // With just the top bit set in each byte, all flags are clear and the document mode is 0.
  frame += std::string(5, '\x80');
  return frame + data;
}

// Feeds frames straight into InterpretMfdReply. The scripted host records what the interpretation
// asks for, such as reads, deferred reads, timeouts and log entries, while the record changes are
// checked in the fixture's block and area. A test for a sale first puts the command into link B,
// because the booking takes quantity, price and tax from the command sent and not from the reply.
class MfdReplyInterpretationTest : public ::testing::Test, public MfdRecordsFixture {
 protected:
  MfdReplyInterpretationTest() : linkA(nullptr, &noErrors), linkB(nullptr, &noErrors) {
    host.linkA = &linkA;
    host.linkB = &linkB;
    // Link B is current so that the tests can see follow-up reads move to link A and the current
    // link come back afterwards.
    host.current = &linkB;
    state.replyState = &replyState;
    state.target = target;
    state.recordsLoaded = &recordsLoaded;
    state.errorLoggingGuard = &guard;
    state.logoBlock = logo;
    // Non-zero capacities, so that a test can tell whether a failed read has reset them to 0.
    area->capacity.PaymentMethodCapacity = 20;
    area->capacity.NonFiscalTotalizerCapacity = 30;
    area->capacity.IcmsRateCapacity = 16;
    area->capacity.IssRateCapacity = 16;
  }

  void Feed(const std::string& frame) {
    // A heap copy of exactly the frame's size plus one zero lets the address sanitizer catch a
    // read past the end. The interpretation also takes a writable buffer, and the length by
    // address.
    std::unique_ptr<char[]> copy(new char[frame.size() + 1]);
    std::memcpy(copy.get(), frame.data(), frame.size());
    copy[frame.size()] = '\0';
    int32_t length = static_cast<int32_t>(frame.size());
    InterpretMfdReply(state, host, copy.get(), &length);
  }

  // Link B sent a sale command with these fields; its sequence character is pending.
  void SendOnLinkB(const char* command, const std::string& fields) {
    std::string text = std::string("\x80") + command + "|" + fields;
    // The text is copied without a terminator, so clearing the buffer first is what ends it.
    // Without this, the tail of a longer earlier command would still be there.
    std::memset(linkB.commandText, 0, sizeof linkB.commandText);
    std::memcpy(linkB.commandText, text.data(), text.size());
    // Makes the command pending again. A booking uses this up, so each sale needs its own call.
    host.linkBSequence = 0x80;
  }

  void Sell(const std::string& quantity, const std::string& price, char rounding,
            const std::string& tax = "T18,00") {
    // The fields are quantity, code, price, unit, tax, name and, last, the rounding letter. With
    // rounding 0 the last field is left out altogether rather than sent empty.
    SendOnLinkB("02", quantity + "|7891000100103|" + price + "|UN|" + tax + "|ARROZ" +
                          (rounding != 0 ? "|" + std::string(1, rounding) : std::string()));
    Feed(Frame("02", '+', "0000", 'C'));
  }

  // Declared before the links, which hold its address, so that it is constructed before them and
  // destroyed after them.
  NoErrorDevice noErrors;
  CommandBase linkA;
  CommandBase linkB;
  MfdReplyState replyState;
  MfdInterpreterState state{};
  int8_t recordsLoaded = 1;
  uint8_t guard = 0;
  uint8_t logo[kLogoBlockSize] = {};
};

TEST_F(MfdReplyInterpretationTest, AcceptedCommandsReadWhatTheyChanged) {
  struct Case {
    const char* command;
    char documentLetter;
    const char* data;
    const char* selection;
  };
  // The read can depend on more than the command. Command 06 adds MM1 for data "2" but not for
  // "1", 07 and 26 choose by the document letter, and 69 carries the item number of its data into
  // Q012.
  const Case cases[] = {
      {"01", 'C', "", "A6L"},          {"06", 'C', "2", "B9LMM1"},
      {"06", 'C', "1", "B9L"},         {"07", 'C', "", "AB9C3D3E3L"},
      {"07", 'D', "", "AB9C3L"},       {"07", 'E', "", "AB9C3D3E3"},
      {"13", 'A', "", "B9LMM1M2M4"},   {"16", 'A', "", "AB9C11D3E3F2I8L"},
      {"26", 'G', "", "A6L12MM1M2M4"}, {"26", 'I', "", "A6F2"},
      {"27", 'A', "", "A6"},           {"32", 'A', "", "D6E6N4"},
      {"54", 'C', "", "A1D3E3L7"},     {"55", 'D', "", "A1C3L7"},
      {"69", 'C', "012", "A1L7Q012"},  {"33", 'A', "", "G64GISN4"},
  };
  for (const Case& c : cases) {
    // The host collects reads across frames, so the list is emptied to let the size check count
    // this case alone.
    host.reads.clear();
    Feed(Frame(c.command, '+', "0000", c.documentLetter, c.data));
    ASSERT_EQ(host.reads.size(), 1u) << c.command;
    EXPECT_EQ(host.reads[0], c.selection) << c.command << c.documentLetter;
    EXPECT_EQ(host.readLinks.back(), &linkA) << "follow-up reads go out on link A";
    EXPECT_EQ(host.current, &linkB) << "the current link is restored";
  }
  host.reads.clear();
  for (const char* command : {"09", "10", "25", "40", "46", "66"}) Feed(Frame(command, '+', "0000", 'A'));
  EXPECT_TRUE(host.reads.empty());
  EXPECT_EQ(host.replyTimeout, 90000u);  // after the Z reduction
}

TEST_F(MfdReplyInterpretationTest, CancelClearsTheDocumentStateAlsoInACancellationReceipt) {
  Feed(Frame("08", '+', "0000", 'C'));
  EXPECT_EQ(host.documentInits, 1);
  // In a cancellation receipt (L), command 07 reads the same as in a fiscal receipt (C), not the
  // shorter selection it uses with D.
  Feed(Frame("07", '+', "0000", 'L'));
  EXPECT_EQ(host.documentInits, 2);
  ASSERT_EQ(host.reads.size(), 2u);
  EXPECT_EQ(host.reads[0], "AB9C3D3E3L");
  EXPECT_EQ(host.reads[1], "AB9C3D3E3L");
}

TEST_F(MfdReplyInterpretationTest, ItemAdjustmentAndVouchersDeferTheirRead) {
  Feed(Frame("03", '+', "0000", 'C'));
  Feed(Frame("51", '+', "0000", 'G'));
  EXPECT_TRUE(host.reads.empty());
  // These reads are handed over for later, so reads stays empty and the selections appear in
  // deferred instead. The device runs such a request at the start of its next call.
  ASSERT_EQ(host.deferred.size(), 2u);
  EXPECT_EQ(host.deferred[0], "A1D3E3L7");
  EXPECT_EQ(host.deferred[1], "A6L12MM1M2M4");
  EXPECT_EQ(V(area->capacity.PaymentMethodCapacity), 20);
}

TEST_F(MfdReplyInterpretationTest, FailedFollowUpReadMarksTheRecordsNotLoaded) {
  // From here on a read at once would fail with 402. Accepting command 50 still leaves the
  // capacities and recordsLoaded as they were.
  host.readResult = 402;
  Feed(Frame("50", '+', "0000", 'G'));
  EXPECT_EQ(V(area->capacity.NonFiscalTotalizerCapacity), 30);
  EXPECT_EQ(V(recordsLoaded), 1);

  // Command 01 reads A6L at once and gets the failure. The loaded mark and all four capacities
  // then drop to 0, so stale counts are not taken for valid ones.
  Feed(Frame("01", '+', "0000", 'C'));
  EXPECT_EQ(V(recordsLoaded), 0);
  EXPECT_EQ(V(area->capacity.PaymentMethodCapacity), 0);
  EXPECT_EQ(V(area->capacity.NonFiscalTotalizerCapacity), 0);
  EXPECT_EQ(V(area->capacity.IcmsRateCapacity), 0);
  EXPECT_EQ(V(area->capacity.IssRateCapacity), 0);
}

TEST_F(MfdReplyInterpretationTest, ItemTotalsRoundHalfToEvenOrTruncate) {
  struct Case {
    const char* quantity;
    const char* price;
    char rounding;
    const char* total;
  };
  // With A, an exact half goes to the even cent: 0,125 gives 0,12 and 0,135 gives 0,14. The
  // product 1,001 x 0,125 = 0,125125 is above the half and gives 0,13. T cuts 0,135 to 0,13, and a
  // sale without the rounding field is cut as well.
  const Case cases[] = {
      {"1,000", "0,125", 'A', "0,12"}, {"1,000", "0,135", 'A', "0,14"}, {"1,001", "0,125", 'A', "0,13"},
      {"2,000", "1,005", 'T', "2,01"}, {"1,000", "0,135", 'T', "0,13"}, {"3,000", "2,500", 'A', "7,50"},
      {"1,000", "0,135", 0, "0,13"},
  };
  for (const Case& c : cases) {
    // Puts each sale back into items[0]; otherwise the check below would read the first case's
    // total every time.
    block->sale.itemCount = 0;
    Sell(c.quantity, c.price, c.rounding);
    EXPECT_STREQ(block->sale.items[0].total, c.total) << c.quantity << " x " << c.price << " " << c.rounding;
    EXPECT_STREQ(block->sale.lastItemTotal, c.total);
  }
}

TEST_F(MfdReplyInterpretationTest, SaleIsBookedOnceIntoItemSumsAndTaxTotals) {
  // The rate must be in the table for the sale to find its total: T18,00 at index 0 leads to
  // icmsRateTotals[0].
  block->parameterSet.icmsRates.Add("T18,00", 'D');
  Sell("2,000", "1,500", 'A');
  Feed(Frame("02", '+', "0000", 'C'));  // the same reply again (for example through link A)
  EXPECT_EQ(V(block->sale.itemCount), 1);
  const SaleItem& item = block->sale.items[0];
  EXPECT_EQ(V(item.number), 1);
  EXPECT_STREQ(item.code, "7891000100103");
  // Trailing zeros and then the separator are dropped from the quantity, so 2,000 is stored as
  // "2", while amounts keep two decimals.
  EXPECT_STREQ(item.quantity, "2");
  EXPECT_STREQ(item.total, "3,00");
  EXPECT_STREQ(item.amount1, "0,00");
  EXPECT_STREQ(block->sale.sums[0], "3,00");
  EXPECT_STREQ(block->sale.lastItemRate, "0,00");
  EXPECT_EQ(V(block->sale.documentKind), 2);
  EXPECT_EQ(V(block->sale.documentLetter), 1);
  EXPECT_STREQ(block->totals.grossSales, "3,00");
  EXPECT_STREQ(block->totals.icmsRateTotals[0], "3,00");
  EXPECT_STREQ(block->totals.icmsTotal, "3,00");
  EXPECT_STREQ(block->totals.grandTotal, "3,00");
  // A sale booked from the command sent needs no register read.
  EXPECT_TRUE(host.reads.empty());

  // The prices 1, 2, 4 and 8 make each sum show which sales went into it.
  Sell("1,000", "1,000", 'A', "F1");
  Sell("1,000", "2,000", 'A', "I1");
  Sell("1,000", "4,000", 'A', "S05,00");
  Sell("1,000", "8,000", 'A', "FS1");
  EXPECT_STREQ(block->totals.icmsTotalizers[3], "1,00");  // F1
  EXPECT_STREQ(block->totals.icmsTotalizers[9], "2,00");  // I1
  EXPECT_STREQ(block->totals.issTotalizers[3], "8,00");   // FS1
  // 4,00 + 8,00 = 12,00. The sale at S05,00 counts in the sum although its rate has no entry in
  // the table and so no rate total of its own.
  EXPECT_STREQ(block->totals.issRateSum, "12,00");
  EXPECT_EQ(V(block->totals.issRateTotals[0][0]), '\0');  // no ISS rate S05,00 programmed
  // The first sale and the four others: 3,00 + 1,00 + 2,00 + 4,00 + 8,00 = 18,00.
  EXPECT_STREQ(block->totals.grandTotal, "18,00");
  EXPECT_EQ(V(block->sale.itemCount), 5);
}

TEST_F(MfdReplyInterpretationTest, SaleThatCannotBeBookedIsReadInstead) {
  block->sale.itemCount = 4;
  // These fields do not parse as a sale, so the item is read from the printer instead: four items
  // are known, hence Q005.
  SendOnLinkB("02", "not|a|sale");
  Feed(Frame("02", '+', "0000", 'C'));
  ASSERT_EQ(host.reads.size(), 1u);
  EXPECT_EQ(host.reads[0], "C8A1L7Q005");

  // Item numbers end at 999. The next sale has no place in the table, so it is requested as Q1000
  // and the count stays at 999.
  block->sale.itemCount = 999;
  Sell("1,000", "1,000", 'A');
  ASSERT_EQ(host.reads.size(), 2u);
  EXPECT_EQ(host.reads[1], "C8A1L7Q1000");
  EXPECT_EQ(V(block->sale.itemCount), 999);
}

TEST_F(MfdReplyInterpretationTest, NonFiscalOperationCountsItsTotaliser) {
  // The table holds the name with its sign, while the command sends it without one; the lookup has
  // to match them all the same.
  block->parameterSet.nonFiscalTotalizers.Add("+SUPRIMENTO", 0);
  std::strcpy(block->counters.Slot(kNonFiscalCounterSlot), "9999");
  SendOnLinkB("21", "SUPRIMENTO|12,500");
  Feed(Frame("21", '+', "0000", 'D'));
  // The counter has four digits and goes from 9999 to 0001, not to 0000.
  EXPECT_STREQ(block->counters.Slot(kNonFiscalCounterSlot), "0001");
  EXPECT_STREQ(block->sale.items[0].total, "12,50");
  EXPECT_STREQ(block->sale.sums[2], "12,50");
  EXPECT_EQ(V(block->sale.documentLetter), 2);
  // A non-fiscal operation goes into the item list and sums[2] but must not touch the gross sales.
  EXPECT_EQ(V(block->totals.grossSales[0]), '\0');
  EXPECT_TRUE(host.reads.empty());

  // With an unknown name there is no counter to raise, so the counters are read with C8. The
  // operation itself is still booked and the item count goes to 2.
  SendOnLinkB("21", "DESCONHECIDO|1,000");
  Feed(Frame("21", '+', "0000", 'D'));
  ASSERT_EQ(host.reads.size(), 1u);
  EXPECT_EQ(host.reads[0], "C8");
  EXPECT_EQ(V(block->sale.itemCount), 2);
}

TEST_F(MfdReplyInterpretationTest, RefusedConnectOnLinkACallsNoUserHook) {
  host.current = &linkA;
  Feed(Frame("39", '-', "0001", 'A'));
  EXPECT_EQ(host.userHooks, 0);
  Feed(Frame("39", '+', "0000", 'A'));
  EXPECT_EQ(host.userHooks, 1);
  EXPECT_EQ(V(area->ApplicationConnected), 1);
  EXPECT_EQ(host.current, &linkA);  // the current link is restored
}

TEST_F(MfdReplyInterpretationTest, ProgressCodesSetThePercentageAndDeadlines) {
  // Code 24 brings the percentage in its data, "057" giving 57.
  Feed(Frame("15", '!', "0024", 'E', "057"));
  EXPECT_EQ(V(area->ProgressPercent), 57);
  Feed(Frame("15", '!', "0054", 'E'));
  // 0xFFFF stands for no known percentage. The single extension recorded belongs to code 54; code
  // 24 asked for none.
  EXPECT_EQ(V(area->ProgressPercent), 0xFFFF);
  ASSERT_EQ(host.extensions.size(), 1u);
  EXPECT_EQ(host.extensions[0], 40000u);
}

TEST_F(MfdReplyInterpretationTest, StationNoticeEndsTheWaitOfTheAuthentication) {
  Feed(Frame("09", '!', "0105", 'A'));
  EXPECT_EQ(host.endedLink, &linkB);
  EXPECT_EQ(host.endedCode, 105);
  // Cleared so that the next check sees what command 10 does: the same notice code must not end
  // its wait.
  host.endedLink = nullptr;
  Feed(Frame("10", '!', "0105", 'A'));
  EXPECT_EQ(host.endedLink, nullptr);
}

TEST_F(MfdReplyInterpretationTest, RegisterRepliesAreParsedAndCarryNoCode) {
  // An old code is set so that the 0 after the register reply is a real change.
  area->PrinterCode = 123;
  Feed(
      "034A0004"
      "0"
      "012"
      "0034"
      "000012");
  EXPECT_STREQ(block->counters.Slot(kCrzSlot), "0034");
  EXPECT_EQ(V(area->PrinterCode), 0);

  // Puts a code back before the second register reply, again to make its removal visible.
  Feed(Frame("02", '-', "0123", 'C'));
  EXPECT_EQ(V(area->PrinterCode), 123);
  Feed(
      "034V0001"
      "xyz");  // a letter past 'S' replays no code either
  // For letters after S the header check by itself leaves the last code standing. After the whole
  // interpretation it is 0.
  EXPECT_EQ(V(area->PrinterCode), 0);
}

TEST_F(MfdReplyInterpretationTest, MalformedAndCaptureFramesChangeNothing) {
  // Ten characters, where a header has 15.
  Feed(std::string("0") + "01+0000AC");  // shorter than the header
  Feed(
      "\x1D"
      "capture");
  EXPECT_TRUE(host.reads.empty());
  EXPECT_EQ(host.resets.size(), 0u);
  // A frame starting with 0x1D goes to the capture and skips the header, so ReplyCommand stays 0.
  EXPECT_EQ(host.captureBlocks, 1);
  EXPECT_EQ(V(area->ReplyCommand), 0);
}

TEST_F(MfdReplyInterpretationTest, ReconnectAndSpeedChangeAreHandedToTheDevice) {
  Feed(Frame("10", '-', "0187", 'A'));
  EXPECT_EQ(host.reconnects, 1);
  host.reads.clear();
  // A new speed: no read inside the exchange, the settings are read back after the line is
  // re-opened there.
  Feed(Frame("67", '+', "0000", 'A', "115200"));
  EXPECT_TRUE(host.reads.empty()) << ::testing::PrintToString(host.reads);
  // 12345 is not a speed of the link, so speeds keeps its one entry of 115200.
  Feed(Frame("66", '+', "0000", 'A', "12345"));
  ASSERT_EQ(host.speeds.size(), 1u);
  EXPECT_EQ(host.speeds[0], 115200u);
  // A speed the link does not offer changes nothing: command 67's settings are read at once.
  Feed(Frame("67", '+', "0000", 'A', "12345"));
  EXPECT_EQ(host.speeds.size(), 1u);
  ASSERT_EQ(host.reads.size(), 1u);
  EXPECT_EQ(host.reads[0], "U4");
}

TEST_F(MfdReplyInterpretationTest, LogoRowsAreBoundedByTheBlock) {
  const uint16_t width = 1000;
  const uint16_t rows = 500;
  // The sizes lie at byte offsets inside the logo block, hence memcpy instead of a cast pointer.
  std::memcpy(logo + kLogoWidthOffset, &width, 2);
  std::memcpy(logo + kLogoRowCountOffset, &rows, 2);
  Feed(Frame("60", '!', "0195", 'A'));
  // The block announces 500 rows, but 192 are sent. The announced sizes cannot be trusted as loop
  // bounds, because the rows are taken from a block of fixed size.
  ASSERT_EQ(host.logoRows.size(), 192u);
  EXPECT_EQ(host.logoRows[0], 30);
}

TEST_F(MfdReplyInterpretationTest, RefusalIsLoggedOnceWithFreshRegistersAndKeepsItsOutcome) {
  host.current = &linkA;  // a refused command on link A, whose follow-up reads run on link A too
  linkA.statusCode = 84;
  Feed(Frame("01", '-', "0084", 'A'));
  ASSERT_EQ(host.reads.size(), 1u);
  EXPECT_EQ(host.reads[0], "A4I17S1J2G64");
  // The refused command still reports its own code after the nested read.
  EXPECT_EQ(V(linkA.statusCode), 84);
  EXPECT_EQ(V(linkA.awaitingReply), 0);
  // Slot 0 takes the code, then slots 1 to 5 the five condition codes (all 0 here).
  const std::vector<int> expected = {84, 1000, 2000, 3000, 4000, 5000};
  // The host records slot x 1000 + code, so 84 is slot 0 with code 84 and 3000 is slot 3 with code
  // 0.
  EXPECT_EQ(host.logged, expected);
  EXPECT_EQ(loggedCodes[0], -1);  // a refusal with the same code is logged again

  // A refused clock setting (group 1) reads nothing; a code without the log flag neither.
  host.reads.clear();
  Feed(Frame("23", '-', "0073", 'A'));
  Feed(Frame("23", '+', "0219", 'A'));
  ASSERT_EQ(host.reads.size(), 1u);
  EXPECT_EQ(host.reads[0], "I24");  // the follow-up of the accepted command only

  // While the logging runs nothing logs again.
  host.reads.clear();
  host.logged.clear();
  // The guard is set while a refusal is being logged. Since the logging reads registers itself, a
  // refusal met during those reads would otherwise start the logging again.
  guard = 1;
  Feed(Frame("01", '-', "0084", 'A'));
  EXPECT_TRUE(host.reads.empty());
  EXPECT_TRUE(host.logged.empty());
}

TEST_F(MfdReplyInterpretationTest, EndOfReadingAndUsageMarks) {
  char buffer[16];
  replyState.readingBuffer = ReadingBuffer{buffer, sizeof buffer, 0};
  // A block character left over from the reading. It has to go back to -1 at the end, or the next
  // reading could drop its first block as a repeat.
  replyState.LastBlockChar = 'b';
  Feed(Frame("15", '+', "0228", 'A'));
  EXPECT_EQ(V(area->PrinterCode), 413);
  EXPECT_EQ(replyState.LastBlockChar, -1);

  mfdUsedBytes = 5;
  // Command 46 leaves the known MFD usage alone, while the accepted command 10 below makes it
  // unknown again.
  Feed(Frame("46", '+', "0000", 'A'));
  EXPECT_EQ(mfdUsedBytes, 5u);
  Feed(Frame("10", '+', "0000", 'A'));
  EXPECT_EQ(mfdUsedBytes, kNoMfdUsage);

  Feed(Frame("24", '+', "0110", 'A', "<123<456<789"));
  EXPECT_STREQ(area->MicrText, "<123<456<789");
}

}  // namespace

// ---- through the MFD driver and its device object

namespace {

// The MFD driver whose register reads answer from a script: each selection read is recorded and
// the scripted register replies pass through the interpretation, nested as on the line.
class ScriptedReadMfd : public MfdProtocol {
 public:
  explicit ScriptedReadMfd(DeviceFacade* device) : MfdProtocol(device, 0) {}

  // Stands in for the exchange with the printer and runs inside the interpretation of the outer
  // reply. The scripted replies must not cause a read themselves: a nested call would clear
  // registerReplies while this loop is still walking through it.
  int32_t ReadRegisters(const char* selection) override {
    selections.emplace_back(selection);
    for (const std::string& reply : registerReplies) {
      std::string copy = reply;
      int32_t length = static_cast<int32_t>(copy.size());
      InterpretReply(&copy[0], &length);
    }
    registerReplies.clear();
    return 0;
  }

  std::vector<std::string> selections;
  std::vector<std::string> registerReplies;
};

std::unique_ptr<ProtocolDriver> BuildScriptedReadMfd(DeviceFacade* device, int32_t, const char*) {
  return std::make_unique<ScriptedReadMfd>(device);
}

class MfdDriverInterpretationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testlib::WriteWholeFile(root.Path("pdv\\PDV.EXE"), "program"));
    platform::SetProgramPathForTests(root.Path("pdv\\PDV.EXE").c_str());
    SetApplicationDirectory();
    Settings().windows.windowSwitch1 = Settings().windows.windowSwitch2 = 0;
    Settings().windows.silentMode = 1;
    ResetApiLogForTests();
    // Must come before the device is built, because the device creates its driver through this
    // factory. The cast to ScriptedReadMfd below relies on it too.
    SetDriverFactory(&BuildScriptedReadMfd);
    device = std::make_unique<DeviceFacade>(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0, nullptr);
    ASSERT_TRUE(device->IsUsable());
    ASSERT_NE(nullptr, device->block);
    driver = static_cast<ScriptedReadMfd*>(device->driver.get());
    device->currentLink = device->linkB;
  }
  void TearDown() override {
    // The device owns the driver, so the driver pointer dangles from here on. The factory and the
    // program path are put back once the device is gone.
    device.reset();
    ThreadState = 0;
    SetDriverFactory(nullptr);
    platform::SetProgramPathForTests("");
    SetApplicationDirectory();
  }

  void Interpret(const std::string& frame) {
    std::string copy = frame;
    int32_t length = static_cast<int32_t>(copy.size());
    driver->InterpretReply(&copy[0], &length);
  }

  testlib::TempRoot root;
  std::unique_ptr<DeviceFacade> device;
  ScriptedReadMfd* driver = nullptr;

 private:
  testlib::SettingsScope settings_;
};

TEST_F(MfdDriverInterpretationTest, OpeningReadsTheCountersAndASaleIsBookedIntoTheBlock) {
  device->parameters->icmsRates.Add("T18,00", 'D');
  // Both replies answer the one read that the opening causes: first the counters, then the sale
  // information.
  driver->registerReplies = {
      "034A0004"
      "0"
      "001"
      "0002"
      "000003"
      "000004"
      "000005"
      "000006"
      "000077"
      "0008"
      "0009"
      "0010"
      "0011",
      "034L0001"
      "C0      0000"
      "0000000000000"
      "0000000000000"
      "0000000000000"
      "0000000000000"
      "0000000000000"};
  Interpret(Frame("01", '+', "0000", 'C'));
  ASSERT_EQ(driver->selections.size(), 1u);
  EXPECT_EQ(driver->selections[0], "A6L");
  EXPECT_STREQ(device->block->counters.Slot(kCooSlot), "000077");
  // The scripted L reply starts with C, which counts from 'A' as 2.
  EXPECT_EQ(V(device->block->sale.documentState), 2);
  EXPECT_EQ(device->currentLink, device->linkB);
  EXPECT_EQ(V(device->statusArea.StatusFlags.documentMode), 1);  // after an opening command

  MfdLink* linkB = driver->linkB;
  // The literal is split after \x80 because the digits 02 would otherwise be read as part of the
  // hex escape.
  const std::string sell =
      "\x80"
      "02|2,000|7891000100103|1,250|UN|T18,00|ARROZ|A";
  std::memset(linkB->commandText, 0, sizeof linkB->commandText);
  std::memcpy(linkB->commandText, sell.data(), sell.size());
  // The same character as in the command text and in the reply frames below. The booking sets it
  // to kNoSequence, so the second identical reply finds nothing pending.
  linkB->currentSequence = 0x80;
  Interpret(Frame("02", '+', "0000", 'C', "", '\x80'));
  Interpret(Frame("02", '+', "0000", 'C', "", '\x80'));
  EXPECT_EQ(driver->selections.size(), 1u);  // booked locally, once
  const SaleRecord& sale = device->block->sale;
  EXPECT_EQ(V(sale.itemCount), 1);
  // 2,000 x 1,250 = 2,50. A second booking would double the totals to 5,00.
  EXPECT_STREQ(sale.items[0].total, "2,50");
  EXPECT_STREQ(sale.lastItemTotal, "2,50");
  EXPECT_STREQ(device->block->totals.icmsRateTotals[0], "2,50");
  EXPECT_STREQ(device->block->totals.grandTotal, "2,50");
  EXPECT_EQ(linkB->currentSequence, kNoSequence);

  // The accepted item adjustment asks the device for the read that the next call runs first.
  static std::vector<std::string> deferred;
  // The list is static so that the lambda can use it without a capture. It therefore outlives the
  // test, and a repeated run in the same process would still find the old entry.
  deferred.clear();
  device->registerReadRequestHook = [](const char* selection) { deferred.push_back(selection); };
  Interpret(Frame("03", '+', "0000", 'C'));
  EXPECT_EQ(deferred, std::vector<std::string>{"A1D3E3L7"});
  device->registerReadRequestHook = nullptr;
}

}  // namespace
