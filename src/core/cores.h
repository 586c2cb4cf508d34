// How many cores this process may run on: the machine's cores as the library reports them, limited by the
// process's CPU affinity (taskset, a container's CPU set). Work that spreads over threads asks before
// starting any; it is read anew on every call, as the affinity may change. Any thread.
#pragma once

#include <cstddef>

namespace zelpan {

// At least 1.
std::size_t usable_cores();

}  // namespace zelpan
