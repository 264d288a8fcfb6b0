// The counter, register, status and MFD queries through the library's exported functions (loaded
// as a program loads it) against the emulated MFD printer on COM7 after a receipt: every answer
// is what the printer's own state holds, and no answer is written past its documented width
// (each buffer is exactly that wide, on the heap, so that the sanitizers see a byte past it).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "emulated_printer.h"

namespace {

using Buffer1 = int32_t(TEST_CALL*)(char*);
using Buffer3 = int32_t(TEST_CALL*)(char*, char*, char*);
using Integer4 = int32_t(TEST_CALL*)(int32_t*, int32_t*, int32_t*, int32_t*);
using NoArgument = int32_t(TEST_CALL*)();
using Text1 = int32_t(TEST_CALL*)(const char*);
using Text2 = int32_t(TEST_CALL*)(const char*, const char*);
using Text3 = int32_t(TEST_CALL*)(const char*, const char*, const char*);
using SellItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*, int32_t,
                                     const char*, const char*, const char*);

// Folds the decimal digits into one number and skips every other character, so "18,00" gives 1800.
// Text with no digits, such as the empty string of a key the state lacks, gives 0, and a minus
// sign is dropped.
long long Number(const std::string& text) {
  long long value = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  }
  return value;
}

// Brings a value to exactly `width` characters: short ones get zeros on the left, long ones keep
// their rightmost digits. Digits(42, 4) is "0042" and Digits(1234567, 6) is "234567". The value
// must not be negative, because the sign would count as a character.
std::string Digits(long long value, int width) {
  std::string text = std::to_string(value);
  return text.size() >= static_cast<size_t>(width) ? text.substr(text.size() - width)
                                                   : std::string(width - text.size(), '0') + text;
}

class QueryExportsAfterASaleTest : public library_tests::EmulatedPrinterSuite<QueryExportsAfterASaleTest> {
 protected:
  static void SetUpTestSuite() {
    // A printer that does not start ends the setup before the library is loaded; the null test in
    // TearDownTestSuite allows for that.
    if (!StartPrinter("veltecf-query-layer-")) return;
    PlaceProgram();
    LoadLibrary();
  }

  static void TearDownTestSuite() {
    if (library_ != nullptr) {
      using Close = int32_t(TEST_CALL*)();
      // The port is closed through the library while the printer still runs, so this has to come
      // before StopPrinter. An export that does not resolve is passed over.
      if (auto close = reinterpret_cast<Close>(library_->Resolve("ECF_FechaPortaSerial"))) close();
    }
    StopPrinter(nullptr);
  }

  // Splits each line of the printer's state at its first blank, so a value may hold blanks itself:
  // "payment-name-2 A B" gives the value "A B". Lines without a blank are dropped, and a repeated
  // key keeps its last value.
  std::map<std::string, std::string> State() {
    std::map<std::string, std::string> state;
    for (const std::string& line : client_->Command("state")) {
      const size_t blank = line.find(' ');
      if (blank != std::string::npos) state[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return state;
  }

  // A one-buffer query into a buffer of exactly `width` bytes (the answer and its NUL).
  std::string Ask(const char* name, size_t width, int32_t* result = nullptr) {
    Buffer1 f = Function<Buffer1>(name);
    // A missing export gives an empty answer and leaves `result` as the caller set it, so the
    // caller's comparison with a non-empty answer fails instead of the test crashing.
    if (f == nullptr) return std::string();
    std::unique_ptr<char[]> buffer(new char[width]);
    // The filler is not a NUL, so an answer without its terminator shows: a 7-byte buffer then
    // reads as 7 characters where 6 are expected. The bounded strnlen below keeps that case inside
    // the buffer.
    std::memset(buffer.get(), 'x', width);
    const int32_t r = f(buffer.get());
    if (result != nullptr) *result = r;
    return std::string(buffer.get(), strnlen(buffer.get(), width));
  }

  // Sells two units at 10,00 less a discount of 1,00, so 19,00 is due; the 25,00 paid leaves a
  // change of 6,00. The receipt is closed at the end.
  void Sell() {
    auto abreCupom = Function<Text1>("ECF_AbreCupom");
    auto vendeItem = Function<SellItem>("ECF_VendeItem");
    auto iniciaFechamento = Function<Text3>("ECF_IniciaFechamentoCupom");
    auto efetuaForma = Function<Text2>("ECF_EfetuaFormaPagamento");
    auto terminaFechamento = Function<Text1>("ECF_TerminaFechamentoCupom");
    // A failed ASSERT returns from this helper only, not from the test that called it, and it
    // needs a function returning void.
    ASSERT_TRUE(abreCupom && vendeItem && iniciaFechamento && efetuaForma && terminaFechamento);
    ASSERT_EQ(1, abreCupom(""));
    ASSERT_EQ(1, vendeItem("7891000100101", "ARROZ 5KG", "F", "I", "2", 2, "1000", "", ""));
    ASSERT_EQ(1, iniciaFechamento("D", "$", "100"));
    ASSERT_EQ(1, efetuaForma("Dinheiro", "2500"));
    ASSERT_EQ(1, terminaFechamento("OBRIGADO"));
  }
};

TEST_F(QueryExportsAfterASaleTest, EveryCounterAndStatusQueryAnswersThePrintersState) {
  Sell();
  // Read once, after the sale, and used for every comparison below, so the queries in between must
  // not change the printer's state. Looking up a key that is absent yields an empty string, which
  // Number turns into 0.
  std::map<std::string, std::string> st = State();

  // (export, answer width with its NUL, the answer the printer's state gives)
  const long long crz = Number(st["crz"]);
  // Each width is the answer's length plus one for the NUL. The remaining reductions are worked
  // out from the counter: a CRZ of 5 gives "3688". The serial number is filled with blanks to 20
  // characters, and the memory size is turned from megabytes into bytes, 2 becoming "0002097152".
  const struct {
    const char* name;
    size_t width;
    std::string expected;
  } counters[] = {
      {"ECF_RetornaCOO", 7, Digits(Number(st["coo"]), 6)},
      {"ECF_RetornaGNF", 7, Digits(Number(st["gnf"]), 6)},
      {"ECF_RetornaCRO", 5, Digits(Number(st["cro"]), 4)},
      {"ECF_RetornaCRZ", 5, Digits(crz, 4)},
      {"ECF_RetornaCFCancelados", 5, Digits(Number(st["cfc"]), 4)},
      {"ECF_RetornaCNFCancelados", 5, Digits(Number(st["cnfc"]), 4)},
      {"ECF_RetornaCRZRestante", 5, Digits(3693 - crz, 4)},
      {"ECF_ReducoesRestantesMFD", 5, Digits(3693 - crz, 4)},
      {"ECF_ContadorCupomFiscalMFD", 7, Digits(Number(st["ccf"]), 6)},
      {"ECF_ContadorFitaDetalheMFD", 7, Digits(Number(st["cfd"]), 6)},
      {"ECF_ContadorRelatoriosGerenciaisMFD", 7, Digits(Number(st["crg"]), 6)},
      {"ECF_ContadorComprovantesCreditoMFD", 5, Digits(Number(st["cdc"]), 4)},
      {"ECF_ComprovantesNaoFiscaisNaoEmitidosMFD", 5, Digits(Number(st["nfne"]), 4)},
      {"ECF_ContadorOperacoesNaoFiscaisCanceladasMFD", 5, Digits(Number(st["cnfc"]), 4)},
      {"ECF_RetornaAcrescimoNF", 15, Digits(Number(st["non-fiscal-surcharges"]), 14)},
      {"ECF_RetornaDescontoNF", 15, Digits(Number(st["non-fiscal-discounts"]), 14)},
      {"ECF_RetornaCancelamentoNF", 15, Digits(Number(st["non-fiscal-cancellations"]), 14)},
      {"ECF_RetornaTroco", 15, Digits(Number(st["day-change"]), 14)},
      {"ECF_StatusCupomFiscal", 2, st["document"] == "2" ? "1" : "0"},
      {"ECF_StatusRelatorioGerencial", 2, "0"},
      {"ECF_StatusComprovanteNaoFiscalVinculado", 2, "0"},
      {"ECF_StatusComprovanteNaoFiscalNaoVinculado", 2, "0"},
      {"ECF_VerificaZPendente", 2, st["fiscal-state"] == "2" ? "1" : "0"},
      {"ECF_VerificaHorarioVerao", 2, st["daylight-saving"] == "1" ? "1" : "0"},
      {"ECF_VerificaXPendente", 2, "0"},
      {"ECF_NumeroSerieMFD", 21, (st["fabrication"] + std::string(20, ' ')).substr(0, 20)},
      {"ECF_TamanhoTotalMFD", 11, Digits(Number(st["mfd-megabytes"]) * 1048576, 10)},
  };
  for (const auto& c : counters) {
    // The rows share the same two checks, so the export's name is added to a failure to tell which
    // row it came from.
    SCOPED_TRACE(c.name);
    // Starts at 0 so that an export that was never called fails the check for 1.
    int32_t result = 0;
    EXPECT_EQ(c.expected, Ask(c.name, c.width, &result));
    EXPECT_EQ(1, result);
  }

  // The payment forms' day totals, by their table positions.
  const std::string totals = Ask("ECF_RetornaTotalPagamentos", 240);
  // Sixteen totals of 14 digits with 15 separators make 224 + 15 = 239. This must hold before the
  // loop, whose last substr starts at 15 * 15 = 225 and would throw on a much shorter answer.
  ASSERT_EQ(239u, totals.size());
  for (int i = 0; i < 16; ++i) {
    const std::string name = st["payment-name-" + std::to_string(i + 1)];
    // The printer's keys count positions from 1, the answer from 0. A position without a name must
    // answer zero, whatever total the state lists for it.
    const long long expected = name.empty() ? 0 : Number(st["payment-total-" + std::to_string(i + 1)]);
    EXPECT_EQ(Digits(expected, 14), totals.substr(15 * i, 14)) << i;
  }
  const std::string forms = Ask("ECF_VerificaFormasPagamentoMFD", 920);
  ASSERT_EQ(919u, forms.size());
  // Only the first form is compared: its name, filled with blanks, takes characters 0 to 15 and
  // its total 16 to 29.
  EXPECT_EQ((st["payment-name-1"] + std::string(16, ' ')).substr(0, 16), forms.substr(0, 16));
  EXPECT_EQ(Digits(Number(st["payment-total-1"]), 14), forms.substr(16, 14));

  // Identification of the printer and its memory.
  Buffer3 marca = Function<Buffer3>("ECF_MarcaModeloTipoImpressoraMFD");
  ASSERT_NE(nullptr, marca);
  // The three buffers hold 15, 20 and 7 characters plus the NUL. The answers come filled with
  // blanks to those lengths, so the expected texts are padded the same way.
  std::unique_ptr<char[]> maker(new char[16]);
  std::unique_ptr<char[]> model(new char[21]);
  std::unique_ptr<char[]> type(new char[8]);
  EXPECT_EQ(1, marca(maker.get(), model.get(), type.get()));
  EXPECT_EQ((st["brand"] + std::string(15, ' ')).substr(0, 15), std::string(maker.get()));
  EXPECT_EQ((st["model-name"] + std::string(20, ' ')).substr(0, 20), std::string(model.get()));
  EXPECT_EQ((st["printer-type"] + std::string(7, ' ')).substr(0, 7), std::string(type.get()));
  const std::string firmware = st["firmware"];
  std::string firmwareDigits;
  for (char c : firmware) {
    // The export answers without the dots and in six digits: a state of "01.00.02" is expected as
    // "010002".
    if (c != '.') firmwareDigits += c;
  }
  EXPECT_EQ(firmwareDigits.substr(0, 6), Ask("ECF_VersaoFirmwareMFD", 7));

  // The status word and the model; the register lists at their lengths.
  int32_t result = 0;
  const std::string word = Ask("ECF_PalavraStatus", 13, &result);
  EXPECT_EQ(1, result);
  ASSERT_EQ(12u, word.size());
  // Its second digit carries 8 when the printer answered the status refresh.
  EXPECT_TRUE(word[1] >= '8') << word;
  NoArgument modelo = Function<NoArgument>("ECF_VerificaModeloEcf");
  ASSERT_NE(nullptr, modelo);
  const int32_t code = modelo();
  // The emulated printer's model name is none of the known models: the code of an unknown one.
  EXPECT_EQ(0, code) << st["model-name"];
  // For these four lists only the length is checked, not the content; each buffer is one byte
  // longer for the NUL.
  EXPECT_EQ(950u, Ask("ECF_RetornaRegistradoresNaoFiscais", 951).size());
  EXPECT_EQ(333u, Ask("ECF_RetornaRegistradoresFiscais", 334).size());
  EXPECT_EQ(889u, Ask("ECF_VerificaTotalizadoresParciaisMFD", 890).size());
  EXPECT_EQ(1278u, Ask("ECF_DadosUltimaReducaoMFD", 1279).size());

  Integer4 estado = Function<Integer4>("ECF_VerificaEstadoImpressoraMFD");
  ASSERT_NE(nullptr, estado);
  // The starting values differ from the expected 6 and 0, so an export that returns 1 without
  // writing them is caught.
  int32_t ack = 0;
  int32_t st1 = -1;
  int32_t st2 = -1;
  int32_t st3 = -1;
  EXPECT_EQ(1, estado(&ack, &st1, &st2, &st3));
  // 6 is the ASCII ACK character. The first two status values are not compared.
  EXPECT_EQ(6, ack);
  EXPECT_EQ(0, st3);
}

}  // namespace
