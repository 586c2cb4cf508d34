// Keeps the process-wide field-semantics resolver away from the test binary's folder: it reads and writes
// "field_aliases.json" in a temporary folder that lives as long as the test process instead.
#pragma once

#include <filesystem>

namespace zelpan::testing {

// Points the process-wide resolver at the process's temporary program folder (created at the first call)
// and returns that folder. Call it before the first resolution of the process, e.g. in a fixture's SetUp.
const std::filesystem::path& use_temp_field_semantics_dir();

}  // namespace zelpan::testing
