// The program's logging: the logger "zelpan" with a rotating file "app.log" in ".zelpan-trv/logs" under
// the home folder (every level) and the standard error stream (warning and up), one line format:
//   2024-01-31 08:05:00 [INFO   ] zelpan.comparator.bom_comparator — message
// Set up once per process at the first get_logger call. The window process and the worker write the same
// file: every write and rotation happens under an advisory lock, and a writer reopens the file when another
// process has rotated it, so no line is lost. Logging never throws into the code that logs.
// Thread-safe.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>

#include <spdlog/logger.h>

namespace zelpan {

using Logger = std::shared_ptr<spdlog::logger>;

// The logger named "zelpan." + name (a name that already begins with "zelpan" is used unchanged; the empty
// name gives a logger without handlers). The same object for the same name on every call.
Logger get_logger(std::string_view name);

namespace logging_internal {

inline constexpr std::size_t kMaxBytes = 5242880;
inline constexpr int kBackupCount = 3;

// The folder the set-up uses: ".zelpan-trv/logs" under the home folder.
std::filesystem::path default_log_dir();

// Sets the service up with an explicit folder and standard-error descriptor, unless it is set up already.
// get_logger calls this with default_log_dir() and descriptor 2. Exposed for tests.
void setup_once(const std::filesystem::path& log_dir, int stderr_fd, std::size_t max_bytes = kMaxBytes);

// Forgets the set-up, the sinks and the loggers handed out, so that a forked test child can set the service
// up afresh. Tests only: loggers held elsewhere keep their old sinks.
void reset_for_tests();

// Flushes nothing (every record is written through at once) but waits for writes in progress;
// safe to call before a fast process exit.
void flush_all();

}  // namespace logging_internal
}  // namespace zelpan
