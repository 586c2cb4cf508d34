/*
 * Collects log messages in a private sink that `logger_` writes to and `lines` and `find` read
 * from.
 */
#include "support/log_capture.h"

namespace zelpan::testing {

class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<LogLine> lines() {
    // The base sink holds this same mutex while it calls `sink_it_`, so the copy is never taken
    // halfway through an append.
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    lines_.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
  }
  void flush_() override {}

 private:
  std::vector<LogLine> lines_;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
  logger_ = std::make_shared<spdlog::logger>("zelpan.test", sink_);
  // The default level would drop debug and trace lines.
  logger_->set_level(spdlog::level::trace);
}

std::vector<LogLine> LogCapture::lines() const { return sink_->lines(); }

std::vector<std::string> LogCapture::find(spdlog::level::level_enum level, const std::string& prefix) const {
  std::vector<std::string> found;
  for (const auto& line : sink_->lines()) {
    // An empty prefix matches every line of the level.
    if (line.level == level && line.text.compare(0, prefix.size(), prefix) == 0) found.push_back(line.text);
  }
  return found;
}

}  // namespace zelpan::testing
