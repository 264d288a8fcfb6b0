// What the protocol driver interface does for the operations a driver need not provide.
#include "protocol/protocol_driver.h"

int32_t ProtocolDriver::CheckPortDisconnected() {
  return 0;
}

void ProtocolDriver::StopTxRxThread() {}
void ProtocolDriver::EnterBusy() {}
void ProtocolDriver::LeaveBusy() {}
uint32_t ProtocolDriver::InterruptCapture() {
  return 0;
}

bool ProtocolDriver::StartSbCapture(int32_t, char*, CaptureCallback, CaptureCallback) {
  return false;
}
bool ProtocolDriver::StartMfCapture(int32_t, char*, CaptureCallback, CaptureCallback) {
  return false;
}
bool ProtocolDriver::StartMfdCapture(int32_t, char*, CaptureCallback, CaptureCallback) {
  return false;
}
bool ProtocolDriver::StartFmfdCapture(int32_t, char*, CaptureCallback, CaptureCallback) {
  return false;
}
void ProtocolDriver::StopSbCapture() {}
void ProtocolDriver::StopMfCapture() {}
void ProtocolDriver::StopMfdCapture() {}
void ProtocolDriver::StopFmfdCapture() {}

uint32_t ProtocolDriver::ReadMfdUsage() {
  return 0;
}
uint32_t ProtocolDriver::GetMfdCapacity() {
  return 0;
}

CommandBase* ProtocolDriver::LinkA() {
  return nullptr;
}
CommandBase* ProtocolDriver::LinkB() {
  return nullptr;
}
