// The steps that settle the data files after the data directory changed, and the two steps of
// the start that tests replace: the start-up loader and the registry store both run them.
#pragma once
#include <cstdint>

// Builds the API log directory, the result file and the data-file stems from the base directory
// and the data path.
void SettleDataFileNames();

// The device's parameters written as a text file: the data path followed by "CONFIGURACAO.INI".
void WriteDeviceParameterFile();

// Gives the device its data directory (a remote transport) and fills the MFD data path from the
// device when it is empty.
void SyncDeviceDataDirectory();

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
