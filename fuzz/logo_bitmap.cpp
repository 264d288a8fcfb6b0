// Fuzz target: the BMP loader (file and information headers, palettes, every depth, run-length
// coding, channel masks) and the two logos built from the bitmap it gives.
//
// Input: the BMP file.
#include "device/logo_bitmap.h"

#include <cstdint>
#include <memory>

#include "fuzz_support.h"
#include "records/parameter_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  const char kPath[] = "C:\\fuzz\\LOGO.BMP";
  fuzz::WriteInput(kPath, data, size);
  MonochromeBitmap bitmap;
  if (!LoadMonochromeBitmap(kPath, &bitmap)) return 0;
  if (bitmap.width < 0 || bitmap.height < 0 || bitmap.rowBytes < 0 ||
      bitmap.bits.size() < static_cast<size_t>(bitmap.height) * static_cast<size_t>(bitmap.rowBytes))
    __builtin_trap();
  auto set = std::make_unique<ParameterSet>();
  ClicheLogo cliche(set->userLogo);
  cliche.FromBitmap(bitmap);
  cliche.Checksum();
  auto record = std::make_unique<AuthenticationLogoRecord>();
  AuthenticationLogo authentication(*record);
  authentication.FromBitmap(bitmap);
  // And through the files, as the facade loads them.
  cliche.LoadFile(kPath);
  authentication.LoadFile(kPath);
  return 0;
}
