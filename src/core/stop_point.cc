/*
 * Ends long work at its checkpoints: a process-wide hook, if set, runs first, then the token is
 * tested.
 */
#include "core/stop_point.h"

#include <memory>
#include <mutex>
#include <utility>

namespace zelpan {

namespace {

std::mutex g_hook_mu;
std::shared_ptr<const StopPointHook> g_hook;

}  // namespace

void stop_point(const std::stop_token& stop, std::string_view where) {
  if (!where.empty()) {
    std::shared_ptr<const StopPointHook> hook;
    {
      // Copied under the lock but called outside it, so a waiting hook does not block
      // set_stop_point_hook and stays alive if replaced meanwhile.
      std::lock_guard<std::mutex> lock(g_hook_mu);
      hook = g_hook;
    }
    if (hook) (*hook)(where, stop);
  }
  // Tested after the hook, so a stop the hook asks for takes effect at this checkpoint.
  if (stop.stop_requested()) throw Cancelled();
}

void set_stop_point_hook(StopPointHook hook) {
  std::lock_guard<std::mutex> lock(g_hook_mu);
  g_hook = hook ? std::make_shared<const StopPointHook>(std::move(hook)) : nullptr;
}

}  // namespace zelpan
