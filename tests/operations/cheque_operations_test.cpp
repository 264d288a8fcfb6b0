// The cheque operations: the argument checks that send nothing, the fields of the cheque command
// and of the last cheque kept in the document data, the answers by the printer's code, the copy,
// the station's status and its register refreshes, the wait for the station, the MICR reading
// and the exports no printer offers.
#include "operations/cheque/cheque_operations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cheque_test_device.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/result_mapping.h"
#include "operations/sale/sale_document_core.h"
#include "operations/station/authentication_drawer.h"
#include "platform/clock.h"
#include "protocol/printer_error_table.h"
#include "support/api_log.h"
#include "testlib/settings_scope.h"

namespace {

using chequetest::ChequeDriver;

class ChequeOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetApiLogForTests();
    ResetResultMappingForTests();
    ResetChequeOperationsForTests();
    ResetAuthenticationDrawerForTests();
    DocumentStationCode = 0;
    g_nulTerminateOutputs = 1;
    // The 3 s that follow a filling on an MFD printer pass quickly.
    platform::SetTimeScale(50);
  }
  void TearDown() override { platform::SetTimeScale(1); }
  ChequeDriver& Driver() { return static_cast<ChequeDriver&>(sale_.Driver()); }
  MfdStatusFlags& Flags() { return sale_.Area().StatusFlags; }
  // A field of the document data by its offset and width.
  std::string Stored(size_t offset, size_t width) const {
    return std::string(reinterpret_cast<const char*>(&DocumentData) + offset, width);
  }
  std::string Log() const { return std::string(LogTrail); }
  int RegisterReads() const {
    int reads = 0;
    for (const std::string& c : const_cast<ChequeOperationsTest*>(this)->Driver().commands)
      reads += c.compare(0, 13, "ReadRegisters") == 0 ? 1 : 0;
    return reads;
  }

  testlib::SettingsScope settings_;
  saletest::SaleDevice sale_{&chequetest::BuildChequeDriver};
};

TEST_F(ChequeOperationsTest, RefusedArgumentsSendNoCheque) {
  const struct {
    const char* value;
    const char* date;
    int32_t lastError;
    const char* line;
  } cases[] = {
      {nullptr, "281226", -178, "ERRO: CODIGO 178 =  VALOR N\xC3O PODE SER NULL\r\n"},
      {"0", "281226", -178, "ERRO:  CODIGO 178  =  VALOR DO CHEQUE NULO\r\n"},
      {"0,00", "281226", -178, "ERRO:  CODIGO 178  =  VALOR DO CHEQUE NULO\r\n"},
      {"12a", "281226", -179, "ERRO:  CODIGO 179  =  VALOR DO CHEQUE INCONSISTENTE\r\n"},
      {"123456789012345", "281226", -179, "ERRO:  CODIGO 179  =  VALOR DO CHEQUE INCONSISTENTE\r\n"},
      {"12,34", "2812", -177, "ERRO:  CODIGO 177  =  DATA INV\xC1LIDA\r\n"},
      {"12,34", "", -177, "ERRO:  CODIGO 177  =  DATA INV\xC1LIDA\r\n"},
  };
  for (const auto& c : cases) {
    ResetApiLogForTests();
    EXPECT_EQ(-2, ImprimeCheque("237", c.value, "FULANO", "RECIFE", c.date, "")) << c.line;
    EXPECT_EQ(c.lastError, LastError) << c.line;
    EXPECT_NE(std::string::npos, Log().find(c.line)) << c.line;
    EXPECT_EQ(-2, ImprimeChequeMFD("237", c.value, "FULANO", "RECIFE", c.date, "", "0", "")) << c.line;
    EXPECT_EQ(-2, ImprimirCheque("237", "RECIFE", c.date, "FULANO", c.value, "1")) << c.line;
  }
  EXPECT_TRUE(Driver().cheques.empty());

  const struct {
    int32_t (*call)(const char*);
    const char* name;
  } words[] = {{&ProgramaMoedaSingular, "singular"}, {&ProgramaMoedaPlural, "plural"}};
  for (const auto& w : words) {
    ResetApiLogForTests();
    EXPECT_EQ(-2, w.call(nullptr)) << w.name;
    EXPECT_EQ(-4, LastError) << w.name;
    EXPECT_NE(std::string::npos, Log().find("ERRO: CODIGO 4 =  N\xC3O PODE SER NULL\r\n")) << w.name;
  }
  char line[40] = "x";
  EXPECT_EQ(-2, LeituraChequeMFD(nullptr));
  EXPECT_EQ(-4, LastError);
  EXPECT_TRUE(Driver().readings.empty());
  EXPECT_STREQ("x", line);
}

TEST_F(ChequeOperationsTest, TheCurrencyWordsCityAndPayeeAreKeptInTheDocumentData) {
  EXPECT_EQ(1, ProgramaMoedaSingular("DOLAR"));
  EXPECT_EQ(1, ProgramaMoedaPlural("DOLARES AMERICANOS DO NORTE"));
  EXPECT_EQ(1, IncluiCidadeFavorecido("RECIFE", nullptr));
  EXPECT_EQ(std::string("DOLAR              \0", 20), Stored(12, 20));
  EXPECT_EQ(std::string("DOLARES AMERICANOS DO \0", 23), Stored(32, 23));
  EXPECT_EQ(std::string("RECIFE                        \0", 31), Stored(55, 31));
  EXPECT_EQ(std::string(80, ' ') + '\0', Stored(86, 81));
  EXPECT_NE(std::string::npos, Log().find("fun\xE7\xE3o:  ECF_ProgramaMoedaSingular(\"DOLAR\")\r\n"));
  EXPECT_NE(std::string::npos, Log().find("fun\xE7\xE3o:  ECF_IncluiCidadeFavorecido(\"RECIFE\",\"\")\r\n"));
  // Kept in the record's file: a fresh load reads them back.
  std::memset(&DocumentData, 0, sizeof DocumentData);
  ASSERT_EQ(1, LoadDocumentData());
  EXPECT_EQ(std::string("DOLAR              \0", 20), Stored(12, 20));

  // Off line the words are kept and the answer is 0.
  sale_.Area().capacity.PaymentMethodCapacity = 0;
  EXPECT_EQ(0, ProgramaMoedaSingular("REAL"));
  EXPECT_EQ(400, LastError);
  EXPECT_EQ(std::string("REAL               \0", 20), Stored(12, 20));
  EXPECT_NE(std::string::npos, Log().find("ERRO DE COMUNICA\xC7\xC3O.\r\n"));
}

TEST_F(ChequeOperationsTest, TheChequeCommandCarriesTheKeptFields) {
  ASSERT_EQ(1, ProgramaMoedaSingular("REAL"));
  ASSERT_EQ(1, ProgramaMoedaPlural("REAIS"));
  ASSERT_EQ(1, IncluiCidadeFavorecido("OLINDA", "PADARIA"));
  const std::string real = "REAL               ", reais = "REAIS                 ";
  const std::string olinda = "OLINDA" + std::string(24, ' '), padaria = "PADARIA" + std::string(73, ' ');
  const std::string hundred(100, 'M');
  const struct {
    const char* name;
    const char* bank;
    const char* payee;
    const char* city;
    const char* message;
    const char* flag;  // null: ECF_ImprimeCheque
    std::string sent;
  } cases[] = {
      {"bank 1 as 001, the message in the long field", "1", "FULANO  ", "RECIFE", "OBRIGADO  ", nullptr,
       "001|12,34|FULANO|RECIFE|28/12/2026|" + real + "|" + reais + "||OBRIGADO|1|25000| "},
      {"an empty bank as 000, the defaults for a missing payee and an empty city", "", nullptr, "", "",
       nullptr, "000|12,34|" + padaria + "|" + olinda + "|28/12/2026|" + real + "|" + reais + "|||1|25000| "},
      {"a payee of blanks is sent empty", "237", "   ", "RECIFE", "", nullptr,
       "237|12,34||RECIFE|28/12/2026|" + real + "|" + reais + "|||1|25000| "},
      {"flag 0: the short field, cut to 80", "237", "FULANO", "RECIFE", hundred.c_str(), "0",
       "237|12,34|FULANO|RECIFE|28/12/2026|" + real + "|" + reais + "|" + std::string(80, 'M') +
           "||1|25000|X"},
      {"flag 1: the long field", "237", "FULANO", "RECIFE", hundred.c_str(), "1",
       "237|12,34|FULANO|RECIFE|28/12/2026|" + real + "|" + reais + "||" + hundred + "|1|25000|X"},
  };
  for (const auto& c : cases) {
    Driver().cheques.clear();
    const int32_t result =
        c.flag == nullptr
            ? ImprimeCheque(c.bank, "12,34", c.payee, c.city, "28/12/26", c.message)
            : ImprimeChequeMFD(c.bank, "12,34", c.payee, c.city, "28/12/26", c.message, c.flag, "X");
    EXPECT_EQ(1, result) << c.name;
    ASSERT_EQ(1u, Driver().cheques.size()) << c.name;
    EXPECT_EQ(c.sent, Driver().cheques[0]) << c.name;
  }
  // The last cheque in the document data: flag, bank, value digits, payee, city, message, date.
  EXPECT_EQ(std::string("\0", 1), Stored(0, 1));  // flag 1: the long field
  EXPECT_EQ(std::string("237\0", 4), Stored(167, 4));
  EXPECT_EQ(std::string("00000000001234\0", 15), Stored(171, 15));
  EXPECT_EQ("FULANO", Stored(186, 6));
  EXPECT_EQ('\0', Stored(192, 1)[0]);
  EXPECT_EQ(std::string("RECIFE\0", 7), Stored(267, 7));
  EXPECT_EQ(hundred + '\0', Stored(298, 101));
  EXPECT_EQ(std::string("28/12/2026\0", 11), Stored(419, 11));
  EXPECT_NE(
      std::string::npos,
      Log().find(
          "fun\xE7\xE3o:  ECF_ImprimeChequeMFD(\"237\",\"12,34\",\"FULANO\",\"RECIFE\",\"28/12/26\",\"" +
          hundred + "\",\"1\",\"X\")\r\n"));
}

TEST_F(ChequeOperationsTest, TheCopyRepeatsTheLastChequeWithItsMessageChoice) {
  const std::string message(100, 'M');
  ASSERT_EQ(1, ImprimeChequeMFD("1", "12,34", "FULANO", "RECIFE", "281226", message.c_str(), "N", ""));
  ASSERT_EQ(1, ImprimeCopiaCheque());
  ASSERT_EQ(2u, Driver().cheques.size());
  const std::string& copy = Driver().cheques[1];
  // The value goes again as the 14 digits kept, with the comma before the last two.
  EXPECT_EQ(0u, copy.find("001|000000000012,34|FULANO|RECIFE|28/12/2026|"));
  EXPECT_NE(std::string::npos, copy.find("|" + std::string(80, 'M') + "||1|25000| ")) << copy;
  EXPECT_NE(std::string::npos, Log().find("fun\xE7\xE3o:  ECF_ImprimeCopiaCheque()\r\n"));
  // The choice is used once: a cheque of the older export afterwards takes the long field.
  ASSERT_EQ(1, ImprimeCheque("1", "1,00", "A", "B", "281226", "TEXTO"));
  EXPECT_NE(std::string::npos, Driver().cheques[2].find("||TEXTO|1|25000| "));
}

TEST_F(ChequeOperationsTest, ThePrintersCodeGivesTheAnswer) {
  const struct {
    int32_t code;
    int32_t answer;
    int32_t lastError;
    const char* line;
  } cases[] = {
      {87, -7, -3, "ERRO:  CODIGO 87  =  BANCO N\xC3O CADASTRADO\r\n"},
      {159, 1, -166, nullptr},
      {105, 1, -166, nullptr},
      {172, 1, -166, nullptr},
      {157, -30, -194, "ERRO:  CODIGO 193  =  ECF N\xC3O POSSUI O MECANISMO DE CHEQUE\r\n"},
  };
  for (const auto& c : cases) {
    ResetApiLogForTests();
    Driver().fillCode = c.code;
    EXPECT_EQ(c.answer, ImprimeCheque("237", "5,00", "", "", "281226", "")) << c.code;
    EXPECT_EQ(c.lastError, LastError) << c.code;
    if (c.line != nullptr) {
      EXPECT_NE(std::string::npos, Log().find(c.line)) << c.code;
    }
  }
  // After 157 the printer counts as having no cheque mechanism: the status check says so.
  int32_t status = 0;
  EXPECT_EQ(-30, VerificaStatusCheque(&status));
  EXPECT_EQ(1, status);
  EXPECT_EQ(-194, LastError);
  EXPECT_NE(std::string::npos,
            Log().find("ERRO:  CODIGO 194  =  ECF N\xC3O POSSUI MECANISMO DE IMPRESS\xC3O DE CHEQUE\r\n"));
}

TEST_F(ChequeOperationsTest, TheStatusFollowsTheStationsFlagsAndCode) {
  const struct {
    uint8_t n, b1, b2;
    uint32_t station;
    int32_t status;
  } cases[] = {
      {0, 0, 0, 0, 1},   {1, 0, 0, 0, 3},   {0, 1, 0, 0, 3},   {1, 0, 0, 159, 3}, {0, 0, 1, 105, 4},
      {0, 0, 1, 103, 4}, {0, 0, 1, 109, 4}, {0, 0, 1, 0, 4},   {0, 0, 1, 74, 2},  {1, 0, 1, 0, 2},
      {1, 0, 1, 104, 4}, {1, 1, 1, 172, 2}, {0, 0, 0, 172, 1},
  };
  for (const auto& c : cases) {
    Flags().flag13 = c.n;
    Flags().flag6 = c.b1;
    Flags().flag7 = c.b2;
    DocumentStationCode = c.station;
    int32_t status = -1;
    EXPECT_EQ(1, VerificaStatusCheque(&status));
    EXPECT_EQ(c.status, status) << +c.n << +c.b1 << +c.b2 << " " << c.station;
  }
  EXPECT_NE(std::string::npos, Log().find("fun\xE7\xE3o:  ECF_VerificaStatusCheque(0x2)\r\n"));

  // Paper conditions answer -27 with the status written.
  Flags() = MfdStatusFlags{};
  Flags().flag4 = 1;
  int32_t status = 0;
  EXPECT_EQ(-27, VerificaStatusCheque(&status));
  EXPECT_EQ(1, status);
  Flags() = MfdStatusFlags{};
  Flags().flag5 = 1;
  EXPECT_EQ(-27, VerificaStatusCheque(&status));

  // The text variant: three digits, 1 whatever the check answered.
  Flags() = MfdStatusFlags{};
  Flags().flag7 = 1;
  DocumentStationCode = 105;
  char text[4] = {};
  EXPECT_EQ(1, VerificaStatusChequeStr(text));
  EXPECT_STREQ("004", text);
  EXPECT_EQ(0, LastError);
  EXPECT_NE(std::string::npos, Log().find("fun\xE7\xE3o:  ECF_VerificaStatusChequeStr(004)\r\n"));
}

TEST_F(ChequeOperationsTest, OnADotMatrixPrinterTheCommandUnderWayDecides) {
  // A fabrication number of up to nine characters names a dot-matrix printer.
  std::snprintf(sale_.Block().identification.fabricationNumber,
                sizeof sale_.Block().identification.fabricationNumber, "%s", "DR0101234");
  const struct {
    uint8_t n, b2;
    uint32_t station;
    int32_t command;
    int32_t status;
  } cases[] = {
      {0, 1, 105, 9, 3},   // a document held for another command
      {0, 1, 105, 14, 4},  // the cheque command waits for the cheque
      {0, 0, 159, 14, 2},  // filling
      {0, 0, 172, 14, 2},  // filled
      {0, 0, 159, 9, 1},   // not the cheque's
  };
  for (const auto& c : cases) {
    Flags() = MfdStatusFlags{};
    Flags().flag13 = c.n;
    Flags().flag7 = c.b2;
    DocumentStationCode = c.station;
    CurrentCommand = c.command;
    int32_t status = -1;
    EXPECT_EQ(1, VerificaStatusCheque(&status));
    EXPECT_EQ(c.status, status) << c.station << " " << c.command;
  }
  // The wait before a cheque stops after its first check, whatever the status.
  Flags() = MfdStatusFlags{};
  Flags().flag7 = 1;
  DocumentStationCode = 105;
  CurrentCommand = 14;
  ChequeStatusPollCount = 0;
  EXPECT_EQ(1, ImprimeCheque("237", "5,00", "", "", "281226", ""));
  EXPECT_EQ(1, ChequeStatusPollCount);
  EXPECT_EQ(1u, Driver().cheques.size());
}

TEST_F(ChequeOperationsTest, TheRegistersAreReadAgainOnEvery32ndCheckOrAfterTheDeadline) {
  // A fresh deadline (the cheque command sets it 40 s ahead): only every 32nd check reads.
  int32_t status = 0;
  for (const char* model : {"IF QM5100", "IF QM5500"}) {
    std::snprintf(sale_.Block().identification.modelName, sizeof sale_.Block().identification.modelName, "%s",
                  model);
    Driver().commands.clear();
    ChequeStatusPollCount = 0;
    AuthenticationDeadlines.first = platform::TickCount() + 40000 * 50;
    for (int k = 0; k < 64; ++k) VerificaStatusCheque(&status);
    EXPECT_EQ(2, RegisterReads()) << model;
  }
  // Past the deadline every check reads, but not on the IF QM5500.
  AuthenticationDeadlines.first = platform::TickCount() - 1;
  Driver().commands.clear();
  for (int k = 0; k < 5; ++k) VerificaStatusCheque(&status);
  EXPECT_EQ(0, RegisterReads());
  std::snprintf(sale_.Block().identification.modelName, sizeof sale_.Block().identification.modelName, "%s",
                "IF QM5100");
  ChequeStatusPollCount = 0;
  AuthenticationDeadlines.first = platform::TickCount() - 1;
  VerificaStatusCheque(&status);
  VerificaStatusCheque(&status);  // the first read set the deadline 40 s ahead
  EXPECT_EQ(1, RegisterReads());
  // A read that fails: -27, LastError untouched, the not-executed line with the output's value.
  Driver().results["ReadRegisters"] = 2;
  AuthenticationDeadlines.first = platform::TickCount() - 1;
  LastError = 77;
  status = 3;
  EXPECT_EQ(-27, VerificaStatusCheque(&status));
  EXPECT_EQ(77, LastError);
  EXPECT_NE(std::string::npos, Log().find("fun\xE7\xE3o nao executada:  ECF_VerificaStatusCheque(0x3)\r\n"));
}

TEST_F(ChequeOperationsTest, TheChequeWaitsWhileThePrinterAsksForTheCheque) {
  // The printer asks for the cheque (status 4) for 40 checks, then the station is free.
  Flags().flag7 = 1;
  DocumentStationCode = 105;
  int checks = 0;
  std::thread release([&] {
    while (ChequeStatusPollCount < 40) platform::SleepMs(1);
    checks = ChequeStatusPollCount;
    sale_.Area().StatusFlags.flag7 = 0;
  });
  EXPECT_EQ(1, ImprimeCheque("237", "5,00", "", "", "281226", ""));
  release.join();
  EXPECT_GE(checks, 40);
  EXPECT_EQ(1u, Driver().cheques.size());
  // The wait's checks write no call lines; the cheque's own line is written once.
  EXPECT_EQ(std::string::npos, Log().find("ECF_VerificaStatusCheque"));
}

TEST_F(ChequeOperationsTest, TheMicrLineIsCutTo36Characters) {
  const std::string line40 = "<00100023<0090000015>012345678901:ABCD";  // 38 characters
  Driver().micrLine = line40;
  char output[64];
  std::memset(output, 'z', sizeof output);
  EXPECT_EQ(1, LeituraChequeMFD(output));
  EXPECT_EQ(line40.substr(0, 36), std::string(output));
  EXPECT_EQ(std::vector<std::string>{"1|1|10000"}, Driver().readings);
  EXPECT_NE(std::string::npos,
            Log().find("fun\xE7\xE3o:  ECF_LeituraChequeMFD(\"" + line40.substr(0, 36) + "\")\r\n"));
  // NUL setting off: 36 bytes, no NUL after them.
  g_nulTerminateOutputs = 0;
  std::memset(output, 'z', sizeof output);
  EXPECT_EQ(1, LeituraCodigoMICR(output));
  EXPECT_EQ(line40.substr(0, 36) + "z", std::string(output, 37));
  EXPECT_NE(std::string::npos,
            Log().find("fun\xE7\xE3o:  ECF_LeituraCodigoMICR(\"" + line40.substr(0, 36) + "\")\r\n"));
  // An empty line: -9.
  g_nulTerminateOutputs = 1;
  Driver().micrLine = "";
  EXPECT_EQ(-9, LeituraChequeMFD(output));
  EXPECT_STREQ("", output);
}

TEST_F(ChequeOperationsTest, TheReleaseAndTheExportsNoPrinterOffers) {
  EXPECT_EQ(1, CancelaImpressaoCheque());
  EXPECT_EQ(1, LiberarCheque());
  EXPECT_EQ(1, CancelarCheque());
  EXPECT_EQ(3, Driver().releases);
  EXPECT_EQ(47, CurrentCommand);
  EXPECT_NE(std::string::npos, Log().find("fun\xE7\xE3o:  ECF_LiberarCheque()\r\n"));

  ResetApiLogForTests();
  char output[4] = "abc";
  EXPECT_EQ(-30, ImprimeInformacaoChequeMFD(1, 2, "x"));
  EXPECT_EQ(-999, LastError);
  EXPECT_EQ(-30, ImprimirVersoCheque("x"));
  EXPECT_EQ(-30, StatusCheque(output));
  EXPECT_STREQ("abc", output);
  EXPECT_EQ(1, TempoEsperaCheque("10"));
  EXPECT_EQ(-999, LastError);
  for (const char* line : {"fun\xE7\xE3o:  ECF_ImprimeInformacaoChequeMFD(...) - inv\xE1lida no ECF\r\n",
                           "fun\xE7\xE3o:  ECF_ImprimirVersoCheque(...) - inv\xE1lida no ECF\r\n",
                           "fun\xE7\xE3o:  ECF_StatusCheque() inv\xE1lida no ECF\r\n",
                           "fun\xE7\xE3o:  ECF_TempoEsperaCheque(...) inv\xE1lida no ECF\r\n"})
    EXPECT_NE(std::string::npos, Log().find(line)) << line;
}

}  // namespace
