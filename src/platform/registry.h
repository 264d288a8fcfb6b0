// Registry service: keys under the machine-wide root, opened for reading or for writing, and
// their text and number values.
//
// On Windows these are the registry functions. On POSIX the store is one text file per hive under
// $ROOT/registry/ (the machine-wide hive is "hklm.reg"), read whole for every operation and
// written through a temporary file that replaces the hive, under a lock on a companion file.
#pragma once
#include <cstdint>

namespace platform {

enum class RegistryRoot { LocalMachine, CurrentUser };

enum class RegistryAccess {
  Read,   // query values only
  Write,  // set and delete values (and query them)
};

enum class RegistryStatus {
  Ok,
  NotFound,      // the key or the value does not exist
  MoreData,      // the value's text and its NUL do not fit the buffer (nothing is copied)
  WrongType,     // the value is not of the kind asked for
  AccessDenied,  // the key may not be opened with the access asked for, or the write was refused
  Failed,        // any other failure (the store cannot be read or written)
};

// One open key. Key paths use '\' between components ("Software\DUVRA\ECF\LIAISON/K") and are
// compared without regard to the case of A to Z; a value name of null or "" is the key's unnamed
// value. Texts are single-byte and are stored as they are.
class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Opens an existing key.
  RegistryStatus Open(RegistryRoot root, const char* path, RegistryAccess access);
  // Opens the key, creating it and the keys above it when missing; always write access.
  RegistryStatus Create(RegistryRoot root, const char* path);
  void Close();
  bool IsOpen() const { return handle_ != 0; }

  // Copies a text value and its NUL into buffer (size bytes). MoreData when the text has size or
  // more characters; the buffer is then left empty (when size > 0).
  RegistryStatus QueryString(const char* name, char* buffer, uint32_t size) const;
  RegistryStatus QueryNumber(const char* name, uint32_t* value) const;
  RegistryStatus SetString(const char* name, const char* text);
  RegistryStatus SetNumber(const char* name, uint32_t value);
  RegistryStatus DeleteValue(const char* name);

 private:
  uintptr_t handle_ = 0;
  bool writable_ = false;
};

}  // namespace platform
