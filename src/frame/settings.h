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
