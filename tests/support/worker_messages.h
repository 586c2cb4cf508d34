// Helpers for tests of the worker's messages and task functions.
#pragma once

#include <functional>
#include <string>

#include "worker/background_tasks.h"

namespace zelpan::testing {

// The bytes of `value` as the worker's messages carry it.
template <class T>
std::string message_bytes(const T& value) {
  MessageOutputArchive counter;
  counter(value);
  std::string bytes(counter.written(), '\0');
  MessageOutputArchive out(bytes.data(), bytes.size());
  out(value);
  return bytes;
}

// What the worker would answer for the exception `run` throws, as "Type: message"; "no error" when it
// returns.
std::string task_error_of(const std::function<void()>& run);

}  // namespace zelpan::testing
