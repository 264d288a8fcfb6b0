// A device view for the log tests: registered while it lives, with a port number, paths and a
// record of what the log writers told the sibling library's hook.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "support/device_view.h"

namespace logtest {

class FakeDeviceView : public DeviceView {
 public:
  FakeDeviceView() { SetCurrentDeviceView(this); }
  ~FakeDeviceView() override { SetCurrentDeviceView(nullptr); }
  FakeDeviceView(const FakeDeviceView&) = delete;
  FakeDeviceView& operator=(const FakeDeviceView&) = delete;

  int16_t LinkPortNumber() const override { return port; }
  const char* WorkingPath() const override { return workingPath.c_str(); }
  const char* TextEncodingName() const override { return encoding.c_str(); }
  const char* SpyLogFileName() const override { return spyLog.c_str(); }
  const char* FabricationNumber() const override { return ""; }
  void NotifyLogFiles(const char* apiLogFile, const char* spyLogFile) override {
    notified.emplace_back(apiLogFile, spyLogFile);
  }

  int16_t port = -1;  // none known, as the link's initial 65535 reads
  std::string workingPath;
  std::string encoding = "ISO-8859-1";
  std::string spyLog;
  std::vector<std::pair<std::string, std::string>> notified;
};

}  // namespace logtest
