// The connection INI file DVC.INI beside the calling program: the device's connection settings
// it feeds (port, speed, printer numbers, model, parameter file, paths, character code), its
// reader and its writer, and the calling program's directory that locates it.
#pragma once
#include <cstdint>

// Longest texts kept, in characters; each field has room for one NUL more.
constexpr int kApplicationDirectoryLength = 512;
constexpr int kNscTextLength = 49;
constexpr int kRemoteValueLength = 511;
constexpr int kSpyLogNameLength = 301;
constexpr int kEcfNumberLength = 10;
constexpr int kFabricationNumberLength = 20;
constexpr int kCfgNameLength = 511;
constexpr int kWorkDirectoryLength = 259;
constexpr int kMfdNumberLength = 20;
constexpr int kModelNameLength = 20;
constexpr int kCharCodeLength = 20;
constexpr int kConnectionIniPathLength = 511;

// Directory of the calling program's executable, without the final '\' (empty until
// SetApplicationDirectory has run). The connection INI file is this directory + "\DVC.INI".
extern char ApplicationDirectory[kApplicationDirectoryLength + 1];

// Fills ApplicationDirectory from the calling program's path. The library's load step runs it
// once before any export; tests run it again after changing the program path.
void SetApplicationDirectory();
// ApplicationDirectory, filled first when SetApplicationDirectory has not run yet.
const char* ApplicationDirectoryText();

// The facts of the device that DVC.INI reads and writes. Plain bytes: the device object holds
// one and the reader and the writer fill and read it.
struct ConnectionSettings {
  char nscText[kNscTextLength + 1];              // "NSC="
  char remoteValue[kRemoteValueLength + 1];      // "REMOTO="
  char remoteValueCopy[kRemoteValueLength + 1];  // "REMOTO=", kept across reads
  uint8_t iniRead;  // 1: the file opened at the first try, or the writer wrote it
  // "LOG=": the spy log's file name, and the name as the file gave it (the first one may be
  // rebuilt by the spy log, the copy is what the writer gives back while the log is daily).
  char spyLogName[kSpyLogNameLength + 1];
  char spyLogNameCopy[kSpyLogNameLength + 1];
  uint16_t portNumber;  // "PORTA=": 1 = COM1; 0 = detect
  int32_t speedCode;    // "VELOCIDADE=": a speed code 0..8 of the link (0 = detect), or a rate
  char ecfNumber[kEcfNumberLength + 1];                  // "ECF="
  char fabricationNumber[kFabricationNumberLength + 1];  // "FAB="
  char cfgName[kCfgNameLength + 1];                      // "ARQUIVO DE CONFIGURAÇÃO="
  char workDirectory[kWorkDirectoryLength + 1];          // "DIRETORIO="
  char mfdNumber[kMfdNumberLength + 1];                  // "MFD="
  char modelName[kModelNameLength + 1];                  // "MODELO="
  char charCode[kCharCodeLength + 1];                    // "CHARCODE=": the caller's encoding
  char iniPath[kConnectionIniPathLength + 1];            // where the file lies
};

// What the writer takes from the device besides its connection settings. Null texts are empty.
struct ConnectionIniFacts {
  uint8_t printerConnected = 0;
  const char* ecfNumber = nullptr;          // of the device's parameter set
  const char* fabricationNumber = nullptr;  // of the printer records
  const char* mfdNumber = nullptr;          // of the printer's counters record
  // Model name of the identification record; when empty, the settings' modelName is written.
  const char* recordModelName = nullptr;
  // The device uses the default parameter file: written as "PADRÃO".
  uint8_t defaultParameterFile = 0;
  // Name of the parameter file in use; when empty, the settings' cfgName is written.
  const char* parameterFileInUse = nullptr;
  // The port and the speed (a rate or a speed code) the link uses now, as a detection may have
  // found them; 0 for none, and then the settings' port number and speed code are written.
  uint16_t linkPortNumber = 0;
  int32_t linkSpeed = 0;
};

// Reads the file at path into the settings: every field is cleared first (but remoteValueCopy),
// the path is kept, charCode becomes "ISO-8859-1"; the backup name (".~ni" for ".ini") is
// tried when the file does not open. While the printer is not connected, the link's port
// number and speed setting (either may be null) receive the values read. False for a null or
// over-long path and for a file that opens under neither name.
// Keys are taken only inside their own section. The values of LOG=, REMOTO=, DIRETORIO= and
// ARQUIVO DE CONFIGURAÇÃO= are paths: taken as written, blanks around them trimmed; the others
// are read from the normalised line (upper case, blanks only between words).
bool ReadConnectionIni(ConnectionSettings* settings, const char* path, uint8_t printerConnected,
                       uint16_t* linkPortNumber, int32_t* linkSpeedSetting);

// Writes the file at the settings' path, only while the printer is connected: into the work
// name (".tmp" for ".ini") that then replaces the file, whose old content is first copied to
// the backup name (".~ni"); a stored ".~ni" path becomes ".Ini" and is written directly. Sets
// iniRead. False when not connected or when the file cannot be written: the old file and its
// backup stay as they were.
bool WriteConnectionIni(ConnectionSettings* settings, const ConnectionIniFacts& facts);

// Speed code of a "VELOCIDADE=" value (normalised text): "115200", "115.200" ... 0 = detect.
int32_t ParseSpeedCode(const char* value);
// Port number of a "PORTA=" value (normalised text): "COM12", "3" ... 0 = detect.
uint16_t ParsePortNumber(const char* value);
