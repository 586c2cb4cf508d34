// The rolled-steel catalogue the benchmarks analyse with: the program finds its own beside its executable,
// a benchmark built in build/bench/ finds it beside the build folder. Without one, the analysis of every
// section notes the missing catalogue, which is no figure of the program.
#pragma once

#include <filesystem>
#include <optional>

namespace zelpan::bench {

// Makes the catalogue beside the executable, or beside its folder, the process's default; returns the
// catalogue file, or none when there is none (the default then stays).
std::optional<std::filesystem::path> use_shipped_catalogue();

}  // namespace zelpan::bench
