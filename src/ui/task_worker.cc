// The window's side of the background work as far as the frame needs it until the task client joins: the
// close handler and the warm-up timer's callback. Starting, feeding and stopping the worker process come
// with the task client (_ensure_task_worker and _shutdown_task_worker then hand over to it).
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
  _shutdown_task_worker();
  root.destroy();
}

void MainWindow::_shutdown_task_worker() noexcept {
  _task_worker_warmup_job.cancel();
  _task_worker_warmup_job = {};
  _task_worker_poll_job.cancel();
  _task_worker_poll_job = {};
}

void MainWindow::_warmup_task_worker() {
  _task_worker_warmup_job = {};
  if (_ui_busy) return;
  try {
    _ensure_task_worker(true);
  } catch (const std::exception& e) {
    logger()->debug("Не удалось прогреть worker-процесс.\n{}", e.what());
  }
}

void MainWindow::_ensure_task_worker(bool preload) {
  if (ensure_task_worker_hook) ensure_task_worker_hook(preload);
}

}  // namespace zelpan
