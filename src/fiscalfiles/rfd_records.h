// The records of the RFD file (the public COTEPE layout of detail-tape files, registers E00 to
// E21): fixed-width text, numbers right-aligned and zero-filled, texts left-aligned and
// blank-filled, CR LF at the end of each. They are formatted from the RFD state: the
// registration, the kept replies of the capture day and the replay's item and payment tables.
#pragma once
#include <cstdint>
#include <string>

constexpr int kRfdItemCapacity = 1100;

// One item of the open receipt as the replay keeps it.
struct RfdItem {
  char code[14];         // 13
  char quantity[8];      // 7 digits, 3 decimals
  char unitPrice[9];     // 8 digits
  char total[12];        // 11 digits, 2 decimals
  char description[65];  // 64, blank-filled
  char taxCode[4];       // 3
  char discount[9];      // 8 digits
  uint8_t state;         // 0 free, 1 sent, 2 confirmed, 3 cancellation sent, 4 cancelled
};

// The replay's item table (null outside a capture-day processing).
RfdItem* RfdItemTable();
void SetRfdItemTable(RfdItem* table);

// The model text of the RFD state's model class and older-model flag (20 characters), or twenty
// question marks.
std::string FormatModelName(uint8_t modelClass, bool olderModel);
// DDMMYY and hhmm as 20YYMMDDhhmm00.
std::string FormatRfdDateTime(const char* date, const char* time);

std::string FormatRecordE00();
std::string FormatRecordE01();
std::string FormatRecordE02();
std::string FormatRecordE12();
std::string FormatRecordE13();
// The receipt in hand (mode 1 a sold receipt, 0 a cancelled one): its E14 and E15 records, or
// nothing when the item table is empty and no receipt is open with its opening done.
std::string FormatRecordsE14E15(int32_t mode);
// The document of a kept command frame (ESC '.' NN ...).
std::string FormatRecordE16(const char* frame);
// The payment records of the receipt in hand (closing less opening totals).
std::string FormatRecordsE21();

// Writes a record text to the open file; a failure shows "ERRO de gravacao RFD: " with the name
// of work file 1. False on failure.
bool WriteRfdRecord(int32_t file, const std::string& text);
void WriteRecordE14E15(int32_t file, int32_t mode);
void WriteRecordE16(int32_t file, const char* frame);
// Writes the E21 records and reloads the payment totals.
void WriteRecordE21(int32_t file);

// The day's non-fiscal operations (the non-fiscal totalisers of the 27 "7" to "B" replies).
int64_t SumTotalizers();
// The ten opening payment totals from the 27 "6" and "7" replies, the closing ones unset.
void LoadPaymentTotals();
// Marks the day's documents unreliable (their records carry question marks as the model), except
// while an opening is awaited with an item in the table.
void MarkRfdInconsistent();
// Digits only, fewer than 40, to a number; 0 otherwise.
int64_t ParseDigits64(const char* text, int n);
