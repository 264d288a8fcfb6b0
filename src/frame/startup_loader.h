// Start-up loader: reads the registry flags and VELTRANOX.INI (section Sistema), settles the work,
// data and log directories, builds and connects the one device object and writes the start
// banner; with the small path and text helpers it uses.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frame/data_file_settling.h"
#include "frame/the_device.h"
#include "platform/clock.h"
#include "settings/settings.h"

// ---- Operations ----

// Builds the device object of the process and connects it (workPath and callLine may be null or
// empty). True when the printer was found and connected; TheDevice is set unless the connection
// failed without ConnectBack.
bool LoadConfigurationAndConnect(const char* workPath, const char* callLine);

// Resolves path against base into output (outputSize bytes, cut to fit; may be null). Returns 1
// when the path was relative (non-empty, not starting with '\' or '/', no ':' second), else 0.
int32_t ResolvePath(char* output, size_t outputSize, const char* base, const char* path);

// Drops text in front of a section header ("junk[Sistema]" becomes "[Sistema]") when that text
// holds no '='. The whole file is read; it is rewritten through a temporary file that replaces
// it only when something changed. A missing file is left alone.
void NormalizeIniFile(const char* path);

// Case-insensitive comparison of the first n characters (0 equal); n above 255 gives 1.
int32_t CompareNoCaseBounded(const char* a, const char* b, int32_t n);
// Removes leading and trailing blanks in place; texts of 255 characters or more are left alone.
void TrimBlanks(char* text);

// The computer's date and time (now) sent to the printer of TheDevice with its log lines, as
// the start does after a connection; nothing in technical intervention (day state 3).
void SendComputerClock(const platform::LocalTime& now);
