// The MFD link over a scripted transport: sequence characters of both links, the outcome codes
// of one exchange, the re-sending of register reads, pipelined text lines, late replies, the
// DSR test, the wait after a cancellation, and the hand-over through the TX/RX thread.
#include "protocol/mfd_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/device_thread.h"
#include "link/link_selector.h"
#include "protocol/mfd_reply_header.h"
#include "protocol/mfd_scripted_line.h"
#include "settings/settings.h"
#include "support/thread_state.h"
#include "testlib/settings_scope.h"

namespace {

using testlib::RegisterReply;
using testlib::Reply;
using testlib::ScriptedTransport;

class NoTexts : public ReplyHeaderHost {
 public:
  const char* ErrorText(int16_t) override { return ""; }
  const char* CodePage() override { return "ISO-8859-1"; }
  void InterruptCapture() override {}
  void RefreshReplyDeadline() override {}
};

// The device side: records library errors as the device does, matches final replies to the
// links, and answers the link's questions.
class TestHost : public MfdLinkHost, public CommandDevice {
 public:
  int16_t SetCommandError(CommandBase* context, int16_t code, const char*) override {
    context->statusCode = static_cast<uint16_t>(code);
    context->awaitingReply = 0;
    context->errorRecorded = 1;
    errors.push_back(code);
    return code;
  }
  void FeedReply(char* reply, int32_t* length) override {
    fed.emplace_back(reply, static_cast<size_t>(*length));
    if (*length > 3) lastCommand = static_cast<uint16_t>((reply[1] - '0') * 10 + (reply[2] - '0'));
    for (MfdLink* link : {a, b}) {
      if (link != nullptr) MatchPendingReply(link, reply, *length, texts, &link->lastReplySequence);
    }
    // As the interpretation does: a notice of an authentication or cheque command ends the
    // wait of the current link with its code.
    if (*length > 7 && reply[3] == '!' && (lastCommand == 9 || lastCommand == 14) && current != nullptr) {
      current->awaitingReply = 0;
      current->statusCode = static_cast<uint16_t>(std::atoi(std::string(reply + 4, 4).c_str()));
    }
    if (interpret) interpret(std::string(reply, static_cast<size_t>(*length)));
  }
  bool PortLost() override { return false; }
  void RestartKeepAlive(uint32_t) override { ++keepAlives; }
  bool IsPrinterConnected() override { return connected; }
  bool IsConnecting() override { return connecting; }
  void InterruptThread() override { ++interrupts; }
  void EnableThread() override { ++enables; }
  CommandBase* CurrentLink() override { return current; }
  CommandBase* SecondLink() override { return b; }
  uint16_t LastReplyCommand() override { return lastCommand; }
  uint16_t LastPrinterCode() override { return 0; }
  void EndExchange() override {
    lastCommand = 0;
    ++exchangesEnded;
  }
  void PumpMessages() override {}
  void Trace(const char* prefix, const char* text) override { traces.push_back(std::string(prefix) + text); }

  NoTexts texts;
  MfdLink* a = nullptr;
  MfdLink* b = nullptr;
  CommandBase* current = nullptr;
  bool connected = true;
  bool connecting = false;
  uint16_t lastCommand = 0;
  int keepAlives = 0;
  int interrupts = 0;
  int enables = 0;
  int exchangesEnded = 0;
  std::vector<int16_t> errors;
  std::vector<std::string> fed;
  std::vector<std::string> traces;
  // More of the interpretation, where a test needs it.
  std::function<void(const std::string&)> interpret;
};

// Answers every command with '+' under its own sequence character; for a register read, one
// register reply per token of the selection first, except the letters in `missing`.
void AnswerAll(const std::string& written, ScriptedTransport& line, const std::string& missing = "") {
  const char sequence = written[0];
  const std::string command = written.substr(1, 2);
  if (command == "34" && written.size() > 4) {
    for (size_t i = 4; i < written.size(); ++i) {
      const char c = written[i];
      if (!std::isalpha(static_cast<unsigned char>(c)) || missing.find(c) != std::string::npos) continue;
      line.Queue(RegisterReply(sequence, c, "0000"));
    }
  }
  line.Queue(Reply(sequence, command.c_str(), '+'));
}

class MfdLinkTest : public ::testing::Test {
 protected:
  MfdLinkTest()
      : linkA(&line, &host, &host, kLinkAFirstSequence, kLinkALastSequence),
        linkB(&line, &host, &host, kLinkBFirstSequence, kLinkBLastSequence) {
    host.a = &linkA;
    host.b = &linkB;
    host.current = &linkB;
    Settings().link.dsrTestEnabled = 0;
    ThreadState = 0;
    // Short waits: every exchange here ends on its reply or within 400 ms.
    linkA.defaultReplyTimeout = linkA.nextReplyTimeout = 400;
    linkB.defaultReplyTimeout = linkB.nextReplyTimeout = 400;
  }
  ~MfdLinkTest() override { ThreadState = 0; }

  // Writes the command on the link with its next sequence character.
  std::string Numbered(MfdLink& link, const std::string& body) {
    link.NextSequenceChar();
    return std::string(1, static_cast<char>(link.currentSequence & 0xFF)) + body;
  }

  ScriptedTransport line;
  TestHost host;
  MfdLink linkA;
  MfdLink linkB;
  testlib::SettingsScope settings_;
};

TEST_F(MfdLinkTest, SequenceCharactersRunThroughEachLinkRangeAfterAStar) {
  // '*' first, then the range; the wrap goes back to the range's first character.
  std::vector<int> a;
  linkA.ResetSequence();
  for (int i = 0; i < 1 + 80 + 2; ++i) {
    linkA.NextSequenceChar();
    a.push_back(linkA.currentSequence);
  }
  EXPECT_EQ(a[0], '*');
  EXPECT_EQ(a[1], 48);
  EXPECT_EQ(a[80], 127);
  EXPECT_EQ(a[81], 48);
  EXPECT_EQ(a[82], 49);

  std::vector<int> b;
  for (int i = 0; i < 1 + 128 + 1; ++i) {
    linkB.NextSequenceChar();
    b.push_back(linkB.currentSequence);
  }
  EXPECT_EQ(b[0], '*');
  EXPECT_EQ(b[1], 128);
  EXPECT_EQ(b[128], 255);
  EXPECT_EQ(b[129], 128);

  linkB.ResetSequence();
  EXPECT_EQ(linkB.currentSequence, kNoSequence);
  linkB.NextSequenceChar();
  EXPECT_EQ(linkB.currentSequence, '*');
  // A position outside the range (a corrupted value) starts again with '*'.
  linkA.nextSequence = 200;
  linkA.NextSequenceChar();
  EXPECT_EQ(linkA.currentSequence, '*');
  EXPECT_EQ(linkA.nextSequence, 48);
}

TEST_F(MfdLinkTest, ExchangeEndsOnItsReplyWithTheReplyCode) {
  line.responder = [](const std::string& w, ScriptedTransport& l) {
    l.Queue(Reply(w[0], w.substr(1, 2).c_str(), w.substr(1, 2) == "05" ? '-' : '+', "0089"));
  };
  const std::string open = Numbered(linkB, "01");
  linkB.WriteAndWait(open.c_str(), static_cast<int32_t>(open.size()));
  EXPECT_EQ(+linkB.statusCode, 89);
  EXPECT_EQ(+linkB.pendingCommand, 1);
  EXPECT_EQ(linkB.awaitingReply, 0);
  EXPECT_EQ(std::string(linkB.commandText), open);
  EXPECT_EQ(std::string(linkB.fields), "");
  EXPECT_EQ(linkB.lastReplySequence, static_cast<uint8_t>(open[0]));
  EXPECT_EQ(host.keepAlives, 1);
  EXPECT_EQ(host.exchangesEnded, 1);

  const std::string cancel = Numbered(linkB, "05|003");
  linkB.WriteAndWait(cancel.c_str(), static_cast<int32_t>(cancel.size()));
  EXPECT_EQ(+linkB.statusCode, 89);
  EXPECT_EQ(std::string(linkB.fields), "|003");
  ASSERT_EQ(line.Written().size(), 2u);
  EXPECT_EQ(line.Written()[1], cancel);
}

TEST_F(MfdLinkTest, FailedExchangesGiveTheLinkCodes) {
  struct Case {
    const char* name;
    std::string text;
    bool lineLost, connected, connecting, writeSucceeds, answer;
    uint16_t code;
    size_t writes;
  };
  const Case cases[] = {
      {"empty text", "", false, true, false, true, true, kMfdUnknownCommand, 0},
      {"no digits",
       "\x80"
       "A1",
       false, true, false, true, true, kMfdUnknownCommand, 0},
      {"line lost",
       "\x80"
       "01",
       true, true, false, true, true, kCodePortError, 0},
      {"not connected",
       "\x80"
       "01",
       false, false, false, true, true, kCodeCheckPrinter, 0},
      {"connecting",
       "\x80"
       "01",
       false, false, true, true, true, 0, 1},
      {"write fails",
       "\x80"
       "01",
       false, true, false, false, false, kCodeNotSent, 1},
      {"no reply",
       "\x80"
       "01",
       false, true, false, true, false, kCodeNoReply, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport caseLine;
    TestHost caseHost;
    MfdLink link(&caseLine, &caseHost, &caseHost, kLinkBFirstSequence, kLinkBLastSequence);
    caseHost.b = &link;
    caseHost.current = &link;
    link.nextReplyTimeout = 200;
    caseLine.lineLost = c.lineLost;
    caseLine.writeSucceeds = c.writeSucceeds;
    caseHost.connected = c.connected;
    caseHost.connecting = c.connecting;
    if (c.answer) caseLine.responder = [](const std::string& w, ScriptedTransport& l) { AnswerAll(w, l); };
    link.WriteAndWait(c.text.c_str(), static_cast<int32_t>(c.text.size()));
    EXPECT_EQ(+link.statusCode, c.code);
    EXPECT_EQ(caseLine.Written().size(), c.writes);
    EXPECT_EQ(link.awaitingReply, 0);
  }
}

TEST_F(MfdLinkTest, RegisterReadWithoutSelectionIsSentOnceMoreWithAStar) {
  std::vector<uint32_t> timeouts;
  line.observeWrite = [&](const std::string&) { timeouts.push_back(linkA.nextReplyTimeout); };
  linkA.nextReplyTimeout = linkA.defaultReplyTimeout = 12000;
  // No answer at all: the time-outs keep the test short (5000 ms, then 2000 ms); use the
  // first link's short default through the limits of the re-send.
  line.responder = [](const std::string& w, ScriptedTransport& l) {
    if (w[0] == '*') l.Queue(Reply('*', "34", '+'));
  };
  const std::string read = Numbered(linkA, "34");
  // Answer the first send with a refusal so that the re-send follows at once.
  line.Queue(Reply(read[0], "34", '-', "0001"), 10);
  linkA.Transact(read.c_str(), static_cast<int32_t>(read.size()));
  const std::vector<std::string> written = line.Written();
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[1], "*34");
  EXPECT_EQ(+linkA.statusCode, 0);
  ASSERT_EQ(timeouts.size(), 2u);
  EXPECT_EQ(timeouts[0], 5000u);
  EXPECT_EQ(timeouts[1], 2000u);
}

TEST_F(MfdLinkTest, MissingRegistersAreAskedForAgainThenFail) {
  // First send: A and C answered, B9 left out, and the command refused; the '*' copy likewise;
  // the re-requests ask only for B9.
  line.responder = [](const std::string& w, ScriptedTransport& l) {
    if (w.find('B') != std::string::npos && w.size() > 6) {
      l.Queue(RegisterReply(w[0], 'A', "0000"));
      l.Queue(RegisterReply(w[0], 'C', "0000"));
      l.Queue(Reply(w[0], "34", '-', "0001"));
    } else {
      l.Queue(Reply(w[0], "34", '+'));
    }
  };
  const std::string read = Numbered(linkA, "34|AB9C");
  linkA.Transact(read.c_str(), static_cast<int32_t>(read.size()));
  std::vector<std::string> written = line.Written();
  ASSERT_EQ(written.size(), 4u);
  EXPECT_EQ(written[1], "*34|AB9C");
  EXPECT_EQ(written[2], "*34|B9");
  EXPECT_EQ(written[3], "*34|B9");
  EXPECT_EQ(+linkA.statusCode, kCodePortError);

  // Answered on the first re-request: done, status 0.
  line.written.clear();
  line.responder = [](const std::string& w, ScriptedTransport& l) {
    if (w.size() > 6) {
      l.Queue(RegisterReply(w[0], 'A', "0000"));
      l.Queue(Reply(w[0], "34", '+'));
    } else {
      AnswerAll(w, l);
    }
  };
  const std::string again = Numbered(linkA, "34|AB9");
  linkA.Transact(again.c_str(), static_cast<int32_t>(again.size()));
  written = line.Written();
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[1], "*34|B9");
  EXPECT_EQ(+linkA.statusCode, 0);
}

TEST_F(MfdLinkTest, LongRegisterReadIsResentCutTo127Characters) {
  std::string selection;
  while (selection.size() < 140) selection += "M1";
  line.responder = [](const std::string& w, ScriptedTransport& l) {
    l.Queue(Reply(w[0], "34", '-', "0001"));
  };
  const std::string read = Numbered(linkA, "34|" + selection);
  linkA.Transact(read.c_str(), static_cast<int32_t>(read.size()));
  const std::vector<std::string> written = line.Written();
  ASSERT_GE(written.size(), 2u);
  EXPECT_EQ(written[0], read);
  EXPECT_EQ(written[1], "*" + read.substr(1, 126));
}

TEST_F(MfdLinkTest, RegisterListKeepsQAndTOnce) {
  line.responder = [](const std::string& w, ScriptedTransport& l) {
    for (const char* r : {"Q0001", "Q0002", "T0003", "t0004", "A0004", "b0009"})
      l.Queue(RegisterReply(w[0], r[0], r + 1));
    l.Queue(Reply(w[0], "34", '+'));
  };
  const std::string read = Numbered(linkA, "34");
  linkA.WriteAndWait(read.c_str(), static_cast<int32_t>(read.size()));
  EXPECT_STREQ(linkA.registerList, "Q1T3A4B9");
}

TEST_F(MfdLinkTest, PipelinedTextLinesReturnAtOnceAndAFailureReachesTheNextCommand) {
  std::vector<std::string> answers;
  line.responder = [](const std::string& w, ScriptedTransport& l) {
    const std::string command = w.substr(1, 2);
    // The second text line is refused; its reply comes late.
    if (command == "25" && w.find("two") != std::string::npos)
      l.Queue(Reply(w[0], "25", '-', "0125"), 250);
    else
      l.Queue(Reply(w[0], command.c_str(), '+'), command == "25" ? 250 : 0);
  };
  const std::string open = Numbered(linkB, "50|01||1");
  linkB.WriteAndWait(open.c_str(), static_cast<int32_t>(open.size()));
  ASSERT_EQ(+linkB.statusCode, 0);

  const auto start = std::chrono::steady_clock::now();
  const std::string one = Numbered(linkB, "25|one");
  linkB.WriteAndWait(one.c_str(), static_cast<int32_t>(one.size()));
  EXPECT_EQ(+linkB.statusCode, 0);
  EXPECT_EQ(linkB.awaitingReply, 1);  // its reply is collected by the next exchange
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));

  const std::string two = Numbered(linkB, "25|two");
  linkB.WriteAndWait(two.c_str(), static_cast<int32_t>(two.size()));
  EXPECT_EQ(+linkB.statusCode, 0);

  // The refusal of "two" comes in during the next command's first step: that command returns
  // it and is not sent.
  const std::string close = Numbered(linkB, "51");
  linkB.WriteAndWait(close.c_str(), static_cast<int32_t>(close.size()));
  EXPECT_EQ(+linkB.statusCode, 125);
  const std::vector<std::string> written = line.Written();
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[2], two);

  // Reported once: the command after it runs.
  const std::string again = Numbered(linkB, "51");
  linkB.WriteAndWait(again.c_str(), static_cast<int32_t>(again.size()));
  EXPECT_EQ(+linkB.statusCode, 0);
  EXPECT_EQ(line.Written().size(), 4u);
}

TEST_F(MfdLinkTest, LateAuthenticationOrChequeReplyDoesNotEndAnotherWait) {
  line.responder = [](const std::string& w, ScriptedTransport& l) {
    // A late notice of a cheque filling, then the drawer's own reply.
    l.Queue(Reply(w[0], "14", '!', "0159"));
    l.Queue(Reply(w[0], "11", '+'), 60);
  };
  const std::string drawer = Numbered(linkB, "11");
  linkB.WriteAndWait(drawer.c_str(), static_cast<int32_t>(drawer.size()));
  ASSERT_EQ(host.fed.size(), 2u);
  EXPECT_EQ(host.fed[1].substr(1, 2), "11");
  EXPECT_EQ(linkB.awaitingReply, 0);
  EXPECT_EQ(+linkB.pendingCommand, 11);
}

TEST_F(MfdLinkTest, MissingDsrEndsTheWaitAtOnce) {
  Settings().link.dsrTestEnabled = 1;
  line.dsr = false;
  linkB.nextReplyTimeout = 5000;
  const auto start = std::chrono::steady_clock::now();
  const std::string drawer = Numbered(linkB, "11");
  linkB.WriteAndWait(drawer.c_str(), static_cast<int32_t>(drawer.size()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(+linkB.statusCode, kCodeNoReply);
  ASSERT_FALSE(host.traces.empty());
  EXPECT_EQ(host.traces[0], "@ ********** S   E   M      < D S R > !");
}

TEST_F(MfdLinkTest, AcceptedCancellationReturnsOnItsReplyUnlessAStationOperationRuns) {
  linkB.nextReplyTimeout = linkB.defaultReplyTimeout = 3000;
  line.responder = [](const std::string& w, ScriptedTransport& l) { AnswerAll(w, l); };
  auto start = std::chrono::steady_clock::now();
  const std::string cancel = Numbered(linkB, "08");
  linkB.WriteAndWait(cancel.c_str(), static_cast<int32_t>(cancel.size()));
  EXPECT_EQ(+linkB.statusCode, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));

  // A cheque filling that ended on a notice is still under way: the cancellation waits for
  // the filling's reply.
  line.responder = [](const std::string& w, ScriptedTransport& l) {
    if (w.substr(1, 2) == "14") {
      l.Queue(Reply(w[0], "14", '-', "0159"));
    } else {
      l.Queue(Reply(w[0], "08", '+'));
      l.Queue(Reply(w[0], "14", '!', "0000"), 300);
    }
  };
  const std::string cheque = Numbered(linkB, "14|001");
  linkB.WriteAndWait(cheque.c_str(), static_cast<int32_t>(cheque.size()));
  ASSERT_EQ(+linkB.statusCode, 159);
  start = std::chrono::steady_clock::now();
  const std::string cancel2 = Numbered(linkB, "08");
  linkB.WriteAndWait(cancel2.c_str(), static_cast<int32_t>(cancel2.size()));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(+linkB.statusCode, 0);
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_LT(waited, std::chrono::milliseconds(2500));
  EXPECT_EQ(host.fed.back().substr(1, 3), "14!");
}

// The TX/RX thread serves the caller's link; link A and the direct commands go straight.
class MfdThreadTest : public MfdLinkTest {
 protected:
  MfdThreadTest() {
    CreateThreadSemaphore();
    ReleaseThreadSemaphore();
    MfdMailbox.client = &host;
    EXPECT_TRUE(StartMfdTxRxThread());
  }
  ~MfdThreadTest() override {
    StopMfdTxRxThread();
    MfdMailbox.client = nullptr;
    CloseThreadSemaphore();
  }
};

TEST_F(MfdThreadTest, CallerWakesWhenTheThreadAnswersNotAtItsNextLook) {
  line.responder = [](const std::string& w, ScriptedTransport& l) { AnswerAll(w, l); };
  const std::string drawer = Numbered(linkB, "11");
  // The caller looks at least every 10 ms; fifty requests answered at once take far less than
  // fifty of those looks.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 50; ++i) {
    linkB.SendViaThread(drawer.c_str(), static_cast<int32_t>(drawer.size()));
    ASSERT_EQ(+linkB.statusCode, 0) << i;
    ASSERT_EQ(MfdMailbox.state.load(), kMailboxDone) << i;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

TEST_F(MfdThreadTest, CallerLinkGoesThroughTheThreadWithTheDeviceThreadSuspended) {
  line.responder = [](const std::string& w, ScriptedTransport& l) { AnswerAll(w, l); };
  std::thread::id writer;
  line.observeWrite = [&](const std::string&) { writer = std::this_thread::get_id(); };
  const std::string drawer = Numbered(linkB, "11");
  MfdLink* result = linkB.SendViaThread(drawer.c_str(), static_cast<int32_t>(drawer.size()));
  EXPECT_EQ(result, &linkB);
  EXPECT_EQ(+linkB.statusCode, 0);
  EXPECT_NE(writer, std::this_thread::get_id());
  EXPECT_EQ(host.interrupts, 1);
  EXPECT_EQ(host.enables, 1);
  EXPECT_EQ(MfdMailbox.state.load(), kMailboxDone);

  // Connect and disconnect of the external application leave the device thread running.
  const std::string connect = "*39|D|app";
  linkB.SendViaThread(connect.c_str(), static_cast<int32_t>(connect.size()));
  EXPECT_EQ(host.interrupts, 1);
  EXPECT_EQ(+linkB.statusCode, 0);

  // Link A current: the exchange runs on the caller's thread.
  host.current = &linkA;
  const std::string read = Numbered(linkA, "34|I");
  linkA.SendViaThread(read.c_str(), static_cast<int32_t>(read.size()));
  EXPECT_EQ(writer, std::this_thread::get_id());
  EXPECT_EQ(+linkA.statusCode, 0);
}

TEST_F(MfdThreadTest, StoppingDeviceOrLostThreadGivesPortError) {
  ThreadState = 1;
  const std::string drawer = Numbered(linkB, "11");
  linkB.SendViaThread(drawer.c_str(), static_cast<int32_t>(drawer.size()));
  EXPECT_EQ(+linkB.statusCode, kCodePortError);
  EXPECT_TRUE(line.Written().empty());
  ThreadState = 0;

  // The thread gone: the posted request is never served, which is a failure, not success.
  StopMfdTxRxThread();
  linkB.statusCode = 0;
  linkB.SendViaThread(drawer.c_str(), static_cast<int32_t>(drawer.size()));
  EXPECT_EQ(+linkB.statusCode, kCodePortError);
  EXPECT_TRUE(StartMfdTxRxThread());
}

TEST_F(MfdLinkTest, NestedExchangeContextIsSavedAndRestored) {
  line.responder = [](const std::string& w, ScriptedTransport& l) {
    l.Queue(Reply(w[0], w.substr(1, 2).c_str(), w.substr(1, 2) == "33" ? '-' : '+', "0077"));
  };
  const std::string store = Numbered(linkA, "33|x");
  linkA.WriteAndWait(store.c_str(), static_cast<int32_t>(store.size()));
  ASSERT_EQ(+linkA.statusCode, 77);
  MfdLink::SavedContext saved;
  linkA.SaveContext(&saved);
  const std::string read = Numbered(linkA, "34|A4");
  linkA.WriteAndWait(read.c_str(), static_cast<int32_t>(read.size()));
  linkA.RestoreContext(saved);
  EXPECT_EQ(+linkA.statusCode, 77);
  EXPECT_EQ(+linkA.pendingCommand, 33);
  EXPECT_EQ(std::string(linkA.commandText), store);
  EXPECT_EQ(std::string(linkA.replyText).substr(0, 8), std::string(1, store[0]) + "33-0077");
  EXPECT_EQ(std::string(linkA.fields), "|x");
  EXPECT_EQ(linkA.awaitingReply, 0);
}

// The printer answers a repeated frame again, and a line can deliver a frame twice: the second
// copy of a matched reply is dropped. Interpreted, the copy of an accepted receipt opening
// would run its follow-up read again, and that read, which keeps the waiting command's outcome,
// would swallow the reply of the command that waits on link B.
class MfdRepeatedReplyTest : public MfdLinkTest {
 protected:
  MfdRepeatedReplyTest() {
    linkA.peer = &linkB;
    linkB.peer = &linkA;
    linkA.nextSequence = kLinkAFirstSequence;
    linkB.nextSequence = kLinkBFirstSequence;
    linkB.defaultReplyTimeout = linkB.nextReplyTimeout = 3000;
    // As the interpretation does after an accepted 01: the registers A6 and L read on link A,
    // the outcome of the link that waits kept across the read.
    host.interpret = [this](const std::string& reply) {
      if (reply.compare(0, 4, std::string(kOpenReply, 4)) != 0) return;
      ++followUps;
      const uint16_t status = linkB.statusCode;
      const uint8_t awaiting = linkB.awaitingReply;
      const bool nested = linkA.InExchange();
      MfdLink::SavedContext saved;
      if (nested) linkA.SaveContext(&saved);
      linkA.NextSequenceChar();
      const std::string read = std::string(1, static_cast<char>(linkA.currentSequence)) + "34|A6L";
      linkA.Transact(read.c_str(), static_cast<int32_t>(read.size()));
      if (nested) linkA.RestoreContext(saved);
      linkB.statusCode = status;
      linkB.awaitingReply = awaiting;
    };
  }

  // Link B's sequence characters 0x80 and 0x81, each closed before the digits that follow.
  // clang-format off
  static constexpr const char* kOpen = "\x80" "01";
  static constexpr const char* kOpenReply = "\x80" "01+0000AA\x80\x80\x80\x80\x80";
  static constexpr const char* kSale = "\x81" "02|1|7891000200202|5,00||F1|FEIJAO";
  static constexpr const char* kSaleReply = "\x81" "02-0089AA\x80\x80\x80\x80\x80";
  // clang-format on

  // The printer: the registers of a read under its sequence character, the sale refused with
  // 89; the receipt opening's reply comes once more where the case puts it.
  void Respond(bool copyAfterOpening) {
    line.responder = [copyAfterOpening](const std::string& w, ScriptedTransport& l) {
      if (w == kOpen) {
        l.Queue(kOpenReply);
        if (copyAfterOpening) l.Queue(kOpenReply);
      } else if (w == kSale) {
        if (!copyAfterOpening) l.Queue(kOpenReply);
        l.Queue(kSaleReply);
      } else if (w.size() == 7 && w.compare(1, 6, "34|A6L") == 0) {
        l.Queue(w.substr(0, 1) + "34A0006data");
        l.Queue(w.substr(0, 1) + "34L0000data");
        l.Queue(w.substr(0, 1) + "34+0000AA\x80\x80\x80\x80\x80");
      }
    };
  }

  int Fed(const std::string& frame) const {
    int count = 0;
    for (const std::string& f : host.fed) count += f == frame ? 1 : 0;
    return count;
  }

  int followUps = 0;
};

TEST_F(MfdRepeatedReplyTest, SecondCopyOfAMatchedReplyIsDroppedWhereverItIsRead) {
  // The copy comes right behind the first (read during the follow-up read on link A), or just
  // before the next command's reply (read while that command waits on link B).
  for (bool copyAfterOpening : {true, false}) {
    SCOPED_TRACE(copyAfterOpening ? "copy during the follow-up read" : "copy before the sale's reply");
    line.written.clear();
    host.fed.clear();
    host.traces.clear();
    followUps = 0;
    linkA.nextSequence = kLinkAFirstSequence;
    linkB.nextSequence = kLinkBFirstSequence;
    Respond(copyAfterOpening);

    linkB.NextSequenceChar();
    linkB.WriteAndWait(kOpen, 3);
    EXPECT_EQ(+linkB.statusCode, 0);
    EXPECT_EQ(linkB.lastReplySequence, 0x80);

    linkB.NextSequenceChar();
    const auto start = std::chrono::steady_clock::now();
    linkB.WriteAndWait(kSale, static_cast<int32_t>(std::strlen(kSale)));
    const auto waited = std::chrono::steady_clock::now() - start;
    // The sale's own answer, at once: not the no-reply code after the 3 s time-out.
    EXPECT_EQ(+linkB.statusCode, 89);
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
    EXPECT_EQ(std::string(linkB.replyText), kSaleReply);
    EXPECT_EQ(linkB.lastReplySequence, 0x81);

    EXPECT_EQ(followUps, 1);
    EXPECT_EQ(Fed(kOpenReply), 1);
    EXPECT_EQ(line.Written(), (std::vector<std::string>{kOpen, "034|A6L", kSale}));
    EXPECT_EQ(+linkA.statusCode, 0);
    EXPECT_EQ(std::count(host.traces.begin(), host.traces.end(),
                         std::string("@ ********** resposta repetida ignorada - RX: ") + kOpenReply),
              1);
  }
}

TEST_F(MfdRepeatedReplyTest, EqualReplyUnderTheWaitedSequenceCharacterIsTheCommandsOwn) {
  // Two '*' register reads after a reset get the same final reply: the second is its own
  // command's answer, not a copy.
  host.interpret = nullptr;
  const std::string read = "*34|I1";
  const std::string final = "*34+0000AA\x80\x80\x80\x80\x80";
  line.responder = [&](const std::string& w, ScriptedTransport& l) {
    if (w == read) l.Queue(final);
  };
  linkB.WriteAndWait(read.c_str(), static_cast<int32_t>(read.size()));
  EXPECT_EQ(linkB.awaitingReply, 0);
  const auto start = std::chrono::steady_clock::now();
  linkB.WriteAndWait(read.c_str(), static_cast<int32_t>(read.size()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_EQ(linkB.awaitingReply, 0);
  EXPECT_EQ(+linkB.statusCode, 0);
  EXPECT_EQ(Fed(final), 2);
  EXPECT_TRUE(host.errors.empty());
}

}  // namespace
