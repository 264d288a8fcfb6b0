// The compatibility, barcode, MFD and table exports through the library's exported functions
// (loaded as a program loads it) against the emulated MFD printer on COM7: a receipt with an
// EAN-13 and a PDF417 barcode and the barcode settings at their offset of the document data, the
// cut switch, the cliché logo from a 1-bit and a 24-bit bitmap with the rows the printer takes,
// the authentication pattern from a small bitmap, bitmaps refused, the cliché texts and the
// miscellaneous parameters programmed and read back, the table erasures outside and inside the
// technical intervention, and a payment-form list with a long name.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "emulated_printer.h"
#include "platform/shared_library.h"
#include "testlib/control_client.h"

namespace {

using Text1 = int32_t(TEST_CALL*)(const char*);
using Text3 = int32_t(TEST_CALL*)(const char*, const char*, const char*);
using Text5 = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*);
using NoArgument = int32_t(TEST_CALL*)();
using Buffer = int32_t(TEST_CALL*)(char*);
using Integer = int32_t(TEST_CALL*)(int32_t);
using FiveIntegers = int32_t(TEST_CALL*)(int32_t, int32_t, int32_t, int32_t, int32_t);
using Pdf417 = int32_t(TEST_CALL*)(int32_t, int32_t, int32_t, int32_t, const char*);
using SellItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*, int32_t,
                                     const char*, const char*, const char*);
using IntegerOutput = int32_t(TEST_CALL*)(int32_t*);

using library_tests::Bodies;
using library_tests::ReadFile;
using library_tests::WithoutRegisterReads;

class CompatExportsTest : public library_tests::EmulatedPrinterSuite<CompatExportsTest> {
 protected:
  static void SetUpTestSuite() {
    if (!StartPrinter("veltecf-compat-exports-")) return;
    PlaceProgram();
    WriteProgramFile("VELTRANOX.INI", "[Sistema]\r\nLog=S\r\n");
    ClearApiLog();
    std::error_code ec;
    for (const char* stem : {"DUVRAD.", "DUVRAV.", "DUVRAZ."}) std::filesystem::remove(DataFile(stem), ec);
    // A printer with a cutter: its register R says so when the library connects.
    client_->Command("cutter yes");
    LoadLibrary();
    // The connection (with its own commands) before the tests, so that each test sees only the
    // commands of its own calls.
    auto flags = reinterpret_cast<IntegerOutput>(library_->Resolve("ECF_FlagsFiscais"));
    int32_t value = 0;
    if (flags != nullptr) flags(&value);
    client_->Command("wait-idle 2000");
  }

  static void TearDownTestSuite() { StopPrinter("KEEP_COMPAT_ROOT"); }

  static std::filesystem::path DataFile(const char* stem) {
    return std::filesystem::path(drive_) / "DUVRA" / (std::string(stem) + "EM010000000000000001.TXT");
  }
  static std::string DocumentBytes(size_t offset, size_t width) {
    const std::string data = ReadFile(DataFile("DUVRAD."));
    return data.size() == 4370 ? data.substr(offset, width) : "(size " + std::to_string(data.size()) + ")";
  }

  // A file of drive C as the test writes it, and its name as the library is given it.
  static std::string WriteDriveFile(const std::string& name, const std::string& bytes) {
    library_tests::WriteFile(std::filesystem::path(drive_) / name, bytes);
    return "C:\\" + name;
  }

  // The commands since the last clear-log, register reads left out.
  std::vector<std::string> Sent() { return WithoutRegisterReads(Bodies(client_->Command("commands"))); }

  // The value of a "key value" line of the printer's programming state.
  std::string Programming(const std::string& key) {
    for (const std::string& line : client_->Command("programming")) {
      if (line.compare(0, key.size() + 1, key + " ") == 0) return line.substr(key.size() + 1);
      if (line == key) return std::string();
    }
    return "(no " + key + ")";
  }
  std::vector<std::string> LogoRows() {
    std::vector<std::string> rows;
    for (const std::string& line : client_->Command("programming")) {
      if (line.compare(0, 8, "logorow ") == 0) rows.push_back(line.substr(8));
    }
    return rows;
  }
};

std::string Le32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
std::string Le16(uint16_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// A BMP file: the 14-byte file header, the 40-byte information header, the palette, then the
// rows as given (bottom row first, each already padded to four bytes).
std::string Bitmap(int32_t width, int32_t height, uint16_t bits, const std::string& palette,
                   const std::string& rows) {
  const uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size());
  std::string file = "BM" + Le32(offset + static_cast<uint32_t>(rows.size())) + Le32(0) + Le32(offset);
  file += Le32(40) + Le32(static_cast<uint32_t>(width)) + Le32(static_cast<uint32_t>(height)) + Le16(1) +
          Le16(bits) + Le32(0) + Le32(static_cast<uint32_t>(rows.size())) + Le32(2835) + Le32(2835) +
          Le32(0) + Le32(0);
  return file + palette + rows;
}

// Two palette entries (blue, green, red, reserved): black, then white.
const std::string kMonochromePalette("\x00\x00\x00\x00\xFF\xFF\xFF\x00", 8);

TEST_F(CompatExportsTest, AReceiptWithAnEan13AndAPdf417BarcodeFromTheStoredSettings) {
  auto configura = Function<FiveIntegers>("ECF_ConfiguraCodigoBarrasMFD");
  auto ean13 = Function<Text1>("ECF_CodigoBarrasEAN13MFD");
  auto pdf417 = Function<Pdf417>("ECF_CodigoBarrasPDF417MFD");
  auto code128 = Function<Text1>("ECF_CodigoBarrasCODE128MFD");
  auto abreCupom = Function<Text1>("ECF_AbreCupom");
  auto vendeItem = Function<SellItem>("ECF_VendeItem");
  auto cancelaCupom = Function<NoArgument>("ECF_CancelaCupom");

  // Stored unchanged: height 0, width 9, text position 1, font 0, margin 30 at offsets 815 to 834.
  EXPECT_EQ(1, configura(0, 9, 1, 0, 30));
  EXPECT_EQ(Le32(0) + Le32(9) + Le32(1) + Le32(0) + Le32(30), DocumentBytes(815, 20));

  client_->Command("clear-log");
  client_->Command("clear-paper");
  ASSERT_EQ(1, abreCupom(""));
  ASSERT_EQ(1, vendeItem("7891000100101", "ARROZ 5KG", "1800", "I", "1", 2, "1000", "", ""));
  EXPECT_EQ(1, ean13("7891234567895"));
  EXPECT_EQ(1, pdf417(11, 22, 33, 44, "PEDIDO 123"));
  // Code 128 is not offered: its line, -30, nothing sent.
  EXPECT_EQ(-30, code128("123"));
  // Into the printer's ranges: height 162 / 8 = 20, the width 9 out of range gives 3, the text
  // position 1, font 0 gives 10 (position letter 'P'), margin (30 - 23) / 6 = 1.
  std::vector<std::string> barcodes;
  for (const std::string& body : Sent()) {
    if (body.compare(0, 3, "10|") == 0) barcodes.push_back(body);
  }
  EXPECT_EQ((std::vector<std::string>{"10|C|7891234567895|1|20|3|1|P|1", "10|H|PEDIDO 123|1|20|3|1|P|1"}),
            barcodes);
  const std::vector<std::string> paper = client_->Command("paper");
  const std::string all = [&] {
    std::string text;
    for (const std::string& l : paper) text += l + "\n";
    return text;
  }();
  EXPECT_NE(std::string::npos, all.find("[CODIGO DE BARRAS EAN-13: 7891234567895]")) << all;
  EXPECT_NE(std::string::npos, all.find("[CODIGO DE BARRAS PDF417: PEDIDO 123]")) << all;
  const std::string log = ApiLog();
  EXPECT_NE(std::string::npos, log.find("função:  ECF_ConfiguraCodigoBarrasMFD(0x0,0x9,0x1,0x0,0x1E)"));
  EXPECT_NE(std::string::npos, log.find("função:  ECF_CodigoBarrasEAN13MFD(\"7891234567895\")"));
  EXPECT_NE(
      std::string::npos,
      log.find("função:  ECF_CodigoBarrasPDF417MFD(\"PEDIDO 123\""));  // a long line is written in pieces
  EXPECT_NE(std::string::npos, log.find("função:  ECF_CodigoBarrasCODE128MFD() - inválida no ECF"));
  EXPECT_EQ(1, cancelaCupom());
  // Back to the defaults for the other tests.
  EXPECT_EQ(1, configura(-1, -1, -1, -1, -1));
}

TEST_F(CompatExportsTest, TheCutSwitchSendsTheCutterCommandOnlyWhenCutting) {
  auto corte = Function<Integer>("ECF_AtivaDesativaCorteProximoMFD");
  client_->Command("clear-log");
  EXPECT_EQ(1, corte(0));   // no cut: nothing sent
  EXPECT_EQ(-2, corte(3));  // no such setting
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(1, corte(17));  // low four bits 1: cut, the printer has a cutter
  EXPECT_EQ(std::vector<std::string>{"62|0"}, Sent());
  EXPECT_EQ("0", Programming("cutter"));
}

TEST_F(CompatExportsTest, ClicheLogosFromAOneBitAndATwentyFourBitBitmap) {
  auto envia = Function<Text1>("ECF_EnviarLogotipoCliche");
  auto grava = Function<NoArgument>("ECF_GravarLogotipoCliche");
  auto exclui = Function<NoArgument>("ECF_ExcluirLogotipoCliche");

  // 16 x 2, one bit: bottom row FF 00, top row 0F F0 (a 0 bit is black); padded to four bytes.
  const std::string oneBit = WriteDriveFile(
      "logo1.bmp", Bitmap(16, 2, 1, kMonochromePalette, std::string("\xFF\x00\x00\x00\x0F\xF0\x00\x00", 8)));
  client_->Command("clear-log");
  EXPECT_EQ(1, envia(oneBit.c_str()));
  EXPECT_EQ(std::vector<std::string>{"59|16|2"}, Sent());
  // The rows the printer took, top row first, a set bit a dot.
  EXPECT_EQ((std::vector<std::string>{"F00F", "00FF"}), LogoRows());
  EXPECT_EQ("16x2", Programming("logo"));
  EXPECT_EQ(1, grava());
  EXPECT_EQ("16x2 stored", Programming("logo"));

  // 8 x 1, 24 bits: black, white, black, white, white, white, white, black.
  std::string pixels;
  for (char p : std::string("KWKWWWWK")) pixels += p == 'K' ? std::string(3, '\x00') : std::string(3, '\xFF');
  const std::string colour = WriteDriveFile("logo24.bmp", Bitmap(8, 1, 24, "", pixels));
  client_->Command("clear-log");
  EXPECT_EQ(1, envia(colour.c_str()));
  EXPECT_EQ(std::vector<std::string>{"59|8|1"}, Sent());
  EXPECT_EQ(std::vector<std::string>{"A1"}, LogoRows());
  // The printer waiting for the operator's confirmation (code 99) counts as stored.
  client_->Command("refuse 1 99 8080808080 60");
  EXPECT_EQ(1, grava());
  EXPECT_EQ(1, exclui());
  EXPECT_EQ("0x0", Programming("logo"));

  // Files the conversion refuses: -8, nothing sent.
  const std::string full =
      Bitmap(16, 2, 1, kMonochromePalette, std::string("\xFF\x00\x00\x00\x0F\xF0\x00\x00", 8));
  const std::string truncated = WriteDriveFile("truncated.bmp", full.substr(0, full.size() - 5));
  const std::string header = WriteDriveFile("header.bmp", "BM" + std::string(60, '\x01'));

  client_->Command("clear-log");
  for (const std::string& refused : {truncated, header, std::string("C:\\missing.bmp")}) {
    EXPECT_EQ(-8, envia(refused.c_str())) << refused;
  }
  EXPECT_TRUE(Sent().empty());
  EXPECT_NE(std::string::npos, ApiLog().find("ERRO - ARQUIVO BITMAP INVÁLIDO"));
}

TEST_F(CompatExportsTest, ASmallBitmapBecomesTheAuthenticationPattern) {
  auto autenticacao = Function<Text1>("ECF_EnviarLogotipoAutenticacao");
  // 8 x 8, one bit: the dark pixel of row r (from the top) in column r; rows stored bottom first.
  std::string rows;
  for (int r = 7; r >= 0; --r)
    rows += std::string(1, static_cast<char>(~(0x80 >> r) & 0xFF)) + std::string(3, '\0');
  const std::string path = WriteDriveFile("auth.bmp", Bitmap(8, 8, 1, kMonochromePalette, rows));
  client_->Command("clear-log");
  EXPECT_EQ(1, autenticacao(path.c_str()));
  EXPECT_TRUE(Sent().empty());
  // One byte per column, bit 7 - r for a dark pixel of row r from the top (the conversion's rule),
  // as hexadecimal text at offset 436 of the document data.
  EXPECT_EQ("8040201008040201" + std::string(284, '\0'), DocumentBytes(436, 300));
  // A file that is no bitmap leaves the pattern as it was.
  const std::string bad = WriteDriveFile("auth-bad.bmp", "not a bitmap");
  EXPECT_EQ(-8, autenticacao(bad.c_str()));
  EXPECT_EQ("8040201008040201", DocumentBytes(436, 16));
}

TEST_F(CompatExportsTest, ClicheTextsAndMiscellaneousParametersAreProgrammedAndReadBack) {
  auto cliche = Function<Text3>("ECF_ProgramarCliche");
  auto parametros = Function<Text5>("ECF_ProgramarParametrosDiversos");

  auto clicheProprietario = Function<Buffer>("ECF_ClicheProprietario");
  auto tipo = Function<Buffer>("ECF_RetornaTipoEcf");

  client_->Command("clear-log");
  EXPECT_EQ(1, cliche("LOJA TESTE LTDA", "LOJA TESTE", "RUA A 10"));
  EXPECT_EQ(-2, cliche("LOJA TESTE LTDA", nullptr, "RUA A 10"));
  // The texts laid out for the printer: SYN and the attribute 0x40 ('@') before each, a line feed
  // after it (the command log shows SYN as %16, LF as %0A). Only the shop given: the printer's options and
  // terminal again; the limit 7 sent as 3.
  EXPECT_EQ(1, parametros(nullptr, "0012", nullptr, "7", nullptr));
  EXPECT_EQ((std::vector<std::string>{"31|%16@LOJA TESTE LTDA%0A|%16@LOJA TESTE%0A|%16@RUA A 10%0A",
                                      "29|S|S|3|N|N", "30|0012|000|||"}),
            Sent());
  EXPECT_EQ("%16@LOJA TESTE LTDA%0A", Programming("company"));
  EXPECT_EQ("0012", Programming("shop"));

  char header[200] = {};
  EXPECT_EQ(1, clicheProprietario(header));
  EXPECT_EQ(0, std::string(header).find("LOJA TESTE LTDA")) << header;
  char kind[4] = {};
  EXPECT_EQ(1, tipo(kind));
  EXPECT_STREQ("1", kind);
}

TEST_F(CompatExportsTest, TablesAreErasedOnlyInTheTechnicalIntervention) {
  auto aliquotas = Function<NoArgument>("ECF_ApagaTabelaAliquotas");
  auto naoFiscais = Function<NoArgument>("ECF_ApagaTabelaNomesNaoFiscais");
  auto abreCupom = Function<Text1>("ECF_AbreCupom");
  auto cancelaCupom = Function<NoArgument>("ECF_CancelaCupom");
  auto flags = Function<IntegerOutput>("ECF_FlagsFiscais");

  client_->Command("clear-log");
  EXPECT_EQ(-10, aliquotas());
  ASSERT_EQ(1, abreCupom(""));
  client_->Command("intervention on");
  int32_t f = 0;
  flags(&f);
  EXPECT_EQ(-11, aliquotas());
  const std::vector<std::string> refusedSent = Sent();
  EXPECT_TRUE(std::none_of(refusedSent.begin(), refusedSent.end(),
                           [](const std::string& b) { return b.compare(0, 2, "32") == 0; }));
  EXPECT_EQ(1, cancelaCupom());
  client_->Command("clear-log");
  EXPECT_EQ(1, naoFiscais());
  EXPECT_EQ(std::vector<std::string>{"37"}, Sent());
  EXPECT_EQ("", Programming("nonfiscal"));
  const std::string log = ApiLog();
  EXPECT_NE(std::string::npos, log.find("ERRO:  CODIGO 1 - COMANDO INVÁLIDO - ECF não está em modo MIT"));
  EXPECT_NE(std::string::npos, log.find("ERRO:  CODIGO 7 - Cupom Fiscal aberto"));
  client_->Command("intervention off");
  flags(&f);
}

TEST_F(CompatExportsTest, APaymentFormWithALongNameIsProgrammedOnce) {
  auto formas = Function<Text1>("ECF_ProgramaFormasPagamento");
  client_->Command("clear-log");
  EXPECT_EQ(1, formas("CARTAOCREDITOVISA12"));
  const std::vector<std::string> sent = Sent();
  ASSERT_EQ(1u, sent.size());
  // The first 15 characters, with the card flag (2); the rest of the name is passed over.
  const std::string tail = "|2|CARTAOCREDITOVI";
  EXPECT_EQ(tail, sent[0].substr(sent[0].size() - tail.size())) << sent[0];
  EXPECT_EQ(std::string::npos, Programming("payments").find("SA12"));
}

}  // namespace
