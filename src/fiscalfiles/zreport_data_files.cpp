// Z-report data files: the names built from the printer's identification, every read and write
// of the files, the document-data record, the Z snapshot's confirmation, check and the data steps
// of its rebuild, and the date and amount text helpers.
#include "fiscalfiles/zreport_data_files.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/files.h"
#include "support/api_log.h"
#include "support/file_wrappers.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

DocumentDataRecord DocumentData;
DeviceSnapshot SnapshotBuffer;
char MovementDate[11] = "";

namespace {

constexpr int32_t kMatrixDocumentLimit = 9999;
constexpr int32_t kMfdDocumentLimit = 999999;
constexpr int32_t kDigitsMax = 38;         // digits of an amount text kept for arithmetic
constexpr int32_t kMovementDateSize = 11;  // "dd/mm/yyyy" and a NUL

// The raw identification the names were built with.
char g_identification[sizeof(IdentificationRecord::fabricationNumber) + 1] = "";

ZReportDataPaths g_paths;
const ZReportDeviceSource* g_device = nullptr;

// The device's records, null without a source or records.
const DeviceSnapshot* Records() {
  return g_device != nullptr ? g_device->Records() : nullptr;
}

bool IsMatrix() {
  return g_device != nullptr && g_device->IsMatrixPrinter();
}

// The file of a stem of the paths: stem + extension ("TXT", "TMP"); a stem not given is empty.
void StemFileName(char* output, size_t size, const char* stem, const char* extension) {
  FormatText(output, size, "%s%s", stem != nullptr ? stem : "", extension);
}

int32_t DocumentLimit() {
  return IsMatrix() ? kMatrixDocumentLimit : kMfdDocumentLimit;
}

// The value of the digits of a text of at most n characters (non-digits skipped).
int64_t DigitValue(const char* text, int32_t n) {
  int64_t value = 0;
  if (text == nullptr) return 0;
  int32_t digits = 0;
  for (int32_t i = 0; i < n && text[i] != '\0'; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') continue;
    if (digits++ >= 18) break;  // beyond 18 digits the value no longer fits
    value = value * 10 + (c - '0');
  }
  return value;
}

// The value of a field as a number: its leading decimal digits, 0 when none.
int64_t FieldValue(const char* text, int32_t n) {
  return DigitValue(text, n);
}

// Writes value right-aligned, zero-filled, in width digits (its lowest digits when longer) and
// a NUL into field (width + 1 bytes).
void StoreNumber(char* field, int32_t width, int64_t value) {
  if (value < 0) value = 0;
  for (int32_t i = width - 1; i >= 0; --i) {
    field[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  field[width] = '\0';
}

// The digits of a text right-aligned and zero-filled in width characters and a NUL; when there
// are more digits than the width, the lowest ones are kept (amounts keep their decimals).
void StoreDigits(char* field, int32_t width, const char* text, int32_t n) {
  char digits[kDigitsMax + 1];
  int32_t count = 0;
  for (int32_t i = 0; text != nullptr && i < n && text[i] != '\0' && count < kDigitsMax; ++i)
    if (text[i] >= '0' && text[i] <= '9') digits[count++] = text[i];
  const int32_t skip = count > width ? count - width : 0;
  const int32_t pad = width - (count - skip);
  for (int32_t i = 0; i < pad; ++i) field[i] = '0';
  for (int32_t i = skip; i < count; ++i) field[pad + i - skip] = digits[i];
  field[width] = '\0';
}

// An amount text of the snapshot: the digits with a comma before the last two.
void StoreAmountText(char* field, int32_t size, int64_t value) {
  if (value < 0) value = 0;
  char digits[24];
  StoreNumber(digits, 16, value);
  char text[24];
  std::memcpy(text, digits, 14);
  text[14] = ',';
  text[15] = digits[14];
  text[16] = digits[15];
  text[17] = '\0';
  CopyBounded(field, text, size - 1);
}

const char* PrinterReductionCounter() {
  const DeviceSnapshot* r = Records();
  return r != nullptr ? r->counters.Slot(kCrzSlot) : "";
}
const char* PrinterCoo() {
  const DeviceSnapshot* r = Records();
  return r != nullptr ? r->counters.Slot(kCooSlot) : "";
}
const char* PrinterGrandTotal() {
  const DeviceSnapshot* r = Records();
  return r != nullptr ? r->totals.grandTotal : "";
}
const char* PrinterGrossSales() {
  const DeviceSnapshot* r = Records();
  return r != nullptr ? r->totals.grossSales : "";
}

// Rebuilds one stem as its directory + base + identification + "."; a stem without a directory
// stays as it is.
void RebuildStem(char* stem, size_t size, const char* base, const char* safeIdentification) {
  if (stem == nullptr || size == 0) return;
  const char* slash = std::strrchr(stem, '\\');
  const char* colon = std::strrchr(stem, ':');
  const char* cut = slash > colon ? slash : colon;
  if (cut == nullptr) return;
  const std::string rebuilt =
      std::string(stem, static_cast<size_t>(cut - stem) + 1) + base + safeIdentification + ".";
  if (rebuilt.size() >= size) return;  // a cut name would point at another file
  std::memcpy(stem, rebuilt.c_str(), rebuilt.size() + 1);
}

// Reads up to size bytes of the file into buffer: the bytes read, 0 when missing or empty.
int32_t ReadFileInto(const char* path, void* buffer, uint32_t size) {
  const int32_t h = FileOpenRead(path);
  if (h < 0) return 0;
  const int32_t n = FileRead(h, buffer, size);
  FileClose(h);
  return n > 0 ? n : 0;
}

// Creates the file anew with the bytes; true when all were written.
bool WriteFileFrom(const char* path, const void* buffer, uint32_t size) {
  CreatePathDirectories(path);
  const int32_t h = FileCreate(path);
  if (h < 0) return false;
  const int32_t n = FileWriteBytes(h, buffer, size);
  const bool closed = FileClose(h) == 0;
  return n == static_cast<int32_t>(size) && closed;
}

void WriteDocumentData() {
  StoreDocumentDataField(nullptr, 0, nullptr);
}

}  // namespace

// ---- Sources ----

void SetZReportDataSources(const ZReportDataPaths& paths, const ZReportDeviceSource* device) {
  g_paths = paths;
  g_device = device;
}

// ---- Snapshot files ----

int32_t ReadSnapshotFile(const char* name, DeviceSnapshot* snapshot) {
  if (name == nullptr || snapshot == nullptr) return 0;
  CreatePathDirectories(name);
  return ReadFileInto(name, snapshot, sizeof *snapshot);
}

bool WriteSnapshotFile(const char* name, const DeviceSnapshot& snapshot) {
  if (name == nullptr || name[0] == '\0') return false;
  return WriteFileFrom(name, &snapshot, sizeof snapshot);
}

bool DeleteDataFile(ZReportFile file) {
  char name[kDataFileNameSize];
  DataFilePath(file, name, sizeof name);
  return platform::FileDelete(name);
}

namespace {

// The snapshot last saved whole or brought up to date under its name.
struct SavedSnapshot {
  std::string name;
  std::unique_ptr<DeviceSnapshot> bytes;
};
SavedSnapshot g_savedSnapshot;

void RememberSavedSnapshot(const char* name, const DeviceSnapshot& snapshot) {
  if (!g_savedSnapshot.bytes) g_savedSnapshot.bytes.reset(new DeviceSnapshot);
  std::memcpy(static_cast<void*>(g_savedSnapshot.bytes.get()), &snapshot, sizeof snapshot);
  g_savedSnapshot.name = name;
}

// The new snapshot written whole beside the file before it takes the file's place, so that a
// full disk or a failed write never leaves a cut snapshot where the last good one was.
bool ReplaceSnapshotFileWhole(const char* name, const DeviceSnapshot& snapshot) {
  const std::string temporary = std::string(name) + ".NEW";
  if (!WriteFileFrom(temporary.c_str(), &snapshot, sizeof snapshot)) {
    platform::FileDelete(temporary.c_str());
    return false;
  }
  if (platform::FileMoveTo(temporary.c_str(), name, true)) return true;
  // The file cannot be replaced (another handle holds it without sharing its deletion): it is
  // written in place, as it always was before the file beside it was used.
  platform::FileDelete(temporary.c_str());
  return WriteFileFrom(name, &snapshot, sizeof snapshot);
}

}  // namespace

bool ReplaceSnapshotFile(const char* name, const DeviceSnapshot& snapshot) {
  if (name == nullptr || name[0] == '\0') return false;
  // Saved after every command, the snapshot mostly changes in a few records: while the file
  // still holds the last save, only the bytes that changed are written, in place (an overwrite
  // of the same bytes needs no room on the disk). Anything else writes it whole.
  if (g_savedSnapshot.bytes && g_savedSnapshot.name == name &&
      platform::FileRewriteInPlace(name, &snapshot, g_savedSnapshot.bytes.get(), sizeof snapshot) == 1) {
    return true;
  }
  g_savedSnapshot.name.clear();
  if (!ReplaceSnapshotFileWhole(name, snapshot)) return false;
  RememberSavedSnapshot(name, snapshot);
  return true;
}

// ---- Snapshot items of this file ----

char* SnapshotMovementDate(DeviceSnapshot* snapshot) {
  return reinterpret_cast<char*>(snapshot) + kSnapshotMovementDateOffset;
}

uint16_t SnapshotValidMarker(const DeviceSnapshot& snapshot, int32_t index) {
  if (index < 0 || index > 3) return 0;
  uint16_t value;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(&snapshot) + kSnapshotValidMarkersOffset + 2 * index,
              sizeof value);
  return value;
}

void SetSnapshotValidMarker(DeviceSnapshot* snapshot, int32_t index, uint16_t value) {
  if (index < 0 || index > 3) return;
  std::memcpy(reinterpret_cast<uint8_t*>(snapshot) + kSnapshotValidMarkersOffset + 2 * index, &value,
              sizeof value);
}

void ClearSnapshotValidMarkers(DeviceSnapshot* snapshot) {
  for (int32_t i = 0; i < 4; ++i) SetSnapshotValidMarker(snapshot, i, 0);
}

uint8_t SnapshotZMarker(const DeviceSnapshot& snapshot) {
  return reinterpret_cast<const uint8_t*>(&snapshot)[kSnapshotZMarkerOffset];
}

void SetSnapshotZMarker(DeviceSnapshot* snapshot, uint8_t marker) {
  reinterpret_cast<uint8_t*>(snapshot)[kSnapshotZMarkerOffset] = marker;
}

// ---- File names ----

void SanitizeIdentification(char* output, size_t size, const char* identification) {
  if (output == nullptr || size == 0) return;
  size_t n = 0;
  for (; identification != nullptr && identification[n] != '\0' && n + 1 < size; ++n) {
    const char c = identification[n];
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    output[n] = kept ? c : '_';
  }
  output[n] = '\0';
}

void DataFilePath(ZReportFile file, char* output, size_t size) {
  switch (file) {
    case ZReportFile::ZSnapshot:
      return StemFileName(output, size, g_paths.reductionStem, "TXT");
    case ZReportFile::PendingZSnapshot:
      return StemFileName(output, size, g_paths.reductionStem, "TMP");
    case ZReportFile::DocumentData:
      return StemFileName(output, size, g_paths.documentStem, "TXT");
    case ZReportFile::CurrentSnapshot:
      return StemFileName(output, size, g_paths.snapshotStem, "TXT");
  }
  StemFileName(output, size, "", "TXT");
}

bool HasReductionStem() {
  return g_paths.reductionStem != nullptr && g_paths.reductionStem[0] != '\0';
}

void ForgetDataFileIdentification() {
  g_identification[0] = '\0';
}

const char* DataFileIdentification() {
  return g_identification;
}

int32_t UpdateDataFileNames() {
  if (g_device == nullptr || !g_device->IsOnLine()) return 0;
  const char* identification = g_device->Identification();
  if (identification == nullptr || identification[0] == '\0') return 1;
  if (std::strcmp(identification, g_identification) == 0) return 1;
  // The printer pads its fabrication field with blanks: they are no part of the file names.
  char trimmed[sizeof g_identification];
  CopyBounded(trimmed, identification, sizeof trimmed - 1);
  for (size_t n = std::strlen(trimmed); n > 0 && trimmed[n - 1] == ' '; --n) trimmed[n - 1] = '\0';
  if (trimmed[0] == '\0') return 1;
  char safe[sizeof g_identification];
  SanitizeIdentification(safe, sizeof safe, trimmed);
  RebuildStem(g_paths.reductionStem, g_paths.reductionStemSize, "DUVRAZ.", safe);
  RebuildStem(g_paths.documentStem, g_paths.documentStemSize, "DUVRAD.", safe);
  RebuildStem(g_paths.snapshotStem, g_paths.snapshotStemSize, "DUVRAV.", safe);
  CopyBounded(g_identification, identification, sizeof g_identification - 1);
  LoadDocumentData();
  return 1;
}

// ---- Document data ----

int32_t LoadDocumentData() {
  UpdateDataFileNames();
  std::memset(&DocumentData, 0, sizeof DocumentData);
  char name[kDataFileNameSize];
  DataFilePath(ZReportFile::DocumentData, name, sizeof name);
  CreatePathDirectories(name);
  const int32_t n = ReadFileInto(name, &DocumentData, sizeof DocumentData);
  if (n == 0) {
    std::memset(&DocumentData, 0, sizeof DocumentData);
    for (size_t i = 0; i < sizeof DocumentData.saleCounters / sizeof(int32_t); ++i)
      DocumentData.saleCounters[i] = -1;
  }
  if (DocumentData.currencySingular[0] == '\0')
    CopyBounded(DocumentData.currencySingular, "REAL", sizeof DocumentData.currencySingular - 1);
  if (DocumentData.currencyPlural[0] == '\0')
    CopyBounded(DocumentData.currencyPlural, "REAIS", sizeof DocumentData.currencyPlural - 1);
  return n > 0 ? 1 : -8;
}

int32_t StoreDocumentDataField(const void* source, int32_t length, void* destination) {
  UpdateDataFileNames();
  char name[kDataFileNameSize];
  DataFilePath(ZReportFile::DocumentData, name, sizeof name);
  CreatePathDirectories(name);
  const bool copy = source != nullptr && destination != nullptr && length > 0;
  if (copy) {
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(&DocumentData);
    const uint8_t* target = static_cast<const uint8_t*>(destination);
    if (target < begin || length > kDocumentDataRecordSize ||
        target - begin > kDocumentDataRecordSize - length)
      return -8;
  }
  int32_t h = FileOpenReadWrite(name);
  if (h >= 0 && platform::PathFileSize(name) <= 0) {
    FileClose(h);
    h = -1;
  }
  if (h < 0) h = FileCreate(name);
  if (h < 0) return -8;
  if (copy) std::memmove(destination, source, static_cast<size_t>(length));
  bool written = FileSeek(h, 0, 0) == 0;
  written = written && FileWriteBytes(h, &DocumentData, sizeof DocumentData) == kDocumentDataRecordSize;
  written = FileClose(h) == 0 && written;
  return written ? 1 : -8;
}

void UpdateDocumentCounters() {
  const int32_t limit = DocumentLimit();
  const int64_t next = FieldValue(DocumentData.nextDocumentNumber, 6);
  int64_t last = FieldValue(DocumentData.lastDocumentNumber, 6);
  if (next < 2 && last >= limit) return;
  if (next > last && next != 0) return;
  std::memcpy(DocumentData.previousGrandTotal, DocumentData.grandTotal, sizeof DocumentData.grandTotal);
  StoreDigits(DocumentData.grandTotal, 18, PrinterGrandTotal(), sizeof(TotalsRecord::grandTotal));
  StoreNumber(DocumentData.firstDocumentNumber, 6, next == 0 ? 1 : next);
  int64_t coo = FieldValue(PrinterCoo(), kCounterSlotSize);
  if (coo <= last) {
    coo = last + 1;
    if (coo > limit) {
      last = limit;
      StoreNumber(DocumentData.lastDocumentNumber, 6, last);
      coo = 1;
    }
  }
  StoreNumber(DocumentData.nextDocumentNumber, 6, coo);
  WriteDocumentData();
}

// ---- Z snapshot ----

void LoadReductionSnapshot(int32_t mode, const char* fileName) {
  if (fileName == nullptr || IsMatrix()) return;
  // Only a whole snapshot is settled and written back.
  if (ReadFileInto(fileName, &SnapshotBuffer, sizeof SnapshotBuffer) !=
      static_cast<int32_t>(sizeof SnapshotBuffer))
    return;
  // The date of movement of the day the reduction closed: the printer's clock date held by the
  // snapshot, copied from the printer when the reduction was asked for.
  char movement[kMovementDateSize];
  CopyBounded(movement, SnapshotBuffer.clock.dateTime, kMovementDateSize - 1);
  if (IsValidDate(movement)) {
    if (mode == 1 && SnapshotZMarker(SnapshotBuffer) == 1) {
      // The printer's clock has moved on to another day since then: the movement goes on at the
      // next day.
      const DeviceSnapshot* printer = Records();
      char printerDate[kMovementDateSize] = "";
      if (printer != nullptr) CopyBounded(printerDate, printer->clock.dateTime, kMovementDateSize - 1);
      if (IsValidDate(printerDate) && std::strcmp(movement, printerDate) != 0) NextValidDate(movement);
    }
    // A snapshot without a date of its own keeps the movement date it holds.
    CopyBounded(SnapshotMovementDate(&SnapshotBuffer), movement, kMovementDateSize - 1);
  }
  WriteFileFrom(fileName, &SnapshotBuffer, sizeof SnapshotBuffer);
}

namespace {

// A dot-matrix printer's snapshot keeps the date of the day its reduction closed as the copy of
// the device took it: the printer's clock date at the reduction, stored where the answers read
// the movement date (an MFD snapshot gets it through LoadReductionSnapshot).
void StoreMatrixMovementDate(const char* fileName) {
  std::unique_ptr<DeviceSnapshot> snapshot(new DeviceSnapshot());
  if (ReadFileInto(fileName, snapshot.get(), sizeof *snapshot) != static_cast<int32_t>(sizeof *snapshot))
    return;
  char movement[kMovementDateSize];
  CopyBounded(movement, snapshot->clock.dateTime, kMovementDateSize - 1);
  if (!IsValidDate(movement) || SnapshotMovementDate(snapshot.get())[0] != '\0') return;
  CopyBounded(SnapshotMovementDate(snapshot.get()), movement, kMovementDateSize - 1);
  WriteFileFrom(fileName, snapshot.get(), sizeof *snapshot);
}

}  // namespace

int32_t StoreReductionSnapshot(const char* fileName, char* storedReductionCounter) {
  if (fileName == nullptr || fileName[0] == '\0') return 0;
  // A temporary file that is not a whole snapshot never takes the Z snapshot's place.
  const int64_t size = platform::PathFileSize(fileName);
  if (size != static_cast<int64_t>(sizeof SnapshotBuffer)) {
    FormatText(LogLine, sizeof LogLine, "%s %.260s (%ld bytes)",
               "ARQUIVO DA REDUCAO Z INCOMPLETO - MANTIDO O ANTERIOR:", fileName,
               static_cast<int32_t>(size < 0 ? 0 : size));
    WriteLogLine(LogLine);
    return 0;
  }
  if (IsMatrix()) StoreMatrixMovementDate(fileName);
  LoadReductionSnapshot(1, fileName);
  char name[kDataFileNameSize];
  DataFilePath(ZReportFile::ZSnapshot, name, sizeof name);
  CreatePathDirectories(name);
  // The new snapshot takes the old one's place in one step; the old file is never removed
  // first, so a failure keeps the last good Z snapshot and the temporary file for a later try.
  bool placed = platform::FileMoveTo(fileName, name, true);
  if (!placed && platform::FileCopyTo(fileName, name, false)) {
    placed = true;
    platform::FileDelete(fileName);
  }
  if (!placed) {
    WriteLogLine("ARQUIVO DA REDUCAO Z NAO SUBSTITUIDO - MANTIDO O ANTERIOR");
    return 0;
  }

  DocumentData.lastDocumentKind = 5;
  WriteDocumentData();

  UpdateDataFileNames();
  DataFilePath(ZReportFile::ZSnapshot, name, sizeof name);
  const bool saved = ReadSnapshotFile(name, &SnapshotBuffer) > 0;
  const char* coo = saved ? SnapshotBuffer.counters.Slot(kCooSlot) : PrinterCoo();
  const char* counter = saved ? SnapshotBuffer.counters.Slot(kCrzSlot) : PrinterReductionCounter();
  const int32_t limit = DocumentLimit();
  StoreDigits(DocumentData.firstDocumentNumber, 6, DocumentData.nextDocumentNumber, 6);
  StoreDigits(DocumentData.lastDocumentNumber, 6, coo, kCounterSlotSize);
  int64_t next = FieldValue(coo, kCounterSlotSize) + 1;
  if (next > limit) next = 1;
  StoreNumber(DocumentData.nextDocumentNumber, 6, next);
  std::memcpy(DocumentData.previousGrandTotal, DocumentData.grandTotal, sizeof DocumentData.grandTotal);
  StoreDigits(DocumentData.grandTotal, 18, PrinterGrandTotal(), sizeof(TotalsRecord::grandTotal));
  WriteDocumentData();
  if (storedReductionCounter != nullptr) StoreDigits(storedReductionCounter, 4, counter, kCounterSlotSize);
  return 1;
}

bool ReadLastReductionSnapshot() {
  std::memset(static_cast<void*>(&SnapshotBuffer), 0, sizeof SnapshotBuffer);
  char name[kDataFileNameSize];
  DataFilePath(ZReportFile::ZSnapshot, name, sizeof name);
  CreatePathDirectories(name);
  if (!platform::PathIsFile(name)) DataFilePath(ZReportFile::PendingZSnapshot, name, sizeof name);
  ReadFileInto(name, &SnapshotBuffer, sizeof SnapshotBuffer);
  const int64_t snapshotCounter = FieldValue(SnapshotBuffer.counters.Slot(kCrzSlot), kCounterSlotSize);
  const int64_t printerCounter = FieldValue(PrinterReductionCounter(), kCounterSlotSize);
  if (IsSnapshotValid(SnapshotBuffer) && SnapshotBuffer.counters.Slot(kCrzSlot)[0] != '\0' &&
      snapshotCounter == printerCounter && SnapshotValidMarker(SnapshotBuffer, 0) != 0)
    return true;
  ClearSnapshotValidMarkers(&SnapshotBuffer);
  return false;
}

bool WriteLastReductionSnapshot() {
  char name[kDataFileNameSize];
  DataFilePath(ZReportFile::ZSnapshot, name, sizeof name);
  return WriteSnapshotFile(name, SnapshotBuffer);
}

void ReductionRebuildRange(char* first, char* last, size_t size, int32_t* byDocuments) {
  *byDocuments = 0;
  if (FieldValue(PrinterReductionCounter(), kCounterSlotSize) > 0) {
    char counter[8];
    StoreDigits(counter, 4, PrinterReductionCounter(), kCounterSlotSize);
    CopyBounded(first, counter, static_cast<int32_t>(size) - 1);
    CopyBounded(last, counter, static_cast<int32_t>(size) - 1);
    return;
  }
  CopyBounded(first, "0000001", static_cast<int32_t>(size) - 1);
  char coo[8];
  StoreDigits(coo, 6, PrinterCoo(), kCounterSlotSize);
  FormatText(last, size, "0%s", coo);
  *byDocuments = 1;
}

void SettleRebuiltReduction() {
  const int64_t printerCounter = FieldValue(PrinterReductionCounter(), kCounterSlotSize);
  const int64_t grandTotal = DigitValue(PrinterGrandTotal(), sizeof(TotalsRecord::grandTotal)) -
                             DigitValue(PrinterGrossSales(), kAmountTextSize);
  StoreAmountText(SnapshotBuffer.totals.grandTotal, sizeof SnapshotBuffer.totals.grandTotal, grandTotal);
  std::memcpy(DocumentData.previousGrandTotal, DocumentData.grandTotal, sizeof DocumentData.grandTotal);
  StoreNumber(DocumentData.grandTotal, 18, grandTotal);
  StoreDigits(DocumentData.firstDocumentNumber, 6, DocumentData.nextDocumentNumber, 6);
  if (printerCounter > 0) {
    const char* coo = SnapshotBuffer.counters.Slot(kCooSlot);
    StoreDigits(DocumentData.lastDocumentNumber, 6, coo, kCounterSlotSize);
    int64_t next = FieldValue(coo, kCounterSlotSize) + 1;
    if (next > kMfdDocumentLimit) next = 1;
    StoreNumber(DocumentData.nextDocumentNumber, 6, next);
  } else {
    StoreNumber(DocumentData.lastDocumentNumber, 6, 0);
    StoreNumber(DocumentData.nextDocumentNumber, 6, 1);
  }
  WriteDocumentData();
  SetSnapshotValidMarker(&SnapshotBuffer, 0, 1);
}

namespace {

// The value of an amount text of the snapshot; false when it is not one.
bool AmountValue(const char* text, int64_t* sum) {
  if (!IsAmountText(text, kAmountTextSize)) return false;
  *sum += DigitValue(text, kAmountTextSize);
  return true;
}

int32_t RateCount(uint16_t count) {
  return count > kRateTotalCount ? kRateTotalCount : count;
}

}  // namespace

bool IsSnapshotValid(const DeviceSnapshot& snapshot) {
  const TotalsRecord& t = snapshot.totals;
  int64_t icmsRates = 0;
  int64_t issRates = 0;
  int64_t icmsOthers = 0;  // F, I and N
  int64_t issOthers = 0;   // FS, IS and NS
  int64_t icmsAdjust = 0;  // cancellations and discounts
  int64_t issAdjust = 0;
  bool ok = true;
  for (int32_t i = 0; i < RateCount(snapshot.parameterSet.icmsRates.count); ++i)
    ok = AmountValue(t.icmsRateTotals[i], &icmsRates) && ok;
  for (int32_t i = 0; i < RateCount(snapshot.parameterSet.issRates.count); ++i)
    ok = AmountValue(t.issRateTotals[i], &issRates) && ok;
  // Totaliser order: surcharges, discounts, cancellations, then the three groups of three.
  for (int32_t i = 3; i < kTotalizerCount; ++i) {
    ok = AmountValue(t.icmsTotalizers[i], &icmsOthers) && ok;
    ok = AmountValue(t.issTotalizers[i], &issOthers) && ok;
  }
  ok = AmountValue(t.icmsTotalizers[1], &icmsAdjust) && AmountValue(t.icmsTotalizers[2], &icmsAdjust) && ok;
  ok = AmountValue(t.issTotalizers[1], &issAdjust) && AmountValue(t.issTotalizers[2], &issAdjust) && ok;
  int64_t grossSales = 0;
  int64_t grossIcms = 0;
  int64_t netIcms = 0;
  int64_t grossIss = 0;
  int64_t netIss = 0;
  ok = AmountValue(t.grossSales, &grossSales) && ok;
  ok = AmountValue(t.icmsTotal, &grossIcms) && ok;
  ok = AmountValue(t.icmsRateSum, &netIcms) && ok;
  ok = AmountValue(t.issTotal, &grossIss) && ok;
  ok = AmountValue(t.issRateSum, &netIss) && ok;
  if (!ok) return false;
  const int64_t net1 = icmsRates + icmsOthers;
  const int64_t net2 = issRates + issOthers;
  return grossSales == net1 + net2 + icmsAdjust + issAdjust && grossIcms == net1 + icmsAdjust &&
         netIcms == net1 && grossIss == net2 + issAdjust && netIss == net2;
}

// ---- COTEPE file ----

namespace {

constexpr uint32_t kCotepeFileLimit = 64u * 1024u * 1024u;

// A field of a record: count characters from column (0-based); fields past the line's end are
// empty. Trailing blanks are dropped.
void RecordField(char* output, size_t size, const char* record, size_t lineLength, size_t column,
                 size_t count) {
  size_t n = 0;
  if (column < lineLength) {
    const size_t available = lineLength - column;
    n = count < available ? count : available;
  }
  if (n >= size) n = size - 1;
  std::memcpy(output, record + column, n);
  while (n > 0 && output[n - 1] == ' ') --n;
  output[n] = '\0';
}

size_t LineLength(const char* line) {
  size_t n = 0;
  while (line[n] != '\0' && line[n] != '\r' && line[n] != '\n') ++n;
  return n;
}

// A COTEPE date AAAAMMDD as "dd/mm/yyyy".
void CotepeDate(char* output, size_t size, const char* date) {
  if (std::strlen(date) < 8) {
    FormatText(output, size, "%s", "");
    return;
  }
  FormatText(output, size, "%.2s/%.2s/%.4s", date + 6, date + 4, date);
}

struct CotepeSums {
  int64_t netIcms = 0;
  int64_t grossIcms = 0;
  int64_t netIss = 0;
  int64_t grossIss = 0;
};

// One E13 record: the totaliser code chooses the field the value goes to.
void ParseTotalizer(DeviceSnapshot* output, const char* code, int64_t value, CotepeSums* sums) {
  TotalsRecord& t = output->totals;
  char* target = nullptr;
  const size_t length = std::strlen(code);
  if (std::strcmp(code, "AT") == 0)
    target = t.icmsTotalizers[0];
  else if (std::strcmp(code, "AS") == 0)
    target = t.issTotalizers[0];
  else if (std::strcmp(code, "AO") == 0)
    target = t.nonFiscalSurcharges;
  else if (std::strcmp(code, "DT") == 0) {
    target = t.icmsTotalizers[1];
    sums->grossIcms += value;
  } else if (std::strcmp(code, "DS") == 0) {
    target = t.issTotalizers[1];
    sums->grossIss += value;
  } else if (std::strcmp(code, "DO") == 0)
    target = t.nonFiscalDiscounts;
  else if (std::strcmp(code, "Can-T") == 0) {
    target = t.icmsTotalizers[2];
    sums->grossIcms += value;
  } else if (std::strcmp(code, "Can-S") == 0) {
    target = t.issTotalizers[2];
    sums->grossIss += value;
  } else if (std::strcmp(code, "Can-O") == 0)
    target = t.nonFiscalCancellations;
  else if (std::strcmp(code, "OPNF") == 0)
    target = t.nonFiscalSum;
  else if (length == 2 && (code[0] == 'F' || code[0] == 'I' || code[0] == 'N') && code[1] >= '1' &&
           code[1] <= '3') {
    // ICMS: F1..F3 at 3, N1..N3 at 6, I1..I3 at 9.
    const int32_t group = code[0] == 'F' ? 3 : code[0] == 'N' ? 6 : 9;
    target = t.icmsTotalizers[group + code[1] - '1'];
    sums->netIcms += value;
    sums->grossIcms += value;
  } else if (length == 3 && code[1] == 'S' && (code[0] == 'F' || code[0] == 'I' || code[0] == 'N') &&
             code[2] >= '1' && code[2] <= '3') {
    const int32_t group = code[0] == 'F' ? 3 : code[0] == 'N' ? 6 : 9;
    target = t.issTotalizers[group + code[2] - '1'];
    sums->netIss += value;
    sums->grossIss += value;
  } else if (length >= 7 && (code[2] == 'T' || code[2] == 'S')) {
    // "nnTrrrr": register index, tax letter and the rate's four digits.
    TaxRateTable& rates = code[2] == 'T' ? output->parameterSet.icmsRates : output->parameterSet.issRates;
    if (rates.count < kRateTotalCount) {
      const int32_t i = rates.count++;
      FormatText(rates.rates[i], sizeof rates.rates[i], "%c%.2s,%.2s%%", code[2], code + 3, code + 5);
      FormatText(rates.indexCodes[i], sizeof rates.indexCodes[i], "%.2s", code);
      target = code[2] == 'T' ? t.icmsRateTotals[i] : t.issRateTotals[i];
    }
    if (code[2] == 'T') {
      sums->netIcms += value;
      sums->grossIcms += value;
    } else {
      sums->netIss += value;
      sums->grossIss += value;
    }
  }
  if (target != nullptr) StoreAmountText(target, kAmountTextSize, value);
}

}  // namespace

int32_t ParseCotepeReduction(const char* fileName, DeviceSnapshot* output) {
  if (fileName == nullptr || output == nullptr) return 0;
  const int64_t size = platform::PathFileSize(fileName);
  if (size <= 0 || size > kCotepeFileLimit) return 0;
  std::string text(static_cast<size_t>(size) + 1, '\n');
  // A leading line end lets the first record be found by its marker like every other.
  const int32_t read = ReadFileInto(fileName, &text[1], static_cast<uint32_t>(size));
  text.resize(static_cast<size_t>(read) + 1);

  const DeviceSnapshot* printer = Records();
  if (printer != nullptr && printer != output)
    std::memcpy(static_cast<void*>(output), printer, sizeof *output);
  std::memset(&output->totals, 0, sizeof output->totals);
  output->parameterSet.icmsRates.Clear();
  output->parameterSet.issRates.Clear();
  ClearSnapshotValidMarkers(output);

  const size_t e01 = text.find("\nE01");
  if (e01 == std::string::npos) return 0;
  char field[128];
  {
    const char* r = text.c_str() + e01 + 1;
    const size_t n = LineLength(r);
    IdentificationRecord& id = output->identification;
    RecordField(field, sizeof field, r, n, 3, 20);
    char mf[4];
    RecordField(mf, sizeof mf, r, n, 23, 1);
    FormatText(id.fabricationNumber, sizeof id.fabricationNumber, "%s%s", field, mf);
    RecordField(id.printerType, sizeof id.printerType, r, n, 24, 7);
    RecordField(id.brand, sizeof id.brand, r, n, 31, 20);
    RecordField(id.modelName, sizeof id.modelName, r, n, 51, 20);
    RecordField(id.firmwareVersion, sizeof id.firmwareVersion, r, n, 71, 10);
    RecordField(output->parameterSet.userCnpj, sizeof output->parameterSet.userCnpj, r, n, 98, 14);
  }
  const size_t e02 = text.find("\nE02");
  if (e02 != std::string::npos) {
    const char* r = text.c_str() + e02 + 1;
    const size_t n = LineLength(r);
    ParameterBlock& p = output->parameterSet;
    RecordField(p.userCnpj, sizeof p.userCnpj, r, n, 44, 14);
    RecordField(p.userIe, sizeof p.userIe, r, n, 58, 14);
    RecordField(field, sizeof field, r, n, 72, 40);
    AnsiToPrinterText(p.companyName, field, static_cast<int32_t>(sizeof p.companyName));
    char address[128];
    RecordField(address, sizeof address, r, n, 112, 120);
    AnsiToPrinterText(p.address, address, static_cast<int32_t>(sizeof p.address));
  }
  const size_t e12 = text.find("\nE12");
  if (e12 != std::string::npos) {
    const char* r = text.c_str() + e12 + 1;
    const size_t n = LineLength(r);
    CountersRecord& c = output->counters;
    RecordField(field, sizeof field, r, n, 46, 6);
    StoreDigits(c.Slot(kCrzSlot), 4, field, 6);
    RecordField(field, sizeof field, r, n, 52, 6);
    StoreDigits(c.Slot(kCooSlot), 6, field, 6);
    RecordField(field, sizeof field, r, n, 58, 6);
    StoreDigits(c.Slot(kCroSlot), 3, field, 6);
    RecordField(field, sizeof field, r, n, 64, 8);
    CotepeDate(SnapshotMovementDate(output), 11, field);
    char date[16] = {};
    char time[8] = {};
    RecordField(field, sizeof field, r, n, 72, 8);
    CotepeDate(date, sizeof date, field);
    RecordField(time, sizeof time, r, n, 80, 6);
    FormatText(output->clock.dateTime, sizeof output->clock.dateTime, "%s %.2s:%.2s:%.2s", date, time,
               time + 2, time + 4);
    RecordField(field, sizeof field, r, n, 86, 14);
    StoreAmountText(output->totals.grossSales, kAmountTextSize, DigitValue(field, 14));
  }
  CotepeSums sums;
  for (size_t at = text.find("\nE13"); at != std::string::npos; at = text.find("\nE13", at + 1)) {
    const char* r = text.c_str() + at + 1;
    const size_t n = LineLength(r);
    char code[8];
    RecordField(code, sizeof code, r, n, 52, 7);
    RecordField(field, sizeof field, r, n, 59, 13);
    ParseTotalizer(output, code, DigitValue(field, 13), &sums);
  }
  StoreAmountText(output->totals.icmsRateSum, kAmountTextSize, sums.netIcms);
  StoreAmountText(output->totals.icmsTotal, kAmountTextSize, sums.grossIcms);
  StoreAmountText(output->totals.issRateSum, kAmountTextSize, sums.netIss);
  StoreAmountText(output->totals.issTotal, kAmountTextSize, sums.grossIss);
  return 1;
}

void SettleRecoveredReduction(const char* counter, DeviceSnapshot* output, char* secondOutput) {
  const int64_t gross = DigitValue(output->totals.grossSales, kAmountTextSize);
  int64_t grandTotal = DigitValue(output->totals.grandTotal, sizeof output->totals.grandTotal);
  if (FieldValue(counter, 4) == FieldValue(PrinterReductionCounter(), kCounterSlotSize)) {
    grandTotal = DigitValue(PrinterGrandTotal(), sizeof(TotalsRecord::grandTotal)) -
                 DigitValue(PrinterGrossSales(), kAmountTextSize);
    StoreAmountText(output->totals.grandTotal, sizeof output->totals.grandTotal, grandTotal);
  }
  if (secondOutput != nullptr) StoreAmountText(secondOutput, kAmountTextSize, grandTotal - gross);
}

// ---- A reduction from the fiscal memory ----

void BeginMfReduction(DeviceSnapshot* output) {
  const DeviceSnapshot* printer = Records();
  if (printer != nullptr && printer != output)
    std::memcpy(static_cast<void*>(output), printer, sizeof *output);
  std::memset(&output->totals, 0, sizeof output->totals);
  output->parameterSet.icmsRates.Clear();
  output->parameterSet.issRates.Clear();
  ClearSnapshotValidMarkers(output);
  TotalsRecord& t = output->totals;
  for (auto& field : t.icmsTotalizers) StoreAmountText(field, kAmountTextSize, 0);
  for (auto& field : t.issTotalizers) StoreAmountText(field, kAmountTextSize, 0);
}

void StoreMfTotaliser(DeviceSnapshot* output, const char* code, const char* amount) {
  if (output == nullptr || code == nullptr || amount == nullptr) return;
  TotalsRecord& t = output->totals;
  const int64_t value = DigitValue(amount, kReductionAmountTextSize);
  std::string c(code);
  while (!c.empty() && c.back() == ' ') c.pop_back();  // codes are filled to five characters
  char* target = nullptr;
  static const char* const kIcms[kTotalizerCount] = {"AT", "DT", "CT", "F1", "F2", "F3",
                                                     "N1", "N2", "N3", "I1", "I2", "I3"};
  static const char* const kIss[kTotalizerCount] = {"AS",  "DS",  "CS",  "FS1", "FS2", "FS3",
                                                    "NS1", "NS2", "NS3", "IS1", "IS2", "IS3"};
  for (int32_t i = 0; i < kTotalizerCount && target == nullptr; ++i) {
    if (c == kIcms[i]) target = t.icmsTotalizers[i];
    if (c == kIss[i]) target = t.issTotalizers[i];
  }
  if (c == "GT") {
    StoreAmountText(t.grandTotal, sizeof t.grandTotal, value);
    return;
  }
  if (c == "VB") target = t.grossSales;
  if (c == "ON") target = t.nonFiscalSum;
  if (target == nullptr && c.size() >= 7 && (c[0] == 'T' || c[0] == 'S') && c[3] == ',') {
    // "T18,00%": a rate of the reduction, appended to its table with its total.
    TaxRateTable& rates = c[0] == 'T' ? output->parameterSet.icmsRates : output->parameterSet.issRates;
    if (rates.count >= kRateTotalCount) return;
    const int32_t i = rates.count++;
    CopyBounded(rates.rates[i], c.c_str(), static_cast<int32_t>(sizeof rates.rates[i]) - 1);
    target = c[0] == 'T' ? t.icmsRateTotals[i] : t.issRateTotals[i];
  }
  if (target != nullptr) StoreAmountText(target, kAmountTextSize, value);
}

void SettleMfReduction(DeviceSnapshot* output, const char* counter, const char* coo, const char* movementDate,
                       char* secondOutput) {
  TotalsRecord& t = output->totals;
  int64_t icmsNet = 0;
  int64_t issNet = 0;
  for (int32_t i = 0; i < output->parameterSet.icmsRates.count && i < kRateTotalCount; ++i)
    icmsNet += DigitValue(t.icmsRateTotals[i], kAmountTextSize);
  for (int32_t i = 0; i < output->parameterSet.issRates.count && i < kRateTotalCount; ++i)
    issNet += DigitValue(t.issRateTotals[i], kAmountTextSize);
  for (int32_t i = 3; i < kTotalizerCount; ++i) {
    icmsNet += DigitValue(t.icmsTotalizers[i], kAmountTextSize);
    issNet += DigitValue(t.issTotalizers[i], kAmountTextSize);
  }
  const int64_t icmsGross = icmsNet + DigitValue(t.icmsTotalizers[1], kAmountTextSize) +
                            DigitValue(t.icmsTotalizers[2], kAmountTextSize);
  const int64_t issGross = issNet + DigitValue(t.issTotalizers[1], kAmountTextSize) +
                           DigitValue(t.issTotalizers[2], kAmountTextSize);
  StoreAmountText(t.icmsRateSum, kAmountTextSize, icmsNet);
  StoreAmountText(t.icmsTotal, kAmountTextSize, icmsGross);
  StoreAmountText(t.issRateSum, kAmountTextSize, issNet);
  StoreAmountText(t.issTotal, kAmountTextSize, issGross);
  StoreDigits(output->counters.Slot(kCrzSlot), 4, counter, 8);
  StoreDigits(output->counters.Slot(kCooSlot), 6, coo, 28);
  char date[kMovementDateSize] = "";
  CopyBounded(date, movementDate != nullptr ? movementDate : "", kMovementDateSize - 1);
  if (IsValidDate(date)) CopyBounded(SnapshotMovementDate(output), date, kMovementDateSize - 1);
  SetSnapshotValidMarker(output, 0, 30);
  const int64_t initial =
      DigitValue(t.grandTotal, sizeof t.grandTotal) - DigitValue(t.grossSales, kAmountTextSize);
  if (secondOutput != nullptr) StoreAmountText(secondOutput, kAmountTextSize, initial);
}

// ---- Text helpers ----

namespace {

int32_t DaysInMonth(int32_t month, int32_t year2) {
  static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && year2 % 4 == 0) return 29;
  return kDays[month - 1];
}

// The digits of a date text (at most 8 kept); their count.
int32_t DateDigits(char* digits, const char* date) {
  int32_t n = 0;
  for (int32_t i = 0; date != nullptr && date[i] != '\0' && i < 30; ++i) {
    if (date[i] < '0' || date[i] > '9') continue;
    if (n == 9) return 9;  // too many: no valid date
    digits[n++] = date[i];
  }
  digits[n] = '\0';
  return n;
}

int32_t TwoDigits(const char* text) {
  return (text[0] - '0') * 10 + (text[1] - '0');
}

}  // namespace

int32_t FormatSlashedDate(char* output, const char* date) {
  char digits[16];
  const int32_t n = DateDigits(digits, date);
  if (n == 6) {
    FormatText(output, 11, "%2.2s/%2.2s/%s%2.2s", digits, digits + 2, digits[4] == '9' ? "19" : "20",
               digits + 4);
  } else if (n == 7) {
    FormatText(output, 11, "%2.2s/%2.2s/2%s", digits, digits + 2, digits + 4);
  } else if (n == 8) {
    FormatText(output, 11, "%2.2s/%2.2s/%s", digits, digits + 2, digits + 4);
  } else {
    return -2;
  }
  return 1;
}

bool IsValidDate(const char* date) {
  char digits[16];
  const int32_t n = DateDigits(digits, date);
  if (n != 6 && n != 8) return false;
  const int32_t day = TwoDigits(digits);
  const int32_t month = TwoDigits(digits + 2);
  const int32_t year2 = TwoDigits(digits + n - 2);
  return day >= 1 && day <= DaysInMonth(month, year2);
}

int32_t NextValidDate(char* date) {
  if (date == nullptr || !IsValidDate(date)) return -2;
  char slashed[16];
  if (FormatSlashedDate(slashed, date) != 1) return -2;
  int32_t day = TwoDigits(slashed);
  int32_t month = TwoDigits(slashed + 3);
  int32_t year = static_cast<int32_t>(DigitValue(slashed + 6, 4));
  if (++day > DaysInMonth(month, year % 100)) {
    day = 1;
    if (++month > 12) {
      month = 1;
      year = (year + 1) % 10000;
    }
  }
  FormatText(date, 11, "%02d/%02d/%04d", day, month, year);
  return 1;
}

namespace {

int64_t AmountDigits(const char* text) {
  return DigitValue(text, kDigitsMax);
}

void StoreCommaAmount(char* output, int64_t value) {
  StoreNumber(output, 13, value);
  output[13] = ',';
  output[14] = '\0';
}

}  // namespace

void FormatAmountDifference(char* output, const char* first, const char* second) {
  if (output == nullptr) return;
  const int64_t difference = AmountDigits(second) - AmountDigits(first);
  StoreCommaAmount(output, difference > 0 ? difference : 0);
}

void FormatAmountSum(char* output, const char* first, const char* second, const char* third) {
  if (output == nullptr) return;
  StoreCommaAmount(output, AmountDigits(first) + AmountDigits(second) + AmountDigits(third));
}
