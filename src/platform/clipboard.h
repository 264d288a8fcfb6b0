// Clipboard service: the system clipboard as the remote clipboard transport uses it (open,
// empty, set and get data by format, the formats held in their order, registered formats).
//
// Win32: the real clipboard. POSIX: a stand-in shared by the processes of one file root, kept
// under $VELTECF_ROOT/clipboard/ (platform::FileRoot()):
//   lock      flock'ed exclusively while a process has the clipboard open;
//   content   the clipboard's data: records of a format number (u32, little-endian), a length
//             (u32) and the bytes, in the order they were set; replaced whole through
//             content.tmp and a move when a process that changed it closes the clipboard;
//   formats   the registered names, one per line; line n (from 0) is format 0xC000 + n.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

constexpr uint32_t kClipboardText = 1;     // CF_TEXT
constexpr uint32_t kClipboardOemText = 7;  // CF_OEMTEXT
constexpr uint32_t kFirstRegisteredFormat = 0xC000;

// The number of a registered format (the same for every process), 0 on failure.
uint32_t RegisterClipboardFormatName(const char* name);
// Takes the clipboard for this thread; false while another holder has it.
bool OpenClipboardFor();
bool EmptyClipboardNow();
// Puts the bytes under the format (the clipboard must be open and emptied by this holder).
bool SetClipboardBytes(uint32_t format, const std::string& bytes);
bool CloseClipboardNow();
// The formats the clipboard holds, in their order (no opening needed).
std::vector<uint32_t> ClipboardFormats();
bool ClipboardHasFormat(uint32_t format);
// The bytes under the format (the clipboard must be open); false when it holds none.
bool GetClipboardBytes(uint32_t format, std::string* bytes);

}  // namespace platform
