// The 4-pixel strip under the file panel that shows the busy state: a dim base line when idle, three
// segments gliding left to right while a task runs, a green or red line for a moment after it. The canvas
// is redrawn from scratch on every change, tick and resize; it holds at most four lines.
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "tk/themed.h"
#include "ui/main_window.h"

namespace zelpan {

namespace {

constexpr int kTickMs = 45;
constexpr double kStepPx = 14.0;
constexpr int kFlashMs = 700;
constexpr std::string_view kSuccessColour = "#4fd186";
constexpr std::string_view kErrorColour = "#ff6b6b";

// A size the canvas reports, taken as at least 4 pixels (an unmapped canvas reports 1).
long long canvas_extent(const tk::Widget& canvas, std::string_view what) {
  try {
    return std::max(4LL, canvas.winfo(what));
  } catch (const std::exception&) {
    return 4;
  }
}

}  // namespace

void MainWindow::_create_busy_indicator(const tk::Widget& parent) {
  if (_has_themed()) {
    busy_indicator_holder = tk::themed::Frame(
        parent, {.fill = std::string(tk::themed::kTransparent), .corner_radius = 0, .height = 4});
    busy_indicator_holder.pack({{"-fill", "x"}, {"-pady", tk::list({3, 5})}});
    // The holder keeps its 4 pixels whatever the canvas asks for.
    busy_indicator_holder.pack_propagate(false);
  } else {
    busy_indicator_holder = parent.create("ttk::frame", {}, "busy");
    busy_indicator_holder.pack({{"-fill", "x"}, {"-pady", tk::list({3, 5})}});
  }
  busy_indicator = busy_indicator_holder.create(
      "canvas", {{"-height", 4}, {"-highlightthickness", 0}, {"-bd", 0}, {"-relief", "flat"}, {"-bg", BG}}, "strip");
  busy_indicator.pack({{"-fill", "x"}});
  busy_indicator.bind("<Configure>", guarded_handler([](MainWindow& w, tk::CallArgs&) {
                        w._render_busy_indicator();
                        return tk::Flow::kContinue;
                      }));
  _render_busy_indicator();
}

MainWindow::BusyStripMetrics MainWindow::_busy_strip_metrics(long long width) {
  const long long segment = std::max(72LL, static_cast<long long>(static_cast<double>(width) * 0.16));
  const long long gap = std::max(54LL, static_cast<long long>(static_cast<double>(segment) * 0.62));
  return {segment, gap, width + 3 * segment + 2 * gap};
}

std::vector<MainWindow::BusyStripLine> MainWindow::_busy_strip_lines(std::string_view mode, long long width,
                                                                     long long height, double phase) {
  width = std::max(4LL, width);
  height = std::max(4LL, height);
  const long long y = std::max(2LL, height / 2);
  const auto right = static_cast<double>(width - 2);
  std::vector<BusyStripLine> lines{{BusyStripInk::kBase, 2.0, right, y}};
  if (mode == "idle") return lines;
  if (mode == "success" || mode == "error") {
    lines.push_back({mode == "success" ? BusyStripInk::kSuccess : BusyStripInk::kError, 2.0, right, y});
    return lines;
  }
  const BusyStripMetrics m = _busy_strip_metrics(width);
  // The phase wraps only after the trailing segment has left the right edge, so that every sweep starts
  // from an empty strip.
  const auto travel = static_cast<double>(std::max(1LL, m.travel));
  double at = std::fmod(phase, travel);
  if (at < 0) at += travel;
  constexpr BusyStripInk inks[] = {BusyStripInk::kSegment0, BusyStripInk::kSegment1, BusyStripInk::kSegment2};
  for (int idx = 0; idx < 3; ++idx) {
    const double x1 = at - static_cast<double>(idx * (m.segment + m.gap));
    const double x0 = x1 - static_cast<double>(m.segment);
    if (x1 <= 0 || x0 >= static_cast<double>(width)) continue;
    lines.push_back({inks[idx], std::max(2.0, x0), std::min(right, x1), y});
  }
  return lines;
}

std::string MainWindow::_busy_strip_colour(BusyStripInk ink) const {
  switch (ink) {
    case BusyStripInk::kBase:
      return _mix_hex(BORDER, BG, 0.42);
    case BusyStripInk::kSuccess:
      return std::string(kSuccessColour);
    case BusyStripInk::kError:
      return std::string(kErrorColour);
    case BusyStripInk::kSegment0:
      return _mix_hex(ACCENT, "#ffffff", 0.18);
    case BusyStripInk::kSegment1:
      return _mix_hex(BORDER, "#ffffff", 0.34);
    case BusyStripInk::kSegment2:
      return _mix_hex(ACCENT, BORDER, 0.55);
  }
  return BORDER;
}

void MainWindow::_render_busy_indicator() {
  if (busy_indicator.empty() || !busy_indicator.exists()) return;
  const tk::Widget& canvas = busy_indicator;
  canvas.call("delete", {"all"});
  for (const BusyStripLine& line : _busy_strip_lines(_busy_indicator_mode, canvas_extent(canvas, "width"),
                                                     canvas_extent(canvas, "height"), _busy_indicator_phase)) {
    canvas.call("create", {"line", line.x0, line.y, line.x1, line.y, "-fill", _busy_strip_colour(line.ink), "-width",
                           2, "-capstyle", "round"});
  }
}

void MainWindow::_animate_busy_indicator() {
  _cancel_job(_busy_indicator_job);
  if (_busy_indicator_mode != "busy") {
    _render_busy_indicator();
    return;
  }
  _busy_indicator_phase += kStepPx;
  _render_busy_indicator();
  // A tick that cannot be scheduled stops the animation; the next mode change starts it again.
  _set_job(_busy_indicator_job, kTickMs, [](MainWindow& w) { w._animate_busy_indicator(); });
}

void MainWindow::_set_busy_indicator_mode(std::string_view mode) {
  _busy_indicator_mode = std::string(mode);
  _cancel_job(_busy_indicator_job);
  _cancel_job(_busy_indicator_flash_job);
  if (mode == "busy") {
    _busy_indicator_phase = 0.0;
    _animate_busy_indicator();
    return;
  }
  _render_busy_indicator();
  if (mode == "success" || mode == "error") {
    _set_job(_busy_indicator_flash_job, kFlashMs, [](MainWindow& w) { w._set_busy_indicator_mode("idle"); });
  }
}

}  // namespace zelpan
