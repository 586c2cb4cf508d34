// Starting the worker process and, on the worker's side, finding its queues: the program's executable
// is started in worker mode with the parent's pid and the two inherited queue descriptors on its command
// line (kWorkerModeMarker, pid, task descriptor, result descriptor); nothing else is inherited.
// Call these from the thread that will own the worker (see end_with_parent in process.h).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "platform/process_entry.h"

namespace zelpan::platform {

// The heap setting the worker starts with. The worker reads whole workbooks and compares them: hundreds of
// megabytes of small allocations, each touched soon after it is made. Backed by transparent huge pages
// (where the system grants them on request) that first touch costs far fewer page faults; on the 100k-row
// pair the comparison went from about 0.67 s to 0.45 s. A GLIBC_TUNABLES the user has set is kept as it is.
inline constexpr std::string_view kWorkerHeapTunables = "glibc.malloc.hugetlb=1";

// The environment entries start_worker_process adds: GLIBC_TUNABLES=kWorkerHeapTunables unless this
// process has GLIBC_TUNABLES set already.
std::vector<std::string> worker_environment();

struct StartedWorker {
  std::unique_ptr<ChildProcess> process;
  // The window's ends of the task queue and of the result queue; the caller owns them.
  int task_fd = -1;
  int result_fd = -1;
};

// Starts `executable` with the worker's command line. The window keeps no copy of the worker's ends,
// so that the queues read as ended once the worker has ended. Throws ProcessError or ChannelError when
// the worker cannot be started; nothing is left open then.
StartedWorker start_worker_process(const std::filesystem::path& executable);

struct WorkerEnds {
  pid_t parent_pid = 0;
  int task_fd = -1;
  int result_fd = -1;
};

// The worker's side of that command line: none unless it is the marker followed by a pid and two
// descriptors that are open sockets.
std::optional<WorkerEnds> worker_ends_from_command_line(const std::vector<std::string>& args);

// Ties this worker process to its parent (it is killed when the parent ends) and keeps writes to a
// closed socket from killing it. False when the parent has ended already.
bool attach_worker_to_parent(pid_t parent_pid);

}  // namespace zelpan::platform
