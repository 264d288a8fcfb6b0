// The signing key file RSA.BIN: its 2920-byte image, the scrambling of the key numbers, the
// loading of an image into an mbed TLS RSA context and the building of one (key installation).
#pragma once
#include <mbedtls/rsa.h>

#include <cstddef>
#include <cstdint>

// Key numbers in the order of the RSA context.
enum KeyNumber : uint32_t {
  kKeyN,
  kKeyE,
  kKeyD,
  kKeyP,
  kKeyQ,
  kKeyDP,
  kKeyDQ,
  kKeyQP,
  kKeyRN,
  kKeyRP,
  kKeyRQ,
  kKeyNumberCount
};

constexpr uint32_t kKeyNumberWords = 66;
constexpr uint32_t kKeyNumberBytes = kKeyNumberWords * 4;
constexpr uint32_t kKeyFileSize = 2920;
// The EAD line carries 256 hexadecimal digits: only 1024-bit keys fit it.
constexpr uint32_t kEadKeyLength = 128;

// Results of the key steps, the same codes as the signing and verifying operations.
constexpr int kKeyOk = 0;
constexpr int kKeyCheckFailed = 4;
constexpr int kKeyFileInvalid = 6;

// The bytes of RSA.BIN. Words are little-endian; each number is kKeyNumberWords 32-bit words,
// least significant word first. In the file the numbers are scrambled (ScrambleKeyImage) under
// the two words of `scramble`, which are stored as they are.
struct KeyFileImage {
  uint32_t version;
  uint32_t keyLength;  // byte size of the modulus
  uint32_t numbers[kKeyNumberCount][kKeyNumberWords];
  uint32_t scramble[2];
};
static_assert(offsetof(KeyFileImage, version) == 0, "RSA.BIN layout");
static_assert(offsetof(KeyFileImage, keyLength) == 4, "RSA.BIN layout");
static_assert(offsetof(KeyFileImage, numbers) == 8, "RSA.BIN layout");
static_assert(sizeof(KeyFileImage::numbers) == 2904, "RSA.BIN layout");
static_assert(offsetof(KeyFileImage, scramble) == 2912, "RSA.BIN layout");
static_assert(sizeof(KeyFileImage) == kKeyFileSize, "RSA.BIN layout");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "RSA.BIN words are stored as in memory");

// An RSA context for PKCS #1 version 1.5, freed (and its numbers wiped) on destruction.
class RsaKey {
 public:
  RsaKey();
  ~RsaKey();
  RsaKey(const RsaKey&) = delete;
  RsaKey& operator=(const RsaKey&) = delete;
  mbedtls_rsa_context* Context() { return &context_; }
  const mbedtls_rsa_context* Context() const { return &context_; }

 private:
  mbedtls_rsa_context context_;
};

// Reads a key file of exactly kKeyFileSize bytes whose length word is kEadKeyLength. Returns
// kKeyOk, or kKeyFileInvalid with the image zeroed when the file is missing, of another size
// or carries another length.
int ReadKeyFile(const char* path, KeyFileImage* image);

// The reversible scrambling of the numbers of an image (the header and `scramble` words are
// left as they are). It hides the key numbers from a casual look at the file; it is no
// protection against anyone who has this code.
void ScrambleKeyImage(KeyFileImage* image);
void UnscrambleKeyImage(KeyFileImage* image);

// Restores a copy of the (scrambled) image and fills the key: N and E always, the private
// numbers when the image holds them (a public-only image loads too). Returns kKeyOk, or
// kKeyFileInvalid when the numbers do not form an RSA key, stored CRT values disagree with
// the others, or the modulus size differs from the length word or from kEadKeyLength.
int LoadRsaKey(const KeyFileImage& image, RsaKey* key);

// kKeyOk, or kKeyCheckFailed when the check fails.
int CheckPublicKey(const RsaKey& key);
int CheckPrivateKey(const RsaKey& key);
int CheckKeyPair(const RsaKey& key);

// Builds the scrambled image of a complete private key under the two scrambling words. The
// cached R^2 values (RN, RP, RQ) are written as zero: they are rebuilt when the key is used.
// False when the key is incomplete or a number does not fit kKeyNumberWords words. Any
// modulus size that fits is written; LoadRsaKey accepts only kEadKeyLength.
bool BuildKeyImage(const mbedtls_rsa_context& key, uint32_t scramble0, uint32_t scramble1,
                   KeyFileImage* image);
