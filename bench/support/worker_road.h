// The window's side of the worker's road, for benchmarks: an event loop of one-shot timers run on the calling
// thread, a task handed to a real worker process and waited for, the benchmark's own program folder named to
// the worker it starts, and the memory figures of a process.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "core/scheduler.h"
#include "worker/background_tasks.h"

namespace zelpan::bench {

// The event loop of the window's side: one-shot timers on the steady clock, run on this thread.
class LoopScheduler final : public Scheduler {
 public:
  Handle after(int delay_ms, std::function<void()> callback) override;
  void cancel(Handle handle) override;
  // Runs the timers as they fall due until `done` holds. Throws std::runtime_error when nothing is left to wait
  // for.
  void run_until(const std::function<bool()>& done);

 private:
  std::map<std::pair<std::chrono::steady_clock::time_point, Handle>, std::function<void()>> timers_;
  Handle next_ = 1;
};

// Hands one task to the worker and runs the event loop until its answer has been delivered. Throws
// std::runtime_error with the task's error text when the task fails.
TaskValue through_worker(TaskClient& client, LoopScheduler& loop, std::string_view name, TaskArgs args, int poll_ms);

// Makes `dir` the program folder of this process (the field-semantics tables, the user profiles) and registers
// the parse and compare tasks with it; names it to the worker processes started afterwards.
void use_program_dir(const std::filesystem::path& dir);

// For a benchmark started with the worker marker: serves as the worker of its own road, in the program folder
// the benchmark named; returns the process's exit code. REQUIRES: the command line has the worker marker.
int serve_as_worker(int argc, char** argv);

// A figure of /proc/PID/status ("VmHWM", "VmRSS") in MB, PID being a number or "self"; 0 when there is none.
double process_status_mb(const std::string& pid, std::string_view field);

}  // namespace zelpan::bench
