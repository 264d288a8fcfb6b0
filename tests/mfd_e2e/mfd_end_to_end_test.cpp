// The MFD driver end to end: the device object built by the library's own factory, its link on
// COM7 where the emulated MFD printer answers on a pseudo-terminal. The same source runs natively
// (printer in this process, or the ecf-emulator program) and built for Windows under Wine against
// the native program, which it reaches through the control directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/device_facade.h"
#include "emulated_printer.h"
#include "link/link_selector.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/module.h"
#include "protocol/mfd_protocol.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/thread_state.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

using Clock = std::chrono::steady_clock;
// The identification read register N, where the emulated printer holds a blank application text of
// 120 spaces: the connection ends by connecting that application (command 39, its text converted
// through a 120-byte buffer, so 118 characters) and reading N2.
const std::string kConnectApplication = "*39|D|" + std::string(118, ' ');
// Link B's first command after the identification: a register read (the printer's clock), which
// takes the '*' that a link's first command carries.
const std::string kOpenLinkB = "*34|I8";
// The connection's last command: the follow-up read of command 39.
const std::string kConnectionEnd = "34|N2";

using e2e::EmulatedPrinterTest;

// An amount in cents as the records hold it: thousands grouped with '.', two decimals after ','.
std::string Money(int64_t cents) {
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

std::string Trimmed(const char* text, size_t size) {
  std::string s(text, strnlen(text, size));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

template <size_t N>
std::string Trimmed(const char (&text)[N]) {
  return Trimmed(text, N);
}

int64_t Number(const std::string& text) {
  return std::strtoll(text.c_str(), nullptr, 10);
}

class MfdEndToEndTest : public EmulatedPrinterTest {
 protected:
  void SetUp() override {
    QuietWindows();
    ReachPrinter();
  }

  void TearDown() override {
    device_.reset();
    platform::SetTimeScale(1);
    LeavePrinter();
  }

  // Builds the device with the library's own driver and connects it.
  uint8_t BuildAndConnect() {
    device_ = std::make_unique<DeviceFacade>(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0,
                                             root_.Path("work").c_str());
    if (!device_->IsUsable()) return 0;
    return device_->Connect(0);
  }

  MfdProtocol& Driver() {
    return *static_cast<MfdProtocol*>(device_->driver.get());
  }
  DeviceSnapshot& Block() {
    return *device_->block;
  }

  std::vector<std::string> Commands() {
    return client_->Command("commands");
  }
  // The commands that came after the connection's conversation (the status read, the reads of the
  // identification, command 39 and its read), whatever a busy line made it repeat.
  std::vector<std::string> CommandsAfterConnection() {
    std::vector<std::string> sent = Commands();
    for (size_t i = 0; i < sent.size(); ++i) {
      const std::string& c = sent[i];
      if (c.substr(!c.empty() && c[0] == '%' ? 3 : 1) == kConnectionEnd)
        return std::vector<std::string>(sent.begin() + static_cast<std::ptrdiff_t>(i) + 1, sent.end());
    }
    ADD_FAILURE() << "no connection in " << ::testing::PrintToString(sent);
    return {};
  }

  // The device's records against the emulator's state, field by field.
  void ExpectRecordsEqualTheEmulator() {
    std::map<std::string, std::string> st = client_->State();
    const DeviceSnapshot& b = Block();
    const IdentificationRecord& id = b.identification;
    EXPECT_EQ(st["brand"], Trimmed(id.brand));
    // Register R as the emulated printer sends it: its mechanism text, every printing flag off.
    EXPECT_EQ("EMULADA", Trimmed(b.printing.text));
    for (uint8_t flag : b.printing.flags) EXPECT_EQ(0, flag);
    EXPECT_EQ(st["model-name"], Trimmed(id.modelName));
    EXPECT_EQ(st["printer-type"], Trimmed(id.printerType));
    EXPECT_EQ(st["fabrication"], Trimmed(id.fabricationNumber));
    EXPECT_EQ(st["firmware"], Trimmed(id.firmwareVersion));
    const CapacityRecord& cap = device_->statusArea.capacity;
    EXPECT_EQ(st["model-letter"], std::string(1, static_cast<char>(cap.ModelLetter)));
    EXPECT_EQ(Number(st["payment-capacity"]), +cap.PaymentMethodCapacity);
    EXPECT_EQ(Number(st["non-fiscal-capacity"]), +cap.NonFiscalTotalizerCapacity);
    EXPECT_EQ(Number(st["report-capacity"]), +cap.ManagementReportCapacity);
    EXPECT_EQ(Number(st["icms-capacity"]), +cap.IcmsRateCapacity);
    EXPECT_EQ(Number(st["iss-capacity"]), +cap.IssRateCapacity);
    // Counters of register A in their slots.
    const struct {
      const char* key;
      int slot;
    } counters[] = {{"cro", kCroSlot},
                    {"crz", kCrzSlot},
                    {"gnf", kGnfSlot},
                    {"crg", kManagementReportsSlot},
                    {"ccf", kCcfSlot},
                    {"cfd", kDetailTapeSlot},
                    {"coo", kCooSlot},
                    {"cdc", kCdcSlot},
                    {"nfne", kVouchersNotIssuedSlot},
                    {"cnfc", kCancelledNonFiscalSlot},
                    {"cfc", kCancelledReceiptsSlot}};
    for (const auto& c : counters) EXPECT_EQ(Number(st[c.key]), Number(b.counters.Slot(c.slot))) << c.key;
    // Totals.
    const TotalsRecord& t = b.totals;
    EXPECT_EQ(Money(Number(st["grand-total"])), Trimmed(t.grandTotal));
    EXPECT_EQ(Money(Number(st["grand-total"]) - Number(st["day-start-grand-total"])), Trimmed(t.grossSales));
    // The day's change total (register B) and the last receipt's change (register L).
    EXPECT_EQ(Money(Number(st["day-change"])), Trimmed(t.change));
    EXPECT_EQ(Money(Number(st["change"])), Trimmed(b.sale.sums[kSaleChange]));
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(Money(Number(st["icms-totaliser-" + std::to_string(i + 1)])), Trimmed(t.icmsTotalizers[i]))
          << i;
      EXPECT_EQ(Money(Number(st["iss-totaliser-" + std::to_string(i + 1)])), Trimmed(t.issTotalizers[i]))
          << i;
    }
    // Tax rates with their totals.
    const ParameterBlock& p = *device_->parameters;
    const struct {
      const char* tax;
      char letter;
      const TaxRateTable& table;
      uint16_t count;
      const char (*totals)[kAmountTextSize];
    } taxes[] = {{"icms", 'T', p.icmsRates, cap.IcmsRateCount, t.icmsRateTotals},
                 {"iss", 'S', p.issRates, cap.IssRateCount, t.issRateTotals}};
    for (const auto& tax : taxes) {
      size_t n = 0;
      while (st.count(std::string(tax.tax) + "-rate-value-" + std::to_string(n + 1)) != 0) ++n;
      EXPECT_EQ(n, +tax.table.count) << tax.tax;
      EXPECT_EQ(n, +tax.count) << tax.tax;
      for (size_t i = 0; i < n && i < tax.table.count; ++i) {
        std::string value = st[std::string(tax.tax) + "-rate-value-" + std::to_string(i + 1)];
        EXPECT_EQ(std::string(1, tax.letter) + value.substr(0, 2) + "," + value.substr(2),
                  Trimmed(tax.table.rates[i]));
        EXPECT_EQ(Money(Number(st[std::string(tax.tax) + "-rate-" + std::to_string(i + 1)])),
                  Trimmed(tax.totals[i]));
      }
    }
    // Payment methods, non-fiscal totalisers and management reports.
    size_t methods = 0;
    while (st.count("payment-name-" + std::to_string(methods + 1)) != 0) ++methods;
    ASSERT_EQ(methods, +p.paymentMethods.count);
    EXPECT_EQ(methods, +cap.PaymentMethodCount);
    for (size_t i = 0; i < methods; ++i) {
      EXPECT_EQ(st["payment-name-" + std::to_string(i + 1)], Trimmed(p.paymentMethods.entries[i].name));
      EXPECT_EQ(Money(Number(st["payment-total-" + std::to_string(i + 1)])), Trimmed(t.paymentAmounts[i]));
    }
    size_t operations = 0;
    while (st.count("non-fiscal-name-" + std::to_string(operations + 1)) != 0) ++operations;
    ASSERT_EQ(operations, +p.nonFiscalTotalizers.count);
    for (size_t i = 0; i < operations; ++i) {
      // The printer's name begins with the sign: it fills the entry from its start, the sign
      // byte first.
      const NonFiscalTotalizerEntry& entry = p.nonFiscalTotalizers.entries[i];
      EXPECT_EQ(st["non-fiscal-sign-" + std::to_string(i + 1)], std::string(1, entry.sign));
      EXPECT_EQ(st["non-fiscal-name-" + std::to_string(i + 1)], Trimmed(entry.name));
      EXPECT_EQ(Money(Number(st["non-fiscal-total-" + std::to_string(i + 1)])),
                Trimmed(t.nonFiscalAmounts[i]));
    }
    size_t reports = 0;
    while (st.count("report-name-" + std::to_string(reports + 1)) != 0) ++reports;
    ASSERT_EQ(reports, +p.managementReports.count);
    for (size_t i = 0; i < reports; ++i)
      EXPECT_EQ(st["report-name-" + std::to_string(i + 1)], Trimmed(p.managementReports.entries[i].name));
    // The clock: the printer's is the host's in UTC plus its offset, read a moment ago.
    std::time_t now = std::time(nullptr) + static_cast<std::time_t>(Number(st["clock-offset"]));
    bool near = false;
    for (int back = 0; back <= 10 && !near; ++back) {
      std::time_t at = now - back;
      char text[32];
      std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", std::gmtime(&at));
      near = Trimmed(b.clock.dateTime).compare(0, 19, text) == 0;
    }
    EXPECT_TRUE(near) << b.clock.dateTime;
    EXPECT_EQ(Number(st["daylight-saving"]), +b.clock.daylightSaving);
    // The detail-tape memory.
    EXPECT_EQ(static_cast<uint32_t>(Number(st["mfd-megabytes"]) * 1048576), +b.mfd.capacityBytes);
    EXPECT_EQ(static_cast<uint32_t>(Number(st["mfd-used"])), +b.mfd.usedBytes);
  }

  std::unique_ptr<DeviceFacade> device_;
};

TEST_F(MfdEndToEndTest, IdentificationReadsTheRegistersAndTheRecordsEqualThePrinter) {
  ASSERT_EQ(1, BuildAndConnect());
  const std::vector<std::string> expected = {"*34|",
                                             "034|I",
                                             "134|U4",
                                             "234|J2G64ABCD15E15FG0HINJ1K1LMM1M2M4RSQTU2U4",
                                             "334|o",
                                             kOpenLinkB,
                                             kConnectApplication,
                                             "434|N2"};
  EXPECT_EQ(expected, Commands());
  EXPECT_EQ(1, Driver().RecordsLoaded);
  ExpectRecordsEqualTheEmulator();
  // The accepted command 39 emptied the usage cache that register S had filled: the next query
  // reads S again and keeps what it said.
  EXPECT_EQ(kNoMfdUsage, +Driver().MfdUsedBytes);
  client_->Command("clear-log");
  EXPECT_EQ(4096u, Driver().ReadMfdUsage());
  EXPECT_EQ(4096u, +Driver().MfdUsedBytes);
  EXPECT_EQ(1u, Commands().size());
}

TEST_F(MfdEndToEndTest, ModelsBeforeGLoadWithoutTheRateNumbers) {
  client_->Command("model F");
  ASSERT_EQ(1, BuildAndConnect());
  const std::vector<std::string> expected = {"*34|",
                                             "034|I",
                                             "134|U4",
                                             "234|J2G64ABCDEFG0HINJ1K1LMM1M2M4RSQTU2U4",
                                             "334|O",
                                             kOpenLinkB,
                                             kConnectApplication,
                                             "434|N2"};
  EXPECT_EQ(expected, Commands());
  ExpectRecordsEqualTheEmulator();
}

TEST_F(MfdEndToEndTest, SaleThroughTheDriverLeavesTheSameTotalsAsThePrinter) {
  ASSERT_EQ(1, BuildAndConnect());
  MfdProtocol& d = Driver();
  ASSERT_EQ(0, d.OpenReceipt());
  ASSERT_EQ(0, d.SellItem("1", "001", "10,00", "UN", "T18,00", "ITEM UM", 0));
  ASSERT_EQ(0, d.SellItem("2", "002", "2,50", "UN", "T12,00", "ITEM DOIS", 0));
  ASSERT_EQ(0, d.SellItem("1,5", "003", "3,00", "KG", "T07,00", "ITEM TRES", 0));
  // The amount first, then the item it applies to.
  ASSERT_EQ(0, d.ApplyItemDiscount("0,50", "1"));
  ASSERT_EQ(0, d.ApplyItemSurcharge("0,25", "3"));
  // The local booking of the items: number, code and total of each as the printer sold them.
  const SaleRecord& sale = Block().sale;
  EXPECT_EQ(3, +sale.itemCount);
  const struct {
    const char* code;
    const char* total;
  } items[] = {{"001", "10,00"}, {"002", "5,00"}, {"003", "4,50"}};
  for (int i = 0; i < 3; ++i) {
    const SaleItem* item = sale.Item(i + 1);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(i + 1, +item->number);
    EXPECT_EQ(items[i].code, Trimmed(item->code));
    EXPECT_EQ(items[i].total, Trimmed(item->total)) << i;
  }
  ASSERT_EQ(0, d.TotalizeDocument());
  ASSERT_EQ(0, d.RegisterPayment(1, "10,00", ""));
  ASSERT_EQ(0, d.RegisterPayment(2, "10,00", "CARTAO 1234"));
  ASSERT_EQ(0, d.EndDocument("OBRIGADO", 0));

  std::map<std::string, std::string> st = client_->State();
  EXPECT_EQ("0", st["document"]);
  EXPECT_EQ("1925", st["subtotal"]);
  EXPECT_EQ("75", st["change"]);
  EXPECT_EQ("1", st["ccf"]);
  // Link B's commands from 0x80 on (its '*' went to the connection's opening read; the emulator
  // writes bytes above 0x7E as %XX), each accepted one followed by its register read on link A.
  const std::vector<std::string> expected = {"%8001",
                                             "534|A6L",
                                             "%8102|1|001|10,00|UN|T18,00|ITEM UM",
                                             "%8202|2|002|2,50|UN|T12,00|ITEM DOIS",
                                             "%8302|1,5|003|3,00|KG|T07,00|ITEM TRES",
                                             "%8404|0,50|1",
                                             "%8503|0,25|3",
                                             "%8664",
                                             "634|L",
                                             "%8706|01|10,00|",
                                             "734|B9L",
                                             "%8806|02|10,00|CARTAO 1234",
                                             "834|B9L",
                                             "%8907|OBRIGADO|0",
                                             "934|AB9C3D3E3"};
  EXPECT_EQ(expected, CommandsAfterConnection());
  // The records after the follow-up reads: the same totals as the printer's.
  ExpectRecordsEqualTheEmulator();
}

TEST_F(MfdEndToEndTest, XReadingArrivesIntoABufferAndIntoATextFile) {
  ASSERT_EQ(1, BuildAndConnect());
  std::vector<char> buffer(8192, 'x');
  ASSERT_EQ(0, Driver().ReadXReadingToBuffer(0, buffer.data(), static_cast<int32_t>(buffer.size())));
  std::string text(buffer.data(), strnlen(buffer.data(), buffer.size()));
  for (const char* line : {"LIAISON IF QM EMULADA 1", "FAB: EM010000000000000001\r\n", "LEITURA X",
                           "COO:000001  CRZ:0000  CRO:001\r\n", "Leitura emulada com acentua\xE7\xE3o\r\n"})
    EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;
  const std::string path = root_.Path("pdv\\LEITURAX.TXT");
  ASSERT_EQ(0, Driver().ReadXReadingToFile(path.c_str(), 0));
  // The same reading, the printer's next document.
  std::string second = text;
  size_t coo = second.find("COO:000001");
  ASSERT_NE(std::string::npos, coo);
  second.replace(coo, 10, "COO:000002");
  EXPECT_EQ(second, testlib::ReadWholeFile(path));
  // Each reading asks for its data blocks as text in the Windows character set.
  const std::vector<std::string> expected = {"%8015|TXT|CPWIN", "534|A6L", "%8115|TXT|CPWIN", "634|A6L"};
  EXPECT_EQ(expected, CommandsAfterConnection());
}

// The decoded commands without their sequence character (one byte, written as %XX above 0x7E).
std::vector<std::string> WithoutSequence(const std::vector<std::string>& commands) {
  std::vector<std::string> bodies;
  for (const std::string& c : commands) bodies.push_back(c.substr(!c.empty() && c[0] == '%' ? 3 : 1));
  return bodies;
}

TEST_F(MfdEndToEndTest, LineFaultsAreSentAgainOrEndInNoReply) {
  ASSERT_EQ(1, BuildAndConnect());
  const struct {
    const char* fault;
    int32_t result;
    std::vector<std::string> commands;
    uint32_t atLeastMs;
  } cases[] = {
      {"nak 1", 0, {"11 (nak)", "11"}, 0},
      {"drop-acks 1", 0, {"11 (no ack)", "11"}, 3000},      // the acknowledgement's wait ran out first
      {"silence 1", kCodeNoReply, {"11 (silent)"}, 12000},  // the link deadline: the default reply time-out
      {"", 0, {"11"}, 0},                                   // and the line works again
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    client_->Command("clear-log");
    if (*c.fault != '\0') client_->Command(c.fault);
    platform::SetTimeScale(10);
    uint32_t start = platform::TickCount();
    EXPECT_EQ(c.result, Driver().OpenDrawer());
    uint32_t took = platform::TickCount() - start;
    platform::SetTimeScale(1);
    EXPECT_GE(took, c.atLeastMs);
    EXPECT_EQ(c.commands, WithoutSequence(Commands()));
  }
}

TEST_F(MfdEndToEndTest, RegisterReadWhileBusyIsAskedAgainUntilItIsAnswered) {
  ASSERT_EQ(1, BuildAndConnect());
  client_->Command("clear-log");
  client_->Command("busy 2");
  EXPECT_EQ(0, Driver().ReadRegisters("A"));
  // The same read again, with '*' in place of the sequence character.
  const std::vector<std::string> bodies = {"34|A", "34|A", "34|A"};
  std::vector<std::string> sent = Commands();
  EXPECT_EQ(bodies, WithoutSequence(sent));
  ASSERT_EQ(3u, sent.size());
  EXPECT_EQ("*34|A", sent[1]);
  EXPECT_EQ("*34|A", sent[2]);
}

TEST_F(MfdEndToEndTest, RefusedCommandGivesItsCodeAndOneErrorLogLine) {
  const std::string logPath = platform::SystemDirectory() + "\\ECF DUVRA.ERR";
  std::filesystem::create_directories(platform::HostPath(platform::SystemDirectory().c_str()));
  std::remove(platform::HostPath(logPath.c_str()).c_str());
  ASSERT_EQ(1, BuildAndConnect());
  client_->Command("refuse 2 77 8080808080 11");
  EXPECT_EQ(77, Driver().OpenDrawer());
  // The log line is brought up to date first: identification, conditions, memory, firmware, user.
  std::vector<std::string> sent = WithoutSequence(CommandsAfterConnection());
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ("11", sent[0]);
  EXPECT_EQ("34|A4I17S1J2G64", sent[1]);
  EXPECT_EQ(77, Driver().OpenDrawer());  // the same condition again: not logged again
  std::string log = testlib::ReadWholeFile(logPath);
  size_t lines = 0;
  for (size_t at = log.find("Usu\xE1rio n\xE3o cadastrado na MF!"); at != std::string::npos;
       at = log.find("Usu\xE1rio n\xE3o cadastrado na MF!", at + 1))
    ++lines;
  EXPECT_EQ(1u, lines) << log;
  EXPECT_NE(std::string::npos, log.find(" 077 ")) << log;
  EXPECT_NE(std::string::npos, log.find("EM010000000000000001")) << log;
  std::remove(platform::HostPath(logPath.c_str()).c_str());
}

TEST_F(MfdEndToEndTest, RefusedFiscalCommandMarksTheDataStaleAndThePollReloadsThem) {
  ASSERT_EQ(1, BuildAndConnect());
  ASSERT_EQ(0, Driver().OpenReceipt());
  client_->Command("refuse 1 2 8080808080 2");
  EXPECT_EQ(2, Driver().SellItem("1", "001", "10,00", "UN", "T18,00", "ITEM UM", 0));
  EXPECT_EQ(-1, Driver().RecordsLoaded);
  EXPECT_EQ(0, device_->statusArea.capacity.PaymentMethodCapacity + 0);
  client_->Command("clear-log");
  // The device thread's poll finds the data stale and reconnects: the short reload. The driver's
  // state is read under the line's lock, which the reconnection holds throughout.
  platform::SetTimeScale(20);
  bool reloaded = false;
  for (int i = 0; i < 1000 && !reloaded; ++i) {
    {
      LineLockHold line(device_->LineExchangeLock());
      reloaded = Driver().RecordsLoaded == 1 && device_->printerConnected.load() == 1;
    }
    if (!reloaded) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  platform::SetTimeScale(1);
  ASSERT_TRUE(reloaded);
  std::vector<std::string> bodies = WithoutSequence(Commands());
  EXPECT_NE(bodies.end(), std::find(bodies.begin(), bodies.end(), "34|ABCD15E15LN"));
  EXPECT_EQ(bodies.end(),
            std::find(bodies.begin(), bodies.end(), "34|J2G64ABCD15E15FG0HINJ1K1LMM1M2M4RSQTU2U4"));
  EXPECT_EQ(20, device_->statusArea.capacity.PaymentMethodCapacity + 0);
}

TEST_F(MfdEndToEndTest, AfterALinkResetEachLinkStartsFromStarThenItsRange) {
  ASSERT_EQ(1, BuildAndConnect());
  MfdProtocol& d = Driver();
  ASSERT_EQ(0, d.OpenDrawer());
  EXPECT_EQ(-1, d.ResetLinkState());
  client_->Command("clear-log");
  // Link B (the current one) first: '*' on a register read that opens it, then 0x80 on; command
  // 40 is written with '*' and leaves link B's sequence where it was; link A, where the follow-up
  // reads go: '*', then '0'.
  ASSERT_EQ(0, d.OpenDrawer());
  ASSERT_EQ(0, d.OpenDrawer());
  d.DisconnectExternalApplication();
  ASSERT_EQ(0, d.OpenReceipt());
  ASSERT_EQ(0, d.CancelDocument());
  const std::vector<std::string> expected = {kOpenLinkB, "%8011",   "%8111", "*40",
                                             "%8201",    "*34|A6L", "%8308", "034|AB9C3D3E3L"};
  EXPECT_EQ(expected, Commands());
}

// An accepted cancellation returns as soon as its reply and its follow-up read are in. Read
// literally, the reply wait would go on until the link deadline (12000 ms at the default reply
// time-out) after every accepted cancellation.
TEST_F(MfdEndToEndTest, AcceptedCancellationReturnsWellBeforeTheLinkDeadline) {
  ASSERT_EQ(1, BuildAndConnect());
  MfdProtocol& d = Driver();
  ASSERT_EQ(0, d.OpenReceipt());
  const auto start = Clock::now();
  ASSERT_EQ(0, d.CancelDocument());
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  std::printf("accepted cancellation with its follow-up read: %s ms\n", std::to_string(ms).c_str());
  EXPECT_LT(ms, 3000);
}

TEST_F(MfdEndToEndTest, XReadingArrivesIntoARichTextFile) {
  ASSERT_EQ(1, BuildAndConnect());
  const std::string path = root_.Path("pdv\\LEITURAX.RTF");
  ASSERT_EQ(0, Driver().ReadXReadingToFile(path.c_str(), 0));
  std::string rtf = testlib::ReadWholeFile(path);
  EXPECT_EQ(0u, rtf.find("{\\rtf1\\ansi\\ansicpg1252 ")) << rtf;
  for (const char* line :
       {"LEITURA X", "FAB: EM010000000000000001\\par\r\n", "COO:000001  CRZ:0000  CRO:001\\par\r\n",
        "Leitura emulada com acentua\xE7\xE3o\\par\r\n"})
    EXPECT_NE(std::string::npos, rtf.find(line)) << line << "\n" << rtf;
  EXPECT_EQ('}', rtf.empty() ? '\0' : rtf.back());
  EXPECT_EQ(std::string::npos, rtf.find("\r\n\r\n")) << rtf;
  const std::vector<std::string> expected = {"%8015|RTF|CPWIN", "534|A6L"};
  EXPECT_EQ(expected, CommandsAfterConnection());
}

TEST_F(MfdEndToEndTest, RegisterLeftOutIsAskedAgainAndStillMissingGives400) {
  ASSERT_EQ(1, BuildAndConnect());
  const struct {
    int misses;
    int32_t result;
    std::vector<std::string> commands;
  } cases[] = {
      {1, 0, {"34|AB9C", "34|B9"}},
      {2, 0, {"34|AB9C", "34|B9", "34|B9"}},
      {3, 400, {"34|AB9C", "34|B9", "34|B9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.misses);
    client_->Command("clear-log");
    client_->Command("omit B " + std::to_string(c.misses));
    EXPECT_EQ(c.result, Driver().ReadRegisters("AB9C"));
    std::vector<std::string> sent = Commands();
    EXPECT_EQ(c.commands, WithoutSequence(sent));
    for (size_t i = 1; i < sent.size(); ++i) EXPECT_EQ('*', sent[i][0]) << sent[i];
    client_->Command("omit B 0");
  }
  EXPECT_EQ(0, Driver().ReadRegisters("AB9C"));  // and the reads work again
}

TEST_F(MfdEndToEndTest, BusyFollowUpReadOfAnOrdinaryCommandEndsInSuccess) {
  ASSERT_EQ(1, BuildAndConnect());
  client_->Command("clear-log");
  client_->Command("busy 3");
  EXPECT_EQ(0, Driver().OpenReceipt());
  const std::vector<std::string> bodies = {"01", "34|A6L", "34|A6L", "34|A6L", "34|A6L"};
  EXPECT_EQ(bodies, WithoutSequence(Commands()));
  ExpectRecordsEqualTheEmulator();
}

TEST_F(MfdEndToEndTest, ThirdUnacknowledgedSendReopensThePort) {
  testlib::SettingsScope settings;
  Settings().logs.spyLogFlag = kSpyLogSizeLimit;
  ASSERT_EQ(1, BuildAndConnect());
  const std::string spyPath = device_->spyLog.path;
  client_->Command("clear-log");
  client_->Command("drop-acks 9");  // every attempt of three commands
  platform::SetTimeScale(50);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(403, Driver().OpenDrawer()) << i;  // never written
  platform::SetTimeScale(1);
  EXPECT_EQ(0, Driver().OpenDrawer());  // the re-opened port works
  std::vector<std::string> expected(9, "11 (no ack)");
  expected.push_back("11");
  EXPECT_EQ(expected, WithoutSequence(Commands()));
  device_.reset();
  std::string spy = testlib::ReadWholeFile(spyPath);
  size_t missed = 0, reopened = 0;
  for (size_t at = spy.find("nao veio ack"); at != std::string::npos; at = spy.find("nao veio ack", at + 1))
    ++missed;
  for (size_t at = spy.find("@ ********** Reabrindo a porta serial =  7\r\n"); at != std::string::npos;
       at = spy.find("@ ********** Reabrindo a porta serial =  7\r\n", at + 1))
    ++reopened;
  EXPECT_EQ(3u, missed) << spy;
  EXPECT_EQ(1u, reopened) << spy;
  EXPECT_LT(spy.rfind("nao veio ack"), spy.find("Reabrindo")) << spy;
}

// Waits (at a fast clock) until the device thread's poll has left the printer connected (or not).
bool WaitConnected(DeviceFacade& device, MfdProtocol& driver, bool connected) {
  for (int i = 0; i < 2000; ++i) {
    if ((device.printerConnected.load() == 1 && driver.RecordsLoaded == 1) == connected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(MfdEndToEndTest, PulledCableDisconnectsAndThePollReconnectsWhenItComesBack) {
  ASSERT_EQ(1, BuildAndConnect());
  client_->Command("pull");
  platform::SetTimeScale(50);
  // A fiscal command that never reaches the printer marks the data stale; the poll then finds no
  // printer and keeps the device disconnected, where commands are refused without being sent.
  EXPECT_EQ(403, Driver().OpenReceipt());
  for (int i = 0; i < 200 && device_->printerConnected.load() != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(0, device_->printerConnected.load());
  client_->Command("clear-log");
  EXPECT_EQ(410, Driver().OpenDrawer());
  EXPECT_TRUE(Commands().empty());
  client_->Command("plug");
  bool back = WaitConnected(*device_, Driver(), true);
  platform::SetTimeScale(1);
  ASSERT_TRUE(back);
  EXPECT_EQ("0", client_->State()["document"]);  // the receipt never opened
  EXPECT_EQ(0, Driver().OpenDrawer());
  ExpectRecordsEqualTheEmulator();
}

// After a reconnection both links number their commands from the start again. A frame whose ACK
// was lost is sent again unchanged: the printer runs a repeated frame once, but a frame numbered
// '*' it always runs, so no command but a register read may carry '*'.
TEST_F(MfdEndToEndTest, ItemSoldAfterAReconnectionIsBookedOnceWhenItsAckIsLost) {
  ASSERT_EQ(1, BuildAndConnect());
  ASSERT_EQ(0, Driver().OpenReceipt());
  ASSERT_EQ(0, Driver().SellItem("1", "7891000100101", "3,00", "UN", "F1", "ARROZ", 0));
  // The cable out in the middle of the receipt: the next item never reaches the printer.
  client_->Command("pull");
  platform::SetTimeScale(50);
  EXPECT_EQ(403, Driver().SellItem("1", "7891000100101", "3,00", "UN", "F1", "ARROZ", 0));
  for (int i = 0; i < 200 && device_->printerConnected.load() != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(0, device_->printerConnected.load());
  client_->Command("plug");
  bool back = WaitConnected(*device_, Driver(), true);
  platform::SetTimeScale(1);
  ASSERT_TRUE(back);
  ASSERT_EQ("1", client_->State()["items"]);

  client_->Command("clear-log");
  client_->Command("lose-acks 1 2");
  EXPECT_EQ(0, Driver().SellItem("2", "7891000200202", "5,00", "", "F1", "FEIJAO", 0));
  EXPECT_EQ("2", client_->State()["items"]) << ::testing::PrintToString(Commands());
  // The sale went twice on the line, the second time answered as a repeat.
  const std::vector<std::string> sent = Commands();
  std::vector<std::string> sales;
  for (const std::string& c : sent) {
    const std::string body = c.substr(!c.empty() && c[0] == '%' ? 3 : 1);
    if (body.compare(0, 2, "34") != 0) {
      EXPECT_NE('*', c[0]) << c;
      sales.push_back(body);
    }
  }
  EXPECT_EQ((std::vector<std::string>{"02|2|7891000200202|5,00||F1|FEIJAO (ack lost)",
                                      "02|2|7891000200202|5,00||F1|FEIJAO (repeat)"}),
            sales);
  ExpectRecordsEqualTheEmulator();
}

TEST_F(MfdEndToEndTest, HungUpLineDisconnectsAndThePollReopensThePort) {
  // Only with the printer in this process: the ecf-emulator program hands its pseudo-terminal's
  // descriptors on to the program it runs, so closing its master does not hang the line up, and
  // under Wine a closed master ends wineserver. The pulled cable covers those runs.
  const char* external = std::getenv("VELTECF_EMULATOR_DIR");
  if (external != nullptr && *external != '\0')
    GTEST_SKIP() << "hang-up needs the printer in this process (the pulled cable covers this run)";
  ASSERT_EQ(1, BuildAndConnect());
  platform::SetTimeScale(50);
  client_->Command("hang-up");
  EXPECT_EQ(400, Driver().OpenDrawer());  // the line lost during the wait
  // The lost line is found after the exchange: the device is disconnected at once.
  EXPECT_EQ(0, device_->printerConnected.load());
  EXPECT_EQ(1, +device_->reopenLinkOnPoll);
  client_->Command("reconnect");
  bool back = WaitConnected(*device_, Driver(), true);
  platform::SetTimeScale(1);
  ASSERT_TRUE(back);
  EXPECT_EQ(0, +device_->reopenLinkOnPoll);
  client_->Command("clear-log");
  EXPECT_EQ(0, Driver().OpenDrawer());
  EXPECT_EQ(std::vector<std::string>{"11"}, WithoutSequence(Commands()));
}

}  // namespace

TEST_F(MfdEndToEndTest, AcceptedSpeedChangeReopensTheLineAtTheNewRate) {
  ASSERT_EQ(1, BuildAndConnect());
  ASSERT_EQ(9600, device_->link->currentRate);
  // Command 67 with 115200 as its speed: the printer answers at 9600, then listens at 115200.
  EXPECT_EQ(0, Driver().ChangePrinterSettings(0, 115200, 0, 0, 0, 0));
  // The line was re-opened before the call returned, at the rate the printer now listens at.
  EXPECT_EQ(115200, device_->link->currentRate);
  EXPECT_TRUE(Driver().RefreshStatus());
  std::vector<std::string> sent = WithoutSequence(CommandsAfterConnection());
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ("67|0|115200|0|0|0|0", sent[0]);
  EXPECT_EQ("34|U4", sent[1]);  // the settings read back at the new speed
}

TEST_F(MfdEndToEndTest, ASpeedChangeLeftByALateReplyIsCompletedAtThePoll) {
  ASSERT_EQ(1, BuildAndConnect());
  ASSERT_EQ(9600, device_->link->currentRate);
  client_->Command("clear-log");
  // The printer moved to 115200 after a command 67 whose reply the poll took in: the poll
  // re-opens the line there and reads the settings back.
  client_->Command("speed 115200");
  // The device thread polls too: whichever poll comes first completes the change (a poll that
  // finds an exchange under way leaves it to the next one). The printer takes the read only at
  // its new speed.
  Driver().pendingSpeedCommand = 67;
  Driver().pendingSpeed = 115200;
  bool readBack = false;
  for (int i = 0; i < 500 && !readBack; ++i) {
    Driver().PollDevice();
    for (const std::string& c : WithoutSequence(Commands())) readBack = readBack || c == "34|U4";
    if (!readBack) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(readBack);
  EXPECT_EQ(0u, Driver().pendingSpeed.load());
  EXPECT_EQ(115200, device_->link->currentRate);
}
