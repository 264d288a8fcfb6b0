// The frame of every exported call: attach and detach, the API lock, the enter and leave steps,
// the foreground-window restore and the version reader.
#include "frame/api_frame.h"

#include <atomic>
#include <cstring>
#include <string>

#include "frame/connection_supervision.h"
#include "frame/frame_device.h"
#include "frame/frame_services.h"
#include "frame/printer_identity.h"
#include "link/device_thread.h"
#include "platform/debug_output.h"
#include "platform/sync.h"
#include "platform/version_info.h"
#include "platform/window.h"
#include "support/api_log.h"
#include "support/format_engine.h"
#include "support/library_codes.h"
#include "support/message_box.h"
#include "support/text_helpers.h"
#include "support/thread_state.h"

uint8_t ResetPending = 0;
int32_t LastReturn = 0;
std::atomic<platform::WindowHandle> RecordedForegroundWindow{0};
Deadline ForegroundDeadline{};
DeferredRegisterReadState DeferredRegisterRead{};
DeferredReadKeeping& KeepDeferredRead() {
  static thread_local DeferredReadKeeping keeping{false, 0};
  return keeping;
}

void DeferRegisterReadToNextCall(const char* selection) {
  DeferredRegisterRead.armed = 1;
  CopyBounded(DeferredRegisterRead.selection, selection, kDeferredSelectionSize - 1);
}

namespace {

// The API lock: created once (at attach, or by the first caller), destroyed only at detach.
std::atomic<platform::Semaphore*> apiSemaphore{nullptr};
// Set by CloseApiSemaphore, cleared when the lock is next requested.
std::atomic<bool> apiSemaphoreClosed{false};

// Position of the reduction counter (4 digits) in the status record.
constexpr int kStatusRecordCounterOffset = 45;
constexpr int kCounterDigits = 4;
constexpr int kVersionPartSize = 512;

void WriteLine(const char* text) {
  FormatText(LogLine, sizeof LogLine, "%s", text);
  WriteLogLine(LogLine);
}

void WriteReturnLine(int32_t value) {
  // 32-bit conversion: a negative value is logged as a negative number.
  FormatText(LogLine, sizeof LogLine, "retorno: %ld", value);
  WriteLogLine(LogLine);
}

// A pending reset was found: the device object that ECF_FechaPortaSerial could not destroy
// (its thread never stood by) gets one more chance to stand by and be destroyed, so that its
// port is not left open; either way it is dropped.
void DropOrphanDevice() {
  DeviceFacade* device = TheDevice;
  TheDevice = nullptr;
  if (device == nullptr) return;
  if (StandbyThread(device)) {
    device->StopDriverThread();
    delete device;
  } else {
    WriteLine("objeto do ECF descartado: a thread do ECF nao parou");
  }
}

// The RFD step of the leave step: a reduction made since the RFD state's last step runs the
// day's RFD processing.
void RunRfdStepAfterReduction() {
  if (TheDevice == nullptr) return;
  const FrameServices& services = CurrentFrameServices();
  const char* stored = services.rfdStoredReductionCounter();
  if (stored == nullptr || stored[0] == '\0') return;
  char record[kStatusRecordLength + 8] = "";
  if (FillStatusRecord(0, record) <= 0) return;
  const int16_t before = static_cast<int16_t>(ParseIntPrefix(stored, kCounterDigits));
  const int16_t now =
      static_cast<int16_t>(ParseIntPrefix(record + kStatusRecordCounterOffset, kCounterDigits));
  if (before != now) services.checkRfd(2);
}

int32_t EnterCommon(int32_t connectMode, int32_t rfdMode, bool dropOnReset, const char* rfdLine) {
  if (AcquireApiSemaphore() == 0) return 0;
  DeferredReadKeeping& keeping = KeepDeferredRead();
  if (keeping.keep) {
    keeping.savedArmed = DeferredRegisterRead.armed;
    DeferredRegisterRead.armed = 0;
  }
  // A refused call leaves the deferred read as it found it.
  const auto refuse = [&] {
    if (keeping.keep) DeferredRegisterRead.armed = keeping.savedArmed;
    ReleaseApiSemaphore();
    return 0;
  };
  const uint8_t reset = ResetPending;
  ResetPending = 0;
  if (reset == 1) {
    if (dropOnReset) DropOrphanDevice();
    return refuse();
  }
  const int32_t r = EnsureConnected(connectMode);
  if (r == kApiNoDevice) return refuse();
  if (r <= 0) {
    WriteLine("[[[ Erro de comunicacao - retorno 0  !!! ]]]");
    return refuse();
  }
  if (CurrentFrameServices().checkRfd(rfdMode) <= 0) WriteLine(rfdLine);
  return r;
}

}  // namespace

// ---- attach and detach

void LibraryAttach() {
  const FrameServices& services = CurrentFrameServices();
  CreateApiSemaphore();
  services.resetRfdState();
  services.setRfdPaths("c:");
  services.comAttach(0);
}

void LibraryDetach(bool processEnding) {
  const FrameServices& services = CurrentFrameServices();
  if (processEnding) {
    // The other threads are gone and the loader lock is held: nothing may wait or show a
    // window. The device thread is told to stop; the object is let go with the process.
    if (TheDevice != nullptr) {
      ThreadState = 1;
      WriteLine("Encerrando comunicação- Não foi executado ECF_FechaPortaSerial()");
      TheDevice = nullptr;
    }
    apiSemaphoreClosed = true;
    delete apiSemaphore.exchange(nullptr);
    return;
  }
  services.comDetach();
  if (DeviceFacade* device = TheDevice) {
    StandbyThread(device);
    device->StopDriverThread();
    delete device;
    ShowMessageBox(0, "Encerrando comunicação- Não foi executado ECF_FechaPortaSerial()", "fim",
                   platform::kMbIconStop);
  }
  TheDevice = nullptr;
  CloseApiSemaphore();
  delete apiSemaphore.exchange(nullptr);
}

// ---- the API lock

void CreateApiSemaphore() {
  apiSemaphoreClosed = false;
  if (apiSemaphore.load() != nullptr) return;
  auto* created = new platform::Semaphore(0, 1);
  platform::DebugOutput("criado Semaphoro ok - VELTECF\r\n");
  created->Release();
  platform::DebugOutput("Semaphoro liberado - VELTECF \r\n");
  platform::Semaphore* expected = nullptr;
  if (!apiSemaphore.compare_exchange_strong(expected, created)) delete created;
}

void CloseApiSemaphore() {
  apiSemaphoreClosed = true;
  platform::DebugOutput("deletado Semaphoro ok - VELTECF\r\n");
}

bool ApiSemaphoreExists() {
  return apiSemaphore.load() != nullptr && !apiSemaphoreClosed.load();
}

int32_t AcquireApiSemaphore() {
  const platform::WindowHandle foreground = platform::ForegroundWindow();
  RecordedForegroundWindow = foreground;
  char text[64];
  FormatText(text, sizeof text, "HANDLE %ld = GetForegroundWindow()\n", static_cast<int32_t>(foreground));
  platform::DebugOutput(text);
  CreateApiSemaphore();
  platform::Semaphore* semaphore = apiSemaphore.load();
  if (semaphore == nullptr) return 0;
  platform::DebugOutput("Tentando pegar semaphoro VELTECF\r\n");
  for (int attempt = 0; attempt < kApiLockTries; ++attempt) {
    if (semaphore->Wait(kApiLockTryMs)) {
      platform::DebugOutput("Semaphoro ok - VELTECF\r\n");
      return 1;
    }
    // The lock holder may be waiting for work of the device thread.
    if (DeviceFacade* device = TheDevice) ResumeThread(device, 1);
  }
  platform::DebugOutput("Semaphoro não liberado - VELTECF\r\n");
  // Written from the text itself: the shared LogLine belongs to the lock holder.
  WriteLogLine("[[[ Chamada do aplicativo abaixo nao executada - retorno 0: biblioteca ocupada ]]]");
  return 0;
}

void ReleaseApiSemaphore() {
  platform::Semaphore* semaphore = apiSemaphore.load();
  if (semaphore == nullptr) return;
  semaphore->Release();
  platform::DebugOutput("Semaphoro liberado - VELTECF\r\n");
}

// ---- enter and leave

int32_t EnterApiCall(int32_t mode) {
  return EnterCommon(mode < 0 ? mode : 2, mode, true, "[[[ Erro matricial RFD ???  ECF conectado ???? ]]]");
}

int32_t EnterApiCallEx(int32_t connectMode, int32_t rfdMode) {
  return EnterCommon(connectMode, rfdMode, false, "[[[ Erro matricial RFD !!! ]]]");
}

int32_t LeaveApiCall(int32_t value, bool alreadyLogged) {
  if (!alreadyLogged) {
    if (value < kAlreadyLoggedOffset) {
      WriteReturnLine(value);
    } else {
      value -= kAlreadyLoggedOffset;
    }
  }
  RunRfdStepAfterReduction();
  RestoreForegroundWindow();
  ReleaseApiSemaphore();
  return value;
}

int32_t LeaveClosePortCall(int32_t value) {
  WriteReturnLine(value);
  RestoreForegroundWindow();
  ReleaseApiSemaphore();
  return value;
}

int32_t ReturnNotExecuted() {
  // A refused call does not hold the lock: its line never goes through the shared LogLine.
  WriteLogLine("retorno: 0");
  return 0;
}

void RestoreForegroundWindow() {
  const platform::WindowHandle recorded = RecordedForegroundWindow.load();
  if (recorded == 0 || ForegroundDeadline.Remaining() != 0) return;
  // The desktop window is left where it is and starts no pause: a real window recorded by the
  // next call is brought back.
  if (!platform::RestoreForeground(recorded)) return;
  ForegroundDeadline.Start(kForegroundRestoreMs);
  platform::DebugOutput("SetForegroundWindow() \r\n");
}

// ---- version

void ReadVersionInfo(const char* path, char* name, char* version, int32_t size) {
  if (name != nullptr && size > 0) name[0] = '\0';
  if (version != nullptr && size > 0) version[0] = '\0';
  std::string file;
  if (path != nullptr) file.assign(path, strnlen(path, 260));
  std::string productName, productVersion;
  if (!platform::ReadProductVersion(file, &productName, &productVersion)) return;
  if (name != nullptr && size > 0) CopyBounded(name, productName.c_str(), size - 1);
  if (version != nullptr && size > 0) CopyBounded(version, productVersion.c_str(), size - 1);
}

void BuildVersionText(char* output, int32_t outputSize) {
  if (output == nullptr || outputSize < 1) return;
  char name[kVersionPartSize];
  char version[kVersionPartSize];
  ReadVersionInfo(nullptr, name, version, kVersionPartSize);
  FormatText(output, static_cast<size_t>(outputSize), "%s %s", name, version);
}

void SistemaGetVersion(char* output) {
  BuildVersionText(output, kVersionTextSize);
}

int32_t ParseIntPrefix(const char* text, int32_t n) {
  if (text == nullptr || n < 1 || n >= 256) return 0;
  char prefix[256];
  CopyBounded(prefix, text, n);
  int32_t i = 0;
  while (prefix[i] == ' ') ++i;
  bool negative = false;
  if (prefix[i] == '-' || prefix[i] == '+') negative = prefix[i++] == '-';
  // Unsigned arithmetic: a long digit text wraps instead of overflowing.
  uint32_t value = 0;
  for (; prefix[i] >= '0' && prefix[i] <= '9'; ++i)
    value = value * 10u + static_cast<uint32_t>(prefix[i] - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

void ResetApiFrameForTests() {
  ResetPending = 0;
  LastReturn = 0;
  RecordedForegroundWindow = 0;
  ForegroundDeadline = Deadline{};
  apiSemaphoreClosed = false;
}
