// The command context that both drivers send their commands through (CommandBase); its stored
// image, which the device keeps in its data block, is records/command_context_record.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "records/command_context_record.h"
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
