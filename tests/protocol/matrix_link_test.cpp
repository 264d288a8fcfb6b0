// Tests of the dot-matrix link and its TX/RX thread against a scripted printer on the in-memory
// serial port: the bytes of a command, stale input dropped before its '}', the reply kinds as the
// waiting link sees them (accepted, refused, busy, unknown), the rewrites after a refusal, the
// failures of an exchange and of a post, and the driver's construction and teardown.
#include "protocol/matrix_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/line_lock.h"
#include "protocol/matrix_fixture.h"
#include "support/process_helpers.h"

namespace {

using testlib::Done;
using testlib::MatrixDriverTest;

using Frames = std::vector<std::string>;

TEST_F(MatrixDriverTest, ACommandGoesOutAsEscDotCodeArgumentsBraceThroughTheThread) {
  line.SetResponder([](const std::string&) { return Frames{".+0001}"}; });
  EXPECT_EQ(0, driver->SendExpect(2, "\x1B.01%s}", "ARGS"));
  EXPECT_EQ("\x1B.01ARGS}", line.Wire());
  EXPECT_EQ(1, driver->printerCommandCount);
  EXPECT_EQ(0, +driver->linkB->statusCode);
  EXPECT_EQ(0, driver->linkB->awaitingReply);
  EXPECT_EQ(2, +driver->linkB->pendingCommand);
  EXPECT_STREQ(".+0001}", driver->linkB->replyText);
  EXPECT_STREQ(".+0001}", host->StatusArea().ReplyText);
}

TEST_F(MatrixDriverTest, ABraceAmongTheArgumentsGoesOutAsABlank) {
  line.SetResponder([](const std::string&) { return Frames{".+0001}"}; });
  EXPECT_EQ(0, driver->Send("%s", "\x1B.09A}B}C}"));
  EXPECT_EQ("\x1B.09A B C}", line.Wire());
}

TEST_F(MatrixDriverTest, BytesWaitingBeforeTheClosingBraceNeverBecomeTheReply) {
  line.Feed(".+0777}garbage");
  line.SetResponder([](const std::string&) { return Frames{".+0001}"}; });
  EXPECT_EQ(0, driver->Send("%s", "\x1B.01}"));
  EXPECT_EQ(1, driver->printerCommandCount);
}

TEST_F(MatrixDriverTest, BytesBeforeTheFrameAndAfterItsBraceAreIgnored) {
  line.SetResponder([](const std::string&) { return Frames{"\r\nxx.+0005}.-0006"}; });
  EXPECT_EQ(0, driver->Send("%s", "\x1B.01}"));
  EXPECT_EQ(5, driver->printerCommandCount);
  EXPECT_EQ(1, line.Count("\x1B.01}"));
}

struct RefusalCase {
  const char* name;
  Frames answers;  // one per write of the command, the last repeated
  int writes;
  uint16_t status;
};

TEST_F(MatrixDriverTest, RepliesOfEachKindAsTheWaitingLinkTakesThem) {
  const RefusalCase cases[] = {
      // The same refusal twice answers the command with the message's code.
      {"refused twice", {".-0001ERRO-COMANDO NAO PERMITIDO}"}, 2, 58},
      // A message that is not in the table gives 23.
      {"unknown message", {".-0001MENSAGEM NOVA}"}, 2, 23},
      // A refusal, then the command is carried out.
      {"refused then done", {".-0001ERRO-VALOR INVALIDO}", ".+0002}"}, 2, 0},
      // Busy printing: not written again, no answer.
      {"busy", {".-P000.+0001}"}, 1, 402},
      // Not a shape of the printer's: taken as a refusal, written three more times, then no answer.
      {"unknown shape", {".Z}"}, 4, 402},
      // Two different refusals in turn never answer: three rewrites, then no answer.
      {"alternating",
       {".-0001ERRO-VALOR INVALIDO}", ".-0001ERRO-COMANDO NAO PERMITIDO}x", ".-0001ERRO-HORA INVALIDA}",
        ".-0001ERRO-SINAL INVALIDO}"},
       4,
       402},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    int writes = 0;
    Frames answers = c.answers;
    line.SetResponder([&writes, answers](const std::string&) {
      const size_t i =
          static_cast<size_t>(writes) < answers.size() ? static_cast<size_t>(writes) : answers.size() - 1;
      ++writes;
      return Frames{answers[i]};
    });
    driver->lastResult = 0;
    ShortWait(1500);
    const int before = line.Count("\x1B.01}");
    EXPECT_EQ(c.status, driver->Send("%s", "\x1B.01}"));
    EXPECT_EQ(c.writes, line.Count("\x1B.01}") - before);
  }
}

TEST_F(MatrixDriverTest, WithRfdOnARefusalIsFollowedByTheCapturesOwnReads) {
  Settings().options.rfdEnabled = 1;
  line.SetResponder([](const std::string& command) {
    if (command == "\x1B.271}") return Frames{testlib::StatusReply("0001").replace(2, 5, "C0001")};
    if (command == "\x1B.28}") return Frames{testlib::StatusReply("0001")};
    return Frames{".-0001ERRO-VALOR INVALIDO}"};
  });
  EXPECT_EQ(23, driver->Send("%s", "\x1B.02X}"));
  const std::vector<std::string> expected = {"\x1B.02X}", "\x1B.271}", "\x1B.28}",
                                             "\x1B.02X}", "\x1B.271}", "\x1B.28}"};
  EXPECT_EQ(expected, line.Commands());
  // Commands 7 to 9, 20 to 29 and 41 are not followed by them.
  EXPECT_EQ(23, driver->Send("%s", "\x1B.08}"));
  EXPECT_EQ(8u, line.Commands().size());
}

TEST_F(MatrixDriverTest, AnExchangeHasTheLineToItselfWhileItRuns) {
  // The printer's side stands for the device thread's poll, which only tries the line lock.
  std::vector<bool> freeDuring;
  line.SetResponder([this, &freeDuring](const std::string&) {
    LineLock& lock = line.selector.ExchangeLock();
    const bool free = lock.TryAcquire();
    if (free) lock.Release();
    freeDuring.push_back(free);
    return Frames{".+0001}"};
  });
  EXPECT_EQ(0, driver->Send("%s", "\x1B.01}"));
  char out[32];
  EXPECT_EQ(1, driver->QueryDirect("\x1B.28}", out, sizeof out));
  EXPECT_EQ((std::vector<bool>{false, false}), freeDuring);
  // Afterwards the line is free again.
  EXPECT_TRUE(line.selector.ExchangeLock().TryAcquire());
  line.selector.ExchangeLock().Release();
}

TEST_F(MatrixDriverTest, ANegativeCommandCounterTakesTheFirstRefusal) {
  line.SetResponder([](const std::string&) { return Frames{".-0001ERRO-VALOR INVALIDO}"}; });
  driver->linkB->commandCounter = -1;
  EXPECT_EQ(23, driver->Send("%s", "\x1B.01}"));
  EXPECT_EQ(1, line.Count("\x1B.01}"));
}

TEST_F(MatrixDriverTest, AnExchangeThatCannotRunRecordsWhy) {
  line.SetResponder([](const std::string&) { return Frames{}; });
  // Written, no reply.
  ShortWait(300);
  EXPECT_EQ(402, driver->Send("%s", "\x1B.01}"));
  // Not an escape command: nothing is written.
  EXPECT_EQ(29, driver->Send("%s", ".01}"));
  EXPECT_EQ(29, driver->Send("%s", "\x1B.A1}"));
  EXPECT_EQ(0, +driver->linkB->pendingCommand);
  // The printer is not connected.
  host->connected = false;
  EXPECT_EQ(410, driver->Send("%s", "\x1B.01}"));
  host->connected = true;
  // The line is gone.
  line.selector.Close();
  EXPECT_EQ(400, driver->Send("%s", "\x1B.01}"));
  EXPECT_EQ((std::vector<std::string>{"\x1B.01}"}), line.Commands());
}

TEST_F(MatrixDriverTest, APostThatCannotReachTheThreadNeverReturnsThePreviousResult) {
  line.SetResponder([](const std::string&) { return Frames{".-0001ERRO-VALOR INVALIDO}"}; });
  EXPECT_EQ(23, driver->Send("%s", "\x1B.01}"));
  // Without a device object to take the post the thread refuses it.
  host->current = nullptr;
  EXPECT_EQ(400, driver->Send("%s", "\x1B.03}"));
  EXPECT_EQ(kMailboxRefused, MatrixMailbox.state.load());
  host->current = driver->linkB;
  // With the device stopping the post returns at once and the mailbox is left alone.
  ThreadState = 1;
  const int32_t state = MatrixMailbox.state.load();
  EXPECT_EQ(400, driver->Send("%s", "\x1B.02}"));
  EXPECT_EQ(state, MatrixMailbox.state.load());
  ThreadState = 0;
  // The thread is gone.
  driver->StopTxRxThread();
  EXPECT_EQ(0, MatrixMailbox.running.load());
  EXPECT_EQ(400, driver->Send("%s", "\x1B.04}"));
  EXPECT_EQ((std::vector<std::string>{"\x1B.01}", "\x1B.01}"}), line.Commands());
}

TEST_F(MatrixDriverTest, APostMadeWhileAnotherWaitsRunsAtOnceOnTheCallersThread) {
  line.SetResponder([](const std::string&) { return Frames{".+0009}"}; });
  MatrixPostWaiting = 1;
  driver->StopTxRxThread();  // nothing could carry a post out
  EXPECT_EQ(0, driver->Send("%s", "\x1B.01}"));
  EXPECT_EQ(9, driver->printerCommandCount);
  MatrixPostWaiting = 0;
}

TEST_F(MatrixDriverTest, TheConstructorStartsTheThreadAndTheDestructorStopsIt) {
  EXPECT_EQ(1, MatrixMailbox.running.load());
  EXPECT_TRUE(MatrixMailbox.thread.IsRunning());
  EXPECT_NE(nullptr, MatrixLinkSemaphore);
  EXPECT_NE(nullptr, MatrixMailboxSemaphore);
  EXPECT_EQ(kMatrixProtocolKind, driver->GetProtocolKind());
  EXPECT_EQ(driver->linkA, driver->LinkA());
  EXPECT_EQ(driver->linkB, driver->LinkB());
  EXPECT_EQ(driver->linkB, driver->currentLink);
  EXPECT_EQ('*', driver->linkA->expectedSequence);
  EXPECT_EQ(0, driver->linkB->interruptRequested.load());
  EXPECT_EQ('N', driver->modeChar);
  EXPECT_EQ(1, driver->driverReady);
  EXPECT_EQ(1, driver->statusUpdate);
  ASSERT_NE(nullptr, driver->workBuffer);
  EXPECT_EQ(0, driver->workBuffer[kMatrixWorkBufferSize - 1]);
  EXPECT_EQ(0, driver->ResetLinkState());
  driver->InterruptCapture();
  EXPECT_EQ(1, driver->linkB->interruptRequested.load());
  // An operation these printers do not offer.
  EXPECT_EQ(414, driver->PrintBarcode(0, "", 0, 0, 0, 0, 0, 0));
  EXPECT_FALSE(driver->Identify(0));

  driver.reset();
  EXPECT_EQ(0, MatrixMailbox.running.load());
  EXPECT_FALSE(MatrixMailbox.thread.IsRunning());
  EXPECT_EQ(nullptr, MatrixLinkSemaphore);
  EXPECT_EQ(nullptr, MatrixMailboxSemaphore);
}

TEST_F(MatrixDriverTest, TheWorkingPathDefaultsToDuvraOnTheLocalDrive) {
  EXPECT_STREQ("C:\\DUVRA", driver->workPath);
  driver.reset();
  Settings().paths.localDrive = 'D';
  driver = std::make_unique<MatrixProtocol>(host.get(), "");
  EXPECT_STREQ("D:\\DUVRA", driver->workPath);
  driver.reset();
  driver = std::make_unique<MatrixProtocol>(host.get(), "E:\\LOJA");
  EXPECT_STREQ("E:\\LOJA", driver->workPath);
}

}  // namespace
