// The shipped icon file as an independent reader (ImageMagick) sees it.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/files.h"
#include "platform/ico.h"
#include "platform/icon_drawing.h"

extern char** environ;

namespace zelpan::platform {
namespace {

const std::string kIcon = std::string(ZELPAN_SOURCE_DIR) + "/data/ZELPAN-TRV_RT.ico";

// Runs a program with its arguments (no shell) and returns its standard output.
std::string output_of(std::vector<std::string> args) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; rc == 0 && (n = ::read(fds[0], buf, sizeof(buf))) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  if (rc == 0) ::waitpid(pid, nullptr, 0);
  return out;
}

TEST(IcoToolTest, ImageMagickReadsEverySizeOfTheShippedIcon) {
  std::istringstream lines(output_of({"identify", "-format", "%m %wx%h\n", kIcon}));
  std::vector<std::string> seen;
  for (std::string line; std::getline(lines, line);) seen.push_back(line);
  std::vector<std::string> expected;
  for (int side : kAppIconSizes) {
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
    const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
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
