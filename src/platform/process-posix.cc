/*
 * Starts children with posix_spawn and follows them to their end. spawn_process prepares
 * descriptors, signals, arguments and environment in the parent, then wraps the new pid in a
 * ChildProcess. Waiting for a child's status goes through reap(), which records the result in
 * status_. Once that is set, the pid is neither signalled nor waited for again, because the system
 * may give the number to another process.
 */
#include "platform/process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace zelpan::platform {

namespace {

std::string errno_text(int err) { return std::strerror(err); }

// Owns posix_spawn's two attribute objects for the length of one call.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  // Record which init calls succeeded, so that the destructor destroys only those objects.
  bool actions_ok = false;
  bool attr_ok = false;

  SpawnSetup() {
    actions_ok = posix_spawn_file_actions_init(&actions) == 0;
    attr_ok = posix_spawnattr_init(&attr) == 0;
  }
  ~SpawnSetup() {
    if (actions_ok) posix_spawn_file_actions_destroy(&actions);
    if (attr_ok) posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The posix_spawn family returns the error number instead of setting errno, so the result is
// passed in directly.
void check(int rc, const char* what) {
  if (rc != 0) throw ProcessError(std::string(what) + ": " + errno_text(rc));
}

// Without a '=' find() gives npos and the whole entry counts as the name.
std::string_view entry_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

// Base A=1, B=2 with overrides B=3, C=4 gives A=1, B=3, C=4. A null base counts as empty.
std::vector<std::string> merged_environment(char** base, const std::vector<std::string>& overrides) {
  std::vector<std::string> out;
  std::vector<bool> used(overrides.size(), false);
  for (char** e = base; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    std::size_t i = 0;
    while (i < overrides.size() && entry_name(overrides[i]) != entry_name(entry)) ++i;
    if (i < overrides.size()) {
      // If the base lists a name twice, the first is replaced and later ones are dropped, so the
      // old value cannot survive in a duplicate.
      if (!used[i]) out.push_back(overrides[i]);
      used[i] = true;
    } else {
      out.emplace_back(entry);
    }
  }
  for (std::size_t i = 0; i < overrides.size(); ++i) {
    if (!used[i]) out.push_back(overrides[i]);
  }
  return out;
}

ChildProcess::~ChildProcess() {
  // This blocks until the killed child has been collected.
  if (!status_) kill_and_reap();
}

bool ChildProcess::reap(bool block) {
  if (status_) return true;
  int status = 0;
  pid_t r;
  do {
    // With WNOHANG a child still running yields 0, which falls through to the final return false.
    r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    status_ = status;
    return true;
  }
  // The -1 stored here only marks the child as finished; it is not a status from waitpid to be
  // decoded.
  if (r < 0) {
    // ECHILD: not our child any more (reaped elsewhere); there is nothing left to wait for.
    status_ = -1;
    return true;
  }
  return false;
}

bool ChildProcess::is_running() { return !reap(false); }

bool ChildProcess::wait_for(std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  // The steady clock keeps the time-out unaffected by changes to the wall clock.
  const auto deadline = Clock::now() + timeout;
  // A child that has already ended returns here, before a descriptor is opened for its pid.
  if (reap(false)) return true;
  // A process descriptor becomes readable when the child ends: no polling loop while it is available.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  for (;;) {
    // Recomputed on each round, so an interrupted poll does not extend the time-out. The value is
    // cut to whole milliseconds, so a remainder under 1 ms ends the loop.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      const int r = ::poll(&p, 1, static_cast<int>(left.count()));
      if (r < 0 && errno != EINTR) break;
    } else {
      // Without a process descriptor the child is checked about every 2 ms.
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(2)));
    }
    if (reap(false)) {
      if (pidfd >= 0) ::close(pidfd);
      return true;
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  // A last look catches a child that ended just at the deadline.
  return reap(false);
}

void ChildProcess::terminate() {
  // Only a request: the child may handle or ignore it, so a caller that needs it gone follows with
  // wait_for and kill_and_reap.
  if (!status_) ::kill(pid_, SIGTERM);
}

void ChildProcess::kill_and_reap() {
  if (status_) return;
  ::kill(pid_, SIGKILL);
  // Blocking is acceptable because SIGKILL cannot be caught or ignored.
  reap(true);
}

std::unique_ptr<ChildProcess> spawn_process(const SpawnOptions& options) {
  SpawnSetup setup;
  if (!setup.actions_ok || !setup.attr_ok) throw ProcessError("posix_spawn: не удалось подготовить запуск");

  // The inherited descriptors go to 3, 4, ... in the child. They are first moved above every number in
  // play, so that placing one never overwrites another that is still to be placed; dup2 also clears the
  // close-on-exec flag that the parent keeps on them.
  const int count = static_cast<int>(options.inherit_fds.size());
  // Example: inherit_fds {4, 3} gives highest 4 and parking 5. First 4 goes to 5 and 3 to 6, then
  // 5 goes to 3 and 6 to 4. Placing 4 on 3 directly would have destroyed the second descriptor.
  int highest = 2 + count;
  for (int fd : options.inherit_fds) highest = std::max(highest, fd);
  const int parking = highest + 1;
  for (int i = 0; i < count; ++i) {
    check(posix_spawn_file_actions_adddup2(&setup.actions, options.inherit_fds[static_cast<std::size_t>(i)],
                                           parking + i),
          "posix_spawn_file_actions_adddup2");
  }
  for (int i = 0; i < count; ++i) {
    check(posix_spawn_file_actions_adddup2(&setup.actions, parking + i, 3 + i), "posix_spawn_file_actions_adddup2");
  }
  // Must come after the moves: it closes the parked copies and the originals from 3 + count
  // upwards.
  check(posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3 + count), "posix_spawn_file_actions_addclosefrom_np");

  sigset_t mask;
  // A blocked-signal mask survives exec, so without this the child would inherit whatever the
  // calling thread blocks.
  sigemptyset(&mask);
  sigset_t defaults;
  // Ignored signals stay ignored across exec, hence the reset. SIGKILL and SIGSTOP are taken out
  // because their dispositions cannot be changed.
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  check(posix_spawnattr_setsigmask(&setup.attr, &mask), "posix_spawnattr_setsigmask");
  check(posix_spawnattr_setsigdefault(&setup.attr, &defaults), "posix_spawnattr_setsigdefault");
  // The mask and the default set take effect only when their flags are set.
  check(posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
        "posix_spawnattr_setflags");

  const std::string exe = options.executable.string();
  std::vector<std::string> strings;
  strings.reserve(options.args.size() + 1);
  strings.push_back(exe);
  strings.insert(strings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  argv.reserve(strings.size() + 1);
  // The pointers refer into `strings`, which must not change from here until the spawn call.
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  // Declared outside the branch so that the storage behind env lasts until posix_spawn returns.
  std::vector<std::string> env_strings;
  std::vector<char*> envp;
  char** env = environ;
  if (!options.environment.empty()) {
    env_strings = merged_environment(environ, options.environment);
    envp.reserve(env_strings.size() + 1);
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    env = envp.data();
  }

  pid_t pid = -1;
  // posix_spawn, unlike posix_spawnp, does not search PATH: the executable is taken as the path
  // given.
  const int rc = ::posix_spawn(&pid, exe.c_str(), &setup.actions, &setup.attr, argv.data(), env);
  if (rc != 0) throw ProcessError("Не удалось запустить " + exe + ": " + errno_text(rc));
  return std::make_unique<ChildProcess>(pid);
}

// The order matters: checking the parent first would leave a gap in which it could end unnoticed.
bool end_with_parent(pid_t parent_pid) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have ended before the signal was asked for; then this process has a new parent.
  return ::getppid() == parent_pid;
}

}  // namespace zelpan::platform
