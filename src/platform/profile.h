// Profile service: private-profile (INI) files with the Windows rules: sections and keys
// compared without regard to case, blanks around keys and values trimmed, one pair of
// enclosing quotes removed from a value, defaults when a file, section or key is missing.
#pragma once
#include <cstdint>

namespace platform {

// Copies the value (or the default) into buffer, cut to size - 1 characters and NUL-terminated;
// returns the number of characters copied. A null key lists the section's keys and a null
// section lists the sections, each NUL-terminated, the list ended by a second NUL.
uint32_t ProfileGetString(const char* section, const char* key, const char* defaultValue,
                          char* buffer, uint32_t size, const char* file);
// The leading decimal number of the value (optional sign), or the default when the key is
// missing; a value without digits gives 0.
int32_t ProfileGetInt(const char* section, const char* key, int32_t defaultValue, const char* file);
// Sets a value (creating the file and the section as needed); a null value deletes the key and
// a null key deletes the section. True when written.
bool ProfileWriteString(const char* section, const char* key, const char* value, const char* file);

}  // namespace platform
