// Faults at every phase of a sale, through the library's exported functions (loaded as a program
// loads it) against the emulated MFD printer on COM7: for each line or printer fault (a NAK, a
// lost ACK, a wrong checksum, silence, a late, lost or doubled reply, a refusal, a busy printer,
// a register left out, a pulled cable, a restart) and each phase (opening, item, item
// cancellation, subtotal, payment, close, X reading, Z reduction), the phase's call ends in
// time with its code; afterwards the library's queries show the printer's own state, and no
// command reached the printer's execution twice.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "library/emulated_printer.h"

namespace {

using Text1 = int32_t(TEST_CALL*)(const char*);
using Text2 = int32_t(TEST_CALL*)(const char*, const char*);
using Text3 = int32_t(TEST_CALL*)(const char*, const char*, const char*);
using NoArgument = int32_t(TEST_CALL*)();
using Buffer1 = int32_t(TEST_CALL*)(char*);
using NameBuffer = int32_t(TEST_CALL*)(const char*, char*);
using Integer1 = int32_t(TEST_CALL*)(int32_t*);
using SellItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*, int32_t,
                                     const char*, const char*, const char*);

using Clock = std::chrono::steady_clock;

// The phases of a sale, each one export call.
enum class Phase { kOpen, kItem, kItemCancel, kSubtotal, kPayment, kClose, kXReading, kZReduction };

struct PhaseInfo {
  Phase phase;
  const char* name;
  int command;      // the number of the phase's printer command (what the faults are aimed at)
  char readLetter;  // a register of the read that follows the command (the item has none)
  // The frames the call sends while the line is down, each sent three times before it is given
  // up: its commands (the opening sends the default report name's programming first), and four
  // for each register read (the read, its re-synchronised send, the port reopened, one more: the
  // link's retry rules for a read). The close refreshes the printer's clock after its command;
  // the reduction's first status read finds the printer gone and sends nothing else.
  int framesWithLineDown;
};

const PhaseInfo kPhases[] = {
    {Phase::kOpen, "Open", 1, 'L', 2},
    {Phase::kItem, "Item", 2, 'A', 1},
    {Phase::kItemCancel, "ItemCancel", 5, 'L', 1},
    {Phase::kSubtotal, "Subtotal", 55, 'L', 1},
    {Phase::kPayment, "Payment", 6, 'L', 1},
    {Phase::kClose, "Close", 7, 'A', 1 + 4},
    {Phase::kXReading, "XReading", 15, 'L', 1},
    {Phase::kZReduction, "ZReduction", 16, 'A', 4},
};

// What happens to the phase's call, and what it is then to answer.
enum class Outcome {
  kCarriedOut,   // 1: the printer executed the command once
  kNotExecuted,  // 0: the printer never executed it (the line failed); a second try is carried out
  kLost,         // 0: the printer executed it and its answer was lost; the library's view follows
  kRefused,      // -2 (-27 for a cancellation): the printer refused it; a second try is carried out
};

// The protocol's times (milliseconds): the wait for an ACK or NAK, the link deadline of a
// command (the default reply time-out), the sends of one frame.
constexpr int64_t kAckWaitMs = 3000;
constexpr int64_t kReplyTimeoutMs = 12000;
constexpr int64_t kSendAttempts = 3;
// What a call takes besides the fault's own waits (its exchanges and follow-up reads on a loaded
// machine).
constexpr int64_t kSlackMs = 6000;

struct Fault {
  const char* name;
  std::vector<std::string> before;  // control commands just before the phase's call
  std::vector<std::string> after;   // control commands right after it (the fault undone)
  Outcome outcome;
  int64_t atLeastMs;  // the waits the fault costs by the protocol's rules
  int64_t atMostMs;   // and the deadline the call ends within
  bool everyFrame;    // the fault hits every frame of the call (a pulled cable), not one
};

// A control command with "%d" replaced by the phase's command number and "%r" by its read's
// register letter.
std::vector<std::string> ForPhase(const std::vector<std::string>& lines, const PhaseInfo& phase) {
  std::vector<std::string> out;
  for (std::string line : lines) {
    size_t at = line.find("%d");
    if (at != std::string::npos) line.replace(at, 2, std::to_string(phase.command));
    at = line.find("%r");
    if (at != std::string::npos) line.replace(at, 2, std::string(1, phase.readLetter));
    out.push_back(line);
  }
  return out;
}

const Fault kFaults[] = {
    {"NoFault", {}, {}, Outcome::kCarriedOut, 0, kSlackMs, false},
    // The frame answered NAK once: sent again at once (a command goes as a data frame, which
    // does not pause after a NAK).
    {"Nak", {"aim %d", "nak 1"}, {}, Outcome::kCarriedOut, 0, kSlackMs, false},
    // No ACK for the frame once: sent again when the ACK's wait ends; the printer ran it once.
    {"NoAck", {"aim %d", "drop-acks 1"}, {}, Outcome::kCarriedOut, kAckWaitMs, kAckWaitMs + kSlackMs, false},
    // The reply with a wrong checksum: the library answers NAK and the printer sends it again.
    {"WrongChecksum", {"aim %d", "spoil 1"}, {}, Outcome::kCarriedOut, 0, kSlackMs, false},
    // Every reply 700 ms after its ACK: late, but well inside the reply time-out.
    {"LateReply", {"delay 700"}, {"delay 0"}, Outcome::kCarriedOut, 700, 700 * 8 + kSlackMs, false},
    // The printer acknowledges and never answers (nor executes): no reply by the link deadline.
    {"Silence",
     {"aim %d", "silence 1"},
     {},
     Outcome::kNotExecuted,
     kReplyTimeoutMs,
     kReplyTimeoutMs + kSlackMs,
     false},
    // Executed, and the answer lost on the way.
    {"LostReply",
     {"lose-replies 1 %d"},
     {},
     Outcome::kLost,
     kReplyTimeoutMs,
     kReplyTimeoutMs + kSlackMs,
     false},
    // The answer delivered twice: the copy is dropped, no exchange waits for it.
    {"ReplyTwice", {"aim %d", "duplicate 1"}, {}, Outcome::kCarriedOut, 0, kSlackMs, false},
    // The printer refuses the phase's command with code 8 (status bytes without an error state).
    {"Refusal", {"refuse 1 8 8080808080 %d"}, {}, Outcome::kRefused, 0, kSlackMs, false},
    // The next register reads answer busy (193) twice: asked again. (A call that reads no
    // register, the item's, leaves them to the queries after it.)
    {"Busy", {"busy 2"}, {}, Outcome::kCarriedOut, 0, kSlackMs, false},
    // A register left out of the next read: asked again for it alone.
    {"RegisterLeftOut", {"omit %r 1"}, {}, Outcome::kCarriedOut, 0, kSlackMs, false},
    // The cable out during the call: every send of the frame goes unanswered.
    {"CablePulled",
     {"pull"},
     {"plug"},
     Outcome::kNotExecuted,
     kSendAttempts* kAckWaitMs,
     kSendAttempts* kAckWaitMs + kSlackMs,
     true},
    // The printer restarted before the call (its line state forgotten).
    {"PowerCycle", {"power-cycle"}, {}, Outcome::kCarriedOut, 0, kSlackMs, false},
    // The printer executes the command and restarts before it answers.
    {"PowerCycleMidCommand",
     {"aim %d", "power-cycle after-next"},
     {},
     Outcome::kLost,
     kReplyTimeoutMs,
     kReplyTimeoutMs + kSlackMs,
     false},
};

struct Case {
  const PhaseInfo* phase;
  const Fault* fault;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.phase->name << " with " << c.fault->name;
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const PhaseInfo& p : kPhases)
    for (const Fault& f : kFaults) cases.push_back({&p, &f});
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(info.param.phase->name) + "_" + info.param.fault->name;
}

// The value of a digit text (other characters skipped).
long long Number(const std::string& text) {
  long long value = 0;
  for (char c : text)
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  return value;
}

class FaultMatrixTest : public library_tests::EmulatedPrinterSuite<FaultMatrixTest>,
                        public ::testing::WithParamInterface<Case> {
 protected:
  static void SetUpTestSuite() {
    if (!StartPrinter("veltecf-fault-matrix-")) return;
    PlaceProgram();
    LoadLibrary();
  }

  static void TearDownTestSuite() {
    if (library_ != nullptr) {
      if (auto close = reinterpret_cast<NoArgument>(library_->Resolve("ECF_FechaPortaSerial"))) close();
    }
    StopPrinter("KEEP_FAULT_MATRIX_ROOT");
  }

  std::map<std::string, std::string> State() {
    std::map<std::string, std::string> state;
    for (const std::string& line : client_->Command("state")) {
      const size_t blank = line.find(' ');
      if (blank != std::string::npos) state[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return state;
  }

  std::string Ask(const char* name) {
    Buffer1 f = Function<Buffer1>(name);
    if (f == nullptr) return std::string();
    std::vector<char> buffer(4096, '\0');
    EXPECT_EQ(1, f(buffer.data())) << name;
    return std::string(buffer.data());
  }

  // Every fault the matrix uses switched off, and no document open (the Windows run keeps one
  // printer and one library for all its cases).
  void StartClean() {
    for (const char* off : {"plug", "delay 0", "nak 0", "drop-acks 0", "spoil 0", "silence 0", "duplicate 0",
                            "lose-replies 0", "aim off", "busy 0", "omit A 0", "omit L 0", "refuse 0 0"})
      client_->Command(off);
    // The first call connects to the printer.
    EXPECT_EQ(1, Function<Integer1>("ECF_FlagsFiscais")(&flags_));
    if (State()["document"] != "0") {
      ASSERT_EQ(1, Function<NoArgument>("ECF_CancelaCupom")());
    }
  }

  // The calls that bring the printer to the phase, each carried out.
  void ReachPhase(Phase phase) {
    if (phase == Phase::kXReading || phase == Phase::kZReduction || phase == Phase::kOpen) return;
    ASSERT_EQ(1, Function<Text1>("ECF_AbreCupom")(""));
    if (phase == Phase::kItem) return;
    ASSERT_EQ(1, SellOne());
    if (phase == Phase::kItemCancel) return;
    ASSERT_EQ(1, SellOne());
    if (phase == Phase::kSubtotal) return;
    ASSERT_EQ(1, Subtotal());
    if (phase == Phase::kPayment) return;
    ASSERT_EQ(1, Pay());
  }

  int32_t SellOne() {
    return Function<SellItem>("ECF_VendeItem")("7891000200202", "FEIJAO 1KG", "I", "I", "1", 2, "500", "",
                                               "");
  }
  int32_t Subtotal() { return Function<Text3>("ECF_IniciaFechamentoCupom")("D", "$", "100"); }
  // Two items of 5,00 less 1,00: 9,00 paid in full.
  int32_t Pay() { return Function<Text2>("ECF_EfetuaFormaPagamento")("Dinheiro", "900"); }

  int32_t CallPhase(Phase phase) {
    switch (phase) {
      case Phase::kOpen:
        return Function<Text1>("ECF_AbreCupom")("");
      case Phase::kItem:
        return SellOne();
      case Phase::kItemCancel:
        return Function<NoArgument>("ECF_CancelaItemAnterior")();
      case Phase::kSubtotal:
        return Subtotal();
      case Phase::kPayment:
        return Pay();
      case Phase::kClose:
        return Function<Text1>("ECF_TerminaFechamentoCupom")("OBRIGADO");
      case Phase::kXReading:
        return Function<NoArgument>("ECF_LeituraX")();
      case Phase::kZReduction:
        return Function<Text2>("ECF_ReducaoZ")("", "");
    }
    return -1000;
  }

  // The library's view through its queries against the printer's own state.
  void ExpectTheLibrarySeesThePrinter(const char* when) {
    SCOPED_TRACE(when);
    std::map<std::string, std::string> st = State();
    EXPECT_EQ(Number(st["coo"]), Number(Ask("ECF_NumeroCupom")));
    EXPECT_EQ(Number(st["crz"]), Number(Ask("ECF_NumeroReducoes")));
    EXPECT_EQ(Number(st["grand-total"]), Number(Ask("ECF_GrandeTotal")));
    int32_t flags = -1;
    EXPECT_EQ(1, Function<Integer1>("ECF_FlagsFiscais")(&flags));
    EXPECT_EQ(st["document"] == "2", (flags & 1) != 0)
        << "flags " << flags << ", document " << st["document"];
    if (st["document"] == "2") {
      EXPECT_EQ(Number(st["subtotal"]), Number(Ask("ECF_SubTotal")));
      EXPECT_EQ(Number(st["items"]), Number(Ask("ECF_UltimoItemVendido")));
    }
    EXPECT_EQ(Number(st["paid"]), Number(Ask("ECF_ValorPagoUltimoCupom")));
    char buffer[64] = {};
    EXPECT_EQ(1, Function<NameBuffer>("ECF_ValorFormaPagamento")("Dinheiro", buffer));
    EXPECT_EQ(Number(st["payment-total-1"]), Number(buffer));
  }

  // No command but the harmless register reads (34) and the application identification (39) ran
  // more than once since the log was cleared.
  void ExpectNothingExecutedTwice(const char* when) {
    for (const std::string& line : client_->Command("executions")) {
      const size_t blank = line.find(' ');
      ASSERT_NE(std::string::npos, blank) << line;
      const std::string command = line.substr(blank + 1);
      if (command.compare(0, 2, "34") == 0 || command.compare(0, 2, "39") == 0) continue;
      EXPECT_EQ("1", line.substr(0, blank)) << when << ": executed more than once: " << command << "\n"
                                            << ::testing::PrintToString(client_->Command("commands"));
    }
  }

  int32_t flags_ = 0;
};

TEST_P(FaultMatrixTest, EndsInTimeAndTheLibrarySeesThePrinter) {
  const PhaseInfo& phase = *GetParam().phase;
  const Fault& fault = *GetParam().fault;
  StartClean();
  ReachPhase(phase.phase);
  ExpectTheLibrarySeesThePrinter("before the fault");

  client_->Command("clear-log");
  for (const std::string& line : ForPhase(fault.before, phase)) client_->Command(line);
  const Clock::time_point start = Clock::now();
  const int32_t result = CallPhase(phase.phase);
  const int64_t took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  const std::vector<std::string> commands = client_->Command("commands");
  for (const std::string& line : fault.after) client_->Command(line);

  // A refused cancellation answers -27: the cancel operations mark it.
  const int32_t refused = phase.phase == Phase::kItemCancel ? -27 : -2;
  const int32_t expected = fault.outcome == Outcome::kCarriedOut ? 1
                           : fault.outcome == Outcome::kRefused  ? refused
                                                                 : 0;
  EXPECT_EQ(expected, result) << ::testing::PrintToString(commands);
  // A fault on every frame costs its waits for each frame the call sends.
  const int64_t frames = fault.everyFrame ? phase.framesWithLineDown : 1;
  // (less a few milliseconds: the library's deadline and this clock tick apart)
  EXPECT_GE(took + 20, fault.atLeastMs * frames) << ::testing::PrintToString(commands);
  EXPECT_LE(took, (fault.atMostMs - kSlackMs) * frames + kSlackMs) << ::testing::PrintToString(commands);
  ExpectNothingExecutedTwice("the faulted call");

  // What the printer did is what the library reports (after a lost answer too).
  ExpectTheLibrarySeesThePrinter("after the fault");

  if (fault.outcome == Outcome::kNotExecuted || fault.outcome == Outcome::kRefused) {
    // The fault gone, the call again is carried out, once.
    client_->Command("clear-log");
    EXPECT_EQ(1, CallPhase(phase.phase)) << ::testing::PrintToString(client_->Command("commands"));
    ExpectNothingExecutedTwice("the second try");
    ExpectTheLibrarySeesThePrinter("after the second try");
  }
}

INSTANTIATE_TEST_SUITE_P(Sale, FaultMatrixTest, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
