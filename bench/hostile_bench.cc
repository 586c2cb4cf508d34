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
//       Then the real forms next to the bounds (support/hostile_workbooks.h), each of which must read, again
//       each in a process of its own: a KM/KMD list on the window's road (the seconds to its items and the
//       peak memory of both processes), a sheet streamed whole by the reader (the seconds, the peak memory and
//       the inflate ratio of the sheet part). A regression either way shows: a hostile class that is no longer
//       refused in time, or a real form that is refused or slow.
//   hostile_bench --one FILE NAME | --read-one FILE NAME | --stream-one FILE NAME
//       One file: the row of figures for FILE (what the first form runs for each).

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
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
#include "xlsx/reader.h"
#include "xlsx/zip_directory.h"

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

double file_mb(const std::string& path) { return static_cast<double>(std::filesystem::file_size(path)) / 1048576.0; }

std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

// On the window's road; a hostile file must be refused in time and within the memory goal, a real one read.
int run_one(const std::string& path, const std::string& name, bool hostile) {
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
  message = one_line(message);
  const bool read = message.starts_with("READ");
  const bool within = hostile ? !read && seconds <= kGoalSeconds && worker_mb <= kGoalMegabytes &&
                                    window_mb <= kGoalMegabytes
                              : read;
  std::printf("%-62s %7.1f MB  %6.2f s  worker %6.1f MB  window %6.1f MB  %s\n    %s\n", name.c_str(), file_mb(path),
              seconds, worker_mb, window_mb, within ? "within the goal" : "OVER THE GOAL", message.c_str());
  std::fflush(stdout);
  return within ? 0 : 3;
}

// The inflate ratio of the first sheet part, from the archive's directory.
double sheet_ratio(const std::string& path) {
  const xlsx::detail::ArchiveFile file(path);
  const xlsx::detail::ZipDirectory directory = xlsx::detail::ZipDirectory::read(file, 1'000'000);
  const auto index = directory.find("xl/worksheets/sheet1.xml");
  if (!index) return 0.0;
  const xlsx::detail::DirectoryEntry& entry = directory.entry(*index);
  return static_cast<double>(entry.size) / static_cast<double>(std::max<std::uint64_t>(entry.compressed_size, 1));
}

// A real sheet streamed whole by the reader, as the window's readers stream it; it must read.
int stream_one(const std::string& path, const std::string& name) {
  const auto start = Clock::now();
  std::string outcome;
  bool read = false;
  try {
    auto book = xlsx::Workbook::open(path);
    auto stream = book->first_worksheet()->stream();
    std::int64_t rows = 0;
    std::int64_t cells = 0;
    while (stream->next()) {
      ++rows;
      cells += static_cast<std::int64_t>(stream->values().size());
    }
    outcome = "READ: " + std::to_string(rows) + " rows, " + std::to_string(cells) + " cells";
    read = true;
  } catch (const std::exception& e) {
    outcome = one_line(e.what());
  }
  const double seconds = seconds_since(start);
  std::printf("%-62s %7.1f MB  %6.2f s  peak %6.1f MB  sheet %5.0f:1  %s\n    %s\n", name.c_str(), file_mb(path), seconds,
              bench::process_status_mb("self", "VmHWM"), sheet_ratio(path), read ? "read" : "REFUSED",
              outcome.c_str());
  std::fflush(stdout);
  return read ? 0 : 3;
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

// Writes one file with `write` and runs this program on it in `mode`; the run's exit code.
int write_and_run(const std::filesystem::path& path, const std::function<void(const std::filesystem::path&)>& write,
                  const std::string& mode, const std::string& name) {
  const auto start = Clock::now();
  write(path);
  std::fprintf(stderr, "written %s in %.1f s\n", path.c_str(), seconds_since(start));
  return run_self({mode, path.string(), name});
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
    if (write_and_run(path, classes[i].write, "--one", classes[i].name) != 0) ++over;
  }
  std::printf("%d of %zu classes over the goal\n\n", over, classes.size());
  const std::vector<bench::RealFormWorkbook> forms = bench::real_form_workbooks();
  std::printf("real forms next to the bounds, each read (KM/KMD lists on the window's road, sheets streamed whole)\n");
  std::fflush(stdout);
  int refused = 0;
  for (std::size_t i = 0; i < forms.size(); ++i) {
    const std::filesystem::path path = dir / ("real_" + std::to_string(i + 1) + ".xlsx");
    if (write_and_run(path, forms[i].write, forms[i].km_kmd ? "--read-one" : "--stream-one", forms[i].name) != 0) {
      ++refused;
    }
  }
  if (temporary) std::filesystem::remove_all(dir);
  std::printf("%d of %zu real forms not read\n", refused, forms.size());
  return over == 0 && refused == 0 ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::is_worker_command_line(argc, argv)) return bench::serve_as_worker(argc, argv);
  try {
    if (argc == 4 && std::strcmp(argv[1], "--one") == 0) return run_one(argv[2], argv[3], true);
    if (argc == 4 && std::strcmp(argv[1], "--read-one") == 0) return run_one(argv[2], argv[3], false);
    if (argc == 4 && std::strcmp(argv[1], "--stream-one") == 0) return stream_one(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "--dir") == 0) return run_all(argv[2]);
    if (argc == 1) return run_all({});
    std::fprintf(stderr,
                 "usage: hostile_bench [--dir DIR]\n       hostile_bench --one|--read-one|--stream-one FILE NAME\n");
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
}
