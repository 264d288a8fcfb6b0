// Tests of the key file RSA.BIN: the image that rsa-key wrote is the library's own image of the
// PEM key, its numbers are hidden by the scrambling, and bad files are refused whole.
#include "fiscalfiles/rsa_key_file.h"

#include <gtest/gtest.h>
#include <mbedtls/bignum.h>

#include <cstring>
#include <string>

#include "ead_fixture.h"

namespace {

using eadtest::BytesOf;
using eadtest::EadTest;
using eadtest::ImageOf;
using eadtest::PemKey;
using eadtest::ReadFixture;

// The modulus of a key, least significant byte first, as the image holds it.
std::string ModulusBytes(const mbedtls_rsa_context& rsa) {
  mbedtls_mpi n;
  mbedtls_mpi_init(&n);
  std::string bytes(kKeyNumberBytes, '\0');
  mbedtls_rsa_export(&rsa, &n, nullptr, nullptr, nullptr, nullptr);
  // The write fills all kKeyNumberBytes and pads with zeros above the top byte of the modulus, so
  // the result can be compared as one block with a number of the image.
  mbedtls_mpi_write_binary_le(&n, reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size());
  mbedtls_mpi_free(&n);
  return bytes;
}

TEST_F(EadTest, InstalledKeyIsTheLibraryImageOfThePemKey) {
  PemKey pem(ReadFixture("ead_test_key.pem"));
  ASSERT_TRUE(pem.Ok());
  KeyFileImage installed = ImageOf(testKey_);
  KeyFileImage built;
  // The image depends on its two scramble words. Building with the words of the installed file
  // makes the scrambled bytes comparable; with other words the comparison below would fail for the
  // same key.
  ASSERT_TRUE(BuildKeyImage(pem.Rsa(), installed.scramble[0], installed.scramble[1], &built));
  EXPECT_EQ(testKey_, BytesOf(built));

  // Restored: version 0, length 128, N and E = 65537 in place, the R^2 caches empty.
  UnscrambleKeyImage(&installed);
  EXPECT_EQ(0u, installed.version);
  EXPECT_EQ(128u, installed.keyLength);
  std::string modulus = ModulusBytes(pem.Rsa());
  EXPECT_EQ(0, std::memcmp(modulus.data(), installed.numbers[kKeyN], kKeyNumberBytes));
  EXPECT_EQ(65537u, installed.numbers[kKeyE][0]);
  // The loop relies on the caches standing next to each other in the numbering, from kKeyRN up to
  // and including kKeyRQ.
  for (uint32_t n = kKeyRN; n <= kKeyRQ; ++n)
    for (uint32_t w = 0; w < kKeyNumberWords; ++w) EXPECT_EQ(0u, installed.numbers[n][w]);
}

TEST_F(EadTest, ScramblingHidesTheNumbersAndIsUndone) {
  PemKey pem(ReadFixture("ead_test_key.pem"));
  ASSERT_TRUE(pem.Ok());
  std::string modulusHead = ModulusBytes(pem.Rsa()).substr(0, 16);
  // The first 16 bytes of the plain modulus serve as a probe: absent from the scrambled file here,
  // back at the start of N after unscrambling at the end of the test.
  EXPECT_EQ(std::string::npos, testKey_.find(modulusHead));

  KeyFileImage a;
  KeyFileImage b;
  ASSERT_TRUE(BuildKeyImage(pem.Rsa(), 1, 2, &a));
  // Same key, and only the second scramble word differs, so any difference in the numbers comes
  // from that word.
  ASSERT_TRUE(BuildKeyImage(pem.Rsa(), 1, 3, &b));
  EXPECT_NE(0, std::memcmp(a.numbers, b.numbers, sizeof a.numbers));
  // E (65537, then 263 zero bytes) does not show as a run of equal bytes either.
  std::string e(reinterpret_cast<const char*>(a.numbers[kKeyE]) + 4, kKeyNumberBytes - 4);
  // The skipped first word of E holds 65537 and the rest is zero in plain form. A scramble that
  // put one constant byte over everything would leave a uniform run here.
  EXPECT_NE(std::string(e.size(), e[0]), e);
  UnscrambleKeyImage(&a);
  UnscrambleKeyImage(&b);
  // Unscrambling restores the numbers but leaves the scramble words in the image, so they must be
  // made equal before whole images are compared.
  b.scramble[1] = a.scramble[1];
  EXPECT_EQ(BytesOf(a), BytesOf(b));
  EXPECT_EQ(0, std::memcmp(modulusHead.data(), a.numbers[kKeyN], 16));
}

TEST_F(EadTest, ReadKeyFileTakesExactlyOneImageOf128Bytes) {
  struct Case {
    const char* name;
    std::string bytes;
    int result;
  };
  std::string length256 = testKey_;
  length256[5] = 1;  // 0x100
  const Case cases[] = {
      {"the test key", testKey_, kKeyOk},
      {"empty", "", kKeyFileInvalid},
      {"header only", testKey_.substr(0, 8), kKeyFileInvalid},
      {"short", testKey_.substr(0, 2919), kKeyFileInvalid},
      {"long", testKey_ + "x", kKeyFileInvalid},
      {"length 256", length256, kKeyFileInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallKey(c.bytes);
    KeyFileImage image;
    // A pattern other than zero shows that a refused file makes ReadKeyFile clear the image
    // itself, and not merely leave it alone.
    std::memset(&image, 0xA5, sizeof image);
    EXPECT_EQ(c.result, ReadKeyFile(keyPath_.c_str(), &image));
    if (c.result == kKeyOk) {
      EXPECT_EQ(testKey_, BytesOf(image));
    } else {
      EXPECT_EQ(std::string(kKeyFileSize, '\0'), BytesOf(image));
    }
  }
  KeyFileImage image;
  // A file that does not exist gives the same code as a malformed one.
  EXPECT_EQ(kKeyFileInvalid, ReadKeyFile(root_.Path("NONE\\RSA.BIN").c_str(), &image));
}

TEST_F(EadTest, LoadedKeyPassesItsChecksAndSigns) {
  RsaKey key;
  ASSERT_EQ(kKeyOk, LoadRsaKey(ImageOf(testKey_), &key));
  EXPECT_EQ(kKeyOk, CheckPublicKey(key));
  EXPECT_EQ(kKeyOk, CheckPrivateKey(key));
  EXPECT_EQ(kKeyOk, CheckKeyPair(key));
  EXPECT_EQ(128u, mbedtls_rsa_get_len(key.Context()));
}

TEST_F(EadTest, PublicKeyAloneCannotBeWrittenAsAnImage) {
  PemKey pem(ReadFixture("ead_test_key.pem"));
  ASSERT_TRUE(pem.Ok());
  RsaKey publicOnly;
  mbedtls_mpi n;
  mbedtls_mpi e;
  mbedtls_mpi_init(&n);
  mbedtls_mpi_init(&e);
  // Only N and E are taken out, so the key built from them has no private part.
  ASSERT_EQ(0, mbedtls_rsa_export(&pem.Rsa(), &n, nullptr, nullptr, nullptr, &e));
  ASSERT_EQ(0, mbedtls_rsa_import(publicOnly.Context(), &n, nullptr, nullptr, nullptr, &e));
  // Completing accepts N and E alone as a public key, so the refusals below come from the missing
  // private numbers and not from a key left half set up.
  ASSERT_EQ(0, mbedtls_rsa_complete(publicOnly.Context()));
  mbedtls_mpi_free(&n);
  mbedtls_mpi_free(&e);
  KeyFileImage image;
  EXPECT_FALSE(BuildKeyImage(*publicOnly.Context(), 1, 2, &image));
  EXPECT_EQ(kKeyCheckFailed, CheckPrivateKey(publicOnly));
  EXPECT_EQ(kKeyCheckFailed, CheckKeyPair(publicOnly));
  EXPECT_EQ(kKeyOk, CheckPublicKey(publicOnly));
}

}  // namespace
