// Start-up loader: reads the registry flags and VELTRANOX.INI (section Sistema), settles the work,
// data and log directories, builds and connects the one device object and writes the start
// banner; with the small path and text helpers it uses and the settings it fills.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frame/settings.h"
#include "platform/clock.h"

// ---- Settings filled by the loader (besides those of settings.h) ----

constexpr int kPathTextSize = 260;
constexpr int kMfdDataPathSize = 260;       // 259 characters and a NUL
constexpr int kDvmfdPathSize = 262;         // 261 characters and a NUL
constexpr int kApplicationIdSize = 121;     // 120 characters and a NUL
constexpr int kProgrammeTextSize = 128;     // a programme key's text with its default appended
constexpr int kReductionCounterSize = 8;

// The drive letter the work path had before LocalDrive replaced it; 0 when it had none.
extern char WorkPathDrive;
// "X:\DUVRA\" (without a work path) or "\DUVRA\" (with one).
extern char BaseDirectory[kPathTextSize];
// The configuration file in use, empty when none: the copy for the banner and the one the legend
// tables read.
extern char IniPath[kPathTextSize];
extern char LegendIniPath[kPathTextSize];
// DataPath followed by "RETORNO.TXT".
extern char g_resultFilePath[kPathTextSize + 16];
// Key PathMFD, ending with '\' when not empty.
extern char MfdDataPath[kMfdDataPathSize];
// Where the sibling library was loaded from; emptied by the loader, filled by the device.
extern char DvmfdPath[kDvmfdPathSize];
// Stems of the data files (the printer's identification completes them) and the RFD work file.
extern char ReductionFileStem[kPathTextSize + 16];   // BaseDirectory + "DUVRAZ."
extern char DocumentFileStem[kPathTextSize + 16];    // BaseDirectory + "DUVRAD."
extern char SnapshotFileStem[kPathTextSize + 16];    // BaseDirectory + "DUVRAV."
extern char CotepeWorkFile[kPathTextSize + 16];      // BaseDirectory + "DUV.TXT"

extern int32_t AutoZFlag;              // key Zaut: the low 4 bits of its character
extern int32_t DaylightSavingSetting;  // key Verao: -1 not managed, 1 on, 0 off
extern uint8_t InsertLegends;
extern uint8_t GenerateIndices;
extern char ApplicationId[kApplicationIdSize];
extern uint8_t RfdEnabled;
extern uint8_t MatrixModelVariant;     // key Modelo6400II
extern uint8_t SignWithEad;
extern uint8_t DrawerDisabled;
extern uint8_t CotepeWithoutMovement;
extern uint8_t ConnectBack;
extern uint8_t DrawerControl;
extern int32_t AbntRounding;
// The reduction counter of the day's snapshot, "0000" when none was read.
extern char StoredReductionCounter[kReductionCounterSize];
// CheckLegendConsistency's last result, and how often it was 0 or less.
extern int32_t LegendCheckResult;
extern int32_t LegendCheckFailures;

// Consumer programmes (receipt footers): flags and texts.
struct ConsumerProgrammes {
  int32_t cupomMania;     // 0 off, 1 on, other values the low 4 bits of the key's character
  int32_t minasLegal;
  int32_t paraibaLegal;   // 0, 1 or 2
  int32_t notaLegal;
  int32_t paranaLegal;
};
extern ConsumerProgrammes ConsumerProgramFlags;
extern char CupomManiaText[kProgrammeTextSize];
extern char MinasLegalText[kProgrammeTextSize];
extern char ParaibaLegalText[kProgrammeTextSize];
extern char ParanaLegalText[kProgrammeTextSize];

// Default texts of the programme keys ('|' separates printed lines).
extern const char kCupomManiaDefault[];
extern const char kMinasLegalDefault[];
extern const char kParaibaLegalDefault[];
extern const char kParanaLegalDefault[];

// ---- Operations ----

// Builds the device object of the process and connects it (workPath and callLine may be null or
// empty). True when the printer was found and connected; TheDevice is set unless the connection
// failed without ConnectBack.
bool LoadConfigurationAndConnect(const char* workPath, const char* callLine);

// Resolves path against base into output (outputSize bytes, cut to fit; may be null). Returns 1
// when the path was relative (non-empty, not starting with '\' or '/', no ':' second), else 0.
int32_t ResolvePath(char* output, size_t outputSize, const char* base, const char* path);

// Drops text in front of a section header ("junk[Sistema]" becomes "[Sistema]") when that text
// holds no '='. The whole file is read; it is rewritten through a temporary file that replaces
// it only when something changed. A missing file is left alone.
void NormalizeIniFile(const char* path);

// Gives the device its data directory (a remote transport) and fills MfdDataPath from the device
// when it is empty.
void SyncDeviceDataDirectory();

// Case-insensitive comparison of the first n characters (0 equal); n above 255 gives 1.
int32_t CompareNoCaseBounded(const char* a, const char* b, int32_t n);
// Removes leading and trailing blanks in place; texts of 255 characters or more are left alone.
void TrimBlanks(char* text);

// The computer's date and time (now) sent to the printer of TheDevice with its log lines, as
// the start does after a connection; nothing in technical intervention (day state 3).
void SendComputerClock(const platform::LocalTime& now);

// The device's parameters written as a text file: DataPath followed by "CONFIGURACAO.INI".
void WriteDeviceParameterFile();

// Builds the API log directory, the result file and the data-file stems from BaseDirectory and
// DataPath (the registry store does the same after it changes the data path).
void SettleDataFileNames();

// Two steps of the start that tests replace: the legend sections' consistency check (by
// default CheckLegendConsistency) and the rebuild of the data-file names from the printer's
// identification with the document data reloaded (by default LoaderRefreshDataFiles). A null
// entry restores its default. The printer's own steps (application identification, clock,
// parameter file, status) go straight to the device object.
struct LoaderServices {
  int32_t (*checkLegends)(const char* iniPath);
  void (*refreshDataFiles)();
};
void SetLoaderServices(const LoaderServices& services);
// The services in force.
const LoaderServices& CurrentLoaderServices();
