// The window's event loop as the scheduler of the background-task client: one-shot Tk timers known by
// number. The event-loop thread only; the interpreter must outlive the scheduler.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>

#include "core/scheduler.h"
#include "tk/interp.h"

namespace zelpan {

class EventLoopScheduler final : public Scheduler {
 public:
  explicit EventLoopScheduler(tk::Interp& interp) : interp_(interp) {}
  // Cancels every timer still pending.
  ~EventLoopScheduler() override;
  EventLoopScheduler(const EventLoopScheduler&) = delete;
  EventLoopScheduler& operator=(const EventLoopScheduler&) = delete;

  Handle after(int delay_ms, std::function<void()> callback) override;
  void cancel(Handle handle) override;
  // Timers set and neither fired nor cancelled.
  std::size_t pending() const { return timers_->size(); }

 private:
  tk::Interp& interp_;
  Handle next_ = 1;
  std::shared_ptr<std::map<Handle, tk::TimerHandle>> timers_ = std::make_shared<std::map<Handle, tk::TimerHandle>>();
};

}  // namespace zelpan
