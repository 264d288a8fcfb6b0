// Profile service: private-profile (INI) files with the Windows rules: sections and keys
// compared without regard to the case of A to Z, blanks around names and values trimmed, one
// pair of enclosing quotes removed from a value, defaults when a file, section or key is missing.
#pragma once
#include <cstdint>

namespace platform {

// Copies the value (or the default) into buffer, cut to size - 1 characters and NUL-terminated;
// returns the number of characters copied (0, and nothing written, without a buffer or with
// size 0). The default loses its trailing spaces and, like a value, its enclosing quotes.
// A null key lists the section's keys (leaving out lines without '=' and comments starting with
// ';') and a null section lists the sections, each NUL-terminated, the list ended by a second
// NUL; a list that does not fit is cut, ended by two NULs, and gives size - 2. An empty key list
// gives the default. Only the first section of a name is ever read.
uint32_t ProfileGetString(const char* section, const char* key, const char* defaultValue, char* buffer,
                          uint32_t size, const char* file);
// The number at the start of the value (read into 30 characters): blanks skipped, an optional
// sign, decimal digits, or binary, octal or hexadecimal ones after "0b", "0o" or "0x"; wrapping
// at 32 bits. The default when the key is missing or its value empty; a value without digits
// gives 0.
int32_t ProfileGetInt(const char* section, const char* key, int32_t defaultValue, const char* file);
// Sets a value (creating the file and the section as needed; a new key goes to the end of its
// section, a new section to the end of the file); a null value deletes the key and a null key
// deletes the section. True when done, also when there was nothing to delete. A null section
// writes nothing and gives false (with key and value null too it asks Windows to flush its
// cache of the file). The file is written whole with CR LF line ends; blank lines are dropped.
// A bare file name (no folder) lies in the Windows folder.
bool ProfileWriteString(const char* section, const char* key, const char* value, const char* file);

}  // namespace platform
