// The header of an MFD reply: its valid range, the unpacking of its status bytes, the check that
// stores it in the device (CheckReplyHeader) and the hand-over of a final reply to the link that
// waits for it (MatchPendingReply).
//
// Reply frame: 0 sequence character; 1..2 command number; 3 kind ('+' carried out, '-' refused,
// '!' notice, '>' data block, a register letter in the reply to command 34); 4..7 printer code;
// 8 fiscal state letter; 9 open-document letter; 10..14 status bytes (bit 7 set); 15 on the data
// fields, NUL-terminated. A data block has its block character at 4 and its text from 5.
#pragma once
#include <cstdint>

#include "protocol/printer_error_table.h"
#include "records/cached_records.h"

class CommandBase;
class FileStream;

constexpr int kReplyHeaderLength = 15;
constexpr int kReplyDataOffset = 15;
constexpr int kBlockCharOffset = 4;
constexpr int kBlockTextOffset = 5;

constexpr char kReplyAccepted = '+';
constexpr char kReplyRefused = '-';
constexpr char kReplyNotice = '!';
constexpr char kReplyDataBlock = '>';

// The names of the open-document kinds 0..14 (kind 0, no document, has the empty text).
constexpr int kOpenDocumentKindCount = 15;
extern const char* const kOpenDocumentKindNames[kOpenDocumentKindCount];

// True when bytes 1..14 of the reply lie between "00!0000AA" followed by five 0x80 and
// "99-9999ZZ" followed by five 0xFF, compared as unsigned bytes in the manner of a memory
// comparison. Bytes past length read as 0.
bool ReplyHeaderInRange(const char* reply, int32_t length);

// Unpacks the first three of the five status bytes into the flags record.
void UnpackStatusBytes(const uint8_t* statusBytes, MfdStatusFlags* flags);

// What the header check needs of the driver and the device beyond the records it writes.
class ReplyHeaderHost {
 public:
  virtual ~ReplyHeaderHost() = default;
  // The device's error text of a code (the printer error table and the library's texts).
  virtual const char* ErrorText(int16_t code) = 0;
  // The device's code page, into which printer texts are converted ("ISO-8859-1" from the
  // printer).
  virtual const char* CodePage() = 0;
  // Ends the printer's transfer of a reading whose buffer is full.
  virtual void InterruptCapture() = 0;
  // Starts the current link's reply deadline again (the printer is still sending).
  virtual void RefreshReplyDeadline() = 0;
};

// The reading buffer of a buffer reading: address null when no such reading is under way.
struct ReadingBuffer {
  char* address;
  uint32_t capacity;
  uint32_t position;
};

// The MFD driver's fields that the header check keeps.
struct MfdReplyState {
  // The row of the printer error table of the last reply's code (its last row), or null.
  const PrinterErrorRow* ErrorRow = nullptr;
  // Block character of the last data block of a reading; -1 when none.
  int16_t LastBlockChar = -1;
  ReadingBuffer readingBuffer{};
  // The file of a file reading; it takes blocks while its IsLineLost is false.
  FileStream* readingFile = nullptr;
};

// Validates the reply's header and stores it in the device's reply area (and the condition of
// the printing record). False when the reply is not to be interpreted: its command digits are
// not digits, a '+', '-' or '!' header lies outside the valid range, or a data block repeats the
// last block character; the device then stays as it was. For a data block, length becomes the
// length of the stored reply text.
bool CheckReplyHeader(MfdReplyState& state, DeviceStatusArea& area, PrintingRecord& printing,
                      ReplyHeaderHost& host, const char* reply, int32_t& length);

// Hands a final reply ('+' or '-') to the link when the link has sent a command and waits for
// exactly this one (its expected sequence character and pending command number): the link
// takes the reply text, its data, its code with the code's text (status code and text), its
// open-document kind and the kind's name (secondary code and text), its fiscal state (reply
// word) and its status flags, stops waiting, and lastReplySequence (when given) takes the
// sequence character. Every reply in range then updates DocumentStationCode from its code when
// it is a station notice ('+', '-' or '!'); register replies and data blocks never do. Returns
// whether the link took the reply.
bool MatchPendingReply(CommandBase* link, const char* reply, int32_t length, ReplyHeaderHost& host,
                       uint16_t* lastReplySequence);
