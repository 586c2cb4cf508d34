/*
 * Holds what the window's areas share and cuts their callbacks off once closing begins. The guard
 * flag is the centre of this: the context owns it, while the scheduler's open check and the
 * wrapped callbacks hold it weakly and test it before running. Closing, whether asked for directly
 * or by the destructor, sets the flag, cancels the timers and requests a stop.
 */
#include "ui/window_context.h"

#include <exception>
#include <utility>

#include "core/text.h"
#include "view/app_version.h"
#include "view/contact_links.h"
#include "view/dialog_placement.h"

namespace zelpan {

namespace {

// The profile-driven reader and its registry are part of this program.
constexpr bool kHasProfileParser = true;

}  // namespace

// Members are initialised in declaration order, not in the order of this list: base_dir_ must stay
// declared before the settings and version read from it, and guard_ before scheduler_, whose check
// captures it.
WindowContext::WindowContext(MainWindow& window, const RunState& state, tk::Window root, tk::WidgetSet widget_set,
                             std::filesystem::path program_dir, Scheduler& base, const Clock& clock)
    : window_(window),
      state_(state),
      root_(std::move(root)),
      widget_set_(widget_set),
      base_dir_(std::move(program_dir)),
      contact_settings_(read_contact_settings(base_dir_)),
      app_version_(_detect_app_version(base_dir_)),
      comparator_(std::make_unique<BOMComparator>()),
      block_analyzer_(std::make_unique<BlockImpactAnalyzer>()),
      inspector_fmt_(std::make_unique<InspectorFormatter>()),
      clock_(clock),
      scheduler_(base, [guard = std::weak_ptr<Guard>(guard_)] {
        const std::shared_ptr<Guard> g = guard.lock();
        return g && !g->closing;
      }) {
  if (kHasProfileParser) profile_registry_ = std::make_unique<ProfileRegistry>(user_profiles_dir(base_dir_));
}

WindowContext::~WindowContext() { begin_closing(); }

Logger WindowContext::logger() { return get_logger("ui.main_window"); }

std::string WindowContext::_program_website() const {
  return _website_link(contact_settings_.website).value_or("");
}

// The flag goes first, so a callback reached during the later steps already sees the window as
// closing. Repeating the call changes nothing, which lets the destructor make it again.
void WindowContext::begin_closing() noexcept {
  guard_->closing = true;
  scheduler_.close();
  closing_stop_.request_stop();
}

std::function<void()> WindowContext::guarded(std::function<void()> fn) const {
  return [guard = std::weak_ptr<Guard>(guard_), fn = std::move(fn)] {
    const std::shared_ptr<Guard> g = guard.lock();
    if (g && !g->closing) fn();
  };
}

tk::Handler WindowContext::guarded_handler(tk::Handler fn) const {
  return [guard = std::weak_ptr<Guard>(guard_), fn = std::move(fn)](tk::CallArgs& args) {
    const std::shared_ptr<Guard> g = guard.lock();
    return g && !g->closing ? fn(args) : tk::Flow::kContinue;
  };
}

void WindowContext::_set_status(std::optional<std::string_view> text) {
  runtime_status_text_ = text ? std::string(trim(*text)) : std::string();
  root_.interp().try_call({"wm", "title", root_.path(), kBaseWindowTitle});
}

void WindowContext::_safe_widget_state(const tk::Widget& widget, std::string_view state) {
  tk::set_option_quietly(widget, "-state", state);
}

void WindowContext::_center_dialog(const tk::Window& dialog, int width, int height) const {
  try {
    // Pending layout is flushed first, since winfo reports a window Tk has not yet laid out as 1
    // by 1.
    root_.interp().update_idletasks();
    const std::string geometry =
        _centered_geometry(static_cast<int>(root_.winfo("rootx")), static_cast<int>(root_.winfo("rooty")),
                           static_cast<int>(root_.winfo("width")), static_cast<int>(root_.winfo("height")), width,
                           height);
    dialog.geometry(geometry);
    return;
  } catch (const std::exception&) {
  }
  // A size without a position, such as 1020x720, leaves the placement to the window manager.
  dialog.interp().try_call({"wm", "geometry", dialog.path(), std::to_string(width) + "x" + std::to_string(height)});
}

}  // namespace zelpan
