// The connect step, the explicit open, the readiness and DSR watches, the printer clock probe,
// the local-time stamp and the simulator refusal.
#include "frame/connection_supervision.h"

#include <cstring>

#include "frame/device_snapshots.h"
#include "frame/frame_device.h"
#include "frame/frame_services.h"
#include "frame/result_mapping.h"
#include "frame/startup_loader.h"
#include "link/device_thread.h"
#include "link/link_selector.h"
#include "link/serial_port_stream.h"
#include "platform/clock.h"
#include "frame/api_frame.h"
#include "support/api_log.h"
#include "support/deadline.h"
#include "support/format_engine.h"
#include "support/message_box.h"
#include "support/text_helpers.h"

// Stays 0 until EnsureConnected completes with a mode that is neither negative nor 3. That mode is
// then stored here and mirrored in the link settings, and while this is 0 a matrix printer gets an
// extra register read.
int32_t ConnectMode = 0;
uint8_t Qm5500NoticeLogged = 0;
// Six digits without separators, written by StampLocalTime.
char DocumentOpenTime[kDocumentOpenTimeSize] = "";
uint8_t SimulatorNoticeShown = 0;
// Tick count up to which repeated simulator refusals stay silent; it means something only while
// SimulatorNoticeShown is set.
uint32_t SimulatorNoticeDeadline = 0;

namespace {

constexpr char kQm5500ModelName[] = "IF QM5500";
constexpr int kQm5500NameLength = 9;
// The fabrication number of the printer simulator.
constexpr char kSimulatorFabricationNumber[] = "00000000000000000001";
constexpr int kSimulatorNumberLength = 20;
constexpr char kSimulatorTitle[] = "AVISO LIAISON/K";
constexpr char kSimulatorNotice[] =
    "     CAPTURA  E  PROCESSAMENTO \n       DE MOVIMENTO BINÁRIO. \n O SIMULADOR NÃO PERMITE ESTE RECURSO";
constexpr char kSimulatorRefusal[] = "*******   O      S I M U L A D O R    NÃO PERMITE ESTE RECURSO  *******";
constexpr uint32_t kSimulatorNoticeShowMs = 4000;
constexpr uint32_t kSimulatorSilenceMs = 30000;

// Time-out of every reply while TestDsrSignal watches the line, and the length of its watch.
constexpr uint32_t kDsrWatchReplyTimeoutMs = 2000;
constexpr uint32_t kDsrWatchLimitMs = 30000;
// Status code of a reply that reports the printer's cover open.
constexpr int16_t kCoverOpenStatus = 124;

// Application identification sent at connect until the configured one is sent.
constexpr char kBlankApplicationId[] = "  ";

// Goes through the shared LogLine, so the caller must hold the API lock. The text is passed as an
// argument, so a percent sign in it is not taken as a conversion.
void WriteLine(const char* text) {
  FormatText(LogLine, sizeof LogLine, "%s", text);
  WriteLogLine(LogLine);
}

// A register read through the device's driver; non-zero when refused or when there is none.
int32_t ReadDeviceRegisters(DeviceFacade* device, const char* selection) {
  if (device == nullptr || device->driver == nullptr) return -1;
  return device->driver->ReadRegisters(selection);
}

// A missing device or link counts as a lost line, so callers need no null check of their own.
bool DsrReady(DeviceFacade* device) {
  return device != nullptr && device->link != nullptr && device->link->IsDsrReady();
}

// The reply time-outs that TestDsrSignal shortens: the command layer's and both fields of both
// links.
struct ReplyTimeouts {
  int32_t commandLayer = 0;
  uint32_t next[2] = {};
  uint32_t initial[2] = {};
};

// Must be paired with RestoreReplyTimeouts on the same device. A null link is skipped in both, so
// its zero entries are never written back.
ReplyTimeouts ShortenReplyTimeouts(DeviceFacade* device) {
  ReplyTimeouts kept;
  kept.commandLayer = Settings().link.defaultReplyTimeout;
  Settings().link.defaultReplyTimeout = static_cast<int32_t>(kDsrWatchReplyTimeoutMs);
  CommandBase* links[2] = {device->linkA, device->linkB};
  for (int i = 0; i < 2; ++i) {
    if (links[i] == nullptr) continue;
    kept.next[i] = links[i]->nextReplyTimeout;
    kept.initial[i] = links[i]->defaultReplyTimeout;
    links[i]->nextReplyTimeout = kDsrWatchReplyTimeoutMs;
    links[i]->defaultReplyTimeout = kDsrWatchReplyTimeoutMs;
  }
  return kept;
}

void RestoreReplyTimeouts(DeviceFacade* device, const ReplyTimeouts& kept) {
  Settings().link.defaultReplyTimeout = kept.commandLayer;
  CommandBase* links[2] = {device->linkA, device->linkB};
  for (int i = 0; i < 2; ++i) {
    if (links[i] == nullptr) continue;
    links[i]->nextReplyTimeout = kept.next[i];
    links[i]->defaultReplyTimeout = kept.initial[i];
  }
}

// The global is cleared before the delete, so nothing that runs during destruction can reach the
// half-destroyed object through TheDevice.
void DestroyDevice() {
  DeviceFacade* device = TheDevice;
  TheDevice = nullptr;
  delete device;
}

}  // namespace

// Compares only the first 9 characters, so a name with a suffix after "IF QM5500" matches too.
bool IsQm5500Model(const char* modelName) {
  return modelName != nullptr && CompareNoCaseN(modelName, kQm5500ModelName, kQm5500NameLength) == 0;
}

// The first value turns the DSR test off, the second raises the send attempts. A QM5500 with
// matrix true gives {true, false}: no DSR test, but its send attempts are left alone.
ModelLinkPolicy LinkPolicyOf(const char* modelName, bool matrix) {
  const bool qm5500 = IsQm5500Model(modelName);
  return ModelLinkPolicy{qm5500 || matrix, qm5500 && !matrix};
}

// The gate treats kApiNoDevice as a silent refusal and other results of 0 or less as a
// communication error. The steps run in a fixed order: device, line settings, deferred read,
// on-line wait, then the mode change; a negative mode stops after the deferred read.
int32_t EnsureConnected(int32_t mode) {
  if (TheDevice == nullptr) {
    Settings().link.transportChoice = 0;
    LoadConfigurationAndConnect("", "");
    // The object decides, not the loader's result: a load that failed but left a device still goes
    // on to the steps below.
    if (TheDevice == nullptr) return kApiNoDevice;
  }
  DeviceFacade* device = TheDevice;

  const bool matrix = IsMatrixPrinter();
  const ModelLinkPolicy policy = LinkPolicyOf(frame_device::ModelName(), matrix);
  {
    // The device thread and the TX/RX thread read the line settings inside their exchanges: a
    // setting that changes, changes between two of them.
    const bool dsrTestOff = policy.withoutDsrTest && Settings().link.dsrTestEnabled != 0;
    const bool attempts = policy.isQm5500Mfd && Settings().link.sendAttempts != kModelSendAttempts;
    // The line lock is taken only when a value really differs, so calls that find the settings
    // already right do not wait for a running exchange.
    if (dsrTestOff || attempts) {
      LineLockHold line(device->LineExchangeLock());
      if (dsrTestOff) Settings().link.dsrTestEnabled = 0;
      if (attempts) Settings().link.sendAttempts = kModelSendAttempts;
    }
  }
  if (policy.isQm5500Mfd) {
    if (Qm5500NoticeLogged == 0) {
      WriteLine("******** IF QM5500 - TESTE DO SINAL DSR DESABILITADO- ATE' 4 RETRANSMISSOES POR FALTA DE ACK");
      Qm5500NoticeLogged = 1;
    }
  }

  // The flag and selection are cleared only after a successful read. A refused read fails this
  // call and stays armed, so the next call tries it again.
  if (DeferredRegisterRead.armed == 1 && DeferredRegisterRead.selection[0] != '\0') {
    if (ReadDeviceRegisters(device, DeferredRegisterRead.selection) != 0) return kApiStatusError;
    DeferredRegisterRead.armed = 0;
    DeferredRegisterRead.selection[0] = '\0';
  }
  if (mode < 0) return kConnectReady;

  // A negative result means not checked yet; once the check gives 0 or more it is not repeated.
  if (Settings().start.legendCheckResult < 0)
    Settings().start.legendCheckResult = CurrentLoaderServices().checkLegends(Settings().paths.legendIniPath);
  TrackReductionCounter();

  // Running out of passes is not an error in itself: the step continues even if the on-line word
  // is still 0. Only the DSR test inside the loop can fail the call.
  for (int pass = 0; pass < kOnLineWaitPasses; ++pass) {
    ResumeThread(device, 0);
    if (frame_device::OnLineWord() != 0) break;
    // The first passes skip this test, giving the printer time to come on line before a missing
    // DSR counts.
    if (pass >= kDsrTestFirstPass && Settings().link.dsrTestEnabled == 1 && !matrix && !DsrReady(device)) {
      return kApiStatusError;
    }
    platform::SleepMs(kOnLineWaitSleepMs);
  }

  // Applies only when leaving mode 0. If the matrix register read is refused, ConnectMode stays 0
  // and the next call with a nonzero mode repeats the read.
  if (ConnectMode == 0 && mode != 0) {
    if (mode == 3) return kConnectReady;
    if (IsMatrixPrinter() && ReadDeviceRegisters(device, mode == 1 ? "" : nullptr) != 0) {
      return kConnectRegisterReadRefused;
    }
  }
  // Mode 3 asks only for a ready connection, so it must return before the stored mode is
  // overwritten.
  if (mode == 3) return kConnectReady;
  ConnectMode = mode;
  Settings().link.connectMode = mode;
  return kConnectReady;
}

// Any existing device is destroyed first, so each open starts from a new object. Returns 0 when
// the loader leaves no device, otherwise the result of FinishCommand.
int32_t OpenConnection(uint8_t openWithPath, int32_t transportFlag, const char* path) {
  if (TheDevice != nullptr) DestroyDevice();

  char trimmed[kPathTextSize + 1] = "";
  CopyBounded(trimmed, path, kPathTextSize);
  Trim(trimmed, trimmed);
  Settings().link.transportChoice = transportFlag;

  char callLine[kPathTextSize + 64];
  if (openWithPath != 0) {
    FormatText(callLine, sizeof callLine, "função:  ECF_AbreLiaisonK( %d, \"%.512s\")", transportFlag, trimmed);
  } else {
    FormatText(callLine, sizeof callLine, "%s", "função:  ECF_AbrePortaSerial()");
  }

  const bool loaded = LoadConfigurationAndConnect(trimmed, callLine);
  if (TheDevice == nullptr) return 0;
  DeviceFacade* device = TheDevice;

  const uint32_t now = platform::TickCount();
  // Together with the cleared shown flag, this makes the first simulator refusal after an open use
  // the message box again.
  SimulatorNoticeDeadline = now;
  CurrentFrameServices().setAuthenticationTimerBase(now);
  SimulatorNoticeShown = 0;
  // Saved here and put back after FinishCommand, so texts left by the connect steps do not replace
  // it; a successful connection substitutes its own message.
  char kept[kLastMessageSize];
  CopyBounded(kept, LastMessage, kLastMessageSize - 1);
  CopyBounded(device->statusArea.ApplicationIdText, kBlankApplicationId,
              sizeof device->statusArea.ApplicationIdText - 1);

  int32_t connected = loaded ? 1 : 0;
  // A failed load gets one direct connect attempt. Result 1 is connected, 0 becomes a port error,
  // and anything else clears LastError and keeps the saved message.
  if (!loaded) connected = device->Connect(5);
  if (connected == 1) {
    device->IdentifyApplication(Settings().options.applicationId);
    CopyBounded(kept, "CONECTADO !", kLastMessageSize - 1);
    LastError = 0;
  } else if (connected == 0) {
    LastError = kCodePortError;
  } else {
    LastError = 0;
  }
  const int32_t result = FinishCommand();
  CopyBounded(LastMessage, kept, kLastMessageSize - 1);
  return result;
}

// Returns 1 when ready, 0 when off line and kApiStatusError otherwise. Flag 0 discards an earlier
// DSR failure, while flag 1 lets it count.
int32_t CheckDeviceReady(uint8_t flag) {
  if (flag == 0) DsrFailed = 0;
  if (frame_device::OnLineWord() == 0) {
    DsrFailed = 0;
    return 0;
  }
  const bool notReady = frame_device::StatusFlag(6) != 0 || frame_device::ClockStatusWord() != 0 ||
                        frame_device::LinkStatusCode() == kCoverOpenStatus || frame_device::StatusFlag(5) != 0;
  if (!notReady) {
    // On a non-matrix printer, flag 1 with DsrFailed set reports an error although the status is
    // good. The mark is then cleared, so an earlier failure is reported once and the next check
    // can return 1.
    if (IsMatrixPrinter() || flag != 1 || DsrFailed == 0) return 1;
    WriteLine("falhou antes o sinal DSR ");
  }
  DsrFailed = 0;
  return kApiStatusError;
}

// With waitFlag 0 the loop makes one pass; otherwise it watches for up to 30000 ms, and only
// waitFlag 1 also reads the clock. After the time-outs are shortened, every exit must pass through
// RestoreReplyTimeouts.
int32_t TestDsrSignal(uint8_t waitFlag) {
  if (IsQm5500Model(frame_device::ModelName())) return 1;
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr) return kApiStatusError;
  const ReplyTimeouts kept = ShortenReplyTimeouts(device);
  Deadline limit{};
  limit.Start(kDsrWatchLimitMs);

  // Tells a break from a loop that ended because DSR dropped. It is false before the first pass
  // and after each full one, so only a failed loop condition reaches the "(1)" line.
  bool endedInside = false;
  while (DsrReady(device)) {
    endedInside = true;
    if (waitFlag == 1) {
      // The clock read answers 0 once the printer is free again: the watch is over. While the
      // printer is still busy with the operator's document it answers otherwise and the watch
      // goes on.
      if (RefreshPrinterDateTime() == 0) {
        if (!DsrReady(device)) {
          DsrFailed = kDsrLineLost;
          WriteLine("Sem DSR (2)");
        }
        break;
      }
      if (!DsrReady(device)) {
        DsrFailed = kDsrLineLost;
        WriteLine("Sem DSR (3)");
      }
    }
    if (DsrFailed != 0) break;
    if (CheckDeviceReady(1) < 1) {
      // Must be set after the call, because CheckDeviceReady clears DsrFailed when it reports a
      // failure.
      DsrFailed = kDsrPrinterNotReady;
      WriteLine("ECF DESLIGADO / TAMPA / PAPEL ?");
      break;
    }
    if (!DsrReady(device)) {
      DsrFailed = kDsrLineLost;
      WriteLine("Sem DSR (4)");
      break;
    }
    ResumeThread(device, 0);
    // Reaching the limit with the line still ready is no failure: DsrFailed stays 0 and the result
    // is 1.
    if (waitFlag == 0 || limit.Remaining() == 0) break;
    endedInside = false;
  }
  if (!endedInside) {
    DsrFailed = kDsrLineLost;
    WriteLine("Sem DSR (1)");
  }

  RestoreReplyTimeouts(device, kept);
  if (DsrFailed != 0) {
    // The failure is consumed here, so a later CheckDeviceReady(1) does not report it a second
    // time.
    DsrFailed = 0;
    return kApiStatusError;
  }
  return 1;
}

int16_t RefreshPrinterDateTime() {
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr || device->driver == nullptr) return -1;
  ResumeThread(device, 0);
  return static_cast<int16_t>(device->driver->ReadDateTime());
}

void StampLocalTime() {
  const platform::LocalTime t = platform::Now();
  char text[16];
  FormatText(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  // Skips the colons at positions 2 and 5: "09:05:07" becomes "090507".
  const char digits[kDocumentOpenTimeSize] = {text[0], text[1], text[3], text[4], text[6], text[7], '\0'};
  std::memcpy(DocumentOpenTime, digits, sizeof digits);
}

// True means the caller must refuse the operation, even when no notice is shown. A matrix printer
// or an empty fabrication number is never treated as the simulator.
bool RejectOnSimulator(uint8_t mode) {
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr || IsMatrixPrinter()) return false;
  const char* number = device->FabricationNumber();
  if (number == nullptr || number[0] == '\0') return false;
  if (std::strncmp(number, kSimulatorFabricationNumber, kSimulatorNumberLength) != 0) return false;

  const uint32_t now = platform::TickCount();
  if (SimulatorNoticeShown != 0) {
    // The signed difference survives the tick counter's wrap: with now 0xFFFFFFF0 and deadline 5
    // it is -21, so still silent.
    const bool silent = static_cast<int32_t>(now - SimulatorNoticeDeadline) <= 0;
    // Mode 1 shows the notice even inside the silent period.
    if (mode != 1 && silent) return true;
    if (UiDevice* ui = TheDevice) {
      ui->ShowProgress(true, kSimulatorTitle, kSimulatorNotice, kNoPercentage);
      platform::SleepMs(kSimulatorNoticeShowMs);
      ui->ShowProgress(false, kSimulatorTitle, kSimulatorNotice, kNoPercentage);
    }
  } else {
    WriteLine(kSimulatorRefusal);
    ShowMessageBox(0, kSimulatorRefusal, kSimulatorTitle, 0);
  }
  SimulatorNoticeShown = 1;
  // The ticks are read again because the notice takes time; the 30000 ms run from its end, not
  // from the start of the call.
  SimulatorNoticeDeadline = platform::TickCount() + kSimulatorSilenceMs;
  return true;
}

void ResetConnectionSupervisionForTests() {
  ConnectMode = 0;
  Settings().link.connectMode = 0;
  Qm5500NoticeLogged = 0;
  DocumentOpenTime[0] = '\0';
  SimulatorNoticeShown = 0;
  SimulatorNoticeDeadline = 0;
  DsrFailed = 0;
}
