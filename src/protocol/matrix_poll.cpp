// The dot-matrix poll: one round of the device thread while the printer is idle. It fetches the
// cheque layouts one per round after an identification, keeps the link alive with the mechanism
// and status reads, watches the printer's answers and re-reads the printer data after link trouble.
#include <atomic>
#include <cstdarg>

#include "link/link_selector.h"
#include "platform/clock.h"
#include "protocol/matrix_protocol.h"
#include "records/device_snapshot.h"
#include "settings/settings.h"
#include "support/deadline.h"
#include "support/process_helpers.h"
#include "support/thread_state.h"

std::atomic<int32_t> StatusRefreshRequested{0};
uint8_t PollCycle = 0;
Deadline StatusQuietTimer{0, 0};

namespace {

constexpr int kPollLockTries = 20;
constexpr uint32_t kPollLockSliceMs = 250;
constexpr uint32_t kPollReplyTimeoutMs = 3000;
constexpr uint32_t kStatusQuietMs = 30000;
constexpr uint8_t kPollCycles = 10;
constexpr uint8_t kChequeLayoutEnd = 100;
constexpr uint32_t kDownloadNextMs = 1;
constexpr uint32_t kDownloadRefusedMs = 30000;
constexpr uint32_t kPollAfterDownloadMs = 3000;
constexpr uint32_t kPollNoDsrMs = 1000;
constexpr uint32_t kPollQuietMs = 3000;
constexpr uint32_t kPollIdleMs = 6000;
constexpr uint32_t kPollBlockedMs = 10000;
constexpr uint32_t kPollAnsweredMs = 12000;
constexpr uint16_t kFiscalStateNeedsAttention = 3;

constexpr char kMechanismRead[] = "\x1B.23}";
constexpr char kStatusRead[] = "\x1B.28}";

std::atomic<bool> PollStarted{false};

}  // namespace

int32_t MatrixProtocol::PollSend(const char* format, ...) {
  bool locked = false;
  for (int i = 0; i < kPollLockTries && !locked; ++i) {
    if (ThreadState.load() != 0) return -1;
    locked = WaitMatrixLinkLock(kPollLockSliceMs);
  }
  if (!locked) return -1;
  if (ThreadState.load() != 0) {
    ReleaseMatrixLinkLock();
    return -1;
  }
  // The driver's own status reads: their replies are not a caller's result.
  checkingOnLinkA =
      (format[0] != '\0' && format[1] != '\0' && (format[2] == '2' || format[2] == '4')) ? 1 : 0;
  // Link A, so that link B keeps the context of an operation it may have been interrupted in.
  MatrixLink* remembered = Current();
  MakeCurrent(linkA);
  linkA->nextReplyTimeout = kPollReplyTimeoutMs;
  va_list args;
  va_start(args, format);
  const int32_t s = SendFormatted(0, format, args);
  va_end(args);
  MakeCurrent(remembered);
  checkingOnLinkA = 0;
  ReleaseMatrixLinkLock();
  return s;
}

const char* MatrixProtocol::StatusCommand() const {
  const char letter = replyFields.mechanismLetter;
  return (letter == 'B' || letter == 'E' || Settings().options.matrixModelVariant != 0) ? "\x1B.22}"
                                                                                        : "\x1B.43}";
}

bool MatrixProtocol::LineWithoutDsr() {
  LinkSelector* line = device != nullptr ? device->DeviceLink() : nullptr;
  if (line == nullptr || !line->SerialIsActive() || line->portNumber == 0 ||
      line->portNumber == kNoPortNumber)
    return false;
  return !line->IsDsrReady();
}

int32_t MatrixProtocol::PollSendStatusWhenAsked() {
  if (StatusRefreshRequested.load() == 0) return 0;
  const int32_t s = PollSend(StatusCommand());
  StatusRefreshRequested = 0;
  return s;
}

int32_t MatrixProtocol::PollDevice() {
  if (!PollStarted.exchange(true)) StatusQuietTimer.Start(kStatusQuietMs);
  if (ThreadState.load() != 0 || device == nullptr) return 0;
  DeviceStatusArea& area = device->StatusArea();
  if (area.StatusFlags.flag8 == 1) return 0;

  // The cheque layouts, one per round, from layout 1 on, until the list ends or 99 came.
  if (downloadCounter != 0 && downloadTimer.Remaining() == 0) {
    if (LineWithoutDsr()) return 0;
    PollSendStatusWhenAsked();
    if (downloadCounter < kChequeLayoutEnd && replyFields.downloadBlocked == 0) {
      const int32_t s = PollSend("\x1B.46N%03d}", static_cast<int>(downloadCounter));
      if (s == 0) {
        // The reply that ends the list is not a layout: it is not counted.
        if (replyFields.downloadBlocked == 0) ++downloadCounter;
        downloadTimer.Start(kDownloadNextMs);
      } else {
        downloadTimer.Start(kDownloadRefusedMs);
      }
      return s;
    }
    ParameterBlock* parameters = device->Parameters();
    const uint16_t layouts = static_cast<uint16_t>(downloadCounter - 1);
    if (parameters != nullptr && layouts != 0) parameters->chequeLayouts.count = layouts;
    downloadCounter = 0;
    pollTimer.Start(kPollAfterDownloadMs);
    return 0;
  }

  // A command went out less than three seconds ago.
  if (sendGuard.Remaining() != 0) return 0;
  if (pollTimer.Remaining() != 0) {
    if (LineWithoutDsr()) return 0;
    return PollSendStatusWhenAsked();
  }
  if (LineWithoutDsr()) {
    pollTimer.Start(kPollNoDsrMs);
    return 0;
  }
  PollSendStatusWhenAsked();

  int32_t r = 0;
  ++PollCycle;
  if (PollCycle < kPollCycles) {
    const uint16_t mode = area.StatusFlags.documentMode;
    const bool odd = (PollCycle & 1) != 0;
    if (mode == 0 || mode >= 4) {
      r = PollSend(odd ? kMechanismRead : StatusCommand());
    } else if (odd && lastReplyKind != '-') {
      // A document is open: the mechanism read must not raise the station's condition.
      pollStatusFlag = 0;
      r = PollSend(kMechanismRead);
      pollStatusFlag = 1;
    } else {
      r = PollSend(StatusCommand());
    }
  } else {
    r = PollSend(kStatusRead);
    PollCycle = 0;
  }

  if (r != 0 && area.FiscalState >= kFiscalStateNeedsAttention) {
    pollTimer.Start(kPollBlockedMs);
    return r;
  }
  const bool paperWait = (area.OpenDocumentKind == 2 || area.OpenDocumentKind == 3) &&
                         (area.StatusFlags.flag3 == 1 || area.StatusFlags.flag4 == 1) &&
                         StatusQuietTimer.Remaining() != 0;
  if (lastReplyKind == '-' && !paperWait) {
    PollSend(kMechanismRead);
    pollTimer.Start(kPollQuietMs);
    StatusQuietTimer.Start(kStatusQuietMs);
    return r;
  }
  if (area.StatusFlags.flag12 == 1 || r < 0) {
    linkTrouble = 0;
    r = 0;
  }
  if (r == 0) {
    if (linkTrouble == 1 && driverReady == 0) {
      if (identified == 1)
        RefreshCapacities();
      else
        Identify(2);
    }
    pollTimer.Start(kPollIdleMs);
    return 0;
  }
  const int32_t s = PollSend(StatusCommand());
  pollTimer.Start(s > 0 ? kPollAnsweredMs : kPollIdleMs);
  return r;
}
