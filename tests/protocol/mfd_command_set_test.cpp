// Tests of the MFD command set: the exact text each operation gives the command writer (one
// table of cases), the commands the reduced models do not offer, the missing pointers, the
// stale-data rule and the splitting of non-fiscal text.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/device_thread.h"
#include "link/link_selector.h"
#include "platform/clock.h"
#include "protocol/mfd_command_helpers.h"
#include "protocol/mfd_protocol.h"
#include "protocol/test_driver_host.h"
#include "support/format_engine.h"
#include "support/thread_state.h"
#include "testlib/temp_root.h"

namespace {

// The MFD driver with its command writer replaced by a recorder: each command is formatted as
// the writer formats it (without the sequence character) and answered with a chosen code.
class RecordingMfd : public MfdProtocol {
 public:
  RecordingMfd(DriverHost* host, int32_t ignored) : MfdProtocol(host, ignored) {}

  // Replaces the step where a finished command would go to the line, so the tests see the text
  // after the operation has cut, defaulted and ordered its fields. A null format records nothing
  // and returns 0.
  int32_t SendCommand(int32_t, const char* format, ...) override {
    if (format == nullptr) return 0;
    char text[kMfdCommandBufferSize];
    va_list args;
    va_start(args, format);
    VFormatText(text, sizeof(text), format, args);
    va_end(args);
    sent.emplace_back(text);
    // The code is left on the link as well as returned, because operations and tests read it from
    // there too.
    CurrentLink()->statusCode = static_cast<uint16_t>(answer);
    return answer;
  }

  std::vector<std::string> sent;
  // Stays in force for every later command until a test changes it; 0 stands for success.
  int32_t answer = 0;
};

class MfdCommandSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // If this fails, SetUp ends before a driver is built and the test body is skipped, but
    // TearDown still runs; its reset of an empty pointer does no harm.
    ASSERT_TRUE(CreateThreadSemaphore());
    ReleaseThreadSemaphore();
    Build<RecordingMfd>();
  }
  // The driver on a host whose line is closed: an MFD printer of model 'G' whose tables have
  // room.
  template <typename Driver>
  void Build() {
    // The old driver is destroyed before the new one is constructed on the same host. A plain
    // assignment would construct the new one first, and both would exist for a moment.
    mfd.reset();
    mfd = std::make_unique<Driver>(&host, 0);
    // The link comes from the driver just built, so the host has to be pointed at it again after
    // each build.
    host.current = mfd->LinkB();
    // The cast gives null when Driver is MfdProtocol itself, so a test that builds the plain
    // driver must go through mfd and leave driver alone.
    driver = dynamic_cast<RecordingMfd*>(mfd.get());
    CapacityRecord& capacity = host.StatusArea().capacity;
    capacity.ModelLetter = 'G';
    capacity.PaymentMethodCapacity = 20;
    capacity.NonFiscalTotalizerCapacity = 30;
    capacity.ManagementReportCapacity = 30;
    capacity.IcmsRateCapacity = 16;
    capacity.IssRateCapacity = 16;
  }
  void TearDown() override {
    // The driver goes while the semaphore still exists. The time scale, the thread state and the
    // fixed clock are global to the process, so a value left behind would reach the next test.
    mfd.reset();
    CloseThreadSemaphore();
    platform::SetTimeScale(1);
    ThreadState = 0;
    platform::ClearFixedLocalTime();
  }

  // Changes the model of the running driver without a rebuild; the driver must look the letter up
  // on each call for the model cases to work.
  void SetModel(char letter) { host.StatusArea().capacity.ModelLetter = static_cast<uint8_t>(letter); }

  testlib::TempRoot root;
  LinkSelector line{nullptr, 0, ""};
  // Declaration order matters here: the host is given the address of line, and mfd is built on the
  // host. Members are destroyed in reverse, so each one outlives those that use it.
  testlib::TestDriverHost host{&line};
  std::unique_ptr<MfdProtocol> mfd;
  // Not owned: it is the object held by mfd seen as the recorder, and is null when mfd holds the
  // plain driver.
  RecordingMfd* driver = nullptr;
};

using Operation = std::function<int32_t(MfdProtocol&)>;

// One row of the table: the operation runs on the given model, and expected lists each command it
// must send, in order. An operation may make several calls and return the sum of their codes,
// which is 0 when all succeed.
struct CommandCase {
  const char* name;
  char model;
  Operation operation;
  std::vector<std::string> expected;
};

// Several rows pin down limits at which a field is cut: quantity 12345678901 goes out as
// 1234567890, item number 123456 as 12345, and option 13 of the document end as 5, since 13 & 7 =
// 5. Barcode types 0, 1 and 2 become A, B and C, and a zero in some of the number fields is sent
// as an empty field while in another it stays 0.
TEST_F(MfdCommandSetTest, EachOperationSendsItsExactCommandText) {
  std::string longText(1300, 'x');
  const std::vector<CommandCase> cases = {
      {"open receipt", 'G', [](MfdProtocol& d) { return d.OpenReceipt(); }, {"01"}},
      {"sell item",
       'G',
       [](MfdProtocol& d) { return d.SellItem("1,000", "7891234", "2,50", "UN", "T18,00", "ARROZ", 0); },
       {"02|1,000|7891234|2,50|UN|T18,00|ARROZ"}},
      {"sell item: missing code and unit, fields cut",
       'G',
       [](MfdProtocol& d) { return d.SellItem("12345678901", nullptr, "1,00", nullptr, "F1", "X", 0); },
       {"02|1234567890||1,00||F1|X"}},
      {"sell item with rounding",
       'G',
       [](MfdProtocol& d) { return d.SellItem("1", "2", "3", "UN", "T", "Y", 1); },
       {"02|1|2|3|UN|T|Y|A"}},
      {"sell item: underscore marker blanked",
       'G',
       [](MfdProtocol& d) { return d.SellItem("1", "1", "1,00", "UN", "T", "_12_LEITE", 0); },
       {"02|1|1|1,00|UN|T|    LEITE"}},
      {"sell item: question-mark marker blanked",
       'G',
       [](MfdProtocol& d) { return d.SellItem("1", "1", "1,00", "UN", "T", "?+BONUS", 0); },
       {"02|1|1|1,00|UN|T|  BONUS"}},
      {"sell item: markers that are not markers",
       'G',
       [](MfdProtocol& d) {
         // The first text has a letter where the second digit should be, the second has nothing
         // after the marker, so both must pass unchanged. They follow the same rules as
         // CleanItemDescription.
         return d.SellItem("1", "1", "1,00", "UN", "T", "_1A_X", 0) +
                d.SellItem("1", "1", "1,00", "UN", "T", "?+", 0);
       },
       {"02|1|1|1,00|UN|T|_1A_X", "02|1|1|1,00|UN|T|?+"}},
      {"item surcharge",
       'G',
       [](MfdProtocol& d) { return d.ApplyItemSurcharge("1", "0,50"); },
       {"03|1|0,50"}},
      {"item discount", 'G', [](MfdProtocol& d) { return d.ApplyItemDiscount("2", "1,00"); }, {"04|2|1,00"}},
      {"cancel subtotal adjustment",
       'G',
       [](MfdProtocol& d) { return d.CancelSubtotalAdjustment(1); },
       {"68|1"}},
      {"cancel item adjustment",
       'G',
       [](MfdProtocol& d) { return d.CancelItemAdjustment("123456", 0); },
       {"69|12345|0"}},
      {"cancel item 12", 'G', [](MfdProtocol& d) { return d.CancelItem("12"); }, {"05|12"}},
      {"cancel last item: 0, empty, null, no number",
       'G',
       [](MfdProtocol& d) {
         // A text that gives no item number above zero drops the whole parameter, separator
         // included, and the bare command 05 cancels the last item.
         return d.CancelItem("0") + d.CancelItem("") + d.CancelItem(nullptr) + d.CancelItem("abc");
       },
       {"05", "05", "05", "05"}},
      {"payment",
       'G',
       [](MfdProtocol& d) { return d.RegisterPayment(1, "10,00", "troco"); },
       {"06|01|10,00|troco"}},
      {"end document: low three bits of the option",
       'G',
       [](MfdProtocol& d) { return d.EndDocument("Obrigado", 13); },
       {"07|Obrigado|5"}},
      {"cancel document", 'G', [](MfdProtocol& d) { return d.CancelDocument(); }, {"08"}},
      {"authentication",
       'G',
       [](MfdProtocol& d) { return d.Authenticate("A", "B", 100000); },
       {"09|A|B|100000"}},
      {"barcode: empty numbers, position A",
       'G',
       [](MfdProtocol& d) { return d.PrintBarcode(1, "123", 2, 0, 50, 1, 0, 0); },
       {"10|B|123|2||50|1|A|"}},
      {"barcode: position P and an extra number",
       'G',
       [](MfdProtocol& d) { return d.PrintBarcode(0, "789", 3, 80, 0, 0, 5, 12); },
       {"10|A|789|3|80||0|P|12"}},
      {"barcode: position B",
       'G',
       [](MfdProtocol& d) { return d.PrintBarcode(2, "1", 1, 1, 1, 1, 1, 1); },
       {"10|C|1|1|1|1|1|B|1"}},
      {"drawer", 'G', [](MfdProtocol& d) { return d.OpenDrawer(); }, {"11"}},
      {"consumer",
       'G',
       [](MfdProtocol& d) {
         // The last argument is sent as the digit 1 or 0, not as the S or N that other commands
         // use.
         return d.IdentifyConsumer("123", "Ana", "Rua 1", 1) + d.IdentifyConsumer("1", "B", "C", 0);
       },
       {"12|123|Ana|Rua 1|1", "12|1|B|C|0"}},
      {"reverse payment",
       'G',
       [](MfdProtocol& d) { return d.ReversePayment(1, "5,00", 12, "x"); },
       {"13|01|5,00|12|x"}},
      {"cheque, long form",
       'G',
       [](MfdProtocol& d) {
         // The command's order differs from the argument order: the currency names go before
         // payee, town and date. The option 2 | 8 | 64 comes out as S, N, the digit 2 and the
         // closing 1.
         return d.FillCheque("0011", "100,00", "Joao", "Sao Paulo", "01/02/2026", "DOLAR", "DOLARES", "t8",
                             "t9", 2 | 8 | 64, 5, 'X');
       },
       {"14|0011|100,00|DOLAR|DOLARES|Joao|Sao Paulo|01/02/2026|S|N|t8|t9|2|5|X|1"}},
      {"cheque, layout digits from bits 4 and 5",
       'G',
       [](MfdProtocol& d) {
         // Here 1 | 16 comes out as N, S, the digit 3 and a closing 0, and 4 | 32 as N, N, the
         // digit 5 and a closing 0. The empty texts keep their separators, so the later fields
         // stay in place.
         return d.FillCheque("1", "1", "P", "C", "D", "R", "RS", "", "", 1 | 16, 0, 'Y') +
                d.FillCheque("1", "1", "P", "C", "D", "R", "RS", "", "", 4 | 32, 0, 'Y');
       },
       {"14|1|1|R|RS|P|C|D|N|S|||3|0|Y|0", "14|1|1|R|RS|P|C|D|N|N|||5|0|Y|0"}},
      {"cheque, short form of model D",
       'D',
       [](MfdProtocol& d) {
         // On this model the command stops after the number 7: neither the character Y nor the
         // closing digit is sent. The null texts become empty fields, and 4 | 8 gives the layout
         // digit 1.
         return d.FillCheque("1", "1", "P", "C", "D", "R", "RS", nullptr, nullptr, 4 | 8, 7, 'Y');
       },
       {"14|1|1|R|RS|P|C|D|N|N|||1|7"}},
      {"X reading on paper", 'G', [](MfdProtocol& d) { return d.PrintXReading(); }, {"15"}},
      {"Z reduction with summer character",
       'G',
       [](MfdProtocol& d) { return d.PrintZReduction("27/12/2026", "18:00:00", 'V'); },
       {"16|27/12/2026|18:00:00V"}},
      {"Z reduction: no character for -1, a marked time or no time",
       'G',
       [](MfdProtocol& d) {
         // A time that already ends in a mark is not marked twice, and its lower-case v is kept.
         // Without a time no lone V is sent. Null texts still give two empty fields, 16||, unlike
         // the plain reduction, which sends 16 alone.
         return d.PrintZReduction("27/12/2026", "18:00:00", -1) +
                d.PrintZReduction("27/12/2026", "18:00:00v", 'V') + d.PrintZReduction(nullptr, nullptr, 'V');
       },
       {"16|27/12/2026|18:00:00", "16|27/12/2026|18:00:00v", "16||"}},
      {"Z reduction plain", 'G', [](MfdProtocol& d) { return d.PrintZReductionPlain(); }, {"16"}},
      {"fiscal memory by counters",
       'G',
       [](MfdProtocol& d) { return d.PrintFiscalMemoryReading("0001", "0010", 1); },
       {"17|0001|0010|C"}},
      {"fiscal memory by dates, simplified",
       'G',
       [](MfdProtocol& d) { return d.PrintFiscalMemoryReading("01/01/2026", "31/01/2026", 0); },
       {"18|01/01/2026|31/01/2026|S"}},
      {"fiscal memory: one bound empty, the other a date",
       'G',
       [](MfdProtocol& d) { return d.PrintFiscalMemoryReading("", "01/01/2026", 1); },
       {"18||01/01/2026|C"}},
      {"parameter reading", 'G', [](MfdProtocol& d) { return d.PrintParameterReading(); }, {"19"}},
      {"non-fiscal voucher", 'G', [](MfdProtocol& d) { return d.OpenNonFiscalVoucher(3); }, {"20"}},
      {"non-fiscal operation",
       'G',
       [](MfdProtocol& d) { return d.RegisterNonFiscalOperation("Sangria", "10,00"); },
       {"21|Sangria|10,00"}},
      {"GT encoding",
       'G',
       [](MfdProtocol& d) { return d.ProgramGtEncoding("ABCDEFGHIJK"); },
       {"22|ABCDEFGHIJ"}},
      {"clock with and without summer time",
       'G',
       [](MfdProtocol& d) {
         // Both 1 and the letter v ask for summer time and give a capital V. A time that already
         // carries the V does not get a second one, and an empty time stays empty even when summer
         // time is asked for.
         return d.SetClock("27/12/26", "18:00:00", 1) + d.SetClock("27/12/26", "18:00:00", 'v') +
                d.SetClock("27/12/26", "18:00:00", 0) + d.SetClock("27/12/26", "18:00:00V", 1) +
                d.SetClock("27/12/26", "", 1);
       },
       {"23|27/12/26|18:00:00V", "23|27/12/26|18:00:00V", "23|27/12/26|18:00:00", "23|27/12/26|18:00:00V",
        "23|27/12/26|"}},
      {"magnetic line without and with a wait",
       'G',
       [](MfdProtocol& d) {
         // The second argument is reduced to its lowest bit: 3 is sent as 1 and 2 as 0. A wait of
         // 0 leaves the last field out altogether. The reading writes into record, so it must have
         // the full size.
         uint8_t record[kMicrRecordSize];
         return d.ReadMicr(1, 3, 0, record) + d.ReadMicr(2, 2, 500, record);
       },
       {"24|1|1", "24|2|0|500"}},
      {"non-fiscal text", 'G', [](MfdProtocol& d) { return d.PrintNonFiscalText("Linha"); }, {"25|Linha"}},
      {"additional receipt, reprint, second copy",
       'G',
       [](MfdProtocol& d) { return d.PrintAdditionalReceipt() + d.Reprint() + d.PrintSecondCopy(); },
       {"26", "27", "28"}},
      {"operation parameters",
       'G',
       [](MfdProtocol& d) { return d.ProgramOperationParameters(1, 0, 5, 7, 0); },
       {"29|S|N|5|S|N"}},
      {"operation parameters on model D",
       'D',
       [](MfdProtocol& d) { return d.ProgramOperationParameters(0, 1, 5, 1, 1); },
       {"29|N|S"}},
      {"header and footer parameters",
       'G',
       [](MfdProtocol& d) { return d.ProgramHeaderFooterParameters("ABCDE", "1234", "a", "b", "c"); },
       {"30|ABCD|123|a|b|c"}},
      {"user names",
       'G',
       [](MfdProtocol& d) { return d.ProgramUserNames("Empresa", "Fantasia", "Rua Um"); },
       {"31|Empresa|Fantasia|Rua Um"}},
      {"daylight saving",
       'G',
       [](MfdProtocol& d) { return d.SwitchDaylightSaving(1) + d.SwitchDaylightSaving(0); },
       {"35|S", "35|N"}},
      {"connect and disconnect the external application",
       'G',
       [](MfdProtocol& d) {
         // The leading '*' is part of the text these two operations produce, while the recorder
         // shows the others without their sequence character.
         return d.ConnectExternalApplication("App 1.0") + d.DisconnectExternalApplication();
       },
       {"*39|D|App 1.0", "*40"}},
      {"cheque layout table reset",
       'G',
       [](MfdProtocol& d) { return d.ResetChequeLayoutTable(1) + d.ResetChequeLayoutTable(0); },
       {"41|S", "41|N"}},
      {"management report",
       'G',
       [](MfdProtocol& d) { return d.OpenManagementReport("Vendas"); },
       {"43|Vendas"}},
      {"detail tape by counters and by dates",
       'G',
       [](MfdProtocol& d) {
         // The form of the bounds picks the command: plain counters give 44, dates with slashes
         // give 45. Command 44 ends with an empty field that 45 does not have.
         return d.PrintDetailTape("000001", "000010") + d.PrintDetailTape("01/01/2026", "02/01/2026");
       },
       {"44|000001|000010|", "45|01/01/2026|02/01/2026"}},
      {"paper feed", 'G', [](MfdProtocol& d) { return d.FeedPaper(); }, {"46"}},
      {"cancel and eject cheque",
       'G',
       [](MfdProtocol& d) { return d.CancelCheque() + d.EjectCheque(); },
       {"47", "47"}},
      {"credit voucher and its reprint",
       'G',
       [](MfdProtocol& d) {
         // The payment index is padded to two digits, 2 to 02, while the last number goes out as
         // it is.
         return d.OpenCreditDebitVoucher(2, "Cartao", 3) + d.ReprintCreditDebitVoucher();
       },
       {"50|02|Cartao|3", "51"}},
      {"reversal voucher and its reprint",
       'G',
       [](MfdProtocol& d) {
         // The number is cut to eight characters. A null number leaves an empty field behind its
         // separator, so 52| is sent and not 52.
         return d.OpenReversalVoucher("123456789") + d.OpenReversalVoucher(nullptr) +
                d.ReprintReversalVoucher();
       },
       {"52|12345678", "52|", "53"}},
      {"subtotal surcharge and discount",
       'G',
       [](MfdProtocol& d) { return d.ApplySubtotalSurcharge("1,00") + d.ApplySubtotalDiscount("2,00"); },
       {"54|1,00", "55|2,00"}},
      {"operator", 'G', [](MfdProtocol& d) { return d.RegisterOperatorName("Maria"); }, {"56|Maria"}},
      {"non-taxed totalisers",
       'G',
       [](MfdProtocol& d) { return d.EnableNonTaxedTotalizers(1, 2, 3, 1, 2, 13); },
       {"58|1|2|3|1|2|1"}},
      {"logo store and delete",
       'G',
       [](MfdProtocol& d) { return d.StoreUserLogo() + d.DeleteUserLogo(); },
       {"60", "61"}},
      {"cutter", 'G', [](MfdProtocol& d) { return d.ActivateCutter(1); }, {"62|1"}},
      {"cutter before model E", 'D', [](MfdProtocol& d) { return d.ActivateCutter(1); }, {"62"}},
      {"totalize", 'G', [](MfdProtocol& d) { return d.TotalizeDocument(); }, {"64"}},
      {"reduction records with default bounds",
       'G',
       [](MfdProtocol& d) {
         // A null first bound becomes 9999 and a null second bound an empty field; bounds that are
         // given go out unchanged.
         ReductionRecord record;
         return d.ReadReductionRecords(&record, nullptr, nullptr, 0) +
                d.ReadReductionRecords(&record, "0005", "0007", 0);
       },
       {"65|9999|", "65|0005|0007"}},
      {"speed change",
       'G',
       [](MfdProtocol& d) {
         // The speeds follow the table of BaudRateField. The unknown value 7 is not refused by the
         // driver: the command goes out with an empty field.
         return d.ChangeBaudRate(1) + d.ChangeBaudRate(19200) + d.ChangeBaudRate(5) +
                d.ChangeBaudRate(256000) + d.ChangeBaudRate(6) + d.ChangeBaudRate(7);
       },
       {"66|9600", "66|19200", "66|115200", "66|921600", "66|921600", "66|"}},
      {"printer settings: last digits but the speed",
       'G',
       [](MfdProtocol& d) { return d.ChangePrinterSettings(12, 115200, 1, 21, 0, 23); },
       {"67|2|115200|1|1|0|3"}},
  };
  // Each row sets its own model and starts from an empty record, so rows can be added or reordered
  // freely. Comparing whole lists also catches a command too many or too few.
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetModel(c.model);
    driver->sent.clear();
    EXPECT_EQ(0, c.operation(*driver));
    EXPECT_EQ(c.expected, driver->sent);
  }
}

// The buffer form takes the text type from the options, the file form from the extension of the
// file name. Both append the type and the character set to the fields of the printed form.
TEST_F(MfdCommandSetTest, ReadingsInTheirBufferAndFileForms) {
  char buffer[64];
  const std::string rtf = root.Path("LEITURA.RTF");
  const std::string txt = root.Path("leitura.txt");
  EXPECT_EQ(0, driver->ReadXReadingToBuffer(0, buffer, sizeof(buffer)));
  // Asking for a file in the buffer form changes nothing in the command: it still ends in
  // RTF|CPWIN.
  EXPECT_EQ(0, driver->ReadXReadingToBuffer(kReadingRtf | kReadingToFile, buffer, sizeof(buffer)));
  EXPECT_EQ(0, driver->ReadXReadingToFile(rtf.c_str(), 0));
  // The options ask for RTF but the name ends in .txt, and the command says TXT: the extension
  // wins. The call above shows the reverse, RTF with no option set.
  EXPECT_EQ(0, driver->ReadParametersToFile(txt.c_str(), kReadingRtf));
  EXPECT_EQ(0, driver->ReadParametersToBuffer(kReadingCp860, buffer, sizeof(buffer)));
  EXPECT_EQ(0, driver->ReadFiscalMemoryToBuffer("0001", "0002", 0, 0, buffer, sizeof(buffer)));
  // The same rule as for the printed reading: dates choose command 18 and the 1 gives C, where the
  // counters and the 0 in the call before give 17 and S.
  EXPECT_EQ(0, driver->ReadFiscalMemoryToFile(rtf.c_str(), "01/01/2026", "02/01/2026", 1, kReadingCp860));
  // Command 44 keeps its empty third field ahead of the text type, hence the double separator in
  // 44|000001|000002||TXT. Command 45 has no such field.
  EXPECT_EQ(0, driver->ReadDetailTapeToBuffer("000001", "000002", 0, buffer, sizeof(buffer)));
  EXPECT_EQ(0, driver->ReadDetailTapeToFile(txt.c_str(), "01/01/2026", "02/01/2026", 0));
  std::vector<std::string> expected = {
      "15|TXT|CPWIN",
      "15|RTF|CPWIN",
      "15|RTF|CPWIN",
      "19|TXT|CPWIN",
      "19|TXT|CP860",
      "17|0001|0002|S|TXT|CPWIN",
      "18|01/01/2026|02/01/2026|C|RTF|CP860",
      "44|000001|000002||TXT|CPWIN",
      "45|01/01/2026|02/01/2026|TXT|CPWIN",
  };
  EXPECT_EQ(expected, driver->sent);
  // A negative size is no buffer: nothing is written into the caller's memory.
  std::memset(buffer, 'q', sizeof(buffer));
  EXPECT_EQ(0, driver->ReadXReadingToBuffer(0, buffer, -5));
  // The return code alone would not show a stray write, so the first byte is checked against the
  // fill pattern.
  EXPECT_EQ('q', buffer[0]);
}

// Through the driver's own writer: the sequence character leads each command, and the '*' of
// commands 39 and 40 leaves the link's sequence where it was; the '*' of link B's first command
// went to the register read that opens the link. Without a line every command ends with 400,
// after its text was taken into the link.
TEST_F(MfdCommandSetTest, TheDriversOwnWriterPutsTheSequenceCharacterFirst) {
  // This replaces the recorder, so driver is null from here on and the test has to use mfd.
  Build<MfdProtocol>();
  struct Step {
    Operation operation;
    const char* text;
  };
  // The sequence character stands in a literal of its own because a hex escape takes in all hex
  // digits that follow: written as one literal, \x8001 would be read as a single escape. The
  // characters run 80, 81, then 82 after the two '*' commands, which used none.
  const Step steps[] = {
      {[](MfdProtocol& d) { return d.OpenReceipt(); },
       "\x80"
       "01"},
      {[](MfdProtocol& d) { return d.RegisterPayment(3, "1,00", ""); },
       "\x81"
       "06|03|1,00|"},
      {[](MfdProtocol& d) { return d.ConnectExternalApplication("App"); }, "*39|D|App"},
      {[](MfdProtocol& d) { return d.DisconnectExternalApplication(); }, "*40"},
      {[](MfdProtocol& d) { return d.CancelItem(""); },
       "\x82"
       "05"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.text);
    EXPECT_EQ(400, step.operation(*mfd));
    // The text is read straight from the link's command buffer, which keeps it although the
    // command failed. The steps share one link, so their order decides the sequence characters.
    EXPECT_STREQ(step.text, mfd->linkB->commandText);
  }
}

TEST_F(MfdCommandSetTest, ChequeDefaultsComeFromTheParameterSetAndTheDate) {
  platform::LocalTime today{2026, 3, 7, 10, 0, 0, 0, 6};
  // The default date comes from the local clock, so it is fixed to make 07/03/2026 predictable;
  // TearDown releases it.
  platform::SetFixedLocalTime(today);
  ParameterBlock& parameters = *host.Parameters();
  std::strcpy(parameters.currencySingular, "DOLAR");
  std::strcpy(parameters.currencyPlural, "DOLARES");
  std::strcpy(parameters.chequePayee, "Favorecido");
  std::strcpy(parameters.chequeTown, "Recife");
  // The payee stays empty when given empty; the town, the date and the currency names default.
  EXPECT_EQ(0, driver->FillCheque("1", "2", nullptr, "", nullptr, "", nullptr, nullptr, nullptr, 0, 0, 'Z'));
  // Null and empty differ only for the payee: in the call above null took Favorecido from the
  // parameters, here the empty text stays empty. For town, date and currency names both count as
  // missing.
  EXPECT_EQ(0, driver->FillCheque("1", "2", "", nullptr, "", nullptr, "", nullptr, nullptr, 0, 0, 'Z'));
  // Without both currency names in the parameter set the printer's own words are used.
  parameters.currencyPlural[0] = '\0';
  // The singular is still DOLAR in the parameters, yet both names fall back to REAL and REAIS: the
  // pair is replaced as a whole, so words of two currencies are not mixed.
  EXPECT_EQ(0, driver->FillCheque("1", "2", "P", "C", "D", nullptr, nullptr, nullptr, nullptr, 0, 0, 'Z'));
  std::vector<std::string> expected = {
      "14|1|2|DOLAR|DOLARES|Favorecido|Recife|07/03/2026|N|N|||0|0|Z|0",
      "14|1|2|DOLAR|DOLARES||Recife|07/03/2026|N|N|||0|0|Z|0",
      "14|1|2|REAL|REAIS|P|C|D|N|N|||0|0|Z|0",
  };
  EXPECT_EQ(expected, driver->sent);
}

// The value 0xFFFF leaves the choice to the daylight-saving field of the host's snapshot: 1 adds
// the V, 0 sends the time bare. The field is read at each call, so changing it between the calls
// is enough.
TEST_F(MfdCommandSetTest, ClockSummerTimeLeftToThePrinterState) {
  host.Snapshot()->clock.daylightSaving = 1;
  EXPECT_EQ(0, driver->SetClock("27/12/26", "18:00:00", 0xFFFF));
  host.Snapshot()->clock.daylightSaving = 0;
  EXPECT_EQ(0, driver->SetClock("27/12/26", "18:00:00", 0xFFFF));
  EXPECT_EQ((std::vector<std::string>{"23|27/12/26|18:00:00V", "23|27/12/26|18:00:00"}), driver->sent);
}

// A piece holds at most 1190 characters. SYN (0x16) belongs with the character after it, so a
// piece that would end on a SYN stops one short and the SYN opens the next piece.
TEST_F(MfdCommandSetTest, NonFiscalTextGoesOutInPiecesThatKeepAttributePairsWhole) {
  struct SplitCase {
    const char* name;
    std::vector<size_t> synPositions;
    std::vector<size_t> pieces;
  };
  // Positions are 0-based. In the third case the first piece ends before 1189, so the second
  // starts there and its 1190th character is 1189 + 1189 = 2378, again a SYN. It stops short too
  // and leaves 2380 - 2378 = 2 characters.
  const SplitCase cases[] = {
      {"plain", {}, {1190, 1190}},
      {"SYN at the 1190th character", {1189}, {1189, 1190, 1}},
      {"SYN at the 1190th character of both pieces", {1189, 1189 + 1189}, {1189, 1189, 2}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text(2380, 'a');
    for (size_t position : c.synPositions) text[position] = '\x16';
    driver->sent.clear();
    EXPECT_EQ(0, driver->PrintNonFiscalText(text.c_str()));
    // A fatal check, because the loop below indexes sent by the expected count and would run past
    // its end if pieces were missing.
    ASSERT_EQ(c.pieces.size(), driver->sent.size());
    std::string joined;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      EXPECT_EQ("25|", driver->sent[i].substr(0, 3));
      // The 3 added characters are the command number and its separator, 25|, which each piece
      // repeats.
      EXPECT_EQ(c.pieces[i] + 3, driver->sent[i].size()) << "piece " << i;
      joined += driver->sent[i].substr(3);
    }
    // Joined again, the pieces must give the text back, so nothing is lost or doubled at a cut.
    EXPECT_EQ(text, joined);
  }
  // Each piece waits up to 25 s for its reply; a refused piece ends the text.
  driver->sent.clear();
  driver->answer = 124;
  EXPECT_EQ(124, driver->PrintNonFiscalText(std::string(2380, 'b').c_str()));
  EXPECT_EQ(1u, driver->sent.size());
  // The timeout is kept in milliseconds and was left on the link by the one piece that went out.
  EXPECT_EQ(25000u, +driver->CurrentLink()->nextReplyTimeout);
  driver->sent.clear();
  // Without text there is nothing to send, and that counts as success, not as a missing pointer.
  EXPECT_EQ(0, driver->PrintNonFiscalText(""));
  EXPECT_EQ(0, driver->PrintNonFiscalText(nullptr));
  EXPECT_TRUE(driver->sent.empty());
}

TEST_F(MfdCommandSetTest, ProgrammingTablesAreCutToThePrinterCapacities) {
  TaxRateTable rates{};
  const char* rateTexts[] = {"T18,00", "T07,00", "S00,50", "T12,00"};
  const char* positions[] = {"01", "02", "03", ""};
  // The four rates cover two groups, T and S, whose capacities are counted apart. The last one has
  // no position, so it must go out without a prefix.
  rates.count = 4;
  for (int i = 0; i < 4; ++i) {
    std::strcpy(rates.rates[i], rateTexts[i]);
    std::strcpy(rates.indexCodes[i], positions[i]);
  }
  EXPECT_EQ(0, driver->ProgramTaxRates(&rates));
  SetModel('F');
  // Model F sends no positions. With room for two T rates the third, T12,00, is dropped, while
  // S00,50 stays because it counts against the other capacity. In both models the leading zero
  // goes and a percent sign is added: T07,00 becomes T7,00%.
  host.StatusArea().capacity.IcmsRateCapacity = 2;
  EXPECT_EQ(0, driver->ProgramTaxRates(&rates));

  PaymentMethodTable methods{};
  methods.count = 3;
  methods.entries[0] = {1, "Dinheiro"};
  methods.entries[1] = {4, "Cheque"};
  methods.entries[2] = {2, "Cartao"};
  // The capacity limits how many entries are sent, not their indexes: the first two go out, index
  // 4 included, and the third is dropped although its index is 2.
  host.StatusArea().capacity.PaymentMethodCapacity = 2;
  EXPECT_EQ(0, driver->ProgramPaymentMethods(&methods));

  // Names are brought to exactly 15 characters behind their sign: Suprimento is padded with five
  // blanks, and the longer name is cut to Sangria de caix.
  NonFiscalTotalizerTable totalizers{};
  totalizers.count = 2;
  totalizers.entries[0] = {'+', "Suprimento"};
  totalizers.entries[1] = {'-', "Sangria de caixa ger"};
  EXPECT_EQ(0, driver->ProgramNonFiscalOperations(&totalizers));
  host.StatusArea().capacity.NonFiscalTotalizerCapacity = 1;
  EXPECT_EQ(0, driver->ProgramNonFiscalOperations(&totalizers));

  ManagementReportTable reports{};
  reports.count = 2;
  // The title is cut to 15 characters, Relatorio Geral. With a capacity of 1 the second report is
  // left out.
  std::strcpy(reports.entries[0].name, "Relatorio Geral de Vendas");
  std::strcpy(reports.entries[1].name, "Caixa");
  host.StatusArea().capacity.ManagementReportCapacity = 1;
  EXPECT_EQ(0, driver->ProgramManagementReportTitles(&reports));

  std::vector<std::string> expected = {
      "32|01T18,00%|02T7,00%|03S0,50%|T12,00%", "32|T18,00%|T7,00%|S0,50%", "36|1|Dinheiro|4|Cheque",
      "37|+Suprimento     |-Sangria de caix",   "37|+Suprimento     ",      "42|Relatorio Geral",
  };
  EXPECT_EQ(expected, driver->sent);
}

TEST_F(MfdCommandSetTest, ChequeLayoutPositionsScaledForOlderModels) {
  ChequeLayoutRecord layout{};
  layout.bank = 341;
  // Consecutive values make a swapped or skipped field visible in the command. The last value is
  // replaced by a small number that has to stay as it is in the rescaled form too.
  for (int i = 0; i < 15; ++i) layout.values[i] = static_cast<int16_t>(1200 + i);
  layout.values[14] = 3;
  std::strcpy(layout.name, "ITAU");
  EXPECT_EQ(0, driver->ProgramChequeLayout(&layout));
  SetModel('F');
  // Model F gets the positions divided by ten without rounding: 1209 becomes 120 and 1210 becomes
  // 121. The bank and the final 3 are not divided.
  EXPECT_EQ(0, driver->ProgramChequeLayout(&layout));
  // Not rescaled when the fifteenth number is at most 1000.
  layout.values[13] = 1000;
  // The fifteenth number counts the bank as the first, so it is values[13]. That one value decides
  // for the whole layout: at 1000 the others go out undivided too, although they are above 1000.
  EXPECT_EQ(0, driver->ProgramChequeLayout(&layout));
  std::vector<std::string> expected = {
      "38|341|1200|1201|1202|1203|1204|1205|1206|1207|1208|1209|1210|1211|1212|1213|3|ITAU",
      "38|341|120|120|120|120|120|120|120|120|120|120|121|121|121|121|3|ITAU",
      "38|341|1200|1201|1202|1203|1204|1205|1206|1207|1208|1209|1210|1211|1212|1000|3|ITAU",
  };
  EXPECT_EQ(expected, driver->sent);
}

TEST_F(MfdCommandSetTest, LogoIsCopiedAndItsDimensionsSent) {
  std::vector<char> logo(kLogoBlockSize, 0x55);
  const uint16_t width = 240, rows = 100;
  // The dimensions are 16-bit numbers inside a raw byte block, written with memcpy so that the
  // offsets need no alignment. The driver takes the two numbers of the command from here.
  std::memcpy(logo.data() + kLogoWidthOffset, &width, 2);
  std::memcpy(logo.data() + kLogoRowCountOffset, &rows, 2);
  EXPECT_EQ(0, driver->PrintUserLogo(logo.data()));
  EXPECT_EQ(std::vector<std::string>{"59|240|100"}, driver->sent);
  // The whole block is kept in the driver, dimensions included, since the command itself carries
  // no more than the width and the row count.
  EXPECT_EQ(0, std::memcmp(logo.data(), driver->LogoBlock, kLogoBlockSize));
}

TEST_F(MfdCommandSetTest, UserIdentificationReadsTheRegistersFirst) {
  EXPECT_EQ(0, driver->StoreUserIdentification("11", "22", "33", "ABCDE", 1, "campo livre"));
  // Shows the remaining field rules: ABCDE in the call above was cut to four characters, 1 and 0
  // become S and N, and a leading '!' of the free text is removed before sending.
  EXPECT_EQ(0, driver->StoreUserIdentification("11", "22", "33", "ABCD", 0, "!XYZ"));
  std::vector<std::string> expected = {"34|A2G64I1J2", "33|11|22|33|ABCD|S|campo livre", "34|A2G64I1J2",
                                       "33|11|22|33|ABCD|N|XYZ"};
  EXPECT_EQ(expected, driver->sent);
  // A refused register read is the result; nothing else is sent.
  driver->sent.clear();
  // The answer applies to the first command, which is the register read, so command 33 must not
  // follow and 402 comes back unchanged.
  driver->answer = 402;
  EXPECT_EQ(402, driver->StoreUserIdentification("11", "22", "33", "ABCD", 0, ""));
  EXPECT_EQ(std::vector<std::string>{"34|A2G64I1J2"}, driver->sent);
}

// The block needs several things at once: model F, firmware 100, the same CNPJ and IE as in the
// parameters, and a last reduction older than the user's registration. Here the registration is of
// 10/05/2026 and the reduction of 09/05/2026.
TEST_F(MfdCommandSetTest, SameUserAgainOnModelFWithoutAReductionIsBlocked) {
  SetModel('F');
  DeviceSnapshot& block = *host.Snapshot();
  std::strcpy(block.identification.firmwareVersion, "100");
  std::strcpy(host.Parameters()->userCnpj, "11");
  std::strcpy(host.Parameters()->userIe, "22");
  // The registration date is taken from the entry of the last user, which with a count of 1 is
  // users[0].
  block.fiscalMemory.userCount = 1;
  std::strcpy(block.fiscalMemory.users[0].text3, "10/05/2026 09:00:00");
  std::strcpy(block.statusArea.LastReductionText, "09/05/2026 23:00:00");
  EXPECT_EQ(kCodeRecordingBlocked, driver->StoreUserIdentification("11", "22", "33", "ABCD", 0, ""));
  // The register read still goes out, because the block is decided after it; command 33 is the one
  // held back.
  EXPECT_EQ(std::vector<std::string>{"34|A2G64I1J2"}, driver->sent);
  EXPECT_EQ(kCodeRecordingBlocked, +driver->CurrentLink()->statusCode);
  // The link names 33 as the pending command although it was not sent, so a caller can tell which
  // operation the code belongs to.
  EXPECT_EQ(33, +driver->CurrentLink()->pendingCommand);

  // A reduction since the registration, another user or another version lets it through.
  struct Release {
    const char* name;
    std::function<void()> change;
  };
  // Each change lifts one condition and leaves the others in force, so it proves that this
  // condition alone matters. For the reduction, one second after the registration is enough.
  const Release releases[] = {
      {"reduction after the registration",
       [&] { std::strcpy(block.statusArea.LastReductionText, "10/05/2026 09:00:01"); }},
      {"another user", [&] { std::strcpy(host.Parameters()->userIe, "23"); }},
      {"another version", [&] { std::strcpy(block.identification.firmwareVersion, "101"); }},
  };
  for (const Release& release : releases) {
    SCOPED_TRACE(release.name);
    // Puts the three changed fields back to the blocking state before each case; otherwise the
    // change of an earlier case would let the later ones through.
    std::strcpy(block.identification.firmwareVersion, "100");
    std::strcpy(host.Parameters()->userIe, "22");
    std::strcpy(block.statusArea.LastReductionText, "09/05/2026 23:00:00");
    release.change();
    driver->sent.clear();
    EXPECT_EQ(0, driver->StoreUserIdentification("11", "22", "33", "ABCD", 0, ""));
    EXPECT_EQ((std::vector<std::string>{"34|A2G64I1J2", "33|11|22|33|ABCD|N|"}), driver->sent);
  }
}

// The driver refuses these by itself, yet leaves the link as if the command had been tried: its
// number as pending and the code as status. Resetting the cheque layouts on model D is the
// exception in its code, as it reports success.
TEST_F(MfdCommandSetTest, OperationsNotOfferedRecordTheirCodeWithoutSending) {
  struct NotOffered {
    const char* name;
    char model;
    uint16_t command;
    int32_t code;
    Operation operation;
  };
  const NotOffered cases[] = {
      {"cancel subtotal adjustment", 'D', 68, 414,
       [](MfdProtocol& d) { return d.CancelSubtotalAdjustment(1); }},
      {"cancel item adjustment", 'D', 69, 414, [](MfdProtocol& d) { return d.CancelItemAdjustment("1", 1); }},
      {"reduction records", 'D', 65, 414,
       [](MfdProtocol& d) {
         ReductionRecord record;
         return d.ReadReductionRecords(&record, "1", "2", 0);
       }},
      {"speed change", 'D', 66, 414, [](MfdProtocol& d) { return d.ChangeBaudRate(5); }},
      {"printer settings", 'D', 67, 414,
       [](MfdProtocol& d) { return d.ChangePrinterSettings(0, 115200, 1, 1, 0, 0); }},
      {"rounding of an item", 'D', 2, 415,
       [](MfdProtocol& d) { return d.SellItem("1", "1", "1", "UN", "T", "X", 1); }},
      {"cheque layout reset: done without sending", 'D', 41, 0,
       [](MfdProtocol& d) { return d.ResetChequeLayoutTable(1); }},
  };
  for (const NotOffered& c : cases) {
    SCOPED_TRACE(c.name);
    SetModel(c.model);
    driver->sent.clear();
    // A value that no case expects, so that a status left untouched cannot pass for a recorded
    // one, above all in the case that expects 0.
    driver->CurrentLink()->statusCode = 999;
    EXPECT_EQ(c.code, c.operation(*driver));
    EXPECT_TRUE(driver->sent.empty());
    EXPECT_EQ(c.code, +driver->CurrentLink()->statusCode);
    EXPECT_EQ(c.command, +driver->CurrentLink()->pendingCommand);
  }
}

// The pointer check comes before anything is sent, so the list of commands, looked at once after
// all the calls, must still be empty.
TEST_F(MfdCommandSetTest, MissingPointersGiveMinus300WithoutSending) {
  const std::vector<Operation> operations = {
      [](MfdProtocol& d) { return d.ReadMicr(1, 0, 0, nullptr); },
      [](MfdProtocol& d) { return d.ReadReductionRecords(nullptr, "1", "2", 0); },
      [](MfdProtocol& d) { return d.ProgramTaxRates(nullptr); },
      [](MfdProtocol& d) { return d.ProgramPaymentMethods(nullptr); },
      [](MfdProtocol& d) { return d.ProgramNonFiscalOperations(nullptr); },
      [](MfdProtocol& d) { return d.ProgramManagementReportTitles(nullptr); },
      [](MfdProtocol& d) { return d.ProgramChequeLayout(nullptr); },
      [](MfdProtocol& d) { return d.PrintUserLogo(nullptr); },
  };
  for (size_t i = 0; i < operations.size(); ++i) {
    // The operations carry no names, so a failure is identified by its index in the list.
    SCOPED_TRACE(i);
    EXPECT_EQ(-300, operations[i](*driver));
  }
  EXPECT_TRUE(driver->sent.empty());
}

TEST_F(MfdCommandSetTest, MagneticReadingRecordsItsArgumentsAndAFailure) {
  uint8_t record[kMicrRecordSize];
  // Filled with a pattern so that the check of the last byte can show that the reading cleared the
  // whole record and not just the fields it sets.
  std::memset(record, 0xEE, sizeof(record));
  EXPECT_EQ(0, driver->ReadMicr(2, 1, 0, record));
  uint16_t kind = 0, option = 0, result = 0xFFFF;
  int32_t wait = -1;
  // The record is raw bytes: the kind at 0, the option at 2, the wait as 32 bits at 4 and the
  // result at kMicrResultOffset. Copying the values out avoids reading through misaligned
  // pointers.
  std::memcpy(&kind, record, 2);
  std::memcpy(&option, record + 2, 2);
  std::memcpy(&wait, record + 4, 4);
  std::memcpy(&result, record + kMicrResultOffset, 2);
  EXPECT_EQ(2, kind);
  EXPECT_EQ(1, option);
  EXPECT_EQ(0, wait);
  EXPECT_EQ(0, result);
  EXPECT_EQ(0, record[kMicrRecordSize - 1]);
  driver->answer = 112;
  // The code of a failed command is both returned and stored in the record, so a caller who keeps
  // just the record can still see it.
  EXPECT_EQ(112, driver->ReadMicr(2, 1, 3000, record));
  std::memcpy(&result, record + kMicrResultOffset, 2);
  EXPECT_EQ(112, result);
}

TEST_F(MfdCommandSetTest, ChequeStillInTheReaderAfterTheWaitIsEjected) {
  platform::SetTimeScale(50);
  uint8_t record[kMicrRecordSize];
  // This flag is what the reading looks at after its wait: while it is set, the cheque counts as
  // still inserted and command 47 follows.
  host.StatusArea().StatusFlags.flag8 = 1;
  EXPECT_EQ(0, driver->ReadMicr(1, 0, 500, record));
  // A negative wait is no wait: the reading does not hang on it.
  EXPECT_EQ(0, driver->ReadMicr(1, 0, -1, record));
  // With the flag cleared the same wait of 500 ends without an ejection, so three readings give
  // four commands. The negative wait is still sent, as -1, but no 47 follows it although the flag
  // was set.
  host.StatusArea().StatusFlags.flag8 = 0;
  EXPECT_EQ(0, driver->ReadMicr(1, 0, 500, record));
  EXPECT_EQ((std::vector<std::string>{"24|1|0|500", "47", "24|1|0|-1", "24|1|0|500"}), driver->sent);
}

// Stale means that RecordsLoaded becomes -1 and the payment and non-fiscal capacities become 0.
// Refusals 23, 58 and 96 of a document cancellation are exempt, and so are the document end and
// the drawer.
TEST_F(MfdCommandSetTest, RefusedFiscalCommandsMarkTheDataStale) {
  struct StaleCase {
    const char* name;
    int32_t answer;
    bool stale;
    Operation operation;
  };
  const StaleCase cases[] = {
      {"open receipt", 30, true, [](MfdProtocol& d) { return d.OpenReceipt(); }},
      {"sell item", 30, true, [](MfdProtocol& d) { return d.SellItem("1", "1", "1", "UN", "T", "X", 0); }},
      {"item surcharge", 30, true, [](MfdProtocol& d) { return d.ApplyItemSurcharge("1", "1"); }},
      {"item discount", 30, true, [](MfdProtocol& d) { return d.ApplyItemDiscount("1", "1"); }},
      {"cancel item", 30, true, [](MfdProtocol& d) { return d.CancelItem("1"); }},
      {"payment", 30, true, [](MfdProtocol& d) { return d.RegisterPayment(1, "1", ""); }},
      {"cancel document", 30, true, [](MfdProtocol& d) { return d.CancelDocument(); }},
      {"cancel document refused with 23", 23, false, [](MfdProtocol& d) { return d.CancelDocument(); }},
      {"cancel document refused with 58", 58, false, [](MfdProtocol& d) { return d.CancelDocument(); }},
      {"cancel document refused with 96", 96, false, [](MfdProtocol& d) { return d.CancelDocument(); }},
      {"non-fiscal voucher", 30, true, [](MfdProtocol& d) { return d.OpenNonFiscalVoucher(0); }},
      {"non-fiscal operation", 30, true,
       [](MfdProtocol& d) { return d.RegisterNonFiscalOperation("a", "1"); }},
      {"subtotal surcharge", 30, true, [](MfdProtocol& d) { return d.ApplySubtotalSurcharge("1"); }},
      {"subtotal discount", 30, true, [](MfdProtocol& d) { return d.ApplySubtotalDiscount("1"); }},
      {"cancel subtotal adjustment", 30, true, [](MfdProtocol& d) { return d.CancelSubtotalAdjustment(1); }},
      {"cancel item adjustment", 30, true, [](MfdProtocol& d) { return d.CancelItemAdjustment("1", 1); }},
      {"end document", 30, false, [](MfdProtocol& d) { return d.EndDocument("", 0); }},
      {"drawer", 30, false, [](MfdProtocol& d) { return d.OpenDrawer(); }},
  };
  for (const StaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A stale case leaves -1 and zeros behind, so the three values are set again for each case;
    // otherwise a case that must not touch them would start from the wrong state.
    driver->RecordsLoaded = 1;
    host.StatusArea().capacity.PaymentMethodCapacity = 20;
    host.StatusArea().capacity.NonFiscalTotalizerCapacity = 30;
    driver->answer = c.answer;
    // Marking the data stale must not hide the refusal: the caller still gets the printer's code.
    EXPECT_EQ(c.answer, c.operation(*driver));
    EXPECT_EQ(c.stale ? -1 : 1, driver->RecordsLoaded);
    EXPECT_EQ(c.stale ? 0 : 20, +host.StatusArea().capacity.PaymentMethodCapacity);
    EXPECT_EQ(c.stale ? 0 : 30, +host.StatusArea().capacity.NonFiscalTotalizerCapacity);
  }
}

}  // namespace
