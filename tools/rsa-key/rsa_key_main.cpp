// rsa-key: writes the key file RSA.BIN that signs fiscal files with the EAD line, from a PEM
// RSA private key of 1024 bits, and the public key as PEM for the verifiers.
//
//   rsa-key PRIVATE.pem RSA.BIN [PUBLIC.pem]
//
// RSA.BIN goes beside the point-of-sale program that loads the library. Paths are those of this
// system. The key file holds the private key (scrambled, not encrypted): it is written readable
// by its owner only.
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/error.h>
#include <mbedtls/pk.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/version.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "fiscalfiles/rsa_key_file.h"

namespace {

// Entropy for the scrambling words (and for mbed TLS's key parsing where it asks for it).
class Random {
 public:
  // Both contexts are initialised before seeding, so the destructor can free them even when
  // seeding fails. A failed seed shows only in Ready(), which main checks before any random bytes
  // are drawn.
  Random() {
    mbedtls_entropy_init(&entropy_);
    mbedtls_ctr_drbg_init(&drbg_);
    static const unsigned char kPersonal[] = "rsa-key";
    ready_ =
        mbedtls_ctr_drbg_seed(&drbg_, mbedtls_entropy_func, &entropy_, kPersonal, sizeof kPersonal - 1) == 0;
  }
  ~Random() {
    // The generator goes first because it keeps a pointer to entropy_ for reseeding. That pointer
    // is also why copying is deleted: a copy would refer to the other object's entropy.
    mbedtls_ctr_drbg_free(&drbg_);
    mbedtls_entropy_free(&entropy_);
  }
  Random(const Random&) = delete;
  Random& operator=(const Random&) = delete;
  bool Ready() const { return ready_; }
  // Builds the word low byte first: bytes 01 02 03 04 give 0x04030201. Each byte is widened to
  // uint32_t before its shift, since a promoted int would overflow for a top byte of 0x80 or more.
  // On failure *out is left unchanged.
  bool Word(uint32_t* out) {
    unsigned char bytes[4];
    if (mbedtls_ctr_drbg_random(&drbg_, bytes, sizeof bytes) != 0) return false;
    *out = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return true;
  }
  mbedtls_ctr_drbg_context* Context() { return &drbg_; }

 private:
  mbedtls_entropy_context entropy_;
  mbedtls_ctr_drbg_context drbg_;
  bool ready_ = false;
};

// Ties the mbed TLS key to a scope, so each early return in main frees the private key.
class PkKey {
 public:
  PkKey() { mbedtls_pk_init(&pk_); }
  ~PkKey() { mbedtls_pk_free(&pk_); }
  PkKey(const PkKey&) = delete;
  PkKey& operator=(const PkKey&) = delete;
  mbedtls_pk_context* Get() { return &pk_; }

 private:
  mbedtls_pk_context pk_;
};

// Pass 0 when there is no mbed TLS error code; the text then stays empty and the colon is left
// out. The fixed result 2 lets main report and exit in one statement, apart from the 1 of a usage
// error.
int Fail(const char* what, int mbedtlsError) {
  char text[200] = "";
  if (mbedtlsError != 0) mbedtls_strerror(mbedtlsError, text, sizeof text);
  std::fprintf(stderr, "rsa-key: %s%s%s\n", what, text[0] ? ": " : "", text);
  return 2;
}

// Version 3 of mbed TLS added the random generator to this call's parameters, hence the two
// branches. The null password makes an encrypted key come back as
// MBEDTLS_ERR_PK_PASSWORD_REQUIRED, which main reports separately.
int ParseKeyFile(PkKey* key, const char* path, Random* random) {
#if MBEDTLS_VERSION_NUMBER >= 0x03000000
  return mbedtls_pk_parse_keyfile(key->Get(), path, nullptr, mbedtls_ctr_drbg_random, random->Context());
#else
  (void)random;
  return mbedtls_pk_parse_keyfile(key->Get(), path, nullptr);
#endif
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  // fclose comes first in the expression so that the file is closed even after a short write. Its
  // result counts because buffered bytes may reach the disk only here.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr,
                 "usage: rsa-key PRIVATE.pem RSA.BIN [PUBLIC.pem]\n"
                 "  writes the key file RSA.BIN for the EAD signature from an unencrypted PEM\n"
                 "  RSA private key of 1024 bits, and optionally its public key as PEM\n");
    return 1;
  }
  Random random;
  if (!random.Ready()) return Fail("no entropy source", 0);
  PkKey key;
  int rc = ParseKeyFile(&key, argv[1], &random);
  if (rc == MBEDTLS_ERR_PK_PASSWORD_REQUIRED)
    return Fail("the private key is encrypted; write it unencrypted first", 0);
  if (rc != 0) return Fail("cannot read the private key", rc);
  // This must precede mbedtls_pk_rsa, whose result is meaningful only for an RSA key.
  if (mbedtls_pk_get_type(key.Get()) != MBEDTLS_PK_RSA) return Fail("not an RSA key", 0);
  const mbedtls_rsa_context& rsa = *mbedtls_pk_rsa(*key.Get());
  // The length is in bytes: a 1024-bit key gives 128, and a refused key of 256 bytes is reported
  // as 2048 bits.
  size_t length = mbedtls_rsa_get_len(&rsa);
  if (length != kEadKeyLength) {
    std::fprintf(stderr, "rsa-key: the key has %u bits; the EAD line takes 1024-bit keys only\n",
                 static_cast<unsigned>(length * 8));
    return 2;
  }
  if (mbedtls_rsa_check_privkey(&rsa) != 0) return Fail("the private key fails its check", 0);

  uint32_t scramble0 = 0;
  uint32_t scramble1 = 0;
  if (!random.Word(&scramble0) || !random.Word(&scramble1)) return Fail("no random words", 0);
  KeyFileImage image;
  if (!BuildKeyImage(rsa, scramble0, scramble1, &image)) return Fail("cannot build RSA.BIN", 0);
  // The result is kept rather than tested at once, so the image holding the private key is wiped
  // whether or not the write worked.
  bool written = WriteFile(argv[2], &image, sizeof image);
  mbedtls_platform_zeroize(&image, sizeof image);
  if (!written) return Fail("cannot write the key file", 0);
  std::error_code ec;
  std::filesystem::permissions(argv[2],
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, ec);

  if (argc == 4) {
    unsigned char pem[2048];
    rc = mbedtls_pk_write_pubkey_pem(key.Get(), pem, sizeof pem);
    if (rc != 0) return Fail("cannot write the public key", rc);
    // The PEM text ends in a NUL, so strlen finds its size and the NUL stays out of the file. A
    // failure here leaves the RSA.BIN already written in place.
    if (!WriteFile(argv[3], pem, std::strlen(reinterpret_cast<char*>(pem))))
      return Fail("cannot write the public key file", 0);
  }
  return 0;
}
