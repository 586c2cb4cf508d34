// Long work that stops on request: it is handed a std::stop_token and asks it at its checkpoints
// (stop_point); once a stop has been asked for, the work ends there with Cancelled. A test can hold the
// work at a named checkpoint (set_stop_point_hook) to look at what the work leaves while it runs, or to ask
// for the stop right then. Any thread.
#pragma once

#include <functional>
#include <stdexcept>
#include <stop_token>
#include <string_view>

namespace zelpan {

// The work ended at a checkpoint because a stop was asked for.
class Cancelled : public std::runtime_error {
 public:
  Cancelled() : std::runtime_error("Операция прервана.") {}
};

// Throws Cancelled when a stop has been asked for. At a named checkpoint (`where` not empty) the test hook
// runs first, on the working thread.
void stop_point(const std::stop_token& stop, std::string_view where = {});

// For tests: `hook` runs at every named checkpoint with its name and the work's token, and may wait there.
// Null removes it.
using StopPointHook = std::function<void(std::string_view where, const std::stop_token& stop)>;
void set_stop_point_hook(StopPointHook hook);

}  // namespace zelpan
