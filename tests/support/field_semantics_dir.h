// Keeps the process-wide field-semantics resolver away from the test binary's folder: it reads and writes
// "field_aliases.json" in a temporary folder that lives as long as the test process instead.
//
// Worker processes of the tests are this test binary started in worker mode. They use the test process's
// temporary folder too: the test process names it in the environment before it starts a worker, and the
// worker adopts it before anything resolves.
#pragma once

#include <filesystem>
#include <optional>

namespace zelpan::testing {

// Points the process-wide resolver at the process's temporary program folder (created at the first call)
// and returns that folder. Call it before the first resolution of the process, e.g. in a fixture's SetUp.
const std::filesystem::path& use_temp_field_semantics_dir();

// use_temp_field_semantics_dir(), and names that folder to the worker processes started from now on.
const std::filesystem::path& use_temp_program_dir_for_workers();

// In a worker process: the folder its test process named, now also the worker's field-semantics folder;
// none when no folder was named.
std::optional<std::filesystem::path> adopt_test_program_dir();

}  // namespace zelpan::testing
