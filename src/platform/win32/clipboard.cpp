// Clipboard service on Win32: the system clipboard.
#include "platform/clipboard.h"

#include <windows.h>

#include <cstring>

namespace platform {

// Wraps the system clipboard for callers that bracket their own work: open, empty, set one or more
// formats, close, or open, read, close. Listing the formats opens and closes the clipboard itself,
// so it belongs outside such a bracket. Contents travel as byte strings copied through global
// memory blocks.
uint32_t RegisterClipboardFormatName(const char* name) {
  return name != nullptr ? RegisterClipboardFormatA(name) : 0;
}

bool OpenClipboardFor() {
  return OpenClipboard(nullptr) != 0;
}

bool EmptyClipboardNow() {
  return EmptyClipboard() != 0;
}

bool SetClipboardBytes(uint32_t format, const std::string& bytes) {
  // Movable shared memory, zero-filled, with room for the terminator and more.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, bytes.size() + 16);
  if (memory == nullptr) return false;
  void* p = GlobalLock(memory);
  if (p == nullptr) {
    GlobalFree(memory);
    return false;
  }
  std::memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(memory);
  if (SetClipboardData(format, memory) == nullptr) {
    // The system owns the block only once SetClipboardData has accepted it; a refused block is
    // freed here, an accepted one must not be.
    GlobalFree(memory);
    return false;
  }
  return true;
}

bool CloseClipboardNow() {
  return CloseClipboard() != 0;
}

std::vector<uint32_t> ClipboardFormats() {
  std::vector<uint32_t> formats;
  if (!OpenClipboard(nullptr)) return formats;
  for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f)) formats.push_back(f);
  CloseClipboard();
  return formats;
}

bool ClipboardHasFormat(uint32_t format) {
  return IsClipboardFormatAvailable(format) != 0;
}

bool GetClipboardBytes(uint32_t format, std::string* bytes) {
  HANDLE data = GetClipboardData(format);
  if (data == nullptr) return false;
  const char* p = static_cast<const char*>(GlobalLock(data));
  if (p == nullptr) return false;
  // The block can be larger than its text, so the copy ends at the first NUL, or at the block's
  // end without one.
  SIZE_T size = GlobalSize(data);
  size_t n = 0;
  while (n < size && p[n] != '\0') ++n;
  bytes->assign(p, n);
  GlobalUnlock(data);
  return true;
}

}  // namespace platform
