// The stored image of a command context (what the device copies from link B into its data block,
// and so into the Z-report data files) and the unpacked status bytes of an MFD reply.
#pragma once
#include <cstddef>
#include <cstdint>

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
