// The sibling library's outcomes as the API reports them, and the two memory images it captures
// for the fiscal files (the fiscal memory and the detail-tape memory).
#pragma once
#include <cstdint>

// Logs the library's text for its code and gives the API value: 1 done (0, and -2 for work
// that goes on in the background), else the value the code maps to (-8 for an unknown code).
int32_t ReportSiblingResult(int32_t code);

// Capture of the fiscal memory (kind 2) or of the detail-tape memory (kind 1) through the sibling
// library, with a time-out of 15000 ms and options 3072 while the library's windows are
// silenced. Low byte 1 on success, 0 on failure (its text logged, LastError set); nothing is
// captured on a dot-matrix printer (1) and nothing on the simulator (0). The detail-tape image's
// name is kept in the document data. A null buffer of CaptureDetailMemory uses one of its own.
int32_t CaptureFiscalMemory(char* imageName, int32_t size);
int32_t CaptureDetailMemory(char* imageName, int32_t size);

// The library's code that answers "no library" and "worker semaphore busy".
constexpr int32_t kSiblingNotReached = -400;
// The library's codes from which a failed generation is not repeated.
constexpr int32_t kSiblingFinalCodes = 25;
constexpr int32_t kImageNameSize = 260;
