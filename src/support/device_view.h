// What the runtime support reads of the device object (its link's port number, paths, the
// caller's text encoding) and tells it (where the logs are), without depending on its class.
// The device object implements this view; the start-up loader registers it beside TheDevice.
#pragma once
#include <cstdint>

class DeviceView {
 public:
  virtual ~DeviceView() = default;
  // Port number of the device's link (1..20), or a negative value when none is known.
  virtual int16_t LinkPortNumber() const = 0;
  // Working path of the device object (may be empty, never null).
  virtual const char* WorkingPath() const = 0;
  // The calling application's text-encoding name (may be empty, never null).
  virtual const char* TextEncodingName() const = 0;
  // File name of the device's spy log (may be empty, never null).
  virtual const char* SpyLogFileName() const = 0;
  // Fabrication number of the connected printer (may be empty, never null).
  virtual const char* FabricationNumber() const = 0;
  // Tells the sibling library where the API log and the spy log are.
  virtual void NotifyLogFiles(const char* apiLogFile, const char* spyLogFile) = 0;
};

// The registered device view: null while no device object exists.
DeviceView* CurrentDeviceView();
void SetCurrentDeviceView(DeviceView* view);
