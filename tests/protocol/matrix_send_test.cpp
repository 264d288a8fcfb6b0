// Tests of the dot-matrix driver's send primitives against the scripted printer: the operation
// bracket, the command count and the line-trouble mark of the formatted send, the counted send
// (a lost reply is not sent again, a command not executed is sent again once), the
// re-synchronising send, the direct query, and caller texts that reach the printer verbatim.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "protocol/matrix_fixture.h"
#include "records/cached_records.h"

namespace {

using testlib::Done;
using testlib::MatrixDriverTest;
using testlib::StatusReply;

using Frames = std::vector<std::string>;

constexpr char kItem[] = "\x1B.02ITEM}";
constexpr char kStatusRead[] = "\x1B.28}";

// A printer whose command count the test sets; the status read reports it.
struct CountingPrinter {
  int count = 5;
  // Four digits, zero-filled: 5 gives "0005" and 10003 gives "0003". Without the modulo, a
  // five-digit count would make 4 - digits.size() wrap round to a huge unsigned length.
  std::string Count() const {
    std::string digits = std::to_string(count % 10000);
    return std::string(4 - digits.size(), '0') + digits;
  }
};

// Printer and driver start level at 5. The item moves the printer to 6 and gets no answer, so the
// driver reads the status, finds "0006", one ahead, and takes the command as executed. The call
// still returns 402, but the item is on the wire once and both driver counts end at 6.
TEST_F(MatrixDriverTest, ALostReplyAfterTheCommandWasExecutedIsNotSentAgain) {
  CountingPrinter printer;
  line.SetResponder([&printer](const std::string& command) {
    if (command == kStatusRead) return Frames{StatusReply(printer.Count().c_str())};
    ++printer.count;  // executed, the reply lost
    return Frames{};
  });
  driver->printerCommandCount = 5;
  ShortWait(400);
  const int32_t counter = driver->linkB->commandCounter;
  EXPECT_EQ(402, driver->SendChecked(2, kItem));
  EXPECT_EQ(1, line.Count(kItem));
  EXPECT_EQ(1, line.Count(kStatusRead));
  EXPECT_EQ(6, printer.count);
  EXPECT_EQ(6, driver->printerCommandCount);
  EXPECT_EQ(6, driver->localCommandCount);
  // Unary plus hands EXPECT_EQ a copy of the value instead of a reference to the field.
  EXPECT_EQ(counter, +driver->linkB->commandCounter);
  EXPECT_EQ(driver->linkB, host->current);
  EXPECT_EQ(0, driver->checkingOnLinkA);
}

struct CheckedCase {
  const char* name;
  int refusals;  // the first n item commands are refused (not executed)
  int32_t result;
  int itemWrites;
};

// A refusal leaves the printer's count at 5, which shows that nothing was executed. Refused once,
// the second transmission is accepted and the count reaches 6; refused always, the second refusal
// is final and its 58 is returned, with no third attempt.
TEST_F(MatrixDriverTest, ACommandThePrinterDidNotExecuteIsSentAgainExactlyOnce) {
  const CheckedCase cases[] = {
      {"refused once", 1, 0, 2},
      {"refused always", 100, 58, 2},
      {"accepted", 0, 0, 1},
  };
  for (const CheckedCase& c : cases) {
    SCOPED_TRACE(c.name);
    CountingPrinter printer;
    int refusals = c.refusals;
    line.SetResponder([&printer, &refusals](const std::string& command) {
      if (command == kStatusRead) return Frames{StatusReply(printer.Count().c_str())};
      if (refusals > 0) {
        --refusals;
        return Frames{".-" + printer.Count() + "ERRO-COMANDO NAO PERMITIDO}"};
      }
      ++printer.count;
      return Frames{Done(printer.Count().c_str())};
    });
    driver->printerCommandCount = 5;
    driver->lastResult = 0;
    const int before = line.Count(kItem);
    EXPECT_EQ(c.result, driver->SendChecked(2, kItem));
    EXPECT_EQ(c.itemWrites, line.Count(kItem) - before);
    EXPECT_EQ(c.refusals == 0 || c.refusals == 1 ? 6 : 5, printer.count);
    EXPECT_EQ(driver->linkB, host->current);
  }
}

// Starting from 5, a reading of 5 would mean not executed and 6 executed; 8 proves neither. The
// driver adopts 8 in both of its counts, sends nothing again and returns the 402 of the lost
// reply.
TEST_F(MatrixDriverTest, ACountTwoOrMoreAwayIsOnlyRealigned) {
  line.SetResponder([](const std::string& command) {
    if (command == kStatusRead) return Frames{StatusReply("0008")};
    return Frames{};
  });
  driver->printerCommandCount = 5;
  ShortWait(400);
  EXPECT_EQ(402, driver->SendChecked(2, kItem));
  EXPECT_EQ(1, line.Count(kItem));
  EXPECT_EQ(8, driver->localCommandCount);
  EXPECT_EQ(8, driver->printerCommandCount);
}

TEST_F(MatrixDriverTest, EachCommandCodeCountsAsThePrinterCountsIt) {
  // Nothing is written: the count is kept before the command is handed on.
  host->connected = false;
  // Three outcomes from 7: 8 where the code counts one on, 7 where it leaves the count alone, 1
  // where it starts the count anew. Code 21 stays at 7, for example, and code 5 gives 1.
  const struct {
    int code;
    int expected;  // from 7
  } cases[] = {
      {0, 8},  {1, 8},  {4, 8},  {5, 1},  {6, 1},  {7, 8},  {12, 8}, {13, 1}, {19, 1}, {20, 8}, {21, 7},
      {22, 7}, {23, 7}, {24, 8}, {26, 8}, {27, 7}, {29, 7}, {30, 1}, {39, 1}, {40, 8}, {41, 7}, {43, 7},
      {44, 8}, {45, 8}, {46, 7}, {47, 1}, {48, 8}, {49, 7}, {50, 8}, {51, 1}, {99, 1},
  };
  for (const auto& c : cases) {
    driver->localCommandCount = 7;
    EXPECT_EQ(410, driver->Send("\x1B.%02d}", c.code));
    EXPECT_EQ(c.expected, driver->localCommandCount) << c.code;
  }
  EXPECT_TRUE(line.Wire().empty());
}

// The same silence is treated by command: a lost status read leaves linkTrouble at 0, a lost item
// sets it to 1.
TEST_F(MatrixDriverTest, ADocumentCommandLostOnTheLineMarksTheLinkTrouble) {
  line.SetResponder([](const std::string&) { return Frames{}; });
  ShortWait(300);
  EXPECT_EQ(402, driver->Send("%s", "\x1B.28}"));
  EXPECT_EQ(0, driver->linkTrouble);
  ShortWait(300);
  EXPECT_EQ(402, driver->Send("%s", kItem));
  EXPECT_EQ(1, driver->linkTrouble);
  // The next operation brings the poll forward.
  driver->pollTimer.Start(120000);
  EXPECT_EQ(0, driver->BeginOperation(100));
  EXPECT_EQ(0u, driver->pollTimer.Remaining());
  driver->EndOperation(0);
}

TEST_F(MatrixDriverTest, TheOperationBracketHoldsTheLinkSemaphoreAndSchedulesThePoll) {
  driver->identified = 0;
  // This refusal must not keep the semaphore, or the next BeginOperation would return 403 instead
  // of 0.
  EXPECT_EQ(410, driver->BeginOperation(100));
  driver->identified = 1;
  EXPECT_EQ(0, driver->BeginOperation(100));
  // Asked from the same thread, so operations do not nest: the first needs its EndOperation before
  // another can begin.
  EXPECT_EQ(403, driver->BeginOperation(50));  // held by the first
  DeviceStatusArea& area = host->StatusArea();

  struct {
    int32_t result;
    uint16_t documentKind;
    uint8_t stationFlag;
    uint32_t poll;  // 0: left as it was
  } cases[] = {
      {7, 2, 0, 1000}, {7, 0, 0, 3000}, {0, 0, 1, 1000}, {0, 0, 0, 3000}, {0, 2, 1, 0},
  };
  // A document still open after a success leaves the poll timer untouched, even with the station
  // flag set. An open document after an error, or the station flag without a document, gives 1000;
  // the two remaining cases give 3000.
  for (const auto& c : cases) {
    area.OpenDocumentKind = c.documentKind;
    area.StatusFlags.flag12 = c.stationFlag;
    // 55555 matches no expected interval, so an untouched timer can be told from one set anew.
    driver->pollTimer.Start(55555);
    driver->operationCommand = 9;
    driver->lastResult = 3;
    EXPECT_EQ(c.result, driver->EndOperation(c.result));
    EXPECT_EQ(c.poll != 0 ? c.poll : 55555u, driver->pollTimer.duration) << c.result << " " << c.documentKind;
    EXPECT_EQ(3000u, driver->downloadTimer.duration);
    EXPECT_EQ(0, driver->operationCommand);
    EXPECT_EQ(0, driver->lastResult);
    // Besides proving the release, this takes the bracket for the next pass; the EndOperation
    // after the loop gives back the last one.
    EXPECT_EQ(0, driver->BeginOperation(100));  // released by the end
  }
  driver->EndOperation(0);
}

TEST_F(MatrixDriverTest, AFailedCommandIsSentAgainAfterTheResynchronisation) {
  const char kCommand[] = "\x1B.10X}";
  // Two refusals use up the first transmission and its immediate repetition; the one after the
  // resynchronisation is accepted.
  int refusals = 2;
  line.SetResponder([&refusals](const std::string& command) {
    if (command == "\x1B.12}") return Frames{};
    if (command == kStatusRead) return Frames{StatusReply("0004")};
    if (refusals > 0) {
      --refusals;
      return Frames{".-0004ERRO-COMANDO NAO PERMITIDO}"};
    }
    return Frames{".+0005}"};
  });
  EXPECT_EQ(0, driver->SendWithRetry(10, kCommand));
  const std::vector<std::string> expected = {kCommand,   kCommand,    "\x1B.12}", "\x1B.12}",
                                             "\x1B.12}", kStatusRead, kCommand};
  EXPECT_EQ(expected, line.Commands());
  EXPECT_EQ(driver->linkB, host->current);
  EXPECT_EQ(1, driver->statusUpdate);
}

// 59 comes back after the immediate repetition. Exactly two commands on the wire mean that no
// ".12}" and no status read followed.
TEST_F(MatrixDriverTest, TheDayClosedRefusalsAreNotResynchronised) {
  line.SetResponder([](const std::string&) { return Frames{".-0004DIA ENCERRADO !!}"}; });
  EXPECT_EQ(59, driver->SendWithRetry(10, "\x1B.10X}"));
  EXPECT_EQ(2u, line.Commands().size());
}

// The 'S' moves the same recovery, three ".12}" and a status read, ahead of the first
// transmission, so the command itself goes out once.
TEST_F(MatrixDriverTest, APrinterInStatusSIsResynchronisedBeforeTheCommand) {
  line.SetResponder([](const std::string& command) {
    if (command == "\x1B.12}") return Frames{};
    if (command == kStatusRead) return Frames{StatusReply("0004")};
    return Frames{".+0005}"};
  });
  driver->statusChar = 'S';
  EXPECT_EQ(0, driver->SendWithRetry(10, "\x1B.10X}"));
  const std::vector<std::string> expected = {"\x1B.12}", "\x1B.12}", "\x1B.12}", kStatusRead, "\x1B.10X}"};
  EXPECT_EQ(expected, line.Commands());
}

// None of the three sends may use the caller's text as a format: "%s" and "%d" would fetch
// arguments that were never passed, "%n" would write through one, and "%%" would shrink to a
// single sign.
TEST_F(MatrixDriverTest, CallerTextsReachThePrinterVerbatim) {
  CountingPrinter printer;
  line.SetResponder([&printer](const std::string& command) {
    if (command == kStatusRead) return Frames{StatusReply(printer.Count().c_str())};
    ++printer.count;
    return Frames{Done(printer.Count().c_str())};
  });
  driver->printerCommandCount = 5;
  EXPECT_EQ(0, driver->SendText(2, "\x1B.02ITEM 50%s OFF %d%n}"));
  EXPECT_EQ(0, driver->SendChecked(2, "\x1B.02CHECKED 50%s OFF}"));
  EXPECT_EQ(0, driver->SendWithRetry(10, "\x1B.10RETRY 10%% %x}"));
  const std::vector<std::string> expected = {"\x1B.02ITEM 50%s OFF %d%n}", "\x1B.02CHECKED 50%s OFF}",
                                             "\x1B.10RETRY 10%% %x}"};
  EXPECT_EQ(expected, line.Commands());
}

// The frame is taken from its '.' on, so the "xx" ahead of it is dropped, and the 0042 inside it
// does not touch printerCommandCount, which stays 3. A return of 1 means that a frame came, 0 that
// none did.
TEST_F(MatrixDriverTest, TheDirectQueryTakesOneFrameWithoutInterpretingIt) {
  line.SetResponder([](const std::string& command) {
    if (command == "\x1B.271}") return Frames{"xx.+0042}"};
    return Frames{};
  });
  driver->printerCommandCount = 3;
  char out[64] = "old";
  EXPECT_EQ(1, driver->QueryDirect("\x1B.271}", out, sizeof out));
  EXPECT_STREQ(".+0042}", out);
  EXPECT_EQ(3, driver->printerCommandCount);
  // The line is not answered within 5000 ms.
  platform::SetTimeScale(10);
  EXPECT_EQ(0, driver->QueryDirect("\x1B.28}", out, sizeof out));
  EXPECT_STREQ("", out);
  platform::SetTimeScale(1);
  line.selector.Close();
  EXPECT_EQ(0, driver->QueryDirect("\x1B.271}", out, sizeof out));
  EXPECT_EQ(2u, line.Commands().size());
}

}  // namespace
