// The printer error table: the 99 coded conditions an MFD printer reports, with their messages,
// groups and log flags, its two lookups, and the process-wide document-station outcome.
#pragma once
#include <cstdint>

struct PrinterErrorRow {
  int16_t code;
  const char* message;  // Windows-1252, at most 255 characters
  uint8_t group;        // 1..19; rows of one kind of condition share a group
  uint8_t flags;        // kLogCondition
};

// Bit of PrinterErrorRow::flags: the condition goes to the printer error log.
constexpr uint8_t kLogCondition = 0x01;
// The clock conditions, the only group the driver tests.
constexpr uint8_t kClockConditionGroup = 1;

constexpr int kPrinterErrorRowCount = 99;
// In table order. Four codes stand twice (240, 242, 245, 246): the lookups below say which row
// each reader takes.
extern const PrinterErrorRow PrinterErrorTable[kPrinterErrorRowCount];

// The first row with the code, or null: the error texts and the printer error log read this one.
const PrinterErrorRow* FindFirstPrinterError(int32_t code);
// The last row with the code, or null: the reply header check keeps this one, whose group and
// log flag then govern the logging of the reply's code.
const PrinterErrorRow* FindLastPrinterError(int32_t code);

// The last document-station outcome (cheque filling, authentication): 74, 103, 104, 105, 157,
// 159, 172, 205, 206, 207, or 0. Written by both drivers from the station notices, read and
// cleared by the cheque and authentication operations of the API layer.
extern uint32_t DocumentStationCode;
// True for the codes a station notice carries (the list above, 0 excepted).
bool IsDocumentStationCode(int32_t code);
