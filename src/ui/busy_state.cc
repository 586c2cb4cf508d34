/*
 * Holds each busy period to a minimum length and keeps the strip's animation in step with it.
 * `_begin_busy` records the start, tells the window and switches the strip on; `_end_busy`
 * finishes at once or leaves the remainder to a timer, and both routes meet in
 * `_finish_busy_state`. `_set_busy_indicator_mode` stops the old mode's timers before it draws the
 * new mode or starts its ticks. Drawing reads the stored mode and phase and the canvas size
 * without changing them, so a resize can repeat it.
 */
#include "ui/busy_state.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <variant>

#include "tk/themed.h"
#include "ui/main_window.h"
#include "view/colour.h"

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
    // A failed query, as from a canvas already destroyed, also falls back to the minimum.
    return 4;
  }
}

}  // namespace

BusyState::BusyState(WindowContext& ctx)
    : ctx_(ctx),
      busy_finish_job_(ctx.scheduler()),
      busy_indicator_job_(ctx.scheduler()),
      busy_indicator_flash_job_(ctx.scheduler()) {}

bool BusyState::busy() const { return ctx_.state().busy; }

// ---- The busy period ----

void BusyState::_cancel_busy_timers() noexcept {
  // Cancelling a delayed end does not carry it out, so the window's busy state stays as it was.
  busy_finish_job_.cancel();
  busy_indicator_job_.cancel();
  busy_indicator_flash_job_.cancel();
}

void BusyState::_begin_busy() {
  // An end still pending from the previous period would otherwise fire in the middle of this one.
  busy_finish_job_.cancel();
  busy_started_at_ = ctx_.clock().monotonic_seconds();
  ctx_.window().busy_began();
  _set_busy_indicator_mode("busy");
}

void BusyState::_end_busy(std::string_view flash_mode) {
  const double elapsed_s = ctx_.clock().monotonic_seconds() - busy_started_at_;
  // With the 450 ms minimum, a task that took 0.1209 s gives 120 ms elapsed and 330 ms remaining;
  // one that took 0.6 s gives 0 remaining and ends without a timer.
  const long long elapsed_ms = std::max(0LL, static_cast<long long>(std::trunc(elapsed_s * 1000.0)));
  const long long remaining = std::max(0LL, static_cast<long long>(busy_min_duration_ms_) - elapsed_ms);
  if (remaining > 0) {
    // The timer fires after this call has returned, so the mode is copied instead of keeping a
    // view of the caller's text.
    const bool set = busy_finish_job_.set(static_cast<int>(remaining),
                                          [this, mode = std::string(flash_mode)] { _finish_busy_state(mode); });
    // A delayed end that cannot be scheduled happens at once: the busy state must always end.
    if (set) return;
  }
  _finish_busy_state(flash_mode);
}

void BusyState::_finish_busy_state(std::string_view flash_mode) {
  // Called from its own timer or directly; either way no other delayed end may follow.
  busy_finish_job_.cancel();
  ctx_.window().busy_ended();
  _set_busy_indicator_mode(flash_mode == "success" || flash_mode == "error" ? flash_mode : "idle");
}

void BusyState::_log_task_error(std::string_view context, const TaskFailure& payload) const {
  const Logger log = WindowContext::logger();
  if (const auto* info = std::get_if<TaskErrorInfo>(&payload)) {
    const std::string what = !info->message.empty() ? info->message
                             : !info->type.empty()  ? info->type
                                                    : std::string("ошибка");
    log->error("{}: {}\n{}", context, what, info->traceback);
    return;
  }
  // The error object itself was logged with its trace by the fallback thread that caught it.
  if (const std::exception_ptr handling = std::current_exception()) {
    log->error("{}\n{}", context, task_error_info(handling, "").traceback);
  } else {
    log->error("{}", context);
  }
}

// ---- The strip ----

void BusyState::_create_busy_indicator(const tk::Widget& parent) {
  if (ctx_._has_themed()) {
    busy_indicator_holder_ = tk::themed::Frame(
        parent, {.fill = std::string(tk::themed::kTransparent), .corner_radius = 0, .height = 4});
    busy_indicator_holder_.pack({{"-fill", "x"}, {"-pady", tk::list({3, 5})}});
    // The holder keeps its 4 pixels whatever the canvas asks for.
    busy_indicator_holder_.pack_propagate(false);
  } else {
    // No height is set here: the frame takes it from the canvas, which asks for 4 pixels.
    busy_indicator_holder_ = parent.create("ttk::frame", {}, "busy");
    busy_indicator_holder_.pack({{"-fill", "x"}, {"-pady", tk::list({3, 5})}});
  }
  // Tk adds the border and the highlight ring to a canvas's requested height, so both are 0 to
  // keep it at 4 pixels.
  busy_indicator_ = busy_indicator_holder_.create(
      "canvas",
      {{"-height", 4}, {"-highlightthickness", 0}, {"-bd", 0}, {"-relief", "flat"}, {"-bg", ctx_.palette().BG}},
      "strip");
  busy_indicator_.pack({{"-fill", "x"}});
  // Line ends are computed in pixels from the canvas width, so a resize needs a fresh drawing.
  busy_indicator_.bind("<Configure>", ctx_.guarded_handler([this](tk::CallArgs&) {
    _render_busy_indicator();
    return tk::Flow::kContinue;
  }));
  _render_busy_indicator();
}

std::string BusyState::_busy_strip_colour(BusyStripInk ink) const {
  const Palette& p = ctx_.palette();
  switch (ink) {
    case BusyStripInk::kBase:
      return _mix_hex(p.BORDER, p.BG, 0.42);
    case BusyStripInk::kSuccess:
      return std::string(kSuccessColour);
    case BusyStripInk::kError:
      return std::string(kErrorColour);
    case BusyStripInk::kSegment0:
      return _mix_hex(p.ACCENT, "#ffffff", 0.18);
    case BusyStripInk::kSegment1:
      return _mix_hex(p.BORDER, "#ffffff", 0.34);
    case BusyStripInk::kSegment2:
      return _mix_hex(p.ACCENT, p.BORDER, 0.55);
  }
  return p.BORDER;
}

void BusyState::_render_busy_indicator() {
  // A mode change may come before the canvas is created or after it is destroyed; the mode is
  // still stored, and there is nothing to draw.
  if (busy_indicator_.empty() || !busy_indicator_.exists()) return;
  const tk::Widget& canvas = busy_indicator_;
  // Canvas items stay until deleted, so without this each redraw would pile new lines on the old
  // ones.
  canvas.call("delete", {"all"});
  for (const BusyStripLine& line : _busy_strip_lines(busy_indicator_mode_, canvas_extent(canvas, "width"),
                                                     canvas_extent(canvas, "height"), busy_indicator_phase_)) {
    canvas.call("create", {"line", line.x0, line.y, line.x1, line.y, "-fill", _busy_strip_colour(line.ink), "-width",
                           2, "-capstyle", "round"});
  }
}

void BusyState::_animate_busy_indicator() {
  busy_indicator_job_.cancel();
  if (busy_indicator_mode_ != "busy") {
    _render_busy_indicator();
    return;
  }
  // At 14 pixels every 45 ms the segments move about 311 pixels a second; the phase keeps growing
  // until busy mode is entered again.
  busy_indicator_phase_ += kStepPx;
  _render_busy_indicator();
  // A tick that cannot be scheduled stops the animation; the next mode change starts it again.
  busy_indicator_job_.set(kTickMs, [this] { _animate_busy_indicator(); });
}

void BusyState::_set_busy_indicator_mode(std::string_view mode) {
  busy_indicator_mode_ = std::string(mode);
  busy_indicator_job_.cancel();
  // A flash left over from the last task would otherwise turn the strip idle while a new task is
  // running.
  busy_indicator_flash_job_.cancel();
  if (mode == "busy") {
    busy_indicator_phase_ = 0.0;
    _animate_busy_indicator();
    return;
  }
  _render_busy_indicator();
  if (mode == "success" || mode == "error") {
    // Comes back through this function with "idle", which draws the base line and sets no further
    // timer.
    busy_indicator_flash_job_.set(kFlashMs, [this] { _set_busy_indicator_mode("idle"); });
  }
}

}  // namespace zelpan
