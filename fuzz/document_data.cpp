// Fuzz target: the document-data file DUVRAD. .TXT (4370 bytes read whole) as the loader reads
// it, and what the library does with what it read: the period's counters updated, the
// last-document kind read and stored, a field stored (the record written back).
//
// Input: the file (any length; a short file is read as far as it goes).
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fiscalfiles/zreport_data_files.h"
#include "fuzz_support.h"
#include "records/device_snapshot.h"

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

void SetUpPrinter() {
  static bool done = [] {
    auto* p = new Printer();
    std::memset(p->records.get(), 0, sizeof(DeviceSnapshot));
    std::snprintf(p->records->identification.fabricationNumber,
                  sizeof p->records->identification.fabricationNumber, "%s", "BE091010100011234567");
    std::snprintf(p->records->counters.Slot(kCooSlot), kCounterSlotSize, "%s", "000123");
    std::snprintf(p->records->counters.Slot(kCrzSlot), kCounterSlotSize, "%s", "0007");
    std::snprintf(p->records->totals.grandTotal, sizeof p->records->totals.grandTotal, "%s",
                  "000000000012345678");
    ZReportDataPaths paths;
    paths.reductionStem = g_reduction;
    paths.reductionStemSize = sizeof g_reduction;
    paths.documentStem = g_document;
    paths.documentStemSize = sizeof g_document;
    paths.snapshotStem = g_snapshot;
    paths.snapshotStemSize = sizeof g_snapshot;
    SetZReportDataSources(paths, p);
    UpdateDataFileNames();
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  SetUpPrinter();
  char name[kDataFileNameSize];
  DataFilePath(ZReportFile::DocumentData, name, sizeof name);
  fuzz::WriteInput(name, data, size);
  LoadDocumentData();
  UpdateDocumentCounters();
  const int32_t kind = DocumentData.lastDocumentKind;
  StoreDocumentDataField(&kind, sizeof kind, &DocumentData.lastDocumentKind);
  LoadDocumentData();
  return 0;
}
