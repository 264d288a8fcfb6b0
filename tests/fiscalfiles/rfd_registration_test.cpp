// Tests of the RFD registration: its plain record, the registration file E00.BIN (its check,
// its size, a failed save), the form answered from its script on POSIX, and the RFD check of
// the API frame with its status record given by the test.
#include "fiscalfiles/rfd_registration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "fiscalfiles/rfd_check.h"
#include "fiscalfiles/rfd_paths.h"
#include "fiscalfiles/rfd_state.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "platform/window.h"
#include "settings/settings.h"
#include "testlib/registration_form_operator.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

using testlib::ReadWholeFile;
using testlib::WriteWholeFile;

// Holds the fields as an operator would type them, not yet padded. The class letter and the
// older-model mark stay zero because the functions that format or save a record take them as
// separate arguments.
RfdRegistration Filled() {
  RfdRegistration r{};
  std::strcpy(r.orderNumber, "07");
  std::strcpy(r.appVersion, "2.1");
  std::strcpy(r.appName, "CAIXA LOJA");
  std::strcpy(r.appData, "PDV");
  std::strcpy(r.developerId, "12345678000195");
  std::strcpy(r.developerIe, "110042490114");
  std::strcpy(r.developerIm, "");
  std::strcpy(r.softwareHouse, "SOFT LTDA");
  std::strcpy(r.changeCoo, "42");
  std::strcpy(r.fabricationNumber, "12345678 ");
  return r;
}

// The status record of a dot-matrix printer with RFD on (model 54, fabrication "12345678",
// no identification letter, CRZ 0007, fiscal date 05/03/15).
std::string g_record;
// Counts the status reads, so that a test can prove that a check did not ask the printer.
int32_t g_reads = 0;
// Copies by length, because the record may hold a zero byte at offset 44 in place of the letter; a
// string copy would stop there and lose the counter and the date. The caller's buffer needs 56
// bytes.
int32_t RecordSource(char* record) {
  ++g_reads;
  std::memcpy(record, g_record.c_str(), g_record.size() + 1);
  return 1;
}
// The two characters of head are the RFD status and the printer family. The model code follows at
// 2, the fabrication number at 24, the letter at 44, the counter at 45 and the fiscal date at 49.
std::string Record(const char* head, const char* fabrication, char letter) {
  std::string r = std::string(head) + "54";
  r += std::string(20, ' ');
  char fab[21];
  std::snprintf(fab, sizeof fab, "%-20.20s", fabrication);
  r += fab;
  r += letter;
  r += "0007050315";
  return r;  // 55 characters
}

// Each test has its own directory for the registration files and gets its printer status from
// RecordSource instead of a device. Where there are no windows, the registration form takes its
// answers from a script file, which must be written before the call that asks. A test that needs
// the form leaves at once when it cannot be scripted.
class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRfdPaths(root_.Path("").substr(0, root_.Path("").size() - 1).c_str());
    ResetRfdState();
    Settings().windows.windowSwitch1 = 0;
    Settings().windows.windowSwitch2 = 0;
    Settings().windows.silentMode = Scripted() ? 0 : 1;  // no form may wait for an operator under Wine
    g_reads = 0;
    SetRfdStatusSource(&RecordSource);
  }
  void TearDown() override {
    SetRfdStatusSource(nullptr);
    SetRfdPaths("c:");
    // These two are put back by hand besides the reset, so that the printer of one test is not
    // taken for that of the next.
    TheRfdState().statusChar = '0';
    TheRfdState().familyChar = '0';
    ResetRfdState();
  }
  bool Scripted() const { return !platform::WindowsAvailable(); }
  // The answers of the next registration form.
  void Script(const std::string& lines) { ASSERT_TRUE(WriteWholeFile("\\VELTECF\\DIALOG105.TXT", lines)); }
  std::string Script() const { return ReadWholeFile("\\VELTECF\\DIALOG105.TXT"); }

  testlib::SettingsScope settings_;
  testlib::TempRoot root_;
};

// Each line is a field number and its text; command=1 presses OK and command=2 cancels. The
// punctuation in 1006 is deliberate, to show what the form does with it.
const char kAnswers[] =
    "1000=7\n1001=2.1\n1002=CAIXA LOJA\n1004=PDV\n1006=12.345.678/0001-95\n1007=110042490114\n"
    "1008=\n1009=SOFT LTDA\n1010=42\n1011=12345678\ncommand=1\n";

TEST(RegistrationRecord, PlainRecordLaysOutItsTwelveFields) {
  RfdRegistration r = Filled();
  char plain[kRegistrationPlainLength + 1];
  FormatRegistrationRecord(r, 'B', true, plain);
  const std::string expected = std::string("07") + "2.1       " + "CAIXA LOJA" + std::string(30, ' ') +
                               "PDV" + std::string(81, ' ') + "12345678000195" + "00110042490114" +
                               "00000000000000" + "SOFT LTDA" + std::string(31, ' ') + "000042" +
                               "12345678 " + "B" + "1";
  // The widths are 2, 10, 40, 84, 14, 14, 14, 40, 6, 9, 1 and 1, in all 235 characters.
  ASSERT_EQ(expected.size(), kRegistrationPlainLength);
  EXPECT_EQ(std::string(plain), expected);

  RfdRegistration back{};
  ParseRegistrationRecord(plain, &back);
  // Parsing does not undo the zero fill: 12 digits were given and 14 come back.
  EXPECT_STREQ(back.developerIe, "00110042490114");
  EXPECT_STREQ(back.fabricationNumber, "12345678 ");
  EXPECT_EQ(back.classLetter, 'B');
  EXPECT_TRUE(back.olderModel);
  // Offset 234 is the last character, the older-model mark. An unexpected character still reads as
  // older, while 0 reads as not older.
  plain[234] = 'x';
  ParseRegistrationRecord(plain, &back);
  EXPECT_TRUE(back.olderModel);
  plain[234] = '0';
  ParseRegistrationRecord(plain, &back);
  EXPECT_FALSE(back.olderModel);
}

TEST(RegistrationRecord, ZeroFillAndLeadingDigits) {
  struct Case {
    const char* text;
    int width;
    const char* expected;
  } cases[] = {{"12", 14, "00000000000012"}, {"", 6, "000000"}, {"1234567", 6, "123456"}, {"7", 2, "07"}};
  // An empty text gives only zeros. A text that is too long keeps its leading digits: 1234567 in
  // six places becomes 123456.
  for (const Case& c : cases) {
    char out[32];
    RightAlignZeroFill(out, c.text, c.width);
    EXPECT_STREQ(out, c.expected) << c.text;
  }
  char typed[] = "12.345";
  // Works in place and ends the text at the first character that is not a digit; it does not
  // collect the digits after it.
  KeepDigits(typed);
  EXPECT_STREQ(typed, "12");
}

TEST_F(RegistrationTest, SavedFileReadsBackAndDetectsDamageAndSize) {
  const std::string path = RfdPaths().registrationFile;
  MakeRfdDirectory(RfdPaths().directory);
  ASSERT_TRUE(SaveRegistrationFile(path.c_str(), Filled(), 'C', false));
  std::string bytes = ReadWholeFile(path);
  ASSERT_EQ(bytes.size(), kRegistrationFileLength);
  // Stored scrambled: the plain texts are not in the file.
  EXPECT_EQ(bytes.find("CAIXA LOJA"), std::string::npos);

  RfdRegistration r{};
  EXPECT_EQ(ReadRegistrationFile(path.c_str(), &r), 1);
  EXPECT_EQ(std::string(r.appName), "CAIXA LOJA" + std::string(30, ' '));  // the column, blanks kept
  EXPECT_STREQ(r.changeCoo, "000042");
  EXPECT_EQ(r.classLetter, 'C');
  EXPECT_FALSE(r.olderModel);

  std::string damaged = bytes;
  // One flipped bit is enough for the check to fail, which gives -1.
  damaged[20] = static_cast<char>(damaged[20] ^ 0x01);
  ASSERT_TRUE(WriteWholeFile(path, damaged));
  EXPECT_EQ(ReadRegistrationFile(path.c_str(), &r), -1);

  // A wrong size has its own result, -2, and the fields are filled in all the same, as the name
  // read below shows.
  ASSERT_TRUE(WriteWholeFile(path, bytes + "X"));
  RfdRegistration longer{};
  EXPECT_EQ(ReadRegistrationFile(path.c_str(), &longer), -2);
  EXPECT_EQ(std::string(longer.appName), "CAIXA LOJA" + std::string(30, ' '));

  platform::FileDelete(path.c_str());
  EXPECT_EQ(ReadRegistrationFile(path.c_str(), &r), 0);
}

TEST_F(RegistrationTest, FirstUseAsksAndSavesWhatWasTyped) {
  if (!Scripted()) GTEST_SKIP() << "the form is answered by its script on POSIX";
  // CheckRfd would take the model from the status record. It is not called here, so the test sets
  // the model that is saved with the form.
  TheRfdState().modelClass = 'B';
  TheRfdState().olderModel = true;
  Script(kAnswers);
  // The result -1 means that the form was asked and saved; a registration taken from the file
  // gives 1.
  EXPECT_EQ(LoadRegistration(false), -1);
  EXPECT_EQ(Script(), "");  // the script was consumed
  const RfdRegistration& r = TheRfdState().registration;
  EXPECT_STREQ(r.orderNumber, "07");
  EXPECT_STREQ(r.developerId, "12");  // "12.345..." keeps its leading digits
  EXPECT_STREQ(r.fabricationNumber, "12345678 ");

  // Loaded again without asking: the same fields, the order number as typed in the form.
  RfdRegistration typed = r;
  EXPECT_EQ(LoadRegistration(false), 1);
  const RfdRegistration& again = TheRfdState().registration;
  EXPECT_STREQ(again.orderNumber, typed.orderNumber);
  EXPECT_STREQ(again.appVersion, "2.1       ");
  EXPECT_STREQ(again.developerId, "00000000000012");
  EXPECT_STREQ(again.developerIe, "00110042490114");
  EXPECT_STREQ(again.developerIm, "00000000000000");
  EXPECT_STREQ(again.fabricationNumber, "12345678 ");
  EXPECT_EQ(again.classLetter, 'B');
  EXPECT_TRUE(again.olderModel);
}

// Under Windows the first use shows the registration form (dialog 105): what the operator typed
// is saved to E00.BIN and read back the same. Runs in the prefix whose graphics driver makes
// windows (elsewhere it skips).
TEST_F(RegistrationTest, FirstUseShowsTheFormUnderWindows) {
#if !defined(_WIN32)
  GTEST_SKIP() << "the form is a window under Windows only (its script answers it on POSIX)";
#else
  // A trial dialog shows whether windows can be made at all; a zero handle means they cannot, and
  // the test is skipped.
  platform::WindowHandle probe = platform::CreateResourceDialog(101, 102, nullptr, nullptr);
  platform::DestroyWindowHandle(probe);
  if (probe == 0) GTEST_SKIP() << "no dialogs here (Wine without a display driver)";
  // Undoes the quiet settings of SetUp, which would keep the form from being shown.
  Settings().windows.windowSwitch1 = 1;
  Settings().windows.silentMode = 0;
  TheRfdState().modelClass = 'B';
  TheRfdState().olderModel = true;
  testlib::RegistrationFormOperator op({{1000, "7"},
                                        {1001, "2.1"},
                                        {1002, "CAIXA LOJA"},
                                        {1004, "PDV"},
                                        {1006, "12345678000195"},
                                        {1007, "110042490114"},
                                        {1009, "SOFT LTDA"},
                                        {1010, "42"},
                                        {1011, "12345678"}});
  // LoadRegistration does not return until the form is answered, so the operator types from a
  // second thread.
  std::thread typing([&] { op.Run(); });
  const int32_t asked = LoadRegistration(false);
  // The join comes before the first assertion: the operator's results may be read only once its
  // thread has ended, and leaving the test with the thread still joinable would end the program.
  typing.join();
  ASSERT_TRUE(op.typed) << "the form was not shown; notices: " << op.notice;
  EXPECT_EQ("ERRO CADASTRO;FALTA CADASTRO;", op.notice);
  // Position 0 means that the caption begins with this text; the two escaped bytes are its
  // accented letters in Windows-1252.
  EXPECT_EQ(0u, op.caption.find("IDENTIFICA\xC7\xC3O DO APLICATIVO - ")) << op.caption;
  EXPECT_EQ(asked, -1);
  ASSERT_TRUE(platform::PathIsFile(RfdPaths().registrationFile));
  EXPECT_EQ(LoadRegistration(false), 1);
  const RfdRegistration& r = TheRfdState().registration;
  EXPECT_STREQ(r.orderNumber, "07");
  EXPECT_STREQ(r.appVersion, "2.1       ");
  EXPECT_STREQ(r.developerId, "12345678000195");
  EXPECT_STREQ(r.developerIe, "00110042490114");
  EXPECT_STREQ(r.fabricationNumber, "12345678 ");
  EXPECT_EQ(r.classLetter, 'B');
#endif
}

TEST_F(RegistrationTest, CancelledOrIncompleteFormRefuses) {
  if (!Scripted()) GTEST_SKIP() << "the form is answered by its script on POSIX";
  // Cancel gives 0 and leaves no file, although a field was typed.
  Script("1001=2.1\ncommand=2\n");
  EXPECT_EQ(LoadRegistration(false), 0);
  EXPECT_FALSE(platform::PathIsFile(RfdPaths().registrationFile));
  // An OK with required fields empty asks again; nobody answers the second form.
  Script("1001=2.1\ncommand=1\n");
  EXPECT_EQ(LoadRegistration(false), 0);
  EXPECT_FALSE(platform::PathIsFile(RfdPaths().registrationFile));
}

TEST_F(RegistrationTest, PresetFileIsOfferedAndConsumedBySave) {
  if (!Scripted()) GTEST_SKIP() << "the form is answered by its script on POSIX";
  MakeRfdDirectory(RfdPaths().directory);
  RfdRegistration old = Filled();
  std::strcpy(old.appName, "ANTIGO");
  // A registration is already in place, yet the preset beside it makes the form appear. The
  // different application name shows which of the two was saved in the end.
  ASSERT_TRUE(SaveRegistrationFile(RfdPaths().registrationFile, old, 'B', true));
  ASSERT_TRUE(SaveRegistrationFile(RfdPaths().registrationPresetFile, Filled(), 'B', true));
  Script("command=1\n");  // OK on the form as the preset filled it
  EXPECT_EQ(LoadRegistration(false), -1);
  EXPECT_FALSE(platform::PathIsFile(RfdPaths().registrationPresetFile));
  RfdRegistration r{};
  EXPECT_EQ(ReadRegistrationFile(RfdPaths().registrationFile, &r), 1);
  EXPECT_EQ(std::string(r.appName), "CAIXA LOJA" + std::string(30, ' '));  // the column, blanks kept
}

TEST_F(RegistrationTest, FailedSaveKeepsThePresetFile) {
  if (!Scripted()) GTEST_SKIP() << "the form is answered by its script on POSIX";
  MakeRfdDirectory(RfdPaths().directory);
  ASSERT_TRUE(SaveRegistrationFile(RfdPaths().registrationPresetFile, Filled(), 'B', true));
  Script("command=1\n");
  platform::FileFaults faults;
  // The preset may be deleted only after E00.BIN has been written. With that write failing, the
  // load gives 0 and the preset is still there for another try.
  faults.FailWrite(1, "E00.BIN");
  EXPECT_EQ(LoadRegistration(false), 0);
  EXPECT_TRUE(platform::PathIsFile(RfdPaths().registrationPresetFile));
}

TEST_F(RegistrationTest, CheckModesAndPrinterFamilies) {
  g_record = Record("10", "12345678", '\0');
  ASSERT_EQ(g_record.size(), 55u);
  // Mode -1 passes without reading the status, as the count below confirms.
  EXPECT_EQ(CheckRfd(-1), 1);
  EXPECT_EQ(g_reads, 0);
  // Mode 0 only refreshes the state, even without a registration file.
  EXPECT_EQ(CheckRfd(0), 1);
  // A reference to the shared state, so the later expectations see what each new check has
  // changed.
  const RfdState& s = TheRfdState();
  EXPECT_EQ(s.statusChar, '1');
  EXPECT_STREQ(s.reductionCounter, "0007");
  EXPECT_STREQ(s.fiscalDate, "050315");
  EXPECT_EQ(s.modelClass, 'B');
  EXPECT_TRUE(s.olderModel);
  EXPECT_STREQ(s.fabricationId, "12345678 ");
  EXPECT_FALSE(platform::PathIsFile(RfdPaths().registrationFile));
  // An MFD printer and RFD off pass mode 1 without any registration.
  g_record = Record("01", "12345678", '\0');
  EXPECT_EQ(CheckRfd(1), 1);
  g_record = Record("00", "12345678", '\0');
  EXPECT_EQ(CheckRfd(1), 1);
  EXPECT_FALSE(platform::PathIsFile(RfdPaths().registrationFile));
  // Mode 2 keeps the stored fiscal date.
  g_record = Record("00", "12345678", '\0');
  // Offset 49 is the fiscal date: 2 + 2 + 20 + 20 + 1 + 4. The record now says the 6th while the
  // state still holds the 5th.
  g_record.replace(49, 6, "060315");
  EXPECT_EQ(CheckRfd(2), 1);
  EXPECT_STREQ(s.fiscalDate, "050315");
}

TEST_F(RegistrationTest, CheckRequiresTheRegistrationOfThisPrinter) {
  MakeRfdDirectory(RfdPaths().directory);
  // The saved number ends with a blank and the record has no letter, so the two agree and the
  // check passes without the form.
  ASSERT_TRUE(SaveRegistrationFile(RfdPaths().registrationFile, Filled(), 'B', true));
  g_record = Record("10", "12345678", '\0');
  EXPECT_EQ(CheckRfd(1), 1);
  // Another printer: the form is asked for until the numbers agree or it is cancelled.
  ResetRfdState();
  g_record = Record("10", "87654321", 'A');
  if (Scripted()) Script("command=2\n");
  // Without a script, silent mode keeps the form away, and the check refuses as well.
  EXPECT_EQ(CheckRfd(1), 0);
  if (!Scripted()) return;
  ResetRfdState();
  // The 13 characters of the number's line are replaced by the new printer's number with its
  // letter. The form then agrees with the status record, and the file is saved for this printer.
  Script(std::string(kAnswers).replace(std::string(kAnswers).find("1011=12345678"), 13, "1011=87654321A"));
  EXPECT_EQ(CheckRfd(1), 1);
  RfdRegistration r{};
  EXPECT_EQ(ReadRegistrationFile(RfdPaths().registrationFile, &r), 1);
  EXPECT_STREQ(r.fabricationNumber, "87654321A");
}

TEST(RfdDays, SteppingBackOneDay) {
  struct Case {
    int day, month, year, wantDay, wantMonth, wantYear;
  } cases[] = {{1, 3, 2016, 29, 2, 2016},
               {1, 3, 2015, 28, 2, 2015},
               {1, 1, 2016, 31, 12, 2015},
               {1, 5, 2015, 30, 4, 2015},
               {15, 7, 2015, 14, 7, 2015}};
  // The date is changed through the pointers. From 1 March the result depends on the leap year,
  // the 29th in 2016 and the 28th in 2015, and from 1 January the year goes back too.
  for (const Case& c : cases) {
    int d = c.day, m = c.month, y = c.year;
    StepBackOneDay(&d, &m, &y);
    EXPECT_EQ(d, c.wantDay);
    EXPECT_EQ(m, c.wantMonth);
    EXPECT_EQ(y, c.wantYear);
  }
}

TEST(RfdDays, ModelClassLetters) {
  // Code 0 gives E just as 53 does, so E alone does not prove that the printer reported 53.
  const std::pair<int, char> cases[] = {{50, 'D'}, {55, 'D'}, {51, 'C'}, {56, 'C'}, {52, 'F'},
                                        {54, 'B'}, {57, 'B'}, {53, 'E'}, {0, 'E'}};
  for (const auto& c : cases) EXPECT_EQ(ModelClassOfCode(c.first), c.second) << c.first;
}

}  // namespace
