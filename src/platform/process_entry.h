// What every process of the program does before it knows its role: standard streams that the process
// was started without are opened on the null device, and the worker's command line is recognised.
// Called from main() on the main thread before anything else runs.
#pragma once

#include <string_view>

namespace zelpan::platform {

// The first argument of a process started in worker mode; the window process passes it, followed by its
// own process id and the inherited descriptors, when it starts the worker from its own executable.
inline constexpr std::string_view kWorkerModeMarker = "--zelpan-worker";

// Opens each of descriptors 0, 1 and 2 that is closed on the null device (0 for reading, 1 and 2 for
// writing), so that a later open() never lands on a standard descriptor and writes to standard error
// are discarded rather than sent into some other file. Never fails; a descriptor that cannot be opened
// stays closed.
void open_missing_standard_streams();

// True when the command line starts the worker mode: its first argument is kWorkerModeMarker.
bool is_worker_command_line(int argc, const char* const* argv);

}  // namespace zelpan::platform
