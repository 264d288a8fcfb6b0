// The command context of the protocol drivers: construction, starting a command, re-arming the
// link deadline.
#include "protocol/command_base.h"

#include <cstring>

#include "protocol/command_table.h"
#include "settings/settings.h"

// Each new command rebuilds the inherited record: texts cleared, names looked up by number, then a
// library error, if there is one, recorded through the device or, without a device, in the context
// itself. The constructor zeroes only that record, so sent and awaitingReply begin at 0 and the
// deadline it starts is not renewed until both are set. Sending and polling are left to the
// derived links.
CommandBase::CommandBase(LinkSelector* linkTransport, CommandDevice* owner)
    : title(""),
      fields(nullptr),
      replyFields(""),
      transport(linkTransport),
      nextReplyTimeout(0),
      expectReply(1),
      defaultReplyTimeout(0),
      expectedSequence(0),
      linkDeadline{0, 0},
      customErrorText{},
      activeReplyTimeout(0),
      expectReplyNow(0),
      device(owner) {
  std::memset(static_cast<CommandContextRecord*>(this), 0, sizeof(CommandContextRecord));
  const uint32_t timeout = linkDeadline.Start(static_cast<uint32_t>(Settings().link.defaultReplyTimeout));
  nextReplyTimeout = timeout;
  defaultReplyTimeout = timeout;
  fields = commandText;
}

void CommandBase::Transact(const char*, int32_t) {}

void CommandBase::TransactEscape(uint16_t, const char*) {}

CommandBase* CommandBase::PollReplies(uint32_t) {
  return this;
}

void CommandBase::RefreshDeadline(uint32_t ms) {
  if (sent == 0 || awaitingReply == 0) return;
  // With ms 500, 700 ms left keeps the running deadline, while 499 ms left starts the full
  // time-out again.
  if (ms != 0 && linkDeadline.Remaining() >= ms) return;
  linkDeadline.Start(activeReplyTimeout);
}

void CommandBase::TakeTableNames(uint16_t n) {
  title = "";
  shortName[0] = '\0';
  const char* tableTitle = CommandTitle(n);
  if (tableTitle != nullptr) title = tableTitle;
  const char* tableName = CommandShortName(n);
  if (tableName != nullptr) {
    std::strncpy(shortName, tableName, sizeof(shortName) - 1);
    shortName[sizeof(shortName) - 1] = '\0';
  }
}

uint16_t CommandBase::SetCommandStatus(uint16_t n, int32_t code, const char* text) {
  if (text == nullptr) text = "";
  // Both buffers are cleared before text is copied, so text must not point into either of them.
  std::memset(commandText, 0, sizeof(commandText));
  std::memset(replyText, 0, sizeof(replyText));
  expectedSequence = static_cast<uint8_t>(text[0]);
  std::strncpy(commandText, text, kCommandTextMax);

  pendingCommand = n;
  commandNumber = n;
  // "A25xyz" leaves fields at "xyz"; a text shorter than the head leaves it on zeroed bytes, so
  // the fields read as empty.
  fields = commandText + kCommandHeadLength;
  TakeTableNames(n);

  sent = 1;
  statusCode = 0;
  statusText[0] = '\0';

  // Only the low half counts: 0x10000 is no error, and -5 without a device is returned as 65531.
  const int16_t libraryCode = static_cast<int16_t>(code & 0xFFFF);
  if (libraryCode != 0) {
    if (device != nullptr) {
      device->SetCommandError(this, libraryCode, "");
    } else {
      // No device to record it: the code must still reach the caller.
      statusCode = static_cast<uint16_t>(libraryCode);
      errorRecorded = 1;
      awaitingReply = 0;
    }
  }
  return statusCode;
}
