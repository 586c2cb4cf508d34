// The task client against real worker processes: this test binary is its own worker (see the start-up
// hook below), and the event loop is a manual scheduler.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/app_logging.h"
#include "core/files.h"
#include "core/text.h"
#include "platform/channel.h"
#include "platform/process.h"
#include "platform/process_entry.h"
#include "support/field_semantics_dir.h"
#include "support/log_capture.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"
#include "worker/background_tasks.h"
#include "worker/worker_tasks.h"

namespace zelpan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The start-up hook compares args[1] with these two words. It also wants the exact number of
// arguments: three for the orphan mode, whose last one is the path of the pid file, and two for
// the abandon mode.
constexpr const char* kOrphanMode = "--zelpan-test-orphan-worker";
constexpr const char* kAbandonMode = "--zelpan-test-abandoned-fallback";

// Reads the arguments from /proc because the start-up hook runs during static initialization,
// before main has been given argv. The kernel ends each argument with a NUL byte, so "prog\0--x\0"
// gives two entries, and an empty argument stays in the list as an empty string.
std::vector<std::string> own_command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string current;
  for (char c : bytes) {
    if (c == '\0') {
      args.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  // Keeps a last argument that has no NUL behind it. After a normal ending NUL, current is empty
  // and nothing is added.
  if (!current.empty()) args.push_back(std::move(current));
  return args;
}

// The process's open descriptors, those of its own log files left out (the worker's preload takes the
// comparator's logger, which opens them).
TextList open_descriptors() {
  TextList fds;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return fds;
  // Listing the directory opens a descriptor of its own, which would otherwise show up in the
  // result.
  const std::string own = std::to_string(::dirfd(dir));
  // The slash at the end keeps a neighbouring directory whose name merely begins the same way from
  // matching.
  const std::string log_dir = logging_internal::default_log_dir().string() + "/";
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == own) continue;
    std::error_code ec;
    const std::string target = fs::read_symlink("/proc/self/fd/" + name, ec).string();
    // A descriptor whose link cannot be read stays in the list, so an unexpected one is reported
    // and not hidden.
    if (!ec && starts_with(target, log_dir)) continue;
    fds.push_back(name);
  }
  ::closedir(dir);
  // The order is that of text, not of numbers: "10" would come before "2". A test that expects
  // more than ten descriptors has to allow for that.
  std::sort(fds.begin(), fds.end());
  return fds;
}

// Tasks only the tests need, and the program's own tasks as main registers them (over the test process's
// temporary program folder); the worker process registers them before its loop starts.
void register_test_tasks(const fs::path& program_dir) {
  // The fixture's constructor calls this for every test in the same process, so the flag holds the
  // registrations to one round. The program directory of the first call is therefore the one the
  // parse task is registered with.
  static std::once_flag once;
  std::call_once(once, [&] {
    register_parse_fastpath_task(program_dir);
    register_compare_revisions_task();
    register_worker_task({.name = "echo",
                          .required_args = {"value"},
                          .run = [](const TaskArgs& a) -> TaskValue { return *a.find("value"); }});
    // The file named by "started" is written before the sleep begins. A test that sees the file
    // knows that the worker has taken this task and is now busy, so it will not read its next
    // message until the sleep is over.
    register_worker_task({.name = "sleep",
                          .required_args = {"ms"},
                          .optional_args = {"started"},
                          .run = [](const TaskArgs& a) -> TaskValue {
                            if (auto path = optional_text_arg(a, "started")) write_file_atomic(*path, "started");
                            std::this_thread::sleep_for(
                                std::chrono::milliseconds(std::get<Value>(*a.find("ms")).as_int()));
                            return Value("slept");
                          }});
    // The message has a line break in it, so the tests also see that a message of several lines
    // comes through unchanged.
    register_worker_task({.name = "refuse", .run = [](const TaskArgs&) -> TaskValue {
                            throw TaskError("ValueError", "Файл не найден:\n/nowhere.xlsx");
                          }});
    register_worker_task({.name = "open_descriptors",
                          .run = [](const TaskArgs&) -> TaskValue { return open_descriptors(); }});
    register_worker_task({.name = "blob", .required_args = {"bytes"}, .run = [](const TaskArgs& a) -> TaskValue {
                            return Value(std::string(static_cast<std::size_t>(std::get<Value>(*a.find("bytes")).as_int()),
                                                     'x'));
                          }});
  });
}

// Started with the worker marker, this binary is the worker: it serves the test tasks and ends before
// any test runs. Started in the orphan mode, it starts a worker, writes the worker's pid to a file and
// ends at once without stopping it. Started in the abandon mode, it ends as main does when a fallback
// thread still runs after the event loop.
[[maybe_unused]] const bool kStartedAsHelper = [] {
  // This initializer runs before main, so a helper process ends in one of the branches below
  // without Google Test ever starting. Each branch leaves through std::_Exit, which skips static
  // destructors and exit handlers.
  const std::vector<std::string> args = own_command_line();
  if (args.size() >= 2 && args[1] == platform::kWorkerModeMarker) {
    // The tasks must be in the table before the loop starts, or the first message could name a
    // task the worker does not know.
    register_test_tasks(testing::adopt_test_program_dir().value_or(get_runtime_dir()));
    std::_Exit(run_worker_process(args));
  }
  if (args.size() == 3 && args[1] == kOrphanMode) {
    testing::ManualScheduler scheduler;
    testing::LogCapture log;
    TaskClient client(scheduler, log.logger());
    client.ensure_task_worker();
    // The file is complete before the helper ends, so the parent test can read it as soon as its
    // wait for the helper returns.
    write_file_atomic(args[2], std::to_string(*client.worker_pid()));
    // std::_Exit does not unwind the stack, so the client's destructor, which would stop the
    // worker, does not run. The worker is left behind with its parent gone, the state the orphan
    // test needs.
    std::_Exit(0);
  }
  if (args.size() == 2 && args[1] == kAbandonMode) {
    testing::ManualScheduler scheduler;
    testing::LogCapture log;
    TaskClient client(scheduler, log.logger());
    // The task sleeps for ever, so its thread is certain to be running at the check that follows.
    client.start_background_task(
        []() -> TaskValue {
          for (;;) std::this_thread::sleep_for(1h);
        },
        nullptr);
    // Ends the process with code 7 because a fallback thread is running. If it returned, the next
    // line would end the process with 0 and the test would see the difference.
    exit_now_if_background_tasks_running(7);
    std::_Exit(0);
  }
  // Reached in an ordinary test run, where the arguments match no helper mode; main then goes on
  // as usual.
  return false;
}();

// Signal 0 delivers nothing and only asks whether the pid exists. A zombie still exists, so this
// turns true only after the process has been reaped; tests use it to show that the client
// collected its child.
bool gone(pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

// Ended: no such process, or a zombie that some other parent has still to reap.
bool ended(pid_t pid) {
  // The command name stands in parentheses as the second field and may itself hold spaces or a
  // ")". The state letter is therefore looked for behind the last ")": in "12 (a) b) Z 1" it is
  // the character two places after that bracket. A file that cannot be read gives an empty text,
  // which counts as ended.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  return stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
}

// Waits on the real clock and does not run the manual scheduler, so no poll of the client happens
// during the wait. The condition is tested before the deadline, so one that already holds returns
// true without sleeping.
bool wait_real(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Gives a short text for comparing in the tests. A map is reduced to its size and a record to a
// fixed word, so their contents are not checked through this function.
std::string text_of(const TaskValue& v) {
  if (const Value* plain = std::get_if<Value>(&v)) return plain->is_none() ? "<none>" : to_text(*plain);
  if (const TextList* list = std::get_if<TextList>(&v)) return join(*list, ",");
  if (const ValueMap* map = std::get_if<ValueMap>(&v)) return "map of " + std::to_string(map->size());
  return "<record>";
}

// The steps of the tasks of one test, in the order they were called.
class Steps {
 public:
  // The returned step keeps a pointer to this object, so the Steps must outlive each task it was
  // given to. The name is copied into the step.
  SuccessStep ok(std::string name) {
    return [this, name](const TaskValue& v) { add(name + " ok " + text_of(v)); };
  }
  ErrorStep err(std::string name) {
    // A failure comes in two forms: a TaskErrorInfo, as sent by a worker process, or an exception
    // object from a fallback thread. The word "object" in the event text tells the tests which of
    // the two arrived.
    return [this, name](const TaskFailure& f) {
      if (const auto* info = std::get_if<TaskErrorInfo>(&f)) {
        last_info = *info;
        add(name + " err " + info->type + " | " + info->message);
      } else {
        add(name + " err object | " + format_task_error(f));
      }
    };
  }
  std::vector<std::string> events() const {
    // Returns a copy made under the lock, so the caller can look through it while further steps
    // are added.
    std::lock_guard<std::mutex> lock(mu_);
    return events_;
  }
  std::size_t count() const { return events().size(); }

  // The latest TaskErrorInfo, kept for its traceback, which the event text leaves out. A failure
  // that arrives as an exception object does not change it.
  TaskErrorInfo last_info;

 private:
  void add(std::string e) {
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back(std::move(e));
  }
  mutable std::mutex mu_;
  std::vector<std::string> events_;
};

// Gives each test a fresh scheduler, log and client, so task ids start at 1 and no poll is left
// over from another test.
class TaskClientTest : public ::testing::Test {
 protected:
  // Runs after the members are built, so the client already exists here; no worker has been
  // started yet, and the one a test starts later uses the temporary directory.
  TaskClientTest() { register_test_tasks(testing::use_temp_program_dir_for_workers()); }

  // Runs the event loop until `done` holds; fails the test after 20 s.
  bool loop_until(const std::function<bool()>& done) { return scheduler.run_until(done, 20s); }

  std::size_t log_count(spdlog::level::level_enum level, const std::string& prefix) const {
    return log.find(level, prefix).size();
  }

  testing::ManualScheduler scheduler;
  testing::LogCapture log;
  Steps steps;
  // Declared last so that it is destroyed first: while it shuts its worker down it still refers to
  // the scheduler and the log above.
  std::unique_ptr<TaskClient> client = std::make_unique<TaskClient>(scheduler, log.logger());
};

TaskArgs echo(std::string value) { return {{"value", Value(std::move(value))}}; }

TEST_F(TaskClientTest, WarmupAtIdleSendsTaskOneAndTheFirstLoadGetsTwo) {
  client->schedule_warmup();
  EXPECT_EQ(scheduler.pending_delays(), std::vector<std::int64_t>{900});
  // One millisecond short of the 900, so the worker must not exist yet; the next step of 1 ms
  // reaches the delay exactly.
  scheduler.advance(899);
  EXPECT_FALSE(client->has_worker());
  scheduler.advance(1);
  ASSERT_TRUE(client->has_worker());
  EXPECT_EQ(client->task_worker_seq(), 1);
  EXPECT_EQ(client->pending_task_ids(), std::vector<std::int64_t>{1});
  // True as soon as the warm-up has been sent; its answer is only waited for on the next line.
  EXPECT_TRUE(client->task_worker_preloaded());
  ASSERT_TRUE(loop_until([&] { return client->pending_task_ids().empty(); }));
  EXPECT_TRUE(log.lines().empty());  // the warm-up's answer has no steps and is not an error

  client->submit_worker_task("echo", echo("Rev01"), steps.ok("load"), steps.err("load"));
  EXPECT_EQ(client->task_worker_seq(), 2);
  ASSERT_TRUE(loop_until([&] { return steps.count() == 1; }));
  EXPECT_EQ(steps.events(), std::vector<std::string>{"load ok Rev01"});
}

// The task gets id 1, which shows that the cancelled warm-up took no number. The clock is then
// moved well past 900 ms to show that it does not fire late.
TEST_F(TaskClientTest, TaskBeforeTheWarmupStartsTheWorkerAndCancelsTheWarmup) {
  client->schedule_warmup();
  client->submit_worker_task("echo", echo("a"), steps.ok("load"), steps.err("load"));
  EXPECT_EQ(client->task_worker_seq(), 1);
  EXPECT_FALSE(client->warmup_pending());
  ASSERT_TRUE(loop_until([&] { return steps.count() == 1; }));
  scheduler.advance(2000);
  EXPECT_EQ(client->task_worker_seq(), 1);  // no "warmup" ever went to this worker
  EXPECT_FALSE(client->task_worker_preloaded());
}

TEST_F(TaskClientTest, WarmupWhileBusyIsSkippedAndNotRescheduled) {
  // The check is asked when the delay runs out, not when the warm-up is scheduled: the timer is
  // set although the client is busy. Afterwards nothing is pending, so there is no second attempt.
  client->set_busy_check([] { return true; });
  client->schedule_warmup();
  scheduler.advance(900);
  EXPECT_FALSE(client->has_worker());
  EXPECT_EQ(scheduler.pending(), 0u);
}

TEST_F(TaskClientTest, AWorkerThatCannotStartSendsEveryTaskToTheFallbackOnce) {
  // A second client on the same scheduler and log. The path does not exist, so starting the worker
  // fails each time it is tried.
  TaskClient failing(scheduler, log.logger(), {.worker_executable = "/nonexistent/zelpan-trv"});
  std::atomic<int> fallback_runs{0};
  const std::string warning = "Не удалось отправить задачу echo в worker-процесс, используем fallback.";
  for (std::size_t round = 1; round <= 2; ++round) {
    failing.submit_worker_task("echo", echo("x"), steps.ok("load"), steps.err("load"), 60, [&] {
      ++fallback_runs;
      return TaskValue(Value("from fallback"));
    });
    ASSERT_TRUE(loop_until([&] { return steps.count() == round; }));
    EXPECT_EQ(log_count(spdlog::level::warn, warning), round);  // each load tries to start the worker again
  }
  // Lets both fallback threads finish, then moves the clock a second on, so that a second delivery
  // of either result would show in the counts below.
  ASSERT_TRUE(wait_real([] { return running_background_tasks() == 0; }));
  scheduler.advance(1000);
  EXPECT_EQ(fallback_runs, 2);
  EXPECT_EQ(steps.events(), (std::vector<std::string>{"load ok from fallback", "load ok from fallback"}));
  EXPECT_FALSE(failing.has_worker());

  // Without a fallback the failed hand-over reaches the caller; the warm-up only notes it.
  EXPECT_THROW(failing.submit_worker_task("echo", echo("x")), platform::ProcessError);
  failing.schedule_warmup();
  // The failed warm-up leaves a debug line and runs no fallback, which is why fallback_runs is
  // still 2 at the end.
  scheduler.advance(900);
  EXPECT_EQ(log_count(spdlog::level::debug, "Не удалось прогреть worker-процесс."), 1u);
  EXPECT_EQ(fallback_runs, 2);
}

// Can be put into a TaskRecord, but has no registered tag, so encoding a message that carries it
// fails after the worker has been started and the id given out.
struct NeverRegistered {
  template <class A>
  void serialize(A&) {}
};

TEST_F(TaskClientTest, AMessageThatCannotBeEncodedFallsBackAndItsIdIsNotGivenAgain) {
  client->submit_worker_task("echo", {{"value", TaskRecord::of(NeverRegistered{})}}, steps.ok("load"),
                             steps.err("load"), 60, [] { return TaskValue(Value("from fallback")); });
  // The failed message used up id 1. The next task gets 2, so an id never stands for two different
  // tasks.
  EXPECT_EQ(client->task_worker_seq(), 1);
  EXPECT_FALSE(client->has_worker());  // the worker was stopped
  EXPECT_EQ(log_count(spdlog::level::warn, "Не удалось отправить задачу echo"), 1u);
  ASSERT_TRUE(loop_until([&] { return steps.count() == 1; }));

  client->submit_worker_task("echo", echo("b"), steps.ok("next"), steps.err("next"));
  EXPECT_EQ(client->task_worker_seq(), 2);
  ASSERT_TRUE(loop_until([&] { return steps.count() == 2; }));
  EXPECT_EQ(steps.events(), (std::vector<std::string>{"load ok from fallback", "next ok b"}));
}

TEST_F(TaskClientTest, AKilledWorkerDeliversQueuedAnswersThenFailsThePendingTasks) {
  testing::TempDir dir;
  const fs::path started = dir / "started";
  // The worker serves its tasks in order, so by the time the sleep has written its file, the
  // answer to this echo has already been sent.
  client->submit_worker_task("echo", echo("first"), steps.ok("A"), steps.err("A"));
  client->submit_worker_task("sleep", {{"ms", Value(30000)}, {"started", Value(started.string())}},
                             steps.ok("B"), steps.err("B"));
  // No poll runs meanwhile: the answer to A waits in the result queue.
  ASSERT_TRUE(wait_real([&] { return fs::exists(started); }));
  // The pid is read before the kill because the client drops its worker when it notices the end,
  // and the number is needed for the checks after that.
  const pid_t pid = *client->worker_pid();
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  // Still no poll: the worker has ended once it is a zombie, and from then on the polls decide.
  ASSERT_TRUE(wait_real([&] { return ended(pid); }));
  const std::int64_t ended_at = scheduler.now_ms();

  ASSERT_TRUE(loop_until([&] { return steps.count() == 2; }));
  // The queued answer is delivered before the failure. In the other order, a task that had been
  // finished would be reported as lost.
  EXPECT_EQ(steps.events(), (std::vector<std::string>{
                                "A ok first", "B err ProcessExitError | Worker-процесс завершился аварийно."}));
  // The client made this error itself; no exception was caught in the worker, so there is no trace
  // to show.
  EXPECT_EQ(steps.last_info.traceback, "");
  // Polls run every 60 ms; the first or second one after the worker's end fails the task.
  EXPECT_LE(scheduler.now_ms() - ended_at, 120);
  EXPECT_FALSE(client->has_worker());
  EXPECT_TRUE(gone(pid));

  client->submit_worker_task("echo", echo("again"), steps.ok("C"), steps.err("C"));
  // Numbering goes on across workers: A was 1, B was 2, and the first task of the new worker is 3.
  EXPECT_EQ(client->task_worker_seq(), 3);
  EXPECT_NE(client->worker_pid(), pid);
  ASSERT_TRUE(loop_until([&] { return steps.count() == 3; }));
  EXPECT_EQ(steps.events().back(), "C ok again");
}

TEST_F(TaskClientTest, AWorkerEndingWithNoTaskPendingStopsThePolling) {
  client->submit_worker_task("echo", echo("a"), steps.ok("A"), steps.err("A"));
  ASSERT_TRUE(loop_until([&] { return steps.count() == 1; }));
  const pid_t pid = *client->worker_pid();
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  // With no task to fail, the end of the worker shows only in the polling: the scheduler has
  // nothing left to run once the client has noticed.
  ASSERT_TRUE(loop_until([&] { return scheduler.pending() == 0; }));
  EXPECT_TRUE(client->has_worker());  // left recorded until the next task
  EXPECT_TRUE(gone(pid));             // but reaped
  EXPECT_EQ(steps.count(), 1u);

  client->submit_worker_task("echo", echo("b"), steps.ok("B"), steps.err("B"));
  // The submit finds the recorded worker dead and starts another one before sending, so the caller
  // sees no error.
  EXPECT_NE(client->worker_pid(), pid);
  ASSERT_TRUE(loop_until([&] { return steps.count() == 2; }));
  EXPECT_EQ(steps.events().back(), "B ok b");
}

TEST_F(TaskClientTest, ClosingWithALongTaskPendingWaitsTheStopTimeThenKills) {
  testing::TempDir dir;
  const fs::path started = dir / "started";
  client->submit_worker_task("sleep", {{"ms", Value(30000)}, {"started", Value(started.string())}},
                             steps.ok("compare"), steps.err("compare"));
  // The worker must be inside the 30 s sleep, where it cannot read a shutdown message; only then
  // does closing have to go through the full waiting time.
  ASSERT_TRUE(wait_real([&] { return fs::exists(started); }));
  const pid_t pid = *client->worker_pid();

  const auto t0 = std::chrono::steady_clock::now();
  client->shutdown_task_worker();
  const auto took = std::chrono::steady_clock::now() - t0;
  // At least 240 ms shows that the worker was given time to end by itself; less than 2 s shows
  // that the client did not wait for the 30 s task.
  EXPECT_GE(took, 240ms);
  EXPECT_LT(took, 2s);
  EXPECT_TRUE(gone(pid));  // no zombie
  EXPECT_FALSE(client->has_worker());
  EXPECT_EQ(scheduler.pending(), 0u);
  scheduler.advance(1000);
  EXPECT_EQ(steps.count(), 0u);  // neither step of the dropped task
}

TEST_F(TaskClientTest, ClosingAnIdleWorkerEndsItThroughShutdown) {
  client->submit_worker_task("echo", echo("a"), steps.ok("A"), steps.err("A"));
  ASSERT_TRUE(loop_until([&] { return steps.count() == 1; }));
  const pid_t pid = *client->worker_pid();
  const auto t0 = std::chrono::steady_clock::now();
  client.reset();  // the window closes
  // An idle worker reads the shutdown message at once, so closing takes less than the stop time
  // that a busy worker uses up.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 240ms);
  EXPECT_TRUE(gone(pid));
}

TEST_F(TaskClientTest, TheWorkerHoldsOnlyItsTwoQueuesBesideTheStandardStreams) {
  client->submit_worker_task("open_descriptors", {}, steps.ok("fds"), steps.err("fds"));
  ASSERT_TRUE(loop_until([&] { return steps.count() == 1; }));
  // 0, 1 and 2 are the standard streams, 3 and 4 the task and result queues. A further number
  // would mean that the worker inherited a descriptor from the test process.
  EXPECT_EQ(steps.events(), std::vector<std::string>{"fds ok 0,1,2,3,4"});
}

TEST_F(TaskClientTest, LargeAnswersArriveWhole) {
  std::size_t size = 0;
  client->submit_worker_task("blob", {{"bytes", Value(8 << 20)}}, [&](const TaskValue& v) {
    // The size doubles as the sign that the answer has come, since it is 0 until then. The task
    // has no failure step, so an error would go to the log and the loop would run into its time
    // limit.
    size = std::get<Value>(v).as_text().size();
  });
  ASSERT_TRUE(loop_until([&] { return size != 0; }));
  // 8 << 20 is 8,388,608 bytes, sent as a single answer.
  EXPECT_EQ(size, std::size_t{8} << 20);
}

TEST_F(TaskClientTest, FailuresReachTheFailureStepOrTheLog) {
  client->submit_worker_task("refuse", {}, steps.ok("load"), steps.err("load"));
  ASSERT_TRUE(loop_until([&] { return steps.count() == 1; }));
  EXPECT_EQ(steps.events()[0], "load err ValueError | Файл не найден:\n/nowhere.xlsx");
  EXPECT_TRUE(ends_with(steps.last_info.traceback, "\nValueError: Файл не найден:\n/nowhere.xlsx"));

  // Without a failure step the error is logged; a step that throws is logged and the next answer is
  // still delivered.
  client->submit_worker_task("refuse", {});
  client->submit_worker_task("echo", echo("x"), [](const TaskValue&) { throw std::runtime_error("step broke"); });
  client->submit_worker_task("echo", echo("y"), steps.ok("after"), steps.err("after"));
  // Answers come in the order of the tasks, so once "after" has been delivered the two before it
  // have been handled as well, and their log lines can be checked. The count is 2 because neither
  // of them adds an event.
  ASSERT_TRUE(loop_until([&] { return steps.count() == 2; }));
  EXPECT_EQ(steps.events()[1], "after ok y");
  EXPECT_EQ(log.find(spdlog::level::err, "Файл не найден"), std::vector<std::string>{"Файл не найден:\n/nowhere.xlsx"});
  const auto step_errors = log.find(spdlog::level::err, "Ошибка при обработке результата фоновой задачи.");
  ASSERT_EQ(step_errors.size(), 1u);
  EXPECT_TRUE(ends_with(step_errors[0], "runtime_error: step broke"));
}

TEST_F(TaskClientTest, ASubmitToALiveWorkerLeavesThePollingAsItIs) {
  client->submit_worker_task("echo", echo("a"), steps.ok("A"), steps.err("A"));
  ASSERT_TRUE(loop_until([&] { return steps.count() == 1; }));
  ASSERT_EQ(scheduler.pending(), 1u);  // the 60 ms poll goes on while the worker lives
  EXPECT_LE(scheduler.pending_delays()[0], 60);
  client->submit_worker_task("echo", echo("b"), steps.ok("B"), steps.err("B"));
  // Still one entry: a submit that began a poll chain of its own would leave two here, and their
  // number would grow with every task.
  EXPECT_EQ(scheduler.pending(), 1u);
  ASSERT_TRUE(loop_until([&] { return steps.count() == 2; }));
}

TEST(WorkerProcessTest, TheWorkerEndsWithItsParent) {
  testing::TempDir dir;
  const fs::path pid_file = dir / "worker.pid";
  // /proc/self/exe names this test binary, which the hook above turns into the helper.
  auto helper = platform::spawn_process({"/proc/self/exe", {kOrphanMode, pid_file.string()}, {}});
  ASSERT_TRUE(helper->wait_for(20s));
  ASSERT_TRUE(fs::exists(pid_file));
  const pid_t worker = static_cast<pid_t>(std::stol(read_file(pid_file)));
  // After the helper's end the worker belongs to another parent, which may be slow to reap it.
  // That is why a zombie is accepted here, while gone() would still be false.
  EXPECT_TRUE(wait_real([&] { return ended(worker); }, 10s));
}

TEST(WorkerProcessTest, AFallbackThreadLeftRunningEndsTheProcessAtOnce) {
  auto helper = platform::spawn_process({"/proc/self/exe", {kAbandonMode}, {}});
  ASSERT_TRUE(helper->wait_for(20s));
  ASSERT_TRUE(WIFEXITED(*helper->wait_status()));
  // 7 is the code the helper passes to the exit call; 0 would mean that the call had returned
  // although a thread was running.
  EXPECT_EQ(WEXITSTATUS(*helper->wait_status()), 7);
  // With no fallback thread running it returns.
  ASSERT_EQ(running_background_tasks(), 0);
  // Called in the test process itself: if it did not return, the whole test run would end here
  // with code 7.
  exit_now_if_background_tasks_running(7);
}

TEST(WorkerProcessTest, AWorkerCommandLineIsChecked) {
  // Both ends are handed to every child, so the cases differ in their arguments and not in the
  // descriptors they are started with.
  auto [a, b] = platform::make_socket_pair();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {"parent already gone", {std::string(platform::kWorkerModeMarker), "2147483000", "3", "4"}, 0},
      {"a descriptor that is no socket", {std::string(platform::kWorkerModeMarker), std::to_string(::getpid()), "0", "4"}, 2},
      {"missing numbers", {std::string(platform::kWorkerModeMarker), "1"}, 2},
      {"not a number", {std::string(platform::kWorkerModeMarker), "12x", "3", "4"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto child = platform::spawn_process({"/proc/self/exe", c.args, {a, b}});
    ASSERT_TRUE(child->wait_for(20s));
    ASSERT_TRUE(WIFEXITED(*child->wait_status()));
    // A parent that has gone is a normal end with 0, while arguments that cannot be used give 2.
    EXPECT_EQ(WEXITSTATUS(*child->wait_status()), c.exit_code);
  }
  ::close(a);
  ::close(b);
}

// The thread fallback, without processes.
class FallbackTest : public TaskClientTest {};

TEST_F(FallbackTest, PollsAtOnceThenEveryPeriod) {
  struct Case {
    int poll_ms;
    std::int64_t period;
  };
  // A period of 0 becomes 60 and one of 5 is raised to 20, while 60 and 100 are used as given.
  for (const Case c : {Case{60, 60}, Case{0, 60}, Case{5, 20}, Case{100, 100}}) {
    SCOPED_TRACE(c.poll_ms);
    std::mutex mu;
    std::condition_variable cv;
    bool release = false;
    Steps local;
    // The task blocks until release is set, so the poll made during this call cannot find a
    // result. It refers to locals of the loop body, which is why the body waits for the thread to
    // end before it leaves.
    client->start_background_task(
        [&] {
          std::unique_lock<std::mutex> lock(mu);
          cv.wait(lock, [&] { return release; });
          return TaskValue(Value(c.poll_ms));
        },
        local.ok("task"), local.err("task"), c.poll_ms);
    // The immediate poll found nothing and set the next one.
    EXPECT_EQ(scheduler.pending_delays(), std::vector<std::int64_t>{c.period});
    {
      // The flag is set under the mutex, so the change cannot fall between the task's test of it
      // and its going to sleep, where the notification would be lost.
      std::lock_guard<std::mutex> lock(mu);
      release = true;
    }
    cv.notify_all();
    // The result is ready before the clock moves, so only the poll time decides when the step is
    // called: not at period - 1, but 1 ms later.
    ASSERT_TRUE(wait_real([] { return running_background_tasks() == 0; }));
    scheduler.advance(c.period - 1);
    EXPECT_EQ(local.count(), 0u);
    scheduler.advance(1);
    EXPECT_EQ(local.events(), std::vector<std::string>{"task ok " + std::to_string(c.poll_ms)});
    EXPECT_EQ(scheduler.pending(), 0u);
  }
}

TEST_F(FallbackTest, ResultsAndErrorsReachTheSteps) {
  client->start_background_task([] { return TaskValue(); }, steps.ok("none"), steps.err("none"));
  client->start_background_task([]() -> TaskValue { throw FileError("Нет доступа к файлу"); }, steps.ok("file"),
                                steps.err("file"));
  ASSERT_TRUE(loop_until([&] { return steps.count() == 2; }));
  auto events = steps.events();
  // The two tasks run on threads of their own and may finish in either order, so the events are
  // sorted before they are compared.
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (std::vector<std::string>{"file err object | Нет доступа к файлу", "none ok <none>"}));
  const auto logged = log.find(spdlog::level::err, "Ошибка фоновой задачи интерфейса");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(ends_with(logged[0], "\nFileError: Нет доступа к файлу")) << logged[0];
}

TEST_F(FallbackTest, WithTheEventLoopGoneTheStepsAreNeverCalled) {
  std::atomic<bool> go{false};
  std::atomic<bool> ran{false};
  // Set before the task starts, so the first poll already has no working event loop on which to
  // place the next one.
  scheduler.set_failing(true);
  client->start_background_task(
      [&] {
        while (!go) std::this_thread::sleep_for(1ms);  // answers only after the first poll
        ran = true;
        return TaskValue();
      },
      steps.ok("late"), steps.err("late"));
  // Let go only after start_background_task has returned, so the first poll is certain to have
  // found no result; otherwise it could have called the step.
  go = true;
  // Waits for the thread's end and not just for ran, because the thread uses locals of this test.
  ASSERT_TRUE(wait_real([&] { return ran && running_background_tasks() == 0; }));
  EXPECT_EQ(scheduler.pending(), 0u);
  scheduler.advance(1000);
  EXPECT_EQ(steps.count(), 0u);
}

}  // namespace
}  // namespace zelpan
