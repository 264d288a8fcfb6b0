// The registered device view.
#include "support/device_view.h"

namespace {
DeviceView* g_deviceView = nullptr;
}

DeviceView* CurrentDeviceView() { return g_deviceView; }
void SetCurrentDeviceView(DeviceView* view) { g_deviceView = view; }
