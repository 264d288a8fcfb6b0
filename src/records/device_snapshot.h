// DeviceSnapshot: the device's 140020-byte data block, stored whole in the Z-report data files.
// It holds the copy of the cached-records area, the cached printer records at their positions,
// the parameters proper of the parameter set and the copy of link B's command context.
#pragma once
#include <cstddef>
#include <cstdint>

#include "records/cached_records.h"
#include "records/command_context_record.h"
#include "records/parameter_set.h"

constexpr size_t kDeviceSnapshotSize = 140020;

#pragma pack(push, 1)

struct DeviceSnapshot {
  // Refreshed from the device's own area by the user-hook step after every reply.
  DeviceStatusArea statusArea;
  IdentificationRecord identification;
  SerialSettingsRecord serialSettings;
  FiscalMemoryRecord fiscalMemory;
  MfdRecord mfd;
  ClockRecord clock;
  SaleRecord sale;
  DocumentStateRecord documentState;
  PrintingRecord printing;
  CountersRecord counters;
  TotalsRecord totals;
  // The parameters proper: the part of the parameter set the block carries.
  ParameterBlock parameterSet;
  // Link B's context from its first data field on, refreshed with the status area.
  CommandContextRecord linkContext;
};

#pragma pack(pop)

static_assert(sizeof(DeviceSnapshot) == kDeviceSnapshotSize, "the data block is 140020 bytes");
static_assert(offsetof(DeviceSnapshot, statusArea) == 0, "DeviceSnapshot layout");
static_assert(offsetof(DeviceSnapshot, identification) == 7164, "DeviceSnapshot layout");
static_assert(offsetof(DeviceSnapshot, serialSettings) == 7524, "DeviceSnapshot layout");
static_assert(offsetof(DeviceSnapshot, fiscalMemory) == 7538, "DeviceSnapshot layout");
static_assert(offsetof(DeviceSnapshot, mfd) == 10825, "DeviceSnapshot layout");
static_assert(offsetof(DeviceSnapshot, clock) == 11265, "DeviceSnapshot layout");
static_assert(offsetof(DeviceSnapshot, sale) == 11545, "DeviceSnapshot layout");
static_assert(offsetof(DeviceSnapshot, documentState) == 113392, "DeviceSnapshot layout");
static_assert(offsetof(DeviceSnapshot, printing) == 114407, "DeviceSnapshot layout");
static_assert(offsetof(DeviceSnapshot, counters) == 114765, "DeviceSnapshot layout");
static_assert(offsetof(DeviceSnapshot, totals) == 115276, "DeviceSnapshot layout");
static_assert(offsetof(DeviceSnapshot, parameterSet) == 118582, "DeviceSnapshot layout");
static_assert(offsetof(DeviceSnapshot, linkContext) == 135987, "DeviceSnapshot layout");
static_assert(sizeof(ParameterBlock) == 17405 && sizeof(CommandContextRecord) == 4033,
              "DeviceSnapshot layout");
