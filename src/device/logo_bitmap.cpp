// Logo conversion: the BMP reader (every field bounds-checked, any depth reduced to black and
// white), the cliché logo rows with their sum and the authentication logo's column text.
#include "device/logo_bitmap.h"

#include <cstring>

#include "support/api_log.h"
#include "support/file_wrappers.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

namespace {

// Header sizes double as offsets: the bitmap header starts at byte 14, so what follows a 40-byte
// header, be it palette or channel masks, starts at byte 54.
constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;  // the old header: 16-bit width and height
constexpr uint32_t kInfoHeaderSize = 40;
// Larger files are not logos; the limit keeps a hostile size from taking the memory.
constexpr uint32_t kMaxBitmapFileBytes = 16u * 1024 * 1024;
// Largest monochrome picture built (rows of up to 8191 bytes times 512 rows, and the like).
constexpr size_t kMaxMonochromeBytes = 4u * 1024 * 1024;
// Applies to the width and to the height in either sign. The 16-bit sizes of the old header cannot
// exceed it; the 32-bit ones can, and bounding them keeps the later negation of a height from
// overflowing.
constexpr int32_t kMaxDimension = 65535;

// Compression codes of a bitmap header.
constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionRle8 = 1;
constexpr uint32_t kCompressionRle4 = 2;
constexpr uint32_t kCompressionBitFields = 3;

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Assembled byte by byte, so neither the alignment of p nor the host's byte order matters. The
// caller guarantees that the bytes are there.
uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void LogRefusedBitmap(const char* reason, const char* fileName) {
  char line[512];
  FormatText(line, sizeof line, "Logotipo: arquivo BMP inválido (%s): %350s", reason, fileName);
  WriteLogLine(line);
}

// Reads to the end in chunks rather than asking for a size first. On a read error or an oversized
// file the result is false and bytes may hold a part of the file, so callers must not use it then.
bool ReadWholeBitmapFile(const char* fileName, std::vector<uint8_t>* bytes) {
  int32_t handle = FileOpenRead(fileName);
  if (handle == -1) return false;
  bytes->clear();
  uint8_t chunk[8192];
  bool ok = true;
  for (;;) {
    int32_t n = FileRead(handle, chunk, sizeof chunk);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    // Tested before the insertion, so the vector never grows past the limit.
    if (bytes->size() + static_cast<size_t>(n) > kMaxBitmapFileBytes) {
      ok = false;
      break;
    }
    bytes->insert(bytes->end(), chunk, chunk + n);
  }
  // The loop leaves only by break, so the handle is closed after a failure as well as at the end
  // of the file.
  FileClose(handle);
  return ok;
}

// Rounds up to whole 32-bit groups: a width of 33 gives 64 / 32 * 4 = 8 bytes. One-bit BMP rows
// have the same padding, which lets LoadOneBit copy the picture in one piece.
size_t MonochromeRowBytes(int32_t width) {
  return (static_cast<size_t>(width) + 31) / 32 * 4;
}

// Prepares an all-white monochrome picture; false when it would be too large.
bool PrepareMonochrome(int32_t width, int32_t height, MonochromeBitmap* output) {
  size_t rowBytes = MonochromeRowBytes(width);
  if (width <= 0 || height <= 0 || rowBytes * static_cast<size_t>(height) > kMaxMonochromeBytes) return false;
  output->width = width;
  output->height = height;
  output->rowBytes = static_cast<int32_t>(rowBytes);
  // All bits 1 means all white, so the conversions only have to mark the dark pixels. The padding
  // bits past the width stay white too.
  output->bits.assign(rowBytes * static_cast<size_t>(height), 0xFF);
  return true;
}

// The first pixel is the high bit: x = 10 clears bit 0x20 of the row's second byte. There is no
// bounds check, so x and row must lie within the prepared picture.
void SetBlack(MonochromeBitmap* bitmap, int32_t x, int32_t row) {
  bitmap->bits[static_cast<size_t>(row) * bitmap->rowBytes + x / 8] &=
      static_cast<uint8_t>(~(0x80 >> (x % 8)));
}

// The weights add up to 1000, so the threshold is a brightness of 128: grey 127 gives 127000 and
// is dark, grey 128 gives 128000 and is light.
bool IsDark(uint32_t red, uint32_t green, uint32_t blue) {
  return red * 299 + green * 587 + blue * 114 < 128000;
}

// Value of one channel brought to 0..255 through its mask.
uint32_t Channel(uint32_t pixel, uint32_t mask) {
  // An empty mask has no lowest set bit, and the search for it below would not end.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  // The largest value the channel can hold, used for scaling. Mask 0x7C00 gives shift 10 and
  // maximum 31, so a sample of 16 becomes 16 * 255 / 31 = 131.
  uint32_t maximum = mask >> shift;
  return ((pixel & mask) >> shift) * 255 / maximum;
}

// Palette colour index -> black or white.
std::vector<bool> DarkPaletteEntries(const uint8_t* palette, uint32_t colours, uint32_t entrySize) {
  // The table has 256 entries whatever the palette's size, so an index byte can never reach
  // outside it. Indexes the palette does not define count as dark.
  std::vector<bool> dark(256, true);
  for (uint32_t i = 0; i < colours && i < 256; ++i) {
    const uint8_t* entry = palette + static_cast<size_t>(i) * entrySize;
    // Palette entries are stored blue, green, red, hence the reversed order.
    dark[i] = IsDark(entry[2], entry[1], entry[0]);
  }
  return dark;
}

// Decodes run-length coded 4- or 8-bit data into one palette index per pixel, rows bottom row
// first. Runs past a row or the picture are cut; a truncated stream leaves the rest index 0.
bool DecodeRunLength(const uint8_t* data, size_t size, int32_t width, int32_t height, bool fourBits,
                     std::vector<uint8_t>* indexes) {
  // Pixels that the stream skips by a move or an early end keep index 0, and so take the colour of
  // palette entry 0.
  indexes->assign(static_cast<size_t>(width) * height, 0);
  int32_t x = 0;
  int32_t y = 0;
  size_t i = 0;
  // x advances even when the pixel is dropped, so an overlong run is cut at the row's end and does
  // not wrap into the next row. Only an end-of-row code sets x back to 0.
  auto put = [&](uint8_t index) {
    if (x < width && y < height) (*indexes)[static_cast<size_t>(y) * width + x] = index;
    ++x;
  };
  while (i + 1 < size && y < height) {
    uint8_t count = data[i];
    uint8_t value = data[i + 1];
    i += 2;
    if (count > 0) {
      for (int k = 0; k < count; ++k) {
        // With 4 bits the value holds two indexes used in turn, high half first: count 3 with
        // value 0x3A yields 3, 10, 3.
        put(fourBits ? static_cast<uint8_t>(k % 2 == 0 ? value >> 4 : value & 0x0F) : value);
      }
      continue;
    }
    if (value == 0) {  // end of row
      x = 0;
      ++y;
    } else if (value == 1) {  // end of picture
      break;
    } else if (value == 2) {  // move
      // A code whose operands are cut off refuses the picture, whereas a stream that merely ends
      // between codes is accepted with what was drawn.
      if (i + 1 >= size) return false;
      x += data[i];
      y += data[i + 1];
      i += 2;
    } else {  // literal run of value pixels, padded to 16 bits
      // Five 4-bit pixels take 3 bytes. The test that follows covers those bytes but not the
      // padding, so a last run without its pad byte still decodes.
      size_t bytes = fourBits ? (value + 1u) / 2 : value;
      if (i + bytes > size) return false;
      for (int k = 0; k < value; ++k) {
        uint8_t byte = data[i + (fourBits ? k / 2 : k)];
        put(fourBits ? static_cast<uint8_t>(k % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte);
      }
      // Rounds up to an even count, 3 bytes to 4, because the next code starts on a 16-bit
      // boundary within the run data.
      i += (bytes + 1) / 2 * 2;
    }
  }
  return true;
}

// Bitmap fields taken from the file's headers.
struct BitmapFacts {
  int32_t width = 0;
  int32_t height = 0;  // negative: rows stored top row first
  uint16_t bitsPerPixel = 0;
  // Keeps this default with the 12-byte header, which has no compression field.
  uint32_t compression = kCompressionNone;
  uint32_t headerSize = 0;
  uint32_t pixelOffset = 0;
};

// Flips a monochrome picture upside down (for files that store the top row first).
void FlipRows(MonochromeBitmap* bitmap) {
  // Rows are swapped in pairs from the outside inwards through one spare row; the middle row of an
  // odd height stays where it is.
  std::vector<uint8_t> row(bitmap->rowBytes);
  for (int32_t top = 0, bottom = bitmap->height - 1; top < bottom; ++top, --bottom) {
    uint8_t* a = bitmap->bits.data() + static_cast<size_t>(top) * bitmap->rowBytes;
    uint8_t* b = bitmap->bits.data() + static_cast<size_t>(bottom) * bitmap->rowBytes;
    std::memcpy(row.data(), a, row.size());
    std::memcpy(a, b, row.size());
    std::memcpy(b, row.data(), row.size());
  }
}

// Returns null when the headers are usable, else the reason for the log. The order of the tests
// matters: each makes sure of the bytes or values that the next ones read.
const char* ParseHeaders(const std::vector<uint8_t>& file, BitmapFacts* facts) {
  if (file.size() < kFileHeaderSize + kCoreHeaderSize) return "arquivo curto";
  if (file[0] != 'B' || file[1] != 'M') return "assinatura";
  facts->pixelOffset = Le32(&file[10]);
  facts->headerSize = Le32(&file[14]);
  if (facts->headerSize != kCoreHeaderSize && facts->headerSize < kInfoHeaderSize) return "cabeçalho";
  // The subtraction cannot wrap, since the file is already known to hold at least 26 bytes. After
  // this test every header field read below lies inside the file.
  if (facts->headerSize > file.size() - kFileHeaderSize) return "cabeçalho";
  // The pixels must start after the headers and no later than the file's end, which keeps later
  // subtractions of this offset from the file size from wrapping.
  if (facts->pixelOffset > file.size() || facts->pixelOffset < kFileHeaderSize + facts->headerSize) {
    return "deslocamento dos pontos";
  }
  const uint8_t* header = &file[kFileHeaderSize];
  if (facts->headerSize == kCoreHeaderSize) {
    facts->width = Le16(header + 4);
    facts->height = Le16(header + 6);
    facts->bitsPerPixel = Le16(header + 10);
  } else {
    facts->width = static_cast<int32_t>(Le32(header + 4));
    facts->height = static_cast<int32_t>(Le32(header + 8));
    facts->bitsPerPixel = Le16(header + 14);
    facts->compression = Le32(header + 16);
  }
  if (facts->width <= 0 || facts->width > kMaxDimension) return "largura";
  if (facts->height == 0 || facts->height > kMaxDimension || facts->height < -kMaxDimension) return "altura";
  // Run-length data are decoded bottom row first only, so a top-down picture may only be plain or
  // have channel masks.
  if (facts->height < 0 && facts->compression != kCompressionNone &&
      facts->compression != kCompressionBitFields) {
    return "compressão";
  }
  return nullptr;
}

const char* LoadOneBit(const std::vector<uint8_t>& file, const BitmapFacts& facts, MonochromeBitmap* output) {
  if (facts.compression != kCompressionNone) return "compressão";
  int32_t rows = facts.height < 0 ? -facts.height : facts.height;
  if (!PrepareMonochrome(facts.width, rows, output)) return "tamanho";
  // The prepared size is also the stored size, as both use the same row padding. Bytes after the
  // picture are ignored.
  size_t needed = output->bits.size();
  if (file.size() - facts.pixelOffset < needed) return "arquivo truncado";
  std::memcpy(output->bits.data(), &file[facts.pixelOffset], needed);
  if (facts.height < 0) FlipRows(output);
  return nullptr;
}

// Locates the masks and palette between the headers and the pixels, checks that they fit there,
// and leaves the decoding to ConvertToMonochrome. Returns null or the reason, as ParseHeaders
// does.
const char* LoadOtherDepth(const std::vector<uint8_t>& file, const BitmapFacts& facts,
                           MonochromeBitmap* output) {
  const uint8_t* header = &file[kFileHeaderSize];
  uint32_t entrySize = facts.headerSize == kCoreHeaderSize ? 3 : 4;
  // Pictures of more than 8 bits may carry a palette for display; it is not needed here.
  uint32_t colours = facts.bitsPerPixel <= 8 ? DibColorCount(header, facts.headerSize) : 0;
  size_t paletteStart = kFileHeaderSize + facts.headerSize;
  uint32_t masks[3] = {};
  const uint32_t* maskPointer = nullptr;
  if (facts.compression == kCompressionBitFields) {
    // The masks follow a 40-byte header and are part of the longer ones.
    size_t maskStart = facts.headerSize == kInfoHeaderSize ? paletteStart : kFileHeaderSize + kInfoHeaderSize;
    // The pixel offset is known to be within the file, so ending before it also proves that the 12
    // mask bytes can be read.
    if (maskStart + 12 > facts.pixelOffset) return "máscaras";
    for (int i = 0; i < 3; ++i) masks[i] = Le32(&file[maskStart + 4 * i]);
    maskPointer = masks;
    if (facts.headerSize == kInfoHeaderSize) paletteStart += 12;
    colours = 0;
  }
  // The count may come straight from the file, so it is bounded before it is used to size the
  // palette.
  if (colours > 256) return "paleta";
  if (paletteStart + static_cast<size_t>(colours) * entrySize > facts.pixelOffset) return "paleta";
  const uint8_t* palette = colours > 0 ? &file[paletteStart] : nullptr;
  if (!ConvertToMonochrome(facts.width, facts.height, facts.compression, facts.bitsPerPixel,
                           &file[facts.pixelOffset], file.size() - facts.pixelOffset, palette, colours,
                           entrySize, maskPointer, output)) {
    return "pontos";
  }
  return nullptr;
}

}  // namespace

uint32_t DibColorCount(const uint8_t* header, size_t headerSize) {
  if (header == nullptr || headerSize < kCoreHeaderSize) return 0;
  uint32_t size = Le32(header);
  uint16_t bitsPerPixel = 0;
  if (size == kCoreHeaderSize) {
    bitsPerPixel = Le16(header + 10);
  } else {
    if (headerSize < kInfoHeaderSize) return 0;
    // A count stated in the header wins over the one implied by the depth and is returned
    // unbounded; the caller has to limit it, as LoadOtherDepth does at 256.
    uint32_t stated = Le32(header + 32);
    if (stated != 0) return stated;
    bitsPerPixel = Le16(header + 14);
  }
  switch (bitsPerPixel) {
    case 1:
      return 2;
    case 4:
      return 16;
    case 8:
      return 256;
    default:
      return 0;
  }
}

uint32_t DibPaletteSize(const uint8_t* header, size_t headerSize) {
  if (header == nullptr || headerSize < kCoreHeaderSize) return 0;
  uint32_t entrySize = Le32(header) == kCoreHeaderSize ? 3 : 4;
  return DibColorCount(header, headerSize) * entrySize;
}

bool ConvertToMonochrome(int32_t width, int32_t height, uint32_t compression, uint16_t bitsPerPixel,
                         const uint8_t* pixels, size_t pixelBytes, const uint8_t* palette,
                         uint32_t paletteColours, uint32_t paletteEntrySize, const uint32_t* masks,
                         MonochromeBitmap* output) {
  bool topDown = height < 0;
  int32_t rows = topDown ? -height : height;
  // The picture is prepared before the format is checked, so after a false result output may hold
  // a blank or partly filled picture.
  if (pixels == nullptr || !PrepareMonochrome(width, rows, output)) return false;
  if (palette == nullptr) paletteColours = 0;
  if (paletteEntrySize < 3) paletteEntrySize = 4;

  bool paletted = bitsPerPixel == 4 || bitsPerPixel == 8;
  std::vector<bool> dark;
  if (paletted) {
    if (paletteColours == 0) {
      // Without a palette the indexes are taken as an even grey ramp from black to white.
      std::vector<uint8_t> ramp;
      // For 4 bits, index 7 becomes level 7 * 255 / 15 = 119 and is dark, while index 8 becomes
      // 136 and is light.
      uint32_t count = bitsPerPixel == 8 ? 256 : 16;
      for (uint32_t i = 0; i < count; ++i) {
        uint8_t level = static_cast<uint8_t>(i * 255 / (count - 1));
        ramp.insert(ramp.end(), {level, level, level, 0});
      }
      dark = DarkPaletteEntries(ramp.data(), count, 4);
    } else {
      dark = DarkPaletteEntries(palette, paletteColours, paletteEntrySize);
    }
  }

  // The output is bottom row first, so row 0 of a top-down file goes to row rows - 1.
  auto markRow = [&](int32_t fileRow) { return topDown ? rows - 1 - fileRow : fileRow; };

  if (compression == kCompressionRle8 || compression == kCompressionRle4) {
    bool fourBits = compression == kCompressionRle4;
    // The run-length kind must match the depth, since the decoded indexes are looked up in the
    // table built for that depth.
    if (topDown || bitsPerPixel != (fourBits ? 4 : 8)) return false;
    std::vector<uint8_t> indexes;
    if (!DecodeRunLength(pixels, pixelBytes, width, rows, fourBits, &indexes)) return false;
    for (int32_t y = 0; y < rows; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        if (dark[indexes[static_cast<size_t>(y) * width + x]]) SetBlack(output, x, y);
      }
    }
    return true;
  }

  uint32_t defaultMasks16[3] = {0x7C00, 0x03E0, 0x001F};
  uint32_t defaultMasks32[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
  if (compression == kCompressionBitFields) {
    if ((bitsPerPixel != 16 && bitsPerPixel != 32) || masks == nullptr) return false;
  } else if (compression != kCompressionNone) {
    return false;
  } else {
    masks = bitsPerPixel == 16 ? defaultMasks16 : defaultMasks32;
  }
  if (!paletted && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) return false;

  // Rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits, stored in 16 bytes. Width and
  // depth are known to be positive here, so the stride is never 0 in the division below.
  size_t stride = (static_cast<size_t>(width) * bitsPerPixel + 31) / 32 * 4;
  // Dividing instead of multiplying rows by stride avoids an overflow; data beyond the last row
  // are allowed.
  if (pixelBytes / stride < static_cast<size_t>(rows)) return false;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * stride;
    int32_t target = markRow(y);
    for (int32_t x = 0; x < width; ++x) {
      bool black = false;
      switch (bitsPerPixel) {
        case 4:
          black = dark[(x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 0x0F];
          break;
        case 8:
          black = dark[row[x]];
          break;
        case 16: {
          uint32_t pixel = Le16(row + 2 * x);
          black = IsDark(Channel(pixel, masks[0]), Channel(pixel, masks[1]), Channel(pixel, masks[2]));
          break;
        }
        case 24:
          black = IsDark(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
          break;
        default: {
          uint32_t pixel = Le32(row + 4 * x);
          black = IsDark(Channel(pixel, masks[0]), Channel(pixel, masks[1]), Channel(pixel, masks[2]));
          break;
        }
      }
      if (black) SetBlack(output, x, target);
    }
  }
  return true;
}

bool LoadMonochromeBitmap(const char* fileName, MonochromeBitmap* output) {
  // A missing name is refused without a log line; later failures are logged.
  if (fileName == nullptr || fileName[0] == '\0' || output == nullptr) return false;
  std::vector<uint8_t> file;
  if (!ReadWholeBitmapFile(fileName, &file)) {
    LogRefusedBitmap("leitura", fileName);
    return false;
  }
  BitmapFacts facts;
  const char* fault = ParseHeaders(file, &facts);
  if (fault == nullptr) {
    fault = facts.bitsPerPixel == 1 ? LoadOneBit(file, facts, output) : LoadOtherDepth(file, facts, output);
  }
  // The conversion may have left a partial picture, so output is emptied before the failure is
  // reported.
  if (fault != nullptr) {
    *output = MonochromeBitmap();
    LogRefusedBitmap(fault, fileName);
    return false;
  }
  return true;
}

// ---- ClicheLogo

void ClicheLogo::Clear() {
  std::memset(area_.rows, 0, sizeof area_.rows);
  area_.width = 0;
  area_.rowCount = 0;
  area_.checksum = 0;
}

int32_t ClicheLogo::ByteCount() const {
  // A record can come from a caller with any sizes in it, so they are checked before use. The
  // largest logo gives 30 * 192 = 5760 bytes.
  if (area_.width > kMaxWidth || area_.rowCount > kMaxHeight) return 0;
  return (area_.width + 7) / 8 * area_.rowCount;
}

int32_t ClicheLogo::Checksum(const UserLogoArea& area) {
  // The limits also keep the loops inside the rows array. Only the bytes the width uses are added:
  // 12 dots take 2 bytes a row, and whatever follows them does not count.
  if (area.width > kMaxWidth || area.rowCount > kMaxHeight) return -1;
  int32_t used = (area.width + 7) / 8;
  uint32_t sum = 0;
  for (int32_t row = 0; row < area.rowCount; ++row) {
    for (int32_t i = 0; i < used; ++i) sum += area.rows[row][i];
  }
  return static_cast<int32_t>(sum & 0xFFFF);
}

bool ClicheLogo::FromBitmap(const MonochromeBitmap& bitmap) {
  Clear();
  area_.width = static_cast<uint16_t>(bitmap.width);
  area_.rowCount = static_cast<uint16_t>(bitmap.height);
  if (bitmap.rowBytes <= 0 || bitmap.rowBytes >= kMaxRowBytes) return false;
  // Larger pictures are cropped, not scaled. Columns are kept from the left, and rows from the
  // bottom, because the copy starts at bitmap row 0.
  int32_t width = bitmap.width < kMaxWidth ? bitmap.width : kMaxWidth;
  int32_t height = bitmap.height < kMaxHeight ? bitmap.height : kMaxHeight;
  int32_t used = (width + 7) / 8;
  if (width < 0 || height < 0 || used > bitmap.rowBytes ||
      bitmap.bits.size() < static_cast<size_t>(bitmap.rowBytes) * height) {
    Clear();
    return false;
  }
  area_.width = static_cast<uint16_t>(width);
  area_.rowCount = static_cast<uint16_t>(height);
  // Bitmap row 0 is the bottom of the picture: the logo holds the picture top row first.
  for (int32_t k = 0; k < height; ++k) {
    const uint8_t* source = bitmap.Row(k);
    uint8_t* target = area_.rows[height - 1 - k];
    // Inverted because the bitmap has 1 for white while the logo has 1 for a black dot.
    for (int32_t i = 0; i < used; ++i) target[i] = static_cast<uint8_t>(~source[i]);
  }
  // Computed last, since the sum depends on the width, row count and rows stored above.
  area_.checksum = static_cast<uint16_t>(Checksum());
  return true;
}

bool ClicheLogo::LoadFile(const char* fileName) {
  // A local copy is needed because the name may come from the header itself, which is cleared
  // before the name is written back. If the load fails, the record is left as it was.
  char name[sizeof area_.header];
  const char* source =
      (fileName != nullptr && fileName[0] != '\0') ? fileName : reinterpret_cast<char*>(area_.header);
  CopyBounded(name, source, static_cast<int32_t>(sizeof name) - 1);
  MonochromeBitmap bitmap;
  if (!LoadMonochromeBitmap(name, &bitmap)) return false;
  FromBitmap(bitmap);
  std::memset(area_.header, 0, sizeof area_.header);
  std::memcpy(area_.header, name, std::strlen(name));
  return true;
}

// ---- AuthenticationLogo

AuthenticationLogo::AuthenticationLogo(AuthenticationLogoRecord& record)
    : fileName_(record.fileName),
      fileNameSize_(sizeof record.fileName),
      columns_(record.columns),
      columnsSize_(sizeof record.columns) {}

// Only pointers into the caller's storage are kept, so it must outlive this object. The sizes are
// stored with them because the two layouts need not have equal fields.
AuthenticationLogo::AuthenticationLogo(ParameterBlock& parameters)
    : fileName_(reinterpret_cast<char*>(parameters.reserved)),
      fileNameSize_(sizeof parameters.reserved),
      columns_(parameters.authenticationLogo),
      columnsSize_(sizeof parameters.authenticationLogo) {}

void AuthenticationLogo::Clear() {
  std::memset(fileName_, 0, fileNameSize_);
  std::memset(columns_, 0, columnsSize_);
}

bool AuthenticationLogo::FromBitmap(const MonochromeBitmap& bitmap) {
  Clear();
  if (bitmap.rowBytes <= 0 || bitmap.rowBytes >= kMaxRowBytes) return false;
  if (bitmap.height <= 0 || bitmap.height >= kMaxHeight) return false;
  int32_t width = bitmap.width < kMaxColumns ? bitmap.width : kMaxColumns;
  if (width < 0 || (width + 7) / 8 > bitmap.rowBytes ||
      bitmap.bits.size() < static_cast<size_t>(bitmap.rowBytes) * bitmap.height) {
    return false;
  }
  int32_t rows = bitmap.height < 8 ? bitmap.height : 8;
  size_t out = 0;
  // Each column takes two digits, and the strict comparison keeps one byte free for the closing
  // NUL. Wider pictures lose their right-hand columns.
  for (int32_t x = 0; x < width && out + 2 < columnsSize_; ++x) {
    uint8_t column = 0;
    for (int32_t r = 0; r < rows; ++r) {
      // Picture row r from the top is bitmap row height - 1 - r; a bit 0 is black.
      const uint8_t* row = bitmap.Row(bitmap.height - 1 - r);
      // The top dot is the high bit: black dots in the first and third rows give 0xA0, written as
      // "A0". With fewer than eight rows the low bits stay 0.
      if ((row[x / 8] & (0x80 >> (x % 8))) == 0) column |= static_cast<uint8_t>(0x80 >> r);
    }
    columns_[out++] = kHexDigits[column >> 4];
    columns_[out++] = kHexDigits[column & 0x0F];
  }
  columns_[out] = '\0';
  return true;
}

bool AuthenticationLogo::LoadFile(const char* fileName) {
  char name[512];
  const char* source = (fileName != nullptr && fileName[0] != '\0') ? fileName : fileName_;
  CopyBounded(name, source, static_cast<int32_t>(sizeof name) - 1);
  MonochromeBitmap bitmap;
  if (!LoadMonochromeBitmap(name, &bitmap)) return false;
  // This call clears the stored name as well, even when it refuses the picture, so the name is
  // written back from the local copy afterwards.
  FromBitmap(bitmap);
  CopyBounded(fileName_, name, static_cast<int32_t>(fileNameSize_) - 1);
  return true;
}
