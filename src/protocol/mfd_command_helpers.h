// Pieces of the MFD command set that need no printer: the reduction-record layout and its
// filling from a command 65 reply, the cleaning of item descriptions, the speed field of
// command 66, the splitting of non-fiscal text and the date-time comparison of command 33.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kReductionSlotCount = 77;
constexpr int kReductionCodeSize = 11;    // ten characters and a NUL
constexpr int kReductionAmountSize = 28;  // an amount of 18 digits with its separators

#pragma pack(push, 1)

// One totaliser of a reduction record: its code ("T18,00%", "GT", ...) and its amount.
struct ReductionSlot {
  char code[kReductionCodeSize];
  char amount[kReductionAmountSize];
};

// The result record of command 65 (the records of one Z reduction), filled by position from
// the reply. slotOrder names, for each totaliser entry in reply order, the slot it went to as a
// 1-based slot number; 0 names the shared empty slot (entries past entryCount).
struct ReductionRecord {
  char text1[75];
  uint8_t zero1;
  char text2[21];
  char text3[68];
  uint8_t flag;  // 1 unless the reply holds 'N' there
  uint16_t number;
  char text4[5];
  char text5[28];
  char text6[18];
  char text7[5];
  char text8[5];
  char text9[28];
  char text10[18];
  char text11[5];
  char amounts[5][kReductionAmountSize];
  ReductionSlot slots[kReductionSlotCount];
  uint16_t slotOrder[kReductionSlotCount];
  uint16_t entryCount;
};

#pragma pack(pop)

static_assert(sizeof(ReductionSlot) == 39, "a reduction slot is 39 bytes");
static_assert(offsetof(ReductionRecord, text2) == 76 && offsetof(ReductionRecord, flag) == 165 &&
                  offsetof(ReductionRecord, number) == 166 && offsetof(ReductionRecord, text4) == 168,
              "ReductionRecord layout");
static_assert(offsetof(ReductionRecord, amounts) == 280 && offsetof(ReductionRecord, slots) == 420,
              "ReductionRecord layout");
static_assert(offsetof(ReductionRecord, slotOrder) == 420 + 39 * kReductionSlotCount,
              "ReductionRecord layout");
static_assert(sizeof(ReductionRecord) == 420 + 39 * kReductionSlotCount + 2 * kReductionSlotCount + 2,
              "ReductionRecord layout");

// Fills the record from the data of a command 65 reply (behind its 15-character header) of
// length characters; nothing is read at or past length (missing characters read as NUL). The
// amounts (18 digits, 2 decimals) are formatted with the record's flag and the mode.
void FillReductionRecord(ReductionRecord* record, const char* data, int32_t length, int32_t mode);

// The first slot (0-based) of the group that takes a totaliser code, and the group's slot count.
struct ReductionGroup {
  const char* prefix;
  uint8_t firstSlot;
  uint8_t slotCount;
};

// Blanks the markers that lead an item description: "_dd_" (four characters) or "?+" / "?-".
void CleanItemDescription(char* description);

// The speed field of command 66: "9600" ... "115200", "921600" for 6 or 256000, empty otherwise.
const char* BaudRateField(int32_t value);

// How many characters of the remaining non-fiscal text the next command 25 carries: 1190, or
// 1189 when more than 1190 remain and the 1190th is a SYN (so an attribute pair is not split).
int32_t NonFiscalPieceLength(const char* text, int32_t remaining);

// Reads "dd/mm/yyyy hh:mm:ss" and a marker ('V' or 'v': summer time) into a comparable value
// (year, month, day, hour, minute, second, summer mark); fields that are not digits count as 0.
uint64_t DateTimeOrder(const char* text);

// The result record of a cheque's magnetic-line reading: 384 bytes and a closing byte, with the
// kind, the option and the wait at its start and the result code at position 128.
constexpr int kMicrRecordSize = 385;
constexpr int kMicrResultOffset = 128;
