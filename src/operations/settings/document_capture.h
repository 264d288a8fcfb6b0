// Document capture of the MFD printers: one of eight readings (the X reading, the fiscal-memory
// reading by reductions or dates, simplified or complete, the detail tape by COO numbers or
// dates, the parameter reading) sent by the printer into a file, followed in a progress or a
// report window while the library's windows are on; without a file the same reading on paper.
#pragma once
#include <cstdint>

// Modes 0 to 7 as above; start and end of the range as texts; file none or empty for paper;
// show non-zero shows the report window (else the progress window). 1 done; 0 the printer's
// data not loaded or no report window made; -1 cancelled by the operator or a window resource
// missing; -27 the reading refused or failed; -2 a mode above 7; on paper the reading's value.
int32_t CapturaDocumentos(int32_t mode, const char* start, const char* end, const char* file, int32_t show);

// The reply callback installed in the device for the time of a capture: the reading's progress,
// its errors and its lines into the windows.
void OnCaptureReply(const char* reply, int32_t length);
// The idle callback: the report window's, the progress window's and the thread's messages.
void PumpCaptureDialogs();

// What the capture shows, kept where there are no windows too (the tests read it).
struct CaptureView {
  uint8_t cancelled = 0;
  uint8_t showReport = 0;
  int32_t lineCount = 0;
  char caption[48] = "";
  char progressText[128] = "";  // control 1006 of the progress window
  char stateText[128] = "";     // control 1023 of the report window
};
CaptureView& DocumentCaptureState();
