// Process-wide settings and state that the start-up loader fills from VELTRANOX.INI and the
// registry, and that the printer stack and the logs read. Initial values are those in force
// before the loader runs.
#pragma once
#include <cstdint>

class UiDevice;

// The one device object; null before the first connection and after it is deleted.
extern UiDevice* TheDevice;

// API log: 0 off, 1 on. Bit 0 of LogDaily adds the date to the log and spy-log file names.
extern int32_t LogMode;
extern int32_t LogDaily;

// Data-file directory (key Path), ending with '\' when not empty; the API log lies in it until
// the loader sets the API log directory.
constexpr int kDataPathSize = 260;
extern char DataPath[kDataPathSize];

// Directory of the API log set by the start-up loader (base directory followed by
// "ECFduvra-COM", "ECFduvra-Servidor-AT" or "ECFduvra-Servidor-ARQ"); empty until then.
extern char ApiLogDirectory[kDataPathSize];

// 0 serial port, 1 clipboard, 2 shared files.
extern int32_t TransportChoice;

// Drive letter of default paths (key UnidLocal).
extern char LocalDrive;

// Window switches (ECF_LigaDesligaJanelas): printer alarms and the printing-progress window.
extern int32_t g_windowSwitch1;
extern int32_t g_windowSwitch2;
// 1 after ECF_LigaDesligaJanelas was given 9: silenced message boxes are logged instead.
extern uint8_t g_silentMode;

// Link settings.
// Attempts of one framed command or data frame (5 for some printers; operations may set 1).
extern int32_t SendAttempts;
// Reply time-out copied by every command context at construction, milliseconds.
extern int32_t DefaultReplyTimeout;
// 1 when the DSR (printer present) and CTS (may send) lines are tested before sending.
extern uint8_t DsrTestEnabled;
extern uint8_t CtsTestEnabled;
// Spy log: 0 off; 33554432 on, which is also its size limit in bytes; 1 on without a limit.
constexpr int32_t kSpyLogSizeLimit = 33554432;
extern int32_t SpyLogFlag;
// Working directory shared with a serving instance (key PathSistema); the spy log lies there.
extern char WorkPath[kDataPathSize];
// 1 enables the buffered fast-text sender for the MFD printers (key TEXTORAPIDO).
extern uint8_t FastText;
// 1 makes the MFD link re-open the link before every command (key USB).
extern uint8_t UsbLink;

// The library's version text (at most 39 characters), filled by the start-up loader; the connect
// procedure traces it when it is not empty.
constexpr int kLibraryVersionTextSize = 40;
extern char LibraryVersionText[kLibraryVersionTextSize];
