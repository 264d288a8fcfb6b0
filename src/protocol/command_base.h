// The command context that both drivers send their commands through (CommandBase), with the
// stored image of its reply side that the device keeps in its data block.
#pragma once
#include <cstddef>
#include <cstdint>

#include "support/deadline.h"

class CommandBase;
class LinkSelector;

// What a command context needs of the device object: the recording of a library error. The
// device object implements it.
class CommandDevice {
 public:
  virtual ~CommandDevice() = default;
  // Records a library error in the context as if the printer had answered it; returns the code.
  virtual int16_t SetCommandError(CommandBase* context, int16_t code, const char* text) = 0;
};

#pragma pack(push, 1)

// The status bytes of an MFD reply unpacked, one field per flag; the fields are named by their
// byte position in the record (10 is the second byte of documentMode).
struct MfdStatusFlags {
  uint8_t flag0;
  uint8_t flag1;
  uint8_t flag2;  // cash drawer state
  uint8_t flag3;
  uint8_t flag4;  // error state: not ready
  uint8_t flag5;  // error state: not ready
  uint8_t flag6;
  uint8_t flag7;
  uint8_t flag8;
  uint16_t documentMode;  // pending-document mode 0..7
  uint8_t flag11;
  uint8_t flag12;  // document-station condition
  uint8_t flag13;
};
static_assert(sizeof(MfdStatusFlags) == 14, "MfdStatusFlags is 14 bytes");
static_assert(offsetof(MfdStatusFlags, documentMode) == 9 && offsetof(MfdStatusFlags, flag11) == 11,
              "MfdStatusFlags positions");

constexpr int kCommandTextMax = 1200;
constexpr int kReplyTextMax = 2000;
constexpr int kContextTextSize = 256;

// The stored part of a command context: what the device copies into its data block (and so into
// the Z-report data files) from link B, byte for byte. The three pointer slots of the format hold
// 0: the live pointers are the members of CommandBase named after them.
struct CommandContextRecord {
  uint16_t commandNumber;                 // taken from the command text, or given
  uint32_t titleSlot;                     // stored 0; see CommandBase::title
  char commandText[kCommandTextMax + 1];  // the command as sent
  uint32_t fieldsSlot;                    // stored 0; see CommandBase::fields
  char replyText[kReplyTextMax + 1];      // the last reply frame received for the command
  uint32_t replyFieldsSlot;               // stored 0; see CommandBase::replyFields
  uint16_t pendingCommand;                // printer command under way; 0 when refused
  char shortName[kContextTextSize];       // from the command table
  int32_t commandCounter;                 // MFD: counted; dot-matrix: negative = no re-sending
  uint8_t awaitingReply;                  // 1 while the command waits for its reply
  uint8_t sent;                           // the command was written to the line
  uint8_t errorRecorded;                  // a library error was recorded (SetCommandError)
  uint16_t statusCode;                    // the command's result: 0, a printer or library code
  char statusText[kContextTextSize];      // the text of statusCode
  uint16_t secondaryCode;                 // a second code of the reply
  char secondaryText[kContextTextSize];   // its text
  uint16_t replyWord;                     // a 16-bit value of the last reply
  MfdStatusFlags statusFlags;             // of the last matched reply
  uint8_t unused[20];                     // zero
};

#pragma pack(pop)

constexpr size_t kCommandContextRecordSize = 4033;
static_assert(sizeof(CommandContextRecord) == kCommandContextRecordSize, "context copy is 4033 bytes");
static_assert(offsetof(CommandContextRecord, commandNumber) == 0, "context copy layout");
static_assert(offsetof(CommandContextRecord, titleSlot) == 2, "context copy layout");
static_assert(offsetof(CommandContextRecord, commandText) == 6, "context copy layout");
static_assert(offsetof(CommandContextRecord, fieldsSlot) == 1207, "context copy layout");
static_assert(offsetof(CommandContextRecord, replyText) == 1211, "context copy layout");
static_assert(offsetof(CommandContextRecord, replyFieldsSlot) == 3212, "context copy layout");
static_assert(offsetof(CommandContextRecord, pendingCommand) == 3216, "context copy layout");
static_assert(offsetof(CommandContextRecord, shortName) == 3218, "context copy layout");
static_assert(offsetof(CommandContextRecord, commandCounter) == 3474, "context copy layout");
static_assert(offsetof(CommandContextRecord, awaitingReply) == 3478, "context copy layout");
static_assert(offsetof(CommandContextRecord, sent) == 3479, "context copy layout");
static_assert(offsetof(CommandContextRecord, errorRecorded) == 3480, "context copy layout");
static_assert(offsetof(CommandContextRecord, statusCode) == 3481, "context copy layout");
static_assert(offsetof(CommandContextRecord, statusText) == 3483, "context copy layout");
static_assert(offsetof(CommandContextRecord, secondaryCode) == 3739, "context copy layout");
static_assert(offsetof(CommandContextRecord, secondaryText) == 3741, "context copy layout");
static_assert(offsetof(CommandContextRecord, replyWord) == 3997, "context copy layout");
static_assert(offsetof(CommandContextRecord, statusFlags) == 3999, "context copy layout");
static_assert(offsetof(CommandContextRecord, unused) == 4013, "context copy layout");

// Room of the custom library error text a context keeps (398 characters and a NUL).
constexpr int kCustomErrorTextSize = 399;

// A command context: the command text, its reply, the pending command number with its title and
// short name, the status code callers read, the reply time-outs and the link deadline. Derived by
// the dot-matrix and the MFD link; a context belongs to one driver and lives as long as it.
class CommandBase : public CommandContextRecord {
 public:
  CommandBase(LinkSelector* transport, CommandDevice* device);
  virtual ~CommandBase() = default;
  CommandBase(const CommandBase&) = delete;
  CommandBase& operator=(const CommandBase&) = delete;

  // Sends one command and waits for its reply (MFD link); the base does nothing.
  virtual void Transact(const char* text, int32_t length);
  // One escape-sequence exchange (dot-matrix link); the base does nothing.
  virtual void TransactEscape(uint16_t commandNumber, const char* text);
  // Reads and hands on replies (MFD link); the base returns the context at once.
  virtual CommandBase* PollReplies(uint32_t ms);
  // While the command is sent and awaits its reply, starts the link deadline again with the
  // active reply time-out unless ms is not 0 and at least ms milliseconds are left.
  virtual void RefreshDeadline(uint32_t ms);
  // Starts a new command for text (at most kCommandTextMax characters are kept) under command
  // number n; when the low 16 bits of code are not 0 records that code as a library error.
  // Returns the status code.
  virtual uint16_t SetCommandStatus(uint16_t n, int32_t code, const char* text);

  // The image of the stored part, as the device copies it into its data block.
  const CommandContextRecord& StoredRecord() const { return *this; }

  // Live links of the three pointer slots of the stored part.
  const char* title;        // the command's title without its number; never null
  char* fields;             // into commandText, behind the command's head
  const char* replyFields;  // the data fields of the reply; set by the reply interpretation

  LinkSelector* transport;                     // the device's link selector
  uint32_t nextReplyTimeout;                   // for the next command only; back to the default after it
  uint8_t expectReply;                         // 1: commands wait for their replies
  uint32_t defaultReplyTimeout;                // what nextReplyTimeout returns to
  uint16_t expectedSequence;                   // first byte of the command text (MFD sequence, or ESC)
  Deadline linkDeadline;                       // runs while a reply is awaited
  char customErrorText[kCustomErrorTextSize];  // the last custom text of SetCommandError
  uint32_t activeReplyTimeout;                 // the reply time-out of the command under way
  uint8_t expectReplyNow;                      // the expect-reply flag of the command under way
  CommandDevice* device;

 protected:
  // Empties title and short name, then takes them from the command table when n has an entry
  // there; used by the links when they start a command themselves.
  void TakeTableNames(uint16_t n);
};

// Offset of the fields behind the head of a context started by SetCommandStatus (a sequence
// character and two digits).
constexpr int kCommandHeadLength = 3;
