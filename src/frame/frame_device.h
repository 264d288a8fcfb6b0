// What the API frame reads of the device object: its words and records under the names the frame
// uses, each 0 (or empty) while no device object exists. The words are read under the records
// lock: the reply interpretation of another thread may be rewriting them.
#pragma once
#include <cstdint>

#include "device/ui_device.h"
#include "frame/the_device.h"
#include "records/records_lock.h"

namespace frame_device {

inline DeviceFacade* Device() {
  return TheDevice;
}

// Non-zero while the printer answers (the non-fiscal totaliser capacity): the commands' guard.
inline uint16_t OnLineWord() {
  DeviceFacade* d = Device();
  RecordsHold records;
  return d != nullptr ? d->statusArea.capacity.NonFiscalTotalizerCapacity : 0;
}
// Non-zero once the printer's data were read (the payment-form capacity): the queries' guard.
inline uint16_t RecordsValidWord() {
  DeviceFacade* d = Device();
  RecordsHold records;
  return d != nullptr ? d->statusArea.capacity.PaymentMethodCapacity : 0;
}
// 0 none, 2 fiscal receipt, 3 non-fiscal receipt, 6 and 14 linked voucher, 8 management report.
inline uint16_t OpenDocumentKind() {
  DeviceFacade* d = Device();
  RecordsHold records;
  return d != nullptr ? d->statusArea.OpenDocumentKind : 0;
}
// 2 a Z reduction is due, 3 technical intervention.
inline uint16_t DayState() {
  DeviceFacade* d = Device();
  RecordsHold records;
  return d != nullptr ? d->statusArea.FiscalState : 0;
}
// Word 1 of the sale record: 0 none, 1 sale, 2 and 3 subtotal and payment, 5 cancelled.
inline uint16_t DocumentPhase() {
  DeviceFacade* d = Device();
  RecordsHold records;
  return d != nullptr && d->block != nullptr ? d->block->sale.stateDigit : 0;
}
// Printer status flag n (0..13 as the reply header unpacks them; 9 is the 16-bit mode word).
inline uint32_t StatusFlag(int n) {
  DeviceFacade* d = Device();
  if (d == nullptr) return 0;
  RecordsHold records;
  const MfdStatusFlags& f = d->statusArea.StatusFlags;
  const uint8_t bytes[] = {f.flag0, f.flag1, f.flag2, f.flag3, f.flag4, f.flag5, f.flag6, f.flag7, f.flag8};
  if (n >= 0 && n < 9) return bytes[n];
  if (n == 9) return f.documentMode;
  if (n == 11) return f.flag11;
  if (n == 12) return f.flag12;
  if (n == 13) return f.flag13;
  return 0;
}
// The clock record's status word: non-zero when the printer's clock reported a condition.
inline uint16_t ClockStatusWord() {
  DeviceFacade* d = Device();
  RecordsHold records;
  return d != nullptr && d->block != nullptr ? d->block->clock.condition.code : 0;
}
// Status code of the last reply on the device's current link.
inline int16_t LinkStatusCode() {
  DeviceFacade* d = Device();
  return d != nullptr ? static_cast<int16_t>(d->CurrentCommandStatus()) : 0;
}
inline const CapacityRecord* Capacities() {
  DeviceFacade* d = Device();
  return d != nullptr ? &d->statusArea.capacity : nullptr;
}
inline const ParameterBlock* Parameters() {
  DeviceFacade* d = Device();
  return d != nullptr ? d->parameters : nullptr;
}
inline const char* ModelName() {
  DeviceFacade* d = Device();
  RecordsHold records;
  return d != nullptr && d->block != nullptr ? d->block->identification.modelName : "";
}

}  // namespace frame_device
