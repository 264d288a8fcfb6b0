// Faults at each phase of a dot-matrix receipt, the receipt's opening and its cancellation
// included: a reply lost after the printer carried the command out, no reply at all, a busy
// printer, a refusal, a pulled cable. Each gives the operation's code, the printer carries the
// command out at most once, and once the printer data are read again (as after link trouble or
// a reconnection) the records hold the printer's counters and totals, and the receipt's own
// account holds each item once: changed by the operation when it reported success, as before it
// when it failed; after an item sale, item discount or item cancellation, what the printer holds
// whatever the code. Native only (the table is long).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "matrix_e2e_fixture.h"
#include "platform/clock.h"
#include "protocol/matrix_sale_state.h"
#include "records/device_snapshot.h"

namespace {

using matrix_e2e::MatrixPrinterTest;

// The receipt's operations in their order; the cancellation (step 9) comes after the item
// cancellation in place of the rest.
enum Step {
  kOpen,
  kItem,
  kDiscount,
  kSecondItem,
  kCancelItem,
  kSurcharge,
  kFirstPayment,
  kSecondPayment,
  kClose,
  kCancelReceipt
};

struct Phase {
  const char* name;
  Step step;
  const char* command;  // the beginning of the phase's command on the line
  // Per fault (lost reply, no reply, busy, refusal, pulled cable): the code and the executions.
  int32_t codes[5];
  int executions[5];
};

struct Fault {
  const char* name;
  const char* control;  // %s: the phase command's code
  int index;            // in the phases' outcomes
};

// The document commands (sent with the printer's command count checked): a lost reply fails with 402
// although the printer carried the command out (the counts show it, so it is not sent again); no
// reply, busy and one refusal are sent once more and carried out. The opening (sent again after
// closing what is open and reading the status): a lost reply leaves the receipt open and the
// second opening refused ("ERRO-DEVE ENCERRAR", 58). The cancellation, sent once: only the
// printer's refusal is followed by paying the amount due in cash and closing; without a reply
// (lost, none, busy) the caller learns the failure (402) and nothing is paid or closed on its
// behalf: the receipt stays open in the printer (no reply, busy) or was cancelled (lost reply).
const Phase kPhases[] = {
    {"Open", kOpen, "\x1B.17", {58, 0, 0, 0, 402}, {1, 1, 1, 1, 0}},
    {"Item", kItem, "\x1B.01", {402, 0, 0, 0, 402}, {1, 1, 1, 1, 0}},
    {"ItemDiscount", kDiscount, "\x1B.02", {402, 0, 0, 0, 402}, {1, 1, 1, 1, 0}},
    {"ItemCancellation", kCancelItem, "\x1B.04", {402, 0, 0, 0, 402}, {1, 1, 1, 1, 0}},
    {"Surcharge", kSurcharge, "\x1B.11", {402, 0, 0, 0, 402}, {1, 1, 1, 1, 0}},
    {"Payment", kFirstPayment, "\x1B.10", {402, 0, 0, 0, 402}, {1, 1, 1, 1, 0}},
    {"Close", kClose, "\x1B.12", {402, 0, 0, 0, 402}, {1, 1, 1, 1, 0}},
    {"ReceiptCancellation", kCancelReceipt, "\x1B.05", {402, 402, 402, 0, 402}, {1, 0, 0, 1, 0}},
};

const Fault kFaults[] = {
    {"LostReply", "lose 1 %s", 0}, {"NoReply", "silence 1 %s", 1},
    {"Busy", "busy 1 %s", 2},      {"Refusal", "refuse 1 %s ERRO-COMANDO NAO PERMITIDO", 3},
    {"PulledCable", "pull", 4},
};

class MatrixReceiptFaultFixture : public MatrixPrinterTest {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the fault table runs natively";
#endif
    MatrixPrinterTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    driver_->isModel6400 = 1;
    // The library's time runs ten times faster: the faults' waits take a tenth.
    platform::SetTimeScale(10);
  }
  void TearDown() override {
    platform::SetTimeScale(1);
    MatrixPrinterTest::TearDown();
  }

  int32_t Run(Step step) {
    switch (step) {
      case kOpen:
        return driver_->OpenReceipt();
      case kItem:
        return driver_->SellItem("1,000", "7891000200202", "5,00", "UN", "F", "FEIJAO 1KG", 0);
      case kDiscount:
        return driver_->ApplyItemDiscount("0,50", "");
      case kSecondItem:
        return driver_->SellItem("2,000", "7891000300303", "3,00", "UN", "F", "ARROZ 5KG", 0);
      case kCancelItem:
        return driver_->CancelItem("2");
      case kSurcharge:
        return driver_->ApplySubtotalSurcharge("1,00");
      case kFirstPayment:
        return driver_->RegisterPayment(1, "3,00", "");
      case kSecondPayment:
        return driver_->RegisterPayment(2, "2,50", "");
      case kClose:
        return driver_->EndDocument("OBRIGADO", 0);
      case kCancelReceipt:
        return driver_->CancelDocument();
    }
    return -1;
  }

  // The printer's executions of the phase's command: its lines without a refusal, a busy answer
  // or silence (a lost reply was executed).
  int Executions(const std::string& begin) {
    int n = 0;
    for (const std::string& c : Commands()) {
      if (c.compare(0, begin.size(), begin) != 0) continue;
      if (c.find(" (refused)") == std::string::npos && c.find(" (busy)") == std::string::npos &&
          c.find(" (silent)") == std::string::npos)
        ++n;
    }
    return n;
  }

  // The records against the printer's state, field by field; the receipt's account against the
  // items of account (the printer's state before or after the phase).
  void ExpectRecordsEqualThePrinter(std::map<std::string, std::string>& account) {
    std::map<std::string, std::string> s = State();
    const DeviceSnapshot& b = Block();
    char text[16];
    std::snprintf(text, sizeof text, "%04d", std::stoi(s["coo"]));
    EXPECT_STREQ(text, b.counters.Slot(kCooSlot));
    std::snprintf(text, sizeof text, "%04d", std::stoi(s["ccf"]));
    EXPECT_STREQ(text, b.counters.Slot(kCcfSlot));
    EXPECT_EQ(std::stoll(s["grand-total"]), AmountTextCents(b.totals.grandTotal));
    EXPECT_EQ(std::stoll(s["gross-sales"]), AmountTextCents(b.totals.grossSales));
    EXPECT_EQ(std::stoll(s["cancellations"]), AmountTextCents(b.totals.icmsTotalizers[2]));
    EXPECT_EQ(std::stoll(s["discounts"]), AmountTextCents(b.totals.icmsTotalizers[1]));
    EXPECT_EQ(std::stoll(s["surcharges"]), AmountTextCents(b.totals.icmsTotalizers[0]));
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(std::stoll(s["payment-total-" + std::to_string(i + 1)]),
                AmountTextCents(b.totals.paymentAmounts[i]))
          << i;
    // The receipt's own account: its items, each once, with their totals and cancellations.
    if (s["document"] != "receipt") return;
    ASSERT_EQ(std::stoi(account["items"]), +b.sale.itemCount);
    for (int n = 1; n <= b.sale.itemCount; ++n) {
      std::istringstream item(account["item-" + std::to_string(n)]);
      int64_t total = 0, discount = 0;
      int cancelled = 0;
      item >> total >> discount >> cancelled;
      const SaleItem* mine = const_cast<SaleRecord&>(b.sale).Item(n);
      ASSERT_NE(nullptr, mine);
      EXPECT_EQ(total - discount, AmountTextCents(mine->total)) << n;
      EXPECT_EQ(cancelled, +mine->cancelled) << n;
    }
  }
};

class MatrixReceiptFaultRecordsTest : public MatrixReceiptFaultFixture,
                                      public ::testing::WithParamInterface<std::tuple<Phase, Fault>> {};

TEST_P(MatrixReceiptFaultRecordsTest, TheSpecifiedCodeAndTheRecordsThePrinterHolds) {
  const Phase phase = std::get<0>(GetParam());
  const Fault fault = std::get<1>(GetParam());
  const int first = phase.step == kCancelReceipt ? kSurcharge : phase.step;
  for (int n = 0; n < first; ++n) ASSERT_EQ(0, Run(static_cast<Step>(n))) << n;
  ShortReplyWaits(15000);  // 1,5 s of the printer's time
  std::map<std::string, std::string> before = State();
  Control("clear-log");
  char control[96];
  std::snprintf(control, sizeof control, fault.control, std::string(phase.command).substr(2, 2).c_str());
  Control(control);
  const int32_t code = Run(phase.step) & 0xFFFF;
  Control("plug");
  EXPECT_EQ(phase.codes[fault.index], code);
  EXPECT_EQ(phase.executions[fault.index], Executions(phase.command)) << ::testing::PrintToString(Commands());
  if (phase.step == kCancelReceipt && code != 0) {
    // A failed cancellation pays and closes nothing behind the caller's back.
    EXPECT_EQ(0, Executions("\x1B.10")) << ::testing::PrintToString(Commands());
    EXPECT_EQ(0, Executions("\x1B.12")) << ::testing::PrintToString(Commands());
  }
  std::map<std::string, std::string> after = State();
  // The printer data read again, as after link trouble or a reconnection: the registers, and
  // the receipt's account reconciled with the printer's totals. An item sale, an item discount or
  // an item cancellation without a reply stays on record, and the reconciliation books what the
  // printer carried out: the account equals the printer's whatever the code, each change once.
  const bool judged = phase.step == kItem || phase.step == kDiscount || phase.step == kCancelItem;
  EXPECT_EQ(1, driver_->ReloadPrinterData(1));
  ExpectRecordsEqualThePrinter(code == 0 || judged ? after : before);
}

// The sale goes on after a lost reply, before the device thread's poll has read the printer data
// again: the next document command reads them first, so that the account holds the lost
// command's change once, and the command that follows is booked on top of it. While the printer
// does not answer that reading the next command is not sent (402): it would take the lost one's
// place on record.
struct GoingOn {
  const char* name;
  Step lost;         // its reply lost
  const char* then;  // the printer's line before the next command
  Step next;         // sent at once after it
  int32_t nextCode;
};

const GoingOn kGoingOn[] = {
    {"DiscountAfterALostItem", kItem, "", kDiscount, 0},
    {"ItemAfterALostDiscount", kDiscount, "", kSecondItem, 0},
    {"SurchargeAfterALostCancellation", kCancelItem, "", kSurcharge, 0},
    {"DiscountWhileThePrinterIsAwayAfterALostItem", kItem, "pull", kDiscount, 402},
};

class MatrixSaleGoesOnAfterALostReplyTest : public MatrixReceiptFaultFixture,
                                            public ::testing::WithParamInterface<GoingOn> {};

TEST_P(MatrixSaleGoesOnAfterALostReplyTest, TheAccountHoldsTheLostChangeOnceAndTheNextCommand) {
  const GoingOn g = GetParam();
  for (int n = 0; n < g.lost; ++n) ASSERT_EQ(0, Run(static_cast<Step>(n))) << n;
  ShortReplyWaits(15000);
  Control("lose 1");
  EXPECT_EQ(402, Run(g.lost) & 0xFFFF);
  if (g.then[0] != '\0') Control(g.then);
  EXPECT_EQ(g.nextCode, Run(g.next) & 0xFFFF);
  Control("plug");
  std::map<std::string, std::string> after = State();
  EXPECT_EQ(1, driver_->ReloadPrinterData(1));
  ExpectRecordsEqualThePrinter(after);
}

INSTANTIATE_TEST_SUITE_P(Receipt, MatrixSaleGoesOnAfterALostReplyTest, ::testing::ValuesIn(kGoingOn),
                         [](const ::testing::TestParamInfo<GoingOn>& info) {
                           return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Receipt, MatrixReceiptFaultRecordsTest,
                         ::testing::Combine(::testing::ValuesIn(kPhases), ::testing::ValuesIn(kFaults)),
                         [](const ::testing::TestParamInfo<std::tuple<Phase, Fault>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
