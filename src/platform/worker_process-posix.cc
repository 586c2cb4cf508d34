/*
 * Holds both sides of starting a worker. The parent makes two socket pairs and spawns the
 * executable with one end of each; the child reads its ends back from the command line and ties
 * its life to the parent. Both sides must agree on the argument order: marker, parent pid, task
 * descriptor, result descriptor.
 */
#include "platform/worker_process.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/channel.h"

namespace zelpan::platform {

namespace {

// Owns a descriptor until it is handed on.
class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  ~FdGuard() { reset(); }
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  int get() const { return fd_; }
  // Leaves -1 behind, so the destructor no longer closes the descriptor.
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

bool parse_number(const std::string& s, long& out) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // The whole string must be a non-negative number: "", "12x" and "-1" all fail.
  return ec == std::errc() && end == s.data() + s.size() && out >= 0;
}

// A closed descriptor makes fstat fail and so counts as no socket.
bool is_socket(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

std::vector<std::string> worker_environment() {
  // A value already in the environment wins; with an empty list spawn_process passes the
  // environment on unchanged.
  if (std::getenv("GLIBC_TUNABLES") != nullptr) return {};
  return {"GLIBC_TUNABLES=" + std::string(kWorkerHeapTunables)};
}

StartedWorker start_worker_process(const std::filesystem::path& executable) {
  const auto [task_here, task_there] = make_socket_pair();
  // Each end is guarded at once, so an exception from a later step closes it.
  FdGuard task_mine(task_here);
  FdGuard task_theirs(task_there);
  const auto [result_here, result_there] = make_socket_pair();
  FdGuard result_mine(result_here);
  FdGuard result_theirs(result_there);

  SpawnOptions spawn;
  spawn.executable = executable;
  // The spawner places the inherited ends at 3 and 4 in the child.
  spawn.args = {std::string(kWorkerModeMarker), std::to_string(::getpid()), "3", "4"};
  spawn.inherit_fds = {task_theirs.get(), result_theirs.get()};
  spawn.environment = worker_environment();
  StartedWorker started;
  started.process = spawn_process(spawn);
  // Released only after the spawn has succeeded. The worker's ends stay guarded and close on
  // return, so the parent keeps no copy that would hide the worker's end of the connection
  // closing.
  started.task_fd = task_mine.release();
  started.result_fd = result_mine.release();
  return started;
}

std::optional<WorkerEnds> worker_ends_from_command_line(const std::vector<std::string>& args) {
  // Five counts the program name: name, marker, pid and two descriptors.
  if (args.size() != 5 || args[1] != kWorkerModeMarker) return std::nullopt;
  long numbers[3];
  for (std::size_t i = 0; i < 3; ++i) {
    if (!parse_number(args[i + 2], numbers[i])) return std::nullopt;
  }
  WorkerEnds ends{static_cast<pid_t>(numbers[0]), static_cast<int>(numbers[1]), static_cast<int>(numbers[2])};
  if (!is_socket(ends.task_fd) || !is_socket(ends.result_fd)) return std::nullopt;
  return ends;
}

// With SIGPIPE ignored, writing to a socket whose other end is closed fails with EPIPE instead of
// killing the worker.
bool attach_worker_to_parent(pid_t parent_pid) {
  ::signal(SIGPIPE, SIG_IGN);
  return end_with_parent(parent_pid);
}

}  // namespace zelpan::platform
