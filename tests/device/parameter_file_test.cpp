// Tests of the printer parameter file: the file written for a known set byte for byte, the set
// read back, the default name, the backup and write copies, and malformed files.
#include "device/parameter_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "device/connection_ini.h"
#include "platform/files.h"
#include "platform/module.h"
#include "testlib/temp_root.h"

namespace {

std::unique_ptr<ParameterSet> NewSet() {
  // A new set already carries defaults that the tests rely on: KnownSet never fills the currency
  // names, yet its file shows "R$", "REAL" and "REAIS".
  return std::unique_ptr<ParameterSet>(new ParameterSet());
}

// Clears the whole field before copying, so no old bytes remain behind the text; the byte-for-byte
// comparison of two sets depends on that. The text is cut to size - 1 to keep a terminator:
// "ABCDEF" into 4 bytes gives "ABC". The size must be at least 1, since size - 1 would wrap round
// at 0.
void Put(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  std::memcpy(field, text, std::min(std::strlen(text), size - 1));
}
// The field must be a real array: with a pointer, sizeof would give the pointer's size and the
// text would be cut to fit that.
#define PUT(field, text) Put((field), sizeof(field), (text))

// A set with something in every section.
std::unique_ptr<ParameterSet> KnownSet() {
  // These values and kKnownFile describe the same set, so a change to one needs the matching
  // change to the other.
  std::unique_ptr<ParameterSet> set = NewSet();
  PUT(set->userCnpj, "12.345.678/0001-90");
  PUT(set->userIe, "111.222.333");
  set->icmsRates.Add("T18,00", 0);
  // Given without decimals, this rate appears in the file as "T5,00".
  set->icmsRates.Add("T5", 0);
  set->issRates.Add("S5,00", 0);
  set->paymentMethods.Add("DINHEIRO", 1);
  set->paymentMethods.Add("CARTAO", 2);
  // Kind 0 has no word in the file: the line ends after the padding that follows the name.
  set->paymentMethods.Add("VALE", 0);
  set->nonFiscalTotalizers.Add("SANGRIA", '-');
  set->nonFiscalTotalizers.Add("SUPRIMENTO", '+');
  set->managementReports.Add("RELATORIO A");
  PUT(set->gtEncoding, "PERNAMBUCO");
  set->issDiscountFlag = 1;
  set->extraDecimalFlag = 0;
  set->quantityDecimals = 2;
  set->printQuantityDecimals = 1;
  set->printUnitPriceDecimals = 0;
  PUT(set->shopNumber, "0001");
  PUT(set->cnpjLegend, "CNPJ");
  PUT(set->ieLegend, "IE");
  PUT(set->imLegend, "IM");
  PUT(set->authenticationLogo, "FF00FF");
  PUT(set->applicationId, "PDV 1.0");
  set->exemptIcms = 2;
  set->notLeviedIcms = 3;
  set->exemptIss = 2;
  set->notLeviedIss = 3;
  PUT(set->companyName, "LOJA EXEMPLO");
  // The line break splits the address over two file lines, the second holding only a quoted text
  // without a key. In the printable copy the same two characters become two blanks.
  PUT(set->address, "RUA A, 1\r\nCENTRO");
  PUT(set->sintegraCnpj, "12345678000190");
  PUT(set->sintegraIe, "111222333");
  PUT(set->sintegraCompany, "LOJA EXEMPLO LTDA");
  PUT(set->sintegraStreet, "RUA A");
  PUT(set->sintegraNumber, "1");
  PUT(set->sintegraDistrict, "CENTRO");
  PUT(set->sintegraTown, "RECIFE");
  PUT(set->sintegraState, "PE");
  PUT(set->sintegraPostalCode, "50000-000");
  PUT(set->sintegraPhone, "8133334444");
  PUT(set->sintegraContact, "FULANO");
  PUT(set->receiptText, "OBRIGADO");
  PUT(set->chequePayee, "FULANO");
  PUT(set->chequeTown, "RECIFE");
  ChequeLayoutRecord& layout = set->chequeLayouts.records[0];
  layout.bank = 1;
  // The values run 10, 20 and so on up to 140, all different, so two swapped columns would show in
  // the written line.
  for (int k = 0; k < 14; ++k) layout.values[k] = static_cast<int16_t>(10 * (k + 1));
  layout.values[14] = 1;
  PUT(layout.name, "BANCO UM");
  layout.rank = ChequeLayoutTable::kParameterFileRank;
  // The record is filled in place instead of through an Add call, so the count has to be set by
  // hand.
  set->chequeLayouts.count = 1;
  set->userLogo.width = 8;
  set->userLogo.rowCount = 2;
  set->userLogo.rows[0][0] = 0xF0;
  set->userLogo.rows[1][0] = 0x0F;
  // The checksum is the sum of the row bytes, here 0xF0 + 0x0F = 0xFF. A file whose sum does not
  // agree loses its logo when it is read.
  set->userLogo.checksum = 0xFF;
  return set;
}

// Lines end in CR LF, and two blank lines follow each section. Empty values such as IM are still
// written, as "". The coding PERNAMBUCO is spread over ten lines, one letter for each digit from 0
// to 9. The logo header holds three 16-bit numbers, low byte first: 0800 is 8 dots, 0200 is 2 rows
// and FF00 is the checksum 0x00FF.
const char kKnownFile[] =
    "\r\n"
    "D U V R A\r\n"
    "CONFIGURAÇÃO DE PARÂMETROS DO ECF\r\n"
    "\r\n"
    "\r\n"
    "[USUÁRIO]\r\n"
    "   CNPJ: \"12.345.678/0001-90\"\r\n"
    "   IE: \"111.222.333\"\r\n"
    "   IM: \"\"\r\n"
    "   SÍMBOLO DA MOEDA: \"R$\"\r\n"
    "   CENTAVOS: HABILITADO\r\n"
    "\r\n\r\n"
    "[ALÍQÜOTAS]\r\n"
    "   T18,00\r\n"
    "   T5,00\r\n"
    "   S5,00\r\n"
    "\r\n\r\n"
    "[MEIOS DE PAGAMENTO]\r\n"
    "   \"DINHEIRO\"                    MOEDA\r\n"
    "   \"CARTAO\"                      TEF\r\n"
    "   \"VALE\"                        \r\n"
    "\r\n\r\n"
    "[OPERAÇÃO NÃO-FISCAL]\r\n"
    "   -\"SANGRIA\"\r\n"
    "   +\"SUPRIMENTO\"\r\n"
    "\r\n\r\n"
    "[RELATÓRIO GERENCIAL]\r\n"
    "   \"RELATORIO A\"\r\n"
    "\r\n\r\n"
    "[CODIFICAÇÃO DO GT]\r\n"
    "   0 = 'P'\r\n"
    "   1 = 'E'\r\n"
    "   2 = 'R'\r\n"
    "   3 = 'N'\r\n"
    "   4 = 'A'\r\n"
    "   5 = 'M'\r\n"
    "   6 = 'B'\r\n"
    "   7 = 'U'\r\n"
    "   8 = 'C'\r\n"
    "   9 = 'O'\r\n"
    "\r\n\r\n"
    "[OPÇÕES]\r\n"
    "   MOEDA/SINGULAR: \"REAL\"\r\n"
    "   MOEDA/PLURAL: \"REAIS\"\r\n"
    "   DESCONTO ISSQN: HABILITADO\r\n"
    "   CASA DECIMAL EXTRA: DESABILITADA\r\n"
    "   LIMITE CASAS DECIMAIS QUANTIDADE: 2\r\n"
    "   HABILITAR IMPRESSÃO DE CASAS DECIMAIS NÃO SIGNIFICATIVAS DA QUANTIDADE COMERCIALIZADA: SIM\r\n"
    "   HABILITAR IMPRESSÃO DE CASAS DECIMAIS NÃO SIGNIFICATIVAS DO VALOR UNITÁRIO: NÃO\r\n"
    "   LOJA: \"0001\"\r\n"
    "   LEGENDA C.N.P.J.: \"CNPJ\"\r\n"
    "   LEGENDA I.E.: \"IE\"\r\n"
    "   LEGENDA I.M.: \"IM\"\r\n"
    "   LOGOTIPO DE AUTENTICAÇÃO: FF00FF\r\n"
    "   IDENTIFICAÇÃO DO APLICATIVO EXTERNO: PDV 1.0\r\n"
    "\r\n\r\n"
    "[NÃO-TRIBUTADOS/TOTALIZADORES HABILITADOS]\r\n"
    "   SUBSTITUIÇÃO TRIBUTÁRIA/ICMS:    1    (1 A 3)\r\n"
    "   ISENTO/ICMS:                     2    (1 A 3)\r\n"
    "   NÃO-INCIDÊNCIA/ICMS:             3    (1 A 3)\r\n"
    "   SUBSTITUIÇÃO TRIBUTÁRIA/ISSQN:   1    (1 A 3)\r\n"
    "   ISENTO/ISSQN:                    2    (1 A 3)\r\n"
    "   NÃO-INCIDÊNCIA/ISSQN:            3    (1 A 3)\r\n"
    "\r\n\r\n"
    "[CLICHÊ]\r\n"
    "   RAZÃO SOCIAL: \"LOJA EXEMPLO\"\r\n"
    "   ENDEREÇO: \"RUA A, 1\"\r\n"
    "   \"CENTRO\"\r\n"
    "\r\n\r\n"
    "[SINTEGRA]\r\n"
    "   CNPJ: \"12345678000190\"\r\n"
    "   IE: \"111222333\"\r\n"
    "   IM: \"\"\r\n"
    "   RAZÃO SOCIAL: \"LOJA EXEMPLO LTDA\"\r\n"
    "   LOGRADOURO: \"RUA A\"\r\n"
    "   NUMERO: \"1\"\r\n"
    "   COMPLEMENTO: \"\"\r\n"
    "   BAIRRO: \"CENTRO\"\r\n"
    "   CIDADE: \"RECIFE\"\r\n"
    "   UF: \"PE\"\r\n"
    "   CEP: \"50000-000\"\r\n"
    "   TELEFONE: \"8133334444\r\n"
    "   FAX: \"\"\r\n"
    "   CONTATO: \"FULANO\"\r\n"
    "\r\n\r\n"
    "[INFORMAÇÃO SUPLEMENTAR/CUPOM FISCAL]\r\n"
    "\"OBRIGADO\"\r\n"
    "\r\n\r\n"
    "[CHEQUE]\r\n"
    "   FAVORECIDO: \"FULANO\"\r\n"
    "   MUNICÍPIO: \"RECIFE\"\r\n"
    "\r\n"
    "   1  ,   10,   20,   30,   40,   50,   60,   70,   80,   90,  100,  110,  120,  130,  140, 1, \"BANCO "
    "UM\"\r\n"
    "\r\n\r\n"
    "[LOGOTIPO DO USUÁRIO]\r\n"
    "   08000200FF00\r\n"
    "   F0\r\n"
    "   0F\r\n"
    "\r\n\r\n";

class ParameterFileTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return root.Path(name); }
  std::string Read(const std::string& path) const { return testlib::ReadWholeFile(path); }
  // Returns void because ASSERT_TRUE leaves the function with a plain return, which a function
  // with a result would not allow.
  void WriteFile(const std::string& path, const std::string& bytes) const {
    ASSERT_TRUE(testlib::WriteWholeFile(path, bytes));
  }
  // Reads a file made of the given text; the set read.
  std::unique_ptr<ParameterSet> ReadText(const std::string& text) {
    std::string path = Path("T.CFG");
    // EXPECT_TRUE is used in place of ASSERT_TRUE because this function returns a value; after a
    // failure it goes on and still hands back a set, so callers need no null test.
    EXPECT_TRUE(testlib::WriteWholeFile(path, text));
    std::unique_ptr<ParameterSet> set = NewSet();
    EXPECT_TRUE(ReadParameterFileText(set.get(), path.c_str()));
    return set;
  }

  testlib::TempRoot root;
};

TEST_F(ParameterFileTest, KnownSetIsWrittenByteForByte) {
  std::unique_ptr<ParameterSet> set = KnownSet();
  std::string path = Path("LOJA.CFG");
  ASSERT_TRUE(WriteParameterFileText(set.get(), path.c_str()));
  EXPECT_EQ(std::string(kKnownFile), Read(path));
  // The writer records the path in the set, which is where WriteOwnParameterFile later takes its
  // target from.
  EXPECT_STREQ(path.c_str(), set->fileName);
  // The write copy is gone; no backup for a file that did not exist.
  EXPECT_FALSE(platform::PathIsFile(Path("LOJA.TMP").c_str()));
  EXPECT_FALSE(platform::PathIsFile(Path("LOJA.~FG").c_str()));
}

TEST_F(ParameterFileTest, FileReadBackGivesTheSameSet) {
  std::unique_ptr<ParameterSet> written = KnownSet();
  std::string path = Path("LOJA.CFG");
  ASSERT_TRUE(WriteParameterFileText(written.get(), path.c_str()));
  std::unique_ptr<ParameterSet> read = NewSet();
  ASSERT_TRUE(ReadParameterFileText(read.get(), path.c_str()));

  // The parameters proper up to the printable cliché copy are the same, byte for byte.
  const size_t compared = offsetof(ParameterBlock, clichePrint);
  // The comparison stops before clichePrint because fields such as applicationId do not survive
  // the round trip. A field placed ahead of clichePrint must therefore come back from the file
  // exactly, unused bytes behind its text included.
  for (size_t i = 0; i < compared; ++i) {
    ASSERT_EQ(reinterpret_cast<const uint8_t*>(written.get())[i],
              reinterpret_cast<const uint8_t*>(read.get())[i])
        << "first difference at offset " << i;
  }
  // The printable copy holds the cliché lines without line breaks.
  EXPECT_STREQ("LOJA EXEMPLO", read->clichePrint);
  // The printable copy is laid out in slots of 71 bytes: the company name at 0, an empty line at
  // 71 and the address at 2 * 71 = 142.
  EXPECT_STREQ("", read->clichePrint + 71);
  EXPECT_STREQ("RUA A, 1  CENTRO", read->clichePrint + 142);
  EXPECT_STREQ("OBRIGADO", read->receiptText);
  EXPECT_STREQ("", read->voucherText);
  // Written unquoted, the application identification is not taken back.
  EXPECT_STREQ("", read->applicationId);
  EXPECT_STREQ(path.c_str(), read->fileName);
}

TEST_F(ParameterFileTest, SignsOtherThanMinusComeBackAsPlus) {
  std::unique_ptr<ParameterSet> set = NewSet();
  PUT(set->userCnpj, "1");
  // '&' is neither plus nor minus. The writer puts '+' in its place, so the original sign is
  // already lost in the file and the reader cannot restore it.
  set->nonFiscalTotalizers.Add("TROCO", '&');
  std::string path = Path("S.CFG");
  ASSERT_TRUE(WriteParameterFileText(set.get(), path.c_str()));
  EXPECT_NE(std::string::npos, Read(path).find("   +\"TROCO\"\r\n"));
  std::unique_ptr<ParameterSet> read = NewSet();
  ASSERT_TRUE(ReadParameterFileText(read.get(), path.c_str()));
  ASSERT_EQ(1, +read->nonFiscalTotalizers.count);
  EXPECT_EQ('+', +read->nonFiscalTotalizers.entries[0].sign);
  // A default set writes no table, cliché, supplementary or logo section.
  std::string text = Read(path);
  // The supplementary heading is searched for without its end, so a heading that merely begins
  // this way would be found too.
  for (const char* absent :
       {"[ALÍQÜOTAS]", "[MEIOS DE PAGAMENTO]", "[RELATÓRIO GERENCIAL]", "[CODIFICAÇÃO DO GT]", "[CLICHÊ]",
        "[INFORMAÇÃO SUPLEMENTAR", "[LOGOTIPO DO USUÁRIO]"}) {
    EXPECT_EQ(std::string::npos, text.find(absent)) << absent;
  }
}

TEST_F(ParameterFileTest, PaymentKindWords) {
  // The word after the name decides the kind, and an unknown word or none gives 0. DINHEIROCARTAO
  // counts as 1, like MOEDA, and CONTRA-VALE as 2, like TEF. A name without its closing quote is
  // still taken, but a line without quotes makes no entry, so eleven lines give ten methods.
  std::unique_ptr<ParameterSet> set = ReadText(
      "[MEIOS DE PAGAMENTO]\r\n"
      "\"A\" TEF\r\n"
      "\"B\" CCD\r\n"
      "\"C\" CARTÃO\r\n"
      "\"D\" TICKET\r\n"
      "\"E\" CHEQUE\r\n"
      "\"F\" DINHEIROCARTAO\r\n"
      "\"G\" CONTRA-VALE\r\n"
      "\"H\" OUTRO\r\n"
      "\"I\r\n"
      "SEM ASPAS\r\n"
      "\"J\" MOEDA\r\n");
  const struct {
    const char* name;
    uint8_t kind;
  } expected[] = {{"A", 2}, {"B", 2}, {"C", 2}, {"D", 3}, {"E", 4},
                  {"F", 1}, {"G", 2}, {"H", 0}, {"I", 0}, {"J", 1}};
  // Stops the test when entries are missing, so that the loop compares only methods that were
  // read.
  ASSERT_EQ(10, +set->paymentMethods.count);
  for (int i = 0; i < 10; ++i) {
    EXPECT_STREQ(expected[i].name, set->paymentMethods.entries[i].name);
    EXPECT_EQ(expected[i].kind, +set->paymentMethods.entries[i].kind) << expected[i].name;
  }
}

TEST_F(ParameterFileTest, GrandTotalCoding) {
  std::unique_ptr<ParameterSet> nine = ReadText(
      "[CODIFICAÇÃO DO GT]\r\n0 = 'A'\r\n1 = 'B'\r\n2 = 'C'\r\n3 = 'D'\r\n4 = 'E'\r\n5 = 'F'\r\n6 = 'G'\r\n"
      "7 = 'H'\r\n8 = 'I'\r\n");
  // One missing digit voids the whole coding: the nine letters that were read are not kept.
  EXPECT_STREQ("", nine->gtEncoding);
  std::unique_ptr<ParameterSet> ten = ReadText(
      "[CODIFICAÇÃO DO GT]\r\n9 = 'J'\r\n0 = 'A'\r\n1 = 'B'\r\n2 = 'C'\r\n3 = 'D'\r\n4 = 'E'\r\n5 = 'F'\r\n6 "
      "= 'G'\r\n"
      "7 = 'H'\r\n8 = 'I'\r\n");
  // The digit on each line gives the letter's position, so the line for 9 may come first.
  EXPECT_STREQ("ABCDEFGHIJ", ten->gtEncoding);
  std::unique_ptr<ParameterSet> none = ReadText("[USUÁRIO]\r\nCNPJ: \"1\"\r\n");
  // A missing section differs from an incomplete one: it gives PERNAMBUCO, not an empty coding.
  // This matters for files of a default set, which are written without the section.
  EXPECT_STREQ("PERNAMBUCO", none->gtEncoding);
  // A letter without its closing quote is not taken.
  std::unique_ptr<ParameterSet> open = ReadText(
      "[CODIFICAÇÃO DO GT]\r\n0 = 'A\r\n1 = 'B'\r\n2 = 'C'\r\n3 = 'D'\r\n4 = 'E'\r\n5 = 'F'\r\n6 = 'G'\r\n"
      "7 = 'H'\r\n8 = 'I'\r\n9 = 'J'\r\n");
  // The refused line for 0 leaves nine letters, so the result is the same as with a missing digit.
  EXPECT_STREQ("", open->gtEncoding);
}

TEST_F(ParameterFileTest, UserLogoHeaderBeyondTheLimitsClearsTheLogo) {
  struct Case {
    const char* name;
    // Apart from the wrong checksum, each bad section has a sum that agrees with its rows, so it
    // fails for the reason in its name alone. F10001000000 reads as 0x00F1 = 241 dots, 1 row and
    // sum 0, and its 62 zeros are 31 bytes. In the wrong-length case, FF00 is two bytes where 8
    // dots need one.
    std::string section;
    bool valid;
  } cases[] = {
      {"valid", "[LOGOTIPO DO USUÁRIO]\r\n08000200FF00\r\nF0\r\n0F\r\n", true},
      {"wrong checksum", "[LOGOTIPO DO USUÁRIO]\r\n08000200FE00\r\nF0\r\n0F\r\n", false},
      {"row missing", "[LOGOTIPO DO USUÁRIO]\r\n08000200F000\r\nF0\r\n", false},
      // 241 dots: rows of 31 bytes are never taken.
      {"width 241", "[LOGOTIPO DO USUÁRIO]\r\nF10001000000\r\n" + std::string(62, '0') + "\r\n", false},
      {"193 rows", "[LOGOTIPO DO USUÁRIO]\r\n0800C1000000\r\n", false},
      {"row of the wrong length", "[LOGOTIPO DO USUÁRIO]\r\n08000100FF00\r\nFF00\r\n", false},
      {"not hexadecimal", "[LOGOTIPO DO USUÁRIO]\r\n08000100FF00\r\nG0\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.section;
    if (std::string(c.name) == "193 rows") {
      // The rows hold only zeros, matching the checksum 0 in the header, so the count 0xC1 = 193
      // is the only thing wrong.
      for (int r = 0; r < 193; ++r) text += "00\r\n";
    }
    std::unique_ptr<ParameterSet> set = ReadText(text);
    if (c.valid) {
      EXPECT_EQ(8, +set->userLogo.width);
      EXPECT_EQ(2, +set->userLogo.rowCount);
      EXPECT_EQ(0xF0, +set->userLogo.rows[0][0]);
      EXPECT_EQ(0x0F, +set->userLogo.rows[1][0]);
      EXPECT_EQ(0xFF, +set->userLogo.checksum);
    } else {
      // A refused logo must leave nothing behind. With a row missing, the first row 0xF0 was in
      // order, yet it may not stay in the set.
      EXPECT_EQ(0, +set->userLogo.width);
      EXPECT_EQ(0, +set->userLogo.rowCount);
      EXPECT_EQ(0, +set->userLogo.checksum);
      EXPECT_EQ(0, +set->userLogo.rows[0][0]);
    }
  }
}

TEST_F(ParameterFileTest, BackupIsReadWhenTheFileIsMissing) {
  WriteFile(Path("B.~FG"), "[USUÁRIO]\r\nCNPJ: \"99\"\r\n");
  std::unique_ptr<ParameterSet> set = NewSet();
  // The backup has the same name with .~FG in place of .CFG, so asking for B.CFG finds the text
  // stored in B.~FG.
  ASSERT_TRUE(ReadParameterFileText(set.get(), Path("B.CFG").c_str()));
  EXPECT_STREQ("99", set->userCnpj);

  // Neither: false, the set cleared to its defaults, the name chosen kept.
  std::unique_ptr<ParameterSet> none = KnownSet();
  // The set starts out filled, which makes the clearing visible: its quantity decimals, for
  // example, go from 2 back to the default 3.
  EXPECT_FALSE(ReadParameterFileText(none.get(), Path("NONE.CFG").c_str()));
  EXPECT_STREQ("", none->userCnpj);
  EXPECT_EQ(0, +none->icmsRates.count);
  EXPECT_STREQ("R$", none->currencySymbol);
  EXPECT_STREQ("REAIS", none->currencyPlural);
  EXPECT_EQ(3, +none->quantityDecimals);
  EXPECT_STREQ("", none->receiptText);
  EXPECT_NE(std::string::npos, std::string(none->fileName).find("NONE.CFG"));
}

TEST_F(ParameterFileTest, WriterKeepsTheOldFileAsItsBackup) {
  std::string path = Path("W.CFG");
  std::unique_ptr<ParameterSet> first = NewSet();
  PUT(first->userCnpj, "111");
  ASSERT_TRUE(WriteParameterFileText(first.get(), path.c_str()));
  std::string firstText = Read(path);
  std::unique_ptr<ParameterSet> second = NewSet();
  PUT(second->userCnpj, "222");
  // WriteOwnParameterFile takes no path, so the set must carry the file's name before the call.
  PUT(second->fileName, path.c_str());
  ASSERT_TRUE(WriteOwnParameterFile(second.get()));
  EXPECT_EQ(firstText, Read(Path("W.~FG")));
  EXPECT_NE(std::string::npos, Read(path).find("CNPJ: \"222\""));
  EXPECT_FALSE(platform::PathIsFile(Path("W.TMP").c_str()));

  // A file that cannot be created: false, the file and its backup as they were.
  std::string backupText = Read(Path("W.~FG"));
  std::string fileText = Read(path);
  std::unique_ptr<ParameterSet> third = NewSet();
  // The folders in this path do not exist, so the file cannot be created.
  EXPECT_FALSE(WriteParameterFileText(third.get(), Path("missing\\dir\\X.CFG").c_str()));
  EXPECT_EQ(fileText, Read(path));
  EXPECT_EQ(backupText, Read(Path("W.~FG")));

  // Without ".CFG" the file is written directly.
  std::string plain = Path("PLAIN.TXT");
  ASSERT_TRUE(WriteParameterFileText(first.get(), plain.c_str()));
  // The file name does not enter the text, so the same set gives the same bytes under another
  // name.
  EXPECT_EQ(firstText, Read(plain));
}

TEST_F(ParameterFileTest, DefaultNameFromTheCnpjDigits) {
  std::unique_ptr<ParameterSet> set = NewSet();
  // Only the digits enter the default name: DV, then 1234567800019099, then .CFG. The punctuation
  // is dropped.
  PUT(set->userCnpj, "12.345.678/0001-9099");
  char name[600];
  std::string expected = platform::SystemDirectory() + "\\DV1234567800019099.CFG";
  ASSERT_TRUE(ParameterFilePath(set.get(), name, sizeof name));
  EXPECT_EQ(expected, std::string(name));
  // The buffer must hold 40 characters more than the system directory.
  EXPECT_FALSE(ParameterFilePath(set.get(), name, platform::SystemDirectory().size() + 39));
  EXPECT_TRUE(ParameterFilePath(set.get(), name, platform::SystemDirectory().size() + 40));
  PUT(set->userCnpj, "ABC");
  EXPECT_FALSE(ParameterFilePath(set.get(), name, sizeof name));
  // An empty or null path asks for the default name. The CNPJ "ABC" has no digits to build one
  // from, so both calls fail.
  EXPECT_FALSE(WriteParameterFileText(set.get(), ""));
  EXPECT_FALSE(ReadParameterFileText(set.get(), nullptr));

  // Written with the default name, then found again by it and by the bare file name.
  platform::DirectoryCreate(platform::WindowsDirectory().c_str());
  platform::DirectoryCreate(platform::SystemDirectory().c_str());
  PUT(set->userCnpj, "12.345.678/0001-9099");
  ASSERT_TRUE(WriteParameterFileText(set.get(), nullptr));
  EXPECT_EQ(expected, std::string(set->fileName));
  std::unique_ptr<ParameterSet> read = NewSet();
  // The bare digits lead to the same file name as the punctuated CNPJ. The reading then replaces
  // them with the text stored in the file.
  PUT(read->userCnpj, "1234567800019099");
  ASSERT_TRUE(ReadParameterFileText(read.get(), ""));
  EXPECT_STREQ("12.345.678/0001-9099", read->userCnpj);
  std::unique_ptr<ParameterSet> bare = NewSet();
  ASSERT_TRUE(ReadParameterFileText(bare.get(), "DV1234567800019099.CFG"));
  // The set receives the full path at which the file was found, not the bare name that was asked
  // for.
  EXPECT_EQ(expected, std::string(bare->fileName));
  // Removed so that later searches of the system directory do not find it.
  platform::FileDelete(expected.c_str());
}

TEST_F(ParameterFileTest, MissingFileIsLookedForBesideTheSystemAndTheProgram) {
  platform::DirectoryCreate(platform::WindowsDirectory().c_str());
  platform::DirectoryCreate(platform::SystemDirectory().c_str());
  std::string system = platform::SystemDirectory();
  std::string upper = system;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The sibling directory is made by cutting the last two characters, SYSTEM32 to SYSTEM, which
  // only makes sense if the path ends in that name. The upper-case copy makes the check
  // independent of case.
  ASSERT_EQ(upper.size() - 8, upper.rfind("SYSTEM32"));
  std::string sibling = system.substr(0, system.size() - 2);
  platform::DirectoryCreate(sibling.c_str());
  ASSERT_TRUE(testlib::WriteWholeFile(root.Path("pdv\\PDV.EXE"), "program"));
  platform::SetProgramPathForTests(root.Path("pdv\\PDV.EXE").c_str());
  // This must come after the program path is set, because the search beside the program relies on
  // it. The same pair of calls at the end of the test puts the state back.
  SetApplicationDirectory();

  const struct {
    const char* requested;
    std::string found;
  } cases[] = {
      {"INSYS.CFG", system + "\\INSYS.CFG"},
      {"INSIBLING.CFG", sibling + "\\INSIBLING.CFG"},
      {"INPDV.CFG", root.Path("pdv\\INPDV.CFG")},
  };
  // Each file exists in just one of the three places while it is looked for, and is deleted before
  // the next round, so a hit proves that this place was searched.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    ASSERT_TRUE(testlib::WriteWholeFile(c.found, "[USUÁRIO]\r\nCNPJ: \"7\"\r\n"));
    std::unique_ptr<ParameterSet> set = NewSet();
    ASSERT_TRUE(ReadParameterFileText(set.get(), c.requested));
    EXPECT_STREQ("7", set->userCnpj);
    EXPECT_EQ(c.found, std::string(set->fileName));
    platform::FileDelete(c.found.c_str());
  }
  // A name with a folder is also looked for in the system directory by its file name.
  ASSERT_TRUE(testlib::WriteWholeFile(system + "\\FOLDER.CFG", "[USUÁRIO]\r\nCNPJ: \"8\"\r\n"));
  std::unique_ptr<ParameterSet> set = NewSet();
  // The folder named here does not exist; only its last part, FOLDER.CFG, is used for the search
  // in the system directory.
  ASSERT_TRUE(ReadParameterFileText(set.get(), root.Path("nowhere\\FOLDER.CFG").c_str()));
  EXPECT_STREQ("8", set->userCnpj);
  platform::FileDelete((system + "\\FOLDER.CFG").c_str());
  platform::SetProgramPathForTests("");
  SetApplicationDirectory();
}

TEST_F(ParameterFileTest, PrintDecimalFlagsKeepTheirPlaces) {
  // The two keys are alike up to their last words, so a comparison of the beginning alone would
  // confuse them. The opposite values NÃO and SIM make such a mix-up visible.
  std::unique_ptr<ParameterSet> set = ReadText(
      "[OPÇÕES]\r\n"
      "HABILITAR IMPRESSÃO DE CASAS DECIMAIS NÃO SIGNIFICATIVAS DA QUANTIDADE COMERCIALIZADA: NÃO\r\n"
      "HABILITAR IMPRESSÃO DE CASAS DECIMAIS NÃO SIGNIFICATIVAS DO VALOR UNITÁRIO: SIM\r\n");
  EXPECT_EQ(0, +set->printQuantityDecimals);
  EXPECT_EQ(1, +set->printUnitPriceDecimals);
}

TEST_F(ParameterFileTest, ValuesOfTheWrongFormAreIgnored) {
  // A line this long must be passed over without disturbing the lines after it: the rates that
  // follow are still read.
  std::string longLine(10000, 'X');
  std::string manyRates = "[ALÍQÜOTAS]\r\n";
  // Gives T1,00 to T30,00 twice over, as i = 0 and i = 30 both yield T1,00. Sixty lines therefore
  // hold only thirty different rates.
  for (int i = 0; i < 60; ++i) manyRates += "T" + std::to_string(i % 30 + 1) + ",00\r\n";
  // All the bad values go into one file, so the checks also show that a refused line does not stop
  // the reading of later sections. The last piece is built with an explicit length of 7, because
  // its leading zero byte would otherwise end the string at once.
  std::string text =
      "; a comment\r\n"
      "[USUÁRIO]\r\n"
      "LOJA: \"12\"\r\n"  // a key of another section
      "CNPJ: \"" +
      std::string(300, '9') +
      "\"\r\n"
      "SÍMBOLO DA MOEDA: \"\"\r\n"
      "CENTAVOS: TALVEZ\r\n" +
      longLine + "\r\n" + manyRates +
      "TX\r\n"
      "S\r\n"
      "[OPÇÕES]\r\n"
      "MOEDA/SINGULAR: REAL\r\n"
      "LIMITE CASAS DECIMAIS QUANTIDADE: 7\r\n"
      "LOGOTIPO DE AUTENTICAÇÃO: F0G1\r\n"
      "LEGENDA I.E.: \"INSCRICAO ESTADUAL\"\r\n"
      "[NÃO-TRIBUTADOS/TOTALIZADORES HABILITADOS]\r\n"
      "ISENTO/ICMS: 9 (1 A 3)\r\n"
      "ISENTO/ISSQN: 3 (1 A 3)\r\n"
      "[CLICHÊ]\r\n"
      "\"SEM CHAVE\"\r\n"
      "RAZÃO SOCIAL: \"" +
      std::string(68, 'R') +
      "\"\r\n"
      "\"MAIS\"\r\n"
      "[CHEQUE]\r\n"
      "1, 2, 3\r\n"
      "0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 1, \"ZERO\"\r\n"
      "[SINTEGRA]\r\n"
      "UF: \"PERNAMBUCO\"\r\n"
      "[INFORMAÇÃO SUPLEMENTAR/CUPOM FISCAL]\r\n"
      "\"" +
      std::string(700, 'A') +
      "\"\r\n"
      "\"" +
      std::string(200, 'B') +
      "\"\r\n"
      "[]\r\n"
      "[\r\n"
      "\"unterminated\r\n" +
      std::string("\0\x01\xFF\"\"\r\n", 7);
  std::unique_ptr<ParameterSet> set = ReadText(text);
  // A key counts only within its own section: LOJA belongs to the options, so under the user
  // section it is ignored.
  EXPECT_STREQ("", set->shopNumber);
  // A quoted text that is too long is cut to its field, here from 300 digits to 20, whereas an
  // empty one, as for the currency symbol, leaves the default in place.
  EXPECT_EQ(std::string(20, '9'), set->userCnpj);
  EXPECT_STREQ("R$", set->currencySymbol);
  EXPECT_EQ(1, +set->centsFlag);
  EXPECT_EQ(30, +set->icmsRates.count);  // duplicates ignored
  EXPECT_EQ(0, +set->issRates.count);
  EXPECT_STREQ("REAL", set->currencySingular);
  // A number outside the accepted range is dropped, not moved to the nearest limit: 7 leaves the
  // default 3 here, and 9 leaves exemptIcms at 1.
  EXPECT_EQ(3, +set->quantityDecimals);
  // One character that is not hexadecimal voids the whole value; the valid F0 at its start is not
  // kept.
  EXPECT_STREQ("", set->authenticationLogo);
  // The cut falls after ten characters, so the blank between the two words stays at the end.
  EXPECT_STREQ("INSCRICAO ", set->ieLegend);
  EXPECT_EQ(1, +set->exemptIcms);
  EXPECT_EQ(3, +set->exemptIss);
  // The piece that no longer fits is dropped.
  EXPECT_EQ(std::string(68, 'R'), set->companyName);
  // Neither line makes a layout: the first stops after three numbers, and the second is complete
  // but has bank number 0.
  EXPECT_EQ(0, +set->chequeLayouts.count);
  EXPECT_STREQ("PE", set->sintegraState);
  // The second text of 200 letters is left out whole, not used to fill the remaining room.
  EXPECT_EQ(std::string(700, 'A'), set->receiptText);
}

TEST_F(ParameterFileTest, ExtractQuotedValue) {
  struct Case {
    const char* text;
    // The size counts the terminator: 4 leaves room for "ABC" out of "ABCDEF", and 1 gives an
    // empty string while the result is still true.
    int32_t size;
    // False means that the default was copied instead. That happens without an opening quote and
    // also for "", while a missing closing quote is accepted. With a second quote inside, the
    // value ends at the first one: "A"B" gives A.
    bool result;
    const char* value;
  } cases[] = {
      {"\"ABC\"", 10, true, "ABC"}, {"\"ABC", 10, true, "ABC"}, {"\"ABCDEF\"", 4, true, "ABC"},
      {"\"\"", 10, false, "DEF"},   {"ABC", 10, false, "DEF"},  {"", 10, false, "DEF"},
      {"\"A\"B\"", 10, true, "A"},  {"\"ABC\"", 1, true, ""},
  };
  for (const Case& c : cases) {
    char out[16];
    // The buffer starts without a zero byte, so the string comparison below works only if the
    // function writes its own terminator.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(c.result, ExtractQuotedValue(c.text, out, c.size, "DEF")) << c.text;
    EXPECT_STREQ(c.value, out) << c.text;
  }
}

}  // namespace
