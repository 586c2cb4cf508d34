// The busy state that covers one user task: it refuses nothing itself (the commands test `_ui_busy`),
// disables the buttons that start tasks, runs the busy strip, holds on for a minimum period so that a
// fast answer does not make the window flicker, and turns a failed task's payload into the user's text
// and a log entry.
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <utility>
#include <variant>

#include "ui/main_window.h"

namespace zelpan {

bool MainWindow::_set_job(Scheduler::Handle& job, int delay_ms, std::function<void(MainWindow&)> fn) {
  _cancel_job(job);
  try {
    job = _timers->after(delay_ms, guarded(std::move(fn)));
  } catch (const std::exception& e) {
    logger()->debug("Не удалось запланировать таймер окна: {}", e.what());
    job = 0;
  }
  return job != 0;
}

void MainWindow::_cancel_job(Scheduler::Handle& job) noexcept {
  if (job == 0) return;
  try {
    _timers->cancel(job);
  } catch (...) {
    // A timer that cannot be cancelled any more (its event loop is gone) cannot fire either.
  }
  job = 0;
}

void MainWindow::_cancel_busy_timers() noexcept {
  _cancel_job(_busy_finish_job);
  _cancel_job(_busy_indicator_job);
  _cancel_job(_busy_indicator_flash_job);
}

void MainWindow::_begin_busy() {
  _cancel_job(_busy_finish_job);
  _busy_started_at = _clock->monotonic_seconds();
  _set_ui_busy(true);
  _set_busy_indicator_mode("busy");
}

void MainWindow::_end_busy(std::string_view flash_mode) {
  const double elapsed_s = _clock->monotonic_seconds() - _busy_started_at;
  const long long elapsed_ms = std::max(0LL, static_cast<long long>(std::trunc(elapsed_s * 1000.0)));
  const long long remaining = std::max(0LL, static_cast<long long>(_busy_min_duration_ms) - elapsed_ms);
  if (remaining > 0) {
    const bool set = _set_job(_busy_finish_job, static_cast<int>(remaining),
                              [mode = std::string(flash_mode)](MainWindow& w) { w._finish_busy_state(mode); });
    // A delayed end that cannot be scheduled happens at once: the busy state must always end.
    if (set) return;
  }
  _finish_busy_state(flash_mode);
}

void MainWindow::_finish_busy_state(std::string_view flash_mode) {
  // Called from its own timer or directly; either way no other delayed end may follow.
  _cancel_job(_busy_finish_job);
  _set_ui_busy(false);
  _set_compare_button_mode();
  _set_export_button_mode();
  // The counts follow the end of the period: a load's success step runs while busy, when they are empty.
  _refresh_items_count_label();
  _set_busy_indicator_mode(flash_mode == "success" || flash_mode == "error" ? flash_mode : "idle");
}

void MainWindow::_set_ui_busy(bool busy) {
  _ui_busy = busy;
  const std::string_view browse = busy ? "disabled" : "normal";
  _apply_widget_state(rev01_browse_btn, browse);
  _apply_widget_state(rev02_browse_btn, browse);
  _set_compare_button_mode();
  const bool can_compare = !busy && !rev01_items.empty() && !rev02_items.empty();
  _apply_widget_state(compare_btn, can_compare ? "normal" : "disabled");
  const bool can_export = !busy && last_results != nullptr;
  _apply_widget_state(export_btn, can_export ? "normal" : "disabled");
}

void MainWindow::_apply_widget_state(const tk::Widget& widget, std::string_view state) {
  _safe_widget_state(widget, state);
}

std::string MainWindow::_format_task_error(const TaskFailure& payload) { return format_task_error(payload); }

void MainWindow::_log_task_error(std::string_view context, const TaskFailure& payload) {
  if (const auto* info = std::get_if<TaskErrorInfo>(&payload)) {
    const std::string what = !info->message.empty() ? info->message
                             : !info->type.empty()  ? info->type
                                                    : std::string("ошибка");
    logger()->error("{}: {}\n{}", context, what, info->traceback);
    return;
  }
  // The error object itself was logged with its trace by the fallback thread that caught it.
  if (const std::exception_ptr handling = std::current_exception()) {
    logger()->error("{}\n{}", context, task_error_info(handling, "").traceback);
  } else {
    logger()->error("{}", context);
  }
}

}  // namespace zelpan
