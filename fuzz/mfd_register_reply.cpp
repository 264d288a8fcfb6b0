// Fuzz target: the register replies of the MFD printers (command 34), each register's fields
// taken apart into the cached records and the parameter set.
//
// Input: byte 0 the register letter, bytes 1..4 the selection mask as the reply carries it (four
// decimal digits), the rest the register data (at most 2000 bytes), given in a buffer of exactly
// its size.
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "protocol/mfd_register_fixture.h"
#include "support/decimal_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size < 5 || size - 5 > kRegisterDataMax) return 0;
  char maskDigits[5] = {};
  std::memcpy(maskDigits, data + 1, 4);
  const uint16_t mask = DigitsToWord(maskDigits, 4);
  auto fixture = std::make_unique<MfdRecordsFixture>();
  // Capacities as a printer reports them, so that tables are filled as far as they go.
  fixture->area->capacity.PaymentMethodCapacity = 20;
  fixture->area->capacity.NonFiscalTotalizerCapacity = 30;
  fixture->area->capacity.IcmsRateCapacity = 16;
  fixture->area->capacity.IssRateCapacity = 16;
  fixture->Parse(static_cast<char>(data[0]), mask,
                 std::string(reinterpret_cast<const char*>(data + 5), size - 5));
  return 0;
}
