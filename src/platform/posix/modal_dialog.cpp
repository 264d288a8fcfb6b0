// Modal dialogs on POSIX: answered from the dialog's script file in the file root.
#include "platform/modal_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/files.h"

namespace platform {

namespace {

// The one dialog a thread can run at a time: its items and its end.
struct ScriptedDialog {
  std::map<int, std::string> items;
  // Limits set through LimitModalDialogItem hold for script lines only; SetModalDialogItemText
  // stores its text whole.
  std::map<int, int> limits;
  int result = -1;
  // Kept apart from result, because a dialog may be ended with any number, -1 included; without
  // this flag the run answers 0.
  bool ended = false;
};

// Points at a local of RunModalResourceDialog, so it is non-null only while that call runs on this
// thread.
thread_local ScriptedDialog* g_running = nullptr;
constexpr WindowHandle kScriptedHandle = 1;

ScriptedDialog* Of(WindowHandle dialog) {
  return dialog == kScriptedHandle ? g_running : nullptr;
}

// The script is used up by reading it: the file is deleted, so each run needs a new one. An empty
// result means there was no file to open.
std::string ReadScript(int dialogId) {
  char name[64];
  std::snprintf(name, sizeof name, "\\VELTECF\\DIALOG%d.TXT", dialogId);
  FileHandle h = FileOpen(name, kAccessRead, kShareRead | kShareWrite, FileDisposition::OpenExisting);
  if (h == kInvalidFile) return std::string();
  std::string text;
  char piece[512];
  for (;;) {
    int32_t got = FileReadBytes(h, piece, sizeof piece);
    if (got <= 0) break;
    text.append(piece, static_cast<size_t>(got));
  }
  FileCloseRaw(h);
  FileDelete(name);
  // An empty file must differ from a missing one: "\n" gives one blank line, which is skipped, and
  // the command still runs.
  return text.empty() ? std::string("\n") : text;
}

}  // namespace

int RunModalResourceDialog(int dialogId, int /*iconId*/, ModalDialogInit init, ModalDialogCommand command,
                           void* context) {
  // A dialog started from inside a callback is refused before its script is read, so that script
  // stays in place.
  if (g_running != nullptr) return -1;
  const std::string script = ReadScript(dialogId);
  if (script.empty()) return -1;
  ScriptedDialog dialog;
  g_running = &dialog;
  // Runs before the script is applied, so that its limits cut the script's texts and its preset
  // texts can be overwritten by them.
  if (init != nullptr) init(context, kScriptedHandle);
  // Stands when the script has no "command" line; with several, the last one counts.
  int pressed = 2;
  size_t at = 0;
  while (at < script.size()) {
    size_t end = script.find('\n', at);
    if (end == std::string::npos) end = script.size();
    std::string line = script.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t equal = line.find('=');
    if (equal == std::string::npos) continue;
    const std::string key = line.substr(0, equal);
    const std::string value = line.substr(equal + 1);
    if (key == "command") {
      pressed = std::atoi(value.c_str());
    } else {
      const int item = std::atoi(key.c_str());
      auto limit = dialog.limits.find(item);
      // With a limit of 3 on item 7, the line "7=abcdef" stores "abc".
      dialog.items[item] = limit != dialog.limits.end() && static_cast<int>(value.size()) > limit->second
                               ? value.substr(0, static_cast<size_t>(limit->second))
                               : value;
    }
  }
  if (command != nullptr) command(context, kScriptedHandle, pressed);
  // A command that does not end the dialog leaves it open with nobody to answer: cancelled.
  const int result = dialog.ended ? dialog.result : 0;
  // Must be cleared before dialog goes out of scope; the handle then finds nothing.
  g_running = nullptr;
  return result;
}

// Only records the end: RunModalResourceDialog returns once the command callback has returned, and
// a second call replaces the first result.
void EndModalDialog(WindowHandle dialog, int result) {
  ScriptedDialog* d = Of(dialog);
  if (d == nullptr) return;
  d->result = result;
  d->ended = true;
}

int ModalDialogItemText(WindowHandle dialog, int item, char* text, int size) {
  if (text == nullptr || size <= 0) return 0;
  text[0] = '\0';
  ScriptedDialog* d = Of(dialog);
  if (d == nullptr) return 0;
  auto found = d->items.find(item);
  if (found == d->items.end()) return 0;
  // One byte is kept for the NUL: "hello" with size 4 gives "hel" and the answer 3.
  const size_t n = found->second.size() < static_cast<size_t>(size - 1) ? found->second.size()
                                                                        : static_cast<size_t>(size - 1);
  std::memcpy(text, found->second.data(), n);
  text[n] = '\0';
  return static_cast<int>(n);
}

void SetModalDialogItemText(WindowHandle dialog, int item, const char* text) {
  ScriptedDialog* d = Of(dialog);
  if (d != nullptr) d->items[item] = text != nullptr ? text : "";
}

void LimitModalDialogItem(WindowHandle dialog, int item, int characters) {
  ScriptedDialog* d = Of(dialog);
  if (d != nullptr) d->limits[item] = characters;
}

void SetModalDialogCaption(WindowHandle /*dialog*/, const char* /*text*/) {}
void FocusModalDialogItem(WindowHandle /*dialog*/, int /*item*/) {}

}  // namespace platform
