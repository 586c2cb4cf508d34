// The window's side of the background work that the frame sets up: the close handler, the stop of the
// worker and the warm-up, which the window schedules 900 ms after it has been built. Handing tasks over,
// polling their answers and starting or stopping the worker process are the task client's.
#include <exception>

#include "ui/main_window.h"

namespace zelpan {

void MainWindow::_install_shutdown_hook() {
  if (_close_hook_installed) return;
  try {
    root.protocol("WM_DELETE_WINDOW", guarded([](MainWindow& w) { w._on_close_app(); }));
    _close_hook_installed = true;
  } catch (const std::exception&) {
    _close_hook_installed = false;
  }
}

void MainWindow::_on_close_app() {
  // From here on no timer callback of the window runs: the widgets they would draw on are going.
  _closing = true;
  _cancel_busy_timers();
  _shutdown_task_worker();
  root.destroy();
}

void MainWindow::_shutdown_task_worker() noexcept {
  _task_worker_warmup_job.cancel();
  _task_worker_warmup_job = {};
  if (task_client) task_client->shutdown_task_worker();
}

void MainWindow::_warmup_task_worker() {
  _task_worker_warmup_job = {};
  // Skipped (not rescheduled) while the window is busy; a failed start is logged by the client.
  if (task_client) task_client->warmup_task_worker();
}

void MainWindow::_ensure_task_worker(bool preload) { task_client->ensure_task_worker(preload); }

}  // namespace zelpan
