// The emulated dot-matrix printer's document station and table programming, command by command:
// the document put in on a script, the authentication refused without it and printed with it,
// the cheque that is waited for, the failure script and the ejection, the mechanism status that
// shows the document, and the tables the programming commands leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/matrix_printer.h"

namespace {

using emulator::MatrixPrinter;

const std::string kEsc = "\x1B";

std::string Reply(MatrixPrinter& printer, const std::string& command) {
  const std::vector<std::string> frames = printer.Execute(kEsc + command);
  return frames.empty() ? "(none)" : frames.back();
}

std::string Line(const std::string& text, char sign) {
  return std::string(1, sign) + text + std::string(14 - text.size(), ' ');
}

TEST(MatrixStationTest, TheAuthenticationByTheStationsScript) {
  MatrixPrinter printer;
  const std::string authentication = ".200N           PAGO0N}";
  struct Step {
    std::string control;  // "arrive N", "insert", "fail", "" (none)
    std::string command;
    std::string reply;
  } steps[] = {
      {"", ".23}", ".+P110.+0000}"},
      {"", authentication, ".-0000ERRO-COMANDO NAO PERMITIDO}"},
      {"arrive 2", authentication, ".-0000ERRO-COMANDO NAO PERMITIDO}"},
      {"", ".26}", ".+0001}"},
      {"", ".23}", ".+P000.+0001}"},
      {"", ".25}", ".+0002}"},
      {"", ".23}", ".+P110.+0002}"},
      {"insert", ".400040F0F}", ".+0003}"},
      {"fail", authentication, ".-0003ERRO-LIMITE DE VIAS EXCEDEU}"},
      {"", ".26}", ".-0003ERRO-LIMITE DE VIAS EXCEDEU}"},
      {"", ".25}", ".+0004}"},
      {"insert", authentication, ".+0005}"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.control + " " + s.command);
    emulator::MatrixStation& station = printer.MutableStation();
    if (s.control == "insert") station.document = true;
    if (s.control == "fail") station.failure = "ERRO-LIMITE DE VIAS EXCEDEU";
    if (s.control == "arrive 2") {
      station.asks = 0;
      station.arrivesAfter = 2;
    }
    EXPECT_EQ(s.reply, Reply(printer, s.command));
  }
  EXPECT_EQ(2, printer.MutableStation().authentications);
  EXPECT_EQ("PAGO", printer.MutableStation().lastAuthentication);
  EXPECT_EQ("0F0F", printer.MutableStation().extraText);
}

TEST(MatrixStationTest, TheChequeIsWaitedForAndItsBankChecked) {
  MatrixPrinter printer;
  const std::string words = ".44" + std::string(150, ' ') + "}";
  auto fill = [](const char* bank) {
    return std::string(".24") + bank + "000000012345 " + std::string(120, ' ') + "401052024}";
  };
  EXPECT_EQ(".+0001}", Reply(printer, words));
  // No cheque in the station: the printer does not answer until one is.
  EXPECT_EQ("(none)", Reply(printer, fill("001")));
  printer.MutableStation().document = true;
  EXPECT_EQ(".+0002}", Reply(printer, fill("001")));
  EXPECT_EQ(1, printer.MutableStation().cheques);
  EXPECT_EQ(".-0002ERRO-BANCO NAO NUMERICO}", Reply(printer, fill("0A1")));
  // With layouts programmed, only their banks are known.
  EXPECT_EQ(".+0003}", Reply(printer, ".45237" + std::string(28, '0') + "}"));
  EXPECT_EQ(".-0003ERRO-BANCO NAO CADASTRADO}", Reply(printer, fill("001")));
  EXPECT_EQ(".+0004}", Reply(printer, fill("237")));
  // The magnetic reading answers the chosen code line.
  printer.MutableStation().micrLine = "<23712345<0123456789>123456789012:";
  EXPECT_EQ(".{<23712345<0123456789>123456789012:}", Reply(printer, ".491}"));
}

TEST(MatrixStationTest, TheProgrammingCommandsLeaveTheirTables) {
  MatrixPrinter printer;
  EXPECT_EQ(".+0001}",
            Reply(printer, ".39N" + std::string("DINHEIRO       ") + "S" + "CARTAO         " + "}"));
  EXPECT_EQ((std::vector<std::string>{"DINHEIRO", "CARTAO"}), printer.Config().paymentMethods);
  std::string eleven = ".39";
  for (int i = 0; i < 11; ++i) eleven += "NFORMA" + std::to_string(10 + i) + std::string(8, ' ');
  EXPECT_EQ(".-0001ERRO-TABELA CHEIA}", Reply(printer, eleven + "}"));

  EXPECT_EQ(".+0001}", Reply(printer, ".38S" + Line("_NAO_FISCAIS_1", '&') + Line("RECEBER", '+') + "}"));
  EXPECT_EQ(".+0001}", Reply(printer, ".38N" + Line("PAGAR", '-') + "}"));
  EXPECT_EQ((std::vector<std::string>{"_NAO_FISCAIS_1", "RECEBER", "PAGAR"}),
            printer.Config().nonFiscalNames);
  EXPECT_EQ((std::vector<char>{'&', '+', '-'}), printer.Config().nonFiscalSigns);

  // The second ICMS register takes 05,00; a new ISS rate is added; blank rates leave a register.
  EXPECT_EQ(".+0001}", Reply(printer, ".33T020500S020300T01    }"));
  const std::vector<emulator::MatrixRate>& rates = printer.Config().rates;
  ASSERT_EQ(5u, rates.size());
  EXPECT_EQ("1800", rates[0].rate);
  EXPECT_EQ("0500", rates[1].rate);
  EXPECT_EQ('S', rates[4].type);
  EXPECT_EQ("0300", rates[4].rate);
  EXPECT_EQ(".-0001ERRO-TIPO INVALIDO}", Reply(printer, ".33X010500}"));
}

}  // namespace
