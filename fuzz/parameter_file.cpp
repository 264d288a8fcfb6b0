// Fuzz target: the printer parameter file reader (its sections, quoted values, tables of rates,
// payment forms, totalizers, cheque layouts and logos) on a file of any content, and the writer
// over the set it read.
//
// Input: the file.
#include "device/parameter_file.h"

#include <cstdint>
#include <memory>

#include "fuzz_support.h"
#include "records/parameter_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  const char kPath[] = "C:\\fuzz\\LOJA.CFG";
  fuzz::RemoveFile("C:\\fuzz\\LOJA.~FG");
  fuzz::WriteInput(kPath, data, size);
  auto set = std::make_unique<ParameterSet>();
  if (ReadParameterFileText(set.get(), kPath)) {
    // What was read is written back and read again, as a programme does after a change.
    WriteParameterFileText(set.get(), "C:\\fuzz\\COPIA.CFG");
    auto again = std::make_unique<ParameterSet>();
    ReadParameterFileText(again.get(), "C:\\fuzz\\COPIA.CFG");
  }
  return 0;
}
