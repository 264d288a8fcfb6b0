// Tests of the message layout (widths per model, attribute codes, line breaks, a full output)
// and of the consumer-programme footers in front of a fiscal receipt's closing message.
#include "operations/sale/consumer_footers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "operations/sale/sale_document_core.h"
#include "operations/sale_test_device.h"
#include "settings/settings.h"
#include "support/text_helpers.h"
#include "testlib/settings_scope.h"

namespace {

// A Paraíba text whose paragraph and code line exceed 110 characters.
const char kLongParaiba[] = "PB|012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789";

std::string Repeat(char c, size_t n) {
  return std::string(n, c);
}

class MessageLayoutTest : public ::testing::Test {
 protected:
  // The layout function takes no model argument; it finds the width through the device's
  // identification record, so the name has to be set before each call.
  void SetModel(const char* model) {
    std::snprintf(device_.Block().identification.modelName, sizeof device_.Block().identification.modelName, "%s",
                  model);
  }
  saletest::SaleDevice device_;
};

TEST_F(MessageLayoutTest, LinesAttributesAndBreaksPerModel) {
  const std::string a100 = Repeat('A', 100);
  // Kept as a std::string so that the letter after it is joined at run time. Written inside one
  // literal, a following hexadecimal letter such as C or B would be read as part of the escape.
  const std::string dle = "\x10";
  struct Case {
    const char* model;
    std::string text;
    // The literals are split after each attribute sequence for the same reason: in one piece,
    // "\x40" followed by "AB" would be taken as a single longer hexadecimal escape.
    std::string expected;
  };
  // A hundred characters come out as 48 + 48 + 4 or as 40 + 40 + 20, depending on the model. Once
  // the caller breaks lines himself, length only chooses the attribute: on the 40-column model 45
  // characters are condensed, but 60 are past the limit of 58 and stay normal. After DLE C the
  // count includes what already stands on the line, so "AB" plus 53 characters fill the 55. Texts
  // with their own breaks or codes get no closing line feed unless the condensed wrapping is still
  // on at the end.
  const Case cases[] = {
      // Wrapped at the normal width, the last line closed with a line feed.
      {"IF QM310", a100, "\x16\x40" + Repeat('A', 48) + "\n" + Repeat('A', 48) + "\n" + Repeat('A', 4) + "\n"},
      {"IF QM5100", a100, "\x16\x40" + Repeat('A', 48) + "\n" + Repeat('A', 48) + "\n" + Repeat('A', 4) + "\n"},
      {"MP-2100 FI", a100, "\x16\x40" + Repeat('A', 40) + "\n" + Repeat('A', 40) + "\n" + Repeat('A', 20) + "\n"},
      // A line longer than the threshold (and below 58) is condensed; the library does not wrap.
      {"IF QM5100", Repeat('B', 52) + "\r\n" + Repeat('C', 10),
       "\x16\x41" + Repeat('B', 52) + "\n\x16\x40" + Repeat('C', 10)},
      {"MP-2100 FI", Repeat('B', 45) + "\n" + Repeat('C', 60),
       "\x16\x41" + Repeat('B', 45) + "\n\x16\x40" + Repeat('C', 60)},
      // Two line feeds stay two; CR LF and LF CR count once; an empty line gets no attribute.
      {"IF QM310", "AB\n\nCD", "\x16\x40" "AB\n\n\x16\x40" "CD"},
      {"IF QM310", "AB\r\nCD\n\rEF", "\x16\x40" "AB\n\x16\x40" "CD\n\x16\x40" "EF"},
      // DLE C: condensed, wrapped at 55 from there on; DLE N back to normal and no wrapping.
      {"IF QM310", "AB" + dle + "C" + Repeat('x', 60),
       "\x16\x40" "AB\x16\x41" + Repeat('x', 53) + "\n" + Repeat('x', 7) + "\n"},
      {"IF QM310", "AB" + dle + "c" + Repeat('x', 10) + dle + "N" + Repeat('y', 60),
       "\x16\x40" "AB\x16\x41" + Repeat('x', 10) + "\x16\x40" + Repeat('y', 60)},
      // Several codes in a row give one sequence; an unknown letter is dropped.
      {"IF QM310", dle + "B" + dle + "E" + "NEGRITO", "\x16\x40\x16\x68" "NEGRITO"},
      {"IF QM310", "X" + dle + "Q" + "Y", "\x16\x40" "XY"},
      {"IF QM310", "X" + dle + "b" + "Y" + dle + "D" + "Z", "\x16\x40" "X\x16\x48" "Y\x16\x4C" "Z"},
      {"IF QM310", "X" + dle + "S" + dle + "V" + "Y", "\x16\x40" "X\x16\x52" "Y"},
      // Nothing to lay out: one line feed.
      {"IF QM310", "", "\n"},
  };
  for (const Case& c : cases) {
    SetModel(c.model);
    char output[512];
    EXPECT_TRUE(FormatTextForPrinter(output, sizeof output, c.text.c_str())) << c.model << " " << c.text;
    EXPECT_EQ(c.expected, std::string(output)) << c.model << " " << c.text;
  }
  // Sixteen bytes suffice, because a null text is laid out like an empty one.
  char output[16];
  EXPECT_TRUE(FormatTextForPrinter(output, sizeof output, nullptr));
  EXPECT_STREQ("\n", output);
}

TEST_F(MessageLayoutTest, AFullOutputIsCutTerminatedAndReported) {
  SetModel("IF QM310");
  char output[40];
  std::memset(output, 'Z', sizeof output);
  // Twenty bytes hold the two-byte attribute, 17 letters and the NUL. The byte after them must
  // keep its 'Z', though the array itself goes on to 40.
  EXPECT_FALSE(FormatTextForPrinter(output, 20, Repeat('A', 100).c_str()));
  EXPECT_EQ("\x16\x40" + Repeat('A', 17), std::string(output));
  EXPECT_EQ('Z', output[20]);
  // Room for the text but not for its closing line feed.
  EXPECT_FALSE(FormatTextForPrinter(output, 13, "ABCDEFGHIJ"));
  // Two attribute bytes, ten letters and the NUL make 13, so the line feed would need a
  // fourteenth. The call reports false even though every letter is there.
  EXPECT_EQ("\x16\x40" "ABCDEFGHIJ", std::string(output));
  // Outputs below eight bytes are refused.
  EXPECT_FALSE(FormatTextForPrinter(output, 7, "A"));
  // The output still held the previous text, so the refusal must have written a NUL at its start.
  EXPECT_STREQ("", output);
}

// Fills each source the footer draws on: programme flags and texts, the establishment's
// identification, the printer's clock and counters, the sale total and the tax totals. The
// expected strings further down are made of these values, so changing one here changes them.
class ReceiptFooterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // All programmes start switched off; each test turns on the ones it needs.
    Settings().programmes.consumerProgramFlags = ConsumerProgrammes{};
    CopyBounded(Settings().programmes.cupomManiaText, kCupomManiaDefault, kProgrammeTextSize - 1);
    CopyBounded(Settings().programmes.paranaLegalText, kParanaLegalDefault, kProgrammeTextSize - 1);
    CopyBounded(Settings().programmes.minasLegalText, kMinasLegalDefault, kProgrammeTextSize - 1);
    CopyBounded(Settings().programmes.paraibaLegalText, kParaibaLegalDefault, kProgrammeTextSize - 1);
    ParameterBlock& p = device_.Parameters();
    std::snprintf(p.userIe, sizeof p.userIe, "%s", "123.456.789.012");
    std::snprintf(p.userCnpj, sizeof p.userCnpj, "%s", "12.345.678/0001-99");
    std::snprintf(p.ecfNumber, sizeof p.ecfNumber, "%s", "7");
    std::snprintf(p.currencySymbol, sizeof p.currencySymbol, "%s", "R$ ");
    DeviceSnapshot& b = device_.Block();
    std::snprintf(b.clock.dateTime, sizeof b.clock.dateTime, "%s", "27/12/2026 10:11:12");
    // A counter of three digits, to show the padding: the code lines carry it as 000123.
    std::snprintf(b.counters.Slot(kCooSlot), kCounterSlotSize, "%s", "123");
    // The sum of 12,34 appears in the Minas and Paraíba lines as 1234, without comma or leading
    // zeros.
    std::snprintf(b.sale.sums[0], sizeof b.sale.sums[0], "%s", "0000000012,34");
    // ICMS of 18 % on 10,00 sold since the opening.
    std::memset(&SaleDocument(), 0, sizeof(SaleDocumentFields));
    std::snprintf(SaleDocument().icmsRates[0], sizeof SaleDocument().icmsRates[0], "%s", "T18,00");
    // Base at the opening of the receipt. The tax is worked out on the growth since then: 10,00 -
    // 0,00 at 18 % gives 1,80.
    std::snprintf(SaleDocument().icmsBaseTotals[0], 23, "%s", "0000000000000,00");
    std::snprintf(b.totals.icmsRateTotals[0], kAmountTextSize, "%s", "0000000000010,00");
    // Kind 2 is the fiscal receipt; with another kind open the footer stays empty.
    device_.Driver().SetOpenDocument(2, 1);
  }
  void TearDown() override {}
  // Building must succeed even when the footer comes out empty, so "no programme" is an empty text
  // and not a failure.
  std::string Footer() {
    char footer[kFooterBufferSize];
    EXPECT_TRUE(BuildReceiptFooter(footer, sizeof footer));
    return footer;
  }

  saletest::SaleDevice device_;
  testlib::SettingsScope settings_;
};

TEST_F(ReceiptFooterTest, ProgrammeTextsAndCodeLines) {
  struct Case {
    const char* name;
    ConsumerProgrammes flags;  // cupomMania, minasLegal, paraibaLegal, notaLegal, paranaLegal
    const char* ie;
    const char* model;
    // Null selects the default text.
    const char* paraibaText;
    std::string expected;
  };
  // The mania code is 56789012 + 271226 + 000123 + 007: registration, date, COO and printer
  // number. Paraná takes the year with four digits. The default Paraíba code line has 17 + 30 = 47
  // characters, so it is normal at 48 columns and condensed at 40. With flag 2 the bar becomes a
  // space and both parts form one paragraph. The long text makes 3 + 90 + 30 = 123 characters and
  // is broken after "PB " and 52 digits, which is 55.
  const Case cases[] = {
      {"mania, IE cut to its last 8 digits", {1, 0, 0, 0, 0}, "123.456.789.012", "IF QM310", nullptr,
       "\x16\x40" "CUPOM MANIA, CONCORRA A PRÊMIOS\n\x16\x40" "ENVIE SMS P/ 6789:56789012271226000123007\n"},
      {"mania, short IE with zeros in front", {1, 0, 0, 0, 0}, "123456", "IF QM310", nullptr,
       "\x16\x40" "CUPOM MANIA, CONCORRA A PRÊMIOS\n\x16\x40" "ENVIE SMS P/ 6789:00123456271226000123007\n"},
      {"paraná", {0, 0, 0, 0, 1}, "1234567890123", "IF QM310", nullptr,
       "\x16\x40" "NOTA PR, CONCORRA A PRÊMIOS\n\x16\x40" "ENVIE SMS P/ 8484:456789012327122026000123007\n"},
      {"minas", {0, 1, 0, 0, 0}, "1", "IF QM310", nullptr,
       "\x16\x40" "MINAS LEGAL:12345678000199 27122026 1234\n"},
      {"paraíba, the code line on the second line", {0, 0, 1, 0, 0}, "123.456.789.012", "IF QM310", nullptr,
       "\x16\x40" "PARAÍBA LEGAL-RECEITA CIDADÃ\n\x16\x40" "TORPEDO PREMIADO:456789012 27122026 000123 1234\n"},
      {"paraíba on a 40-column model: the longer second line condensed", {0, 0, 1, 0, 0}, "123.456.789.012",
       "IF QM5500", nullptr,
       "\x16\x40" "PARAÍBA LEGAL-RECEITA CIDADÃ\n\x16\x41" "TORPEDO PREMIADO:456789012 27122026 000123 1234\n"},
      {"paraíba in one bold line", {0, 0, 1, 0, 0}, "987654321", "IF QM310", "<B>PB LEGAL:",
       "\x16\x48" "PB LEGAL:987654321 27122026 000123 1234\n"},
      {"paraíba 2: a long second line becomes one paragraph", {0, 0, 2, 0, 0}, "123.456.789.012", "IF QM310",
       "<b>PARAÍBA LEGAL-RECEITA CIDADÃ|TORPEDO PREMIADO DA NOTA CIDADÃ:",
       "\x16\x49" "PARAÍBA LEGAL-RECEITA CIDADÃ TORPEDO PREMIADO DA NOTA CIDADÃ:456789012 27122026 000123 1234\n"},
      {"paraíba 2: a paragraph too long is broken after 55 visible characters", {0, 0, 2, 0, 0},
       "123.456.789.012", "IF QM310", kLongParaiba,
       "\x16\x41" "PB 0123456789012345678901234567890123456789012345678901\n"
       "23456789012345678901234567890123456789456789012 27122026 000123 1234\n"},
      {"mania 2: only the ICMS due", {2, 0, 0, 0, 0}, "1", "IF QM310", nullptr,
       "\x16\x40   VALOR  I C M S  DEVIDO:  R$ 1,80\r\n\x16\x61" "VALIDO PARA O CUPOM MANIA\r\n"},
      {"nota legal with its heading", {0, 0, 0, 1, 0}, "1", "IF QM310", nullptr,
       "\x16\x40" "ESTABELECIMENTO INCLUÍDO NO PROGRAMA DE\n\x16\x40" "CONCESSÃO DE CRÉDITOS - LEI no.4.159/08\n"
       "\x16\x48" "NOTA LEGAL: \x16\x40" "ICMS =1,80 ISS =0,00\n"},
      {"nota legal 2 without it", {0, 0, 0, 2, 0}, "1", "IF QM310", nullptr,
       "\x16\x48" "NOTA LEGAL: \x16\x40" "ICMS =1,80 ISS =0,00\n"},
      {"no programme", {0, 0, 0, 0, 0}, "1", "IF QM310", nullptr, ""},
  };
  for (const Case& c : cases) {
    Settings().programmes.consumerProgramFlags = c.flags;
    // Rewritten for each row, since otherwise a text from an earlier row would stay in the
    // settings.
    CopyBounded(Settings().programmes.paraibaLegalText,
                c.paraibaText != nullptr ? c.paraibaText : kParaibaLegalDefault, kProgrammeTextSize - 1);
    std::snprintf(device_.Parameters().userIe, sizeof device_.Parameters().userIe, "%s", c.ie);
    std::snprintf(device_.Block().identification.modelName, sizeof device_.Block().identification.modelName, "%s",
                  c.model);
    EXPECT_EQ(c.expected, Footer()) << c.name;
  }
}

TEST_F(ReceiptFooterTest, IdentificationFieldsFilledToTheirLastByteAreReadWithinThem) {
  // The printer fills the 21-byte IE field without a NUL; the municipal registration follows it.
  ParameterBlock& p = device_.Parameters();
  // Copies exactly the size of the field, so the literal's own NUL is left out and nothing ends
  // the text inside it.
  std::memcpy(p.userIe, "000000000000000000000", sizeof p.userIe);
  // Nines as a marker: if the reading ran on into this field, the last eight digits would be nines
  // instead of the zeros expected.
  std::memcpy(p.userIm, "999999999999999999999", sizeof p.userIm);
  Settings().programmes.consumerProgramFlags = ConsumerProgrammes{1, 0, 0, 0, 0};
  std::snprintf(device_.Block().identification.modelName, sizeof device_.Block().identification.modelName, "%s",
                "IF QM310");
  EXPECT_EQ("\x16\x40" "CUPOM MANIA, CONCORRA A PRÊMIOS\n\x16\x40" "ENVIE SMS P/ 6789:00000000271226000123007\n",
            Footer());
}

TEST_F(ReceiptFooterTest, AllProgrammesInTheirOrderAndOnlyOnAFiscalReceipt) {
  // By position these are mania, Minas, Paraíba, nota legal and Paraná; nota legal stays off here.
  Settings().programmes.consumerProgramFlags = ConsumerProgrammes{1, 1, 1, 0, 1};
  const std::string footer = Footer();
  const size_t mania = footer.find("CUPOM MANIA");
  const size_t parana = footer.find("NOTA PR");
  const size_t minas = footer.find("MINAS LEGAL:");
  const size_t paraiba = footer.find("PARAÍBA LEGAL");
  // Checking this one position covers the other three. A text not found gives npos, the largest
  // size_t, and the chain of comparisons below would then fail.
  ASSERT_NE(std::string::npos, paraiba);
  EXPECT_LT(mania, parana);
  EXPECT_LT(parana, minas);
  EXPECT_LT(minas, paraiba);

  device_.Driver().SetOpenDocument(3, 1);
  EXPECT_EQ("", Footer());
}

TEST_F(ReceiptFooterTest, TheDueIsZeroWhenTheTotalsFellBelowTheOpening) {
  Settings().programmes.consumerProgramFlags = ConsumerProgrammes{0, 0, 0, 2, 0};
  // The opening base of 20,00 is now above the current 10,00. The difference of -10,00 counts as
  // nothing sold, so no negative tax is printed.
  std::snprintf(SaleDocument().icmsBaseTotals[0], 23, "%s", "0000000000020,00");
  EXPECT_EQ("\x16\x48" "NOTA LEGAL: \x16\x40" "ICMS =0,00 ISS =0,00\n", Footer());
  // The function answers in cents, as thirteen digits and a comma; the 1,80 further down is
  // therefore 180 with zeros in front.
  EXPECT_STREQ("0000000000000,", ComputeIcmsDue());
  std::snprintf(SaleDocument().icmsBaseTotals[0], 23, "%s", "0000000000000,00");
  EXPECT_STREQ("0000000000180,", ComputeIcmsDue());
  // Looking at the last command keeps the check independent of the reads made earlier by the
  // footer.
  EXPECT_EQ("ReadRegisters(D15E15)", device_.Driver().commands.back());
  // With this model letter the ISS computation asks for the registers by another request.
  device_.Area().capacity.ModelLetter = 'F';
  ComputeIssDue();
  EXPECT_EQ("ReadRegisters(DE)", device_.Driver().commands.back());
}

TEST_F(ReceiptFooterTest, TheCloseSendsTheCallersTextAfterTheFooter) {
  // With no document open there is no footer, so the message goes out as the caller gave it and a
  // single command is sent.
  device_.Driver().SetOpenDocument(0, 0);
  EXPECT_EQ(0, FinishReceiptWithFooter("Obrigado, volte sempre", 2));
  ASSERT_EQ(1u, device_.Driver().commands.size());
  EXPECT_EQ("EndDocument(Obrigado, volte sempre|2)", device_.Driver().commands[0]);

  Settings().programmes.consumerProgramFlags = ConsumerProgrammes{0, 1, 0, 0, 0};
  device_.Driver().SetOpenDocument(2, 2);
  device_.Driver().results["EndDocument"] = 0;
  EXPECT_EQ(0, FinishReceiptWithFooter("Obrigado", 1));
  // The footer ends with its own line feed, so the caller's message starts on a new line. The
  // second argument passes through unchanged.
  EXPECT_EQ("EndDocument(\x16\x40" "MINAS LEGAL:12345678000199 27122026 1234\nObrigado|1)",
            device_.Driver().commands.back());
}

TEST_F(ReceiptFooterTest, AMessageThatDoesNotFitIsRefusedBeforeAnythingIsSent) {
  Settings().programmes.consumerProgramFlags = ConsumerProgrammes{0, 1, 0, 0, 0};
  const std::string footer = Footer();
  // A marker in the saved consumer ID: a refused close must keep it, so that the caller can try
  // again with a shorter message.
  std::snprintf(SavedConsumerId(), kSavedConsumerIdSize, "%s", "12345678909");
  // Footer and message together fill the buffer to its last byte, which leaves no room for the
  // NUL. This is the shortest message that has to be refused.
  const std::string tooLong = Repeat('M', kFooterBufferSize - footer.size());
  EXPECT_EQ(kFooterDoesNotFit, FinishReceiptWithFooter(tooLong.c_str(), 2));
  // Covers the earlier Footer() call too: building the Minas line sends nothing to the printer.
  EXPECT_TRUE(device_.Driver().commands.empty());
  EXPECT_STREQ("12345678909", SavedConsumerId());

  // One byte less fits whole: sent, and the consumer ID cleared after the close.
  EXPECT_EQ(0, FinishReceiptWithFooter(tooLong.c_str() + 1, 2));
  ASSERT_EQ(1u, device_.Driver().commands.size());
  // The search includes the separator and the final argument, so a message cut at its end would
  // not match.
  EXPECT_NE(std::string::npos, device_.Driver().commands[0].find(tooLong.substr(1) + "|2)"));
  // Looks at the whole field, not just its first byte, so no digits of the ID may remain behind a
  // NUL.
  EXPECT_TRUE(IsFilledWith(SavedConsumerId(), 0, kSavedConsumerIdSize));
}

}  // namespace
