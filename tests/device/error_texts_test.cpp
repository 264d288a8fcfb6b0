// Tests of the error texts: the tables transcribed byte for byte, ErrorText in each of its cases,
// and SetCommandError's synthetic refusal with its effects on the context and the device.
#include "device/error_texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol/command_base.h"

namespace {

// The codes 1 to 317 have only 216 rows, so 101 printer conditions carry no text of their own and
// depend on the assistance message that ErrorText builds. A row added to the table has to raise
// the count here as well.
TEST(ErrorTextTablesTest, CountsAndSampleRowsByteForByte) {
  EXPECT_EQ(318, kConditionCodeCount);
  EXPECT_EQ(216, kConditionTextCount);
  EXPECT_EQ(17, kLibraryCodeCount);
  // Comparing each row with the one before it proves the codes strictly ascending, which also
  // rules out a code listed twice. The loop starts at 1 because row 0 has no predecessor; its text
  // is covered by the sample row for code 1.
  for (int i = 1; i < kConditionTextCount; ++i) {
    EXPECT_LT(kConditionTexts[i - 1].code, kConditionTexts[i].code);
    EXPECT_NE('\0', kConditionTexts[i].text[0]);
  }
  EXPECT_EQ(1, kConditionTexts[0].code);
  EXPECT_EQ(317, kConditionTexts[kConditionTextCount - 1].code);

  ErrorTexts texts;
  struct Row {
    int16_t code;
    const char* text;
  };
  // The texts hold accented letters as single bytes, 0xE7 for a c with cedilla. A hex escape in
  // C++ swallows each hex digit after it, so a letter a to f or a digit behind an escape needs the
  // literal split: "\xE7" "a de" is two pieces, as "\xE7a" would be read as one escape.
  const Row rows[] = {
      {1, "H\xE1 outro documento em emiss\xE3o!"},
      {21, "Al\xEDq\xFCota n\xE3o programada!"},
      {92, "J\xE1 emitida a 2\xAA Via!"},
      {139,
       "Cabe\xE7"
       "a de t\xE9rmica levantada!"},
      {172,
       "Preechimento de cheque conclu\xED"
       "do!"},
      {252, "**LPT1: FALHA DE COMUNICACAO"},
      {276, "DATA ATUAL E' INFERIOR A DATA DE INICIO DA VALIDADE"},
      {297, "IE  NAO PROGRAMADA! (Desabilitada a programa\xE7\xE3o dos totalizadores de ICMS)"},
      {309, "ERRO - CARACTER CONTROLE  INVALIDO PROTOCOLO (SEQ)"},
      {317, "ERRO - RECIBO TRANSMISSAO (RTD) INVALIDO"},
      {400, "Erro ao abrir a porta de comunica\xE7\xE3o!"},
      {402, "N\xE3o houve retorno da impressora para o comando!"},
      {408, "Mem\xF3ria Insuficiente"},
      {409, "0"},
      {412, "Recebendo dados do ECF, aguarde..."},
      {414, "Fun\xE7\xE3o n\xE3o dispon\xEDvel!"},
      {416,
       "Grava\xE7\xE3o BLOQUEADA! entre em contato com o suporte t\xE9"
       "cnico Duvra!"},
  };
  for (const Row& r : rows) EXPECT_STREQ(r.text, texts.ErrorText(r.code)) << r.code;
}

TEST(ErrorTextTest, EachCaseOfTheLookup) {
  ErrorTexts texts;
  // Library codes, including the empty 413.
  EXPECT_STREQ("Gravando...", texts.ErrorText(407));
  EXPECT_STREQ("", texts.ErrorText(413));
  // Outside both tables.
  for (int16_t code : {318, 399, 417, 1000, -5, -1}) EXPECT_STREQ("", texts.ErrorText(code)) << code;
  // A condition text.
  EXPECT_STREQ("Sem papel!", texts.ErrorText(125));
  // No text of its own but a printer condition: the technical-assistance message.
  EXPECT_STREQ(
      "Chame a assist\xEAncia t\xE9"
      "cnica! (Cod. de defeito: 24)",
      texts.ErrorText(24));
  // A second code with three digits shows that the number is written as it is, without padding: 24
  // gives "24" and 190 gives "190".
  EXPECT_STREQ(
      "Chame a assist\xEAncia t\xE9"
      "cnica! (Cod. de defeito: 190)",
      texts.ErrorText(190));
  // The built message lands in errorTextBuffer, a member of the ErrorTexts object. The message of
  // 190 stood there a moment ago and that of 65 has now replaced it, so a caller who needs such a
  // text for longer has to copy it.
  EXPECT_STREQ(texts.errorTextBuffer, texts.ErrorText(65));
  // Neither: the empty text.
  EXPECT_STREQ("", texts.ErrorText(63));
  EXPECT_STREQ("", texts.ErrorText(0));
}

// The device side of a recorded error, as the device object gives it.
class FakeDevice : public ErrorReplyHost {
 public:
  // Both contexts start without a device behind them. ForwardingDevice below sets their device
  // member afterwards, for the test in which a context has to report its own error.
  FakeDevice() : linkA(nullptr, nullptr), linkB(nullptr, nullptr) {}
  bool IsPrinterConnected() const override { return connected; }
  const char* TextEncodingName() const override { return ""; }
  // The accessor is const in the interface but hands out a context that the error texts write to,
  // hence the const_cast. The same holds for LinkB.
  CommandBase* LinkA() const override { return const_cast<CommandBase*>(&linkA); }
  CommandBase* LinkB() const override { return const_cast<CommandBase*>(&linkB); }
  CommandBase* CurrentLink() const override { return current; }
  bool HasReplyHook() const override { return replyHook; }
  // The short name is copied into a std::string, which must not be given a null pointer, so a
  // command without a name has to arrive here as an empty text.
  void StoreRefusalReply(uint16_t command, const char* shortName, uint16_t code) override {
    ++stores;
    replyCommand = command;
    replyName = shortName;
    printerCode = code;
  }
  // The string is built from the given length and not up to a NUL, so a wrong length shows up when
  // the reply is compared with the expected bytes.
  void CallUserHook(const char* reply, int32_t length) override { hookReplies.emplace_back(reply, length); }

  CommandBase linkA;
  CommandBase linkB;
  // SetError takes no context of its own; in these tests it acts on this one, which is why its
  // effects are looked for on linkB.
  CommandBase* current = &linkB;
  bool connected = true;
  bool replyHook = true;
  int stores = 0;
  uint16_t replyCommand = 0;
  std::string replyName;
  uint16_t printerCode = 0;
  std::vector<std::string> hookReplies;
};

class SetCommandErrorTest : public ::testing::Test {
 protected:
  ErrorTexts texts;
  FakeDevice device;
};

std::string Reply(const CommandBase& link) {
  return std::string(link.replyText, std::strlen(link.replyText));
}

// The refusal for command 2 and code 408 is put together as '*', the command in two digits "02",
// '-', the code in four digits "0408", "AA" and five bytes 0x80: 15 bytes in all.
TEST_F(SetCommandErrorTest, SetErrorWritesTheSyntheticRefusal) {
  device.linkB.SetCommandStatus(2, 0, "*02|1|x");
  device.linkB.awaitingReply = 1;
  device.linkA.awaitingReply = 1;
  EXPECT_EQ(408, texts.SetError(device, 408, ""));
  const std::string expected = std::string("*02-0408AA") + "\x80\x80\x80\x80\x80";
  EXPECT_EQ(expected, Reply(device.linkB));
  // The unary plus makes a temporary value, so EXPECT_EQ does not have to bind a reference to the
  // member itself.
  EXPECT_EQ(408, +device.linkB.statusCode);
  EXPECT_STREQ("Mem\xF3ria Insuficiente", device.linkB.statusText);
  EXPECT_EQ(0, device.linkB.awaitingReply);
  EXPECT_EQ(1, device.linkB.errorRecorded);
  // The error was recorded on link B alone, yet link A stops waiting for a reply too.
  EXPECT_EQ(0, device.linkA.awaitingReply);
  // The device's reply fields and the user hook see a refusal of command 2.
  EXPECT_EQ(1, device.stores);
  EXPECT_EQ(2, device.replyCommand);
  EXPECT_EQ("Registrando Item em Cupom Fiscal", device.replyName);
  EXPECT_EQ(408, device.printerCode);
  ASSERT_EQ(1u, device.hookReplies.size());
  EXPECT_EQ(expected, device.hookReplies[0]);
}

TEST_F(SetCommandErrorTest, RefusalFormByContextState) {
  struct Case {
    const char* command;
    uint16_t number;
    int16_t code;
    bool connected;
    const char* head;
  };
  // The numbers are padded with zeros, command 9 to "09" and code 402 to "0402". Code 23 is a
  // printer condition and not a library code, and an empty command has no sequence character to
  // take over; it gets '*' as well.
  const Case cases[] = {
      {"\xA7"
       "09|x",
       9, 402, true,
       "\xA7"
       "09-0402AA"},                              // the sequence character of the command
      {"\x1B.01}", 2, 403, false, "*02-0403EA"},  // ESC is below blank: '*'; off line: 'E'
      {"", 0, 23, true, "*00-0023AA"},
  };
  for (const Case& c : cases) {
    device.connected = c.connected;
    device.linkB.SetCommandStatus(c.number, 0, c.command);
    texts.SetCommandError(device, &device.linkB, c.code, nullptr);
    EXPECT_EQ(std::string(c.head) + "\x80\x80\x80\x80\x80", Reply(device.linkB)) << c.head;
  }
}

// Zero means no error: the context goes on waiting for its reply, nothing is stored on the device,
// and the text passed along is dropped, so ErrorText(0) stays empty.
TEST_F(SetCommandErrorTest, CodeZeroChangesNothing) {
  device.linkB.SetCommandStatus(2, 0, "*02");
  device.linkB.awaitingReply = 1;
  EXPECT_EQ(0, texts.SetError(device, 0, "texto"));
  EXPECT_STREQ("", device.linkB.replyText);
  EXPECT_EQ(1, device.linkB.awaitingReply);
  EXPECT_EQ(0, device.stores);
  EXPECT_STREQ("", texts.ErrorText(0));
}

// Code 23 has a text in the table and code 24 has none; a custom text takes precedence in both
// cases. The two are recorded on different contexts, and each is still found by its code alone.
TEST_F(SetCommandErrorTest, CustomTextsAreKeptPerCode) {
  char first[] = "Primeiro texto";
  char second[] = "Segundo texto";
  texts.SetCommandError(device, &device.linkA, 23, first);
  texts.SetCommandError(device, &device.linkB, 24, second);
  std::strcpy(first, "xxxxxxxx");  // the callers' buffers are not kept
  std::strcpy(second, "yyyyyyyy");
  EXPECT_STREQ("Primeiro texto", texts.ErrorText(23));
  EXPECT_STREQ("Segundo texto", texts.ErrorText(24));
  EXPECT_STREQ("Primeiro texto", device.linkA.statusText);
  // A later text for the same code replaces the earlier one, from every context.
  texts.SetCommandError(device, &device.linkA, 23, "Terceiro");
  EXPECT_STREQ("Terceiro", texts.ErrorText(23));
  EXPECT_STREQ("Segundo texto", texts.ErrorText(24));
}

// Custom texts are taken for printer conditions only. 404 is a library code and keeps its table
// text, and 318, the first number past the conditions, stays without a text.
TEST_F(SetCommandErrorTest, TextsOfLibraryCodesAreNotStored) {
  texts.SetCommandError(device, &device.linkB, 404, "outro texto");
  EXPECT_STREQ("Arquivo n\xE3o encontrado!", texts.ErrorText(404));
  EXPECT_STREQ("Arquivo n\xE3o encontrado!", device.linkB.statusText);
  texts.SetCommandError(device, &device.linkB, 318, "outro texto");
  EXPECT_STREQ("", texts.ErrorText(318));
}

// Of the 1000 characters kCustomTextSize - 1 are kept, which leaves room for the closing NUL. The
// same cut text is found through the code and in the context.
TEST_F(SetCommandErrorTest, LongCustomTextsStayInsideTheirRoom) {
  const std::string longText(1000, 'z');
  texts.SetCommandError(device, &device.linkB, 23, longText.c_str());
  EXPECT_EQ(static_cast<size_t>(kCustomTextSize - 1), std::strlen(texts.ErrorText(23)));
  EXPECT_EQ(static_cast<size_t>(kCustomTextSize - 1), std::strlen(device.linkB.customErrorText));
  // The status text keeps what its 256 bytes hold.
  EXPECT_LT(std::strlen(device.linkB.statusText), sizeof(device.linkB.statusText));
  // Only the part that was kept is compared, so the check holds wherever exactly the status text
  // is cut.
  EXPECT_EQ(0, std::strncmp(device.linkB.statusText, longText.c_str(), std::strlen(device.linkB.statusText)));
}

// Without a reply hook the context still gets its status code, while the device's reply fields and
// the user hook are left alone.
TEST_F(SetCommandErrorTest, HooksAndReplyFieldsOnlyWithAReplyHook) {
  device.replyHook = false;
  device.linkB.SetCommandStatus(5, 0, "*05");
  texts.SetError(device, 402, "");
  EXPECT_EQ(0, device.stores);
  EXPECT_TRUE(device.hookReplies.empty());
  EXPECT_EQ(402, +device.linkB.statusCode);

  // On link A the reply fields are set but the user hook is not called.
  device.replyHook = true;
  device.linkA.SetCommandStatus(34, 0, "*34");
  texts.SetCommandError(device, &device.linkA, 402, "");
  EXPECT_EQ(1, device.stores);
  EXPECT_EQ("", device.replyName);  // command 34 has an empty short name
  EXPECT_TRUE(device.hookReplies.empty());
}

// A device whose contexts record their library codes through the error texts.
class ForwardingDevice : public FakeDevice, public CommandDevice {
 public:
  // The base class has built both contexts without a device, so they are pointed at this object
  // here; without that their errors could not come back to it.
  ForwardingDevice() {
    linkA.device = this;
    linkB.device = this;
  }
  // This closes the circle: a context given a library code calls its device, the device passes
  // itself to its error texts as the host, and these write the refusal into the context and the
  // reply fields of the same device.
  int16_t SetCommandError(CommandBase* context, int16_t code, const char* text) override {
    return texts.SetCommandError(*this, context, code, text);
  }
  ErrorTexts texts;
};

// No error function is called directly here. Code 414 goes into SetCommandStatus with command 10,
// and the context, its reply and the device's short name must all come out as after a recorded
// refusal. The command text is empty, so the reply starts with '*'.
TEST(CommandStatusErrorTest, AnUnofferedCommandReadsAsARefusal) {
  ForwardingDevice device;
  EXPECT_EQ(414, device.linkB.SetCommandStatus(10, 414, ""));
  EXPECT_STREQ("Fun\xE7\xE3o n\xE3o dispon\xEDvel!", device.linkB.statusText);
  EXPECT_EQ(std::string("*10-0414AA") + "\x80\x80\x80\x80\x80", Reply(device.linkB));
  EXPECT_EQ(1, device.linkB.errorRecorded);
  EXPECT_EQ(
      "Impress\xE3o de C\xF3"
      "digo de Barras",
      device.replyName);
}

// Both objects work with the same device and context, so link B still carries the other text.
// Custom texts belong to the ErrorTexts object that recorded them, and this one goes on giving the
// table text for 23.
TEST_F(SetCommandErrorTest, SeparateDevicesKeepSeparateTexts) {
  {
    ErrorTexts other;
    other.SetCommandError(device, &device.linkB, 23, "Texto do outro");
    EXPECT_STREQ("Texto do outro", other.ErrorText(23));
  }
  EXPECT_STREQ("Erro de Sintaxe!", texts.ErrorText(23));
}

}  // namespace
