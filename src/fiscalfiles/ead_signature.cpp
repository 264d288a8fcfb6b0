// Signing and verifying the EAD line of fiscal files with the key file RSA.BIN beside the
// calling program (mbed TLS: MD5, RSA PKCS #1 version 1.5).
#include "fiscalfiles/ead_signature.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/md5.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/version.h>

#include <cstring>
#include <string>

#include "fiscalfiles/rsa_key_file.h"
#include "fiscalfiles/scoped_file.h"
#include "platform/files.h"
#include "platform/module.h"

namespace {

constexpr char kEadTag[] = "EAD";
constexpr size_t kEadTagLength = 3;
constexpr size_t kSignatureBytes = kEadKeyLength;
constexpr size_t kSignatureDigits = 2 * kSignatureBytes;
// "EAD", the digits, CR LF.
constexpr size_t kEadLineLength = kEadTagLength + kSignatureDigits + 2;
// Only the end of a file is searched for its EAD line.
constexpr int64_t kTailBlock = 2048;
constexpr uint32_t kHashPiece = 2048;
// The PKCS #1 block carries an MD5-sized hash: the first 16 characters of the digest text,
// which is how the files already signed and their outside validators have it.
constexpr unsigned kSignedHashLength = 16;

const char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Random source for the blinding of the private-key operation (the signature itself is
// deterministic).
class RandomSource {
 public:
  RandomSource() {
    mbedtls_entropy_init(&entropy_);
    mbedtls_ctr_drbg_init(&drbg_);
    static const unsigned char kPersonal[] = "VELTECF EAD";
    ready_ =
        mbedtls_ctr_drbg_seed(&drbg_, mbedtls_entropy_func, &entropy_, kPersonal, sizeof kPersonal - 1) == 0;
  }
  ~RandomSource() {
    mbedtls_ctr_drbg_free(&drbg_);
    mbedtls_entropy_free(&entropy_);
  }
  RandomSource(const RandomSource&) = delete;
  RandomSource& operator=(const RandomSource&) = delete;
  bool Ready() const { return ready_; }
  void* Context() { return &drbg_; }

 private:
  mbedtls_entropy_context entropy_;
  mbedtls_ctr_drbg_context drbg_;
  bool ready_ = false;
};

int Md5Start(mbedtls_md5_context* md5) {
#if MBEDTLS_VERSION_NUMBER >= 0x03000000
  return mbedtls_md5_starts(md5);
#else
  return mbedtls_md5_starts_ret(md5);
#endif
}

int Md5Update(mbedtls_md5_context* md5, const unsigned char* data, size_t n) {
#if MBEDTLS_VERSION_NUMBER >= 0x03000000
  return mbedtls_md5_update(md5, data, n);
#else
  return mbedtls_md5_update_ret(md5, data, n);
#endif
}

int Md5Finish(mbedtls_md5_context* md5, unsigned char digest[16]) {
#if MBEDTLS_VERSION_NUMBER >= 0x03000000
  return mbedtls_md5_finish(md5, digest);
#else
  return mbedtls_md5_finish_ret(md5, digest);
#endif
}

int Pkcs1Sign(RsaKey* key, RandomSource* random, const char* digestText, uint8_t* signature) {
  const unsigned char* hash = reinterpret_cast<const unsigned char*>(digestText);
#if MBEDTLS_VERSION_NUMBER >= 0x03000000
  return mbedtls_rsa_pkcs1_sign(key->Context(), mbedtls_ctr_drbg_random, random->Context(), MBEDTLS_MD_MD5,
                                kSignedHashLength, hash, signature);
#else
  return mbedtls_rsa_pkcs1_sign(key->Context(), mbedtls_ctr_drbg_random, random->Context(),
                                MBEDTLS_RSA_PRIVATE, MBEDTLS_MD_MD5, kSignedHashLength, hash, signature);
#endif
}

int Pkcs1Verify(RsaKey* key, const char* digestText, const uint8_t* signature) {
  const unsigned char* hash = reinterpret_cast<const unsigned char*>(digestText);
#if MBEDTLS_VERSION_NUMBER >= 0x03000000
  return mbedtls_rsa_pkcs1_verify(key->Context(), MBEDTLS_MD_MD5, kSignedHashLength, hash, signature);
#else
  return mbedtls_rsa_pkcs1_verify(key->Context(), nullptr, nullptr, MBEDTLS_RSA_PUBLIC, MBEDTLS_MD_MD5,
                                  kSignedHashLength, hash, signature);
#endif
}

// Reads exactly count bytes at the current position; false on a failure or an early end.
bool ReadExactly(platform::FileHandle h, uint8_t* buffer, uint32_t count) {
  uint32_t got = 0;
  while (got < count) {
    int32_t n = platform::FileReadBytes(h, buffer + got, count - got);
    if (n <= 0) return false;
    got += static_cast<uint32_t>(n);
  }
  return true;
}

// MD5 of the first byteCount bytes of an open file, followed by the text `tail`, as digest
// text; false on a read failure.
bool HashHandlePrefix(platform::FileHandle h, int64_t byteCount, const char* tail, char digestText[33]) {
  if (platform::FileSetPosition(h, 0, platform::SeekOrigin::Begin) != 0) return false;
  mbedtls_md5_context md5;
  mbedtls_md5_init(&md5);
  bool ok = Md5Start(&md5) == 0;
  uint8_t piece[kHashPiece];
  int64_t left = byteCount;
  while (ok && left != 0) {
    uint32_t want = kHashPiece;
    if (left > 0 && left < kHashPiece) want = static_cast<uint32_t>(left);
    int32_t n = platform::FileReadBytes(h, piece, want);
    if (n < 0) ok = false;
    if (n <= 0) break;
    ok = Md5Update(&md5, piece, static_cast<size_t>(n)) == 0;
    if (left > 0) left -= n;
  }
  if (left > 0) ok = false;  // the file ended before the count
  if (ok) ok = Md5Update(&md5, reinterpret_cast<const unsigned char*>(tail), std::strlen(tail)) == 0;
  uint8_t digest[16];
  if (ok) ok = Md5Finish(&md5, digest) == 0;
  mbedtls_md5_free(&md5);
  if (ok) BytesToHex(digest, sizeof digest, digestText);
  return ok;
}

int LoadKeyBesideProgram(RsaKey* key) {
  std::string path = platform::ProgramDirectory() + kEadKeyFileName;
  KeyFileImage image;
  int result = ReadKeyFile(path.c_str(), &image);
  if (result == kKeyOk) result = LoadRsaKey(image, key);
  mbedtls_platform_zeroize(&image, sizeof image);
  return result == kKeyOk ? kEadOk : kEadKeyFileInvalid;
}

// The EAD line at the end of a file: its digits, and the count of bytes before its "E".
struct EadLine {
  int result;          // kEadOk, kEadNoLine, kEadBadLine or kEadFileError
  int64_t signedSize;  // bytes before the line
  char digits[kSignatureDigits];
};

// Finds the last line of the file and checks that it is an EAD line with enough digits.
EadLine FindEadLine(platform::FileHandle h, int64_t size) {
  EadLine line{};
  line.result = kEadNoLine;
  int64_t blockSize = size < kTailBlock ? size : kTailBlock;
  uint8_t block[kTailBlock];
  if (platform::FileSetPosition(h, size - blockSize, platform::SeekOrigin::Begin) != size - blockSize ||
      !ReadExactly(h, block, static_cast<uint32_t>(blockSize))) {
    line.result = kEadFileError;
    return line;
  }
  // The last line's end: its CR LF (or LF) does not count as a line of its own.
  int64_t end = blockSize;
  if (end > 0 && block[end - 1] == '\n') --end;
  if (end > 0 && block[end - 1] == '\r') --end;
  int64_t start = end;
  while (start > 0 && block[start - 1] != '\n') --start;
  if (start == 0 && blockSize < size) return line;  // a last line longer than the block
  if (end - start < static_cast<int64_t>(kEadTagLength) ||
      std::memcmp(block + start, kEadTag, kEadTagLength) != 0)
    return line;
  if (end - start - static_cast<int64_t>(kEadTagLength) < static_cast<int64_t>(kSignatureDigits)) {
    line.result = kEadBadLine;
    return line;
  }
  std::memcpy(line.digits, block + start + kEadTagLength, kSignatureDigits);
  line.signedSize = size - (blockSize - start);
  line.result = kEadOk;
  return line;
}

int VerifyWithKey(const char* fileName, RsaKey* key) {
  if (fileName == nullptr) return kEadFileError;
  ScopedFile file(fileName, platform::kAccessRead, platform::kShareRead | platform::kShareWrite,
                  platform::FileDisposition::OpenExisting);
  if (!file.IsOpen()) return kEadFileError;
  int64_t size = platform::FileSizeOfHandle(file.Handle());
  if (size < 0) return kEadFileError;
  EadLine line = FindEadLine(file.Handle(), size);
  if (line.result != kEadOk) return line.result;
  if (CheckPublicKey(*key) != kKeyOk) return kEadKeyCheckFailed;
  uint8_t signature[kSignatureBytes];
  if (!HexToBytes(line.digits, kSignatureBytes, signature)) return kEadBadLine;
  char digestText[33];
  if (!HashHandlePrefix(file.Handle(), line.signedSize, "", digestText)) return kEadFileError;
  return Pkcs1Verify(key, digestText, signature) == 0 ? kEadOk : kEadBadLine;
}

// Appends the EAD line of the whole file (after a CR LF when the file does not end with LF)
// through one handle that keeps other writers out meanwhile. On success the digits written
// (kSignatureDigits + 1 bytes with a NUL) and their offset in the file are handed back.
int AppendEadLine(const char* fileName, RsaKey* key, char* digits, int64_t* digitsOffset) {
  ScopedFile file(fileName, platform::kAccessReadWrite, platform::kShareRead,
                  platform::FileDisposition::OpenExisting);
  if (!file.IsOpen()) return kEadFileError;
  platform::FileHandle h = file.Handle();
  int64_t size = platform::FileSizeOfHandle(h);
  if (size < 0) return kEadFileError;
  // The line goes out in one write, CR LF first when the content does not end a line.
  char line[2 + kEadLineLength];
  size_t lead = 0;
  if (size > 0) {
    uint8_t last = 0;
    if (platform::FileSetPosition(h, size - 1, platform::SeekOrigin::Begin) != size - 1 ||
        !ReadExactly(h, &last, 1))
      return kEadFileError;
    if (last != '\n') {
      line[0] = '\r';
      line[1] = '\n';
      lead = 2;
    }
  }
  char digestText[33];
  if (!HashHandlePrefix(h, size, lead ? "\r\n" : "", digestText)) return kEadFileError;
  RandomSource random;
  uint8_t signature[kSignatureBytes];
  if (!random.Ready() || Pkcs1Sign(key, &random, digestText, signature) != 0) return kEadKeyCheckFailed;
  char* ead = line + lead;
  std::memcpy(ead, kEadTag, kEadTagLength);
  BytesToHex(signature, kSignatureBytes, digits);  // digits has room for the NUL too
  std::memcpy(ead + kEadTagLength, digits, kSignatureDigits);
  ead[kEadLineLength - 2] = '\r';
  ead[kEadLineLength - 1] = '\n';
  int32_t total = static_cast<int32_t>(lead + kEadLineLength);
  if (platform::FileSetPosition(h, size, platform::SeekOrigin::Begin) != size ||
      platform::FileWriteRaw(h, line, static_cast<uint32_t>(total)) != total || !platform::FileFlushHandle(h))
    return kEadFileError;
  size += static_cast<int64_t>(lead);
  *digitsOffset = size + static_cast<int64_t>(kEadTagLength);
  return kEadOk;
}

// Reopens the file and compares the digits at the offset with those written.
int CompareWrittenDigits(const char* fileName, const char* digits, int64_t digitsOffset) {
  ScopedFile file(fileName, platform::kAccessRead, platform::kShareRead | platform::kShareWrite,
                  platform::FileDisposition::OpenExisting);
  char found[kSignatureDigits];
  if (!file.IsOpen() ||
      platform::FileSetPosition(file.Handle(), digitsOffset, platform::SeekOrigin::Begin) != digitsOffset ||
      !ReadExactly(file.Handle(), reinterpret_cast<uint8_t*>(found), sizeof found))
    return kEadFileError;
  return std::memcmp(found, digits, sizeof found) == 0 ? kEadOk : kEadFileError;
}

}  // namespace

void BytesToHex(const uint8_t* bytes, size_t count, char* text) {
  for (size_t i = 0; i < count; ++i) {
    text[2 * i] = kHexDigits[bytes[i] >> 4];
    text[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
  }
  text[2 * count] = '\0';
}

int HexToBytes(const char* text, size_t count, uint8_t* bytes) {
  for (size_t i = 0; i < count; ++i) {
    int high = HexValue(text[2 * i]);
    if (high < 0) return 0;
    int low = HexValue(text[2 * i + 1]);
    if (low < 0) return 0;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return 1;
}

int HashFilePrefix(const char* fileName, int64_t byteCount, char digestText[33]) {
  if (fileName == nullptr) return 1;
  ScopedFile file(fileName, platform::kAccessRead, platform::kShareRead | platform::kShareWrite,
                  platform::FileDisposition::OpenExisting);
  if (!file.IsOpen()) return 1;
  return HashHandlePrefix(file.Handle(), byteCount, "", digestText) ? 0 : 1;
}

int VerifyEad(const char* fileName) {
  RsaKey key;
  if (LoadKeyBesideProgram(&key) != kEadOk) return kEadKeyFileInvalid;
  return VerifyWithKey(fileName, &key);
}

int SignEad(const char* fileName, char* programPath, size_t programPathSize) {
  if (programPath != nullptr && programPathSize > 0) {
    std::string path = platform::ProgramPath();
    size_t n = path.size() < programPathSize - 1 ? path.size() : programPathSize - 1;
    std::memcpy(programPath, path.data(), n);
    programPath[n] = '\0';
  }
  RsaKey key;
  if (LoadKeyBesideProgram(&key) != kEadOk) return kEadKeyFileInvalid;
  int existing = VerifyWithKey(fileName, &key);
  if (existing != kEadNoLine) return existing;
  if (CheckKeyPair(key) != kKeyOk) return kEadKeyCheckFailed;
  char digits[kSignatureDigits + 1];
  int64_t digitsOffset = 0;
  int result = AppendEadLine(fileName, &key, digits, &digitsOffset);
  if (result != kEadOk) return result;
  return CompareWrittenDigits(fileName, digits, digitsOffset);
}
