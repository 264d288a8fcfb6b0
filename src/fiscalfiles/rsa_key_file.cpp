// The signing key file RSA.BIN: reading, scrambling, loading into mbed TLS and building.
#include "fiscalfiles/rsa_key_file.h"

#include <mbedtls/bignum.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/version.h>

#include <cstring>

#include "fiscalfiles/scoped_file.h"
#include "platform/files.h"

namespace {

// Big numbers that wipe themselves.
struct MpiSet {
  mbedtls_mpi values[kKeyNumberCount];
  MpiSet() {
    for (mbedtls_mpi& v : values) mbedtls_mpi_init(&v);
  }
  ~MpiSet() {
    for (mbedtls_mpi& v : values) mbedtls_mpi_free(&v);
  }
  // A copied mbedtls_mpi would share its limb pointer with the source, and both destructors would
  // free the same memory.
  MpiSet(const MpiSet&) = delete;
  MpiSet& operator=(const MpiSet&) = delete;
  mbedtls_mpi* operator[](uint32_t n) { return &values[n]; }
};

// A wiped copy of an image on the stack.
struct ImageCopy {
  KeyFileImage image;
  explicit ImageCopy(const KeyFileImage& from) { std::memcpy(&image, &from, sizeof image); }
  // mbedtls_platform_zeroize is used because a plain memset on an object about to die may be
  // optimized away, leaving the unscrambled key on the stack.
  ~ImageCopy() { mbedtls_platform_zeroize(&image, sizeof image); }
  ImageCopy(const ImageCopy&) = delete;
  ImageCopy& operator=(const ImageCopy&) = delete;
};

// Key stream of the scrambler: splitmix64 seeded from the two scrambling words.
class ScrambleStream {
 public:
  ScrambleStream(uint32_t w0, uint32_t w1)
      : state_(((static_cast<uint64_t>(w0) << 32) | w1) ^ 0x5645544543460001ull) {}
  uint8_t NextByte() {
    // One splitmix64 step yields eight stream bytes, handed out lowest byte first; the next step
    // runs only when they are used up. Changing this order would make existing key files
    // unreadable.
    if (left_ == 0) {
      state_ += 0x9E3779B97F4A7C15ull;
      uint64_t z = state_;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      word_ = z ^ (z >> 31);
      left_ = 8;
    }
    uint8_t b = static_cast<uint8_t>(word_);
    word_ >>= 8;
    --left_;
    return b;
  }

 private:
  uint64_t state_;
  uint64_t word_ = 0;
  int left_ = 0;
};

uint8_t* NumberBytes(KeyFileImage* image) {
  return reinterpret_cast<uint8_t*>(image->numbers);
}

bool IsZero(const mbedtls_mpi* x) {
  return mbedtls_mpi_cmp_int(x, 0) == 0;
}

void InitPkcs15(mbedtls_rsa_context* context) {
#if MBEDTLS_VERSION_NUMBER >= 0x03000000
  mbedtls_rsa_init(context);
  // From version 3 on, mbedtls_rsa_init takes only the context, so the padding is set by a call of
  // its own.
  mbedtls_rsa_set_padding(context, MBEDTLS_RSA_PKCS_V15, MBEDTLS_MD_NONE);
#else
  mbedtls_rsa_init(context, MBEDTLS_RSA_PKCS_V15, 0);
#endif
}

}  // namespace

RsaKey::RsaKey() {
  InitPkcs15(&context_);
}

RsaKey::~RsaKey() {
  mbedtls_rsa_free(&context_);
}

int ReadKeyFile(const char* path, KeyFileImage* image) {
  std::memset(image, 0, sizeof *image);
  ScopedFile file(path, platform::kAccessRead, platform::kShareRead | platform::kShareWrite,
                  platform::FileDisposition::OpenExisting);
  if (!file.IsOpen()) return kKeyFileInvalid;
  // One byte more than the image, so that a longer file is seen as such.
  uint8_t bytes[kKeyFileSize + 1];
  uint32_t got = 0;
  while (got < sizeof bytes) {
    int32_t n = platform::FileReadBytes(file.Handle(), bytes + got, sizeof bytes - got);
    // A read may return fewer bytes than asked, so the loop collects them. End of file or an error
    // stops it, and the size test below refuses whatever is too short.
    if (n <= 0) break;
    got += static_cast<uint32_t>(n);
  }
  int result = kKeyFileInvalid;
  if (got == kKeyFileSize) {
    std::memcpy(image, bytes, kKeyFileSize);
    if (image->keyLength == kEadKeyLength)
      result = kKeyOk;
    else
      std::memset(image, 0, sizeof *image);
  }
  // The buffer is wiped on the refused paths too, since a file of the wrong size or length word
  // may still hold key numbers.
  mbedtls_platform_zeroize(bytes, sizeof bytes);
  return result;
}

// Each byte is mixed with the key stream and with the scrambled byte before it, so that the
// same number under other words, or one changed byte, changes all that follows.
void ScrambleKeyImage(KeyFileImage* image) {
  ScrambleStream stream(image->scramble[0], image->scramble[1]);
  uint8_t* bytes = NumberBytes(image);
  // The first byte has no scrambled byte before it, so the top byte of the first scrambling word
  // starts the chain. UnscrambleKeyImage must start with the same value.
  uint8_t previous = static_cast<uint8_t>(image->scramble[0] >> 24);
  for (size_t i = 0; i < sizeof image->numbers; ++i) {
    uint8_t plain = bytes[i];
    bytes[i] = static_cast<uint8_t>(plain ^ stream.NextByte() ^ previous);
    // Rotates the scrambled byte left by three bits for the next round: 0x81 gives 0x08 | 0x04 =
    // 0x0C. The chain uses the scrambled byte, not the plain one, because that is what the reverse
    // pass has at hand.
    previous = static_cast<uint8_t>((bytes[i] << 3) | (bytes[i] >> 5));
  }
}

void UnscrambleKeyImage(KeyFileImage* image) {
  ScrambleStream stream(image->scramble[0], image->scramble[1]);
  uint8_t* bytes = NumberBytes(image);
  uint8_t previous = static_cast<uint8_t>(image->scramble[0] >> 24);
  for (size_t i = 0; i < sizeof image->numbers; ++i) {
    // Saved before the overwrite: the chain needs the scrambled value, and bytes[i] holds the
    // plain one after the next line.
    uint8_t scrambled = bytes[i];
    bytes[i] = static_cast<uint8_t>(scrambled ^ stream.NextByte() ^ previous);
    previous = static_cast<uint8_t>((scrambled << 3) | (scrambled >> 5));
  }
}

int LoadRsaKey(const KeyFileImage& image, RsaKey* key) {
  if (image.keyLength != kEadKeyLength) return kKeyFileInvalid;
  // The caller's image stays scrambled; the clear numbers exist only in this copy and in the
  // MpiSet, and both are wiped on every return.
  ImageCopy copy(image);
  UnscrambleKeyImage(&copy.image);
  MpiSet n;
  // RN, RP and RQ are caches that mbed TLS rebuilds; they are not read.
  for (uint32_t i = kKeyN; i <= kKeyQP; ++i) {
    const uint8_t* words = reinterpret_cast<const uint8_t*>(copy.image.numbers[i]);
    if (mbedtls_mpi_read_binary_le(n[i], words, kKeyNumberBytes) != 0) return kKeyFileInvalid;
  }
  mbedtls_rsa_context* context = key->Context();
  // Only N, P, Q, D and E are imported, with zero standing for an absent number;
  // mbedtls_rsa_complete derives what it can from the rest. From here on the context may hold
  // numbers even when the load fails, so a key is usable only after kKeyOk.
  if (mbedtls_rsa_import(context, n[kKeyN], n[kKeyP], n[kKeyQ], n[kKeyD], n[kKeyE]) != 0 ||
      mbedtls_rsa_complete(context) != 0)
    return kKeyFileInvalid;
  // A single nonzero CRT value triggers the comparison of all three. With all of them zero it is
  // skipped, which a public-only image needs because mbedtls_rsa_export_crt fails without private
  // numbers.
  if (!IsZero(n[kKeyDP]) || !IsZero(n[kKeyDQ]) || !IsZero(n[kKeyQP])) {
    // Stored CRT values must be the ones the key implies: a damaged image is refused here
    // rather than producing wrong signatures.
    MpiSet derived;
    if (mbedtls_rsa_export_crt(context, derived[kKeyDP], derived[kKeyDQ], derived[kKeyQP]) != 0 ||
        mbedtls_mpi_cmp_mpi(derived[kKeyDP], n[kKeyDP]) != 0 ||
        mbedtls_mpi_cmp_mpi(derived[kKeyDQ], n[kKeyDQ]) != 0 ||
        mbedtls_mpi_cmp_mpi(derived[kKeyQP], n[kKeyQP]) != 0)
      return kKeyFileInvalid;
  }
  // The length word is compared with the real modulus: a 2048-bit N gives 256, not 128, and is
  // refused although its numbers are consistent.
  if (mbedtls_rsa_get_len(context) != image.keyLength) return kKeyFileInvalid;
  return kKeyOk;
}

int CheckPublicKey(const RsaKey& key) {
  return mbedtls_rsa_check_pubkey(key.Context()) == 0 ? kKeyOk : kKeyCheckFailed;
}

int CheckPrivateKey(const RsaKey& key) {
  return mbedtls_rsa_check_privkey(key.Context()) == 0 ? kKeyOk : kKeyCheckFailed;
}

int CheckKeyPair(const RsaKey& key) {
  // A key loaded from a public-only image fails here, as the private check needs P, Q and D.
  if (CheckPublicKey(key) != kKeyOk || CheckPrivateKey(key) != kKeyOk) return kKeyCheckFailed;
  return kKeyOk;
}

bool BuildKeyImage(const mbedtls_rsa_context& key, uint32_t scramble0, uint32_t scramble1,
                   KeyFileImage* image) {
  std::memset(image, 0, sizeof *image);
  MpiSet n;
  // Exporting the private numbers fails for a public-only key, and the image then stays all zero
  // from the memset above.
  if (mbedtls_rsa_export(&key, n[kKeyN], n[kKeyP], n[kKeyQ], n[kKeyD], n[kKeyE]) != 0 ||
      mbedtls_rsa_export_crt(&key, n[kKeyDP], n[kKeyDQ], n[kKeyQP]) != 0)
    return false;
  for (uint32_t i = kKeyN; i <= kKeyQP; ++i) {
    uint8_t* words = reinterpret_cast<uint8_t*>(image->numbers[i]);
    // The write pads each number with zero bytes up to 264 and fails when it needs more, so moduli
    // up to 2112 bits fit.
    if (IsZero(n[i]) || mbedtls_mpi_write_binary_le(n[i], words, kKeyNumberBytes) != 0) {
      // The numbers written so far are still unscrambled, so they are wiped before the failure is
      // reported.
      mbedtls_platform_zeroize(image, sizeof *image);
      return false;
    }
  }
  image->version = 0;
  image->keyLength = static_cast<uint32_t>(mbedtls_rsa_get_len(&key));
  image->scramble[0] = scramble0;
  image->scramble[1] = scramble1;
  // Must come last: the scrambling reads both scramble words from the image and covers the whole
  // number area, the zero RN, RP and RQ included.
  ScrambleKeyImage(image);
  return true;
}
