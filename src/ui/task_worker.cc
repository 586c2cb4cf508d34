/*
 * Forwards the window's warm-up, start and stop requests to a single task client, whose timers go
 * through the window's scheduler.
 */
#include "ui/task_worker.h"

#include <utility>

namespace zelpan {

namespace {

constexpr int kWarmupDelayMs = 900;

}  // namespace

TaskWorker::TaskWorker(WindowContext& ctx, TaskClientOptions options)
    : task_client_(std::make_unique<TaskClient>(ctx.scheduler(), WindowContext::logger(), std::move(options))) {
  // Reads the run state at the moment the client asks; `ctx` is held by reference and must outlive
  // the client.
  task_client_->set_busy_check([&ctx] { return ctx.state().busy; });
}

TaskWorker::~TaskWorker() { _shutdown_task_worker(); }

void TaskWorker::schedule_warmup() { task_client_->schedule_warmup(kWarmupDelayMs); }

void TaskWorker::_warmup_task_worker() { task_client_->warmup_task_worker(); }

void TaskWorker::_shutdown_task_worker() noexcept { task_client_->shutdown_task_worker(); }

void TaskWorker::_ensure_task_worker(bool preload) { task_client_->ensure_task_worker(preload); }

}  // namespace zelpan
