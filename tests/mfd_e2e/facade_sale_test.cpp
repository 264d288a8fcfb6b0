// A whole sale through the device's own operations against the emulated MFD printer on COM7:
// the receipt opened, items sold, an item and the subtotal discounted, two payments, the close
// with a message and an X reading, with the device's records equal to the printer's state. The
// same source runs natively (printer in this process, or the ecf-emulator program) and built for
// Windows under Wine against the native program, reached through its control directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/device_facade.h"
#include "emulated_printer.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "support/api_log.h"
#include "support/thread_state.h"
#include "testlib/temp_root.h"

namespace {

using e2e::EmulatedPrinterTest;

// An amount in cents as the records hold it: thousands grouped with '.', two decimals after ','.
std::string Money(long long cents) {
  std::string whole = std::to_string(cents / 100);
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += '.';
    grouped += whole[i];
  }
  char decimals[8];
  std::snprintf(decimals, sizeof decimals, ",%02d", static_cast<int>(cents % 100));
  return grouped + decimals;
}

template <size_t N>
std::string Field(const char (&text)[N]) {
  std::string s(text, strnlen(text, N));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

long long Number(const std::string& text) {
  return std::strtoll(text.c_str(), nullptr, 10);
}

// The commands without their sequence character (one byte, written as %XX above 0x7E).
std::vector<std::string> Bodies(const std::vector<std::string>& commands) {
  std::vector<std::string> bodies;
  for (const std::string& c : commands) bodies.push_back(c.substr(!c.empty() && c[0] == '%' ? 3 : 1));
  return bodies;
}

class FacadeSaleTest : public EmulatedPrinterTest {
 protected:
  void SetUp() override {
    QuietWindows();
    ReachPrinter();
  }

  void TearDown() override {
    device_.reset();
    LeavePrinter();
  }

  uint8_t BuildAndConnect() {
    device_ = std::make_unique<DeviceFacade>(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0,
                                             root_.Path("work").c_str());
    if (!device_->IsUsable()) return 0;
    return device_->Connect(0);
  }

  std::unique_ptr<DeviceFacade> device_;
};

TEST_F(FacadeSaleTest, ASaleThroughTheDeviceOperationsLeavesTheRecordsOfThePrinter) {
  ASSERT_EQ(1, BuildAndConnect());
  DeviceFacade& d = *device_;
  client_->Command("clear-log");

  ASSERT_EQ(0, d.AbreCupom());
  ASSERT_EQ(0, d.VendeItem("1", "001", "10,00", "UN", "T18,00", "ITEM UM", 0));
  ASSERT_EQ(0, d.VendeItem("2", "002", "2,50", "UN", "T12,00", "ITEM DOIS", 0));
  ASSERT_EQ(0, d.VendeItem(std::string("1,5"), std::string("003"), std::string("3,00"), std::string("KG"),
                           std::string("T07,00"), std::string("ITEM TRES"), 0));
  // The item's amount first, then the item it applies to.
  ASSERT_EQ(0, d.DescontoItem("0,50", "1"));
  ASSERT_EQ(0, d.DescontoSubtotal("1,00"));
  // The sale as the device booked it: the item numbers, codes and totals the printer sold.
  const SaleRecord& sale = d.block->sale;
  ASSERT_EQ(3, +sale.itemCount);
  const char* const totals[] = {"10,00", "5,00", "4,50"};
  const char* const codes[] = {"001", "002", "003"};
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(n, +sale.Item(n)->number);
    EXPECT_EQ(codes[n - 1], Field(sale.Item(n)->code));
    EXPECT_EQ(totals[n - 1], Field(sale.Item(n)->total)) << n;
  }
  EXPECT_EQ(3, d.FindSoldItem("003", nullptr));
  EXPECT_EQ(1, d.FindSoldItem("001", "01"));

  ASSERT_EQ(0, d.EfetuaFormaPagamento(int16_t{1}, "10,00", nullptr));
  ASSERT_EQ(0, d.EfetuaFormaPagamento(int16_t{2}, "10,00", "CARTAO 1234"));
  ASSERT_EQ(0, d.EncerraDocumento("OBRIGADO PELA PREFERENCIA", 0));
  ASSERT_EQ(0, d.LeituraX());
  std::vector<char> reading(8192, 'x');
  ASSERT_EQ(0, d.LeituraX(0, reading.data(), static_cast<int32_t>(reading.size())));
  std::string text(reading.data(), strnlen(reading.data(), reading.size()));
  EXPECT_NE(std::string::npos, text.find("LEITURA X")) << text;

  // The printer's view: no document open, 18,00 due after the discounts, 2,00 change.
  std::map<std::string, std::string> st = client_->State();
  EXPECT_EQ("0", st["document"]);
  EXPECT_EQ("1800", st["subtotal"]);
  EXPECT_EQ("2000", st["paid"]);
  EXPECT_EQ("200", st["change"]);
  EXPECT_EQ("1", st["ccf"]);
  // Link B's commands, each accepted one followed by its register read on link A.
  const std::vector<std::string> expected = {"01",
                                             "34|A6L",
                                             "02|1|001|10,00|UN|T18,00|ITEM UM",
                                             "02|2|002|2,50|UN|T12,00|ITEM DOIS",
                                             "02|1,5|003|3,00|KG|T07,00|ITEM TRES",
                                             "04|0,50|1",
                                             "55|1,00",
                                             "34|A1D3E3L7",  // the read that the discount deferred
                                             "06|01|10,00|",
                                             "34|B9L",
                                             "06|02|10,00|CARTAO 1234",
                                             "34|B9L",
                                             "07|OBRIGADO PELA PREFERENCIA|0",
                                             "34|AB9C3D3E3",
                                             "15",
                                             "34|A6L",
                                             "15|TXT|CPWIN",
                                             "34|A6L"};
  EXPECT_EQ(expected, Bodies(client_->Command("commands")));

  // The device's records against the printer's counters and totals.
  const DeviceSnapshot& b = *d.block;
  const struct {
    const char* key;
    int slot;
  } counters[] = {
      {"coo", kCooSlot}, {"ccf", kCcfSlot}, {"gnf", kGnfSlot}, {"crz", kCrzSlot}, {"cro", kCroSlot}};
  for (const auto& c : counters) EXPECT_EQ(Number(st[c.key]), Number(b.counters.Slot(c.slot))) << c.key;
  const TotalsRecord& t = b.totals;
  EXPECT_EQ(Money(Number(st["grand-total"])), Field(t.grandTotal));
  // The day's change total (register B) and the last receipt's change (register L).
  EXPECT_EQ(Money(Number(st["day-change"])), Field(t.change));
  EXPECT_EQ(Money(Number(st["change"])), Field(b.sale.sums[kSaleChange]));
  EXPECT_EQ(Money(Number(st["payment-total-1"])), Field(t.paymentAmounts[0]));
  EXPECT_EQ(Money(Number(st["payment-total-2"])), Field(t.paymentAmounts[1]));
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(Money(Number(st["icms-totaliser-" + std::to_string(i + 1)])), Field(t.icmsTotalizers[i])) << i;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Money(Number(st["icms-rate-" + std::to_string(i + 1)])), Field(t.icmsRateTotals[i])) << i;
}

}  // namespace
