/*
 * Parses icon files into PNG blobs or RGBA pixels and writes RGBA images back as icon files.
 * Reading walks the directory, cuts each image out by its offset and size, and tells PNG from
 * bitmap by the leading signature; a broken directory throws, while an image it cannot use is
 * skipped. Writing encodes the images first, since the directory needs their sizes, and then
 * appends them in directory order. The byte readers do no range checks, so callers test the length
 * first.
 */
#include "platform/ico.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace zelpan::platform {

namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr std::size_t kDirHeader = 6;
constexpr std::size_t kDirEntry = 16;
constexpr std::size_t kBmpHeader = 40;

std::uint32_t u16le(std::string_view b, std::size_t at) {
  // The casts to uint8_t matter where char is signed: a byte of 0x80 or more would otherwise be
  // sign-extended and spill into the upper bits.
  return static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 8);
}

std::uint32_t u32le(std::string_view b, std::size_t at) {
  return u16le(b, at) | (u16le(b, at + 2) << 16);
}

std::uint32_t u32be(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

void put16le(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void put32le(std::string& out, std::uint32_t v) {
  put16le(out, v & 0xFFFF);
  put16le(out, v >> 16);
}

void put32be(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// Width and height from the PNG's IHDR chunk, which must come first.
bool png_size(std::string_view png, int& width, int& height) {
  // 33 bytes are the 8-byte signature and a whole IHDR chunk: length 4, type 4, data 13, CRC 4.
  // Width and height are the first two data fields, hence offsets 16 and 20.
  if (png.size() < 33 || png.substr(0, 8) != kPngSignature || png.substr(12, 4) != "IHDR") return false;
  const std::uint32_t w = u32be(png, 16);
  const std::uint32_t h = u32be(png, 20);
  // Compared while still unsigned, so a value over the int range is refused before the casts
  // below.
  if (w == 0 || h == 0 || w > static_cast<std::uint32_t>(kMaxIconSide) ||
      h > static_cast<std::uint32_t>(kMaxIconSide)) {
    return false;
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// A 32-bit BI_RGB bitmap: header, BGRA rows bottom up, then (optionally) the AND mask rows bottom up.
bool decode_bmp32(std::string_view bmp, RgbaImage& out) {
  if (bmp.size() < kBmpHeader) return false;
  const std::uint32_t header_size = u32le(bmp, 0);
  // A header longer than 40 bytes is accepted; its size also decides where the pixels begin.
  if (header_size < kBmpHeader || header_size > bmp.size()) return false;
  const auto width = static_cast<std::int32_t>(u32le(bmp, 4));
  const auto stored_height = static_cast<std::int32_t>(u32le(bmp, 8));
  const std::uint32_t bit_count = u16le(bmp, 14);
  const std::uint32_t compression = u32le(bmp, 16);
  if (bit_count != 32 || compression != 0) return false;
  // The stored height counts the colour rows and the mask rows.
  if (width <= 0 || width > kMaxIconSide || stored_height <= 0 || stored_height % 2 != 0 ||
      stored_height / 2 > kMaxIconSide) {
    return false;
  }
  const int w = width;
  // An icon of 32 by 32 pixels stores height 64.
  const int h = stored_height / 2;
  const std::size_t row_bytes = static_cast<std::size_t>(w) * 4;
  const std::size_t colour_bytes = row_bytes * static_cast<std::size_t>(h);
  // header_size is at most the size, so the subtraction cannot wrap; without this check the pixel
  // loop could read past the end.
  if (bmp.size() - header_size < colour_bytes) return false;
  // One bit per pixel, with each row padded to 4 bytes: width 48 gives 79 / 32 = 2 words, so 8
  // bytes.
  const std::size_t mask_row = ((static_cast<std::size_t>(w) + 31) / 32) * 4;
  const std::size_t mask_at = header_size + colour_bytes;
  // A missing or cut-off mask is not an error. It matters only when all alpha is zero, and the
  // image then becomes fully opaque.
  const bool has_mask = bmp.size() - mask_at >= mask_row * static_cast<std::size_t>(h);

  out.width = w;
  out.height = h;
  out.rgba.assign(colour_bytes, 0);
  bool any_alpha = false;
  for (int y = 0; y < h; ++y) {
    // Rows are stored bottom up, so output row 0 comes from stored row h - 1.
    const std::size_t src = header_size + static_cast<std::size_t>(h - 1 - y) * row_bytes;
    for (int x = 0; x < w; ++x) {
      const std::size_t s = src + static_cast<std::size_t>(x) * 4;
      const std::size_t d = (static_cast<std::size_t>(y) * w + x) * 4;
      out.rgba[d] = static_cast<std::uint8_t>(bmp[s + 2]);
      out.rgba[d + 1] = static_cast<std::uint8_t>(bmp[s + 1]);
      out.rgba[d + 2] = static_cast<std::uint8_t>(bmp[s]);
      out.rgba[d + 3] = static_cast<std::uint8_t>(bmp[s + 3]);
      any_alpha = any_alpha || out.rgba[d + 3] != 0;
    }
  }
  // Old writers leave the alpha bytes at zero and keep transparency in the mask alone.
  if (!any_alpha) {
    for (int y = 0; y < h; ++y) {
      const std::size_t row = mask_at + static_cast<std::size_t>(h - 1 - y) * mask_row;
      for (int x = 0; x < w; ++x) {
        bool transparent = false;
        if (has_mask) {
          // The highest bit is the leftmost pixel: x = 10 lies in byte 1 at shift 7 - 2 = 5.
          const auto byte = static_cast<std::uint8_t>(bmp[row + static_cast<std::size_t>(x) / 8]);
          transparent = (byte >> (7 - x % 8)) & 1;
        }
        out.rgba[(static_cast<std::size_t>(y) * w + x) * 4 + 3] = transparent ? 0 : 255;
      }
    }
  }
  return true;
}

void put_chunk(std::string& out, const char* type, const std::string& data) {
  // The length counts the data alone, while the CRC covers the type and the data.
  put32be(out, static_cast<std::uint32_t>(data.size()));
  std::string typed(type, 4);
  typed += data;
  out += typed;
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(typed.data()),
                          static_cast<uInt>(typed.size()));
  put32be(out, static_cast<std::uint32_t>(crc));
}

// Mirrors decode_bmp32: doubled height, BGRA, rows bottom up. image.rgba must hold width * height
// * 4 bytes, since no length is checked.
std::string bmp32_entry(const RgbaImage& image) {
  const int w = image.width;
  const int h = image.height;
  std::string out;
  put32le(out, kBmpHeader);
  put32le(out, static_cast<std::uint32_t>(w));
  put32le(out, static_cast<std::uint32_t>(h * 2));
  put16le(out, 1);   // planes
  put16le(out, 32);  // bits per pixel
  put32le(out, 0);   // BI_RGB
  const std::size_t mask_row = ((static_cast<std::size_t>(w) + 31) / 32) * 4;
  // For 16 by 16 pixels this is 1024 colour bytes plus 16 mask rows of 4 bytes, 1088 in all.
  put32le(out, static_cast<std::uint32_t>(static_cast<std::size_t>(w) * h * 4 + mask_row * h));
  for (int i = 0; i < 4; ++i) put32le(out, 0);  // resolution and palette fields
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t s = (static_cast<std::size_t>(y) * w + x) * 4;
      out += static_cast<char>(image.rgba[s + 2]);
      out += static_cast<char>(image.rgba[s + 1]);
      out += static_cast<char>(image.rgba[s]);
      out += static_cast<char>(image.rgba[s + 3]);
    }
  }
  for (int y = h - 1; y >= 0; --y) {
    std::string row(mask_row, '\0');
    for (int x = 0; x < w; ++x) {
      // Only fully transparent pixels are masked; partly transparent ones keep their alpha in the
      // colour rows.
      if (image.rgba[(static_cast<std::size_t>(y) * w + x) * 4 + 3] == 0) {
        row[static_cast<std::size_t>(x) / 8] = static_cast<char>(row[static_cast<std::size_t>(x) / 8] | (0x80 >> (x % 8)));
      }
    }
    out += row;
  }
  return out;
}

}  // namespace

std::vector<IcoEntry> read_ico(std::string_view bytes) {
  if (bytes.size() < kDirHeader || u16le(bytes, 0) != 0 || u16le(bytes, 2) != 1) {
    throw IcoError("файл значка повреждён: это не файл .ico");
  }
  const std::size_t count = u16le(bytes, 4);
  if (count == 0 || kDirHeader + count * kDirEntry > bytes.size()) {
    throw IcoError("файл значка повреждён: неполный каталог изображений");
  }
  std::vector<IcoEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kDirHeader + i * kDirEntry;
    // Kept in 64 bits so that offset + size cannot wrap round and pass the range check.
    const std::uint64_t size = u32le(bytes, at + 8);
    const std::uint64_t offset = u32le(bytes, at + 12);
    if (offset + size > bytes.size() || size == 0) {
      throw IcoError("файл значка повреждён: изображение за пределами файла");
    }
    const std::string_view data = bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    IcoEntry entry;
    // The width and height in the directory entry are not used; the image's own header gives them.
    if (data.substr(0, kPngSignature.size()) == kPngSignature) {
      if (!png_size(data, entry.width, entry.height)) continue;
      entry.format = IcoEntry::Format::kPng;
      entry.png.assign(data);
    } else {
      if (!decode_bmp32(data, entry.pixels)) continue;
      entry.format = IcoEntry::Format::kBmp32;
      entry.width = entry.pixels.width;
      entry.height = entry.pixels.height;
    }
    entries.push_back(std::move(entry));
  }
  if (entries.empty()) throw IcoError("файл значка не содержит изображений PNG или 32-битных BMP");
  return entries;
}

std::string encode_png(const RgbaImage& image) {
  const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 4;
  std::string raw;
  raw.reserve((row_bytes + 1) * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    raw += '\0';  // filter type None
    raw.append(reinterpret_cast<const char*>(image.rgba.data()) + static_cast<std::size_t>(y) * row_bytes, row_bytes);
  }
  // On the way in packed_size is the room available, and compress2 replaces it with the bytes
  // written, so the string is cut to that afterwards.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 9) != Z_OK) {
    throw IcoError("не удалось сжать изображение PNG");
  }
  packed.resize(packed_size);

  std::string out(kPngSignature);
  std::string ihdr;
  put32be(ihdr, static_cast<std::uint32_t>(image.width));
  put32be(ihdr, static_cast<std::uint32_t>(image.height));
  ihdr += '\x08';  // bit depth
  ihdr += '\x06';  // colour type RGBA
  ihdr += std::string(3, '\0');  // compression, filter, interlace
  put_chunk(out, "IHDR", ihdr);
  put_chunk(out, "IDAT", packed);
  put_chunk(out, "IEND", std::string());
  return out;
}

std::string write_ico(const std::vector<RgbaImage>& images) {
  std::vector<std::string> blobs;
  for (const RgbaImage& image : images) {
    // The width alone picks the format, so a 256-pixel-wide image goes in as PNG and a narrower
    // one as a bitmap with a mask.
    blobs.push_back(image.width >= 256 ? encode_png(image) : bmp32_entry(image));
  }
  std::string out;
  put16le(out, 0);
  put16le(out, 1);
  put16le(out, static_cast<std::uint32_t>(images.size()));
  // Image data starts right after the directory. Two images give 6 + 2 * 16 = 38; if the first is
  // 16 by 16, its blob takes 40 + 1088 = 1128 bytes and the second starts at 1166.
  std::size_t offset = kDirHeader + kDirEntry * images.size();
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int side = images[i].width;
    out += static_cast<char>(side >= 256 ? 0 : side);  // 0 stands for 256
    out += static_cast<char>(images[i].height >= 256 ? 0 : images[i].height);
    out += '\0';  // no palette
    out += '\0';
    put16le(out, 1);   // planes
    put16le(out, 32);  // bits per pixel
    put32le(out, static_cast<std::uint32_t>(blobs[i].size()));
    put32le(out, static_cast<std::uint32_t>(offset));
    offset += blobs[i].size();
  }
  for (const std::string& blob : blobs) out += blob;
  return out;
}

}  // namespace zelpan::platform
