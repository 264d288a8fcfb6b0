// A sale receipt through the library's exported functions against the emulated dot-matrix
// printer on COM7: the detection finds the dot-matrix printer and its driver sells, discounts,
// cancels, adds the subtotal surcharge, pays twice and closes. The printer's commands (each
// accepted document command followed by the reads its operation plans), its totals against the
// library's, the sale-state files and the day's capture file are read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fiscalfiles/capture_record_codec.h"
#include "matrix_printer_suite.h"
#include "platform/shared_library.h"
#include "testlib/control_client.h"

namespace {

using Text1 = int32_t(TEST_CALL*)(const char*);
using Text2 = int32_t(TEST_CALL*)(const char*, const char*);
using Text3 = int32_t(TEST_CALL*)(const char*, const char*, const char*);
using Text4 = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*);
using NoArgument = int32_t(TEST_CALL*)();
using SellItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*, int32_t,
                                     const char*, const char*, const char*);

using library_tests::ReadFile;

class MatrixSaleExportsTest : public library_tests::MatrixPrinterSuite<MatrixSaleExportsTest> {
 protected:
  static void SetUpTestSuite() { SetUpMatrixSuite("veltecf-matrix-sale-"); }
  static void TearDownTestSuite() { TearDownMatrixSuite("KEEP_MATRIX_SALE_ROOT"); }

  // The size of the day's capture file(s) in the RFD folder.
  static uintmax_t CaptureSize() {
    uintmax_t size = 0;
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(drive_) / "DUVRA" / "RFD", ec))
      if (entry.path().filename().string().compare(0, 4, "RFD-") == 0) size += entry.file_size(ec);
    return size;
  }
  // The texts of the day's capture lines, in the order written: each record decoded, the text
  // behind its time stamp and check value ("... <XXXX> = "), without the CR LF.
  static std::vector<std::string> CaptureTexts() {
    std::vector<std::string> texts;
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(drive_) / "DUVRA" / "RFD", ec)) {
      if (entry.path().filename().string().compare(0, 4, "RFD-") != 0) continue;
      const std::string file = ReadFile(entry.path());
      for (size_t start = 0; start < file.size();) {
        const size_t end = file.find('\x04', start);
        if (end == std::string::npos) break;
        char line[1100];
        const int32_t n = DecodeCaptureRecord(reinterpret_cast<const uint8_t*>(file.data()) + start,
                                              end + 1 - start, line, sizeof line);
        const std::string text = n > 0 ? std::string(line, static_cast<size_t>(n)) : "<undecodable>";
        const size_t at = text.find(" = ");
        texts.push_back(at == std::string::npos || text.size() < at + 5
                            ? text
                            : text.substr(at + 3, text.size() - at - 5));
        start = end + 1;
      }
    }
    return texts;
  }
  static std::filesystem::path WorkFile(const char* name) {
    return std::filesystem::path(drive_) / "DUVRA" / name;
  }
};

// The text of a file field: its bytes up to the first NUL within its width.
std::string TextAt(const std::string& file, size_t at, size_t width) {
  if (at >= file.size()) return "<beyond the file>";
  const std::string field = file.substr(at, width);
  return field.substr(0, field.find('\0'));
}
// A 16-bit little-endian number of a file.
int WordAt(const std::string& file, size_t at) {
  if (at + 1 >= file.size()) return -1;
  return static_cast<uint8_t>(file[at]) | static_cast<uint8_t>(file[at + 1]) << 8;
}
bool AllZero(const std::string& file, size_t at, size_t width) {
  return at + width <= file.size() && file.substr(at, width) == std::string(width, '\0');
}
// A number of the printer's state as digits, zero-padded to width.
std::string StateDigits(const std::string& value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*lld", width, std::atoll(value.c_str()));
  return text;
}

TEST_F(MatrixSaleExportsTest, AWholeReceiptOnTheDotMatrixPrinter) {
  auto abreCupom = Function<Text1>("ECF_AbreCupom");
  auto vendeItem = Function<SellItem>("ECF_VendeItem");
  auto cancelaItemAnterior = Function<NoArgument>("ECF_CancelaItemAnterior");
  auto iniciaFechamento = Function<Text3>("ECF_IniciaFechamentoCupom");
  auto efetuaForma = Function<Text2>("ECF_EfetuaFormaPagamento");
  auto terminaFechamento = Function<Text1>("ECF_TerminaFechamentoCupom");
  auto usaUnidade = Function<Text1>("ECF_UsaUnidadeMedida");
  auto acrescimoItem = Function<Text4>("ECF_AcrescimoDescontoItemMFD");

  // The first call connects (the detection swaps to the dot-matrix driver and identifies the
  // printer); its argument is refused, so nothing is sent for it.
  ASSERT_EQ(-2, usaUnidade("KGS"));
  client_->Command("clear-log");
  const uintmax_t captureBefore = CaptureSize();

  ASSERT_EQ(1, abreCupom(""));
  ASSERT_EQ(1, vendeItem("7891000100101", "ARROZ 5KG", "I", "I", "1", 2, "500", "$", "50"));
  // These printers take no item surcharge: the call is not offered (-30) and sends nothing.
  EXPECT_EQ(-30, acrescimoItem("1", "A", "$", "25"));
  ASSERT_EQ(1, vendeItem("7891000200202", "FEIJAO 1KG", "I", "I", "2", 2, "300", "", ""));
  ASSERT_EQ(1, cancelaItemAnterior());
  ASSERT_EQ(1, iniciaFechamento("A", "$", "100"));
  ASSERT_EQ(1, efetuaForma("Dinheiro", "300"));
  ASSERT_EQ(1, efetuaForma("02", "250"));
  ASSERT_EQ(1, terminaFechamento("OBRIGADO"));

  // The document commands in their order, each accepted one followed at once by the reads its
  // operation plans (the device thread's poll may read between the operations).
  const std::string esc = "\x1B";
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {esc + ".17                    }", {esc + ".271}", esc + ".28}"}},
      // the item sale between two connect steps, with the daily capture on: the fiscal date
      {esc + ".01" + "7891000100101" + "0001000" + "000000500" + "000000000500" + "ARROZ 5KG               " +
           "I  }",
       {esc + ".271}"}},
      {esc + ".02" + "0000" + "000000000050}", {esc + ".272}", esc + ".271}", esc + ".28}"}},
      {esc + ".01" + "7891000200202" + "0002000" + "000000300" + "000000000600" + "FEIJAO 1KG              " +
           "I  }",
       {esc + ".271}"}},
      {esc + ".04}", {esc + ".272}", esc + ".271}", esc + ".28}"}},
      {esc + ".1151" + "0000" + "00000000100" + "S}",
       {esc + ".28}", esc + ".271}", esc + ".273}", esc + ".274}", esc + ".276}", esc + ".277}",
        esc + ".27F}"}},
      {esc + ".10" + "01" + "000000000300}",
       {esc + ".28}", esc + ".271}", esc + ".273}", esc + ".274}", esc + ".276}"}},
      {esc + ".10" + "02" + "000000000250}",
       {esc + ".28}", esc + ".271}", esc + ".273}", esc + ".274}", esc + ".276}"}},
      // the closing, then the status, the totals and the R-6400's transaction page
      {esc + ".12" + "N" + "0" + "OBRIGADO                                " + "}",
       {esc + ".28}", esc + ".27F}", esc + ".272}", esc + ".273}", esc + ".274}", esc + ".28C}"}},
  };
  const std::vector<std::string> commands = Commands();
  std::vector<std::string> documentCommands;
  for (const std::string& c : commands)
    if (c.compare(0, 4, esc + ".27") != 0 && c.compare(0, 4, esc + ".28") != 0 &&
        c.compare(0, 4, esc + ".29") != 0)
      documentCommands.push_back(c);
  std::vector<std::string> expectedDocumentCommands;
  for (const auto& e : expected) expectedDocumentCommands.push_back(e.first);
  EXPECT_EQ(expectedDocumentCommands, documentCommands);
  for (const auto& e : expected) {
    const auto at = std::find(commands.begin(), commands.end(), e.first);
    ASSERT_NE(commands.end(), at) << e.first;
    const size_t first = static_cast<size_t>(at - commands.begin()) + 1;
    const std::vector<std::string> after(
        commands.begin() + static_cast<std::ptrdiff_t>(std::min(first, commands.size())),
        commands.begin() + static_cast<std::ptrdiff_t>(std::min(first + e.second.size(), commands.size())));
    EXPECT_EQ(e.second, after) << e.first;
  }

  // The printer's account: 5,00 less 0,50, 6,00 cancelled, 1,00 added; 3,00 and 2,50 paid.
  std::map<std::string, std::string> state = State();
  EXPECT_EQ("none", state["document"]);
  EXPECT_EQ("550", state["subtotal"]);
  EXPECT_EQ("1 300", state["payment-1"]);
  EXPECT_EQ("2 250", state["payment-2"]);
  EXPECT_EQ("1100", state["grand-total"]);
  EXPECT_EQ("1100", state["gross-sales"]);
  // The library answers the same totals from the records the replies filled.
  auto grandeTotal = Function<Text1>("ECF_GrandeTotal");
  auto vendaBruta = Function<Text1>("ECF_VendaBruta");
  char total[64] = {};
  ASSERT_EQ(1, grandeTotal(total));
  EXPECT_STREQ("000000000000001100", total);
  char gross[64] = {};
  ASSERT_EQ(1, vendaBruta(gross));
  EXPECT_STREQ("000000000000001100", gross);

  // The receipt's totals in the printer: the item discount, the subtotal surcharge, the item
  // cancelled; both items exempt (I), so every rate stays at 0.
  EXPECT_EQ("50", state["discounts"]);
  EXPECT_EQ("100", state["surcharges"]);
  EXPECT_EQ("600", state["cancellations"]);
  EXPECT_EQ("2", state["items"]);
  EXPECT_EQ("550", state["paid"]);
  // The library answers each of them, and the counters, from the records the replies filled.
  const struct {
    const char* query;
    std::string expected;
  } answers[] = {
      {"ECF_Acrescimos", StateDigits(state["surcharges"], 14)},
      {"ECF_Descontos", StateDigits(state["discounts"], 14)},
      {"ECF_Cancelamentos", StateDigits(state["cancellations"], 14)},
      {"ECF_SubTotal", StateDigits(state["subtotal"], 14)},
      {"ECF_ValorPagoUltimoCupom", StateDigits(state["paid"], 14)},
      {"ECF_UltimoItemVendido", StateDigits(state["items"], 4)},
      {"ECF_NumeroCupom", StateDigits(state["coo"], 6)},
      {"ECF_NumeroOperacoesNaoFiscais", StateDigits(state["gnf"], 6)},
      {"ECF_NumeroReducoes", StateDigits(state["crz"], 4)},
      {"ECF_NumeroIntervencoes", StateDigits(state["cro"], 4)},
      {"ECF_NumeroCuponsCancelados", StateDigits(state["cancelled-receipts"], 4)},
  };
  for (const auto& answer : answers) {
    char text[64] = {};
    EXPECT_EQ(1, Function<Text1>(answer.query)(text)) << answer.query;
    EXPECT_EQ(answer.expected, text) << answer.query;
  }
  // The partial totalisers: the rates' totals at their index (1 to 16), the exempt, the
  // non-incidence and the substitution totals, the nine non-fiscal amounts, SANGRIA,
  // SUPRIMENTO, the grand total.
  char partial[1024] = {};
  ASSERT_EQ(1, Function<Text1>("ECF_VerificaTotalizadoresParciais")(partial));
  const std::string partials = partial;
  ASSERT_EQ(445u, partials.size()) << partials;
  for (int n = 1; n <= 16; ++n)
    EXPECT_EQ(
        StateDigits(state.count("rate-total-" + std::to_string(n)) != 0 ? state["rate-total-" + std::to_string(n)]
                                                                   : "0",
               14),
        partials.substr(static_cast<size_t>(14 * (n - 1)), 14))
        << "rate " << n;
  long long exempt = 0, notLevied = 0, substitution = 0;
  std::sscanf(state["special-totals"].c_str(), "%lld %lld %lld", &exempt, &notLevied, &substitution);
  EXPECT_EQ(450, exempt);  // the rice less its discount
  EXPECT_EQ("," + StateDigits(std::to_string(exempt), 14) + "," + StateDigits(std::to_string(notLevied), 14) + "," +
                StateDigits(std::to_string(substitution), 14) + ",",
            partials.substr(224, 46));
  EXPECT_EQ(StateDigits(state["grand-total"], 18), partials.substr(427, 18));
  // The payment forms: name, the day's total and the amount of the last receipt, per form.
  char forms[4096] = {};
  ASSERT_EQ(1, Function<Text1>("ECF_VerificaFormasPagamento")(forms));
  const std::string formList = forms;
  ASSERT_EQ(3015u, formList.size());
  const char* names[] = {"DINHEIRO", "CHEQUE", "CARTAO"};
  const char* lastReceipt[] = {"300", "250", "0"};
  for (int i = 0; i < 3; ++i) {
    char field[64];
    std::snprintf(field, sizeof field, "%-16.16s%s%s0,", names[i],
                  StateDigits(state["payment-total-" + std::to_string(i + 1)], 20).c_str(),
                  StateDigits(lastReceipt[i], 20).c_str());
    EXPECT_EQ(field, formList.substr(static_cast<size_t>(58 * i), 58)) << i;
  }
  long long received = 0;
  for (int i = 1; i <= 10; ++i) received += std::atoll(state["payment-total-" + std::to_string(i)].c_str());
  EXPECT_EQ(550, received);
  EXPECT_EQ("Valor Recebido  " + StateDigits(std::to_string(received), 20) + StateDigits(state["paid"], 20) + "0,",
            formList.substr(50 * 58, 58));

  // The sale-state files. tvenda.txt is the sale record whole: the document's amounts, the last
  // item, the adjustments, the payments, the items (101 bytes each from 948), as the receipt
  // left them (the item 1 sold for 5,00 less 0,50, the item 2 for 6,00 cancelled, 1,00 added to
  // the subtotal, 3,00 cash and 2,50 by cheque).
  const std::string sale = ReadFile(WorkFile("tvenda.txt"));
  ASSERT_EQ(101847u, sale.size());
  EXPECT_EQ(std::string("\x02\x00", 2), sale.substr(946, 2));
  const struct {
    size_t at;
    size_t width;
    std::string text;
  } saleTexts[] = {
      // the COO of the document, behind the document state and the sale's progress
      {4, 7, StateDigits(state["coo"], 4)},
      // the document's sales since its opening, subtotal, amount due, amount paid, change
      {11, 22, "11,00"},
      {33, 22, "5,50"},
      {55, 22, "0,00"},
      {77, 22, "5,50"},
      {99, 22, "0,00"},
      // the last item: code, quantity, total
      {123, 21, "7891000200202"},
      {144, 11, "0002000"},
      {155, 22, "6,00"},
      // the item discount; the last payment
      {203, 22, "0,50"},
      {231, 22, "2,50"},
      // the subtotal surcharge and discount, their totals (the discounts: those of the items
      // not cancelled), the cancelled items' amount
      {257, 22, "1,00"},
      {279, 22, "0"},
      {301, 22, "1,00"},
      {323, 22, "0,50"},
      {345, 22, "6,00"},
      // the last amount: the subtotal at the closing
      {367, 22, "5,50"},
      {389, 5, "0,00"},
      // the payment slots of the three methods (26 bytes each)
      {400, 22, "3,00"},
      {426, 22, "2,50"},
      {452, 22, "0"},
      // item 1: code, quantity, the amount text at 34, its discount, its total
      {950, 21, "7891000100101"},
      {971, 11, "0001000"},
      {982, 22, "0"},
      {1004, 22, "0,50"},
      {1026, 22, "4,50"},
      // item 2
      {1051, 21, "7891000200202"},
      {1072, 11, "0002000"},
      {1083, 22, "0"},
      {1105, 22, "0"},
      {1127, 22, "6,00"},
  };
  for (const auto& field : saleTexts)
    EXPECT_EQ(field.text, TextAt(sale, field.at, field.width)) << "tvenda.txt at " << field.at;
  const struct {
    size_t at;
    int value;
  } saleWords[] = {
      {0, 2},              // a fiscal receipt
      {2, 4},              // closed
      {121, 2}, {201, 1},  // the discount was given on item 1
      {225, 2},            // item 2 cancelled
      {227, 0},            // the cheque's kind
      {229, 2},            // the last payment's method
      {396, 2}, {398, 4},  // the last amount is the closing's
      {946, 2}, {948, 1}, {1049, 2},
  };
  for (const auto& word : saleWords)
    EXPECT_EQ(word.value, WordAt(sale, word.at)) << "tvenda.txt at " << word.at;
  EXPECT_EQ(0, sale[948 + 100]);          // item 1 stands
  EXPECT_EQ(1, sale[1049 + 100]);         // item 2 cancelled
  EXPECT_TRUE(AllZero(sale, 1150, 101));  // no item 3

  // tduvraconnect.txt, the driver's state of 516 bytes: no reduction yet; the date and time of
  // the last document; the gross sales when the receipt opened; the document command under way
  // (none); the last receipt's number; no credit voucher due; the two payment records of the
  // document state as set up; amount P of the last status read; no consumer and no voucher; the
  // printer's fabrication number; the R-6400 family.
  const std::string connection = ReadFile(WorkFile("tduvraconnect.txt"));
  ASSERT_EQ(516u, connection.size());
  EXPECT_TRUE(AllZero(connection, 0, 21));
  const std::string stamp = connection.substr(21, 21);
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9, 11, 12, 14, 15, 17, 18})
    EXPECT_TRUE(stamp[i] >= '0' && stamp[i] <= '9') << ::testing::PrintToString(stamp);
  EXPECT_EQ("//", stamp.substr(2, 1) + stamp.substr(5, 1));
  EXPECT_EQ(std::string("\0", 1), stamp.substr(10, 1));
  EXPECT_EQ("::", stamp.substr(13, 1) + stamp.substr(16, 1));
  EXPECT_EQ('\0', stamp[19]);
  EXPECT_EQ(std::string("000000000000\0\0", 14), connection.substr(42, 14));
  EXPECT_TRUE(AllZero(connection, 56, 128)) << ::testing::PrintToString(connection.substr(56, 128));
  EXPECT_EQ(StateDigits(state["coo"], 4), TextAt(connection, 184, 7));
  EXPECT_EQ(0, WordAt(connection, 191));
  EXPECT_EQ(0, WordAt(connection, 193));
  EXPECT_TRUE(AllZero(connection, 195, 53));
  EXPECT_TRUE(AllZero(connection, 248, 53));
  EXPECT_EQ(std::string("000000000000\0\0", 14), connection.substr(301, 14));
  EXPECT_TRUE(AllZero(connection, 315, 132));
  EXPECT_TRUE(AllZero(connection, 447, 60));
  EXPECT_EQ("EM000001", connection.substr(507, 8));
  EXPECT_EQ('6', connection[515]);
  // The day's capture file took the receipt's exchanges.
  EXPECT_GT(CaptureSize(), captureBefore + 9 * 18);
  // Every exchange of the receipt in its order, each record decoded (other lines, the poll's,
  // may come between): a document command, then ESC ".00" and the printer's answer; a read as
  // its command with '|' for its '}' and the reply (only its head here where the reply carries
  // the printer's date or the amounts of registers not at stake); the opening's arguments as the
  // consumer line ESC ".0900" twice ahead of the next captures and once after the next command.
  struct Line {
    std::string text;
    bool head;  // only the beginning of the line is given
  };
  const std::string consumer = esc + ".0900" + std::string(50, ' ') + "}";
  const std::string date = esc + ".271|.+C0001";
  const std::string iss = esc + ".272|.+C0002" + std::string(120, '0') + "}";
  const std::string rates1 = esc + ".273|.+C0003";
  const std::string rates2 = esc + ".274|.+C0004";
  const std::string payments1 = esc + ".276|.+C0006";
  const std::string surcharges = esc + ".27F|.+C000F" + "0000" + "000000000100";  // 1,00 at 11..22
  const std::vector<Line> exchanges = {
      {esc + ".17" + std::string(20, ' ') + "}", false},
      {esc + ".00.+0001}", false},
      {consumer, false},
      {date, true},
      {consumer, false},
      {esc + ".28|.+0001000P VENDAS ", true},
      {esc + ".01" + "7891000100101" + "0001000" + "000000500" + "000000000500" + "ARROZ 5KG               " +
           "I  }",
       false},
      {esc + ".00.+0002}", false},
      {consumer, false},
      {date, true},
      {esc + ".02" + "0000" + "000000000050}", false},
      {esc + ".00.+0003}", false},
      {iss, false},
      {date, true},
      {esc + ".28|.+0003001P VENDAS ", true},
      {esc + ".01" + "7891000200202" + "0002000" + "000000300" + "000000000600" + "FEIJAO 1KG              " +
           "I  }",
       false},
      {esc + ".00.+0004}", false},
      {date, true},
      {esc + ".04}", false},
      {esc + ".00.+0005}", false},
      {iss, false},
      {date, true},
      {esc + ".28|.+0005002P VENDAS ", true},
      {esc + ".1151" + "0000" + "00000000100" + "S}", false},
      {esc + ".00.+0006}", false},
      {esc + ".28|.+0006002P VENDAS ", true},
      {date, true},
      {rates1, true},
      {rates2, true},
      {payments1, true},
      {esc + ".277|.+C0007", true},
      {surcharges, true},
      {esc + ".10" + "01" + "000000000300}", false},
      {esc + ".00.+0007}", false},
      {esc + ".28|.+0007002P VENDAS ", true},
      {date, true},
      {rates1, true},
      {rates2, true},
      {payments1, true},
      {esc + ".10" + "02" + "000000000250}", false},
      {esc + ".00.+0008}", false},
      {esc + ".28|.+0008002P VENDAS ", true},
      {date, true},
      {rates1, true},
      {rates2, true},
      {payments1, true},
      // the closing as the short form
      {esc + ".12}", false},
      {esc + ".00.+0009}", false},
      {esc + ".28|.+0009002C VENDAS ", true},
      {surcharges, true},
      {iss, false},
      {rates1, true},
      {rates2, true},
  };
  const std::vector<std::string> texts = CaptureTexts();
  size_t at = 0;
  for (const Line& line : exchanges) {
    while (at < texts.size() &&
           (line.head ? texts[at].compare(0, line.text.size(), line.text) != 0 : texts[at] != line.text))
      ++at;
    ASSERT_LT(at, texts.size()) << "not captured in its place: " << ::testing::PrintToString(line.text)
                                << "\n"
                                << ::testing::PrintToString(texts);
    ++at;
  }
}

}  // namespace
