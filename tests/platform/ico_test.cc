/*
 * Checks writing and reading of icon files and the drawing of the program's own icon. Images are
 * written and read back, compared byte for byte, and the written bytes are also patched at fixed
 * offsets to imitate foreign or damaged files. An entry in another pixel format is skipped, while
 * a broken structure, or a file with no usable entry, raises IcoError. PNG entries come back still
 * packed, so the test unpacks them itself.
 */
#include "platform/ico.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/files.h"
#include "platform/icon_drawing.h"

namespace zelpan::platform {
namespace {

// Colour is kept even where alpha is 0: at x=1, y=2 the pixel is 7, 10, 3 with alpha 0. An exact
// comparison therefore also catches a writer that drops the colour of transparent pixels. Values
// over 255 wrap in the casts.
RgbaImage pattern(int side) {
  RgbaImage image{side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side * 4)};
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * side + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 7);
      p[1] = static_cast<std::uint8_t>(y * 5);
      p[2] = static_cast<std::uint8_t>(x ^ y);
      p[3] = (x + y) % 3 == 0 ? 0 : static_cast<std::uint8_t>(128 + x);  // transparent, partial and opaque
    }
  }
  return image;
}

std::uint32_t be32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  // The cast to an unsigned byte matters: where char is signed, a byte of 0x80 or more would
  // otherwise set all the higher bits.
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(s[at + i]);
  return v;
}

// The pixels of a PNG that encode_png wrote (one IDAT, filter 0 on every row).
std::vector<std::uint8_t> png_pixels(const std::string& png, int side) {
  std::size_t at = 8;
  std::string idat;
  while (at + 8 <= png.size()) {
    const std::uint32_t len = be32(png, at);
    if (png.compare(at + 4, 4, "IDAT") == 0) idat += png.substr(at + 8, len);
    // Each chunk is its data plus 12 bytes: length, type and checksum, four each. The walk starts
    // at 8, behind the PNG signature.
    at += 12 + len;
  }
  // Each row has one filter byte ahead of its pixels, so a side of 256 unpacks to 256 * 1025 =
  // 262400 bytes. Filter 0 means the pixels are stored as they are and can be copied directly.
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(side) * (side * 4 + 1));
  uLongf raw_len = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &raw_len, reinterpret_cast<const Bytef*>(idat.data()), idat.size()), Z_OK);
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < side; ++y) {
    const std::uint8_t* row = raw.data() + static_cast<std::size_t>(y) * (side * 4 + 1);
    EXPECT_EQ(row[0], 0);
    pixels.insert(pixels.end(), row + 1, row + 1 + side * 4);
  }
  return pixels;
}

// Overwrites two bytes in place, lowest first, so the file keeps its length and other offsets stay
// valid.
void put16(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& s, std::size_t at, std::uint32_t v) {
  put16(s, at, v & 0xFFFF);
  put16(s, at + 2, v >> 16);
}

TEST(IcoTest, WrittenEntriesReadBackExactly) {
  // 256 is stored as PNG, the other two as bitmaps. Mask rows are padded to four bytes: 32 pixels
  // fill them exactly, while 17 leave a remainder.
  const std::vector<RgbaImage> images = {pattern(256), pattern(32), pattern(17)};
  const std::vector<IcoEntry> entries = read_ico(write_ico(images));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].format, IcoEntry::Format::kPng);
  EXPECT_EQ(entries[0].width, 256);
  EXPECT_EQ(entries[0].height, 256);
  EXPECT_EQ(png_pixels(entries[0].png, 256), images[0].rgba);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(entries[i].format, IcoEntry::Format::kBmp32);
    EXPECT_EQ(entries[i].width, images[i].width);
    EXPECT_EQ(entries[i].pixels.rgba, images[i].rgba) << "entry " << i;
  }
}

// Writers of old never filled the alpha bytes: the one-bit mask then decides what is transparent.
TEST(IcoTest, BitmapWithoutAlphaTakesTransparencyFromItsMask) {
  RgbaImage image = pattern(8);
  std::string file = write_ico({image});
  // The first pixel follows the 6-byte file header, one 16-byte directory entry and the 40-byte
  // bitmap header, at offset 62. Alpha is the fourth byte of each pixel.
  const std::size_t pixels_at = 6 + 16 + 40;
  for (std::size_t i = 0; i < 8 * 8; ++i) file[pixels_at + i * 4 + 3] = 0;
  const std::vector<IcoEntry> entries = read_ico(file);
  ASSERT_EQ(entries.size(), 1u);
  for (std::size_t i = 0; i < 8 * 8; ++i) {
    // The mask holds one bit per pixel, so partial alpha is lost: 129 comes back as 255.
    const std::uint8_t expected = image.rgba[i * 4 + 3] == 0 ? 0 : 255;
    EXPECT_EQ(entries[0].pixels.rgba[i * 4 + 3], expected) << i;
  }
}

TEST(IcoTest, EntriesInOtherFormatsAreSkipped) {
  std::string file = write_ico({pattern(16), pattern(8)});
  put16(file, 6 + 16 * 2 + 14, 24);  // the first entry's bitmap now claims 24 bits per pixel
  const std::vector<IcoEntry> entries = read_ico(file);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].width, 8);

  std::string none = write_ico({pattern(8)});
  put16(none, 6 + 16 + 14, 8);
  EXPECT_THROW(read_ico(none), IcoError);
}

TEST(IcoTest, DamagedFilesFailCleanly) {
  const std::string good = write_ico({pattern(16)});
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", ""});
  cases.push_back({"not an icon", "GIF89a........................"});
  cases.push_back({"no entries", std::string("\0\0\1\0\0\0", 6)});
  cases.push_back({"directory past the end", good.substr(0, 10)});
  std::string far = good;
  // The offset field is the last of the entry's four-byte fields. So close to the 32-bit limit,
  // adding the size in 32 bits would wrap to a small number that seems to lie inside the file.
  put32(far, 6 + 12, 0xFFFFFFF0u);
  cases.push_back({"offset past the end", far});
  std::string long_size = good;
  // The size alone would fit, but the data begins at offset 22, so it runs 22 bytes past the end.
  put32(long_size, 6 + 8, static_cast<std::uint32_t>(good.size()));
  cases.push_back({"size past the end", long_size});
  cases.push_back({"truncated pixels", good.substr(0, good.size() - 200)});
  std::string huge = good;
  put32(huge, 6 + 16 + 4, 100000);
  // Icon bitmaps give twice the picture's height, to count the mask, so these two numbers agree
  // with each other. The pixels would need 40 GB, which has to be refused before memory is
  // reserved.
  put32(huge, 6 + 16 + 8, 200000);
  cases.push_back({"huge bitmap", huge});
  std::string negative = good;
  put32(negative, 6 + 16 + 4, static_cast<std::uint32_t>(-16));
  cases.push_back({"negative width", negative});
  std::string bad_png = write_ico({pattern(256)});
  bad_png.resize(6 + 16 + 20);
  // The entry's size is corrected to the 20 bytes left, so the range check passes and the
  // incomplete PNG header itself must be noticed.
  put32(bad_png, 6 + 8, 20);
  cases.push_back({"png without header", bad_png});
  for (const Case& c : cases) {
    EXPECT_THROW(read_ico(c.bytes), IcoError) << c.what;
  }
}

// The shipped icon file is what the drawing code makes: six sizes, the largest as PNG.
TEST(IcoTest, ShippedIconIsOurDrawing) {
  const std::vector<IcoEntry> entries = read_ico(read_file(std::string(ZELPAN_SOURCE_DIR) + "/data/ZELPAN-TRV_RT.ico"));
  // Entries must also stand in the order of kAppIconSizes, as they are compared by index. A change
  // to the drawing code makes this test fail until the icon file is written again.
  ASSERT_EQ(entries.size(), std::size(kAppIconSizes));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const int side = kAppIconSizes[i];
    const RgbaImage drawn = draw_app_icon(side);
    EXPECT_EQ(entries[i].width, side);
    if (side >= 256) {
      ASSERT_EQ(entries[i].format, IcoEntry::Format::kPng);
      EXPECT_EQ(png_pixels(entries[i].png, side), drawn.rgba) << side;
    } else {
      ASSERT_EQ(entries[i].format, IcoEntry::Format::kBmp32);
      EXPECT_EQ(entries[i].pixels.rgba, drawn.rgba) << side;
    }
  }
}

TEST(IconDrawingTest, RoundedSquareWithTransparentCorners) {
  for (int side : kAppIconSizes) {
    const RgbaImage image = draw_app_icon(side);
    ASSERT_EQ(image.rgba.size(), static_cast<std::size_t>(side) * side * 4);
    EXPECT_EQ(image.rgba[3], 0) << side;                                           // top-left corner
    // Byte offset of the middle pixel; a side of 32 gives (16 * 32 + 16) * 4 = 2112. Its alpha
    // must be full, as the corner's must be zero.
    const std::size_t centre = (static_cast<std::size_t>(side / 2) * side + side / 2) * 4;
    EXPECT_EQ(image.rgba[centre + 3], 255) << side;
  }
}

}  // namespace
}  // namespace zelpan::platform
