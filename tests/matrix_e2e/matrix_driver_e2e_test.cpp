// The dot-matrix driver against the emulated dot-matrix printer on a pseudo-terminal: a command
// written through the TX/RX thread reaches the printer byte for byte, the printer's replies of
// each kind are taken as the link takes them, the counted send neither books a command twice
// after a lost reply nor leaves one unexecuted after a refusal, caller texts arrive verbatim, and
// a block transfer writes the reading file from the printer's blocks.
#include "matrix_e2e/matrix_e2e_fixture.h"

namespace {

using matrix_e2e::Unescaped;

// The item of these tests: code (13), quantity 1,000 (7), price 5,00 (9), total 5,00 (12), a
// description of 24 characters, tax "F  ".
const std::string kItem = std::string("\x1B.01") + "7891000200202" + "0001000" + "000000500" +
                          "000000000500" + "50%s OFF FEIJAO 1KG     " + "F  " + "}";

// The printer's item and command counts from its state.
class MatrixDriverEndToEndTest : public matrix_e2e::MatrixPrinterTest {
 protected:
  int ItemCount() {
    return std::stoi(State()["items"]);
  }
  uint32_t CommandCount() {
    return static_cast<uint32_t>(std::stoul(State()["count"]));
  }
};

TEST_F(MatrixDriverEndToEndTest, ACommandReachesThePrinterByteForByteAndItsReplyIsTaken) {
  EXPECT_EQ(0, driver_->SendExpect(1, "\x1B.17%20s}", ""));
  // Accepted as the receipt opening (operation 1): its counters are read back.
  EXPECT_EQ((std::vector<std::string>{"\x1B.17                    }", "\x1B.271}", "\x1B.28}"}), Commands());
  EXPECT_EQ("receipt", State()["document"]);
  EXPECT_EQ(CommandCount(), driver_->printerCommandCount);
  // The status read is a reply of its own kind, with the printer's count.
  EXPECT_EQ(0, driver_->Send("%s", "\x1B.28}"));
  EXPECT_EQ(CommandCount(), driver_->printerCommandCount);
}

TEST_F(MatrixDriverEndToEndTest, RefusalsAndBusyAnswersAsTheLinkTakesThem) {
  // Not open: the printer refuses the item twice with the same message, which answers it.
  EXPECT_NE(0, driver_->Send("%s", kItem.c_str()));
  EXPECT_EQ((std::vector<std::string>{kItem + " (refused)", kItem + " (refused)"}), Commands());
  Control("clear-log");
  // Busy printing: the command is not written again and gets no answer.
  Control("busy 1");
  driver_->Current()->nextReplyTimeout = 2000;
  EXPECT_EQ(402, driver_->Send("%s", "\x1B.17}"));
  EXPECT_EQ((std::vector<std::string>{"\x1B.17} (busy)"}), Commands());
  EXPECT_EQ("none", State()["document"]);
}

TEST_F(MatrixDriverEndToEndTest, ALostReplyIsNotSentAgainAndARefusedCommandIsSentOnceMore) {
  ASSERT_EQ(0, driver_->Send("%s", "\x1B.17}"));
  ASSERT_EQ(0, driver_->Send("%s", "\x1B.28}"));
  // Executed, its reply lost: the status read shows it counted, it is not sent again.
  Control("clear-log");
  Control("lose 1");
  driver_->Current()->nextReplyTimeout = 1500;
  driver_->SendChecked(2, kItem.c_str());
  EXPECT_EQ(1, ItemCount());
  EXPECT_EQ((std::vector<std::string>{kItem + " (lost)", "\x1B.28}"}), Commands());
  EXPECT_EQ(CommandCount(), driver_->printerCommandCount);

  // Refused once (not executed): sent again exactly once.
  Control("clear-log");
  Control("refuse 1 01 ERRO-COMANDO NAO PERMITIDO");
  EXPECT_EQ(0, driver_->SendChecked(2, kItem.c_str()));
  EXPECT_EQ(2, ItemCount());
  EXPECT_EQ((std::vector<std::string>{kItem + " (refused)", "\x1B.28}", kItem}), Commands());
}

TEST_F(MatrixDriverEndToEndTest, ADescriptionWithAFormatDirectiveArrivesVerbatim) {
  ASSERT_EQ(0, driver_->Send("%s", "\x1B.17}"));
  EXPECT_EQ(0, driver_->SendChecked(2, kItem.c_str()));
  ASSERT_EQ(1, ItemCount());
  // item-1 TOTAL DISCOUNT CANCELLED TAX CODE DESCRIPTION
  std::istringstream item(State()["item-1"]);
  std::string total, discount, cancelled, tax, code;
  item >> total >> discount >> cancelled >> tax >> code;
  std::string description;
  std::getline(item, description);
  EXPECT_EQ("50%s OFF FEIJAO 1KG     ", Unescaped(description.substr(1)).substr(0, 24));
  EXPECT_EQ(kItem, Commands().back());
}

TEST_F(MatrixDriverEndToEndTest, ABlockTransferWritesTheReadingFileFromThePrintersBlocks) {
  for (const char* line : {"     LEITURA X", "TOTAL GERAL   10,00", "  FIM"})
    Control(std::string("reading-line ") + line);
  Control("repeat-block 2");
  const std::string path = root_.Path("LEITURA.TXT");
  EXPECT_EQ(0, driver_->ReadToFile(0, path.c_str(), 3, 15, "\x1B.13#}"));
  EXPECT_EQ("     LEITURA X\r\nTOTAL GERAL   10,00\r\n  FIM\r\n", testlib::ReadWholeFile(path));
  const std::vector<std::string> commands = Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ("\x1B.13#}", commands[0]);
  for (size_t i = 1; i < commands.size(); ++i) EXPECT_EQ("\x1B.++}", commands[i]) << i;

  // An ask answered "no data yet": the next ask follows and the reading completes.
  Control("clear-log");
  Control("not-ready 1");
  EXPECT_EQ(0, driver_->ReadToFile(0, path.c_str(), 3, 15, "\x1B.13#}"));
  EXPECT_EQ("     LEITURA X\r\nTOTAL GERAL   10,00\r\n  FIM\r\n", testlib::ReadWholeFile(path));

  // Busy on the reading command: the same command goes out again.
  Control("clear-log");
  Control("busy 1");
  EXPECT_EQ(0, driver_->ReadToFile(0, path.c_str(), 3, 15, "\x1B.13#}"));
  EXPECT_EQ("     LEITURA X\r\nTOTAL GERAL   10,00\r\n  FIM\r\n", testlib::ReadWholeFile(path));
  ASSERT_GE(Commands().size(), 2u);
  EXPECT_EQ("\x1B.13#} (busy)", Commands()[0]);
  EXPECT_EQ("\x1B.13#}", Commands()[1]);

  // Busy three times: the reading ends with 402 on link B.
  Control("clear-log");
  Control("busy 3");
  EXPECT_EQ(402, driver_->ReadToFile(0, path.c_str(), 3, 15, "\x1B.13#}"));
  EXPECT_EQ(402, +driver_->linkB->statusCode);
  EXPECT_EQ(3u, Commands().size());
}

}  // namespace

// A whole receipt through the driver's operations: each document command goes out as the
// printer's escape command and each accepted one is followed by the reads its operation plans.
TEST_F(MatrixDriverEndToEndTest, AReceiptGoesOutAsTheEscapeCommandsEachFollowedByItsReadBack) {
  driver_->isModel6400 = 1;
  ASSERT_EQ(0, driver_->OpenReceipt());
  ASSERT_EQ(0, driver_->SellItem("1,000", "7891000200202", "5,00", "UN", "F", "FEIJAO 1KG", 0));
  ASSERT_EQ(0, driver_->ApplyItemDiscount("0,50", ""));
  ASSERT_EQ(0, driver_->SellItem("2,000", "7891000300303", "3,00", "UN", "F", "ARROZ 5KG", 0));
  ASSERT_EQ(0, driver_->CancelItem("2"));
  ASSERT_EQ(0, driver_->ApplySubtotalSurcharge("1,00"));
  ASSERT_EQ(0, driver_->RegisterPayment(1, "3,00", ""));
  ASSERT_EQ(0, driver_->RegisterPayment(2, "2,50", ""));
  ASSERT_EQ(0, driver_->EndDocument("OBRIGADO", 0));
  const std::string esc = "\x1B";
  const std::vector<std::string> expected = {
      // opening (operation 1): the counters
      esc + ".17                    }", esc + ".271}", esc + ".28}",
      // item sale (2): nothing while no connect step ran and RFD is off
      esc + ".01" + "7891000200202" + "0001000" + "000000500" + "000000000500" + "FEIJAO 1KG              " +
          "F  }",
      // item discount (4): the ISS register, then the counters
      esc + ".02" + "0000" + "000000000050}", esc + ".272}", esc + ".271}", esc + ".28}",
      esc + ".01" + "7891000300303" + "0002000" + "000000300" + "000000000600" + "ARROZ 5KG               " +
          "F  }",
      // item cancellation (5): as the discount
      esc + ".04002}", esc + ".272}", esc + ".271}", esc + ".28}",
      // subtotal surcharge (54): the full read up to register F, without ISS in the receipt
      esc + ".1151" + "0000" + "00000000100" + "S}", esc + ".28}", esc + ".271}", esc + ".273}", esc + ".274}",
      esc + ".276}", esc + ".277}", esc + ".27F}",
      // payments (6): the status, the receipt's totals and the register of methods 1..7
      esc + ".10" + "01" + "000000000300}", esc + ".28}", esc + ".271}", esc + ".273}", esc + ".274}",
      esc + ".276}", esc + ".10" + "02" + "000000000250}", esc + ".28}", esc + ".271}", esc + ".273}",
      esc + ".274}", esc + ".276}",
      // closing (7): no additional receipt, one text line; then the status and the totals
      esc + ".12" + "N" + "0" + "OBRIGADO                                " + "}", esc + ".28}", esc + ".27F}",
      esc + ".272}", esc + ".273}", esc + ".274}"};
  EXPECT_EQ(expected, Commands());
  std::map<std::string, std::string> state = State();
  EXPECT_EQ("none", state["document"]);
  EXPECT_EQ("2", state["items"]);
  EXPECT_EQ("550", state["subtotal"]);
  EXPECT_EQ("550", state["paid"]);
  EXPECT_EQ("1 300", state["payment-1"]);
  EXPECT_EQ("2 250", state["payment-2"]);
  EXPECT_EQ("100", state["surcharges"]);
  EXPECT_EQ("50", state["discounts"]);
  EXPECT_EQ("600", state["cancellations"]);
  // Every command went out once: the printer counted nine document commands.
  EXPECT_EQ(9u, CommandCount());
  EXPECT_EQ(CommandCount(), driver_->printerCommandCount);
}

// Faults at each phase of the receipt: the operation's code, and the printer executed the
// command exactly once when the library says so (never twice), as its counter and its state show.
struct ReceiptFault {
  const char* name;
  const char* control;  // the fault, aimed at the phase's command
  int32_t code;         // the operation's result
  bool executed;        // the printer carried the command out (once)
  int writes;           // the printer read the phase's command this often
};

struct ReceiptPhase {
  const char* name;
  int steps;  // operations of the receipt done before this one
};

class MatrixReceiptFaultTest : public MatrixDriverEndToEndTest,
                               public ::testing::WithParamInterface<std::tuple<ReceiptPhase, ReceiptFault>> {
 protected:
  // The receipt's operations in their order; step n runs the n-th.
  int32_t Step(int n) {
    switch (n) {
      case 0:
        return driver_->OpenReceipt();
      case 1:
        return driver_->SellItem("1,000", "7891000200202", "5,00", "UN", "F", "FEIJAO 1KG", 0);
      case 2:
        return driver_->ApplyItemDiscount("0,50", "");
      case 3:
        return driver_->CancelItem("1");
      case 4:
        return driver_->SellItem("2,000", "7891000300303", "3,00", "UN", "F", "ARROZ 5KG", 0);
      case 5:
        return driver_->ApplySubtotalSurcharge("1,00");
      case 6:
        return driver_->RegisterPayment(1, "7,00", "");
      default:
        return driver_->EndDocument("OBRIGADO", 0);
    }
  }
};

TEST_P(MatrixReceiptFaultTest, TheCodeAndTheCommandExecutedAtMostOnce) {
  const ReceiptPhase phase = std::get<0>(GetParam());
  const ReceiptFault fault = std::get<1>(GetParam());
  driver_->isModel6400 = 1;
  for (int n = 0; n < phase.steps; ++n) ASSERT_EQ(0, Step(n)) << n;
  const uint32_t before = CommandCount();
  Control("clear-log");
  driver_->linkA->defaultReplyTimeout = 1500;
  driver_->linkB->defaultReplyTimeout = 1500;
  driver_->linkA->nextReplyTimeout = 1500;
  driver_->linkB->nextReplyTimeout = 1500;
  Control(fault.control);
  const int32_t code = Step(phase.steps) & 0xFFFF;
  Control("plug");
  EXPECT_EQ(fault.code, code);
  EXPECT_EQ(before + (fault.executed ? 1u : 0u), CommandCount());
  // The phase's command went out again only when the printer had not carried it out.
  // (While the cable is out the printer reads nothing at all.)
  const std::vector<std::string> commands = Commands();
  int sent = 0;
  for (const std::string& c : commands)
    if (c.compare(0, 4, commands[0].substr(0, 4)) == 0) ++sent;
  EXPECT_EQ(fault.writes, sent);
  // The driver and the printer agree again afterwards: the next step goes through.
  if (phase.steps < 7 && fault.executed) {
    driver_->linkA->defaultReplyTimeout = 12000;
    driver_->linkB->defaultReplyTimeout = 12000;
    EXPECT_EQ(0, Step(phase.steps + 1) & 0xFFFF);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Receipt, MatrixReceiptFaultTest,
    ::testing::Combine(::testing::Values(ReceiptPhase{"Item", 1}, ReceiptPhase{"ItemDiscount", 2},
                                         ReceiptPhase{"ItemCancellation", 3}, ReceiptPhase{"Surcharge", 5},
                                         ReceiptPhase{"Payment", 6}, ReceiptPhase{"Close", 7}),
                       ::testing::Values(ReceiptFault{"LostReply", "lose 1", 402, true, 1},
                                         ReceiptFault{"NoReply", "silence 1", 0, true, 2},
                                         ReceiptFault{"Busy", "busy 1", 0, true, 2},
                                         ReceiptFault{"Refusal", "refuse 1", 0, true, 2},
                                         ReceiptFault{"PulledCable", "pull", 402, false, 0})),
    [](const ::testing::TestParamInfo<std::tuple<ReceiptPhase, ReceiptFault>>& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// What these printers do not offer and what cannot be sent: nothing goes on the line.
TEST_F(MatrixDriverEndToEndTest, AnItemNumberAboveNineHundredNinetyNineAndTheFunctionsNotOfferedSendNothing) {
  ASSERT_EQ(0, driver_->OpenReceipt());
  Control("clear-log");
  // Never cut to three digits (item 000 or 100 would be cancelled): the item is invalid.
  EXPECT_EQ(6, driver_->CancelItem("1000") & 0xFFFF);
  EXPECT_EQ(6, +driver_->linkB->statusCode);
  EXPECT_EQ(5, +driver_->linkB->pendingCommand);
  // Not offered: 414 recorded under the operation's own number.
  EXPECT_EQ(414, driver_->ApplyItemSurcharge("1,00", "") & 0xFFFF);
  EXPECT_EQ(3, +driver_->linkB->pendingCommand);
  EXPECT_EQ(414, driver_->ChangePrinterSettings(0, 0, 0, 0, 0, 0) & 0xFFFF);
  EXPECT_EQ(67, +driver_->linkB->pendingCommand);
  EXPECT_EQ(414, +driver_->linkB->statusCode);
  EXPECT_TRUE(Commands().empty());
}
