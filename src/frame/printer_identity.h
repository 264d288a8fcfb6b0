// Printer identity: the model codes of the connected printer or of a memory image's
// identification record, and the 55-character status record that summarises the printer.
// (IsMatrixPrinter, the family test, lies with the text helpers.)
#pragma once
#include <cstdint>

#include "support/text_helpers.h"

// Model codes: MFD models 1 to 7, dot-matrix models 50 to 57, 0 any other.
constexpr int32_t kStatusRecordLength = 55;

// The code of a model name and the suffix letters after it (suffix may be shorter than four
// characters, it ends at its NUL).
int32_t ModelCodeOfName(const char* modelName, const char* suffix);
// The model code of the connected printer; 0 without a device.
int32_t ModelCode();
// The model code of a memory image's identification record (model name at position 400, its
// suffix at 409); 0 for a null record.
int32_t ModelCodeOfRecord(const char* record);

// Fills the caller's record (at least 56 bytes): 1 filled; 0 no device object; -2 null buffer;
// -27 printer never identified. Builds the device through the start-up loader when there is
// none. With logFlag non-zero the outcome is logged.
int32_t FillStatusRecord(int32_t logFlag, char* record);
// The same entry under the name the RFD code and the exports use.
int32_t QueryStatusRecord(int32_t logFlag, char* record);
