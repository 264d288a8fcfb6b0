// The Z snapshot's rebuild: the last reduction's snapshot accepted or rebuilt from the printer's
// memories through the sibling library, and the data of one past reduction recovered the same
// way. The Z-report data files do the reading, parsing and writing; this runs the steps.
#pragma once
#include <cstdint>

#include "records/device_snapshot.h"

// What the rebuild needs of the sibling library: the two memory captures and the COTEPE file.
// Each returns the sibling-library result (0 done for the captures, >= 1 written for the COTEPE
// file). Until the sibling-library file operations are there the defaults report that no rebuild
// is possible. A null entry restores its default.
struct ReductionRebuildServices {
  int32_t (*captureDetailMemory)();
  int32_t (*captureFiscalMemory)();
  // type "3"; first and last are reduction counters or document numbers.
  int32_t (*writeCotepeFile)(const char* output, const char* first, const char* last, int32_t byDocuments);
};
void SetReductionRebuildServices(const ReductionRebuildServices& services);
// The services in use (a test that replaces them puts these back).
ReductionRebuildServices ReductionRebuildServicesInUse();

// Reads the Z snapshot and accepts it when consistent and of the printer's last reduction, else
// rebuilds it (MFD). 1 accepted or rebuilt, 0 off line or not rebuilt, other values the rebuild's.
int32_t LoadLastReduction();
// Rebuilds SnapshotBuffer from the printer's memories through the sibling library (MFD printers;
// dot-matrix printers give 0). 1 on success, else the failing step's result.
int32_t RebuildReductionSnapshot();
// The data of one past reduction (the counter's last 4 characters) into output, and the grand
// total less the gross sales into secondOutput (22 bytes). 1, 2 only partly from the fiscal
// memory, 0 or negative when not possible.
int32_t RecoverReductionData(const char* reductionCounter, DeviceSnapshot* output, char* secondOutput);
int32_t RecoverReductionFromMf(const char* reductionCounter, DeviceSnapshot* output, char* secondOutput);
