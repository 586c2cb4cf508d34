/*
 * Takes the library's core count and, on Linux, caps it by the number of CPUs in the affinity
 * mask.
 */
#include "core/cores.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace zelpan {

std::size_t usable_cores() {
  // hardware_concurrency() may return 0 when the count is unknown.
  const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const auto allowed = static_cast<std::size_t>(CPU_COUNT(&set));
    return std::max<std::size_t>(1, std::min(hardware, allowed));
  }
#endif
  return hardware;
}

}  // namespace zelpan
