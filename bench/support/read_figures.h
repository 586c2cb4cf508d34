// The figures of one workbook read that the reading benchmarks print side by side: a bare single-threaded
// libzip + expat scan of the first worksheet's part (inflating and tokenising with no handlers, the floor of
// a one-threaded reader over these libraries), the reader streaming every row (in stages on threads where
// the process may use several cores, and forced onto one thread), and the import through automatic
// detection to plain records as the worker's parse task does it; each the best and the median of several
// runs, with its ratio to the bare scan.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace zelpan::bench {

// Inflates and tokenises the part `part` of the workbook `path` on one thread with no handlers (what a
// one-threaded reader over libzip and expat has to pay) and returns its seconds; `xml_bytes` gets the
// part's inflated size. Throws std::runtime_error when the part cannot be read.
double bare_scan(const std::string& path, const std::string& part, std::uint64_t& xml_bytes);

// Measures `path` `repeat` times (the runs of the different figures alternate, so that all see the same
// machine load) and prints the figures. `program_dir` is the program folder the parse task reads its user
// profiles from. Throws std::runtime_error when the file cannot be read.
void print_read_figures(const std::string& path, int repeat, const std::filesystem::path& program_dir);

}  // namespace zelpan::bench
