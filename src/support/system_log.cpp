// The system log LOGSISTEMAC.txt: beside the device's working path, restarted past 1 KB.
#include "support/system_log.h"

#include <atomic>
#include <string>

#include "platform/files.h"
#include "settings/settings.h"
#include "support/device_view.h"
#include "support/file_wrappers.h"

namespace {

// Appends one line to a size-limited file named from the current device's working path. A single
// append call with the limit is tried first; when it fails, the file is opened and measured, and
// created anew if it is too large or cannot be opened. A busy flag makes an overlapping call
// return at once instead of waiting.
constexpr int64_t kSystemLogLimit = 1024;

std::atomic<bool> g_systemLogBusy(false);

std::string SystemLogName(const DeviceView& view) {
  const char* workingPath = view.WorkingPath();
  if (workingPath == nullptr || *workingPath == '\0') {
    std::string name = "c:\\duvra\\LOGSISTEMAC.txt";
    if (Settings().paths.localDrive != '\0') name[0] = Settings().paths.localDrive;
    return name;
  }
  std::string name = workingPath;
  // Dropping one trailing backslash keeps the join below from doubling it.
  if (name.back() == '\\') name.pop_back();
  return name + "\\LOGSISTEMAC.txt";
}

int32_t AppendEntry(const std::string& name, const char* text) {
  // The line and its end go in one write.
  std::string line = text;
  line += "\r\n";
  if (platform::FileAppendWithin(name.c_str(), line.data(), static_cast<uint32_t>(line.size()),
                                 kSystemLogLimit, true) != 0)
    return 0;
  int32_t h = FileOpenAppend(name.c_str());
  if (h != -1 && platform::FileSizeOfHandle(h) > kSystemLogLimit) {
    FileClose(h);
    h = -1;
  }
  if (h == -1) h = FileCreate(name.c_str());
  if (h == -1) return -1;
  FileWriteText(h, line.c_str());
  return FileClose(h);
}

}  // namespace

int32_t WriteSystemLog(const char* text) {
  DeviceView* view = CurrentDeviceView();
  if (view == nullptr) return 0;
  // exchange hands back the earlier value, so of two overlapping calls one sees false and writes,
  // while the other loses its line.
  if (g_systemLogBusy.exchange(true)) return 0;
  int32_t result = AppendEntry(SystemLogName(*view), text != nullptr ? text : "");
  g_systemLogBusy.store(false);
  return result;
}
