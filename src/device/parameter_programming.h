// Parameter programming: a parameter set brought into the printer through the facade's
// programming operations, and the parameter file rewritten from the printer's parameters.
#pragma once
#include <cstdint>

class DeviceFacade;
struct ParameterSet;

// Option bits of ApplyParameterSet.
constexpr uint32_t kApplyReplaceTables = 1;  // the printer's tables are replaced (fiscal state 3 only)
constexpr uint32_t kApplyPrintReport = 4;    // print the configuration report when something was programmed

// Set while ApplyParameterSet sends its programming commands (the MFD reply interpretation may
// consult it); 0 otherwise.
extern uint8_t ParameterProgrammingActive;

// DeviceFacade::ApplyParameters: programs into the printer what it lacks of the set and its state
// allows, on link A. True when everything in the set is now in the printer; false when the
// printer is not connected, the device is not an MFD printer, the set belongs to another user,
// programming is blocked or some item was not programmed. The device's parametersChangedHook is
// called when something was programmed.
bool ApplyParameterSet(DeviceFacade& device, const ParameterSet* set, uint32_t options);

// DeviceFacade::StoreParameterFile: rewrites the parameter file in use (fileInUse: the name the
// device recorded when it loaded its parameter file; null or empty for the default file) from
// the device's parameters, keeping the table entries that only the old file knows, the two
// family adapters' messages and the application identification. The writer's result; false at
// once while the printer is not connected.
bool StoreParameterFileFromDevice(DeviceFacade& device, const char* fileInUse);
