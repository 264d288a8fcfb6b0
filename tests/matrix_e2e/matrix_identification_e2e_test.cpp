// The dot-matrix identification and poll against the emulated dot-matrix printer on COM4: the
// identification's reads in their order for R-6400 and R-4200 printers of several mechanisms and
// firmware versions, the records it fills against the printer's own state, and the poll that
// keeps the line alive and fetches the printer's cheque layouts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "matrix_e2e/matrix_e2e_fixture.h"
#include "platform/clock.h"
#include "records/device_record_helpers.h"
#include "records/device_snapshot.h"
#include "records/parameter_set.h"
#include "settings/settings.h"
#include "support/decimal_text.h"

namespace {

const std::string kEsc = "\x1B";

// Amounts as the device formats them (two decimals), so that the records can be read back.
class FormattingHost : public testlib::TestDriverHost {
 public:
  using testlib::TestDriverHost::TestDriverHost;
  void FormatAmount18(const char* digits, char* output, int outputSize, int16_t length) override {
    FormatDecimal18(digits, output, outputSize, length, 2, 1, 0);
  }
};

std::string Trimmed(const char* text) {
  std::string s(text);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The amount text's value in cents ("1.234,56" -> 123456).
int64_t Cents(const char* text) {
  int64_t v = 0;
  for (const char* p = text; *p != '\0'; ++p)
    if (*p >= '0' && *p <= '9') v = v * 10 + (*p - '0');
  return v;
}

// The fixture's printer, its clock at 15/03/26 10:15, and a driver not yet identified.
class MatrixIdentificationTest : public matrix_e2e::MatrixPrinterTest {
 protected:
  void SetUp() override {
    MatrixPrinterTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Control("clock 150326101500");
  }
  void OpenDriver() override { OpenDriverIn("work"); }
  // A new driver in the root's folder work, on a host that formats amounts as the device does,
  // link A current.
  void OpenDriverIn(const std::string& work) {
    driver_.reset();
    host_ = std::make_unique<FormattingHost>(selector_.get());
    host_->connected = true;
    driver_ = std::make_unique<MatrixProtocol>(host_.get(), root_.Path(work).c_str());
    host_->current = driver_->linkA;
  }

  // A receipt of 3,00 paid 1,00 and 2,00, so that the accounts the identification reads are not 0.
  void Receipt() {
    for (const std::string& command :
         {kEsc + ".17" + std::string(20, ' ') + "}",
          kEsc + ".01" + "0000000000123" + "0001500" + "000000200" + "000000000300" + "CAFE EXPRESSO" +
              std::string(11, ' ') + "T01" + "}",
          kEsc + ".1001000000000100}", kEsc + ".1002000000000200}", kEsc + ".12}"})
      ASSERT_EQ(0, driver_->Send("%s", command.c_str())) << command;
  }
  // The records the identification filled against the printer's state (s) and identity, field
  // by field: counters, totals, payment totals, each rate with its total, each payment method,
  // each non-fiscal totaliser with its amount and count, the user, the currency, the clock.
  void ExpectRecordsEqualState(std::map<std::string, std::string>& s,
                               std::map<std::string, std::string>& identity) {
    const DeviceSnapshot& b = Block();
    auto number = [](const char* slot) { return std::atoi(slot); };
    EXPECT_EQ(std::stoi(s["coo"]), number(b.counters.slots[kCooSlot]));
    EXPECT_EQ(std::stoi(s["ccf"]), number(b.counters.slots[kCcfSlot]));
    EXPECT_EQ(std::stoi(s["gnf"]), number(b.counters.slots[kGnfSlot]));
    EXPECT_EQ(std::stoi(s["crz"]), number(b.counters.slots[kCrzSlot]));
    EXPECT_EQ(std::stoi(s["cro"]), number(b.counters.slots[kCroSlot]));
    EXPECT_EQ(std::stoll(s["grand-total"]), Cents(b.totals.grandTotal));
    EXPECT_EQ(std::stoll(s["gross-sales"]), Cents(b.totals.grossSales));
    EXPECT_EQ(std::stoll(s["cancellations"]), Cents(b.totals.icmsTotalizers[2]));
    EXPECT_EQ(std::stoll(s["discounts"]), Cents(b.totals.icmsTotalizers[1]));
    EXPECT_EQ(std::stoll(s["surcharges"]), Cents(b.totals.icmsTotalizers[0]));
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(std::stoll(s["payment-total-" + std::to_string(i + 1)]), Cents(b.totals.paymentAmounts[i]))
          << i;
    // Each rate the printer lists, in its order: its kind (T ICMS, S ISS) picks the table and the
    // rate's place in that table, its number in the list is the rate's index code, its four
    // digits the rate; the day's total of the rate lands in that place too.
    const ParameterBlock& p = *host_->Parameters();
    int icms = 0, iss = 0;
    for (int n = 1; identity.count("rate-" + std::to_string(n)) != 0; ++n) {
      SCOPED_TRACE("rate " + std::to_string(n));
      std::istringstream rate(identity["rate-" + std::to_string(n)]);
      std::string kind, value;
      rate >> kind >> value;
      ASSERT_TRUE((kind == "T" || kind == "S") && value.size() == 4) << kind << " " << value;
      const bool isIss = kind == "S";
      int& place = isIss ? iss : icms;
      const TaxRateTable& table = isIss ? p.issRates : p.icmsRates;
      char index[16];
      std::snprintf(index, sizeof index, "%02d", n);
      EXPECT_EQ(kind + value.substr(0, 2) + "," + value.substr(2, 2), table.rates[place]);
      EXPECT_STREQ(index, table.indexCodes[place]);
      EXPECT_EQ(std::stoll(s["rate-total-" + std::to_string(n)]),
                Cents(isIss ? b.totals.issRateTotals[place] : b.totals.icmsRateTotals[place]));
      ++place;
    }
    EXPECT_EQ(std::stoi(identity["icms-rates"]), icms);
    EXPECT_EQ(std::stoi(identity["iss-rates"]), iss);
    EXPECT_EQ(icms, +p.icmsRates.count);
    EXPECT_EQ(iss, +p.issRates.count);
    // Each payment method: its name, and the card kind (2) for the methods the printer marks as
    // cards (these printers run firmware 2.1: the R-4200's firmware 1.0 would mark every one).
    int methods = 0;
    for (; identity.count("payment-method-" + std::to_string(methods + 1)) != 0; ++methods) {
      SCOPED_TRACE("payment method " + std::to_string(methods + 1));
      const std::string& method = identity["payment-method-" + std::to_string(methods + 1)];
      const size_t blank = method.find(' ');
      ASSERT_NE(std::string::npos, blank) << method;
      const PaymentMethodEntry& entry = p.paymentMethods.At(methods);
      EXPECT_EQ(method.substr(blank + 1), Trimmed(entry.name));
      EXPECT_EQ(method.compare(0, blank, "card") == 0 ? 2 : 0, +entry.kind);
    }
    EXPECT_EQ(std::stoi(identity["payment-methods"]), methods);
    EXPECT_EQ(methods, +p.paymentMethods.count);
    // Each non-fiscal totaliser: its sign and name, the day's amount and the operations counted.
    int totalisers = 0;
    for (; identity.count("non-fiscal-totaliser-" + std::to_string(totalisers + 1)) != 0; ++totalisers) {
      const int i = totalisers;
      SCOPED_TRACE("non-fiscal totaliser " + std::to_string(i + 1));
      const std::string& totaliser = identity["non-fiscal-totaliser-" + std::to_string(i + 1)];
      ASSERT_GE(totaliser.size(), 3u) << totaliser;
      const NonFiscalTotalizerEntry& entry = p.nonFiscalTotalizers.At(i);
      EXPECT_EQ(totaliser[0], entry.sign);
      EXPECT_EQ(totaliser.substr(2), Trimmed(entry.name));
      std::istringstream nf(s["non-fiscal-total-" + std::to_string(i + 1)]);
      int64_t amount = 0;
      int count = 0;
      nf >> amount >> count;
      EXPECT_EQ(amount, Cents(b.totals.nonFiscalAmounts[i]));
      EXPECT_EQ(count, number(b.counters.slots[kNonFiscalCounterSlot + i]));
    }
    EXPECT_EQ(std::stoi(identity["non-fiscal-totalisers"]), totalisers);
    EXPECT_EQ(totalisers, +p.nonFiscalTotalizers.count);
    // The identity: fabrication number, the user of the fiscal memory, the shop's printer number.
    EXPECT_EQ(identity["fabrication"], b.identification.fabricationNumber);
    EXPECT_EQ(identity["shop-number"], b.parameterSet.ecfNumber);
    EXPECT_EQ(identity["user-cnpj"], Trimmed(b.parameterSet.userCnpj));
    EXPECT_EQ(identity["user-ie"], Trimmed(b.parameterSet.userIe));
    EXPECT_EQ(identity["user-im"], Trimmed(b.parameterSet.userIm));
    EXPECT_EQ(1, +b.fiscalMemory.userCount);
    // The currency names as the printer's programming gives them (the identification's defaults
    // "REAL" and "REAIS" are read over).
    EXPECT_EQ("REAL", Trimmed(b.parameterSet.currencySingular));
    EXPECT_EQ("REAIS", Trimmed(b.parameterSet.currencyPlural));
    EXPECT_EQ(1, +b.parameterSet.taxSubstitutionIcms);
    EXPECT_EQ(1, +b.parameterSet.exemptIcms);
    EXPECT_EQ(1, +b.parameterSet.notLeviedIcms);
    EXPECT_EQ(1, +b.parameterSet.extraDecimalFlag);
    // The printer's clock as the status read gave it (frozen at 15/03/26 10:15).
    EXPECT_EQ(std::string("15/03/2026"), std::string(b.clock.dateTime, 10));
    EXPECT_EQ(std::string("10:15:00"), std::string(b.clock.dateTime + 11, 8));
    EXPECT_EQ(0, +host_->StatusArea().FiscalState);
    EXPECT_EQ(0, +b.identification.condition.code);
  }
  const uint8_t* Printing(size_t at) {
    return reinterpret_cast<const uint8_t*>(&Block().printing) + at;
  }
  uint16_t PrintingWord(size_t at) {
    uint16_t v = 0;
    std::memcpy(&v, Printing(at), sizeof v);
    return v;
  }
  std::string PrintingText(size_t at) {
    return reinterpret_cast<const char*>(Printing(at));
  }
};

// The reads every identification makes up to the family probe, and those after it up to the
// second status read (the users stop at the first empty one: 'I').
const std::vector<std::string> kFiscalReads = {
    "\x1B.28}",  "\x1B.271}", "\x1B.27G}", "\x1B.272}", "\x1B.273}", "\x1B.274}", "\x1B.275}",
    "\x1B.276}", "\x1B.277}", "\x1B.278}", "\x1B.279}", "\x1B.27A}", "\x1B.27B}", "\x1B.27F}"};
const std::vector<std::string> kMechanismReads = {
    "\x1B.291}", "\x1B.292}", "\x1B.293}", "\x1B.294}", "\x1B.295}", "\x1B.296}", "\x1B.297}", "\x1B.298}",
    "\x1B.299}", "\x1B.29A}", "\x1B.29F}", "\x1B.29G}", "\x1B.29H}", "\x1B.29I}", "\x1B.28}"};

struct Variant {
  const char* family;
  char mechanism;
  const char* firmware;
  bool identified;
  std::vector<std::string> probe;  // what the family probe shows on the line
  std::vector<std::string> tail;   // the reads after the second status read
  const char* model;
  const char* maker;
  const char* mechanismName;
  std::vector<int> flags;  // PrintingRecord flags at 314..320 that are 1
  uint16_t word354, word356;
};

TEST_F(MatrixIdentificationTest, ReadsInOrderAndFillsModelMechanismCapacitiesAndFirmware) {
  const Variant variants[] = {
      // R-6400 (accepts ".28B}"): extended status without asking, the first credit page read.
      {"6400",
       'C',
       "2.1",
       true,
       {"\x1B.28B}"},
       {"\x1B.28C}", "\x1B.50NNSN}"},
       "IF R-6400IIE",
       "EPSON",
       "TM-U375",
       {318, 319, 320},
       9,
       7},
      {"6400",
       'E',
       "1.1",
       true,
       {"\x1B.28B}"},
       {"\x1B.28C}", "\x1B.50NNSN}"},
       "IF R-6400II",
       "OLIVETTI",
       "",
       {314, 315, 316, 318, 319, 320},
       9,
       7},
      // R-4200 (refuses ".28B}" twice): firmware 1.0 has no extended status and is not asked.
      {"4200",
       'C',
       "1.0",
       true,
       {"\x1B.28B} (refused)", "\x1B.28B} (refused)"},
       {"\x1B.50NNSN}"},
       "IF R-4200II",
       "EPSON",
       "TM-U375",
       {318, 320},
       9,
       7},
      // Firmware 1.1 is asked and answers; its transactions are then read from page 'W'.
      {"4200",
       'B',
       "1.1",
       true,
       {"\x1B.28B} (refused)", "\x1B.28B} (refused)"},
       {"\x1B.28W}", "\x1B.28W}", "\x1B.50NNSN}"},
       "IF R-4200I",
       "MECAF",
       "compact",
       {320},
       7,
       9},
      {"4200",
       'F',
       "1.1",
       true,
       {"\x1B.28B} (refused)", "\x1B.28B} (refused)"},
       {"\x1B.28W}", "\x1B.28W}", "\x1B.50NNSN}"},
       "IF R-4200IE",
       "EPSON",
       "TM-300C",
       {320},
       9,
       7},
      // An R-6400 mechanism letter outside 'B'..'F' is not identified.
      {"6400", 'G', "2.1", false, {"\x1B.28B}"}, {}, "", "", "", {}, 0, 0},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(std::string(v.family) + " " + v.mechanism + " " + v.firmware);
    Control("reset");
    Control("clock 150326101500");
    Control(std::string("family ") + v.family);
    Control(std::string("mechanism ") + v.mechanism);
    Control(std::string("firmware ") + v.firmware);
    OpenDriverIn(std::string("work") + v.family + v.mechanism);

    Control("clear-log");
    EXPECT_EQ(v.identified, driver_->Identify(0));
    std::vector<std::string> expected = kFiscalReads;
    expected.insert(expected.end(), v.probe.begin(), v.probe.end());
    expected.insert(expected.end(), kMechanismReads.begin(), kMechanismReads.end());
    expected.insert(expected.end(), v.tail.begin(), v.tail.end());
    EXPECT_EQ(expected, Commands());
    EXPECT_EQ(v.identified ? 1 : 0, +driver_->identified);
    EXPECT_EQ(0, +driver_->driverReady);
    EXPECT_EQ('N', driver_->modeChar);
    EXPECT_EQ(0, +IdentifyRunning.load());
    const CapacityRecord& capacity = host_->StatusArea().capacity;
    if (!v.identified) {
      // The capacities stay 0: the API layer keeps waiting for the printer's data.
      EXPECT_EQ(0, +capacity.PaymentMethodCapacity);
      EXPECT_EQ(0, +capacity.IcmsRateCapacity);
      EXPECT_STREQ("", Block().identification.modelName);
      continue;
    }
    const IdentificationRecord& id = Block().identification;
    EXPECT_STREQ("DUVRA", id.brand);
    EXPECT_STREQ("ECF-IF", id.printerType);
    EXPECT_STREQ(v.model, id.modelName);
    EXPECT_STREQ(v.firmware, id.firmwareVersion);
    EXPECT_EQ(std::string(v.family) == "6400" ? 1 : 0, +driver_->isModel6400);
    EXPECT_EQ(v.maker, PrintingText(0));
    EXPECT_EQ(v.mechanismName, PrintingText(13));
    EXPECT_EQ("MATRICIAL", PrintingText(24));
    EXPECT_EQ(9600u, +Block().printing.number1);
    EXPECT_EQ(160, +Block().printing.number2);
    EXPECT_EQ(160, +Block().printing.number3);
    EXPECT_EQ(512, +Block().printing.number4);
    EXPECT_EQ(v.word354, PrintingWord(354));
    EXPECT_EQ(v.word356, PrintingWord(356));
    for (int flag = 314; flag <= 320; ++flag) {
      const bool set = std::find(v.flags.begin(), v.flags.end(), flag) != v.flags.end();
      EXPECT_EQ(set ? 1 : 0, +*Printing(static_cast<size_t>(flag))) << "flag " << flag;
    }
    std::map<std::string, std::string> identity = Pairs("identity");
    EXPECT_EQ(10, +capacity.PaymentMethodCapacity);
    EXPECT_EQ(std::stoi(identity["payment-methods"]), +capacity.PaymentMethodCount);
    EXPECT_EQ(30, +capacity.NonFiscalTotalizerCapacity);
    EXPECT_EQ(std::stoi(identity["non-fiscal-totalisers"]), +capacity.NonFiscalTotalizerCount);
    EXPECT_EQ(15, +capacity.IcmsRateCapacity);
    EXPECT_EQ(std::stoi(identity["icms-rates"]), +capacity.IcmsRateCount);
    EXPECT_EQ(15, +capacity.IssRateCapacity);
    EXPECT_EQ(std::stoi(identity["iss-rates"]), +capacity.IssRateCount);
    EXPECT_EQ(1, +capacity.ManagementReportCapacity);
    EXPECT_EQ(0, +capacity.ManagementReportCount);
    EXPECT_EQ(+capacity.PaymentMethodCount, +host_->Parameters()->paymentMethods.count);
    EXPECT_EQ(+capacity.NonFiscalTotalizerCount, +host_->Parameters()->nonFiscalTotalizers.count);
  }
}

TEST_F(MatrixIdentificationTest, RecordsAfterTheIdentificationEqualThePrintersStateFieldByField) {
  for (const char* family : {"6400", "4200"}) {
    SCOPED_TRACE(family);
    Control("reset");
    Control("clock 150326101500");
    Control(std::string("family ") + family);
    OpenDriverIn(std::string("work") + family);
    Receipt();
    ASSERT_TRUE(driver_->Identify(0));

    std::map<std::string, std::string> s = Pairs("state");
    std::map<std::string, std::string> identity = Pairs("identity");
    const DeviceSnapshot& b = Block();
    ASSERT_EQ("300", s["gross-sales"]);
    ExpectRecordsEqualState(s, identity);

    // A second identification of the same printer reads the same and the user count stays. The
    // files tie the sale state to this printer: an R-4200 printer is not probed for its family
    // again, an R-6400 printer is.
    Control("clear-log");
    ASSERT_TRUE(driver_->Identify(0));
    const std::vector<std::string> again = Commands();
    EXPECT_EQ(std::string(family) == "6400" ? 1 : 0, std::count(again.begin(), again.end(), "\x1B.28B}"));
    EXPECT_EQ(0, std::count(again.begin(), again.end(), "\x1B.28B} (refused)"));
    EXPECT_EQ(std::string(family) == "6400" ? 1 : 0, +driver_->isModel6400);
    EXPECT_EQ(1, +b.fiscalMemory.userCount);
    EXPECT_EQ(std::stoll(s["grand-total"]), Cents(b.totals.grandTotal));
  }
}

// The receipt model's parts the identification reads as well: the ISS register ('2'), the
// additional-receipt option and the card methods of the programming data, the non-fiscal
// entries, and the transaction page whose entries of the last receipt become its payment records.
TEST_F(MatrixIdentificationTest, TheReceiptModelsRecordsAfterTheIdentificationEqualThePrintersState) {
  const std::string blanks(20, ' ');
  for (const char* family : {"6400", "4200"}) {
    SCOPED_TRACE(family);
    const bool r6400 = std::string(family) == "6400";
    Control("reset");
    Control("clock 150326101500");
    Control(std::string("family ") + family);
    Control("additional-receipt on");
    Control("card-method 3 on");
    OpenDriverIn(std::string("model") + family);
    const std::string discountHead = r6400 ? "0000" : std::string(10, ' ');
    const std::vector<std::string> documents = {
        // A non-fiscal voucher: SANGRIA 1,50 and SUPRIMENTO 0,50, paid with the card.
        kEsc + ".1901" + std::string(6, ' ') + blanks + "  }",
        kEsc + ".0701" + "000000000150" + std::string(40, ' ') + "}",
        kEsc + ".0702" + "000000000050" + std::string(40, ' ') + "}", kEsc + ".1003000000000200}",
        kEsc + ".12}",
        // A receipt: an ICMS item of 3,00, an ISS item of 4,00 less 0,40, an ISS item of 2,00
        // cancelled; paid 1,00 cash, 2,00 cheque, 3,60 card.
        kEsc + ".17" + blanks + "}",
        kEsc + ".01" + "0000000000123" + "0001500" + "000000200" + "000000000300" + "CAFE EXPRESSO" +
            std::string(11, ' ') + "T01" + "}",
        kEsc + ".01" + "0000000000777" + "0001000" + "000000400" + "000000000400" + "SERVICO" +
            std::string(17, ' ') + "S04" + "}",
        kEsc + ".02" + discountHead + "000000000040}",
        kEsc + ".01" + "0000000000888" + "0001000" + "000000200" + "000000000200" + "LAVAGEM" +
            std::string(17, ' ') + "S04" + "}",
        kEsc + ".04}", kEsc + ".1001000000000100}", kEsc + ".1002000000000200}", kEsc + ".1003000000000360}",
        kEsc + ".12}"};
    for (size_t i = 0; i < documents.size(); ++i) {
      ASSERT_EQ(0, driver_->Send("%s", documents[i].c_str())) << documents[i];
      if (i != 2) continue;
      // The voucher under way: its entries counted as its items, its amount as the document's.
      ASSERT_EQ(0, driver_->Send("\x1B.28}"));
      std::map<std::string, std::string> open = Pairs("state");
      ASSERT_EQ("2", open["non-fiscal-items"]);
      EXPECT_EQ("1 150", open["non-fiscal-item-1"]);
      EXPECT_EQ("2 50", open["non-fiscal-item-2"]);
      EXPECT_EQ(std::stoi(open["non-fiscal-items"]), +Block().sale.lastItemNumber);
      EXPECT_STREQ("002", driver_->replyFields.lastItemNumber);
      EXPECT_EQ(std::stoll(open["non-fiscal-amount"]), Cents(Block().sale.sums[1]));
      EXPECT_EQ(3, +host_->StatusArea().OpenDocumentKind);
    }
    ASSERT_TRUE(driver_->Identify(0));

    std::map<std::string, std::string> s = Pairs("state");
    std::map<std::string, std::string> identity = Pairs("identity");
    ASSERT_EQ("900", s["gross-sales"]);
    ExpectRecordsEqualState(s, identity);
    const DeviceSnapshot& b = Block();
    // The ISS part: gross 4,00 and 2,00, discounts 0,40, cancellations 2,00; the sum is what is
    // left (3,60), the rate's total too.
    ASSERT_EQ("600", s["iss-gross"]);
    EXPECT_EQ(std::stoll(s["iss-gross"]), Cents(b.totals.issTotal));
    // (ISS totalisers from the surcharges at 1766: the discounts at 1788, the cancellations at 1810.)
    EXPECT_EQ(std::stoll(s["iss-discounts"]), Cents(b.totals.issTotalizers[1]));
    EXPECT_EQ(std::stoll(s["iss-item-cancellations"]) + std::stoll(s["iss-receipt-cancellations"]),
              Cents(b.totals.issTotalizers[2]));
    EXPECT_EQ(360, Cents(b.totals.issRateSum));
    EXPECT_EQ(std::stoll(s["rate-total-4"]), Cents(b.totals.issRateTotals[0]));
    EXPECT_EQ(0, std::stoll(s["cancellations"]));
    // The non-fiscal entries of the totalisers 1 and 2.
    EXPECT_EQ("0", s["non-fiscal-items"]);  // the receipt came after the voucher
    EXPECT_EQ("150 1", s["non-fiscal-total-1"]);
    EXPECT_EQ("50 1", s["non-fiscal-total-2"]);
    // The programming data: the additional receipt and the card method.
    EXPECT_EQ(std::stoi(s["additional-receipt"]), +host_->additionalReceipt);
    EXPECT_EQ(2, +host_->Parameters()->paymentMethods.At(2).kind);
    EXPECT_EQ(0, +host_->Parameters()->paymentMethods.At(0).kind);
    // The transaction pages list the two card payments; the one of the last receipt is its
    // payment record: method 03, 3,60 as 13 digits, the letter C and the receipt's COO.
    ASSERT_EQ("2", s["transactions"]);
    std::istringstream last(s["transaction-2"]);
    int coo = 0, method = 0;
    int64_t amount = 0;
    std::string letter;
    last >> coo >> method >> amount >> letter;
    EXPECT_EQ(3, method);
    EXPECT_EQ(360, amount);
    EXPECT_EQ("C", letter);
    ASSERT_EQ(1, +driver_->replyFields.extendedStatus);
    const std::string records(driver_->replyFields.paymentRecordsText, 33 * 2);
    char coo4[8];
    std::snprintf(coo4, sizeof coo4, "%04d", coo);
    // method, amount (13 digits), the counts 00 and 00, "0001", digit, flag, '0', letter, "00", COO
    EXPECT_EQ(
        std::string("03") + "0000000000360" + "00" + "00" + "0001" + "0" + "0" + "0" + "C" + "00" + coo4,
        records.substr(0, 33))
        << records;
    EXPECT_EQ(std::string(33, '\0'), records.substr(33, 33));

    // A receipt closed through the driver asks for the additional receipt the printer is
    // programmed for (behind the R-4200's mark of a card method), and its card payment becomes
    // its payment record.
    Control("clear-log");
    ASSERT_EQ(0, driver_->OpenReceipt());
    ASSERT_EQ(0, driver_->SellItem("1,000", "7891000200202", "5,00", "UN", "I", "FEIJAO 1KG", 0));
    ASSERT_EQ(0, driver_->RegisterPayment(3, "5,00", ""));
    ASSERT_EQ(0, driver_->EndDocument("", 0)) << ::testing::PrintToString(Commands());
    const std::vector<std::string> commands = Commands();
    EXPECT_NE(commands.end(),
              std::find(commands.begin(), commands.end(), r6400 ? kEsc + ".12S}" : kEsc + ".12SS}"));
    s = Pairs("state");
    EXPECT_EQ("1", s["additional-receipts"]);
    ASSERT_EQ("3", s["transactions"]);
    std::snprintf(coo4, sizeof coo4, "%04d", std::stoi(s["coo"]));
    EXPECT_EQ(
        std::string("03") + "0000000000500" + "00" + "00" + "0001" + "0" + "0" + "0" + "C" + "00" + coo4,
        std::string(driver_->replyFields.paymentRecordsText, 33));
  }
}

TEST_F(MatrixIdentificationTest, TheFirmwareVersionTakesTheAlternativeCodeOfAnR6400WithFirmware1) {
  const struct {
    const char* family;
    const char* firmware;
    uint16_t alternative;
    const char* version;
  } cases[] = {
      {"6400", "1.0", 0x21, "2.1"}, {"6400", "1.0", 0, "1.0"},    {"6400", "1.1", 0x32, "3.2"},
      {"6400", "2.0", 0x21, "2.0"}, {"4200", "1.1", 0x21, "1.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + c.firmware);
    Control("reset");
    Control(std::string("family ") + c.family);
    Control(std::string("firmware ") + c.firmware);
    OpenDriverIn(std::string("fw") + c.family);
    driver_->firmwareCodeAlt = c.alternative;
    ASSERT_TRUE(driver_->Identify(0));
    EXPECT_STREQ(c.version, Block().identification.firmwareVersion);
  }
}

TEST_F(MatrixIdentificationTest, ThePollKeepsTheLineAliveAndFetchesTheChequeLayouts) {
  // Layout data: line, half-line mark and column for four fields, the amount's, four widths.
  Control("cheque-layout 1 1N102N203N304N405N501234");
  Control("cheque-layout 237 2S113N223N334N445N551111");
  ASSERT_TRUE(driver_->Identify(0));
  Control("clear-log");
  // The download runs from layout 1, one per round, as soon as the download timer ran out.
  driver_->downloadTimer.Start(0);
  for (int round = 0; round < 20 && driver_->downloadCounter != 0; ++round) {
    driver_->PollDevice();
    driver_->downloadTimer.Start(0);
  }
  EXPECT_EQ(0, +driver_->downloadCounter);
  EXPECT_EQ((std::vector<std::string>{"\x1B.46N001}", "\x1B.46N002}", "\x1B.46N003}"}), Commands());
  const ChequeLayoutTable& layouts = host_->Parameters()->chequeLayouts;
  EXPECT_EQ(2, +layouts.count);
  EXPECT_EQ(std::stoi(Pairs("identity")["cheque-layouts"]), +layouts.count);
  EXPECT_EQ(1, +layouts.records[0].bank);
  EXPECT_EQ(237, +layouts.records[1].bank);
  int16_t values[15];
  std::memcpy(values, layouts.records[0].values, sizeof values);
  // Value 1: column 10 at 191/100 dots a column, rounded up, plus the margin 21: 19 + 22 = 41.
  EXPECT_EQ(41, values[0]);
  // Value 2: line 1 of 77, each line 4.23 units: 77 - 4 = 73.
  EXPECT_EQ(73, values[1]);
  EXPECT_EQ(0, +layouts.records[2].bank);

  // The keep-alive: a round that is due reads the mechanism status on link A (odd rounds) and
  // the printer's status (even rounds); a round within three seconds of a command does nothing.
  Control("clear-log");
  PollCycle = 0;
  driver_->sendGuard.Start(0);
  driver_->pollTimer.Start(0);
  driver_->PollDevice();
  driver_->sendGuard.Start(0);
  driver_->pollTimer.Start(0);
  driver_->PollDevice();
  // Both answered: the next round is due in six seconds.
  EXPECT_LT(0u, driver_->pollTimer.Remaining());
  EXPECT_EQ(0, +driver_->linkTrouble);
  ASSERT_EQ(0, driver_->Send("%s", "\x1B.28}"));
  driver_->pollTimer.Start(0);
  driver_->PollDevice();
  EXPECT_EQ((std::vector<std::string>{"\x1B.23}", "\x1B.43}", "\x1B.28}"}), Commands());
}

TEST_F(MatrixIdentificationTest, TheDownloadEndsAtLayout99WhenThePrinterHoldsMore) {
  for (int bank = 1; bank <= 101; ++bank)
    Control("cheque-layout " + std::to_string(bank) + " 1N102N203N304N405N501234");
  ASSERT_TRUE(driver_->Identify(0));
  Control("clear-log");
  for (int round = 0; round < 120 && driver_->downloadCounter != 0; ++round) {
    driver_->downloadTimer.Start(0);
    driver_->PollDevice();
  }
  EXPECT_EQ(0, +driver_->downloadCounter);
  const std::vector<std::string> commands = Commands();
  ASSERT_EQ(99u, commands.size());
  EXPECT_EQ("\x1B.46N001}", commands.front());
  EXPECT_EQ("\x1B.46N099}", commands.back());
  const ChequeLayoutTable& layouts = host_->Parameters()->chequeLayouts;
  EXPECT_EQ(99, +layouts.count);
  EXPECT_EQ(99, +layouts.records[98].bank);
  EXPECT_EQ(0, +layouts.records[99].bank);
  // The poll is due three seconds after the download.
  EXPECT_EQ(3000u, driver_->pollTimer.duration);
}

TEST_F(MatrixIdentificationTest, AStatusThePrinterSendsOnItsOwnWhileACommandWaitsIsTaken) {
  ASSERT_TRUE(driver_->Identify(0));
  driver_->downloadCounter = 0;
  PollCycle = 0;
  driver_->sendGuard.Start(0);
  driver_->pollTimer.Start(0);
  driver_->PollDevice();
  const MfdStatusFlags& flags = host_->StatusArea().StatusFlags;
  ASSERT_EQ(0, +flags.flag3);
  // While the status read waits, the mechanism reports its paper out (position 5 '5').
  Control("unsolicited .+P005.+0000}");
  Control("clear-log");
  driver_->sendGuard.Start(0);
  driver_->pollTimer.Start(0);
  driver_->PollDevice();
  EXPECT_EQ(1, +flags.flag3);
  EXPECT_EQ(1, +flags.flag4);
  EXPECT_EQ(0, +flags.flag5);
  // The frame answered no command: the status read got its own reply, once.
  EXPECT_EQ((std::vector<std::string>{"\x1B.43}"}), Commands());
  EXPECT_EQ(0, +driver_->linkTrouble);
  EXPECT_EQ('+', driver_->lastReplyKind);
  EXPECT_EQ(6000u, driver_->pollTimer.duration);
}

TEST_F(MatrixIdentificationTest, AfterLinkTroubleThePollReadsThePrinterDataAgain) {
  ASSERT_TRUE(driver_->Identify(0));
  host_->StatusArea().capacity.PaymentMethodCapacity = 0;
  driver_->downloadCounter = 0;
  driver_->linkTrouble = 1;
  Control("clear-log");
  PollCycle = 1;
  driver_->sendGuard.Start(0);
  driver_->pollTimer.Start(0);
  driver_->PollDevice();
  // Cycle 2 reads the status; the answer was fine, so the printer data are read again.
  EXPECT_EQ(
      (std::vector<std::string>{"\x1B.43}", "\x1B.28}", "\x1B.271}", "\x1B.272}", "\x1B.273}", "\x1B.274}",
                                "\x1B.275}", "\x1B.276}", "\x1B.277}", "\x1B.278}", "\x1B.279}", "\x1B.27A}",
                                "\x1B.27B}", "\x1B.27F}", "\x1B.27G}", "\x1B.28C}"}),
      Commands());
  EXPECT_EQ(0, +driver_->linkTrouble);
  EXPECT_EQ(10, +host_->StatusArea().capacity.PaymentMethodCapacity);
  EXPECT_EQ(30, +host_->StatusArea().capacity.NonFiscalTotalizerCapacity);
}

TEST_F(MatrixIdentificationTest, TheReReadingOfEachModeReadsItsRegistersOnLinkA) {
  ASSERT_TRUE(driver_->Identify(0));
  const struct {
    int32_t mode;
    std::vector<std::string> reads;
  } cases[] = {
      {-1, {"\x1B.28}", "\x1B.271}", "\x1B.272}"}},
      {0,
       {"\x1B.28}", "\x1B.271}", "\x1B.272}", "\x1B.273}", "\x1B.274}", "\x1B.275}", "\x1B.276}",
        "\x1B.277}"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Control("clear-log");
    host_->current = driver_->linkB;
    driver_->linkTrouble = 1;
    EXPECT_EQ(1, driver_->ReloadPrinterData(c.mode));
    EXPECT_EQ(c.reads, Commands());
    EXPECT_EQ(0, +driver_->linkTrouble);
    EXPECT_EQ(0, +driver_->checkingOnLinkA);
    EXPECT_EQ(0, +driver_->driverReady);
    // The caller's link is current again.
    EXPECT_EQ(driver_->linkB, host_->current);
  }
  // A printer that does not answer the status read for 20 s: 0, and the link trouble stays.
  // (The library's clock runs twenty times faster meanwhile.)
  Control("silence 1000");
  driver_->linkA->defaultReplyTimeout = 500;
  driver_->linkTrouble = 0;
  platform::SetTimeScale(20);
  const int32_t silent = driver_->ReloadPrinterData(-1);
  platform::SetTimeScale(1);
  EXPECT_EQ(0, silent);
  EXPECT_EQ(1, +driver_->linkTrouble);
}

TEST_F(MatrixIdentificationTest, TheClockFromTheComputerGoesOutAsCommand35) {
  ASSERT_TRUE(driver_->Identify(0));
  Control("clear-log");
  EXPECT_EQ(0, driver_->SetClockFromPc());
  const std::vector<std::string> commands = Commands();
  // The clock setting (operation 23) is followed by its read-back: the fiscal date and the status.
  ASSERT_EQ(3u, commands.size());
  EXPECT_EQ(kEsc + ".271}", commands[1]);
  EXPECT_EQ(kEsc + ".28}", commands[2]);
  // ESC ".35" HHMMSSDDMMYY "}"
  EXPECT_EQ(17u, commands[0].size());
  EXPECT_EQ(kEsc + ".35", commands[0].substr(0, 4));
  EXPECT_EQ('}', commands[0].back());
}

}  // namespace
