// run_program.h: runs a program with arguments, in a given folder, and
// collects its output and exit status; for tests of the executables.
//
//   ProgramResult r = RunProgram({KWSEARCH_CLI, "/tmp", "main"});
//   EXPECT_EQ(r.exit_code, 0);
#pragma once

#include <string>
#include <vector>

namespace kw::testing {

struct ProgramResult {
  int exit_code = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// RunProgram runs argv[0] with the arguments exactly as given (no shell),
// in `folder` when it is not empty.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& folder = "");

}  // namespace kw::testing
