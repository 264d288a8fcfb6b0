// The steps of the API frame that other components provide (the RFD check and state, the data
// files and snapshots, the document data, the COM server, the drawer operations) and the device
// readings the frame takes from the device object. The frame calls them through this table; until
// a component registers its own entry the default does what a library without that component
// does (no RFD check, no data files, no COM server). A null entry restores its default.
#pragma once
#include <cstdint>

struct FrameServices {
  // The per-call RFD check with its mode (below 0 nothing; 0 status refresh; 1 also the
  // registration check; 2 also the day's capture files): > 0 passed.
  int32_t (*checkRfd)(int32_t mode);
  // The RFD state: reset at attach; its paths for a drive text ("c:").
  void (*resetRfdState)();
  void (*setRfdPaths)(const char* drive);
  // The reduction counter stored at the RFD state's last step when the RFD state is active and a
  // counter is stored, else null.
  const char* (*rfdStoredReductionCounter)();
  // The COM server's part of attach (flag) and detach.
  void (*comAttach)(int32_t flag);
  void (*comDetach)();
  // The data-file names refreshed from the printer's identification.
  void (*updateDataFileNames)();
  // The reduction counter followed: a new reduction starts new data files.
  void (*trackReductionCounter)();
  // The current device snapshot saved.
  void (*saveCurrentSnapshot)();
  // The open-document kind kept in the document-data record: read, and stored and written.
  uint16_t (*lastDocumentKind)();
  void (*storeLastDocumentKind)(uint16_t kind);
  // The drawer operations' retry state back to 0.
  void (*resetDrawerRetryState)();
  // The kind of document an operation is closing (2, 3, 6, 8; 0 none).
  int32_t (*closingDocumentKind)();
  // The authentication timer of the document operations restarted at this tick count.
  void (*setAuthenticationTimerBase)(uint32_t tick);
  // The device's memory-state counter word (80: memory exhausted), 0 when not known.
  uint16_t (*memoryStateWord)();
};

void SetFrameServices(const FrameServices& services);
const FrameServices& CurrentFrameServices();
