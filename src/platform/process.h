// Child processes: start an executable directly (no shell) with a chosen set of inherited descriptors,
// ask whether it still runs, wait for it with a time-out, terminate, kill and reap it.
// A ChildProcess belongs to the thread that uses it; it is not safe to call one object from two threads.
// The worker side's link to its parent (the parent-death signal) is here too.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelpan::platform {

class ProcessError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SpawnOptions {
  std::filesystem::path executable;
  // Command-line arguments after the program name (argv[0] is the executable's path).
  std::vector<std::string> args;
  // Descriptors the child inherits, in this order, as descriptors 3, 4, ...; every descriptor other than
  // these and the standard three is closed in the child.
  std::vector<int> inherit_fds;
  // Environment entries ("NAME=value") set in the child on top of this process's environment; an entry
  // replaces one of the same name.
  std::vector<std::string> environment = {};
};

// `base` (a null-terminated "NAME=value" array such as environ) with `overrides` applied: an override
// replaces the entry of the same name in place, the others are appended in their order.
std::vector<std::string> merged_environment(char** base, const std::vector<std::string>& overrides);

class ChildProcess {
 public:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  // A child still running is killed and reaped, so that no zombie outlives its handle.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // True while the child has not ended; reaps it as soon as it has. Never blocks.
  bool is_running();
  // Waits at most `timeout` for the child to end; true when it has ended (and is reaped).
  bool wait_for(std::chrono::milliseconds timeout);
  // Sends the termination request (SIGTERM); nothing when the child has ended already.
  void terminate();
  // Kills the child (SIGKILL) and waits until it is reaped; nothing when it has ended already.
  void kill_and_reap();
  // The wait status once the child has been reaped (see waitpid), else none.
  std::optional<int> wait_status() const { return status_; }

 private:
  bool reap(bool block);

  pid_t pid_;
  std::optional<int> status_;
};

// Starts `options.executable` with posix_spawn. The child gets an empty signal mask and default signal
// dispositions. Throws ProcessError when the executable cannot be started (the child's exec failure,
// ENOENT for a missing file, included).
// REQUIRES: each inherited descriptor is open.
std::unique_ptr<ChildProcess> spawn_process(const SpawnOptions& options);

// Worker side: ends this process (SIGKILL) when the parent process ends. Returns false when the parent
// with this pid has ended already (this process has been handed to another parent), true otherwise.
// The signal follows the parent's thread that started this process: the parent must start workers from a
// thread that lives as long as it wants them (the event-loop thread).
bool end_with_parent(pid_t parent_pid);

}  // namespace zelpan::platform
