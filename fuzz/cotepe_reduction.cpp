// Fuzz target: the COTEPE file of a reduction (records E01, E02, E12, E13 by their columns) read
// into a snapshot for the Z snapshot's rebuild, the snapshot then settled and judged.
//
// Input: the file.
#include <cstdint>
#include <cstring>
#include <memory>

#include "fiscalfiles/zreport_data_files.h"
#include "fuzz_support.h"
#include "records/device_snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  const char kPath[] = "C:\\fuzz\\COTEPE.TXT";
  fuzz::WriteInput(kPath, data, size);
  auto output = std::make_unique<DeviceSnapshot>();
  std::memset(output.get(), 0, sizeof *output);
  if (ParseCotepeReduction(kPath, output.get()) != 1) return 0;
  char second[22];
  SettleRecoveredReduction("0007", output.get(), second);
  IsSnapshotValid(*output);
  return 0;
}
