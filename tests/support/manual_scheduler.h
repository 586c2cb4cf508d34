// An event loop for tests without Tk: one-shot timers on a virtual clock that only moves when the test
// says so. Implements the Scheduler and the Clock of the window side. Single-threaded.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "core/scheduler.h"

namespace zelpan::testing {

class ManualScheduler : public Scheduler, public Clock {
 public:
  Handle after(int delay_ms, std::function<void()> callback) override;
  void cancel(Handle handle) override;
  double monotonic_seconds() const override { return static_cast<double>(now_ms_) / 1000.0; }

  // Moves the clock forward by `ms`, running every timer that falls due, in due order (timers set
  // meanwhile included).
  void advance(std::int64_t ms);
  // Moves the clock in steps of `step_ms`, also sleeping that long in real time, until `done` holds or
  // `real_timeout` has passed; returns `done()`. For tests where another process has to act.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds real_timeout,
                 std::int64_t step_ms = 5);

  std::int64_t now_ms() const { return now_ms_; }
  std::size_t pending() const { return timers_.size(); }
  // The delays (from now) of the pending timers, in due order.
  std::vector<std::int64_t> pending_delays() const;
  // The next `after` calls throw, as a scheduler of a destroyed window would.
  void set_failing(bool failing) { failing_ = failing; }

 private:
  using Key = std::tuple<std::int64_t, std::uint64_t>;  // due time, order of setting
  std::int64_t now_ms_ = 0;
  std::uint64_t next_ = 1;
  bool failing_ = false;
  std::map<Key, std::pair<Handle, std::function<void()>>> timers_;
};

}  // namespace zelpan::testing
