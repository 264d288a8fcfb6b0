// The library's process-wide settings: what the start-up loader reads from VELTRANOX.INI and the
// registry store writes back, grouped by what reads them, behind one accessor. Initial values are
// those in force before the loader runs. The settings are plain data, so a copy of Settings()
// saves all of them and assigning it back restores them.
#pragma once
#include <cstdint>

constexpr int kDataPathSize = 260;
constexpr int kPathTextSize = 260;
constexpr int kMfdDataPathSize = 260;    // 259 characters and a NUL
constexpr int kDvmfdPathSize = 262;      // 261 characters and a NUL
constexpr int kApplicationIdSize = 121;  // 120 characters and a NUL
constexpr int kProgrammeTextSize = 128;  // a programme key's text with its default appended
constexpr int kReductionCounterSize = 8;
constexpr int kLibraryVersionTextSize = 40;  // at most 39 characters
// Spy log: 0 off; 33554432 on, which is also its size limit in bytes; 1 on without a limit.
constexpr int32_t kSpyLogSizeLimit = 33554432;

// Directories and the files named after them.
struct PathSettings {
  // Data-file directory (key Path), ending with '\' when not empty; the API log lies in it until
  // the loader sets the API log directory.
  char dataPath[kDataPathSize] = "";
  // Directory of the API log set by the start-up loader (base directory followed by
  // "ECFduvra-COM", "ECFduvra-Servidor-AT" or "ECFduvra-Servidor-ARQ"); empty until then.
  char apiLogDirectory[kDataPathSize] = "";
  // Working directory shared with a serving instance (key PathSistema); the spy log lies there.
  char workPath[kDataPathSize] = "";
  // The drive letter the work path had before localDrive replaced it; 0 when it had none.
  char workPathDrive = 0;
  // Drive letter of default paths (key UnidLocal).
  char localDrive = 'C';
  // "X:\DUVRA\" (without a work path) or "\DUVRA\" (with one).
  char baseDirectory[kPathTextSize] = "";
  // The configuration file in use, empty when none: the copy for the banner and the one the
  // legend tables read.
  char iniPath[kPathTextSize] = "";
  char legendIniPath[kPathTextSize] = "";
  // dataPath followed by "RETORNO.TXT".
  char resultFilePath[kPathTextSize + 16] = "";
  // Key PathMFD, ending with '\' when not empty.
  char mfdDataPath[kMfdDataPathSize] = "";
  // Where the sibling library was loaded from; emptied by the loader, filled by the device.
  char dvmfdPath[kDvmfdPathSize] = "";
  // Stems of the data files (the printer's identification completes them) and the RFD work file.
  char reductionFileStem[kPathTextSize + 16] = "";  // baseDirectory + "DUVRAZ."
  char documentFileStem[kPathTextSize + 16] = "";   // baseDirectory + "DUVRAD."
  char snapshotFileStem[kPathTextSize + 16] = "";   // baseDirectory + "DUVRAV."
  char cotepeWorkFile[kPathTextSize + 16] = "";     // baseDirectory + "DUV.TXT"
};

struct LogSettings {
  // API log: 0 off, 1 on. Bit 0 of logDaily adds the date to the log and spy-log file names.
  int32_t logMode = 0;
  int32_t logDaily = 0;
  // 0 off, kSpyLogSizeLimit on with that limit, 1 on without a limit.
  int32_t spyLogFlag = 0;
};

struct LinkSettings {
  // 0 serial port, 1 clipboard, 2 shared files.
  int32_t transportChoice = 0;
  // Attempts of one framed command or data frame (5 for some printers; operations may set 1).
  int32_t sendAttempts = 3;
  // Reply time-out copied by every command context at construction, milliseconds.
  int32_t defaultReplyTimeout = 12000;
  // The mode of the API layer's last connect step (0 until one ran with a mode); the dot-matrix
  // read-back after an item sale depends on it.
  int32_t connectMode = 0;
  // 1 when the DSR (printer present) and CTS (may send) lines are tested before sending.
  uint8_t dsrTestEnabled = 0;
  uint8_t ctsTestEnabled = 1;
  // 1 enables the buffered fast-text sender for the MFD printers (key TEXTORAPIDO).
  uint8_t fastText = 0;
  // 1 makes the MFD link re-open the link before every command (key USB).
  uint8_t usbLink = 0;
  // 1 when the MFD connect raises the printer's speed to 115200 (key Veloc115200, registry).
  uint8_t speed115200 = 0;
};

// ECF_LigaDesligaJanelas: printer alarms and the printing-progress window.
struct WindowSwitches {
  int32_t windowSwitch1 = 1;
  int32_t windowSwitch2 = 1;
  // 1 after ECF_LigaDesligaJanelas was given 9: silenced message boxes are logged instead.
  uint8_t silentMode = 0;
};

// Consumer programmes (receipt footers): flags.
struct ConsumerProgrammes {
  int32_t cupomMania;  // 0 off, 1 on, other values the low 4 bits of the key's character
  int32_t minasLegal;
  int32_t paraibaLegal;  // 0, 1 or 2
  int32_t notaLegal;
  int32_t paranaLegal;
};

// The consumer programmes' flags and their footer texts.
struct ProgrammeSettings {
  ConsumerProgrammes consumerProgramFlags = {};
  char cupomManiaText[kProgrammeTextSize] = "";
  char minasLegalText[kProgrammeTextSize] = "";
  char paraibaLegalText[kProgrammeTextSize] = "";
  char paranaLegalText[kProgrammeTextSize] = "";
};

// The other switches of the configuration.
struct OptionSettings {
  int32_t autoZFlag = 0;               // key Zaut: the low 4 bits of its character
  int32_t daylightSavingSetting = -1;  // key Verao: -1 not managed, 1 on, 0 off
  uint8_t insertLegends = 0;
  uint8_t generateIndices = 1;
  char applicationId[kApplicationIdSize] = "";
  uint8_t rfdEnabled = 1;
  uint8_t matrixModelVariant = 0;  // key Modelo6400II
  uint8_t signWithEad = 0;
  uint8_t drawerDisabled = 0;
  uint8_t cotepeWithoutMovement = 0;
  uint8_t connectBack = 0;
  uint8_t drawerControl = 1;
  int32_t abntRounding = 0;
};

// What the start found and keeps for later steps.
struct StartState {
  // The library's version text, filled by the start-up loader; the connect procedure traces it
  // when it is not empty.
  char libraryVersionText[kLibraryVersionTextSize] = "";
  // The reduction counter of the day's snapshot, "0000" when none was read.
  char storedReductionCounter[kReductionCounterSize] = "0000";
  // CheckLegendConsistency's last result, and how often it was 0 or less.
  int32_t legendCheckResult = 0;
  int32_t legendCheckFailures = 0;
};

struct ProcessSettings {
  PathSettings paths;
  LogSettings logs;
  LinkSettings link;
  WindowSwitches windows;
  ProgrammeSettings programmes;
  OptionSettings options;
  StartState start;
};

// The settings of the process.
ProcessSettings& Settings();

// Default texts of the programme keys ('|' separates printed lines).
extern const char kCupomManiaDefault[];
extern const char kMinasLegalDefault[];
extern const char kParaibaLegalDefault[];
extern const char kParanaLegalDefault[];
