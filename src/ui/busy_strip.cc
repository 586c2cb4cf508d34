// The 4-pixel busy strip under the file panel, as far as the window needs it until the background work
// fills it in: the strip with its dim base line.
#include "tk/themed.h"
#include "ui/main_window.h"

namespace zelpan {

void MainWindow::_create_busy_indicator(const tk::Widget& parent) {
  if (_has_themed()) {
    busy_indicator_holder = tk::themed::Frame(
        parent, {.fill = std::string(tk::themed::kTransparent), .corner_radius = 0, .height = 4});
    busy_indicator_holder.pack({{"-fill", "x"}, {"-pady", tk::list({3, 5})}});
    busy_indicator_holder.pack_propagate(false);
  } else {
    busy_indicator_holder = parent.create("ttk::frame", {}, "busy");
    busy_indicator_holder.pack({{"-fill", "x"}, {"-pady", tk::list({3, 5})}});
  }
  busy_indicator = busy_indicator_holder.create(
      "canvas", {{"-height", 4}, {"-highlightthickness", 0}, {"-bd", 0}, {"-relief", "flat"}, {"-bg", BG}}, "strip");
  busy_indicator.pack({{"-fill", "x"}});
  const tk::Widget canvas = busy_indicator;
  const std::string base = _mix_hex(BORDER, BG, 0.42);
  busy_indicator.bind(
      "<Configure>",
      [canvas, base](tk::CallArgs& args) {
        const long long width = std::max(4LL, args.integer(0));
        const long long y = std::max(2LL, std::max(4LL, args.integer(1)) / 2);
        canvas.call("delete", {"all"});
        canvas.call("create", {"line", 2, y, width - 2, y, "-fill", base, "-width", 2, "-capstyle", "round"});
        return tk::Flow::kContinue;
      },
      {"%w", "%h"});
}

}  // namespace zelpan
