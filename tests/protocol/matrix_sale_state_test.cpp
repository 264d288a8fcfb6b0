// Tests of the dot-matrix driver's sale account and its files: tduvraconnect.txt field by field,
// tvenda.txt as a copy of the SaleRecord (and the files it ignores), the item accounting and
// the reconciliation of a document command the printer executed unseen.
#include "protocol/matrix_sale_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "protocol/test_driver_host.h"
#include "records/device_record_helpers.h"
#include "testlib/temp_root.h"

namespace {

// The device formats amounts with two decimals and no grouping.
class AmountHost : public testlib::TestDriverHost {
 public:
  void FormatAmount18(const char* digits, char* output, int outputSize, int16_t length) override {
    FormatDecimal18(digits, output, outputSize, length, 2, 1, 0);
  }
  void ResetPrinterData(uint8_t all) override { resetCalls += all == 1 ? 10 : 1; }
  int32_t InitDocumentState() override {
    ++initCalls;
    return 0;
  }
  int resetCalls = 0, initCalls = 0;
};

uint16_t WordAt(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

std::string TextAt(const std::string& bytes, size_t at, size_t n) {
  std::string field = bytes.substr(at, n);
  return field.substr(0, field.find('\0'));
}

class MatrixSaleStateTest : public ::testing::Test {
 protected:
  MatrixSaleStateTest() : state(host) {
    workPath = root.Path("DUVRA\\MATRIZ");
    state.SetWorkPath(workPath.c_str());
  }
  std::string FileOf(const char* name) { return testlib::ReadWholeFile(workPath + "\\" + name); }
  SaleRecord& Sale() { return host.Snapshot()->sale; }

  testlib::TempRoot root;
  AmountHost host;
  MatrixSaleState state;
  std::string workPath;
};

TEST_F(MatrixSaleStateTest, ConnectionStateFileHoldsEachFieldAtItsOffset) {
  DeviceStatusArea& area = host.StatusArea();
  std::strcpy(area.LastReductionText, "27/12/2026 22:10:05 plus what follows");
  std::strcpy(area.lastDocumentDate, "28/12/2026");
  std::strcpy(area.lastDocumentTime, "14:59:00");
  std::strcpy(state.captureBaseAmount, "000000012345");
  std::strcpy(state.lastCommandText, "\x1b.0412}");
  std::strcpy(state.lastReceiptNumber, "000123");
  std::strcpy(state.pendingAmountText, "000000000700");
  std::strcpy(state.consumerArea, "CPF 12345678909");
  std::strcpy(state.voucherArea, "V1");
  DocumentStateRecord& document = host.Snapshot()->documentState;
  document.counts[0] = 0x0102;
  document.counts[1] = 0x0304;
  document.defaultRecords[2].method = 7;
  document.defaultRecords[0].method = 3;
  std::strcpy(host.Snapshot()->fiscalMemory.characteristicsText, "ABCD12345678XYZ");
  state.isModel6400 = 1;
  state.SaveSaleState();

  std::string file = FileOf("tduvraconnect.txt");
  ASSERT_EQ(516u, file.size());
  EXPECT_EQ("27/12/2026 22:10:05 p", file.substr(0, 21));
  EXPECT_EQ("28/12/2026", TextAt(file, 21, 11));
  EXPECT_EQ("14:59:00", TextAt(file, 32, 9));
  EXPECT_EQ("000000012345", TextAt(file, 42, 14));
  EXPECT_EQ("\x1b.0412}", TextAt(file, 56, 128));
  EXPECT_EQ("000123", TextAt(file, 184, 7));
  EXPECT_EQ(0x0102, WordAt(file, 191));
  EXPECT_EQ(0x0304, WordAt(file, 193));
  EXPECT_EQ(7, WordAt(file, 195 + 22));  // the payment record at 106: its method
  EXPECT_EQ(3, WordAt(file, 248 + 22));  // the payment record at 0
  EXPECT_EQ("000000000700", TextAt(file, 301, 14));
  EXPECT_EQ("CPF 12345678909", TextAt(file, 315, 132));
  EXPECT_EQ("V1", TextAt(file, 447, 60));
  EXPECT_EQ("12345678", file.substr(507, 8));
  EXPECT_EQ('6', file[515]);
}

// A connection-state file written byte by byte as the driver lays it out.
std::string ConnectionStateFixture() {
  std::string file(516, '\0');
  file.replace(0, 21, "26/12/2026 20:00:00 X");
  file.replace(21, 10, "28/12/2026");
  file.replace(32, 8, "09:15:30");
  file.replace(42, 12, "000000004000");
  file.replace(56, 8, "\x1b.01ABC}");
  file.replace(184, 6, "000042");
  file[191] = 0x05;  // 5, little-endian
  file[193] = 0x09;
  // The payment record at 106: method 15 (beyond the table), flag 3, state 7, a name link,
  // bytes 21, 38 and 52 set: all of it must come back harmless.
  file.replace(195, 4, "7,00");
  file[195 + 21] = 'x';
  file[195 + 22] = 15;
  file[195 + 24] = 0x44;
  file[195 + 38] = 'y';
  file[195 + 41] = 3;
  file[195 + 42] = 7;
  file[195 + 52] = 'z';
  file[248 + 22] = 4;  // the payment record at 0: method 4, kept
  file[248 + 42] = 2;
  file.replace(301, 12, "000000001500");
  file.replace(315, 4, "JOAO");
  file.replace(447, 3, "VVV");
  file.replace(507, 8, "87654321");
  file[515] = '4';
  return file;
}

TEST_F(MatrixSaleStateTest, ConnectionStateIsRestoredAndItsPaymentRecordsMadeHarmless) {
  ASSERT_TRUE(testlib::WriteWholeFile(workPath + "\\tduvraconnect.txt", ConnectionStateFixture()));
  state.LoadSaleState();
  const DeviceStatusArea& area = host.StatusArea();
  EXPECT_EQ("26/12/2026 20:00:00 X", std::string(area.LastReductionText));
  EXPECT_STREQ("28/12/2026", area.lastDocumentDate);
  EXPECT_STREQ("09:15:30", area.lastDocumentTime);
  EXPECT_STREQ("000000004000", state.captureBaseAmount);
  EXPECT_STREQ("\x1b.01ABC}", state.lastCommandText);
  EXPECT_STREQ("000042", state.lastReceiptNumber);
  EXPECT_STREQ("000000001500", state.pendingAmountText);
  EXPECT_STREQ("JOAO", state.consumerArea);
  EXPECT_STREQ("VVV", state.voucherArea);
  EXPECT_EQ("87654321", std::string(state.modelCheck, 8));
  EXPECT_EQ(4200, state.modelNumber);
  const DocumentStateRecord& document = host.Snapshot()->documentState;
  EXPECT_EQ(5, +document.counts[0]);
  EXPECT_EQ(9, +document.counts[1]);
  const PaymentRecord& third = document.defaultRecords[2];
  EXPECT_STREQ("7,00", third.amount);
  EXPECT_EQ(0, +third.method);
  EXPECT_EQ(0u, +third.nameSlot);
  EXPECT_EQ(1, third.flag);
  EXPECT_EQ(0, +third.state);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&third);
  EXPECT_EQ(0, bytes[21]);
  EXPECT_EQ(0, bytes[38]);
  EXPECT_EQ(0, bytes[52]);
  EXPECT_EQ(4, +document.defaultRecords[0].method);
  EXPECT_EQ(2, +document.defaultRecords[0].state);
}

TEST_F(MatrixSaleStateTest, AShortConnectionStateFileClearsTheFieldsPastItsEnd) {
  std::strcpy(state.consumerArea, "OLD");
  std::strcpy(state.voucherArea, "OLD");
  ASSERT_TRUE(
      testlib::WriteWholeFile(workPath + "\\tduvraconnect.txt", ConnectionStateFixture().substr(0, 100)));
  state.LoadSaleState();
  EXPECT_STREQ("000000004000", state.captureBaseAmount);
  EXPECT_STREQ("", state.consumerArea);
  EXPECT_STREQ("", state.voucherArea);
  EXPECT_EQ(0, state.modelNumber);
}

TEST_F(MatrixSaleStateTest, ItemsAreMirroredIntoTheSaleFile) {
  ASSERT_TRUE(state.AddSaleItem("7891000200202", "1,000", "00000000000500", 0));
  ASSERT_TRUE(state.AddSaleItem("123", "2,500", "00000000001250", 0));
  EXPECT_FALSE(state.SaleFileOpen());
  std::string file = FileOf("tvenda.txt");
  ASSERT_EQ(101847u, file.size());
  EXPECT_EQ(2, WordAt(file, 946));
  // Item 1 at 948: number, code at +2, quantity at +23, amounts at +34 and +56, total at +78.
  EXPECT_EQ(1, WordAt(file, 948));
  EXPECT_EQ("7891000200202", TextAt(file, 950, 21));
  EXPECT_EQ("1,000", TextAt(file, 971, 11));
  EXPECT_EQ("0", TextAt(file, 982, 22));
  EXPECT_EQ("5,00", TextAt(file, 1026, 22));
  EXPECT_EQ(2, WordAt(file, 1049));
  EXPECT_EQ("12,50", TextAt(file, 1049 + 78, 22));
  // The last-item fields: number at 121, code at 123, quantity at 144, total at 155.
  EXPECT_EQ(2, WordAt(file, 121));
  EXPECT_EQ("123", TextAt(file, 123, 21));
  EXPECT_EQ("2,500", TextAt(file, 144, 11));
  EXPECT_EQ("12,50", TextAt(file, 155, 22));
}

TEST_F(MatrixSaleStateTest, AdjustmentAndCancellationKeepTheirSums) {
  state.AddSaleItem("A", "1,000", "00000000001000", 0);
  state.AddSaleItem("B", "1,000", "00000000000500", 0);
  state.ApplyLastItemAdjustment("000000000100");
  EXPECT_STREQ("4,00", Sale().items[1].total);
  EXPECT_STREQ("1,00", Sale().items[1].amount2);
  EXPECT_STREQ("1,00", Sale().paymentAmounts[3]);  // position 323
  EXPECT_EQ(2, +Sale().counter2);
  state.ApplyLastItemAdjustment("000000000200");  // the item has its adjustment already
  EXPECT_STREQ("4,00", Sale().items[1].total);

  state.CancelSaleItem(0);
  EXPECT_EQ(1, Sale().items[0].cancelled);
  EXPECT_EQ(1, +Sale().counter3);
  EXPECT_STREQ("10,00", Sale().paymentAmounts[4]);  // 345: total and adjustment of the cancelled
  EXPECT_STREQ("1,00", Sale().paymentAmounts[3]);
  state.CancelSaleItem(999);  // ignored
  state.CancelSaleItem(5);    // no such item: ignored
  EXPECT_EQ(0, Sale().items[5].cancelled);

  std::string file = FileOf("tvenda.txt");
  ASSERT_EQ(101847u, file.size());
  EXPECT_EQ("10,00", TextAt(file, 345, 22));
  EXPECT_EQ("1,00", TextAt(file, 323, 22));
  EXPECT_EQ(1, WordAt(file, 225));
  EXPECT_EQ(1, file[948 + 100]);
}

TEST_F(MatrixSaleStateTest, NoItemBeyondTheRecordsRoom) {
  Sale().itemCount = 999;
  EXPECT_FALSE(state.AddSaleItem("X", "1,000", "00000000000100", 0));
  EXPECT_FALSE(state.AddNonFiscalItem(0, "000000000100"));
  EXPECT_EQ(999, +Sale().itemCount);
}

TEST_F(MatrixSaleStateTest, TheSaleFileIsLoadedOnlyWhenItIsARecord) {
  state.AddSaleItem("A", "1,000", "00000000001000", 0);
  std::string good = FileOf("tvenda.txt");
  ASSERT_EQ(101847u, good.size());
  // Name links in the file are never taken: slot k names entry k again after a load.
  good[400 + 22] = 0x7F;
  good[229] = 3;  // the document's payment method: 3
  good[253] = 0x55;

  struct Case {
    const char* what;
    std::string bytes;
    int expectedItems;
  };
  std::string countOf5000 = good;
  countOf5000[946] = static_cast<char>(5000 & 0xFF);
  countOf5000[947] = static_cast<char>(5000 >> 8);
  const Case cases[] = {
      {"a record", good, 1},
      {"a file of 100000 bytes", good.substr(0, 100000), 0},
      {"a count of 5000", countOf5000, 0},
      {"an empty file", std::string(), 0},
  };
  for (const Case& c : cases) {
    AmountHost fresh;
    MatrixSaleState loader(fresh);
    loader.SetWorkPath(workPath.c_str());
    ASSERT_TRUE(testlib::WriteWholeFile(workPath + "\\tvenda.txt", c.bytes)) << c.what;
    loader.LoadSaleState();
    const SaleRecord& sale = fresh.Snapshot()->sale;
    EXPECT_EQ(c.expectedItems, +sale.itemCount) << c.what;
    for (int k = 0; k < kPaymentSlotCount; ++k)
      EXPECT_EQ(static_cast<uint32_t>(k + 1), +sale.paymentSlots[k].nameSlot);
    if (c.expectedItems == 1) {
      EXPECT_STREQ("10,00", sale.items[0].total) << c.what;
      EXPECT_EQ(3u, +sale.paymentMethodNameSlot);
    }
  }
}

TEST_F(MatrixSaleStateTest, APieceWrittenIntoAFileOfTheWrongSizeRecreatesItWhole) {
  ASSERT_TRUE(testlib::WriteWholeFile(workPath + "\\tvenda.txt", std::string(5000, 'q')));
  Sale().itemCount = 3;
  state.SaleFileIo(kSaleFileOpen | kSaleFileWrite | kSaleFileClose, 946, 2);
  std::string file = FileOf("tvenda.txt");
  ASSERT_EQ(101847u, file.size());
  EXPECT_EQ(3, WordAt(file, 946));
  EXPECT_EQ(std::string::npos, file.find('q'));
}

// The ICMS total is the gross sales less the day's ISS total after every item, whatever the
// item's ISS flag: an ICMS item sold after an ISS one leaves the ISS out as well.
TEST_F(MatrixSaleStateTest, TheIcmsTotalLeavesTheDaysIssOutAfterEveryItem) {
  const struct {
    const char* gross;
    const char* iss;
    char flag;
    const char* icms;
  } cases[] = {
      {"449,34", "30,00", 'S', "419,34"},  // the ISS item itself
      {"449,34", "30,00", 'T', "419,34"},  // an item at an ICMS rate after it
      {"449,34", "30,00", 'F', "419,34"},  // a substitution item after it
      {"449,34", "30,00", 0, "419,34"},    // an item without a tax field
      {"12,34", "0,00", 'T', "12,34"},     // a day without ISS
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.gross) + " " + c.iss + " " + (c.flag != 0 ? c.flag : '0'));
    std::strcpy(host.Snapshot()->totals.grossSales, c.gross);
    std::strcpy(host.Snapshot()->totals.issTotal, c.iss);
    ASSERT_TRUE(state.AddSaleItem("A", "1,000", "00000000001000", c.flag));
    EXPECT_STREQ(c.icms, host.Snapshot()->totals.icmsTotal);
  }
}

TEST_F(MatrixSaleStateTest, ReconciliationBooksALostSaleCommandOnce) {
  std::strcpy(host.Snapshot()->totals.grossSales, "15,00");
  std::strcpy(host.Snapshot()->totals.issTotal, "0,00");
  std::strcpy(state.captureBaseAmount, "000000001000");
  // ESC ".01", the code (13), quantity 0001 and 500, nine more characters, the total at 33.
  std::strcpy(state.lastCommandText,
              "\x1b.017891000200202"
              "0001"
              "500"
              "FEIJAO   "
              "000000000500}");
  state.ReconcileSaleState();
  ASSERT_EQ(1, +Sale().itemCount);
  EXPECT_STREQ("7891000200202", Sale().items[0].code);
  EXPECT_STREQ("0001,500", Sale().items[0].quantity);
  EXPECT_STREQ("5,00", Sale().items[0].total);
  EXPECT_STREQ("5,00", Sale().sums[0]);  // the document's sales: gross sales less the base
  EXPECT_STREQ("15,00", host.Snapshot()->totals.icmsTotal);
  state.ReconcileSaleState();
  EXPECT_EQ(1, +Sale().itemCount);
  EXPECT_EQ(101847u, FileOf("tvenda.txt").size());
  EXPECT_EQ(516u, FileOf("tduvraconnect.txt").size());
}

TEST_F(MatrixSaleStateTest, ReconciliationCancelsTheItemTheLostCommandNamed) {
  std::strcpy(host.Snapshot()->totals.grossSales, "13,00");
  std::strcpy(state.captureBaseAmount, "000000000000");
  std::strcpy(state.pendingAmountText, "000000000100");
  state.AddSaleItem("A", "1,000", "00000000001000", 0);
  state.AddSaleItem("B", "1,000", "00000000000300", 0);
  std::strcpy(Sale().sums[1], "3,00");  // the printer's subtotal after the cancellation
  std::strcpy(state.lastCommandText, "\x1b.04001}");
  state.ReconcileSaleState();
  EXPECT_EQ(1, Sale().items[0].cancelled);
  EXPECT_EQ(0, Sale().items[1].cancelled);
}

// A lost item discount or item cancellation changes neither the gross sales nor the document's
// total: the printer's subtotal of the re-reading tells whether it was carried out. The account:
// item 1 (10,00 less a discount of 1,00) cancelled, item 2 of 3,00 and item 3 of 2,00, the
// document's sales 15,00, so 5,00 to pay before the lost command.
struct LostItemCommand {
  const char* what;
  uint8_t r6400;
  const char* command;
  const char* printerSubtotal;
  const char* thirdTotal;  // item 3 after the reconciliation
  const char* thirdAdjustment;
  int secondCancelled, thirdCancelled;
};

const LostItemCommand kLostItemCommands[] = {
    {"cancellation of item 3 carried out", 0, "\x1b.04003}", "3,00", "2,00", "0", 0, 1},
    {"cancellation of the last item carried out", 0, "\x1b.04}", "3,00", "2,00", "0", 0, 1},
    {"cancellation of item 2 carried out", 0, "\x1b.04002}", "2,00", "2,00", "0", 1, 0},
    // The subtotal is the account's: nothing was cancelled, although the subtotal with the
    // adjustments and the cancellations (with item 1's discount twice) misses the sales.
    {"cancellation not carried out", 0, "\x1b.04003}", "5,00", "2,00", "0", 0, 0},
    {"cancellation of an item cancelled before", 0, "\x1b.04001}", "5,00", "2,00", "0", 0, 0},
    {"cancellation of an item the account lacks", 0, "\x1b.04004}", "3,00", "2,00", "0", 0, 0},
    {"discount carried out", 0, "\x1b.02          000000000020}", "4,80", "1,80", "0,20", 0, 0},
    {"discount carried out (R-6400)", 1, "\x1b.020000000000000020}", "4,80", "1,80", "0,20", 0, 0},
    {"discount not carried out", 0, "\x1b.02          000000000020}", "5,00", "2,00", "0", 0, 0},
    {"discount of another amount", 0, "\x1b.02          000000000030}", "4,80", "2,00", "0", 0, 0},
};

TEST_F(MatrixSaleStateTest, ALostItemDiscountOrCancellationIsBookedWhenThePrinterSubtotalShowsIt) {
  for (const LostItemCommand& c : kLostItemCommands) {
    Sale() = SaleRecord();
    std::strcpy(host.Snapshot()->totals.grossSales, "15,00");
    std::strcpy(state.captureBaseAmount, "000000000000");
    std::strcpy(state.pendingAmountText, "000000000500");
    state.isModel6400 = c.r6400;
    state.AddSaleItem("A", "1,000", "00000000001000", 0);
    state.ApplyLastItemAdjustment("000000000100");
    state.AddSaleItem("B", "1,000", "00000000000300", 0);
    state.AddSaleItem("C", "1,000", "00000000000200", 0);
    state.CancelSaleItem(0);
    std::strcpy(Sale().sums[1], c.printerSubtotal);
    std::strcpy(state.lastCommandText, c.command);
    state.ReconcileSaleState();
    EXPECT_EQ(3, +Sale().itemCount) << c.what;
    EXPECT_EQ(1, +Sale().items[0].cancelled) << c.what;
    EXPECT_STREQ("9,00", Sale().items[0].total) << c.what;
    EXPECT_EQ(c.secondCancelled, +Sale().items[1].cancelled) << c.what;
    EXPECT_STREQ("3,00", Sale().items[1].total) << c.what;
    EXPECT_EQ(c.thirdCancelled, +Sale().items[2].cancelled) << c.what;
    EXPECT_STREQ(c.thirdTotal, Sale().items[2].total) << c.what;
    EXPECT_STREQ(c.thirdAdjustment, Sale().items[2].amount2) << c.what;
    // Judged once: the command is off the record, in memory and in tduvraconnect.txt.
    EXPECT_STREQ("", state.lastCommandText) << c.what;
    EXPECT_EQ(std::string(128, '\0'), FileOf("tduvraconnect.txt").substr(56, 128)) << c.what;
  }
}

TEST_F(MatrixSaleStateTest, ResettingTheAmounts) {
  std::strcpy(host.Snapshot()->totals.grossSales, "1.234,56");
  std::strcpy(Sale().sums[2], "9,99");
  std::strcpy(Sale().lastItemQuantity, "5,000");
  std::strcpy(state.voucherArea, "V");
  state.ResetSaleAmounts(0);
  EXPECT_STREQ("0", Sale().sums[2]);
  EXPECT_STREQ("0,000", Sale().lastItemQuantity);
  EXPECT_STREQ("V", state.voucherArea);
  EXPECT_STREQ("000000123456", state.captureBaseAmount);
  EXPECT_EQ(1, host.resetCalls);
  state.ResetSaleAmounts(1);
  EXPECT_STREQ("", state.voucherArea);
  EXPECT_EQ(1, host.initCalls);
}

TEST_F(MatrixSaleStateTest, TefTextRoundTrip) {
  char text[16];
  state.ReadTefText(text, sizeof(text));
  EXPECT_STREQ("", text);
  state.WriteTefText("COMPROVANTE TEF LINHA 1");
  EXPECT_EQ("COMPROVANTE TEF LINHA 1", FileOf("tef.txt"));
  state.ReadTefText(text, sizeof(text));
  EXPECT_STREQ("COMPROVANTE TEF", text);  // cut to the buffer
  state.DeleteTefText();
  EXPECT_EQ("", FileOf("tef.txt"));
}

TEST(MatrixSaleStateFilesTest, NothingIsWrittenWithoutAWorkingPath) {
  testlib::TempRoot root;
  AmountHost host;
  MatrixSaleState state(host);
  EXPECT_TRUE(state.AddSaleItem("A", "1,000", "00000000000100", 0));
  EXPECT_FALSE(state.SaleFileOpen());
  state.SaveSaleState();
  EXPECT_EQ(1, +host.Snapshot()->sale.itemCount);
}

}  // namespace
