/*
 * Keeps timers in a map sorted by due time and runs them as `advance` moves the virtual clock past
 * them. `run_until` repeats small advances paired with real sleeps.
 */
#include "support/manual_scheduler.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace zelpan::testing {

Scheduler::Handle ManualScheduler::after(int delay_ms, std::function<void()> callback) {
  if (failing_) throw std::runtime_error("scheduler is gone");
  const Handle handle = next_++;
  // A negative delay counts as 0, and the rising handle keeps timers due at the same time in the
  // order they were set.
  timers_.emplace(Key{now_ms_ + std::max(0, delay_ms), handle}, std::make_pair(handle, std::move(callback)));
  return handle;
}

void ManualScheduler::cancel(Handle handle) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->second.first == handle) {
      timers_.erase(it);
      return;
    }
  }
}

void ManualScheduler::advance(std::int64_t ms) {
  const std::int64_t until = now_ms_ + ms;
  while (!timers_.empty() && std::get<0>(timers_.begin()->first) <= until) {
    // Taken out of the map before it runs, so the callback may set or cancel timers freely. In
    // `advance(10)` from 0, a timer due at 5 that sets another for 3 ms later has that one run at
    // 8.
    auto node = timers_.extract(timers_.begin());
    now_ms_ = std::max(now_ms_, std::get<0>(node.key()));
    node.mapped().second();
  }
  now_ms_ = until;
}

bool ManualScheduler::run_until(const std::function<bool()>& done, std::chrono::milliseconds real_timeout,
                                std::int64_t step_ms) {
  const auto deadline = std::chrono::steady_clock::now() + real_timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
    advance(step_ms);
  }
  return true;
}

std::vector<std::int64_t> ManualScheduler::pending_delays() const {
  std::vector<std::int64_t> delays;
  for (const auto& [key, timer] : timers_) delays.push_back(std::get<0>(key) - now_ms_);
  return delays;
}

}  // namespace zelpan::testing
