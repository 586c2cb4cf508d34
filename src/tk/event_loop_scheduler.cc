/*
 * Keeps pending one-shot timers in a map by handle; firing, cancelling or destroying the scheduler
 * empties their entries.
 */
#include "tk/event_loop_scheduler.h"

#include <utility>

namespace zelpan {

EventLoopScheduler::~EventLoopScheduler() {
  for (auto& [handle, timer] : *timers_) timer.cancel();
  timers_->clear();
}

Scheduler::Handle EventLoopScheduler::after(int delay_ms, std::function<void()> callback) {
  const Handle handle = next_++;
  // Held weakly, so the closure neither extends the map's life nor touches it after the scheduler
  // is gone.
  const std::weak_ptr<std::map<Handle, tk::TimerHandle>> timers = timers_;
  (*timers_)[handle] = interp_.after(delay_ms, [timers, handle, callback = std::move(callback)] {
    // Erased first, so cancelling its own handle inside the callback does nothing.
    if (const auto alive = timers.lock()) alive->erase(handle);
    callback();
  });
  return handle;
}

void EventLoopScheduler::cancel(Handle handle) {
  const auto it = timers_->find(handle);
  if (it == timers_->end()) return;
  it->second.cancel();
  timers_->erase(it);
}

}  // namespace zelpan
