// Tk photo images made from pixels or PNG bytes in memory, under generated names ("zelpan_img0", ...).
// An image lives until delete_image (or the end of its interpreter). The event-loop thread only.
#pragma once

#include <string>
#include <string_view>

#include "platform/ico.h"
#include "tk/interp.h"

namespace zelpan::tk {

// A photo image holding the RGBA pixels; returns its name. Throws TclError.
std::string create_photo(Interp& interp, const platform::RgbaImage& image);

// A photo image decoded by Tk from a PNG file's bytes; returns its name. Throws TclError for bad data.
std::string create_photo_png(Interp& interp, std::string_view png);

void delete_image(Interp& interp, const std::string& name) noexcept;

}  // namespace zelpan::tk
