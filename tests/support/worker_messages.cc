/*
 * Runs a function and turns a standard exception into one line of text; an exception of another
 * type passes through to the caller.
 */
#include "support/worker_messages.h"

#include <exception>

namespace zelpan::testing {

std::string task_error_of(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception&) {
    const TaskErrorInfo info = task_error_info(std::current_exception(), "");
    return info.type + ": " + info.message;
  }
  return "no error";
}

}  // namespace zelpan::testing
