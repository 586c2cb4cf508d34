#include "tk/app_icon.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ico.h"
#include "platform/icon_drawing.h"
#include "support/gui/gui_support.h"
#include "support/temp_dir.h"

namespace zelpan {
namespace {

using testing::new_interp;
using testing::TempDir;
using testing::write_bytes;
using testing::XProbe;

bool has_window_icon(const tk::Window& window) {
  const unsigned long outer = testing::outer_window(window);
  XProbe probe(window.winfo_text("screen"));
  return probe.has_property(outer, "_NET_WM_ICON");
}

std::vector<std::string> our_images(tk::Interp& interp) {
  std::vector<std::string> out;
  for (const std::string& name : interp.call({"image", "names"}).strings()) {
    if (name.rfind("zelpan_img", 0) == 0) out.push_back(name);
  }
  return out;
}

// The pixel of a photo image as Tk holds it: {r g b}.
std::vector<std::string> photo_pixel(tk::Interp& interp, const std::string& image, int x, int y) {
  return interp.call({image, "get", x, y}).strings();
}

std::vector<std::string> rgb_of(const platform::RgbaImage& image, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
  return {std::to_string(image.rgba[at]), std::to_string(image.rgba[at + 1]), std::to_string(image.rgba[at + 2])};
}

// A missing or damaged icon file leaves the window as it was: no icon, no image left behind.
TEST(AppIconTest, MissingOrDamagedIconFileLeavesTheWindowAlone) {
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
      {"missing", std::nullopt},
      {"damaged", std::string("\0\0\1\0\1\0 garbage that points nowhere", 34)},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    if (content) write_bytes(dir / "ZELPAN-TRV_RT.ico", *content);
    auto interp = new_interp();
    const tk::Window root(*interp, ".");
    apply_window_icon(root, dir / "ZELPAN-TRV_RT.ico");
    EXPECT_TRUE(window_icon_images(root).empty());
    EXPECT_TRUE(our_images(*interp).empty());
    EXPECT_FALSE(has_window_icon(root));
  }
}

// Tk on X11 cannot read .ico files: the icon goes on through photo images decoded from the file, which
// are kept with the window and serve every window made later.
TEST(AppIconTest, IconFileBecomesPhotoImagesKeptWithTheWindow) {
  TempDir dir;
  const std::vector<platform::RgbaImage> drawn = platform::app_icon_images();
  write_bytes(dir / "ZELPAN-TRV_RT.ico", platform::write_ico(drawn));
  auto interp = new_interp();
  const tk::Window root(*interp, ".");
  apply_window_icon(root, dir / "ZELPAN-TRV_RT.ico");

  const std::vector<std::string> images = window_icon_images(root);
  ASSERT_EQ(images.size(), drawn.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const platform::RgbaImage& expected = drawn[i];  // largest first, as in the file
    EXPECT_EQ(interp->call({"image", "width", images[i]}).as_int(), expected.width);
    const int mid = expected.width / 2;
    EXPECT_EQ(photo_pixel(*interp, images[i], mid, mid), rgb_of(expected, mid, mid)) << expected.width;
  }
  EXPECT_TRUE(has_window_icon(root));
  const tk::Window later = tk::Window::create_toplevel(root);
  EXPECT_TRUE(has_window_icon(later));

  // Again on the same window: the new images replace the old ones.
  apply_window_icon(root, dir / "ZELPAN-TRV_RT.ico");
  EXPECT_EQ(our_images(*interp).size(), drawn.size());

  // A dialog window's images go with it.
  apply_window_icon(later, dir / "ZELPAN-TRV_RT.ico");
  EXPECT_EQ(our_images(*interp).size(), 2 * drawn.size());
  later.destroy();
  EXPECT_EQ(our_images(*interp).size(), drawn.size());
  EXPECT_TRUE(window_icon_images(later).empty());
}

TEST(AppIconTest, IconPathIsInTheProgramFolder) {
  EXPECT_EQ(get_icon_path().filename(), "ZELPAN-TRV_RT.ico");
  EXPECT_EQ(get_icon_path().parent_path(), std::filesystem::path(ZELPAN_BINARY_DIR) / "tests");
}

}  // namespace
}  // namespace zelpan
