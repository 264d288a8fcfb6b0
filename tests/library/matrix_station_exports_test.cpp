// The document station, the cash drawer, the non-fiscal vouchers and the linked credit voucher
// through the library's exported functions against the emulated dot-matrix printer on COM7. The
// authentication reaches its done state with a document in the station, is retried until the
// scripted document comes, and is ejected on a refusal, a jam or no document; a cheque is filled
// on the station's script and fails on its jam and time-out scripts, is released, and its
// magnetic line read; the drawer opens and its sensor is read back; the withdrawal, the supply
// and a non-fiscal receipt open, register and close their voucher; a card payment's voucher
// prints its text, which is kept in tef.txt and printed again as the second copy when the printer
// has no copy of its own. Two walks through the station's, the cheque's and the TEF exports also
// run under Wine against the ecf-emulator program, with the cheque's jam and the vouchers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "matrix_printer_suite.h"
#include "platform/shared_library.h"
#include "testlib/control_client.h"

namespace {

using NoArgument = int32_t(TEST_CALL*)();
using Text1 = int32_t(TEST_CALL*)(const char*);
using Text2 = int32_t(TEST_CALL*)(const char*, const char*);
using Text3 = int32_t(TEST_CALL*)(const char*, const char*, const char*);
using Text4 = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*);
using Text6 = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*,
                                  const char*);
using Integer1 = int32_t(TEST_CALL*)(int32_t*);
using Output1 = int32_t(TEST_CALL*)(char*);
using SellItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*, int32_t,
                                     const char*, const char*, const char*);

using library_tests::ReadFile;

const std::string kEsc = "\x1B";

class MatrixStationExportsTest : public library_tests::MatrixPrinterSuite<MatrixStationExportsTest> {
 protected:
  // A third non-fiscal totaliser, an income of legend index 03, for the non-fiscal receipt.
  static void SetUpTestSuite() {
    SetUpMatrixSuite("veltecf-matrix-station-", "[CNF]\r\n+ENERGIA=03\r\n", {"station non-fiscal +ENERGIA"});
  }
  static void TearDownTestSuite() { TearDownMatrixSuite("KEEP_MATRIX_STATION_ROOT"); }

  static std::map<std::string, std::string> Station() {
    std::map<std::string, std::string> state;
    for (const std::string& line : client_->Command("station")) {
      const size_t blank = line.find(' ');
      state[line.substr(0, blank)] = blank != std::string::npos ? line.substr(blank + 1) : "";
    }
    return state;
  }
  // The commands since the last clear-log; without the reads: less the status, register and
  // drawer reads and the mechanism reads (the device thread's poll sends them too).
  static std::vector<std::string> Commands(bool withReads = false) {
    std::vector<std::string> commands;
    for (const std::string& line : client_->Command("commands")) {
      std::string c = library_tests::UnescapedControlText(line);
      for (const char* mark : {" (busy)", " (refused)", " (silent)", " (lost)"}) {
        const size_t at = c.rfind(mark);
        if (at != std::string::npos && at + std::strlen(mark) == c.size()) c.erase(at);
      }
      const bool read = c.compare(0, 4, kEsc + ".27") == 0 || c.compare(0, 4, kEsc + ".28") == 0 ||
                        c.compare(0, 4, kEsc + ".29") == 0 || c == kEsc + ".23}" || c == kEsc + ".43}" ||
                        c == kEsc + ".22}";
      if (withReads || !read) commands.push_back(c);
    }
    return commands;
  }
  static int Count(const std::vector<std::string>& commands, const std::string& command) {
    int n = 0;
    for (const std::string& c : commands)
      if (c == command) ++n;
    return n;
  }
  // The first call connects: the detection swaps to the dot-matrix driver and identifies it.
  void Connect() {
    int32_t state = -1;
    ASSERT_EQ(1, Function<Integer1>("ECF_VerificaEstadoGaveta")(&state));
  }
  // A receipt of 5,50 paid with the card form (the printer's third payment method).
  void CardReceipt() {
    ASSERT_EQ(1, Function<Text1>("ECF_AbreCupom")(""));
    ASSERT_EQ(1, Function<SellItem>("ECF_VendeItem")("7891000100101", "ARROZ 5KG", "I", "I", "1", 2, "500",
                                                     "$", "50"));
    ASSERT_EQ(1, Function<Text3>("ECF_IniciaFechamentoCupom")("A", "$", "100"));
    ASSERT_EQ(1, Function<Text2>("ECF_EfetuaFormaPagamento")("CARTAO", "550"));
    ASSERT_EQ(1, Function<Text1>("ECF_TerminaFechamentoCupom")("OBRIGADO"));
  }
};

TEST_F(MatrixStationExportsTest, AnAuthenticationByTheStationsScript) {
  Connect();
  auto autenticacao = Function<NoArgument>("ECF_Autenticacao");
  const std::string authentication = kEsc + ".200N" + std::string(15, ' ') + "0N}";
  const std::string retry = kEsc + ".26}";
  const std::string eject = kEsc + ".25}";
  // Whether the station ejected after the last authentication command (a document left in the
  // station from before is ejected ahead of the authentication too).
  auto ejectedAfterwards = [&](const std::vector<std::string>& sent) {
    size_t last = 0;
    for (size_t i = 0; i < sent.size(); ++i)
      if (sent[i] == authentication || sent[i] == retry) last = i;
    return std::find(sent.begin() + static_cast<std::ptrdiff_t>(last), sent.end(), eject) != sent.end();
  };

  // The document is there at the first ask: printed at once, the station watched until done.
  client_->Command("station arrive 1");
  client_->Command("clear-log");
  EXPECT_EQ(1, autenticacao());
  std::vector<std::string> sent = Commands();
  EXPECT_EQ((std::vector<std::string>{kEsc + ".50NNSN}", authentication}), sent);
  const std::vector<std::string> all = Commands(true);
  const auto printed = std::find(all.begin(), all.end(), authentication);
  ASSERT_NE(all.end(), printed);
  EXPECT_NE(all.end(), std::find(printed, all.end(), kEsc + ".23}"));
  EXPECT_EQ("1", Station()["authentications"]);

  // The document comes at the third ask: the refused authentication (asked twice) is retried.
  client_->Command("station arrive 3");
  client_->Command("clear-log");
  EXPECT_EQ(1, autenticacao());
  sent = Commands();
  EXPECT_EQ(2, Count(sent, authentication));
  EXPECT_EQ(1, Count(sent, retry));
  EXPECT_FALSE(ejectedAfterwards(sent));
  EXPECT_EQ("2", Station()["authentications"]);

  // No document comes (the time-out), the station refuses, or the document jams: nothing
  // printed, the station ejects, within a bounded time. A jam keeps the printer answering its
  // error: the 20 s of the authentication's deadline, then at most 15 s of the ejection's wait.
  const struct {
    const char* script;
    int seconds;
  } failures[] = {
      {"station never", 20},
      {"station fail ERRO-LIMITE DE VIAS EXCEDEU", 20},
      {"station fail ERRO-VERIFICAR PAPEL", 40},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.script);
    client_->Command("station arrive 1");
    client_->Command(f.script);
    client_->Command("clear-log");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_NE(1, autenticacao());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(f.seconds));
    sent = Commands();
    EXPECT_TRUE(ejectedAfterwards(sent));
    EXPECT_EQ("2", Station()["authentications"]);
  }
}

TEST_F(MatrixStationExportsTest, TheDrawerOpensAndItsSensorIsReadBack) {
  Connect();
  auto aciona = Function<NoArgument>("ECF_AcionaGaveta");
  auto estado = Function<Integer1>("ECF_VerificaEstadoGaveta");
  client_->Command("drawer open");
  client_->Command("clear-log");
  ASSERT_EQ(1, aciona());
  EXPECT_EQ(std::vector<std::string>{kEsc + ".42}"}, Commands());
  int32_t state = -1;
  ASSERT_EQ(1, estado(&state));
  EXPECT_EQ(0, state);  // open

  // The drawer closed: the state query asks the poll to read the sensor at its next round.
  client_->Command("drawer closed");
  client_->Command("clear-log");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(1, estado(&state));
    if (state == 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(1, state);
  EXPECT_GE(Count(Commands(true), kEsc + ".43}"), 1);
}

TEST_F(MatrixStationExportsTest, ACardPaymentsLinkedVoucherPrintsItsTextAndKeepsIt) {
  Connect();
  CardReceipt();

  client_->Command("clear-log");
  ASSERT_EQ(1, Function<Text3>("ECF_AbreComprovanteNaoFiscalVinculado")("CARTAO", "", ""));
  ASSERT_EQ(1, Function<Text1>("ECF_UsaComprovanteNaoFiscalVinculado")("COMPROVANTE DE CARTAO"));
  ASSERT_EQ(1, Function<NoArgument>("ECF_FechaComprovanteNaoFiscalVinculado")());
  const std::vector<std::string> sent = Commands();
  ASSERT_GE(sent.size(), 3u);
  // The voucher of method 03 for the last receipt, one instalment.
  EXPECT_EQ(0, sent[0].compare(0, 6, kEsc + ".1900")) << sent[0];
  EXPECT_EQ("03" + std::string(20, ' ') + "01}", sent[0].substr(10)) << sent[0];
  EXPECT_EQ(kEsc + ".080COMPROVANTE DE CARTAO" + std::string(19, ' ') + "}", sent[1]);
  EXPECT_TRUE(sent[2] == kEsc + ".12}" || sent[2] == kEsc + ".08}") << sent[2];
  // The voucher's text is kept for a second copy.
  EXPECT_NE(std::string::npos,
            ReadFile(std::filesystem::path(drive_) / "DUVRA" / "tef.txt").find("COMPROVANTE DE CARTAO"));

  // The printer has no copy of its own (the bare voucher opening and the copy request are
  // refused, each tried twice): the second copy opens a report, prints its heading and the kept
  // text, and closes.
  client_->Command("station copy lost");
  client_->Command("clear-log");
  EXPECT_EQ(1, Function<NoArgument>("ECF_SegundaViaNaoFiscalVinculadoMFD")()) << ApiLog();
  client_->Command("station copy kept");
  EXPECT_EQ(
      (std::vector<std::string>{
          kEsc + ".1900}", kEsc + ".1900}", kEsc + ".08}", kEsc + ".1900}", kEsc + ".1900}", kEsc + ".41S}",
          kEsc + ".41S}", kEsc + ".13S}", kEsc + ".0898}", kEsc + ".082     2a.  VIA  }", kEsc + ".0891}",
          kEsc + ".080COMPROVANTE DE CARTAO" + std::string(19, ' ') + "}", kEsc + ".12}"}),
      Commands());
  EXPECT_EQ("none", State()["document"]);
}

// The withdrawal (the printer's first non-fiscal totaliser, an outflow) closes without a
// payment; the supply pays its amount in cash before the close, and so does the non-fiscal
// receipt of the third totaliser (legend 03). Each voucher opens under the group 31 (the
// parameter set names no group).
TEST_F(MatrixStationExportsTest, TheWithdrawalSupplyAndNonFiscalReceiptOpenRegisterAndClose) {
  Connect();
  const std::string opening = kEsc + ".1931" + std::string(28, ' ') + "}";
  const std::string blanks(40, ' ');
  struct Case {
    const char* name;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {"ECF_Sangria", {opening, kEsc + ".0701000000002000" + blanks + "}", kEsc + ".12N}"}},
      {"ECF_Suprimento",
       {opening, kEsc + ".0702000000005000" + blanks + "}", kEsc + ".1001000000005000}", kEsc + ".12N}"}},
      {"ECF_RecebimentoNaoFiscal",
       {opening, kEsc + ".0703000000001000" + blanks + "}", kEsc + ".1001000000001000}", kEsc + ".12N}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const long long coo = StateNumber("coo");
    client_->Command("clear-log");
    int32_t answer = 0;
    if (std::strcmp(c.name, "ECF_Sangria") == 0) answer = Function<Text1>(c.name)("20,00");
    if (std::strcmp(c.name, "ECF_Suprimento") == 0) answer = Function<Text2>(c.name)("50,00", "Dinheiro");
    if (std::strcmp(c.name, "ECF_RecebimentoNaoFiscal") == 0)
      answer = Function<Text3>(c.name)("03", "10,00", "Dinheiro");
    EXPECT_EQ(1, answer) << ApiLog();
    EXPECT_EQ(c.sent, Commands());
    EXPECT_EQ("none", State()["document"]);
    EXPECT_EQ(coo + 1, StateNumber("coo"));
  }
}

// The suite's cheque (bank 237, 12,34 to FULANO DE TAL in RECIFE on 28/12/26, "OBRIGADO") and
// the commands the station receives for it: the payee, town and currency words, then bank, amount
// (10 integer and 2 decimal digits), the text flag ('N': the message is the extra text without
// its print flag), the message, the fixed 4 and the date DDMMYYYY; the station options close the
// filling.
struct SuiteCheque {
  std::string words = kEsc + ".44" + "FULANO DE TAL" + std::string(67, ' ') + "RECIFE" +
                      std::string(24, ' ') + "REAL" + std::string(16, ' ') + "REAIS" + std::string(15, ' ') +
                      "}";
  std::string filling = kEsc + ".24237000000001234N" + "OBRIGADO" + std::string(112, ' ') + "428122026}";
  std::string options = kEsc + ".50NNSN}";
  std::string eject = kEsc + ".25}";
};

// The cheque on the station's script: filled and watched until done; a jammed station refuses
// the filling within a bounded time; the release ejects it. (Also under Wine.)
TEST_F(MatrixStationExportsTest, AChequeOnTheStationsScriptItsJamAndItsRelease) {
  Connect();
  const SuiteCheque sent;
  auto cancela = Function<NoArgument>("ECF_CancelaImpressaoCheque");
  auto cheque = [&] {
    return Function<Text6>("ECF_ImprimeCheque")("237", "12,34", "FULANO DE TAL", "RECIFE", "28/12/26",
                                                "OBRIGADO");
  };
  const long long cheques = std::atoll(Station()["cheques"].c_str());

  // The cheque is there at the first ask: filled, the station watched until done.
  client_->Command("station arrive 1");
  client_->Command("clear-log");
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(1, cheque()) << ApiLog();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ((std::vector<std::string>{sent.words, sent.filling, sent.options}), Commands());
  EXPECT_EQ(std::to_string(cheques + 1), Station()["cheques"]);
  EXPECT_EQ(sent.filling.substr(4, sent.filling.size() - 5), Station()["last-cheque"]);
  // The station's state after the filling: 2, the cheque filled (the station's done code 172 of
  // the cheque command). The cheque still lies in the station, so the mechanism read answers
  // "P000"; the state is 2 whether its '0' digits are read as a document held or not.
  int32_t status = -1;
  EXPECT_EQ(1, Function<Integer1>("ECF_VerificaStatusCheque")(&status)) << ApiLog();
  EXPECT_EQ(2, status);

  // A jammed station refuses the filling with its message (the paper error, -27): nothing
  // filled, the refused command tried twice, no ejection; the release ejects it.
  client_->Command("station fail ERRO-VERIFICAR PAPEL");
  client_->Command("clear-log");
  started = std::chrono::steady_clock::now();
  EXPECT_EQ(-27, cheque()) << ApiLog();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ((std::vector<std::string>{sent.words, sent.filling, sent.filling, sent.options}), Commands());
  EXPECT_EQ(std::to_string(cheques + 1), Station()["cheques"]);
  client_->Command("clear-log");
  EXPECT_EQ(1, cancela()) << ApiLog();
  EXPECT_EQ(std::vector<std::string>{sent.eject}, Commands());
}

// No cheque comes: the filling goes unanswered until its 25 s time-out (natively only: the wait
// is the printer's own), then the magnetic line is read.
TEST_F(MatrixStationExportsTest, AChequeThatNeverComesTimesOutAndTheMagneticLine) {
  Connect();
  const SuiteCheque sent;
  const long long cheques = std::atoll(Station()["cheques"].c_str());
  // The station ejects and the answer is that of a printer that does not answer (0).
  client_->Command("station never");
  client_->Command("clear-log");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(0, Function<Text6>("ECF_ImprimeCheque")("237", "12,34", "FULANO DE TAL", "RECIFE", "28/12/26",
                                                    "OBRIGADO"))
      << ApiLog();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(45));
  EXPECT_EQ((std::vector<std::string>{sent.words, sent.filling, sent.eject, sent.options}), Commands());
  EXPECT_EQ(std::to_string(cheques), Station()["cheques"]);

  // The magnetic line as the reader gives it: its first 36 characters and the NUL (the NUL
  // setting is on).
  const std::string line = "<23712345<0012345678>901234567890:12";
  client_->Command("station micr " + line + "XYZ");
  client_->Command("clear-log");
  char micr[64];
  std::memset(micr, '#', sizeof micr);
  EXPECT_EQ(1, Function<Output1>("ECF_LeituraChequeMFD")(micr)) << ApiLog();
  EXPECT_EQ(line, std::string(micr, 36));
  EXPECT_EQ('\0', micr[36]);
  EXPECT_EQ(std::vector<std::string>{kEsc + ".491}"}, Commands());
}

// Once through the station exports, short enough for the Windows build under Wine: the drawer,
// one cheque and one card voucher printed from a TEF response file.
TEST_F(MatrixStationExportsTest, AWalkThroughTheDrawerAChequeAndATefVoucher) {
  Connect();
  client_->Command("drawer open");
  client_->Command("clear-log");
  ASSERT_EQ(1, Function<NoArgument>("ECF_AcionaGaveta")());
  EXPECT_EQ(std::vector<std::string>{kEsc + ".42}"}, Commands());
  int32_t drawer = -1;
  ASSERT_EQ(1, Function<Integer1>("ECF_VerificaEstadoGaveta")(&drawer));
  EXPECT_EQ(0, drawer);

  client_->Command("station arrive 1");
  client_->Command("clear-log");
  EXPECT_EQ(1, Function<Text6>("ECF_ImprimeCheque")("001", "1,00", "PADARIA", "OLINDA", "01/05/24", ""))
      << ApiLog();
  const std::vector<std::string> cheque = Commands();
  ASSERT_EQ(3u, cheque.size());
  EXPECT_EQ(kEsc + ".24001000000000100 " + std::string(120, ' ') + "401052024}", cheque[1]);

  CardReceipt();
  ASSERT_TRUE(library_tests::WriteFile(std::filesystem::path(drive_) / "TEF" / "RESP.001",
                                       "000-000 = CRT\r\n029-000 = \"VIA DO CLIENTE\"\r\n999-999 = 0\r\n"));
  client_->Command("clear-log");
  EXPECT_EQ(1, Function<Text4>("ECF_TEF_ImprimirRespostaCartao")("C:\\TEF\\RESP.001", "CARTAO", "0", ""))
      << ApiLog();
  EXPECT_EQ(1, Function<NoArgument>("ECF_TEF_FechaRelatorio")()) << ApiLog();
  const std::vector<std::string> voucher = Commands();
  ASSERT_EQ(3u, voucher.size());
  EXPECT_EQ(0, voucher[0].compare(0, 6, kEsc + ".1900")) << voucher[0];
  EXPECT_EQ(kEsc + ".080 VIA DO CLIENTE " + std::string(24, ' ') + "}", voucher[1]);
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(drive_) / "TEF", ec);
}

// Once through the other station exports, also short enough for Wine: the authentication with
// its pattern done on the station's script, the currency words and the default payee and town in
// the MFD filling (its flag 0: the message as the text without a flag), the alternative filling
// and the copy of its cheque, the station's state after a cheque (2: filled), the release under
// its three names, the magnetic line under both names, the four exports no printer offers, and
// the TEF texts into the linked voucher and into management report 01, a response file waited
// for and printed.
TEST_F(MatrixStationExportsTest, AWalkThroughTheAuthenticationTheOtherChequeNamesAndTheTefTexts) {
  using Text8 = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*,
                                    const char*, const char*, const char*);
  using IntegerIntegerText = int32_t(TEST_CALL*)(int32_t, int32_t, const char*);
  Connect();
  const std::string options = kEsc + ".50NNSN}";
  ASSERT_EQ(1, Function<Text1>("ECF_ProgramaCaracterAutenticacao")("1,2,4"));
  const long long authentications = std::atoll(Station()["authentications"].c_str());
  client_->Command("station arrive 1");
  client_->Command("clear-log");
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(1, Function<NoArgument>("ECF_Autenticacao")()) << ApiLog();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  // The pattern 1,2,4 as its reversed bits in hexadecimal (six characters), then the
  // authentication flagged 'S' for it.
  EXPECT_EQ((std::vector<std::string>{options, kEsc + ".40006804020}",
                                      kEsc + ".200S" + std::string(15, ' ') + "0N}"}),
            Commands());
  EXPECT_EQ(std::to_string(authentications + 1), Station()["authentications"]);
  ASSERT_EQ(1, Function<Text1>("ECF_ProgramaCaracterAutenticacao")(""));

  ASSERT_EQ(1, Function<Text1>("ECF_ProgramaMoedaSingular")("REAL"));
  ASSERT_EQ(1, Function<Text1>("ECF_ProgramaMoedaPlural")("REAIS"));
  ASSERT_EQ(1, Function<Text2>("ECF_IncluiCidadeFavorecido")("OLINDA", "PADARIA"));
  auto words = [&](const std::string& payee, const std::string& town) {
    return kEsc + ".44" + payee + std::string(80 - payee.size(), ' ') + town +
           std::string(30 - town.size(), ' ') + "REAL" + std::string(16, ' ') + "REAIS" +
           std::string(15, ' ') + "}";
  };
  struct Cheque {
    const char* what;
    std::vector<std::string> sent;
  };
  const std::string noText(121, ' ');
  const Cheque cheques[] = {
      {"ECF_ImprimeChequeMFD",
       {words("PADARIA", "OLINDA"),
        kEsc + ".24237000000001234 OBRIGADO" + std::string(112, ' ') + "428122026}", options}},
      {"ECF_ImprimirCheque",
       {words("FULANO", "RECIFE"), kEsc + ".24001000000000100" + noText + "401052024}", options}},
      {"ECF_ImprimeCopiaCheque",
       {words("FULANO", "RECIFE"), kEsc + ".24001000000000100" + noText + "401052024}", options}},
  };
  for (const Cheque& c : cheques) {
    SCOPED_TRACE(c.what);
    client_->Command("station arrive 1");
    client_->Command("clear-log");
    int32_t answer = 0;
    if (std::strcmp(c.what, "ECF_ImprimeChequeMFD") == 0)
      answer = Function<Text8>(c.what)("237", "12,34", "", "", "28/12/26", "OBRIGADO", "0", "");
    if (std::strcmp(c.what, "ECF_ImprimirCheque") == 0)
      answer = Function<Text6>(c.what)("001", "RECIFE", "01/05/24", "FULANO", "1,00", "X");
    if (std::strcmp(c.what, "ECF_ImprimeCopiaCheque") == 0) answer = Function<NoArgument>(c.what)();
    EXPECT_EQ(1, answer) << ApiLog();
    EXPECT_EQ(c.sent, Commands());
    int32_t status = -1;
    EXPECT_EQ(1, Function<Integer1>("ECF_VerificaStatusCheque")(&status)) << ApiLog();
    EXPECT_EQ(2, status);
  }

  client_->Command("clear-log");
  for (const char* release : {"ECF_CancelaImpressaoCheque", "ECF_LiberarCheque", "ECF_CancelarCheque"})
    EXPECT_EQ(1, Function<NoArgument>(release)()) << release;
  EXPECT_EQ((std::vector<std::string>{kEsc + ".25}", kEsc + ".25}", kEsc + ".25}"}), Commands());

  client_->Command("station micr <00100023<0090000015>012345678901:23");
  client_->Command("clear-log");
  char micr[64] = {};
  EXPECT_EQ(1, Function<Output1>("ECF_LeituraCodigoMICR")(micr)) << ApiLog();
  EXPECT_STREQ("<00100023<0090000015>012345678901:23", micr);
  char read[64] = {};
  EXPECT_EQ(1, Function<Output1>("ECF_LeituraChequeMFD")(read)) << ApiLog();
  EXPECT_STREQ("<00100023<0090000015>012345678901:23", read);
  EXPECT_EQ((std::vector<std::string>{kEsc + ".491}", kEsc + ".491}"}), Commands());

  client_->Command("clear-log");
  char status[8] = "#######";
  EXPECT_EQ(-30, Function<IntegerIntegerText>("ECF_ImprimeInformacaoChequeMFD")(1, 2, "TEXTO"));
  EXPECT_EQ(-30, Function<Text1>("ECF_ImprimirVersoCheque")("VERSO"));
  EXPECT_EQ(-30, Function<Output1>("ECF_StatusCheque")(status));
  EXPECT_EQ(1, Function<Text1>("ECF_TempoEsperaCheque")("30"));
  // Its output is emptied before the call and not written after.
  EXPECT_EQ(std::string("\0######", 7), std::string(status, 7));
  EXPECT_TRUE(Commands().empty()) << ::testing::PrintToString(Commands());

  const std::filesystem::path response = std::filesystem::path(drive_) / "TEF" / "RESP.001";
  std::error_code ec;
  std::filesystem::remove(response, ec);
  EXPECT_EQ(1, Function<NoArgument>("ECF_IniciaModoTEF")());
  EXPECT_EQ(1, Function<Text1>("ECF_TEF_TravarTeclado")("1"));
  CardReceipt();
  ASSERT_EQ(1, Function<Text3>("ECF_AbreComprovanteNaoFiscalVinculado")("CARTAO", "", ""));
  client_->Command("clear-log");
  EXPECT_EQ(1, Function<Text1>("ECF_UsaComprovanteNaoFiscalVinculadoTEF")("VIA DO CLIENTE")) << ApiLog();
  // Into the report: the voucher closed, report 01 opened.
  EXPECT_EQ(1, Function<Text1>("ECF_RelatorioGerencialTEF")("VIA DA LOJA")) << ApiLog();
  EXPECT_EQ((std::vector<std::string>{kEsc + ".080VIA DO CLIENTE" + std::string(26, ' ') + "}", kEsc + ".08}",
                                      kEsc + ".13S}", kEsc + ".080VIA DA LOJA" + std::string(29, ' ') + "}"}),
            Commands());
  EXPECT_EQ(0, Function<Text3>("ECF_TEF_EsperarArquivo")("C:\\TEF\\RESP.001", "0", "0"));
  ASSERT_TRUE(library_tests::WriteFile(response, "001-000 = 00000123\r\n029-000 = \"L1\"\r\n"));
  EXPECT_EQ(1, Function<Text3>("ECF_TEF_EsperarArquivo")("C:\\TEF\\RESP.001", "5", "0"));
  client_->Command("clear-log");
  // A form of blanks: what is open is closed and report 01 opened again for the file's text.
  EXPECT_EQ(1, Function<Text3>("ECF_TEF_ImprimirResposta")("C:\\TEF\\RESP.001", "", "0")) << ApiLog();
  EXPECT_EQ(1, Function<NoArgument>("ECF_TEF_FechaRelatorio")()) << ApiLog();
  EXPECT_EQ(1, Function<NoArgument>("ECF_FinalizaModoTEF")());
  EXPECT_EQ((std::vector<std::string>{kEsc + ".08}", kEsc + ".13S}",
                                      kEsc + ".080 L1 " + std::string(36, ' ') + "}", kEsc + ".08}"}),
            Commands());
  EXPECT_EQ("none", State()["document"]);
  std::filesystem::remove_all(std::filesystem::path(drive_) / "TEF", ec);
}

}  // namespace
