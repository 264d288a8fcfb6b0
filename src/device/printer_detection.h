// Port and speed detection: the raw detection record swept over the serial ports and speeds (or
// sent to the serving instance over a remote transport), the reply's content test, and the
// driver swap when the printer that answered belongs to the other family.
#pragma once
#include <cstdint>

class CharDevice;
class DeviceFacade;

// The detection record, written raw outside the link framing: ESC ".271}".
constexpr uint8_t kDetectionRecord[] = {0x1B, 0x2E, 0x32, 0x37, 0x31, 0x7D};
constexpr int kDetectionRecordSize = 6;

// Reply frames of these lengths are looked at; an accepted serial reply has exactly 128.
constexpr uint16_t kDetectionReplyMin = 128;
constexpr uint16_t kDetectionReplyMax = 132;
// Position of the family letter: 'A'..'F' names a dot-matrix printer.
constexpr int kDetectionFamilyPosition = 124;

constexpr int kDetectionPorts = 20;  // COM1 to COM20 (the port layer opens only COM1 to COM16)

// Speed entries of the sweep (serial-port stream speeds) and the sweep's order after the last one
// the link was opened with.
constexpr uint32_t kSpeedEntry9600 = 5;
constexpr uint32_t kSpeedEntry115200 = 9;
constexpr uint32_t kSweepSpeeds[] = {5, 9, 6, 7, 8};
// The reply passes of one speed: 1500 ms at 9600 and 115200 baud, 500 ms at the others, each
// port listened to for 50 ms in turn.
constexpr uint32_t kReplyWaitLongMs = 1500;
constexpr uint32_t kReplyWaitShortMs = 500;
constexpr uint32_t kReplyPortListenMs = 50;
// The one wait of a remote detection.
constexpr uint32_t kRemoteReplyWaitMs = 1000;

// True when the port selector admits port p (1..20): 0 all, 1..15 that port only, 16 and above
// an exclusion mask (bit p + 3 set skips port p; COM12 to COM20 always tried), negative none.
bool SelectorAdmitsPort(int16_t selector, int port);
// The baud rate a sweep speed entry stands for (5..9), 0 for any other entry.
uint32_t SpeedEntryRate(uint32_t entry);
// The printer family of a detection reply of 128 to 132 characters: kMatrixProtocolKind when
// position 124 holds 'A'..'F', otherwise kMfdProtocolKind.
int32_t DetectionReplyFamily(const char* data, uint16_t length);
// The serial content test: 128 to 132 characters, ".+C" at 0..2, '1' at 6 and '}' at 127.
bool IsFiscalPrinterReply(const char* data, uint16_t length);

// Replaces the device's driver by one of the family when the device has a driver of the other
// family; traced "**********  ECF MFD !" or "**********  ECF matricial !". When the factory
// builds no driver for the family, the driver in use is kept and that is traced and logged.
void ReplaceDriverForFamily(DeviceFacade& device, int32_t family);

// The remote detection's exchange over the transport's downstream (below its framing): the
// detection record written, one wait of kRemoteReplyWaitMs for a frame, which the length alone
// (128 to 132) accepts; the driver is replaced for the family when needed. 1 when accepted.
int16_t DetectThroughServingInstance(DeviceFacade& device, CharDevice& downstream);

// Finds the printer: over the serial port the sweep of the speeds and the admitted ports, which
// sets the link selector's port and speed (and the outs, when given) from the port that answered;
// over a remote transport one detection record to the serving instance. 1 when a printer was
// found, else 0. Runs on the caller's thread, never inside the driver's own call chain.
int16_t DetectPort(DeviceFacade& device, int16_t selector, uint16_t* portOut, uint32_t* baudOut);
