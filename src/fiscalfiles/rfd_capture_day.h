// The processing of one day's capture file of a dot-matrix printer: every record read back and
// checked, the day's exchanges replayed into its documents, their records written to the work
// file and the day's RFD file assembled.
#pragma once
#include <cstdint>

// 1 processed, 0 registration refused, -1 when the capture file cannot be opened (or closed
// after a failed start); failure (0 or -1) also when the work file or the item table cannot be
// made or no final file resulted.
int32_t ProcessCaptureDay(const char* captureFile);
