// The program's own icon, drawn in code: a blue rounded square with two overlapping sheets (the two
// revisions of a list), the front one with table rows and one row marked as changed, and a small green
// badge. Used to write the shipped icon file; pure and thread-safe.
#pragma once

#include <vector>

#include "platform/ico.h"

namespace zelpan::platform {

// The icon at `size` × `size` pixels (1 to 1024), anti-aliased, with a transparent surround.
RgbaImage draw_app_icon(int size);

// The sizes the icon file carries, largest first.
inline constexpr int kAppIconSizes[] = {256, 64, 48, 32, 24, 16};

// draw_app_icon at each of kAppIconSizes.
std::vector<RgbaImage> app_icon_images();

}  // namespace zelpan::platform
