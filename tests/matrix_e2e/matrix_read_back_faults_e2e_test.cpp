// A read of the read-back that follows a command the dot-matrix printer carried out fails (the
// printer refuses it): the caller gets the command's own result, 0, the command went to the
// printer once and is not sent again, and the reads after the failed one are not made.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "matrix_e2e_fixture.h"
#include "records/device_snapshot.h"

namespace {

using matrix_e2e::MatrixPrinterTest;

const std::string kEsc = "\x1B";

class MatrixReadBackFaultTest : public MatrixPrinterTest {};

// The R-4200 closing with a card method programmed: its first mark is 'S'. The closing's
// read-back ends with the transaction pages; the printer refuses the first page (twice: the
// same refusal twice in a row is the answer). The closing stays the caller's success, so the
// closing is not sent again with the card mark 'N'.
TEST_F(MatrixReadBackFaultTest, ARefusedTransactionPageAfterTheClosingLeavesTheClosingsSuccess) {
  Control("family 4200");
  Control("card-method 3 on");
  driver_->isModel6400 = 0;
  driver_->replyFields.extendedStatus = 1;
  PaymentMethodTable& methods = Block().parameterSet.paymentMethods;
  methods.Add("DINHEIRO", 1);
  methods.Add("CHEQUE", 4);
  methods.Add("CARTAO", 2);
  ASSERT_EQ(0, driver_->OpenReceipt());
  ASSERT_EQ(0, driver_->SellItem("1,000", "7891000200202", "5,00", "UN", "F", "FEIJAO 1KG", 0));
  ASSERT_EQ(0, driver_->RegisterPayment(3, "5,00", ""));
  Control("clear-log");
  Control("refuse-command 2 28W ERRO-COMANDO NAO PERMITIDO");

  EXPECT_EQ(0, driver_->EndDocument("OBRIGADO", 0) & 0xFFFF);
  const std::vector<std::string> expected = {
      // the closing: card mark 'S', no additional receipt 'N', one line (normal spacing '0')
      kEsc + ".12" + "S" + "N" + "0" + "OBRIGADO                                " + "}",
      // its read-back: the status, the totals, then the first transaction page, refused twice
      kEsc + ".28}", kEsc + ".27F}", kEsc + ".272}", kEsc + ".273}", kEsc + ".274}", kEsc + ".28W} (refused)",
      kEsc + ".28W} (refused)"};
  EXPECT_EQ(expected, Commands());
  std::map<std::string, std::string> state = State();
  EXPECT_EQ("none", state["document"]);
  EXPECT_EQ(0, +driver_->linkB->statusCode);
  EXPECT_EQ(0, +host_->StatusArea().PrinterCode);
}

// Other accepted commands whose read-back reads: a read refused (or unanswered) until its
// attempts are spent ends the plan and marks the link trouble, and the command's success
// reaches the caller. A refused read of three attempts is written six times (each attempt: the
// refusal, then the same refusal again as the answer). Native only: under Wine the closing
// above walks the same path.
enum Step { kOpen, kItem, kDiscount, kSurcharge, kPayment, kCancelReceipt };

struct ReadBackFault {
  const char* name;
  int before;  // the steps kOpen.. done first
  Step step;
  const char* control;                // the fault, aimed at the read
  std::vector<std::string> commands;  // on the line, without their ESC
};

void PrintTo(const ReadBackFault& f, std::ostream* os) {
  *os << f.name;
}

const std::string kRefused = " (refused)";

const ReadBackFault kReadBackFaults[] = {
    // the opening: the fiscal-date register of the counter read, three attempts
    {"Open",
     0,
     kOpen,
     "refuse-command 6 271",
     {".17                    }", ".271}" + kRefused, ".271}" + kRefused, ".271}" + kRefused,
      ".271}" + kRefused, ".271}" + kRefused, ".271}" + kRefused}},
    // the item discount: the ISS register first, three attempts
    {"ItemDiscount",
     2,
     kDiscount,
     "refuse-command 6 272",
     {".02"
      "0000"
      "000000000050}",
      ".272}" + kRefused, ".272}" + kRefused, ".272}" + kRefused, ".272}" + kRefused, ".272}" + kRefused,
      ".272}" + kRefused}},
    // the item discount's ISS register unanswered: three attempts, each waits for its reply
    {"ItemDiscountUnanswered",
     2,
     kDiscount,
     "silence 3 27",
     {".02"
      "0000"
      "000000000050}",
      ".272} (silent)", ".272} (silent)", ".272} (silent)"}},
    // the subtotal surcharge: its full read, up to the first register of the rates' totals
    {"Surcharge",
     3,
     kSurcharge,
     "refuse-command 2 276",
     {".1151"
      "0000"
      "00000000100"
      "S}",
      ".28}", ".271}", ".273}", ".274}", ".276}" + kRefused, ".276}" + kRefused}},
    // the payment: the status, the fiscal-date register, then the ICMS totals
    {"Payment",
     4,
     kPayment,
     "refuse-command 2 273",
     {".10"
      "01"
      "000000000300}",
      ".28}", ".271}", ".273}" + kRefused, ".273}" + kRefused}},
    // the receipt's cancellation: its full read from the status, three attempts; nothing is paid
    // or closed on the caller's behalf
    {"ReceiptCancellation",
     4,
     kCancelReceipt,
     "refuse-command 6 28",
     {".05}", ".28}" + kRefused, ".28}" + kRefused, ".28}" + kRefused, ".28}" + kRefused, ".28}" + kRefused,
      ".28}" + kRefused}},
};

class MatrixReadBackFaultTableTest : public MatrixPrinterTest,
                                     public ::testing::WithParamInterface<ReadBackFault> {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the table runs natively";
#endif
    MatrixPrinterTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    driver_->isModel6400 = 1;
  }

  int32_t Run(Step step) {
    switch (step) {
      case kOpen:
        return driver_->OpenReceipt();
      case kItem:
        return driver_->SellItem("1,000", "7891000200202", "5,00", "UN", "F", "FEIJAO 1KG", 0);
      case kDiscount:
        return driver_->ApplyItemDiscount("0,50", "");
      case kSurcharge:
        return driver_->ApplySubtotalSurcharge("1,00");
      case kPayment:
        return driver_->RegisterPayment(1, "3,00", "");
      case kCancelReceipt:
        return driver_->CancelDocument();
    }
    return -1;
  }
};

TEST_P(MatrixReadBackFaultTableTest, ARefusedReadLeavesTheAcceptedCommandsSuccess) {
  const ReadBackFault& f = GetParam();
  for (int n = 0; n < f.before; ++n) ASSERT_EQ(0, Run(static_cast<Step>(n))) << n;
  ShortReplyWaits(1000);
  Control("clear-log");
  Control(f.control);

  EXPECT_EQ(0, Run(f.step) & 0xFFFF);
  std::vector<std::string> expected;
  for (const std::string& c : f.commands) expected.push_back(kEsc + c);
  EXPECT_EQ(expected, Commands());
  EXPECT_EQ(1, +driver_->linkTrouble);
}

INSTANTIATE_TEST_SUITE_P(ReadBack, MatrixReadBackFaultTableTest, ::testing::ValuesIn(kReadBackFaults),
                         [](const ::testing::TestParamInfo<ReadBackFault>& info) { return info.param.name; });

}  // namespace
