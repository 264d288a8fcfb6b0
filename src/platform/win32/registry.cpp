// Registry service on Windows: the registry functions of the ANSI code page. Keys are opened with
// the access asked for (KEY_READ for reads, KEY_READ | KEY_WRITE for writes), so that a user
// without write rights to a key can still read it.
#include "platform/registry.h"

#include <windows.h>

#include <cstring>

namespace platform {
namespace {

// Reads, writes and deletes the values of one open registry key, held as an integer handle with a
// flag for write access. Open or Create must succeed first: both close the previous key, and after
// a failure the object holds none, so value calls return Failed. Writing through a key opened for
// reading gives AccessDenied without asking the system. System results are reduced to the few
// RegistryStatus values.
HKEY RootKey(RegistryRoot root) {
  return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

RegistryStatus StatusOf(LONG result) {
  switch (result) {
    case ERROR_SUCCESS:
      return RegistryStatus::Ok;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return RegistryStatus::NotFound;
    case ERROR_MORE_DATA:
      return RegistryStatus::MoreData;
    case ERROR_ACCESS_DENIED:
      return RegistryStatus::AccessDenied;
    default:
      return RegistryStatus::Failed;
  }
}

HKEY HandleOf(uintptr_t handle) { return reinterpret_cast<HKEY>(handle); }

}  // namespace

RegistryKey::~RegistryKey() { Close(); }

void RegistryKey::Close() {
  if (handle_ != 0) RegCloseKey(HandleOf(handle_));
  // Zeroing the handle makes a second Close harmless, such as the destructor's after an explicit
  // one.
  handle_ = 0;
  writable_ = false;
}

RegistryStatus RegistryKey::Open(RegistryRoot root, const char* path, RegistryAccess access) {
  Close();
  if (path == nullptr) return RegistryStatus::NotFound;
  REGSAM sam = access == RegistryAccess::Write ? (KEY_READ | KEY_WRITE) : KEY_READ;
  HKEY key = nullptr;
  LONG result = RegOpenKeyExA(RootKey(root), path, 0, sam, &key);
  // Close has already cleared handle_, so a failed Open leaves no key, not the former one.
  if (result != ERROR_SUCCESS) return StatusOf(result);
  handle_ = reinterpret_cast<uintptr_t>(key);
  writable_ = access == RegistryAccess::Write;
  return RegistryStatus::Ok;
}

RegistryStatus RegistryKey::Create(RegistryRoot root, const char* path) {
  Close();
  if (path == nullptr) return RegistryStatus::Failed;
  HKEY key = nullptr;
  DWORD disposition = 0;
  // Opens the key if it exists and otherwise creates it with any missing parents; the result does
  // not tell the two apart.
  LONG result = RegCreateKeyExA(RootKey(root), path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                                nullptr, &key, &disposition);
  if (result != ERROR_SUCCESS) return StatusOf(result);
  handle_ = reinterpret_cast<uintptr_t>(key);
  writable_ = true;
  return RegistryStatus::Ok;
}

RegistryStatus RegistryKey::QueryString(const char* name, char* buffer, uint32_t size) const {
  // Emptied first, so every failure below leaves the caller an empty text.
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  if (handle_ == 0) return RegistryStatus::Failed;
  DWORD type = 0;
  DWORD length = 0;
  // With no data buffer this call fetches only the type and the stored length in bytes, including
  // a NUL if one was stored.
  LONG result = RegQueryValueExA(HandleOf(handle_), name, nullptr, &type, nullptr, &length);
  if (result != ERROR_SUCCESS) return StatusOf(result);
  // Text of type REG_EXPAND_SZ is returned as stored, with names such as %PATH% not expanded.
  if (type != REG_SZ && type != REG_EXPAND_SZ) return RegistryStatus::WrongType;
  // A caller without a buffer still learns that the text exists: MoreData instead of NotFound.
  if (buffer == nullptr || size == 0) return RegistryStatus::MoreData;
  // A stored text may lack its NUL: one byte more than reported is kept for it.
  if (length > size) return RegistryStatus::MoreData;
  DWORD got = size;
  result = RegQueryValueExA(HandleOf(handle_), name, nullptr, &type,
                            reinterpret_cast<BYTE*>(buffer), &got);
  // The value may have grown since its length was asked; the buffer content is then undefined and
  // is emptied again.
  if (result != ERROR_SUCCESS) {
    buffer[0] = '\0';
    return StatusOf(result);
  }
  if (got > 0 && buffer[got - 1] == '\0') return RegistryStatus::Ok;
  // No NUL was stored and no byte is left for one. With size 4, "ABC" plus NUL was accepted above,
  // "ABCD" without NUL ends here, and "ABC" without NUL gets its terminator below.
  if (got >= size) {
    buffer[0] = '\0';
    return RegistryStatus::MoreData;
  }
  buffer[got] = '\0';
  return RegistryStatus::Ok;
}

RegistryStatus RegistryKey::QueryNumber(const char* name, uint32_t* value) const {
  if (handle_ == 0 || value == nullptr) return RegistryStatus::Failed;
  DWORD type = 0;
  DWORD number = 0;
  DWORD length = sizeof number;
  LONG result = RegQueryValueExA(HandleOf(handle_), name, nullptr, &type, reinterpret_cast<BYTE*>(&number),
                                 &length);
  if (result != ERROR_SUCCESS) return StatusOf(result);
  // A value of another type gets this far only if it fits in four bytes; a longer one has already
  // returned MoreData. The caller's number is written on success only.
  if (type != REG_DWORD) return RegistryStatus::WrongType;
  *value = number;
  return RegistryStatus::Ok;
}

RegistryStatus RegistryKey::SetString(const char* name, const char* text) {
  if (handle_ == 0 || text == nullptr) return RegistryStatus::Failed;
  if (!writable_) return RegistryStatus::AccessDenied;
  // The stored length counts the NUL, so "abc" is written as 4 bytes.
  DWORD length = static_cast<DWORD>(std::strlen(text) + 1);
  return StatusOf(RegSetValueExA(HandleOf(handle_), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), length));
}

RegistryStatus RegistryKey::SetNumber(const char* name, uint32_t value) {
  if (handle_ == 0) return RegistryStatus::Failed;
  if (!writable_) return RegistryStatus::AccessDenied;
  DWORD number = value;
  return StatusOf(RegSetValueExA(HandleOf(handle_), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                                 sizeof number));
}

RegistryStatus RegistryKey::DeleteValue(const char* name) {
  if (handle_ == 0) return RegistryStatus::Failed;
  if (!writable_) return RegistryStatus::AccessDenied;
  // Deleting a value that does not exist returns NotFound, which a caller may want to treat as
  // done.
  return StatusOf(RegDeleteValueA(HandleOf(handle_), name));
}

}  // namespace platform
