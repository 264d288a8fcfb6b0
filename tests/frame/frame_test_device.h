// A device object for the frame's tests: a UiDevice over the test driver (nothing is opened),
// registered as TheDevice, whose words and records the tests set by hand.
#pragma once
#include <memory>

#include "device/test_driver.h"
#include "device/ui_device.h"
#include "frame/the_device.h"
#include "support/thread_state.h"
#include "testlib/temp_root.h"

namespace frametest {

inline std::unique_ptr<ProtocolDriver> BuildTestDriver(DeviceFacade* device, int32_t kind, const char*) {
  return std::make_unique<testlib::TestDriver>(device, kind);
}

class FrameDevice {
 public:
  FrameDevice() {
    SetDriverFactory(&BuildTestDriver);
    device_ = new UiDevice(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0, root_.Path("work").c_str());
    TheDevice = device_;
  }
  ~FrameDevice() {
    if (TheDevice == device_) TheDevice = nullptr;
    delete device_;
    ThreadState = 0;
    SetDriverFactory(nullptr);
  }
  FrameDevice(const FrameDevice&) = delete;
  FrameDevice& operator=(const FrameDevice&) = delete;

  UiDevice& Device() { return *device_; }
  DeviceStatusArea& Area() { return device_->statusArea; }
  DeviceSnapshot& Block() { return *device_->block; }
  ParameterBlock& Parameters() { return *device_->parameters; }
  testlib::TestDriver& Driver() { return *static_cast<testlib::TestDriver*>(device_->driver.get()); }

  // A printer on line with its records read, one ICMS rate and a user identification: no
  // status bit set.
  void SetHealthy() {
    Area().capacity.NonFiscalTotalizerCapacity = 30;
    Area().capacity.PaymentMethodCapacity = 20;
    Area().capacity.IcmsRateCapacity = 16;
    Area().capacity.IssRateCapacity = 16;
    Parameters().icmsRates.count = 1;
    Parameters().issRates.count = 0;
    std::snprintf(Parameters().userCnpj, sizeof Parameters().userCnpj, "%s", "12345678000199");
  }

 private:
  testlib::TempRoot root_;
  UiDevice* device_ = nullptr;
};

}  // namespace frametest
