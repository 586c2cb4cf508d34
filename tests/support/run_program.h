// Runs an independent program for tool tests: no shell, arguments passed as they are, output captured.
#pragma once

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

}  // namespace zelpan::testing
