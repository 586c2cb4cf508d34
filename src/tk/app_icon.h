// The program's window icon and application identity. The icon file "ZELPAN-TRV_RT.ico" lies in the
// program folder; Tk on X11 cannot read .ico files, so the icon step decodes the file itself and hands
// the images to Tk as photo images ("wm iconphoto -default", which also covers every top-level window
// made later). Every step is cosmetic: nothing here logs, shows or throws.
// The event-loop thread only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tk/widget.h"

namespace zelpan {

inline constexpr std::string_view kIconName = "ZELPAN-TRV_RT.ico";

// The icon file's path: the program folder joined with kIconName (not checked for existence).
std::filesystem::path get_icon_path();

// Sets the process's application identity where the platform has one (platform/app_identity.h).
void apply_app_user_model_id() noexcept;

// Puts the program's icon on a top-level window: identity first; then, when the icon file exists, the
// file as the window's icon bitmap, or, where Tk refuses that (X11), the file's images as photo images.
// The images are kept with the window (and deleted with it) so that they live as long as it does.
// Nothing changes when the file is missing or unreadable. Harmless to call again on the same window.
void apply_window_icon(const tk::Window& window) noexcept;
void apply_window_icon(const tk::Window& window, const std::filesystem::path& icon_path) noexcept;

// The photo images the icon step keeps with `window` (empty when it took no photo route or failed).
std::vector<std::string> window_icon_images(const tk::Widget& window);

}  // namespace zelpan
