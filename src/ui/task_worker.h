// The window's side of the background work: the task client that holds the worker process, hands it
// tasks, polls their answers and runs a task in a fallback thread when the worker cannot take it. The
// window schedules the warm-up 900 ms after it has been built (skipped while busy) and stops the worker
// when it closes. Every timer of the client runs on the window's scheduler. The event-loop thread only.
#pragma once

#include <memory>
#include <string_view>

#include "ui/window_context.h"
#include "worker/background_tasks.h"

namespace zelpan {

class TaskWorker {
 public:
  TaskWorker(WindowContext& ctx, TaskClientOptions options);
  // Stops the worker.
  ~TaskWorker();
  TaskWorker(const TaskWorker&) = delete;
  TaskWorker& operator=(const TaskWorker&) = delete;

  // Sets the warm-up 900 ms from now.
  void schedule_warmup();
  // The warm-up timer's callback: starts the worker with "warmup" unless the window is busy; a failed
  // start is logged by the client.
  void _warmup_task_worker();
  // Stops the worker and cancels the warm-up. Never fails.
  void _shutdown_task_worker() noexcept;
  void _ensure_task_worker(bool preload = false);

  TaskClient& client() { return *task_client_; }

 private:
  std::unique_ptr<TaskClient> task_client_;
};

}  // namespace zelpan
