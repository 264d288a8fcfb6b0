// Device snapshots: the device's data areas copied into the current snapshot (DUVRAV.) after
// every successful command, the Z snapshot's confirmation, the tracking of the printer's
// reduction counter, and the list of a directory's MFD capture files.
#pragma once
#include <cstdint>

#include "records/device_snapshot.h"

class DeviceFacade;

constexpr int32_t kCaptureListSize = 16384;
constexpr int32_t kCaptureListLimit = 16128;  // no entry is added once the list holds this much
constexpr int32_t kCaptureDirectoryLimit = 244;

// Re-entry mark of TrackReductionCounter.
extern uint8_t ReductionTrackingBusy;

// Copies the device's data areas into the snapshot at their positions: the status area, then the
// data block's records from the identification record to the parameter set. A missing data block
// leaves those bytes as they were; the snapshot's last 4033 bytes are never written.
void CopyDeviceSnapshot(DeviceSnapshot* snapshot, const DeviceFacade* device);

// Refreshes the data-file names, copies the device into SnapshotBuffer and, while the printer's
// data are valid, keeps the open-document kind in the document data and writes the current
// snapshot file (140020 bytes, created anew).
void SaveCurrentSnapshot();
// Reads the current snapshot file into SnapshotBuffer: the bytes read, 0 when it is missing.
int32_t LoadCurrentSnapshot();
// Reads the Z snapshot file (".TXT") into SnapshotBuffer: true when something was read.
bool LoadSnapshotFile();
// The pending Z snapshot (".TMP"): 0 none, 1 confirmed, -1 kept, 2 deleted. A file that is not a
// whole 140020-byte snapshot is not judged: 0, the file and SnapshotBuffer left as they were.
int32_t CheckPendingZSnapshot();
// Notices that the printer's reduction counter passed StoredReductionCounter and settles the
// Z snapshot left by the reduction.
void TrackReductionCounter();
// Lists the MFD capture files ("MFDDV*.MFD") of the directory, or of its per-printer
// subdirectories "DV" + 18 characters, one path and CR LF each, into the list file (created
// anew). Entries stop once the list holds 16128 characters or the next one does not fit in its
// 16384 bytes; only the entries' text is written. True when the list was written.
bool FindCaptureFiles(const char* listFile, const char* directory);

// Gives the Z-report data files the stems of the path settings (reductionFileStem,
// documentFileStem, snapshotFileStem) and the frame's device as their read-only source; done when
// the library loads, and by tests that gave the files a source of their own.
void UseFrameZReportDataSources();

// ---- Entries for the start-up loader's and the frame's service tables ----

// LoaderServices::loadSnapshot: data-file names refreshed and document data loaded, then the
// current snapshot read; its reduction counter (4 characters and a NUL) when something was read.
bool LoaderLoadSnapshot(char* reductionCounter);
// LoaderServices::refreshDataFiles: names rebuilt with the printer's identification (the one
// remembered forgotten first) and the document data reloaded.
void LoaderRefreshDataFiles();
// The last-document type kept in the document data (the open-document kind while a document is
// open, else the code the last operation left) and its store into the record and its file
// (StoreDocumentDataField's result).
int32_t FrameLastDocumentKind();
int32_t FrameStoreLastDocumentKind(int32_t kind);
// FrameServices::trackReductionCounter and saveCurrentSnapshot are TrackReductionCounter and
// SaveCurrentSnapshot themselves.
