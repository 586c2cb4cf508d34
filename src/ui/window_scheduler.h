// Every timer of the main window goes through one scheduler: the busy state and its strip, the search
// debounce, the pane layout, the inspector's typing, the overlay's animation, the table fill, the worker's
// polling and warm-up. It sets one-shot jobs on the window's Scheduler (Tk's event loop, or a test's
// manual clock), runs a due job only while the window is open, and cancels every pending job in one place
// when the window closes and when it is destroyed.
//
// Job is a slot for a timer whose handle an area keeps (a debounce, an animation tick): setting it
// cancels the pending one first, so at most one is pending. The event-loop thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <set>

#include "core/scheduler.h"

namespace zelpan {

class WindowScheduler final : public Scheduler {
 public:
  // `base` sets the timers and must outlive this scheduler; `open` tells whether a due job may still run.
  WindowScheduler(Scheduler& base, std::function<bool()> open);
  // Cancels every pending job.
  ~WindowScheduler() override;
  WindowScheduler(const WindowScheduler&) = delete;
  WindowScheduler& operator=(const WindowScheduler&) = delete;

  // Throws when the base cannot set the timer, and once the scheduler is closed.
  Handle after(int delay_ms, std::function<void()> callback) override;
  void cancel(Handle handle) override;

  // Cancels every pending job and refuses new ones. Never fails.
  void close() noexcept;
  bool closed() const { return closed_; }
  // Jobs set and neither run nor cancelled.
  std::size_t pending() const { return pending_->size(); }
  bool is_pending(Handle handle) const { return pending_->count(handle) > 0; }

 private:
  Scheduler& base_;
  std::function<bool()> open_;
  bool closed_ = false;
  std::shared_ptr<std::set<Handle>> pending_ = std::make_shared<std::set<Handle>>();
};

class Job {
 public:
  explicit Job(WindowScheduler& scheduler) : scheduler_(&scheduler) {}
  ~Job() { cancel(); }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // Cancels the pending timer, then sets one that runs `fn` after `delay_ms` (the slot is free again when
  // `fn` starts, so `fn` may set it anew). False, with nothing pending, when the timer cannot be set.
  bool set(int delay_ms, std::function<void()> fn);
  void cancel() noexcept;
  // A job the closed scheduler cancelled is not pending either.
  bool pending() const { return handle_ != 0 && scheduler_->is_pending(handle_); }

 private:
  WindowScheduler* scheduler_;
  Scheduler::Handle handle_ = 0;
};

}  // namespace zelpan
