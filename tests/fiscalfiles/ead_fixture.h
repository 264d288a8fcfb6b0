// Shared set-up of the EAD tests: the committed fixtures, a temporary root with a calling program
// at PDV\PDV.EXE, and key files laid beside it.
#pragma once
#include <gtest/gtest.h>
#include <mbedtls/pk.h>
#include <mbedtls/version.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "fiscalfiles/rsa_key_file.h"
#include "platform/module.h"
#include "testlib/temp_root.h"

#ifndef VELTECF_EAD_DATA
#error "VELTECF_EAD_DATA names the folder of the committed fixtures"
#endif

namespace eadtest {

// A committed fixture file, read by its host path (a Windows path under Wine).
inline std::string ReadFixture(const char* name) {
  // Joined without a separator, so VELTECF_EAD_DATA has to end with one.
  std::string path = std::string(VELTECF_EAD_DATA) + name;
  std::string bytes;
  // Binary mode keeps CR LF as two bytes on Windows; the tests count and compare exact bytes. A
  // file that cannot be opened reads as empty.
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  return bytes;
}

// Bytes of any other size give an all-zero image, not a partial copy.
inline KeyFileImage ImageOf(const std::string& bytes) {
  KeyFileImage image{};
  if (bytes.size() == sizeof image) std::memcpy(&image, bytes.data(), sizeof image);
  return image;
}

inline std::string BytesOf(const KeyFileImage& image) {
  return std::string(reinterpret_cast<const char*>(&image), sizeof image);
}

// A PEM private key parsed by mbed TLS.
class PemKey {
 public:
  explicit PemKey(const std::string& pem) {
    // Comes before parsing so that the destructor can free the context even when the parse fails.
    mbedtls_pk_init(&pk_);
    const unsigned char* text = reinterpret_cast<const unsigned char*>(pem.c_str());
#if MBEDTLS_VERSION_NUMBER >= 0x03000000
    // The length includes the terminating NUL, which mbed TLS requires for PEM text.
    ok_ = mbedtls_pk_parse_key(&pk_, text, pem.size() + 1, nullptr, 0, nullptr, nullptr) == 0;
#else
    ok_ = mbedtls_pk_parse_key(&pk_, text, pem.size() + 1, nullptr, 0) == 0;
#endif
    ok_ = ok_ && mbedtls_pk_get_type(&pk_) == MBEDTLS_PK_RSA;
  }
  ~PemKey() {
    mbedtls_pk_free(&pk_);
  }
  // A copy would free the same key twice.
  PemKey(const PemKey&) = delete;
  PemKey& operator=(const PemKey&) = delete;
  bool Ok() const {
    return ok_;
  }
  // Call only when Ok() is true; the reference is valid as long as this object lives.
  const mbedtls_rsa_context& Rsa() const {
    return *mbedtls_pk_rsa(pk_);
  }

 private:
  mbedtls_pk_context pk_;
  bool ok_ = false;
};

class EadTest : public ::testing::Test {
 protected:
  // Installs neither key nor file: each test lays down what it needs.
  void SetUp() override {
    programPath_ = root_.Path("PDV\\PDV.EXE");
    keyPath_ = root_.Path("PDV\\RSA.BIN");
    filePath_ = root_.Path("PDV\\RFD.TXT");
    // Set for the whole process, hence the reset in TearDown. RSA.BIN is looked for in this
    // program's directory.
    platform::SetProgramPathForTests(programPath_.c_str());
    sample_ = ReadFixture("ead_sample.txt");
    signedSample_ = ReadFixture("ead_sample_signed.txt");
    testKey_ = ReadFixture("RSA.BIN");
    ASSERT_EQ(2160u, sample_.size());
    // The EAD line is 261 bytes: "EAD", 256 hexadecimal digits for a 128-byte signature, and CR
    // LF.
    ASSERT_EQ(sample_.size() + 261, signedSample_.size());
    ASSERT_EQ(2920u, testKey_.size());
  }
  void TearDown() override { platform::SetProgramPathForTests(""); }

  // A failed assertion here leaves only this helper; the calling test runs on.
  void InstallKey(const std::string& bytes) { ASSERT_TRUE(testlib::WriteWholeFile(keyPath_, bytes)); }
  void WriteFile(const std::string& bytes) { ASSERT_TRUE(testlib::WriteWholeFile(filePath_, bytes)); }
  std::string FileBytes() const { return testlib::ReadWholeFile(filePath_); }
  // The EAD line of the signed sample, CR LF included.
  std::string SampleLine() const { return signedSample_.substr(sample_.size()); }

  testlib::TempRoot root_;
  std::string programPath_;
  std::string keyPath_;
  std::string filePath_;
  std::string sample_;
  std::string signedSample_;
  std::string testKey_;
};

}  // namespace eadtest
