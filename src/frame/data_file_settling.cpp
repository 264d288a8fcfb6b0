// Data-file names, the parameter file and the device's data directory, from the settings.
#include "frame/data_file_settling.h"

#include <cstring>
#include <memory>

#include "device/ui_device.h"
#include "frame/device_snapshots.h"
#include "frame/legend_tables.h"
#include "frame/the_device.h"
#include "settings/settings.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

namespace {

// Kept apart from the table in force, so that a null entry given to SetLoaderServices can be
// turned back into its default.
const LoaderServices kDefaultServices = {CheckLegendConsistency, LoaderRefreshDataFiles};
LoaderServices g_services = kDefaultServices;

bool HasDrive(const char* path) {
  return ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')) && path[1] == ':';
}
// Judges one character only: a value starting with N, n or 0 counts as off, so "Nao" and "01" are
// both off while "S" and "1" are on.
bool IsOffChar(char c) {
  return c == 'N' || c == 'n' || c == '0';
}

void CopyInto(char* target, size_t capacity, const char* source) {
  CopyBounded(target, source, static_cast<int32_t>(capacity) - 1);
}

// Needs room for the backslash and the NUL: with a capacity of 10, a text of 8 characters grows to
// 9, and one of 9 stays as it is. An empty text becomes a lone backslash.
void AppendBackslash(char* text, size_t capacity) {
  size_t n = std::strlen(text);
  if ((n == 0 || text[n - 1] != '\\') && n + 1 < capacity) {
    text[n] = '\\';
    text[n + 1] = '\0';
  }
}

}  // namespace

void SetLoaderServices(const LoaderServices& services) {
  g_services.checkLegends =
      services.checkLegends != nullptr ? services.checkLegends : kDefaultServices.checkLegends;
  g_services.refreshDataFiles =
      services.refreshDataFiles != nullptr ? services.refreshDataFiles : kDefaultServices.refreshDataFiles;
}

const LoaderServices& CurrentLoaderServices() {
  return g_services;
}

// Joins the parts without a separator, so both directories must already end in a backslash. The
// stems are rewritten in place, in the very buffers that UseFrameZReportDataSources hands to the
// Z-report files.
void SettleDataFileNames() {
  PathSettings& paths = Settings().paths;
  const int32_t transport = Settings().link.transportChoice;
  FormatText(paths.resultFilePath, sizeof paths.resultFilePath, "%sRETORNO.TXT", paths.dataPath);
  // Every transport choice other than 1 and 2 falls to the COM folder.
  const char* logFolder = transport == 1   ? "ECFduvra-Servidor-AT"
                          : transport == 2 ? "ECFduvra-Servidor-ARQ"
                                           : "ECFduvra-COM";
  FormatText(paths.apiLogDirectory, sizeof paths.apiLogDirectory, "%s%s", paths.baseDirectory, logFolder);
  FormatText(paths.reductionFileStem, sizeof paths.reductionFileStem, "%sDUVRAZ.", paths.baseDirectory);
  FormatText(paths.documentFileStem, sizeof paths.documentFileStem, "%sDUVRAD.", paths.baseDirectory);
  FormatText(paths.snapshotFileStem, sizeof paths.snapshotFileStem, "%sDUVRAV.", paths.baseDirectory);
  FormatText(paths.cotepeWorkFile, sizeof paths.cotepeWorkFile, "%sDUV.TXT", paths.baseDirectory);
}

void WriteDeviceParameterFile() {
  UiDevice* device = TheDevice;
  if (device == nullptr || device->parameters == nullptr) return;
  std::unique_ptr<ParameterSet> set(new ParameterSet());
  // Assigns the base part only; whatever ParameterSet adds to ParameterBlock keeps its initial
  // values.
  static_cast<ParameterBlock&>(*set) = *device->parameters;
  char file[kDataPathSize + 32];
  FormatText(file, sizeof file, "%sCONFIGURACAO.INI", Settings().paths.dataPath);
  device->WriteParameterFile(set.get(), file);
}

// The work directory is settled first, because an empty MFD data path is then filled from it.
void SyncDeviceDataDirectory() {
  UiDevice* device = TheDevice;
  if (device == nullptr) return;
  PathSettings& paths = Settings().paths;
  char directory[kPathTextSize];
  if (paths.workPath[0] != '\0') {
    CopyInto(directory, sizeof directory, paths.workPath);
    // The drive letter is replaced only where the path has one: with 'D', "C:\ECF\" becomes
    // "D:\ECF\", while a path starting with "\\" stays unchanged.
    if (paths.workPathDrive != 0 && HasDrive(directory)) directory[0] = paths.workPathDrive;
  } else {
    CopyInto(directory, sizeof directory, paths.mfdDataPath);
  }
  ConnectionSettings& connection = device->connection;
  bool remote = connection.remoteValue[0] != '\0' && !IsOffChar(connection.remoteValue[0]);
  if (remote && directory[0] != '\0') {
    size_t n = std::strlen(directory);
    // The length test keeps the backslash of a root: "C:\" stays, "C:\ECF\" becomes "C:\ECF".
    if (n > 3 && directory[n - 1] == '\\') directory[n - 1] = '\0';
    CopyInto(connection.workDirectory, sizeof connection.workDirectory, directory);
  }
  // Runs for a local transport too, with whatever directory the device already holds.
  if (paths.mfdDataPath[0] == '\0') {
    CopyInto(paths.mfdDataPath, sizeof paths.mfdDataPath, connection.workDirectory);
    // Without the length test, an empty directory would become "\" and no longer count as empty at
    // the next call.
    if (std::strlen(paths.mfdDataPath) > 1) AppendBackslash(paths.mfdDataPath, sizeof paths.mfdDataPath);
  }
}
