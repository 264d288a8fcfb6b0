// Fuzz target: the snapshot files (the Z snapshot DUVRAZ. .TXT, the pending one .TMP, the
// current snapshot DUVRAV. .TXT) as the loaders read and settle them: read, judged whole or
// not, checked for consistency, confirmed in place of the Z snapshot, and the records read
// back from the loaded image.
//
// Input: byte 0 the case (bits 0..1: which file lies there, 3 all three; bit 2: the file ends
// at the last patch; bit 3: the printer's reduction counter and grand total are the
// snapshot's), then patches over a snapshot of 140020 zero bytes, each a 3-byte offset (big
// endian), a count byte and that many bytes.
#include "records/device_snapshot.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fiscalfiles/zreport_data_files.h"
#include "frame/device_snapshots.h"
#include "fuzz_support.h"

namespace {

class Printer : public ZReportDeviceSource {
 public:
  bool IsOnLine() const override { return true; }
  bool IsMatrixPrinter() const override { return false; }
  const char* Identification() const override { return records->identification.fabricationNumber; }
  const DeviceSnapshot* Records() const override { return records.get(); }
  std::unique_ptr<DeviceSnapshot> records{new DeviceSnapshot()};
};

char g_reduction[300] = "C:\\dados\\DUVRAZ.";
char g_document[300] = "C:\\dados\\DUVRAD.";
char g_snapshot[300] = "C:\\dados\\DUVRAV.";

Printer* SetUpPrinter() {
  static Printer* printer = [] {
    auto* p = new Printer();
    std::memset(p->records.get(), 0, sizeof(DeviceSnapshot));
    std::snprintf(p->records->identification.fabricationNumber,
                  sizeof p->records->identification.fabricationNumber, "%s", "BE091010100011234567");
    ZReportDataPaths paths;
    paths.reductionStem = g_reduction;
    paths.reductionStemSize = sizeof g_reduction;
    paths.documentStem = g_document;
    paths.documentStemSize = sizeof g_document;
    paths.snapshotStem = g_snapshot;
    paths.snapshotStemSize = sizeof g_snapshot;
    SetZReportDataSources(paths, p);
    return p;
  }();
  return printer;
}

std::string Path(ZReportFile file) {
  char name[kDataFileNameSize];
  DataFilePath(file, name, sizeof name);
  return name;
}

// Reads what the queries read of a loaded snapshot.
uint32_t ReadRecords(const DeviceSnapshot& s) {
  uint32_t sum = 0;
  char serial[17];
  s.mfd.SerialNumber(serial);
  sum += static_cast<uint8_t>(serial[0]);
  PackedDateTime t = s.clock.ToPackedDateTime();
  sum += t.hour;
  for (int32_t k = 0; k < 32; ++k) sum += static_cast<uint8_t>(s.counters.Slot(k)[0]);
  const char* data = s.statusArea.ReplyData();
  if (data != nullptr) sum += static_cast<uint32_t>(std::strlen(data));
  sum += IsSnapshotValid(s) ? 1 : 0;
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size < 1) return 0;
  Printer* printer = SetUpPrinter();
  const uint8_t options = data[0];
  std::vector<uint8_t> image(sizeof(DeviceSnapshot), 0);
  size_t end = 0;
  for (size_t at = 1; at + 4 <= size;) {
    const size_t offset =
        ((size_t{data[at]} << 16) | (size_t{data[at + 1]} << 8) | data[at + 2]) % image.size();
    size_t count = data[at + 3];
    at += 4;
    if (count > size - at) count = size - at;
    if (count > image.size() - offset) count = image.size() - offset;
    std::memcpy(image.data() + offset, data + at, count);
    at += count;
    end = offset + count;
  }
  const size_t length = (options & 4) != 0 ? end : image.size();
  std::memset(printer->records->counters.Slot(kCrzSlot), 0, kCounterSlotSize);
  std::memset(printer->records->totals.grandTotal, 0, sizeof printer->records->totals.grandTotal);
  if ((options & 8) != 0) {
    const DeviceSnapshot* s = reinterpret_cast<const DeviceSnapshot*>(image.data());
    std::memcpy(printer->records->counters.Slot(kCrzSlot), s->counters.Slot(kCrzSlot), kCounterSlotSize - 1);
    std::memcpy(printer->records->totals.grandTotal, s->totals.grandTotal,
                sizeof printer->records->totals.grandTotal - 1);
  }

  UpdateDataFileNames();
  const ZReportFile files[] = {ZReportFile::ZSnapshot, ZReportFile::PendingZSnapshot,
                               ZReportFile::CurrentSnapshot};
  for (ZReportFile f : files) fuzz::RemoveFile(Path(f));
  for (int i = 0; i < 3; ++i)
    if ((options & 3) == 3 || (options & 3) == i) fuzz::WriteInput(Path(files[i]), image.data(), length);

  uint32_t sum = 0;
  if (LoadCurrentSnapshot() > 0) sum += ReadRecords(SnapshotBuffer);
  if (LoadSnapshotFile()) sum += ReadRecords(SnapshotBuffer);
  if (ReadLastReductionSnapshot()) sum += ReadRecords(SnapshotBuffer);
  CheckPendingZSnapshot();
  sum += ReadRecords(SnapshotBuffer);
  const std::string pending = Path(ZReportFile::PendingZSnapshot);
  fuzz::WriteInput(pending, image.data(), length);
  char counter[5] = "";
  if (StoreReductionSnapshot(pending.c_str(), counter) == 1) sum += ReadRecords(SnapshotBuffer);
  if (ReadSnapshotFile(Path(ZReportFile::ZSnapshot).c_str(), &SnapshotBuffer) > 0)
    sum += ReadRecords(SnapshotBuffer);
  (void)sum;
  return 0;
}
