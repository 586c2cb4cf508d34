/*
 * Starts a child process with both output streams on pipes, drains the pipes together until each
 * reaches its end, then reaps the child and keeps its exit code. A spawn that reports failure
 * leaves the code at -1 and both texts empty. The CSV conversion only builds an argument list for
 * that runner, and the PATH lookup lets a caller ask beforehand whether a program is there.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

extern char** environ;

namespace zelpan::testing {

ProgramResult run_program(const std::vector<std::string>& argv) {
  ProgramResult r;
  int out_pipe[2];
  int err_pipe[2];
  // The flag closes the pipe ends at exec, while the copies dup2 makes lose it, so the child keeps
  // them only as descriptors 1 and 2.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return r;
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return r;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  std::vector<char*> args;
  // argv must hold at least the program name: with an empty list, args[0] would be the closing
  // null.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  // The parent's write ends are closed next, before any reading: while one stays open, its pipe
  // never reports end-of-file and the loop below cannot finish.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (rc == 0) {
    // Both pipes are watched at once, since a child that fills one while the parent waits on the
    // other would block for good.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_fds = 2;
    char buf[65536];
    while (open_fds > 0) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::read(fds[i].fd, buf, sizeof(buf));
        if (n > 0) {
          sinks[i]->append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          // poll ignores a negative descriptor; the real one stays in out_pipe or err_pipe and is
          // closed at the end.
          fds[i].fd = -1;
          --open_fds;
        }
      }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal keeps the -1.
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  }
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  return r;
}

bool program_available(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty element, as in "/bin::/usr/bin", is skipped, not taken as the current folder.
    if (dir.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

ProgramResult convert_sheets_to_csv(const std::filesystem::path& profile_dir,
                                    const std::vector<std::filesystem::path>& workbooks,
                                    const std::filesystem::path& out) {
  std::vector<std::string> argv = {"soffice", "-env:UserInstallation=file://" + profile_dir.string(), "--headless",
                                   "--norestore", "--convert-to",
                                   "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                                   "--outdir", out.string()};
  for (const std::filesystem::path& w : workbooks) argv.push_back(w.string());
  return run_program(argv);
}

}  // namespace zelpan::testing
