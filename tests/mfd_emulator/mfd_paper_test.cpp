// The emulated MFD printer's paper: a receipt with its items, adjustments, payments, change and
// message; refused commands print nothing; a reading on paper and one sent over the line; the
// paper through the control channel.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/mfd_control.h"
#include "emulator/mfd_paper.h"
#include "emulator/mfd_printer.h"

namespace {

using emulator::Bytes;
using emulator::MfdPrinter;

// Runs one command body ('*', two digits, fields) on the printer; true when it was accepted.
bool Send(MfdPrinter& printer, const std::string& body) {
  // The printer is called directly, with no framing, checksum or ACK. A command may give several
  // replies, and the last one carries the verdict.
  std::vector<Bytes> replies = printer.Execute(Bytes(body.begin(), body.end()));
  // The header's kind byte: '+' accepted, '-' refused.
  return !replies.empty() && replies.back().size() > 3 && replies.back()[3] == '+';
}

// Needs a printer with no receipt open and leaves the receipt closed. A refused command is
// reported but does not stop the rest, so the returned lines may then be incomplete.
std::vector<std::string> Sale(MfdPrinter& printer) {
  // Command 04 names no item and so falls on the last one sold: 10% of 9,74 gives 0,97. Command 55
  // takes 1,00 off the whole receipt. The two bytes before OBRIGADO do not appear on paper.
  const char* const commands[] = {
      "*12|12345678909||",
      "*01",
      "*02|2|7891234567895|15,90||T18,00%|CAFE TORRADO 500G",
      "*02|0,750|2000000000017|12,99||T07,00%|PAO FRANCES",
      "*04|10,00%|",
      "*55|1,00",
      "*06|01|20,00|",
      "*06|02|30,00|CARTAO 1234",
      "*07|\x16@OBRIGADO\nVOLTE SEMPRE|2",
  };
  for (const char* c : commands) EXPECT_TRUE(Send(printer, c)) << c;
  return printer.Paper().Lines();
}

TEST(MfdPaperTest, AReceiptPrintsItsItemsAdjustmentsPaymentsChangeAndMessage) {
  MfdPrinter printer;
  const std::vector<std::string> lines = Sale(printer);
  // The sums behind the lines: 2 x 15,90 = 31,80 and 0,750 x 12,99 = 9,7425, printed as 9,74. Less
  // 0,97 the subtotal is 40,57, less 1,00 the total is 39,57, and the 50,00 paid leaves 10,43 of
  // change. Accented letters are single bytes, so a line's size is also its width in columns;
  // "C\xD3" is cut off from "DIGO" because D is a hex digit.
  const std::vector<std::string> expected = {
      "================================================",
      "            LIAISON IF QM EMULADA 1",
      "",  // the printer's clock and the COO, checked below
      "------------------------------------------------",
      "                  CUPOM FISCAL",
      "CCF:000001",
      "CPF/CNPJ consumidor: 12345678909",
      "ITEM C\xD3" "DIGO        DESCRI\xC7\xC3O",
      "QTD. x UNIT\xC1RIO                ST       VALOR R$",
      "------------------------------------------------",
      "001 7891234567895 CAFE TORRADO 500G",
      "    2 x 15,90   T18,00%                    31,80",
      "002 2000000000017 PAO FRANCES",
      "    0,750 x 12,99   T07,00%                 9,74",
      "    desconto item 10,00%                   -0,97",
      "------------------------------------------------",
      "SUBTOTAL R$                                40,57",
      "DESCONTO R$                                -1,00",
      "TOTAL R$                                   39,57",
      "Dinheiro                                   20,00",
      "Cartao                                     30,00",
      "  CARTAO 1234",
      "TROCO R$                                   10,43",
      "------------------------------------------------",
      "OBRIGADO",
      "VOLTE SEMPRE",
      "------------------------------------------------",
      "FAB: EM010000000000000001               CRZ:0001",
      "",
  };
  // Fatal on a mismatch, because the loop below indexes both lists by the same number.
  ASSERT_EQ(expected.size(), lines.size()) << printer.Paper().Text();
  for (size_t i = 0; i < expected.size(); ++i) {
    if (i == 2) continue;
    EXPECT_EQ(expected[i], lines[i]) << "line " << i;
  }
  // The length is settled first, since substr(38) throws on a line shorter than that. The COO
  // field fills the last ten of the 48 columns; of the date, which changes from run to run, only
  // the separators are checked.
  ASSERT_EQ(48u, lines[2].size());
  EXPECT_EQ("COO:000001", lines[2].substr(38));
  EXPECT_EQ('/', lines[2][2]);
  EXPECT_EQ('/', lines[2][5]);
  // Every line fits the paper; the text ends each line with CR LF.
  for (const std::string& line : lines) EXPECT_LE(line.size(), emulator::kMfdPaperColumns) << line;
  // 24 is the size of both lines with their ends: 8 + 2 and 12 + 2.
  EXPECT_EQ("OBRIGADO\r\nVOLTE SEMPRE\r\n", printer.Paper().Text().substr(printer.Paper().Text().find("OBRIGADO"), 24));
}

TEST(MfdPaperTest, RefusedCommandsPrintNothing) {
  MfdPrinter printer;
  EXPECT_FALSE(Send(printer, "*02|1|001|1,00||F1|SEM CUPOM"));  // no receipt open
  EXPECT_FALSE(Send(printer, "*06|01|1,00|"));
  EXPECT_FALSE(Send(printer, "*07|FIM|2"));
  EXPECT_TRUE(printer.Paper().Lines().empty()) << printer.Paper().Text();
  ASSERT_TRUE(Send(printer, "*01"));
  // Opening a receipt already prints its heading, so from here on a refusal is shown by an
  // unchanged line count and not by empty paper.
  const size_t opened = printer.Paper().Lines().size();
  // The receipt is open now, so this refusal comes from the rate, which the printer does not have.
  EXPECT_FALSE(Send(printer, "*02|1|001|1,00||T99,00%|TAXA QUE NAO HA"));
  EXPECT_FALSE(Send(printer, "*07|FIM|2"));  // nothing paid yet
  EXPECT_EQ(opened, printer.Paper().Lines().size()) << printer.Paper().Text();
}

TEST(MfdPaperTest, AReadingGoesOnPaperUnlessItIsSentOverTheLine) {
  MfdPrinter printer;
  Sale(printer);
  // Takes the receipt off the paper, so that position 0 below is the start of the reading.
  printer.MutablePaper().Clear();
  ASSERT_TRUE(Send(printer, "*15"));
  const std::string paper = printer.Paper().Text();
  // A reading has the printer's name at the left margin, where a receipt centres it.
  EXPECT_EQ(0u, paper.find("================================================\r\n"
                           "LIAISON IF QM EMULADA 1"))
      << paper;
  EXPECT_NE(std::string::npos, paper.find("\r\nLEITURA X\r\n")) << paper;
  // The grand total is gross: 31,80 + 9,74 = 41,54, with neither the item discount nor the receipt
  // discount taken off. The line ends on both sides make the match a whole line.
  EXPECT_NE(std::string::npos, paper.find("\r\nGRANDE TOTAL: 41,54\r\n")) << paper;
  printer.MutablePaper().Clear();
  ASSERT_TRUE(Send(printer, "*15|TXT"));
  EXPECT_TRUE(printer.Paper().Lines().empty()) << printer.Paper().Text();
}

// The cases cover padding of the cents, the dot at each group of three digits, and -97, whose
// whole part is zero and so cannot carry the sign by itself.
TEST(MfdPaperTest, AmountsAsThePrinterWritesThem) {
  const struct {
    int64_t cents;
    const char* text;
  } cases[] = {{0, "0,00"}, {5, "0,05"}, {-97, "-0,97"}, {123456, "1.234,56"}, {100000000, "1.000.000,00"}};
  for (const auto& c : cases) EXPECT_EQ(c.text, emulator::MfdPaperAmount(c.cents)) << c.cents;
}

TEST(MfdPaperTest, TheControlChannelReadsAndClearsThePaper) {
  // The pseudo-terminal is never opened nor the wire started: commands go straight to the printer
  // and to Execute, so the control directory need not exist.
  emulator::PtyPort pty;
  emulator::MfdWire wire(&pty);
  emulator::MfdControlServer server(&wire, "/nonexistent-control-directory");
  wire.WithPrinter([](MfdPrinter& p) {
    Send(p, "*01");
    // The percent sign in the name is there to be escaped in the reply, where it comes back as
    // %25.
    Send(p, "*02|1|001|1,00||F1|ITEM A%");
    return 0;
  });
  const std::string reply = server.Execute("paper");
  // The channel ends paper lines with a bare LF, unlike the CR LF of Text().
  EXPECT_EQ(0u, reply.find("ok\n================================================\n")) << reply;
  // '%' and the bytes outside 0x20..0x7E are written as %XX, as in the command log.
  EXPECT_NE(std::string::npos, reply.find("\n001 001 ITEM A%25\n")) << reply;
  // Clearing works while the receipt is still open, and empty paper then reads as the bare ok
  // line.
  EXPECT_EQ("ok\n", server.Execute("clear-paper"));
  EXPECT_EQ("ok\n", server.Execute("paper"));
}

}  // namespace
#endif
