// Windows icon files (.ico): our own reader and writer, because Tk on X11 cannot read them. An icon file
// holds several images of one picture; each entry is either a PNG file or a 32-bit BMP (BGRA pixels bottom
// up, followed by a one-bit transparency mask). The reader returns PNG entries as their bytes (Tk's photo
// images decode PNG) and decodes 32-bit BMP entries itself; entries in older formats are skipped.
// The file is outside input: every offset and size is checked and a bad file is an IcoError, never a crash.
// Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zelpan::platform {

class IcoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Pixels as straight (not premultiplied) RGBA, rows from top to bottom.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

struct IcoEntry {
  enum class Format { kPng, kBmp32 };
  Format format = Format::kBmp32;
  int width = 0;
  int height = 0;
  std::string png;   // kPng: the PNG file's bytes
  RgbaImage pixels;  // kBmp32: the decoded image
};

// Largest side the reader accepts for one entry (the format's own limit is 256).
inline constexpr int kMaxIconSide = 1024;

// The usable entries of an icon file, in the file's order. Throws IcoError when the bytes are not an icon
// file, when its directory points outside the file, or when no entry can be used.
std::vector<IcoEntry> read_ico(std::string_view bytes);

// An icon file with one entry per image, in the given order: images of 256 pixels and more as PNG entries,
// smaller ones as 32-bit BMP entries with their mask. REQUIRES: every image is square, 1 to 256 pixels wide.
std::string write_ico(const std::vector<RgbaImage>& images);

// A PNG file (8-bit RGBA, not interlaced) of the image.
std::string encode_png(const RgbaImage& image);

}  // namespace zelpan::platform
