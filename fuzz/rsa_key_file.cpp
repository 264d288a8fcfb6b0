// Fuzz target: the signing key file RSA.BIN: read (size and length word), unscrambled, loaded
// into an RSA context with its numbers checked, and the key checks.
//
// Input: the file.
#include "fiscalfiles/rsa_key_file.h"

#include <cstdint>
#include <memory>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  const char kPath[] = "C:\\fuzz\\RSA.BIN";
  fuzz::WriteInput(kPath, data, size);
  auto image = std::make_unique<KeyFileImage>();
  if (ReadKeyFile(kPath, image.get()) != kKeyOk) return 0;
  RsaKey key;
  if (LoadRsaKey(*image, &key) != kKeyOk) return 0;
  CheckPublicKey(key);
  CheckPrivateKey(key);
  CheckKeyPair(key);
  return 0;
}
