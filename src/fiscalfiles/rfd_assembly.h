// The assembly of a day's RFD file: the fixed records E00, E01, E02, E12 and E13, then the
// E14, E15, E16 and E21 records that the replay wrote to work file 1 (after those of the day's
// earlier file when merging), signed with the EAD line and moved to its final name.
#pragma once
#include <cstdint>

// Mode 1 merges with an existing final file, 0 replaces it. 1 when the final file stands under
// its name (signed or not), 0 when none resulted.
int32_t AssembleRfd(int32_t mode);
// Appends the source's lines that begin with the type to the open file; false when the source
// cannot be read or a write fails.
bool CopyRecordsOfType(int32_t file, const char* source, const char* type);
// Copies a whole file in pieces of 1024 bytes; appends work file 1 to work file 2. 1, or 0 after
// the failure's message.
int32_t CopyRfdWorkFile(const char* from, const char* to);
int32_t AppendRfdWorkFile(const char* workFile1, const char* workFile2);
