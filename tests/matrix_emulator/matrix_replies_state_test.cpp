// The library's reading of the dot-matrix status, register and programming replies against the
// emulated printer: after a receipt, the records filled from the printer's own replies hold what
// the printer's state says (counters, totals, payments, rates, programming).
#ifndef _WIN32
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "emulator/matrix_printer.h"
#include "protocol/matrix_programming_replies.h"
#include "protocol/matrix_register_replies.h"
#include "protocol/matrix_reply_fields.h"
#include "protocol/matrix_sale_state.h"
#include "protocol/matrix_status_replies.h"
#include "protocol/test_driver_host.h"
#include "records/device_record_helpers.h"
#include "records/device_snapshot.h"

namespace {

// Runs a real command sequence through the emulated printer, feeds the replies it then gives to
// the library's parsers, and compares the resulting host records with the emulator's own State()
// and Config(). The fixture owns the host, the parsing context and the printer, so the parsers and
// the checks share them within one test. Sales must be executed before ReadAll, because the
// records are filled from the replies as they stand at that moment.
const std::string kEsc = "\x1B";

class FormattingHost : public testlib::TestDriverHost {
 public:
  void FormatAmount18(const char* digits, char* output, int outputSize, int16_t length) override {
    FormatDecimal18(digits, output, outputSize, length, 2, 1, 0);
  }
};

// Strips trailing blanks so that padded names compare with the unpadded configured ones. Leading
// blanks stay, and an all-blank name becomes empty.
std::string Trimmed(const char* text) {
  std::string s(text);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class MatrixRepliesStateTest : public ::testing::TestWithParam<emulator::MatrixFamily> {
 protected:
  MatrixRepliesStateTest() : sale(host) {
    fields.sale = &sale;
    emulator::MatrixConfig config;
    config.family = GetParam();
    printer = std::make_unique<emulator::MatrixPrinter>(config);
    isModel6400 = config.family == emulator::MatrixFamily::kR6400 ? 1 : 0;
  }
  void Receipt() {
    printer->Execute(kEsc + ".17" + std::string(20, ' ') + "}");
    // The quantity 0001500 has three decimals: 1,500 times the unit price 2,00 gives the total
    // 3,00, sent as 000000000300. The name is padded to 24 characters because the fields are told
    // apart by position.
    printer->Execute(kEsc + ".01" + "0000000000123" + "0001500" + "000000200" + "000000000300" +
                     "CAFE EXPRESSO" + std::string(11, ' ') + "T01" + "}");
    // Two digits of payment method, then twelve of cents: method 01 takes 100 here and method 02
    // takes 200 next, together the 300 sold.
    printer->Execute(kEsc + ".1001000000000100}");
    printer->Execute(kEsc + ".1002000000000200}");
    printer->Execute(kEsc + ".12}");
  }
  void ReadAll() {
    for (char c : std::string("12345678FG")) {
      std::string reply = printer->RegisterReply(c);
      // A register for which the printer returns nothing is skipped, so the parser is never given
      // an empty reply.
      if (!reply.empty()) ReadMatrixRegister27(host, fields, reply.c_str());
    }
    // The field starts as 'N', the value expected at the end; setting 'S' first proves that the
    // programming replies wrote it.
    modeChar = 'S';
    for (char c : std::string("1234567FG")) {
      std::string reply = printer->ProgrammingReply(c);
      if (!reply.empty()) ReadMatrixProgramming(host, fields, &reply[0]);
    }
    std::string status = printer->StatusReply();
    ReadMatrixStatus(host, fields, status.c_str());
  }
  static int Number(const char* slot) { return std::atoi(slot); }

  FormattingHost host;
  MatrixSaleState sale;
  char statusChar = 'N';
  uint8_t isModel6400 = 0;
  uint16_t firmwareCode = 0;
  uint8_t statusUpdate = 1;
  char modeChar = 'N';
  uint8_t identified = 1;
  uint8_t driverReady = 1;
  // The parsers' results come back through these members: modeChar is read directly after ReadAll,
  // without going through fields.
  MatrixReplyFields fields{statusChar, isModel6400, firmwareCode, statusUpdate,
                           modeChar,   identified,  driverReady};
  std::unique_ptr<emulator::MatrixPrinter> printer;
};

TEST_P(MatrixRepliesStateTest, RecordsAfterAReceiptEqualThePrintersState) {
  Receipt();
  ReadAll();
  const emulator::MatrixState& s = printer->State();
  const DeviceSnapshot& b = *host.Snapshot();
  // The receipt moved the printer's accounts: 3,00 sold, paid 1,00 and 2,00.
  ASSERT_EQ(s.grossSales, 300);
  // Method numbers start at 1 and the totals at 0, so the 2,00 paid with method 02 is at index 1.
  ASSERT_EQ(s.paymentTotals[1], 200);
  EXPECT_EQ(Number(b.counters.slots[kCooSlot]), s.coo);
  EXPECT_EQ(Number(b.counters.slots[kCcfSlot]), s.ccf);
  EXPECT_EQ(Number(b.counters.slots[kGnfSlot]), s.gnf);
  EXPECT_EQ(Number(b.counters.slots[kCrzSlot]), s.crz);
  EXPECT_EQ(Number(b.counters.slots[kCroSlot]), s.cro);
  EXPECT_EQ(Number(b.counters.slots[kCancelledReceiptsSlot]), s.cancelledReceipts);
  EXPECT_EQ(AmountTextCents(b.totals.grandTotal), s.grandTotal);
  EXPECT_EQ(AmountTextCents(b.totals.grossSales), s.grossSales);
  EXPECT_EQ(AmountTextCents(b.totals.icmsTotalizers[2]), s.cancellations);
  EXPECT_EQ(AmountTextCents(b.totals.icmsTotalizers[1]), s.discounts);
  EXPECT_EQ(AmountTextCents(b.totals.icmsTotalizers[0]), s.surcharges);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(AmountTextCents(b.totals.paymentAmounts[i]), s.paymentTotals[i]) << i;
  const emulator::MatrixConfig& c = printer->Config();
  int icms = 0;
  int iss = 0;
  // The printer keeps one mixed list of rates, the records one table per type. Only the matching
  // index advances: for T, T, S the third rate is compared with ISS entry 0.
  for (size_t i = 0; i < c.rates.size(); ++i) {
    const char* total =
        c.rates[i].type == 'T' ? b.totals.icmsRateTotals[icms++] : b.totals.issRateTotals[iss++];
    EXPECT_EQ(AmountTextCents(total), s.rateTotals[i]) << "rate " << i;
  }
  for (size_t i = 0; i < c.nonFiscalNames.size(); ++i) {
    EXPECT_EQ(AmountTextCents(b.totals.nonFiscalAmounts[i]), s.nonFiscalTotals[i]) << i;
    EXPECT_EQ(Number(b.counters.slots[kNonFiscalCounterSlot + i]), s.nonFiscalCounts[i]) << i;
  }
  EXPECT_EQ(fields.mechanismLetter, c.mechanism);
  EXPECT_STREQ(b.identification.fabricationNumber, c.fabrication.c_str());
  EXPECT_EQ(fields.documentOpen, 0);
  EXPECT_EQ(static_cast<int>(host.StatusArea().FiscalState), s.fiscalState);
}

TEST_P(MatrixRepliesStateTest, ProgrammingEqualsThePrintersConfiguration) {
  ReadAll();
  const emulator::MatrixConfig& c = printer->Config();
  const ParameterBlock& p = *host.Parameters();
  EXPECT_NE(std::string(p.companyName).find(c.companyName), std::string::npos) << p.companyName;
  for (size_t i = 0; i < c.paymentMethods.size(); ++i)
    EXPECT_EQ(Trimmed(p.paymentMethods.entries[i].name), c.paymentMethods[i]) << i;
  for (size_t i = 0; i < c.nonFiscalNames.size(); ++i) {
    EXPECT_EQ(Trimmed(p.nonFiscalTotalizers.entries[i].name), c.nonFiscalNames[i]) << i;
    EXPECT_EQ(p.nonFiscalTotalizers.entries[i].sign, c.nonFiscalSigns[i]) << i;
  }
  int icms = 0;
  int iss = 0;
  for (const emulator::MatrixRate& rate : c.rates) {
    // Builds the text form of a rate: type 'T' with digits 1800 becomes "T18,00".
    const std::string expected =
        std::string(1, rate.type) + rate.rate.substr(0, 2) + "," + rate.rate.substr(2, 2);
    const TaxRateTable& table = rate.type == 'T' ? p.icmsRates : p.issRates;
    EXPECT_STREQ(table.rates[rate.type == 'T' ? icms++ : iss++], expected.c_str());
  }
  // After the loop the indexes equal the number of rates of each type, so a surplus entry in a
  // table fails here.
  EXPECT_EQ(static_cast<int>(p.icmsRates.count), icms);
  EXPECT_EQ(static_cast<int>(p.issRates.count), iss);
  EXPECT_EQ(modeChar, 'N');
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, MatrixRepliesStateTest,
                         ::testing::Values(emulator::MatrixFamily::kR6400, emulator::MatrixFamily::kR4200));

}  // namespace
#endif
