// The registered device view.
#include "support/device_view.h"

#include <atomic>

namespace {
// Read by every thread that logs.
std::atomic<DeviceView*> g_deviceView{nullptr};
}

DeviceView* CurrentDeviceView() { return g_deviceView; }
void SetCurrentDeviceView(DeviceView* view) { g_deviceView = view; }
