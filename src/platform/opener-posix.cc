#include "platform/opener.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace zelpan::platform {

namespace fs = std::filesystem;

namespace {

Opener* g_replacement = nullptr;

}  // namespace

void XdgOpener::open(const std::string& target) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) throw OpenError("не удалось открыть: " + target);
  // The opener and whatever it starts must not hold our sockets, pipes or log file open.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::string program = "xdg-open";
  std::string argument = target;
  std::vector<char*> argv = {program.data(), argument.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    throw OpenError("не удалось открыть: " + target + " (" + std::strerror(rc) + ")");
  }
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

Opener& current_opener() {
  static XdgOpener real;
  return g_replacement ? *g_replacement : real;
}

ScopedOpener::ScopedOpener(Opener& fake) : previous_(g_replacement) { g_replacement = &fake; }

ScopedOpener::~ScopedOpener() { g_replacement = previous_; }

void open_path(std::string_view path) {
  if (path.empty()) return;
  std::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec || !fs::exists(absolute, ec)) {
    throw OpenError("файл не найден: " + std::string(path));
  }
  current_opener().open(absolute.string());
}

}  // namespace zelpan::platform
