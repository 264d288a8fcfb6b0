// Pieces of the MFD command set that need no printer: reduction records, item descriptions,
// the speed field, the splitting of non-fiscal text and the date-time order of command 33.
#include "protocol/mfd_command_helpers.h"

#include <cstring>

#include "records/device_record_helpers.h"
#include "support/decimal_text.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

namespace {

// Reply data positions of command 65.
constexpr int kFlagOffset = 166;
constexpr int kNumberOffset = 96;
// The five amounts are 18 digits each and adjoin: the last starts at 343 and ends where the
// entries begin, at 361.
constexpr int kAmountOffsets[5] = {271, 289, 307, 325, 343};
constexpr int kAmountDigits = 18;
constexpr int kEntriesOffset = 361;
constexpr int kEntryLength = 23;  // a five-character code and an 18-digit amount
constexpr int kEntryCodeLength = 5;
constexpr int kReplyImageSize = kEntriesOffset + kEntryLength * kReductionSlotCount;

// Text fields of the record: where they come from and where they go.
struct ReductionTextField {
  int replyOffset;
  int length;
  size_t recordOffset;
};
// Most record fields are one byte longer than the copied text, which leaves a closing NUL. text1
// relies on zero1 for it, while text2 and text3 fill their fields completely and must be read by
// length.
constexpr ReductionTextField kTextFields[] = {
    {0, 75, offsetof(ReductionRecord, text1)},   {75, 21, offsetof(ReductionRecord, text2)},
    {98, 68, offsetof(ReductionRecord, text3)},  {167, 4, offsetof(ReductionRecord, text4)},
    {171, 27, offsetof(ReductionRecord, text5)}, {198, 17, offsetof(ReductionRecord, text6)},
    {215, 4, offsetof(ReductionRecord, text7)},  {219, 4, offsetof(ReductionRecord, text8)},
    {223, 27, offsetof(ReductionRecord, text9)}, {250, 17, offsetof(ReductionRecord, text10)},
    {267, 4, offsetof(ReductionRecord, text11)},
};

// Slots in the record: GT, DT, AT, CT, F1-F3, I1-I3, N1-N3, 20 T, DS, AS, CS, FS1-FS3, IS1-IS3,
// NS1-NS3, 20 S, VB, ON, 10 others. The groups are listed in the order codes are matched.
constexpr ReductionGroup kGroups[] = {
    {"GT", 0, 1},   {"AT", 2, 1},   {"AS", 34, 1},  {"DS", 33, 1},  {"DT", 1, 1},   {"CS", 35, 1},
    {"CT", 3, 1},   {"VB", 65, 1},  {"ON", 66, 1},  {"FS1", 36, 1}, {"FS2", 37, 1}, {"FS3", 38, 1},
    {"IS1", 39, 1}, {"IS2", 40, 1}, {"IS3", 41, 1}, {"NS1", 42, 1}, {"NS2", 43, 1}, {"NS3", 44, 1},
    {"F1", 4, 1},   {"F2", 5, 1},   {"F3", 6, 1},   {"I1", 7, 1},   {"I2", 8, 1},   {"I3", 9, 1},
    {"N1", 10, 1},  {"N2", 11, 1},  {"N3", 12, 1},  {"S", 45, 20},  {"T", 13, 20},  {"", 67, 10},
};
constexpr int kGroupCount = sizeof(kGroups) / sizeof(kGroups[0]);

// The first matching prefix wins. The empty prefix matches every code, so it has to stay last or
// the groups after it would receive nothing.
int GroupIndexOf(const char* code) {
  for (int g = 0; g < kGroupCount; ++g) {
    size_t n = std::strlen(kGroups[g].prefix);
    if (std::strncmp(code, kGroups[g].prefix, n) == 0) return g;
  }
  return kGroupCount - 1;
}

void FormatAmount(const char* digits, char* output, uint8_t flag, int32_t mode) {
  FormatDecimal18(digits, output, kReductionAmountSize, kAmountDigits, 2, flag, mode);
}

}  // namespace

void FillReductionRecord(ReductionRecord* record, const char* data, int32_t length, int32_t mode) {
  if (record == nullptr) return;
  // Clearing first supplies the closing NULs of the text fields and leaves 0 in the slotOrder
  // elements that get no entry.
  std::memset(record, 0, sizeof(*record));
  // A zero-filled image of the reply, so that a short reply reads as NUL past its end.
  char reply[kReplyImageSize + 1] = {};
  if (data != nullptr && length > 0) {
    std::memcpy(reply, data, length < kReplyImageSize ? static_cast<size_t>(length) : kReplyImageSize);
  }
  auto* bytes = reinterpret_cast<char*>(record);
  for (const ReductionTextField& field : kTextFields) {
    std::memcpy(bytes + field.recordOffset, reply + field.replyOffset, field.length);
  }
  // Only an 'N' gives 0, so a reply too short to reach this position gives 1.
  record->flag = reply[kFlagOffset] == 'N' ? 0 : 1;
  record->number = DigitsToWord(reply + kNumberOffset, 2);
  for (int i = 0; i < 5; ++i) {
    char digits[kAmountDigits + 1] = {};
    std::memcpy(digits, reply + kAmountOffsets[i], kAmountDigits);
    FormatAmount(digits, record->amounts[i], record->flag, mode);
  }

  // Slots already taken in each group, so that repeated codes of a group go to successive slots.
  int used[kGroupCount] = {};
  int entries = 0;
  while (entries < kReductionSlotCount) {
    const char* entry = reply + kEntriesOffset + kEntryLength * entries;
    // A NUL in the first position of an entry ends the list, which is also how a short reply stops
    // the loop.
    if (entry[0] == '\0') break;
    char code[kEntryCodeLength + 1] = {};
    std::memcpy(code, entry, kEntryCodeLength);
    int g = GroupIndexOf(code);
    int slotIndex = kGroups[g].firstSlot + used[g];
    // The counter stops at the group's last slot. The first T entry takes slot 13, the second 14
    // and the twentieth 32; a further one would replace the contents of 32, and both order numbers
    // would then name that slot.
    if (used[g] + 1 < kGroups[g].slotCount) ++used[g];
    ReductionSlot& slot = record->slots[slotIndex];
    std::memset(&slot, 0, sizeof(slot));
    // Rate codes carry two decimals without a comma: "T1800" is split into "T18" and "00" and
    // stored as "T18,00%".
    if (code[0] == 'T' || code[0] == 'S') {
      FormatText(slot.code, sizeof(slot.code), "%.3s,%.2s%%", code, code + 3);
    } else {
      CopyBounded(slot.code, code, kEntryCodeLength);
    }
    char digits[kAmountDigits + 1] = {};
    std::memcpy(digits, entry + kEntryCodeLength, kAmountDigits);
    FormatAmount(digits, slot.amount, record->flag, mode);
    record->slotOrder[entries] = static_cast<uint16_t>(slotIndex + 1);
    ++entries;
  }
  record->entryCount = static_cast<uint16_t>(entries);
}

// Works in place and writes spaces over the marker, so the length and the position of the
// remaining text do not change: "_12_Cafe" becomes four spaces and "Cafe". A bare "?+" with
// nothing behind it is left alone.
void CleanItemDescription(char* description) {
  if (description == nullptr) return;
  size_t n = std::strlen(description);
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (n >= 4 && description[0] == '_' && description[3] == '_' && isDigit(description[1]) &&
      isDigit(description[2])) {
    std::memset(description, ' ', 4);
  } else if (n >= 3 && description[0] == '?' && (description[1] == '+' || description[1] == '-')) {
    std::memset(description, ' ', 2);
  }
}

const char* BaudRateField(int32_t value) {
  struct Speed {
    int32_t code;
    int32_t rate;
    const char* field;
  };
  // 256000 is asked as 921600: the printers offer no 256000.
  static const Speed kSpeeds[] = {{1, 9600, "9600"},   {2, 19200, "19200"},   {3, 38400, "38400"},
                                  {4, 57600, "57600"}, {5, 115200, "115200"}, {6, 256000, "921600"}};
  // The argument may be the code or the rate itself: 5 and 115200 both give "115200". No code
  // equals a rate, so the two cannot be confused.
  for (const Speed& speed : kSpeeds) {
    if (value == speed.code || value == speed.rate) return speed.field;
  }
  return "";
}

// With 2000 characters left and a SYN at index 1189, the piece is 1189 long and the SYN opens the
// next one. With exactly 1190 left nothing follows, so the SYN stays where it is.
int32_t NonFiscalPieceLength(const char* text, int32_t remaining) {
  constexpr int32_t kPiece = 1190;
  if (remaining > kPiece && static_cast<uint8_t>(text[kPiece - 1]) == kSynAttribute) return kPiece - 1;
  return remaining < kPiece ? remaining : kPiece;
}

// Fields are taken by position and separators are not checked. "01/02/2024 10:20:30V" gives
// 20240201102030, doubled plus 1: 40480402204061. Doubling reserves the lowest bit for the mark,
// so the mark only decides between equal times. Null gives 0.
uint64_t DateTimeOrder(const char* text) {
  if (text == nullptr) return 0;
  char copy[21] = {};
  CopyBounded(copy, text, 20);
  auto number = [&copy](int offset, int digits) {
    uint64_t value = 0;
    for (int i = 0; i < digits; ++i) {
      char c = copy[offset + i];
      value = value * 10 + ((c >= '0' && c <= '9') ? static_cast<uint64_t>(c - '0') : 0);
    }
    return value;
  };
  uint64_t order = number(6, 4);
  order = order * 100 + number(3, 2);
  order = order * 100 + number(0, 2);
  order = order * 100 + number(11, 2);
  order = order * 100 + number(14, 2);
  order = order * 100 + number(17, 2);
  return order * 2 + ((copy[19] == 'V' || copy[19] == 'v') ? 1 : 0);
}
