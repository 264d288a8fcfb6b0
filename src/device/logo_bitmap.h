// Logo conversion: BMP files turned into the cliché logo (rows of dot bytes with a 16-bit sum)
// and the authentication logo (a hexadecimal text, one pair of digits per dot column).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "records/parameter_set.h"

// A picture of one bit per pixel, rows bottom row first as a BMP file stores them, each row
// padded to a multiple of 32 bits; a bit 1 is white and 0 black, the first pixel the high bit.
struct MonochromeBitmap {
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowBytes = 0;
  std::vector<uint8_t> bits;  // height rows of rowBytes bytes

  // Row k from the bottom of the picture (k below height).
  const uint8_t* Row(int32_t k) const { return bits.data() + static_cast<size_t>(k) * rowBytes; }
};

// Palette colours of a device-independent bitmap header: its stated count when non-zero, else
// 2, 16 or 256 for 1, 4 or 8 bits per pixel and 0 for more. headerSize bytes are readable.
uint32_t DibColorCount(const uint8_t* header, size_t headerSize);
// The palette's size in bytes: 3 a colour for the old 12-byte header, 4 for the others.
uint32_t DibPaletteSize(const uint8_t* header, size_t headerSize);

// Reads a BMP file into a monochrome bitmap. One-bit files are taken as stored (the palette is
// not looked at: a bit 0 is black); other depths are reduced to black and white. False, with a
// line in the system log, when the file cannot be opened or is not a well-formed bitmap.
bool LoadMonochromeBitmap(const char* fileName, MonochromeBitmap* output);

// Converts a picture of any supported depth (4, 8, 16, 24 or 32 bits per pixel; 4 and 8 with
// their palette, optionally run-length coded; 16 and 32 with their channel masks) to a
// monochrome bitmap of the same size: dark pixels black, light ones white. pixels holds the
// picture as the file stores it (pixelBytes bytes); palette holds paletteColours entries of
// paletteEntrySize bytes (blue, green, red); masks the three channel masks, null for the
// defaults. False when the data do not describe a picture of that size.
bool ConvertToMonochrome(int32_t width, int32_t height, uint32_t compression, uint16_t bitsPerPixel,
                         const uint8_t* pixels, size_t pixelBytes, const uint8_t* palette,
                         uint32_t paletteColours, uint32_t paletteEntrySize, const uint32_t* masks,
                         MonochromeBitmap* output);

// The cliché logo over a user logo area of a parameter set (or a caller's record of the same
// layout): its 512-byte header holds the name of the bitmap file the logo came from.
class ClicheLogo {
 public:
  static constexpr int32_t kMaxWidth = 240;
  static constexpr int32_t kMaxHeight = 192;
  static constexpr int32_t kMaxRowBytes = 300;  // a bitmap row of this length or more is refused

  explicit ClicheLogo(UserLogoArea& area) : area_(area) {}

  // Loads the file (null or empty: the name stored in the record) and converts it; the name is
  // stored. False only when the file does not load as a bitmap; a picture refused by the size
  // rules leaves the logo empty and gives true.
  bool LoadFile(const char* fileName);
  // Fills the logo from the bitmap, top row first; false when the bitmap is refused.
  bool FromBitmap(const MonochromeBitmap& bitmap);
  // Clears the dot rows, width, height and check sum (not the name).
  void Clear();
  // (width + 7) / 8 x height, or 0 beyond 240 by 192.
  int32_t ByteCount() const;
  // Sum modulo 65536 of the used bytes of every row; -1 beyond the limits, 0 for no rows.
  int32_t Checksum() const { return Checksum(area_); }
  static int32_t Checksum(const UserLogoArea& area);

  UserLogoArea& Area() { return area_; }

 private:
  UserLogoArea& area_;
};

// The record that the facade's callers hand in for an authentication logo.
#pragma pack(push, 1)
struct AuthenticationLogoRecord {
  char fileName[512];
  char columns[200];  // at most 80 columns as two upper-case hexadecimal digits, and a NUL
};
#pragma pack(pop)
static_assert(sizeof(AuthenticationLogoRecord) == 712, "AuthenticationLogoRecord layout");

// The authentication logo: up to 80 dot columns of 8 dots, kept as hexadecimal text. It works on
// a caller's record or on a parameter set, whose reserved block after the user logo holds the
// name and whose authenticationLogo field the text.
class AuthenticationLogo {
 public:
  static constexpr int32_t kMaxColumns = 80;
  static constexpr int32_t kMaxRowBytes = 300;
  static constexpr int32_t kMaxHeight = 200;  // a picture of this many rows or more is refused

  explicit AuthenticationLogo(AuthenticationLogoRecord& record);
  explicit AuthenticationLogo(ParameterBlock& parameters);

  // As ClicheLogo::LoadFile.
  bool LoadFile(const char* fileName);
  // Fills the column text from the top eight rows; false when the bitmap is refused.
  bool FromBitmap(const MonochromeBitmap& bitmap);
  // Clears the whole record, name included.
  void Clear();

  const char* Columns() const { return columns_; }
  const char* FileName() const { return fileName_; }

 private:
  char* fileName_;
  size_t fileNameSize_;
  char* columns_;
  size_t columnsSize_;
};
