// The dot-matrix transaction pages and the payment records built from them or from the sale.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "matrix_replies_fixture.h"
#include "protocol/matrix_fixture.h"
#include "protocol/matrix_reply_classes.h"
#include "protocol/matrix_transaction_records.h"

using namespace matrixreplies;

namespace {

// One 32-character entry: COO, method, 12 filler characters, the 12-digit amount, the letter bit.
std::string Entry(const char* coo, const char* method, const char* amount, char kindBit) {
  // Offsets within the entry: COO 0..3, method 4..5, filler 6..17, amount 18..29, letter bit 30,
  // blank 31.
  std::string e = std::string(coo) + method + "            " + amount + kindBit + " ";
  // A wrong width would shift every entry after this one on the page, so it is caught here.
  EXPECT_EQ(e.size(), 32u);
  return e;
}

// Entry i starts at at + 32 * i: with the default 3, the three entries of a full page start at 3,
// 35 and 67. The rest stays blank, which the reader must not take for an entry.
std::string Page(const char* head, const std::vector<std::string>& entries, int at = 3) {
  std::string r = Reply(head, {}, ' ');
  for (size_t i = 0; i < entries.size(); ++i) r.replace(at + 32 * i, 32, entries[i]);
  return r;
}

class MatrixTransactionTest : public ::testing::Test, public RepliesTest {
 protected:
  // Matches the COO used by most entries. Only entries with the number of the current document are
  // stored, so without this the table would stay empty.
  MatrixTransactionTest() { std::strcpy(sale.lastReceiptNumber, "4321"); }
  void Read(const std::string& reply) {
    // The reply is classified first and its kind handed over, so these tests cover the classifier
    // and the reader together.
    ReadMatrixTransaction(host, fields, ClassifyMatrixReply(reply.c_str()), reply.c_str());
  }
  // Records are 33 characters packed without separators: 2 + 13 + 4 + 4 + 3 + 1 + 2 + 4. The
  // explicit length is needed because no terminator divides them and unused slots hold NULs.
  std::string Record(int i) { return std::string(fields.paymentRecordsText + 33 * i, 33); }
  bool SlotEmpty(int i) { return Record(i) == std::string(33, '\0'); }
  char* Voucher() { return sale.voucherArea; }
  // One mark per payment method, indexed from 0: Marks()[3] belongs to method 04.
  char* Marks() { return sale.voucherArea + 30; }
};

// The 12-digit amount gains a leading zero to fill 13 places, and letter bit '1' becomes 'C'. With
// no pending voucher the counts stay "0000" in the record, although transactionCounters already
// reads "0101".
TEST_F(MatrixTransactionTest, AnEntryOfTheCurrentDocumentBecomesARecord) {
  Read(Page(".+w", {Entry("4321", "03", "000000012345", '1')}));
  EXPECT_EQ(Record(0),
            "03"
            "0000000012345"
            "0000"
            "0001"
            "000"
            "C"
            "00"
            "4321");
  EXPECT_TRUE(SlotEmpty(1));
  EXPECT_EQ(fields.transactionsSeen, 1);
  EXPECT_STREQ(fields.transactionCounters, "0101");
}

// Only the entry whose method equals the one in the voucher area takes the counts and marks.
// Letter bit '0' becomes 'D' here.
TEST_F(MatrixTransactionTest, ThePendingVouchersMethodTakesTheCountsAndMarks) {
  std::memcpy(Voucher(), "  0000030", 9);  // method 03 at 6..7
  Read(Page(".+w", {Entry("4321", "03", "000000012345", '0')}));
  EXPECT_EQ(Record(0),
            "03"
            "0000000012345"
            "0101"
            "0001"
            "100"
            "D"
            "00"
            "4321");
  Voucher()[0] = '}';  // after a second copy
  Voucher()[1] = '{';  // and a reprint
  // A ".+w" page starts the table again at slot 0, so the new record replaces the first. '}'
  // raises the first mark digit from 1 to 2 and '{' sets the second to 1: "100" becomes "210".
  Read(Page(".+w", {Entry("4321", "03", "000000012345", '1')}));
  EXPECT_EQ(Record(0),
            "03"
            "0000000012345"
            "0101"
            "0001"
            "210"
            "C"
            "00"
            "4321");
}

// On this page the entries start at 15 instead of 3. The counts at 9 and 13 are "00" and "03" and
// come out as "0103", so a count of 00 is taken as 01.
TEST_F(MatrixTransactionTest, TheCopyPageCarriesItsCountsBeforeTheEntries) {
  std::memcpy(Voucher(), "}-0000040", 9);
  std::string page = Page(".+c", {Entry("4321", "04", "000000000100", '1')}, 15);
  page.replace(9, 2, "00");
  page.replace(13, 2, "03");
  Read(page);
  EXPECT_STREQ(fields.transactionCounters, "0103");
  EXPECT_EQ(Record(0),
            "04"
            "0000000000100"
            "0103"
            "0001"
            "200"
            "C"
            "00"
            "4321");
}

// The count covers every entry on the page, while storage depends on the COO: two are seen and
// slot 0 stays empty.
TEST_F(MatrixTransactionTest, EntriesOfAnotherDocumentAreCountedNotStored) {
  Read(Page(".+w", {Entry("9999", "01", "000000000100", '1'), Entry("9998", "02", "000000000200", '1')}));
  EXPECT_EQ(fields.transactionsSeen, 2);
  EXPECT_TRUE(SlotEmpty(0));
}

TEST_F(MatrixTransactionTest, NothingIsWrittenPastTheTwelveSlots) {
  // Occupies slots 0..10, so only index 11 is free and just the first of the three entries on the
  // page fits.
  for (int i = 0; i < 11; ++i) std::memset(fields.paymentRecordsText + 33 * i, 'X', 33);
  const std::string entry = Entry("4321", "05", "000000000500", '1');
  Read(Page(".+x", {entry, entry, entry}));
  EXPECT_EQ(Record(11),
            "05"
            "0000000000500"
            "0000"
            "0001"
            "000"
            "C"
            "00"
            "4321");
  EXPECT_TRUE(SlotEmpty(12));
  // Counting stops together with storing: the two entries that found no slot are not counted.
  EXPECT_EQ(fields.transactionsSeen, 1);
  // All twelve full: a page changes nothing.
  const std::string before(fields.paymentRecordsText, sizeof fields.paymentRecordsText);
  // Set back to 0 so that the final check shows that the full table stopped this page from
  // counting at all.
  fields.transactionsSeen = 0;
  Read(Page(".+y", {entry, entry, entry}));
  EXPECT_EQ(std::string(fields.paymentRecordsText, sizeof fields.paymentRecordsText), before);
  EXPECT_EQ(fields.transactionsSeen, 0);
}

// The digits at 26 and 28 form the high and low half of one byte: '1' and '5' give 0x15. The
// seeded text proves that the record table is not touched.
TEST_F(MatrixTransactionTest, TheCodePageSetsTheTransactionCodeOnly) {
  std::strcpy(fields.paymentRecordsText, "KEEP");
  std::string page = Reply(".+B", {{26, "1"}, {28, "5"}}, ' ');
  Read(page);
  EXPECT_EQ(fields.transactionCode, 0x15);
  EXPECT_STREQ(fields.paymentRecordsText, "KEEP");
}

// The shape of a reply cannot tell this page from register 27, so the command that was sent
// decides. Only kind 27 with the 28C request turns into 282; other kinds and commands pass
// unchanged.
TEST_F(MatrixTransactionTest, AnUpperCaseCPageAnsweringItsRequestIsNoRegister27) {
  EXPECT_EQ(MatrixReplyKindForCommand(27, "\x1B.28C}"), 282);
  EXPECT_EQ(MatrixReplyKindForCommand(27, "\x1B.271}"), 27);
  EXPECT_EQ(MatrixReplyKindForCommand(29, "\x1B.28C}"), 29);
  EXPECT_EQ(MatrixReplyKindForCommand(27, "\x1B."), 27);
  // The page has register 27's shape ('C' at 2, '}' at 127) and '1' at 6.
  std::string page = Page(".+C", {Entry("4321", "02", "000000000900", '1')});
  // Establishes the premise: by shape alone the page is a register 27. The '1' at 6 is the last
  // COO digit, since the entry starts at 3 and "4321" fills 3..6. If this failed, the checks below
  // would prove nothing.
  ASSERT_EQ(ClassifyMatrixReply(page.c_str()), 27);
  const CountersRecord before = Block().counters;
  ReadMatrixDataReply(host, fields, MatrixReplyKindForCommand(ClassifyMatrixReply(page.c_str()), "\x1B.28C}"),
                      &page[0]);
  // Taken as a register, the page would have overwritten the counters, so the whole record is
  // compared.
  EXPECT_EQ(std::memcmp(&before, &Block().counters, sizeof before), 0);
  EXPECT_EQ(Record(0),
            "02"
            "0000000000900"
            "0000"
            "0001"
            "000"
            "C"
            "00"
            "4321");
}

// Without a request function the records come from the payment slots of the sale. Slot index plus
// 1 is the method, so slots 0 and 3 give 01 and 04, and empty slots leave no gap. "5,50" becomes
// 0000000000550.
TEST_F(MatrixTransactionTest, LocalBuildFromTheSaleSlots) {
  SaleRecord& s = Block().sale;
  s.documentState = 2;
  std::strcpy(s.paymentSlots[0].amount, "10,00");
  std::strcpy(s.paymentSlots[3].amount, "5,50");
  // The mark of method 04 appears as the first digit of "100" in the second record; the unmarked
  // method 01 keeps "000".
  Marks()[3] = '1';
  EXPECT_TRUE(BuildMatrixPaymentRecords(host, fields, nullptr));
  EXPECT_EQ(Record(0),
            "01"
            "0000000001000"
            "0000"
            "0001"
            "000"
            "C"
            "00"
            "4321");
  EXPECT_EQ(Record(1),
            "04"
            "0000000000550"
            "0000"
            "0001"
            "100"
            "C"
            "00"
            "4321");
  EXPECT_TRUE(SlotEmpty(2));
  const DocumentStateRecord& d = Block().documentState;
  EXPECT_EQ(V(d.recordCount), 2);
  EXPECT_EQ(V(d.defaultRecords[0].method), 1);
  EXPECT_STREQ(d.defaultRecords[0].amount, "10,00");
  EXPECT_STREQ(fields.transactionCounters, "0000");
}

// A payment amount alone is not enough: with documentState 0 the build returns false and the
// record count stays 0.
TEST_F(MatrixTransactionTest, LocalBuildOutsideAReceiptBuildsNothing) {
  Block().sale.documentState = 0;
  std::strcpy(Block().sale.paymentSlots[0].amount, "10,00");
  EXPECT_FALSE(BuildMatrixPaymentRecords(host, fields, nullptr));
  EXPECT_EQ(V(Block().documentState.recordCount), 0);
}

// Three entries mean that another page may follow, so W is followed by X. The single entry on the
// second page ends the paging, and the total is 3 + 1 = 4.
TEST_F(MatrixTransactionTest, PrinterPagesAreAskedForUntilOneHasFewerThanThreeEntries) {
  fields.extendedStatus = 1;
  std::vector<std::string> asked;
  const std::string full =
      Page(".+w", {Entry("4321", "01", "000000000100", '1'), Entry("4321", "03", "000000000300", '1'),
                   Entry("4321", "04", "000000000400", '1')});
  const std::string last = Page(".+x", {Entry("4321", "05", "000000000500", '1')});
  // Stands in for the printer. The reply is read before the function returns, so the builder finds
  // the new records in the shared fields as soon as the call is over.
  auto request = [&](const char* command) {
    asked.push_back(command);
    Read(asked.size() == 1 ? full : last);
    return true;
  };
  EXPECT_TRUE(BuildMatrixPaymentRecords(host, fields, request));
  EXPECT_EQ(asked, (std::vector<std::string>{"\x1B.28W}", "\x1B.28X}"}));
  EXPECT_EQ(V(Block().documentState.recordCount), 4);
  EXPECT_EQ(Record(3).substr(0, 2), "05");
  // The R-6400 family asks for its own letters; a failed send ends the paging.
  driver.isModel6400 = 1;
  asked.clear();
  BuildMatrixPaymentRecords(host, fields, [&](const char* command) {
    asked.push_back(command);
    return false;
  });
  EXPECT_EQ(asked, (std::vector<std::string>{"\x1B.28C}"}));
}

// Method 02 is paid and marked in the sale but absent from the page. Its record is built locally
// and put at index 0, which moves the printer's 03 to index 1. Unlike in the local build, it
// carries counts "0101" and marks "200".
TEST_F(MatrixTransactionTest, AMarkedVoucherThePrinterDidNotListGoesInFront) {
  fields.extendedStatus = 1;
  Block().sale.documentState = 2;
  std::strcpy(Block().sale.paymentSlots[1].amount, "7,00");
  Marks()[1] = '1';
  auto request = [&](const char*) {
    Read(Page(".+w", {Entry("4321", "03", "000000000300", '1')}));
    return true;
  };
  EXPECT_TRUE(BuildMatrixPaymentRecords(host, fields, request));
  EXPECT_EQ(Record(0),
            "02"
            "0000000000700"
            "0101"
            "0001"
            "200"
            "C"
            "00"
            "4321");
  EXPECT_EQ(Record(1).substr(0, 2), "03");
  const DocumentStateRecord& d = Block().documentState;
  EXPECT_EQ(V(d.recordCount), 2);
  EXPECT_EQ(V(d.defaultRecords[0].method), 3);  // the first with digit 0
  // PaymentNameSlot takes the method counted from 0, so method 3 is asked for as 2.
  EXPECT_EQ(V(d.defaultRecords[0].nameSlot), PaymentNameSlot(2));
}

}  // namespace

// ---- through the driver's reply interpretation, on the scripted printer

namespace {

// Runs the same pages through the driver's Send, so the request and the reply meet the way they do
// in use, instead of the reader being called directly.
class MatrixRepliesThroughTheDriverTest : public testlib::MatrixDriverTest {
 protected:
  void SetUp() override {
    MatrixDriverTest::SetUp();
    // The base SetUp has to run first, because the sale state is built on the host and the driver
    // receives a pointer to it.
    sale = std::make_unique<MatrixSaleState>(*host);
    std::strcpy(sale->lastReceiptNumber, "4321");
    driver->replyFields.sale = sale.get();
  }
  void TearDown() override {
    // The driver keeps only a raw pointer to the sale, so the base teardown runs while the sale
    // still exists; releasing it first would leave that pointer dangling.
    MatrixDriverTest::TearDown();
    sale.reset();
  }
  std::unique_ptr<MatrixSaleState> sale;
};

// The driver must pass on which command it sent: the page looks like register 27, and only the
// request identifies it as a transaction page.
TEST_F(MatrixRepliesThroughTheDriverTest, TheCPageAnswersItsRequestAndNeverWritesTheCounters) {
  const std::string page = Page(".+C", {Entry("4321", "02", "000000000900", '1')});
  line.SetResponder([&page](const std::string& command) {
    if (command == "\x1B.28C}") return std::vector<std::string>{page};
    return std::vector<std::string>{};
  });
  std::strcpy(host->Snapshot()->counters.slots[kCooSlot], "000777");
  const CountersRecord before = host->Snapshot()->counters;
  ShortWait();
  EXPECT_EQ(0, driver->Send("%s", "\x1B.28C}"));
  EXPECT_EQ(std::memcmp(&before, &host->Snapshot()->counters, sizeof before), 0);
  EXPECT_EQ(std::string(driver->replyFields.paymentRecordsText, 33),
            "02"
            "0000000000900"
            "0000"
            "0001"
            "000"
            "C"
            "00"
            "4321");
}

// A genuine register 27 answer does reach the counters, in contrast to the page above. The status
// read then goes through the same driver and fills the clock and the open-document flag.
TEST_F(MatrixRepliesThroughTheDriverTest, RegisterAndStatusReadsFillTheRecords) {
  const std::string counters = Reply(".+C", {{6, "1"}, {13, "0042"}, {44, "000000098765"}});
  std::string status =
      Reply(".+", {{9, "P"}, {10, " VENDAS "}, {46, "281226"}, {52, "1430"}, {122, "NNN01"}});
  line.SetResponder([&](const std::string& command) {
    if (command == "\x1B.271}") return std::vector<std::string>{counters};
    if (command == "\x1B.28}") return std::vector<std::string>{status};
    return std::vector<std::string>{};
  });
  ShortWait();
  EXPECT_EQ(0, driver->Send("%s", "\x1B.271}"));
  EXPECT_STREQ(host->Snapshot()->counters.slots[kCooSlot], "0042");
  EXPECT_STREQ(host->Snapshot()->totals.grossSales, "");  // the test host formats no amounts
  ShortWait();
  EXPECT_EQ(0, driver->Send("%s", "\x1B.28}"));
  EXPECT_EQ(driver->replyFields.documentOpen, 1);
  EXPECT_STREQ(host->Snapshot()->clock.dateTime, "28/12/2026");
  EXPECT_EQ(driver->statusChar, 'N');
}

}  // namespace
