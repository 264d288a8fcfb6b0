// The processing of one day's capture file of a dot-matrix printer: every record read back and
// checked, the day's exchanges replayed into its documents, their records written to the work
// file and the day's RFD file assembled.
#pragma once
#include <cstddef>
#include <cstdint>

// 1 processed, 0 registration refused, -1 when the capture file cannot be opened (or closed
// after a failed start); failure (0 or -1) also when the work file or the item table cannot be
// made or no final file resulted.
int32_t ProcessCaptureDay(const char* captureFile);

// The next record of the capture file (next false: the first of the file), its EOT included and
// a NUL after it: positive when one was delivered, 0 or -1 at the end of the file (a partial last
// record is dropped), -1 for an output of fewer than 600 bytes.
int32_t ReadCaptureRecord(bool next, int32_t file, uint8_t* output, size_t size);
// The frame of a plain capture record (cut after its first '}', in place) when its check value
// matches the frame and the record's time stamp; null otherwise.
const char* ValidateCaptureRecord(char* plain);
// Keeps a reply of the day (27, 28 or 29 with its sub-code) in its buffer of the RFD state.
void StoreRfdReply(int32_t command, char sub, const char* reply);
// Refreshes the two header records from the kept 27 "1" and 27 "3" replies.
void SelectHeaderRecord();
// Starts a new document of the replay.
void ResetDocumentState();
