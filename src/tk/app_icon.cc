/*
 * Gives a Tk window its icon, first by handing Tk the file and, if that is refused, by decoding
 * the file into photo images. apply_window_icon drives the steps: load_photos creates the images
 * and keep_images records their names in one process-wide map, keyed by interpreter and window
 * path. Tk images live until they are deleted, so load_photos deletes them if a later one fails,
 * and apply_window_icon does so if Tk rejects them. Once recorded, they are freed by a repeated
 * call or by the window's destroy handler.
 */
#include "tk/app_icon.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/files.h"
#include "platform/app_identity.h"
#include "platform/ico.h"
#include "tk/photo.h"

namespace zelpan {

namespace fs = std::filesystem;

namespace {

// An icon file larger than this is not ours; reading it would only cost time.
constexpr std::uintmax_t kMaxIconFileBytes = 4u << 20;

using WindowKey = std::pair<const void*, std::string>;

// The images kept per window (interpreter, path): what the icon step stored on it.
std::map<WindowKey, std::vector<std::string>>& kept_images() {
  static std::map<WindowKey, std::vector<std::string>> images;
  return images;
}

// Must run after Tk has accepted the new images, because on a repeated call it deletes the old
// ones. That path returns early: the destroy handler from the first call looks names up by key and
// will find the new list.
void keep_images(const tk::Window& window, std::vector<std::string> images) {
  tk::Interp& interp = window.interp();
  const WindowKey key{interp.raw(), window.path()};
  auto& kept = kept_images();
  const auto it = kept.find(key);
  if (it != kept.end()) {
    for (const std::string& old : it->second) tk::delete_image(interp, old);
    it->second = std::move(images);
    return;
  }
  kept.emplace(key, std::move(images));
  // The handler copies the key but holds the interpreter by pointer, so the interpreter must still
  // exist when the window is destroyed.
  tk::Interp* owner = &interp;
  window.interp().on_destroy(window.path(), [key, owner] {
    const auto found = kept_images().find(key);
    if (found == kept_images().end()) return;
    for (const std::string& name : found->second) tk::delete_image(*owner, name);
    kept_images().erase(found);
  });
}

// The icon's images as photo images, largest first (the window manager picks the size it needs).
std::vector<std::string> load_photos(tk::Interp& interp, const fs::path& path) {
  std::vector<platform::IcoEntry> entries = platform::read_ico(read_file(path));
  // Stable, so images of equal width keep their order in the file.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const platform::IcoEntry& a, const platform::IcoEntry& b) { return a.width > b.width; });
  std::vector<std::string> names;
  try {
    for (const platform::IcoEntry& entry : entries) {
      names.push_back(entry.format == platform::IcoEntry::Format::kPng ? tk::create_photo_png(interp, entry.png)
                                                                        : tk::create_photo(interp, entry.pixels));
    }
  } catch (...) {
    for (const std::string& name : names) tk::delete_image(interp, name);
    throw;
  }
  return names;
}

}  // namespace

fs::path get_icon_path() { return get_runtime_dir() / kIconName; }

void apply_app_user_model_id() noexcept { platform::apply_app_user_model_id(); }

// Building the path may throw, for instance on allocation, so it happens inside the try to keep
// the noexcept promise.
void apply_window_icon(const tk::Window& window) noexcept {
  try {
    apply_window_icon(window, get_icon_path());
  } catch (...) {
  }
}

void apply_window_icon(const tk::Window& window, const fs::path& icon_path) noexcept {
  apply_app_user_model_id();
  try {
    std::error_code ec;
    if (!fs::is_regular_file(icon_path, ec)) return;
    tk::Interp& interp = window.interp();
    // Success ends the work here with nothing to keep, so window_icon_images then stays empty
    // unless an earlier call stored images.
    if (interp.try_call({"wm", "iconbitmap", window.path(), "-default", icon_path.string()})) return;
    // The 4 MiB limit guards only the decoding route. A failed size query sets ec and also stops
    // the step.
    if (fs::file_size(icon_path, ec) > kMaxIconFileBytes || ec) return;
    std::vector<std::string> images = load_photos(interp, icon_path);
    std::vector<tk::Obj> words = {tk::Obj::text("wm"), tk::Obj::text("iconphoto"), tk::Obj::text(window.path()),
                                  tk::Obj::text("-default")};
    for (const std::string& name : images) words.push_back(tk::Obj::text(name));
    try {
      interp.call(words);
    } catch (...) {
      for (const std::string& name : images) tk::delete_image(interp, name);
      return;
    }
    keep_images(window, std::move(images));
  } catch (...) {
    // Cosmetic: the window keeps the icon it had.
  }
}

std::vector<std::string> window_icon_images(const tk::Widget& window) {
  if (window.empty()) return {};
  const auto it = kept_images().find(WindowKey{window.interp().raw(), window.path()});
  return it == kept_images().end() ? std::vector<std::string>() : it->second;
}

}  // namespace zelpan
