// The partial totalisers and the last-reduction data of a known day: both records field by field
// in their normal and extended forms, the missing Z snapshot on an MFD and on a dot-matrix
// printer, the partial totalisers of a printer that does not answer, and indexed rates placed at
// their index.
#include "operations/queries/last_reduction_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "operations/reduction_day.h"

namespace {

using LastReductionDataTest = reductionday::ReductionDayTest;

// Takes a number of characters, not of fields: amounts here are 14 digits wide and rates and
// counters 4, so callers write the width times the field count.
std::string Zeros(size_t n) {
  return std::string(n, '0');
}
// Used for the blank code places at the end of the extended records.
std::string Repeat(const std::string& text, int n) {
  std::string all;
  for (int i = 0; i < n; ++i) all += text;
  return all;
}

// The day's record of the last reduction, field by field.
const std::string kLastReduction =
    "00,"
    "000000000000123450,"  // grand total 1234,50
    "00000000001000,"      // ICMS cancellations 10,00
    "00000000000500,"      // ICMS discounts 5,00
    "180007000500" +
    Zeros(4 * 13) + "," +                                            // rates 1..16
    "000000000100000000000000500000000000003000" + Zeros(14 * 13) +  // totals 1..16
    "00000000025000"
    "00000000000100"
    "00000000000300"
    "," +                // I, N, F
    "00000000002000,"    // SANGRIA
    "00000000010000," +  // SUPRIMENTO
    Zeros(14) +
    "00000000001500" + Zeros(14 * 7) + "," +  // CONTA at 2
    "0000"
    "0003" +
    Zeros(4 * 7) + "," +  // its counter
    "000150,"             // COO
    "000012,"             // GNF
    "03,"                 // rates programmed
    "271226,"             // date
    "00000000000200,"     // ICMS surcharges
    "00000000000000";

// Starts with a comma because the extended record is the normal one with this text joined on. It
// ends in 30 rate codes, three in use and 27 blank, where 103 is the tax digit 1 for ISS and index
// 03.
const std::string kLastReductionExtension = std::string(",") +
                                            "00000000000000,"                       // ISS cancellations
                                            "00000000000100,"                       // ISS discounts
                                            "00000000000000,"                       // ISS surcharges
                                            + Zeros(28) + "00000000000200" + "," +  // IS, NS, FS
                                            Zeros(4 * 14) + "," + Zeros(14 * 14) + "," + "001,002,103," +
                                            Repeat("   ,", 26) + "   ";

// The amounts are those of kLastReduction in another order: the rates, counters and dates are
// gone, and the grand total closes the record instead of opening it. It runs to 445 characters,
// the last 48 being SANGRIA, SUPRIMENTO and the grand total.
const std::string kPartialTotals = std::string("000000000100000000000000500000000000003000") +
                                   Zeros(14 * 13) + "," + "00000000025000,00000000000100,00000000000300," +
                                   Zeros(14) + "00000000001500" + Zeros(14 * 7) + "," + "00000000002000" +
                                   "," + "00000000010000" + "," + "000000000000123450";

// Differs from the reduction's extension in its separators: the first two of the three leading
// amounts are parted by commas here, where the other record runs them together.
const std::string kPartialTotalsExtension = std::string(",") + Zeros(14) + "," + Zeros(14) + "," +
                                            "00000000000200" + "," + Zeros(14 * 14) + "," + "001,002,103," +
                                            Repeat("   ,", 26) + "   ";

// The two queries read different sources. DadosUltimaReducao answers from the snapshot that
// WriteZSnapshot stores, while VerificaTotalizadoresParciais answers from the printer's live block
// and parameters. A test therefore has to prepare the source its query uses, and a change to
// snapshot_ reaches neither query by itself.
class LastReductionRecords : public LastReductionDataTest {
 protected:
  // The printer's live records hold the same day as the snapshot.
  void CopyDayToPrinter() {
    // Copies the values, so a later change to the snapshot doesn't show in the printer's records.
    device_.Block().totals = snapshot_->totals;
    ParameterBlock& printer = device_.Parameters();
    // Only the rate and non-fiscal tables are taken over; the printer's other parameters stay as
    // the fixture made them.
    printer.icmsRates = snapshot_->parameterSet.icmsRates;
    printer.issRates = snapshot_->parameterSet.issRates;
    printer.nonFiscalTotalizers = snapshot_->parameterSet.nonFiscalTotalizers;
  }
};

TEST_F(LastReductionRecords, TheLastReductionRecordHasTheDaysFieldsInBothForms) {
  // The constants are checked against the declared lengths first, so a wrong expectation shows up
  // as a length and not as a long text difference.
  ASSERT_EQ(static_cast<size_t>(kLastReductionLength), kLastReduction.size());
  ASSERT_EQ(static_cast<size_t>(kLastReductionExtendedLength),
            kLastReduction.size() + kLastReductionExtension.size());
  // Must come before the query, which answers blanks when no snapshot has been written.
  WriteZSnapshot();
  char buffer[1200];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(1, DadosUltimaReducao(buffer));
  EXPECT_EQ(0, LastError);
  EXPECT_EQ(kLastReduction, std::string(buffer));
  EXPECT_NE(std::string::npos, Log().find("função:  ECF_DadosUltimaReducao(\"" + kLastReduction + "\")"))
      << Log();

  // Clears the trail so that the second search can't be met by the line of the first call.
  ResetApiLogForTests();
  std::memset(buffer, 'x', sizeof buffer);
  // Only the eight letters are copied, without a terminator, and x characters follow them. The
  // option is thus recognised by the first eight characters alone, in either case.
  std::memcpy(buffer, "completo", 8);
  EXPECT_EQ(1, DadosUltimaReducao(buffer));
  EXPECT_EQ(kLastReduction + kLastReductionExtension, std::string(buffer));
  EXPECT_NE(std::string::npos,
            Log().find("função:  ECF_DadosUltimaReducao(\"COMPLETO\" = \"" + kLastReduction))
      << Log();
}

TEST_F(LastReductionRecords, ThePartialTotalisersAreThePrintersCurrentOnes) {
  ASSERT_EQ(static_cast<size_t>(kPartialTotalsLength), kPartialTotals.size());
  ASSERT_EQ(static_cast<size_t>(kPartialTotalsExtendedLength),
            kPartialTotals.size() + kPartialTotalsExtension.size());
  // Without this copy the printer has no rates of its own, and the record would start with 224
  // zeros as in the next test.
  CopyDayToPrinter();
  char buffer[1000];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(1, VerificaTotalizadoresParciais(buffer));
  EXPECT_EQ(kPartialTotals, std::string(buffer));
  EXPECT_NE(std::string::npos,
            Log().find("função:  ECF_VerificaTotalizadoresParciais(\"" + kPartialTotals + "\")"))
      << Log();
  // The rest of the previous answer follows the eight letters directly, which doesn't keep the
  // option from being recognised.
  std::memcpy(buffer, "COMPLETO", 8);
  EXPECT_EQ(1, VerificaTotalizadoresParciais(buffer));
  EXPECT_EQ(kPartialTotals + kPartialTotalsExtension, std::string(buffer));

  // A printer that does not answer still gets the record, with 0 and LastError 400.
  device_.Area().capacity.NonFiscalTotalizerCapacity = 0;
  ResetApiLogForTests();
  // Refilling also removes the COMPLETO record from the buffer, so the normal form is asked for
  // again.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(0, VerificaTotalizadoresParciais(buffer));
  EXPECT_EQ(400, LastError);
  EXPECT_EQ(kPartialTotals, std::string(buffer));
  EXPECT_NE(std::string::npos,
            Log().find("ERRO DE COMUNICAÇÃO - ignorar o retorno dos totalizadores parciais."))
      << Log();
}

// The day is not copied to the printer here, so its rate and non-fiscal tables are those of the
// bare fixture.
TEST_F(LastReductionRecords, WithoutRatesThePartialTotalisersBeginWith224Zeros) {
  char buffer[1000];
  EXPECT_EQ(1, VerificaTotalizadoresParciais(buffer));
  // 16 rate places of 14 digits make 224 zeros, and the comma is character 225.
  EXPECT_EQ(Zeros(224) + ",", std::string(buffer).substr(0, 225));
  // No SANGRIA legend among the printer's names: 14 zeros in its field.
  EXPECT_EQ(Zeros(14) + "," + Zeros(14) + "," + Zeros(18), std::string(buffer).substr(445 - 48));
}

TEST_F(LastReductionRecords, IndexedSnapshotRatesLandAtTheirIndex) {
  // ICMS 18,00 carries index 03 and 7,00 index 01: unique indices place them there.
  TaxRateTable& icms = snapshot_->parameterSet.icmsRates;
  // Three bytes are the two digits and the terminator.
  std::memcpy(icms.indexCodes[0], "03", 3);
  std::memcpy(icms.indexCodes[1], "01", 3);
  // Taking out the ISS rate leaves index 02 without an owner, so place 2 has to come out empty
  // instead of being closed up.
  snapshot_->parameterSet.issRates.count = 0;
  std::memset(snapshot_->parameterSet.issRates.rates[0], 0, 8);
  std::snprintf(snapshot_->totals.issRateSum, kAmountTextSize, "%s", "0000000000000002,00");
  std::snprintf(snapshot_->totals.issTotal, kAmountTextSize, "%s", "0000000000000003,00");
  std::snprintf(snapshot_->totals.grossSales, kAmountTextSize, "%s", "0000000000000422,00");
  // The snapshot has to be written after these changes, because the query reads what was stored
  // and not the object in memory.
  WriteZSnapshot();
  char buffer[1200];
  // The buffer has no filler in this test, so the terminator is copied along with the word.
  std::memcpy(buffer, "COMPLETO", 9);
  ASSERT_EQ(1, DadosUltimaReducao(buffer));
  const std::string record(buffer);
  // The rates start at 52, after fields of 3, 19, 15 and 15 characters. 7,00 stands at place 1,
  // zeros at place 2 and 18,00 at place 3, whatever their order in the table.
  EXPECT_EQ("070000001800" + Zeros(4 * 13) + ",", record.substr(52, 65));
  // The totals start at 117, which is 52 plus the 65 characters of the rates. They move with their
  // rates: 50,00 for 7,00 at place 1 and 100,00 for 18,00 at place 3.
  EXPECT_EQ("00000000005000" + Zeros(14) + "00000000010000", record.substr(117, 42));
  // The unused index 02 leaves its code blank between 001 and 003. The tail is again 119
  // characters.
  EXPECT_EQ("001,   ,003," + Repeat("   ,", 26) + "   ", record.substr(record.size() - 119));
}

// No snapshot is written, and the fabrication number alone decides the answer: an MFD serial gives
// 0 with LastError 400, the nine-digit number of a dot-matrix printer gives -1 with 406.
TEST_F(LastReductionRecords, AMissingZSnapshotAnswersBlanks) {
  struct Case {
    const char* fabrication;
    int32_t result;
    int32_t lastError;
    const char* line;
  };
  const Case cases[] = {
      {reductionday::kSerial, 0, 400, "ERRO DE COMUNICAÇÃO - sem dados retornados."},
      {"123456789", -1, 406,
       "ECF MATRICIAL: IMPOSSIVEL RETORNAR VALORES - FALTA ARQUIVO \"DUVRAZ...TXT\" CRIADO NA ULTIMA REDUCAO "
       "Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fabrication);
    // The number has to be in place before the call, since the query judges the kind of printer by
    // it.
    std::snprintf(device_.Block().identification.fabricationNumber, 22, "%s", c.fabrication);
    ResetApiLogForTests();
    char buffer[1200];
    std::memset(buffer, 'x', sizeof buffer);
    // The extended form is asked for, yet the blanks have the length of the normal record, 631.
    std::memcpy(buffer, "COMPLETO", 8);
    EXPECT_EQ(c.result, DadosUltimaReducao(buffer));
    EXPECT_EQ(c.lastError, LastError);
    EXPECT_EQ(std::string(631, ' '), std::string(buffer));
    // The call line shows empty quotes and not the 631 blanks, and it comes with the error line
    // for both kinds of printer.
    EXPECT_NE(std::string::npos, Log().find("função:  ECF_DadosUltimaReducao(\"\")\r\n")) << Log();
    EXPECT_NE(std::string::npos, Log().find(c.line)) << Log();
  }
}

}  // namespace
