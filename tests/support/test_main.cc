// The main of every test binary. A window built by a test starts its worker from the running executable
// unless told otherwise; started that way, the test binary serves as the worker, as the program does,
// instead of running the whole suite a second time in the child.
#include <gtest/gtest.h>

#include "core/files.h"
#include "platform/process_entry.h"
#include "worker/background_tasks.h"
#include "worker/worker_tasks.h"

int main(int argc, char** argv) {
  if (zelpan::platform::is_worker_command_line(argc, argv)) {
    zelpan::register_parse_fastpath_task(zelpan::get_runtime_dir());
    zelpan::register_compare_revisions_task();
    return zelpan::run_worker_process(argc, argv);
  }
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // As the program does: a background thread still running ends the process without static destructors.
  zelpan::exit_now_if_background_tasks_running(result);
  return result;
}
