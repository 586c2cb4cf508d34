/*
 * Checks two steps of process entry: filling in missing standard streams and telling a worker's
 * command line from an ordinary one. The stream tests close descriptors 0 to 2, so they run in a
 * forked child and report back through its exit code, where 0 means success. The command line test
 * needs no child, as it only passes argument lists.
 */
#include "platform/process_entry.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace zelpan::platform {
namespace {

// Runs `body` in a forked child and returns its exit code (the descriptors it changes are its own).
template <class F>
int in_child(F&& body) {
  const pid_t pid = ::fork();
  // _exit skips the exit handlers and stdio buffers copied from the test program, which would
  // otherwise run or be flushed a second time.
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal gives -1, which no exit code (0 to 255) can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool is_null_device(int fd, int access) {
  struct stat st {};
  struct stat null {};
  if (::fstat(fd, &st) != 0 || ::stat("/dev/null", &null) != 0) return false;
  // The device number identifies /dev/null whatever way it was opened; the mask drops the status
  // flags that F_GETFL returns along with the access mode.
  return S_ISCHR(st.st_mode) && st.st_rdev == null.st_rdev && (::fcntl(fd, F_GETFL) & O_ACCMODE) == access;
}

TEST(ProcessEntryTest, ClosedStandardStreamsAreOpenedOnTheNullDevice) {
  EXPECT_EQ(in_child([] {
              ::close(0);
              ::close(1);
              ::close(2);
              open_missing_standard_streams();
              if (!is_null_device(0, O_RDONLY)) return 1;
              if (!is_null_device(1, O_WRONLY)) return 2;
              if (!is_null_device(2, O_WRONLY)) return 3;
              // The next file opened does not land on a standard descriptor.
              const int fd = ::open("/dev/null", O_RDONLY);
              // open takes the lowest free number, so a result above 2 shows that 0, 1 and 2 are
              // all in use.
              return fd > 2 ? 0 : 4;
            }),
            0);
}

TEST(ProcessEntryTest, OpenStreamsAreLeftAlone) {
  EXPECT_EQ(in_child([] {
              int fds[2];
              if (::pipe(fds) != 0) return 10;
              ::close(0);
              ::close(2);
              ::dup2(fds[1], 1);  // standard output is a pipe and must stay one
              open_missing_standard_streams();
              struct stat st {};
              if (::fstat(1, &st) != 0 || !S_ISFIFO(st.st_mode)) return 1;
              if (!is_null_device(0, O_RDONLY) || !is_null_device(2, O_WRONLY)) return 2;
              return 0;
            }),
            0);
}

TEST(ProcessEntryTest, WorkerCommandLineIsRecognisedByItsFirstArgument) {
  struct Case {
    std::vector<const char*> argv;
    bool worker;
  };
  const Case cases[] = {
      {{"zelpan-trv"}, false},
      {{"zelpan-trv", "--zelpan-worker"}, true},
      {{"zelpan-trv", "--zelpan-worker", "123", "4", "5"}, true},
      {{"zelpan-trv", "--zelpan-worker-x"}, false},
      {{"zelpan-trv", "", "--zelpan-worker"}, false},
      {{"zelpan-trv", "file.xlsx"}, false},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = c.argv;
    // The list ends in a null pointer like a real argv, but the count passed below leaves it out.
    argv.push_back(nullptr);
    EXPECT_EQ(is_worker_command_line(static_cast<int>(c.argv.size()), argv.data()), c.worker)
        << (c.argv.size() > 1 ? c.argv[1] : "(none)");
  }
  EXPECT_FALSE(is_worker_command_line(0, nullptr));
}

}  // namespace
}  // namespace zelpan::platform
