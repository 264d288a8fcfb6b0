// Tests of the dot-matrix reply kinds (each shape, the order of the tests, the printer's command
// count they carry), of the answer matching, and of the printer's message table with its
// letters-and-digits matching.
#include "protocol/matrix_reply_classes.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/printer_message_table.h"

namespace {

// A 128-character reply: the head, blanks up to position 126, '}' at 127.
std::string Long(const std::string& head) {
  return head + std::string(127 - head.size(), ' ') + "}";
}

struct KindCase {
  std::string reply;
  int32_t kind;
  int count;  // -1: the count is left as it was
};

TEST(MatrixReplyClassesTest, EachShapeHasItsKindAndCarriesTheCountWhereItHasOne) {
  const KindCase cases[] = {
      {".{12345678<9012>}", 49, -1},
      {".+L01 layout}", 46, -1},
      {".+G001}", 22, -1},
      {".+0042}", 100, 42},
      {Long(".+C1 registers"), 27, -1},
      {Long(".+T1 programming"), 29, -1},
      {Long(".+0017000C"), 28, 17},
      {Long(".+0017000E"), 28, 17},
      {Long(".+0017000P"), 28, 17},
      // A status-shaped reply with another state letter is nobody's.
      {Long(".+0017000X"), 0, -1},
      {Long(".+B tx"), 281, -1},
      {Long(".+c tx"), 282, -1},
      {Long(".+D tx"), 283, -1},
      {Long(".+e tx"), 284, -1},
      {Long(".+F tx"), 285, -1},
      {Long(".+w tx"), 286, -1},
      {Long(".+x tx"), 287, -1},
      {Long(".+y tx"), 288, -1},
      {Long(".+z tx"), 289, -1},
      // An upper-case W is no transaction record: a '+' reply of no other shape.
      {Long(".+W tx"), 101, -1},
      {".-P000.+0033}", 23, 33},
      {".+P150.+0034}", 23, 34},
      {".-0031ERRO-COMANDO NAO PERMITIDO}", 255, 31},
      {".-P000.+003}", 255, 0},
      // 'C' or 'T' without the length of the register replies fall through.
      {".+C1 short}", 101, -1},
      {".+T1 short}", 101, -1},
      {".+0001LINHA DA LEITURA}", 101, -1},
      {".]}", 0, -1},
      {".?}", 0, -1},
      {".Z}", 0, -1},
      {"", 0, -1},
  };
  for (const KindCase& c : cases) {
    uint16_t count = 9999;
    EXPECT_EQ(c.kind, ClassifyMatrixReply(c.reply.c_str(), &count)) << c.reply;
    EXPECT_EQ(c.count < 0 ? 9999 : c.count, count) << c.reply;
  }
  EXPECT_EQ(0, ClassifyMatrixReply(nullptr));
}

struct AnswerCase {
  int32_t kind;
  const char* command;
  std::string reply;
  bool answers;
};

TEST(MatrixReplyClassesTest, AReplyAnswersTheCommandsItBelongsTo) {
  const AnswerCase cases[] = {
      {22, "\x1B.21}", ".+G001}", true},
      {22, "\x1B.42}", ".+G001}", true},
      {22, "\x1B.43}", ".+G001}", true},
      {22, "\x1B.01}", ".+G001}", false},
      {23, "\x1B.23}", ".+P150.+0034}", true},
      {23, "\x1B.20}", ".+P150.+0034}", false},
      {27, "\x1B.271}", Long(".+C0001"), true},
      {27, "\x1B.272}", Long(".+C0001"), false},
      {29, "\x1B.29G}", Long(".+T000G"), true},
      {28, "\x1B.28}", Long(".+0017000C"), true},
      {28, "\x1B.28B}", Long(".+0017000C"), false},
      {46, "\x1B.46}", ".+L01}", true},
      {49, "\x1B.49}", ".{123}", true},
      {281, "\x1B.28B}", Long(".+B"), true},
      {285, "\x1B.28F}", Long(".+F"), true},
      {286, "\x1B.28W}", Long(".+w"), true},
      {289, "\x1B.28Z}", Long(".+z"), true},
      {289, "\x1B.28Y}", Long(".+z"), false},
      // Matched by the interpretation itself.
      {100, "\x1B.01}", ".+0001}", false},
      {255, "\x1B.01}", ".-0001ERRO}", false},
  };
  for (const AnswerCase& c : cases)
    EXPECT_EQ(c.answers, MatrixReplyAnswers(c.kind, c.command, c.reply.c_str()))
        << c.kind << " " << c.command + 1;
}

struct MatchCase {
  const char* pattern;
  const char* text;
  bool matches;
};

TEST(PrinterMessageTableTest, MessagesMatchOnTheirLettersAndDigits) {
  const MatchCase cases[] = {
      {"", "ANYTHING", true},
      {"ENCERRAR O DIA !", "ENCERRAR O DIA !!", true},
      {"ENCERRAR O DIA !", "ENCERRAR-O-DIA", true},
      {"ERRO-DATA DO Z =", "ERRO-DATA DO Z = 12/05/09", false},
      {"ERRO-DATA DO Z =", "ERRO-DATA DO Z =}", true},
      {"JA FEZ REDUCAO", "JA FEZ REDUCAO HOJE", true},
      {"JA FEZ REDUCAO", "JA FEZ", false},
      {"JA FEZ REDUCAO", "JA FEZ REDUCAx", false},
      {"ERRO-VALOR INVALIDO", "erro-valor invalido", false},
      {"!!", "", true},
      {"!!", "X", false},
  };
  for (const MatchCase& c : cases)
    EXPECT_EQ(c.matches, MatchAlnumText(c.pattern, c.text)) << c.pattern << " / " << c.text;
}

TEST(PrinterMessageTableTest, ARefusalGetsTheCodeOfTheFirstMessageItMatches) {
  EXPECT_EQ(86, PrinterMessageTable[0].code);
  EXPECT_STREQ("^MF: ERRO-ASSINATURA INVALIDA", PrinterMessageTable[0].text);
  EXPECT_EQ(0, PrinterMessageTable[kPrinterMessageCount - 1].code);
  EXPECT_STREQ("", PrinterMessageTable[kPrinterMessageCount - 1].text);
  EXPECT_EQ(92, PrinterMessageTable[kPrinterMessageCount - 2].code);

  struct {
    const char* reply;
    int32_t code;
  } cases[] = {
      {".-0012ENCERRAR O DIA !!}", 60},
      {".-0012ERRO-COMANDO NAO PERMITIDO}", 58},
      {".-0012^MF: ERRO-MEMORIA FISCAL}", 145},
      {".-0012JA FEZ REDUCAO HOJE}", 233},
      // "ERRO-HORA VERAO" comes before "ERRO-HORA INVALIDA" and neither matches the other.
      {".-0012ERRO-HORA INVALIDA}", 28},
      {".-0012ERRO-DATA DO Z = 120509}", 0},
      {".-0012MENSAGEM DESCONHECIDA}", 0},
      {".-00}", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.code, MatchPrinterMessage(c.reply)) << c.reply;
}

}  // namespace
