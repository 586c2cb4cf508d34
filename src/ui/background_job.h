// Work of the window that runs on a thread of its own while the event loop goes on, and the step that takes
// its outcome in on the event-loop thread. The work runs on a detached background thread (one the process
// may end without waiting for, see running_background_tasks); the window's scheduler looks for its end
// every `poll_ms` and then runs the step with the work's error, or with none. The work receives the window's
// closing token: from the close handler's first step on it is asked to stop, and its step never runs.
//
// The work touches no widget and no window field: it owns or shares everything it reads (copies, or shared
// records nobody changes), since it may outlive the window. One work at a time per job. The event-loop
// thread only, apart from the work itself.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <stop_token>

#include "ui/window_context.h"
#include "ui/window_scheduler.h"

namespace zelpan {

class BackgroundJob {
 public:
  using Work = std::function<void(std::stop_token stop)>;
  using Done = std::function<void(std::exception_ptr error)>;

  BackgroundJob(WindowContext& ctx, int poll_ms);
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // Starts `work` and looks for its end. When no thread can be started, runs the work here, at once, and
  // then its step. REQUIRES: !running().
  void start(Work work, Done done);
  // From start() until its step has begun.
  bool running() const { return slot_ != nullptr; }

 private:
  struct Slot;
  void poll();

  WindowContext& ctx_;
  const int poll_ms_;
  Job poll_job_;
  std::shared_ptr<Slot> slot_;
  Done done_;
};

}  // namespace zelpan
