// Serial port layer: one entry per COM port (COM1 to COM16, port index 0 to 15) with open,
// close, speed, line format, handshake, modem lines, single-byte transfer, purges and queue
// counts, each returning a small integer code.
#pragma once
#include <cstdint>

#include "platform/serial.h"

// Result codes.
constexpr int32_t kPortOk = 0;
constexpr int32_t kPortBadIndex = -1;  // port index outside 0..15
constexpr int32_t kPortNotOpen = -3;
constexpr int32_t kPortNoByte = -100;
constexpr int32_t kPortBadLetter = -101;    // letter not recognised
constexpr int32_t kPortSystemError = -103;  // a call of the serial service failed

constexpr int32_t kPortCount = 16;

// Speed indexes 0..9; a speed argument above 9 is the rate itself.
constexpr int kPortBaudTableSize = 10;
extern const uint32_t PortBaudTable[kPortBaudTableSize];

// Opens COM<index+1> with the default speed and line format (9600 8N1 until changed through
// index -1), binary mode without flow control, XON/XOFF characters and limits, the queue sizes,
// reads that return at once and a write time-out of 5 ms per byte plus 20 ms. The time-outs the
// port had are kept and written back by PortClose. A port already open is closed first.
int32_t PortOpen(int32_t index, uint32_t inputQueueSize, uint32_t outputQueueSize);
// Non-zero on success (the port's time-outs written back and the port closed).
int32_t PortClose(int32_t index);
// Speed 0..9 through PortBaudTable, above 9 the rate; non-zero when the port took it. Index -1
// sets the default speed of the next open.
int32_t PortSetSpeed(int32_t index, uint32_t speed);
// Parity 0..4, stop bits 0 (one), 1 (one and a half), 2 (two), byte size 5..8; DTR and RTS are
// then asserted again as last set. Index -1 sets the defaults of the next open. Returns 0.
int32_t PortSetLineFormat(int32_t index, uint8_t parity, uint8_t stopBits, uint8_t byteSize);
// 'H' hardware (CTS output flow, RTS handshake), 'N' none, 'S' software (XON/XOFF both ways);
// another letter changes nothing. Returns 0.
int32_t PortSetHandshake(int32_t index, char letter);
// 'S' asserts, 'C' clears (non-zero when the port did it), 'R' gives the recorded state
// (DTR 1, RTS 2, else 0); another letter gives kPortBadLetter.
int32_t PortSetDtr(int32_t index, char letter);
int32_t PortSetRts(int32_t index, char letter);
// 0 when the byte went out, kPortSystemError when it could not be written (also when the write
// time-out passed with the byte still unqueued).
int32_t PortPutByte(int32_t index, uint8_t byte);
// The bytes in one write of the serial service, under the write time-out of that many bytes;
// `written` tells how many went out. 0 when all did; otherwise kPortSystemError as PortPutByte
// gives it for the first byte that did not go out.
int32_t PortPutBytes(int32_t index, const uint8_t* bytes, uint32_t count, uint32_t* written);
// The next received byte (0..255), kPortNoByte when none is waiting (never blocks),
// kPortSystemError when a call failed.
int32_t PortGetByte(int32_t index);
// Puts a byte back for the next PortGetByte (a 0 byte cannot be put back).
int32_t PortPushBackByte(int32_t index, uint8_t byte);
int32_t PortPurgeOutput(int32_t index);
int32_t PortPurgeInput(int32_t index);
// Bytes waiting in the output / input queue; 0 when the port cannot say.
int32_t PortOutputCount(int32_t index);
int32_t PortInputCount(int32_t index);
// Waits up to ms for a byte to arrive while none is waiting (never takes one): 1 after such a
// wait, 0 when the port cannot wait so (the caller pauses its own way), or the error codes.
int32_t PortWaitForInput(int32_t index, uint32_t ms);
// The pending error bits (platform::kCommError...) AND mask; reading clears them.
int32_t PortErrors(int32_t index, uint32_t mask);
// Modem-status bits (platform::kModemCtsOn, kModemDsrOn, ...); 0 when the port is closed.
int32_t PortModemStatus(int32_t index);
// 0x10 when CTS is on, 0x20 when DSR is on, else 0.
int32_t PortCts(int32_t index);
int32_t PortDsr(int32_t index);
// 1 after the system refused access to the open port (the port is then closed); reads the
// modem status first when the flag is still 0.
int32_t PortIsLost(int32_t index);
// Keeps the last error of the serial service; on access denied (a removed adapter, a port taken
// away) closes the port and sets its lost flag.
void PortNoteError(int32_t index);

// The last error code of the serial service, as PortNoteError keeps it.
uint32_t PortLastError();
