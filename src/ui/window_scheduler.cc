/*
 * Wraps a base scheduler so that a window's timers can be cancelled together, and adds a single
 * replaceable timer on top. Pending handles sit in a shared set that the timer callbacks reference
 * weakly, so one firing after the scheduler is gone does nothing.
 */
#include "ui/window_scheduler.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "core/app_logging.h"

namespace zelpan {

WindowScheduler::WindowScheduler(Scheduler& base, std::function<bool()> open) : base_(base), open_(std::move(open)) {}

WindowScheduler::~WindowScheduler() { close(); }

Scheduler::Handle WindowScheduler::after(int delay_ms, std::function<void()> callback) {
  if (closed_) throw std::runtime_error("the window is closed: no new timers");
  // The base's handle is known only once it is set; the job never runs before that.
  auto own = std::make_shared<Handle>(0);
  const Handle handle = base_.after(
      delay_ms, [own, pending = std::weak_ptr<std::set<Handle>>(pending_), open = open_, callback = std::move(callback)] {
        const std::shared_ptr<std::set<Handle>> jobs = pending.lock();
        if (!jobs) return;
        // Removed before `callback` runs, so a cancel of this handle from inside it finds nothing
        // and leaves the base alone.
        jobs->erase(*own);
        if (open && !open()) return;
        callback();
      });
  *own = handle;
  pending_->insert(handle);
  return handle;
}

void WindowScheduler::cancel(Handle handle) {
  if (pending_->erase(handle) == 0) return;
  base_.cancel(handle);
}

void WindowScheduler::close() noexcept {
  closed_ = true;
  const std::set<Handle> jobs = std::exchange(*pending_, {});
  for (const Handle handle : jobs) {
    try {
      base_.cancel(handle);
    } catch (...) {
      // A timer that cannot be cancelled any more (its event loop is gone) cannot fire either.
    }
  }
}

// A pending job is replaced, not added to. The timer's callback holds `this`, so the Job must not
// move or be destroyed while the timer can still fire.
bool Job::set(int delay_ms, std::function<void()> fn) {
  cancel();
  try {
    handle_ = scheduler_->after(delay_ms, [this, fn = std::move(fn)] {
      // Cleared before `fn`, so that `fn` may set the job again and keep the new handle.
      handle_ = 0;
      fn();
    });
  } catch (const std::exception& e) {
    get_logger("ui.main_window")->debug("Не удалось запланировать таймер окна: {}", e.what());
    handle_ = 0;
  }
  return handle_ != 0;
}

void Job::cancel() noexcept {
  if (handle_ == 0) return;
  try {
    scheduler_->cancel(handle_);
  } catch (...) {
  }
  handle_ = 0;
}

}  // namespace zelpan
