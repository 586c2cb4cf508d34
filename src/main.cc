// Process entry. Every process of the program is this executable. Before anything else a process opens
// the standard streams it lacks on the null device and sets its application identity; a process started
// with the worker command line then goes to the worker mode without touching Tcl/Tk (it needs no display).
// Any other process is the window process: it chooses the widget set, creates the root window, gives it
// the icon, builds the main window and runs the event loop until the root window is destroyed.
// Exit code 0 after the event loop; 1 when an error escapes the start-up, with the error logged (the log
// also copies it to the standard error stream).
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "core/app_logging.h"
#include "core/files.h"
#include "platform/app_identity.h"
#include "platform/process_entry.h"
#include "tk/app_icon.h"
#include "tk/interp.h"
#include "tk/widget.h"
#include "tk/widget_set.h"
#include "ui/main_window.h"
#include "worker/background_tasks.h"
#include "worker/worker_tasks.h"

namespace {

using namespace zelpan;

// Test hook: ZELPAN_TEST_FAIL_STARTUP=main_window makes the main window's construction fail as its last
// step, so that tests can watch how a failed start-up ends.
void check_injected_failure(std::string_view step) {
  const char* value = std::getenv("ZELPAN_TEST_FAIL_STARTUP");
  if (value != nullptr && step == value) {
    throw std::runtime_error("Сбой при построении главного окна (подстановка для проверки)");
  }
}

void log_fatal(std::string_view what, std::string_view trace) {
  const Logger log = get_logger("main");
  if (trace.empty()) {
    log->critical("Необработанная ошибка при запуске: {}", what);
  } else {
    log->critical("Необработанная ошибка при запуске: {}\n{}", what, trace);
  }
  logging_internal::flush_all();
}

int run_window_process() {
  try {
    tk::use_bundled_script_libraries(get_runtime_dir().string());
    const std::unique_ptr<tk::Interp> interp = tk::Interp::create();
    const tk::WidgetSet set = tk::choose_widget_set(*interp);
    const tk::Window root = make_program_root(*interp, set);
    apply_window_icon(root);
    MainWindow window(root, set);
    check_injected_failure("main_window");
    interp->run();
    // A fallback task thread may still run: end without static destructors rather than wait for it.
    exit_now_if_background_tasks_running(0);
    return 0;
  } catch (const tk::TclError& e) {
    log_fatal(e.what(), e.trace());
  } catch (const std::exception& e) {
    log_fatal(e.what(), {});
  } catch (...) {
    log_fatal("неизвестное исключение", {});
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  platform::apply_app_user_model_id();
  platform::open_missing_standard_streams();
  // Both processes know the tasks: the worker runs them, the window decodes their answers and runs the same
  // functions itself when a task cannot be handed over.
  register_parse_fastpath_task(get_runtime_dir());
  register_compare_revisions_task();
  if (platform::is_worker_command_line(argc, argv)) return run_worker_process(argc, argv);
  return run_window_process();
}
