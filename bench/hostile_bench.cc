// What hostile workbooks cost before they are refused, on the window's road: each file is handed to a real
// worker process as the task "parse_fastpath"; where the worker's readers give nothing (mode "generic"), this
// process reads the file again as the window then does (the profile readers, the fixed layout, the generic
// reader, whose key dialog is never reached here).
//
//   hostile_bench [--dir DIR]
//       Writes each hostile class in the size that cost minutes and gigabytes before it was refused (see
//       support/hostile_workbooks.h) into DIR (default: a temporary folder, removed afterwards). Then, for each,
//       in a process of its own started anew, so that the peak memory is that class's alone: the seconds from
//       handing the file to the worker to the refusal the window shows, the peak memory of the worker process
//       and of the window's side, and the message. Goal: each refused within 1 s and 200 MB in each process.
//       The processes' peak memory includes what they hold before any file is read (about 30-40 MB).
//   hostile_bench --one FILE NAME
//       One class: the row of figures for FILE (what the first form runs for each).

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app_logging.h"
#include "core/text.h"
#include "parser/generic_bom_reader.h"
#include "parser/profile_registry.h"
#include "parser/revision_readers.h"
#include "platform/process_entry.h"
#include "support/hostile_workbooks.h"
#include "support/worker_road.h"
#include "worker/worker_tasks.h"

extern char** environ;

namespace {

using namespace zelpan;
using Clock = std::chrono::steady_clock;

constexpr double kGoalSeconds = 1.0;
constexpr double kGoalMegabytes = 200.0;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The key dialog as a user who closes it: never reached by a file that is refused.
class ClosingChooser final : public KeyFieldChooser {
 public:
  std::vector<std::string> recommended_key_fields(std::string_view, const std::vector<std::string>&) override {
    return {};
  }
  KeyFieldsAnswer ask_key_fields(const std::vector<std::string>&, const std::vector<std::string>&, std::string_view,
                                 std::string_view) override {
    return {};
  }
  void persist_key_schema(std::string_view, const std::vector<std::string>&, const std::vector<std::string>&) override {}
};

// What the window shows for the file: the reason it was refused, or that it was read.
std::string window_outcome(const std::string& path, bench::LoopScheduler& loop, TaskClient& client,
                           const std::filesystem::path& program_dir) {
  const Logger logger = get_logger("bench.hostile_bench");
  try {
    const TaskValue answer = bench::through_worker(
        client, loop, "parse_fastpath", {{"fn", Value(path)}, {"revision_name", Value("Rev01")}}, 60);
    const FastParseResult& result = std::get<TaskRecord>(answer).get<FastParseResult>();
    if (result.mode != "generic") {
      return "READ: " + std::to_string(result.parsed ? result.parsed->items.size() : 0) + " items";
    }
    // The worker's readers gave nothing: the window reads the file itself.
    const ProfileRegistry registry(program_dir);
    ClosingChooser chooser;
    StandardRevisionReaders readers(&registry, [&](const std::string& fn, const std::string& revision_name) {
      return GenericBomReader(chooser, logger).read(fn, revision_name);
    });
    const ParsedRevision parsed = parse_bom_file(path, "Rev01", readers, logger);
    if (parsed.confidence != "none") return "READ: " + std::to_string(parsed.items.size()) + " items";
    return join(parsed.errors, " | ");
  } catch (const std::exception& e) {
    // What the window shows of a failed task: its text, without the task's name the benchmark put before it.
    std::string text = e.what();
    if (text.starts_with("parse_fastpath: ")) text.erase(0, std::strlen("parse_fastpath: "));
    return text;
  }
}

int run_one(const std::string& path, const std::string& name) {
  const std::filesystem::path program_dir =
      std::filesystem::temp_directory_path() / ("zelpan_hostile_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(program_dir);
  bench::use_program_dir(program_dir);
  bench::LoopScheduler loop;
  TaskClient client(loop, get_logger("bench.hostile_bench"));
  // Started and preloaded before the clock runs, as the window's warm-up does it.
  client.ensure_task_worker(/*preload=*/true);
  const auto start = Clock::now();
  std::string message = window_outcome(path, loop, client, program_dir);
  const double seconds = seconds_since(start);
  const double worker_mb = client.worker_pid() ? bench::process_status_mb(std::to_string(*client.worker_pid()), "VmHWM") : 0.0;
  const double window_mb = bench::process_status_mb("self", "VmHWM");
  client.shutdown_task_worker();
  std::filesystem::remove_all(program_dir);
  for (char& c : message) {
    if (c == '\n') c = ' ';
  }
  const bool refused = !message.starts_with("READ");
  const bool within = refused && seconds <= kGoalSeconds && worker_mb <= kGoalMegabytes && window_mb <= kGoalMegabytes;
  std::printf("%-62s %7.1f MB  %6.2f s  worker %6.1f MB  window %6.1f MB  %s\n    %s\n", name.c_str(),
              static_cast<double>(std::filesystem::file_size(path)) / 1048576.0, seconds, worker_mb, window_mb,
              within ? "within the goal" : "OVER THE GOAL", message.c_str());
  std::fflush(stdout);
  return within ? 0 : 3;
}

// Runs this program with `args` and waits for it; its exit code, or -1.
int run_self(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string self = "/proc/self/exe";
  argv.push_back(self.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int run_all(std::filesystem::path dir) {
  const bool temporary = dir.empty();
  if (temporary) dir = std::filesystem::temp_directory_path() / ("zelpan_hostile_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::vector<bench::HostileWorkbook> classes = bench::hostile_workbooks();
  std::printf("hostile workbooks, each refused on the window's road (goal: within %.0f s and %.0f MB)\n", kGoalSeconds,
              kGoalMegabytes);
  std::fflush(stdout);
  int over = 0;
  for (std::size_t i = 0; i < classes.size(); ++i) {
    const std::filesystem::path path = dir / ("hostile_" + std::to_string(i + 1) + ".xlsx");
    const auto start = Clock::now();
    classes[i].write(path);
    std::fprintf(stderr, "written %s in %.1f s\n", path.c_str(), seconds_since(start));
    const int code = run_self({"--one", path.string(), classes[i].name});
    if (code != 0) ++over;
  }
  if (temporary) std::filesystem::remove_all(dir);
  std::printf("%d of %zu classes over the goal\n", over, classes.size());
  return over == 0 ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::is_worker_command_line(argc, argv)) return bench::serve_as_worker(argc, argv);
  try {
    if (argc == 4 && std::strcmp(argv[1], "--one") == 0) return run_one(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "--dir") == 0) return run_all(argv[2]);
    if (argc == 1) return run_all({});
    std::fprintf(stderr, "usage: hostile_bench [--dir DIR]\n       hostile_bench --one FILE NAME\n");
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
}
