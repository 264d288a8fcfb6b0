// The exports of functions that no printer of the library offers, and the status record export,
// through the library's exported functions (loaded as a program loads it) against the emulated
// MFD printer on COM7: what each answers, what it writes into the caller's buffer and into the
// API log, and that none of them sends the printer a command.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "emulated_printer.h"
#include "platform/shared_library.h"
#include "testlib/control_client.h"

namespace {

using Integer1 = int32_t(TEST_CALL*)(int32_t);
using IntegerText = int32_t(TEST_CALL*)(int32_t, const char*);
using Buffer1 = int32_t(TEST_CALL*)(char*);

using library_tests::Bodies;
using library_tests::WithoutRegisterReads;

class UnavailableExportsTest : public library_tests::EmulatedPrinterSuite<UnavailableExportsTest> {
 protected:
  static void SetUpTestSuite() {
    if (!StartPrinter("veltecf-unavailable-exports-")) return;
    // A model and a fabrication number of their own, so that the status record is this printer's.
    client_->Command("name IF QM510");
    client_->Command("fabrication UX0123456789ABCDEFGH");
    client_->Command("power-cycle");
    PlaceProgram();
    WriteProgramFile("VELTRANOX.INI", "[Sistema]\r\nLog=S\r\n");
    ClearApiLog();
    LoadLibrary();
  }

  static void TearDownTestSuite() {
    if (library_ != nullptr) {
      using Close = int32_t(TEST_CALL*)();
      if (auto close = reinterpret_cast<Close>(library_->Resolve("ECF_FechaPortaSerial"))) close();
    }
    StopPrinter(nullptr);
  }

  // The connection made and the logs of earlier calls gone, so that a test reads its own calls.
  void Connected() {
    char record[64];
    ASSERT_EQ(1, Function<Buffer1>("ECF_GeraRFD")(record));
    client_->Command("clear-log");
    ClearApiLog();
  }

  std::vector<std::string> Commands() { return WithoutRegisterReads(Bodies(client_->Command("commands"))); }

  std::map<std::string, std::string> State() {
    std::map<std::string, std::string> state;
    for (const std::string& line : client_->Command("state")) {
      const size_t blank = line.find(' ');
      if (blank != std::string::npos) state[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return state;
  }

  // An export of count unused 32-bit arguments, called with null ones.
  int32_t CallWithUnusedArguments(const char* name, int count) {
    void* f = library_->Resolve(name);
    EXPECT_NE(nullptr, f) << name;
    if (f == nullptr) return 999;
    using P = const void*;
    switch (count) {
      case 0:
        return reinterpret_cast<int32_t(TEST_CALL*)()>(f)();
      case 1:
        return reinterpret_cast<int32_t(TEST_CALL*)(P)>(f)(nullptr);
      case 2:
        return reinterpret_cast<int32_t(TEST_CALL*)(P, P)>(f)(nullptr, nullptr);
      case 3:
        return reinterpret_cast<int32_t(TEST_CALL*)(P, P, P)>(f)(nullptr, nullptr, nullptr);
      case 4:
        return reinterpret_cast<int32_t(TEST_CALL*)(P, P, P, P)>(f)(nullptr, nullptr, nullptr, nullptr);
      case 6:
        return reinterpret_cast<int32_t(TEST_CALL*)(P, P, P, P, P, P)>(f)(nullptr, nullptr, nullptr, nullptr,
                                                                          nullptr, nullptr);
      case 8:
        return reinterpret_cast<int32_t(TEST_CALL*)(P, P, P, P, P, P, P, P)>(f)(
            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      case 9:
        return reinterpret_cast<int32_t(TEST_CALL*)(P, P, P, P, P, P, P, P, P)>(f)(
            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      default:
        ADD_FAILURE() << name << " with " << count << " arguments";
        return 999;
    }
  }

  // The lines in this order in the API log.
  void ExpectInOrder(const std::vector<std::string>& lines) {
    const std::string log = ApiLog();
    size_t at = 0;
    for (const std::string& line : lines) {
      const size_t found = log.find(line, at);
      EXPECT_NE(std::string::npos, found) << "in order: " << line << "\n" << log;
      if (found != std::string::npos) at = found + line.size();
    }
  }
};

// The table-service functions answer -30 without a call line of their own; ECF_213, the numbered
// name of the open-tables report, answers the same.
TEST_F(UnavailableExportsTest, TableServicesAnswerMinus30AndSendNothing) {
  Connected();
  struct Case {
    const char* name;
    int arguments;
  };
  const Case cases[] = {
      {"ECF_RegistraVenda", 8},
      {"ECF_CancelaVenda", 8},
      {"ECF_AbreConferenciaMesa", 1},
      {"ECF_FechaConferenciaMesa", 3},
      {"ECF_ConferenciaMesa", 4},
      {"ECF_TransferenciaMesa", 2},
      {"ECF_TransferenciaItem", 9},
      {"ECF_AbreCupomRestaurante", 2},
      {"ECF_FechaCupomRestaurante", 6},
      {"ECF_FechaCupomResumidoRestaurante", 2},
      {"ECF_ContaDividida", 3},
      {"ECF_FechaCupomContaDividida", 8},
      {"ECF_RelatorioMesasAbertas", 1},
      {"ECF_213", 1},
      {"ECF_RelatorioMesasAbertasSerial", 0},
      {"ECF_ImprimeCardapio", 0},
      {"ECF_CardapioPelaSerial", 0},
      {"ECF_RegistroVendaSerial", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(-30, CallWithUnusedArguments(c.name, c.arguments)) << c.name;
  }
  char memory[16] = "keep";
  EXPECT_EQ(-30, Function<Buffer1>("ECF_VerificaMemoriaLivre")(memory));
  EXPECT_STREQ("keep", memory);
  EXPECT_EQ(std::vector<std::string>{}, Commands());
  const std::string log = ApiLog();
  EXPECT_EQ(std::string::npos, log.find("fun\xE7\xE3o:  ECF_")) << log;
  size_t returns = 0;
  for (size_t at = log.find("retorno: -30"); at != std::string::npos; at = log.find("retorno: -30", at + 1)) {
    ++returns;
  }
  EXPECT_EQ(19u, returns) << log;
}

// The spacing settings answer 1; the department functions -30, the department list emptied; the
// EPROM query "1" and 1. Each writes its line after the gate.
TEST_F(UnavailableExportsTest, SettingsAndDepartmentsWriteTheirLinesAndAnswers) {
  Connected();
  EXPECT_EQ(1, Function<Integer1>("ECF_EspacoEntreLinhas")(40));
  EXPECT_EQ(1, Function<Integer1>("ECF_ForcaImpactoAgulhas")(2));
  EXPECT_EQ(1, Function<Integer1>("ECF_LinhasEntreCupons")(5));
  EXPECT_EQ(-30, Function<IntegerText>("ECF_NomeiaDepartamento")(1, "BEBIDAS"));
  char departments[32] = "keep";
  EXPECT_EQ(-30, Function<Buffer1>("ECF_VerificaDepartamentos")(departments));
  EXPECT_STREQ("", departments);
  char connected[8] = "xyz";
  EXPECT_EQ(1, Function<Buffer1>("ECF_VerificaEpromConectada")(connected));
  EXPECT_STREQ("1", connected);
  // The numbered names run the same bodies.
  EXPECT_EQ(1, Function<Integer1>("ECF_061")(40));
  EXPECT_EQ(-30, Function<IntegerText>("ECF_112")(1, "BEBIDAS"));
  EXPECT_EQ(std::vector<std::string>{}, Commands());
  ExpectInOrder({
      "fun\xE7\xE3o:  ECF_EspacoEntreLinhas(...) inv\xE1lida no ECF\r\n",
      "retorno: 1\r\n",
      "fun\xE7\xE3o:  ECF_ForcaImpactoAgulhas(...) inv\xE1lida no ECF\r\n",
      "retorno: 1\r\n",
      "fun\xE7\xE3o:  ECF_LinhasEntreCupons(...) inv\xE1lida no ECF\r\n",
      "retorno: 1\r\n",
      "fun\xE7\xE3o:  ECF_NomeiaDepartamento(...) inv\xE1lida no ECF\r\n",
      "retorno: -30\r\n",
      "fun\xE7\xE3o:  ECF_VerificaDepartamentos(...) inv\xE1lida no ECF\r\n",
      "retorno: -30\r\n",
      "fun\xE7\xE3o:  ECF_VerificaEpromConectada(\"1\")\r\n",
      "retorno: 1\r\n",
      "fun\xE7\xE3o:  ECF_EspacoEntreLinhas(...) inv\xE1lida no ECF\r\n",
      "retorno: 1\r\n",
      "fun\xE7\xE3o:  ECF_NomeiaDepartamento(...) inv\xE1lida no ECF\r\n",
      "retorno: -30",
  });
}

// The status record: RFD off and an MFD printer ("01"), model code 3 of "IF QM510", the model
// name and the fabrication number in 20 characters each, the identification letter, the
// reduction counter in 4 digits and the printer's date as ddmmyy; and its call line.
TEST_F(UnavailableExportsTest, StatusRecordOfTheConnectedPrinter) {
  Connected();
  std::map<std::string, std::string> state = State();
  char record[64];
  std::memset(record, 'x', sizeof record);
  ASSERT_EQ(1, Function<Buffer1>("ECF_390")(record));
  ASSERT_EQ(55u, std::strlen(record)) << record;
  const std::string text(record);
  char counter[8];
  std::snprintf(counter, sizeof counter, "%04d", std::atoi(state["crz"].c_str()));
  EXPECT_EQ("0103IF QM510            UX0123456789ABCDEFGH", text.substr(0, 44));
  EXPECT_EQ(state["model-letter"].substr(0, 1), text.substr(44, 1));
  EXPECT_EQ(std::string(counter), text.substr(45, 4));
  // The printer's clock runs at the host's time (plus its offset, 0 here): the day's date.
  const std::time_t now = std::time(nullptr);
  char today[8];
  std::strftime(today, sizeof today, "%d%m%y", std::localtime(&now));
  EXPECT_EQ(std::string(today), text.substr(49, 6));
  EXPECT_EQ(std::vector<std::string>{}, Commands());
  // The log writer puts the arguments of a long call on a continuation line.
  ExpectInOrder(
      {"fun\xE7\xE3o:  ECF_GeraRFD(\r\n....................     \"" + text + "\")\r\n", "retorno: 1"});
}

}  // namespace
