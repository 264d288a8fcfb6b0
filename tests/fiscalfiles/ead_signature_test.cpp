// Tests of the EAD line: signing the committed sample as natively (and under Wine) it is
// signed, the PKCS #1 block inside the signature, the codes of VerifyEad and SignEad for
// damaged lines and key files, and the digest and hexadecimal helpers.
#include "fiscalfiles/ead_signature.h"

#include <gtest/gtest.h>
#include <mbedtls/rsa.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "ead_fixture.h"
#include "fiscalfiles/rsa_key_file.h"
#include "platform/files.h"

namespace {

using eadtest::BytesOf;
using eadtest::EadTest;
using eadtest::ImageOf;
using eadtest::ReadFixture;

TEST_F(EadTest, SigningTheSampleGivesTheCommittedSignedFile) {
  InstallKey(testKey_);
  WriteFile(sample_);
  char path[300];
  EXPECT_EQ(0, SignEad(filePath_.c_str(), path, sizeof path));
  EXPECT_EQ(programPath_, path);
  // An exact comparison is possible because PKCS #1 v1.5 signature padding has no random part: the
  // same key and content give the same line.
  EXPECT_EQ(signedSample_, FileBytes());
  EXPECT_EQ(0, VerifyEad(filePath_.c_str()));
}

TEST_F(EadTest, SignatureHoldsTheDigestInfoOfTheDigestTextHead) {
  // The MD5 of ead_sample.txt is D6891A69C04837065775EEE3C19695EF; the block carries its first
  // 16 characters as the hash, after the DER DigestInfo header of MD5.
  std::string block("\x00\x01", 2);
  // The padding fills the block to the 128 bytes of a 1024-bit modulus: 2 + 91 + 19 + 16 = 128.
  block += std::string(91, '\xFF');
  // The explicit length is needed because the literal holds NULs. The first 0x00 ends the padding;
  // 0x20 then counts the 32 bytes that follow, 14 for the algorithm identifier and 18 for the
  // octet string with its 16-byte hash.
  block += std::string("\x00\x30\x20\x30\x0C\x06\x08\x2A\x86\x48\x86\xF7\x0D\x02\x05\x05\x00\x04\x10", 19);
  block += "D6891A69C0483706";
  ASSERT_EQ(128u, block.size());

  KeyFileImage image = ImageOf(testKey_);
  RsaKey key;
  ASSERT_EQ(kKeyOk, LoadRsaKey(image, &key));
  std::string line = SampleLine();
  ASSERT_EQ(261u, line.size());
  EXPECT_EQ("EAD", line.substr(0, 3));
  // Offset 259 is 3 for "EAD" plus 256 digits.
  EXPECT_EQ("\r\n", line.substr(259));
  uint8_t signature[128];
  // The count is in bytes, so 128 reads 256 digits. HexToBytes returns 1 on success, unlike the
  // calls here that return 0.
  ASSERT_EQ(1, HexToBytes(line.c_str() + 3, 128, signature));
  uint8_t recovered[128];
  // The bare public operation gives back the whole padded block, so the comparison covers the
  // padding as well as the hash.
  ASSERT_EQ(0, mbedtls_rsa_public(key.Context(), signature, recovered));
  EXPECT_EQ(block, std::string(reinterpret_cast<char*>(recovered), 128));
}

// Each file is checked by VerifyEad and then given to SignEad: a file without an EAD line is
// signed (and then verifies), any other keeps its bytes and gives the verification's code.
struct LineCase {
  const char* name;
  std::function<std::string(const std::string& content, const std::string& line)> make;
  // Code of VerifyEad: 0 for a matching line, 3 for an EAD line that does not match or is
  // malformed, 2 when the last line is not an EAD line.
  int verify;
};

std::string Lower(std::string s) {
  // The cast matters because tolower is undefined for negative values other than EOF.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const LineCase kLineCases[] = {
    {"signed sample", [](auto& c, auto& l) { return c + l; }, 0},
    {"lower-case digits", [](auto& c, auto& l) { return c + "EAD" + Lower(l.substr(3)); }, 0},
    {"line ended by LF alone", [](auto& c, auto& l) { return c + l.substr(0, 259) + "\n"; }, 0},
    {"line without its end", [](auto& c, auto& l) { return c + l.substr(0, 259); }, 0},
    {"first byte changed", [](auto& c, auto& l) { return "F" + c.substr(1) + l; }, 3},
    {"byte in the last record changed",
     [](auto& c, auto& l) {
       std::string s = c + l;
       // Three from the end stays inside the last record, so its line break and the EAD line are
       // untouched.
       s[c.size() - 3] ^= 1;
       return s;
     },
     3},
    {"a byte removed", [](auto& c, auto& l) { return c.substr(1) + l; }, 3},
    {"one digit changed",
     [](auto& c, auto& l) {
       std::string s = l;
       // Always yields a different but valid digit, so the line still parses and the refusal must
       // come from the signature itself.
       s[100] = s[100] == '0' ? '1' : '0';
       return c + s;
     },
     3},
    {"non-hexadecimal digit",
     [](auto& c, auto& l) {
       std::string s = l;
       s[200] = 'G';
       return c + s;
     },
     3},
    {"blank among the digits",
     [](auto& c, auto& l) {
       std::string s = l;
       // Index 3 is the first digit, directly after "EAD".
       s[3] = ' ';
       return c + s;
     },
     3},
    {"255 digits", [](auto& c, auto& l) { return c + l.substr(0, 258) + "\r\n"; }, 3},
    {"EAD alone", [](auto& c, auto&) { return c + "EAD\r\n"; }, 3},
    {"no EAD line", [](auto& c, auto&) { return c; }, 2},
    {"a line after the EAD line", [](auto& c, auto& l) { return c + l + "FIM\r\n"; }, 2},
    {"last line EA", [](auto& c, auto&) { return c + "EA\r\n"; }, 2},
    {"last line without an end", [](auto& c, auto&) { return c + "E15"; }, 2},
    {"empty file", [](auto&, auto&) { return std::string(); }, 2},
    {"small file", [](auto&, auto&) { return std::string("E01\r\n"); }, 2},
};

TEST_F(EadTest, LinesVerifyOrAreRefusedWithTheirCodes) {
  InstallKey(testKey_);
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.name);
    std::string bytes = c.make(sample_, SampleLine());
    WriteFile(bytes);
    EXPECT_EQ(c.verify, VerifyEad(filePath_.c_str()));
    // SignEad signs where verification gives 2, so its own result is then 0; otherwise it passes
    // the verification code on.
    EXPECT_EQ(c.verify == 2 ? 0 : c.verify, SignEad(filePath_.c_str(), nullptr, 0));
    std::string after = FileBytes();
    if (c.verify != 2) {
      EXPECT_EQ(bytes, after);
      continue;
    }
    // Signed now: the content (given its CR LF when it lacked a line end) and one new line.
    std::string content = bytes;
    // For "E15" the content grows from 2163 to 2165 bytes before the line is added, 2426 in all.
    // An empty file gets no line break and ends up as the 261-byte line alone.
    if (!content.empty() && content.back() != '\n') content += "\r\n";
    // Has to hold before the substr calls below, which throw when the start lies past the end.
    ASSERT_EQ(content.size() + 261, after.size());
    EXPECT_EQ(content, after.substr(0, content.size()));
    EXPECT_EQ("EAD", after.substr(content.size(), 3));
    EXPECT_EQ(0, VerifyEad(filePath_.c_str()));
  }
}

TEST_F(EadTest, SigningTwiceLeavesOneLine) {
  InstallKey(testKey_);
  WriteFile(sample_);
  ASSERT_EQ(0, SignEad(filePath_.c_str(), nullptr, 0));
  // The second call finds a line that verifies and returns 0 without writing another.
  ASSERT_EQ(0, SignEad(filePath_.c_str(), nullptr, 0));
  EXPECT_EQ(signedSample_, FileBytes());
}

TEST_F(EadTest, MissingFileGivesOne) {
  // The key is needed to reach code 1: without it the result is 6 even when the file is missing
  // too, as ProgramPathIsCutToTheBuffer shows.
  InstallKey(testKey_);
  EXPECT_EQ(1, VerifyEad(filePath_.c_str()));
  EXPECT_EQ(1, SignEad(filePath_.c_str(), nullptr, 0));
  EXPECT_EQ(1, VerifyEad(root_.Path("NOWHERE\\X.TXT").c_str()));
  EXPECT_EQ(1, VerifyEad(nullptr));
  EXPECT_EQ(1, SignEad(nullptr, nullptr, 0));
  char digest[33];
  EXPECT_EQ(1, HashFilePrefix(nullptr, -1, digest));
}

TEST_F(EadTest, ProgramPathIsCutToTheBuffer) {
  char path[8];
  // The filler reveals any write past the 5 bytes that SignEad is told it may use.
  std::memset(path, '#', sizeof path);
  EXPECT_EQ(6, SignEad(filePath_.c_str(), path, 5));  // no key: the path is given all the same
  // Of the 5 bytes, 4 hold text and the last holds the NUL.
  EXPECT_EQ(programPath_.substr(0, 4), std::string(path));
  EXPECT_EQ(std::string("###"), std::string(path + 5, 3));
}

// Key files beside the program: the signed sample is verified and given to SignEad, and so is
// the unsigned sample; a file that is not signed stays as it was.
struct KeyCase {
  const char* name;
  std::function<std::string(const std::string& testKey)> make;  // empty text: no key file
  int verifySigned;
  int signUnsigned;
  // A signed file is only verified, so this can be 0 with a key that is unable to sign.
  int signSigned;
};

// Changes the restored numbers of a key image and scrambles it again.
std::string Altered(const std::string& keyBytes, const std::function<void(KeyFileImage*)>& change) {
  KeyFileImage image = ImageOf(keyBytes);
  // The numbers are stored scrambled, so a change to a chosen number has to be made between these
  // two calls.
  UnscrambleKeyImage(&image);
  change(&image);
  ScrambleKeyImage(&image);
  return BytesOf(image);
}

std::string WithLengthWord(std::string keyBytes, uint32_t length) {
  // The length word is patched directly in bytes 4 to 7 of the file, without the unscrambling that
  // Altered does.
  std::memcpy(&keyBytes[4], &length, 4);
  return keyBytes;
}

std::string OtherSizeKey() {
  eadtest::PemKey pem(ReadFixture("ead_other_size_key.pem"));
  KeyFileImage image;
  if (!pem.Ok() || !BuildKeyImage(pem.Rsa(), 0x12345678, 0x9ABCDEF0, &image)) return "unbuilt";
  return BytesOf(image);
}

// Code 6 means the key file is missing or rejected on loading, 4 that the key loads but the RSA
// operation fails, and 3 that the operation runs but the signature does not match. Another valid
// key therefore gives 3 for the signed sample, yet signs the unsigned one with 0.
const KeyCase kKeyCases[] = {
    {"the test key", [](auto& k) { return k; }, 0, 0, 0},
    {"no key file", [](auto&) { return std::string(); }, 6, 6, 6},
    {"one byte short", [](auto& k) { return k.substr(1); }, 6, 6, 6},
    {"one byte more", [](auto& k) { return k + '\0'; }, 6, 6, 6},
    {"length word 0", [](auto& k) { return WithLengthWord(k, 0); }, 6, 6, 6},
    {"length word 64", [](auto& k) { return WithLengthWord(k, 64); }, 6, 6, 6},
    {"length word 256", [](auto& k) { return WithLengthWord(k, 256); }, 6, 6, 6},
    {"length word -1", [](auto& k) { return WithLengthWord(k, 0xFFFFFFFFu); }, 6, 6, 6},
    {"a 2048-bit key", [](auto&) { return OtherSizeKey(); }, 6, 6, 6},
    {"a 2048-bit key that says 128 bytes", [](auto&) { return WithLengthWord(OtherSizeKey(), 128); }, 6, 6,
     6},
    {"numbers all zero",
     [](auto& k) {
       return Altered(k, [](KeyFileImage* i) { std::memset(i->numbers, 0, sizeof i->numbers); });
     },
     6, 6, 6},
    {"stored DP that the key does not give",
     [](auto& k) { return Altered(k, [](KeyFileImage* i) { i->numbers[kKeyDP][0] ^= 2; }); }, 6, 6, 6},
    {"another 1024-bit key", [](auto&) { return ReadFixture("other_RSA.BIN"); }, 3, 0, 3},
    {"modulus changed",
     [](auto& k) { return Altered(k, [](KeyFileImage* i) { i->numbers[kKeyN][1] ^= 0x100; }); }, 3, 4, 3},
    {"even public exponent",
     [](auto& k) { return Altered(k, [](KeyFileImage* i) { i->numbers[kKeyE][0] = 65536; }); }, 4, 4, 4},
    {"public half only",
     [](auto& k) {
       return Altered(k, [](KeyFileImage* i) {
         // Clears the numbers from kKeyD to kKeyQP, which relies on their indexes being
         // consecutive. Verifying needs only the modulus and public exponent, so it still gives 0
         // while signing gives 4.
         for (uint32_t n = kKeyD; n <= kKeyQP; ++n) std::memset(i->numbers[n], 0, sizeof i->numbers[n]);
       });
     },
     0, 4, 0},
};

TEST_F(EadTest, KeyFilesGiveTheirCodes) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    std::string key = c.make(testKey_);
    // Removes the previous case's key; otherwise the "no key file" case would find it.
    platform::FileDelete(keyPath_.c_str());
    if (!key.empty()) InstallKey(key);

    WriteFile(signedSample_);
    EXPECT_EQ(c.verifySigned, VerifyEad(filePath_.c_str()));
    EXPECT_EQ(c.signSigned, SignEad(filePath_.c_str(), nullptr, 0));
    EXPECT_EQ(signedSample_, FileBytes());

    // Starts again from the unsigned sample, as the checks above worked on the signed one.
    WriteFile(sample_);
    EXPECT_EQ(c.signUnsigned, SignEad(filePath_.c_str(), nullptr, 0));
    if (c.signUnsigned == 0) {
      // Only the size is compared, because a different key produces a different line. The
      // verification that follows uses the key that signed.
      EXPECT_EQ(sample_.size() + 261, FileBytes().size());
      EXPECT_EQ(0, VerifyEad(filePath_.c_str()));
    } else {
      EXPECT_EQ(sample_, FileBytes());
    }
  }
}

TEST_F(EadTest, KeyFileIsLookedForBesideTheProgramOnly) {
  // A key in the file's own folder or the current folder is not taken.
  ASSERT_TRUE(testlib::WriteWholeFile(root_.Path("DADOS\\RSA.BIN"), testKey_));
  std::string file = root_.Path("DADOS\\RFD.TXT");
  ASSERT_TRUE(testlib::WriteWholeFile(file, sample_));
  // The key in DADOS, beside the file being signed, does not help: PDV has none yet.
  EXPECT_EQ(6, SignEad(file.c_str(), nullptr, 0));
  EXPECT_EQ(sample_, testlib::ReadWholeFile(file));
  InstallKey(testKey_);
  EXPECT_EQ(0, SignEad(file.c_str(), nullptr, 0));
  // The line depends on content and key, not on the file's name or folder, so it equals the
  // committed one.
  EXPECT_EQ(signedSample_, testlib::ReadWholeFile(file));
}

TEST_F(EadTest, HashFilePrefixGivesUpperCaseMd5Text) {
  struct Case {
    const char* bytes;
    int64_t count;
    int result;
    const char* digest;
  };
  // A count of -1 hashes the whole file and 0 hashes nothing, giving the digest of empty input.
  // "abcdef" cut to 3 bytes has the digest of "abc".
  const Case cases[] = {
      {"", -1, 0, "D41D8CD98F00B204E9800998ECF8427E"},
      {"abc", -1, 0, "900150983CD24FB0D6963F7D28E17F72"},
      {"abcdef", 3, 0, "900150983CD24FB0D6963F7D28E17F72"},
      {"abc", 0, 0, "D41D8CD98F00B204E9800998ECF8427E"},
      {"abc", 4, 1, ""},  // shorter than the count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    WriteFile(c.bytes);
    char digest[33] = "";
    EXPECT_EQ(c.result, HashFilePrefix(filePath_.c_str(), c.count, digest));
    // After a failure the digest text is not checked, so callers should not rely on it.
    if (c.result == 0) {
      EXPECT_STREQ(c.digest, digest);
    }
  }
  // Longer than one piece of reading: ead_sample.txt whole and its first 1000 bytes.
  WriteFile(sample_);
  char digest[33];
  EXPECT_EQ(0, HashFilePrefix(filePath_.c_str(), -1, digest));
  EXPECT_STREQ("D6891A69C04837065775EEE3C19695EF", digest);
  EXPECT_EQ(0, HashFilePrefix(filePath_.c_str(), 1000, digest));
  EXPECT_STREQ("6A17F3FB49DDA03A210DC9525FD6C18B", digest);
  EXPECT_EQ(1, HashFilePrefix(root_.Path("NONE.TXT").c_str(), -1, digest));
}

TEST(EadHex, BytesToHexAndBack) {
  const uint8_t bytes[] = {0x00, 0x01, 0x9F, 0xA0, 0xFF, 0x5C};
  // Two digits for each of the 6 bytes, plus the NUL.
  char text[13];
  BytesToHex(bytes, sizeof bytes, text);
  EXPECT_STREQ("00019FA0FF5C", text);

  struct Case {
    const char* text;
    int result;
  };
  // Either letter case is accepted, even mixed. A blank or a sign is refused, though number
  // parsers such as strtol would skip or accept it. In the last text the NUL stands where the
  // twelfth digit should be.
  const Case cases[] = {{"00019FA0FF5C", 1}, {"00019fa0ff5c", 1}, {"00019Fa0fF5C", 1}, {"00019FA0FF5G", 0},
                        {"0001 FA0FF5C", 0}, {"-0019FA0FF5C", 0}, {"00019FA0FF5", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t back[6] = {};
    EXPECT_EQ(c.result, HexToBytes(c.text, sizeof back, back));
    // The output is compared only on success; what a refused text leaves in the buffer is not part
    // of the test.
    if (c.result) {
      EXPECT_EQ(0, std::memcmp(bytes, back, sizeof bytes));
    }
  }
}

}  // namespace
