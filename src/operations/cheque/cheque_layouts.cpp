// The cheque layout file and the two layout exports: a printer's table given back from the file
// when its marker layout is missing, a programmed layout appended to the file, and the listing of
// the printer's table into the result file.
#include "operations/cheque/cheque_layouts.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device/device_facade.h"
#include "frame/frame_device.h"
#include "frame/result_mapping.h"
#include "operations/operation_log.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "protocol/protocol_driver.h"
#include "records/parameter_set.h"
#include "settings/settings.h"
#include "support/file_wrappers.h"
#include "support/library_codes.h"
#include "support/process_helpers.h"
#include "support/text_helpers.h"

namespace {

constexpr char kLayoutFileName[] = "CHEQUE-LEIAUTE.TXT";
constexpr int kPositions = 15;
constexpr int kPositionDigits = 3;
// The positions fill 15 x 3 = 45 characters, so in a row given to ProgramChequeLayoutRow the text
// starts at index 45, and in a line of the file at 4 + 45 = 49.
constexpr int kPositionsWidth = kPositions * kPositionDigits;  // 45
constexpr int kLayoutTextWidth = 20;
// "bbb|" and the 45 digits of the positions: the shortest line a restore takes.
constexpr int kShortestLine = 4 + kPositionsWidth;
constexpr int kLongestLine = 80;  // its CR LF included
// A restore reads this many bytes of the file at most; lines behind them are not programmed.
constexpr uint32_t kFileReadLimit = 32752;
constexpr char kMarkerBank[] = "999";
// Six of the 20 text characters go to the prefix, so at most 14 characters of the first line's own
// text survive in the marker.
constexpr char kMarkerPrefix[] = "(***) ";
constexpr int kRowsMax = ChequeLayoutTable::kCapacity;
// A listing row: "%03d|", 15 x "%03d" (a value may take more digits), "%.20s", CR LF.
constexpr size_t kRowSize = 4 + 15 * 6 + kLayoutTextWidth + 2;
constexpr uint16_t kReidentify = 5;
constexpr int kWaitPassMs = 30;
// 3000 passes of 30 ms are about 90 seconds, the 1000 passes below about 30, the time spent in the
// message pump not counted.
constexpr int kWaitPasses = 3000;
constexpr int kWaitPassesWhenEmpty = 1000;

// Points into the device's live records, so callers hold a RecordsHold for as long as they read
// through the pointer. Null when there is no device or it has no parameters yet.
ChequeLayoutTable* PrinterLayouts() {
  DeviceFacade* device = frame_device::Device();
  return device != nullptr && device->parameters != nullptr ? &device->parameters->chequeLayouts : nullptr;
}

// The hold ends with the return, so the number may be outdated by the next statement; a missing
// table counts as zero layouts.
uint16_t LayoutCount() {
  RecordsHold records;
  const ChequeLayoutTable* table = PrinterLayouts();
  return table != nullptr ? table->count : 0;
}

// The unsigned cast keeps accented letters: as a signed char a byte such as 0xC7 would be
// negative, hence below 0x20, and would turn into a blank.
char Visible(char c) {
  return static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Gives the printer its default layouts when its table is empty; false once the call was ended
// (its answer in *answer).
bool EnsurePrinterTable(int32_t* answer) {
  if (LayoutCount() != 0) return true;
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr) {
    LastError = kCodePortError;
    *answer = FinishCommand();
    return false;
  }
  const int16_t code = device->Command41(1);
  if (code != 0) {
    LastError = code;
    LogTextLine("ERRO - ECF NÃO PROGRAMOU O LEIAUTE DEFAULT DE CHEQUES !");
    *answer = FinishCommand();
    return false;
  }
  // The default layouts were only requested so far; the connection is made anew before the table
  // is looked at again, and WaitReplyFlag then decides by the count. A printer that is not
  // dot-matrix gets no waiting time there, so its count must be non-zero by the time Connect
  // returns.
  if (device->Connect(kReidentify) == 0) {
    LastError = kCodePortError;
    *answer = FinishCommand();
    return false;
  }
  if (!WaitReplyFlag()) {
    LogTextLine("ERRO - ECF OFF LINE~- NÃO ASSSUMIU O LEIAUTE DEFAULT DE CHEQUES !");
    LastError = kCodePortError;
    *answer = FinishCommand();
    return false;
  }
  return true;
}

// Creates the layout file from the printer's listing when it cannot be opened; false with -8
// in *answer when that fails.
bool EnsureLayoutFile(const char* path, int32_t* answer) {
  CreatePathDirectories(path);
  const int32_t handle = FileOpenRead(path);
  if (handle != -1) {
    FileClose(handle);
    return true;
  }
  // The listing is a step of another call here, so its log line is muted; the former value is put
  // back because the caller may itself be running muted.
  const uint8_t muted = MuteCallLog;
  MuteCallLog = 1;
  const int32_t listed = LeituraLeiautesCheques();
  MuteCallLog = muted;
  const char* listing = Settings().paths.resultFilePath;
  // The listing passes through the result file, whose former content is lost. Its rows have the
  // form IsLayoutLine asks for, which is why a plain copy can serve as the layout file.
  if (listed < 1 || !platform::FileCopyTo(listing, path, false)) {
    LogTextLine("ERRO NA CRIAÇÃO DO ARQUIVO");
    *answer = -8;
    return false;
  }
  platform::FileDelete(listing);
  return true;
}

// A line of the file the restore takes: "bbb|", 45 digits, the layout's text.
bool IsLayoutLine(const std::string& line) {
  // The length is tested first, so the index accesses below stay inside the line. A line of
  // exactly 49 characters passes: the layout's text may be empty and is not checked.
  if (static_cast<int>(line.size()) < kShortestLine || line[3] != '|') return false;
  for (int i = 0; i < 3; ++i)
    if (!IsDigit(line[static_cast<size_t>(i)])) return false;
  for (int i = 4; i < kShortestLine; ++i)
    if (!IsDigit(line[static_cast<size_t>(i)])) return false;
  return true;
}

// The printer's table already holds the marker (or a layout the restore wrote).
bool TableIsCurrent() {
  RecordsHold records;
  const ChequeLayoutTable* table = PrinterLayouts();
  if (table == nullptr) return false;
  // The walk ends at the first record with bank 0 or at the table's capacity and does not use the
  // count, unlike the listing, which skips such records.
  for (int i = 0; i < ChequeLayoutTable::kCapacity && table->records[i].bank != 0; ++i) {
    const ChequeLayoutRecord& r = table->records[i];
    if (r.bank == 999 || std::strncmp(r.name, kMarkerPrefix, sizeof kMarkerPrefix - 1) == 0) return true;
  }
  return false;
}

// The file's lines, each without its line end, at most kLongestLine characters with it.
std::vector<std::string> SplitLines(const char* data, size_t size) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < size) {
    size_t end = at;
    while (end < size && end - at < kLongestLine && data[end] != '\r' && data[end] != '\n') ++end;
    lines.emplace_back(data + at, end - at);
    if (end < size && data[end] == '\r') ++end;
    if (end < size && data[end] == '\n') ++end;
    at = end;
  }
  return lines;
}

}  // namespace

void ChequeLayoutFilePath(char* path, int32_t size) {
  CopySized(path, static_cast<size_t>(size), Settings().paths.dataPath);
  AppendSized(path, static_cast<size_t>(size), kLayoutFileName);
}

int32_t ProgramChequeLayoutRow(const char* bank, const char* row) {
  ChequeLayoutRecord layout{};
  int32_t bankNumber = 0;
  // Reading stops at the first character that is not a digit. The bound keeps the number far from
  // overflow: the largest step is 65535 * 10 + 9. A null or empty bank gives 0.
  for (const char* p = bank != nullptr ? bank : ""; IsDigit(*p) && bankNumber < 65536; ++p)
    bankNumber = bankNumber * 10 + (*p - '0');
  layout.bank = static_cast<uint16_t>(bankNumber);
  const char* text = row != nullptr ? row : "";
  const size_t length = std::strlen(text);
  for (int k = 0; k < kPositions; ++k) {
    int16_t value = 0;
    // Position k comes from characters 3k to 3k + 2, so k = 1 reads characters 3 to 5. Characters
    // that are no digits, or lie behind the end of the row, are passed over without adding a
    // place: "010" gives 10, "  7" gives 7, and a missing position stays 0.
    for (int d = 0; d < kPositionDigits; ++d) {
      const size_t at = static_cast<size_t>(k * kPositionDigits + d);
      if (at < length && IsDigit(text[at])) value = static_cast<int16_t>(value * 10 + (text[at] - '0'));
    }
    layout.values[k] = value;
  }
  if (length > static_cast<size_t>(kPositionsWidth)) {
    const char* name = text + kPositionsWidth;
    // The record starts zeroed, so a shorter text leaves NULs behind it.
    for (int i = 0; i < kLayoutTextWidth && name[i] != '\0'; ++i) layout.name[i] = Visible(name[i]);
  }
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr) return kCodePortError;
  // Narrowing to 16 bits and widening again keeps the sign, which the restore needs for its test
  // below zero.
  return static_cast<int16_t>(device->ProgramarLeiauteCheque(&layout));
}

bool WaitReplyFlag() {
  if (LayoutCount() != 0) return true;
  if (!IsMatrixPrinter()) return false;
  for (int pass = 0; pass < kWaitPasses && LayoutCount() == 0; ++pass) {
    // After 1000 passes an empty first record ends the wait; a filled one, with the count still
    // zero, lets it run on to 3000. The hold lies in this inner block so that it is released
    // before the sleep.
    if (pass >= kWaitPassesWhenEmpty) {
      RecordsHold records;
      const ChequeLayoutTable* table = PrinterLayouts();
      if (table == nullptr || table->records[0].bank == 0) break;
    }
    PumpMessages(0, 0);
    platform::SleepMs(kWaitPassMs);
  }
  return LayoutCount() != 0;
}

int32_t RestoreChequeLayouts() {
  if (frame_device::OnLineWord() == 0) return 0;
  // The answer is ignored on purpose: EnsurePrinterTable tests the count again and asks for the
  // default layouts if it is still zero.
  WaitReplyFlag();
  int32_t answer = 0;
  if (!EnsurePrinterTable(&answer)) return answer;
  // The 32 extra bytes take the 18 characters of the file name and its NUL.
  char path[kPathTextSize + 32];
  ChequeLayoutFilePath(path, sizeof path);
  if (!EnsureLayoutFile(path, &answer)) return answer;
  const int32_t handle = FileOpenRead(path);
  if (handle == -1) return FinishQuery(1);
  // Tested only after the file exists, so the layout file is created even for a printer that needs
  // no restore.
  if (TableIsCurrent()) {
    FileClose(handle);
    return FinishQuery(1);
  }
  std::string data(kFileReadLimit, '\0');
  const int32_t read = FileRead(handle, &data[0], kFileReadLimit);
  FileClose(handle);
  if (read < 0) {
    LastError = -2;
    return -9;
  }
  // An empty file counts as success, but no marker is programmed, so the next call comes through
  // here again.
  if (read == 0) return FinishQuery(1);
  LogFormattedLine("Leiautes de cheque do ECF não atualizado- recuperando do arquivo %s", path);
  const std::vector<std::string> lines = SplitLines(data.data(), static_cast<size_t>(read));
  for (const std::string& line : lines) {
    // A short or damaged line ends the restore; nothing is programmed from it.
    if (!IsLayoutLine(line)) break;
    // The pointer skips "bbb|". Only a negative code stops the restore; the marker below asks for
    // exactly 0.
    if (ProgramChequeLayoutRow(line.substr(0, 3).c_str(), line.c_str() + 4) < 0) {
      LastError = kCodePortError;
      return FinishCommand();
    }
  }
  // The marker: the first line's positions and text behind "(***) ", or empty positions when the
  // first line is not a layout line.
  std::string marker(kPositionsWidth, '0');
  marker += kMarkerPrefix;
  if (!lines.empty() && IsLayoutLine(lines[0])) {
    marker = lines[0].substr(4, kPositionsWidth) + kMarkerPrefix + lines[0].substr(kShortestLine);
  }
  // The marker goes last: a restore broken off by a failing row has not written it, so the next
  // call can try again.
  if (ProgramChequeLayoutRow(kMarkerBank, marker.c_str()) != 0) {
    LastError = kCodePortError;
    return FinishCommand();
  }
  return FinishQuery(1);
}

void SaveChequeLayout(const char* bank, const char* coordinates) {
  // "%03.3s|": the bank's first three characters, zeros in front.
  std::string text = bank != nullptr ? std::string(bank).substr(0, 3) : std::string();
  // The cut to three characters above keeps the subtraction from going below zero. "1" gives
  // "001|", "12345" gives "123|" and a null bank "000|".
  std::string line = std::string(3 - text.size(), '0') + text + "|";
  // Control characters become blanks, so a CR or LF inside the coordinates cannot split the line
  // in the file.
  for (const char* p = coordinates != nullptr ? coordinates : ""; *p != '\0'; ++p) line += Visible(*p);
  line += "\r\n";
  int32_t answer = 0;
  if (!EnsurePrinterTable(&answer)) return;
  char path[kPathTextSize + 32];
  ChequeLayoutFilePath(path, sizeof path);
  if (!EnsureLayoutFile(path, &answer)) {
    FinishQuery(-8);
    return;
  }
  // Lines are added without a search for the same bank; a restore programs them in file order, so
  // the latest one is sent last.
  const int32_t handle = FileOpenAppend(path);
  if (handle == -1) {
    FinishQuery(-8);
    return;
  }
  const bool written = FileWriteText(handle, line.c_str()) == 0;
  FileClose(handle);
  FinishQuery(written ? 1 : -8);
}

int32_t ProgramarLeiauteCheque(const char* bank, const char* coordinates) {
  LogCallLine("função:  ECF_ProgramarLeiauteCheque(\"%.4s\",\"%.63s\")", ShownText(bank),
              ShownText(coordinates));
  if (bank == nullptr || coordinates == nullptr) {
    LogTextLine(bank == nullptr ? "ERRO:  CODIGO 130  = BANCO igual a NULL"
                                : "ERRO:  CODIGO 130  =  COORDENADAS igual a NULL");
    LastError = -130;
    return FinishQuery(-2);
  }
  // The restore comes first, so that a printer that lost its table has the file's layouts and the
  // marker again before the new row is added.
  const int32_t restored = RestoreChequeLayouts();
  if (restored < 1) return restored;
  LastError = ProgramChequeLayoutRow(bank, coordinates);
  // The file gets only layouts the printer accepted, and none from a call that runs with the log
  // muted.
  if (LastError == 0 && MuteCallLog == 0) SaveChequeLayout(bank, coordinates);
  return FinishCommand();
}

int32_t LeituraLeiautesCheques() {
  const char* resultFile = Settings().paths.resultFilePath;
  LogCallLine("função:  ECF_LeituraLeiautesCheques() - dados gerados no arquivo \"%s\"", resultFile);
  if (frame_device::OnLineWord() == 0) return 0;
  if (!WaitReplyFlag()) LogTextLine("SEM LEIAUTES DE CHEQUE");
  std::string listing;
  listing.reserve(kRowSize * kRowsMax);
  {
    // The rows are built in memory under the hold and written after this block, so the records are
    // not held during file access.
    RecordsHold records;
    const ChequeLayoutTable* table = PrinterLayouts();
    const int count = table != nullptr ? table->count : 0;
    for (int i = 0; i < count && i < kRowsMax; ++i) {
      const ChequeLayoutRecord& r = table->records[i];
      if (r.bank == 0) continue;
      char row[kRowSize + 16];
      int at = std::snprintf(row, sizeof row, "%03d|", static_cast<int>(r.bank));
      // snprintf returns the length it wanted to write, so the offset may pass the end of the
      // buffer; without this test the remaining size would wrap to a huge number.
      for (int k = 0; k < kPositions && at < static_cast<int>(sizeof row); ++k)
        at += std::snprintf(row + at, sizeof row - static_cast<size_t>(at), "%03d",
                            static_cast<int>(r.values[k]));
      char name[kLayoutTextWidth + 1];
      CopyBounded(name, r.name, kLayoutTextWidth);
      if (at < static_cast<int>(sizeof row))
        std::snprintf(row + at, sizeof row - static_cast<size_t>(at), "%s\r\n", name);
      listing += row;
    }
  }
  CreatePathDirectories(resultFile);
  const int32_t handle = FileCreate(resultFile);
  if (handle == -1) {
    LogTextLine("ERRO NA CRIAÇÃO DO ARQUIVO");
    return -8;
  }
  // With no layouts the file is still created, but stays empty.
  if (!listing.empty() && FileWriteText(handle, listing.c_str()) != 0) {
    FileClose(handle);
    return -8;
  }
  FileClose(handle);
  return FinishQuery(1);
}
