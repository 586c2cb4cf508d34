/*
 * Reads the steady clock in seconds; only differences between readings carry meaning.
 */
#include "core/scheduler.h"

#include <chrono>

namespace zelpan {

double SteadyClock::monotonic_seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace zelpan
