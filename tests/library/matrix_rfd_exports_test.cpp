// The RFD file of a dot-matrix day through the library's exported functions against the emulated
// dot-matrix printer on COM7: the first call that checks the registration asks for it (the form
// answered by its script on POSIX, by an operator thread in the form itself under Windows), a
// receipt is sold, and the reduction has the day's capture file turned into the day's RFD file
// under its final name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "matrix_printer_suite.h"
#include "platform/shared_library.h"
#include "testlib/control_client.h"
#include "testlib/registration_form_operator.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using library_tests::ReadFile;

class MatrixRfdExportsTest : public library_tests::MatrixPrinterSuite<MatrixRfdExportsTest> {
 protected:
  static void SetUpTestSuite() { SetUpMatrixSuite("veltecf-matrix-rfd-"); }
  static void TearDownTestSuite() { TearDownMatrixSuite("KEEP_MATRIX_RFD_ROOT"); }
};

// The day: registration asked and saved, a receipt, the reduction, the RFD file.
TEST_F(MatrixRfdExportsTest, TheReductionLeavesTheDaysRfdFile) {
#ifdef _WIN32
  GTEST_SKIP() << "the registration form's script is the POSIX answer";
#endif
  auto geraRfd = Function<Text1Out>("ECF_GeraRFD");
  auto abreCupom = Function<Text1>("ECF_AbreCupom");
  auto vendeItem = Function<SellItem>("ECF_VendeItem");
  auto iniciaFechamento = Function<Text3>("ECF_IniciaFechamentoCupom");
  auto efetuaForma = Function<Text2>("ECF_EfetuaFormaPagamento");
  auto terminaFechamento = Function<Text1>("ECF_TerminaFechamentoCupom");
  auto fechamento = Function<NoArgument>("ECF_FechamentoDoDia");
  ASSERT_NE(nullptr, geraRfd);
  // The status record: RFD on, a dot-matrix printer, its fabrication number and letter.
  char record[64] = {};
  ASSERT_EQ(1, geraRfd(record));
  ASSERT_EQ('1', record[0]) << record;
  ASSERT_EQ('0', record[1]) << record;
  std::string fabrication = std::string(record + 24, 8);
  const char letter = record[44] >= ' ' ? record[44] : ' ';
  if (letter != ' ') fabrication += letter;
  std::filesystem::create_directories(std::filesystem::path(drive_) / "VELTECF");
  {
    std::ofstream script(std::filesystem::path(drive_) / "VELTECF" / "DIALOG105.TXT", std::ios::binary);
    script << "1000=1\n1001=1.0\n1002=CAIXA\n1004=PDV\n1006=12345678000195\n1007=110042490114\n"
           << "1009=SOFT LTDA\n1011=" << fabrication << "\ncommand=1\n";
  }
  ASSERT_EQ(1, abreCupom(""));
  // The form was answered: its script is gone and the registration is on disk.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(drive_) / "VELTECF" / "DIALOG105.TXT"));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(drive_) / "DUVRA" / "RFD" / "E00.BIN"));
  ASSERT_EQ(1, vendeItem("7891000100101", "ARROZ 5KG", "I", "I", "2", 2, "500", "$", "0"));
  ASSERT_EQ(1, iniciaFechamento("A", "$", "0"));
  ASSERT_EQ(1, efetuaForma("Dinheiro", "1000"));
  ASSERT_EQ(1, terminaFechamento("OBRIGADO"));
  ASSERT_EQ(1, fechamento());

  const std::filesystem::path folder =
      std::filesystem::path(drive_) / "DUVRA" / "RFD" / "S E F A Z - ArqDigital = [CD] & [Transmitir]";
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) files.push_back(entry.path());
  ASSERT_EQ(1u, files.size()) << ApiLog();
  const std::string name = files[0].filename().string();
  // DV, the type character, characters 4 to 8 of the fabrication id, '.', the date in base 36.
  const std::time_t now = std::time(nullptr);
  const std::tm* today = std::localtime(&now);
  const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::string date = {'.', digits[today->tm_mday], digits[today->tm_mon + 1],
                            digits[today->tm_year % 100]};
  EXPECT_EQ(0u, name.find("DV")) << name;
  EXPECT_EQ((fabrication + " ").substr(3, 5), name.substr(3, 5)) << name;
  EXPECT_EQ(date, name.substr(8)) << name;
  const std::string file = ReadFile(files[0]);
  std::vector<std::string> types;
  for (size_t at = 0; at + 3 <= file.size();) {
    const std::string type = file.substr(at, 3);
    if (types.empty() || types.back() != type) types.push_back(type);
    const size_t end = file.find("\r\n", at);
    if (end == std::string::npos) break;
    at = end + 2;
  }
  ASSERT_GE(types.size(), 5u) << file;
  EXPECT_EQ((std::vector<std::string>{"E00", "E01", "E02", "E12", "E13"}),
            std::vector<std::string>(types.begin(), types.begin() + 5))
      << file;
  EXPECT_NE(std::string::npos, file.find("RZ")) << file;

  // The COTEPE export of a dot-matrix printer makes the RFD file of a day from its capture file:
  // today's again (the same file, merged), a day without a capture file not.
  auto cat52 = Function<Text2>("ECF_GeraRegistrosCAT52MFD");
  char day[32];
  std::snprintf(day, sizeof day, "%02d%02d%02d", today->tm_mday, today->tm_mon + 1, today->tm_year % 100);
  EXPECT_EQ(1, cat52("", day)) << ApiLog();
  files.clear();
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) files.push_back(entry.path());
  ASSERT_EQ(1u, files.size());
  EXPECT_EQ(name, files[0].filename().string());
  EXPECT_EQ(-8, cat52("", "01011990"));
  EXPECT_NE(std::string::npos, ApiLog().find("ERRO: MOVIMENTO RFD NÃO ENCONTRADO !!"));
}

}  // namespace

namespace {

// The host's name of a path: natively the path; under Wine the Unix name Wine gives it ("" where
// there is no such name: Windows itself).
std::string HostPath(const std::filesystem::path& path) {
#ifdef _WIN32
  using UnixFileName = char*(__cdecl*)(const wchar_t*);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  const auto unixFileName = reinterpret_cast<UnixFileName>(
      kernel == nullptr ? nullptr
                        : reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
  if (unixFileName == nullptr) return std::string();
  char* name = unixFileName(std::filesystem::absolute(path).wstring().c_str());
  if (name == nullptr) return std::string();
  std::string host = name;
  HeapFree(GetProcessHeap(), 0, name);
  return host;
#else
  return path.string();
#endif
}

// A command line of the host's shell, run to its end: 0 when it succeeded. Under Wine the host's
// /bin/sh is started as a Unix program, which Wine gives no handle to wait on: the command leaves
// its status in a file of the folder work (a folder with a host name), which is waited for.
int HostShell(const std::string& command, const std::filesystem::path& work) {
#ifdef _WIN32
  const std::filesystem::path status = work / "status.txt";
  std::error_code ec;
  std::filesystem::remove(status, ec);
  // The command holds no double quote: it is one argument of the command line as it is.
  std::string line =
      "/bin/sh -c \"PATH=/usr/bin:/bin; " + command + "; echo $? >'" + HostPath(work) + "/status.txt'\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA("Z:\\bin\\sh", &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return -1;
  if (process.hProcess != nullptr) CloseHandle(process.hProcess);
  if (process.hThread != nullptr) CloseHandle(process.hThread);
  for (int waited = 0; waited < 60000; waited += 20) {
    const std::string text = ReadFile(status);
    if (!text.empty() && text.back() == '\n') return std::atoi(text.c_str());
    Sleep(20);
  }
  return -1;
#else
  static_cast<void>(work);
  return std::system(command.c_str());
#endif
}

// A whole fiscal day on the emulated dot-matrix printer, its clock held at 10:30 of the day the
// test runs: the registration asked for by the first receipt (the form), a receipt of
// two items with the second cancelled and a subtotal discount, a receipt cancelled, the X
// reading and the Z. The day's RFD file is compared with the file written out below record by
// record, and its EAD line is checked with openssl against the public key of the test key.
class MatrixRfdDayTest : public library_tests::MatrixPrinterSuite<MatrixRfdDayTest> {
 protected:
  static void SetUpTestSuite() {
    SetUpMatrixSuite("veltecf-matrix-rfd-day-");
    if (!setupError_.empty()) return;
    const std::string key = ReadFile(std::filesystem::path(VELTECF_EAD_DATA) / "RSA.BIN");
    if (key.size() != 2920) setupError_ = "no test key at " VELTECF_EAD_DATA "RSA.BIN";
    WriteProgramFile("RSA.BIN", key);
  }
  static void TearDownTestSuite() {
    ClosePort();
    TearDownMatrixSuite("KEEP_MATRIX_RFD_DAY_ROOT");
  }
};

TEST_F(MatrixRfdDayTest, TheDaysRfdFileIsTheDayWrittenOut) {
#ifdef _WIN32
  // The form is a window: the prefix must make windows (the window tests' prefix).
  HWND probe = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (probe == nullptr) GTEST_SKIP() << "no windows here (Wine without a display driver)";
  DestroyWindow(probe);
#endif
  auto geraRfd = Function<Text1Out>("ECF_GeraRFD");
  auto abreCupom = Function<Text1>("ECF_AbreCupom");
  auto leituraX = Function<NoArgument>("ECF_LeituraX");
  auto reducaoZ = Function<Text2>("ECF_ReducaoZ");
  char record[64] = {};
  ASSERT_EQ(1, geraRfd(record)) << ApiLog();
  // The printer's clock held at 10:30 of today (the connection set it to the computer's time).
  const std::time_t now = std::time(nullptr);
  const std::tm today = *std::localtime(&now);
  char ddmmyy[8];
  std::strftime(ddmmyy, sizeof ddmmyy, "%d%m%y", &today);
  client_->Command(std::string("clock ") + ddmmyy + "103000");
  ASSERT_EQ(std::string("EM000001"), std::string(record + 24, 8));
  // The registration as typed in the form: under Windows by the operator in the form itself,
  // on POSIX through the form's script.
  const std::vector<testlib::FormField> typed = {{1000, "1"},
                                                 {1001, "2.5"},
                                                 {1002, "CAIXA RAPIDO"},
                                                 {1004, "PDV TESTE"},
                                                 {1006, "12345678000195"},
                                                 {1007, "110042490114"},
                                                 {1008, "12345"},
                                                 {1009, "SOFT LTDA"},
                                                 {1011, "EM000001"}};
#ifdef _WIN32
  testlib::RegistrationFormOperator op(typed, 60000);
  std::thread typing([&] { op.Run(); });
  const int32_t opened = abreCupom("");
  typing.join();
  ASSERT_TRUE(op.typed) << "the form was not shown; notices: " << op.notice << ApiLog();
  EXPECT_EQ("ERRO CADASTRO;FALTA CADASTRO;", op.notice);
  EXPECT_EQ(0u, op.caption.find("IDENTIFICA\xC7\xC3O DO APLICATIVO - ")) << op.caption;
  ASSERT_EQ(1, opened) << ApiLog();
#else
  std::string script;
  for (const auto& field : typed) script += std::to_string(field.item) + "=" + field.text + "\n";
  library_tests::WriteFile(std::filesystem::path(drive_) / "VELTECF" / "DIALOG105.TXT",
                           script + "command=1\n");
  ASSERT_EQ(1, abreCupom("")) << ApiLog();
  ASSERT_FALSE(std::filesystem::exists(std::filesystem::path(drive_) / "VELTECF" / "DIALOG105.TXT"));
#endif
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(drive_) / "DUVRA" / "RFD" / "E00.BIN"));
  // The receipt the form opened: 2 rice at 5,00 in T 18%, 1 beans at 4,00 exempt cancelled, a
  // subtotal discount of 1,00, 9,00 paid in cash; then 1 coffee at 7,00 exempt, its receipt
  // cancelled.
  ASSERT_NO_FATAL_FAILURE(SellTheDaysTwoReceipts({"7891000100101", "ARROZ 5KG", "1800", "2", "500"},
                                                 {"7891000200202", "FEIJAO 1KG", "I", "1", "400"}, "D", "100",
                                                 "900", "OBRIGADO"));
  ASSERT_EQ(1, leituraX());
  ASSERT_EQ(1, reducaoZ(nullptr, nullptr)) << ApiLog();

  const std::filesystem::path folder =
      std::filesystem::path(drive_) / "DUVRA" / "RFD" / "S E F A Z - ArqDigital = [CD] & [Transmitir]";
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) files.push_back(entry.path());
  ASSERT_EQ(1u, files.size()) << ApiLog();
  // DV, '8' (mechanism class C of the older, R-6400 family), characters 4 to 8 of EM000001 and a
  // blank, '.', the day, month and year in base 36.
  const char* base36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  EXPECT_EQ(std::string("DV800001.") + base36[today.tm_mday] + base36[today.tm_mon + 1] +
                base36[today.tm_year % 100],
            files[0].filename().string());
  const std::string file = ReadFile(files[0]);

  // The file as the day gives it. Every record: its type, the fabrication number in 20 with no
  // additional-memory letter, the model of class C on the R-6400 family; then the user number 01
  // (the one user of the printer's user records). Dates are those of today, times the printer's.
  auto pad = [](const std::string& text, size_t width) {
    return text + std::string(width - text.size(), ' ');
  };
  const std::string z13(13, '0'), z14(14, '0');
  const std::string day =
      std::string("20") + ddmmyy[4] + ddmmyy[5] + ddmmyy[2] + ddmmyy[3] + ddmmyy[0] + ddmmyy[1];
  const std::string head = pad("EM000001", 20) + " ";
  const std::string model = pad("IF R-6400IIE", 20);
  const std::string crlf = "\r\n";
  std::string expected;
  // E00: the registration typed in the form (COO of the change not given), the developer's ids
  // zero-filled to 14.
  expected += "E00" + head + "01" + "ECF-IF " + pad("DUVRA", 20) + model + "000000" + "01" +
              "12345678000195" + "00110042490114" + "00000000012345" + pad("SOFT LTDA", 40) +
              pad("CAIXA RAPIDO", 40) + pad("2.5", 10) + pad("PDV TESTE", 84) + crlf;
  // E01: the library's version 1,0,0,0 (digits 1000, "001000": its first three, and 00.10.00);
  // the software-basic date and time of user record 1 (010126 0800); ECF number 001; the user's
  // CNPJ; the day's reduction 1 as first and last; today as first and last date.
  expected += "E01" + head + "ECF-IF " + pad("DUVRA", 20) + model + pad("001", 10) + "20260101" + "080000" +
              "001" + "12345678000190" + "RFD" + "000001" + "000001" + day + day + "00.10.00" +
              "PC5207 01.00.00" + crlf;
  // E02: the user's CNPJ and IE (digits and letters), the company name, the address in three
  // parts, the user's registration date and time, restart 000001, the grand total at the start
  // of the day (a new printer's 0), the user number.
  expected += "E02" + head + model + "12345678000190" + pad("123456789012", 14) +
              pad("LOJA EMULADA LTDA", 40) + pad("RUA DOS TESTES 100", 40) + std::string(80, ' ') +
              "20260101080000" + "000001" + std::string(18, '0') + "01" + crlf;
  // E12: CRZ 1, COO 4 (the Z itself), CRO 1, the movement date, the Z's date and time, gross sales
  // 21,00 (10,00 + 4,00 + 7,00 sold, cancelled or not), the ISS-discount flag.
  expected += "E12" + head + model + "01" + "000001" + "000004" + "000001" + day + day + "1030" + "00" +
              "00" + "000000002100" + "S" + crlf;
  // E13: the partial totalisers of the Z: discount 1,00, cancellations 11,00 (the item 4,00 and
  // the receipt 7,00), the exempt items all cancelled, and the four programmed rates (T 18%
  // took the 10,00 of the rice less the subtotal discount that fell on it: 9,00).
  const std::string e13 = "E13" + head + model + "01" + "000001";
  const struct {
    const char* code;
    const char* value;
  } totalisers[] = {{"OPNF", "0000000000000"},    {"DT", "0000000000100"},      {"AT", "0000000000000"},
                    {"AS", "0000000000000"},      {"DS", "0000000000000"},      {"Can-T", "0000000001100"},
                    {"Can-S", "0000000000000"},   {"F1", "0000000000000"},      {"I1", "0000000000000"},
                    {"N1", "0000000000000"},      {"01T1800", "0000000000900"}, {"02T1200", "0000000000000"},
                    {"03T0700", "0000000000000"}, {"04S0500", "0000000000000"}};
  for (const auto& t : totalisers) expected += e13 + pad(t.code, 7) + t.value + crlf;
  // E14: receipt 1 (CCF 1, COO 1): subtotal 10,00 (the cancelled beans out), discount 1,00, net
  // 9,00, not cancelled; receipt 2 (CCF 2, COO 2): 7,00, cancelled. No buyer.
  const std::string buyer = std::string(40, ' ') + z14;
  expected += "E14" + head + model + "01" + "000001" + "000001" + day + "00000000001000" + "0" +
              "000000000100" + "V" + z13 + "V" + "00000000000900" + "N" + z13 + "D" + buyer + crlf;
  expected += "E14" + head + model + "01" + "000002" + "000002" + day + "00000000000700" + z13 + "V" + z13 +
              "V" + "00000000000700" + "S" + z13 + "D" + buyer + crlf;
  // E15: COO then CCF, item number, code, description, quantity (3 decimals), unit, unit price,
  // discount, surcharge, net, totaliser, cancelled flag, cancelled quantity and values, T 3 and
  // the price's 2 decimals.
  const std::string tail = "0000000" + std::string(26, '0') + "T3" + "2" + crlf;
  expected += "E15" + head + model + "01" + "000001" + "000001" + "001" + pad("7891000100101", 14) +
              pad("ARROZ 5KG", 100) + "0002000" + "un " + "00000500" + "00000000" + "00000000" +
              "00000000001000" + "01T1800" + "N" + tail;
  expected += "E15" + head + model + "01" + "000001" + "000001" + "002" + pad("7891000200202", 14) +
              pad("FEIJAO 1KG", 100) + "0001000" + "un " + "00000400" + "00000000" + "00000000" +
              "00000000000400" + pad("I1", 7) + "S" + tail;
  expected += "E15" + head + model + "01" + "000002" + "000002" + "001" + pad("7891000300303", 14) +
              pad("CAFE", 100) + "0001000" + "un " + "00000700" + "00000000" + "00000000" + "00000000000700" +
              pad("I1", 7) + "N" + tail;
  // E16: the X reading (COO 3) and the Z (COO 4, CRZ 1): GNF 0, report and CDC counters 0.
  expected += "E16" + head + model + "01" + "000003" + "000000" + "000000" + "0000" + "000000" + "LX" + day +
              "1030" + "00" + crlf;
  expected += "E16" + head + model + "01" + "000004" + "000000" + "000000" + "0000" + "000001" + "RZ" + day +
              "1030" + "00" + crlf;
  // E21: the cash payment of receipt 1 (COO 1, CCF 1, GNF 0), 9,00 paid, nothing reversed.
  expected += "E21" + head + model + "01" + "000001" + "000001" + "000000" + pad("DINHEIRO", 15) +
              "0000000000900" + "N" + z13 + crlf;

  ASSERT_EQ(expected.size() + 261, file.size()) << file;
  EXPECT_EQ(expected, file.substr(0, expected.size()));
  // Then the EAD line, the last of the file.
  const std::string ead = file.substr(expected.size());
  ASSERT_EQ(261u, ead.size()) << ead;
  ASSERT_EQ("EAD", ead.substr(0, 3));
  ASSERT_EQ(crlf, ead.substr(259));
  const std::string digits = ead.substr(3, 256);
  ASSERT_EQ(std::string::npos, digits.find_first_not_of("0123456789ABCDEF")) << digits;

  // openssl verifies the signature with the public key: the PKCS #1 block carries an MD5
  // DigestInfo whose 16 bytes are the first 16 characters of the upper-case MD5 text of the
  // records.
  const std::filesystem::path work = programFolder_ / "ead-check";
  std::filesystem::create_directories(work);
  const std::string w = HostPath(work);
  if (w.empty() || HostShell("openssl version >/dev/null 2>&1", work) != 0) {
    GTEST_SKIP()
        << "openssl is not installed (scripts/install-deps installs it) or not reached from here: the "
           "EAD line is not verified";
  }
  library_tests::WriteFile(work / "records.txt", expected);
  std::string signature;
  for (size_t i = 0; i < digits.size(); i += 2)
    signature += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  library_tests::WriteFile(work / "signature.bin", signature);
  const std::string hash = "openssl dgst -md5 -r '" + w +
                           "/records.txt' | cut -c1-16 | tr a-f A-F | tr -d '\\n' >'" + w + "/hash.txt'";
  ASSERT_EQ(0, HostShell(hash, work));
  ASSERT_EQ(16u, ReadFile(work / "hash.txt").size());
  const std::string verify = "openssl pkeyutl -verify -pubin -inkey '" +
                             HostPath(VELTECF_EAD_DATA "ead_test_public.pem") +
                             "' -pkeyopt digest:md5 -in '" + w + "/hash.txt' -sigfile '" + w +
                             "/signature.bin' >'" + w + "/verify.txt' 2>&1";
  EXPECT_EQ(0, HostShell(verify, work)) << ReadFile(work / "verify.txt");
  EXPECT_NE(std::string::npos, ReadFile(work / "verify.txt").find("Signature Verified Successfully"))
      << ReadFile(work / "verify.txt");
  // One byte changed in the records: openssl refuses the same signature.
  std::string changed = expected;
  changed[expected.find("DINHEIRO")] = 'd';
  library_tests::WriteFile(work / "records.txt", changed);
  ASSERT_EQ(0, HostShell(hash, work));
  EXPECT_NE(0, HostShell(verify, work)) << ReadFile(work / "verify.txt");
  std::filesystem::remove_all(work, ec);
}

}  // namespace
