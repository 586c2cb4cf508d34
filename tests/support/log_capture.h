// A logger for tests that keeps its lines (level and message) in memory. Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

namespace zelpan::testing {

struct LogLine {
  spdlog::level::level_enum level;
  std::string text;
};

class LogCapture {
 public:
  LogCapture();
  const std::shared_ptr<spdlog::logger>& logger() const { return logger_; }
  std::vector<LogLine> lines() const;
  // The lines of this level whose text begins with `prefix`.
  std::vector<std::string> find(spdlog::level::level_enum level, const std::string& prefix) const;

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
  std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace zelpan::testing
