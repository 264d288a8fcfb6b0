// Device snapshots: the copy of the device's data areas, the current and Z snapshot files, the
// confirmation of a pending Z snapshot, the reduction-counter tracking, the capture-file list, and
// the paths and read-only device source that the frame gives the Z-report data files.
#include "frame/device_snapshots.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/ui_device.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/frame_device.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "support/api_log.h"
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

int32_t ReadSnapshot(ZReportFile file) {
  UpdateDataFileNames();
  char name[kDataFileNameSize];
  DataFilePath(file, name, sizeof name);
  return ReadSnapshotFile(name, &SnapshotBuffer);
}

// The device as the Z-report data files read it.
class FrameDeviceSource : public ZReportDeviceSource {
 public:
  bool IsOnLine() const override { return frame_device::OnLineWord() != 0; }
  bool IsMatrixPrinter() const override { return ::IsMatrixPrinter(); }
  const char* Identification() const override {
    const DeviceFacade* d = frame_device::Device();
    return d != nullptr ? d->FabricationNumber() : "";
  }
  const DeviceSnapshot* Records() const override {
    const DeviceFacade* d = frame_device::Device();
    return d != nullptr ? d->block : nullptr;
  }
};

FrameDeviceSource g_frameDeviceSource;

// From the library's load on, the data files work with the loader's stems and the frame's device.
[[maybe_unused]] const bool g_frameSourcesInPlace = (UseFrameZReportDataSources(), true);

// StoredReductionCounter := the digits of the counter, right-aligned and zero-filled in four.
void StoreReductionCounter(const char* counter) {
  char digits[kCounterSlotSize + 1];
  ExtractDigitsN(digits, counter, sizeof digits);
  FormatText(Settings().start.storedReductionCounter, sizeof Settings().start.storedReductionCounter, "%04s",
             digits);
}

// The capture-file list being gathered: its text and whether it has stopped taking entries.
struct CaptureList {
  std::vector<char> text = std::vector<char>(kCaptureListSize, '\0');
  size_t length = 0;
  bool full = false;
};

// Appends the entry while the list takes entries: once it holds kCaptureListLimit characters, or
// an entry does not fit in the buffer (its last byte stays NUL), no further entry is added.
void AppendEntry(CaptureList* list, const std::string& entry) {
  if (list->full || list->length >= static_cast<size_t>(kCaptureListLimit)) {
    list->full = true;
    return;
  }
  if (list->length + entry.size() + 1 > list->text.size()) {
    list->full = true;
    return;
  }
  std::memcpy(list->text.data() + list->length, entry.data(), entry.size());
  list->length += entry.size();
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
  DataFilePath(ZReportFile::CurrentSnapshot, name, sizeof name);
  if (ReplaceSnapshotFile(name, SnapshotBuffer)) return;
  FormatText(LogLine, sizeof LogLine, "%s %.260s",
             "ARQUIVO DO ESTADO ATUAL NAO GRAVADO - MANTIDO O ANTERIOR:", name);
  WriteLogLine(LogLine);
}

int32_t LoadCurrentSnapshot() {
  return ReadSnapshot(ZReportFile::CurrentSnapshot);
}

bool LoadSnapshotFile() {
  return ReadSnapshot(ZReportFile::ZSnapshot) > 0;
}

int32_t CheckPendingZSnapshot() {
  char name[kDataFileNameSize];
  DataFilePath(ZReportFile::PendingZSnapshot, name, sizeof name);
  if (!platform::PathIsFile(name)) return 0;
  // Only a whole snapshot is judged: an empty, short, over-long or unreadable file is left where
  // it is, and the snapshot buffer keeps what it held.
  std::unique_ptr<DeviceSnapshot> pending(new DeviceSnapshot);
  if (platform::PathFileSize(name) != static_cast<int64_t>(sizeof SnapshotBuffer) ||
      ReadSnapshotFile(name, pending.get()) != static_cast<int32_t>(sizeof *pending)) {
    FormatText(LogLine, sizeof LogLine, "%s %.260s",
               "ARQUIVO DA REDUCAO Z PENDENTE INCOMPLETO - IGNORADO:", name);
    WriteLogLine(LogLine);
    return 0;
  }
  std::memcpy(static_cast<void*>(&SnapshotBuffer), pending.get(), sizeof SnapshotBuffer);
  const uint64_t printerCounter = DigitsValue(PrinterReductionCounter(), kCounterSlotSize);
  const uint64_t snapshotCounter = DigitsValue(SnapshotBuffer.counters.Slot(kCrzSlot), kCounterSlotSize);
  const uint64_t printerTotal = DigitsValue(PrinterGrandTotal(), sizeof(TotalsRecord::grandTotal));
  const uint64_t snapshotTotal = DigitsValue(SnapshotBuffer.totals.grandTotal, sizeof(TotalsRecord::grandTotal));
  if (printerCounter >= 1 && snapshotCounter == printerCounter && printerTotal == snapshotTotal)
    // A snapshot that could not be put in place stays pending, to be confirmed at a later call.
    return StoreReductionSnapshot(name, Settings().start.storedReductionCounter) == 1 ? 1 : -1;
  if (printerTotal == snapshotTotal && printerCounter < 1) return -1;
  DeleteDataFile(ZReportFile::PendingZSnapshot);
  return 2;
}

void TrackReductionCounter() {
  if (frame_device::RecordsValidWord() == 0 || ReductionTrackingBusy != 0) return;
  ReductionTrackingBusy = 1;
  UpdateDataFileNames();
  const uint64_t stored =
      DigitsValue(Settings().start.storedReductionCounter, sizeof Settings().start.storedReductionCounter);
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

  CaptureList list;
  bool found = false;
  for (const platform::FoundFile& f : FilesOnly(base + "MFDDV*.MFD")) {
    found = true;
    AppendEntry(&list, base + f.name + "\r\n");
    if (list.full) break;
  }
  if (!found) {
    for (const platform::FoundFile& sub : platform::FindFiles((base + "DV??????????????????").c_str())) {
      if (!sub.isDirectory) continue;
      for (const platform::FoundFile& f : FilesOnly(base + sub.name + "\\MFDDV*.MFD")) {
        found = true;
        AppendEntry(&list, base + sub.name + "\\" + f.name + "\r\n");
        if (list.full) break;
      }
    }
  }
  if (!found) return false;
  const int32_t h = FileCreate(listFile);
  if (h < 0) return false;
  // Only the entries' text is written, never the buffer's unused bytes.
  const size_t used = list.length;
  const bool written = used == 0 || FileWriteBytes(h, list.text.data(), static_cast<uint32_t>(used)) ==
                                        static_cast<int32_t>(used);
  return FileClose(h) == 0 && written;
}

// ---- The data files' sources ----

void UseFrameZReportDataSources() {
  PathSettings& stems = Settings().paths;
  ZReportDataPaths paths;
  paths.reductionStem = stems.reductionFileStem;
  paths.reductionStemSize = sizeof stems.reductionFileStem;
  paths.documentStem = stems.documentFileStem;
  paths.documentStemSize = sizeof stems.documentFileStem;
  paths.snapshotStem = stems.snapshotFileStem;
  paths.snapshotStemSize = sizeof stems.snapshotFileStem;
  SetZReportDataSources(paths, &g_frameDeviceSource);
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

int32_t FrameLastDocumentKind() {
  return DocumentData.lastDocumentKind;
}

int32_t FrameStoreLastDocumentKind(int32_t kind) {
  return StoreDocumentDataField(&kind, sizeof kind, &DocumentData.lastDocumentKind);
}
