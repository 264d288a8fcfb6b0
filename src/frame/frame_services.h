// The steps of the API frame whose components lie outside the frame (the RFD check and state,
// the COM server, the drawer operations, the authentication timer) and one device reading the
// device object does not offer. The frame calls them through this table; until a component
// registers its own entry the default does what a library without that component does (no COM
// server); the RFD check and state are the library's own by default (tests put stubs in).
// A null entry restores its default.
#pragma once
#include <cstdint>

struct FrameServices {
  // The per-call RFD check with its mode (below 0 nothing; 0 status refresh; 1 also the
  // registration check; 2 also the day's capture files): > 0 passed.
  int32_t (*checkRfd)(int32_t mode);
  // The RFD state: reset at attach; its paths for a work path or a drive text ("c:").
  void (*resetRfdState)();
  void (*setRfdPaths)(const char* drive);
  // The reduction counter stored at the RFD state's last step when the RFD state is active and a
  // counter is stored, else null.
  const char* (*rfdStoredReductionCounter)();
  // The COM server's part of attach (flag) and detach.
  void (*comAttach)(int32_t flag);
  void (*comDetach)();
  // The drawer operations' retry state back to 0.
  void (*resetDrawerRetryState)();
  // Not read by the frame, which takes ClosingDocumentKind of the sale-document core; the sale
  // core still registers it.
  int32_t (*closingDocumentKind)();
  // The authentication timer of the document operations restarted at this tick count.
  void (*setAuthenticationTimerBase)(uint32_t tick);
  // The device's memory-state counter word (80: memory exhausted), 0 when not known.
  uint16_t (*memoryStateWord)();
};

void SetFrameServices(const FrameServices& services);
const FrameServices& CurrentFrameServices();
