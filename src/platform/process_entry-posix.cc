#include "platform/process_entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zelpan::platform {

void open_missing_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() returns the lowest free descriptor, which is `fd` itself since the lower ones are open.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

bool is_worker_command_line(int argc, const char* const* argv) {
  return argc >= 2 && argv != nullptr && argv[1] != nullptr && std::string_view(argv[1]) == kWorkerModeMarker;
}

}  // namespace zelpan::platform
