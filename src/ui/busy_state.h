// The busy state that covers one user task, and the 4-pixel strip under the file panel that shows it.
//
// A user task is covered by one busy period: its command does nothing while the window is busy, calls
// _begin_busy() just before it hands the task over, and each of the task's steps ends with exactly one
// _end_busy: "success" from the success step; from the failure step, after _log_task_error and an error
// dialog whose text holds format_task_error(payload), "error". The period lasts at least 450 ms, however
// fast the task answers, so that a fast answer does not make the window flicker. Beginning and ending a
// period go through the window's operations busy_began and busy_ended, which set the buttons.
//
// The strip: a dim base line when idle, three segments gliding right by 14 pixels every 45 ms while busy,
// a green or red line for 700 ms after a period ("success", "error"), then idle again. Only the busy state
// changes the strip's mode. The event-loop thread only.
#pragma once

#include <string>
#include <string_view>

#include "tk/widget.h"
#include "ui/window_context.h"
#include "ui/window_scheduler.h"
#include "view/busy_strip.h"
#include "worker/background_tasks.h"

namespace zelpan {

// The status text of a command that starts a task while the window is busy; it does nothing else.
inline constexpr std::string_view kBusyStatusText = "Система занята — дождитесь завершения текущей операции.";

class BusyState {
 public:
  explicit BusyState(WindowContext& ctx);
  BusyState(const BusyState&) = delete;
  BusyState& operator=(const BusyState&) = delete;

  // Builds the strip's holder and canvas in `parent`, redraws on every resize and draws once.
  void _create_busy_indicator(const tk::Widget& parent);

  // Enters the busy state: cancels a pending delayed end, restarts the minimum period, tells the window
  // (which disables the browse, compare and export buttons) and starts the strip. Does not nest: a second
  // call while busy restarts the minimum period.
  void _begin_busy();
  // Leaves the busy state at once when the minimum period is over, else by a timer when it is. `flash_mode`
  // "success" or "error" flashes the strip; any other text ends without a flash.
  void _end_busy(std::string_view flash_mode = "success");
  // The actual end: cancels a pending delayed end, tells the window (which sets the buttons by the loaded
  // revisions and the last result) and flashes the strip or returns it to "idle".
  void _finish_busy_state(std::string_view flash_mode = "success");

  // One error-level log entry for a failed task; `context` names the operation. A record logs the context,
  // ": ", the first non-empty of its message, its type and "ошибка", then its traceback on the next line;
  // an error object logs `context` alone, followed by the trace of the exception being handled at the
  // moment of the call, if there is one.
  void _log_task_error(std::string_view context, const TaskFailure& payload) const;

  // Cancels the busy state's and the strip's pending timers.
  void _cancel_busy_timers() noexcept;

  // ---- The strip ----

  // Draws the strip for the current mode, phase and size from scratch; nothing without a canvas.
  void _render_busy_indicator();
  // One animation tick: advances the phase and redraws, and sets the next tick while the mode is "busy";
  // in any other mode it redraws once and stops.
  void _animate_busy_indicator();
  // Switches the mode, cancelling the strip's pending tick and flash first: "busy" restarts the animation
  // from phase 0 with one tick at once; "success" and "error" return to "idle" after 700 ms.
  void _set_busy_indicator_mode(std::string_view mode);
  // The colour of an ink in the window's palette.
  std::string _busy_strip_colour(BusyStripInk ink) const;

  // What the state shows now.
  bool busy() const;
  bool end_pending() const { return busy_finish_job_.pending(); }
  const std::string& strip_mode() const { return busy_indicator_mode_; }
  double strip_phase() const { return busy_indicator_phase_; }
  bool strip_tick_pending() const { return busy_indicator_job_.pending(); }
  bool flash_pending() const { return busy_indicator_flash_job_.pending(); }
  double started_at() const { return busy_started_at_; }
  int minimum_ms() const { return busy_min_duration_ms_; }
  void set_minimum_ms(int ms) { busy_min_duration_ms_ = ms; }
  const tk::Widget& strip() const { return busy_indicator_; }

 private:
  WindowContext& ctx_;
  int busy_min_duration_ms_ = 450;
  double busy_started_at_ = 0.0;  // seconds of the window's clock
  Job busy_finish_job_;
  std::string busy_indicator_mode_ = "idle";  // "idle", "busy", "success" or "error"
  double busy_indicator_phase_ = 0.0;
  Job busy_indicator_job_;
  Job busy_indicator_flash_job_;
  tk::Widget busy_indicator_holder_;
  tk::Widget busy_indicator_;
};

}  // namespace zelpan
