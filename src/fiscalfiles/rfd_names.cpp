// Final RFD file names and COTEPE file dates.
#include "fiscalfiles/rfd_names.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "fiscalfiles/rfd_paths.h"
#include "fiscalfiles/rfd_registration.h"
#include "fiscalfiles/rfd_state.h"
#include "fiscalfiles/zreport_data_files.h"
#include "support/file_wrappers.h"
#include "support/format_engine.h"

namespace {

// The dot-matrix type character by model class and older-model flag ('\0': no name).
char MatrixTypeChar(uint8_t modelClass, bool older) {
  // Each valid pair of class and flag has its own digit, which keeps equal serial digits of two
  // models from giving the same file name. A '\0' makes ComposeName refuse the name.
  switch (modelClass) {
    case 'B':
      return older ? '5' : '2';
    case 'C':
      return older ? '8' : '4';
    case 'D':
      return older ? '6' : '3';
    case 'E':
      return older ? '7' : '\0';
    case 'F':
      return older ? '9' : '\0';
    default:
      return '\0';
  }
}

// The -1 keeps a bad pair apart from a real 00, which is a valid year but not a valid day or
// month.
int TwoDigits(const char* t) {
  if (t[0] < '0' || t[0] > '9' || t[1] < '0' || t[1] > '9') return -1;
  return (t[0] - '0') * 10 + (t[1] - '0');
}

// The folder of the final files ("<RFD directory>\<folder>\"), created when missing.
void SefazFolder(char* output, size_t size) {
  const char* directory = RfdPaths().directory;
  const size_t n = std::strlen(directory);
  std::snprintf(output, size, "%s%s%s\\", directory, n > 0 && directory[n - 1] == '\\' ? "" : "\\",
                kSefazFolder);
  MakeRfdDirectory(output);
}

// The name from the day, month and two-digit year; false when the day or month gives '0'.
bool ComposeName(char* output, int size, char type, const char* five, int day, int month, int year) {
  const char d = Base36Char(day), m = Base36Char(month), y = Base36Char(year % 100);
  // Tested before SefazFolder, so a refused name creates no folder. The year is not tested, as
  // 2000 properly gives '0'.
  if (d == '0' || m == '0' || type == '\0') return false;
  char folder[kRfdPathSize + 64];
  SefazFolder(folder, sizeof folder);
  // Example: type '4', digits 12345 and 5 March 2024 give "DV412345.53O"; day 31 would be 'V' and
  // month 12 'C'.
  std::snprintf(output, static_cast<size_t>(size), "%s%s%c%5.5s.%c%c%c", folder, "DV", type, five, d, m, y);
  return true;
}

}  // namespace

char Base36Char(int value) {
  if (value < 0 || value > 35) return '0';
  return static_cast<char>(value < 10 ? '0' + value : 'A' + (value - 10));
}

int32_t BuildSefazName(char* output, int size, const char* date) {
  if (output == nullptr || size <= 0) return 0;
  // Emptied before the checks, so a refused date leaves an empty string and not an old name.
  output[0] = '\0';
  if (date == nullptr || std::strlen(date) < 6) return 0;
  const int day = TwoDigits(date), month = TwoDigits(date + 2), year = TwoDigits(date + 4);
  if (day < 1 || month < 1 || year < 0) return 0;
  const RfdState& s = TheRfdState();
  char id[kFabricationIdLength + 1];
  // Padding to nine characters makes id + 3 point at five characters even when the stored id is
  // short or empty.
  std::snprintf(id, sizeof id, "%-9.9s", s.fabricationId);
  // Characters 4 to 8 of the fabrication id, counted from 1.
  return ComposeName(output, size, MatrixTypeChar(s.modelClass, s.olderModel), id + 3, day, month, year) ? 1
                                                                                                         : 0;
}

bool BuildSefazNameMfd(int32_t modelCode, char* output, int size, const char* date,
                       const char* fabricationNumber) {
  if (output == nullptr || size <= 0) return false;
  output[0] = '\0';
  // Codes 1 to 6 become the type letters 'A' to 'F' further down, which cannot meet the digits
  // used in the dot-matrix names.
  if (modelCode < 1 || modelCode > 6 || date == nullptr) return false;
  char slashed[16];
  if (FormatSlashedDate(slashed, date) != 1) return false;
  // The offsets fit DD/MM/YYYY: 8 skips the century, so 2024 gives 24.
  const int day = TwoDigits(slashed), month = TwoDigits(slashed + 3), year = TwoDigits(slashed + 8);
  if (day < 1 || day > 31 || month < 1 || month > 12 || year < 0) return false;
  char number[21];
  std::snprintf(number, sizeof number, "%-20.20s", fabricationNumber != nullptr ? fabricationNumber : "");
  // Characters 16 to 20 of the 20-character number.
  return ComposeName(output, size, static_cast<char>('A' + modelCode - 1), number + 15, day, month, year);
}

bool ReadCotepeFileDate(const char* fileName, char* output) {
  if (output == nullptr) return false;
  output[0] = '\0';
  const int32_t h = fileName != nullptr ? FileOpenRead(fileName) : -1;
  if (h < 0) return false;
  constexpr uint32_t kLimit = 128 * 1024;
  std::unique_ptr<char[]> text(new char[kLimit + 1]);
  int32_t total = 0;
  // A read may return less than asked, so reading goes on until nothing more comes or the buffer
  // is full. The one byte beyond kLimit is for the NUL.
  for (;;) {
    const int32_t got = FileRead(h, text.get() + total, kLimit - static_cast<uint32_t>(total));
    if (got <= 0) break;
    total += got;
    if (static_cast<uint32_t>(total) >= kLimit) break;
  }
  FileClose(h);
  text[total] = '\0';
  for (int32_t at = 0; at < total;) {
    const char* line = text.get() + at;
    const char* end = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(total - at)));
    const int32_t length = static_cast<int32_t>(end != nullptr ? end - line : total - at);
    // Moved past the line end before any test, so each continue goes on to the next line. A last
    // line without a line end puts the position beyond total and ends the loop.
    at += length + 1;
    if (length < 3 || line[0] != 'E' || line[1] < '0' || line[1] > '9' || line[2] < '0' || line[2] > '9')
      continue;
    int32_t column = -1;
    if (line[1] == '0' && line[2] == '1')
      column = 126;  // columns 127 to 134, YYYYMMDD
    else if ((line[1] == '1' && line[2] == '4') || (line[1] == '1' && line[2] == '9'))
      column = 57;
    if (column < 0 || length < column + 8) continue;
    const char* d = line + column;
    if (TwoDigits(d + 6) < 0) continue;
    std::snprintf(output, 11, "%.2s/%.2s/%.4s", d + 6, d + 4, d);
    return true;
  }
  return false;
}
