// Tests of the command context: its stored layout, construction, starting a command with the
// table's names and a library code, and the re-arming of the link deadline.
#include "protocol/command_base.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "settings/settings.h"
#include "testlib/settings_scope.h"

namespace {

// Records what the context asks of the device and answers as the device's error recording
// does for the status code.
class RecordingDevice : public CommandDevice {
 public:
  // Stores the code as the context's status and returns it unchanged. The text is copied into a
  // std::string, so it must not be null.
  int16_t SetCommandError(CommandBase* context, int16_t code, const char* text) override {
    calls.push_back({context, code, text});
    context->statusCode = static_cast<uint16_t>(code);
    return code;
  }
  struct Call {
    CommandBase* context;
    int16_t code;
    std::string text;
  };
  std::vector<Call> calls;
};

class CommandBaseTest : public ::testing::Test {
 protected:
  // Declared before the context, which is given its address: members are destroyed in reverse
  // order, so the device outlives the context.
  RecordingDevice device;
  CommandBase context{nullptr, &device};
};

// Gives the fields distinct values, copies the stored record out as bytes and reads them back at
// fixed offsets. Moving, resizing or reordering a stored field shifts the ones after it and fails
// here.
TEST_F(CommandBaseTest, StoredFieldsSitAtTheirPositions) {
  context.commandNumber = 0x1234;
  std::strcpy(context.commandText, "*02|x");
  std::strcpy(context.replyText, "*02+0000");
  context.pendingCommand = 0x0203;
  std::strcpy(context.shortName, "Nome");
  context.commandCounter = -2;
  context.awaitingReply = 1;
  context.sent = 1;
  context.errorRecorded = 1;
  context.statusCode = 408;
  std::strcpy(context.statusText, "Mem");
  context.secondaryCode = 0x0506;
  std::strcpy(context.secondaryText, "Sec");
  context.replyWord = 0xBEEF;
  context.statusFlags.flag0 = 7;
  context.statusFlags.documentMode = 0x0304;
  context.statusFlags.flag13 = 9;

  std::vector<uint8_t> bytes(kCommandContextRecordSize);
  std::memcpy(bytes.data(), &context.StoredRecord(), bytes.size());
  // Joins two bytes, low byte first. Going byte by byte also works at odd offsets such as 1207 and
  // 3481, where a direct 16-bit read would be unaligned.
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); };
  auto text = [&](size_t at) { return std::string(reinterpret_cast<const char*>(&bytes[at])); };
  EXPECT_EQ(0x1234, u16(0));
  EXPECT_EQ(0u, static_cast<uint32_t>(u16(2) | u16(4) << 16));  // pointer slots hold 0
  EXPECT_EQ("*02|x", text(6));
  EXPECT_EQ(0, u16(1207));
  // The command text begins at 6 and the slot after it at 1207, which leaves 1201 bytes for the
  // text; the slot takes the next four, so the reply text begins at 1211.
  EXPECT_EQ("*02+0000", text(1211));
  EXPECT_EQ(0, u16(3212));
  EXPECT_EQ(0x0203, u16(3216));
  EXPECT_EQ("Nome", text(3218));
  // The counter is 32 bits wide, low byte first: -2 is 0xFFFFFFFE, stored as FE FF FF FF. The end
  // of the range, 3478, is not included.
  EXPECT_EQ((std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}), std::vector<uint8_t>(&bytes[3474], &bytes[3478]));
  EXPECT_EQ(1, bytes[3478]);
  EXPECT_EQ(1, bytes[3479]);
  EXPECT_EQ(1, bytes[3480]);
  EXPECT_EQ(408, u16(3481));
  EXPECT_EQ("Mem", text(3483));
  EXPECT_EQ(0x0506, u16(3739));
  EXPECT_EQ("Sec", text(3741));
  EXPECT_EQ(0xBEEF, u16(3997));
  EXPECT_EQ(7, bytes[3999]);
  // The flags begin at 3999, so documentMode stands at 4008 and flag13 at 4012. The 20 bytes from
  // 4013 to 4032 must be zero.
  EXPECT_EQ(0x0304, u16(3999 + 9));
  EXPECT_EQ(9, bytes[3999 + 13]);
  for (size_t i = 4013; i < 4033; ++i) EXPECT_EQ(0, bytes[i]) << i;
}

TEST_F(CommandBaseTest, FreshContextWaitsWithTheDefaultTimeout) {
  EXPECT_EQ(static_cast<uint32_t>(Settings().link.defaultReplyTimeout), context.nextReplyTimeout);
  EXPECT_EQ(static_cast<uint32_t>(Settings().link.defaultReplyTimeout), context.defaultReplyTimeout);
  EXPECT_EQ(1, context.expectReply);
  EXPECT_STREQ("", context.commandText);
  EXPECT_STREQ("", context.title);
  EXPECT_STREQ("", context.shortName);
  // Compares addresses, not texts: in a fresh context fields points at the start of its own
  // command text.
  EXPECT_EQ(context.commandText, context.fields);
  // The unary plus hands the macro a copy of the value; the macro takes its arguments by
  // reference, and this field stands at an odd offset in the record.
  EXPECT_EQ(0, +context.statusCode);
  EXPECT_GT(context.linkDeadline.Remaining(), 0u);
}

TEST_F(CommandBaseTest, FreshContextTakesAChangedDefaultTimeout) {
  testlib::SettingsScope settings;
  Settings().link.defaultReplyTimeout = 25000;
  // The time-out is read when a context is built, so the change needs a new context; the fixture's
  // own was built before it.
  CommandBase other(nullptr, &device);
  EXPECT_EQ(25000u, other.nextReplyTimeout);
  EXPECT_EQ(25000u, other.defaultReplyTimeout);
}

TEST_F(CommandBaseTest, StartingACommandTakesItsNames) {
  // A reply and a status left by an earlier command, to show that starting a new one clears both.
  std::strcpy(context.replyText, "old reply");
  context.statusCode = 12;
  // The literal is split after \xA5 because a hexadecimal escape takes in all hexadecimal digits
  // that follow, here the 0 and the 2.
  EXPECT_EQ(0, context.SetCommandStatus(2, 0,
                                        "\xA5"
                                        "02|1|abc"));
  EXPECT_STREQ(
      "\xA5"
      "02|1|abc",
      context.commandText);
  EXPECT_STREQ("", context.replyText);
  EXPECT_EQ(0xA5, context.expectedSequence);  // the first byte, unsigned
  EXPECT_EQ(2, +context.pendingCommand);
  EXPECT_EQ(2, +context.commandNumber);
  // fields skips the sequence byte and the two digits of the command number, three bytes in all,
  // and points at the first separator.
  EXPECT_STREQ("|1|abc", context.fields);
  EXPECT_STREQ("Registrar Item em Cupom Fiscal", context.title);
  EXPECT_STREQ("Registrando Item em Cupom Fiscal", context.shortName);
  EXPECT_EQ(1, context.sent);
  EXPECT_EQ(0, +context.statusCode);
  EXPECT_TRUE(device.calls.empty());
}

TEST_F(CommandBaseTest, NumbersWithoutATitleGiveEmptyNames) {
  struct Case {
    uint16_t n;
    const char* shortName;
  };
  // Three kinds of number give an empty title: rows whose title is empty (0, 48, 57, 63), row 70,
  // which has no texts, and numbers past the table, up to -1 taken as 65535. The context holds
  // empty strings for them all, even where the table lookup gives null.
  const Case cases[] = {{0, ""},
                        {48, "Procedimento interno"},
                        {57,
                         "Interven\xE7\xE3o T\xE9"
                         "cnica"},
                        {63, "Recupera\xE7\xE3o da MF (Instala\xE7\xE3o do 2\xBA ber\xE7o)"},
                        {70, ""},
                        {71, ""},
                        {300, ""},
                        {static_cast<uint16_t>(-1), ""}};
  for (const Case& c : cases) {
    context.SetCommandStatus(1, 0, "*01");  // names of an earlier command must not stay
    context.SetCommandStatus(c.n, 0, "*xx");
    EXPECT_STREQ("", context.title) << c.n;
    EXPECT_STREQ(c.shortName, context.shortName) << c.n;
  }
}

TEST_F(CommandBaseTest, ANonZeroCodeIsRecordedAsALibraryError) {
  EXPECT_EQ(414, context.SetCommandStatus(10, 414, "*10"));
  ASSERT_EQ(1u, device.calls.size());
  EXPECT_EQ(&context, device.calls[0].context);
  EXPECT_EQ(414, device.calls[0].code);
  EXPECT_EQ("", device.calls[0].text);
  // Only the low 16 bits of the code count.
  EXPECT_EQ(0, context.SetCommandStatus(10, 0x10000, "*10"));
  // 0x10000 has 16 zero low bits, so it counts as success: the result is 0 and the device is not
  // called a second time.
  EXPECT_EQ(1u, device.calls.size());
}

TEST(CommandBaseAloneTest, WithoutADeviceTheCodeStillReachesTheCaller) {
  // With no device to record the error, the context itself marks it as recorded and stops awaiting
  // a reply, and the caller still gets the code.
  CommandBase context(nullptr, nullptr);
  context.awaitingReply = 1;
  EXPECT_EQ(402, context.SetCommandStatus(7, 402, "*07"));
  EXPECT_EQ(1, context.errorRecorded);
  EXPECT_EQ(0, context.awaitingReply);
}

TEST_F(CommandBaseTest, ALongCommandTextIsCutAtItsRoom) {
  std::string longText(1500, 'x');
  context.SetCommandStatus(25, 0, longText.c_str());
  EXPECT_EQ(static_cast<size_t>(kCommandTextMax), std::strlen(context.commandText));
  // A null text counts as an empty one. The expected sequence is then 0, the terminator that
  // stands as first byte.
  context.SetCommandStatus(25, 0, nullptr);
  EXPECT_STREQ("", context.commandText);
  EXPECT_EQ(0, context.expectedSequence);
}

TEST_F(CommandBaseTest, RefreshDeadlineRestartsOnlyWhatRunsShort) {
  context.activeReplyTimeout = 20000;
  context.sent = 1;
  context.awaitingReply = 1;

  context.linkDeadline.Start(6000);
  // About 6000 ms remain, more than the 5000 asked for, so the deadline is left alone. With 4000
  // left, below, it restarts at the active 20000, which the limit of 6000 tells apart from both
  // starting values.
  context.RefreshDeadline(5000);
  EXPECT_LE(context.linkDeadline.Remaining(), 6000u);  // untouched

  context.linkDeadline.Start(4000);
  context.RefreshDeadline(5000);
  EXPECT_GT(context.linkDeadline.Remaining(), 6000u);  // restarted with the active time-out

  context.linkDeadline.Start(6000);
  context.RefreshDeadline(0);
  EXPECT_GT(context.linkDeadline.Remaining(), 6000u);  // 0 restarts whenever a reply is awaited
}

TEST_F(CommandBaseTest, RefreshDeadlineNeedsASentCommandAwaitingItsReply) {
  context.activeReplyTimeout = 20000;
  // The values 0, 1 and 2 give neither flag, sent alone and awaiting alone. The value 3 would set
  // both, the one case in which a restart is due, so the loop stops before it.
  for (int flags = 0; flags < 3; ++flags) {
    context.sent = flags & 1;
    context.awaitingReply = (flags >> 1) & 1;
    context.linkDeadline.Start(1000);
    context.RefreshDeadline(0);
    EXPECT_LE(context.linkDeadline.Remaining(), 1000u) << flags;
  }
}

TEST_F(CommandBaseTest, BaseOperationsDoNothing) {
  context.SetCommandStatus(3, 0, "*03");
  // The base class only supplies the calls: neither transaction may touch the command text or the
  // status set above, and polling hands back the context itself.
  context.Transact("abc", 3);
  context.TransactEscape(3, "abc");
  EXPECT_EQ(&context, context.PollReplies(1000));
  EXPECT_STREQ("*03", context.commandText);
  EXPECT_EQ(0, +context.statusCode);
}

}  // namespace
