// The frame's service table and the defaults of a library without the components behind it.
#include "frame/frame_services.h"

#include "fiscalfiles/rfd_check.h"
#include "fiscalfiles/rfd_paths.h"
#include "fiscalfiles/rfd_state.h"
#include "frame/printer_identity.h"

namespace {

// The RFD check reads the status record without logging.
int32_t StatusRecordForRfd(char* record) {
  return QueryStatusRecord(0, record);
}
// The status source is set before each check, so CheckRfd reads through StatusRecordForRfd
// whatever source was registered earlier.
int32_t LibraryRfdCheck(int32_t mode) {
  SetRfdStatusSource(&StatusRecordForRfd);
  return CheckRfd(mode);
}
// The empty defaults let the frame call an entry without testing it for null.
void Nothing() {}
void NothingWithFlag(int32_t) {}
void NothingWithTick(uint32_t) {}
int32_t NoClosingKind() {
  return 0;
}
uint16_t NoWord() {
  return 0;
}

// The RFD check, state and paths are the library's own.
const FrameServices kDefaults = {
    LibraryRfdCheck, ResetRfdState, SetRfdPaths, RfdStoredReductionCounter, NothingWithFlag,
    Nothing,    Nothing, NoClosingKind,   NothingWithTick, NoWord,
};

// A local static is built at the first call, so a registration made while other files' globals are
// being initialised still finds the defaults in place.
FrameServices& Services() {
  static FrameServices services = kDefaults;
  return services;
}

// A null entry brings back the default, not the entry that was in force before.
template <typename T>
void Take(T& target, T given, T fallback) {
  target = given != nullptr ? given : fallback;
}

}  // namespace

// Replaces the whole table: to change one entry and keep the others, start from a copy of
// CurrentFrameServices, since entries left null lose their earlier registration.
void SetFrameServices(const FrameServices& s) {
  FrameServices& t = Services();
  Take(t.checkRfd, s.checkRfd, kDefaults.checkRfd);
  Take(t.resetRfdState, s.resetRfdState, kDefaults.resetRfdState);
  Take(t.setRfdPaths, s.setRfdPaths, kDefaults.setRfdPaths);
  Take(t.rfdStoredReductionCounter, s.rfdStoredReductionCounter, kDefaults.rfdStoredReductionCounter);
  Take(t.comAttach, s.comAttach, kDefaults.comAttach);
  Take(t.comDetach, s.comDetach, kDefaults.comDetach);
  Take(t.resetDrawerRetryState, s.resetDrawerRetryState, kDefaults.resetDrawerRetryState);
  Take(t.closingDocumentKind, s.closingDocumentKind, kDefaults.closingDocumentKind);
  Take(t.setAuthenticationTimerBase, s.setAuthenticationTimerBase, kDefaults.setAuthenticationTimerBase);
  Take(t.memoryStateWord, s.memoryStateWord, kDefaults.memoryStateWord);
}

// Returns the live table, not a copy, so a reference held by a caller shows later registrations.
const FrameServices& CurrentFrameServices() {
  return Services();
}
