// Device snapshots: the copy of the device's data areas, the current and Z snapshot files, the
// confirmation of a pending Z snapshot, the reduction-counter tracking and the capture-file list.
#include "frame/device_snapshots.h"

#include <cstring>
#include <string>
#include <vector>

#include "device/ui_device.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/frame_device.h"
#include "frame/startup_loader.h"
#include "platform/files.h"
#include "support/file_wrappers.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

uint8_t ReductionTrackingBusy = 0;

namespace {

// The block's records from the identification record up to the end of the parameter set.
constexpr size_t kRecordsBegin = offsetof(DeviceSnapshot, identification);
constexpr size_t kRecordsEnd = offsetof(DeviceSnapshot, linkContext);

// The value of the digits of a text of at most n characters (at most 18 digits are taken).
uint64_t DigitsValue(const char* text, int32_t n) {
  uint64_t value = 0;
  int32_t digits = 0;
  for (int32_t i = 0; text != nullptr && i < n && text[i] != '\0'; ++i) {
    if (text[i] < '0' || text[i] > '9') continue;
    if (digits++ >= 18) break;
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  return value;
}

const char* PrinterReductionCounter() {
  DeviceFacade* d = frame_device::Device();
  return d != nullptr && d->block != nullptr ? d->block->counters.Slot(kCrzSlot) : "";
}

const char* PrinterGrandTotal() {
  DeviceFacade* d = frame_device::Device();
  return d != nullptr && d->block != nullptr ? d->block->totals.grandTotal : "";
}

int32_t ReadInto(const char* path, void* buffer, uint32_t size) {
  const int32_t h = FileOpenRead(path);
  if (h < 0) return 0;
  const int32_t n = FileRead(h, buffer, size);
  FileClose(h);
  return n > 0 ? n : 0;
}

int32_t ReadSnapshot(const char* stem, const char* extension) {
  UpdateDataFileNames();
  char name[kDataFileNameSize];
  DataFileName(name, sizeof name, stem, extension);
  CreatePathDirectories(name);
  return ReadInto(name, &SnapshotBuffer, sizeof SnapshotBuffer);
}

// StoredReductionCounter := the digits of the counter, right-aligned and zero-filled in four.
void StoreReductionCounter(const char* counter) {
  char digits[kCounterSlotSize + 1];
  ExtractDigitsN(digits, counter, sizeof digits);
  FormatText(StoredReductionCounter, sizeof StoredReductionCounter, "%04s", digits);
}

// Appends the text to the list when it fits in the buffer (its last byte stays NUL).
void AppendEntry(std::vector<char>* list, size_t* length, const std::string& entry) {
  if (*length + entry.size() + 1 > list->size()) {
    *length = list->size();  // no further entry is added
    return;
  }
  std::memcpy(list->data() + *length, entry.data(), entry.size());
  *length += entry.size();
}

std::vector<platform::FoundFile> FilesOnly(const std::string& pattern) {
  std::vector<platform::FoundFile> found = platform::FindFiles(pattern.c_str());
  std::vector<platform::FoundFile> files;
  for (const platform::FoundFile& f : found)
    if (!f.isDirectory) files.push_back(f);
  return files;
}

}  // namespace

void CopyDeviceSnapshot(DeviceSnapshot* snapshot, const DeviceFacade* device) {
  if (snapshot == nullptr || device == nullptr) return;
  std::memcpy(&snapshot->statusArea, &device->statusArea, sizeof snapshot->statusArea);
  if (device->block == nullptr || device->block == snapshot) return;
  std::memcpy(reinterpret_cast<uint8_t*>(snapshot) + kRecordsBegin,
              reinterpret_cast<const uint8_t*>(device->block) + kRecordsBegin, kRecordsEnd - kRecordsBegin);
}

void SaveCurrentSnapshot() {
  UpdateDataFileNames();
  CopyDeviceSnapshot(&SnapshotBuffer, frame_device::Device());
  if (frame_device::RecordsValidWord() == 0) return;
  const int32_t kind = frame_device::OpenDocumentKind();
  if (kind != 0 && kind != FrameLastDocumentKind()) FrameStoreLastDocumentKind(kind);
  char name[kDataFileNameSize];
  DataFileName(name, sizeof name, SnapshotFileStem, "TXT");
  CreatePathDirectories(name);
  const int32_t h = FileCreate(name);
  if (h < 0) return;
  FileWriteBytes(h, &SnapshotBuffer, sizeof SnapshotBuffer);
  FileClose(h);
}

int32_t LoadCurrentSnapshot() {
  return ReadSnapshot(SnapshotFileStem, "TXT");
}

bool LoadSnapshotFile() {
  return ReadSnapshot(ReductionFileStem, "TXT") > 0;
}

int32_t CheckPendingZSnapshot() {
  char name[kDataFileNameSize];
  DataFileName(name, sizeof name, ReductionFileStem, "TMP");
  if (!platform::PathIsFile(name)) return 0;
  ReadInto(name, &SnapshotBuffer, sizeof SnapshotBuffer);
  const uint64_t printerCounter = DigitsValue(PrinterReductionCounter(), kCounterSlotSize);
  const uint64_t snapshotCounter = DigitsValue(SnapshotBuffer.counters.Slot(kCrzSlot), kCounterSlotSize);
  const uint64_t printerTotal = DigitsValue(PrinterGrandTotal(), sizeof(TotalsRecord::grandTotal));
  const uint64_t snapshotTotal = DigitsValue(SnapshotBuffer.totals.grandTotal, sizeof(TotalsRecord::grandTotal));
  if (printerCounter >= 1 && snapshotCounter == printerCounter && printerTotal == snapshotTotal)
    // A snapshot that could not be put in place stays pending, to be confirmed at a later call.
    return StoreReductionSnapshot(name) == 1 ? 1 : -1;
  if (printerTotal == snapshotTotal && printerCounter < 1) return -1;
  platform::FileDelete(name);
  return 2;
}

void TrackReductionCounter() {
  if (frame_device::RecordsValidWord() == 0 || ReductionTrackingBusy != 0) return;
  ReductionTrackingBusy = 1;
  UpdateDataFileNames();
  const uint64_t stored = DigitsValue(StoredReductionCounter, sizeof StoredReductionCounter);
  const uint64_t printer = DigitsValue(PrinterReductionCounter(), kCounterSlotSize);
  if (printer != 0 && stored < printer) {
    const int32_t pending = CheckPendingZSnapshot();
    bool settled = pending > 0;
    if (pending == 0) {
      settled = LoadSnapshotFile() &&
                DigitsValue(SnapshotBuffer.counters.Slot(kCrzSlot), kCounterSlotSize) >= printer;
      if (!settled) {
        DeviceFacade* d = frame_device::Device();
        settled = d != nullptr && d->RefreshStatus();
      }
    }
    if (settled) StoreReductionCounter(PrinterReductionCounter());
  }
  ReductionTrackingBusy = 0;
}

bool FindCaptureFiles(const char* listFile, const char* directory) {
  if (listFile == nullptr || directory == nullptr) return false;
  const size_t length = std::strlen(directory);
  if (length > static_cast<size_t>(kCaptureDirectoryLimit)) return false;
  std::string base(directory);
  if (base.empty() || base.back() != '\\') base += '\\';

  std::vector<char> list(kCaptureListSize, '\0');
  size_t used = 0;
  bool found = false;
  for (const platform::FoundFile& f : FilesOnly(base + "MFDDV*.MFD")) {
    found = true;
    if (used >= static_cast<size_t>(kCaptureListLimit)) break;
    AppendEntry(&list, &used, base + f.name + "\r\n");
  }
  if (!found) {
    for (const platform::FoundFile& sub : platform::FindFiles((base + "DV??????????????????").c_str())) {
      if (!sub.isDirectory) continue;
      for (const platform::FoundFile& f : FilesOnly(base + sub.name + "\\MFDDV*.MFD")) {
        found = true;
        if (used >= static_cast<size_t>(kCaptureListLimit)) break;
        AppendEntry(&list, &used, base + sub.name + "\\" + f.name + "\r\n");
      }
    }
  }
  if (!found) return false;
  const int32_t h = FileCreate(listFile);
  if (h < 0) return false;
  const bool written = used == 0 || FileWriteBytes(h, list.data(), static_cast<uint32_t>(used)) == static_cast<int32_t>(used);
  return FileClose(h) == 0 && written;
}

// ---- Service-table entries ----

bool LoaderLoadSnapshot(char* reductionCounter) {
  UpdateDataFileNames();
  LoadDocumentData();
  if (LoadCurrentSnapshot() <= 0) return false;
  if (reductionCounter != nullptr) ExtractDigitsN(reductionCounter, SnapshotBuffer.counters.Slot(kCrzSlot), 5);
  return true;
}

void LoaderRefreshDataFiles() {
  ForgetDataFileIdentification();
  UpdateDataFileNames();
  // Without a known identification the names stay and the data are reloaded from them.
  if (DataFileIdentification()[0] == '\0') LoadDocumentData();
}

void FrameUpdateDataFileNames() {
  UpdateDataFileNames();
}

int32_t FrameLastDocumentKind() {
  return DocumentData.lastDocumentKind;
}

int32_t FrameStoreLastDocumentKind(int32_t kind) {
  return StoreDocumentDataField(&kind, sizeof kind, &DocumentData.lastDocumentKind);
}
