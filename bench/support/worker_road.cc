#include "support/worker_road.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <thread>

#include "semantics/field_semantics.h"
#include "worker/worker_tasks.h"

namespace zelpan::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Names the benchmark's program folder to the worker process it starts.
constexpr const char* kProgramDirVariable = "ZELPAN_BENCH_PROGRAM_DIR";

void register_tasks(const std::filesystem::path& dir) {
  set_field_semantics_dir(dir);
  register_parse_fastpath_task(dir);
  register_compare_revisions_task();
}

}  // namespace

Scheduler::Handle LoopScheduler::after(int delay_ms, std::function<void()> callback) {
  const Handle handle = next_++;
  timers_.emplace(std::make_pair(Clock::now() + std::chrono::milliseconds(delay_ms), handle), std::move(callback));
  return handle;
}

void LoopScheduler::cancel(Handle handle) {
  std::erase_if(timers_, [&](const auto& timer) { return timer.first.second == handle; });
}

void LoopScheduler::run_until(const std::function<bool()>& done) {
  while (!done()) {
    if (timers_.empty()) throw std::runtime_error("the event loop has nothing left to wait for");
    const auto first = timers_.begin();
    std::this_thread::sleep_until(first->first.first);
    std::function<void()> callback = std::move(first->second);
    timers_.erase(first);
    callback();
  }
}

TaskValue through_worker(TaskClient& client, LoopScheduler& loop, std::string_view name, TaskArgs args, int poll_ms) {
  std::optional<TaskValue> answer;
  std::optional<std::string> failure;
  client.submit_worker_task(
      name, std::move(args), [&](const TaskValue& v) { answer = v; },
      [&](const TaskFailure& f) { failure = format_task_error(f); }, poll_ms);
  loop.run_until([&] { return answer.has_value() || failure.has_value(); });
  if (failure) throw std::runtime_error(std::string(name) + ": " + *failure);
  return *answer;
}

void use_program_dir(const std::filesystem::path& dir) {
  register_tasks(dir);
  ::setenv(kProgramDirVariable, dir.c_str(), 1);
}

int serve_as_worker(int argc, char** argv) {
  const char* dir = std::getenv(kProgramDirVariable);
  if (dir == nullptr || *dir == '\0') return 2;
  register_tasks(dir);
  return run_worker_process(argc, argv);
}

double process_status_mb(const std::string& pid, std::string_view field) {
  std::ifstream in("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
    }
  }
  return 0.0;
}

}  // namespace zelpan::bench
