// The MFD reply header: the valid range on a table of frames (each bound), the status bytes, the
// reply fields stored after each accepted frame, data blocks into a buffer and into a file with
// a repeated block dropped, and the hand-over of final replies to the waiting link with the
// document-station code.
#include "protocol/mfd_reply_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "protocol/command_base.h"
#include "support/file_stream.h"
#include "testlib/temp_root.h"

// Multi-byte fields of the stored records are packed: the checks read them as values (unary
// plus), never through a reference.
namespace {

constexpr const char* kIdle = "\x80\x80\x80\x80\x80";

std::string Frame(const char* head, const char* status = kIdle, const char* data = "") {
  return std::string(head) + status + data;
}

class FakeHost : public ReplyHeaderHost {
 public:
  const char* ErrorText(int16_t code) override {
    lastCode = code;
    switch (code) {
      case 0:
        return "";
      case 105:
        return "Inserir o cheque para o preenchimento.";
      case 125:
        return "Sem papel!";
      case 401:
      case 412:
        return "Recebendo dados do ECF, aguarde...";
      case 407:
        return "Gravando...";
      default:
        return "outro";
    }
  }
  const char* CodePage() override { return "ISO-8859-1"; }
  void InterruptCapture() override { ++interrupts; }
  void RefreshReplyDeadline() override { ++refreshes; }

  int lastCode = -1;
  int interrupts = 0;
  int refreshes = 0;
};

class ReplyHeaderTest : public ::testing::Test {
 protected:
  ReplyHeaderTest()
      : area(std::make_unique<DeviceStatusArea>()), printing(std::make_unique<PrintingRecord>()) {}

  bool Check(const std::string& reply) {
    length = static_cast<int32_t>(reply.size());
    return CheckReplyHeader(state, *area, *printing, host, reply.c_str(), length);
  }

  MfdReplyState state;
  std::unique_ptr<DeviceStatusArea> area;
  std::unique_ptr<PrintingRecord> printing;
  FakeHost host;
  int32_t length = 0;
};

struct RangeCase {
  const char* name;
  std::string reply;
  bool accepted;
};

TEST_F(ReplyHeaderTest, ValidRangeOnATableOfFrames) {
  const RangeCase cases[] = {
      {"notice equal to the lower bound", Frame("*00!0000AA"), true},
      {"notice with a last status byte below 0x80", Frame("*00!0000AA", "\x80\x80\x80\x80\x7F"), false},
      {"notice with a second status byte below 0x80", Frame("*00!0000AA", "\x80\x7F\x80\x80\x80"), false},
      {"notice above the lower bound at its first status byte", Frame("*00!0000AA", "\x81\x01\x01\x01\x01"),
       true},
      {"notice with a fiscal letter below 'A'", Frame("*00!0000@A"), false},
      {"notice with an open-document letter below 'A'", Frame("*00!0000A@"), false},
      {"notice of command 01 with a fiscal letter below 'A'", Frame("*01!0000@A"), true},
      {"accepted reply ends the comparison at its kind", Frame("*00+0000AA", "\x7F\x7F\x7F\x7F\x7F"), true},
      {"refusal equal to the upper bound", Frame("*99-9999ZZ", "\xFF\xFF\xFF\xFF\xFF"), true},
      {"refusal above the upper bound at its fiscal letter", Frame("*99-9999[A"), false},
      {"refusal above the upper bound at its open-document letter", Frame("*99-9999Z["), false},
      {"refusal of command 98 with letters above 'Z'", Frame("*98-9999[["), true},
      {"command with a letter for its second digit", Frame("*0X+0000AA"), false},
      {"command with a colon for its second digit", Frame("*0:!0000AA"), false},
      {"data block with a letter for its second digit", "*1A>Aabc", false},
      {"register reply with a letter for its second digit", "*3XA0004", false},
      {"data block needs no range", "*15>Atexto", true},
      {"register reply needs no range", "*34A0004dados", true},
      {"notice cut before its status bytes", "*00!0000AA", false},
      {"reply of four bytes", "*00!", false},
  };
  for (const RangeCase& c : cases) {
    state = MfdReplyState{};
    std::memset(area.get(), 0x55, sizeof(DeviceStatusArea));
    auto before = std::make_unique<DeviceStatusArea>(*area);
    EXPECT_EQ(Check(c.reply), c.accepted) << c.name;
    if (!c.accepted) {
      EXPECT_EQ(std::memcmp(before.get(), area.get(), sizeof(DeviceStatusArea)), 0)
          << c.name << ": a refused reply changes nothing";
    }
  }
}

TEST(ReplyHeaderRange, TheRangeIsTheSameForEveryKindOfReply) {
  EXPECT_TRUE(ReplyHeaderInRange(Frame("*00!0000AA").c_str(), 15));
  EXPECT_FALSE(ReplyHeaderInRange(Frame("*00!0000AA", "\x80\x80\x80\x80\x7F").c_str(), 15));
  EXPECT_TRUE(ReplyHeaderInRange(Frame("*99-9999ZZ", "\xFF\xFF\xFF\xFF\xFF").c_str(), 15));
  // A data block and a register reply of a command below 99 lie within the range too.
  EXPECT_TRUE(ReplyHeaderInRange("*15>Atexto", 10));
  EXPECT_TRUE(ReplyHeaderInRange("*34A0105", 8));
  EXPECT_FALSE(ReplyHeaderInRange("*99>A", 5));
  // Bytes past the given length count as 0.
  EXPECT_FALSE(ReplyHeaderInRange(Frame("*00!0000AA").c_str(), 14));
}

TEST(StatusBytes, EachFlagComesFromItsBit) {
  struct Case {
    uint8_t bytes[3];
    MfdStatusFlags expected;
  };
  const Case cases[] = {
      {{0x80, 0x80, 0x80}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // Bits 3, 4 and 7 of the first byte, bit 7 of the second and bits 0, 4..7 of the third are
      // not unpacked.
      {{0x98, 0x80, 0xF1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {{0xC5, 0xB9, 0x8A}, {1, 0, 1, 0, 1, 1, 0, 0, 1, 3, 1, 0, 1}},
      {{0xA2, 0xF6, 0x84}, {0, 1, 0, 1, 0, 0, 1, 1, 0, 7, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    MfdStatusFlags flags;
    std::memset(&flags, 0x77, sizeof flags);
    UnpackStatusBytes(c.bytes, &flags);
    EXPECT_EQ(std::memcmp(&flags, &c.expected, sizeof flags), 0)
        << std::hex << int(c.bytes[0]) << " " << int(c.bytes[1]) << " " << int(c.bytes[2]);
  }
}

TEST_F(ReplyHeaderTest, AnAcceptedReplyStoresItsFields) {
  // Fiscal state 'B' (1), a fiscal receipt open ('C'), cash drawer (flag 2) and flag 8 set,
  // document mode 3, flag 13.
  ASSERT_TRUE(
      Check(Frame("\xA1"
                  "02+0073BC",
                  "\x84\xB8\x88\x80\x80", "001|12,34")));
  EXPECT_EQ(std::string(area->ReplyText), Frame("\xA1"
                                                "02+0073BC",
                                                "\x84\xB8\x88\x80\x80", "001|12,34"));
  EXPECT_EQ(+area->ReplySign, '+');
  EXPECT_EQ(+area->ReplyCommand, 2);
  EXPECT_EQ(+area->PrinterCode, 73);
  EXPECT_STREQ(area->ReplyData(), "001|12,34");
  EXPECT_EQ(+area->FiscalState, 1);
  EXPECT_EQ(+area->OpenDocumentKind, 2);
  EXPECT_STREQ(area->OpenDocumentKindText, "Cupom Fiscal");
  EXPECT_STREQ(area->PrinterErrorText, "outro");
  EXPECT_EQ(host.lastCode, 73);
  EXPECT_EQ(+area->StatusFlags.flag2, 1);
  EXPECT_EQ(+area->StatusFlags.flag8, 1);
  EXPECT_EQ(+area->StatusFlags.flag13, 1);
  EXPECT_EQ(+area->StatusFlags.documentMode, 3);
  EXPECT_EQ(state.ErrorRow, FindLastPrinterError(73));
  EXPECT_EQ(length, 24);
}

TEST_F(ReplyHeaderTest, OpenDocumentKindsAndTheirNames) {
  struct Case {
    const char* head;
    uint16_t kind;
    const char* name;
  };
  const Case cases[] = {
      {"*07+0000AA", 0, ""},
      {"*07+0000AD", 3, "Comprovante de Opera\xE7\xE3o N\xE3o-Fiscal"},
      {"*07+0000AF", 5, "Redu\xE7\xE3o Z"},
      {"*07+0000AO", 14,
       "Comprovante Cr\xE9"
       "dito ou D\xE9"
       "bito"},
      {"*07+0000AP", 15, ""},
      {"*07+0000A@", 0, ""},
  };
  for (const Case& c : cases) {
    std::strcpy(area->OpenDocumentKindText, "antes");
    ASSERT_TRUE(Check(Frame(c.head))) << c.head;
    EXPECT_EQ(+area->OpenDocumentKind, c.kind) << c.head;
    EXPECT_EQ(std::string(area->OpenDocumentKindText), c.name) << c.head;
  }
}

TEST_F(ReplyHeaderTest, OpeningCommandsSetDocumentModeOne) {
  // Mode 5 in the status bytes (bits 4..6 of the second byte).
  const char* mode5 = "\x80\xD0\x80\x80\x80";
  ASSERT_TRUE(Check(Frame("*20+0000AD", mode5)));
  EXPECT_EQ(+area->StatusFlags.documentMode, 1);
  ASSERT_TRUE(Check(Frame("*01+0000AC", mode5)));
  EXPECT_EQ(+area->StatusFlags.documentMode, 1);
  ASSERT_TRUE(Check(Frame("*02+0000AC", mode5)));
  EXPECT_EQ(+area->StatusFlags.documentMode, 5);
  ASSERT_TRUE(Check(Frame("*20-0000AD", mode5)));
  EXPECT_EQ(+area->StatusFlags.documentMode, 5);
}

TEST_F(ReplyHeaderTest, StatusFlagsTwelveAndFiveGovernThePrintingCondition) {
  SetCondition(&printing->condition, 99, "anterior");
  // Flag 5 set, flag 12 clear: the condition stays.
  ASSERT_TRUE(Check(Frame("*14!0159AA", "\x80\x81\x80\x80\x80")));
  EXPECT_EQ(+printing->condition.code, 99);
  EXPECT_STREQ(printing->condition.text, "anterior");
  // Flag 12 set: the reply's code and its text.
  ASSERT_TRUE(Check(Frame("*14!0125AA", "\x80\x81\x84\x80\x80")));
  EXPECT_EQ(+printing->condition.code, 125);
  EXPECT_STREQ(printing->condition.text, "Sem papel!");
  // Flag 5 clear: the condition is cleared.
  ASSERT_TRUE(Check(Frame("*14+0000AA")));
  EXPECT_EQ(+printing->condition.code, 0);
  EXPECT_STREQ(printing->condition.text, "");
}

TEST_F(ReplyHeaderTest, DuplicatedCodeKeepsTheLastRow) {
  ASSERT_TRUE(Check(Frame("*15-0240AA")));
  ASSERT_NE(state.ErrorRow, nullptr);
  EXPECT_STREQ(state.ErrorRow->message, "MFD suja!");
  EXPECT_EQ(state.ErrorRow->group, 7);
  ASSERT_TRUE(Check(Frame("*15+0000AA")));
  EXPECT_EQ(state.ErrorRow, nullptr);
}

TEST_F(ReplyHeaderTest, RegisterRepliesHaveNoPrinterCode) {
  ASSERT_TRUE(Check(Frame("*15-0073AA")));
  ASSERT_TRUE(Check("*34A0004012003400001200"));
  EXPECT_EQ(+area->ReplySign, 'A');
  EXPECT_EQ(+area->ReplyCommand, 34);
  EXPECT_EQ(+area->PrinterCode, 0);
  EXPECT_STREQ(area->ReplyData(), "");
  EXPECT_STREQ(area->ReplyText, "*34A0004012003400001200");
  // A letter after 'S' leaves the last code standing.
  ASSERT_TRUE(Check(Frame("*15-0073AA")));
  ASSERT_TRUE(Check("*34U0004123456"));
  EXPECT_EQ(+area->PrinterCode, 73);
}

TEST_F(ReplyHeaderTest, ALongReplyIsCutToTheReplyText) {
  const std::string reply = Frame("*19+0000AA", kIdle, std::string(2500, 'x').c_str());
  ASSERT_TRUE(Check(reply));
  EXPECT_EQ(std::strlen(area->ReplyText), 1999u);
  EXPECT_EQ(std::string(area->ReplyText), reply.substr(0, 1999));
  EXPECT_EQ(std::strlen(area->ReplyData()), 1999u - 15u);
}

TEST_F(ReplyHeaderTest, DataBlocksGoIntoTheReadingBufferOnce) {
  char buffer[32] = {};
  state.readingBuffer = {buffer, sizeof buffer, 0};
  ASSERT_TRUE(Check("*15>Aabc"));
  EXPECT_EQ(+area->PrinterCode, 412);
  EXPECT_STREQ(area->PrinterErrorText, "Recebendo dados do ECF, aguarde...");
  ASSERT_TRUE(Check("*15>Bdefg"));
  EXPECT_EQ(length, 9);
  // The same block again: dropped, and the reply area keeps the last block.
  EXPECT_FALSE(Check("*15>Bdefg"));
  EXPECT_STREQ(area->ReplyText, "*15>Bdefg");
  ASSERT_TRUE(Check("*15>Chi"));
  EXPECT_STREQ(buffer, "abcdefghi");
  EXPECT_EQ(state.readingBuffer.position, 9u);
  EXPECT_EQ(+area->ReplySign, '>');
  EXPECT_EQ(+area->ReplyCommand, 15);
  EXPECT_STREQ(area->ReplyData(), "hi");
  EXPECT_STREQ(area->ReplyText, "*15>Chi");
  EXPECT_EQ(state.LastBlockChar, 'C');
  EXPECT_EQ(host.refreshes, 3);
  EXPECT_EQ(host.interrupts, 0);
  // After a reset of the link state the same character is accepted again.
  state.LastBlockChar = -1;
  EXPECT_TRUE(Check("*15>Cjk"));
  EXPECT_STREQ(buffer, "abcdefghijk");
}

TEST_F(ReplyHeaderTest, AFullReadingBufferInterruptsTheCapture) {
  char buffer[9] = {};
  std::memset(buffer, '.', 8);
  state.readingBuffer = {buffer, 8, 0};
  // 0 + 8 is not below the capacity 8: the block would leave no room for the NUL.
  ASSERT_TRUE(Check("*15>A12345678"));
  EXPECT_EQ(host.interrupts, 1);
  EXPECT_EQ(state.readingBuffer.capacity, 0u);
  EXPECT_EQ(std::string(buffer), "........");
  EXPECT_EQ(+area->PrinterCode, 412);
  ASSERT_TRUE(Check("*15>Bx"));
  EXPECT_EQ(std::string(buffer), "........");
}

TEST_F(ReplyHeaderTest, DataBlocksGoIntoTheReadingFile) {
  testlib::TempRoot root;
  const std::string path = root.Path("LEITURA.TXT");
  FileStream file;
  ASSERT_GE(file.Create(path.c_str()), 0);
  state.readingFile = &file;
  ASSERT_TRUE(Check("*19>1linha 1\r\n"));
  EXPECT_EQ(+area->PrinterCode, 407);
  EXPECT_STREQ(area->PrinterErrorText, "Gravando...");
  EXPECT_FALSE(Check("*19>1linha 1\r\n"));
  ASSERT_TRUE(Check("*19>2linha 2\r\n"));
  file.Close();
  EXPECT_EQ(testlib::ReadWholeFile(path), "linha 1\r\nlinha 2\r\n");
  // A closed file takes nothing: the block is only received.
  ASSERT_TRUE(Check("*19>3linha 3\r\n"));
  EXPECT_EQ(+area->PrinterCode, 401);
  EXPECT_EQ(testlib::ReadWholeFile(path), "linha 1\r\nlinha 2\r\n");
}

// ---- Matching a final reply to the link that waits for it ----

class MatchTest : public ::testing::Test {
 protected:
  MatchTest() : link(std::make_unique<CommandBase>(nullptr, nullptr)) {
    DocumentStationCode = 0;
    Await(0xA1, 2);
  }

  void Await(uint16_t sequence, uint16_t command) {
    link->sent = 1;
    link->awaitingReply = 1;
    link->expectedSequence = sequence;
    link->pendingCommand = command;
  }

  bool Match(const std::string& reply) {
    return MatchPendingReply(link.get(), reply.c_str(), static_cast<int32_t>(reply.size()), host,
                             &lastSequence);
  }

  std::unique_ptr<CommandBase> link;
  FakeHost host;
  uint16_t lastSequence = 0;
};

TEST_F(MatchTest, TheWaitingLinkTakesItsReply) {
  const std::string reply = Frame(
      "\xA1"
      "02+0000CC",
      "\x80\xA0\x80\x80\x80", "001");
  ASSERT_TRUE(Match(reply));
  EXPECT_EQ(std::string(link->replyText), reply);
  EXPECT_STREQ(link->replyFields, "001");
  EXPECT_EQ(+link->statusCode, 0);
  EXPECT_STREQ(link->statusText, "");
  EXPECT_EQ(+link->secondaryCode, 2);
  EXPECT_STREQ(link->secondaryText, "Cupom Fiscal");
  EXPECT_EQ(+link->replyWord, 2);
  EXPECT_EQ(+link->statusFlags.documentMode, 2);
  EXPECT_EQ(+link->awaitingReply, 0);
  EXPECT_EQ(+link->expectedSequence, 0xFFFF);
  EXPECT_EQ(lastSequence, 0xA1);
  // Answered: the same reply again finds no waiting link.
  EXPECT_FALSE(Match(reply));
}

TEST_F(MatchTest, ARefusalCarriesItsCodeAndText) {
  Await(0xA2, 14);
  ASSERT_TRUE(
      Match(Frame("\xA2"
                  "14-0105AA")));
  EXPECT_EQ(+link->statusCode, 105);
  EXPECT_STREQ(link->statusText, "Inserir o cheque para o preenchimento.");
  EXPECT_EQ(+link->awaitingReply, 0);
}

TEST_F(MatchTest, AnOpeningReplySetsTheLinksDocumentMode) {
  Await(0xA3, 20);
  ASSERT_TRUE(
      Match(Frame("\xA3"
                  "20+0000AD",
                  "\x80\xF0\x80\x80\x80")));
  EXPECT_EQ(+link->statusFlags.documentMode, 1);
}

TEST_F(MatchTest, OtherRepliesLeaveTheLinkWaiting) {
  struct Case {
    const char* name;
    std::string reply;
  };
  const Case cases[] = {
      {"another sequence character", Frame("\xA2"
                                           "02+0000AA")},
      {"another command", Frame("\xA1"
                                "03+0000AA")},
      {"a notice", Frame("\xA1"
                         "02!0000AA")},
      {"a data block",
       "\xA1"
       "02>Atexto"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Match(c.reply)) << c.name;
    EXPECT_EQ(+link->awaitingReply, 1) << c.name;
    EXPECT_EQ(+link->expectedSequence, 0xA1) << c.name;
  }
  Await(0xA1, 99);
  EXPECT_FALSE(
      Match(Frame("\xA1"
                  "99-9999[A")))
      << "a refusal above the upper bound";
  EXPECT_EQ(+link->awaitingReply, 1);
  Await(0xA1, 2);
  link->sent = 0;
  EXPECT_FALSE(
      Match(Frame("\xA1"
                  "02+0000AA")))
      << "a link that sent nothing";
  EXPECT_FALSE(MatchPendingReply(nullptr,
                                 Frame("\xA1"
                                       "02+0000AA")
                                     .c_str(),
                                 15, host, nullptr));
}

TEST_F(MatchTest, OnlyStationNoticesSetTheDocumentStationCode) {
  struct Step {
    std::string reply;
    uint32_t expected;
  };
  const Step steps[] = {
      {Frame("*14!0105AA"), 105},  // a notice of the cheque filling
      {Frame("*14+0000AA"), 105},  // the cheque command's own acceptance keeps it
      {Frame("*09+0000AA"), 105},  // as does the authentication's
      {"*34A0004", 105},           // a register reply
      {"*34A0207dados", 105},      // a register reply whose mask reads like a code
      {"*15>0172 texto", 105},     // a data block whose first bytes read like one
      {Frame("*00+0000AA"), 105},  // command 00
      {Frame("*02+0000AA"), 0},    // any other accepted command clears it
      {Frame("*09-0207AA"), 207},  // a refusal with a station code
      {Frame("*09\x1F"
             "0206AA"),
       207},  // a kind below the range: ignored
      {Frame("*14!0159AA"), 159},
      {Frame("*46-0073AA"), 159},  // a refusal without a station code keeps it
  };
  for (const Step& s : steps) {
    MatchPendingReply(nullptr, s.reply.c_str(), static_cast<int32_t>(s.reply.size()), host, nullptr);
    EXPECT_EQ(DocumentStationCode, s.expected) << s.reply.substr(0, 8);
  }
}

}  // namespace
