// The small system log LOGSISTEMAC.txt of the library's threads, kept to about 1 KB.
#pragma once
#include <cstdint>

// Appends the text and CR LF. Returns the close result (0 or -1), -1 when the file cannot be
// created, and 0 without writing while no device object exists or another call is under way.
int32_t WriteSystemLog(const char* text);
