/*
 * Checks a link or path and hands it to the opener in use. open_link and open_path both end in
 * current_opener(), which returns the ScopedOpener's replacement if g_replacement is set and the
 * real XdgOpener otherwise. Refused targets and failed starts both reach the caller as OpenError.
 */
#include "platform/opener.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/text.h"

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
  // argv takes pointers to mutable characters, so both strings are copied into locals that outlive
  // the spawn call.
  std::string program = "xdg-open";
  std::string argument = target;
  std::vector<char*> argv = {program.data(), argument.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so rc is read here and not errno.
  if (rc != 0) {
    throw OpenError("не удалось открыть: " + target + " (" + std::strerror(rc) + ")");
  }
  // The pid is captured by value because open() returns while this thread may still be waiting.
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

// Keeping the previous pointer lets nested scopes unwind in reverse order; `fake` must outlive
// this object.
ScopedOpener::ScopedOpener(Opener& fake) : previous_(g_replacement) { g_replacement = &fake; }

ScopedOpener::~ScopedOpener() { g_replacement = previous_; }

void open_link(std::string_view url) {
  std::string scheme;
  // Without a colon the whole text becomes the scheme and is refused below.
  for (std::size_t i = 0; i < url.size() && url[i] != ':'; ++i) {
    scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(url[i]))));
  }
  // Lower-casing works byte by byte, so scheme.size() is also the colon's position in url.
  const bool web = (scheme == "http" || scheme == "https") && url.substr(scheme.size()).starts_with("://");
  // A bare "mailto:" is 7 characters, 6 + 1, and is refused.
  const bool mail = scheme == "mailto" && url.size() > scheme.size() + 1;
  if (!web && !mail) throw OpenError("ссылка не открывается: " + std::string(url));
  // The loop has no step of its own: decode_utf8 moves pos on.
  for (std::size_t pos = 0; pos < url.size();) {
    const char32_t cp = decode_utf8(url, pos);
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || is_space(cp)) {
      throw OpenError("ссылка не открывается: " + std::string(url));
    }
  }
  current_opener().open(std::string(url));
}

void open_path(std::string_view path) {
  if (path.empty()) return;
  std::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(path), ec);
  // exists() also returns false when the lookup itself fails, so such a path is reported as not
  // found.
  if (ec || !fs::exists(absolute, ec)) {
    throw OpenError("файл не найден: " + std::string(path));
  }
  current_opener().open(absolute.string());
}

}  // namespace zelpan::platform
