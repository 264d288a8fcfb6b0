// Tests of the logo conversion: BMP files of every depth into the cliché and authentication
// logos, the size rules, and malformed files that must be refused without harm.
#include "device/logo_bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/api_log.h"
#include "testlib/temp_root.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A BMP file: the 14-byte file header, a 40-byte header, the palette (and masks), the pixel
// rows exactly as given.
std::string Bmp(int32_t width, int32_t height, uint16_t bitsPerPixel, const Bytes& palette,
                const Bytes& pixels, uint32_t compression = 0, uint32_t colours = 0) {
  Bytes b = {'B', 'M'};
  Put32(b, static_cast<uint32_t>(54 + palette.size() + pixels.size()));
  Put32(b, 0);
  Put32(b, static_cast<uint32_t>(54 + palette.size()));
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(width));
  Put32(b, static_cast<uint32_t>(height));
  Put16(b, 1);
  Put16(b, bitsPerPixel);
  Put32(b, compression);
  Put32(b, static_cast<uint32_t>(pixels.size()));
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, colours);
  Put32(b, 0);
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  return std::string(b.begin(), b.end());
}

const Bytes kBlackWhitePalette = {0, 0, 0, 0, 255, 255, 255, 0};
const Bytes kWhiteBlackPalette = {255, 255, 255, 0, 0, 0, 0, 0};

// One-bit rows (bottom row first in the file), each padded to 4 bytes.
Bytes OneBitRows(int32_t rowBytes, int32_t rows, uint8_t fill) {
  return Bytes(static_cast<size_t>(rowBytes) * rows, fill);
}

class LogoBitmapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetApiLogForTests();
    std::memset(area.get(), 0, sizeof(UserLogoArea));
    std::memset(&record, 0, sizeof record);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = root.Path(name);
    EXPECT_TRUE(testlib::WriteWholeFile(path, bytes));
    return path;
  }
  std::string Trail() const { return LogTrail; }

  testlib::TempRoot root;
  std::unique_ptr<UserLogoArea> area{new UserLogoArea};
  AuthenticationLogoRecord record;
};

TEST_F(LogoBitmapTest, AuthenticationLogoOfSixteenBySixteenHalves) {
  // Each row: 8 black pixels (bits 0), 8 white (bits 1), padding.
  Bytes rows;
  for (int r = 0; r < 8; ++r) rows.insert(rows.end(), {0x00, 0xFF, 0x00, 0x00});
  std::string path = Write("auth.bmp", Bmp(16, 8, 1, kBlackWhitePalette, rows));
  AuthenticationLogo logo(record);
  ASSERT_TRUE(logo.LoadFile(path.c_str()));
  EXPECT_STREQ("FFFFFFFFFFFFFFFF0000000000000000", record.columns);
  EXPECT_EQ(path, std::string(record.fileName));
}

TEST_F(LogoBitmapTest, AuthenticationLogoRowsAndColumnLimits) {
  // 10 x 3 all black: only bits 7, 6 and 5 of each column.
  std::string small = Write("small.bmp", Bmp(10, 3, 1, kBlackWhitePalette, OneBitRows(4, 3, 0x00)));
  AuthenticationLogo logo(record);
  ASSERT_TRUE(logo.LoadFile(small.c_str()));
  EXPECT_STREQ("E0E0E0E0E0E0E0E0E0E0", record.columns);

  // 100 columns are cut to 80; twelve rows give the top eight. The top row (last in the file)
  // is white, so bit 7 stays clear.
  Bytes rows = OneBitRows(16, 12, 0x00);
  std::memset(&rows[11 * 16], 0xFF, 16);
  std::string wide = Write("wide.bmp", Bmp(100, 12, 1, kBlackWhitePalette, rows));
  ASSERT_TRUE(logo.LoadFile(wide.c_str()));
  EXPECT_EQ(160u, std::strlen(record.columns));
  std::string expected;
  for (int i = 0; i < 80; ++i) expected += "7F";
  EXPECT_EQ(expected, record.columns);

  // 200 rows or more are refused: the record is left empty, the load still succeeds.
  std::string tall = Write("tall.bmp", Bmp(8, 200, 1, kBlackWhitePalette, OneBitRows(4, 200, 0x00)));
  ASSERT_TRUE(logo.LoadFile(tall.c_str()));
  EXPECT_STREQ("", record.columns);
}

TEST_F(LogoBitmapTest, AuthenticationLogoOverTheParameterSet) {
  std::unique_ptr<ParameterSet> set(new ParameterSet());
  std::string path = Write("a.bmp", Bmp(8, 1, 1, kBlackWhitePalette, {0x0F, 0, 0, 0}));
  AuthenticationLogo logo(*set);
  ASSERT_TRUE(logo.LoadFile(path.c_str()));
  EXPECT_STREQ("8080808000000000", set->authenticationLogo);
  // The name goes to the block before the text; a reload without a name finds it.
  EXPECT_EQ(path, std::string(reinterpret_cast<const char*>(set->reserved)));
  std::memset(set->authenticationLogo, 0, sizeof set->authenticationLogo);
  ASSERT_TRUE(AuthenticationLogo(*set).LoadFile(nullptr));
  EXPECT_STREQ("8080808000000000", set->authenticationLogo);
}

TEST_F(LogoBitmapTest, ClicheLogoFullSizeTopRowFirst) {
  // 240 x 192: the top row (the file's last) black, every other row white.
  Bytes rows = OneBitRows(32, 192, 0xFF);
  std::memset(&rows[191 * 32], 0x00, 32);
  std::string path = Write("full.bmp", Bmp(240, 192, 1, kBlackWhitePalette, rows));
  ClicheLogo logo(*area);
  ASSERT_TRUE(logo.LoadFile(path.c_str()));
  EXPECT_EQ(240, +area->width);
  EXPECT_EQ(192, +area->rowCount);
  for (int i = 0; i < 30; ++i) ASSERT_EQ(0xFF, +area->rows[0][i]) << i;
  for (int r = 1; r < 192; ++r) ASSERT_EQ(0x00, +area->rows[r][0]) << r;
  EXPECT_EQ(30 * 255, +area->checksum);
  EXPECT_EQ(30 * 192, logo.ByteCount());
  EXPECT_EQ(30 * 255, logo.Checksum());
  EXPECT_EQ(path, std::string(reinterpret_cast<const char*>(area->header)));
}

TEST_F(LogoBitmapTest, ClicheLogoCutToItsLimits) {
  ClicheLogo logo(*area);
  // 300 dots a row: 40-byte rows, cut to 240 dots (30 bytes).
  std::string wide = Write("wide.bmp", Bmp(300, 100, 1, kBlackWhitePalette, OneBitRows(40, 100, 0x00)));
  ASSERT_TRUE(logo.LoadFile(wide.c_str()));
  EXPECT_EQ(240, +area->width);
  EXPECT_EQ(100, +area->rowCount);
  EXPECT_EQ(0xFF, +area->rows[99][29]);
  EXPECT_EQ(100 * 30 * 255 % 65536, +area->checksum);

  // 250 rows keep the bottom 192: the bottom row black lands in row 191; the top row, black
  // too, is dropped.
  Bytes rows = OneBitRows(16, 250, 0xFF);
  std::memset(&rows[0], 0x00, 16);
  std::memset(&rows[249 * 16], 0x00, 16);
  std::string tall = Write("tall.bmp", Bmp(100, 250, 1, kBlackWhitePalette, rows));
  ASSERT_TRUE(logo.LoadFile(tall.c_str()));
  EXPECT_EQ(100, +area->width);
  EXPECT_EQ(192, +area->rowCount);
  EXPECT_EQ(0xFF, +area->rows[191][0]);
  EXPECT_EQ(0xFF, +area->rows[191][12]);
  EXPECT_EQ(0x00, +area->rows[0][0]);
  EXPECT_EQ(13 * 255, +area->checksum);
}

TEST_F(LogoBitmapTest, ClicheLogoRefusesRowsOfThreeHundredBytes) {
  // 2400 dots: 300-byte rows. The logo stays empty with the picture's size; the load succeeds.
  area->rows[5][5] = 0x55;
  std::string path = Write("huge.bmp", Bmp(2400, 2, 1, kBlackWhitePalette, OneBitRows(300, 2, 0x00)));
  ClicheLogo logo(*area);
  ASSERT_TRUE(logo.LoadFile(path.c_str()));
  EXPECT_EQ(2400, +area->width);
  EXPECT_EQ(2, +area->rowCount);
  EXPECT_EQ(0, +area->checksum);
  EXPECT_EQ(0, +area->rows[5][5]);
  EXPECT_EQ(0, logo.ByteCount());
  EXPECT_EQ(-1, logo.Checksum());
}

TEST_F(LogoBitmapTest, OneBitPaletteIsNotConsulted) {
  // White at index 0: bits 0 still print as dots.
  std::string path = Write("inv.bmp", Bmp(8, 1, 1, kWhiteBlackPalette, {0x0F, 0, 0, 0}));
  ClicheLogo logo(*area);
  ASSERT_TRUE(logo.LoadFile(path.c_str()));
  EXPECT_EQ(0xF0, +area->rows[0][0]);
}

TEST_F(LogoBitmapTest, ReloadWithoutANameUsesTheStoredOne) {
  std::string path = Write("re.bmp", Bmp(8, 1, 1, kBlackWhitePalette, {0x00, 0, 0, 0}));
  ClicheLogo logo(*area);
  ASSERT_TRUE(logo.LoadFile(path.c_str()));
  logo.Clear();
  EXPECT_EQ(0, +area->width);
  ASSERT_TRUE(logo.LoadFile(nullptr));
  EXPECT_EQ(8, +area->width);
  EXPECT_EQ(0xFF, +area->rows[0][0]);
  // Nothing stored and no name: no file to load.
  std::memset(area.get(), 0, sizeof(UserLogoArea));
  EXPECT_FALSE(logo.LoadFile(""));
}

TEST_F(LogoBitmapTest, TopDownFileIsTurnedTheRightWayUp) {
  // A negative height stores the top row first: row 0 of the file is the top.
  std::string path = Write("td.bmp", Bmp(8, -2, 1, kBlackWhitePalette, {0x00, 0, 0, 0, 0xFF, 0, 0, 0}));
  ClicheLogo logo(*area);
  ASSERT_TRUE(logo.LoadFile(path.c_str()));
  EXPECT_EQ(2, +area->rowCount);
  EXPECT_EQ(0xFF, +area->rows[0][0]);
  EXPECT_EQ(0x00, +area->rows[1][0]);
}

// 16 x 8 pictures whose left half is dark and right half light, in every other depth.
struct DepthCase {
  const char* name;
  uint16_t bits;
  uint32_t compression;
  Bytes palette;  // palette or masks, as stored between the header and the pixels
  Bytes pixels;   // every row as stored, or the whole run-length stream
};

Bytes Repeat(const Bytes& part, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Join(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

TEST_F(LogoBitmapTest, OtherDepthsReducedToBlackAndWhite) {
  const Bytes grey = {0x40, 0x40, 0x40, 0, 0xC0, 0xC0, 0xC0, 0};  // dark grey, light grey
  const Bytes masks565 = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
  Bytes rle;
  for (int r = 0; r < 8; ++r) rle.insert(rle.end(), {8, 0, 8, 1, 0, 0});
  rle.insert(rle.end(), {0, 1});
  const DepthCase cases[] = {
      {"4 bits", 4, 0, grey, Repeat({0x00, 0x00, 0x00, 0x00, 0x11, 0x11, 0x11, 0x11}, 8)},
      {"8 bits", 8, 0, grey, Repeat(Join(Bytes(8, 0), Bytes(8, 1)), 8)},
      {"16 bits 555", 16, 0, {}, Repeat(Join(Repeat({0x00, 0x00}, 8), Repeat({0xFF, 0x7F}, 8)), 8)},
      {"24 bits", 24, 0, {}, Repeat(Join(Repeat({0x10, 0x20, 0x30}, 8), Repeat({0xE0, 0xF0, 0xFF}, 8)), 8)},
      {"32 bits", 32, 0, {}, Repeat(Join(Repeat({0, 0, 0, 0}, 8), Repeat({0xFF, 0xFF, 0xFF, 0}, 8)), 8)},
      {"16 bits 565 masks", 16, 3, masks565,
       Repeat(Join(Repeat({0x00, 0x00}, 8), Repeat({0xFF, 0xFF}, 8)), 8)},
      {"8 bits run-length", 8, 1, grey, rle},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t colours = c.palette.size() == 8 ? 2 : 0;
    std::string path = Write("depth.bmp", Bmp(16, 8, c.bits, c.palette, c.pixels, c.compression, colours));
    std::memset(&record, 0, sizeof record);
    AuthenticationLogo logo(record);
    ASSERT_TRUE(logo.LoadFile(path.c_str()));
    EXPECT_STREQ("FFFFFFFFFFFFFFFF0000000000000000", record.columns);
  }
}

TEST_F(LogoBitmapTest, MalformedFilesAreRefusedWithALogLine) {
  std::string good = Bmp(16, 8, 1, kBlackWhitePalette, OneBitRows(4, 8, 0x00));
  std::string truncated = good.substr(0, good.size() - 5);
  std::string notBmp = good;
  notBmp[0] = 'X';
  std::string farOffset = good;
  farOffset[10] = static_cast<char>(0xF0);
  farOffset[11] = 0x7F;
  std::string hugeHeader = good;
  hugeHeader[14] = static_cast<char>(0xF8);
  hugeHeader[15] = hugeHeader[16] = hugeHeader[17] = static_cast<char>(0xFF);
  std::string shortPalette = Bmp(16, 8, 8, {0, 0, 0, 0}, Bytes(128, 0), 0, 256);
  std::string rleOverrun = Bmp(16, 8, 8, kBlackWhitePalette, {0, 5, 1, 2}, 1, 2);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"header only", good.substr(0, 20)},
      {"truncated pixels", truncated},
      {"not a bitmap", notBmp},
      {"pixel offset past the end", farOffset},
      {"header size past the end", hugeHeader},
      {"zero width", Bmp(0, 8, 1, kBlackWhitePalette, OneBitRows(4, 8, 0))},
      {"zero height", Bmp(16, 0, 1, kBlackWhitePalette, {})},
      {"width beyond any logo", Bmp(100000, 1, 1, kBlackWhitePalette, Bytes(12500, 0))},
      {"palette larger than its room", shortPalette},
      {"unknown depth", Bmp(16, 8, 7, {}, Bytes(200, 0))},
      {"24 bits short", Bmp(16, 8, 24, {}, Bytes(100, 0))},
      {"run-length stream cut short", rleOverrun},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetApiLogForTests();
    std::string path = Write("bad.bmp", c.bytes);
    area->width = 7;
    ClicheLogo logo(*area);
    EXPECT_FALSE(logo.LoadFile(path.c_str()));
    EXPECT_EQ(7, +area->width);  // a file that does not load leaves the logo as it was
    EXPECT_NE(std::string::npos, Trail().find("BMP inválido")) << Trail();
    AuthenticationLogo auth(record);
    EXPECT_FALSE(auth.LoadFile(path.c_str()));
  }
  EXPECT_FALSE(ClicheLogo(*area).LoadFile(root.Path("missing.bmp").c_str()));
}

TEST(DibHeaderTest, ColourCountAndPaletteSize) {
  struct Case {
    uint32_t headerSize;
    uint16_t bits;
    uint32_t stated;
    uint32_t colours;
    uint32_t paletteBytes;
  } cases[] = {
      {40, 1, 0, 2, 8},    {40, 4, 0, 16, 64}, {40, 8, 0, 256, 1024}, {40, 24, 0, 0, 0},
      {40, 8, 17, 17, 68}, {12, 1, 0, 2, 6},   {12, 8, 0, 256, 768},  {124, 4, 3, 3, 12},
  };
  for (const Case& c : cases) {
    uint8_t header[124] = {};
    header[0] = static_cast<uint8_t>(c.headerSize);
    if (c.headerSize == 12) {
      header[10] = static_cast<uint8_t>(c.bits);
    } else {
      header[14] = static_cast<uint8_t>(c.bits);
      header[32] = static_cast<uint8_t>(c.stated);
    }
    EXPECT_EQ(c.colours, DibColorCount(header, c.headerSize)) << c.headerSize << " " << c.bits;
    EXPECT_EQ(c.paletteBytes, DibPaletteSize(header, c.headerSize)) << c.headerSize << " " << c.bits;
  }
}

}  // namespace
