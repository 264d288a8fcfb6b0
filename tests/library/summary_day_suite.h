// The steps that the suites of the summary files share, whatever printer they run against: the
// day's dates, and the six answers of the last Z reduction read from RETORNO.TXT and compared
// with the texts each suite writes out by hand for its own day.
#pragma once
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "emulated_printer.h"

namespace library_tests {

// Today's local date in a strftime format.
inline std::string Today(const char* format) {
  const std::time_t now = std::time(nullptr);
  char text[16];
  std::strftime(text, sizeof text, format, std::localtime(&now));
  return text;
}

// The texts of one day's summary files, each over the date in the form its file shows.
struct SummaryDayTexts {
  std::string (*mapaResumo)();
  std::string (*mapaResumoMfd)(const std::string& date);         // dd/mm/yyyy
  std::string (*registrosTipo60)(const std::string& yyyymmdd);   // the records' date
  std::string (*relatorioMestre)(const std::string& shortDate);  // dd/mm/yy
  std::string (*relatorioAnalitico)(const std::string& date);    // dd/mm/yy or dd/mm/yyyy
};

// Base is the printer's suite (EmulatedPrinterSuite or one built on it).
template <typename Base>
class SummaryDaySuite : public Base {
 protected:
  using NoArgument = int32_t(TEST_CALL*)();

  static std::string ResultFile() { return ReadFile(std::filesystem::path(Base::drive_) / "RETORNO.TXT"); }

  // Each of the six exports writes its file for the day whose records are dated yyyymmdd; the
  // file equals the day's text.
  void ExpectTheSixAnswers(const SummaryDayTexts& day, const std::string& yyyymmdd) {
    const std::string date =
        yyyymmdd.substr(6, 2) + "/" + yyyymmdd.substr(4, 2) + "/" + yyyymmdd.substr(0, 4);
    const std::string shortDate = date.substr(0, 6) + yyyymmdd.substr(2, 2);
    const struct {
      const char* name;
      std::string expected;
    } files[] = {
        {"ECF_MapaResumo", day.mapaResumo()},
        {"ECF_MapaResumoMFD", day.mapaResumoMfd(date)},
        {"ECF_RegistrosTipo60", day.registrosTipo60(yyyymmdd)},
        {"ECF_RelatorioTipo60Mestre", day.relatorioMestre(shortDate)},
        {"ECF_RelatorioTipo60Analitico", day.relatorioAnalitico(shortDate)},
        {"ECF_RelatorioTipo60AnaliticoMFD", day.relatorioAnalitico(date)},
    };
    for (const auto& f : files) {
      SCOPED_TRACE(f.name);
      ASSERT_EQ(1, this->template Function<NoArgument>(f.name)()) << Base::ApiLog();
      EXPECT_EQ(f.expected, ResultFile());
    }
  }
};

}  // namespace library_tests
