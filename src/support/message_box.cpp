// Message boxes, the log writer's error box and the input lock.
#include "support/message_box.h"

#include "settings/settings.h"
#include "support/api_log.h"

int32_t ShowMessageBox(platform::WindowHandle owner, const char* text, const char* caption, uint32_t type) {
  if (text == nullptr) text = "";
  if (caption == nullptr) caption = "";
  bool silenced = !platform::MessageBoxesShown() ||
                  (Settings().windows.windowSwitch1 == 0 && Settings().windows.windowSwitch2 == 0 &&
                   Settings().windows.silentMode == 1);
  if (silenced) {
    WriteComLog(text);
    WriteLogLine(text);
    // The low three bits choose the buttons: a box that asks something is answered yes.
    return (type & 7u) != 0 ? platform::kIdYes : platform::kIdNo;
  }
  return platform::ShowMessageBoxWindow(owner, text, caption, type);
}

int32_t ShowErrorBox(const char* text) { return ShowMessageBox(0, text, "ERRO", platform::kMbIconStop); }

int32_t BlockUserInput(int32_t flag) { return platform::BlockDesktopInput(flag != 0) ? 1 : 0; }
