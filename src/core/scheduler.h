// Timers and time as the window's areas and the task client see them: one-shot timers on the event loop
// (Scheduler) and a monotonic clock (Clock), behind interfaces so that tests drive both by hand.
#pragma once

#include <cstdint>
#include <functional>

namespace zelpan {

// One-shot timers of the event loop. Every callback runs on the event-loop thread.
class Scheduler {
 public:
  using Handle = std::uint64_t;  // 0 is never a handle
  virtual ~Scheduler() = default;
  // Runs `callback` once after `delay_ms`; throws when the timer cannot be set.
  virtual Handle after(int delay_ms, std::function<void()> callback) = 0;
  // Cancels a pending timer; a handle that has fired or been cancelled is ignored. May throw.
  virtual void cancel(Handle handle) = 0;
};

// A monotonic clock in seconds with fractions.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double monotonic_seconds() const = 0;
};

class SteadyClock final : public Clock {
 public:
  double monotonic_seconds() const override;
};

}  // namespace zelpan
