// Tests of the capture record form: every line comes back as written, the record's framing
// (one CR LF, EOT at the end, nothing else below 0x20 but the escape introducers), the lengths
// it refuses, and the check value's reach (the frame up to its first '}').
#include "fiscalfiles/capture_record_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "support/text_helpers.h"

namespace {

// A refused line comes back as an empty string, because EncodeCaptureRecord then returns 0. The
// line is passed as a C string, so a NUL inside it would end it early.
std::string Encode(const std::string& line) {
  uint8_t record[kCaptureRecordBufferSize];
  size_t n = EncodeCaptureRecord(record, sizeof(record), line.c_str());
  return std::string(reinterpret_cast<const char*>(record), n);
}

TEST(CaptureRecordCodecTest, LinesComeBackAsWritten) {
  std::string controls;
  // Starts at 1 because a NUL would end the line at the encoder.
  for (int c = 1; c < 0x20; ++c) controls += static_cast<char>(c);
  std::string high;
  for (int c = 0x80; c <= 0xFF; ++c) high += static_cast<char>(c);
  // The 18-character and 511-character lines are the shortest and longest accepted;
  // LengthsOutsideTheFormAreRefused tries 17 and 512.
  const std::string lines[] = {
      "28/12/2026 14:59:00.123 <0A3F> = \x1b.01789100020020200010000000000500FEIJAO}\r\n",
      "01/01/2027 00:00:00.000 <FFFF> = \x1b.28|.+0028 000000000000000000000000000000000}\r\n",
      std::string("short line of 18 c"),
      std::string(511, '0'),
      std::string(100, 'a') + std::string(31, 'b') + std::string(32, 'c') + "0123456789",
      "digits 1 2 3 " + controls + high + "\x7f end",
  };
  for (const std::string& line : lines) {
    std::string record = Encode(line);
    // Must stop the test here: back() on an empty record is undefined.
    ASSERT_FALSE(record.empty()) << line.size();
    ASSERT_LE(record.size(), kCaptureRecordLimit);
    EXPECT_EQ('\x04', record.back());
    EXPECT_EQ(record.find('\x04'), record.size() - 1);
    size_t crlf = record.find("\r\n");
    ASSERT_NE(std::string::npos, crlf);
    // Each search starts just past the character already accounted for: the CR at crlf, the LF at
    // crlf + 1.
    EXPECT_EQ(std::string::npos, record.find('\r', crlf + 1));
    EXPECT_EQ(std::string::npos, record.find('\n', crlf + 2));
    // Stops one short of the end, since the closing EOT (0x04) would fail the test below. Bytes
    // 0x1D to 0x1F pass as escape introducers.
    for (size_t i = 0; i + 1 < record.size(); ++i) {
      uint8_t b = static_cast<uint8_t>(record[i]);
      if (i == crlf || i == crlf + 1) continue;
      EXPECT_TRUE(b >= 0x1D) << "byte " << i << " of a record is " << int(b);
    }
    char back[1100];
    int32_t n = DecodeCaptureRecord(reinterpret_cast<const uint8_t*>(record.data()), record.size(), back,
                                    sizeof(back));
    // Checked before n is used as a length: a -1 cast to size_t would ask for an enormous string.
    ASSERT_EQ(static_cast<int32_t>(line.size()), n);
    EXPECT_EQ(line, std::string(back, static_cast<size_t>(n)));
  }
}

TEST(CaptureRecordCodecTest, TheTextDoesNotShowInTheRecord) {
  // A codec that copied the line unchanged could still pass the round trip, so this looks for
  // plain fragments from the start and the middle of the line.
  std::string record = Encode("28/12/2026 14:59:00.123 <0A3F> = \x1b.01 ARROZ FEIJAO MACARRAO}\r\n");
  EXPECT_EQ(std::string::npos, record.find("FEIJAO"));
  EXPECT_EQ(std::string::npos, record.find("28/12/2026"));
}

TEST(CaptureRecordCodecTest, LengthsOutsideTheFormAreRefused) {
  uint8_t record[kCaptureRecordBufferSize];
  EXPECT_EQ(0u, EncodeCaptureRecord(record, sizeof(record), std::string(17, 'x').c_str()));
  EXPECT_EQ(0u, EncodeCaptureRecord(record, sizeof(record), std::string(512, 'x').c_str()));
  // 511 control characters without runs need two bytes each: past the longest record (a run
  // of one character packs).
  std::string controls;
  while (controls.size() < 511) controls += controls.size() % 2 == 0 ? '\x01' : '\x02';
  EXPECT_EQ(0u, EncodeCaptureRecord(record, sizeof(record), controls.c_str()));
  // As long as the refused line above, so the limit there is on the encoded size and not on the
  // line length.
  EXPECT_NE(0u, EncodeCaptureRecord(record, sizeof(record), std::string(511, '\x01').c_str()));
  // The text has 22 characters, a valid length, so only the capacity of 10 can cause the refusal.
  EXPECT_EQ(0u, EncodeCaptureRecord(record, 10, "a line of twenty chars"));
}

TEST(CaptureRecordCodecTest, DamagedRecordsDoNotDecode) {
  std::string record = Encode("28/12/2026 14:59:00.123 <0A3F> = \x1b.28}\r\n");
  char back[1100];
  std::string noBreak = record;
  noBreak.erase(noBreak.find("\r\n"), 2);
  EXPECT_EQ(-1, DecodeCaptureRecord(reinterpret_cast<const uint8_t*>(noBreak.data()), noBreak.size(), back,
                                    sizeof(back)));
  // Keeps the record through its CR LF, then leaves an escape introducer with nothing but EOT
  // after it.
  std::string cut = record.substr(0, record.find("\r\n") + 2) + std::string(1, '\x1f') + "\x04";
  EXPECT_EQ(
      -1, DecodeCaptureRecord(reinterpret_cast<const uint8_t*>(cut.data()), cut.size(), back, sizeof(back)));
  // The record is intact here; the output buffer of 5 is too small for its text.
  EXPECT_EQ(-1, DecodeCaptureRecord(reinterpret_cast<const uint8_t*>(record.data()), record.size(), back, 5));
}

TEST(CaptureRecordCodecTest, TheCheckValueCoversTheFrameUpToItsFirstBrace) {
  uint32_t offset = CaptureCheckOffset(28, 12, 2026, 14, 59, 0, 123);
  // One side gets the frame ending at the brace, the other the same frame with text behind it.
  // Equal values show that the text after the brace does not count.
  EXPECT_EQ(RecordCheckValue("\x1b.28|.+0028}", offset), CaptureCheckValue("\x1b.28|.+0028}after", offset));
  EXPECT_NE(CaptureCheckValue("\x1b.28|.+0028}", offset), CaptureCheckValue("\x1b.28|.+0029}", offset));
  // The offset follows the time stamp.
  EXPECT_NE(CaptureCheckOffset(28, 12, 2026, 14, 59, 0, 123),
            CaptureCheckOffset(28, 12, 2026, 14, 59, 1, 123));
}

}  // namespace
