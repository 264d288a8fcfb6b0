// The last receipt's totals against a device whose totals and saved opening copy the test sets:
// every amount zero right after the opening, growths, a totaliser that went down, the
// cancellation rule, the per-rate places by index, the extended forms and the missing printer
// data.
#include "operations/queries/last_receipt_totals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "device/test_driver.h"
#include "device/ui_device.h"
#include "frame/result_mapping.h"
#include "frame/the_device.h"
#include "operations/sale/sale_document_core.h"
#include "support/api_log.h"
#include "support/thread_state.h"
#include "testlib/temp_root.h"

namespace {

// Matches the signature SetDriverFactory takes, which is why the text argument stays in the list
// unnamed. SetUp installs this builder before it creates the UiDevice, and TearDown takes it out
// again so that later tests don't inherit it.
std::unique_ptr<ProtocolDriver> BuildTestDriver(DeviceFacade* device, int32_t kind, const char*) {
  return std::make_unique<testlib::TestDriver>(device, kind);
}

// The array reference lets the compiler supply the field's size, so the call works on real arrays
// and not on a char pointer. The field is cleared to its end first, which leaves no bytes of an
// earlier longer text behind. A text of N characters or more is cut to N - 1 and still terminated.
template <size_t N>
void Put(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::snprintf(field, N, "%s", text);
}

// Builds the repeated stretches of the expected lists; a count of zero or less gives an empty
// string.
std::string Repeat(const std::string& text, int n) {
  std::string all;
  for (int i = 0; i < n; ++i) all += text;
  return all;
}

// The queries take only a buffer, so a test steers them through two shared places: the device's
// current totals, reached through TheDevice, and the opening copy in SaleDocument(). An answer is
// the growth from the second to the first. SetUp leaves the amounts of the opening copy empty, so
// a test that sets only a current total gets that total back as the growth.
class LastReceiptTotalsTest : public ::testing::Test {
 protected:
  // The order matters: the factory goes in before the device is made, and TheDevice is set before
  // any query runs.
  void SetUp() override {
    SetDriverFactory(&BuildTestDriver);
    device_ = new UiDevice(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0, root_.Path("work").c_str());
    TheDevice = device_;
    ResetApiLogForTests();
    // The tests read the answers with std::string and strlen, which need the terminator this
    // setting asks for.
    g_nulTerminateOutputs = 1;
    MuteCallLog = 0;
    // A payment capacity other than zero marks the printer's data as present. With zero the
    // queries return -27, as the last test of the fixture shows.
    device_->statusArea.capacity.PaymentMethodCapacity = 20;
    device_->statusArea.capacity.NonFiscalTotalizerCapacity = 30;
    device_->statusArea.capacity.ModelLetter = 'G';
    // SaleDocument() hands out one object that outlives the fixture, so amounts from an earlier
    // test would count as opening values here. The cast to void* tells the compiler that the raw
    // clearing is intended.
    std::memset(static_cast<void*>(&SaleDocument()), 0, sizeof(SaleDocumentFields));
    // ICMS 18,00 (index 01) and 7,00 (index 03), ISS 5,00 (index 02).
    ParameterBlock& p = *device_->parameters;
    p.icmsRates.count = 2;
    Put(p.icmsRates.rates[0], "T18,00");
    Put(p.icmsRates.indexCodes[0], "01");
    // The second ICMS entry has index 03, which leaves place 2 free for the ISS rate with index
    // 02. The expected lists therefore run 18,00, then 5,00, then 7,00, although the tables keep
    // the two taxes apart.
    Put(p.icmsRates.rates[1], "T07,00");
    Put(p.icmsRates.indexCodes[1], "03");
    p.issRates.count = 1;
    Put(p.issRates.rates[0], "S05,00");
    Put(p.issRates.indexCodes[0], "02");
    SaleDocumentFields& f = SaleDocument();
    // The opening copy names the same rates and codes as the printer's tables, so no rate looks
    // new since the opening.
    Put(f.icmsRates[0], "T18,00");
    Put(f.icmsCodes[0], "01");
    Put(f.icmsRates[1], "T07,00");
    Put(f.icmsCodes[1], "03");
    Put(f.issRates[0], "S05,00");
    Put(f.issCodes[0], "02");
  }
  // TheDevice is emptied before the delete so that the global doesn't point at a destroyed device,
  // even for a moment.
  void TearDown() override {
    TheDevice = nullptr;
    delete device_;
    ThreadState = 0;
    SetDriverFactory(nullptr);
    std::memset(static_cast<void*>(&SaleDocument()), 0, sizeof(SaleDocumentFields));
  }
  // Gives a reference into the device's block, so writing through it changes what the next query
  // reads.
  TotalsRecord& Totals() { return device_->block->totals; }
  std::string Trail() const { return std::string(LogTrail); }

  testlib::TempRoot root_;
  UiDevice* device_ = nullptr;
};

TEST_F(LastReceiptTotalsTest, RightAfterTheOpeningEveryAmountIsZero) {
  char buffer[1100];
  for (int32_t (*query)(char*) : {ValorAcrescimosUltimoCupom, ValorDescontosUltimoCupom,
                                  ValorCancelamentosUltimoCupom, ValorCancelamentosUltimoCupomISS}) {
    // The filler proves that the query wrote both the 13 digits and the terminator: a missing one
    // would leave an x in the string.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(1, query(buffer));
    EXPECT_EQ(std::string("0000000000000"), std::string(buffer));
  }
  // The buffer is input as well as output: the text COMPLETO in it asks for the extended form.
  // Here it still holds the zeros of the last query, so the normal form comes back.
  EXPECT_EQ(1, ValorAliquotaUltimoCupom(buffer));
  // An entry has 18 characters: 0 for ICMS or 1 for ISS, four rate digits and a 13-digit amount.
  // For example, 1 0500 0000000000000 is ISS 5,00 without growth. Three rates, 13 empty places and
  // six letter entries make 22 entries, and with 21 commas 417 characters.
  const std::string expected = "018000000000000000,105000000000000000,007000000000000000," +
                               Repeat("000000000000000000,", 13) +
                               "0FFFF0000000000000,0IIII0000000000000,0NNNN0000000000000,"
                               "0FSFS0000000000000,0ISIS0000000000000,0NSNS0000000000000";
  EXPECT_EQ(expected, std::string(buffer));
  EXPECT_EQ(static_cast<size_t>(kRateGrowthListLength), expected.size());
  EXPECT_NE(std::string::npos, Trail().find("função:  ECF_ValorAliquotaUltimoCupom(\"" + expected + "\")"));
}

TEST_F(LastReceiptTotalsTest, GrowthsSinceTheOpening) {
  SaleDocumentFields& f = SaleDocument();
  // Slot 5 of the opening copy pairs with icmsTotalizers[0]. From 2,00 to 3,50 the growth is 1,50,
  // written in cents as 0000000000150.
  Put(f.saleAccumulators[5], "0000000000000002,00");  // ICMS surcharges at the opening
  Put(Totals().icmsTotalizers[0], "0000000000000003,50");
  // Falling from 9,00 to 1,00 would give -8,00; the answer is held at zero because the field has
  // no sign.
  Put(f.saleAccumulators[3], "0000000000000009,00");  // ICMS discounts went down since
  Put(Totals().icmsTotalizers[1], "0000000000000001,00");
  // 112,34 less 100,00 is 12,34, so the first entry reads 0, 1800 and 0000000001234.
  Put(f.icmsBaseTotals[0], "0000000000000100,00");
  Put(Totals().icmsRateTotals[0], "0000000000000112,34");
  Put(Totals().icmsTotalizers[9], "0000000000000004,00");  // I1
  char buffer[1100];
  EXPECT_EQ(1, ValorAcrescimosUltimoCupom(buffer));
  EXPECT_EQ(std::string("0000000000150"), std::string(buffer));
  EXPECT_NE(std::string::npos, Trail().find("função:  ECF_ValorAcrescimosUltimoCupom(\"0000000000150\")"));
  EXPECT_EQ(1, ValorDescontosUltimoCupom(buffer));
  EXPECT_EQ(std::string("0000000000000"), std::string(buffer));
  EXPECT_EQ(1, ValorAliquotaUltimoCupom(buffer));
  const std::string list(buffer);
  // 19 characters take in the entry and its comma, so a longer amount would not pass.
  EXPECT_EQ("018000000000001234,", list.substr(0, 19));
  EXPECT_NE(std::string::npos, list.find(",0IIII0000000000400,"));
}

// The opening copy is empty here, so the growths equal the totals set. The first case gives 10,00
// - 8,00 - 0,50 = 1,50. The second gives 10,00 - 8,00 - 9,00 = -7,00, which is answered as zero.
TEST_F(LastReceiptTotalsTest, CancellationsAreGrossLessNetLessDiscounts) {
  struct Case {
    const char* gross;
    const char* net;
    const char* discounts;
    const char* expected;
  };
  const Case cases[] = {
      {"0000000000000010,00", "0000000000000008,00", "0000000000000000,50", "0000000000150"},
      {"0000000000000010,00", "0000000000000008,00", "0000000000000009,00", "0000000000000"},
  };
  for (const Case& c : cases) {
    Put(Totals().icmsTotal, c.gross);
    Put(Totals().icmsRateSum, c.net);
    Put(Totals().icmsTotalizers[1], c.discounts);
    // The ISS side gets the same three figures, so one expected text serves both queries.
    Put(Totals().issTotal, c.gross);
    Put(Totals().issRateSum, c.net);
    Put(Totals().issTotalizers[1], c.discounts);
    char buffer[16];
    EXPECT_EQ(1, ValorCancelamentosUltimoCupom(buffer));
    EXPECT_EQ(std::string(c.expected), std::string(buffer));
    EXPECT_EQ(1, ValorCancelamentosUltimoCupomISS(buffer));
    EXPECT_EQ(std::string(c.expected), std::string(buffer));
  }
}

TEST_F(LastReceiptTotalsTest, RepeatedIndicesPlaceTheRatesInOrder) {
  // The ISS rate now claims index 03, which the ICMS rate 7,00 already has. With a repeated index
  // the places no longer follow the indices: the ICMS rates come first in table order, then the
  // ISS rate.
  Put(device_->parameters->issRates.indexCodes[0], "03");
  char buffer[1100];
  // Nine bytes include the terminator. The lower-case spelling is accepted too, while the call
  // line below shows it in capitals.
  std::memcpy(buffer, "completo", 9);
  EXPECT_EQ(1, ValorAliquotaUltimoCupom(buffer));
  const std::string list(buffer);
  EXPECT_EQ(static_cast<size_t>(kRateGrowthListExtendedLength), list.size());
  EXPECT_EQ("018000000000000000,007000000000000000,105000000000000000,", list.substr(0, 57));
  // The tail holds 30 three-character codes and 29 commas, 119 characters in all. A code is the
  // tax digit and the two-digit index, and unused places are blank. The ISS rate still shows 102,
  // and 02 is the code that the opening copy kept.
  EXPECT_EQ("001,003,102," + Repeat("   ,", 26) + "   ", list.substr(list.size() - 119));
  EXPECT_NE(std::string::npos, Trail().find("função:  ECF_ValorAliquotaUltimoCupom(\"COMPLETO\" = \""));
}

TEST_F(LastReceiptTotalsTest, TheSaleTotalsInBothForms) {
  // Slot 11 pairs with icmsTotal: 21,00 less 1,00 is 20,00, or 2000 in the ninth amount.
  Put(SaleDocument().saleAccumulators[11], "0000000000000001,00");  // ICMS gross
  Put(Totals().icmsTotal, "0000000000000021,00");
  char buffer[1100];
  EXPECT_EQ(1, TotaisVenda(buffer));
  const std::string zero = "0000000000000,";
  const std::string list(buffer);
  EXPECT_EQ(static_cast<size_t>(kSaleTotalsLength), list.size());
  // Ten amounts of 14 characters with their commas, the rate count 03 (two ICMS, one ISS) and the
  // first entry of the rate list make 162 characters.
  EXPECT_EQ(Repeat(zero, 8) + "0000000002000," + zero + "03,018000000000000000,", list.substr(0, 162));
  // Three more amounts follow the rate list, and the last has no comma.
  EXPECT_EQ(",0NSNS0000000000000," + zero + zero + "0000000000000", list.substr(list.size() - 61));
  EXPECT_NE(std::string::npos, Trail().find("função:  ECF_TotaisVenda(\"" + list + "\")"));
  // The rate list inside writes no call line of its own.
  EXPECT_EQ(std::string::npos, Trail().find("ECF_ValorAliquotaUltimoCupom"));
  // The option is written over the start of the previous answer; its terminator hides what remains
  // of that answer.
  std::memcpy(buffer, "COMPLETO", 9);
  EXPECT_EQ(1, TotaisVenda(buffer));
  EXPECT_EQ(static_cast<size_t>(kSaleTotalsExtendedLength), std::strlen(buffer));
  // The indices are unique in this test, so the codes stand in index order, with ISS 102 between
  // the two ICMS codes.
  EXPECT_EQ("001,102,003," + Repeat("   ,", 26) + "   ",
            std::string(buffer).substr(kSaleTotalsExtendedLength - 119));
}

TEST_F(LastReceiptTotalsTest, WithoutThePrinterDataTheBufferHoldsTheTextAndMinus27) {
  // Zero capacity stands for printer data that are not there. The query still works out its text
  // from the totals in memory, and only the result, LastError and the log tell the caller not to
  // rely on it.
  device_->statusArea.capacity.PaymentMethodCapacity = 0;
  Put(Totals().icmsTotalizers[0], "0000000000000003,50");
  char buffer[1100];
  EXPECT_EQ(-27, ValorAcrescimosUltimoCupom(buffer));
  EXPECT_EQ(400, LastError);
  EXPECT_EQ(std::string("0000000000350"), std::string(buffer));
  // The communication line takes the place of the usual call line, so exactly one of the two may
  // be in the trail.
  EXPECT_NE(std::string::npos, Trail().find("ERRO DE COMUNICAÇÃO - ECF_ValorAcrescimosUltimoCupom()"));
  EXPECT_EQ(std::string::npos, Trail().find("função:  ECF_ValorAcrescimosUltimoCupom("));
  EXPECT_EQ(-27, TotaisVenda(buffer));
  EXPECT_EQ(static_cast<size_t>(kSaleTotalsLength), std::strlen(buffer));
}

}  // namespace
