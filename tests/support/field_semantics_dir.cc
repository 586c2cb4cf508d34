/*
 * Gives the test process one temporary folder for field semantics and passes its path to workers
 * through an environment variable. The parent must set that variable before starting a worker,
 * which then reads it back.
 */
#include "support/field_semantics_dir.h"

#include <cstdlib>
#include <mutex>

#include "semantics/field_semantics.h"
#include "support/temp_dir.h"

namespace zelpan::testing {

namespace {

constexpr const char* kProgramDirVariable = "ZELPAN_TEST_PROGRAM_DIR";

}  // namespace

const std::filesystem::path& use_temp_field_semantics_dir() {
  static TempDir dir;
  // A static initializer, so the resolver is pointed at the folder only on the first call.
  static const bool set = set_field_semantics_dir(dir.path());
  (void)set;  // false only when something resolved before; then it already uses this folder or none
  return dir.path();
}

const std::filesystem::path& use_temp_program_dir_for_workers() {
  const std::filesystem::path& dir = use_temp_field_semantics_dir();
  static std::once_flag once;
  // The final 1 overwrites a value inherited from the environment.
  std::call_once(once, [&] { ::setenv(kProgramDirVariable, dir.c_str(), 1); });
  return dir;
}

std::optional<std::filesystem::path> adopt_test_program_dir() {
  const char* dir = std::getenv(kProgramDirVariable);
  if (dir == nullptr || *dir == '\0') return std::nullopt;
  set_field_semantics_dir(dir);
  return std::filesystem::path(dir);
}

}  // namespace zelpan::testing
