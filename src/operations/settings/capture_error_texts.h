// The texts the document capture shows for the printer's error codes 0 to 209 (the code numbers
// of the printer errors), in the report window, the progress window and the message box of a
// printed reading that failed.
#pragma once

constexpr int kCaptureErrorTextCount = 210;
extern const char* const kCaptureErrorTexts[kCaptureErrorTextCount];
