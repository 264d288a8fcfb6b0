// Tests of the printer command table: its size, its empty and missing entries, and sample rows
// byte for byte in Windows-1252.
#include "protocol/command_table.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(CommandTableTest, HasSeventyOneEntriesTheLastWithoutTexts) {
  // An ASSERT, because the checks below index row 70 directly and would read past the end of a
  // shorter table.
  ASSERT_EQ(71, kCommandTableSize);
  int titles = 0, emptyTitles = 0, names = 0, emptyNames = 0;
  for (int n = 0; n < kCommandTableSize; ++n) {
    const CommandTableEntry& e = kCommandTable[n];
    // Null and empty are counted apart: a null text is missing, while an empty one is present and
    // also counts towards the 70.
    if (e.title != nullptr) {
      ++titles;
      if (e.title[0] == '\0') ++emptyTitles;
    }
    if (e.shortName != nullptr) {
      ++names;
      if (e.shortName[0] == '\0') ++emptyNames;
    }
  }
  EXPECT_EQ(70, titles);
  EXPECT_EQ(4, emptyTitles);  // 0, 48, 57, 63
  EXPECT_EQ(70, names);
  EXPECT_EQ(2, emptyNames);  // 0, 34
  EXPECT_EQ(nullptr, kCommandTable[70].title);
  EXPECT_EQ(nullptr, kCommandTable[70].shortName);
}

// The named commands stand at the numbers of their rows.
TEST(CommandTableTest, NamedCommandsAreTheRowsOfTheirTitles) {
  struct Named {
    PrinterCommand command;
    const char* title;
  };
  const Named cases[] = {
      {kCommandOpenReceipt, "Abrir Cupom Fiscal"},
      {kCommandClose, "Encerrar Emissão"},
      {kCommandCancelReceipt, "Cancelar Emissão"},
      {kCommandText, "Imprimir Texto Não-Fiscal"},
      {kCommandReadRegisters, "Status"},
      {kCommandCancelCheque, "Cancelar o Preenchimento do Cheque/MICR"},
      {kCommandOpenCreditVoucher, "Abrir Comprovante de Crédito de Débito"},
      {kCommandPrinterSettings, "Alteração dos parâmetros de configuração da impressora"},
      {kCommandCancelItemAdjustment, "Cancelamento de acréscimo ou desconto aplicado sobre item"},
  };
  // CommandTitle leaves out the leading number, so the expected titles have none. The unary plus
  // prints the command as a number if a check fails.
  for (const Named& c : cases) EXPECT_STREQ(c.title, CommandTitle(c.command)) << +c.command;
  EXPECT_STREQ("Procedimento interno", CommandShortName(kCommandInternalProcedure));
  EXPECT_STREQ("Intervenção Técnica", CommandShortName(kCommandTechnicalIntervention));
}

TEST(CommandTableTest, TitlesCarryTheirOwnNumber) {
  // Stops before row 70, whose title is null: reading its first character would crash. Empty
  // titles carry no number and are passed over.
  for (int n = 1; n < 70; ++n) {
    const char* title = kCommandTable[n].title;
    if (title[0] == '\0') continue;
    // Room for two digits, the dash and the terminator; row 3 gives "03-". Only these three
    // characters are compared with the title.
    char head[4];
    std::snprintf(head, sizeof(head), "%02d-", n);
    EXPECT_EQ(0, std::strncmp(head, title, 3)) << title;
  }
}

struct Row {
  int n;
  const char* title;
  const char* shortName;
};

TEST(CommandTableTest, SampleRowsByteForByte) {
  // Accented letters are written as Windows-1252 byte escapes, so the expected bytes do not depend
  // on the encoding of the source. A literal is split where the next letter is itself a
  // hexadecimal digit: in "Sa\xED" followed by "da", the d would otherwise join the escape.
  const Row rows[] = {
      {1, "01-Abrir Cupom Fiscal", "Abertura de Cupom Fiscal"},
      {3, "03-Aplicar Acr\xE9scimo Sobre Item", "Acr\xE9scimo sobre Item"},
      {9, "09-Autenticar", "Autentica\xE7\xE3o"},
      {12, "12-Registrar: Nome, C.P.F. e Endere\xE7o do Consumidor", "Dados do cliente"},
      {17, "17-Emitir Leitura da Mem\xF3ria Fiscal (Por Faixa de CRZ)", "Leitura da Mem\xF3ria Fiscal"},
      {18, "18-Emitir Leitura da Mem\xF3ria Fiscal (Por Faixa de Data)", "Leitura da Mem\xF3ria Fiscal"},
      {28, "28-Emitir 2\xAA Via", "2\xAA Via"},
      {29, "29-Programar Par\xE2metros de Opera\xE7\xE3o do ECF", "Programetros operacionais"},
      {32, "32-Programar Aliquota", "Programando al\xEDq\xFCotas"},
      {34, "34-Status", ""},
      {35, "35-Entrada/Saida de Hor\xE1rio de Ver\xE3o",
       "Entrada/Sa\xED"
       "da Hor\xE1rio ver\xE3o"},
      {45, "45-Reprodu\xE7\xE3o da Detalhe (Sele\xE7\xE3o por Faixa de Data)",
       "Reprodu\xE7\xE3o da Fita-Detalhe"},
      {48, "", "Procedimento interno"},
      {49, "49-Inicializar Novo Dispositivo de MFD", "Comando desconhecido!"},
      {57, "",
       "Interven\xE7\xE3o T\xE9"
       "cnica"},
      {63, "", "Recupera\xE7\xE3o da MF (Instala\xE7\xE3o do 2\xBA ber\xE7o)"},
      {67, "67-Altera\xE7\xE3o dos par\xE2metros de configura\xE7\xE3o da impressora",
       "Altera\xE7\xE3o das op\xE7\xF5"
       "es do menu do ECF"},
      {69, "69-Cancelamento de acr\xE9scimo ou desconto aplicado sobre item",
       "Cancelamento de acr\xE9scimo ou desconto aplicado sobre item"},
  };
  for (const Row& r : rows) {
    // Reads the table directly and not through the lookups, so the number at the head of the title
    // is compared too.
    EXPECT_STREQ(r.title, kCommandTable[r.n].title) << r.n;
    EXPECT_STREQ(r.shortName, kCommandTable[r.n].shortName) << r.n;
  }
}

TEST(CommandTableTest, LookupsSkipTheNumberAndStopAtTheEnd) {
  EXPECT_STREQ("Abrir Cupom Fiscal", CommandTitle(1));
  EXPECT_STREQ("Acionar Guilhotina", CommandTitle(62));
  // An empty title has no number to skip. Stepping over three characters regardless would point
  // past its terminator, so the lookup has to return the empty string itself.
  for (uint16_t n : {0, 48, 57, 63}) EXPECT_STREQ("", CommandTitle(n)) << n;
  // Row 70 is inside the table but has null texts, while 71, 500 and 0xFFFF lie past its end.
  // Callers get null in both cases and have to test for it before using the text.
  for (uint16_t n : {70, 71, 500, 0xFFFF}) {
    EXPECT_EQ(nullptr, CommandTitle(n)) << n;
    EXPECT_EQ(nullptr, CommandShortName(n)) << n;
  }
  // Short names carry no number and come back whole, with nothing skipped.
  EXPECT_STREQ("Totalizando", CommandShortName(64));
}

}  // namespace
