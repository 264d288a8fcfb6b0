// The frame's service table and the defaults of a library without the components behind it.
#include "frame/frame_services.h"

#include "fiscalfiles/rfd_paths.h"

namespace {

int32_t NoRfdCheck(int32_t) {
  return 1;
}
void Nothing() {}
void NothingWithFlag(int32_t) {}
void NothingWithTick(uint32_t) {}
const char* NoStoredCounter() {
  return nullptr;
}
int32_t NoClosingKind() {
  return 0;
}
uint16_t NoWord() {
  return 0;
}

// The RFD paths are the library's own from the start; the RFD check and state come later.
const FrameServices kDefaults = {
    NoRfdCheck, Nothing, SetRfdPaths, NoStoredCounter, NothingWithFlag,
    Nothing,    Nothing, NoClosingKind,   NothingWithTick, NoWord,
};

FrameServices& Services() {
  static FrameServices services = kDefaults;
  return services;
}

template <typename T>
void Take(T& target, T given, T fallback) {
  target = given != nullptr ? given : fallback;
}

}  // namespace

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

const FrameServices& CurrentFrameServices() {
  return Services();
}
