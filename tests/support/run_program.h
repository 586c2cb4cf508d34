// Runs an independent program for tool tests: no shell, arguments passed as they are, output captured.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zelpan::testing {

struct ProgramResult {
  int exit_code = -1;  // -1 when the program could not be started or did not exit normally
  std::string out;     // standard output
  std::string err;     // standard error
};

// Runs argv[0] (looked up on PATH) with the given arguments and waits for it.
ProgramResult run_program(const std::vector<std::string>& argv);

// True when `name` is found on PATH as an executable file.
bool program_available(const std::string& name);

// Converts every sheet of the workbooks to "<stem>-<sheet>.csv" in `out` (UTF-8, comma-separated) with
// LibreOffice in one run, under the user profile in `profile_dir`, so that no other LibreOffice of the
// machine interferes. Returns the program's output.
ProgramResult convert_sheets_to_csv(const std::filesystem::path& profile_dir,
                                    const std::vector<std::filesystem::path>& workbooks,
                                    const std::filesystem::path& out);

}  // namespace zelpan::testing
