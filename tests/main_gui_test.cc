// The program started as a child process: the worker marker, the window's life from start to close,
// a failed start-up, and a task served by the program's own worker.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <tuple>
#include <optional>

#include "core/files.h"
#include "support/bom_workbook_generator.h"
#include "support/gui/gui_support.h"
#include "support/log_capture.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"
#include "worker/worker_tasks.h"

namespace zelpan {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::program_path;
using testing::TempDir;
using testing::XProbe;

constexpr const char* kTitle = "ZELPAN-TRV - Анализ изменений ревизий - КМД";

// Reads the log a child wrote under the home folder it was given. A missing log gives empty text,
// so a search for an expected message then fails as an ordinary expectation and prints what was
// found.
std::string log_of(const fs::path& home) {
  const fs::path log = home / ".zelpan-trv" / "logs" / "app.log";
  return fs::exists(log) ? read_file(log) : std::string();
}

// The two queue ends a worker inherits: socket pairs whose far ends the test closes at once, so that a
// worker finds its queues closed and ends.
struct WorkerQueues {
  // In each pair, index 0 stays with the test and index 1 goes to the child. SOCK_CLOEXEC marks
  // both ends at creation, and clearing the descriptor flags of index 1 lets just that end survive
  // the exec; without this the numbers on the worker's command line would name nothing in the
  // child.
  WorkerQueues() {
    for (int* pair : {tasks, results}) {
      ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
      ::fcntl(pair[1], F_SETFD, 0);  // the child's end is inherited
    }
  }
  // Closes the test's own descriptors at the end of each round; the copies the child inherited are
  // separate. A descriptor still at -1 makes close fail with EBADF and touches no other file.
  ~WorkerQueues() {
    for (int fd : {tasks[0], tasks[1], results[0], results[1]}) ::close(fd);
  }
  // shutdown acts on the connection itself, not on one descriptor, so the worker sees the end of
  // its queues even while this process still holds all four descriptors. Closing the descriptors
  // is left to the destructor.
  void close_far_ends() {
    ::shutdown(tasks[0], SHUT_RDWR);
    ::shutdown(results[0], SHUT_RDWR);
  }
  int tasks[2] = {-1, -1};
  int results[2] = {-1, -1};
};

// The worker needs no display: with DISPLAY unset it starts and ends cleanly and says nothing (Tk, had it
// been touched, would have failed for want of a display).
TEST(ProgramTest, WorkerModeEndsCleanlyWithoutADisplay) {
  TempDir home;
  // The second round starts the worker with its standard streams closed; it must end with the same
  // exit code 0 and the same silence as in the first.
  for (const bool closed_streams : {false, true}) {
    WorkerQueues queues;
    // The arguments after the marker are this test's process id and the decimal numbers of the two
    // inherited ends. An inherited descriptor keeps its number across exec, so the number printed
    // here is valid in the worker.
    ChildProcess worker({.argv = {program_path().string(), "--zelpan-worker", std::to_string(::getpid()),
                                  std::to_string(queues.tasks[1]), std::to_string(queues.results[1])},
                         .env = {{"DISPLAY", std::nullopt}, {"HOME", home.path().string()}},
                         .close_standard_streams = closed_streams});
    // Must come before the wait below, since the closed queues are what makes the worker end.
    queues.close_far_ends();
    EXPECT_EQ(worker.wait(), 0) << worker.err();
    EXPECT_EQ(worker.out(), "");
    EXPECT_EQ(worker.err(), "");
  }
}

TEST(ProgramTest, WindowOpensWithItsFrameAndClosesWithExitCodeZero) {
  TempDir home;
  TempDir elsewhere;  // started from another working folder: the icon is still found beside the program
  const std::string display = testing::private_display();
  ChildProcess program({.argv = {program_path().string()},
                        .env = {{"DISPLAY", display}, {"HOME", home.path().string()}},
                        .cwd = elsewhere.path()});
  XProbe probe(display);
  unsigned long window = 0;
  // Polls for the title for up to 1000 × 10 ms, about 10 seconds, and stops at the first non-zero
  // window id.
  for (int i = 0; i < 1000 && window == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    window = probe.find_window(kTitle);
  }
  // Fatal, because the probes below need a real window id.
  ASSERT_NE(window, 0u) << program.err();
  // A window can be found by its title before its size and properties have settled, so they are
  // read only after a short pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(probe.size(window), (std::pair<int, int>{1660, 860}));
  EXPECT_EQ(probe.min_size(window), (std::pair<int, int>{1280, 820}));
  EXPECT_EQ(probe.wm_class(window), (std::pair<std::string, std::string>{"ZELPAN-TRV", "ZELPAN-TRV"}));
  EXPECT_TRUE(probe.has_property(window, "_NET_WM_ICON"));
  EXPECT_TRUE(fs::exists(testing::screenshot(display, "program_window")));

  // Asks for the close from outside, as a window manager would, so the program has to leave by its
  // own exit path. Killing it could prove neither the exit code nor the empty error stream.
  probe.send_close_request(window);
  EXPECT_EQ(program.wait(), 0) << program.err();
  EXPECT_EQ(program.err(), "");
}

TEST(ProgramTest, FailedConstructionExitsWithOneAndLogsTheError) {
  TempDir home;
  // A working display is passed as well, so the exit code 1 comes from the start-up failure
  // requested through the environment and not from a missing display.
  ChildProcess program({.argv = {program_path().string()},
                        .env = {{"DISPLAY", testing::private_display()},
                                {"HOME", home.path().string()},
                                {"ZELPAN_TEST_FAIL_STARTUP", "main_window"}}});
  EXPECT_EQ(program.wait(), 1);
  const std::string expected = "Сбой при построении главного окна";
  // The message has to reach both the log file and the error stream; the log must also carry the
  // level and the logger name.
  EXPECT_NE(log_of(home.path()).find(expected), std::string::npos) << log_of(home.path());
  EXPECT_NE(log_of(home.path()).find("[CRITICAL] zelpan.main"), std::string::npos);
  EXPECT_NE(program.err().find(expected), std::string::npos) << program.err();
}

TEST(ProgramTest, WindowProcessWithoutADisplayExitsWithOneAndLogsWhy) {
  TempDir home;
  ChildProcess program({.argv = {program_path().string()},
                        .env = {{"DISPLAY", std::nullopt}, {"HOME", home.path().string()}}});
  EXPECT_EQ(program.wait(), 1);
  EXPECT_NE(log_of(home.path()).find("DISPLAY"), std::string::npos) << log_of(home.path());
}

// The program's own worker knows the parse task, and the window side decodes its answer.
TEST(ProgramTest, TheProgramsWorkerReadsARevisionWorkbook) {
  // Registers the task in the test's own process, before the client submits it by name.
  register_parse_fastpath_task(program_path().parent_path());
  TempDir dir;
  const fs::path workbook = dir / "rev01.xlsx";
  bench::write_km_kmd_workbook(workbook, bench::generate_bom_rows(4));
  testing::ManualScheduler scheduler;
  testing::LogCapture log;
  // The client reports through this manual scheduler, so the callbacks below run while run_until
  // drives it, and the locals they fill need no lock.
  TaskClient client(scheduler, log.logger(), {.worker_executable = program_path()});
  std::optional<TaskValue> answer;
  std::optional<std::string> failure;
  client.submit_worker_task(
      "parse_fastpath", {{"fn", Value(workbook.string())}, {"revision_name", Value("Rev01")}},
      [&](const TaskValue& v) { answer = v; }, [&](const TaskFailure& f) { failure = format_task_error(f); });
  // Tells a timeout from a failed task: this line fails if neither callback ran within 20 seconds,
  // the next if the failure callback did. The streamed *failure is evaluated only when that
  // assertion fails, so an empty optional is not dereferenced.
  ASSERT_TRUE(scheduler.run_until([&] { return answer || failure; }, std::chrono::seconds(20)));
  ASSERT_FALSE(failure) << *failure;
  // The reference points into the answer, which must stay alive while the result is read. The mode
  // is asserted before the parsed revision is dereferenced.
  const FastParseResult& result = std::get<TaskRecord>(*answer).get<FastParseResult>();
  ASSERT_EQ(result.mode, "fast");
  EXPECT_EQ(result.parsed->profile_id, "km_kmd");
  EXPECT_EQ(result.parsed->items.size(), 4u);
}

// The program's own worker compares two revisions as the window hands them over, and the answer, resolved
// over the window's own items, is the comparison the comparator gives in process.
TEST(ProgramTest, TheProgramsWorkerComparesTwoRevisions) {
  register_parse_fastpath_task(program_path().parent_path());
  register_compare_revisions_task();
  TempDir dir;
  const bench::RevisionChanges changes = bench::write_km_kmd_revision_pair(dir / "rev01.xlsx", dir / "rev02.xlsx", 60);
  testing::ManualScheduler scheduler;
  testing::LogCapture log;
  TaskClient client(scheduler, log.logger(), {.worker_executable = program_path()});
  // Runs one task to its end before returning, so the calls below are strictly sequential. The
  // checks are EXPECT because ASSERT returns without a value and cannot stand in a lambda that
  // returns one; after a failure or a timeout the caller gets a default TaskValue.
  const auto run = [&](std::string_view name, TaskArgs args) {
    std::optional<TaskValue> answer;
    std::optional<std::string> failure;
    client.submit_worker_task(
        name, std::move(args), [&](const TaskValue& v) { answer = v; },
        [&](const TaskFailure& f) { failure = format_task_error(f); });
    EXPECT_TRUE(scheduler.run_until([&] { return answer || failure; }, std::chrono::seconds(20)));
    EXPECT_FALSE(failure) << *failure;
    return answer.value_or(TaskValue());
  };
  std::vector<std::string> headers;
  // Keeps the answer in a named local because the parsed revision is a reference into it; the item
  // list is returned by value and outlives it. Each call overwrites the shared headers, so after
  // both reads they are those of the second revision.
  const auto read = [&](const fs::path& path, const char* name) {
    const TaskValue answer = run("parse_fastpath", {{"fn", Value(path.string())}, {"revision_name", Value(name)}});
    const ParsedRevision& parsed = *std::get<TaskRecord>(answer).get<FastParseResult>().parsed;
    headers = parsed.headers;
    return parsed.items;
  };
  const ItemList rev01 = read(dir / "rev01.xlsx", "Rev01");
  const ItemList rev02 = read(dir / "rev02.xlsx", "Rev02");
  const std::vector<std::string> keys = {"Марка"};
  std::vector<std::string> selected;
  // The key column identifies a row and is therefore not compared as a field; columns with an
  // empty header have no name to select by.
  for (const std::string& h : headers) {
    if (!h.empty() && h != "Марка") selected.push_back(h);
  }
  // The same two lists go to the worker's arguments, to the decoder of its answer and to the
  // comparison in process. This is what lets the entries be compared by object identity below.
  const ComparisonResult got = comparison_from_payload(
      run("compare_revisions", compare_revisions_args(rev01, rev02, keys, selected)), rev01, rev02);
  const ComparisonResult expected = compare_revisions_task(rev01, rev02, keys, selected);

  EXPECT_EQ(got.stats, expected.stats);
  // The worker and the in-process call would agree on an error they share, so the counts are also
  // held against what the workbook generator says it changed.
  EXPECT_EQ(got.stats.added_count, changes.added);
  EXPECT_EQ(got.stats.removed_count, changes.removed);
  // The tuples hold addresses, so the loop walks the lists of both results without copying them.
  for (const auto& [name, a, b] : {std::tuple{"added", &got.added, &expected.added},
                                   std::tuple{"removed", &got.removed, &expected.removed},
                                   std::tuple{"changed", &got.changed, &expected.changed}}) {
    SCOPED_TRACE(name);
    // Fatal, so that indexing the second list with the first one's positions stays in range; the
    // change lists below are guarded in the same way.
    ASSERT_EQ(a->size(), b->size());
    for (std::size_t i = 0; i < a->size(); ++i) {
      const ComparisonEntry& x = (*a)[i];
      const ComparisonEntry& y = (*b)[i];
      EXPECT_EQ(x.key, y.key);
      // The very objects the window holds, not copies.
      EXPECT_EQ(x.item, y.item);
      EXPECT_EQ(x.item_old, y.item_old);
      EXPECT_EQ(x.item_new, y.item_new);
      ASSERT_EQ(x.changes.size(), y.changes.size());
      for (std::size_t c = 0; c < x.changes.size(); ++c) {
        EXPECT_EQ(x.changes[c]->field, y.changes[c]->field);
        EXPECT_TRUE(x.changes[c]->new_value == y.changes[c]->new_value);
        EXPECT_EQ(x.changes[c]->semantic_event, y.changes[c]->semantic_event);
      }
    }
  }
}

}  // namespace
}  // namespace zelpan
