// Parameter programming: a parameter set brought into the printer through the facade's
// programming operations, and the parameter file rewritten from the printer's parameters.
#pragma once
#include <cstdint>

class DeviceFacade;
struct ParameterSet;

// Option bits of ApplyParameterSet.
constexpr uint32_t kApplyReplaceTables = 1;  // the printer's tables are replaced (fiscal state 3 only)
constexpr uint32_t kApplyPrintReport = 4;    // print the configuration report when something was programmed

// DeviceFacade::ApplyParameters: programs into the printer what it lacks of the set and its state
// allows. True when everything in the set is now in the printer; false when the printer is not
// connected, the set belongs to another user, programming is blocked or some item was not
// programmed.
bool ApplyParameterSet(DeviceFacade& device, const ParameterSet* set, uint32_t options);

// DeviceFacade::StoreParameterFile: rewrites the parameter file in use from the device's
// parameters, keeping the table entries that only the file knows; the writer's result, false at
// once while the printer is not connected.
bool StoreParameterFileFromDevice(DeviceFacade& device);
