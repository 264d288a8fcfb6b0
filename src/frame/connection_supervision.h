// The connect step of every gated call (EnsureConnected: the device object built on demand, the
// DSR policy, the deferred register read, the wait for the printer), the explicit open
// (OpenConnection), the readiness and DSR watches of the document operations, and the small
// helpers around them (printer clock probe, local-time stamp, simulator refusal).
#pragma once
#include <cstdint>

// Connect mode recorded by the last EnsureConnected with a mode of 0, 1 or 2.
extern int32_t ConnectMode;
// The IF QM5500 notice was written in this process.
extern uint8_t Qm5500NoticeLogged;
// Local time hhmmss of StampLocalTime.
constexpr int kDocumentOpenTimeSize = 7;
extern char DocumentOpenTime[kDocumentOpenTimeSize];
// The simulator refusal box was shown; further refusals stay silent until the deadline tick.
extern uint8_t SimulatorNoticeShown;
extern uint32_t SimulatorNoticeDeadline;

// What DsrFailed (the serial port layer's flag) holds besides 1 (a byte not written or read).
constexpr uint8_t kDsrLineLost = 2;
constexpr uint8_t kDsrPrinterNotReady = 3;

// Results of EnsureConnected.
constexpr int32_t kConnectReady = 1;
constexpr int32_t kConnectRegisterReadRefused = 0;
// (and kApiNoDevice without a device object, kApiStatusError after a line failure)

// Passes of the on-line wait, the pass from which the DSR line is tested, and the sleep of one.
constexpr int kOnLineWaitPasses = 80;
constexpr int kDsrTestFirstPass = 40;
constexpr uint32_t kOnLineWaitSleepMs = 250;

// The connect step with a connect mode (negative: no wait; 0..2 recorded; 3 not recorded):
// 1 ready, 0 register read refused, -8 no device object, -27 line failure.
int32_t EnsureConnected(int32_t mode);
// Drops the device object and runs the start-up loader again (the back end of the open
// exports): 1 connected, 0 not connected, or FinishCommand's refusal values.
int32_t OpenConnection(uint8_t openWithPath, int32_t transportFlag, const char* path);
// Readiness test (flag 0 clears DsrFailed first): 1 ready, 0 off line, -27 not ready.
int32_t CheckDeviceReady(uint8_t flag);
// Watches the DSR line while the printer waits for the operator (wait flag 1: probes the printer
// for up to 30 s): 1, or -27 after a line or readiness failure.
int32_t TestDsrSignal(uint8_t waitFlag);
// Reads the printer's clock into the clock record; the result as a signed 16-bit value.
int16_t RefreshPrinterDateTime();
// Keeps the local time's hours, minutes and seconds in DocumentOpenTime.
void StampLocalTime();
// True when the connected printer is the simulator (the caller refuses the feature); shows the
// notice as its rules say.
bool RejectOnSimulator(uint8_t mode);

// True when the model name is that of the IF QM5500 (9 characters, case ignored).
bool IsQm5500Model(const char* modelName);

// What a printer model needs of the link: the IF QM5500 and the dot-matrix printers run without
// the DSR test and with five send attempts, except that the connect step gives the five attempts
// to the IF QM5500 (an MFD printer) only.
constexpr int32_t kModelSendAttempts = 5;
struct ModelLinkPolicy {
  bool withoutDsrTest;  // the IF QM5500 or a dot-matrix printer
  bool isQm5500Mfd;     // the IF QM5500 and not a dot-matrix printer
};
ModelLinkPolicy LinkPolicyOf(const char* modelName, bool matrix);

// Tests: back to the state at load.
void ResetConnectionSupervisionForTests();
