// The shipped icon file as an independent reader (ImageMagick) sees it.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/files.h"
#include "platform/ico.h"
#include "platform/icon_drawing.h"
#include "support/run_program.h"

namespace zelpan::platform {
namespace {

const std::string kIcon = std::string(ZELPAN_SOURCE_DIR) + "/data/ZELPAN-TRV_RT.ico";

std::string output_of(const std::vector<std::string>& argv) {
  const testing::ProgramResult result = testing::run_program(argv);
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value; a
  // failed run is recorded and its output still goes back.
  EXPECT_EQ(result.exit_code, 0) << argv[0] << ": " << result.err;
  return result.out;
}

TEST(IcoToolTest, ImageMagickReadsEverySizeOfTheShippedIcon) {
  std::istringstream lines(output_of({"identify", "-format", "%m %wx%h\n", kIcon}));
  std::vector<std::string> seen;
  for (std::string line; std::getline(lines, line);) seen.push_back(line);
  std::vector<std::string> expected;
  for (int side : kAppIconSizes) {
    // A side of 256 gives "PNG 256x256", while a side of 48 would give "ICO 48x48".
    expected.push_back(std::string(side >= 256 ? "PNG " : "ICO ") + std::to_string(side) + "x" + std::to_string(side));
  }
  EXPECT_EQ(seen, expected);
}

TEST(IcoToolTest, ImageMagickSeesTheSamePixelsAsOurReader) {
  const std::vector<IcoEntry> entries = read_ico(read_file(kIcon));
  for (std::size_t index : {1u, 3u, 5u}) {
    const RgbaImage& image = entries[index].pixels;
    const int x = image.width / 2;
    const int y = image.height / 3;
    // Rows follow each other with four bytes per pixel: in a 48x48 image x is 24 and y is 16, so
    // the offset is (16 * 48 + 24) * 4 = 3168.
    const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
    // The tool runs with alpha off and only three channels are compared, so the sampled pixel has
    // to be opaque.
    ASSERT_EQ(p[3], 255);
    char expected[64];
    std::snprintf(expected, sizeof(expected), "%d,%d,%d", p[0], p[1], p[2]);
    const std::string pixel = output_of({"convert", kIcon + "[" + std::to_string(index) + "]", "-alpha", "off",
                                         "-format", "%[fx:int(255*u.r+.5)],%[fx:int(255*u.g+.5)],%[fx:int(255*u.b+.5)]",
                                         "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y), "info:"});
    EXPECT_EQ(pixel, expected) << "entry " << index;
  }
}

}  // namespace
}  // namespace zelpan::platform
