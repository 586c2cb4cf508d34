/*
 * Turns spdlog records into text lines and appends them to a log file shared between processes,
 * with a second sink for a standard error descriptor. The first get_logger or setup_once call
 * builds both sinks in one process-wide state, and loggers under the "zelpan" name are then
 * created on demand and cached there. A record goes from its logger to the sinks, where the level
 * set on a sink decides whether it is formatted and written. The file sink takes a lock between
 * processes, makes sure its descriptor still matches the path, rotates if needed and only then
 * writes.
 */
#include "core/app_logging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include "core/files.h"
#include "core/text.h"

namespace zelpan {
namespace logging_internal {

namespace fs = std::filesystem;

namespace {

// Trace shares the DEBUG label; a level outside the listed ones gives NOTSET.
const char* level_name(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace:
    case spdlog::level::debug: return "DEBUG";
    case spdlog::level::info: return "INFO";
    case spdlog::level::warn: return "WARNING";
    case spdlog::level::err: return "ERROR";
    case spdlog::level::critical: return "CRITICAL";
    default: return "NOTSET";
  }
}

std::string format_line(const spdlog::details::log_msg& msg) {
  const std::time_t t = std::chrono::system_clock::to_time_t(msg.time);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &tm);
  std::string level = level_name(msg.level);
  // Pads to the width of "WARNING": "INFO" gains three spaces, while "CRITICAL", with eight
  // letters, stays as it is.
  if (level.size() < 7) level.append(7 - level.size(), ' ');
  std::string line;
  line.reserve(64 + msg.payload.size());
  line += stamp;
  line += " [";
  line += level;
  line += "] ";
  line.append(msg.logger_name.data(), msg.logger_name.size());
  line += " \xE2\x80\x94 ";
  line.append(msg.payload.data(), msg.payload.size());
  line += '\n';
  return line;
}

// A write may accept only part of the data, so the loop continues from the bytes done and retries
// after a signal. On false, a first part of the line may already be written.
bool write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Appends lines to app.log; rotates before a line that would bring the file to max_bytes or beyond.
class RotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  RotatingFileSink(fs::path path, std::size_t max_bytes) : path_(std::move(path)), max_bytes_(max_bytes) {
    fd_ = open_log();
    if (fd_ < 0) throw FileError("log file cannot be opened");
    const std::string lock_path = path_.string() + ".lock";
    // The lock lives in its own file because rotation renames app.log, and a lock on that would
    // move away with the old file.
    lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  }
  ~RotatingFileSink() override {
    if (fd_ >= 0) ::close(fd_);
    if (lock_fd_ >= 0) ::close(lock_fd_);
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const std::string line = format_line(msg);
    if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_EX);
    // Must run under the lock and before the size check, so that the size and any rotation concern
    // the file now at the path.
    reopen_if_moved();
    if (fd_ >= 0) {
      struct stat st {};
      // With a limit of 1000, a file of 920 bytes and a line of 80 rotates first, since reaching
      // the limit counts. A limit of 0 turns rotation off.
      if (max_bytes_ > 0 && ::fstat(fd_, &st) == 0 &&
          static_cast<std::size_t>(st.st_size) + line.size() >= max_bytes_) {
        rotate();
      }
      if (fd_ >= 0) write_all(fd_, line);
    }
    if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_UN);
  }
  void flush_() override {}

 private:
  int open_log() const { return ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644); }

  // Another process may have rotated the file: write to whatever now lies at the path.
  void reopen_if_moved() {
    struct stat at_path {};
    struct stat ours {};
    const bool path_ok = ::stat(path_.c_str(), &at_path) == 0;
    const bool fd_ok = fd_ >= 0 && ::fstat(fd_, &ours) == 0;
    // Device and inode together identify a file, so a rename by another process shows up as a
    // mismatch. If nothing lies at the path, the open below creates it.
    if (path_ok && fd_ok && at_path.st_ino == ours.st_ino && at_path.st_dev == ours.st_dev) return;
    const int fresh = open_log();
    if (fresh < 0) return;
    if (fd_ >= 0) ::close(fd_);
    fd_ = fresh;
  }

  void rotate() {
    const std::string base = path_.string();
    // Goes from the oldest down so that no backup overwrites one still to be moved: .2 becomes .3,
    // .1 becomes .2, then the log becomes .1. The former .3 is replaced.
    for (int i = kBackupCount - 1; i >= 1; --i) {
      const std::string from = base + "." + std::to_string(i);
      const std::string to = base + "." + std::to_string(i + 1);
      ::rename(from.c_str(), to.c_str());
    }
    ::rename(base.c_str(), (base + ".1").c_str());
    const int fresh = open_log();
    if (fresh >= 0) {
      ::close(fd_);
      fd_ = fresh;
    }
  }

  fs::path path_;
  std::size_t max_bytes_;
  int fd_ = -1;
  int lock_fd_ = -1;
};

class StderrSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit StderrSink(int fd) : fd_(fd) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override { write_all(fd_, format_line(msg)); }
  void flush_() override {}

 private:
  int fd_;
};

struct LoggingState {
  std::mutex mu;
  bool initialized = false;
  std::vector<spdlog::sink_ptr> sinks;
  std::unordered_map<std::string, Logger> loggers;
};

LoggingState& state() {
  // Never destroyed: loggers may be used from threads still running at exit.
  static auto* s = new LoggingState();
  return *s;
}

// The caller must hold the state's mutex. The flag is set first, so a log file that fails to open
// is not tried again on later calls.
void setup_locked(LoggingState& s, const fs::path& log_dir, int stderr_fd, std::size_t max_bytes) {
  if (s.initialized) return;
  s.initialized = true;
  try {
    std::error_code ec;
    // The error code is ignored here: a folder that is still missing makes the sink's constructor
    // throw.
    fs::create_directories(log_dir, ec);
    auto file_sink = std::make_shared<RotatingFileSink>(log_dir / "app.log", max_bytes);
    file_sink->set_level(spdlog::level::debug);
    s.sinks.push_back(std::move(file_sink));
  } catch (...) {
    // No log file in this process; warnings still reach the standard error stream.
  }
  auto err_sink = std::make_shared<StderrSink>(stderr_fd);
  err_sink->set_level(spdlog::level::warn);
  s.sinks.push_back(std::move(err_sink));
}

}  // namespace

fs::path default_log_dir() { return home_dir() / ".zelpan-trv" / "logs"; }

void setup_once(const fs::path& log_dir, int stderr_fd, std::size_t max_bytes) {
  LoggingState& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  setup_locked(s, log_dir, stderr_fd, max_bytes);
}

void reset_for_tests() {
  LoggingState& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.loggers.clear();
  s.sinks.clear();
  s.initialized = false;
}

void flush_all() {
  LoggingState& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  // The sink's flush takes the same mutex as its writes, which is what makes this wait for a line
  // in progress.
  for (auto& sink : s.sinks) sink->flush();
}

}  // namespace logging_internal

Logger get_logger(std::string_view name) {
  using namespace logging_internal;
  LoggingState& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  setup_locked(s, default_log_dir(), 2, kMaxBytes);
  std::string full(name);
  // "worker" becomes "zelpan.worker". A name such as "zelpanx" passes unchanged but fails the
  // stricter test below, so it gets no sinks.
  if (!full.empty() && !starts_with(full, "zelpan")) full = "zelpan." + full;
  if (auto it = s.loggers.find(full); it != s.loggers.end()) return it->second;
  Logger logger;
  if (full == "zelpan" || starts_with(full, "zelpan.")) {
    logger = std::make_shared<spdlog::logger>(full, s.sinks.begin(), s.sinks.end());
  } else {
    logger = std::make_shared<spdlog::logger>(full);
  }
  // A new spdlog logger starts at info, which would drop debug records before the file sink sees
  // them.
  logger->set_level(spdlog::level::debug);
  // Replaces spdlog's default handler, which prints errors raised while logging to standard error.
  logger->set_error_handler([](const std::string&) {});
  s.loggers.emplace(full, logger);
  return logger;
}

}  // namespace zelpan
