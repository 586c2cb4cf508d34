#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/worker_process.h"

namespace zelpan::platform {
namespace {

using namespace std::chrono_literals;

bool gone(pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

std::string read_all(int fd) {
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof(buf))) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

TEST(ChildProcessTest, WaitTerminateAndReap) {
  auto child = spawn_process({"/bin/sleep", {"30"}, {}});
  const pid_t pid = child->pid();
  EXPECT_TRUE(child->is_running());
  EXPECT_FALSE(child->wait_for(20ms));
  child->terminate();
  ASSERT_TRUE(child->wait_for(5s));
  ASSERT_TRUE(child->wait_status().has_value());
  EXPECT_TRUE(WIFSIGNALED(*child->wait_status()));
  EXPECT_EQ(WTERMSIG(*child->wait_status()), SIGTERM);
  EXPECT_FALSE(child->is_running());
  EXPECT_TRUE(gone(pid));  // reaped, not a zombie
}

TEST(ChildProcessTest, DroppingTheHandleKillsAndReaps) {
  pid_t pid;
  {
    auto child = spawn_process({"/bin/sleep", {"30"}, {}});
    pid = child->pid();
  }
  EXPECT_TRUE(gone(pid));
}

TEST(ChildProcessTest, MissingExecutableIsAnError) {
  EXPECT_THROW(spawn_process({"/nonexistent/zelpan-worker", {}, {}}), ProcessError);
}

// The child gets exactly the inherited descriptors, as 3 and 4 in the order given, even when they sit
// at each other's target numbers; a descriptor the parent left open without close-on-exec is closed.
// Lends a descriptor number to the test and puts back whatever the process had there.
class BorrowedFd {
 public:
  explicit BorrowedFd(int fd) : fd_(fd), saved_(::fcntl(fd, F_DUPFD_CLOEXEC, 20)) {}
  ~BorrowedFd() {
    if (saved_ >= 0) {
      ::dup3(saved_, fd_, O_CLOEXEC);
      ::close(saved_);
    } else {
      ::close(fd_);
    }
  }
  BorrowedFd(const BorrowedFd&) = delete;
  BorrowedFd& operator=(const BorrowedFd&) = delete;

 private:
  int fd_;
  int saved_;
};

TEST(ChildProcessTest, ChildGetsOnlyTheInheritedDescriptors) {
  BorrowedFd three(3), four(4);
  int first[2], second[2], stray[2];
  ASSERT_EQ(::pipe2(first, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(second, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe(stray), 0);
  // Out of the way of 3 and 4; the stray end keeps no close-on-exec, so it would leak without the
  // explicit closing.
  auto move_up = [](int& fd, int cmd) {
    const int up = ::fcntl(fd, cmd, 20);
    ::close(fd);
    fd = up;
  };
  for (int* fd : {&first[0], &first[1], &second[0], &second[1], &stray[0]}) move_up(*fd, F_DUPFD_CLOEXEC);
  move_up(stray[1], F_DUPFD);
  // Swap places: the one meant for 3 sits at 4 and the other way round.
  ASSERT_EQ(::dup3(first[1], 4, O_CLOEXEC), 4);
  ASSERT_EQ(::dup3(second[1], 3, O_CLOEXEC), 3);
  ::close(first[1]);
  ::close(second[1]);

  const std::string script = "echo first >&3; echo second >&4; { echo stray >&" + std::to_string(stray[1]) +
                             "; } 2>/dev/null; exit 0";
  auto child = spawn_process({"/bin/sh", {"-c", script}, {4, 3}});
  ::close(3);
  ::close(4);
  ::close(stray[1]);
  ASSERT_TRUE(child->wait_for(5s));
  EXPECT_EQ(read_all(first[0]), "first\n");
  EXPECT_EQ(read_all(second[0]), "second\n");
  EXPECT_EQ(read_all(stray[0]), "");
  ::close(first[0]);
  ::close(second[0]);
  ::close(stray[0]);
}

TEST(ChildProcessTest, EnvironmentEntriesGoOnTopOfOurs) {
  ::setenv("ZELPAN_TEST_KEEP", "kept", 1);
  ::setenv("ZELPAN_TEST_SWAP", "old", 1);
  BorrowedFd three(3);
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(::dup3(out[1], 3, O_CLOEXEC), 3);
  ::close(out[1]);
  const std::string script = "printf '%s|%s|%s' \"$ZELPAN_TEST_KEEP\" \"$ZELPAN_TEST_SWAP\" \"$ZELPAN_TEST_ADD\" >&3";
  auto child = spawn_process(
      {"/bin/sh", {"-c", script}, {3}, {"ZELPAN_TEST_SWAP=new", "ZELPAN_TEST_ADD=added=twice"}});
  ::close(3);
  ASSERT_TRUE(child->wait_for(5s));
  EXPECT_EQ(read_all(out[0]), "kept|new|added=twice");
  ::close(out[0]);
  ::unsetenv("ZELPAN_TEST_KEEP");
  ::unsetenv("ZELPAN_TEST_SWAP");
}

TEST(MergedEnvironmentTest, OverridesReplaceByNameInPlaceAndTheRestAreAppended) {
  std::string a = "A=1", b = "B=2", a_again = "A=3", bare = "PATHLESS";
  char* base[] = {a.data(), b.data(), a_again.data(), bare.data(), nullptr};
  EXPECT_EQ(merged_environment(base, {}), (std::vector<std::string>{"A=1", "B=2", "A=3", "PATHLESS"}));
  // One entry per name: the override takes the first place of its name, later ones of that name go.
  EXPECT_EQ(merged_environment(base, {"C=x", "A=new", "AB=y"}),
            (std::vector<std::string>{"A=new", "B=2", "PATHLESS", "C=x", "AB=y"}));
  EXPECT_EQ(merged_environment(nullptr, {"A=1"}), (std::vector<std::string>{"A=1"}));
}

TEST(WorkerEnvironmentTest, HugePagesForTheWorkersHeapUnlessTheUserChoseOtherwise) {
  const char* saved = std::getenv("GLIBC_TUNABLES");
  const std::string kept = saved != nullptr ? saved : "";
  ::unsetenv("GLIBC_TUNABLES");
  EXPECT_EQ(worker_environment(), (std::vector<std::string>{"GLIBC_TUNABLES=glibc.malloc.hugetlb=1"}));
  ::setenv("GLIBC_TUNABLES", "glibc.malloc.arena_max=1", 1);
  EXPECT_TRUE(worker_environment().empty());
  if (saved != nullptr) {
    ::setenv("GLIBC_TUNABLES", kept.c_str(), 1);
  } else {
    ::unsetenv("GLIBC_TUNABLES");
  }
}

}  // namespace
}  // namespace zelpan::platform
