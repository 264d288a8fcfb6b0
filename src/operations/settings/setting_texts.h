// Small text shapes shared by the settings operations and their exports.
#pragma once
#include <cstddef>
#include <cstring>

// The first character of a text for a call line: a blank for a missing or empty text.
inline char FirstOrBlank(const char* text) {
  return text != nullptr && text[0] != '\0' ? text[0] : ' ';
}

// A path as the settings report it: its trailing blanks dropped, then, from three characters on,
// a final backslash. Returns the length before the backslash was dropped (the path answers write
// that many bytes, a dropped backslash leaving its NUL in place).
inline size_t TrimReportedPath(char* path) {
  size_t length = std::strlen(path);
  while (length > 0 && path[length - 1] == ' ') path[--length] = '\0';
  const size_t trimmed = length;
  if (length >= 3 && path[length - 1] == '\\') path[--length] = '\0';
  return trimmed;
}
