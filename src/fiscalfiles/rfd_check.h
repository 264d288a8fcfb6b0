// The per-call RFD check of the API frame and the searches for the capture files of finished
// days that it runs after a Z reduction.
#pragma once
#include <cstdint>

// Where the check reads the printer's 55-character status record from (at least 56 bytes;
// the reader's result: 1 filled, below 1 its failure). Set by the library frame.
using RfdStatusSource = int32_t (*)(char* record);
void SetRfdStatusSource(RfdStatusSource source);

// Mode below 0 nothing; 0 refreshes the RFD state from the status record; 1 (and above 2) also
// requires, for a dot-matrix printer with RFD on, a registration naming the printer; 2 as 1
// keeping the stored fiscal date, then processes the capture files of the finished days.
// 1 done, 0 registration refused or not saved, else the status reader's failure.
int32_t CheckRfd(int32_t mode);

// The capture file of the day (DDMMYY) or of up to days - 1 earlier days, newest first; the
// first found is processed: ProcessCaptureDay's result, 0 none found (or days below 1), -1 when
// the found file cannot be closed.
int32_t ProcessLatestCaptureFile(int32_t days, const char* date);
// Every capture file of the last 32 days whose final RFD file does not exist yet: 1, 0 when the
// registration is refused, -1 on a close failure.
int32_t ProcessPendingCaptureFiles(const char* date);
// The named capture file when it exists (ProcessCaptureDay's result), else 0.
int32_t ProcessCaptureFile(const char* name);
// The capture file name of a day.
void CaptureFileName(char* output, int size, int day, int month, int year);
