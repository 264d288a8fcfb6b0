// Tests of the RFD records and the assembly of a day's file: each record's bytes written out
// from the record layouts, the fixed records of a day without sales, a merge that keeps one
// set of fixed records, and the signature line.
#include "fiscalfiles/rfd_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fiscalfiles/rfd_assembly.h"
#include "fiscalfiles/rfd_names.h"
#include "fiscalfiles/rfd_paths.h"
#include "fiscalfiles/rfd_state.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

std::string Blanks(size_t n) {
  return std::string(n, ' ');
}

// A reply of 128 characters: '0' everywhere, the texts put at their positions.
std::string Reply(std::initializer_list<std::pair<int, std::string>> fields, char fill = '0') {
  std::string r(128, fill);
  for (const auto& f : fields) r.replace(static_cast<size_t>(f.first), f.second.size(), f.second);
  return r;
}

// The bound is the reply size and not the size of the array passed, so target must have room for
// kRfdReplySize + 1 bytes. A longer text is cut.
void Keep(char* target, const std::string& text) {
  std::snprintf(target, kRfdReplySize + 1, "%s", text.c_str());
}

const std::string kHead = "12345678" + Blanks(12) + " ";  // the fabrication number and no letter
// The model column is 20 characters wide: 11 of name and 9 blanks. It fits the older class B
// printer that SetUp describes.
const std::string kModel = "IF R-6400I " + Blanks(9);

// The record formatters take nearly all their input from the shared RFD state, so SetUp fills that
// state with one complete day: registration, printer replies, totals and an item table. The values
// differ from field to field where possible, so that a text read from a wrong position shows up in
// the expected bytes. A test changes the state first and calls the formatter afterwards.
class RfdRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = root_.Path("");
    base_.pop_back();
    SetRfdPaths(base_.c_str());
    // The reset comes before the fields are filled, so that each test starts from the same state
    // whatever ran earlier.
    ResetRfdState();
    RfdState& s = TheRfdState();
    s.modelClass = 'B';
    s.olderModel = true;
    // The ninth character is the place of the identification letter; a blank there means no
    // letter.
    std::strcpy(s.fabricationId, "12345678 ");
    std::strcpy(s.currentFabricationId, "12345678 ");
    std::strcpy(s.fiscalDate, "050315");
    std::strcpy(s.processingDate, "050315");
    s.userNumber = 1;
    RfdRegistration& g = s.registration;
    std::strcpy(g.orderNumber, "07");
    std::strcpy(g.appVersion, "2.1");
    std::strcpy(g.appName, "CAIXA LOJA");
    std::strcpy(g.appData, "PDV");
    std::strcpy(g.developerId, "12345678000195");
    std::strcpy(g.developerIe, "110042490114");
    std::strcpy(g.softwareHouse, "SOFT LTDA");
    std::strcpy(g.changeCoo, "42");
    std::strcpy(g.fabricationNumber, "12345678 ");
    // These positions feed several records. The 0007 at 40 becomes the 000007 of E12, and the
    // 12345 at 44 its total. The cancellation total Can-T of E13 is derived: 500 at 60 less 100 at
    // 76 gives 400.
    Keep(s.header1, Reply({{0, ".+C"},
                           {6, "1"},
                           {7, "050315"},
                           {13, "0123"},
                           {40, "0007"},
                           {44, "000000012345"},
                           {60, "000000000500"},
                           {76, "000000000100"},
                           {92, "000000000050"},
                           {116, "0033"},
                           {120, "0045"},
                           {124, "B"}}));
    Keep(s.header2, Reply({{0, ".+C"},
                           {6, "3"},
                           {12, "12345678 "},
                           {21, "000000000111"},
                           {33, "000000000222"},
                           {45, "000000000333"},
                           {93, "T01000000004444"}}));
    Keep(s.replies.read4, Reply({{7, "T02000000005555"}, {22, "S03000000006666"}}, ' '));
    Keep(s.replies.readF, Reply({{11, "000000000077"}}));
    Keep(s.replies.readG, Reply({{15, "0002"}}));
    Keep(s.replies.status, Reply({{46, "0503152259"}}));
    // Each rate is a code and four digits. E13 joins them to the totals by code: T011700 here and
    // T01 with 4444 in the second header give the column 01T1700 with 4444.
    Keep(s.replies.ident[3], Reply({{3, "001"}, {48, "T011700T020700S030500"}}, ' '));
    // The runs of blanks are deliberate: E02 must reduce each to one blank, LOJA DO JOAO, before
    // it pads the name to 40 columns.
    Keep(s.replies.ident[1], Reply({{11, "LOJA  DO   JOAO"}}, ' '));
    Keep(s.replies.ident[2], Reply({{8, "RUA A, 1"}, {49, "CENTRO"}}, ' '));
    Keep(s.userReply,
         Reply({{7, "12.345.678/0001-95"}, {29, "110.042.490.114"}, {66, "010115"}, {72, "0800"}}, ' '));
    std::strcpy(s.softwareBasicDate, "010115");
    std::strcpy(s.softwareBasicTime, "080000");
    s.dayStartGrandTotal = 1234567;
    s.dayNonFiscalTotal = 1500;
    // The table is handed over as a raw pointer into this vector, so the vector must be at its
    // full size first and must not be resized while it is registered. The zeroed rows count as no
    // item.
    items_.assign(kRfdItemCapacity, RfdItem{});
    SetRfdItemTable(items_.data());
  }
  void TearDown() override {
    // The pointer is withdrawn before the fixture's vector is destroyed.
    SetRfdItemTable(nullptr);
    SetRfdPaths("c:");
    ResetRfdState();
  }
  // Fills one row of the registered table. The description is padded or cut to 64 characters, the
  // other texts are copied as given. The index is not checked and must stay below
  // kRfdItemCapacity.
  void Item(int i, const char* code, const char* quantity, const char* price, const char* total,
            const char* description, const char* tax, const char* discount, uint8_t state) {
    RfdItem& it = items_[static_cast<size_t>(i)];
    std::snprintf(it.code, sizeof it.code, "%s", code);
    std::snprintf(it.quantity, sizeof it.quantity, "%s", quantity);
    std::snprintf(it.unitPrice, sizeof it.unitPrice, "%s", price);
    std::snprintf(it.total, sizeof it.total, "%s", total);
    std::snprintf(it.description, sizeof it.description, "%-64.64s", description);
    std::snprintf(it.taxCode, sizeof it.taxCode, "%s", tax);
    std::snprintf(it.discount, sizeof it.discount, "%s", discount);
    it.state = state;
  }
  std::string FinalName() const {
    return base_ + "\\DUVRA\\RFD\\S E F A Z - ArqDigital = [CD] & [Transmitir]\\DV545678.53F";
  }

  testlib::SettingsScope settings_;
  testlib::TempRoot root_;
  std::string base_;
  std::vector<RfdItem> items_;
};

// The two pairs without a model, class E and class F when not older, give a full column of
// question marks, so the record keeps its width. The printer reply has no seconds, and the date
// formatter adds 00.
TEST_F(RfdRecordsTest, ModelNames) {
  struct Case {
    uint8_t modelClass;
    bool older;
    const char* name;
  } cases[] = {{'B', true, "IF R-6400I          "},          {'B', false, "IF R-4200I          "},
               {'C', true, "IF R-6400IIE        "},          {'C', false, "IF R-4200II         "},
               {'D', true, "IF R-6400IE         "},          {'D', false, "IF R-4200IE         "},
               {'E', true, "IF R-6400II         "},          {'E', false, "????????????????????"},
               {'F', true, "IF R-6400IIIE       "},          {'F', false, "????????????????????"},
               {kNoModelClass, true, "????????????????????"}};
  for (const Case& c : cases) EXPECT_EQ(FormatModelName(c.modelClass, c.older), c.name) << c.modelClass;
  EXPECT_EQ(FormatRfdDateTime("050315", "2259"), "20150305225900");
}

TEST_F(RfdRecordsTest, FixedRecords) {
  // Texts are padded with blanks on the right, numbers with zeros on the left: change counter 42
  // becomes 000042, the 12-digit state number gets two zeros, and the empty developerIm becomes 14
  // zeros.
  EXPECT_EQ(FormatRecordE00(), "E00" + kHead + "01" + "ECF-IF " + "DUVRA" + Blanks(15) + kModel + "000042" +
                                   "07" + "12345678000195" + "00110042490114" + "00000000000000" +
                                   "SOFT LTDA" + Blanks(31) + "CAIXA LOJA" + Blanks(30) + "2.1" + Blanks(7) +
                                   "PDV" + Blanks(81) + "\r\n");
  EXPECT_EQ(FormatRecordE01(), "E01" + kHead + "ECF-IF " + "DUVRA" + Blanks(15) + kModel + "001" + Blanks(7) +
                                   "20150101" + "080000" + "001" + "12345678000195" + "RFD" + "000007" +
                                   "000007" + "20150305" + "20150305" + "00.10.00" + "PC5207 01.00.00" +
                                   "\r\n");
  // The numbers of the user reply lose their punctuation. The state number is left-aligned and
  // filled with blanks here, unlike the zero-filled one of E00. The opening grand total 1234567
  // takes 18 digits.
  EXPECT_EQ(FormatRecordE02(), "E02" + kHead + kModel + "12345678000195" + "110042490114  " + "LOJA DO JOAO" +
                                   Blanks(28) + "RUA A, 1" + Blanks(32) + "CENTRO" + Blanks(34) + Blanks(40) +
                                   "20150101080000" + "000001" + "000000000001234567" + "01" + "\r\n");
  // The closing date and time come from the status reply: 0503152259 becomes 20150305225900.
  EXPECT_EQ(FormatRecordE12(), "E12" + kHead + kModel + "01" + "000007" + "000123" + "000002" + "20150305" +
                                   "20150305225900" + "00" + "000000012345" + "S" + "\r\n");
  const std::string e13 = "E13" + kHead + kModel + "01" + "000007";
  // One line for each total, in a fixed order and written even when it is zero. The three lines
  // with rates come last, with the code's number before its letter.
  EXPECT_EQ(FormatRecordE13(), e13 + "OPNF   " + "0000000001500\r\n" +      //
                                   e13 + "DT     " + "0000000000050\r\n" +  //
                                   e13 + "AT     " + "0000000000077\r\n" +  //
                                   e13 + "AS     " + "0000000000000\r\n" +  //
                                   e13 + "DS     " + "0000000000000\r\n" +  //
                                   e13 + "Can-T  " + "0000000000400\r\n" +  //
                                   e13 + "Can-S  " + "0000000000000\r\n" +  //
                                   e13 + "F1     " + "0000000000333\r\n" +  //
                                   e13 + "I1     " + "0000000000111\r\n" +  //
                                   e13 + "N1     " + "0000000000222\r\n" +  //
                                   e13 + "01T1700" + "0000000004444\r\n" +  //
                                   e13 + "02T0700" + "0000000005555\r\n" +  //
                                   e13 + "03S0500" + "0000000006666\r\n");
}

TEST_F(RfdRecordsTest, ReceiptItemsAndPayments) {
  RfdState& s = TheRfdState();
  // The state decides what becomes of an item. State 2 is sold, state 4 is written with the mark S
  // but left out of the receipt's sum, and state 1 gets no record at all.
  Item(0, "7891234567895", "0001000", "00000150", "00000000150", "ARROZ", "T01", "00000010", 2);
  Item(1, "123", "0001000", "00001999", "00000000200", ">QUEIJO", "F", "00000000", 4);
  Item(2, "456", "0001000", "00000100", "00000000100", "REFUSED", "T02", "00000000", 1);
  std::strcpy(s.subtotalDiscount, "000000000005");
  std::strcpy(s.subtotalSurcharge, "000000000000");
  s.orderFlag = 1;
  std::strcpy(s.buyerId, "12345678909");
  std::strcpy(s.buyerName, "MARIA");
  s.receiptOpen = true;
  const std::string e15 = "E15" + kHead + kModel + "01" + "000123" + "000045";
  // Only the first item counts: 150 less its discount of 10 gives 140, and the subtotal discount
  // of 5 leaves 135. The second item's 200 would have made it 340. Its unit price has three
  // decimals, as the closing 3 says: 1.000 times 1.999 is rounded to 2.00, so the receipt stays
  // consistent.
  EXPECT_EQ(FormatRecordsE14E15(1),
            "E14" + kHead + kModel + "01" + "000045" + "000123" + "20150305" + "00000000000140" +
                "0000000000005V" + "0000000000000V" + "00000000000135" + "N" + "0000000000000" + "D" +
                "MARIA" + Blanks(35) + "00012345678909" + "\r\n" + e15 + "001" + "7891234567895 " + "ARROZ" +
                Blanks(95) + "0001000" + "un " + "00000150" + "00000010" + "00000000" + "00000000000140" +
                "01T1700" + "N" + "0000000" + std::string(26, '0') + "T3" + "2" + "\r\n" + e15 + "002" +
                "123" + Blanks(11) + ">QUEIJO" + Blanks(93) + "0001000" + "Kg " + "00001999" + "00000000" +
                "00000000" + "00000000000200" + "F1     " + "S" + "0000000" + std::string(26, '0') + "T3" +
                "3" + "\r\n");
  EXPECT_FALSE(s.inconsistent);

  // Payments: the closing totals less the opening ones; names of the older model, 16 apart.
  Keep(s.replies.ident[5], Reply({{36, "DINHEIRO       "}, {52, "CHEQUE         "}}, ' '));
  Keep(s.replies.payments1, Reply({{11, "000000001000"}, {27, "000000000500"}}));
  // The opening totals, 1000 and 500, are taken from the reply before the closing ones are set.
  // The first payment gives 1130 - 1000 = 130. The second gives 400 - 500 = -100, which is written
  // as a zero payment, the mark S and 100 in the last column.
  LoadPaymentTotals();
  s.closingPayments[0] = 1130;
  s.closingPayments[1] = 400;
  const std::string e21 = "E21" + kHead + kModel + "01" + "000123" + "000045" + "000033";
  EXPECT_EQ(FormatRecordsE21(), e21 + "DINHEIRO       " + "0000000000130" + "N" + "0000000000000\r\n" + e21 +
                                    "CHEQUE         " + "0000000000000" + "S" + "0000000000100\r\n");
}

TEST_F(RfdRecordsTest, InconsistentReceiptCarriesQuestionMarks) {
  Item(0, "1", "0001000", "00000150", "00000000149", "X", "T09", "00000000", 2);
  const std::string records = FormatRecordsE14E15(1);
  EXPECT_TRUE(TheRfdState().inconsistent);  // the product differs and T09 is not programmed
  // Offset 24 is the model column, after the type (3), the number (20) and its letter (1).
  EXPECT_EQ(FormatRecordsE14E15(1).substr(24, 20), "????????????????????");
  // The sum leads to offset 122, the flag after the net total. It is S when the argument is 0 and
  // N when it is 1.
  EXPECT_EQ(FormatRecordsE14E15(0).substr(3 + 20 + 1 + 20 + 2 + 12 + 8 + 14 + 14 + 14 + 14, 1), "S");
}

TEST_F(RfdRecordsTest, OtherDocuments) {
  const std::string e16 = "E16" + kHead + kModel + "01" + "000123" + "000033" + "000000" + "0000";
  // The command in the frame chooses the two-letter document code, and for command 13 the letter
  // after it decides: N gives LX and S gives RG. Only the reduction, RZ, carries the counter
  // 000007; the others have zeros in its place.
  struct Case {
    const char* frame;
    const char* tail;
  } cases[] = {
      {"\x1b.14}",
       "000007RZ201503052259"
       "00\r\n"},
      {"\x1b.13N}",
       "000000LX201503052259"
       "00\r\n"},
      {"\x1b.13S}",
       "000000RG201503052259"
       "00\r\n"},
      {"\x1b.15}",
       "000000MF201503052259"
       "00\r\n"},
      {"\x1b.16}",
       "000000MF201503052259"
       "00\r\n"},
      {"\x1b.18}",
       "000000RG201503052259"
       "00\r\n"},
      {"\x1b.1900}",
       "000000CC201503052259"
       "00\r\n"},
      {"\x1b.1901}",
       "000000CN201503052259"
       "00\r\n"},
      {"\x1b.07}",
       "000000LX201503052259"
       "00\r\n"},
  };
  // The message skips the escape character that begins the frame.
  for (const Case& c : cases) EXPECT_EQ(FormatRecordE16(c.frame), e16 + c.tail) << c.frame + 1;
}

TEST_F(RfdRecordsTest, DayWithoutSalesAndItsMerge) {
  Settings().windows.windowSwitch1 = 0;
  Settings().windows.windowSwitch2 = 0;
  Settings().windows.silentMode = 1;
  // SetUp only sets the paths; the directory must exist before the work file can be written.
  MakeRfdDirectory(RfdPaths().directory);
  ASSERT_TRUE(testlib::WriteWholeFile(RfdPaths().workFile1, ""));
  ASSERT_EQ(AssembleRfd(0), 1);
  const std::string first = testlib::ReadWholeFile(FinalName());
  const std::string fixed =
      FormatRecordE00() + FormatRecordE01() + FormatRecordE02() + FormatRecordE12() + FormatRecordE13();
  // Only the beginning is compared, because a signature line may follow the records.
  ASSERT_EQ(first.substr(0, fixed.size()), fixed);
  EXPECT_FALSE(platform::PathIsFile(RfdPaths().fileBeingBuilt));

  // A second pass of the day merges: one set of fixed records, the earlier documents first.
  const std::string z = FormatRecordE16("\x1b.14}");
  ASSERT_TRUE(testlib::WriteWholeFile(RfdPaths().workFile1, "E16 first\r\n"));
  ASSERT_EQ(AssembleRfd(0), 1);
  // The work file is out of order on purpose. The merge must sort by record type and, within E16,
  // keep the earlier file's record before the new one.
  ASSERT_TRUE(testlib::WriteWholeFile(RfdPaths().workFile1, "E21 pay\r\n" + z + "E14 receipt\r\n"));
  ASSERT_EQ(AssembleRfd(1), 1);
  const std::string merged = testlib::ReadWholeFile(FinalName());
  EXPECT_EQ(merged.substr(0, fixed.size()), fixed);
  std::string rest = merged.substr(fixed.size());
  const size_t ead = rest.rfind("EAD");
  // The signature is cut off only if it has its exact form at the very end: EAD, 256 characters
  // and the line end. A file without one is compared whole.
  if (ead != std::string::npos && ead + 3 + 256 + 2 == rest.size()) rest = rest.substr(0, ead);
  EXPECT_EQ(rest, "E14 receipt\r\nE16 first\r\n" + z + "E21 pay\r\n");
}

}  // namespace
